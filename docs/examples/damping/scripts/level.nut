// Pushes both pucks at 4 units a second and reads their speed a second and two seconds later.
class Level {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    SceneSetGravity(scene, Vector(0.0, 0.0, 0.0));
  }

  function Speed(scene, name) { return format("%.1f", ItemGetLinearVelocity(SceneFindItem(scene, name)).z); }

  function OnUpdate(scene) {
    frames++;
    if (frames == 1)
      foreach (name in ["damped", "free"]) ItemSetLinearVelocity(SceneFindItem(scene, name), Vector(0.0, 0.0, 4.0));
    if (frames == 61 || frames == 121)
      print("Level: after " + (frames - 1) / 60 + " s the damped puck moves at " + Speed(scene, "damped") + ", the free one at " + Speed(scene, "free"));
    if (frames == 121) SceneEnd(scene);
  }
}
