// Boot library of the demo: shared helpers for its scripts.
::g_demo_version <- "1";

// Seconds as text with two decimals.
function DemoSeconds(s) {
  return format("%.2f", s);
}

// The classes the engine fills, by member name, for the rectangle functions (WindowGetRect,
// WidgetGetRect, TextComputeRect, PictureGetRect) and the bounds functions (ItemGetMinMax,
// GeometryGetMinMax).
class Rect {
  sx = 0; sy = 0; ex = 0; ey = 0;
  constructor(a = 0, b = 0, c = 0, d = 0) { sx = a; sy = b; ex = c; ey = d; }
}

class MinMax {
  min = null; max = null;
  constructor() { min = Vector(); max = Vector(); }
}
