// PNG and HDR files decoded row by row into the result (nPictureRows.h), through
// nPicture::LoadContent: a table of small files of every PNG colour type, bit depth, filter and
// interlacing, with transparent colours and data split over chunks, and of flat and run-length
// HDR files, each decoded as the stb_image library decodes it (built into this test as the
// reference); files damaged or cut short give their lines; and large pictures decode within
// their result and a small working set.
#include "core/nIOFile.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureIOCodec.h"
#include "tests/pictures/nPictureTestFiles.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMemoryPeak.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using Lines = std::vector<std::string>;

namespace {

// A PNG of the size, depth and colour type whose samples come from sample(x, y, channel) (in
// the depth's range), each row filtered with the filter of its index (0 to 4, in turn), the
// data deflated and split over IDAT chunks of at most chunkBytes; interlaced (Adam7) or not.
// Chunks placed before the data (PLTE, tRNS) come as given.
struct PngSpec
{
    const char* name;
    uint32_t width, height;
    uint8_t depth, colour;
    bool interlaced;
    size_t chunkBytes;
    Bytes palette, transparency;
};

uint32_t ChannelsOf(uint8_t colour) { return colour == 2 ? 3 : colour == 4 ? 2
                                                           : colour == 6   ? 4
                                                                           : 1; }

uint32_t SampleAt(const PngSpec& s, uint32_t x, uint32_t y, uint32_t c)
{
    const uint32_t most = (1u << s.depth) - 1;
    if (s.colour == 3) return (x * 7 + y * 3) % (s.palette.size() / 3) & most;
    return (x * 2654435761u + y * 40503u + c * 977u + ((x * y) >> 1)) % (most + 1);
}

void Filter(uint8_t type, const Bytes& row, const Bytes& above, size_t step, Bytes& out)
{
    out.push_back(type);
    for (size_t i = 0; i < row.size(); ++i) {
        const int left = i >= step ? row[i - step] : 0, up = above[i], corner = i >= step ? above[i - step] : 0;
        int predicted = 0;
        switch (type) {
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: {
                const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up
                                                                   : corner;
                break;
            }
            default: break;
        }
        out.push_back(uint8_t(row[i] - predicted));
    }
}

Bytes RawRows(const PngSpec& s)
{
    struct Pass
    {
        uint32_t x0, y0, dx, dy;
    };
    const Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const Pass whole = {0, 0, 1, 1};
    const uint32_t channels = ChannelsOf(s.colour), bits = channels * s.depth;
    const size_t step = bits >= 8 ? bits / 8 : 1;
    Bytes raw;
    uint32_t rowIndex = 0;
    for (int p = 0; p < (s.interlaced ? 7 : 1); ++p) {
        const Pass& pass = s.interlaced ? adam7[p] : whole;
        if (pass.x0 >= s.width || pass.y0 >= s.height) continue;
        const uint32_t pw = (s.width - pass.x0 + pass.dx - 1) / pass.dx, ph = (s.height - pass.y0 + pass.dy - 1) / pass.dy;
        const size_t rowBytes = (size_t(pw) * bits + 7) / 8;
        Bytes above(rowBytes, 0);
        for (uint32_t r = 0; r < ph; ++r, ++rowIndex) {
            Bytes row(rowBytes, 0);
            for (uint32_t i = 0; i < pw; ++i)
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t v = SampleAt(s, pass.x0 + i * pass.dx, pass.y0 + r * pass.dy, c);
                    const size_t sample = size_t(i) * channels + c;
                    if (s.depth == 16) {
                        row[2 * sample] = uint8_t(v >> 8);
                        row[2 * sample + 1] = uint8_t(v);
                    } else if (s.depth == 8) {
                        row[sample] = uint8_t(v);
                    } else {
                        const size_t bit = sample * s.depth;
                        row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                    }
                }
            Filter(uint8_t(rowIndex % 5), row, above, step, raw);
            above = row;
        }
    }
    return raw;
}

