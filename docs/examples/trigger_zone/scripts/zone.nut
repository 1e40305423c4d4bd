// The zone says what enters and leaves it.
class Zone {
  function OnItemEnter(zone, item) { print("Zone: " + ItemGetName(item) + " entered"); }
  function OnItemExit(zone, item) { print("Zone: " + ItemGetName(item) + " left"); }
}
