// The 2D layer's script with a slip: its button's handler takes only the event, where a
// handler gets the event and its table. The rest is scripts/hud.nut's.
class Hud {
  function OnSetup(ui) {
    UISetInternalResolution(ui, 800, 600);
    local button = UIAddWindow(ui, 1, 300, 250, 200, 100);
    WindowSetBackgroundColor(button, 0xFF804020);
    WindowSetEventHandler(button, EventLeftMouseClick, function(event) {
      print("Hud: clicked");
    });
    print("Hud: button ready");
  }
}
