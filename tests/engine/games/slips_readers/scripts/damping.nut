// Pushes both pucks at 4 units a second, spins them at 3 radians a second, and reads how they
// move a second later.
class Damping {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    SceneSetGravity(scene, Vector(0.0, 0.0, 0.0));
  }

  function Motion(scene, name) {
    local puck = SceneFindItem(scene, name);
    return format("moves at %.1f and spins at %.1f", ItemGetLinearVelocity(puck).z, ItemGetAngularVelocity(puck).y);
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 1)
      foreach (name in ["held", "free"]) {
        local puck = SceneFindItem(scene, name);
        ItemSetLinearVelocity(puck, Vector(0.0, 0.0, 4.0));
        ItemSetAngularVelocity(puck, Vector(0.0, 3.0, 0.0));
      }
    if (frames < 61) return;
    print("Damping: after 1 s the held puck " + Motion(scene, "held") + ", the free one " + Motion(scene, "free"));
    SceneEnd(scene);
  }
}
