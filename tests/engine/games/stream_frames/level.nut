// Streamed music against slow frames: sounds/tones.ogg (2 s, made by make_stream.py) starts
// streaming in the first frame, while the frames take as long as the run asks: every frame
// g_frame_ms milliseconds (-Di g_frame_ms 150), or one frame g_long_frame_ms long once the music
// has played g_long_frame_at seconds (half a second unless given; -Di g_long_frame_ms 500). The
// frames sleep on the main thread, as a slow machine or a level load holds it. With -Di g_loop 1
// the music loops (LoopRepeat) and is stopped once it has played g_stop_at seconds. The game ends
// itself once the channel has been quiet for 1.5 s, which the music is only after its end, and
// once it has run g_least_seconds (0 unless given: a player whose music falls silent between
// frames plays it for longer); 30 s at most.
function Setting(name, otherwise = 0) {
  return name in getroottable() ? getroottable()[name] : otherwise;
}

class Level {
  frame_ms = 0;
  long_frame_ms = 0;
  long_frame_at = 0.5;
  loop = 0;
  stop_at = 0;
  least_seconds = 0;
  channel = -1;
  started = 0;
  quiet_since = -1;

  function OnSetup(scene) {
    frame_ms = Setting("g_frame_ms");
    long_frame_ms = Setting("g_long_frame_ms");
    long_frame_at = Setting("g_long_frame_at", 0.5);
    loop = Setting("g_loop");
    stop_at = Setting("g_stop_at");
    least_seconds = Setting("g_least_seconds");
  }

  function Seconds(since) {
    return (SystemGetClock() - since).tofloat() / SystemGetClockFrequency();
  }

  function OnUpdate(scene) {
    if (started == 0) {
      channel = MixerStreamStart(::g_mixer, "sounds/tones.ogg");
      started = SystemGetClock();
      if (loop) MixerChannelSetLoopMode(::g_mixer, channel, LoopRepeat);
      print("Stream: " + (channel >= 0 ? "playing" : "refused") + (loop ? ", looping" : ""));
    } else if (long_frame_ms > 0 && Seconds(started) >= long_frame_at) {
      print("Stream: a frame of " + long_frame_ms + " ms");
      SystemSleep(long_frame_ms);
      long_frame_ms = 0;
    } else if (loop && Seconds(started) >= stop_at) {
      MixerChannelStop(::g_mixer, channel);
      print("Stream: stopped");
      loop = 0;
    }
    if (frame_ms > 0) SystemSleep(frame_ms);
    if (MixerChannelGetState(::g_mixer, channel) == ChannelStatePlaying) quiet_since = -1;
    else if (quiet_since < 0) quiet_since = SystemGetClock();
    local quiet = quiet_since >= 0 && Seconds(quiet_since) >= 1.5;
    if ((quiet && Seconds(started) >= least_seconds) || Seconds(started) >= 30) {
      print("Stream: over");
      SceneEnd(scene);
    }
  }
}
