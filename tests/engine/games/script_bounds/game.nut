// Runs the workload g_work once, with g_depth, from the place g_place, and ends the run after
// the fourth update. Some workloads run every update: "grow" keeps g_depth MB more each time,
// "strings" keeps a new string of 1 MB each time (g_depth of them at most) and ends the run after
// 600 updates, "busy" filters a picture g_depth times each time and ends the run after 40
// updates, "run" only says it runs, until the run is ended from outside; those of g_frame_works
// (work.nut) say when the run ends.
Include("work.nut");

class Game {
  frames = 0;

  function OnSetup(project) {
    if (g_work in g_frame_works)
      EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    if (g_place == "layer")
      ProjectAddLayer(project, ProjectInstantiateScene(project, "layer.nml"), 1);
    if (g_place == "setup")
      Work("OnSetup");
  }

  function OnUpdate(project) {
    frames++;
    if (g_work == "grow") {
      Grow(g_depth);  // every update, until the scripts' memory is full
      return;
    }
    if (g_work in g_frame_works) {
      if (g_frame_works[g_work](g_depth, frames))
        ProjectEnd(project);
      return;
    }
    if (g_work == "strings") {
      KeepString(g_depth, frames);
      if (frames < 600)
        return;
      print("Strings: 600 updates, " + g_strings.len() + " of 1 MB kept at the end\n");
      ProjectEnd(project);
      return;
    }
    if (g_work == "busy") {
      Busy(g_depth);  // every update, 40 of them
      if (frames < 40)
        return;
      print("Busy: 40 updates, the picture filtered " + (40 * g_depth) + " times\n");
      ProjectEnd(project);
      return;
    }
    if (g_work == "run") {
      if (frames == 2)
        print("Running\n");
      return;  // until the run is ended from outside
    }
    if (g_place == "update" && frames == 2)
      Work("OnUpdate");
    if (frames == 4)
      ProjectEnd(project);
  }
}
