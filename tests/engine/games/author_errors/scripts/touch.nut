// A ball that says when it lands, its handler declared without the item it hit.
class Touch {
  function OnUpdate(item) {}

  // The floor is under it.
  function OnCollision(item) {
    print(ItemGetName(item) + " landed");
  }
}
