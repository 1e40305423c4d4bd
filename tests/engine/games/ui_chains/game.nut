// Deep 2D trees load, draw and go in linear time: a 2D layer of 20,000 sprites chained by the
// links of its file (chain.nml, written at build time), shown for two frames, and chains of
// 100,000 widgets built by the script, 10,000 a frame (each call stays well within the script
// call bound on a slow build), one deleted by its root and one left to its 2D scene.
// CPU milliseconds of each step are written for the benchmarks.
//
// With -Ds g_chain container or sizer, the game builds instead a chain of 1,000,000 containers
// (each in a cell of the one before) or of vertical sizers without borders, 100,000 a frame,
// with an 8 x 8 canvas at its tip, and makes it the base widget of a 100 x 50 window of a 2D
// layer (layer.nml): the layer draws it, laying the whole chain out, and the canvas is centred in
// the window. Then the chain goes with the layer at the end.

// The class the engine fills for WidgetGetRect, by member name.
class Rect {
  sx = 0; sy = 0; ex = 0; ey = 0;
  constructor(a = 0, b = 0, c = 0, d = 0) { sx = a; sy = b; ex = c; ey = d; }
}

class WindowChain {
  ui = null;
  window = null;
  root = null;
  tip = null;
  canvas = null;
  built = 0;
  shown = 0;

  constructor(project) {
    local layer = ProjectInstantiateScene(project, "layer.nml");
    ProjectAddLayer(project, layer, 1);
    ui = ProjectSceneGetInstance(layer);
    window = UIAddWindow(ui, 1, 10, 10, 100, 50);
    WindowSetBackgroundColor(window, 0xFF000000);
  }

  function Link(id) {
    if (g_chain == "sizer") {
      local sizer = UIAddVerticalSizerWidget(ui, id);
      SizerSetBorderSize(sizer, 0, 0, 0, 0);
      return sizer;
    }
    return UIAddContainerWidget(ui, id);
  }

  function Adopt(parent, child) {
    if (g_chain == "sizer") return SizerAddWidget(parent, child);
    return ContainerAddWidget(parent, child, 0, 0, 100, 50);
  }

  // One update: 100,000 more links, then the canvas and the window, then a look at the tip.
  function Update(project) {
    if (built < 1000000) {
      if (tip == null) {
        root = Link(0);
        tip = root;
        built = 1;
      }
      for (local n = 0; n < 100000 && built < 1000000; n++, built++) tip = Adopt(tip, Link(built));
      if (built < 1000000) return;
      canvas = Adopt(tip, UIAddCanvasWidget(ui, built, 8, 8));
      WindowSetBaseWidget(window, root);
      print("Chains: a chain of " + built + " " + g_chain + " widgets made the base of a window");
      return;
    }
    shown++;
    if (shown < 2) return;  // drawn by the layer once
    local r = WidgetGetRect(canvas);
    print("Chains: drawn, the canvas at " + r.sx + " " + r.sy + " " + r.ex + " " + r.ey);
    print("Chains: ending");
    ProjectEnd(project);
  }
}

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
    if ("g_chain" in getroottable()) {
      chain = WindowChain(project);
      return;
    }
    local since = clock();
    chain = ProjectInstantiateScene(project, "chain.nml");
    ProjectAddLayer(project, chain, 1);
    Took("loading the sprite chain", since);
    print("Chains: sprite chain loaded, a layer of " + ProjectGetSceneLayerList(project, chain).len());
    ui = ProjectNewScene2D(project);
  }

  function OnUpdate(project) {
    if ("g_chain" in getroottable()) {
      chain.Update(project);
      return;
    }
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
