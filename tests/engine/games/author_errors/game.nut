// Instantiates the scene file named by g_level (-Ds g_level <file>) beside a good one, says
// whether it could, and ends the run.
class Game {
  function OnSetup(project) {
    ProjectInstantiateScene(project, "good.nms");
    local level = ProjectInstantiateScene(project, ::g_level);
    print("Game: " + ::g_level + " instantiated " + (level != null && level.isValid()));
  }

  function OnUpdate(project) {
    ProjectEnd(project);
  }
}
