// The hut's script, run as the script of each instance of the hut.
class Hut {
  function OnSetup(item) {
    print("Hut: the script of instance '" + ItemGetName(item) + "' runs");
  }
}
