// In OnSetup: writes a yellow picture of 1024 x 1024 as "made.tga" and loads it as g_count
// textures past the cache, then "pictures/wall.tga" (8192 x 8192, 256 MB decoded), and says how
// many textures came whole (their picture 1024 x 1024) and whether the bomb stayed empty. The
// last texture is shown as a sprite of 256 x 256 in the top-left corner; the fourth frame is
// saved as "frame.tga" (by a renderer that draws one) and the level ends.
g_textures <- [];

function Whole(texture, side) {
  local r = PictureGetRect(TextureGetPicture(texture));
  return r.ex == side && r.ey == side;
}

class Fit {
  frames = 0;

  function OnSetup(scene) {
    local picture = PictureNew();
    PictureAlloc(picture, 1024, 1024);
    PictureFill(picture, Vector(1, 1, 0, 1));
    PictureSaveTGA(picture, "made.tga");
    picture = null;
    local whole = 0;
    for (local i = 0; i < g_count; i++) {
      g_textures.append(EngineLoadTextureBypassCache(g_engine, "made.tga"));
      if (Whole(g_textures.top(), 1024))
        whole++;
    }
    local bomb = EngineLoadTexture(g_engine, "pictures/wall.tga");
    print("Fit: " + whole + " of " + g_count + " textures whole, the bomb " + (Whole(bomb, 8192) ? "whole" : "empty"));
    UIAddSprite(scene.ui(), 1, g_textures.top(), 0, 0, 256, 256);
  }

  function OnUpdate(scene) {
    frames++;
    if (frames < 4)
      return;
    local frame = PictureNew();
    RendererGrabDisplayToPicture(g_render, frame);
    if (PictureGetRect(frame).ex > 0)
      PictureSaveTGA(frame, "frame.tga");
    SceneEnd(scene);
  }
}
