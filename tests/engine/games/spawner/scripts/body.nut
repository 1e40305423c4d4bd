// A falling body: deleted four seconds after it was made. Its first touch deletes, by turns,
// the other party (unless it is the floor), the body itself, or nothing.
class Body {
  age = 0.0;
  landed = false;

  function OnUpdate(item) {
    age += ::g_dt_frame;
    if (age > 4.0) SceneDeleteItem(g_scene, item);
  }

  function OnCollision(item, other) {
    if (landed) return;
    landed = true;
    local turn = ::g_touches++ % 3;
    if (turn == 0 && ItemGetName(other) != "floor") SceneDeleteItem(g_scene, other);
    else if (turn == 1) SceneDeleteItem(g_scene, item);
  }
}
