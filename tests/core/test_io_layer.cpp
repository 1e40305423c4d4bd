// The IO layer: path splitting, the read resolution order (memory cache, chosen file system with
// its search paths, fallbacks, "disc:"), existence, search-path helpers, whole-file operations.
#include "core/nIO.h"
#include "core/nIODiskFS.h"
#include "core/nIOFile.h"
#include "core/nIOMemoryFS.h"
#include "core/nIOPath.h"
#include "core/nMutex.h"
#include "tests/support/nIOTestSupport.h"
#include "tests/support/nLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// A memory file system that misreports sizes or refuses to close, for the layer's error paths.
class FaultyFS : public nIOMemoryFS
{
public:
    // Added to every size the memory file system reports, so a reader is promised more bytes than
    // it can get; with 10, a five-byte file reports 15.
    int32_t extraSize = 0;
    // When set, Close still releases the handle through the base class but reports failure, which
    // stages a write that cannot be finished.
    bool refuseClose = false;

    int32_t GetSize(nIOHandle* handle) override { return nIOMemoryFS::GetSize(handle) + extraSize; }
    bool Close(nIOHandle* handle) override
    {
        // The base close runs before refuseClose is consulted, so the handle is released either
        // way and open-handle counts stay exact.
        const bool closed = nIOMemoryFS::Close(handle);
        return closed && !refuseClose;
    }
};

// ---------------------------------------------------------------------------------------------
// Current file system and path splitting

TEST_F(nIOTest, CurrentFileSystemDefaultsToDiskAndNullSelectsDisk)
{
    nIOMemoryFS archive;
    // SetCurrentFS returns the file system that was current before the call; passing nullptr makes
    // the disk current again instead of leaving none.
    EXPECT_EQ(nIO::GetCurrentFS(), nIO::GetDiskFS());
    EXPECT_EQ(nIO::SetCurrentFS(&archive), nIO::GetDiskFS());
    EXPECT_EQ(nIO::GetCurrentFS(), &archive);
    EXPECT_EQ(nIO::SetCurrentFS(nullptr), &archive);
    EXPECT_EQ(nIO::GetCurrentFS(), nIO::GetDiskFS());
}

TEST_F(nIOTest, SplitPathChoosesDiskOnlyForTheExactPrefix)
{
    nIOMemoryFS archive;
    nIO::SetCurrentFS(&archive);
    // One SplitPath input: forced is the expected return value, disk says whether the disk or the
    // archive must be chosen, and rest is the path left after any prefix.
    struct Case
    {
        const char* path;
        bool forced;
        bool disk;
        const char* rest;
    };
    // Only the exact lower-case "disc:" prefix forces the disk, even with nothing after it;
    // "Disc:" and "disk:" are ordinary names passed whole to the current file system.
    const Case cases[] = {
        {"disc:data/a.txt", true, true, "data/a.txt"},
        {"disc:", true, true, ""},
        {"data/a.txt", false, false, "data/a.txt"},
        {"Disc:data/a.txt", false, false, "Disc:data/a.txt"},
        {"disk:a", false, false, "disk:a"},
    };
    for (const Case& c : cases) {
        nIOBaseFS* fs = nullptr;
        const char* rest = nullptr;
        // The return value reports whether the prefix forced the choice; fs and rest are filled in
        // either case, with rest pointing past the prefix or at the whole path.
        EXPECT_EQ(nIO::SplitPath(c.path, &fs, &rest), c.forced) << c.path;
        EXPECT_EQ(fs, c.disk ? static_cast<nIOBaseFS*>(nIO::GetDiskFS()) : &archive) << c.path;
        EXPECT_STREQ(rest, c.rest) << c.path;
    }
}

