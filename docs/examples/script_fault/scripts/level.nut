// A level that goes wrong on purpose at its tenth frame, the way -Ds g_fault says: "error" reads
// a global that does not exist, "loop" loops on one line, "memory" keeps 16 MB more every frame.
// Without -Ds g_fault it runs 60 frames and ends.

// A default that keeps the value of -Ds (set before this file runs): a plain
// '::g_fault <- "none";' would replace it.
if (!("g_fault" in getroottable())) ::g_fault <- "none";

class Level {
  frames = 0;
  kept = [];

  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }

  function OnUpdate(scene) {
    if (++frames < 10) return;
    if (::g_fault == "none" && frames == 60) {
      print("Level: 60 frames without a fault");
      SceneEnd(scene);
    }
    if (::g_fault == "error") print("Level: " + ::g_no_such_global);
    if (::g_fault == "loop") {
      print("Level: looping");
      while (true) {}   // one line: stopped when the call has run its 2 seconds
    }
    if (::g_fault == "memory") {
      kept.push(array(1024 * 1024, 0));   // a million slots of 16 bytes
      print("Level: keeping " + kept.len() * 16 + " MB");
    }
  }
}
