// The limits every picture decoder holds declared sizes to (16384 a side, 256 MB decoded), through
// nPicture::LoadContent: for each decoder a table of files declaring sizes at, just over and far
// over each limit, with the one line each gives; and the picture bombs found by fuzzing (a tiny
// run-length TGA declaring 22829 x 8242, a PNG whose IDAT chunk is empty), refused with their
// lines without the memory their sizes would take.
#include "core/nIOFile.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureIOCodec.h"
#include "tests/pictures/nPictureTestFiles.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMemoryPeak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

using Lines = std::vector<std::string>;

namespace {

const int64_t kMostExtraMemory = 50 << 20;

Bytes JpegFixture(const char* name)
{
    const char* root = std::getenv("QZ_TEST_DATA");
    std::ifstream in(std::string(root ? root : ".") + "/jpeg/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of each decoder declaring width x height, with less data than such a picture needs.
struct Decoder
{
    const char* name;
    std::function<Bytes(uint32_t, uint32_t)> file;
    uint32_t bytesPerPixel;  // in the decoder's widest buffer
    uint32_t mostSide;       // its own side limit, where it is below the engine's
    const char* limit;       // how its line names it
};

const char* const kEngineLimit = "at most 16384 a side and 256 MB decoded";

Bytes TgaRuns(uint8_t bits, uint32_t width, uint32_t height)
{
    Bytes b = TgaHeader(10, bits, width, height);
    for (int i = 0; i < 10; ++i) PutBytes(b, {0xFF, 0x7F});  // runs of 128 pixels (of the first byte)
    return b;
}

// h2v2.jpg up to its first scan's header.
Bytes JpegHeaders(uint32_t width, uint32_t height)
{
    const Bytes whole = JpegFixture("h2v2.jpg");
    const size_t sos = FindJpegMarker(whole, 0xDA);
    if (sos + 14 > whole.size()) return Bytes();  // no fixture: refused as not a picture
    return WithJpegSize(Bytes(whole.begin(), whole.begin() + long(sos + 14)), width, height);
}

Bytes PngWithoutData(uint32_t width, uint32_t height, uint8_t depth)
{
    Bytes png = PngHead(width, height, depth);
    PutPngChunk(png, "IEND", {});
    return png;
}

// A PSD of three 8-bit channels, raw, without its pixels.
Bytes PsdWithoutData(uint32_t width, uint32_t height)
{
    Bytes b;
    PutText(b, "8BPS");
    PutBytes(b, {0, 1, 0, 0, 0, 0, 0, 0, 0, 3});  // version 1, reserved, 3 channels
    PutU32BE(b, height);
    PutU32BE(b, width);
    PutBytes(b, {0, 8, 0, 3});  // 8 bits, RGB
    for (int section = 0; section < 3; ++section) PutU32BE(b, 0);
    PutBytes(b, {0, 0});  // raw
    return b;
}

const Decoder kDecoders[] = {
    {"TGA, engine's reader", [](uint32_t w, uint32_t h) { return TgaRuns(32, w, h); }, 4, 16384, kEngineLimit},
    {"TGA, stb_image", [](uint32_t w, uint32_t h) { return TgaRuns(8, w, h); }, 4, 16384, kEngineLimit},  // 8-bit runs: not the engine's
    {"JPEG", JpegHeaders, 4, 8192, "at most 8192 a side for JPEG"},
    {"PNG", [](uint32_t w, uint32_t h) { return PngWithoutData(w, h, 8); }, 4, 16384, kEngineLimit},
    {"PNG, 16 bits", [](uint32_t w, uint32_t h) { return PngWithoutData(w, h, 16); }, 4, 16384, kEngineLimit},  // decoded row by row
    {"BMP", [](uint32_t w, uint32_t h) { return BmpHeader(int32_t(w), int32_t(h), 24, 0); }, 4, 16384, kEngineLimit},
    {"PSD", PsdWithoutData, 4, 16384, kEngineLimit},
};

class PictureLimitsTest : public nMemoryFSTest
{
protected:
    PictureLimitsTest() { RegisterPictureCodecs(false); }

    // Loads the bytes as name: whether it loaded, its lines, and how far memory rose meanwhile.
    bool Load(const char* name, const Bytes& file, Lines& lines, int64_t& growth)
    {
        Put(name, file);
        nLogCapture log;
        bool loaded = false;
        growth = nPeakMemoryGrowth([&] {
            nPicture picture;
            loaded = nPicture::LoadContent(&picture, name);
        });
        lines = log.Lines();
        return loaded;
    }
};

std::string TooLarge(const char* name, uint32_t width, uint32_t height, const char* limit = kEngineLimit)
{
    return "[!] Picture '" + std::string(name) + "' is too large (" + std::to_string(width) + " x " +
           std::to_string(height) + ", " + limit + ").\n";
}

std::string CutShort(const char* name) { return "[!] Picture '" + std::string(name) + "' is cut short.\n"; }

}

TEST_F(PictureLimitsTest, DeclaredSizesAtJustOverAndFarOverEachLimit)
{
    struct Size
    {
        const char* limit;
        const char* where;
        uint32_t width, height;
        bool within;
    };
    std::printf("%-22s %-6s %-10s %-13s %-9s %s\n", "decoder", "limit", "where", "declared", "line", "extra memory");
    for (const Decoder& d : kDecoders) {
        // The most pixels a picture may have at this decoder's bytes a pixel, as a square-ish.
        const uint32_t side = d.bytesPerPixel == 8 ? 4096 : 8192;
        const Size sizes[] = {
            {"side", "at", d.mostSide, 1, true},
            {"side", "just over", d.mostSide + 1, 1, false},
            {"side", "far over", 65535, 65535, false},
            {"bytes", "at", 8192, side, true},
            {"bytes", "just over", 8192, side + 1, false},
            {"bytes", "far over", 16384, 16384, false},
        };
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(d.name) + ", " + s.limit + " " + s.where);
            const Bytes file = d.file(s.width, s.height);
            Lines lines;
            int64_t growth = 0;
            EXPECT_FALSE(Load("big.pic", file, lines, growth));
            // Within the limits the size passes, and the data the file lacks is what refuses it.
            EXPECT_EQ(lines, Lines{s.within ? CutShort("big.pic") : TooLarge("big.pic", s.width, s.height, d.limit)});
            EXPECT_LT(growth, kMostExtraMemory);
            std::printf("%-22s %-6s %-10s %5u x %-5u %-9s %.1f MB\n", d.name, s.limit, s.where, s.width, s.height,
                        s.within ? "cut short" : "too large", double(growth) / (1 << 20));
        }
    }
}

