// The rectangle a function gives is the game's own Rect: it has the game's method.
class Level {
  function OnSetup(scene) {
    local picture = PictureNew();
    PictureAlloc(picture, 48, 16);
    print("Own Rect: width " + PictureGetRect(picture).Width());
  }
  function OnUpdate(scene) { SceneEnd(scene); }
}
