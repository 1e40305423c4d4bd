// The software mixer mixing 64 channels for one second of output (48000 stereo frames), as its
// device's thread plays them (on the tests' device), beside SDL_MixAudioFormat doing the same
// mixes: 64 one-second 16-bit stereo sounds at the output rate, added into one buffer with
// saturation. A second case mixes 64 one-second sounds of mixed formats (8-bit unsigned, 16-,
// 24-, 32-bit integers and 32-bit floats, mono and stereo, converted when uploaded, as the
// loader's set-up does); a third the 16-bit channels at pitch 1.3, where every frame is
// interpolated (SDL has no such mix). Target: the software mixer, 16-bit or mixed formats, at
// most 1.5x the time of SDL's mix. Run without arguments, the cases repeat five times,
// interleaved at random, pinned to one core.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/soft/nSMixMixer.h"
#include "resources/nSound.h"
#include "tests/kit/nRecordingAudioDevice.h"

namespace {

const int32_t kFrames = 48000;  // one second of output

// 64 sounds of one second of stereo noise each.
struct Sounds
{
    Sounds()
    {
        uint32_t seed = 12345;
        for (int32_t c = 0; c < kMixerChannelCount; ++c) {
            std::unique_ptr<nSound> s(new nSound(0));
            int16_t* pcm = reinterpret_cast<int16_t*>(s->GetSamples().Allocate(kFrames, nSampleFormat(2, 48000, 16)));
            for (int32_t i = 0; i < 2 * kFrames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                pcm[i] = (int16_t)((int32_t)(seed >> 16) - 32768) / 16;
            }
            sounds.push_back(std::move(s));
        }
    }
    std::vector<std::unique_ptr<nSound>> sounds;
};

Sounds& Shared()
{
    static Sounds s;
    return s;
}

// 64 sounds of one second of noise each, in the formats of the WAV reader by turns, mono and
// stereo, uploaded (converted) on an open mixer.
struct MixedSounds
{
    explicit MixedSounds(nSMixMixer& mixer)
    {
        const nSampleFormat formats[] = {nSampleFormat(1, 48000, 8), nSampleFormat(2, 48000, 16), nSampleFormat(2, 48000, 24),
                                         nSampleFormat(1, 48000, 32), nSampleFormat(2, 48000, 32, true), nSampleFormat(2, 48000, 8),
                                         nSampleFormat(1, 48000, 16), nSampleFormat(1, 48000, 24)};
        uint32_t seed = 54321;
        for (int32_t c = 0; c < kMixerChannelCount; ++c) {
            std::unique_ptr<nSound> s(new nSound(0));
            const nSampleFormat& f = formats[c % 8];
            uint8_t* data = s->GetSamples().Allocate(kFrames, f);
            for (size_t i = 0; i < (size_t)kFrames * f.channels; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float x = ((int32_t)(seed >> 16) - 32768) / 32768.0f / 16.0f;
                if (f.floating) {
                    std::memcpy(data + 4 * i, &x, 4);
                } else {
                    const int32_t v = (int32_t)std::lround(x * 2147483647.0);
                    const uint32_t u = f.bits == 8 ? (uint32_t)(v >> 24) + 128u : (uint32_t)v >> (32 - f.bits);
                    for (int32_t b = 0; b < f.bits / 8; ++b) data[i * f.bits / 8 + b] = (uint8_t)(u >> (8 * b));
                }
            }
            mixer.UploadSample(s.get());
            sounds.push_back(std::move(s));
        }
    }
    std::vector<std::unique_ptr<nSound>> sounds;
};

void MixWithSoftwareMixer(benchmark::State& state, float pitch)
{
    Sounds& sounds = Shared();
    nRecordingAudioDevice* device = new nRecordingAudioDevice();
    nSMixMixer mixer(0, false, device);
    mixer.Open();
    for (auto _ : state) {
        for (int32_t c = 0; c < kMixerChannelCount; ++c) {
            mixer.ChannelSetPitch(c, pitch);
            mixer.ChannelStart(c, sounds.sounds[c].get());
        }
        device->Play(kFrames);
        device->ClearHeard();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kMixerChannelCount);
}

void BM_SoftwareMixer64ChannelsMixedFormats(benchmark::State& state)
{
    nRecordingAudioDevice* device = new nRecordingAudioDevice();
    nSMixMixer mixer(0, false, device);
    mixer.Open();
    MixedSounds sounds(mixer);
    for (auto _ : state) {
        for (int32_t c = 0; c < kMixerChannelCount; ++c) mixer.ChannelStart(c, sounds.sounds[c].get());
        device->Play(kFrames);
        device->ClearHeard();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kMixerChannelCount);
}

void BM_SoftwareMixer64Channels(benchmark::State& state) { MixWithSoftwareMixer(state, 1.0f); }
void BM_SoftwareMixer64ChannelsInterpolated(benchmark::State& state) { MixWithSoftwareMixer(state, 1.3f); }

void BM_SDLMixAudioFormat64Channels(benchmark::State& state)
{
    Sounds& sounds = Shared();
    std::vector<int16_t> out(2 * kFrames);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0);
        for (int32_t c = 0; c < kMixerChannelCount; ++c)
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), sounds.sounds[c]->GetSamples().GetData(),
                               AUDIO_S16SYS, kFrames * 4, SDL_MIX_MAXVOLUME);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kMixerChannelCount);
}

}

BENCHMARK(BM_SoftwareMixer64Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareMixer64ChannelsMixedFormats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDLMixAudioFormat64Channels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareMixer64ChannelsInterpolated)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (argc == 1) {
        args.push_back(repetitions);
        args.push_back(interleave);
        // One core for both mixers: neither gains from another core's cache or clock.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
