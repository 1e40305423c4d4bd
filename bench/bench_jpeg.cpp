// JPEG decoding of photo-sized pictures: the engine's own decoder (through the "Small" codec's
// entry, from the memory cache, to BGRA8) beside stb_image's JPEG decoder (a copy of its own,
// bench/nBenchStbJpeg.cpp) on the same bytes in memory (to four channels). The files are written
// here by stb_image_write from a picture with the detail of a photograph: smooth shading, edges
// and fine noise; quality 85 gives 4:2:0, 95 gives 4:4:4.
//
// Medians of 5 runs pinned to one core at a load average of 4 to 7 on 8 cores (Dec 2026), both
// with smooth chroma upsampling: stb_image's time over ours 1.02x on 4:2:0 and 1.06x on 4:4:4.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/nIO.h"
#include "core/nIOFile.h"
#include "core/nIOMemoryFS.h"
#include "core/nLog.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureIOSmallCodec.h"

#include "bench/nBenchStbJpeg.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

const int kWide = 2048, kHigh = 1536;

std::vector<uint8_t> Photo()
{
    std::vector<uint8_t> rgb(size_t(kWide) * kHigh * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHigh; ++y)
        for (int x = 0; x < kWide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const float u = float(x) / kWide, v = float(y) / kHigh;
            const float grain = float(noise >> 27) - 16.0f;
            float r = 120 + 90 * std::sin(9 * u + 2 * v) + grain;
            float g = 100 + 80 * std::cos(7 * v - 3 * u) + grain;
            float b = 90 + 60 * std::sin(13 * u * v) + grain;
            if (((x / 97) + (y / 61)) % 5 == 0) r = 240 - r * 0.5f;  // hard-edged patches
            uint8_t* p = &rgb[(size_t(y) * kWide + x) * 3];
            p[0] = uint8_t(std::fmin(std::fmax(r, 0), 255));
            p[1] = uint8_t(std::fmin(std::fmax(g, 0), 255));
            p[2] = uint8_t(std::fmin(std::fmax(b, 0), 255));
        }
    return rgb;
}

struct JpegFile
{
    const char* name;
    int quality;
    std::vector<uint8_t> bytes;
};

void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

JpegFile& File(int index)
{
    static JpegFile files[2] = {{"photo420.jpg", 85, {}}, {"photo444.jpg", 95, {}}};
    static bool made = [] {
        g_log->SetMask(0);
        const std::vector<uint8_t> rgb = Photo();
        for (JpegFile& f : files) {
            stbi_write_jpg_to_func(Append, &f.bytes, kWide, kHigh, 3, rgb.data(), f.quality);
            nIOHandle* h = nIO::GetMemoryFS()->Open(f.name, false, true, false);
            nIO::GetMemoryFS()->Write(h, f.bytes.data(), int32_t(f.bytes.size()));
            nIO::GetMemoryFS()->Close(h);
        }
        return true;
    }();
    (void)made;
    return files[index];
}

void Label(benchmark::State& state, const JpegFile& f)
{
    state.SetLabel(std::string(f.name) + ", " + std::to_string(kWide) + "x" + std::to_string(kHigh) + ", " +
                   std::to_string(f.bytes.size() / 1024) + " KB");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWide * kHigh * 4);
}

void BM_JpegOurs(benchmark::State& state)
{
    const JpegFile& f = File(int(state.range(0)));
    for (auto _ : state) {
        nIOFile file;
        file.Open(f.name, true, false, false);
        nPictureDecoding out;
        if (DecodeSmallJPEG(file, out) != nPictureVerdict::Decoded) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(out.pixels);
        nPictureFreePixels(out.pixels);
    }
    Label(state, f);
}
BENCHMARK(BM_JpegOurs)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_JpegStb(benchmark::State& state)
{
    const JpegFile& f = File(int(state.range(0)));
    for (auto _ : state) {
        int w, h;
        uint8_t* pixels = BenchStbDecodeJpeg(f.bytes.data(), f.bytes.size(), &w, &h);
        if (!pixels) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(pixels);
        BenchStbFree(pixels);
    }
    Label(state, f);
}
BENCHMARK(BM_JpegStb)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}
