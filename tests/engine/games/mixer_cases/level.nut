// What a game asks of the mixer, one case a run (-Ds g_case <name>), with the sounds of
// make_sounds.py. Times are game time (every frame's g_dt_frame added up): with -Df g_fixed_frame
// <seconds> every frame lasts that much, as a capture (-m file) runs; otherwise the frames run at
// about 60 a second (each sleeps 16 ms) on the real clock.
//   pause:    the hum loops on the left (panning 0) and the music streams on the right (panning
//             1); both pause at 2 s and resume at 4 s, and the run ends at 6 s.
//   effects:  the music starts with a click in the first frame, then a click every half second
//             from 1 s on, each with the real time since the music started; over at 3.5 s.
//   past_end: four channels loop the music (3.7 s) from a loop position of 5 s, past its end.
//   missing:  a music file that is not there.
function Setting(name, otherwise) {
  return name in getroottable() ? getroottable()[name] : otherwise;
}

function StateName(state) {
  return ["invalid", "stopped", "playing", "paused"][state];
}

class Level {
  which = "";
  time = 0.0;
  sleep = 0;
  hum = -1;
  music = -1;
  started = 0;
  clicks = 0;
  phase = 0;

  function OnSetup(scene) {
    which = Setting("g_case", "");
    if ("g_fixed_frame" in getroottable()) EngineSetFixedDeltaFrame(::g_engine, ::g_fixed_frame);
    else sleep = 16;
  }

  function Since(clock) {
    return (SystemGetClock() - clock).tofloat() / SystemGetClockFrequency();
  }

  function Click(what) {
    local channel = MixerSoundStart(::g_mixer, EngineLoadSound(::g_engine, "sounds/click.wav"));
    print(format("Effect %d at %.4f s%s", clicks++, Since(started), what));
    return channel;
  }

  function States() {
    return "hum " + StateName(MixerChannelGetState(::g_mixer, hum)) + ", music " +
           StateName(MixerChannelGetState(::g_mixer, music));
  }

  function Pause(scene) {
    if (phase == 0) {
      hum = MixerSoundStart(::g_mixer, EngineLoadSound(::g_engine, "sounds/hum.wav"));
      MixerChannelSetLoopMode(::g_mixer, hum, LoopRepeat);
      MixerChannelSetPanning(::g_mixer, hum, 0.0);
      music = MixerStreamStart(::g_mixer, "sounds/music.ogg");
      MixerChannelSetPanning(::g_mixer, music, 1.0);
      MixerChannelSetLoopMode(::g_mixer, music, LoopRepeat);
      print("Pause: hum on " + hum + ", music on " + music);
      phase = 1;
    } else if (phase == 1 && time >= 2.0) {
      MixerChannelPause(::g_mixer, hum);
      MixerChannelPause(::g_mixer, music);
      print("Pause: paused, " + States());
      phase = 2;
    } else if (phase == 2 && time >= 3.0) {
      print("Pause: still paused, " + States());
      phase = 3;
    } else if (phase == 3 && time >= 4.0) {
      MixerChannelResume(::g_mixer, hum);
      MixerChannelResume(::g_mixer, music);
      print("Pause: resumed, " + States());
      phase = 4;
    } else if (phase == 4 && time >= 6.0) {
      MixerChannelStopAll(::g_mixer);
      print("Pause: over");
      SceneEnd(scene);
    }
  }

  function Effects(scene) {
    if (started == 0) {
      started = SystemGetClock();
      music = MixerStreamStart(::g_mixer, "sounds/music.ogg");
      Click(" with the music");
    } else if (Since(started) >= 0.5 + 0.5 * clicks && clicks < 5) {
      Click("");
    } else if (Since(started) >= 3.5) {
      MixerChannelStopAll(::g_mixer);
      print("Effects: over");
      SceneEnd(scene);
    }
  }

