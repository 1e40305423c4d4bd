// Frames of 1 / fps seconds of game time (-Df fps). From the first frame after the tenth that
// follows a frame with a physics sub-step (at 120 and 240 frames a second, a frame without one),
// each ball is given what its name says:
//   "every frame"  a force of 6 along x from OnUpdate, every frame for a second of game time;
//   "one frame"    a force of 60 along x from OnUpdate in that first frame alone;
//   "sub-step"     a force of 6 along x from OnPhysicStep, before every sub-step for a second;
//   "torque"       a torque of 0.6 about z from OnUpdate, every frame for a second.
// A quarter of a second after the last push it prints each ball's speed (or spin) as a share of
// what it was given: force x time / mass (torque x time / the ball's inertia, 0.1), the time
// being that of the frames (or sub-steps) it was given in.
class Push {
  frames = 0;
  subSteps = 0;
  lastFrameSubSteps = 0;
  pushing = false;
  firstPush = -1;
  subStepsAtPush = 0;
  frameTime = 0.0;    // seconds of the frames of the pushes
  oneFrameTime = 0.0;
  subStepTime = 0.0;  // seconds of the sub-steps of the pushes

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / ::fps);
    EngineSetFixedFramerateCorrection(g_engine, ::fps.tointeger());
    foreach (name in ["every frame", "one frame", "sub-step", "torque"])
      ItemSetGravity(SceneFindItem(scene, name), Vector(0.0, 0.0, 0.0));
  }

  function OnPhysicStep(scene, before) {
    subSteps++;
    if (!pushing) return;
    ItemApplyLinearForce(SceneFindItem(scene, "sub-step"), Vector(6.0, 0.0, 0.0));
    subStepTime += 1.0 / 60.0;
  }

  function Give(scene) {
    if (frames == firstPush) {
      ItemApplyLinearForce(SceneFindItem(scene, "one frame"), Vector(60.0, 0.0, 0.0));
      oneFrameTime = g_dt_frame;
    }
    ItemApplyLinearForce(SceneFindItem(scene, "every frame"), Vector(6.0, 0.0, 0.0));
    ItemApplyTorque(SceneFindItem(scene, "torque"), Vector(0.0, 0.0, 0.6));
    frameTime += g_dt_frame;
  }

  function Report(scene, name, share) {
    print(format("Push: %s at %d frames a second: %.2f of what it was given", name, ::fps.tointeger(), share));
  }

  function OnUpdate(scene) {
    frames++;
    if (firstPush < 0 && frames > 10 && subSteps > lastFrameSubSteps) {
      firstPush = frames;
      subStepsAtPush = subSteps;
      pushing = true;
    }
    if (pushing) {
      Give(scene);
      if (frames - firstPush + 1 == ::fps.tointeger()) pushing = false;
    }
    if (frames == firstPush + 1)
      print("Push: the frame of the first push ran " + (subSteps - subStepsAtPush) + " physics sub-steps");
    if (firstPush > 0 && frames == firstPush + ::fps.tointeger() + ::fps.tointeger() / 4) {
      Report(scene, "every frame", ItemGetLinearVelocity(SceneFindItem(scene, "every frame")).x / (6.0 * frameTime));
      Report(scene, "one frame", ItemGetLinearVelocity(SceneFindItem(scene, "one frame")).x / (60.0 * oneFrameTime));
      Report(scene, "sub-step", ItemGetLinearVelocity(SceneFindItem(scene, "sub-step")).x / (6.0 * subStepTime));
      Report(scene, "torque", ItemGetAngularVelocity(SceneFindItem(scene, "torque")).z / (0.6 * frameTime / 0.1));
      SceneEnd(scene);
    }
    lastFrameSubSteps = subSteps;
  }
}
