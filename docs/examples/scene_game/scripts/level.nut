// The scene's script: runs on a fixed frame time, takes a picture of the frame (when there is
// a renderer) and ends the run after five seconds of game time.
class Level {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    print("Level: set up");
  }

  function OnUpdate(scene) {
    if (++frames == 300) {
      print("Level: " + frames + " frames, " + format("%.1f", g_clock / g_clock_fq) + " s of game time");
      SceneEnd(scene);
    }
  }

  // Comes once the scene is drawn: the picture being drawn is complete.
  function OnRenderUI(scene) {
    if (frames != 60) return;
    local shot = PictureNew();
    RendererGrabDisplayToPicture(EngineGetRenderer(g_engine), shot);
    if (PictureGetRect(shot).ex > 0 && PictureSaveTGA(shot, "disc:shot.tga")) print("Level: picture taken");
  }
}
