// Deep 2D trees load, draw and go in linear time: a 2D layer of 20,000 sprites chained by the
// links of its file (chain.nml, written at build time), shown for two frames, and chains of
// 100,000 widgets built by the script, one deleted by its root and one left to its 2D scene.
// CPU milliseconds of each step are written for the benchmarks.
class Chains {
  frame = 0;
  chain = null;
  ui = null;
  root = null;

  function Took(what, since) { print("Chains: " + what + " took " + ((clock() - since) * 1000.0) + " ms"); }

  // A chain of count vertical sizers, each the child of the one before; the top one.
  function BuildWidgets(count) {
    local top = UIAddVerticalSizerWidget(ui, 0);
    local at = top;
    for (local i = 1; i < count; i++) at = SizerAddWidget(at, UIAddVerticalSizerWidget(ui, i));
    return top;
  }

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);
    local since = clock();
    chain = ProjectInstantiateScene(project, "chain.nml");
    ProjectAddLayer(project, chain, 1);
    Took("loading the sprite chain", since);
    print("Chains: sprite chain loaded, a layer of " + ProjectGetSceneLayerList(project, chain).len());
    ui = ProjectNewScene2D(project);
    since = clock();
    root = BuildWidgets(100000);
    Took("building a widget chain", since);
    print("Chains: widget chain built");
  }

  function OnUpdate(project) {
    frame++;
    if (frame == 2) {
      local since = clock();
      UIDeleteWidget(ui, root);
      Took("deleting the widget chain", since);
      print("Chains: widget chain deleted, its root " + (root.isValid() ? "still there" : "gone"));
      BuildWidgets(100000);
    }
    if (frame == 3) {
      local since = clock();
      ProjectUnloadScene(project, chain);
      Took("unloading the sprite chain", since);
      since = clock();
      ui = null;
      Took("letting the 2D scene go with its widget chain", since);
      print("Chains: ending");
      ProjectEnd(project);
    }
  }
}
