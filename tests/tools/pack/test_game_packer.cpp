// nPackGame: a game folder into an archive, read back entry by entry through the archive reader
// the player uses.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/nArchive.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"
#include "tools/pack/nGamePacker.h"

namespace {

// Every entry of the archive by name, with its bytes.
std::map<std::string, std::string> ReadArchive(const std::string& path)
{
    std::map<std::string, std::string> entries;
    nArchive archive;
    if (!archive.OpenRead(path.c_str(), nullptr, nullptr)) return entries;
    for (int32_t i = 0; i < archive.GetIndex().GetCount(); ++i) {
        const nArchiveEntry* e = archive.GetIndex().GetAt(i);
        std::string data(e->length + 1, '\0');  // one byte more: an empty entry needs a destination too
        if (archive.LoadEntry(e, &data[0])) entries[e->name.GetCStr()] = data.substr(0, e->length);
    }
    return entries;
}

const char* const kBootstrap = "<NML=1.0>\n<ViewMode=\"Project\">\n<Input=\"game.ngp\">\n";

}

// Into a folder made for the archive.
TEST(GamePacker, PacksEveryFileByItsPathInsideTheFolder)
{
    nTempDir dir;
    const std::map<std::string, std::string> files = {
        {"bootstrap.txt", kBootstrap},
        {"game.ngp", "<NML=1.0>\n<Environment= <Name=\"Game\"> >\n"},
        {"scripts/game.nut", "class Game {}\n"},
        {"scriptlib/zib.nut", "// boot\n"},
        {"sounds/empty.wav", ""},
        {"pictures/deep/down/dot.tga", std::string("\0\x01\x02\xff", 4)},
    };
    for (const auto& f : files) ASSERT_TRUE(dir.Write("game/" + f.first, f.second));
    nLogCapture log;
    nGamePack pack;
    ASSERT_TRUE(nPackGame(dir.Path("game").c_str(), dir.Path("out/resource.qza").c_str(), pack)) << log.Text();
    EXPECT_EQ(ReadArchive(dir.Path("out/resource.qza")), files);
    EXPECT_EQ(pack.files, 6);
    uint64_t bytes = 0;
    for (const auto& f : files) bytes += f.second.size();
    EXPECT_EQ(pack.bytes, bytes);
    EXPECT_TRUE(pack.bootstrap);
    EXPECT_EQ(pack.start, "game.ngp");
    EXPECT_FALSE(dir.Exists("out/resource.qza.part"));
}

TEST(GamePacker, LeavesOutTheArchiveItWritesInsideTheFolder)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("game/scene.nms", "<NML=1.0>\n"));
    ASSERT_TRUE(dir.Write("game/bootstrap.txt", "<NML=1.0>\n<Input=\"scene.nms\">\n"));
    nLogCapture log;
    nGamePack pack;
    // Twice: the second run finds the first one's archive in the folder.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(nPackGame(dir.Path("game").c_str(), dir.Path("game/resource.qza").c_str(), pack)) << log.Text();
    const auto entries = ReadArchive(dir.Path("game/resource.qza"));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count("resource.qza"), 0u);
    EXPECT_EQ(pack.start, "scene.nms");
}

TEST(GamePacker, AFolderWithoutBootstrapIsPackedWithAWarning)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("game/level.nms", "<NML=1.0>\n"));
    nLogCapture log;
    nGamePack pack;
    ASSERT_TRUE(nPackGame(dir.Path("game").c_str(), dir.Path("game.qza").c_str(), pack));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[*] '" + dir.Path("game") + "' has no bootstrap.txt: the player runs this archive only when named on its command line (-A).\n",
                               "Archive complete, closing.\n"}));
    EXPECT_FALSE(pack.bootstrap);
    EXPECT_EQ(ReadArchive(dir.Path("game.qza")).count("level.nms"), 1u);
}

