// The crowd level: on a fixed frame time of 1/60 s, the level copies the walker g_walkers times
// (10,000 by default) onto a grid 2 units apart, 1,000 a frame, sets the copies up, and wakes
// them all in one frame: activated (their logic starts then), they play from then on. Two seconds of play later it reports what the walkers, the gate and
// the ball saw, and ends: every walker updated in every frame since it woke and ran its logic as
// often as every other, and the deep work done inside the handlers came out as it should.
//
// With -Ds g_work runaway, walker 5000 loops for ever inside a try in its third update: the
// call's time bound stops it (no try catches the stop) and the run ends with exit code 3.
class Level {
  frames = 0;
  woke = 0;
  walkers = null;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);
    if (!("g_walkers" in getroottable())) ::g_walkers <- 10000;
    if (!("g_links" in getroottable())) ::g_links <- 1000000;
    if (!("g_work" in getroottable())) ::g_work <- "play";
    ::g_awake <- false;
    walkers = [];
  }

  function OnUpdate(scene) {
    frames++;
    if (walkers.len() < g_walkers) {
      Populate(scene);
      return;
    }
    if (woke == 0) {
      foreach (walker in walkers) ItemActivate(walker, true);
      ::g_awake = true;
      woke = frames;
      print("Level: " + walkers.len() + " walkers awake");
      return;
    }
    if (frames < woke + 119) return;
    Report();
    SceneEnd(scene);
  }

  function Populate(scene) {
    local walker = SceneFindItem(scene, "walker");
    local side = 100;
    for (local n = 0; n < 1000 && walkers.len() < g_walkers; n++) {
      local i = walkers.len();
      local copy = SceneDuplicateItem(scene, walker);
      ItemSetName(copy, "walker " + i);
      ItemSetPosition(copy, Vector(2.0 * (i % side), 0.5, 2.0 * (i / side)));
      ItemSetupScript(copy);
      ItemGetScriptInstance(copy).index = i;
      walkers.append(copy);
    }
  }

  function Report() {
    local first = ItemGetScriptInstance(walkers[0]);
    local updates = 0, logic = 0, even = true;
    foreach (walker in walkers) {
      local w = ItemGetScriptInstance(walker);
      updates += w.updates;
      logic += w.logic;
      even = even && w.updates == first.updates && w.logic == first.logic;
    }
    print("Level: " + walkers.len() + " walkers, " + updates + " updates and " + logic + " logic calls, every walker alike: " +
          (even && first.updates > 100 && first.logic > 25));
  }
}
