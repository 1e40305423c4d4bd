// Streamed music against slow frames: sounds/tones.ogg (2 s, made by make_stream.py) starts
// streaming in the first frame, while the frames take as long as the run asks: every frame
// g_frame_ms milliseconds (-Di g_frame_ms 150), or one frame g_long_frame_ms long once the music
// has played half a second (-Di g_long_frame_ms 500). The frames sleep on the main thread, as a
// slow machine or a level load holds it. The game ends itself once the channel has been quiet for
// 1.5 s, which the music is only after its end, and once it has run g_least_seconds (0 unless
// given: a player whose music falls silent between frames plays it for longer); 30 s at most.
function Setting(name) {
  return name in getroottable() ? getroottable()[name] : 0;
}

class Level {
  frame_ms = 0;
  long_frame_ms = 0;
  least_seconds = 0;
  channel = -1;
  started = 0;
  quiet_since = -1;

  function OnSetup(scene) {
    frame_ms = Setting("g_frame_ms");
    long_frame_ms = Setting("g_long_frame_ms");
    least_seconds = Setting("g_least_seconds");
  }

  function Seconds(since) {
    return (SystemGetClock() - since).tofloat() / SystemGetClockFrequency();
  }

  function OnUpdate(scene) {
    if (started == 0) {
      channel = MixerStreamStart(::g_mixer, "sounds/tones.ogg");
      started = SystemGetClock();
      print("Stream: " + (channel >= 0 ? "playing" : "refused"));
    } else if (long_frame_ms > 0 && Seconds(started) >= 0.5) {
      print("Stream: a frame of " + long_frame_ms + " ms");
      SystemSleep(long_frame_ms);
      long_frame_ms = 0;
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
