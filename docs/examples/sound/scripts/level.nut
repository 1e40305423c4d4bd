// Plays a beep twice, a quarter to the left and then to the right, then the beep in each sample
// format the WAV reader reads on channel 1, then a tune streamed on channel 0, where the beeps
// played; the tune loaded as a sample is a silent sound. Ends the run once the tune is over.
class Level {
  beep = null;
  frames = 0;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(g_engine, 1.0 / 60);
    beep = EngineLoadSound(g_engine, "sounds/beep.wav");
    print("Level: beep of " + SoundGetDuration(beep) + " ms");
    local tune = EngineLoadSound(g_engine, "sounds/tune.ogg");   // Ogg Vorbis streams: a silent sound
    print("Level: tune.ogg as a sample lasts " + SoundGetDuration(tune) + " ms");
  }

  function Play(panning) {
    local channel = MixerSoundStart(g_mixer, beep);
    MixerChannelSetPanning(g_mixer, channel, panning);   // nothing when the start failed (-1)
    print("Level: beep on channel " + channel);
  }

  function PlayFormat(file) {
    local sound = EngineLoadSound(g_engine, "sounds/" + file);
    print("Level: " + file + (MixerChannelStart(g_mixer, 1, sound) ? " plays" : " refused"));
  }

  function OnUpdate(scene) {
    frames++;
    if (frames == 1) Play(0.25);
    if (frames == 30) Play(0.75);
    if (frames == 60) PlayFormat("beep8.wav");    // 8-bit unsigned
    if (frames == 80) PlayFormat("beep24.wav");   // 24-bit integers
    if (frames == 100) PlayFormat("beepf.wav");   // 32-bit floats
    if (frames == 120) {
      // The stream takes channel 0 whatever it played before.
      local streams = MixerChannelStartStream(g_mixer, 0, "sounds/tune.ogg");
      print("Level: tune " + (streams ? "streams" : "refused") + " on channel 0");
    }
    if (frames == 200) SceneEnd(scene);
  }
}
