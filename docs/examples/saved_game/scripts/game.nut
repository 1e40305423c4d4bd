// Counts the runs of the game in save.nml. "disc:" puts the file on the disk, in the player's
// current folder, beside resource.qza: without it, a game packed in an archive looks for the
// file in the archive and cannot write there.
class Game {
  function Load() {
    local save = MetafileNew();
    if (!FileExists("disc:save.nml") || !MetafileLoad(save, "disc:save.nml")) return 0;
    local runs = MetafileGetTypedTag(save, "Save:Runs", TagType_Integer);
    return runs.isNull() ? 0 : MetatagGetValue(runs);
  }

  function Save(runs) {
    local save = MetafileNew();
    MetatagAddChildWithValue(MetafileAddRoot(save, "Save"), "Runs", runs);
    return MetafileSave(save, "disc:save.nml");
  }

  function OnSetup(scene) {
    local runs = Load() + 1;
    print(runs == 1 ? "Game: first run, nothing saved yet" : "Game: run " + runs + ", counted by the runs before");
    if (Save(runs)) print("Game: saved");
    SceneEnd(scene);   // asked while the game sets up: it ends after its first frame
  }
}