Bytes BuildPng(const PngSpec& s)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes ihdr;
    PutU32BE(ihdr, s.width);
    PutU32BE(ihdr, s.height);
    PutBytes(ihdr, {s.depth, s.colour, 0, 0, uint8_t(s.interlaced ? 1 : 0)});
    PutPngChunk(png, "IHDR", ihdr);
    PutPngChunk(png, "tEXt", {'a', 0, 'b'});
    if (!s.palette.empty()) PutPngChunk(png, "PLTE", s.palette);
    if (!s.transparency.empty()) PutPngChunk(png, "tRNS", s.transparency);
    const Bytes raw = RawRows(s);
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    for (size_t at = 0; at < packed.size(); at += s.chunkBytes)
        PutPngChunk(png, "IDAT", Bytes(packed.begin() + long(at), packed.begin() + long(std::min(packed.size(), at + s.chunkBytes))));
    PutPngChunk(png, "IEND", {});
    return png;
}

Bytes Palette(int entries)
{
    Bytes p;
    for (int i = 0; i < entries; ++i) PutBytes(p, {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5 + 3)});
    return p;
}

// The reference: the library's RGBA as BGRA.
Bytes Reference(const Bytes& file, int& width, int& height)
{
    int components = 0;
    uint8_t* rgba = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &components, 4);
    if (!rgba) return Bytes();
    Bytes bgra(rgba, rgba + size_t(width) * height * 4);
    stbi_image_free(rgba);
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

class PictureRowsTest : public nMemoryFSTest
{
protected:
    PictureRowsTest() { RegisterPictureCodecs(false); }

    void ExpectAsReference(const char* name, const Bytes& file)
    {
        int width = 0, height = 0;
        const Bytes expected = Reference(file, width, height);
        ASSERT_FALSE(expected.empty()) << name << ": the reference refuses it";
        Put(name, file);
        nLogCapture log;
        nPicture picture;
        ASSERT_TRUE(nPicture::LoadContent(&picture, name)) << name;
        EXPECT_EQ(log.Lines(), Lines{}) << name;
        EXPECT_EQ(picture.GetFormat(), PixelFormatBGRA8) << name;
        EXPECT_EQ(picture.GetWidth(), uint32_t(width)) << name;
        EXPECT_EQ(picture.GetHeight(), uint32_t(height)) << name;
        EXPECT_TRUE(Bytes(picture.GetPixels(), picture.GetPixels() + picture.GetByteSize()) == expected) << name;
    }

    Lines Refused(const char* name, const Bytes& file)
    {
        Put(name, file);
        nLogCapture log;
        nPicture picture;
        EXPECT_FALSE(nPicture::LoadContent(&picture, name)) << name;
        EXPECT_EQ(picture.GetPixels(), nullptr);
        return log.Lines();
    }
};

const Bytes kKeyGrey8 = {0, 5};
const Bytes kKeyGrey16 = {0x12, 0x34};
const Bytes kKeyRgb8 = {0, 3, 0, 7, 0, 11};

const PngSpec kPngs[] = {
    {"rgba8.png", 13, 9, 8, 6, false, 1 << 20, {}, {}},
    {"rgba8_split.png", 13, 9, 8, 6, false, 7, {}, {}},
    {"rgba16.png", 7, 6, 16, 6, false, 1 << 20, {}, {}},
    {"rgb8.png", 11, 5, 8, 2, false, 1 << 20, {}, {}},
    {"rgb16.png", 5, 5, 16, 2, false, 1 << 20, {}, {}},
    {"grey1.png", 19, 7, 1, 0, false, 1 << 20, {}, {}},
    {"grey2.png", 17, 5, 2, 0, false, 1 << 20, {}, {}},
    {"grey4.png", 9, 5, 4, 0, false, 1 << 20, {}, {}},
    {"grey8.png", 9, 5, 8, 0, false, 1 << 20, {}, {}},
    {"grey16.png", 9, 5, 16, 0, false, 1 << 20, {}, {}},
    {"grey_alpha8.png", 6, 6, 8, 4, false, 1 << 20, {}, {}},
    {"grey_alpha16.png", 6, 6, 16, 4, false, 1 << 20, {}, {}},
    {"palette1.png", 21, 3, 1, 3, false, 1 << 20, Palette(2), {}},
    {"palette2.png", 21, 3, 2, 3, false, 1 << 20, Palette(3), {}},
    {"palette4.png", 21, 3, 4, 3, false, 1 << 20, Palette(16), {}},
    {"palette8.png", 21, 3, 8, 3, false, 1 << 20, Palette(200), {10, 20, 30, 200}},
    {"grey8_key.png", 30, 30, 8, 0, false, 1 << 20, {}, kKeyGrey8},
    {"grey16_key.png", 30, 30, 16, 0, false, 1 << 20, {}, kKeyGrey16},
    {"rgb8_key.png", 40, 40, 8, 2, false, 1 << 20, {}, kKeyRgb8},
    {"interlaced_rgba8.png", 13, 11, 8, 6, true, 1 << 20, {}, {}},
    {"interlaced_grey1.png", 17, 9, 1, 0, true, 5, {}, {}},
    {"interlaced_palette4.png", 3, 2, 4, 3, true, 1 << 20, Palette(16), {0, 128}},
    {"interlaced_rgb16.png", 9, 10, 16, 2, true, 1 << 20, {}, {}},
    {"interlaced_tiny.png", 1, 1, 8, 6, true, 1 << 20, {}, {}},
};

