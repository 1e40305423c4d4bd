// The scene's script: counts the balls still falling.
class Ground {
  function OnSetup(scene) { ::g_balls <- 2; }
}
