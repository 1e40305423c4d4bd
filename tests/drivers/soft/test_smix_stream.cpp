// Streams on the software mixer. On a capture they are mixed like samples, to their last sample
// and without a gap however short the frames: the file equals the reference decode put through
// the mixer's own interpolation, bit for bit, for mono and stereo files, other pitches, gains and
// pannings, and across a loop. A channel that played a sample drops it for the stream. On the
// device, the stream is mixed on the device's own thread, bit for bit the same, whether the main
// thread updates or stalls (on a device of the tests' and on SDL's disk driver), then released
// once. Long samples of other formats than 16 bits, uploaded, started or freed while music plays
// on SDL's disk driver, never hold the device's lock for long.
#include "drivers/soft/nSMixMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <time.h>
#include <vector>

#include "audio/mixer/nMixerStreamInterface.h"
#include "hub/nOrvex.h"
#include "tests/audio/nTestSounds.h"
#include "tests/audio/streams/nStreamTestKit.h"
#include "platform/nAudioDevice.h"
#include "tests/kit/nRecordingAudioDevice.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Lines;

std::string Data(const char* name)
{
    return std::string(QZ_STREAM_DATA) + "/" + name;
}

struct Settings
{
    float pitch, gain, panning;
};

// The reference decode (interleaved stereo) as the mixer plays it: linear interpolation with
// 7-bit weights at the step of pitch x rate / 48000 frames (32 fractional bits), the last frame
// with itself as partner, scaled by the channel's volumes. Up to frames output frames (0: all).
std::vector<int16_t> MixModel(const std::vector<int16_t>& ref, int32_t rate, const Settings& s, size_t frames = 0)
{
    const uint64_t step = (uint64_t)std::llround((double)s.pitch * rate / kSMixRate * 4294967296.0);
    const int32_t vol = (int32_t)(1.0f * s.gain * 255.0f * 2.0f);
    const int64_t left = (int32_t)(vol * std::min(1.0f, std::max(0.0f, 1.0f - s.panning)));
    const int64_t right = (int32_t)(vol * std::min(1.0f, std::max(0.0f, s.panning)));
    const uint64_t count = ref.size() / 2;
    std::vector<int16_t> out;
    for (uint64_t pos = 0; (pos >> 32) < count && (frames == 0 || out.size() < 2 * frames); pos += step) {
        const uint64_t i = pos >> 32, next = i + 1 < count ? i + 1 : i;
        const int64_t f = (int64_t)(pos >> 25) & 127;
        const int64_t l = ref[2 * i] * (127 - f) + ref[2 * next] * f;
        const int64_t r = ref[2 * i + 1] * (127 - f) + ref[2 * next + 1] * f;
        out.push_back((int16_t)((l * left) >> 15));
        out.push_back((int16_t)((r * right) >> 15));
    }
    return out;
}

// First index where the two differ, or -1.
int64_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) return (int64_t)i;
    return -1;
}

// A capture of `updates` updates of `step` ticks each, with a stream started on channel 2 by
// `start`; the PCM written.
template<typename Start>
std::vector<int16_t> Capture(int32_t ticks, int32_t updates, Start start)
{
    nTempDir dir;
    const std::string path = dir.Path("capture.wav");
    {
        nSMixMixer mixer(0, false, new nRecordingAudioDevice(0, false));
        EXPECT_TRUE(mixer.OpenWavFile(path.c_str()));
        EXPECT_TRUE(mixer.Open());
        mixer.SetFixedStep(ticks);
        start(mixer);
        for (int32_t i = 0; i < updates; ++i) mixer.Update();
        mixer.Close();
    }
    const std::string file = dir.Read("capture.wav");
    std::vector<int16_t> pcm((file.size() - 44) / 2);
    std::memcpy(pcm.data(), file.data() + 44, pcm.size() * 2);
    return pcm;
}

struct StreamCase
{
    const char* file;
    Settings settings;
    double seconds;  // of the capture compared; 0: the whole stream, then silence
    int32_t ticks;   // per update
};

