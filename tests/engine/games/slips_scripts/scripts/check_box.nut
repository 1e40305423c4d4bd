// The 2D layer's script with a check box beside the button: the game has no pictures for it
// (ui/ui_check_true.tga, ui/ui_check_false.tga). The rest is scripts/hud.nut's.
class Hud {
  function OnSetup(ui) {
    UISetInternalResolution(ui, 800, 600);
    local button = UIAddWindow(ui, 1, 300, 250, 200, 100);
    WindowSetBackgroundColor(button, 0xFF804020);
    WindowSetEventHandler(button, EventLeftMouseClick, function(event, table) {
      print("Hud: clicked");
    });
    local panel = UIAddWindow(ui, 2, 300, 400, 200, 40);
    WindowSetBackgroundColor(panel, 0xFF202020);
    WindowSetBaseWidget(panel, UIAddCheckWidget(ui, 3, "Sound", "default", false));
    print("Hud: button ready");
  }
}
