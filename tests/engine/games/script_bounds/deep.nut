// Deep data and deep sources, g_depth levels deep: chains of tables or arrays, each link
// holding the one made before it, dropped, collected or kept to the run's end, and expressions
// nested in parentheses, compiled from a string or from a file the game writes first. Included
// at the end of work.nut: the workloads join its table.

function TableChain(n) {
  local t = null;
  for (local i = 0; i < n; i++)
    t = {next = t};
  return t;
}

function ArrayChain(n) {
  local t = null;
  for (local i = 0; i < n; i++)
    t = [t];
  return t;
}

function Links(t) {
  local count = 0;
  for (; t != null; count++)
    t = typeof t == "table" ? t.next : t[0];
  return count;
}

// text repeated n times (by doubling: adding a character at a time copies the text each time).
function Repeat(text, n) {
  local out = "";
  for (; n > 0; n = n >> 1, text += text)
    if (n & 1)
      out += text;
  return out;
}

// The statement head + "1" in n pairs of parentheses, 100 opened on a line.
function Nested(head, n) {
  return head + Repeat(Repeat("(", 99) + "(\n", n / 100) + Repeat("(", n % 100) + "1" + Repeat(")", n) + ";\n";
}

function WriteText(path, text) {
  local out = file(path, "w");
  foreach (c in text)
    out.writen(c, 'b');
  out.close();
}

// A chain dropped where the script stands; one kept while the scripts' memory is collected;
// a ring (the last link holding the first) dropped and then collected; one kept in a global
// until the scripts close with the run.
function DropTables(n) { local t = TableChain(n); t = null; return "released"; }
function DropArrays(n) { local t = ArrayChain(n); t = null; return "released"; }
function CollectKept(n) {
  local t = TableChain(n);
  collectgarbage();
  return Links(t) + " links";
}
function CollectRing(n) {
  local first = {next = null};
  local t = first;
  for (local i = 1; i < n; i++)
    t = {next = t};
  first.next = t;
  local ring = first.weakref();
  t = null;
  first = null;
  collectgarbage();
  return ring.ref() == null ? "collected" : "kept";
}
g_chain <- null;
function KeepInGlobal(n) { g_chain = ArrayChain(n); return Links(g_chain) + " links"; }

// Deep sources: from a string, from a file run by Include or by dofile, from the script of a
// 2D scene loaded.
function CompileNested(n) { return compilestring(Nested("return ", n), "nested_string")(); }
function IncludeNested(n) {
  WriteText("nested.nut", Nested("g_nested <- ", n));
  Include("nested.nut");
  return g_nested;
}
function DofileNested(n) {
  WriteText("nested.nut", Nested("return ", n));
  return dofile("nested.nut");
}
function LoadNested(n) {
  WriteText("nested_layer.nut", Nested("g_nested <- ", n) + "class Layer {}\n");
  ProjectInstantiateScene(g_project, "nested_layer.nml");
  return g_nested;
}

g_works.table_chain <- DropTables;
g_works.array_chain <- DropArrays;
g_works.collect_chain <- CollectKept;
g_works.collect_ring <- CollectRing;
g_works.global_chain <- KeepInGlobal;
g_works.compile_string <- CompileNested;
g_works.include_file <- IncludeNested;
g_works.dofile_file <- DofileNested;
g_works.layer_source <- LoadNested;
