// Deep 2D trees load, draw and go in linear time: a 2D layer of 20,000 sprites chained by the
// links of its file (chain.nml, written at build time), shown for two frames, and chains of
// 100,000 widgets built by the script, 10,000 a frame (each call stays well within the script
// call bound on a slow build), one deleted by its root and one left to its 2D scene.
// CPU milliseconds of each step are written for the benchmarks.
class Chains {
  frame = 0;
  chain = null;
  ui = null;
  root = null;
  tip = null;
  built = 0;
  spent = 0.0;

  function Took(what, since) { print("Chains: " + what + " took " + ((clock() - since) * 1000.0) + " ms"); }

  // The chain of vertical sizers grows by count, each the child of the one before.
  function Grow(count) {
    local since = clock();
    if (tip == null) {
      tip = UIAddVerticalSizerWidget(ui, 0);
      root = tip;
      built = 1;
      count--;
    }
    for (local i = 0; i < count; i++, built++) tip = SizerAddWidget(tip, UIAddVerticalSizerWidget(ui, built));
    spent += clock() - since;
    if (built < 100000) return false;
    print("Chains: building a widget chain took " + (spent * 1000.0) + " ms");
    spent = 0.0;
    tip = null;
    return true;
  }

  function OnSetup(project) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);
    local since = clock();
    chain = ProjectInstantiateScene(project, "chain.nml");
    ProjectAddLayer(project, chain, 1);
    Took("loading the sprite chain", since);
    print("Chains: sprite chain loaded, a layer of " + ProjectGetSceneLayerList(project, chain).len());
    ui = ProjectNewScene2D(project);
  }

  function OnUpdate(project) {
    frame++;
    if (frame <= 10) {
      if (Grow(10000)) print("Chains: widget chain built");
      return;
    }
    if (frame == 11) {
      local since = clock();
      UIDeleteWidget(ui, root);
      Took("deleting the widget chain", since);
      print("Chains: widget chain deleted, its root " + (root.isValid() ? "still there" : "gone"));
    }
    if (frame <= 20) {
      Grow(10000);
      return;
    }
    local since = clock();
    ProjectUnloadScene(project, chain);
    Took("unloading the sprite chain", since);
    since = clock();
    root = null;
    ui = null;
    Took("letting the 2D scene go with its widget chain", since);
    print("Chains: ending");
    ProjectEnd(project);
  }
}
