// The workloads, by name (g_work), each given g_depth. Work(where) runs the one asked for and
// prints its result.

// Metamethods used inside a recursion g_depth levels deep: each level works with values of
// its kind through their metamethods, in locals of its own, and adds one step to what the
// levels below made.
function VectorLevels(n) {
  local a = Vector(1.0, 2.0, 3.0);
  local b = a * 2.0 - Vector(0.5, 0.5, 0.5);
  local c = (a + b) * 0.5;
  if (n == 0)
    return Vector(0.0, 0.0, 0.0);
  local below = VectorLevels(n - 1);
  return below + (c - c) + Vector(1.0, 0.0, 0.0);
}

// One step along the first axis, as a Matrix3 and as a Matrix4 (given column by column).
function Matrix3Levels(n) {
  local step = Matrix3(1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  local same = Matrix3() * Matrix3();
  if (n == 0)
    return Matrix3();
  local below = Matrix3Levels(n - 1);
  return below * same * step;
}

function Matrix4Levels(n) {
  local step = Matrix4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 1.0);
  local same = Matrix4() * Matrix4();
  if (n == 0)
    return Matrix4();
  local below = Matrix4Levels(n - 1);
  return below * same * step;
}

// A script class whose metamethods call themselves down a chain: adding to a chain of n links
// runs n _add calls one inside the other (and as many Vector metamethods inside them), and so
// does multiplying it.
class Link {
  value = null;
  next = null;

  constructor(v, rest) {
    value = v;
    next = rest;
  }

  function _add(other) {
    return Link(value + other.value, next == null ? null : next + other);
  }

  function _mul(k) {
    return Link(value * k, next == null ? null : next * k);
  }

  function Sum() {
    return value.x + (next == null ? 0.0 : next.Sum());
  }
}

function ClassLevels(n) {
  local chain = null;
  for (local i = 0; i < n; i++)
    chain = Link(Vector(1.0, 0.0, 0.0), chain);
  return ((chain + Link(Vector(1.0, 0.0, 0.0), null)) * 2.0).Sum();
}

// Loops that never end, each written on one source line: the debug hook sees no line in them.
function LoopWhile(n) { while (true) {} }
function LoopFor(n) { for (;;); }
function LoopCounting(n) { local x = 0; while (true) { x++; } }

// Waits in a native call until something writes to the pipe "hold.fifo" (the test made it).
function Hold(n) {
  print("Holding\n");
  local pipe = file("hold.fifo", "rb");
  return pipe.len();
}

// A picture of n x n saved over "shot.tga", after a line saying so (a test holds the save on
// its way: it makes the file the save writes first a pipe that no one reads).
function HoldSave(n) {
  local picture = PictureNew();
  PictureAlloc(picture, n, n);
  print("Saving\n");
  return PictureSaveTGA(picture, "shot.tga");
}

// A raytrace of n x n pixels of an empty scene, as a script may ask for one.
function Raytrace(n) {
  local tracer = EngineNewRaytracer(g_engine);
  RaytracerSetScene(tracer, ProjectNewScene(g_project));
  return RaytracerTrace(tracer, "shot.tga", n, n);
}

// A picture of n x n pixels, filtered with a 32 x 32 kernel when it could be made.
function Picture(n) {
  local picture = PictureNew();
  if (!PictureAlloc(picture, n, n))
    return false;
  local kernel = array(32 * 32, 1);
  return PictureApplyConvolution(picture, 32, 32, kernel);
}

// Endless loops over the engine's functions, which spend nearly all their time inside them: a
// document of n tags saved and then loaded over and over, windows each hung under the one before
// (from a 2D layer's script, g_ui), the clock read over and over.
function LoadLoop(n) {
  local document = MetafileNew();
  for (local i = 0; i < n; i++)
    MetafileAddRootWithValue(document, "Tag" + i, i);
  MetafileSave(document, "big.nml");
  local m = MetafileNew();
  while (true) MetafileLoad(m, "big.nml");
}

function WindowChain(n) {
  local last = UIAddWindow(g_ui, 0, 0, 0, 8, 8);
  for (local id = 1;; id++) { local window = UIAddWindow(g_ui, id, 0, 0, 8, 8); WindowSetParent(window, last); last = window; }
}

function ClockLoop(n) { while (true) SystemGetClock(); }

// Endless loops of one line around a try: a filter of an n x n picture, a raytrace of n x n
// pixels of an empty scene seen by a camera (both stop with a script error when the call's time
// is up), a plain script loop.
function TryPicture(n) {
  local picture = PictureNew();
  PictureAlloc(picture, n, n);
  local kernel = array(15 * 15, 1);
  while (true) { try { PictureApplyConvolution(picture, 15, 15, kernel); } catch (e) {} }
}

function TryRaytrace(n) {
  local tracer = EngineNewRaytracer(g_engine);
  local scene = ProjectNewScene(g_project);
  SceneSetCurrentCamera(scene, SceneAddCamera(scene, "camera"));
  RaytracerSetScene(tracer, scene);
  while (true) { try { RaytracerTrace(tracer, "shot.tga", n, n); } catch (e) {} }
}

function TryLoop(n) { while (true) { try { local x = 0; while (true) x++; } catch (e) {} } }

// Bounded native work, every update it is called from: a picture of 64 x 64 pixels filtered n
// times with a 15 x 15 kernel. Gives the wall time (in clock ticks) of every call so far.
g_busy <- null;
g_busy_ticks <- 0;
function Busy(n) {
  if (g_busy == null) {
    g_busy = PictureNew();
    PictureAlloc(g_busy, 64, 64);
  }
  local start = SystemGetClock();
  local kernel = array(15 * 15, 1);
  for (local i = 0; i < n; i++)
    PictureApplyConvolution(g_busy, 15, 15, kernel);
  g_busy_ticks += SystemGetClock() - start;
  return g_busy_ticks;
}

