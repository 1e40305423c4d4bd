// A 2D layer's script: runs the workload in its second update, with its window system in g_ui.
g_ui <- null;
class Layer {
  frames = 0;

  function OnUpdate(ui) {
    frames++;
    g_ui = ui;
    if (frames == 2)
      Work("Layer");
  }
}
