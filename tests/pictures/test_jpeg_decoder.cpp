// The engine's own JPEG decoder against files written by libjpeg-turbo's cjpeg and by libjpeg
// (tests/pictures/jpeg, made by make_fixtures.py there): pixels within 3 levels of libjpeg-turbo's
// own decode of each file (djpeg, smooth upsampling) for every colour space and sampling, the
// statuses of the streams it refuses (bytes of good files patched), streams cut short, which are
// refused, and damaged ones, which must never read outside their bytes.
#include "core/nIOFile.h"
#include "pictures/nJPEGDecoder.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureIOCodec.h"
#include "pictures/nPictureIOSmallCodec.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMemoryFSTest.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

using Lines = std::vector<std::string>;

namespace {

Bytes Fixture(const std::string& name)
{
    const char* root = std::getenv("QZ_TEST_DATA");
    std::ifstream in(std::string(root ? root : ".") + "/jpeg/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A stream over bytes in memory that hands out at most `chunk` bytes a read.
class MemoryStream : public jpeg_decoder_stream
{
public:
    MemoryStream(const Bytes& bytes, int chunk = 1 << 30) : m_bytes(bytes), m_chunk(chunk) {}
    int Read(uint8_t* buffer, int size, bool* endOfStream) override
    {
        const int n = std::min<int>({size, m_chunk, int(m_bytes.size() - m_pos)});
        std::copy_n(m_bytes.begin() + m_pos, n, buffer);
        m_pos += size_t(n);
        if (m_pos == m_bytes.size()) *endOfStream = true;
        return n;
    }
    void Attach() override { ++attached; }
    void Detach() override { ++detached; }

    int attached = 0, detached = 0;

private:
    const Bytes& m_bytes;
    int m_chunk;
    size_t m_pos = 0;
};

struct Decoded
{
    int status = 0;  // constructor's, then begin's, then the rows' when they stop early
    jpeg_colour_space space = JPEG_GREY;
    bool progressive = false;
    uint32_t width = 0, height = 0;
    int bytesPerPixel = 0;
    Bytes pixels;  // rows as decode hands them out (grey or RGB + 255)
    int rows = 0;
};

Decoded Decode(const Bytes& file, int chunk = 1 << 30)
{
    Decoded d;
    MemoryStream stream(file, chunk);
    jpeg_decoder decoder(&stream);
    d.status = decoder.GetStatus();
    if (d.status) return d;
    if (decoder.begin() != 0) {
        d.status = decoder.GetStatus();
        return d;
    }
    d.width = decoder.GetWidth();
    d.height = decoder.GetHeight();
    d.bytesPerPixel = decoder.GetBytesPerPixel();
    d.space = decoder.GetColourSpace();
    d.progressive = decoder.IsProgressive();
    const uint8_t* row = nullptr;
    uint32_t bytes = 0;
    int result;
    while ((result = decoder.decode(&row, &bytes)) == 0) {
        EXPECT_EQ(bytes, d.width * uint32_t(d.bytesPerPixel));
        d.pixels.insert(d.pixels.end(), row, row + bytes);
        ++d.rows;
    }
    if (result != 1) d.status = decoder.GetStatus();
    return d;
}

struct FixtureCase
{
    const char* name;
    uint32_t width, height;
    jpeg_colour_space space;
    const char* sampling;  // of the components, as cjpeg's -sample names them
};

const FixtureCase kFixtures[] = {
    {"h1v1.jpg", 61, 43, JPEG_YCBCR, "1x1,1x1,1x1"},
    {"h2v1.jpg", 61, 43, JPEG_YCBCR, "2x1,1x1,1x1"},
    {"h1v2.jpg", 61, 43, JPEG_YCBCR, "1x2,1x1,1x1"},
    {"h2v2.jpg", 61, 43, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"h4v1.jpg", 32, 16, JPEG_YCBCR, "4x1,1x1,1x1"},
    {"h4v2.jpg", 61, 43, JPEG_YCBCR, "4x2,1x1,1x1"},
    {"h2v2_chroma_h1v2.jpg", 61, 43, JPEG_YCBCR, "2x2,1x2,1x2"},
    {"narrow_h2v2_3x7.jpg", 3, 7, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"narrow_h2v1_4x3.jpg", 4, 3, JPEG_YCBCR, "2x1,1x1,1x1"},
    {"h2v2_q100.jpg", 40, 24, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"h2v2_optimized.jpg", 61, 43, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"h2v2_restart1.jpg", 61, 43, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"h1v1_restart7.jpg", 61, 43, JPEG_YCBCR, "1x1,1x1,1x1"},
    {"progressive_h2v2.jpg", 61, 43, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"progressive_h1v1.jpg", 61, 43, JPEG_YCBCR, "1x1,1x1,1x1"},
    {"progressive_h2v1_restart2.jpg", 61, 43, JPEG_YCBCR, "2x1,1x1,1x1"},
    {"one_pixel.jpg", 1, 1, JPEG_YCBCR, "2x2,1x1,1x1"},
    {"odd_17x9.jpg", 17, 9, JPEG_YCBCR, "2x1,1x1,1x1"},
    {"wide_203x5.jpg", 203, 5, JPEG_YCBCR, "1x2,1x1,1x1"},
    {"grey.jpg", 61, 43, JPEG_GREY, "1x1"},
    {"grey_restart3.jpg", 61, 43, JPEG_GREY, "1x1"},
    {"progressive_grey.jpg", 61, 43, JPEG_GREY, "1x1"},
    {"rgb.jpg", 61, 43, JPEG_RGB, "1x1,1x1,1x1"},
    {"rgb_h2v2.jpg", 61, 43, JPEG_RGB, "2x2,1x1,1x1"},
    {"progressive_rgb.jpg", 61, 43, JPEG_RGB, "1x1,1x1,1x1"},
    {"cmyk.jpg", 61, 43, JPEG_CMYK, "1x1,1x1,1x1,1x1"},
    {"cmyk_h2v2.jpg", 61, 43, JPEG_CMYK, "2x2,1x1,1x1,2x2"},
    {"progressive_cmyk.jpg", 17, 9, JPEG_CMYK, "1x1,1x1,1x1,1x1"},
    {"ycck.jpg", 61, 43, JPEG_YCCK, "2x2,1x1,1x1,2x2"},
    {"ycck_h1v1.jpg", 61, 43, JPEG_YCCK, "1x1,1x1,1x1,1x1"},
    {"progressive_ycck.jpg", 61, 43, JPEG_YCCK, "2x2,1x1,1x1,2x2"},
};

const char* SpaceName(jpeg_colour_space space)
{
    static const char* const kNames[] = {"grey", "YCbCr", "RGB", "CMYK", "YCCK"};
    return kNames[space];
}

// libjpeg-turbo's decode of the same file (djpeg with its defaults), kept beside it: the pixels of
// a PGM as grey bytes, or of a PPM as red, green, blue, 255.
Bytes Reference(const std::string& jpegName, bool grey)
{
    const Bytes pnm = Fixture(jpegName.substr(0, jpegName.size() - 4) + (grey ? ".pgm" : ".ppm"));
    size_t pos = 0;
    for (int newlines = 0; pos < pnm.size() && newlines < 3; ++pos)
        if (pnm[pos] == '\n') ++newlines;
    if (grey) return Bytes(pnm.begin() + long(pos), pnm.end());
    Bytes rgba;
    for (; pos + 2 < pnm.size(); pos += 3) rgba.insert(rgba.end(), {pnm[pos], pnm[pos + 1], pnm[pos + 2], 255});
    return rgba;
}

int WorstDifference(const Bytes& a, const Bytes& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// The offset of the first marker FF <code>, or the file's size.
size_t FindMarker(const Bytes& file, uint8_t code)
{
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    return file.size();
}

}

// The table of colour spaces and samplings: each file's pixels against libjpeg-turbo's decode.
TEST(JpegDecoder, EveryColourSpaceAndSamplingIsWithinThreeLevelsOfLibjpeg)
{
    std::printf("%-32s %-6s %-16s %-11s %s\n", "file", "space", "sampling", "progressive", "max difference");
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const Bytes file = Fixture(c.name);
        ASSERT_FALSE(file.empty());
        const Decoded whole = Decode(file);
        ASSERT_EQ(whole.status, 0);
        EXPECT_EQ(whole.width, c.width);
        EXPECT_EQ(whole.height, c.height);
        EXPECT_EQ(whole.space, c.space);
        EXPECT_EQ(whole.bytesPerPixel, c.space == JPEG_GREY ? 1 : 4);
        EXPECT_EQ(whole.rows, int(c.height));
        EXPECT_EQ(Decode(file, 7).pixels, whole.pixels);  // refills in the middle of everything

        const Bytes reference = Reference(c.name, c.space == JPEG_GREY);
        ASSERT_EQ(reference.size(), whole.pixels.size());
        const int worst = WorstDifference(reference, whole.pixels);
        EXPECT_LE(worst, 3);
        std::printf("%-32s %-6s %-16s %-11s %d\n", c.name, SpaceName(c.space), c.sampling,
                    whole.progressive ? "yes" : "no", worst);
    }
}

TEST(JpegDecoder, ProgressiveAndBaselineFilesOfOnePictureDecodeAlike)
{
    const Decoded baseline = Decode(Fixture("h2v2.jpg"));
    const Decoded progressive = Decode(Fixture("progressive_h2v2.jpg"));
    ASSERT_EQ(baseline.pixels.size(), progressive.pixels.size());
    EXPECT_LE(WorstDifference(baseline.pixels, progressive.pixels), 2);
    EXPECT_EQ(Decode(Fixture("h2v2_restart1.jpg")).pixels, baseline.pixels);
    EXPECT_EQ(Decode(Fixture("h2v2_optimized.jpg")).pixels, baseline.pixels);
}

TEST(JpegDecoder, RefusedStreamsGiveTheirStatus)
{
    const Bytes base = Fixture("h2v2.jpg");
    const size_t sof = FindMarker(base, 0xC0), dht = FindMarker(base, 0xC4), dqt = FindMarker(base, 0xDB);
    const size_t sos = FindMarker(base, 0xDA);
    ASSERT_LT(sos, base.size());

    auto patched = [&](std::function<void(Bytes&)> change) { Bytes b = base; change(b); return b; };
    auto insertSegment = [&](size_t at, Bytes segment) {
        Bytes b = base;
        b.insert(b.begin() + long(at), segment.begin(), segment.end());
        return b;
    };
    // DHT counts moved so that three codes claim length 1: more codes than the length holds.
    Bytes oversubscribed = base;
    {
        uint8_t* counts = &oversubscribed[dht + 5];
        int moved = 3 - counts[0];
        counts[0] = 3;
        for (int i = 15; i > 0 && moved > 0; --i) {
            const int take = std::min<int>(counts[i], moved);
            counts[i] = uint8_t(counts[i] - take);
            moved -= take;
        }
    }
    Bytes twoComponents = {0xFF, 0xD8, 0xFF, 0xC2, 0, 14, 8, 0, 8, 0, 8, 2};
    for (uint8_t id = 1; id <= 2; ++id) twoComponents.insert(twoComponents.end(), {id, 0x11, 0});
    twoComponents.insert(twoComponents.end(), {0xFF, 0xD9});

    struct Case
    {
        const char* what;
        Bytes file;
        int status;
    };
    const Case cases[] = {
        {"lossless frame", patched([&](Bytes& b) { b[sof + 1] = 0xC3; }), JPEG_UNSUPPORTED_MARKER},
        {"arithmetic frame", patched([&](Bytes& b) { b[sof + 1] = 0xC9; }), JPEG_NO_ARITHMETIC_SUPPORT},
        {"arithmetic file", Fixture("arithmetic.jpg"), JPEG_NO_ARITHMETIC_SUPPORT},
        {"12-bit samples", patched([&](Bytes& b) { b[sof + 4] = 12; }), JPEG_BAD_PRECISION},
        {"height 0", patched([&](Bytes& b) { b[sof + 5] = 0; b[sof + 6] = 0; }), JPEG_BAD_HEIGHT},
        {"width 8193", patched([&](Bytes& b) { b[sof + 7] = 0x20; b[sof + 8] = 0x01; }), JPEG_BAD_WIDTH},
        {"frame length", patched([&](Bytes& b) { b[sof + 3] += 1; }), JPEG_BAD_SOF_LENGTH},
        {"five components", patched([&](Bytes& b) { b[sof + 9] = 5; }), JPEG_TOO_MANY_COMPONENTS},
        {"frame quantisation table 4", patched([&](Bytes& b) { b[sof + 12] = 4; }), JPEG_BAD_DQT_TABLE},
        {"DQT index 4", patched([&](Bytes& b) { b[dqt + 4] = 4; }), JPEG_BAD_DQT_TABLE},
        {"DQT too short", patched([&](Bytes& b) { b[dqt + 3] = 40; }), JPEG_BAD_DQT_LENGTH},
        {"DHT index past the AC tables", patched([&](Bytes& b) { b[dht + 4] = 0x14; }), JPEG_BAD_DHT_INDEX},
        {"DHT length 1", patched([&](Bytes& b) { b[dht + 2] = 0; b[dht + 3] = 1; }), JPEG_BAD_DHT_MARKER},
        {"DHT over-subscribed", oversubscribed, JPEG_BAD_DHT_COUNTS},
        {"DRI length 5", insertSegment(sof, {0xFF, 0xDD, 0, 5, 0, 1, 0}), JPEG_BAD_DRI_LENGTH},
        {"segment length 1", insertSegment(2, {0xFF, 0xE1, 0, 1}), JPEG_BAD_VARIABLE_MARKER},
        {"restart marker among headers", insertSegment(2, {0xFF, 0xD3}), JPEG_UNEXPECTED_MARKER},
        {"no image start", Bytes(600, 0x20), JPEG_NOT_JPEG},
        {"luma 3 across beside chroma 2", patched([&](Bytes& b) { b[sof + 11] = 0x31; b[sof + 14] = 0x21; }), JPEG_UNSUPPORTED_SAMP_FACTORS},
        {"sampling factor 0", patched([&](Bytes& b) { b[sof + 11] = 0x02; }), JPEG_UNSUPPORTED_SAMP_FACTORS},
        {"sampling factor 5", patched([&](Bytes& b) { b[sof + 11] = 0x52; }), JPEG_UNSUPPORTED_SAMP_FACTORS},
        {"two components", twoComponents, JPEG_UNSUPPORTED_COLORSPACE},
        {"scan of an unknown component", patched([&](Bytes& b) { b[sos + 5] = 9; }), JPEG_BAD_SOS_COMPONENT_ID},
        {"scan of five components", patched([&](Bytes& b) { b[sos + 4] = 5; }), JPEG_BAD_SOS_LENGTH},
        {"scan with an undefined table", patched([&](Bytes& b) { b[sos + 6] = 0x22; }), JPEG_UNDEFINED_HUFF_TABLE},
        {"no scan before the end", Bytes(base.begin(), base.begin() + long(sos)), JPEG_CUT_SHORT},
        {"no scan before the end of image", insertSegment(sos, {0xFF, 0xD9}), JPEG_UNEXPECTED_MARKER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.file);
        EXPECT_EQ(d.status, c.status);
        EXPECT_TRUE(d.pixels.empty());
    }
}

TEST(JpegDecoder, AfterAnErrorEveryCallGivesMinusOneAndTheMemoryIsReleased)
{
    Bytes file = Fixture("h2v2.jpg");
    const size_t sof = FindMarker(file, 0xC0);
    file[sof + 11] = 0x31;  // luma 3 across beside chroma 2
    file[sof + 14] = 0x21;
    MemoryStream stream(file);
    jpeg_decoder decoder(&stream);
    ASSERT_EQ(decoder.GetStatus(), 0);
    EXPECT_EQ(stream.attached, 1);
    const uint8_t* row = nullptr;
    EXPECT_EQ(decoder.decode(&row, nullptr), -1);  // before begin
    EXPECT_EQ(decoder.begin(), JPEG_UNSUPPORTED_SAMP_FACTORS);
    EXPECT_EQ(stream.detached, 1);
    EXPECT_EQ(decoder.begin(), -1);
    EXPECT_EQ(decoder.decode(&row, nullptr), -1);
    EXPECT_EQ(stream.detached, 1);
}

TEST(JpegDecoder, RestartMarkersOutOfSequenceStopTheRows)
{
    Bytes file = Fixture("h2v2_restart1.jpg");
    const size_t rst = FindMarker(file, 0xD0);
    ASSERT_LT(rst, file.size());
    file[rst + 1] = 0xD1;
    MemoryStream stream(file);
    jpeg_decoder decoder(&stream);
    ASSERT_EQ(decoder.begin(), 0);
    const uint8_t* row = nullptr;
    EXPECT_EQ(decoder.decode(&row, nullptr), -1);  // the first MCU row needs the restart
    EXPECT_EQ(decoder.GetStatus(), JPEG_BAD_RESTART_MARKER);
}

// Cut anywhere after its start, a file is refused as cut short, whether the cut falls in its
// headers or in a scan's data; without only its end marker it decodes whole. A progressive file
// cut where a later scan's headers begin is a whole picture of fewer scans, which is accepted.
TEST(JpegDecoder, StreamsCutShortAreRefused)
{
    for (const char* name : {"h2v2_restart1.jpg", "progressive_h2v2.jpg", "grey.jpg", "h1v1.jpg", "progressive_ycck.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes file = Fixture(name);
        const Decoded whole = Decode(file);
        ASSERT_EQ(whole.status, 0);
        const Decoded noEnd = Decode(Bytes(file.begin(), file.end() - 2));
        EXPECT_EQ(noEnd.status, 0);
        EXPECT_EQ(noEnd.pixels, whole.pixels);
        const size_t firstScan = FindMarker(file, 0xDA);
        int accepted = 0;
        for (size_t cut = 2; cut + 2 < file.size(); ++cut) {
            const Decoded d = Decode(Bytes(file.begin(), file.begin() + long(cut)));
            // At a marker, or after its first byte.
            const size_t at = file[cut] == 0xFF ? cut : cut - 1;
            const bool segmentStart = file[at] == 0xFF && file[at + 1] != 0 && file[at + 1] != 0xFF && (file[at + 1] & 0xF8) != 0xD0;
            if (whole.progressive && cut > firstScan && segmentStart && d.status == 0) {
                ++accepted;
                EXPECT_EQ(d.rows, int(whole.height)) << cut;
                continue;
            }
            ASSERT_EQ(d.status, JPEG_CUT_SHORT) << cut;
            ASSERT_LT(d.rows, int(whole.height)) << cut;
        }
        if (whole.progressive) {
            EXPECT_GT(accepted, 0);
        }
    }
}

TEST(JpegDecoder, DamagedStreamsNeverReadOutsideTheirBytes)
{
    std::mt19937 random(30);
    for (const char* name : {"h2v2_restart1.jpg", "progressive_h2v1_restart2.jpg", "grey.jpg", "h1v1.jpg"}) {
        const Bytes file = Fixture(name);
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = file;
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
            const Decoded d = Decode(damaged, 1 + int(random() % 64));
            EXPECT_LE(d.rows, int(d.height));  // corrupt data stops the rows early
            EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.rows * d.bytesPerPixel);
        }
    }
}

namespace {

class SmallCodecTest : public nMemoryFSTest
{
protected:
    SmallCodecTest() { RegisterPictureCodecs(false); }
};

}

TEST_F(SmallCodecTest, ColourJpegsLoadThroughTheSmallCodecAsBgra)
{
    nPictureIOCodec* small = FindPictureCodec("Small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetDescription(), "JPEG Small read-only codec.");
    EXPECT_EQ(GetPictureCodecs().GetHead(), small);  // before stb_image

    const Bytes file = Fixture("h2v1.jpg");
    Put("photo.jpg", file);
    nLogCapture log;
    nPicture picture;
    ASSERT_TRUE(nPicture::LoadContent(&picture, "photo.jpg"));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(picture.GetFormat(), PixelFormatBGRA8);
    const Decoded d = Decode(file);
    ASSERT_EQ(picture.GetByteSize(), d.pixels.size());
    for (size_t i = 0; i < d.pixels.size(); i += 4) {  // ours, not stb_image's, byte for byte
        ASSERT_EQ(picture.GetPixels()[i], d.pixels[i + 2]) << i;
        ASSERT_EQ(picture.GetPixels()[i + 1], d.pixels[i + 1]) << i;
        ASSERT_EQ(picture.GetPixels()[i + 2], d.pixels[i]) << i;
        ASSERT_EQ(picture.GetPixels()[i + 3], 255) << i;
    }
}

// Grey, CMYK and 4:1:1 files decode through the engine's own decoder, without a line; a file it
// cannot decode is refused with one line saying why (stb_image reads no JPEG).
TEST_F(SmallCodecTest, EveryKindOfJpegLoadsWithoutALineOrIsRefusedWithOne)
{
    for (const char* name : {"grey.jpg", "cmyk.jpg", "ycck.jpg", "h4v1.jpg", "rgb.jpg"}) {
        SCOPED_TRACE(name);
        Put(name, Fixture(name));
        nLogCapture log;
        nPicture picture;
        EXPECT_TRUE(nPicture::LoadContent(&picture, name));
        EXPECT_EQ(log.Lines(), Lines{});
        const Decoded d = Decode(Fixture(name));
        ASSERT_EQ(picture.GetByteSize(), size_t(d.width) * d.height * 4);
        const size_t last = d.pixels.size() / size_t(d.bytesPerPixel) - 1;  // the last pixel, ours
        EXPECT_EQ(picture.GetPixels()[last * 4 + 2], d.pixels[last * size_t(d.bytesPerPixel)]);
        EXPECT_EQ(picture.GetPixels()[last * 4 + 3], 255);
    }
    Put("arithmetic.jpg", Fixture("arithmetic.jpg"));
    nLogCapture log;
    nPicture picture;
    EXPECT_FALSE(nPicture::LoadContent(&picture, "arithmetic.jpg"));
    EXPECT_EQ(log.Lines(), Lines{"[!] 'arithmetic.jpg' is not a picture the player reads (arithmetic coding, which the JPEG decoder lacks).\n"});
}

TEST_F(SmallCodecTest, AFileCutShortIsRefusedAndDamageLeavesLaterRowsZero)
{
    const Bytes file = Fixture("h2v2.jpg");
    Put("cut.jpg", Bytes(file.begin(), file.begin() + long(file.size() * 2 / 3)));
    nLogCapture log;
    nPicture cut;
    EXPECT_FALSE(nPicture::LoadContent(&cut, "cut.jpg"));
    EXPECT_EQ(log.Lines(), Lines{"[!] Picture 'cut.jpg' is cut short.\n"});
    EXPECT_EQ(cut.GetPixels(), nullptr);

    // A run past the last coefficient in the first MCU row: no row is delivered, all stay zero.
    Bytes damaged = file;
    const size_t sos = FindMarker(damaged, 0xDA);
    const size_t data = sos + 2 + (size_t(damaged[sos + 2]) << 8 | damaged[sos + 3]);
    for (size_t i = data; i < data + 24 && i < damaged.size(); ++i) damaged[i] = 0xF0;
    Put("damaged.jpg", damaged);
    nPictureDecoding out;
    nIOFile f;
    ASSERT_TRUE(f.Open("damaged.jpg", true, false, false));
    ASSERT_EQ(DecodeSmallJPEG(f, out), nPictureVerdict::Decoded);
    EXPECT_EQ(out.width * out.height, 61u * 43u);
    EXPECT_EQ(out.pixels[(42 * 61 + 60) * 4 + 3], 0);
    nPictureFreePixels(out.pixels);
}

// Found by the picture fuzz target: a DHT table claiming more than 256 codes, which the engine's
// decoder refuses, made stb_image write past its tables (and its bit reader went past its buffer
// on corrupt data). JPEG files never reach the library now.
TEST_F(SmallCodecTest, AHuffmanTableOfMoreThan256CodesNeverReachesStbImage)
{
    Bytes file = Fixture("h2v2.jpg");
    const size_t dht = FindMarker(file, 0xC4);
    ASSERT_LT(dht + 21, file.size());
    file[dht + 20] = 0xFF;  // the count of 16-bit codes of the first table
    Bytes hidden = file;    // behind bytes that are no segment, which both decoders look past
    hidden.insert(hidden.begin() + long(dht), {'x', 'y', 'z'});
    Bytes filled = file;  // after a fill byte before the start of image: the engine's codec leaves it
    filled.insert(filled.begin(), 0xFF);
    const std::string refused = "[!] 'codes.jpg' is not a picture the player reads (damaged JPEG data, decoder status -200).\n";
    const std::pair<const Bytes*, std::string> cases[] = {
        {&file, refused}, {&hidden, refused}, {&filled, "[!] 'codes.jpg' is not a picture.\n"}};
    for (const auto& c : cases) {
        Put("codes.jpg", *c.first);
        nLogCapture log;
        nPicture picture;
        EXPECT_FALSE(nPicture::LoadContent(&picture, "codes.jpg"));
        EXPECT_EQ(log.Lines(), Lines{c.second});
    }
}