// A handler without a name that reads a member an empty table does not have.
function CallHandler(n) {
  local handler = function(table) {
    return table.missing;
  };
  local result = handler({});
  return result;
}

g_works <- {
  vector = function(n) { return VectorLevels(n).x; },
  matrix3 = function(n) { return Matrix3Levels(n).m02; },
  matrix4 = function(n) { return Matrix4Levels(n).m03; },
  script_class = ClassLevels,
  loop_while = LoopWhile,
  loop_for = LoopFor,
  loop_counting = LoopCounting,
  hold = Hold,
  hold_save = HoldSave,
  raytrace = Raytrace,
  picture = Picture,
  anonymous_error = CallHandler,
  load_loop = LoadLoop,
  window_chain = WindowChain,
  clock_loop = ClockLoop,
  try_picture = TryPicture,
  try_raytrace = TryRaytrace,
  try_loop = TryLoop,
};

// Keeps n MB more in a global array (a blob of 1 MB each), every update it is called from.
g_kept <- [];
function Grow(n) {
  for (local i = 0; i < n; i++)
    g_kept.append(blob(1 << 20));
  if (g_kept.len() % 128 == 0)
    print("Keeping " + g_kept.len() + " MB\n");
}

function Work(where) {
  print(where + ": " + g_work + " " + g_depth + " levels\n");
  local result = g_works[g_work](g_depth);
  print(where + ": " + g_work + " " + g_depth + " levels give " + result + "\n");
}

// Keeps a new string of 1 MB every update it is called from, n at most (the oldest goes). The
// strings begin alike and differ in their last characters, the update's number: the script
// library compares each new string with the kept ones of its length and beginning.
g_strings <- [];
g_seed <- null;
function KeepString(n, update) {
  if (g_seed == null) {
    g_seed = "0123456789abcdef";
    while (g_seed.len() < (1 << 19))
      g_seed += g_seed;
    g_seed += g_seed.slice(8);  // 1 MB with the number
  }
  g_strings.append(g_seed + format("%08d", update));
  if (g_strings.len() > n)
    g_strings.remove(0);
}

Include("deep.nut");  // the deep data and deep source workloads

// Workloads of one step every update, each given g_depth and the update's number, that say
// when the run is done (true). The game runs on a fixed frame time.
//
// Pictures of g_depth x g_depth made every update (their pixels are written as they are made
// zero): "keep_pictures" fills and keeps each (26 of them), "drop_pictures" keeps only the last
// (24 updates). Each prints what it made, kept and had refused at the end.
g_pictures <- [];
g_picture_counts <- {made = 0, refused = 0};
function MakePicture(n, keep, updates, update) {
  local picture = PictureNew();
  if (PictureAlloc(picture, n, n)) {
    if (keep)
      PictureFill(picture, Vector(0.5, 0.25, 1.0, 1.0));
    g_picture_counts.made++;
    if (keep || g_pictures.len() == 0)
      g_pictures.append(picture);
    else
      g_pictures[0] = picture;
  } else {
    g_picture_counts.refused++;
  }
  if (update < updates)
    return false;
  print("Pictures: " + g_picture_counts.made + " of " + n + "x" + n + " made, " + g_pictures.len() + " kept, " +
        g_picture_counts.refused + " refused\n");
  return true;
}

// A document kept in a global that gets g_depth tags more every update, each holding a text of
// 1,000 characters; after 100 updates it says so.
g_document <- null;
g_tag_text <- "";
function GrowDocument(n, update) {
  if (g_document == null) {
    g_document = MetafileNew();
    while (g_tag_text.len() < 1000)
      g_tag_text += "0123456789";
  }
  local root = MetafileAddRoot(g_document, "Frame");
  for (local i = 0; i < n; i++)
    MetatagAddChildWithValue(root, "Entry", g_tag_text);
  if (update % 10 == 0)
    print("Document: " + update + " updates of " + n + " tags\n");
  return update >= 100;
}

// A list of strings, each its own, that gets n more every update; after 100 updates it says how
// long it is. Each string is a few characters and g_entry_length more (its own part first: the
// script library compares a new string with the kept ones of its beginning).
g_list <- [];
g_entry <- "";
g_entry_length <- 200;
function GrowList(n, update) {
  while (g_entry.len() < g_entry_length)
    g_entry += "entry ";
  for (local i = 0; i < n; i++)
    g_list.append(i + " " + update + g_entry);
  if (update < 100)
    return false;
  print("List: " + g_list.len() + " strings after 100 updates\n");
  return true;
}

g_frame_works <- {
  keep_pictures = function(n, update) { return MakePicture(n, true, 26, update); },
  drop_pictures = function(n, update) { return MakePicture(n, false, 24, update); },
  grow_document = GrowDocument,
  grow_list = GrowList,
};

// Waits where the script machine's debug hook sees nothing and the processor is idle: reading a
// pipe that nothing writes (made here, "wait.fifo"), and a command running n seconds (its output
// elsewhere, so that the test reading the player's ends with the player).
function WaitPipe(n) {
  system("rm -f wait.fifo && mkfifo wait.fifo");
  local pipe = file("wait.fifo", "rb");
  return pipe.len();
}

function WaitCommand(n) { return system("exec sleep " + n + " </dev/null >/dev/null 2>&1"); }

g_works.wait_pipe <- WaitPipe;
g_works.wait_command <- WaitCommand;