TEST(SMixStream, ACaptureHoldsTheWholeStreamWithoutAGap)
{
    const StreamCase cases[] = {
        {"mono22k.ogg", {1.0f, 1.0f, 0.5f}, 0, 10},       // 48 output frames an update
        {"mono22k.ogg", {1.5f, 0.5f, 1.0f}, 0, 166},      // a frame at 60 Hz
        {"bigheader.ogg", {1.0f, 0.7f, 0.25f}, 0, 33},    // stereo, left and right apart
        {"stereo48k.ogg", {1.0f, 1.0f, 0.5f}, 1.5, 100},  // the output rate: whole frames
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ReferencePCM ref = DecodeReference(Data(c.file));
        ASSERT_GT(ref.Frames(), 0);
        const std::vector<int16_t> expected = MixModel(ref.stereo, ref.rate, c.settings, (size_t)(c.seconds * kSMixRate));
        const size_t frames = expected.size() / 2 + (c.seconds > 0 ? 0 : kSMixRate / 10);
        const int32_t updates = (int32_t)(frames * 10000 / kSMixRate / c.ticks + 1);
        nLogCapture log;
        const std::vector<int16_t> pcm = Capture(c.ticks, updates, [&](nSMixMixer& mixer) {
            mixer.ChannelSetPitch(2, c.settings.pitch);
            mixer.ChannelSetGain(2, c.settings.gain);
            mixer.ChannelSetPanning(2, c.settings.panning);
            ASSERT_TRUE(mixer.OpenStream(2, Data(c.file).c_str())) << log.Text();
        });
        ASSERT_GE(pcm.size(), expected.size());
        EXPECT_EQ(FirstDifference(pcm, expected, expected.size()), -1);
        if (c.seconds > 0) continue;
        // Then silence: the stream ended at its last sample.
        EXPECT_TRUE(pcm[expected.size() - 2] != 0 || pcm[expected.size() - 1] != 0);
        EXPECT_EQ(FirstDifference(std::vector<int16_t>(pcm.begin() + expected.size(), pcm.end()),
                                  std::vector<int16_t>(pcm.size() - expected.size(), 0), pcm.size() - expected.size()),
                  -1);
        size_t released = 0;
        for (const std::string& line : log.Lines()) released += line == "[|] Release stream interface.\n";
        EXPECT_EQ(released, 1u);
    }
}

// A looping stream starts again at its loop position without a gap: the capture is the decode,
// then the decode again.
TEST(SMixStream, ALoopingStreamGoesOnWithoutAGap)
{
    const ReferencePCM ref = DecodeReference(Data("mono22k.ogg"));
    std::vector<int16_t> twice = ref.stereo;
    twice.insert(twice.end(), ref.stereo.begin(), ref.stereo.end());
    const Settings unity = {1.0f, 1.0f, 0.5f};
    const std::vector<int16_t> expected = MixModel(twice, ref.rate, unity, (size_t)(ref.Frames() * kSMixRate / ref.rate * 3 / 2));
    nLogCapture log;
    const std::vector<int16_t> pcm = Capture(50, (int32_t)(expected.size() / 2 * 10000 / kSMixRate / 50 + 1), [&](nSMixMixer& mixer) {
        ASSERT_TRUE(mixer.OpenStream(2, Data("mono22k.ogg").c_str()));
        mixer.ChannelSetLoopMode(2, MixerLoopRepeat);
    });
    EXPECT_EQ(FirstDifference(pcm, expected, expected.size()), -1);
    EXPECT_EQ(log.Text().find("Release stream interface"), std::string::npos);
}

