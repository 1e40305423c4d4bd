// The level hums while it runs. Its channel is the mixer's, not the scene's: unloading the scene
// does not stop it, so the level stops its own sounds when it is deleted.
class Level {
  hum = null;
  channel = -1;

  function OnSetup(scene) {
    hum = EngineLoadSound(g_engine, "sounds/hum.wav");
    channel = MixerSoundStart(g_mixer, hum);
    MixerChannelSetLoopMode(g_mixer, channel, LoopRepeat);
    ::g_hum_channel <- channel;
    print("Level: humming on channel " + channel);
  }

  function OnDelete(scene) {
    MixerChannelStop(g_mixer, channel);
    print("Level: hum stopped");
  }
}