// An HDR file of width x height: the given header lines, then each row run-length (runs and
// literal stretches in turn) or flat.
Bytes BuildHdr(uint32_t width, uint32_t height, bool runLength, const char* head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n")
{
    Bytes b;
    PutText(b, head);
    PutText(b, ("-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n").c_str());
    auto value = [](uint32_t x, uint32_t y, uint32_t k) -> uint8_t {
        if (k == 3) return uint8_t((x / 3 + y) % 5 == 0 ? 0 : 120 + (x + y) % 20);  // some exponents 0
        return uint8_t((x / 2) * 31 + y * 17 + k * 71);
    };
    for (uint32_t y = 0; y < height; ++y) {
        if (!runLength) {
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t k = 0; k < 4; ++k) b.push_back(value(x, y, k));
            continue;
        }
        PutBytes(b, {2, 2, uint8_t(width >> 8), uint8_t(width)});
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t x = 0; x < width;) {
                const uint32_t n = std::min<uint32_t>(width - x, 3 + (x % 4));
                if ((x / 3) % 2) {  // a run of the first value
                    PutBytes(b, {uint8_t(128 + n), value(x, y, k)});
                } else {
                    b.push_back(uint8_t(n));
                    for (uint32_t i = 0; i < n; ++i) b.push_back(value(x + i, y, k));
                }
                x += n;
            }
    }
    return b;
}

}

TEST_F(PictureRowsTest, PngOfEveryKindDecodesAsTheReference)
{
    for (const PngSpec& s : kPngs) ExpectAsReference(s.name, BuildPng(s));
}

TEST_F(PictureRowsTest, HdrFlatAndRunLengthDecodesAsTheReference)
{
    ExpectAsReference("runs.hdr", BuildHdr(37, 6, true));
    ExpectAsReference("flat.hdr", BuildHdr(5, 4, false));        // narrower than 8: flat
    ExpectAsReference("flat_wide.hdr", BuildHdr(20, 3, false));  // flat where runs could be
    ExpectAsReference("rgbe.hdr", BuildHdr(9, 2, true, "#?RGBE\n# a comment\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1\n\n"));
}

