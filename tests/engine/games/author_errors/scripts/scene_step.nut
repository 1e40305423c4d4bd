// The scene's handler of physics steps, declared without the event's second parameter.
class Steps {
  steps = 0;

  function OnPhysicStep(scene) {
    steps++;
  }
}