// A paused stream is silent and reads paused while its decoder goes on, then plays on from the
// frame it was paused on, on both outputs: a capture (paused between two updates) and the
// device (paused between two of its buffers, with no Update meanwhile). What is heard is the
// stream as the mix plays it with the pause's silence put in.
TEST(SMixStream, APausedStreamIsSilentAndResumesWhereItWas)
{
    const ReferencePCM ref = DecodeReference(Data("mono22k.ogg"));
    const std::vector<int16_t> whole = MixModel(ref.stereo, ref.rate, {1.0f, 1.0f, 0.5f});
    const size_t before = 24000, pause = 19200;  // frames: 0.5 s of play, then 0.4 s of pause
    std::vector<int16_t> expected(whole.begin(), whole.begin() + 2 * before);
    expected.insert(expected.end(), 2 * pause, 0);
    expected.insert(expected.end(), whole.begin() + 2 * before, whole.end());
    for (bool device : {false, true}) {
        SCOPED_TRACE(device ? "device" : "capture");
        nTempDir dir;
        nLogCapture log;
        std::vector<int16_t> heard;
        {
            nRecordingAudioDevice* output = new nRecordingAudioDevice(0, device);
            nSMixMixer mixer(0, false, output);
            if (!device) {
                ASSERT_TRUE(mixer.OpenWavFile(dir.Path("capture.wav").c_str()));
            }
            ASSERT_TRUE(mixer.Open());
            mixer.SetFixedStep(100);  // 480 frames an update
            ASSERT_EQ(mixer.StreamStart(Data("mono22k.ogg").c_str()), 0) << log.Text();
            auto play = [&](size_t frames) {
                if (device) output->Play((int32_t)frames);
                for (size_t i = 0; !device && i < frames / 480; ++i) mixer.Update();
            };
            if (device) {
                // The Update hands the stream to the device's mix; the 2 s file is decoded to its
                // end at once, and its decoder thread finishes it.
                mixer.Update();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!mixer.GetChannel(0)->stream->IsFinished() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            play(before);
            mixer.ChannelPause(0);
            EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPaused);
            play(pause);
            EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPaused);
            EXPECT_NE(mixer.FindFreeChannel(), 0);
            mixer.ChannelResume(0);
            EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);
            play(expected.size() / 2 - before - pause + 4800);
            mixer.Close();
            if (device) heard = output->Heard();
        }
        if (!device) {
            const std::string file = dir.Read("capture.wav");
            heard.resize((file.size() - 44) / 2);
            std::memcpy(heard.data(), file.data() + 44, heard.size() * 2);
        }
        ASSERT_GE(heard.size(), expected.size());
        EXPECT_EQ(FirstDifference(heard, expected, expected.size()), -1);
    }
}

// A channel that last played a sample drops it for the stream: only the stream is heard, after
// the one update of 480 frames that played the sample.
TEST(SMixStream, AStreamOnAChannelThatPlayedASampleIsHeardAlone)
{
    const ReferencePCM ref = DecodeReference(Data("mono22k.ogg"));
    const std::vector<int16_t> expected = MixModel(ref.stereo, ref.rate, {1.0f, 1.0f, 0.5f}, kSMixRate / 2);
    std::unique_ptr<nSound> hum = MakeConstant(0, 9000, 480);
    const std::vector<int16_t> pcm = Capture(100, 60, [&](nSMixMixer& mixer) {
        mixer.ChannelSetLoopMode(0, MixerLoopRepeat);
        ASSERT_TRUE(mixer.ChannelStart(0, hum.get()));
        mixer.Update();
        mixer.ChannelSetLoopMode(0, MixerLoopNone);
        ASSERT_TRUE(mixer.OpenStream(0, Data("mono22k.ogg").c_str()));
        EXPECT_EQ(mixer.ChannelGetSound(0), nullptr);
        EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);
    });
    ASSERT_GT(pcm.size(), 2 * 480 + expected.size());
    EXPECT_EQ(std::vector<int16_t>(pcm.begin(), pcm.begin() + 2 * 480), std::vector<int16_t>(2 * 480, 8894));  // 9000 x 127 x 255 >> 15
    EXPECT_EQ(FirstDifference(std::vector<int16_t>(pcm.begin() + 2 * 480, pcm.end()), expected, expected.size()), -1);
}

// The device's own thread mixes every channel as it plays: the stream heard from the frame the
// device had reached when it opened.
std::vector<int16_t> HeardStream(nRecordingAudioDevice* device, const nSMixMixer& mixer, int32_t channel)
{
    const std::vector<int16_t> heard = device->Heard();
    const size_t start = 2 * (size_t)mixer.GetStreamRecord(channel).startFrame;
    return std::vector<int16_t>(heard.begin() + (ptrdiff_t)std::min(start, heard.size()), heard.end());
}

