// A loose patch of the slips game's crate script, spelt as case_level.nms names it
// (Scripts/Crate.NUT) where the game's own is scripts/crate.nut: with -fallback_disk_fs it is
// found beside the archive before the archive's file in another letter case.
class Crate {
  number = 1;

  function OnSetup(item) {
    print("Crate: patched, number " + number);
  }
}
