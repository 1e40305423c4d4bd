// Adds four windows to the layer and says what a picture of the screen shows: the colour
// layouts, the window that draws nothing, and the draw order.
class Hud {
  function OnSetup(ui) {
    local blue = UIAddWindow(ui, 10, 0, 0, 320, 240);
    WindowSetBackgroundColor(blue, 0xFFFF0000);   // 0xAABBGGRR: opaque blue
    local text = UIAddStaticTextWidget(ui, 11, "Blue window, red text", "default");
    TextSetParameters(text, {size = 24, color = 0xFF0000FF});   // 0xRRGGBBAA: opaque red
    WindowSetBaseWidget(blue, text);

    UIAddWindow(ui, 20, 320, 0, 320, 240);          // neither skin nor colour: draws nothing

    local under = UIAddWindow(ui, 30, 700, 0, 300, 240);
    WindowSetBackgroundColor(under, 0xFF00FF00);    // green
    local over = UIAddWindow(ui, 40, 800, 0, 300, 240);
    WindowSetBackgroundColor(over, 0xFF00FFFF);     // yellow, made last
    WindowMoveToBack(under);                        // the back of the draw list is drawn last: over the rest
  }

  // The colour on the screen at a point of the 1280 x 960 layer, which the player scales to the
  // window's height and centres; null when the point is outside the window.
  function ColourAt(shot, x, y) {
    local scale = g_height / 960.0;
    local sx = (g_width - 1280 * scale) / 2 + x * scale;
    if (sx < 0 || sx >= g_width) return null;
    local c = PictureGetPixel(shot, sx, y * scale);
    return format("%d %d %d", (c.x * 255 + 0.5).tointeger(), (c.y * 255 + 0.5).tointeger(), (c.z * 255 + 0.5).tointeger());
  }

  function Say(shot, what, x, y) {
    local colour = ColourAt(shot, x, y);
    print("Hud: " + what + (colour == null ? " is off the screen" : " shows " + colour));
  }

  // Called by the project's script with a picture of the screen.
  function Report(shot) {
    print("Hud: screen of " + g_width + " x " + g_height);
    Say(shot, "the blue window", 300, 220);
    Say(shot, "the window without colour", 480, 120);
    Say(shot, "where green and yellow overlap", 900, 120);
    Say(shot, "the banner", 100, 900);
  }
}
