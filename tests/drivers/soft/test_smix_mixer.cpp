// The software mixer, heard as its device's thread plays it: its mix against values worked out by
// hand (pans, gains, a half-rate step, loops, every sample format, mono and stereo), its end rules
// and bounds, layouts it refuses, every change heard at the device's next frames, pause and
// resume, and the channel operations with numbers outside 0..63.
#include "drivers/soft/nSMixMixer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "hub/nOrvex.h"
#include "tests/audio/nTestSounds.h"
#include "tests/kit/nRecordingAudioDevice.h"
#include "tests/support/nLogCapture.h"

namespace {

typedef std::pair<int, int> Frame;  // left, right
typedef std::vector<Frame> Frames;

class SMixMixerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mixer.Open()); }

    // The next frames the device plays: its thread's mix of every channel.
    Frames Mix(int32_t frames)
    {
        const size_t before = device->Heard().size();
        device->Play(frames);
        const std::vector<int16_t> all = device->Heard();
        Frames result;
        for (size_t i = before; i < all.size(); i += 2) result.push_back(Frame(all[i], all[i + 1]));
        return result;
    }

    nLogCapture log;
    nOrvex engine;
    nRecordingAudioDevice* device = new nRecordingAudioDevice();
    nSMixMixer mixer{&engine, true, device};
};

std::vector<int16_t> Ramp(int32_t frames, int16_t step)
{
    std::vector<int16_t> v;
    for (int32_t i = 0; i < frames; ++i) v.push_back((int16_t)(i * step));
    return v;
}

struct MixCase
{
    const char* name;
    std::vector<int16_t> pcm;
    int32_t channels;
    int32_t rate;
    float pitch, gain, master, panning;
    int32_t loop;
    Frames expected;
};

// One channel alone: 1000 at unity and centre gives 1000 x 127 x 255 >> 15 = 988 per side.
TEST_F(SMixMixerTest, OneChannelMixesToWorkedValues)
{
    const std::vector<int16_t> constant(8, 1000);
    const MixCase cases[] = {
        {"centre", constant, 1, 48000, 1, 1, 1, 0.5f, 0, {{988, 988}, {988, 988}}},
        {"hard left", constant, 1, 48000, 1, 1, 1, 0.0f, 0, {{1976, 0}, {1976, 0}}},
        {"hard right", constant, 1, 48000, 1, 1, 1, 1.0f, 0, {{0, 1976}, {0, 1976}}},
        {"panning beyond the sides", constant, 1, 48000, 1, 1, 1, -3.0f, 0, {{1976, 0}}},
        {"half channel gain", constant, 1, 48000, 1, 0.5f, 1, 0.5f, 0, {{492, 492}}},
        {"half master gain, left", constant, 1, 48000, 1, 1, 0.5f, 0.0f, 0, {{988, 0}}},
        {"silent gain", constant, 1, 48000, 1, 0, 1, 0.5f, 0, {{0, 0}}},
        {"stereo", {1000, -2000, 1000, -2000, 1000, -2000}, 2, 48000, 1, 1, 1, 0.5f, 0, {{988, -1977}, {988, -1977}}},
        // 24000 Hz at pitch 1 steps half a frame: every other output frame is interpolated.
        {"half-rate step", Ramp(8, 1000), 1, 48000 / 2, 1, 1, 1, 0.5f, 0, {{0, 0}, {498, 498}, {988, 988}, {1486, 1486}, {1976, 1976}}},
        {"pitch 2 skips frames", Ramp(8, 1000), 1, 48000, 2, 1, 1, 0.5f, 0, {{0, 0}, {1976, 1976}, {3953, 3953}}},
        {"stereo at half rate", {0, 0, 1000, -1000, 2000, -2000}, 2, 24000, 1, 1, 1, 0.5f, 0, {{0, 0}, {498, -499}, {988, -989}}},
        // The last frame's partner: the first frame when looping, the last frame itself when not.
        {"loop wraps", {0, 1000}, 1, 24000, 1, 1, 1, 0.5f, 1, {{0, 0}, {498, 498}, {988, 988}, {490, 490}, {0, 0}, {498, 498}}},
        {"one-shot ends", {0, 1000}, 1, 24000, 1, 1, 1, 0.5f, 0, {{0, 0}, {498, 498}, {988, 988}, {988, 988}, {0, 0}, {0, 0}}},
        {"whole-frame loop", {100, 200, 300}, 1, 48000, 1, 1, 1, 0.0f, 1, {{197, 0}, {395, 0}, {592, 0}, {197, 0}, {395, 0}, {592, 0}, {197, 0}}},
    };
    for (const MixCase& c : cases) {
        std::unique_ptr<nSound> sound = MakeSound16(&engine, c.pcm, c.channels, c.rate);
        mixer.SetGain(c.master);
        mixer.ChannelSetPitch(5, c.pitch);
        mixer.ChannelSetGain(5, c.gain);
        mixer.ChannelSetPanning(5, c.panning);
        mixer.ChannelSetLoopMode(5, c.loop);
        ASSERT_TRUE(mixer.ChannelStart(5, sound.get())) << c.name;
        EXPECT_EQ(Mix((int32_t)c.expected.size()), c.expected) << c.name;
        mixer.ChannelStop(5);
    }
}

