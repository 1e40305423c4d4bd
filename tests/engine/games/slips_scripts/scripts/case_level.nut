// The level whose paths are written in another letter case: plays Sounds/Beep.WAV
// (sounds/beep.wav) and ends the game after 30 frames.
class CaseLevel {
  frames = 0;

  function OnSetup(scene) {
    local beep = EngineLoadSound(g_engine, "Sounds/Beep.WAV");
    print("Level: beep of " + SoundGetDuration(beep) + " ms");
    MixerSoundStart(g_mixer, beep);
  }

  function OnUpdate(scene) {
    if (++frames != 30) return;
    print("Level: 30 frames");
    SceneEnd(scene);
  }
}
