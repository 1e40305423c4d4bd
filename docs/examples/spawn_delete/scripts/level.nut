// Spawns a hundred crates from crate.nms, lets them fall for a second, deletes them, and then
// deletes the cart with the items its template made.
class Level {
  crates = [];
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    print("Level: items: " + SceneGetItemList(scene).len());
  }

  function Spawn(scene) {
    // Without FlagLoadGlobals the file does not replace the scene's name and settings.
    local group = SceneFromFileStoreGroup(scene, "crate.nms", FlagLoadAll & ~FlagLoadGlobals);
    GroupSetup(group);
    GroupSetupScript(group);
    local crate = GroupGetItemList(group)[0];
    ItemSetPosition(crate, Vector(crates.len() % 10 - 4.5, 5.0 + crates.len() / 10, 0.0));
    crates.append(crate);
  }

  function DeleteCrates(scene) {
    foreach (crate in crates) {
      ItemGetScriptInstance(crate).gone = true;
      SceneDeleteItem(scene, crate);
    }
    crates.clear();
  }

  function DeleteCart(scene) {
    // Deleting an instance deletes that one item: the items its template made stay, so delete
    // them too.
    local cart = SceneFindItem(scene, "cart");
    foreach (item in InstanceGetItemList(ItemCastToInstance(cart))) SceneDeleteItem(scene, item);
    SceneDeleteItem(scene, cart);
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 1) {
      while (crates.len() < 100) Spawn(scene);
      print("Level: spawned " + crates.len() + " crates into '" + SceneGetName(scene) + "', items: " + SceneGetItemList(scene).len());
    }
    if (frames == 60) DeleteCrates(scene);
    if (frames == 61) {
      print("Level: crates deleted, items: " + SceneGetItemList(scene).len() + ", updates after deletion skipped: " + ::g_late_updates);
      DeleteCart(scene);
    }
    if (frames == 62) {
      print("Level: cart deleted, items: " + SceneGetItemList(scene).len());
      SceneEnd(scene);
    }
  }
}
