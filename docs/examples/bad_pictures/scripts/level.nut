// Loads three textures whose files the player cannot read: a picture declaring more pixels than
// it reads, one whose data ends early, and a text file named like a picture. Each gets its line
// and stays a texture without picture, and the game goes on.
class Level {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    foreach (file in ["pictures/huge.tga", "pictures/cut.tga", "pictures/notes.tga"])
      EngineLoadTexture(g_engine, file);
  }

  function OnUpdate(scene) {
    if (++frames == 60) {
      print("Level: 60 frames without the pictures");
      SceneEnd(scene);
    }
  }
}
