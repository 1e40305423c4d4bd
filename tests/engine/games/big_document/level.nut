// Loads the document of g_tags root tags ("tags_<g_tags>.nml", written at build time by
// make_document.py) in its first update, hands its roots to the script and walks them, then ends
// the run. A document larger than the memory the run has stops the scripts on the way.
class Level {
  function OnUpdate(scene) {
    local document = MetafileNew();
    print("Document: loading " + g_tags + " tags");
    local loaded = MetafileLoad(document, "tags_" + g_tags + ".nml");
    print("Document: loaded " + loaded);
    local roots = MetafileGetRoots(document);
    print("Document: " + roots.len() + " roots");
    local sum = 0;
    foreach (root in roots)
      sum += MetatagGetValue(root);
    print("Document: the roots' values add up to " + sum);
    SceneEnd(scene);
  }
}
