// The yard's script: every frame a new falling crate or ball (made by script, with a box or
// sphere shape of mass 1 and a script of its own); twice a second a wave of five items loaded
// from wave.nms, deleted again 1.5 s later; four times a second a new lamp in place of the
// last; once a second the floor retextured from a picture read past the cache.
class Spawner {
  played = 0.0;
  waves = null;       // [group, game time it was loaded]
  wave_clock = 0.0;
  lamp = null;
  lamp_clock = 0.0;
  paint_clock = 0.0;
  floor_paint = null;
  crate = null;
  ball = null;

  function OnSetup(scene) {
    ::g_made <- 0;
    ::g_touches <- 0;
    crate = EngineLoadGeometry(g_engine, "models/crate.nml");
    ball = EngineLoadGeometry(g_engine, "models/ball.nml");
    floor_paint = GeometryGetMaterial(EngineLoadGeometry(g_engine, "models/floor.nml"), "floor");
    waves = [];
  }

  function OnReset(scene) {
    if (::g_made > 0) print("Spawner: reset after " + ::g_made + " bodies");
  }

  function OnUpdate(scene) {
    played += ::g_dt_frame;
    MakeBody(scene);
    Waves(scene);
    SwapLamp(scene);
    Repaint();
  }

  function MakeBody(scene) {
    local n = ++::g_made;
    local object = SceneAddObject(scene, "body" + n);
    local round = n % 2 == 0;
    ObjectSetGeometry(object, round ? ball : crate);
    local body = ObjectGetItem(object);
    local shape = ItemAddCollisionShape(body);
    if (round) ShapeSetSphere(shape, 0.5); else ShapeSetBox(shape, Vector(1, 1, 1));
    ShapeSetMass(shape, 1);
    ItemSetFlags(body, 16, true);  // seen by triggers, as TriggerDetected in a scene file
    ItemSetPhysicMode(body, PhysicModeDynamic);
    ItemUpdateInertiaTensorFromCollision(body);
    local x = (n * 37 % 15) - 7.0, z = (n * 53 % 11) - 5.0;
    ItemPhysicResetTransformation(body, Vector(x, 8.0 + n % 5, z), Vector(0.1 * (n % 7), 0.3, 0.2));
    ItemSetScript(body, "scripts/body.nut", "Body");
    ItemSetupScript(body);
  }

  function Waves(scene) {
    wave_clock += ::g_dt_frame;
    if (wave_clock >= 0.5) {
      wave_clock -= 0.5;
      local group = SceneFromFileStoreGroup(scene, "wave.nms", FlagLoadAll & ~FlagLoadGlobals & ~FlagLoadSettings);
      GroupSetup(group);
      GroupSetupScript(group);
      waves.append([group, played]);
    }
    while (waves.len() > 0 && played - waves[0][1] >= 1.5) {
      SceneDeleteGroup(scene, waves[0][0]);
      waves.remove(0);
    }
  }

  function SwapLamp(scene) {
    lamp_clock += ::g_dt_frame;
    if (lamp_clock < 0.25) return;
    lamp_clock -= 0.25;
    local last = lamp;
    local n = ::g_made;
    local light = SceneAddLight(scene, "lamp" + n);
    LightSetDiffuseColor(light, Vector(0.4, 0.6, 1.0));
    lamp = LightGetItem(light);
    ItemSetPosition(lamp, Vector((n % 9) - 4.0, 3.0, (n % 5) - 2.0));
    if (last != null && ObjectIsValid(last)) SceneDeleteItem(scene, last);
  }

  function Repaint() {
    paint_clock += ::g_dt_frame;
    if (paint_clock < 1.0) return;
    paint_clock -= 1.0;
    local picture = ::g_made % 2 == 0 ? "pictures/crate.tga" : "pictures/floor.tga";
    MaterialChannelSetTexture(floor_paint, EngineLoadTextureBypassCache(g_engine, picture), 0);
  }
}
