// Loads g_count textures of 2048 x 2048 ("textures/level_00.png" on, written by
// make_textures.py) with EngineLoadTexture in one call, from OnSetup or from the second OnUpdate
// (g_place "setup" or "update"), says how many of them are whole (their picture 2048 x 2048),
// shows the last one as a sprite of 256 x 256 in the top-left corner, says at the third frame
// whether the frame before shows it (its green there, which the empty view beside it and the
// error texture of a texture left empty lack) and ends the game. With g_place "churn" it loads the first texture past the cache and drops
// it, again and again, in one call that never ends by itself. With g_place "look" it loads one
// texture an update, keeps it, and looks at its picture's size once (the picture dropped and
// collected at once), until it has g_count of them.
class Level {
  frames = 0;

  function OnSetup(scene) {
    if (g_place == "setup")
      Load(scene, "OnSetup");
  }

  function OnUpdate(scene) {
    frames++;
    if (g_place == "look")
      return Look(scene);
    if (frames == 2 && g_place == "update")
      Load(scene, "OnUpdate");
    if (frames == 2 && g_place == "churn")
      Churn();
    if (frames == 3) {
      if (g_last != null)
        print("Level: the last texture " + (Drawn() ? "drawn" : "not drawn"));
      SceneEnd(scene);
    }
  }
}

g_last <- null;

// The frame before, read back: the texture's green inside the sprite, none beside it.
function Drawn() {
  local frame = PictureNew();
  RendererGrabDisplayToPicture(g_render, frame);
  return PictureGetPixel(frame, 64, 64).y > 0.1 && PictureGetPixel(frame, 600, 400).y < 0.05;
}

function TextureName(i) {
  return format("textures/level_%02d.png", i);
}

function Load(scene, where) {
  print("Level: loading " + g_count + " textures in " + where);
  local textures = [];
  for (local i = 0; i < g_count; i++)
    textures.append(EngineLoadTexture(g_engine, TextureName(i)));
  local whole = 0;
  foreach (texture in textures) {
    local rect = PictureGetRect(TextureGetPicture(texture));
    if (rect.ex == 2048 && rect.ey == 2048)
      whole++;
  }
  print("Level: " + g_count + " textures loaded in " + where + ", " + whole + " whole");
  g_last = textures.top();
  UIAddSprite(scene.ui(), 1, g_last, 0, 0, 256, 256);
}

g_kept <- [];
g_whole <- 0;

function Look(scene) {
  if (g_kept.len() == g_count) {
    print("Level: " + g_count + " textures kept and looked at, " + g_whole + " whole");
    SceneEnd(scene);
    return;
  }
  g_kept.append(EngineLoadTexture(g_engine, TextureName(g_kept.len())));
  local picture = TextureGetPicture(g_kept.top());
  local rect = PictureGetRect(picture);
  if (rect.ex == 2048 && rect.ey == 2048)
    g_whole++;
  picture = null;
  collectgarbage();
}

function Churn() {
  print("Level: loading and dropping a texture for ever");
  while (true) EngineLoadTextureBypassCache(g_engine, TextureName(0));
}
