// On the first frame: prints the names of the scene's items (the two instances, the hut's roof
// and the camera the level gets by default; nothing of a second copy of this file) and ends the
// game.
class Level {
  function OnUpdate(scene) {
    local names = "";
    foreach (item in SceneGetItemList(scene)) names += (names.len() ? ", " : "") + ItemGetName(item);
    print("Level: items " + names);
    SceneEnd(scene);
  }
}
