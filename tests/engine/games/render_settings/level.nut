// Reads back the frame before its third update and counts the pixels that are neither the
// panel's white nor the black around it; then sets the render scale to 2 and the shadow-map
// size to 512, as a game's script does, and counts again three updates later.

function MixedPixels(picture) {
  local mixed = 0;
  local r = PictureGetRect(picture);
  for (local y = 0; y < r.ey; y += 1)
    for (local x = 0; x < r.ex; x += 1) {
      local p = PictureGetPixel(picture, x, y);
      if (p.x > 0.1 && p.x < 0.9) mixed++;
    }
  return mixed;
}

function Edges(picture) {
  return MixedPixels(picture) > 40 ? "mixed edges" : "hard edges";
}

class Level {
  frames = 0;
  function OnUpdate(scene) {
    frames++;
    if (frames == 3) {
      local frame = PictureNew();
      RendererGrabDisplayToPicture(g_render, frame);
      print("At start-up: render scale " + RendererRegistryGetKey(g_render, "Antialising:Sample;") + ", " + Edges(frame));
      RendererRegistrySetKey(g_render, "Antialising:Enable", true);
      RendererRegistrySetKey(g_render, "Antialising:Sample", 2.0);
      RendererRegistrySetKey(g_render, "ShadowMapping:Size", 512);
    }
    if (frames == 6) {
      local frame = PictureNew();
      RendererGrabDisplayToPicture(g_render, frame);
      print("Set by the script: render scale " + RendererRegistryGetKey(g_render, "Antialising:Sample;") + ", " + Edges(frame));
      SceneEnd(scene);
    }
  }
}
