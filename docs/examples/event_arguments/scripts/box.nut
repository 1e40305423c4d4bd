dofile("scripts/say.nut");

// Every event an item gets, with the parameters the player gives.
class Box {
  function OnSetup(item) { Say("Box", "OnSetup", [item]); }
  function OnSetupDone(item) { Say("Box", "OnSetupDone", [item]); }
  function OnReset(item) { Say("Box", "OnReset", [item]); }
  function OnActivate(item, active) { Say("Box", "OnActivate", [item, active]); }
  function OnUpdate(item) { Say("Box", "OnUpdate", [item]); }
  function OnLogicUpdate(item, period) { Say("Box", "OnLogicUpdate", [item, period]); }
  function OnPhysicStep(item, before) { Say("Box", "OnPhysicStep", [item, before]); }
  function OnCollisionEx(item, other, contact, always) { Say("Box", "OnCollisionEx", [item, other, contact, always]); }
  function OnCollision(item, other) { Say("Box", "OnCollision", [item, other]); }
  function OnEnterTrigger(item, trigger) { Say("Box", "OnEnterTrigger", [item, trigger]); }
  function OnTrigger(item, trigger) { Say("Box", "OnTrigger", [item, trigger]); }
  function OnExitTrigger(item, trigger) { Say("Box", "OnExitTrigger", [item, trigger]); }
  function OnDelete(item) { Say("Box", "OnDelete", [item]); }
}
