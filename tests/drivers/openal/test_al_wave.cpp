// Streams on the OpenAL mixer, heard through OpenAL Soft's wave back-end (it writes what it
// mixes into a WAV file, in real time): a stream started on a channel that last played a sample
// is heard as the stream, not as that sample, and a stream plays to its last sample without a
// hole, on fast frames or slow ones: what the back-end wrote correlates with the reference
// decode, is never silent where it is not, and ends where it ends, to the sample.
// The back-end is chosen by a configuration file written here (ALSOFT_CONF) before the first
// OpenAL call of the process, at the stream's own rate, so nothing is resampled.
#include "drivers/openal/nALMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer/nMixerStreamInterface.h"
#include "hub/nOrvex.h"
#include "tests/audio/nTestSounds.h"
#include "tests/audio/streams/nStreamTestKit.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

const char* kStream = "mono22k.ogg";  // 2 s at 22050 Hz, loud to its last sample
const int32_t kRate = 22050;

std::string Data(const char* name)
{
    return std::string(QZ_STREAM_DATA) + "/" + name;
}

// The back-end's configuration, once for the process: OpenAL Soft reads it at its first call.
class WaveBackEnd : public ::testing::Environment
{
public:
    void SetUp() override
    {
        dir.reset(new nTempDir());
        std::ofstream(dir->Path("alsoft.conf")) << "[general]\ndrivers = wave\nfrequency = " << kRate
                                                << "\nchannels = stereo\nsample-type = int16\ndither = false\n"
                                                << "output-limiter = false\n[wave]\nfile = " << Output() << "\n";
        setenv("ALSOFT_CONF", dir->Path("alsoft.conf").c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
    }
    void TearDown() override { dir.reset(); }
    std::string Output() { return dir->Path("out.wav"); }
    std::unique_ptr<nTempDir> dir;
};

WaveBackEnd* g_backEnd = static_cast<WaveBackEnd*>(::testing::AddGlobalTestEnvironment(new WaveBackEnd()));

// The left side of the 16-bit stereo PCM the back-end wrote.
std::vector<int16_t> ReadOutputLeft()
{
    std::ifstream in(g_backEnd->Output(), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return left;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (file.compare(at, 4, "data") == 0) {
            const size_t frames = std::min<size_t>(size, file.size() - at - 8) / 4;
            for (size_t i = 0; i < frames; ++i) {
                int16_t v;
                std::memcpy(&v, file.data() + at + 8 + 4 * i, 2);
                left.push_back(v);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return left;
}

double Correlation(const int16_t* a, const int16_t* b, size_t n, size_t strideB)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += (double)a[i] * b[i * strideB];
        aa += (double)a[i] * a[i];
        bb += (double)b[i * strideB] * b[i * strideB];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Where the reference's start lies in the output: the best correlation of its first 4096 samples.
size_t FindStart(const std::vector<int16_t>& out, const std::vector<int16_t>& ref, size_t from)
{
    const size_t n = 4096;
    size_t best = from;
    double bestValue = -2.0;
    for (size_t at = from; at + n <= out.size(); ++at) {
        const double c = Correlation(out.data() + at, ref.data(), n, 2);
        if (c > bestValue) {
            bestValue = c;
            best = at;
        }
    }
    return best;
}

// Where the output is silent for 64 samples on end inside the stream's span while the reference
// is not: the stream ran dry there (its queue played out before a refill: a starved machine)
// rather than decoded wrong. Empty when it never is.
std::string DryRuns(const std::vector<int16_t>& out, size_t start, const ReferencePCM& ref)
{
    const size_t run = 64;
    std::string where;
    size_t zeros = 0, loud = 0;
    for (size_t i = 0; i < (size_t)ref.Frames() && start + i < out.size(); ++i) {
        zeros = out[start + i] == 0 ? zeros + 1 : 0;
        loud = ref.stereo[2 * i] != 0 ? run : (loud > 0 ? loud - 1 : 0);
        if (zeros == run && loud > 0) where += " " + std::to_string(i + 1 - run);
    }
    return where.empty() ? std::string() : "; the stream ran dry (silent) at frames" + where + " of it";
}

size_t LastNonZero(const int16_t* v, size_t n, size_t stride)
{
    for (size_t i = n; i > 0; --i)
        if (v[(i - 1) * stride] != 0) return i - 1;
    return (size_t)-1;
}

class ALWaveTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mixer.Open()) << log.Text(); }

    // Updates, one a frame of frameMs, until done.
    bool WaitFor(const std::function<bool()>& done, double seconds, int32_t frameMs = 5)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            mixer.Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(frameMs));
        }
        return done();
    }
    bool Released()
    {
        return log.Text().find("[|] Release stream interface.\n") != std::string::npos;
    }

    // Plays the stream to its end on channel, after whatever the test did, on frames of frameMs;
    // the output, closed.
    std::vector<int16_t> StreamToTheEnd(int32_t channel, int32_t frameMs = 5)
    {
        EXPECT_TRUE(mixer.OpenStream(channel, Data(kStream).c_str())) << log.Text();
        EXPECT_TRUE(WaitFor([&] { return Released(); }, 30, frameMs)) << "the stream never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a little silence after it
        mixer.Close();
        return ReadOutputLeft();
    }

    nLogCapture log;
    nOrvex engine;
    nALMixer mixer{&engine, true};
};

