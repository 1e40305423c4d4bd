// Grabs the frame before its third update, drawn without post-processing, and asks the camera
// for the sharpen effect from then on; three updates later grabs the frame again and says
// whether the effect changed it, then ends the game.

function Grab() {
  local picture = PictureNew();
  RendererGrabDisplayToPicture(g_render, picture);
  return picture;
}

// The pixels whose colour differs by more than a step of 8 bits in any channel.
function Differing(a, b) {
  local count = 0;
  local r = PictureGetRect(a);
  for (local y = 0; y < r.ey; y += 1)
    for (local x = 0; x < r.ex; x += 1) {
      local p = PictureGetPixel(a, x, y), q = PictureGetPixel(b, x, y);
      if (fabs(p.x - q.x) > 0.004 || fabs(p.y - q.y) > 0.004 || fabs(p.z - q.z) > 0.004) count++;
    }
  return count;
}

class Level {
  frames = 0;
  before = null;
  function OnUpdate(scene) {
    frames++;
    if (frames == 3) {
      before = Grab();
      ItemRegistrySetKey(SceneFindItem(scene, "eye"), "PostProcess:Sharpen:Strength", 1.0);
      print("Sharpen asked for");
    }
    if (frames == 6) {
      print(Differing(before, Grab()) > 0 ? "The sharpen effect changed the frame" : "The sharpen effect left the frame as it was");
      print("Level: ended at its sixth update");
      SceneEnd(scene);
    }
  }
}