TEST_F(SMixMixerTest, ChannelsAddUpAndSaturate)
{
    std::unique_ptr<nSound> a = MakeConstant(&engine, 1000, 16);
    std::unique_ptr<nSound> b = MakeSound16(&engine, std::vector<int16_t>(16, -500), 1, 48000);
    ASSERT_TRUE(mixer.ChannelStart(0, a.get()));
    ASSERT_TRUE(mixer.ChannelStart(63, b.get()));
    // 988 + (-500 x 127 x 255 >> 15 = -495)
    EXPECT_EQ(Mix(2), (Frames{{493, 493}, {493, 493}}));

    // Two loud channels at hard pan would wrap around 16 bits: they stop at the limits.
    std::unique_ptr<nSound> loud = MakeConstant(&engine, 30000, 16);
    std::unique_ptr<nSound> low = MakeSound16(&engine, std::vector<int16_t>(16, -32768), 1, 48000);
    mixer.ChannelStopAll();
    mixer.ChannelSetPanning(1, 0.0f);
    mixer.ChannelSetPanning(2, 0.0f);
    mixer.ChannelSetPanning(3, 1.0f);
    mixer.ChannelSetPanning(4, 1.0f);
    mixer.ChannelSetGain(4, 4.0f);
    ASSERT_TRUE(mixer.ChannelStart(1, loud.get()));
    ASSERT_TRUE(mixer.ChannelStart(2, loud.get()));
    ASSERT_TRUE(mixer.ChannelStart(3, low.get()));
    ASSERT_TRUE(mixer.ChannelStart(4, low.get()));
    EXPECT_EQ(Mix(1), (Frames{{32767, -32768}}));

    // Each of the 64 channels adds its 100 x 127 x 255 >> 15 = 98.
    std::unique_ptr<nSound> quiet = MakeConstant(&engine, 100, 16);
    mixer.ChannelStopAll();
    for (int32_t c = 0; c < kMixerChannelCount; ++c) {
        mixer.ChannelSetPanning(c, 0.5f);
        mixer.ChannelSetGain(c, 1.0f);
        ASSERT_TRUE(mixer.ChannelStart(c, quiet.get()));
    }
    EXPECT_EQ(Mix(1), (Frames{{64 * 98, 64 * 98}}));
}

