// The crate: says its number when it is set up (3 in the level, by its parameter).
class Crate {
  number = 1;

  function OnSetup(item) {
    print("Crate: number " + number);
  }
}
