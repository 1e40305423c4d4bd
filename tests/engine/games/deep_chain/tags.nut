// A chain of tags g_depth deep built by the script, each the only child of the one before, in a
// document of its own. With g_what "drop" the script lets the document go; with "save" it saves
// it to "chain.nml" and tries to read it back. The parser reads documents nested at most 1,000
// levels deep, and the save refuses deeper ones before writing anything.
class Tags {
  function OnSetup(scene) {
    local doc = MetafileNew();
    local tip = MetafileAddRoot(doc, "a");
    for (local i = 1; i < g_depth; i++) tip = MetatagAddChild(tip, "a");
    MetatagSetValue(tip, g_depth);
    print("Tags: a chain of " + g_depth + " built");
    if (g_what == "save") {
      local saved = MetafileSave(doc, "chain.nml");
      local written = true;
      try { file("chain.nml", "rb"); } catch (e) { written = false; }
      local back = MetafileNew();
      local read = written && MetafileLoad(back, "chain.nml");
      local deepest = MetafileGetTag(back, "a");
      for (local i = 1; read && i < g_depth; i++) deepest = MetatagGetTag(deepest, "a");
      print("Tags: saved " + saved + ", written " + written + ", read back " + (read ? MetatagGetValue(deepest) : "nothing"));
    }
    tip = null;
    doc = null;
    print("Tags: dropped");
    SceneEnd(scene);
  }
}
