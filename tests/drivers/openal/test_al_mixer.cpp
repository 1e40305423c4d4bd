// The OpenAL mixer on OpenAL Soft's null back-end (it plays in real time without a sound card):
// its start-up lines, the listener gain and mute, samples that start, loop, pause and end,
// uploads of every format, a sound freed while it plays, and channel numbers outside 0..63.
#include "drivers/openal/nALMixer.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hub/nOrvex.h"
#include "tests/audio/nTestSounds.h"
#include "tests/support/nLogCapture.h"

namespace {

typedef std::vector<std::string> Lines;

// Each test gets a mixer opened on the null back-end. The log is cleared after Open, so tests
// compare only their own lines.
class ALMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before Open, because the back-end is chosen when the device is opened.
        setenv("ALSOFT_DRIVERS", "null", 1);
        ASSERT_TRUE(mixer.Open()) << log.Text();
        log.Clear();
    }

    // Polls the channel's state until it is the wanted one; false after seconds.
    bool WaitFor(int32_t channel, int32_t state, double seconds)
    {
        // Polls every 5 ms. The check after the loop counts a state that is reached just at the
        // deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (mixer.ChannelGetState(channel) == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return mixer.ChannelGetState(channel) == state;
    }

    float SourceFloat(int32_t channel, ALenum what)
    {
        // The -1 start values stay if the query fails, and no test expects -1.
        ALfloat v = -1.0f;
        alGetSourcef(mixer.GetSource(channel), what, &v);
        return v;
    }
    ALint SourceInt(int32_t channel, ALenum what)
    {
        ALint v = -1;
        alGetSourcei(mixer.GetSource(channel), what, &v);
        return v;
    }
    float ListenerGain()
    {
        ALfloat g = -1.0f;
        alGetListenerf(AL_GAIN, &g);
        return g;
    }

    nLogCapture log;
    nOrvex engine;
    // Members are built in declaration order: the log captures from before the mixer exists, and
    // the engine exists before its address is given to the mixer. They are destroyed in the
    // reverse order, so the mixer goes first.
    nALMixer mixer{&engine, true};
};

TEST(ALMixerOpen, StartUpLines)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    nLogCapture log;
    nALMixer mixer(0, false);
    ASSERT_TRUE(mixer.Open());
    // A second Open of an open mixer succeeds and logs nothing, which the count of six lines
    // checks.
    EXPECT_TRUE(mixer.Open());  // open already
    Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 6u) << log.Text();
    EXPECT_EQ(lines[0], "Starting OpenAL1.1 mixer...\n");
    EXPECT_EQ(lines[1], "[*] Failed to open default device, performances might suffer.\n");
    EXPECT_EQ(lines[2].substr(0, 8), "Device: ");
    EXPECT_EQ(lines[3], "64 mixer channel.\n");
    EXPECT_EQ(lines[4], "Done.\n");
    EXPECT_EQ(lines[5], "\n");
    mixer.Close();
    EXPECT_FALSE(mixer.IsOpen());
    // A closed mixer reports a gain of zero.
    EXPECT_EQ(mixer.GetGain(), 0.0f);
}

TEST_F(ALMixerTest, ListenerGainAndMute)
{
    // The listener gain is the master gain times 0.8: 1.0 gives 0.8 and 0.5 gives 0.4.
    EXPECT_FLOAT_EQ(ListenerGain(), 0.8f);
    EXPECT_FLOAT_EQ(mixer.GetGain(), 1.0f);
    mixer.SetGain(0.5f);
    EXPECT_FLOAT_EQ(ListenerGain(), 0.4f);
    mixer.SetGain(0.0f);  // a quiet master gain keeps its floor
    EXPECT_FLOAT_EQ(ListenerGain(), 0.01f);
    // A master gain of 0 is raised to the floor 0.0125, and 0.0125 × 0.8 = 0.01 on the listener.
    EXPECT_FLOAT_EQ(mixer.GetGain(), 0.0125f);
    mixer.SetGain(0.75f);
    mixer.Mute();  // muting is silence
    EXPECT_FLOAT_EQ(ListenerGain(), 0.0f);
    EXPECT_FLOAT_EQ(mixer.GetSavedGain(), 0.75f);
    mixer.Unmute();
    // Mute keeps 0.75 as the saved gain, so Unmute restores 0.75 × 0.8 = 0.6.
    EXPECT_FLOAT_EQ(ListenerGain(), 0.6f);
}

