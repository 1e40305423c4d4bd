// The box: reports where each reset puts it and how fast it then moves.
class Box {
  resets = 0;

  function OnReset(item) {
    resets++;
    local p = ItemGetWorldPosition(item);
    print(format("Box: reset %d puts it at %.1f %.1f %.1f, speed %.1f", resets, p.x, p.y, p.z, ItemGetSpeed(item)));
  }
}
