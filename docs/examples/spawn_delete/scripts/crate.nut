// A spawned crate: counts its updates until the level lets it go.
::g_late_updates <- 0;

class Crate {
  gone = false;   // set by the level when it deletes the crate
  updates = 0;

  function OnUpdate(crate) {
    if (gone) {   // deleted this frame: the item lives, and gets its events, until the next one
      ::g_late_updates++;
      return;
    }
    updates++;
  }
}
