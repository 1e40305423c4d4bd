// The level lays out 200,000 triggers of 2 units, 200 x 50 x 20 of them 2.5 units apart (x from
// -250 to 247.5, z from -62.5 to 60, y from 0.75 to 48.25), copies of the trigger "zone", 1,000
// a frame. Then the three bodies wake and fall through the field, on a fixed frame time of 1/60 s;
// 240 frames later they lie on the floor, each inside the lowest trigger above its place, and
// report (a body starting at y 16 falls through 6 layers of triggers before the lowest one).
// The CPU time a frame of the field takes (the process's CPU seconds over the last 120 frames)
// is written for the benchmarks.
//
// With -Df g_pile_seconds <bound>, the level piles its 200,000 triggers at one place instead,
// 20,000 a frame, all in the same cells of the grid: once they are placed it moves every one a
// little within the pile (each leaves its cells and enters them again), then deletes every other
// one, the rest going with the scene at its end. The process's CPU seconds for it all, from the
// set-up, must stay within the bound.
//
// With -Di g_triggers <count>, the level lays out that many triggers instead of 200,000 (a run
// refused memory at each stage of it, and a field to fit a small address space).
class Level {
  frames = 0;
  made = 0;
  count = 200000;
  woke = 0;
  started = 0.0;
  piled = null;

  function OnSetup(scene) {
    if ("g_triggers" in getroottable()) count = ::g_triggers;
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);
    started = clock();
  }

  function Pile(scene) {
    if (piled == null) piled = [];
    local zone = SceneFindItem(scene, "zone");
    if (piled.len() < 200000) {
      for (local n = 0; n < 20000; n++) {
        local copy = SceneDuplicateItem(scene, zone);
        ItemSetPosition(copy, Vector(0.5, 5.0, 0.5));
        ItemSetScale(copy, Vector(2.0, 2.0, 2.0));
        piled.append(copy);
      }
      return;
    }
    frames++;
    if (frames == 1) {
      foreach (copy in piled) ItemSetPosition(copy, Vector(0.25, 5.0, 0.5));
      return;
    }
    if (frames == 2) {
      for (local i = 0; i < piled.len(); i += 2) SceneDeleteItem(scene, piled[i]);
      return;
    }
    local seconds = clock() - started;
    print("Level: 200000 triggers piled at one place, moved and half of them deleted within the bound: " + (seconds < ::g_pile_seconds));
    print("Level: CPU " + seconds + " s for the pile");
    piled = null;
    SceneEnd(scene);
  }

  function LayOut(scene) {
    local zone = SceneFindItem(scene, "zone");
    for (local n = 0; n < 1000 && made < count; n++, made++) {
      local x = made / 1000, z = (made / 20) % 50, y = made % 20;
      local copy = SceneDuplicateItem(scene, zone);
      ItemSetPosition(copy, Vector(-250.0 + 2.5 * x, 0.75 + 2.5 * y, -62.5 + 2.5 * z));
      ItemSetScale(copy, Vector(2.0, 2.0, 2.0));
    }
    if (made < count) return;
    print("Level: " + made + " triggers laid out");
    foreach (name in ["a", "b", "c"]) ItemActivate(SceneFindItem(scene, name), true);
    woke = frames;
  }

  function OnUpdate(scene) {
    if ("g_pile_seconds" in getroottable()) {
      Pile(scene);
      return;
    }
    frames++;
    if (made < count) {
      LayOut(scene);
      return;
    }
    if (frames == woke + 120) started = clock();
    if (frames < woke + 240) return;
    print("Level: CPU " + ((clock() - started) * 1000.0 / 120.0) + " ms a frame");
    foreach (name, layers in {a = 4, b = 6, c = 8}) {
      local body = SceneFindItem(scene, name);
      ItemGetScriptInstance(body).Report(body, layers);
    }
    SceneEnd(scene);
  }
}
