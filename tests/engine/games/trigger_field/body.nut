// A falling body counts the triggers it enters and leaves on its way down. Lying on the floor,
// it is inside the one trigger of the lowest layer above its place, and it has left at least
// one trigger of every layer it fell through (bounces may add more).
class Body {
  entered = 0;
  left = 0;
  function OnEnterTrigger(item, trigger) { entered++; }
  function OnExitTrigger(item, trigger) { left++; }
  function Report(item, layers) {
    print("Body " + ItemGetName(item) + ": entered " + entered + ", left " + left);
    print("Body " + ItemGetName(item) + ": at rest at y " + ItemGetWorldPosition(item).y.tointeger() + " inside " +
          (entered - left) + ", through every layer " + (left >= layers));
  }
}
