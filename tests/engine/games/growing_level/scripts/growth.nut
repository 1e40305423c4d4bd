// Loads from the level's script, by g_work:
// - "big": the big level (100,000 objects) as a group from OnSetup, set up, and the game ends;
// - "groups_kept": the part (200 objects) as a group again and again in one update, each kept;
// - "groups_deleted": the same, each group deleted once loaded;
// - "geometries_kept": a geometry read again and again from one document in one update, each kept.
// The last three never end by themselves.
class Level {
  function OnSetup(scene) {
    if (g_work != "big")
      return;
    local group = SceneFromFileStoreGroup(scene, "big.nms", FlagLoadAll & ~FlagLoadGlobals);
    GroupSetup(group);
    print("Level: the big level loaded in OnSetup, " + GroupGetItemList(group).len() + " items");
  }

  function OnUpdate(scene) {
    if (g_work == "big") {
      SceneEnd(scene);
      return;
    }
    print("Level: " + g_work + " in OnUpdate");
    local kept = [];
    if (g_work == "geometries_kept") {
      local document = MetafileNew();
      MetafileLoad(document, "models/grid.nml");
      while (true) kept.append(EngineLoadGeometryFromMetafile(g_engine, document));
    }
    while (true) {
      local group = SceneFromFileStoreGroup(scene, "part.nms", FlagLoadAll & ~FlagLoadGlobals);
      if (g_work == "groups_kept")
        kept.append(group);
      else
        SceneDeleteGroup(scene, group);
    }
  }
}
