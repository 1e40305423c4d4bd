// Frames of 10 ms of game time. At set-up the level loads sounds/tune.ogg (which plays as a
// stream) and sounds/damaged.wav (cut short) with EngineLoadSound, prints what it got and their
// lengths, and plays each on a free channel and on channel 5; half a second later it plays
// sounds/beep.wav, so that a capture holds silence, then the beep. It ends after the beep.
class Level {
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(::g_engine, 0.01);
    foreach (name in ["sounds/tune.ogg", "sounds/damaged.wav"]) {
      local sound = EngineLoadSound(::g_engine, name);
      print(name + ": " + (ObjectIsValid(sound) ? "a sound" : "null") + " of " + SoundGetDuration(sound) + " ms");
      MixerSoundStart(::g_mixer, sound);
      MixerChannelStart(::g_mixer, 5, sound);
      print(name + ": played");
    }
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 50) print("Beep: " + (MixerSoundStart(::g_mixer, EngineLoadSound(::g_engine, "sounds/beep.wav")) >= 0 ? "playing" : "refused"));
    if (frames == 80) SceneEnd(scene);
  }
}
