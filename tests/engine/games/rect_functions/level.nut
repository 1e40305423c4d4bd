// Calls each rectangle function and prints the fields of what it gives: a window, a check box
// laid out in it, a measured text and a picture. The game brings no "scriptlib/zib.nut": Rect
// comes from the player's own boot library. Its first frame ends the scene.

function Fields(name, r) {
  print(name + " " + r.sx + " " + r.sy + " " + r.ex + " " + r.ey);
}

class Level {
  function OnSetup(scene) {
    local ui = SceneGetUI(scene);
    local window = UIAddWindow(ui, 1, 100, 50, 300, 120);
    Fields("WindowGetRect", WindowGetRect(window));
    local box = UIAddCheckWidget(ui, 2, "Sound", "Default", true);
    WindowSetBaseWidget(window, box);
    WindowForceLayout(window);
    Fields("WidgetGetRect", WidgetGetRect(box));
    local text = TextComputeRect(Rect(0, 0, 400, 100), "Hello", "Default", {size = 16});
    print("TextComputeRect " + text.sx + " " + text.sy + " " + (text.ex > 20 && text.ex < 80) + " " + (text.ey > 10 && text.ey < 30));
    local picture = PictureNew();
    PictureAlloc(picture, 32, 16);
    Fields("PictureGetRect", PictureGetRect(picture));
  }
  function OnUpdate(scene) { SceneEnd(scene); }
}
