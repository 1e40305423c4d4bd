// The panel: a button window in the middle of an 800 x 600 layer (300, 250 to 500, 350) whose
// left-click handler reads a member its event does not have.
class Panel {
  function OnSetup(ui) {
    UISetInternalResolution(ui, 800, 600);
    local button = UIAddWindow(ui, 1, 300, 250, 200, 100);
    WindowSetBackgroundColor(button, 0xFF804020);
    WindowSetEventHandler(button, EventLeftMouseClick, function(id, e) {
      return e.nothing;
    });
    print("Panel: button ready");
  }
}
