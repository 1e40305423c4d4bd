// The project's script with a slip in its OnClose, which the project gets as the run ends,
// however it ends: it reads a global that is not there. The rest is scripts/game.nut's.
::g_level <- "level.nms";
::g_hud <- "hud.nml";
::g_end <- "never";

class Game {
  frames = 0;

  function OnSetup(project) {
    ProjectAddLayer(project, ProjectInstantiateScene(project, ::g_level), 10);
    ProjectAddLayer(project, ProjectInstantiateScene(project, ::g_hud), 1);
    print("Game: " + ::g_level + " under " + ::g_hud);
  }

  function OnUpdate(project) {
    if (++frames == 2) print("Game: playing");
    if (frames == 30 && ::g_end == "script") ProjectEnd(project);
  }

  function OnClose(project) {
    print("Game: closing");
    print(::g_saved_score);
  }
}