TEST_F(PictureRowsTest, DamagedOrCutFilesGiveTheirLines)
{
    const PngSpec rgba = kPngs[0];
    Bytes cut = BuildPng(rgba);
    cut.resize(cut.size() - 30);
    EXPECT_EQ(Refused("cut.png", cut), Lines{"[!] Picture 'cut.png' is cut short.\n"});

    // Too few rows in the data: cut short too.
    Bytes rows = RawRows(rgba);
    rows.resize(rows.size() / 2);
    EXPECT_EQ(Refused("few.png", MakePng(rgba.width, rgba.height, rows)), Lines{"[!] Picture 'few.png' is cut short.\n"});

    Bytes badFilter = RawRows(rgba);
    badFilter[0] = 9;
    EXPECT_EQ(Refused("filter.png", MakePng(rgba.width, rgba.height, badFilter)),
              Lines{"[!] 'filter.png' is not a picture the player reads (invalid filter).\n"});

    Bytes damaged = MakePng(4, 4, Bytes(4 * 17, 0));
    damaged[8 + 25 + 8] ^= 0xff;  // the zlib header inside IDAT
    EXPECT_EQ(Refused("damaged.png", damaged), Lines{"[!] 'damaged.png' is not a picture the player reads (damaged compressed data).\n"});

    Bytes critical = PngHead(2, 2);
    PutPngChunk(critical, "ABCD", {});
    EXPECT_EQ(Refused("critical.png", critical),
              Lines{"[!] 'critical.png' is not a picture the player reads (an unknown critical chunk 'ABCD').\n"});

    Bytes hdr = BuildHdr(37, 6, true);
    hdr.resize(hdr.size() - 40);
    EXPECT_EQ(Refused("cut.hdr", hdr), Lines{"[!] Picture 'cut.hdr' is cut short.\n"});
    Bytes layout;
    PutText(layout, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 4 +X 4\n");
    PutBytes(layout, Bytes(64, 1));
    EXPECT_EQ(Refused("layout.hdr", layout),
              Lines{"[!] 'layout.hdr' is not a picture the player reads (unsupported HDR data layout).\n"});

    // The common case beside them: the whole files decode.
    ExpectAsReference("whole.png", BuildPng(rgba));
}

// A 2048 x 2048 RGBA PNG and HDR (16 MB decoded each): the decoder holds the result and a few
// rows, where the library held the whole inflated data (16 MB more) or the picture as floats
// (64 MB more) beside it.
TEST_F(PictureRowsTest, LargePicturesTakeTheirResultAndFewRows)
{
    // Blocks of a megabyte and more come from the system and go back to it when freed, so that
    // what an earlier block left resident does not hide a later one.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const uint32_t side = 2048;
    Bytes raw;
    for (uint32_t y = 0; y < side; ++y) {
        raw.push_back(y ? 2 : 0);
        for (uint32_t x = 0; x < side; ++x) PutBytes(raw, {uint8_t(x), uint8_t(x >> 4), 7, 255});
    }
    const Bytes png = MakePng(side, side, raw);
    Bytes().swap(raw);
    Put("large.png", png);
    const Bytes hdr = BuildHdr(2048, 2048, true);
    Put("large.hdr", hdr);

    struct Case
    {
        const char* name;
        size_t result;
        uint8_t firstBlue;
    } cases[] = {{"large.png", size_t(side) * side * 4, 7}, {"large.hdr", size_t(2048) * 2048 * 4, 0}};
    for (const Case& c : cases) {
        bool loaded = false;
        uint32_t width = 0;
        const int64_t growth = nPeakMemoryGrowth([&] {
            nPicture picture;
            loaded = nPicture::LoadContent(&picture, c.name);
            width = picture.GetWidth();
        });
        EXPECT_TRUE(loaded) << c.name;
        EXPECT_GT(width, 0u) << c.name;
        if (growth < 0) continue;  // no /proc to measure with
        EXPECT_LT(growth, int64_t(c.result) + (8 << 20)) << c.name;  // room for a sanitizer's shadow
    }
}

// A limit on the result (what a total leaves): each decoder refuses a picture past it before
// decoding, without a line, and gives its size; at the limit the picture loads.
TEST_F(PictureRowsTest, APicturePastTheLimitIsRefusedBeforeDecoding)
{
    Bytes tga = TgaHeader(2, 32, 6, 5);
    PutBytes(tga, Bytes(6 * 5 * 4, 0x40));
    Bytes bmp = BmpHeader(6, 5, 24, 100);
    PutBytes(bmp, Bytes(5 * 20, 0x80));
    struct Case
    {
        const char* name;
        Bytes file;
        uint32_t width, height;
    } cases[] = {
        {"limit.tga", tga, 6, 5},
        {"limit.png", BuildPng(kPngs[0]), 13, 9},
        {"limit.hdr", BuildHdr(37, 6, true), 37, 6},
        {"limit.bmp", bmp, 6, 5},
    };
    for (const Case& c : cases) {
        Put(c.name, c.file);
        for (const bool within : {false, true}) {
            nLogCapture log;
            nPicture picture;
            nPictureLoadLimit limit;
            limit.mostBytes = uint64_t(c.width) * c.height * 4 - (within ? 0 : 1);
            bool refused = false;
            EXPECT_EQ(nPicture::LoadContent(&picture, c.name, &refused, &limit), within) << c.name;
            EXPECT_EQ(refused, !within) << c.name;
            EXPECT_EQ(limit.overTotal, !within) << c.name;
            EXPECT_EQ(log.Lines(), Lines{}) << c.name;
            if (!within) {
                EXPECT_EQ(picture.GetPixels(), nullptr) << c.name;
                EXPECT_EQ(limit.width, c.width) << c.name;
                EXPECT_EQ(limit.height, c.height) << c.name;
            } else {
                EXPECT_EQ(picture.GetWidth(), c.width) << c.name;
            }
        }
    }
}
