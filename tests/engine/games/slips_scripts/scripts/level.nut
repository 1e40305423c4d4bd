// The level: ends the game after 30 frames.
class Level {
  frames = 0;

  function OnUpdate(scene) {
    if (++frames != 30) return;
    print("Level: 30 frames");
    SceneEnd(scene);
  }
}
