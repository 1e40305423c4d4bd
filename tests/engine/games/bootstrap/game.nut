// Runs 30 frames of 1/60 s and ends.
class Game {
  frames = 0;
  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    print("Game set up\n");
  }
  function OnUpdate(project) {
    if (++frames < 30) return;
    print("Game: 30 frames\n");
    ProjectEnd(project);
  }
}
