// The title's script: a line of text in its own window over the panel.
class Title {
  function OnSetup(ui) {
    local line = UIAddWindow(ui, 1, 340, 440, 600, 80);
    local text = UIAddStaticTextWidget(ui, 2, ::g_title, "default");
    TextSetParameters(text, {size = 48, color = 0xFFD040FF, align = "center"});
    WindowSetBaseWidget(line, text);
    local bounds = WindowGetRect(line);   // a Rect, the class of the boot library
    print("Title: " + (bounds.ex - bounds.sx) + " pixels wide");
  }
}
