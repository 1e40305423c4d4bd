// The project's script: the level (level.nms, or the copy -Ds g_level names) beneath a 2D layer
// (hud.nml, or the copy -Ds g_hud names). With -Ds g_end script it ends the game after 30 frames,
// else only the time limit, Escape or a stop signal ends the run.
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
}
