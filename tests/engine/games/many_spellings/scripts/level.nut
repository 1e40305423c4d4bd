// Reads a file of the folder "many" spelt as one of its files is, and one spelt as none of them
// (the first in byte order answers), says whose spelling each holds, and ends the game.
class Level {
  function Spelling(path) {
    local document = MetafileNew();
    if (!MetafileLoad(document, path)) return "nothing";
    return MetatagGetValue(MetafileGetTag(document, "Spelling;"));
  }

  function OnUpdate(scene) {
    print("Many: many/aBcdefghijklmnopq holds " + Spelling("many/aBcdefghijklmnopq"));
    print("Many: many/abcdefghijklmnopq holds " + Spelling("many/abcdefghijklmnopq"));
    print("Many: many/abcdefghijklmnopqr holds " + Spelling("many/abcdefghijklmnopqr"));
    SceneEnd(scene);
  }
}
