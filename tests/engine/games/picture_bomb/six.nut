// In OnSetup: copies "pictures/wide.png" (8192 x 8192, 256 MB decoded) to g_count files of their
// own ("copy_0.png" on) and keeps each as a picture, loaded with EngineLoadPicture (g_how
// "engine") or into a new picture with PictureLoadContent (g_how "content"); says how many came
// whole and how many empty (0 x 0), then ends the level.
g_kept <- [];

function Copy(from, to) {
  local source = file(from, "rb");
  local bytes = source.readblob(source.len());
  source.close();
  local copy = file(to, "wb");
  copy.writeblob(bytes);
  copy.close();
}

class Six {
  function OnSetup(scene) {
    local whole = 0;
    local empty = 0;
    for (local i = 0; i < g_count; i++) {
      local name = "copy_" + i + ".png";
      Copy("pictures/wide.png", name);
      local picture = null;
      if (g_how == "engine") {
        picture = EngineLoadPicture(g_engine, name);
      } else {
        picture = PictureNew();
        PictureLoadContent(picture, name);
      }
      g_kept.append(picture);
      local r = PictureGetRect(picture);
      if (r.ex == 8192 && r.ey == 8192)
        whole++;
      if (r.ex == 0 && r.ey == 0)
        empty++;
    }
    print("Six: " + whole + " of " + g_count + " pictures whole, " + empty + " empty");
    SceneEnd(scene);
  }
}
