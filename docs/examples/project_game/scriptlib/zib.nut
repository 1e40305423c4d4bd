// The game's boot library, run before the project's scripts start. A game that brings its own
// must declare the classes the engine fills by member name: Rect and MinMax.
class Rect {
  sx = 0; sy = 0; ex = 0; ey = 0;
  constructor(a = 0, b = 0, c = 0, d = 0) { sx = a; sy = b; ex = c; ey = d; }
}

class MinMax {
  min = null; max = null;
  constructor() { min = Vector(); max = Vector(); }
}

// Seconds of game time since the start, as text: g_clock counts ticks of 1/10000 s (g_clock_fq
// says so too, but only once a 3D scene has run).
function GameSeconds() { return format("%.1f", g_clock / 10000.0); }
