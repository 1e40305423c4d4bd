// Plays a beep twice, a quarter to the left and then to the right, and ends the run.
class Level {
  beep = null;
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    beep = EngineLoadSound(g_engine, "sounds/beep.wav");
    print("Level: beep of " + SoundGetDuration(beep) + " ms");
  }

  function Play(panning) {
    local channel = MixerSoundStart(g_mixer, beep);
    MixerChannelSetPanning(g_mixer, channel, panning);   // nothing when the start failed (-1)
    print("Level: beep on channel " + channel);
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 1) Play(0.25);
    if (frames == 30) Play(0.75);
    if (frames == 60) SceneEnd(scene);
  }
}
