// Frames of 1 / fps seconds of game time. Counts the physics sub-steps; pushes the ball in the
// first frame that follows a frame with a sub-step (at 120 frames a second, a frame without
// one), says how many sub-steps that frame ran, and a second after the push prints the ball's
// speed and the distance it went.
class Push {
  frames = 0;
  subSteps = 0;
  lastFrameSubSteps = 0;
  pushedAt = -1;
  subStepsAtPush = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / ::fps);
    EngineSetFixedFramerateCorrection(g_engine, ::fps.tointeger());
    ItemSetGravity(SceneFindItem(scene, "ball"), Vector(0.0, 0.0, 0.0));
  }

  function OnPhysicStep(scene, before) {
    subSteps++;
  }

  function OnUpdate(scene) {
    frames++;
    local ball = SceneFindItem(scene, "ball");
    if (pushedAt < 0 && frames > 10 && subSteps > lastFrameSubSteps) {
      ItemApplyLinearForce(ball, Vector(60.0, 0.0, 0.0));
      pushedAt = frames;
      subStepsAtPush = subSteps;
    } else if (pushedAt > 0 && frames == pushedAt + 1) {
      print("Push: the frame of the push ran " + (subSteps - subStepsAtPush) + " physics sub-steps");
    } else if (pushedAt > 0 && frames == pushedAt + ::fps.tointeger()) {
      local v = ItemGetLinearVelocity(ball);
      print(format("Push: a second later the ball moves at %.3f and went %.1f", v.x, ItemGetWorldPosition(ball).x));
      SceneEnd(scene);
    }
    lastFrameSubSteps = subSteps;
  }
}
