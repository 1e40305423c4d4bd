// Says that it runs as a project, then ends after one frame.
class Kinds {
  function OnSetup(project) {
    print("Kinds: the project is set up\n");
  }
  function OnUpdate(project) {
    ProjectEnd(project);
  }
}
