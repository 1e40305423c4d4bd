// The 2D layer: a button in the middle of its 800 x 600 pixels (300, 250 to 500, 350) whose
// click handler says where the click was.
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
}
