// The pit in the middle of the floor deletes whatever enters it, and whatever leaves it.
class Pit {
  function OnItemEnter(trigger, item) {
    SceneDeleteItem(g_scene, item);
  }

  function OnItemExit(trigger, item) {
    SceneDeleteItem(g_scene, item);
  }
}