size_t Released(const nLogCapture& log)
{
    size_t n = 0;
    for (const std::string& line : log.Lines()) n += line == "[|] Release stream interface.\n";
    return n;
}

// mono22k.ogg streamed on a mixer with a device of the tests', handed to the device's mix by an
// Update before the device plays its start frame; what the stream must sound like there.
class SMixStreamOnTheDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mixer.Open());
        channel = mixer.StreamStart(Data("mono22k.ogg").c_str());
        ASSERT_EQ(channel, 0) << log.Text();
        mixer.Update();
    }

    const ReferencePCM ref = DecodeReference(Data("mono22k.ogg"));
    const std::vector<int16_t> expected = MixModel(ref.stereo, ref.rate, {1.0f, 1.0f, 0.5f});
    nLogCapture log;
    nRecordingAudioDevice* device = new nRecordingAudioDevice();
    nSMixMixer mixer{0, false, device};
    int32_t channel = -1;
};

// The device's thread plays the stream on while the main thread makes no Update: after the one
// that handed it to the mix (the 2 s file fits the ring's decoding ahead, and its decoder
// thread finishes it once that Update saw it), the whole stream is heard, to its last sample,
// without another frame of the main loop.
TEST_F(SMixStreamOnTheDevice, ItPlaysOnWithoutUpdates)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mixer.GetChannel(channel)->stream->IsFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int32_t i = 0; i < 3 * kSMixRate / 1024; ++i) device->Play(1024);  // 3 s of play, no Update
    const std::vector<int16_t> heard = HeardStream(device, mixer, channel);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(FirstDifference(heard, expected, expected.size()), -1);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelStopped);
    EXPECT_EQ(Released(log), 0u);
    mixer.Update();
    EXPECT_EQ(Released(log), 1u);
}

