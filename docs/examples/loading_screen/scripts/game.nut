// Loads the level behind a loading screen. Every load runs at once on the calling thread (the
// functions named Threaded too), so the screen is drawn by hand between the steps with
// ProjectRender, from the project's OnUpdate.
class Game {
  loading = null;
  level = null;
  frames = 0;

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    loading = ProjectInstantiateScene(project, "loading.nml");
    ProjectAddLayer(project, loading, 1);
  }

  function Progress(project, done, steps, what) {
    ProjectSceneGetScriptInstance(loading).SetProgress(done.tofloat() / steps);
    ProjectRender(project);   // draws the stack and shows it now
    print("Loading: " + done + "/" + steps + " " + what);
  }

  function Load(project) {
    local steps = [
      ["geometry", function() { EngineLoadGeometry(g_engine, "models/box.nml"); }],
      ["level", function() { level = ProjectInstantiateScene(project, "level.nms"); }.bindenv(this)],
    ];
    Progress(project, 0, steps.len(), "started");
    foreach (i, step in steps) {
      step[1]();
      Progress(project, i + 1, steps.len(), step[0]);
    }
    ProjectUnloadScene(project, loading);
    ProjectAddLayer(project, level, 10);
    print("Game: level on show");
  }

  function OnUpdate(project) {
    frames++;
    if (frames == 1) Load(project);
    if (frames == 30) ProjectEnd(project);
  }
}
