// A 2D layer's script: runs the workload in its second update.
class Layer {
  frames = 0;

  function OnUpdate(ui) {
    frames++;
    if (frames == 2)
      Work("Layer");
  }
}
