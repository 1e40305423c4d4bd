// The project's script: the title screen for a second, then the level for a second.
class Game {
  title = null;
  level = null;
  frames = 0;

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    title = ProjectInstantiateScene(project, "title.nml");
    ProjectAddLayer(project, title, 1);
    print(::g_title + ": title at " + GameSeconds() + " s");
  }

  function OnUpdate(project) {
    frames++;
    if (frames == 60) {
      ProjectUnloadScene(project, title);
      level = ProjectInstantiateScene(project, "level.nms");
      ProjectAddLayer(project, level, 10);
      print(::g_title + ": level at " + GameSeconds() + " s");
    }
    if (frames == 120) ProjectEnd(project);
  }
}
