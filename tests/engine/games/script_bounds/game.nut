// Runs the workload g_work once, with g_depth, from the place g_place, and ends the run after
// the fourth update. Some workloads run every update: "grow" keeps g_depth MB more each time,
// "strings" keeps a new string of 1 MB each time (g_depth of them at most) and ends the run after
// 600 updates, "busy" filters a small picture g_depth times each time and ends the run once that
// has taken 3 seconds all together, "run" only says it runs, until the run is ended from
// outside; those of g_frame_works (work.nut) say when the run ends.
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
      // Every update, until past 3 seconds all together: past the wall bound of a call (2
      // seconds), however fast or loaded the machine, while each call stays far under it.
      if (Busy(g_depth) < 3 * SystemClockFrequency)
        return;
      print("Busy: the picture filtered in every update, 3 seconds all together\n");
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
