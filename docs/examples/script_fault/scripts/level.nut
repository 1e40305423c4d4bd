// A level that goes wrong on purpose at its tenth frame, the way -Ds g_fault says: "error" reads
// a global that does not exist, "loop" loops on one line, "memory" keeps 16 MB more every frame.
class Level {
  frames = 0;
  kept = [];

  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }

  function OnUpdate(scene) {
    if (++frames < 10) return;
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
