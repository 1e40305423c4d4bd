// Sample buffers and the WAV reader over files built here: chunk layouts, odd sizes and pad
// bytes, formats refused, damaged files.
#include "resources/nSound.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMemoryFSTest.h"

#include <gtest/gtest.h>

#include <random>

using Lines = std::vector<std::string>;

namespace {

// A RIFF/WAVE file built chunk by chunk; chunks of odd size get their pad byte unless told not to.
struct Wav
{
    // The chunks that follow "WAVE"; Build puts the RIFF header in front of them.
    Bytes body;

    // Writes the four-character id, the true data size and the data; the size field never counts
    // the pad byte. For example, Ramp(5) adds 8 + 5 + 1 = 14 bytes.
    Wav& Chunk(const char* id, const Bytes& data, bool pad = true)
    {
        PutText(body, id);
        PutU32(body, uint32_t(data.size()));
        PutBytes(body, data);
        // With pad false, an odd chunk ends one byte short of its word boundary, which is how a
        // file can lack its final pad.
        if (pad && data.size() % 2) body.push_back(0);
        return *this;
    }
    // A chunk header that declares size bytes, followed by data (which may be shorter).
    Wav& Declared(const char* id, uint32_t size, const Bytes& data)
    {
        PutText(body, id);
        PutU32(body, size);
        PutBytes(body, data);
        return *this;
    }
    Bytes Build() const
    {
        Bytes b;
        PutText(b, "RIFF");
        // The RIFF size counts "WAVE" and the chunks but not the first 8 bytes, so an empty body
        // gives 4 and a 12-byte file.
        PutU32(b, uint32_t(body.size() + 4));
        PutText(b, "WAVE");
        PutBytes(b, body);
        return b;
    }
};

// Builds the 16-byte format block, plus any extra bytes, which make the chunk larger than 16 and
// draw the reader's size warning.
Bytes Fmt(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t tag = 1, const Bytes& extra = {})
{
    Bytes f;
    PutU16(f, tag);
    PutU16(f, channels);
    PutU32(f, rate);
    // The byte rate and block align are derived with integer division: Fmt(2, 44100, 16) gives
    // 176400 and 4, and Fmt(1, 44100, 12) gives a block align of 1.
    PutU32(f, rate * channels * bits / 8);
    PutU16(f, channels * bits / 8);
    PutU16(f, bits);
    PutBytes(f, extra);
    return f;
}

// The 24 bytes after a format block of tag 0xfffe: size 22, valid bits, channel mask, sub-format GUID.
Bytes Extensible(uint32_t bits, uint32_t subFormat)
{
    Bytes e;
    PutU16(e, 22);
    PutU16(e, bits);
    PutU32(e, 3);
    // Only the first two bytes of the sub-format vary; the cases pass 1 for PCM and 3 for floats.
    // The 24 bytes here plus the 16 of Fmt give the 40 the reader reports.
    PutU16(e, subFormat);
    PutBytes(e, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71});
    return e;
}

Bytes Ramp(size_t n)
{
    Bytes b(n);
    // The values wrap in 8 bits, and Ramp(n) is always a prefix of any longer ramp. For example,
    // Ramp(3) is 1, 8, 15.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 1);
    return b;
}

// n must not exceed b.size().
Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

// Supplies Put, which places each file under a name before the reader opens it.
class WavTest : public nMemoryFSTest
{};

}

// ---------------------------------------------------------------------------------------------
// Sample buffers

TEST(SampleBuffer, DefaultsAndAllocation)
{
    // A fresh buffer holds no data but still reports a 2-channel, 48000 Hz, 16-bit format.
    nSampleBuffer buffer;
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetFormat().reserved, 0);
    EXPECT_EQ(buffer.GetFormat().channels, 2);
    EXPECT_EQ(buffer.GetFormat().rate, 48000);
    EXPECT_EQ(buffer.GetFormat().bits, 16);

    // The byte size is count × channels × bytes per sample: 10 × 1 × 1 = 10 here, and 3 × 2 × 3 =
    // 18 below.
    ASSERT_NE(buffer.Allocate(10, nSampleFormat(1, 8000, 8)), nullptr);
    EXPECT_EQ(buffer.GetCount(), 10u);
    EXPECT_EQ(buffer.GetByteSize(), 10u);
    EXPECT_EQ(buffer.GetFormat().rate, 8000);
    ASSERT_NE(buffer.Allocate(3, nSampleFormat(2, 44100, 24)), nullptr);
    EXPECT_EQ(buffer.GetByteSize(), 18u);
    // A new allocation is zero-filled.
    EXPECT_EQ(Bytes(buffer.GetData(), buffer.GetData() + 18), Bytes(18, 0));
    // A count of 0 still gives a non-null pointer, which the empty-data WAV case relies on.
    ASSERT_NE(buffer.Allocate(0, nSampleFormat(2, 44100, 16)), nullptr);  // empty, but allocated
    EXPECT_EQ(buffer.GetByteSize(), 0u);

    buffer.Free();
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCount(), 0u);
}

