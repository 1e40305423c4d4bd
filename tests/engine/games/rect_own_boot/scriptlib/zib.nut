// The game's own boot library: a Rect that also knows its width.
class Rect {
  sx = 0; sy = 0; ex = 0; ey = 0;
  function Width() { return ex - sx; }
}
