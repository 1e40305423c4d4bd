// Instantiates whole.nms, says whether it could, and ends the run.
class Game {
  function OnSetup(project) {
    local level = ProjectInstantiateScene(project, "whole.nms");
    print("Game: whole.nms instantiated " + (level != null && level.isValid()));
  }

  function OnUpdate(project) {
    ProjectEnd(project);
  }
}
