// The project's script: builds the stack the player draws (the yard, with its 2D overlay over
// it), greets and counts its frames. Run with -Di g_end_with_show 1, it ends once the yard's show
// is over, as the yard alone does; with -Df g_fixed_frame <seconds>, every frame lasts that much
// game time however long it took to draw, so that a run plays alike on any machine.
class CratesProject {
  frames = 0;
  yard = null;
  hud = null;

  function OnSetup(project) {
    if ("g_fixed_frame" in getroottable()) EngineSetFixedDeltaFrame(g_engine, ::g_fixed_frame);
    yard = ProjectInstantiateScene(project, "crates.nms");
    hud = ProjectInstantiateScene(project, "hud.nml");
    ProjectAddLayer(project, yard, 10);
    ProjectAddLayer(project, hud, 1);
    print(::g_title + " project set up");
  }

  function OnUpdate(project) {
    frames++;
    if (frames == 100) print(::g_title + " project: 100 frames");
    if ("g_end_with_show" in getroottable() && ::g_end_with_show && ::g_show_over) ProjectEnd(project);
  }
}
