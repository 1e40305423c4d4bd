// An author's check of the sound, frame by frame on a fixed frame time of 10 ms: a 440 Hz tone
// in each WAV format (sounds/tone0.wav to tone6.wav, made by make_tones.py) every quarter of a
// second on channel 0, then the music streamed on that same channel; the music loaded as a
// sample is a silent sound. The yard ends itself once the music is over.
class Level {
  frames = 0;
  tones = 7;

  function OnSetup(scene) {
    EngineSetFixedDeltaFrame(::g_engine, 0.01);
    local music = EngineLoadSound(::g_engine, "sounds/music.ogg");
    print("Music as a sample: " + (ObjectIsValid(music) ? "a sound" : "refused"));
  }

  function OnUpdate(scene) {
    if (frames % 25 == 0 && frames / 25 < tones) {
      local tone = EngineLoadSound(::g_engine, "sounds/tone" + frames / 25 + ".wav");
      print("Tone " + frames / 25 + ": " + (MixerChannelStart(::g_mixer, 0, tone) ? "playing" : "refused"));
    }
    if (frames == 25 * tones)
      print("Music: " + (MixerChannelStartStream(::g_mixer, 0, "sounds/music.ogg") ? "playing" : "refused"));
    if (frames == 25 * tones + 250) {
      print("Sound check over");
      SceneEnd(scene);
    }
    frames++;
  }
}