TEST_F(nIOTest, NullArgumentsAreRefusedWithOneLine)
{
    // Seven refused calls follow, each failing and writing the same single line.
    nLogCapture log;
    nIOBaseFS* fs = nullptr;
    const char* rest = nullptr;
    EXPECT_FALSE(nIO::SplitPath(nullptr, &fs, &rest));
    EXPECT_FALSE(nIO::SplitPath("a", nullptr, &rest));
    EXPECT_EQ(nIO::Open(nullptr, &fs, true, false, false), nullptr);
    // A refused Open also leaves the out file system pointer null.
    EXPECT_EQ(fs, nullptr);
    EXPECT_FALSE(nIO::Exists(nullptr));
    // Starting from a non-null value shows that LoadFile clears the out pointer on refusal rather
    // than leaving it as it was.
    char* buffer = reinterpret_cast<char*>(1);
    EXPECT_EQ(nIO::LoadFile(nullptr, &buffer), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(nIO::SaveFile("x", nullptr, 3), 0);
    EXPECT_FALSE(nIO::QueueFallbackFS(nullptr));
    EXPECT_EQ(log.Lines(), Lines(7, "[!] Invalid argument.\n"));
    // SaveFile with null data must fail before touching the disk, so no file named x appears.
    EXPECT_FALSE(m_dir.Exists("x"));
}

// ---------------------------------------------------------------------------------------------
// Read resolution order

// An archive-like file system is current, the disk is queued behind it, and "data" is a search
// path. Each name is placed so that exactly one layer of the order decides it.
TEST_F(nIOTest, ReadsResolveCacheThenCurrentWithSearchPathsThenFallbacksUnlessForced)
{
    nIOMemoryFS archive;
    ASSERT_TRUE(PutFile(&archive, "both.txt", "archive"));
    ASSERT_TRUE(PutFile(&archive, "data/order.txt", "archive under data"));
    ASSERT_TRUE(PutFile(&archive, "archonly.txt", "archive only"));
    ASSERT_TRUE(PutFile(&archive, "cached.txt", "archive at caching time"));
    ASSERT_TRUE(m_dir.Write("both.txt", "disk"));
    ASSERT_TRUE(m_dir.Write("order.txt", "disk"));
    ASSERT_TRUE(m_dir.Write("disk.txt", "disk own name"));
    ASSERT_TRUE(m_dir.Write("data/deep.txt", "disk under data"));
    ASSERT_TRUE(m_dir.Write("cached.txt", "disk"));

    // The archive is current, the disk is the only fallback and "data" the only search path, so
    // each case below is settled by exactly one layer.
    nIO::SetCurrentFS(&archive);
    Queue(nIO::GetDiskFS());
    SearchPaths({"data"});
    // The copy is taken now; rewriting the archive right after shows that a later read of
    // cached.txt comes from the memory cache, not from the current file system.
    ASSERT_TRUE(nIO::CacheFile("cached.txt"));
    ASSERT_TRUE(PutFile(&archive, "cached.txt", "archive rewritten"));

    nIOBaseFS* const disk = nIO::GetDiskFS();
    nIOBaseFS* const cache = nIO::GetMemoryFS();
    struct Case
    {
        const char* path;
        const char* contents;
        nIOBaseFS* servedBy;
    };
    const Case cases[] = {
        {"cached.txt", "archive at caching time", cache},
        {"both.txt", "archive", &archive},
        {"order.txt", "archive under data", &archive},  // current FS's search paths before the fallback
        {"disk.txt", "disk own name", disk},
        {"deep.txt", "disk under data", disk},
        {"disc:both.txt", "disk", disk},
        {"disc:archonly.txt", "<none>", nullptr},  // forced: no fallback
        {"missing.txt", "<none>", nullptr},
    };
    for (const Case& c : cases) {
        nIOBaseFS* fs = nullptr;
        EXPECT_EQ(ReadThroughIO(c.path, &fs), c.contents) << c.path;
        EXPECT_EQ(fs, c.servedBy) << c.path;
    }
}

TEST_F(nIOTest, CachedFileIsFoundByEveryPathOfItsFileAndOnlyForReading)
{
    ASSERT_TRUE(m_dir.Write("a/b.nml", "cached"));
    // The cache stores the normalised form, so this spelling is kept as a/b.nml; the reads below
    // show that lookup also ignores letter case and the kind of slash.
    ASSERT_TRUE(nIO::CacheFile("./a//b.nml"));
    // Overwriting the disk copy after caching means any read that returns "cached" must be a cache
    // hit.
    ASSERT_TRUE(m_dir.Write("a/b.nml", "disk"));

    // Every spelling of the path, and every path finding the file, reads the copy.
    for (const char* path : {"a/b.nml", "a\\b.nml", "./a/b.nml", "x/../a/b.nml", "A/B.NML"})
        EXPECT_EQ(ReadThroughIO(path), "cached") << path;
    EXPECT_EQ(ReadThroughIO("disc:a/b.nml"), "disk");  // forced to the disk

    // Read and write asked together: the cache hands out a read handle that refuses writes.
    nLogCapture log;
    nIOBaseFS* fs = nullptr;
    // Asking for read and write on a cached name still returns a cache handle, not a disk one.
    nIOHandle* handle = nIO::Open("a/b.nml", &fs, true, true, false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(fs, nIO::GetMemoryFS());
    // The write is refused with a return of 0 and one logged line, and the cached copy stays
    // intact, as the read below checks.
    EXPECT_EQ(fs->Write(handle, "xx", 2), 0);
    fs->Close(handle);
    EXPECT_EQ(log.Lines(), Lines{"[!] Cannot write to file 'a/b.nml', it was opened for reading.\n"});
    EXPECT_EQ(ReadThroughIO("a/b.nml"), "cached");

    // Writing goes to the chosen file system.
    EXPECT_EQ(nIO::SaveFile("a/b.nml", "new", 3), 3);
    // SaveFile wrote through to the disk even though reads of this name are served from the cache.
    EXPECT_EQ(m_dir.Read("a/b.nml"), "new");
}

TEST_F(nIOTest, WritesNeverUseSearchPathsOrFallbacks)
{
    nIOMemoryFS other;
    Queue(&other);
    ASSERT_TRUE(m_dir.Write("data/w.txt", "keep"));
    SearchPaths({"data"});

    // The write lands at the plain name on the current file system, and the copy under the data
    // search path is left untouched.
    EXPECT_EQ(nIO::SaveFile("w.txt", "new", 3), 3);
    EXPECT_EQ(m_dir.Read("w.txt"), "new");
    EXPECT_EQ(m_dir.Read("data/w.txt"), "keep");

    // A write that the disk refuses (no such directory) is final.
    nIOBaseFS* fs = nullptr;
    // The missing directory makes the disk refuse; the queued memory file system is not tried, so
    // nothing is created there either.
    EXPECT_EQ(nIO::Open("nodir/x.txt", &fs, false, true, false), nullptr);
    EXPECT_EQ(fs, nullptr);
    EXPECT_FALSE(other.Exists("nodir/x.txt"));
}

// ---------------------------------------------------------------------------------------------
// Existence and search paths

TEST_F(nIOTest, ExistsConsultsChosenThenFallbacksButNeitherCacheNorSearchPaths)
{
    nIOMemoryFS archive;
    ASSERT_TRUE(PutFile(&archive, "arch.txt", "a"));
    ASSERT_TRUE(m_dir.Write("disk.txt", "d"));
    ASSERT_TRUE(m_dir.Write("data/deep.txt", "d"));
    ASSERT_TRUE(m_dir.Write("tocache.txt", "c"));
    // Once cached, the disk copy is deleted, so the file exists only in the cache.
    ASSERT_TRUE(nIO::CacheFile("tocache.txt"));
    ASSERT_EQ(remove(m_dir.Path("tocache.txt").c_str()), 0);
    nIO::SetCurrentFS(&archive);
    Queue(nIO::GetDiskFS());
    SearchPaths({"data"});

    struct Case
    {
        const char* path;
        bool exists;
    };
    // deep.txt is readable through the data search path and tocache.txt through the cache, yet
    // both report false; "data" is a directory and also reports false.
    const Case cases[] = {
        {"arch.txt", true},
        {"disk.txt", true},
        {"disc:disk.txt", true},
        {"disc:arch.txt", false},
        {"deep.txt", false},
        {"tocache.txt", false},
        {"data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nIO::Exists(c.path), c.exists) << c.path;
}

TEST_F(nIOTest, FindFileNormalisesAndRewritesToTheFoundName)
{
    nIOMemoryFS archive;
    ASSERT_TRUE(m_dir.Write("data/Models/Box.nmo", "box"));
    ASSERT_TRUE(PutFile(&archive, "scripts/Main.nut", "main"));
    SearchPaths({"data", "scripts"});

    // Doubled backslashes collapse to one slash, and the string is rewritten to its normal form
    // even when the search fails.
    nString missing("Models\\\\Missing.nmo");
    EXPECT_FALSE(nIO::FindFile(missing));
    EXPECT_STREQ(missing.GetCStr(), "Models/Missing.nmo");

    nString box("Models\\Box.nmo");
    // On success the string becomes the search path joined with the name under which the file was
    // found.
    EXPECT_TRUE(nIO::FindFile(box));
    EXPECT_STREQ(box.GetCStr(), "data/Models/Box.nmo");

    // Found on a fallback file system through the search paths.
    Queue(&archive);
    // Main.nut is only in the archive, so this find succeeds only because the queued fallback is
    // searched under "scripts".
    nString script("Main.nut");
    EXPECT_TRUE(nIO::FindFile(script));
    EXPECT_STREQ(script.GetCStr(), "scripts/Main.nut");

    nString empty;
    EXPECT_FALSE(nIO::FindFile(empty));
}

TEST_F(nIOTest, SearchPathsAreTriedInListOrderAndEmptyOnesSkipped)
{
    ASSERT_TRUE(m_dir.Write("one/x.txt", "one"));
    ASSERT_TRUE(m_dir.Write("two/x.txt", "two"));
    ASSERT_TRUE(m_dir.Write("two/y.txt", "two"));
    // The empty entry is skipped and "two" is tried before "one", so x.txt comes from two.
    SearchPaths({"", "two", "one"});
    EXPECT_EQ(ReadThroughIO("x.txt"), "two");
    SearchPaths({"one"});
    EXPECT_EQ(ReadThroughIO("x.txt"), "one");
    EXPECT_EQ(ReadThroughIO("y.txt"), "<none>");
    // AddSearchPath appends after "one", which keeps winning for x.txt while y.txt becomes
    // reachable.
    nIO::AddSearchPath("two");
    EXPECT_EQ(ReadThroughIO("x.txt"), "one");
    EXPECT_EQ(ReadThroughIO("y.txt"), "two");
}

// One normal form for every spelling of a path, which every file system is asked with.
TEST(IOPath, EverySpellingOfAPathHasOneNormalForm)
{
    // Each pair is an input and its expected normal form. Backslashes become slashes, and "." and
    // empty segments vanish. ".." cancels the named segment before it and is kept when nothing is
    // left to cancel, except after a leading slash. A prefix such as "disc:" or a drive is kept
    // and its tail normalised, and a trailing slash is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"models/orb.nml", "models/orb.nml"},
        {"./models/orb.nml", "models/orb.nml"},
        {"models/./orb.nml", "models/orb.nml"},
        {"models//orb.nml", "models/orb.nml"},
        {"models\\orb.nml", "models/orb.nml"},
        {"parts/../models/orb.nml", "models/orb.nml"},
        {"a/b/../../models/orb.nml", "models/orb.nml"},
        {"a\\b\\..\\c", "a/c"},
        {"../models/orb.nml", "../models/orb.nml"},  // above the root: kept, so found in no archive
        {"a/../../b", "../b"},
        {"../../a/..", "../.."},
        {"/a/../../b", "/b"},  // the root's parent is the root
        {"disc:./a/../b", "disc:b"},
        {"disc:/x//y", "disc:/x/y"},
        {"C:\\Data\\Maps", "C:/Data/Maps"},
        {"models/", "models/"},  // a folder stays one
        {"models/./", "models/"},
        {"a/..", ""},
        {"", ""},
        {".", ""},
        {"./", ""},
        {"/", "/"},
        {"d\xc3\xa9j\xc3\xa0/x*y.nml", "d\xc3\xa9j\xc3\xa0/x*y.nml"},  // every other byte as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nIOPath::Normalize(c.first), c.second) << c.first;
        // Normalising a normal form must change nothing, so repeated normalising is stable.
        EXPECT_EQ(nIOPath::Normalize(nIOPath::Normalize(c.first).c_str()), c.second) << "twice: " << c.first;
    }
    EXPECT_EQ(nIOPath::Normalize(nullptr), "");
    // Only a path whose first segment is exactly ".." climbs; "..x" and "..." are ordinary names,
    // and "x/.." ends at the root, not above it.
    for (const char* climbs : {"..", "../x", "../../x"}) EXPECT_TRUE(nIOPath::ClimbsAboveRoot(climbs)) << climbs;
    for (const char* inside : {"x", "..x", "x/..", ".../x", ""}) EXPECT_FALSE(nIOPath::ClimbsAboveRoot(inside)) << inside;
}

TEST_F(nIOTest, StripSearchPathCutsOnlyWholeLeadingDirectories)
{
    struct Case
    {
        std::vector<const char*> paths;
        const char* path;
        bool stripped;
        const char* result;
    };
    // Only whole leading directories are cut: "database" is not under "data", and a path equal to
    // a search path, with or without a trailing slash, is left alone. Backslashes on either side
    // count as slashes, letter case must match, and only one search path is stripped, so
    // "two/one/a" keeps "one/".
    const Case cases[] = {
        {{"./", "data/"}, "data/a.tga", true, "a.tga"},
        {{"./", "data/"}, "./data/a.tga", true, "data/a.tga"},
        {{"data"}, "data/a.tga", true, "a.tga"},
        {{"data"}, "data\\a.tga", true, "a.tga"},
        {{"data"}, "database/x.tga", false, "database/x.tga"},
        {{"data/"}, "database/x.tga", false, "database/x.tga"},
        {{"data"}, "data", false, "data"},
        {{"data"}, "data/", false, "data/"},
        {{"Data\\Sub"}, "Data/Sub/t.tga", true, "t.tga"},
        {{"data"}, "Data/a.tga", false, "Data/a.tga"},
        {{"one", "two"}, "two/one/a", true, "one/a"},
        {{}, "data/a.tga", false, "data/a.tga"},
    };
    for (const Case& c : cases) {
        nList<nString> list;
        for (const char* p : c.paths)
            list.InsertAfter(nString(p), nullptr);
        nIO::SetSearchPaths(list);
        nString path(c.path);
        EXPECT_EQ(nIO::StripSearchPath(path), c.stripped) << c.path;
        EXPECT_STREQ(path.GetCStr(), c.result) << c.path;
    }
    nString unset;
    // An empty string has nothing to strip and reports false.
    EXPECT_FALSE(nIO::StripSearchPath(unset));
}

TEST_F(nIOTest, FallbackQueuedTwiceKeepsOneEntry)
{
    nIOMemoryFS archive;
    ASSERT_TRUE(PutFile(&archive, "f.txt", "f"));
    nLogCapture log;
    EXPECT_TRUE(nIO::QueueFallbackFS(&archive));
    // Queueing a second time still reports success, but it only logs a note and adds no second
    // entry.
    EXPECT_TRUE(nIO::QueueFallbackFS(&archive));
    EXPECT_EQ(log.Lines(), Lines{"[*] Fallback file system already queued.\n"});
    EXPECT_TRUE(nIO::Exists("f.txt"));
    nIO::RemoveFallbackFS(&archive);  // one removal empties the queue
    EXPECT_FALSE(nIO::Exists("f.txt"));
}

// ---------------------------------------------------------------------------------------------
// Whole-file operations

TEST_F(nIOTest, LoadFileReturnsContentsWithATerminator)
{
    // The embedded zero byte shows that LoadFile returns the number of bytes read rather than a
    // string length.
    const std::string contents("ab\0cd", 5);
    ASSERT_TRUE(m_dir.Write("bin.dat", contents));
    ASSERT_TRUE(m_dir.Write("empty.dat", ""));

    char* buffer = nullptr;
    ASSERT_EQ(nIO::LoadFile("bin.dat", &buffer), 5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer, 5), contents);
    // One extra byte after the data holds a terminator, so text contents can be used as a C
    // string.
    EXPECT_EQ(buffer[5], 0);
    delete[] buffer;

    buffer = nullptr;
    EXPECT_EQ(nIO::LoadFile("empty.dat", &buffer), 0);
    ASSERT_NE(buffer, nullptr);  // empty, but a buffer to free
    EXPECT_EQ(buffer[0], 0);
    delete[] buffer;

    // A missing file gives 0 and a null buffer, like a refused argument, but unlike it writes no
    // log line.
    buffer = reinterpret_cast<char*>(1);
    nLogCapture log;
    EXPECT_EQ(nIO::LoadFile("missing.dat", &buffer), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(nIOTest, LoadFileReturnsWhatWasActuallyRead)
{
    FaultyFS fs;
    // The file holds five bytes but reports 15, so LoadFile's read comes up short.
    fs.extraSize = 10;
    ASSERT_TRUE(PutFile(&fs, "short.txt", "12345"));
    nIO::SetCurrentFS(&fs);
    nLogCapture log;
    char* buffer = nullptr;
    // LoadFile returns the five bytes actually read, terminates the buffer after them, logs both
    // counts and still closes the handle, as the zero open count shows.
    EXPECT_EQ(nIO::LoadFile("short.txt", &buffer), 5);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "12345");
    delete[] buffer;
    EXPECT_EQ(log.Lines(), Lines{"[!] Failed to read 'short.txt': 5 of 15 bytes.\n"});
    EXPECT_EQ(fs.GetOpenHandleCount(), 0);
}

TEST_F(nIOTest, SaveFileCreatesTruncatesAndReportsAnUnfinishedWrite)
{
    ASSERT_TRUE(m_dir.Write("out.txt", "a much longer old text"));
    // Overwriting a longer file truncates it to the five new bytes.
    EXPECT_EQ(nIO::SaveFile("out.txt", "short", 5), 5);
    EXPECT_EQ(m_dir.Read("out.txt"), "short");
    // A zero-length save returns 0 yet still creates the file.
    EXPECT_EQ(nIO::SaveFile("new.txt", "", 0), 0);
    EXPECT_TRUE(m_dir.Exists("new.txt"));

    FaultyFS fs;
    // Every byte is written but Close reports failure, so SaveFile returns 0 and logs that writing
    // was not finished.
    fs.refuseClose = true;
    nIO::SetCurrentFS(&fs);
    nLogCapture log;
    EXPECT_EQ(nIO::SaveFile("x.txt", "abc", 3), 0);
    EXPECT_EQ(log.Lines(), Lines{"[!] Failed to finish writing 'x.txt'.\n"});
}

TEST_F(nIOTest, GetFileSizeAndCopyFile)
{
    ASSERT_TRUE(m_dir.Write("data/src.txt", "source"));
    ASSERT_TRUE(m_dir.Write("dst.txt", "precious"));
    SearchPaths({"data"});
    // The size is found through the data search path; a missing file reads as size 0.
    EXPECT_EQ(nIO::GetFileSize("src.txt"), 6);
    EXPECT_EQ(nIO::GetFileSize("none.txt"), 0);

    // CopyFile reads through the search paths but writes to the plain name at the root, and
    // returns the six bytes copied.
    EXPECT_EQ(nIO::CopyFile("src.txt", "copy.txt"), 6);
    EXPECT_EQ(m_dir.Read("copy.txt"), "source");
    // A source that cannot be read leaves the destination as it was.
    EXPECT_EQ(nIO::CopyFile("none.txt", "dst.txt"), 0);
    EXPECT_EQ(m_dir.Read("dst.txt"), "precious");
}

TEST_F(nIOTest, CacheFileLogsTheCacheSizeWhateverTheOutcome)
{
    ASSERT_TRUE(m_dir.Write("data/c.txt", "first"));
    SearchPaths({"data"});
    nLogCapture log;
    // The first call copies data/c.txt into the cache and succeeds.
    EXPECT_TRUE(nIO::CacheFile("c.txt"));
    const int32_t usage = nIO::GetMemoryFS()->GetMemoryUsage();
    // The usage counts the five bytes of data plus one nIOMemoryFile record.
    EXPECT_EQ(usage, 5 + int32_t(sizeof(nIOMemoryFile)));
    ASSERT_TRUE(m_dir.Write("data/c.txt", "second"));
    // Caching the same name again fails even though the disk copy now differs, and the cache keeps
    // "first"; a missing source fails too.
    EXPECT_FALSE(nIO::CacheFile("c.txt"));
    EXPECT_FALSE(nIO::CacheFile("none.txt"));
    // Every call logs the caching line with the same usage, because failed calls add nothing;
    // within each call that line comes after any error line.
    const std::string line = "[|] Caching file %s, memory consumption = " + std::to_string(usage) + "...\n";
    auto caching = [&](const char* name) {
        std::string l = line;
        // Puts the file name where the template holds %s.
        return l.replace(l.find("%s"), 2, name);
    };
    EXPECT_EQ(log.Lines(), (Lines{
                               caching("c.txt"),
                               "[!] File 'c.txt' already exists.\n",
                               caching("c.txt"),
                               "[!] File source 'none.txt' not found.\n",
                               caching("none.txt"),
                           }));
    EXPECT_EQ(ReadThroughIO("c.txt"), "first");
}

// ---------------------------------------------------------------------------------------------
// Locking

TEST_F(nIOTest, OpenAndCloseFromSeveralThreadsWhileTheLayerIsBusy)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(m_dir.Write("t" + std::to_string(i) + ".txt", std::string(100 + i, char('a' + i))));
    // Caching t0.txt sends thread 0's reads to the memory cache while the other threads read the
    // disk, so both file systems are used at once.
    ASSERT_TRUE(nIO::CacheFile("t0.txt"));
    // The count before the threads start is the baseline, so handles open for other reasons do not
    // upset the final check.
    const int32_t openBefore = nIO::GetDiskFS()->GetOpenHandleCount();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            const std::string name = "t" + std::to_string(t) + ".txt";
            for (int round = 0; round < 50; ++round) {
                nIOFile file;
                // Each thread checks its own size and first byte, 100 + t and 'a' + t, so a handle
                // or buffer crossing between threads shows up as wrong.
                if (!file.Open(name.c_str(), true, false, false) || file.GetSize() != 100 + t)
                    ++wrong;
                char* buffer = nullptr;
                if (nIO::LoadFile(name.c_str(), &buffer) != 100 + t || buffer[0] != char('a' + t))
                    ++wrong;
                delete[] buffer;
            }
        });
    }
    // The lock is re-entrant and shared: holding it here delays the others, never deadlocks.
    {
        // Exists takes the same layer lock while this scope already holds it, which works only
        // because the holder can take the lock again.
        nMutexScope lock(nIO::GetMutex());
        EXPECT_TRUE(nIO::Exists("t1.txt"));
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Every handle the threads opened was closed: the disk is back at its baseline and the cache
    // has none open.
    EXPECT_EQ(nIO::GetDiskFS()->GetOpenHandleCount(), openBefore);
    EXPECT_EQ(nIO::GetMemoryFS()->GetOpenHandleCount(), 0);
}

// A stream still open when the program ends closes through the IO layer's globals, which must
// still be alive then (checked by the sanitizer build at exit).
nIOFile g_openAtExit;

TEST_F(nIOTest, StreamLeftOpenUntilExit)
{
    ASSERT_TRUE(m_dir.Write("exit.txt", "x"));
    // g_openAtExit is opened for reading and not closed here, so its destructor runs at program
    // exit, after every test.
    ASSERT_TRUE(g_openAtExit.Open(m_dir.Path("exit.txt").c_str(), true, false, false));
}

}  // namespace
