// Ends the game while it sets up, then prints every frame it still runs.
class Level {
  frames = 0;
  function OnSetup(scene) {
    print("End: asked while setting up");
    SceneEnd(scene);
  }
  function OnUpdate(scene) {
    frames++;
    print("End: frame " + frames);
  }
}