// Every format of the WAV reader is heard, converted once; a layout the mixer cannot play is
// refused at start with one line and holds no channel.
TEST_F(SMixMixerTest, EveryReaderFormatIsHeardAndOtherLayoutsAreRefused)
{
    std::unique_ptr<nSound> eight = MakeSound8(&engine, std::vector<uint8_t>(64, 200), 1, 48000);
    ASSERT_TRUE(mixer.UploadSample(eight.get()));
    ASSERT_NE(dynamic_cast<nSMixMixerData*>(eight->GetMixerData()), nullptr);
    ASSERT_EQ(mixer.SoundStart(eight.get()), 0);
    // (200 - 128) x 256 = 18432 at centre: 18432 x 127 x 255 >> 15 = 18216.
    EXPECT_EQ(Mix(2), Frames(2, Frame(18216, 18216)));

    std::unique_ptr<nSound> three = MakeSound16(&engine, std::vector<int16_t>(48, 1000), 3, 48000, "three");
    std::unique_ptr<nSound> wide = MakeSound16(&engine, std::vector<int16_t>(48, 1000), 1, 48000, "wide");
    wide->GetSamples().Allocate(8, nSampleFormat(1, 48000, 64, true));
    log.Clear();
    EXPECT_EQ(mixer.SoundStart(three.get()), -1);
    EXPECT_EQ(mixer.SoundStart(wide.get()), -1);
    EXPECT_FALSE(mixer.UploadSample(three.get()));
    EXPECT_EQ(three->GetMixerData(), nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[!] The software mixer cannot play sound 'three' (16-bit integer samples, 3 channel(s)).\n",
                               "[!] The software mixer cannot play sound 'wide' (64-bit float samples, 1 channel(s)).\n"}));
    EXPECT_EQ(mixer.FindFreeChannel(), 1);
    EXPECT_EQ(mixer.ChannelGetState(1), MixerChannelStopped);
}

// The conversion of every format the WAV reader gives to 16 bits: the extremes and a value
// between; the other layouts are refused.
TEST(SMixConversion, EveryReaderFormatTo16Bits)
{
    auto floats = [](std::vector<float> v) {
        std::vector<uint8_t> b(v.size() * 4);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    struct Case
    {
        const char* name;
        nSampleFormat format;
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"8-bit unsigned", nSampleFormat(1, 8000, 8), {0, 128, 255, 129}, true, {-32768, 0, 32512, 256}},
        {"8-bit stereo", nSampleFormat(2, 8000, 8), {0, 255, 128, 64}, true, {-32768, 32512, 0, -16384}},
        {"16-bit", nSampleFormat(1, 8000, 16), {0x00, 0x80, 0xff, 0x7f, 0x34, 0x12}, true, {-32768, 32767, 0x1234}},
        {"24-bit", nSampleFormat(1, 8000, 24), {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0xff, 0x34, 0x12, 0xff, 0xff, 0xff}, true, {-32768, 32767, 0x1234, -1}},
        {"32-bit", nSampleFormat(2, 8000, 32), {0, 0, 0, 0x80, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0x34, 0x12, 0xff, 0xff, 0xff, 0xff}, true, {-32768, 32767, 0x1234, -1}},
        {"32-bit float", nSampleFormat(1, 8000, 32, true), floats({-1.0f, 1.0f, 0.25f, 2.0f, -3.0f, std::nanf(""), 1e-6f}), true, {-32768, 32767, 8192, 32767, -32768, 0, 0}},
        {"3 channels", nSampleFormat(3, 8000, 16), {0, 0, 0, 0, 0, 0}, false, {}},
        {"64-bit float", nSampleFormat(1, 8000, 64, true), std::vector<uint8_t>(16), false, {}},
        {"40-bit", nSampleFormat(1, 8000, 40), std::vector<uint8_t>(10), false, {}},
    };
    for (const Case& c : cases) {
        nSampleBuffer samples;
        const uint32_t frames = (uint32_t)(c.bytes.size() * 8 / c.format.bits / c.format.channels);
        uint8_t* data = samples.Allocate(frames, c.format);
        ASSERT_NE(data, nullptr) << c.name;
        std::memcpy(data, c.bytes.data(), c.bytes.size());
        std::vector<int16_t> out(3, 7);
        EXPECT_EQ(ConvertSamplesTo16(samples, out), c.ok) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// A sound that was never uploaded (automatic set-up off) is converted at its first start, once.
TEST_F(SMixMixerTest, ASoundNeverUploadedIsConvertedAtItsFirstStart)
{
    std::unique_ptr<nSound> sound(new nSound(&engine));
    uint8_t* data = sound->GetSamples().Allocate(4, nSampleFormat(1, 48000, 32, true));
    const float values[4] = {0.5f, -0.5f, 1.0f, 0.0f};
    std::memcpy(data, values, sizeof values);
    EXPECT_EQ(sound->GetMixerData(), nullptr);
    mixer.ChannelSetPanning(0, 0.0f);
    ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
    const nMixerData* converted = sound->GetMixerData();
    ASSERT_NE(converted, nullptr);
    // Hard left: 16384, -16384 and 32767 (1.0 clipped), each x 127 x 510 >> 15, the last of
    // them saturated.
    EXPECT_EQ(Mix(4), (Frames{{32385, 0}, {-32385, 0}, {32767, 0}, {0, 0}}));
    ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
    EXPECT_EQ(sound->GetMixerData(), converted);
}

TEST_F(SMixMixerTest, OneShotFreesItsChannelAtTheEnd)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 3);
    ASSERT_EQ(mixer.SoundStart(sound.get()), 0);
    EXPECT_EQ(mixer.FindFreeChannel(), 1);
    EXPECT_EQ(Mix(3), Frames(3, Frame(988, 988)));
    EXPECT_EQ(mixer.ChannelGetSound(0), nullptr);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    EXPECT_EQ(mixer.FindFreeChannel(), 0);
    EXPECT_EQ(Mix(2), Frames(2, Frame(0, 0)));
}

