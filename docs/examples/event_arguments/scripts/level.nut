dofile("scripts/say.nut");

// A scene's events; at frame 90 the level deactivates the box and activates it again, at 100
// deletes it, and at 120 ends. OnPreSetup comes first in a set-up, before the scene's script
// is made: only a later SceneSetup reaches it, so this run prints no line for it.
class Level {
  frames = 0;

  function OnPreSetup(scene) { Say("Level", "OnPreSetup", ["scene"]); }
  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    Say("Level", "OnSetup", ["scene"]);
  }
  function OnSetupDone(scene) { Say("Level", "OnSetupDone", ["scene"]); }
  function OnReset(scene) { Say("Level", "OnReset", ["scene"]); }
  function OnPhysicStep(scene, before) { Say("Level", "OnPhysicStep", ["scene", before]); }
  function OnRenderDone(scene) { Say("Level", "OnRenderDone", ["scene"]); }
  function OnRenderUI(scene) { Say("Level", "OnRenderUI", ["scene"]); }
  function OnDelete(scene) { Say("Level", "OnDelete", ["scene"]); }

  function OnUpdate(scene) {
    Say("Level", "OnUpdate", ["scene"]);
    frames++;
    if (frames == 90) {
      local box = SceneFindItem(scene, "box");
      ItemActivate(box, false);
      ItemActivate(box, true);
    }
    if (frames == 100) SceneDeleteItem(scene, SceneFindItem(scene, "box"));
    if (frames == 120) SceneEnd(scene);
  }
}
