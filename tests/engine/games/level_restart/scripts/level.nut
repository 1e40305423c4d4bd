// The level: 60 frames a second of game time; records where the file puts every item as the
// place a reset brings it back to; restarts itself on the 30th frame of its first run, from its
// own OnUpdate, and ends the game on the 30th frame of the second. OnReset counts the runs and
// starts the frame count again.
class Level {
  frames = 0;
  runs = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    EngineSetFixedFramerateCorrection(g_engine, 60);
    SceneRecordLocation(scene);
  }

  function BoxHeight(scene) {
    return ItemGetWorldPosition(SceneFindItem(scene, "box")).y;
  }

  function OnReset(scene) {
    runs++;
    print(format("Level: run %d starts after %d frames, box at height %.1f", runs, frames, BoxHeight(scene)));
    frames = 0;
  }

  function OnUpdate(scene) {
    frames++;
    if (frames != 30) return;
    if (runs == 1) {
      print("Level: restarting, the box has fallen below 4.5: " + (BoxHeight(scene) < 4.5));
      SceneReset(scene);
      print("Level: the reset waits for the frame to end, the box is still below 4.5: " + (BoxHeight(scene) < 4.5));
    } else {
      print("Level: run " + runs + " is over");
      SceneEnd(scene);
    }
  }
}
