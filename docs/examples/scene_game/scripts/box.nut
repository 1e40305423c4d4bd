// The box's script: says what it is worth and where it came to rest.
class Box {
  landed = false;

  function OnSetup(box) { print("Box: worth " + ItemRegistryGetKey(box, "Game:Points") + " points"); }

  function OnUpdate(box) {
    if (!landed && ItemIsSleeping(box)) {
      landed = true;
      print("Box: at rest, " + format("%.2f", ItemGetPosition(box).y) + " above the floor");
    }
  }
}
