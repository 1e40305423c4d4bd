// Runs the level for half a second, unloads it and says whether its hum still plays.
class Game {
  level = null;
  frames = 0;

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    level = ProjectInstantiateScene(project, "level.nms");
    ProjectAddLayer(project, level, 10);
  }

  function OnUpdate(project) {
    frames++;
    if (frames == 30) {
      ProjectUnloadScene(project, level);
      local playing = MixerChannelGetState(g_mixer, ::g_hum_channel) == ChannelStatePlaying;
      print("Game: level unloaded, its hum " + (playing ? "still plays" : "is silent"));
    }
    if (frames == 40) ProjectEnd(project);
  }
}