// Names that differ only in letter case: one warning line a group, of files or of folders,
// naming the one a path spelt as none of them finds (the first in byte order), and all packed.
// bootstrap.txt and the file it starts are found whatever their case, as the player finds them.
TEST(GamePacker, NamesDifferingOnlyInLetterCaseArePackedWithALineAGroup)
{
    nTempDir dir;
    std::map<std::string, std::string> files = {
        {"Bootstrap.TXT", "<NML=1.0>\n<ViewMode=\"Project\">\n<Input=\"Game.ngp\">\n"},
        {"game.ngp", "<NML=1.0>\n"},
        {"models/Ball.nml", "upper"},
        {"models/ball.nml", "lower"},
        {"models/BALL.nml", "all upper"},
        {"Maps/a.nms", "a"},
        {"maps/b.nms", "b"},
        {"maps/c/same.nms", "c"},  // inside the folders' group: no line of its own
        {"Maps/C/same.nms", "C"},
        {"sounds/hum.wav", "alone"},
    };
    // Every spelling of "hums.wav": 16 names, one line.
    for (int bits = 0; bits < 16; ++bits) {
        std::string name = "hums";
        for (int i = 0; i < 4; ++i)
            if (bits & (1 << i)) name[size_t(i)] = char(name[size_t(i)] - 'a' + 'A');
        files["sounds/" + name + ".wav"] = name;
    }
    for (const auto& f : files) ASSERT_TRUE(dir.Write("game/" + f.first, f.second));
    nLogCapture log;
    nGamePack pack;
    ASSERT_TRUE(nPackGame(dir.Path("game").c_str(), dir.Path("resource.qza").c_str(), pack)) << log.Text();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[*] The folders 'Maps' and 'maps' differ only in letter case: both are packed, and a path spelt as neither looks in 'Maps'; where letter case does not matter they are one folder.\n",
                               "[*] 'models/BALL.nml', 'models/Ball.nml' and 'models/ball.nml' differ only in letter case: all 3 are packed, and a path spelt as none of them finds 'models/BALL.nml'; where letter case does not matter they cannot all be.\n",
                               "[*] 'sounds/HUMS.wav', 'sounds/HUMs.wav', 'sounds/HUmS.wav' and 13 others differ only in letter case: all 16 are packed, and a path spelt as none of them finds 'sounds/HUMS.wav'; where letter case does not matter they cannot all be.\n",
                               "Archive complete, closing.\n"}));
    EXPECT_EQ(ReadArchive(dir.Path("resource.qza")), files);
    EXPECT_TRUE(pack.bootstrap);
    EXPECT_EQ(pack.start, "Game.ngp");
}

// Each refusal is one line, and leaves the folder as it was and no archive, whole or in part.
TEST(GamePacker, RefusalsLeaveNoArchive)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;  // under game/
        const char* folder;                        // packed, under the temporary directory
        const char* archive;                       // written, under the temporary directory
        std::string line;                          // the one line, <dir> standing for the directory
    };
    const std::vector<Case> cases = {
        {"a bootstrap.txt starting a file the folder lacks",
         {{"bootstrap.txt", kBootstrap}, {"scene.nms", "<NML=1.0>\n"}},
         "game",
         "resource.qza",
         "[!] bootstrap.txt starts 'game.ngp', which is not in '<dir>/game'.\n"},
        {"a bootstrap.txt whose default start is missing",
         {{"bootstrap.txt", "<NML=1.0>\n<ViewMode=\"Scene\">\n"}, {"level.nms", "<NML=1.0>\n"}},
         "game",
         "resource.qza",
         "[!] bootstrap.txt starts 'scene.nms', which is not in '<dir>/game'.\n"},
        {"a folder that is not there", {}, "missing", "resource.qza", "[!] '<dir>/missing' is not a folder.\n"},
        {"a file given as the folder", {{"scene.nms", "<NML=1.0>\n"}}, "game/scene.nms", "resource.qza", "[!] '<dir>/game/scene.nms' is not a folder.\n"},
        {"an archive whose folder would be inside a file",
         {{"bootstrap.txt", "<NML=1.0>\n<Input=\"scene.nms\">\n"}, {"scene.nms", "<NML=1.0>\n"}},
         "game",
         "game/scene.nms/resource.qza",
         "[!] Could not make the folder '<dir>/game/scene.nms' (Not a directory).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nTempDir dir;
        for (const auto& f : c.files) ASSERT_TRUE(dir.Write("game/" + f.first, f.second));
        nLogCapture log;
        nGamePack pack;
        EXPECT_FALSE(nPackGame(dir.Path(c.folder).c_str(), dir.Path(c.archive).c_str(), pack));
        std::string line = c.line;
        line.replace(line.find("<dir>"), 5, dir.Root());
        EXPECT_EQ(log.Lines(), std::vector<std::string>{line});
        EXPECT_FALSE(dir.Exists(c.archive));
        EXPECT_FALSE(dir.Exists(std::string(c.archive) + ".part"));
        for (const auto& f : c.files) EXPECT_EQ(dir.Read("game/" + f.first), f.second);
    }
}