  function PastEnd(scene) {
    if (music >= 0) return;
    for (local i = 0; i < 4; i++) {
      music = MixerStreamStart(::g_mixer, "sounds/music.ogg");
      MixerChannelSetLoopMode(::g_mixer, music, LoopRepeat);
      MixerChannelSetLoopPosition(::g_mixer, music, 5000);
    }
    print("Past end: four channels looping from 5000 ms");
  }

  function Missing(scene) {
    if (music != -1) return;
    music = MixerStreamStart(::g_mixer, "sounds/gone.ogg");
    print("Missing: channel " + music);
    music = -2;
  }

  // start_pause: a click plays on the right in the first frame, in which the hum (left) and the
  // music (right) start and pause at once; both resume at 1 s, and the run ends at 3 s. The
  // click's and the hum's channels are set before they start.
  function StartPause(scene) {
    if (phase == 0) {
      local click = MixerChannelLock(::g_mixer);
      MixerChannelSetPanning(::g_mixer, click, 1.0);
      MixerChannelStart(::g_mixer, click, EngineLoadSound(::g_engine, "sounds/click.wav"));
      hum = MixerChannelLock(::g_mixer);
      MixerChannelSetLoopMode(::g_mixer, hum, LoopRepeat);
      MixerChannelSetPanning(::g_mixer, hum, 0.0);
      MixerChannelStart(::g_mixer, hum, EngineLoadSound(::g_engine, "sounds/hum.wav"));
      MixerChannelPause(::g_mixer, hum);
      music = MixerStreamStart(::g_mixer, "sounds/music.ogg");
      MixerChannelPause(::g_mixer, music);
      MixerChannelSetLoopMode(::g_mixer, music, LoopRepeat);
      MixerChannelSetPanning(::g_mixer, music, 1.0);
      print("Start pause: paused, " + States());
      phase = 1;
    } else if (phase == 1 && time >= 0.5) {
      print("Start pause: still paused, " + States());
      phase = 2;
    } else if (phase == 2 && time >= 1.0) {
      MixerChannelResume(::g_mixer, hum);
      MixerChannelResume(::g_mixer, music);
      print("Start pause: resumed, " + States());
      phase = 3;
    } else if (phase == 3 && time >= 3.0) {
      MixerChannelStopAll(::g_mixer);
      print("Start pause: over");
      SceneEnd(scene);
    }
  }

  // long_samples: the music streams on the right while a 60 s 24-bit sample (long24.wav) loads at
  // 0.5 s and a 30 s float one (longfloat.wav) at 1 s, each played on the left at once
  // (make_sounds.py --long writes them; -S names their folder); over at 2 s.
  function LongSample(file, what) {
    local sound = EngineLoadSound(::g_engine, file);
    local channel = MixerSoundStart(::g_mixer, sound);
    MixerChannelSetPanning(::g_mixer, channel, 0.0);
    print(format("Long samples: %s, %d ms, on channel %d", what, SoundGetDuration(sound), channel));
  }

  function LongSamples(scene) {
    if (phase == 0) {
      music = MixerStreamStart(::g_mixer, "sounds/music.ogg");
      MixerChannelSetLoopMode(::g_mixer, music, LoopRepeat);
      MixerChannelSetPanning(::g_mixer, music, 1.0);
      phase = 1;
    } else if (phase == 1 && time >= 0.5) {
      LongSample("long24.wav", "60 s of 24-bit stereo");
      phase = 2;
    } else if (phase == 2 && time >= 1.0) {
      LongSample("longfloat.wav", "30 s of float stereo");
      phase = 3;
    } else if (phase == 3 && time >= 2.0) {
      MixerChannelStopAll(::g_mixer);
      print("Long samples: over");
      SceneEnd(scene);
    }
  }

  function OnUpdate(scene) {
    time += ::g_dt_frame;
    if (which == "pause") Pause(scene);
    else if (which == "start_pause") StartPause(scene);
    else if (which == "effects") Effects(scene);
    else if (which == "past_end") PastEnd(scene);
    else if (which == "missing") Missing(scene);
    else if (which == "long_samples") LongSamples(scene);
    if (sleep > 0) SystemSleep(sleep);
  }
}