// The device's thread and the main thread at once: the stream heard is the decode as the mix
// plays it, to its last sample; it ends, is released once and keeps its channel until stopped.
TEST_F(SMixStreamOnTheDevice, ItPlaysEndsAndIsReleasedOnce)
{
    std::atomic<bool> playing(true);
    std::thread player([&] {
        while (playing.load()) {
            device->Play(1024);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Released(log) == 0 && std::chrono::steady_clock::now() < deadline) {
        mixer.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    playing.store(false);
    player.join();
    ASSERT_EQ(Released(log), 1u) << "the stream never ended";
    for (int32_t i = 0; i < 10; ++i) mixer.Update();
    EXPECT_EQ(Released(log), 1u);
    const std::vector<int16_t> heard = HeardStream(device, mixer, channel);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(FirstDifference(heard, expected, expected.size()), -1);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelStopped);
    EXPECT_NE(mixer.FindFreeChannel(), channel);  // occupied until stopped
    EXPECT_TRUE(mixer.ChannelStop(channel));
    EXPECT_EQ(mixer.FindFreeChannel(), channel);
}

// A one-shot sample ends on the device's thread, which takes the sound off its channel; the main
// thread asks the channel for its sound meanwhile, each time under the device's lock (the run
// under ThreadSanitizer sees any read without it), and finds it gone once the sample ended.
TEST(SMixStream, ASampleEndedOnTheDeviceLeavesItsChannelWithoutASound)
{
    nOrvex engine;
    nRecordingAudioDevice* device = new nRecordingAudioDevice();
    nSMixMixer mixer(&engine, true, device);
    ASSERT_TRUE(mixer.Open());
    std::unique_ptr<nSound> sound = MakeConstant(&engine, 1000, 256);
    std::atomic<bool> playing(true);
    std::thread player([&] {
        while (playing.load()) device->Play(64);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int32_t ended = 0;
    for (int32_t i = 0; i < 100 && std::chrono::steady_clock::now() < deadline; ++i) {
        ASSERT_TRUE(mixer.ChannelStart(3, sound.get()));
        while (mixer.ChannelGetSound(3) == sound.get() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ended += mixer.ChannelGetSound(3) == 0 && mixer.ChannelGetState(3) == MixerChannelStopped;
    }
    playing.store(false);
    player.join();
    EXPECT_EQ(ended, 100);
}

// The platform's own device on SDL's disk driver, which writes what it plays into a file in real
// time: the main thread stalls for a second right after the stream started, then runs frames of
// 0.2 s. The file holds the stream as the mix plays it, without a hole, to its last sample.
TEST(SMixStream, OnSDLsDiskDriverAStalledMainThreadLeavesNoHole)
{
    nTempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.Path("out.raw").c_str(), 1);
    const ReferencePCM ref = DecodeReference(Data("mono22k.ogg"));
    const std::vector<int16_t> expected = MixModel(ref.stereo, ref.rate, {1.0f, 1.0f, 0.5f});
    nLogCapture log;
    {
        nSMixMixer mixer(0, false);
        ASSERT_TRUE(mixer.Open()) << log.Text();
        ASSERT_EQ(mixer.StreamStart(Data("mono22k.ogg").c_str()), 0) << log.Text();
        mixer.Update();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Released(log) == 0 && std::chrono::steady_clock::now() < deadline) {
            mixer.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_EQ(Released(log), 1u) << "the stream never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the device plays its last buffers
        mixer.Close();
    }
    const std::string file = dir.Read("out.raw");
    std::vector<int16_t> out(file.size() / 2);
    std::memcpy(out.data(), file.data(), out.size() * 2);
    auto loud = [](const std::vector<int16_t>& v) {
        return (size_t)(std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; }) - v.begin()) / 2 * 2;
    };
    ASSERT_LT(loud(expected), expected.size());
    ASSERT_GE(loud(out), loud(expected));
    const std::vector<int16_t> heard(out.begin() + (ptrdiff_t)(loud(out) - loud(expected)), out.end());
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(FirstDifference(heard, expected, expected.size()), -1);
    EXPECT_EQ(FirstDifference(std::vector<int16_t>(heard.begin() + (ptrdiff_t)expected.size(), heard.end()),
                              std::vector<int16_t>(heard.size() - expected.size(), 0), heard.size() - expected.size()),
              -1);
}

// The platform's device, with the test thread's holds of its lock timed in that thread's own
// processor time: what it did while the device's thread could not play, however starved the
// process. The clock's hold and the longest time between two of the device's callbacks (a hold
// delays the next one) are kept too, for the line the test prints.
class TimedDevice : public nAudioDevice
{
public:
    bool Open(int32_t rate, nAudioDevice::Source* source) override
    {
        m_relay.inner = source;
        return nAudioDevice::Open(rate, &m_relay);
    }
    void Lock() override
    {
        nAudioDevice::Lock();
        if (std::this_thread::get_id() != m_owner || m_depth++ > 0) return;
        m_cpuStart = CpuNs();
        m_clockStart = std::chrono::steady_clock::now();
    }
    void Unlock() override
    {
        if (std::this_thread::get_id() == m_owner && --m_depth == 0) {
            longestCpuNs = std::max(longestCpuNs, CpuNs() - m_cpuStart);
            longestClock = std::max(longestClock, std::chrono::steady_clock::now() - m_clockStart);
        }
        nAudioDevice::Unlock();
    }
    std::chrono::steady_clock::duration LongestGap()
    {
        nAudioDevice::Lock();
        const std::chrono::steady_clock::duration gap = m_relay.longestGap;
        nAudioDevice::Unlock();
        return gap;
    }
    void Reset()
    {
        nAudioDevice::Lock();
        longestCpuNs = 0;
        longestClock = m_relay.longestGap = std::chrono::steady_clock::duration::zero();
        m_relay.last = std::chrono::steady_clock::time_point();
        nAudioDevice::Unlock();
    }

    int64_t longestCpuNs = 0;
    std::chrono::steady_clock::duration longestClock{};

private:
    static int64_t CpuNs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
    }
    // Between the device and its source, on the device's thread (locked): the time of each call.
    struct Relay : nAudioDevice::Source
    {
        void AddSound(int16_t* frames, int32_t count, uint64_t clock) override
        {
            const auto now = std::chrono::steady_clock::now();
            if (last != std::chrono::steady_clock::time_point()) longestGap = std::max(longestGap, now - last);
            last = now;
            if (inner) inner->AddSound(frames, count, clock);
        }
        nAudioDevice::Source* inner = 0;
        std::chrono::steady_clock::time_point last;
        std::chrono::steady_clock::duration longestGap{};
    };

    const std::thread::id m_owner = std::this_thread::get_id();
    int32_t m_depth = 0;
    int64_t m_cpuStart = 0;
    std::chrono::steady_clock::time_point m_clockStart;
    Relay m_relay;
};

// A sound of frames frames in the format, a sawtooth of every value's bytes.
std::unique_ptr<nSound> LongSound(const nSampleFormat& format, uint32_t frames)
{
    std::unique_ptr<nSound> sound(new nSound(0));
    uint8_t* data = sound->GetSamples().Allocate(frames, format);
    if (!data) return sound;
    const size_t bytes = sound->GetSamples().GetByteSize();
    for (size_t i = 0; i < bytes; ++i) data[i] = (uint8_t)(i * 7);
    if (format.floating) {
        float* f = reinterpret_cast<float*>(data);
        for (size_t i = 0; i < bytes / 4; ++i) f[i] = (float)(i % 2000) / 1000.0f - 1.0f;
    }
    return sound;
}

// While music streams on SDL's disk driver, long samples of 24-bit integers and floats are
// uploaded (as the loader sets a sound up) or started without an upload, played a little and
// freed while playing: the test thread never holds the device's lock for more than 5 ms of its
// processor time at a time, whatever the sample's length. Converting or freeing a sample's PCM
// under the lock held it for tens of milliseconds, and the device's thread waited as long.
TEST(SMixStream, LongSamplesNeverHoldTheDevicesLockLong)
{
    nTempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.Path("out.raw").c_str(), 1);
    struct Case
    {
        const char* name;
        nSampleFormat format;
        uint32_t seconds;
        bool upload;
    };
    const Case cases[] = {
        {"60 s of 24-bit stereo, uploaded", nSampleFormat(2, 48000, 24), 60, true},
        {"30 s of float stereo, uploaded", nSampleFormat(2, 48000, 32, true), 30, true},
        {"60 s of 24-bit stereo, started without an upload", nSampleFormat(2, 48000, 24), 60, false},
        {"30 s of float mono, started without an upload", nSampleFormat(1, 44100, 32, true), 30, false},
    };
    const int64_t kMostNs = 5 * 1000 * 1000;
    nLogCapture log;
    TimedDevice* device = new TimedDevice();
    nSMixMixer mixer(0, false, device);
    ASSERT_TRUE(mixer.Open()) << log.Text();
    ASSERT_EQ(mixer.StreamStart(Data("mono22k.ogg").c_str()), 0) << log.Text();
    mixer.ChannelSetLoopMode(0, MixerLoopRepeat);
    mixer.Update();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<nSound> sound = LongSound(c.format, c.seconds * (uint32_t)c.format.rate);
        ASSERT_EQ(sound->GetSamples().GetCount(), c.seconds * (uint32_t)c.format.rate);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->Reset();
        if (c.upload) {
            ASSERT_TRUE(mixer.UploadSample(sound.get()));
        }
        ASSERT_TRUE(mixer.ChannelStart(1, sound.get()));
        for (int32_t i = 0; i < 10; ++i) {
            mixer.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(mixer.ChannelGetState(1), MixerChannelPlaying);
        EXPECT_GT(mixer.GetPlayRecord(1).position, 0u);  // the device's thread plays it
        mixer.FreeSample(sound.get());
        EXPECT_EQ(mixer.ChannelGetState(1), MixerChannelStopped);
        mixer.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("%s: the lock held at most %.3f ms of the test thread's processor time (%.3f ms on the clock); the "
                    "device's callbacks at most %.1f ms apart\n",
                    c.name, device->longestCpuNs / 1e6, std::chrono::duration<double, std::milli>(device->longestClock).count(),
                    std::chrono::duration<double, std::milli>(device->LongestGap()).count());
        EXPECT_LE(device->longestCpuNs, kMostNs);
    }
    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelPlaying);  // the music played on throughout
    mixer.Close();
}

}
