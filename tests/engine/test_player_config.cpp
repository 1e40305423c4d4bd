// The player's configuration files: "bootstrap.txt" from the disk or from "resource.qza", and the
// keys of "engine.cfg".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nIO.h"
#include "core/nIOArchiveFS.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "engine/player/nPlayerApp.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

// Writes one archive holding the given name and text.
bool WriteArchive(const std::string& path, const char* name, const std::string& text)
{
    // Builds the archive at path with the given name as its only entry. Each step that fails
    // returns false, so the caller's ASSERT_TRUE stops the test before anything is read.
    nIOArchiveFS archive;
    if (!archive.Connect(path.c_str(), nullptr, true, nullptr, false)) return false;
    nIOHandle* handle = archive.Open(name, false, true, false);
    if (!handle) return false;
    // A short write counts as failure: the byte count returned must equal the whole text's size,
    // and both sides are compared as int32_t.
    bool written = archive.Write(handle, text.data(), (int32_t)text.size()) == (int32_t)text.size();
    // The handle is closed before the archive is disconnected, because the handle was opened
    // through this archive.
    archive.Close(handle);
    // Disconnect runs even when the write failed, so the archive is always closed. The helper
    // reports success only if the write was whole and the disconnect also succeeded.
    return archive.Disconnect() && written;
}

// Each test runs in a fresh temporary directory that also becomes the working directory. The tests
// expect ReadBootstrap to find "bootstrap.txt" and "resource.qza" there, with "./" as the data
// root.
class PlayerBootstrap : public ::testing::Test
{
protected:
    nTempDir dir;
    // Declared after dir so that dir is fully built when it is passed in. Members are destroyed in
    // reverse order, so inside goes before dir.
    nTempDir::ChangeInto inside{dir};
    nLogCapture log;
};

