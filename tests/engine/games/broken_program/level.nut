// Grabs the frame before its third update, drawn without post-processing, and asks the camera
// for the sharpen effect from then on; three updates later grabs the frame again and, a band of
// rows an update (so that no call of the script takes long on a slow machine), says whether the
// effect changed it, then ends the game.

function Grab() {
  local picture = PictureNew();
  RendererGrabDisplayToPicture(g_render, picture);
  return picture;
}

// The pixels of rows [from, to) whose colour differs by more than a step of 8 bits in any channel.
function Differing(a, b, from, to) {
  local count = 0;
  local r = PictureGetRect(a);
  for (local y = from; y < to && y < r.ey; y += 1)
    for (local x = 0; x < r.ex; x += 1) {
      local p = PictureGetPixel(a, x, y), q = PictureGetPixel(b, x, y);
      if (fabs(p.x - q.x) > 0.004 || fabs(p.y - q.y) > 0.004 || fabs(p.z - q.z) > 0.004) count++;
    }
  return count;
}

const kBand = 64;

class Level {
  frames = 0;
  before = null;
  after = null;
  row = 0;
  differing = 0;
  function OnUpdate(scene) {
    frames++;
    if (frames == 3) {
      before = Grab();
      ItemRegistrySetKey(SceneFindItem(scene, "eye"), "PostProcess:Sharpen:Strength", 1.0);
      print("Sharpen asked for");
    }
    if (frames == 6) after = Grab();
    if (after == null) return;
    differing += Differing(before, after, row, row + kBand);
    row += kBand;
    if (row < PictureGetRect(after).ey) return;
    print(differing > 0 ? "The sharpen effect changed the frame" : "The sharpen effect left the frame as it was");
    print("Level: ended once the frames were compared");
    SceneEnd(scene);
  }
}