// Each refusal must also drop the 4 frames allocated before it, not only fail.
TEST(SampleBuffer, RefusedAllocationsLeaveNoDataAndNoCount)
{
    struct Case
    {
        uint32_t count;
        nSampleFormat format;
    };
    // The byte size overflows, there are no channels, and a 4-bit sample is no whole byte.
    const Case cases[] = {
        {0xffffffffu, nSampleFormat(65535, 48000, 32)},  // far beyond any sample
        {10, nSampleFormat(0, 48000, 16)},
        {10, nSampleFormat(1, 48000, 4)},
    };
    for (const Case& c : cases) {
        nSampleBuffer buffer;
        ASSERT_NE(buffer.Allocate(4, nSampleFormat(1, 8000, 8)), nullptr);
        // Captured after the good allocation, so only the refusal's line is compared.
        nLogCapture log;
        EXPECT_EQ(buffer.Allocate(c.count, c.format), nullptr);
        EXPECT_EQ(log.Lines(), Lines{"[!] Failed to allocate raw PCM sample buffer.\n"});
        EXPECT_EQ(buffer.GetData(), nullptr);
        EXPECT_EQ(buffer.GetCount(), 0u);
    }
}

// ---------------------------------------------------------------------------------------------
// The reader

struct WavCase
{
    const char* name;
    Bytes file;
    bool ok;
    // In order, including the format line that is logged before some refusals.
    Lines log;  // the reader's own lines
    // The data bytes divided by the frame size, with any partial frame dropped.
    uint32_t frames;
    int32_t channels, rate, bits;
    Bytes samples;
    // Left false by every case except the float ones.
    bool floating = false;
};

