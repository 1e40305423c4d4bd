// Takes a picture of the drawn frame (OnRenderUI comes after the scene is drawn) and says how
// bright each box is.
class Level {
  frames = 0;

  function Brightness(shot, item) {
    local c = PictureGetPixel(shot, g_width * (0.5 + 0.27 * ItemGetPosition(item).x), g_height / 2);
    return (c.x + c.y + c.z) / 3;
  }

  function OnRenderUI(scene) {
    if (++frames < 5) return;
    local shot = PictureNew();
    RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), shot);
    foreach (name in ["flat", "smooth"]) {
      local b = Brightness(shot, SceneFindItem(scene, name));
      print("Level: the " + name + " box is " + (b < 0.3 ? "dark" : "lit"));
    }
    SceneEnd(scene);
  }
}
