// The level's script with a slip in its OnDelete, which the level gets as the run ends, however it
// ends: it reads a global that is not there. The level ends itself after 30 frames with -Ds g_end
// script, else only the time limit, Escape or a stop signal ends the run.
if (!("g_end" in getroottable())) ::g_end <- "never";

class Level {
  frames = 0;

  function OnUpdate(scene) {
    if (++frames == 2) print("Level: playing");
    if (frames == 30 && ::g_end == "script") SceneEnd(scene);
  }

  function OnDelete(scene) {
    print("Level: deleted after " + (frames >= 30 ? "30 frames or more" : "less than 30 frames"));
    print(::g_saved_score);
  }
}
