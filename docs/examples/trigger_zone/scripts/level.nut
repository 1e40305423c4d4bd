// Ends the run once both balls have fallen through the zone (two seconds of game time).
class Level {
  frames = 0;
  function OnSetup(scene) { EngineSetFixedDeltaFrame(g_engine, 1.0 / 60); }
  function OnUpdate(scene) { if (++frames == 120) SceneEnd(scene); }
}
