// Every sample format of the WAV reader through the file mixer: a 440 Hz tone written here as a
// WAV file (8-bit unsigned, 16-, 24- and 32-bit integers, 32-bit floats, plain and extensible;
// mono and stereo; 11025, 22050 and 44100 Hz) is read by the reader, played on a capture and read
// back by SDL's own WAV reader: it comes out at 440 Hz within 0.05 % and at its level.
#include "drivers/soft/nSMixMixer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "resources/nSound.h"
#include "tests/kit/nRecordingAudioDevice.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTone = 440.0;
const double kLeftAmplitude = 0.5;
const double kRightAmplitude = 0.25;  // stereo files: the right side at half the left's level
const int32_t kToneSeconds = 1;

struct Encoding
{
    const char* name;
    int32_t bits;
    bool floating;
    bool extensible;
};

const Encoding kEncodings[] = {
    {"8-bit unsigned", 8, false, false},
    {"16-bit", 16, false, false},
    {"24-bit", 24, false, false},
    {"32-bit", 32, false, false},
    {"32-bit float", 32, true, false},
    {"extensible 24-bit", 24, false, true},
    {"extensible 32-bit float", 32, true, true},
};

void Put(std::string& out, uint32_t value, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i) out += (char)((value >> (8 * i)) & 0xff);
}

// One value in the encoding, x in -1..1.
void PutSample(std::string& out, const Encoding& e, double x)
{
    if (e.floating) {
        const float f = (float)x;
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Put(out, u, 4);
        return;
    }
    switch (e.bits) {
        case 8: Put(out, (uint32_t)std::lround(128.0 + x * 127.0), 1); break;
        case 16: Put(out, (uint32_t)(int32_t)std::lround(x * 32767.0), 2); break;
        case 24: Put(out, (uint32_t)(int32_t)std::lround(x * 8388607.0), 3); break;
        default: Put(out, (uint32_t)(int32_t)std::llround(x * 2147483647.0), 4); break;
    }
}

// A WAV file of the tone: the left side (or the only one) at kLeftAmplitude, the right at
// kRightAmplitude.
std::string ToneWav(const Encoding& e, int32_t rate, int32_t channels)
{
    std::string format;
    const uint32_t tag = e.extensible ? 0xfffe : (e.floating ? 3 : 1);
    Put(format, tag, 2);
    Put(format, (uint32_t)channels, 2);
    Put(format, (uint32_t)rate, 4);
    Put(format, (uint32_t)(rate * channels * e.bits / 8), 4);
    Put(format, (uint32_t)(channels * e.bits / 8), 2);
    Put(format, (uint32_t)e.bits, 2);
    if (e.extensible) {
        Put(format, 22, 2);
        Put(format, (uint32_t)e.bits, 2);
        Put(format, channels == 2 ? 3 : 4, 4);  // front left and right, or front centre
        Put(format, e.floating ? 3 : 1, 2);     // the sub-format's leading code, then the rest of its GUID
        format += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    }
    std::string data;
    for (int32_t i = 0; i < rate * kToneSeconds; ++i) {
        const double s = std::sin(2.0 * kPi * kTone * i / rate);
        PutSample(data, e, kLeftAmplitude * s);
        if (channels == 2) PutSample(data, e, kRightAmplitude * s);
    }
    std::string file = "RIFF";
    Put(file, (uint32_t)(4 + 8 + format.size() + 8 + data.size()), 4);
    file += "WAVEfmt ";
    Put(file, (uint32_t)format.size(), 4);
    file += format;
    file += "data";
    Put(file, (uint32_t)data.size(), 4);
    file += data;
    return file;
}

// One side of a capture: its frequency from the upward zero crossings (interpolated) and its
// level (RMS), over the part where the tone plays in full.
struct Measure
{
    double frequency = 0.0;
    double rms = 0.0;
};

