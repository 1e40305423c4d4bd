// Spawns a crate every frame on a fixed frame time of 1/60 s and deletes each 90 frames later
// with its items: copies of the instance "source" (deleted with InstanceGetItemList), or, when
// ::g_mode is "groups", the file "crate.nms" loaded into a group of its own (deleted with
// SceneDeleteGroup). The scene then always holds the same number of items and groups.
//
// ::g_frames (default 1200) ends the game. At frames 300 and at the end the spawner writes the
// number of items, the groups of the scene (ScenePrintItemList) and the memory of the process;
// every ::g_every frames (0: never) the CPU seconds a frame took since the last such line, the
// longest frame in real time (from one update to the next) since then, and the memory.
class Spawner {
  frames = 0;
  live = [];
  mode = "instances";
  last = 0;
  every = 0;
  cpu = 0.0;
  rss300 = 0;
  tick = 0;
  longest = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60.0);
    if ("g_mode" in getroottable()) mode = ::g_mode;
    last = ("g_frames" in getroottable()) ? ::g_frames : 1200;
    every = ("g_every" in getroottable()) ? ::g_every : 0;
    cpu = clock();
    print("Spawner: " + mode + " for " + last + " frames");
  }

  function Spawn(scene) {
    local place = Vector((frames % 30) - 15.0, 4.0, ((frames / 30) % 30) - 15.0);
    if (mode == "groups") {
      local group = SceneFromFileStoreGroup(scene, "crate.nms", -1);
      GroupSetup(group);
      local shift = Matrix4();
      shift.SetColumn(3, Vector(place.x, place.y, place.z, 1.0));
      GroupOffsetMatrix(group, shift);
      live.push({born = frames, group = group});
    } else {
      local copy = SceneDuplicateItem(scene, SceneFindItem(scene, "source"));
      ItemSetPosition(copy, place);
      live.push({born = frames, item = copy});
    }
  }

  function Retire(scene) {
    if (live.len() == 0 || live[0].born > frames - 90) return;
    local old = live.remove(0);
    if (mode == "groups") {
      SceneDeleteGroup(scene, old.group);
      return;
    }
    foreach (item in InstanceGetItemList(ItemCastToInstance(old.item))) SceneDeleteItem(scene, item);
    SceneDeleteItem(scene, old.item);
  }

  // Resident memory of the process in KB, from /proc/self/statm (pages of 4 KB), read a byte at
  // a time: the file has no length to read a block by.
  function Resident() {
    local f = file("/proc/self/statm", "r");
    local text = "";
    try {
      for (local i = 0; i < 128; i++) text += f.readn('b').tochar();
    } catch (end) {
    }
    f.close();
    local fields = split(text, " ");
    return fields[1].tointeger() * 4;
  }

  function Report(scene) {
    print("Spawner: frame " + frames + ": " + SceneGetItemList(scene).len() + " items, " + live.len() + " crates alive");
    ScenePrintItemList(scene);
    local rss = Resident();
    if (frames == 300) rss300 = rss;
    else print("Spawner: memory grew " + (rss - rss300) + " KB from frame 300");
  }

  function OnUpdate(scene) {
    frames++;
    local now = SystemGetClock();
    if (tick > 0 && now - tick > longest) longest = now - tick;
    tick = now;
    Retire(scene);
    Spawn(scene);
    if (every > 0 && frames % every == 0) {
      local spent = clock();
      print("Spawner: frame " + frames + " cpu " + ((spent - cpu) * 1000.0 / every) + " ms a frame, longest " + (longest * 1000.0 / SystemGetClockFrequency()) + " ms, rss " + Resident() + " KB, " + SceneGetItemList(scene).len() + " items");
      cpu = spent;
      longest = 0;
    }
    if (frames == 300 || frames == last) Report(scene);
    if (frames == last) SceneEnd(scene);
  }
}
