class Level {
  function OnSetup(scene) { print("Level: set up"); }
}
