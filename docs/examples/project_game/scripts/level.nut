class Level {
  function OnSetup(scene) { print("Level: sparks flying in '" + SceneGetName(scene) + "'"); }
}
