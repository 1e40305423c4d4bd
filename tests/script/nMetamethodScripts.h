#pragma once
// Squirrel functions that use metamethods deeply, for the tests and fuzz targets of the script
// machine. Each takes a depth n:
// - VectorLevels(n): a recursion n levels deep adding Vectors through their metamethods at every
//   level (with locals of its own); its x is n.
// - Matrix3Levels(n), Matrix4Levels(n): the same with matrices, one step along the first axis a
//   level; m02 (Matrix3) and m03 (Matrix4) are n.
// - ChainLevels(n): a chain of n links of the script class Link, whose _add and _mul call
//   themselves down the chain (n metamethods one inside the other, each adding Vectors), summed:
//   4 n. ChainThrows(n): its _sub, which throws "bottom of the chain" at the last link.

static const char* const kMetamethodScript =
    "function VectorLevels(n) {\n"
    "  local a = Vector(1.0, 2.0, 3.0);\n"
    "  local c = (a * 2.0 + a) * 0.5;\n"
    "  if (n <= 0) return Vector(0.0, 0.0, 0.0);\n"
    "  return VectorLevels(n - 1) + (c - c) + Vector(1.0, 0.0, 0.0);\n"
    "}\n"
    "function Matrix3Levels(n) {\n"
    "  if (n <= 0) return Matrix3();\n"
    "  return Matrix3Levels(n - 1) * (Matrix3() * Matrix3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0));\n"
    "}\n"
    "function Matrix4Levels(n) {\n"
    "  local step = Matrix4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0);\n"
    "  if (n <= 0) return Matrix4();\n"
    "  return Matrix4Levels(n - 1) * (Matrix4() * Matrix4()) * step;\n"
    "}\n"
    "class Link {\n"
    "  value = null; next = null;\n"
    "  constructor(v, rest) { value = v; next = rest; }\n"
    "  function _add(o) { return Link(value + o.value, next == null ? null : next + o); }\n"
    "  function _mul(k) { return Link(value * k, next == null ? null : next * k); }\n"
    "  function _sub(o) { if (next == null) throw \"bottom of the chain\"; return Link(value - o.value, next - o); }\n"
    "  function Sum() { local s = 0.0; for (local l = this; l != null; l = l.next) s += l.value.x; return s; }\n"
    "}\n"
    "function Chain(n) {\n"
    "  local chain = null;\n"
    "  for (local i = 0; i < n; i++) chain = Link(Vector(1.0, 0.0, 0.0), chain);\n"
    "  return chain;\n"
    "}\n"
    "function ChainLevels(n) { return ((Chain(n) + Link(Vector(1.0, 0.0, 0.0), null)) * 2.0).Sum(); }\n"
    "function ChainThrows(n) { return Chain(n) - Link(Vector(1.0, 0.0, 0.0), null); }\n";
