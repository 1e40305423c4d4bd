dofile("scripts/say.nut");

// A trigger's own events: the trigger first, then the item.
class Zone {
  function OnItemEnter(zone, item) { Say("Zone", "OnItemEnter", [zone, item]); }
  function OnItemExit(zone, item) { Say("Zone", "OnItemExit", [zone, item]); }
}
