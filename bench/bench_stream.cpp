// Ogg Vorbis decoding through a stream (the push-API demuxer writing 16-bit stereo to an audio
// output) beside stb_vorbis's own pull decode of the same file to 16-bit stereo, in the same run.
// The file is the stream tests' 100 s stereo one, read from memory by both. Target: the stream at
// most 1.2x the time of the pull decode.
//
// Going back to the start (a loop, a seek near it) and decoding up to the first samples, beside
// the pull decoder's seek to the start, which keeps its set-up. Target: the demuxer's restart at
// most 1.5x the pull decoder's (reading the headers again took about 8x).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "audio/mivox/mvx_AudioOutput.h"
#include "audio/mivox/mvx_OVDemuxer.h"
#include "audio/mivox/mvx_Stream.h"
#include "core/nIO.h"
#include "core/nIOFile.h"
#include "core/nIOMemoryFS.h"
#include "core/nLog.h"

namespace {

const std::vector<uint8_t>& File()
{
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(QZ_STREAM_FILE, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Counts what it is given and is drained as a mixer would, so decoding never pauses.
class CountingOutput : public mvx_AudioOutput
{
public:
    void WritePCM(const uint8_t* data, int32_t bytes, int32_t) override
    {
        benchmark::DoNotOptimize(data[bytes - 1]);
        total += bytes;
    }
    bool IsBufferHalfFull() override { return false; }
    int64_t total = 0;
};

class QuietLog : public nLog
{
protected:
    void Write(const char*, size_t) override {}
};

void StoreFile()
{
    static QuietLog quiet;
    g_log = &quiet;
    nIOMemoryFS* memory = nIO::GetMemoryFS();
    nIOHandle* h = memory->Open("bench.ogg", false, true, false);
    memory->Write(h, File().data(), (int32_t)File().size());
    memory->Close(h);
}

void BM_StreamDecode(benchmark::State& state)
{
    StoreFile();
    for (auto _ : state) {
        CountingOutput out;
        mvx_Stream stream(0, &out);
        if (!stream.Open("bench.ogg", false)) state.SkipWithError("no stream");
        benchmark::DoNotOptimize(out.total);
        state.counters["bytes"] = (double)out.total;
    }
}

void BM_StbPullDecode(benchmark::State& state)
{
    std::vector<short> buffer(4096 * 2);
    for (auto _ : state) {
        int error = 0;
        stb_vorbis* v = stb_vorbis_open_memory(File().data(), (int)File().size(), &error, 0);
        if (!v) state.SkipWithError("no file");
        int64_t total = 0;
        for (int n; (n = stb_vorbis_get_samples_short_interleaved(v, 2, buffer.data(), (int)buffer.size())) > 0;) {
            benchmark::DoNotOptimize(buffer[n * 2 - 1]);
            total += n * 4;
        }
        stb_vorbis_close(v);
        state.counters["bytes"] = (double)total;
    }
}

void BM_DemuxerRestart(benchmark::State& state)
{
    StoreFile();
    nIOFile file;
    if (!file.Open("bench.ogg", true, false, false)) return state.SkipWithError("no file");
    CountingOutput out;
    mvx_Stream stream(0, &out);
    mvx_OVDemuxer demuxer(&file);
    if (!demuxer.Open(&stream) || !demuxer.Setup(&stream, false)) return state.SkipWithError("no stream");
    for (auto _ : state) {
        demuxer.Seek(&stream, 0);
        const int64_t before = out.total;
        while (out.total == before && !demuxer.Demux(&stream)) {}
    }
}

void BM_StbPullRestart(benchmark::State& state)
{
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(File().data(), (int)File().size(), &error, 0);
    if (!v) return state.SkipWithError("no file");
    for (auto _ : state) {
        stb_vorbis_seek_start(v);
        float** pcm = 0;
        while (stb_vorbis_get_frame_float(v, 0, &pcm) == 0) {}
        benchmark::DoNotOptimize(pcm);
    }
    stb_vorbis_close(v);
}

}

BENCHMARK(BM_StreamDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbPullDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemuxerRestart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbPullRestart)->Unit(benchmark::kMicrosecond);
