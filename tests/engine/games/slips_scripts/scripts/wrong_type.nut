// The level's script with a slip: at its first update it gives the crate a place written as a
// text, where a Vector goes.
class Level {
  function OnUpdate(scene) {
    ItemSetPosition(SceneFindItem(scene, "crate"), "0 2 0");
  }
}