Measure MeasureSide(const std::vector<int16_t>& stereo, int32_t side, int32_t first, int32_t last)
{
    Measure m;
    double firstCrossing = -1.0, lastCrossing = -1.0, sum = 0.0;
    int32_t crossings = 0;
    for (int32_t i = first; i < last; ++i) {
        const double a = stereo[2 * (i - 1) + side], b = stereo[2 * i + side];
        sum += b * b;
        if (!(a < 0.0 && b >= 0.0)) continue;
        const double t = i - 1 + a / (a - b);
        if (firstCrossing < 0.0) firstCrossing = t;
        lastCrossing = t;
        ++crossings;
    }
    if (crossings > 1) m.frequency = (crossings - 1) / (lastCrossing - firstCrossing) * kSMixRate;
    m.rms = std::sqrt(sum / (last - first));
    return m;
}

TEST(SMixFormats, A440HzToneInEveryFormatComesOutAt440HzAndItsLevel)
{
    nTempDir dir;
    const int32_t rates[] = {11025, 22050, 44100};
    // At unity gains and the centre each side gets 127 x 255 / 32768 of the sample.
    const double unity = 127.0 * 255.0 / 32768.0;
    for (const Encoding& e : kEncodings) {
        for (int32_t rate : rates) {
            for (int32_t channels = 1; channels <= 2; ++channels) {
                const std::string name = std::string(e.name) + ", " + std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s)";
                SCOPED_TRACE(name);
                const std::string tone = dir.Path("tone.wav"), capture = dir.Path("capture.wav");
                std::ofstream(tone, std::ios::binary) << ToneWav(e, rate, channels);
                {
                    nLogCapture log;
                    nSound sound(0);
                    ASSERT_TRUE(nSound::LoadSample(&sound, tone.c_str())) << log.Text();
                    nSMixMixer mixer(0, false, new nRecordingAudioDevice(0, false));
                    ASSERT_TRUE(mixer.OpenWavFile(capture.c_str()));
                    ASSERT_TRUE(mixer.Open());
                    mixer.SetFixedStep(100);  // 480 frames an update
                    ASSERT_TRUE(mixer.ChannelStart(0, &sound)) << log.Text();
                    for (int32_t i = 0; i < 100 * kToneSeconds + 10; ++i) mixer.Update();
                    EXPECT_EQ(mixer.ChannelGetState(0), MixerChannelStopped);  // played to its end
                    mixer.Close();
                }
                SDL_AudioSpec captured;
                Uint8* pcm = 0;
                Uint32 bytes = 0;
                ASSERT_NE(SDL_LoadWAV(capture.c_str(), &captured, &pcm, &bytes), nullptr) << SDL_GetError();
                std::vector<int16_t> out(bytes / 2);
                std::memcpy(out.data(), pcm, bytes);
                SDL_FreeWAV(pcm);
                ASSERT_EQ(captured.freq, kSMixRate);
                ASSERT_EQ(captured.channels, 2);

                // The tone lasts one second of the capture; its ends are left out.
                const int32_t first = kSMixRate / 100, last = kSMixRate * kToneSeconds - kSMixRate / 100;
                ASSERT_GE((int32_t)out.size() / 2, kSMixRate * kToneSeconds);
                const double right = channels == 2 ? kRightAmplitude : kLeftAmplitude;
                const double expected[2] = {kLeftAmplitude * 32767.0 * unity / std::sqrt(2.0), right * 32767.0 * unity / std::sqrt(2.0)};
                for (int32_t side = 0; side < 2; ++side) {
                    const Measure m = MeasureSide(out, side, first, last);
                    EXPECT_NEAR(m.frequency, kTone, kTone * 0.0005) << "side " << side;
                    EXPECT_NEAR(m.rms, expected[side], expected[side] * 0.02) << "side " << side;
                }
                // After its end the capture is silent.
                int32_t after = 0;
                for (size_t i = 2 * (size_t)(kSMixRate * kToneSeconds + 100); i < out.size(); ++i) after += out[i] != 0;
                EXPECT_EQ(after, 0);
            }
        }
    }
}

}
