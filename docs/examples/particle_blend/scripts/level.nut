// Takes a picture of the drawn frame and says, for each puff, whether the sky shows through
// the clear corner of its billboard (a quarter of the particle's size off its centre).
class Level {
  frames = 0;

  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }

  function Sky(shot, scene, name) {
    local place = ItemGetWorldPosition(SceneFindItem(scene, name)) + Vector(0.25, 0.25, 0.0);
    local at = CameraWorldToScreen(ItemCastToCamera(SceneFindItem(scene, "eye")), place);
    local c = PictureGetPixel(shot, g_width * at.x, g_height * at.y);
    return c.z > 0.9 && c.x > 0.7;   // the pale blue sky
  }

  function OnRenderUI(scene) {
    if (++frames < 30) return;
    local shot = PictureNew();
    RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), shot);
    foreach (name in ["deferred", "blended"])
      print("Level: the " + name + " puff " + (Sky(shot, scene, name) ? "lets the sky through" : "hides the sky"));
    SceneEnd(scene);
  }
}