TEST_F(ALMixerTest, SampleStartsPlaysAndEnds)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 4800);  // 0.1 s
    // A channel never used reports stopped, and a start fails until the sound has been uploaded.
    EXPECT_EQ(mixer.ChannelGetState(3), MixerChannelStopped);           // never played
    EXPECT_FALSE(mixer.ChannelStart(3, sound.get()));                   // not uploaded
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    EXPECT_FALSE(mixer.UploadSample(sound.get()));  // uploaded already
    // Gain and pitch set before the start are applied to the source when the channel starts.
    mixer.ChannelSetGain(3, 0.3f);
    mixer.ChannelSetPitch(3, 1.5f);
    ASSERT_TRUE(mixer.ChannelStart(3, sound.get()));
    EXPECT_EQ(mixer.ChannelGetState(3), MixerChannelPlaying);
    EXPECT_EQ(mixer.ChannelGetSound(3), sound.get());
    EXPECT_FLOAT_EQ(SourceFloat(3, AL_GAIN), 0.3f);
    EXPECT_FLOAT_EQ(SourceFloat(3, AL_PITCH), 1.5f);
    // The source plays the OpenAL buffer that the upload stored in the sound's mixer data.
    EXPECT_EQ(SourceInt(3, AL_BUFFER), (ALint) static_cast<nALMixerData*>(sound->GetMixerData())->buffer);
    EXPECT_NE(mixer.FindFreeChannel(), 3);

    mixer.ChannelPause(3);
    EXPECT_EQ(mixer.ChannelGetState(3), MixerChannelPaused);
    mixer.ChannelResume(3);
    EXPECT_EQ(mixer.ChannelGetState(3), MixerChannelPlaying);
    // The 0.1 s sample at pitch 1.5 ends on its own well within five seconds, and the channel then
    // reports stopped.
    EXPECT_TRUE(WaitFor(3, MixerChannelStopped, 5.0));
    EXPECT_EQ(mixer.ChannelGetSound(3), sound.get());  // the sound pointer stays
    EXPECT_EQ(log.Text(), "");
}

// A resume of a sample that plays leaves it where it is: it does not start it again.
TEST_F(ALMixerTest, ASamplePlayingGoesOnWhereItIsWhenResumed)
{
    // A minute-long sound cannot end during the test, so an offset that moves back could only come
    // from a restart.
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 48000 * 60);  // a minute
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    ASSERT_TRUE(mixer.ChannelStart(5, sound.get()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until 4800 samples, 0.1 s at 48 kHz, have played. A restart would show as an offset
    // below this.
    while (SourceInt(5, AL_SAMPLE_OFFSET) < 4800 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const ALint before = SourceInt(5, AL_SAMPLE_OFFSET);
    ASSERT_GE(before, 4800);
    mixer.ChannelResume(5);
    EXPECT_EQ(mixer.ChannelGetState(5), MixerChannelPlaying);
    EXPECT_GE(SourceInt(5, AL_SAMPLE_OFFSET), before);
}

TEST_F(ALMixerTest, LoopingSampleKeepsPlayingUntilStopped)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 480);  // 10 ms
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    mixer.ChannelSetLoopMode(0, MixerLoopRepeat);
    ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_TRUE);
    // The 10 ms sample would have ended ten times over in 100 ms, so still playing here shows the
    // loop works.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);
    EXPECT_TRUE(mixer.ChannelStop(0));
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    // A loop mode set on a stopped channel still reaches the source at once.
    mixer.ChannelSetLoopMode(0, MixerLoopNone);
    EXPECT_EQ(SourceInt(0, AL_LOOPING), AL_FALSE);
}

