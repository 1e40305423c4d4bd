// At its fourth frame, reads back the frame before it (the profiler's text over an empty scene)
// and counts the lit pixels where the profiler writes (the top-left corner) and away from it
// (the bottom-right corner); saves the frame as frame.tga and ends the scene.

function LitPixels(picture, x0, y0, x1, y1) {
  local lit = 0;
  for (local y = y0; y < y1; y += 2)
    for (local x = x0; x < x1; x += 2) {
      local p = PictureGetPixel(picture, x, y);
      if (p.x + p.y + p.z > 0.5) lit++;
    }
  return lit;
}

class Level {
  frames = 0;
  function OnUpdate(scene) {
    frames++;
    if (frames < 4) return;
    local frame = PictureNew();
    RendererGrabDisplayToPicture(g_render, frame);
    local r = PictureGetRect(frame);
    local text = LitPixels(frame, 0, 0, r.ex / 2, r.ey / 4);
    local away = LitPixels(frame, r.ex / 2, r.ey / 2, r.ex, r.ey);
    print("Profiler text: " + (text > 100 ? "lit" : "dark") + " where it writes, " + (away == 0 ? "dark" : "lit") + " away from it");
    PictureSaveTGA(frame, "frame.tga");
    SceneEnd(scene);
  }
}
