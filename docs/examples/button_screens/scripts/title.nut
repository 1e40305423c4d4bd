// The title screen: a Start button in the middle of the 1280 x 960 layer. Its handler only asks
// for the level: the stack of scenes cannot change while the layers are evaluated, and loading
// the level there is refused.
class Title {
  function OnSetup(ui) {
    local start = UIAddWindow(ui, 1, 440, 400, 400, 160);
    WindowSetBackgroundColor(start, 0xFF306020);
    WindowSetTitle(start, "Start");
    WindowSetEventHandler(start, EventLeftMouseClick, function(event, table) {
      print("Title: Start pressed");
      local level = ProjectInstantiateScene(g_project, "level.nms");   // refused: a null object
      print("Title: loading the level here " + (ObjectIsValid(level) ? "worked" : "was refused"));
      ::g_next_screen = "level.nms";
    });
    print("Title: ready");
  }
}