TEST_F(ALWaveTest, AStreamOnAChannelThatPlayedASampleIsHeardAsTheStream)
{
    // One second of a 1 kHz tone on channel 0, played to its end.
    std::vector<int16_t> tone(kRate);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (int16_t)(12000 * std::sin(2 * 3.14159265 * 1000 * i / kRate));
    std::unique_ptr<nSound> sound = MakeSound16(&engine, tone, 1, kRate, "tone");
    ASSERT_TRUE(mixer.UploadSample(sound.get()));
    ASSERT_EQ(mixer.SoundStart(sound.get()), 0);
    ASSERT_TRUE(WaitFor([&] { return mixer.ChannelGetState(0) == MixerChannelStopped; }, 10));

    ASSERT_EQ(mixer.FindFreeChannel(), 0);
    const std::vector<int16_t> out = StreamToTheEnd(0);
    const ReferencePCM ref = DecodeReference(Data(kStream));
    ASSERT_EQ(ref.rate, kRate);
    ASSERT_GT(out.size(), (size_t)(3 * kRate));
    const size_t start = FindStart(out, ref.stereo, kRate / 2);
    ASSERT_LE(start + ref.Frames(), out.size());
    const double c = Correlation(out.data() + start, ref.stereo.data(), ref.Frames(), 2);
    EXPECT_GE(c, 0.99) << "starts at " << start << DryRuns(out, start, ref);
    // The channel no longer holds the tone: nothing of it after the stream.
    EXPECT_EQ(mixer.ChannelGetSound(0), nullptr);
}

// Whatever the frames: fast ones, or frames of 0.4 s, longer than the sound the mixer's ring
// held at once before its decoder thread fed the source.
TEST_F(ALWaveTest, AStreamPlaysToItsLastSampleWithoutAHole)
{
    for (int32_t frameMs : {5, 400}) {
        SCOPED_TRACE("frames of " + std::to_string(frameMs) + " ms");
        if (!mixer.IsOpen()) {
            ASSERT_TRUE(mixer.Open()) << log.Text();
        }
        log.Clear();
        const std::vector<int16_t> out = StreamToTheEnd(5, frameMs);
        const ReferencePCM ref = DecodeReference(Data(kStream));
        const size_t start = FindStart(out, ref.stereo, 0);
        ASSERT_LE(start + ref.Frames(), out.size());
        const std::string dry = DryRuns(out, start, ref);
        EXPECT_EQ(dry, "");
        EXPECT_GE(Correlation(out.data() + start, ref.stereo.data(), ref.Frames(), 2), 0.99) << dry;
        const size_t refLast = LastNonZero(ref.stereo.data(), ref.Frames(), 2);
        ASSERT_GT(refLast, (size_t)ref.Frames() - 10);  // the file is loud to its end
        EXPECT_EQ(LastNonZero(out.data(), out.size(), 1), start + refLast) << "starts at " << start << dry;
    }
}

}