TEST_F(PlayerBootstrap, KeysFromTheDiskFile)
{
    // One row per bootstrap body, holding the values the app must report after reading it.
    struct Case
    {
        const char* text;
        int32_t viewMode;
        const char* input;
        bool ignoreEsc;
        bool ignoreMissing;
        std::vector<std::string> lines;  // what the reading logs
    };
    // The empty row gives the defaults: Scene, "scene.nms", and both flags false. A ViewScene tag
    // overrides ViewMode, whether it has no value or 0. With <ViewScene=0><ViewMode="Other">, the
    // result is still Scene and no line is logged for "Other".
    const Case cases[] = {
        {"", PlayerViewModeScene, "scene.nms", false, false, {}},
        {"<ViewMode=\"Project\"><Input=\"game.ngp\"><IgnoreEsc=True><IgnoreMissingResource=True>",
         PlayerViewModeProject, "game.ngp", true, true, {}},
        {"<ViewMode=\"Scene\"><Input=\"level.nms\"><IgnoreEsc=False>", PlayerViewModeScene, "level.nms", false, false, {}},
        // Case-sensitive: any text but "Scene" plays a project, and says so unless it is "Project".
        {"<ViewMode=\"scene\">", PlayerViewModeProject, "scene.nms", false, false,
         {"[*] ViewMode \"scene\" in 'bootstrap.txt' is neither \"Scene\" nor \"Project\": the input plays as a project.\n"}},
        {"<ViewMode=\"Project\"><ViewScene>", PlayerViewModeScene, "scene.nms", false, false, {}},
        {"<ViewScene=0><ViewMode=\"Other\">", PlayerViewModeScene, "scene.nms", false, false, {}},
        // Values of another kind count as absent, each with its line.
        {"<ViewMode=1><Input=5><IgnoreEsc=1><IgnoreMissingResource=\"True\">", PlayerViewModeScene, "scene.nms", false, false,
         {"[*] ViewMode 1 in 'bootstrap.txt' is not a quoted text: \"Scene\" kept.\n",
          "[*] Input 5 in 'bootstrap.txt' is not a quoted text: \"scene.nms\" kept.\n",
          "[*] IgnoreEsc 1 in 'bootstrap.txt' is not True or False: False kept.\n",
          "[*] IgnoreMissingResource \"True\" in 'bootstrap.txt' is not True or False: False kept.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The file is rewritten for every row behind the same "<NML=1.0>" header line, so no row
        // sees an earlier row's keys.
        ASSERT_TRUE(dir.Write("bootstrap.txt", std::string("<NML=1.0>\n") + c.text + "\n"));
        // A new app for every row, so values read from the previous file cannot carry over.
        nPlayerApp app;
        // The log is cleared after the app is built, so only the lines logged while reading are
        // compared.
        log.Clear();
        ASSERT_TRUE(app.ReadBootstrap());
        EXPECT_EQ(app.GetViewMode(), c.viewMode);
        EXPECT_STREQ(app.GetInputFile().GetCStr(), c.input);
        EXPECT_EQ(app.GetIgnoreEscape(), c.ignoreEsc);
        EXPECT_EQ(app.GetIgnoreMissing(), c.ignoreMissing);
        EXPECT_EQ(app.GetDataSource(), PlayerDataSourceFileSystem);
        // A bootstrap read from the disk always reports the file system as the source, with "./"
        // as the root.
        EXPECT_STREQ(app.GetDataRoot().GetCStr(), "./");
        // The comparison is exact and ordered, so one extra, missing or reordered warning fails
        // the row.
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

TEST_F(PlayerBootstrap, FromTheArchiveWhenNotOnTheDisk)
{
    // Only the archive holds a bootstrap here; there is no "bootstrap.txt" on the disk.
    ASSERT_TRUE(WriteArchive(dir.Path("resource.qza"), "bootstrap.txt",
                             "<NML=1.0>\n<ViewMode=\"Project\">\n<Input=\"packed.ngp\">\n"));
    // Records the current file system, to check that reading through the archive does not leave it
    // changed.
    nIOBaseFS* disk = nIO::GetCurrentFS();
    nPlayerApp app;
    ASSERT_TRUE(app.ReadBootstrap());
    EXPECT_EQ(app.GetDataSource(), PlayerDataSourceArchive);
    EXPECT_STREQ(app.GetDataRoot().GetCStr(), "resource.qza");
    EXPECT_STREQ(app.GetInputFile().GetCStr(), "packed.ngp");
    EXPECT_EQ(app.GetViewMode(), PlayerViewModeProject);
    // After reading, the disk file system must still be the current one, even though the source is
    // now the archive.
    EXPECT_EQ(nIO::GetCurrentFS(), disk);
}

TEST_F(PlayerBootstrap, TheDiskFileWinsOverTheArchive)
{
    ASSERT_TRUE(WriteArchive(dir.Path("resource.qza"), "bootstrap.txt", "<NML=1.0>\n<Input=\"packed.ngp\">\n"));
    // Both copies exist; the disk copy's Input, "disk.nms", must be the one taken.
    ASSERT_TRUE(dir.Write("bootstrap.txt", "<NML=1.0>\n<Input=\"disk.nms\">\n"));
    nPlayerApp app;
    ASSERT_TRUE(app.ReadBootstrap());
    EXPECT_STREQ(app.GetInputFile().GetCStr(), "disk.nms");
    EXPECT_EQ(app.GetDataSource(), PlayerDataSourceFileSystem);
}

TEST_F(PlayerBootstrap, NeitherOnTheDiskNorInTheArchive)
{
    nIOBaseFS* disk = nIO::GetCurrentFS();
    {
        nPlayerApp app;
        // With neither file present, ReadBootstrap returns false and the source stays the file
        // system.
        EXPECT_FALSE(app.ReadBootstrap());
        EXPECT_EQ(app.GetDataSource(), PlayerDataSourceFileSystem);
    }
    // An archive without the file.
    ASSERT_TRUE(WriteArchive(dir.Path("resource.qza"), "other.txt", "<NML=1.0>\n"));
    nPlayerApp app;
    // An archive that lacks "bootstrap.txt" also fails. The source and root must stay the disk
    // defaults, and the current file system must be unchanged.
    EXPECT_FALSE(app.ReadBootstrap());
    EXPECT_EQ(app.GetDataSource(), PlayerDataSourceFileSystem);
    EXPECT_STREQ(app.GetDataRoot().GetCStr(), "./");
    EXPECT_EQ(nIO::GetCurrentFS(), disk);
}

TEST_F(PlayerBootstrap, NoArgumentsReadTheBootstrapOrPrintTheUsage)
{
    char name[] = "player";
    // The strings are mutable arrays because ParseCommandLine takes char*. A null pointer ends the
    // list, as in a C argv.
    char* argv[] = {name, nullptr};
    {
        nPlayerApp app;
        log.Clear();
        // argc of 1 means the program name only. Without a bootstrap file, parsing fails and the
        // usage is printed.
        EXPECT_FALSE(app.ParseCommandLine(1, argv));
        EXPECT_NE(log.Text().find("Usage: qzframework input(.nms|.ngp) <-P> <-f|-A> <-S>\n"), std::string::npos);
    }
    ASSERT_TRUE(dir.Write("bootstrap.txt", "<NML=1.0>\n<Input=\"boot.nms\">\n"));
    nPlayerApp app;
    log.Clear();
    // With a bootstrap file present, the same empty command line succeeds, takes the file's Input
    // and prints no usage.
    EXPECT_TRUE(app.ParseCommandLine(1, argv));
    EXPECT_STREQ(app.GetInputFile().GetCStr(), "boot.nms");
    EXPECT_EQ(log.Text().find("Usage:"), std::string::npos);
}

// The usage text, as players have always printed it (the option table drives it).
TEST_F(PlayerBootstrap, UsageTextIsPrintedWhole)
{
    // Compared exactly, including blank lines and column padding. Any change to the option table's
    // wording or order must be mirrored here.
    const char* const expected =
        "Usage: qzframework input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n"
        "Basic usage:\n\n"
        "-P                 : Execute a project (default: execute scene).\n"
        "-C <config path>   : Configuration file path.\n"
        "\n"
        "Data source (default: -f ./):\n\n"
        "-f <base path>     : Input data from the file system.\n"
        "-A <archive path>  : Input data from an archive.\n"
        "\n"
        "Resource path:\n\n"
        "-S <search path>   : Additional search path.\n"
        "\n"
        "Data output (default: -r gl2 -m al):\n\n"
        "-r <ID>            : Output 3d renderer ('norvex dummy -r list' for valid IDs).\n"
        "-m <ID>            : Output audio mixer ('norvex dummy -m list' for valid IDs).\n"
        "\n"
        "Debug interface:\n\n"
        "-d <port>          : Listen for incoming debugger connection on this port.\n"
        "-dp <password>     : Password-protect the debugger interface.\n"
        "Script interface:\n\n"
        "-I <include>       : Include a script.\n"
        "-Ds <var> <string> : Define and initialize a variable.\n"
        "-Di <var> <int>    : Define and initialize a variable.\n"
        "-Df <var> <float>  : Define and initialize a variable.\n"
        "\n"
        "Program flags:\n\n"
        "-ignore_esc        : Do not exit on escape pressed.\n"
        "-ignore_missing    : Do not exit on missing resource.\n"
        "-ignore_bootstrap  : Ignore the bootstrap file.\n"
        "\n"
        "-safe_mode         : Enable renderer/mixer safe-mode.\n"
        "-fallback_disk_fs  : Fall back to the disk file system.\n"
        "\n"
        "-enable_profiler   : Enable on-screen profiler.\n"
        "\n"
        "-log_level <mask>  : Set the engine log level mask (eg. -log_level !S*).\n"
        "                     n: None\n"
        "                     s: Standard\n"
        "                     H: Header\n"
        "                     *: Warning\n"
        "                     !: Error\n"
        "                     S: Script\n"
        "                     a: All (default)\n"
        "-time_live <sec>   : Set a run time in seconds.\n"
        "\n";
    nPlayerApp app;
    log.Clear();
    app.PrintUsage();
    // PrintUsage writes through the log, so the whole captured text must equal the expected text.
    EXPECT_EQ(log.Text(), expected);
}

// There is no change of working directory; each config path is passed in full through dir.Path.
class PlayerConfigFile : public ::testing::Test
{
protected:
    nTempDir dir;
    nLogCapture log;
};

TEST_F(PlayerConfigFile, WindowKeysAreTakenOnlyWithTheirTypes)
{
    struct Case
    {
        const char* text;
        bool fullScreen;
        int32_t width;
        int32_t height;
        float aspect;
    };
    // The defaults are windowed, 800x600, with aspect 1.0. A value of the wrong type is ignored:
    // 1024.0f for Width, a quoted "768" for Height, and 1 for Fullscreen. A Width nested under
    // Window is not read, because only root-level keys count.
    const Case cases[] = {
        {"", false, 800, 600, 1.0f},
        {"<Fullscreen=True><Width=1024><Height=768><AspectRatio=1.25f>", true, 1024, 768, 1.25f},
        {"<Width=1024.0f><Height=\"768\"><Fullscreen=1>", false, 800, 600, 1.0f},
        {"<Window= <Width=640> >", false, 800, 600, 1.0f},  // root-level keys only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(dir.Write("engine.cfg", std::string("<NML=1.0>\n") + c.text + "\n"));
        nPlayerApp app;
        // Reading succeeds even when every key is ignored; the return value only reflects whether
        // the file could be read.
        EXPECT_TRUE(app.ReadConfigFile(dir.Path("engine.cfg").c_str()));
        EXPECT_EQ(app.GetFullScreen(), c.fullScreen);
        EXPECT_EQ(app.GetWidth(), c.width);
        EXPECT_EQ(app.GetHeight(), c.height);
        EXPECT_FLOAT_EQ(app.GetAspectRatio(), c.aspect);
    }
}

TEST_F(PlayerConfigFile, AMissingFileKeepsTheDefaultsAndAnEmptyTree)
{
    ASSERT_TRUE(dir.Write("engine.cfg", "<NML=1.0>\n<Width=1024>\n"));
    nPlayerApp app;
    ASSERT_TRUE(app.ReadConfigFile(dir.Path("engine.cfg").c_str()));
    // The header line is not counted as a root; only Width is, giving a count of 1.
    EXPECT_EQ(app.GetConfigTree().GetRootCount(), 1);
    log.Clear();
    const std::string missing = dir.Path("missing.cfg");
    // A missing file returns false and logs one line naming the full path.
    EXPECT_FALSE(app.ReadConfigFile(missing.c_str()));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[*] Could not access file '" + missing + "'.\n"}));
    // The failed read empties the tree, but the window values set by the earlier read are not
    // reset.
    EXPECT_EQ(app.GetConfigTree().GetRootCount(), 0);
    EXPECT_EQ(app.GetWidth(), 1024);  // what was read before stays
}

// "engine.cfg" as the player reads it (its window keys, then the renderer's switches and
// registry): a key that takes a number takes it written whole or with decimals, and a value
// that does not read is one line naming the key, the value and the file while the default
// holds. Correct files read as before.
TEST_F(PlayerConfigFile, NumbersReadWholeOrDecimalAndAWrongValueIsOneLine)
{
    struct Case
    {
        const char* text;
        int32_t width;
        float aspect;
        int32_t channel;
        bool bloom;
        float sample;                    // Registry Antialising:Sample; 0: not in the registry
        int32_t size;                    // Registry ShadowMapping:Size; 0: not in the registry
        std::vector<std::string> lines;  // "%s" stands for the file's path
    };
    // Whole numbers are accepted where a float is read (AspectRatio=2 gives 2.0), and a decimal
    // 2.0 is accepted too, but 1024.5 is refused for Width. The warnings follow the order in which
    // the readers check keys, not the file's order: AspectRatio, then Bloom, then DebugChannel. A
    // refused registry value is left out of the registry, so the lookup must find nothing.
    const Case cases[] = {
        {"<Width=1024><AspectRatio=1.25f><DebugChannel=2><Bloom=True>"
         "<Registry= <Antialising= <Sample=2.5f> > <ShadowMapping= <Size=2048> > >",
         1024,
         1.25f,
         2,
         true,
         2.5f,
         2048,
         {}},
        {"<AspectRatio=2><Registry= <Antialising= <Sample=2> > >", 800, 2.0f, -1, false, 2.0f, 0, {}},
        {"<AspectRatio=2.0><Registry= <Antialising= <Sample=3.0> > >", 800, 2.0f, -1, false, 3.0f, 0, {}},
        {"<Width=1024.5>", 800, 1.0f, -1, false, 0.0f, 0, {"[*] Width 1024.5 in '%s' is not a whole number: 800 kept.\n"}},
        {"<AspectRatio=\"wide\"><DebugChannel=1.0><Bloom=1>", 800, 1.0f, -1, false, 0.0f, 0, {"[*] AspectRatio \"wide\" in '%s' is not a number: 1.0 kept.\n", "[*] Bloom 1 in '%s' is not True or False: False kept.\n", "[*] DebugChannel 1.0 in '%s' is not a whole number: -1 kept.\n"}},
        {"<Registry= <Antialising= <Enable=\"yes\"> <Sample=\"two\"> > <ShadowMapping= <Size=2048.0> > "
         "<PostProcess= <Exclusion= <Bloom> > > >",
         800,
         1.0f,
         -1,
         false,
         0.0f,
         0,
         {"[*] Registry:Antialising:Enable \"yes\" in '%s' is not True, False or a number: False kept.\n",
          "[*] Registry:Antialising:Sample \"two\" in '%s' is not a number: 1.3 kept.\n",
          "[*] Registry:ShadowMapping:Size 2048.0 in '%s' is not a whole number: 1024 kept.\n",
          "[*] Registry:PostProcess:Exclusion:Bloom with no value in '%s' is not True, False or a number: False kept.\n"}},
    };
    const std::string path = dir.Path("engine.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(dir.Write("engine.cfg", std::string("<NML=1.0>\n") + c.text + "\n"));
        nPlayerApp app;
        // A new engine for every row, so the renderer's flags and registry start from their
        // defaults.
        nOrvex engine;
        log.Clear();
        ASSERT_TRUE(app.ReadConfigFile(path.c_str()));
        // The engine loads from the tree the app just read, so ReadConfigFile must come first. The
        // renderer switches and registry, along with their warnings, come from this call.
        ASSERT_TRUE(engine.LoadConfig(nullptr, &app.GetConfigTree()));
        EXPECT_EQ(app.GetWidth(), c.width);
        EXPECT_EQ(app.GetHeight(), 600);
        EXPECT_FLOAT_EQ(app.GetAspectRatio(), c.aspect);
        // g_debugChannel is a global: a row that sets it would leak into the next row and the next
        // test, unless it is reset.
        EXPECT_EQ(g_debugChannel, c.channel);
        EXPECT_EQ(engine.GetRenderer()->TestControlFlag(RendererControlBloom), c.bloom);
        const nMetaTag* sample = engine.GetRenderer()->FindRegistryKey("Antialising:Sample;");
        float read = 0.0f;
        // A nonzero expectation means the key must exist and read back exactly; 0 means the key
        // must be absent.
        if (c.sample != 0.0f) EXPECT_TRUE(sample && ReadTagFloat(sample, read) && read == c.sample) << read;
        else EXPECT_EQ(sample, nullptr);
        const nMetaTag* size = engine.GetRenderer()->FindRegistryKey("ShadowMapping:Size;");
        int32_t whole = 0;
        // Size must hold a whole number; the row with 2048.0 expects the key to be absent rather
        // than converted.
        if (c.size != 0) EXPECT_TRUE(size && size->GetValue().GetInt(&whole) && whole == c.size);
        else EXPECT_EQ(size, nullptr);
        std::vector<std::string> expected;
        // Each expected line is assumed to contain "%s", and only its first occurrence is replaced
        // with the real path.
        for (std::string line : c.lines) expected.push_back(line.replace(line.find("%s"), 2, path));
        EXPECT_EQ(log.Lines(), expected);
    }
    // Restores the global's default, -1, for whatever runs after this test.
    g_debugChannel = -1;
}

}
