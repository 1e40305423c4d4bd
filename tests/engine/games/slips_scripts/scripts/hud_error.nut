// The 2D layer's script with a slip in its OnDelete, which the layer gets as the run ends,
// however it ends: it reads a global that is not there. The rest is scripts/hud.nut's.
class Hud {
  function OnSetup(ui) {
    UISetInternalResolution(ui, 800, 600);
    local button = UIAddWindow(ui, 1, 300, 250, 200, 100);
    WindowSetBackgroundColor(button, 0xFF804020);
    WindowSetEventHandler(button, EventLeftMouseClick, function(event, table) {
      print("Hud: clicked");
    });
    print("Hud: button ready");
  }

  function OnDelete(ui) {
    print("Hud: deleted");
    print(::g_saved_score);
  }
}
