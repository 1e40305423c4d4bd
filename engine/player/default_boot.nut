// The boot library a game gets when it brings no "scriptlib/zib.nut" of its own: the classes the
// engine fills, by member name, for the rectangle functions (WindowGetRect, WidgetGetRect,
// TextComputeRect, PictureGetRect) and the bounds functions (ItemGetMinMax, GeometryGetMinMax).

// A rectangle from (sx, sy) to (ex, ey).
class Rect {
  sx = 0; sy = 0; ex = 0; ey = 0;
  constructor(a = 0, b = 0, c = 0, d = 0) { sx = a; sy = b; ex = c; ey = d; }
}

// A box from min to max, two Vectors.
class MinMax {
  min = null; max = null;
  constructor() { min = Vector(); max = Vector(); }
}