TEST_F(SMixMixerTest, UnknownLoopModeWarnsAndStopsAsOneShot)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 2);
    mixer.ChannelSetLoopMode(7, 9);
    ASSERT_TRUE(mixer.ChannelStart(7, sound.get()));
    log.Clear();
    EXPECT_EQ(Mix(3), (Frames{{988, 988}, {988, 988}, {0, 0}}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[*] Unimplemented SMix channel loop mode (9).\n"}));
    EXPECT_EQ(mixer.ChannelGetSound(7), nullptr);
}

// Steps that leave the sample: a loop shorter than one step, negative, NaN and huge pitches,
// huge and NaN gains. The sanitizers watch the reads; the loop keeps its position inside.
TEST_F(SMixMixerTest, StrangeStepsAndGainsStayInsideTheSample)
{
    const float pitches[] = {-1.0f, 0.0f, 7.0f, 1e9f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    const float gains[] = {1.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()};
    for (float pitch : pitches) {
        for (float gain : gains) {
            for (int32_t loop = 0; loop < 2; ++loop) {
                std::unique_ptr<nSound> sound = MakeSound16(&engine, {-32768, 32767, 5}, 1, 44100);
                mixer.ChannelSetPitch(2, pitch);
                mixer.ChannelSetGain(2, gain);
                mixer.ChannelSetLoopMode(2, loop);
                ASSERT_TRUE(mixer.ChannelStart(2, sound.get()));
                Mix(64);
                if (mixer.ChannelGetState(2) == MixerChannelPlaying) {
                    EXPECT_LT(mixer.GetPlayRecord(2).position >> kSMixPositionBits, 3u) << pitch << " " << gain << " " << loop;
                }
                EXPECT_EQ(loop == 1 || !(pitch > 0.0f), mixer.ChannelGetState(2) == MixerChannelPlaying) << pitch;
                mixer.ChannelStop(2);
            }
        }
    }
    // A pitch below zero stands still on the first frame.
    std::unique_ptr<nSound> ramp = MakeSound16(&engine, Ramp(4, 1000), 1, 48000);
    mixer.ChannelSetPitch(3, -2.0f);
    mixer.ChannelSetGain(3, 1.0f);
    mixer.ChannelSetPanning(3, 0.5f);
    ASSERT_TRUE(mixer.ChannelStart(3, ramp.get()));
    EXPECT_EQ(Mix(3), Frames(3, Frame(0, 0)));
    EXPECT_EQ(mixer.ChannelGetState(3), MixerChannelPlaying);
}

// A sound that goes while channels play it leaves them: nothing reads its PCM afterwards.
TEST_F(SMixMixerTest, FreedSoundLeavesItsChannels)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 4800);
    ASSERT_TRUE(mixer.ChannelStart(4, sound.get()));
    ASSERT_TRUE(mixer.ChannelStart(9, sound.get()));
    Mix(10);
    sound.reset();  // the sound's destructor frees it on the current mixer
    EXPECT_EQ(mixer.ChannelGetSound(4), nullptr);
    EXPECT_EQ(mixer.ChannelGetSound(9), nullptr);
    EXPECT_EQ(mixer.ChannelGetState(4), MixerChannelStopped);
    EXPECT_EQ(Mix(10), Frames(10, Frame(0, 0)));
}