std::vector<WavCase> WavCases()
{
    // At 4 bytes per stereo 16-bit frame, 4000 bytes make 1000 frames.
    const Bytes pcm4000 = Ramp(4000);
    const Bytes pcm5 = Ramp(5);
    std::vector<WavCase> cases;
    // The rate is logged in whole kilohertz, truncated: 44100 shows as 44 and 999 as 0.
    cases.push_back({"16-bit stereo", Wav().Chunk("fmt ", Fmt(2, 44100, 16)).Chunk("data", pcm4000).Build(), true, {"Sample format: 44KHz@16bit, 2 channel(s).\n"}, 1000, 2, 44100, 16, pcm4000});
    // The 5 samples exclude the pad byte, and the reader must step over that pad to stay aligned
    // for the LIST chunk.
    cases.push_back({"8-bit mono, odd data with its pad byte, then a chunk",
                     Wav().Chunk("fmt ", Fmt(1, 22050, 8)).Chunk("data", pcm5).Chunk("LIST", Ramp(6)).Build(),
                     true,
                     {"Sample format: 22KHz@8bit, 1 channel(s).\n"},
                     5,
                     1,
                     22050,
                     8,
                     pcm5});
    // A format chunk larger than 16 bytes only draws a warning and still loads.
    cases.push_back({"18-byte format chunk", Wav().Chunk("fmt ", Fmt(2, 48000, 16, 1, {0, 0})).Chunk("data", Ramp(8)).Build(), true, {"[*] Unexpected WAV 'format' chunk size. Found 18, expected 16.\n", "Sample format: 48KHz@16bit, 2 channel(s).\n"}, 2, 2, 48000, 16, Ramp(8)});
    // The 7-byte LIST is padded to 8 before "fmt " is found; 6 bytes at 2 bytes per frame make 3
    // frames.
    cases.push_back({"odd LIST chunks before and after the format",
                     Wav().Chunk("LIST", Ramp(7)).Chunk("fmt ", Fmt(1, 11025, 16)).Chunk("LIST", Ramp(3)).Chunk("data", Ramp(6)).Build(),
                     true,
                     {"Sample format: 11KHz@16bit, 1 channel(s).\n"},
                     3,
                     1,
                     11025,
                     16,
                     Ramp(6)});
    // 4003 / 4 gives 1000 frames, and the 3 bytes left over are not loaded.
    cases.push_back({"a data size of no whole frames keeps the whole ones",
                     Wav().Chunk("fmt ", Fmt(2, 44100, 16)).Chunk("data", Ramp(4003)).Chunk("LIST", Ramp(2)).Build(),
                     true,
                     {"Sample format: 44KHz@16bit, 2 channel(s).\n"},
                     1000,
                     2,
                     44100,
                     16,
                     Prefix(Ramp(4003), 4000)});
    // Stereo 24-bit frames are 6 bytes, so 12 bytes make 2 frames.
    cases.push_back({"extensible PCM", Wav().Chunk("fmt ", Fmt(2, 96000, 24, 0xfffe, Extensible(24, 1))).Chunk("data", Ramp(12)).Build(), true, {"[*] Unexpected WAV 'format' chunk size. Found 40, expected 16.\n", "Sample format: 96KHz@24bit, 2 channel(s).\n"}, 2, 2, 96000, 24, Ramp(12)});
    cases.push_back({"an empty data chunk", Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Chunk("data", {}).Build(), true, {"Sample format: 8KHz@8bit, 1 channel(s).\n"}, 0, 1, 8000, 8, {}});
    cases.push_back({"a rate below 1000", Wav().Chunk("fmt ", Fmt(1, 999, 8)).Chunk("data", Ramp(2)).Build(), true, {"Sample format: 0KHz@8bit, 1 channel(s).\n"}, 2, 1, 999, 8, Ramp(2)});
    // The reader accepts an odd data chunk whose pad is cut off by the end of the file.
    cases.push_back({"a missing pad byte at the very end", Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Chunk("data", pcm5, false).Build(), true, {"Sample format: 8KHz@8bit, 1 channel(s).\n"}, 5, 1, 8000, 8, pcm5});
    // Tag 3 at 32 bits sets floating, and 8 bytes of mono make 2 frames.
    cases.push_back({"32-bit floats", Wav().Chunk("fmt ", Fmt(1, 44100, 32, 3)).Chunk("data", Ramp(8)).Build(), true, {"Sample format: 44KHz@32bit, 1 channel(s).\n"}, 2, 1, 44100, 32, Ramp(8), true});
    // A stereo 32-bit frame is 8 bytes, so this holds exactly 1 frame.
    cases.push_back({"extensible 32-bit floats", Wav().Chunk("fmt ", Fmt(2, 48000, 32, 0xfffe, Extensible(32, 3))).Chunk("data", Ramp(8)).Build(), true, {"[*] Unexpected WAV 'format' chunk size. Found 40, expected 16.\n", "Sample format: 48KHz@32bit, 2 channel(s).\n"}, 1, 2, 48000, 32, Ramp(8), true});

    // Refused.
    cases.push_back({"format without data", Wav().Chunk("fmt ", Fmt(2, 44100, 16)).Chunk("LIST", Ramp(4)).Build(), false, {"Sample format: 44KHz@16bit, 2 channel(s).\n", "[!] No WAV 'data' chunk in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // The format line is not logged here, since the reader stops at data before it has read a
    // format.
    cases.push_back({"data before format", Wav().Chunk("data", Ramp(8)).Chunk("fmt ", Fmt(2, 44100, 16)).Build(), false, {"[!] WAV 'data' chunk before 'format' chunk in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    cases.push_back({"no chunks at all", Wav().Build(), false, {"[!] No WAV 'format' chunk in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // One message covers every case where the format block is invalid or too short.
    const char* mangled = "[!] Mangled WAV 'format' chunk in 'x.wav'.\n";
    cases.push_back({"0 channels", Wav().Chunk("fmt ", Fmt(0, 44100, 16)).Chunk("data", Ramp(8)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    cases.push_back({"4-bit samples", Wav().Chunk("fmt ", Fmt(1, 44100, 4)).Chunk("data", Ramp(8)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    cases.push_back({"12-bit samples", Wav().Chunk("fmt ", Fmt(1, 44100, 12)).Chunk("data", Ramp(8)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    cases.push_back({"rate 0", Wav().Chunk("fmt ", Fmt(1, 0, 16)).Chunk("data", Ramp(8)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    // Two bytes short of the 16 the format block needs.
    cases.push_back({"a 14-byte format chunk", Wav().Chunk("fmt ", Prefix(Fmt(1, 8000, 8), 14)).Chunk("data", Ramp(8)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    // Declares 16 bytes but the file ends after 10.
    cases.push_back({"a format chunk cut by the end of the file", Wav().Declared("fmt ", 16, Prefix(Fmt(1, 8000, 8), 10)).Build(), false, {mangled}, 0, 0, 0, 0, {}});
    // Declares 4000 bytes but only 100 follow.
    cases.push_back({"a data chunk cut by the end of the file",
                     Wav().Chunk("fmt ", Fmt(2, 44100, 16)).Declared("data", 4000, Ramp(100)).Build(),
                     false,
                     {"[!] mangled WAV 'data' chunk in 'x.wav'.\n"},
                     0,
                     0,
                     0,
                     0,
                     {}});
    // A size near the 32-bit limit must be refused, not trusted to size a buffer.
    cases.push_back({"a data chunk declaring 4 GB", Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Declared("data", 0xffffffffu, Ramp(10)).Build(), false, {"[!] mangled WAV 'data' chunk in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // Floats are accepted only at 32 bits.
    cases.push_back({"64-bit floats", Wav().Chunk("fmt ", Fmt(1, 44100, 64, 3)).Chunk("data", Ramp(16)).Build(), false, {"[!] Unsupported WAV sample encoding (format 3) in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // A 4-byte extra makes a 20-byte chunk; the size warning comes before the refusal of encoding
    // 2.
    cases.push_back({"ADPCM", Wav().Chunk("fmt ", Fmt(1, 44100, 4, 2, {2, 0, 0xf4, 0x01})).Chunk("data", Ramp(8)).Build(), false, {"[*] Unexpected WAV 'format' chunk size. Found 20, expected 16.\n", "[!] Unsupported WAV sample encoding (format 2) in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // An extensible block is reported by its sub-format (3), not by its tag.
    cases.push_back({"extensible 64-bit floats", Wav().Chunk("fmt ", Fmt(2, 48000, 64, 0xfffe, Extensible(64, 3))).Chunk("data", Ramp(16)).Build(), false, {"[*] Unexpected WAV 'format' chunk size. Found 40, expected 16.\n", "[!] Unsupported WAV sample encoding (format 3) in 'x.wav'.\n"}, 0, 0, 0, 0, {}});
    // Only 2 bytes follow the block, too few for the extensible fields.
    cases.push_back({"extensible without its sub-format", Wav().Chunk("fmt ", Fmt(2, 48000, 16, 0xfffe, {0, 0})).Chunk("data", Ramp(8)).Build(), false, {"[*] Unexpected WAV 'format' chunk size. Found 18, expected 16.\n", mangled}, 0, 0, 0, 0, {}});
    // Not RIFF/WAVE at all: silent.
    Bytes notRiff = Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Chunk("data", Ramp(4)).Build();
    // Breaks the "RIFF" magic in byte 0.
    notRiff[0] = 'X';
    cases.push_back({"not RIFF", notRiff, false, {}, 0, 0, 0, 0, {}});
    Bytes notWave = Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Chunk("data", Ramp(4)).Build();
    // Bytes 8 to 11 hold "WAVE"; this breaks the last one.
    notWave[11] = 'X';
    cases.push_back({"not WAVE", notWave, false, {}, 0, 0, 0, 0, {}});
    // Six bytes, shorter than the 12-byte RIFF/WAVE header.
    cases.push_back({"shorter than its header", Bytes{'R', 'I', 'F', 'F', 0, 0}, false, {}, 0, 0, 0, 0, {}});
    return cases;
}

TEST_F(WavTest, ChunkLayoutsAndFormats)
{
    for (const WavCase& c : WavCases()) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same path, so each decode sees only its own file.
        Put("x.wav", c.file);
        nSound sound(nullptr);
        // A success must replace these 3 frames and a failure must free them.
        ASSERT_NE(sound.GetSamples().Allocate(3, nSampleFormat(1, 8000, 8)), nullptr);  // replaced or freed
        nLogCapture log;
        EXPECT_EQ(DecodeWAV("x.wav", &sound), c.ok);
        EXPECT_EQ(log.Lines(), c.log);
        const nSampleBuffer& s = sound.GetSamples();
        // The zeroed frame and format fields of a refused case are never compared.
        if (!c.ok) {
            EXPECT_EQ(s.GetData(), nullptr);
            EXPECT_EQ(s.GetCount(), 0u);
            continue;
        }
        EXPECT_EQ(s.GetCount(), c.frames);
        EXPECT_EQ(s.GetFormat().channels, c.channels);
        EXPECT_EQ(s.GetFormat().rate, c.rate);
        EXPECT_EQ(s.GetFormat().bits, c.bits);
        EXPECT_EQ(s.GetFormat().floating, c.floating);
        // The decoder must leave reserved at 0 for every accepted format.
        EXPECT_EQ(s.GetFormat().reserved, 0);
        ASSERT_NE(s.GetData(), nullptr);
        EXPECT_EQ(Bytes(s.GetData(), s.GetData() + s.GetByteSize()), c.samples);
    }
}

TEST_F(WavTest, LoadSampleIsSilentForMissingFilesAndNamesTheUndecodable)
{
    nSound sound(nullptr);
    nLogCapture log;
    // A missing file fails without logging anything.
    EXPECT_FALSE(nSound::LoadSample(&sound, "absent.wav"));
    EXPECT_TRUE(log.Lines().empty());

    // Sixty-four ramp bytes match neither RIFF nor Ogg, so no decoder takes the file.
    Put("noise.wav", Ramp(64));
    EXPECT_FALSE(nSound::LoadSample(&sound, "noise.wav"));
    EXPECT_EQ(log.Lines(), Lines{"[!] No sample decoder for 'noise.wav'!\n"});

    log.Clear();
    Put("good.wav", Wav().Chunk("fmt ", Fmt(1, 16000, 16)).Chunk("data", Ramp(10)).Build());
    EXPECT_TRUE(nSound::LoadSample(&sound, "good.wav"));
    // 10 bytes of 16-bit mono make 5 frames.
    EXPECT_EQ(sound.GetSamples().GetCount(), 5u);
    EXPECT_EQ(log.Lines(), Lines{"Sample format: 16KHz@16bit, 1 channel(s).\n"});

    // A later failure leaves the sound without samples.
    log.Clear();
    // Samples from the earlier success are freed when this load fails.
    EXPECT_FALSE(nSound::LoadSample(&sound, "noise.wav"));
    EXPECT_EQ(sound.GetSamples().GetData(), nullptr);
}

// Every refusal is one line: the reader's own for a damaged WAV, and for an Ogg Vorbis file,
// whatever its name, that it plays as a stream.
TEST_F(WavTest, LoadSampleRefusesWithOneLine)
{
    // The first page of an Ogg stream: its header, a segment table of one, a Vorbis
    // identification packet.
    Bytes ogg;
    PutText(ogg, "OggS");
    // "OggS" and 22 zero bytes make the 26-byte page header; offsets 26 and 27 then hold a segment
    // count of 1 and a length of 30.
    PutBytes(ogg, Bytes(22, 0));
    PutBytes(ogg, {1, 30});
    ogg.push_back(1);
    // The type byte, "vorbis" and 23 zeros fill the 30-byte segment: 1 + 6 + 23.
    PutText(ogg, "vorbis");
    PutBytes(ogg, Bytes(23, 0));
    Bytes oggOther = ogg;  // an Ogg page of another codec
    // Offset 28 is the packet's first byte, so the page no longer holds a Vorbis identification
    // packet.
    oggOther[28] = 0x80;
    struct Case
    {
        const char* path;
        Bytes file;
        Lines log;
    };
    // Ogg is recognised by its content whatever the extension, while a bare "OggS" with no packet
    // falls through to the no-decoder line.
    const Case cases[] = {
        {"music.ogg", ogg, {"[!] 'music.ogg' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample.\n"}},
        {"named.wav", ogg, {"[!] 'named.wav' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample.\n"}},
        {"theora.ogg", oggOther, {"[!] No sample decoder for 'theora.ogg'!\n"}},
        {"short.wav", Bytes{'O', 'g', 'g', 'S'}, {"[!] No sample decoder for 'short.wav'!\n"}},
        {"damaged.wav", Wav().Chunk("fmt ", Fmt(0, 8000, 8)).Chunk("data", Ramp(4)).Build(), {"[!] Mangled WAV 'format' chunk in 'damaged.wav'.\n"}},
        {"nodata.wav", Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Build(), {"Sample format: 8KHz@8bit, 1 channel(s).\n", "[!] No WAV 'data' chunk in 'nodata.wav'.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Put(c.path, c.file);
        nSound sound(nullptr);
        // The test checks that each refusal also frees these 3 frames.
        ASSERT_NE(sound.GetSamples().Allocate(3, nSampleFormat(1, 8000, 8)), nullptr);
        nLogCapture log;
        EXPECT_FALSE(nSound::LoadSample(&sound, c.path));
        EXPECT_EQ(log.Lines(), c.log);
        EXPECT_EQ(sound.GetSamples().GetData(), nullptr);
    }
}

TEST_F(WavTest, ASecondDataChunkThatFailsLeavesNoSamples)
{
    // The first data chunk decodes 4 bytes; the second declares 100 but holds 3.
    Put("x.wav", Wav().Chunk("fmt ", Fmt(1, 8000, 8)).Chunk("data", Ramp(4)).Declared("data", 100, Ramp(3)).Build());
    nSound sound(nullptr);
    nLogCapture log;
    EXPECT_FALSE(DecodeWAV("x.wav", &sound));
    EXPECT_EQ(log.Lines(), Lines{"[!] mangled WAV 'data' chunk in 'x.wav'.\n"});
    // The reader goes on past the first data chunk, and a later failure frees what that chunk had
    // loaded.
    EXPECT_EQ(sound.GetSamples().GetData(), nullptr);
}

// Every prefix and many mutations of valid files: any answer will do, as long as nothing is read or
// written out of bounds (checked by the sanitizer build), nothing divides by zero, and samples
// that load are whole frames of a sound format.
TEST_F(WavTest, DamagedFilesNeverReachOutsideTheirBuffers)
{
    // These cover odd chunks, a padded format block and the extensible layout.
    const std::vector<Bytes> files = {
        Wav().Chunk("fmt ", Fmt(2, 44100, 16)).Chunk("data", Ramp(40)).Build(),
        Wav().Chunk("LIST", Ramp(5)).Chunk("fmt ", Fmt(1, 8000, 8, 1, {0, 0})).Chunk("data", Ramp(9)).Chunk("cue ", Ramp(3)).Build(),
        Wav().Chunk("fmt ", Fmt(2, 48000, 24, 0xfffe, Extensible(24, 1))).Chunk("data", Ramp(30)).Build(),
    };
    // A fixed seed keeps the mutations the same from run to run.
    std::mt19937 random(99);
    // Swallows the reader's lines; they are never checked.
    nLogCapture quiet;
    for (const Bytes& file : files) {
        std::vector<Bytes> damaged;
        // Every strict prefix, from empty up to one byte short of the whole file.
        for (size_t n = 0; n < file.size(); ++n) damaged.push_back(Prefix(file, n));
        for (int i = 0; i < 400; ++i) {
            Bytes m = file;
            // Overwrites 1 to 4 bytes, picked at random, with random values.
            for (int k = random() % 4 + 1; k > 0; --k) m[random() % m.size()] = uint8_t(random());
            // In about one in three mutations the file is also cut to a random length from 0 to
            // its full size.
            if (random() % 3 == 0) m.resize(random() % (m.size() + 1));
            damaged.push_back(m);
        }
        for (const Bytes& d : damaged) {
            Put("d.wav", d);
            nSound sound(nullptr);
            if (DecodeWAV("d.wav", &sound)) {
                const nSampleBuffer& s = sound.GetSamples();
                ASSERT_NE(s.GetData(), nullptr);
                EXPECT_GT(s.GetFormat().channels, 0);
                EXPECT_GT(s.GetFormat().rate, 0);
                EXPECT_EQ(s.GetFormat().bits % 8, 0);
                // Loaded samples can never exceed the bytes of the file they came from.
                EXPECT_LE(s.GetByteSize(), d.size());
            } else {
                EXPECT_EQ(sound.GetSamples().GetData(), nullptr);
            }
        }
    }
}
