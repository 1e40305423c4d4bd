// Says what the level read once the ball has stayed still for half a second (where it rests,
// its mass, its logic rate, the globals and the camera drawing), and ends the scene.
class Level {
  still = 0.0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
  }

  function OnUpdate(scene) {
    local ball = SceneFindItem(scene, "ball");
    if (ItemGetLinearVelocity(ball).Len() < 0.01) still += ::g_dt_frame; else still = 0.0;
    if (still < 0.5) return;
    print(format("Level: ball rests at y %.2f with mass %.2f", ItemGetWorldPosition(ball).y, ItemGetMass(ball)));
    print(format("Level: ball logic %.1f a second", ItemGetScriptLogicFrequency(ball)));
    print(format("Level: ambient %.2f, fog %.2f to %.2f", SceneGetAmbientIntensity(scene), SceneGetFogNear(scene), SceneGetFogFar(scene)));
    print("Level: drawn from camera " + ItemGetName(CameraGetItem(SceneGetCurrentCamera(scene))));
    SceneEnd(scene);
  }
}
