// A falling ball: says where it rests once it has stayed still for half a second, or that it
// fell through when it drops below y = -5; the scene ends once every ball has said so.
class Ball {
  still = 0.0;
  done = false;

  function OnUpdate(item) {
    if (done) return;
    local p = ItemGetWorldPosition(item);
    if (p.y < -5.0) {
      print(ItemGetName(item) + " fell through");
      Finish();
      return;
    }
    if (ItemGetLinearVelocity(item).Len() < 0.01) still += ::g_dt_frame; else still = 0.0;
    if (still < 0.5) return;
    print(ItemGetName(item) + " rests at height " + format("%.1f", p.y));
    Finish();
  }

  function Finish() {
    done = true;
    if (--::g_balls == 0) SceneEnd(::g_scene);
  }
}
