// The vault's script: at its first frame loads its part (vault_part.nms, whose file is
// Vault_Part.nms) and sets it up, loads the beep by two paths of its file, and says the level's
// items and what the resource cache holds (one geometry, one texture and one sound, however
// their files were named). Ends the game after 30 frames.
class Vault {
  frames = 0;

  function OnUpdate(scene) {
    frames++;
    if (frames == 1) {
      local part = SceneFromFileStoreGroup(scene, "vault_part.nms", FlagLoadAll & ~FlagLoadGlobals);
      GroupSetup(part);
      GroupSetupScript(part);
      local a = EngineLoadSound(g_engine, "./sounds/beep.wav");
      local b = EngineLoadSound(g_engine, "Sounds/x/../Beep.WAV");
      print("Vault: beeps of " + SoundGetDuration(a) + " and " + SoundGetDuration(b) + " ms");
      local names = "";
      foreach (item in SceneGetItemList(scene)) names += " " + ItemGetName(item);
      print("Vault: items" + names);
      EngineOutputCacheStatistics(g_engine);
    }
    if (frames == 30) {
      print("Vault: 30 frames");
      SceneEnd(scene);
    }
  }
}
