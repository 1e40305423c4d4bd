// A level that restarts itself from its own OnUpdate: the reset it asks for waits until the
// frame's evaluation is over; SceneUpdate asked there is refused with a line naming the event.
class Level {
  frames = 0;
  runs = 0;

  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }

  function OnReset(scene) {
    runs++;
    frames = 0;
    print("Level: run " + runs + " starts");
  }

  function OnUpdate(scene) {
    frames++;
    if (runs == 1 && frames == 30) {
      SceneReset(scene);    // carried out once this frame's evaluation is over
      print("Level: reset asked, frame " + frames + " goes on");
      SceneUpdate(scene);   // refused: the scene is running its own events
    }
    if (runs == 2 && frames == 30) SceneEnd(scene);
  }
}
