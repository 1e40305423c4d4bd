// Once the ball sleeps, a velocity alone does not move it; woken first, it flies.
class Ball {
  frames = 0;
  thrown = -1;   // the frame of the first throw

  function OnSetup(ball) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }

  function Height(ball) { return format("%.2f", ItemGetPosition(ball).y); }

  function OnUpdate(ball) {
    frames++;
    if (thrown < 0 && ItemIsSleeping(ball)) {
      print("Ball: asleep at " + Height(ball));
      ItemSetLinearVelocity(ball, Vector(0.0, 5.0, 0.0));
      thrown = frames;
    }
    if (thrown > 0 && frames == thrown + 10) {
      print("Ball: thrown while asleep, still at " + Height(ball));
      ItemWake(ball);
      ItemSetLinearVelocity(ball, Vector(0.0, 5.0, 0.0));
    }
    if (thrown > 0 && frames == thrown + 20) {
      print("Ball: woken and thrown, now at " + Height(ball));
      SceneEnd(ItemGetScene(ball));
    }
  }
}
