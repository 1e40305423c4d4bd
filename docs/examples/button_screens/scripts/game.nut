// The project's script: owns the stack of screens. A screen asks for the next one by setting
// ::g_next_screen; the change is made here, in the project's OnUpdate.
::g_next_screen <- null;

class Game {
  screen = null;   // the instance on show
  layer = null;
  frames = 0;

  function Show(project, file) {
    if (screen != null) ProjectUnloadScene(project, screen);
    screen = ProjectInstantiateScene(project, file);
    layer = ProjectAddLayer(project, screen, 1);
    print("Game: showing " + file);
  }

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    Show(project, "title.nml");
  }

  function OnUpdate(project) {
    if (::g_next_screen != null) {
      Show(project, ::g_next_screen);
      ::g_next_screen = null;
    }
    if (ProjectSceneGetType(screen) == ProjectSceneTypeScene3d && ++frames == 30) ProjectEnd(project);
  }
}
