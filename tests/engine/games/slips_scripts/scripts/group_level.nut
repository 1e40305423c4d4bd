// Loads part.nms into the running level at its first frame, keeping the level's settings, and
// sets the part up as the guide does; says the level's items, and where the row's second crate
// stands (the instance's place and its own). Ends the game after 30 frames.
class GroupLevel {
  frames = 0;

  function OnUpdate(scene) {
    frames++;
    if (frames == 1) {
      local part = SceneFromFileStoreGroup(scene, "part.nms", FlagLoadAll & ~FlagLoadGlobals);
      GroupSetup(part);
      GroupSetupScript(part);
      local names = "";
      local items = SceneGetItemList(scene);
      foreach (item in items) names += " " + ItemGetName(item);
      print("Level: " + items.len() + " items:" + names);
      print(format("Level: rowcopy/r2 at x %.1f", ItemGetWorldPosition(SceneFindItem(scene, "rowcopy/r2")).x));
    }
    if (frames == 30) {
      print("Level: 30 frames");
      SceneEnd(scene);
    }
  }
}
