// Escape pauses and resumes the game: while paused the game's clock runs at speed 0, every frame
// lasts no time, so the physics, motions and command lists stand still while the scripts still
// read the keyboard. The game ends a second after it is resumed.
class Game {
  paused = false;
  held = null;   // where the ball stood in the first frame of the pause
  ending = -1;   // frames left once resumed
  ball = null;

  function OnSetup(scene) {
    ball = SceneFindItem(scene, "ball");
    KeyboardSetKeyBounceFilter(KeyEscape, true);   // one event a press, not one a frame held
    print("Game: running, press Escape to pause");
  }

  function Height() { return format("%.2f", ItemGetPosition(ball).y); }

  function OnUpdate(scene) {
    KeyboardUpdate();
    if (KeyboardSeekFunction(DeviceKeyPress, KeyEscape)) {
      paused = !paused;
      EngineSetClockScale(g_engine, paused ? 0.0 : 1.0);   // from the next frame on
      if (paused) {
        held = null;
        print("Game: paused");
      } else {
        print("Game: resumed, the ball " + (held == Height() ? "stood still" : "moved") + " while paused");
        ending = 60;
      }
    }
    if (paused && held == null && g_dt_frame == 0) held = Height();
    if (ending > 0 && --ending == 0) SceneEnd(scene);
  }
}
