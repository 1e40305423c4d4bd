/*
 * Builds archive files by hand and through nArchive, then checks the exact bytes written, what
 * scanning or an NML index finds, what each entry loads back as, and the log lines of each step.
 * The byte helpers at the top set out the entry layout: a four-byte name length, the name, a
 * method byte, the lengths, the data, and four 0xFF bytes closing a "DRAN" archive. nIOArchiveFS
 * then serves the same archives through the global nIO layer. It is checked as the current file
 * system or as a fallback, and against the disk for letter case. IOStateGuard restores the global
 * IO state that those tests change.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/nArchive.h"
#include "core/nIO.h"
#include "core/nIOArchiveFS.h"
#include "core/nIODiskFS.h"
#include "core/nIOFile.h"
#include "core/nIOMemoryFS.h"
#include "core/nString.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Lines;

// Hand-built archive bytes.
std::string U32(uint32_t v)
{
    // Little-endian: byte i holds bits 8i to 8i+7, so U32(0x01020304) gives the bytes 04 03 02 01,
    // and U32(0xFFFFFFFF) gives four 0xFF bytes.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Deflate(const std::string& data)
{
    // compressBound gives zlib's worst-case output size, so compress2 cannot run out of room.
    // compress2 then rewrites length to the real size, which the resize below keeps.
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    // An EXPECT rather than an ASSERT, because the helper returns a value. A failure is reported,
    // and the caller still gets whatever bytes were produced.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &length,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), 6),
              Z_OK);
    out.resize(length);
    return out;
}

// An unaligned entry: raw, or zlib with the given stored bytes and claimed length.
std::string RawEntry(const std::string& name, const std::string& data)
{
    // Method byte 0 with a single length that counts the data. For "one" holding "1111" that is 4
    // + 3 + 1 + 4 + 4 = 16 bytes, and the data starts 12 bytes after the entry.
    return U32(uint32_t(name.size())) + name + std::string(1, '\0') + U32(uint32_t(data.size())) + data;
}

std::string ZlibEntry(const std::string& name, const std::string& stored, uint32_t length)
{
    // Method byte 1, then the claimed inflated length, then the stored length. The two are
    // independent, so the damaged-data tests can make the claim disagree with what the stored
    // bytes inflate to.
    return U32(uint32_t(name.size())) + name + std::string(1, '\1') + U32(length) +
           U32(uint32_t(stored.size())) + stored;
}

// Ends the entry list of a "DRAN" archive. The "CRAN" archives here have no such marker and are
// scanned to the end of the file.
const std::string kEnd = U32(0xFFFFFFFFu);

std::string DranHeader(uint32_t alignment, uint32_t endBlock)
{
    // Magic plus alignment takes 8 bytes. The loop pads with zeros to the next multiple of the
    // alignment, and alignment 0 skips it, avoiding a modulo by zero. Alignment 0 or 4 or 8 gives
    // a 12-byte header; alignment 3 pads 8 to 9 for 13 bytes; alignment 5 pads 8 to 10 for 14.
    std::string s = "DRAN" + U32(alignment);
    while (alignment && s.size() % alignment)
        s += '\0';
    return s + U32(endBlock);
}

// Text with repeats, so that zlib shrinks it.
std::string Words(size_t length, uint32_t seed)
{
    static const char* const words[] = {"alpha ", "beta ", "gamma ", "delta ", "scene ", "item "};
    std::string s;
    while (s.size() < length) {
        // A linear congruential step on the copy of seed. The same seed always gives the same
        // text, so tests rebuild the expected bytes by calling Words again with the same
        // arguments.
        seed = seed * 1664525u + 1013904223u;
        s += words[(seed >> 16) % 6];
    }
    // Cuts the last word so the text has exactly the asked length; Words(10000, 9) is 10,000
    // bytes, which the verbose log turns into "10 KB".
    s.resize(length);
    return s;
}

// Bytes zlib cannot shrink.
std::string Noise(size_t length, uint32_t seed)
{
    std::string s(length, '\0');
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23 of a different linear congruential sequence; deterministic per seed,
        // like Words.
        s[i] = char(seed >> 16);
    }
    return s;
}

std::string LoadAll(nArchive& archive, const char* name)
{
    const nArchiveEntry* entry = archive.GetIndex().Find(name);
    if (!entry)
        return "<missing>";
    // The buffer is sized from the index's inflated length, not from the stored length. The two
    // sentinels let a failed comparison show whether the name was missing from the index or the
    // load failed.
    std::string out(entry->length, '\0');
    // A zero-length entry is loaded into a null buffer, so the round trips of the empty raw and
    // empty zlib entries pass only if LoadEntry accepts null for length 0.
    if (!archive.LoadEntry(name, out.empty() ? nullptr : &out[0]))
        return "<failed>";
    return out;
}

// Reads a whole file through the IO layer, in small pieces.
std::string ReadStream(const char* path)
{
    nIOFile file(1);
    // The three flags are read, write and append, as the refusal lines in
    // RefusesModesItDoesNotOffer show for the archive file system.
    if (!file.Open(path, true, false, false))
        return "<missing>";
    std::string out;
    // Seven-byte pieces force many reads and a short last one. A 100-byte entry takes 14 full
    // reads, one of 2 bytes, then a 0 that ends the loop.
    char piece[7];
    for (int32_t got; (got = file.Read(piece, sizeof(piece))) > 0;)
        out.append(piece, size_t(got));
    // What the reads delivered must match the size the file system reported when the file was
    // opened.
    EXPECT_EQ(int32_t(out.size()), file.GetSize());
    file.Close();
    return out;
}

// Makes the next archive this object writes use the given alignment and end block: an archive
// writes with the layout of the last "DRAN" archive it read.
void PrimeLayout(nArchive& archive, nTempDir& dir, uint32_t alignment, uint32_t endBlock)
{
    // An empty archive: header plus end marker. It is opened only for the layout its header
    // carries.
    ASSERT_TRUE(dir.Write("layout.qza", DranHeader(alignment, endBlock) + kEnd));
    ASSERT_TRUE(archive.OpenRead(dir.Path("layout.qza").c_str(), nullptr, nullptr));
    // Closing frees the object to be opened for writing, and the layout read from the header stays
    // for that next OpenWrite.
    archive.Close();
}

// Restores the IO layer's current file system and fallback queue.
struct IOStateGuard
{
    std::vector<nIOBaseFS*> queued;
    // Tests switch the global current file system, search paths and fallback queue. Without this
    // reset, a later test would inherit a file system that points at a destroyed fixture member or
    // at a deleted temporary folder.
    ~IOStateGuard()
    {
        nList<nString> none;
        nIO::SetSearchPaths(none);
        nIO::SetCurrentFS(nullptr);
        for (nIOBaseFS* fs : queued)
            nIO::RemoveFallbackFS(fs);
    }
    void Queue(nIOBaseFS* fs)
    {
        // Recorded as it is queued, so the destructor removes exactly the fallbacks this guard
        // added.
        nIO::QueueFallbackFS(fs);
        queued.push_back(fs);
    }
};

// ---------------------------------------------------------------------------------------------
// Layout

TEST(ArchiveLayout, NewWriterProducesPlainDranEntriesAndMarker)
{
    nTempDir dir;
    const std::string path = dir.Path("a.qza");
    nLogCapture log;
    {
        nArchive archive;
        ASSERT_TRUE(archive.OpenWrite(path.c_str(), nullptr));
        ASSERT_TRUE(archive.AddFile("abcde", "xyz", 3, -1));
        archive.Close();
    }
    // A raw entry with a five-character name holding 3 bytes takes 4 + 5 + 1 + 4 + 3 bytes; an
    // archive without end block ends with exactly the four marker bytes.
    EXPECT_EQ(dir.Read("a.qza"), DranHeader(0, 0) + RawEntry("abcde", "xyz") + kEnd);
    EXPECT_EQ(RawEntry("abcde", "xyz").size(), 17u);
    // Only Close logs; a quiet writer prints nothing for each entry it adds.
    EXPECT_EQ(log.Lines(), Lines({"Archive complete, closing.\n"}));

    nArchive reader;
    ASSERT_TRUE(reader.OpenRead(path.c_str(), nullptr, nullptr));
    const nArchiveEntry* entry = reader.GetIndex().Find("abcde");
    ASSERT_NE(entry, nullptr);
    // The offset points at the data: 12 header bytes, then 4 + 5 + 1 + 4 = 14 bytes of length,
    // name, method and length fields.
    EXPECT_EQ(entry->offset, 12u + 14u);
    EXPECT_EQ(entry->length, 3u);
    EXPECT_EQ(LoadAll(reader, "abcde"), "xyz");
}

TEST(ArchiveLayout, EndBlockPadsFromTheMarkerToTheNextMultiple)
{
    struct Case
    {
        uint32_t dataLength;
        size_t padding;
    };
    // Header 12 bytes + entry (4 + 1 + 1 + 4 + data) + marker 4: ends at 36 or at 48.
    const Case cases[] = {{10, 12}, {22, 16}};
    for (const Case& c : cases) {
        nTempDir dir;
        nArchive archive;
        // An end block of 16 and no alignment; the fresh writer in
        // NewWriterProducesPlainDranEntriesAndMarker wrote neither.
        PrimeLayout(archive, dir, 0, 16);
        const std::string path = dir.Path("p.qza");
        const std::string data(c.dataLength, 'd');
        ASSERT_TRUE(archive.OpenWrite(path.c_str(), nullptr));
        ASSERT_TRUE(archive.AddFile("n", data.data(), c.dataLength, -1));
        archive.Close();
        EXPECT_EQ(dir.Read("p.qza"),
                  DranHeader(0, 16) + RawEntry("n", data) + kEnd + std::string(c.padding, '\xFF'))
            << "data length " << c.dataLength;
    }
}

TEST(ArchiveLayout, CranWithoutEndMarkerIsScannedToTheEnd)
{
    nTempDir dir;
    // "CRAN" has only the four magic bytes: no alignment, no end block and no end marker.
    ASSERT_TRUE(dir.Write("c.qza", "CRAN" + RawEntry("one", "1111") + RawEntry("two", "22")));
    nLogCapture log;
    nArchive archive;
    ASSERT_TRUE(archive.OpenRead(dir.Path("c.qza").c_str(), nullptr, nullptr));
    EXPECT_FALSE(archive.IsDRAN());
    ASSERT_EQ(archive.GetIndex().GetCount(), 2);
    // 4 magic bytes, then the entry's 4-byte name length, 3-byte name, method byte and 4-byte
    // length put the data at 16.
    EXPECT_EQ(archive.GetIndex().Find("one")->offset, 4u + 4u + 3u + 1u + 4u);
    EXPECT_EQ(LoadAll(archive, "one"), "1111");
    EXPECT_EQ(LoadAll(archive, "two"), "22");
    // Running into the end of the file exactly at an entry boundary is the normal end of a "CRAN"
    // scan, so nothing is logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ArchiveLayout, ScanStopsAtANameLongerThanTheWriterAccepts)
{
    // The longest name the writer accepts is still an entry; one byte more ends the scan,
    // however plausible the bytes after it look.
    const std::string longest(511, 'n');
    const std::string tooLong(512, 'x');
    nTempDir dir;
    ASSERT_TRUE(dir.Write("l.qza", "CRAN" + RawEntry("one", "1111") + RawEntry(longest, "22") +
                                       RawEntry(tooLong, "333") + RawEntry("two", "4")));
    nLogCapture log;
    nArchive archive;
    // Opening still succeeds, with the entries scanned before the long name.
    ASSERT_TRUE(archive.OpenRead(dir.Path("l.qza").c_str(), nullptr, nullptr));
    EXPECT_EQ(archive.GetIndex().GetCount(), 2);
    EXPECT_EQ(LoadAll(archive, "one"), "1111");
    EXPECT_EQ(LoadAll(archive, longest.c_str()), "22");
    EXPECT_EQ(archive.GetIndex().Find(tooLong.c_str()), nullptr);
    // "two" is well formed, but the scan does not look for the next entry past a refused name, so
    // it is never indexed.
    EXPECT_EQ(archive.GetIndex().Find("two"), nullptr);
    // The offset of the refused entry's length field: 4 + 16 + (4 + 511 + 1 + 4 + 2 = 522) = 542.
    const size_t offset = 4 + RawEntry("one", "1111").size() + RawEntry(longest, "22").size();
    EXPECT_EQ(log.Lines(), Lines({"[!] Entry name at offset " + std::to_string(offset) + " in archive '" +
                                  dir.Path("l.qza") + "' is longer than 511 bytes; the scan stops there.\n"}));
}

TEST(ArchiveLayout, IncompressibleDataIsStillStoredCompressed)
{
    nTempDir dir;
    const std::string path = dir.Path("n.qza");
    const std::string noise = Noise(4000, 7);
    {
        nArchive archive;
        ASSERT_TRUE(archive.OpenWrite(path.c_str(), nullptr));
        // Level 9 on noise. The entry stays zlib even though the stored bytes are not smaller.
        // VerboseModeReportsEveryStep shows that a level outside zlib's range is what falls back
        // to raw.
        ASSERT_TRUE(archive.AddFile("noise", noise.data(), uint32_t(noise.size()), 9));
        archive.Close();
    }
    nArchive archive;
    ASSERT_TRUE(archive.OpenRead(path.c_str(), nullptr, nullptr));
    const nArchiveEntry* entry = archive.GetIndex().Find("noise");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->method, ArchiveMethodZlib);
    EXPECT_GE(entry->compressedLength, entry->length);
    EXPECT_EQ(LoadAll(archive, "noise"), noise);
}

// ---------------------------------------------------------------------------------------------
// Index lookups

TEST(ArchiveIndexLookup, FindsTheFirstEntryOfEachNameThroughAddsAndRemoves)
{
    nArchiveIndex index;
    std::vector<nArchiveEntry*> added;
    for (int i = 0; i < 3000; ++i) {
        nArchiveEntry* entry = new nArchiveEntry;
        // Every seventh name repeats an earlier one; one name is empty.
        const int id = i % 7 == 6 ? i / 2 : i;
        entry->name.Set(id == 5 ? "" : ("dir/file" + std::to_string(id) + ".tga").c_str());
        entry->offset = uint32_t(i);
        ASSERT_TRUE(index.Add(entry));
        added.push_back(entry);
    }
    // Removes i = 0, 3, 6 and so on. Both carriers of name 3 (i = 3 and i = 6) go, so Find for
    // "dir/file3.tga" must return null. Name 10 keeps its first entry, i = 10, since neither 10
    // nor 20 is a multiple of 3.
    for (size_t i = 0; i < added.size(); i += 3)
        ASSERT_TRUE(index.Remove(added[i]));
    // An entry already removed is no longer in the index, so a second Remove reports false.
    EXPECT_FALSE(index.Remove(added[0]));
    // The first entry of each name, by one walk of the index in its order.
    std::map<std::string, nArchiveEntry*> firstByWalk;
    nList<nArchiveEntry*>::Iterator it;
    for (int32_t i = 0; i < index.GetCount(); ++i) {
        nArchiveEntry* entry = index.Iterate(it);
        ASSERT_NE(entry, nullptr);
        // emplace keeps the first value per key, so the map holds the first surviving entry of
        // each name in the index's own order. An empty name may come back as null and is keyed as
        // the empty string.
        firstByWalk.emplace(entry->name.GetCStr() ? entry->name.GetCStr() : "", entry);
    }
    // Ids up to 3099 include names that were never added, which must find nothing.
    for (int id = 0; id < 3100; ++id) {
        const std::string name = id == 5 ? "" : "dir/file" + std::to_string(id) + ".tga";
        const auto first = firstByWalk.find(name);
        EXPECT_EQ(index.Find(name.c_str()), first == firstByWalk.end() ? nullptr : first->second) << name;
    }
    EXPECT_EQ(index.Find(nullptr), nullptr);
    index.Clear();
    EXPECT_EQ(index.Find("dir/file1.tga"), nullptr);
    EXPECT_EQ(index.GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct RoundTripEntry
{
    std::string name;
    std::string data;
    int level;
};

std::vector<RoundTripEntry> RoundTripEntries()
{
    // Edge cases for the writer and reader: an empty name, a name of the maximum length, empty
    // data both raw and zlib, level 0, and one byte.
    return {
        {"scene.nms", Words(5000, 1), 6},
        {"raw/texture.tga", Noise(777, 2), -1},
        {"", "an empty name", -1},
        {std::string(nArchive::MaxNameLength, 'n'), Words(300, 3), 9},
        {"empty.raw", "", -1},
        {"empty.zlib", "", 6},
        {"one", "1", 1},
        {"last.bin", Noise(33, 4), 0},
    };
}

TEST(ArchiveRoundTrip, EveryLayoutReadsBackEveryEntry)
{
    struct Layout
    {
        uint32_t alignment;
        uint32_t endBlock;
    };
    // Powers of two, and alignment 3 with end block 5, which are not. {8, 2048} pads the file by
    // most of a block.
    const Layout layouts[] = {{0, 0}, {0, 16}, {4, 0}, {4, 16}, {8, 2048}, {3, 5}};
    const std::vector<RoundTripEntry> entries = RoundTripEntries();
    for (const Layout& layout : layouts) {
        SCOPED_TRACE("alignment " + std::to_string(layout.alignment) + ", end block " +
                     std::to_string(layout.endBlock));
        nTempDir dir;
        const std::string path = dir.Path("r.qza");
        {
            nArchive writer;
            // Each layout is primed on the same object that writes, since the layout comes from
            // the last "DRAN" archive that object read.
            PrimeLayout(writer, dir, layout.alignment, layout.endBlock);
            ASSERT_TRUE(writer.OpenWrite(path.c_str(), nullptr));
            for (const RoundTripEntry& e : entries)
                ASSERT_TRUE(writer.AddFile(e.name.c_str(), e.data.data(), uint32_t(e.data.size()), e.level));
            writer.Close();
        }
        const std::string bytes = dir.Read("r.qza");
        if (layout.endBlock) {
            EXPECT_EQ(bytes.size() % layout.endBlock, 0u);
        }

        nLogCapture log;
        nArchive reader;
        ASSERT_TRUE(reader.OpenRead(path.c_str(), nullptr, nullptr));
        EXPECT_TRUE(reader.IsDRAN());
        EXPECT_EQ(reader.GetAlignment(), layout.alignment);
        EXPECT_EQ(reader.GetEndBlock(), layout.endBlock);
        ASSERT_EQ(reader.GetIndex().GetCount(), int32_t(entries.size()));
        for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
            const RoundTripEntry& e = entries[size_t(i)];
            // GetAt follows write order, and Find for each name must give that same entry. The
            // empty name and the maximum-length name are among them.
            const nArchiveEntry* entry = reader.GetIndex().GetAt(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(reader.GetIndex().Find(e.name.c_str()), entry);
            EXPECT_EQ(entry->method, e.level >= 0 ? ArchiveMethodZlib : ArchiveMethodRaw);
            EXPECT_EQ(entry->length, e.data.size());
            if (layout.alignment) {
                // The offset is the data's, so it is the data, not the entry's header fields, that
                // starts on each alignment boundary.
                EXPECT_EQ(entry->offset % layout.alignment, 0u) << e.name;
            }
            EXPECT_EQ(LoadAll(reader, e.name.c_str()), e.data) << e.name;
        }
        // A scan of a well-formed archive in any of these layouts logs nothing.
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(ArchiveRoundTrip, UserStreamsStayOpenAndSeeTheSameArchive)
{
    nTempDir dir;
    const std::string path = dir.Path("u.qza");
    nIOFile out(1);
    ASSERT_TRUE(out.Open(path.c_str(), false, true, false));
    {
        nArchive writer;
        // Given a user stream and no path, the archive writes into the caller's stream. Close
        // leaves that stream open for the caller to close.
        ASSERT_TRUE(writer.OpenWrite(nullptr, &out));
        ASSERT_TRUE(writer.AddFile("x", "hello", 5, 6));
        writer.Close();
    }
    EXPECT_TRUE(out.IsOpen());
    out.Close();

    nIOFile in(1);
    ASSERT_TRUE(in.Open(path.c_str(), true, false, false));
    nArchive reader;
    // Only the stream is given; the archive reads the file that the writer above filled.
    ASSERT_TRUE(reader.OpenRead(nullptr, nullptr, &in));
    EXPECT_EQ(LoadAll(reader, "x"), "hello");
    reader.Close();
    EXPECT_TRUE(in.IsOpen());

    nIOFile closed(1);
    nLogCapture log;
    // The same reader, closed above, is reused. A stream that was never opened is refused with one
    // line for reading and one for writing.
    EXPECT_FALSE(reader.OpenRead(nullptr, nullptr, &closed));
    EXPECT_FALSE(reader.OpenWrite(nullptr, &closed));
    EXPECT_EQ(log.Lines(), Lines({"[!] Cannot open archive for reading, user stream is not open.\n",
                                  "[!] Cannot open archive for writing, user stream is not open.\n"}));
}

TEST(ArchiveRoundTrip, TwoArchivesOpenAtOnceKeepTheirOwnFiles)
{
    nTempDir dir;
    for (const char* name : {"first", "second"}) {
        nArchive writer;
        ASSERT_TRUE(writer.OpenWrite(dir.Path(std::string(name) + ".qza").c_str(), nullptr));
        ASSERT_TRUE(writer.AddFile("entry", name, uint32_t(strlen(name)), -1));
        writer.Close();
    }
    nArchive first, second;
    // Both are open before either loads, so each load must use its own archive's file.
    ASSERT_TRUE(first.OpenRead(dir.Path("first.qza").c_str(), nullptr, nullptr));
    ASSERT_TRUE(second.OpenRead(dir.Path("second.qza").c_str(), nullptr, nullptr));
    EXPECT_EQ(LoadAll(first, "entry"), "first");
    EXPECT_EQ(LoadAll(second, "entry"), "second");
}

TEST(ArchiveRoundTrip, AddFileFromPathStoresTheFileUnderItsName)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("src/model.nml", Words(900, 5)));
    ASSERT_TRUE(dir.Write("src/empty.txt", ""));
    const std::string source = dir.Path("src/model.nml");
    const std::string path = dir.Path("f.qza");
    {
        nArchive writer;
        ASSERT_TRUE(writer.OpenWrite(path.c_str(), nullptr));
        EXPECT_TRUE(writer.AddFileFromPath(source.c_str(), "model.nml", 6));
        EXPECT_TRUE(writer.AddFileFromPath(source.c_str(), nullptr, -1));
        EXPECT_TRUE(writer.AddFileFromPath(dir.Path("src/empty.txt").c_str(), "empty", 6));
        nLogCapture log;
        const std::string missing = dir.Path("src/missing.txt");
        // A missing source logs one line and adds nothing, which keeps the count at 3 below.
        EXPECT_FALSE(writer.AddFileFromPath(missing.c_str(), "missing", 6));
        EXPECT_EQ(log.Lines(), Lines({"[!] Failed to load '" + missing + "'.\n"}));
        writer.Close();
    }
    nArchive reader;
    ASSERT_TRUE(reader.OpenRead(path.c_str(), nullptr, nullptr));
    EXPECT_EQ(LoadAll(reader, "model.nml"), Words(900, 5));
    EXPECT_EQ(LoadAll(reader, source.c_str()), Words(900, 5));
    EXPECT_EQ(LoadAll(reader, "empty"), "");
    EXPECT_EQ(reader.GetIndex().GetCount(), 3);
}

TEST(ArchiveRoundTrip, VerboseModeReportsEveryStep)
{
    nTempDir dir;
    const std::string path = dir.Path("v.qza");
    const std::string words = Words(10000, 9);
    nLogCapture log;
    {
        nArchive writer;
        writer.SetVerbose(true);
        ASSERT_TRUE(writer.OpenWrite(path.c_str(), nullptr));
        ASSERT_TRUE(writer.AddFile("w", words.data(), uint32_t(words.size()), 6));
        ASSERT_TRUE(writer.AddFile("e", "", 0, 6));
        // 42 is outside zlib's levels. The writer logs that no compression was achieved and stores
        // the entry raw, with method 0 and clen equal to len.
        ASSERT_TRUE(writer.AddFile("bad level", "x", 1, 42));
        writer.Close();
    }
    nArchive reader;
    reader.SetVerbose(true);
    ASSERT_TRUE(reader.OpenRead(path.c_str(), nullptr, nullptr));
    const nArchiveEntry* w = reader.GetIndex().Find("w");
    const nArchiveEntry* e = reader.GetIndex().Find("e");
    const nArchiveEntry* x = reader.GetIndex().Find("bad level");
    ASSERT_TRUE(w && e && x);
    // The expected lines need the compressed length, which only the reader knows. Sizes are in
    // whole kilobytes of 1,000 bytes, and the percentage is compressed * 100 / 10000, so 10000
    // bytes show as "10 KB".
    const std::string wc = std::to_string(w->compressedLength);
    EXPECT_EQ(log.Lines(),
              Lines({"[H] Adding 'w' to archive...\n",
                     "Was 10 KB, is now " + std::to_string(w->compressedLength / 1000) + " KB (" +
                         std::to_string(w->compressedLength * 100 / 10000) + "%).\n",
                     "[H] Adding 'e' to archive...\n",
                     // An empty entry has no ratio to divide out.
                     "Was 0 KB, is now 0 KB (100%).\n",
                     "[H] Adding 'bad level' to archive...\n",
                     "No compression achieved for 'bad level', adding uncompressed.\n",
                     "Archive complete, closing.\n",
                     "No index provided, please wait while scanning archive...\n",
                     "New entry: 'w'\n",
                     "[method = 1, len = 10000, clen = " + wc + ", offset = " + std::to_string(w->offset) + "].\n",
                     "New entry: 'e'\n",
                     "[method = 1, len = 0, clen = " + std::to_string(e->compressedLength) +
                         ", offset = " + std::to_string(e->offset) + "].\n",
                     "New entry: 'bad level'\n",
                     "[method = 0, len = 1, clen = 1, offset = " + std::to_string(x->offset) + "].\n",
                     "Done, index table built.\n", "\n"}));
}

// ---------------------------------------------------------------------------------------------
// Refusals and damaged archives

TEST(ArchiveWriter, RefusesWhatItCouldNotReadBack)
{
    nTempDir dir;
    const std::string path = dir.Path("w.qza");
    nArchive archive;
    nLogCapture log;
    // Before OpenWrite the archive is in neither mode, which is reported as an r/w mode error.
    EXPECT_FALSE(archive.AddFile("early", "x", 1, -1));
    ASSERT_TRUE(archive.OpenWrite(path.c_str(), nullptr));
    // One byte over nArchive::MaxNameLength; the 511 in the log line is that limit.
    const std::string longName(nArchive::MaxNameLength + 1, 'L');
    EXPECT_FALSE(archive.AddFile(longName.c_str(), "x", 1, -1));
    EXPECT_TRUE(archive.AddFile("kept", "k", 1, -1));
    // A duplicate alias is refused even with different data; the first "kept" is the one written.
    EXPECT_FALSE(archive.AddFile("kept", "again", 5, -1));
    // A writing archive cannot load, even an entry it has just added.
    EXPECT_FALSE(archive.LoadEntry("kept", nullptr));
    archive.Close();
    EXPECT_EQ(log.Lines(), Lines({"[!] Cannot write 'early' (r/w mode error).\n",
                                  "[!] Entry name '" + longName + "' is longer than 511 bytes.\n",
                                  "[!] An entry with alias 'kept' already exists.\n",
                                  "[!] Cannot load 'kept' (r/w mode error).\n",
                                  "Archive complete, closing.\n"}));
    // Refused calls leave no bytes behind: the file holds the header, "kept" and the marker only.
    EXPECT_EQ(dir.Read("w.qza"), DranHeader(0, 0) + RawEntry("kept", "k") + kEnd);
}

TEST(ArchiveWriter, ReportsBytesTheStreamRefuses)
{
    // Writes to /dev/full fail with "no space left on device"; systems without it skip the test.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::string big = Noise(100000, 31);
    nLogCapture log;
    nArchive archive;
    ASSERT_TRUE(archive.OpenWrite("/dev/full", nullptr));
    // A refused write leaves no index entry, so a later Find cannot point at bytes that never
    // reached the file.
    EXPECT_FALSE(archive.AddFile("big", big.data(), uint32_t(big.size()), -1));
    EXPECT_EQ(archive.GetIndex().Find("big"), nullptr);
    archive.Close();
    const Lines lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // Only the first line is compared; Close may log more after a failed write.
    EXPECT_EQ(lines[0], "[!] Failed to write 'big' to archive '/dev/full'.\n");

    // A stream that cannot be written at all fails the header.
    nTempDir dir;
    ASSERT_TRUE(dir.Write("ro.qza", "old"));
    nIOFile readOnly(1);
    ASSERT_TRUE(readOnly.Open(dir.Path("ro.qza").c_str(), true, false, false));
    log.Clear();
    // A stream opened read-only cannot take the header. The archive stays out of write mode, and
    // the path shows as '' because a user stream has none.
    EXPECT_FALSE(archive.OpenWrite(nullptr, &readOnly));
    EXPECT_FALSE(archive.IsWriteMode());
    EXPECT_EQ(log.Lines(), Lines({"[!] Failed to write archive header to ''.\n"}));
}

// A name longer than any writer of ours makes ends the scan, even when an entry follows it.
TEST(ArchiveReader, LongNamesFromOtherWritersEndTheScan)
{
    nTempDir dir;
    const std::string longName(600, 'q');
    // Built by hand, because the writer would refuse a 600-byte name.
    ASSERT_TRUE(dir.Write("l.qza", DranHeader(0, 0) + RawEntry("before", "first") + RawEntry(longName, "long") +
                                       RawEntry("after", "later") + kEnd));
    nLogCapture log;
    nArchive archive;
    ASSERT_TRUE(archive.OpenRead(dir.Path("l.qza").c_str(), nullptr, nullptr));
    EXPECT_EQ(LoadAll(archive, "before"), "first");
    EXPECT_EQ(archive.GetIndex().Find(longName.c_str()), nullptr);
    EXPECT_EQ(archive.GetIndex().Find("after"), nullptr);
    // One line for the refused name, and no "Truncated" line for the entries left unread behind
    // it.
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(ArchiveReader, DamagedArchivesKeepWhatIsReadable)
{
    const std::string good = RawEntry("good", "fine");
    // The offset just past "good": 12 header bytes plus 4 + 4 + 1 + 4 + 4 = 17, which is 29.
    const std::string afterGood = std::to_string(12 + good.size());
    struct Case
    {
        const char* what;
        std::string bytes;
        bool opens;
        std::vector<std::string> names;  // entries found, in order
        std::vector<std::string> lines;  // "%s" stands for the archive path
    };
    const Case cases[] = {
        {"empty file", "", false, {}, {"[!] Invalid archive type '%s'.\n"}},
        {"bad magic", "XRAN" + good, false, {}, {"[!] Invalid archive type '%s'.\n"}},
        {"short magic", "DR", false, {}, {"[!] Invalid archive type '%s'.\n"}},
        {"truncated header", "DRAN" + U32(0) + "\1", false, {}, {"[!] Truncated archive header in '%s'.\n"}},
        {"huge alignment", "DRAN" + U32(0x80000000u) + U32(0) + good, false, {}, {"[!] Invalid alignment or end block in archive '%s'.\n"}},
        {"huge end block", DranHeader(0, 0x7FFFFFFFu) + good, false, {}, {"[!] Invalid alignment or end block in archive '%s'.\n"}},
        {"stray bytes after the last entry", DranHeader(0, 0) + good + "\5\0", true, {"good"}, {"[!] Truncated entry at offset " + afterGood + " in archive '%s'.\n"}},
        {"name longer than the file", DranHeader(0, 0) + good + U32(500) + "abc", true, {"good"}, {"[!] Truncated entry at offset " + afterGood + " in archive '%s'.\n"}},
        {"fields cut off", DranHeader(0, 0) + good + U32(2) + "ab" + std::string(1, '\1') + U32(9), true, {"good"}, {"[!] Truncated entry at offset " + afterGood + " in archive '%s'.\n"}},
        {"data past the end", DranHeader(0, 0) + good + U32(1) + "b" + std::string(1, '\0') + U32(100) + "short", true, {"good"}, {"[!] Entry 'b' runs past the end of archive '%s'.\n"}},
        {"length too large for a stream", DranHeader(0, 0) + good + U32(1) + "b" + std::string(1, '\0') + U32(0xFFFFFFF0u) + "x", true, {"good"}, {"[!] Entry 'b' runs past the end of archive '%s'.\n"}},
        {"huge inflated length", DranHeader(0, 0) + ZlibEntry("huge", Deflate("tiny"), 0x7FFFFFF0u) + good + kEnd, true, {"good"}, {"[!] Entry 'huge' in archive '%s' has an impossible length (len = 2147483632, clen = " + std::to_string(Deflate("tiny").size()) + ").\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nTempDir dir;
        ASSERT_TRUE(dir.Write("d.qza", c.bytes));
        const std::string path = dir.Path("d.qza");
        nLogCapture log;
        nArchive archive;
        EXPECT_EQ(archive.OpenRead(path.c_str(), nullptr, nullptr), c.opens);
        std::vector<std::string> names;
        for (int32_t i = 0; i < archive.GetIndex().GetCount(); ++i)
            names.push_back(archive.GetIndex().GetAt(i)->name.GetCStr());
        EXPECT_EQ(names, c.names);
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            // Only the first "%s" is replaced; each expected line names the archive once.
            line.replace(line.find("%s"), 2, path);
            expected.push_back(line);
        }
        EXPECT_EQ(log.Lines(), expected);
        if (!c.names.empty()) {
            EXPECT_EQ(LoadAll(archive, "good"), "fine");
        }
    }
}

TEST(ArchiveReader, BadCompressedDataFailsToLoadWithOneLine)
{
    const std::string ten = "0123456789";
    // The Deflate output is valid zlib for ten bytes. The cases below cut it, or claim a length it
    // does not inflate to.
    const std::string packed = Deflate(ten);
    const std::string packedOne = Deflate("1");
    struct Case
    {
        const char* name;
        std::string entry;
        std::string line;
    };
    const Case cases[] = {
        {"garbage", ZlibEntry("garbage", "not a zlib stream", 5), "[!] Failed to inflate 'garbage' (zlib error -3).\n"},
        {"cut", ZlibEntry("cut", packed.substr(0, packed.size() / 2), 10), "[!] Failed to inflate 'cut' (zlib error -3).\n"},
        {"longer", ZlibEntry("longer", packed, 5), "[!] Failed to inflate 'longer' (zlib error -5).\n"},
        {"shorter", ZlibEntry("shorter", packed, 20), "[!] Inflated size of 'shorter' is 10 bytes instead of 20.\n"},
        {"not empty", ZlibEntry("not empty", packedOne, 0), "[!] Inflated size of 'not empty' is 1 bytes instead of 0.\n"},
    };
    nTempDir dir;
    std::string bytes = DranHeader(0, 0);
    for (const Case& c : cases)
        bytes += c.entry;
    bytes += RawEntry("fine", ten) + kEnd;
    ASSERT_TRUE(dir.Write("z.qza", bytes));
    const std::string path = dir.Path("z.qza");

    nIOArchiveFS fs;
    ASSERT_TRUE(fs.Connect(path.c_str(), nullptr, false, nullptr, false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nLogCapture log;
        std::string out(64, '\0');
        // 64 bytes is more than any length claimed here, so a failed load writes within the
        // buffer.
        EXPECT_FALSE(fs.GetArchive().LoadEntry(c.name, &out[0]));
        EXPECT_EQ(fs.Open(c.name, true, false, false), nullptr);
        // The same line twice: opening an entry through the file system loads it, so a bad entry
        // fails at Open exactly as at LoadEntry.
        EXPECT_EQ(log.Lines(), Lines({c.line, c.line}));
    }
    EXPECT_EQ(LoadAll(fs.GetArchive(), "fine"), ten);
    // Failed opens leave no handle counted as open.
    EXPECT_EQ(fs.GetOpenHandleCount(), 0);
}

TEST(ArchiveReader, RawEntryCutByTheFileFailsInsteadOfReturningGarbage)
{
    // An index can claim more than the file holds; the scanner would not have accepted it.
    nTempDir dir;
    ASSERT_TRUE(dir.Write("t.qza", DranHeader(0, 0) + RawEntry("t", "0123456789") + kEnd));
    nArchive archive;
    ASSERT_TRUE(archive.OpenRead(dir.Path("t.qza").c_str(), nullptr, nullptr));
    nArchiveEntry* entry = archive.GetIndex().Find("t");
    ASSERT_NE(entry, nullptr);
    // Writes through the non-const entry, which a scan would never have accepted. A raw load of
    // 400 bytes from a 10-byte entry near the end of the file must fail rather than return what
    // follows.
    entry->length = 400;
    std::string out(400, '\0');
    nLogCapture log;
    EXPECT_FALSE(archive.LoadEntry("t", &out[0]));
    EXPECT_FALSE(archive.LoadEntry("absent", &out[0]));
    EXPECT_EQ(log.Lines(), Lines({"[!] Failed to load raw source.\n", "[!] Could not find 'absent'.\n"}));
}

// ---------------------------------------------------------------------------------------------
// The archive file system

class ArchiveFS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A raw, a zlib, an empty raw and an empty zlib entry; the zlib claim of 3000 matches
        // Words(3000, 12).
        std::string bytes = DranHeader(0, 0) + RawEntry("data/raw.bin", Noise(100, 11)) +
                            ZlibEntry("data/text.nml", Deflate(Words(3000, 12)), 3000) +
                            RawEntry("empty", "") + ZlibEntry("empty.z", Deflate(""), 0) + kEnd;
        ASSERT_TRUE(dir.Write("game.qza", bytes));
        path = dir.Path("game.qza");
        // Connected for reading; a true third argument connects for writing, as in
        // WriteConnectionStoresOneEntryPerHandle.
        ASSERT_TRUE(fs.Connect(path.c_str(), nullptr, false, nullptr, false));
    }

    nTempDir dir;
    std::string path;
    // Declared after dir, so it is destroyed first, while the archive file and its folder still
    // exist.
    nIOArchiveFS fs;
};

TEST_F(ArchiveFS, ReadsEntriesAsCurrentFileSystemWithDiskFallback)
{
    ASSERT_TRUE(dir.Write("disk/only.txt", "from disk"));
    IOStateGuard guard;
    nIO::SetCurrentFS(&fs);
    guard.Queue(nIO::GetDiskFS());
    // The search path is used by the disk fallback for files the archive lacks.
    nIO::AddSearchPath(dir.Path("disk").c_str());

    EXPECT_EQ(ReadStream("data/raw.bin"), Noise(100, 11));
    EXPECT_EQ(ReadStream("data/text.nml"), Words(3000, 12));
    EXPECT_EQ(ReadStream("empty"), "");
    EXPECT_EQ(ReadStream("empty.z"), "");
    EXPECT_TRUE(nIO::Exists("data/text.nml"));
    // Missing from the archive: found on disk under the search path.
    EXPECT_EQ(ReadStream("only.txt"), "from disk");
    // Forced to disk: the archive is not consulted.
    EXPECT_EQ(ReadStream(("disc:" + path).c_str()), dir.Read("game.qza"));
    // No disk file has that name, and the archive is not asked.
    EXPECT_EQ(ReadStream("disc:data/raw.bin"), "<missing>");
    EXPECT_EQ(fs.GetOpenHandleCount(), 0);
}

TEST_F(ArchiveFS, ServesAsFallbackBehindTheDisk)
{
    IOStateGuard guard;
    guard.Queue(&fs);
    // The current folder holds game.qza but no data/ folder, so the disk misses and the queued
    // archive serves both calls below.
    nTempDir::ChangeInto cwd(dir);
    char* buffer = nullptr;
    const int32_t size = nIO::LoadFile("data/text.nml", &buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, size_t(size)), Words(3000, 12));
    // LoadFile hands back an array allocated with new[], which the caller frees.
    delete[] buffer;
    EXPECT_TRUE(nIO::Exists("data/raw.bin"));
    EXPECT_FALSE(nIO::Exists("disc:data/raw.bin"));
}

TEST_F(ArchiveFS, SeeksStayInsideTheEntry)
{
    for (const char* name : {"data/raw.bin", "data/text.nml"}) {
        SCOPED_TRACE(name);
        nIOHandle* h = fs.Open(name, true, false, false);
        ASSERT_NE(h, nullptr);
        const int32_t size = fs.GetSize(h);
        struct Step
        {
            int32_t offset;
            int32_t whence;
            bool ok;
            int32_t position;
        };
        // Each step starts where the last left off. A refused seek leaves the position alone: +1
        // past the end stays at size, and -1 from 0 stays at 0. The unknown whence 7 reports
        // success and does not move.
        const Step steps[] = {
            {0, nIOSeekEnd, true, size},
            {1, nIOSeekEnd, false, size},
            {-size, nIOSeekEnd, true, 0},
            {-1, nIOSeekCurrent, false, 0},
            {size, nIOSeekStart, true, size},
            {size + 1, nIOSeekStart, false, size},
            {-10, nIOSeekCurrent, true, size - 10},
            {5, 7, true, size - 10},
        };
        for (const Step& s : steps) {
            EXPECT_EQ(fs.Seek(h, s.offset, s.whence), s.ok) << s.offset << " from " << s.whence;
            EXPECT_EQ(fs.Tell(h), s.position) << s.offset << " from " << s.whence;
        }
        char tail[16];
        // The last step left the position 10 bytes before the end, so 16 asked gives 10.
        EXPECT_EQ(fs.Read(h, tail, sizeof(tail)), 10);
        EXPECT_EQ(fs.Rewind(h), 0);
        EXPECT_EQ(fs.Tell(h), 0);
        EXPECT_TRUE(fs.Close(h));
    }
    nLogCapture log;
    // Null handles give zero or false and log nothing.
    EXPECT_EQ(fs.Read(nullptr, nullptr, 4), 0);
    EXPECT_EQ(fs.GetSize(nullptr), 0);
    EXPECT_FALSE(fs.Seek(nullptr, 0, nIOSeekStart));
    EXPECT_FALSE(fs.Close(nullptr));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ArchiveFS, RefusesModesItDoesNotOffer)
{
    nLogCapture log;
    // A read connection refuses write handles, and append is refused outright. An absent entry
    // returns null without a line, so the log holds only two refusals.
    EXPECT_EQ(fs.Open("new.txt", false, true, false), nullptr);
    EXPECT_EQ(fs.Open("data/raw.bin", true, false, true), nullptr);
    EXPECT_EQ(fs.Open("absent", true, false, false), nullptr);
    // A handle of another file system is reported and left to its owner.
    nIOMemoryFS memory;
    nIOHandle* foreign = memory.Open("m", false, true, false);
    ASSERT_NE(foreign, nullptr);
    // A handle from another file system is refused with its name and left open; its owner then
    // closes it normally.
    EXPECT_FALSE(fs.Close(foreign));
    EXPECT_TRUE(memory.Close(foreign));
    EXPECT_EQ(log.Lines(), Lines({"[!] Cannot create write handle (r/w mode error).\n",
                                  "[!] Append mode is not supported.\n",
                                  "[!] Trying to close a handle (m) that was not opened on this file system.\n"}));
}

TEST_F(ArchiveFS, WriteConnectionStoresOneEntryPerHandle)
{
    const std::string out = dir.Path("out.qza");
    {
        nLogCapture log;
        // Connecting again in write mode replaces the read connection made in SetUp, and logs the
        // connection.
        ASSERT_TRUE(fs.Connect(out.c_str(), nullptr, true, nullptr, false));
        EXPECT_EQ(fs.Open("data/raw.bin", true, false, false), nullptr);
        nIOHandle* h = fs.Open("saved.nml", false, true, false);
        ASSERT_NE(h, nullptr);
        const std::string text = Words(2000, 13);
        // The first Write takes all bytes at once; the entry is a single whole write.
        EXPECT_EQ(fs.Write(h, text.data(), int32_t(text.size())), int32_t(text.size()));
        // A second Write on the same handle is refused, since the entry cannot grow after its
        // first write.
        EXPECT_EQ(fs.Write(h, "more", 4), 0);
        // GetSize reports what the one accepted write stored.
        EXPECT_EQ(fs.GetSize(h), int32_t(text.size()));
        char c;
        // Reading a write handle returns 0 without a line.
        EXPECT_EQ(fs.Read(h, &c, 1), 0);
        EXPECT_TRUE(fs.Close(h));
        // Opening the same name again still gives a handle, but its write hits the duplicate alias
        // and fails, logging two lines. Close still succeeds.
        nIOHandle* again = fs.Open("saved.nml", false, true, false);
        EXPECT_EQ(fs.Write(again, "x", 1), 0);
        EXPECT_TRUE(fs.Close(again));
        EXPECT_TRUE(fs.Disconnect());
        EXPECT_EQ(log.Lines(),
                  Lines({"[H] Filesystem connecting to archive '" + out + "'...\n",
                         "[!] Cannot create read handle (r/w mode error).\n",
                         "[!] Cannot perform subsequent write to file, this file system does not support streaming.\n",
                         "[!] An entry with alias 'saved.nml' already exists.\n",
                         "[!] Failed to compress data to archive.\n",
                         "Archive complete, closing.\n"}));
    }
    ASSERT_TRUE(fs.Connect(out.c_str(), nullptr, false, nullptr, false));
    nIOHandle* h = fs.Open("saved.nml", true, false, false);
    ASSERT_NE(h, nullptr);
    std::string back(2000, '\0');
    EXPECT_EQ(fs.Read(h, &back[0], 4000), 2000);
    EXPECT_EQ(back, Words(2000, 13));
    // The file system stores its entries compressed, so the entry reads back as zlib.
    EXPECT_EQ(fs.GetArchive().GetIndex().Find("saved.nml")->method, ArchiveMethodZlib);
    // Disconnecting closes what is still open.
    EXPECT_TRUE(fs.Disconnect());
    EXPECT_EQ(fs.GetOpenHandleCount(), 0);
    // After Disconnect no entry is visible, even one that exists in the file.
    EXPECT_FALSE(fs.Exists("saved.nml"));
}

TEST_F(ArchiveFS, FailedConnectLeavesNothingOpen)
{
    nLogCapture log;
    const std::string missing = dir.Path("missing.qza");
    // SetUp's connection is gone after a failed Connect. Nothing from the earlier archive is
    // visible afterwards.
    EXPECT_FALSE(fs.Connect(missing.c_str(), nullptr, false, nullptr, false));
    EXPECT_FALSE(fs.Exists("data/raw.bin"));
    EXPECT_EQ(log.Lines(), Lines({"[H] Filesystem connecting to archive '" + missing + "'...\n",
                                  "[!] Failed to open archive '" + missing + "'.\n"}));
}

// ---------------------------------------------------------------------------------------------
// Letter case: the archive finds a path as the disk does

// One game tree written into a folder and packed into an archive (raw and zlib entries), then
// every path of a table read through the IO layer from the folder, from the archive, and from the
// archive with the folder as its fallback: each finds the same file, or none. A path is read in
// one normal form ('\\' as '/', "." and empty parts dropped, ".." taking back a folder; a ".."
// above the root finds nothing in the archive, nor here in the folder); then each folder or file
// as written when it is there, else the one equal to it ignoring ASCII case, the first in byte
// order when several are.
class LetterCase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two spellings of hum.wav and two of the maps folder set up the cases where exact
        // spelling and byte order decide.
        const std::vector<std::pair<std::string, std::string>> tree = {
            {"models/Ball.nml", "ball"},
            {"Pictures/wall.tga", "wall"},
            {"Scripts/Gem.NUT", "gem"},
            {"sounds/hum.wav", "hum lower"},
            {"sounds/HUM.wav", "hum upper"},
            {"Maps/a.nms", "map a"},
            {"maps/b.nms", "map b"},
            {"data/x", "x"},
            {"Deep/Er/Down/fILE.TXT", "deep"},
            {"models/\xc3\x84pfel.nml", "apple"},
        };
        nArchive writer;
        ASSERT_TRUE(writer.OpenWrite(dir.Path("game.qza").c_str(), nullptr));
        int i = 0;
        for (const auto& file : tree) {
            ASSERT_TRUE(dir.Write("game/" + file.first, file.second));
            // Even positions raw and odd ones zlib, so the case rules are checked on both kinds of
            // entry.
            const int level = i++ % 2 ? 6 : -1;
            ASSERT_TRUE(writer.AddFile(file.first.c_str(), file.second.data(), uint32_t(file.second.size()), level));
        }
        writer.Close();
        ASSERT_TRUE(archive.Connect(dir.Path("game.qza").c_str(), nullptr, false, nullptr, false));
    }

    // What the IO layer reads for the path; "<none>" when it finds no such file. Existence, the
    // file found and the identity of the file agree with the read.
    static std::string Read(const std::string& path)
    {
        // Exists, FindFile, Identify and Open must agree: all find the file or none does.
        const bool exists = nIO::Exists(path.c_str());
        nString found(path.c_str()), identity;
        const bool located = nIO::FindFile(found);
        EXPECT_EQ(nIO::Identify(path.c_str(), identity), located) << path;
        nIOBaseFS* fs = nullptr;
        // fs receives the file system that owns the handle; the read and the close go through it.
        nIOHandle* handle = nIO::Open(path.c_str(), &fs, true, false, false);
        EXPECT_EQ(exists, handle != nullptr) << path;
        EXPECT_EQ(located, handle != nullptr) << path;
        if (!handle)
            return "<none>";
        std::string text(size_t(fs->GetSize(handle)), '\0');
        EXPECT_EQ(fs->Read(handle, &text[0], int32_t(text.size())), int32_t(text.size()));
        fs->Close(handle);
        // The name FindFile rewrote must open the same bytes again through a fresh read.
        EXPECT_EQ(ReadStream(found.GetCStr()), text) << path << " found as " << found.GetCStr();
        return text;
    }

    nTempDir dir;
    nIOArchiveFS archive;
};

TEST_F(LetterCase, FolderAndArchiveFindTheSameFiles)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"models/Ball.nml", "ball"},        // as written
        {"models/ball.nml", "ball"},        // the file in another case
        {"MODELS/BALL.NML", "ball"},        // folder and file
        {"pictures/wall.tga", "wall"},      // the folder in another case
        {"scripts/gem.nut", "gem"},         // both, and the extension
        {"deep/er/down/file.txt", "deep"},  // every folder on the way
        {"sounds/hum.wav", "hum lower"},    // two spellings: the one written wins
        {"sounds/HUM.wav", "hum upper"},
        {"sounds/Hum.wav", "hum upper"},  // neither: the first in byte order
        {"Maps/a.nms", "map a"},          // two folders: each as written
        {"maps/b.nms", "map b"},
        {"MAPS/a.nms", "map a"},   // neither: the first folder in byte order...
        {"MAPS/b.nms", "<none>"},  // ...which does not hold this file
        {"maps/A.nms", "<none>"},  // the folder as written holds no a.nms
        {"DATA", "<none>"},        // a folder is no file
        {"data/X/", "<none>"},
        {"models/Ball.nm", "<none>"},  // the same length matters
        {"models/Ball.nmll", "<none>"},
        {"model/Ball.nml", "<none>"},
        {"models/\xc3\x84pfel.nml", "apple"},
        {"models/\xc3\xa4pfel.nml", "<none>"},  // only ASCII letters fold
        // One normal form for every spelling of a path.
        {"./models/Ball.nml", "ball"},
        {"models/./ball.nml", "ball"},
        {"Maps/../models/BALL.nml", "ball"},
        {"nowhere/../Scripts/Gem.NUT", "gem"},  // a folder taken back need not be there
        {"models//Ball.nml", "ball"},
        {"models\\Ball.nml", "ball"},
        {"./sounds/HUM.wav", "hum upper"},
        {"sounds/./Hum.wav", "hum upper"},
        {"deep/./er/../er/down//FILE.txt", "deep"},
        {"../models/Ball.nml", "<none>"},  // above the root
        {"models/../../models/Ball.nml", "<none>"},
        {"..", "<none>"},
        {".", "<none>"},
        {"./", "<none>"},
    };
    // An empty folder: the archive-only source runs there, so no loose file can answer for the
    // archive.
    const std::string empty = dir.Path("elsewhere");
    ASSERT_TRUE(dir.MakeDir("elsewhere"));
    struct Source
    {
        const char* name;
        nIOBaseFS* current;
        bool diskFallback;
        std::string cwd;
    };
    const Source sources[] = {
        {"folder", nullptr, false, dir.Path("game")},
        {"archive", &archive, false, empty},
        {"archive before the folder", &archive, true, dir.Path("game")},
    };
    // Declared before the loop so it outlives each chdir below.
    nTempDir::ChangeInto back(dir);  // the current folder comes back when the test ends
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        // Inside the loop, so each source starts with the current file system, fallbacks and
        // search paths cleared.
        IOStateGuard guard;
        nIO::SetCurrentFS(source.current);
        if (source.diskFallback) guard.Queue(nIO::GetDiskFS());
        ASSERT_EQ(chdir(source.cwd.c_str()), 0);
        for (const auto& c : cases)
            EXPECT_EQ(Read(c.first), c.second) << c.first;
    }
}

// With the disk behind the archive (-fallback_disk_fs), a loose file spelt exactly as asked comes
// before an archive entry in another case; one spelt as neither is the archive's by the rule.
TEST_F(LetterCase, TheExactSpellingIsLookedForOnEveryFileSystemFirst)
{
    ASSERT_TRUE(dir.Write("loose/models/ball.nml", "loose ball"));
    ASSERT_TRUE(dir.Write("loose/sounds/hum.wav", "loose hum"));
    ASSERT_TRUE(dir.Write("loose/Maps/A.nms", "loose map a"));
    ASSERT_TRUE(dir.Write("loose/patch/new.nml", "loose new"));
    ASSERT_TRUE(dir.Write("loose/data/extra/Notes.txt", "loose notes"));
    IOStateGuard guard;
    nTempDir::ChangeInto back(dir);
    // The loose tree shares no folder with game/, so every disk hit below comes from the loose
    // copies.
    ASSERT_EQ(chdir("loose"), 0);
    nIO::SetCurrentFS(&archive);
    guard.Queue(nIO::GetDiskFS());
    // An exact spelling is looked for on the archive and then on the disk before any case folding.
    // Case folding then tries the archive first. "Maps/A.nms" is exact only on disk, and
    // "data/extra/notes.txt" is found on disk in another case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"models/ball.nml", "loose ball"},  // exact on the disk, another case in the archive
        {"models/Ball.nml", "ball"},        // exact in the archive
        {"MODELS/BALL.NML", "ball"},        // exact nowhere: the archive first
        {"sounds/hum.wav", "hum lower"},    // exact in both: the archive first
        {"Maps/A.nms", "loose map a"},
        {"MAPS/a.nms", "map a"},
        {"./models/./ball.nml", "loose ball"},
        {"patch/NEW.nml", "loose new"},  // in no case in the archive
        {"data/extra/notes.txt", "loose notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.first), c.second) << c.first;
}

// Through the IO layer, as the loaders reach it: the path normalised (backslashes) and found under
// a search path, with the archive current.
TEST_F(LetterCase, TheIOLayerFindsArchiveEntriesInAnyCase)
{
    IOStateGuard guard;
    nIO::SetCurrentFS(&archive);
    // The backslash becomes '/' and each part folds case, so "Models\\BALL.nml" reaches
    // models/Ball.nml.
    EXPECT_EQ(ReadStream("Models\\BALL.nml"), "ball");
    EXPECT_EQ(ReadStream("scripts/gem.nut"), "gem");
    EXPECT_EQ(ReadStream("models//ball.nml"), "ball");
    EXPECT_TRUE(nIO::Exists("PICTURES/Wall.TGA"));
    nString found("models\\ball.NML");
    EXPECT_TRUE(nIO::FindFile(found));
    // FindFile gives back the normalised name as asked, not the archive's spelling
    // "models/Ball.nml", and the archive still opens it.
    EXPECT_STREQ(found.GetCStr(), "models/ball.NML");  // the name asked for, normalised
    nIO::AddSearchPath("deep/ER");
    // The search path and the name join into deep/ER/Down/File.txt, which folds to
    // Deep/Er/Down/fILE.TXT.
    EXPECT_EQ(ReadStream("Down/File.txt"), "deep");
    EXPECT_EQ(ReadStream("Down/Other.txt"), "<missing>");
    EXPECT_EQ(archive.GetOpenHandleCount(), 0);
}

TEST(ArchiveIndexLookup, AnyCaseFollowsAddsAndRemovesOfManyEntries)
{
    nArchiveIndex index;
    std::vector<nArchiveEntry*> added;
    for (int i = 0; i < 3000; ++i) {
        nArchiveEntry* entry = new nArchiveEntry;
        // Thirteen folders, with names in mixed case; entry i is "Dir{i % 13}/File{i}.TGA".
        entry->name.Set(("Dir" + std::to_string(i % 13) + "/File" + std::to_string(i) + ".TGA").c_str());
        ASSERT_TRUE(index.Add(entry));
        added.push_back(entry);
    }
    for (size_t i = 0; i < added.size(); i += 3)
        ASSERT_TRUE(index.Remove(added[i]));
    for (int i = 0; i < 3000; ++i) {
        const std::string lower = "dir" + std::to_string(i % 13) + "/file" + std::to_string(i) + ".tga";
        // Entries at multiples of 3 were removed: i = 3 finds nothing, while i = 4 finds
        // Dir4/File4.TGA. No entry is spelt in lower case, so the exact Find of the same name
        // always misses.
        EXPECT_EQ(index.FindAnyCase(lower.c_str()), i % 3 ? added[size_t(i)] : nullptr) << lower;
        EXPECT_EQ(index.Find(lower.c_str()), nullptr);
    }
    EXPECT_EQ(index.FindAnyCase(nullptr), nullptr);
    EXPECT_EQ(index.FindAnyCase(""), nullptr);
    index.Clear();
    EXPECT_EQ(index.FindAnyCase("dir1/file1.tga"), nullptr);
    nArchiveEntry* again = new nArchiveEntry;
    // After Clear the case-folding lookup must see the newly added entry, not stale data from
    // before.
    again->name.Set("Dir1/File1.TGA");
    ASSERT_TRUE(index.Add(again));
    EXPECT_EQ(index.FindAnyCase("dir1/file1.tga"), again);
}

// Every spelling of one name in one folder (4,096 of them, added in no order, beside names in other
// folders and of other lengths): each is found as written, a spelling of none of them finds the
// first in byte order, and one that differs beyond letter case finds nothing.
TEST(ArchiveIndexLookup, ManySpellingsOfOneNameEachFindTheirOwn)
{
    const std::string word = "abcdefghijkl";
    std::vector<std::string> spellings;
    for (uint32_t bits = 0; bits < 4096; ++bits) {
        std::string name = word;
        // Bit i uppercases letter i: bits 0 gives "abcdefghijkl", 5 gives "AbCdefghijkl", and 4095
        // gives all capitals, so the 4,096 values cover every spelling once.
        for (size_t i = 0; i < name.size(); ++i)
            if (bits & (1u << i)) name[i] = char(name[i] - 'a' + 'A');
        spellings.push_back(name);
    }
    nArchiveIndex index;
    std::map<std::string, nArchiveEntry*> added;
    uint32_t seed = 7;
    for (size_t n = spellings.size(); n > 0; --n) {
        seed = seed * 1664525u + 1013904223u;
        // A Fisher-Yates shuffle driven by a linear congruential sequence, so the order is fixed
        // per seed, yet scattered.
        std::swap(spellings[n - 1], spellings[(seed >> 8) % n]);
    }
    for (const std::string& spelling : spellings)
        for (const std::string& name : {"many/" + spelling + ".TXT", "Many/" + spelling + ".txt"}) {
            nArchiveEntry* entry = new nArchiveEntry;
            entry->name.Set(name.c_str());
            ASSERT_TRUE(index.Add(entry));
            added[name] = entry;
        }
    // The same letters one shorter, another name in the folder, and the same name at the root
    // check that length and folder keep spellings apart.
    for (const char* other : {"many/abcdefghijk.TXT", "many/other.TXT", "ABCDEFGHIJKL.TXT"}) {
        nArchiveEntry* entry = new nArchiveEntry;
        entry->name.Set(other);
        ASSERT_TRUE(index.Add(entry));
        added[other] = entry;
    }
    for (const auto& entry : added) EXPECT_EQ(index.FindAnyCase(entry.first.c_str()), entry.second) << entry.first;
    // "many" is written exactly, so the folder is settled. Capital letters sort before small ones
    // in ASCII, so the all-capital spelling is first in byte order.
    EXPECT_EQ(index.FindAnyCase("many/abcdefghijkl.txt"), added["many/ABCDEFGHIJKL.TXT"]);  // the folder as written
    // Neither folder is written so. "Many" sorts before "many", and in it the first file is again
    // the all-capital one.
    EXPECT_EQ(index.FindAnyCase("MANY/abcdefghijkl.Txt"), added["Many/ABCDEFGHIJKL.txt"]);  // neither folder: "Many"
    EXPECT_EQ(index.FindAnyCase("abcdefghijkl.txt"), added["ABCDEFGHIJKL.TXT"]);
    // Each of these differs by more than letter case: another letter, extra characters, one letter
    // short, or another folder.
    EXPECT_EQ(index.FindAnyCase("many/abcdefghijkm.txt"), nullptr);
    EXPECT_EQ(index.FindAnyCase("many/abcdefghijkl.txt2"), nullptr);
    EXPECT_EQ(index.FindAnyCase("many/abcdefghijk"), nullptr);
    EXPECT_EQ(index.FindAnyCase("manyx/abcdefghijkl.txt"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The NML index

TEST(ArchiveIndex, SavedIndexOpensTheArchiveWithoutScanning)
{
    nTempDir dir;
    const std::string path = dir.Path("i.qza");
    const std::string index = dir.Path("i.nml");
    const std::vector<RoundTripEntry> entries = RoundTripEntries();
    {
        nIOArchiveFS fs;
        // Written through a write connection, whose archive holds the entries the index describes.
        ASSERT_TRUE(fs.Connect(path.c_str(), nullptr, true, nullptr, false));
        for (const RoundTripEntry& e : entries)
            ASSERT_TRUE(fs.GetArchive().AddFile(e.name.c_str(), e.data.data(), uint32_t(e.data.size()), e.level));
        // The block ends fs before the archive is read back below.
        ASSERT_TRUE(fs.SaveIndex(index.c_str()));
    }
    // A second index written from the scanned archive names the same data.
    const std::string rescanned = dir.Path("rescanned.nml");
    {
        nArchive scanned;
        ASSERT_TRUE(scanned.OpenRead(path.c_str(), nullptr, nullptr));
        // An index saved from a scanned archive, compared with the one from the writer.
        ASSERT_TRUE(scanned.SaveIndex(rescanned.c_str()));
    }
    for (const std::string& indexPath : {index, rescanned}) {
        SCOPED_TRACE(indexPath);
        nLogCapture log;
        nArchive reader;
        ASSERT_TRUE(reader.OpenRead(path.c_str(), indexPath.c_str(), nullptr));
        ASSERT_EQ(reader.GetIndex().GetCount(), int32_t(entries.size()));
        for (int32_t i = 0; i < int32_t(entries.size()); ++i) {
            const RoundTripEntry& e = entries[size_t(i)];
            EXPECT_EQ(reader.GetIndex().GetAt(i), reader.GetIndex().Find(e.name.c_str()));
            EXPECT_EQ(LoadAll(reader, e.name.c_str()), e.data) << e.name;
        }
        // Only the index lines: no "No index provided" scan happens when the index loads.
        EXPECT_EQ(log.Lines(), Lines({"[|] Loading archive index '" + indexPath + "'...\n",
                                      "[|] Done, found " + std::to_string(entries.size()) + " entries.\n"}));
    }
}

TEST(ArchiveIndex, BadEntriesAreSkippedWithOneLineEach)
{
    nTempDir dir;
    const std::string data = "0123456789";
    const std::string packed = Deflate(data);
    ASSERT_TRUE(dir.Write("x.qza", DranHeader(0, 0) + RawEntry("raw", data) + ZlibEntry("z", packed, 10) + kEnd));
    // rawAt is the 12-byte header plus 4 + 3 + 1 + 4 = 24. zAt adds the 10 raw bytes and the zlib
    // entry's 4 + 1 + 1 + 4 + 4 fields, giving 48.
    const uint32_t rawAt = 12 + 4 + 3 + 1 + 4;
    const uint32_t zAt = rawAt + 10 + 4 + 1 + 1 + 4 + 4;
    auto entry = [](const std::string& id, const std::string& compLen, const std::string& len,
                    const std::string& offset, const std::string& method) {
        return "<Entry= <ID=\"" + id + "\"> <CompLen=" + compLen + "> <Len=" + len + "> <Offset=" + offset +
               "> <Method=\"" + method + "\"> >\n";
    };
    const std::string at = std::to_string(rawAt), zat = std::to_string(zAt), pz = std::to_string(packed.size());
    // raw and z are good. The others, in turn, are an unknown tag, a missing Len, a non-integer
    // CompLen, an unknown method, a negative offset, an offset past the file, and an impossible
    // inflated length.
    const std::string text =
        "<NML=1.0>\n<Index=\n" + entry("raw", "0", "10", at, "Raw") + "<Foo=1>\n" +
        "<Entry= <ID=\"nolen\"> <CompLen=0> <Offset=1> <Method=\"Raw\"> >\n" +
        entry("float", "5.0", "10", at, "Raw") + entry("lzma", "0", "10", at, "Lzma") +
        entry("negative", "0", "10", "-4", "Raw") + entry("outside", "0", "10", "60000", "Raw") +
        entry("greedy", pz, "2000000000", zat, "Zlib") + entry("z", pz, "10", zat, "Zlib") + ">\n";
    ASSERT_TRUE(dir.Write("x.nml", text));
    const std::string path = dir.Path("x.qza");
    const std::string index = dir.Path("x.nml");

    nLogCapture log;
    nArchive archive;
    ASSERT_TRUE(archive.OpenRead(path.c_str(), index.c_str(), nullptr));
    // The index is parsed first, with 4 entries parsed: raw, outside, greedy and z. Each is then
    // checked against the archive file, which drops outside and greedy after the "Done" line and
    // leaves 2.
    EXPECT_EQ(log.Lines(),
              Lines({"[|] Loading archive index '" + index + "'...\n",
                     "[*] Unexpected tag <Foo> in <Index>.\n",
                     "[!] Incomplete index entry.\n",
                     "[!] Incomplete index entry.\n",
                     "[!] Unknown method 'Lzma' in index entry 'lzma'.\n",
                     "[!] Negative size or offset in index entry 'negative'.\n",
                     "[|] Done, found 4 entries.\n",
                     "[!] Index entry 'outside' lies outside archive '" + path + "'.\n",
                     "[!] Index entry 'greedy' has an impossible length (len = 2000000000, clen = " + pz + ").\n"}));
    ASSERT_EQ(archive.GetIndex().GetCount(), 2);
    EXPECT_EQ(LoadAll(archive, "raw"), data);
    EXPECT_EQ(LoadAll(archive, "z"), data);
}

TEST(ArchiveIndex, UnusableIndexLeavesTheArchiveOpenAndEmpty)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("e.qza", DranHeader(0, 0) + RawEntry("raw", "r") + kEnd));
    ASSERT_TRUE(dir.Write("other.nml", "<NML=1.0>\n<Other=1>\n"));
    const std::string path = dir.Path("e.qza");
    const std::string other = dir.Path("other.nml");
    const std::string missing = dir.Path("missing.nml");
    nLogCapture log;
    nArchive archive;
    // An index with no Index tag leaves the archive open and empty. There is no fallback scan, so
    // "raw" is not indexed.
    EXPECT_TRUE(archive.OpenRead(path.c_str(), other.c_str(), nullptr));
    EXPECT_EQ(archive.GetIndex().GetCount(), 0);
    // A missing index file likewise opens with no entries, and is logged as a [*] line.
    EXPECT_TRUE(archive.OpenRead(path.c_str(), missing.c_str(), nullptr));
    EXPECT_EQ(archive.GetIndex().GetCount(), 0);
    EXPECT_EQ(log.Lines(), Lines({"[|] Loading archive index '" + other + "'...\n",
                                  "[!] No archive index tag found in '" + other + "'.\n",
                                  "[|] Loading archive index '" + missing + "'...\n",
                                  "[*] Could not access file '" + missing + "'.\n"}));
}

// Raw entries are read from the shared archive file on every Read; a second thread inflating
// entries at the same time must not move the file under the first.
TEST(ArchiveThreads, ConcurrentReadsSeeTheirOwnBytes)
{
    nTempDir dir;
    const std::string a = Noise(200000, 21), b = Noise(200000, 22), z = Words(50000, 23);
    {
        nArchive writer;
        ASSERT_TRUE(writer.OpenWrite(dir.Path("t.qza").c_str(), nullptr));
        ASSERT_TRUE(writer.AddFile("a", a.data(), uint32_t(a.size()), -1));
        ASSERT_TRUE(writer.AddFile("b", b.data(), uint32_t(b.size()), -1));
        ASSERT_TRUE(writer.AddFile("z", z.data(), uint32_t(z.size()), 6));
        writer.Close();
    }
    nIOArchiveFS fs;
    ASSERT_TRUE(fs.Connect(dir.Path("t.qza").c_str(), nullptr, false, nullptr, false));
    nIOHandle* ha = fs.Open("a", true, false, false);
    nIOHandle* hb = fs.Open("b", true, false, false);
    ASSERT_TRUE(ha && hb);

    std::atomic<int> mismatches(0);
    auto reader = [&](nIOHandle* h, const std::string& expected, uint32_t seed) {
        // 997 bytes, so the reads rarely line up with any power-of-two buffer inside the file
        // system.
        std::vector<char> piece(997);
        for (int round = 0; round < 400; ++round) {
            seed = seed * 1664525u + 1013904223u;
            // Each offset is below the entry size minus the piece, so a full piece always fits and
            // a short read counts as a mismatch.
            const int32_t at = int32_t(seed % (expected.size() - piece.size()));
            fs.Seek(h, at, nIOSeekStart);
            // Seek and Read are separate calls on the handle; another thread reading the shared
            // archive file between them must not change what this Read returns.
            if (fs.Read(h, piece.data(), int32_t(piece.size())) != int32_t(piece.size()) ||
                memcmp(piece.data(), expected.data() + at, piece.size()) != 0)
                ++mismatches;
        }
    };
    auto inflater = [&]() {
        std::string out(z.size(), '\0');
        // Forty whole inflations of "z" keep reading the shared file while both raw readers run.
        for (int round = 0; round < 40; ++round)
            if (!fs.GetArchive().LoadEntry("z", &out[0]) || out != z)
                ++mismatches;
    };
    std::thread t1(reader, ha, std::cref(a), 1u);
    // std::cref passes the expected bytes by reference; std::thread would otherwise copy each
    // 200,000-byte string.
    std::thread t2(reader, hb, std::cref(b), 2u);
    std::thread t3(inflater);
    t1.join();
    t2.join();
    t3.join();
    // Read after all three joins, so every increment is counted.
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(fs.Close(ha));
    EXPECT_TRUE(fs.Close(hb));
}

}  // namespace
