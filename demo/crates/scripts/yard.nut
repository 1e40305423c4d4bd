// The scene's script: greets, counts frames and reports the time now and then, and ends the
// scene once the show is over. It also reads the keyboard and the mouse once a frame: the
// space bar or a left click kicks the ball up (the ball's own script does the kick, Crate in
// crate.nut). A click the 2D layer over the yard takes (on one of its windows: the settings'
// "Sound" box, the panel) is not the yard's: the yard tells it by the layer's window under the
// cursor, which the layer finds after the yard's update, so a click is judged on the next frame.
Include("scripts/sounds.nut");

class Yard {
  frames = 0;
  elapsed = 0.0;
  next_report = 1.0;
  show_length = 8.0;   // seconds
  click = null;        // a left click waiting for the next frame: its place, in percent

  function OnSetup(scene) {
    // -Df g_show_length <seconds> sets how long the show lasts (a test that drives the yard longer);
    // -Df g_fixed_frame <seconds> makes every frame last that much game time however long it took
    // to draw, so that the yard alone plays alike on any machine, as the project does.
    if ("g_show_length" in getroottable()) show_length = ::g_show_length;
    if ("g_fixed_frame" in getroottable()) EngineSetFixedDeltaFrame(g_engine, ::g_fixed_frame);
    print("Crates yard set up (demo version " + ::g_demo_version + ")");
    ::g_show_over <- false;
    ::g_kick <- false;
    KeyboardSetKeyBounceFilter(KeySpace, true);
    DeviceSetFunctionBounceFilter(GetMouseDevice(), DeviceButton0, true);
    DemoStartMusic();
  }

  function OnReset(scene) {
    frames = 0;
    elapsed = 0.0;
    next_report = 1.0;
  }

  function OnUpdate(scene) {
    frames++;
    elapsed += ::g_dt_frame;
    if (elapsed >= next_report) {
      print("Yard: " + frames + " frames in " + DemoSeconds(elapsed) + " s");
      next_report += 1.0;
    }
    if (elapsed >= show_length && elapsed - ::g_dt_frame < show_length) {
      print("Yard: the show is over");
      ::g_show_over = true;
      SceneEnd(scene);
    }
    ReadInput();
  }

  // A mouse axis (0 to 65535 across the window) in whole percent.
  function Percent(v) {
    return (v * 100 + 32767) / 65535;
  }

  // Sets ::g_kick for this frame when the space bar went down or the left button was clicked
  // (the frame before) on the yard.
  function ReadInput() {
    ::g_kick = false;
    KeyboardUpdate();
    if (KeyboardSeekFunction(DeviceKeyPress, KeySpace)) {
      print("Yard: space bar pressed");
      ::g_kick = true;
    }
    if (click != null) {
      if (HudTookClick()) {
        print("Yard: the HUD took the click at " + click);
      } else {
        print("Yard: left click at " + click);
        ::g_kick = true;
      }
      click = null;
    }
    MouseUpdate();
    local x = MousePoolFunction(DeviceAxisX);
    local y = MousePoolFunction(DeviceAxisY);
    if (MousePoolFunction(DeviceButton0)) click = Percent(x) + "% across, " + Percent(y) + "% down";
  }

  // Whether the 2D layer (hud.nut, when the project shows it over the yard) had one of its
  // windows under the cursor in its last pass, the pass of the frame of the click.
  function HudTookClick() {
    return "g_hud_ui" in getroottable() && ObjectIsValid(UIGetWindowBelowCursor(::g_hud_ui));
  }
}