TEST_F(SMixMixerTest, StartsAndUploadsNeedAnOpenMixer)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 4);
    EXPECT_TRUE(mixer.UploadSample(sound.get()));
    EXPECT_EQ(sound->GetMixerData(), nullptr);  // mixing reads the PCM directly
    EXPECT_FALSE(mixer.UploadSample(nullptr));
    EXPECT_FALSE(mixer.ChannelStart(0, nullptr));
    EXPECT_FALSE(mixer.ChannelStart(64, sound.get()));
    ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
    mixer.Close();
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);  // Close stops every channel
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_FALSE(mixer.ChannelStart(0, sound.get()));
    EXPECT_FALSE(mixer.UploadSample(sound.get()));
}

// Every channel operation of the mixer and of its interface with numbers outside 0..63.
TEST_F(SMixMixerTest, ChannelNumbersOutsideTheTableAreIgnored)
{
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 4);
    for (int32_t channel : {-1, 64, INT_MIN, INT_MAX, 1000}) {
        EXPECT_FALSE(mixer.ChannelStart(channel, sound.get())) << channel;
        EXPECT_TRUE(mixer.ChannelStop(channel));
        mixer.ChannelPause(channel);
        mixer.ChannelResume(channel);
        EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelInvalid);
        mixer.ChannelSetPitch(channel, 2.0f);
        mixer.ChannelSetGain(channel, 2.0f);
        mixer.ChannelSetPanning(channel, 0.0f);
        mixer.ChannelSetLoopMode(channel, 1);
        mixer.ChannelSetLoopPosition(channel, 10);
        mixer.ChannelUpdateStream(channel);
        mixer.ChannelCloseStream(channel);
        EXPECT_FALSE(mixer.ChannelTryLock(channel));
        mixer.ChannelUnlock(channel);
        EXPECT_FALSE(mixer.ChannelIsLocked(channel));
        EXPECT_EQ(mixer.ChannelGetSound(channel), nullptr);
        EXPECT_EQ(mixer.GetChannel(channel), nullptr);
    }
    EXPECT_EQ(Mix(4), Frames(4, Frame(0, 0)));
}

// The device's thread mixes as it plays, nothing ahead: a sound started, changed, paused,
// resumed, muted or stopped between two of its buffers is heard so from the next one on, and an
// Update queues nothing.
TEST_F(SMixMixerTest, TheDeviceHearsEveryChangeAtItsNextFrames)
{
    EXPECT_EQ(device->rate, 48000);
    std::unique_ptr<nSound> ramp = MakeSound16(&engine, Ramp(48000, 1), 1, 48000);
    auto level = [](int32_t value, float gain) { return (int)(((int64_t)value * 127 * (int32_t)(255 * 2 * gain * 0.5f)) >> 15); };
    EXPECT_EQ(Mix(4), Frames(4, Frame(0, 0)));
    ASSERT_TRUE(mixer.ChannelStart(0, ramp.get()));
    for (int32_t i = 0; i < 100; ++i) mixer.Update();  // no frame of the main loop mixes anything
    EXPECT_EQ(Mix(3), (Frames{{0, 0}, {level(1, 1), level(1, 1)}, {level(2, 1), level(2, 1)}}));
    mixer.ChannelSetGain(0, 2.0f);
    EXPECT_EQ(Mix(1), Frames(1, Frame(level(3, 2), level(3, 2))));
    mixer.ChannelPause(0);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPaused);
    EXPECT_EQ(Mix(1000), Frames(1000, Frame(0, 0)));
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPaused);
    EXPECT_NE(mixer.FindFreeChannel(), 0);  // a paused channel keeps its sound
    mixer.ChannelResume(0);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);
    EXPECT_EQ(Mix(1), Frames(1, Frame(level(4, 2), level(4, 2))));  // where it was paused
    mixer.Mute();
    EXPECT_EQ(Mix(2), Frames(2, Frame(0, 0)));
    mixer.Unmute();
    EXPECT_EQ(Mix(1), Frames(1, Frame(level(7, 2), level(7, 2))));
    EXPECT_TRUE(mixer.ChannelStop(0));
    EXPECT_EQ(Mix(2), Frames(2, Frame(0, 0)));
}

