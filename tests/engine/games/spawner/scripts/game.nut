// The project's script: shows the spawning yard, resets it every ten seconds of game time and
// ends the run after g_play seconds of game time (25 unless given). Game time runs on a fixed
// frame time of g_step seconds (1/30 unless given; 0 for measured frame times). Every frame
// that takes over g_long seconds of real time (1 unless given) is reported as a long frame;
// the run ends by saying how many there were and how long the longest took.
class Game {
  yard = null;
  played = 0.0;       // game time since the start, seconds
  since_reset = 0.0;  // game time since the last reset, seconds
  resets = 0;
  frames = 0;
  first_tick = 0;
  last_tick = 0;
  longest = 0;        // ticks of real time
  long_frames = 0;

  function OnSetup(project) {
    if (!("g_play" in getroottable())) ::g_play <- 25.0;
    if (!("g_step" in getroottable())) ::g_step <- 1.0 / 30.0;
    if (!("g_long" in getroottable())) ::g_long <- 1.0;
    if (::g_step > 0) EngineSetFixedDeltaFrame(g_engine, ::g_step);
    yard = ProjectInstantiateScene(project, "level.nms");
    ProjectAddLayer(project, yard, 10);
    print("Spawner: " + ::g_play + " s of play");
  }

  function OnUpdate(project) {
    Time();
    played += ::g_dt_frame;
    since_reset += ::g_dt_frame;
    if (since_reset >= 10.0) {
      since_reset = 0.0;
      resets++;
      SceneReset(ProjectSceneGetInstance(yard));
    }
    if (played < ::g_play) return;
    print("Spawner: " + format("%.0f", played) + " s played, " + ::g_made + " bodies made, " + resets + " resets");
    print("Spawner: " + long_frames + " long frames, the longest " + format("%.2f", Seconds(longest)) + " s, "
          + format("%.3f", Seconds(last_tick - first_tick) / (frames - 1)) + " s on average");
    ProjectEnd(project);
  }

  function Seconds(ticks) {
    return ticks.tofloat() / SystemGetClockFrequency();
  }

  // The real time since the last frame; a frame over g_long seconds is reported, past the first
  // second of play (the first frames compile the renderer's programs and upload the scene).
  function Time() {
    local now = SystemGetClock();
    frames++;
    if (first_tick == 0) first_tick = now;
    if (last_tick != 0) {
      local took = now - last_tick;
      if (took > longest) longest = took;
      if (took > ::g_long * SystemGetClockFrequency() && played >= 1.0) {
        long_frames++;
        print("Spawner: long frame of " + format("%.2f", Seconds(took)) + " s at " + format("%.2f", played) + " s of play");
      }
    }
    last_tick = now;
  }
}
