// Game time of 60 frames a second. On frame 10 reads back the frame drawn before it, when there
// is a window: the middle of the view shows the red plain, the corner the blue background. On
// frame 120 prints where the box rests and ends the game.
class Plain {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    EngineSetFixedFramerateCorrection(g_engine, 60);
  }

  function Colour(p) {
    if (p.x > 0.5 && p.y < 0.3 && p.z < 0.3) return "red";
    if (p.z > 0.5 && p.x < 0.3) return "blue";
    return format("%.2f %.2f %.2f", p.x, p.y, p.z);
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 10) {
      local frame = PictureNew();
      RendererGrabDisplayToPicture(g_render, frame);
      local r = PictureGetRect(frame);
      if (r.ex > 0) {
        print("Plain: the middle of the view is " + Colour(PictureGetPixel(frame, r.ex / 2, r.ey / 2)) +
              ", its corner " + Colour(PictureGetPixel(frame, 2, 2)));
        PictureSaveTGA(frame, "frame.tga");
      }
    }
    if (frames == 120) {
      local p = ItemGetWorldPosition(SceneFindItem(scene, "box"));
      print(format("Plain: the box rests at %.1f %.1f %.1f", p.x, p.y, p.z));
      SceneEnd(scene);
    }
  }
}