// Pause and resume act on playing channels only: a stopped channel stays stopped, a resumed
// one that was not paused goes on as it was; a paused one-shot keeps its place, resumes there
// and ends where it would have, and a stop or a new start ends a pause.
TEST_F(SMixMixerTest, PausedChannelsKeepTheirPlace)
{
    std::unique_ptr<nSound> ramp = MakeSound16(&engine, Ramp(6, 1000), 1, 48000);
    auto level = [](int32_t value) { return (int)(((int64_t)value * 127 * 255) >> 15); };
    mixer.ChannelPause(0);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    mixer.ChannelResume(0);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    ASSERT_TRUE(mixer.ChannelStart(0, ramp.get()));
    mixer.ChannelResume(0);
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);
    EXPECT_EQ(Mix(2), (Frames{{0, 0}, {level(1000), level(1000)}}));
    mixer.ChannelPause(0);
    mixer.ChannelPause(0);
    EXPECT_EQ(Mix(5), Frames(5, Frame(0, 0)));
    EXPECT_EQ(mixer.ChannelGetSound(0), ramp.get());
    mixer.ChannelResume(0);
    EXPECT_EQ(Mix(5), (Frames{{level(2000), level(2000)}, {level(3000), level(3000)}, {level(4000), level(4000)}, {level(5000), level(5000)}, {0, 0}}));
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);
    ASSERT_TRUE(mixer.ChannelStart(1, ramp.get()));
    mixer.ChannelPause(1);
    EXPECT_TRUE(mixer.ChannelStop(1));
    EXPECT_EQ(mixer.ChannelGetState(1), MixerChannelStopped);
    mixer.ChannelResume(1);
    EXPECT_EQ(Mix(2), Frames(2, Frame(0, 0)));
    ASSERT_TRUE(mixer.ChannelStart(2, ramp.get()));
    mixer.ChannelPause(2);
    ASSERT_TRUE(mixer.ChannelStart(2, ramp.get()));
    EXPECT_EQ(mixer.ChannelGetState(2), MixerChannelPlaying);
    EXPECT_EQ(Mix(2), (Frames{{0, 0}, {level(1000), level(1000)}}));
}

TEST(SMixMixerDevice, FailedDeviceFailsTheOpenWithItsReason)
{
    nLogCapture log;
    nOrvex engine;
    nSMixMixer mixer(&engine, true, new nRecordingAudioDevice(0, false));
    EXPECT_FALSE(mixer.Open());
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Failed to open the audio output device (no audio device here).\n"}));
}

// The step follows every frame time, but its line is written once: a game in real time changes
// its frame time on nearly every frame.
TEST(SMixMixerDevice, FixedStepIsLoggedOnce)
{
    nLogCapture log;
    nSMixMixer mixer(0, false, new nRecordingAudioDevice());
    const int32_t ticks[] = {166, 166, 100, -5, INT_MAX};
    const int32_t steps[] = {3184, 3184, 1920, 0, 1073741824};
    for (int i = 0; i < 5; ++i) {
        mixer.SetFixedStep(ticks[i]);
        EXPECT_EQ(mixer.GetFixedStep(), steps[i]) << ticks[i];
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Fixed mixer step: 3184 bytes (step = 166).\n"}));
}

// The platform's own device on SDL's dummy driver, and a driver that does not exist.
TEST(SMixMixerDevice, PlatformDeviceOnTheDummyDriver)
{
    nLogCapture log;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        nSMixMixer mixer(0, false);
        ASSERT_TRUE(mixer.Open()) << log.Text();
        std::unique_ptr<nSound> sound = MakeConstant(0, 1000, 4800);
        ASSERT_TRUE(mixer.ChannelStart(0, sound.get()));
        mixer.Update();
        mixer.Close();
    }
    EXPECT_EQ(log.Text(), "");
}

}
