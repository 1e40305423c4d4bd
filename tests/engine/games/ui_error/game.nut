// The project's script: puts the panel on the draw stack.
class ErrorGame {
  function OnSetup(project) {
    ProjectAddLayer(project, ProjectInstantiateScene(project, "panel.nml"), 1);
  }
}