// The bomb as found: 38 bytes of run-length TGA declaring 22829 x 8242 (750 MB), in the form the
// engine's reader leaves to stb_image (8-bit runs) and in one it reads itself (32-bit runs). Four
// of them in a game took 2.96 GB and 38 s.
TEST_F(PictureLimitsTest, ThePictureBombIsRefusedAsTooLargeWithoutItsMemory)
{
    for (uint8_t bits : {8, 32}) {
        SCOPED_TRACE(int(bits));
        const Bytes bomb = TgaRuns(bits, 22829, 8242);
        ASSERT_EQ(bomb.size(), 38u);
        Lines lines;
        int64_t growth = 0;
        EXPECT_FALSE(Load("ball.tga", bomb, lines, growth));
        EXPECT_EQ(lines, Lines{TooLarge("ball.tga", 22829, 8242)});
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, kMostExtraMemory);
    }
}

// A PNG with a critical chunk of a type made of control characters (the library names the type
// in its reason, and a line break ended it): one line, without the unprintable reason.
TEST_F(PictureLimitsTest, AReasonMadeOfTheFilesBytesStaysOnOneLine)
{
    Bytes png = MakePng(1, 1, {0, 1, 2, 3, 255});
    const Bytes odd = {0, 0, 0, 0, '\n', 0, 0, 0, 0, 0, 0, 0};
    png.insert(png.begin() + 33, odd.begin(), odd.end());  // after the signature and IHDR
    Lines lines;
    int64_t growth = 0;
    EXPECT_FALSE(Load("odd.png", png, lines, growth));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[!] 'odd.png' is not a picture.\n");
}

// A 128-byte PNG whose only IDAT chunk is empty: stb_image would copy its no bytes from a null
// pointer. Empty IDAT chunks never reach the library; without any other the picture has no data.
TEST_F(PictureLimitsTest, APngWithAnEmptyIdatIsRefusedAsCutShort)
{
    Bytes png = PngHead(64, 64);
    PutPngChunk(png, "IDAT", {});
    PutPngChunk(png, "tEXt", Bytes(59, 'x'));
    PutPngChunk(png, "IEND", {});
    ASSERT_EQ(png.size(), 128u);
    Lines lines;
    int64_t growth = 0;
    EXPECT_FALSE(Load("label.png", png, lines, growth));
    EXPECT_EQ(lines, Lines{CutShort("label.png")});
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, kMostExtraMemory);

    // An empty IDAT before the real one is dropped, and the picture decodes.
    const Bytes raw = {0, 1, 2, 3, 255};  // one RGBA pixel
    Bytes whole = MakePng(1, 1, raw);
    const Bytes empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
    whole.insert(whole.begin() + 33, empty.begin(), empty.end());  // after the signature and IHDR
    EXPECT_TRUE(Load("two.png", whole, lines, growth));
    EXPECT_EQ(lines, Lines{});
}

// Found by the picture fuzz target: 17 bytes of a run-length TGA header declaring 4096 x 6400,
// which stb_image's test reads as if zeros followed and then decoded pixel by pixel from nothing
// (14 s in the sanitizer build). A header cut short is a file cut short.
TEST_F(PictureLimitsTest, AHeaderCutShortIsRefusedBeforeDecoding)
{
    Bytes header = TgaHeader(10, 32, 4096, 6400);
    header.resize(17);
    Lines lines;
    int64_t growth = 0;
    EXPECT_FALSE(Load("short.tga", header, lines, growth));
    EXPECT_EQ(lines, Lines{CutShort("short.tga")});
    EXPECT_LT(growth, kMostExtraMemory);
}