TEST_F(ALMixerTest, UploadsEveryPcmLayoutAndRefusesOthers)
{
    // Mono and stereo at 8 and 16 bits, each at a different rate. The buffer's frequency must
    // equal the sound's own rate.
    std::unique_ptr<nSound> mono8 = MakeSound8(&engine, std::vector<uint8_t>(100, 128), 1, 11025);
    std::unique_ptr<nSound> stereo8 = MakeSound8(&engine, std::vector<uint8_t>(100, 128), 2, 22050);
    std::unique_ptr<nSound> mono16 = MakeConstant(&engine, 5, 100, 44100);
    std::unique_ptr<nSound> stereo16 = MakeSound16(&engine, std::vector<int16_t>(100, 5), 2, 48000);
    for (nSound* s : {mono8.get(), stereo8.get(), mono16.get(), stereo16.get()}) {
        ASSERT_TRUE(mixer.UploadSample(s));
        ALuint buffer = static_cast<nALMixerData*>(s->GetMixerData())->buffer;
        ALint frequency = 0;
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        EXPECT_EQ(frequency, s->GetSamples().GetFormat().rate);
    }
    // Three channels is refused: no mixer data is attached, the start fails, and one error line
    // names the sample.
    std::unique_ptr<nSound> three = MakeSound16(&engine, std::vector<int16_t>(30, 5), 3, 48000, "surround");
    EXPECT_FALSE(mixer.UploadSample(three.get()));
    EXPECT_EQ(three->GetMixerData(), nullptr);
    EXPECT_FALSE(mixer.ChannelStart(1, three.get()));
    EXPECT_EQ(log.Lines(), (Lines{"[!] Unsupported PCM format in sample 'surround'.\n"}));
}

// The buffer of a sound that goes while it plays is detached, stopped and deleted; the
// channel forgets the sound.
TEST_F(ALMixerTest, FreedSoundLeavesItsChannels)
{
    // Both channels play the same buffer.
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 48000);
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    const ALuint buffer = static_cast<nALMixerData*>(sound->GetMixerData())->buffer;
    ASSERT_TRUE(mixer.ChannelStart(6, sound.get()));
    ASSERT_TRUE(mixer.ChannelStart(7, sound.get()));
    // Destroying the sound while it plays must reset both channels and delete the buffer without
    // an OpenAL error line.
    sound.reset();  // frees it on the current mixer
    EXPECT_EQ(alIsBuffer(buffer), AL_FALSE);
    EXPECT_EQ(mixer.ChannelGetSound(6), nullptr);
    EXPECT_EQ(mixer.ChannelGetState(6), MixerChannelStopped);
    EXPECT_EQ(mixer.ChannelGetState(7), MixerChannelStopped);
    EXPECT_EQ(SourceInt(6, AL_BUFFER), 0);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ALMixerTest, ClosedMixerRefusesStartsStopsAndUploads)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 480);
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
    mixer.FreeSample(sound.get());
    mixer.Close();
    std::unique_ptr<nSound> other = MakeConstant(&engine, 1000, 480);
    EXPECT_FALSE(mixer.UploadSample(other.get()));
    EXPECT_FALSE(mixer.ChannelStart(0, other.get()));
    EXPECT_FALSE(mixer.ChannelStop(0));
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    // With the mixer closed, the gain only changes the channel table entry.
    mixer.ChannelSetGain(0, 0.5f);  // stored only
    EXPECT_EQ(mixer.GetChannel(0)->gain, 0.5f);
}

TEST_F(ALMixerTest, ChannelNumbersOutsideTheTableAreIgnored)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 480);
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    // -1 and 64 lie just outside 0..63, and INT_MIN and INT_MAX are the extremes. Every call is
    // ignored, the state is invalid, and the source is 0.
    for (int32_t channel : {-1, 64, INT_MIN, INT_MAX}) {
        EXPECT_FALSE(mixer.ChannelStart(channel, sound.get())) << channel;
        EXPECT_FALSE(mixer.ChannelStop(channel));
        mixer.ChannelPause(channel);
        mixer.ChannelResume(channel);
        EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelInvalid);
        mixer.ChannelSetPitch(channel, 2.0f);
        mixer.ChannelSetGain(channel, 2.0f);
        mixer.ChannelSetPanning(channel, 0.0f);
        mixer.ChannelSetLoopMode(channel, 1);
        mixer.ChannelSetLoopPosition(channel, 10);
        EXPECT_FALSE(mixer.ChannelTryLock(channel));
        EXPECT_EQ(mixer.ChannelGetSound(channel), nullptr);
        EXPECT_EQ(mixer.GetSource(channel), 0u);
    }
    // Out-of-range channels are ignored without a single log line.
    EXPECT_EQ(log.Text(), "");
}

}
