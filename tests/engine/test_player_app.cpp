// The player application object: command-line parsing, start-up on the null devices, the exit
// conditions of the frame loop and the file-system state it leaves behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/soft/nSMixMixer.h"
#include "core/nIO.h"
#include "core/nIOArchiveFS.h"
#include "core/nLog.h"
#include "core/nString.h"
#include "engine/player/nPlayerApp.h"
#include "platform/nPlatformInput.h"
#include "core/nScriptValue.h"
#include "render/nRenderer.h"
#include "scene/nScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

// The log lines in order, each with its level prefix and newline, as nLogCapture::Lines returns
// them and the tests compare them whole.
typedef std::vector<std::string> Lines;

// argv of a command line "player <arguments...>".
class CommandLine
{
public:
    // Builds an argv whose argv[0] is "player", so argc counts the program name as a real command
    // line does: {"level.nms"} gives argc 2 and argv[1] "level.nms".
    explicit CommandLine(std::vector<std::string> arguments) : m_strings(std::move(arguments))
    {
        // The name is inserted before any pointer is taken, because inserting can reallocate the
        // vector and move the strings, which would leave earlier pointers dangling.
        m_strings.insert(m_strings.begin(), "player");
        // &s[0] is a writable pointer into each string's own buffer, which is null-terminated, as
        // ParseCommandLine takes char**.
        for (std::string& s : m_strings) m_argv.push_back(&s[0]);
        // A null entry after the last argument keeps the usual argv rule that argv[argc] is null.
        m_argv.push_back(nullptr);
    }
    int argc() const { return (int)m_strings.size(); }
    // The pointers stay valid only while this object and its strings live, so the parse must
    // happen within its scope.
    char** argv() { return m_argv.data(); }

private:
    // Owns the text that every m_argv entry points into.
    std::vector<std::string> m_strings;
    std::vector<char*> m_argv;
};

// Parses and returns the log lines; the log mask is restored afterwards.
Lines Parse(nPlayerApp& app, std::vector<std::string> arguments, bool* ok)
{
    // Declared before the capture so that the argv it hands out outlives the parse.
    CommandLine line(std::move(arguments));
    nLogCapture log;
    *ok = app.ParseCommandLine(line.argc(), line.argv());
    // The lines are taken while the capture is still alive, before it goes out of scope at the
    // return.
    Lines lines = log.Lines();
    // A -log_level option changes the mask of the global g_log, which would otherwise carry over
    // into every later test of the process.
    g_log->SetMask(LogLevelAll);
    return lines;
}

// gtest builds a new fixture for each test, so every test parses into an nPlayerApp nobody has
// touched.
class PlayerCommandLine : public ::testing::Test
{
protected:
    nPlayerApp app;
};

TEST_F(PlayerCommandLine, DefaultsWithAnInputOnly)
{
    bool ok;
    // An empty log means a plain input file draws no warning at all.
    EXPECT_TRUE(Parse(app, {"level.nms"}, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_STREQ(app.GetInputFile().GetCStr(), "level.nms");
    EXPECT_EQ(app.GetViewMode(), PlayerViewModeScene);
    EXPECT_EQ(app.GetDataSource(), PlayerDataSourceFileSystem);
    EXPECT_STREQ(app.GetDataRoot().GetCStr(), "./");
    EXPECT_STREQ(app.GetRendererId().GetCStr(), "gl2");
    EXPECT_STREQ(app.GetMixerId().GetCStr(), "al");
    EXPECT_TRUE(app.GetConfigPath().IsEmpty());
    EXPECT_EQ(app.GetTimeToLive(), 0);
    EXPECT_EQ(app.GetWidth(), 800);
    EXPECT_EQ(app.GetHeight(), 600);
}

TEST_F(PlayerCommandLine, EveryOptionWithItsArguments)
{
    bool ok;
    // Each option appears with the exact count of arguments it takes: -m file takes the mixer id
    // and an output file, and each -D option takes a name and a value.
    EXPECT_TRUE(Parse(app, {"-game.ngp", "-P", "-time_live", "12", "-C", "my.cfg", "-A", "data.qza", "-f", "root/", "-r", "none", "-m", "file", "out.wav", "-S", "a", "-S", "a", "-I", "x.nut", "-I", "y.nut", "-Ds", "s", "some text", "-Di", "i", "42", "-Df", "f", "5.5", "-ignore_esc", "-ignore_missing", "-ignore_bootstrap", "-fallback_disk_fs", "-safe_mode", "-enable_profiler"}, &ok).empty());
    ASSERT_TRUE(ok);
    // The first argument is always the input file, even when it starts with a dash, so "-game.ngp"
    // is not read as an option.
    EXPECT_STREQ(app.GetInputFile().GetCStr(), "-game.ngp");  // the first argument, whatever it looks like
    EXPECT_EQ(app.GetViewMode(), PlayerViewModeProject);
    EXPECT_EQ(app.GetTimeToLive(), 12);
    EXPECT_STREQ(app.GetConfigPath().GetCStr(), "my.cfg");
    EXPECT_STREQ(app.GetDataRoot().GetCStr(), "root/");  // -f keeps the archive source of -A
    EXPECT_EQ(app.GetDataSource(), PlayerDataSourceArchive);
    EXPECT_STREQ(app.GetRendererId().GetCStr(), "none");
    EXPECT_STREQ(app.GetMixerId().GetCStr(), "file");
    EXPECT_STREQ(app.GetMixerOutputFile().GetCStr(), "out.wav");
    // Both "-S a" entries are kept, so the count is 2 although the paths are equal.
    EXPECT_EQ(app.GetSearchPaths().GetCount(), 2);  // duplicates kept
    ASSERT_EQ(app.GetIncludes().GetCount(), 2);
    EXPECT_STREQ(app.GetIncludes().GetAt(1).GetCStr(), "y.nut");
    EXPECT_TRUE(app.GetIgnoreEscape());
    EXPECT_TRUE(app.GetIgnoreMissing());
    EXPECT_TRUE(app.GetIgnoreBootstrap());
    EXPECT_TRUE(app.GetFallbackDiskFS());
    EXPECT_TRUE(app.GetSafeMode());
    EXPECT_TRUE(app.GetProfilerEnabled());

    // The defines are stored in command-line order, so -Ds, -Di and -Df give indices 0, 1 and 2.
    ASSERT_EQ(app.GetDefines().GetCount(), 3);
    const nVariant* s = app.GetDefines().GetAt(0);
    const nVariant* i = app.GetDefines().GetAt(1);
    const nVariant* f = app.GetDefines().GetAt(2);
    const char* text = nullptr;
    int32_t number = 0;
    float real = 0.0f;
    EXPECT_TRUE(s->GetName() == "s");
    // The value is read back as the type its option named: -Ds as a string, -Di as an int, -Df as
    // a float.
    EXPECT_TRUE(s->GetString(&text));
    EXPECT_STREQ(text, "some text");
    EXPECT_TRUE(i->GetName() == "i");
    EXPECT_TRUE(i->GetInt(&number));
    EXPECT_EQ(number, 42);
    EXPECT_TRUE(f->GetName() == "f");
    EXPECT_TRUE(f->GetFloat(&real));
    EXPECT_FLOAT_EQ(real, 5.5f);
}

TEST_F(PlayerCommandLine, LaterOptionsOverwriteAndNumbersReadLikeAtoi)
{
    bool ok;
    // Each option is given twice with different values, and the numbers "3x" and "7.9" carry text
    // that a plain integer read stops at.
    Parse(app, {"in.nms", "-r", "list", "-r", "none", "-time_live", "9", "-time_live", "3x", "-Di", "n", "7.9"}, &ok);
    ASSERT_TRUE(ok);
    // The later -r replaces the earlier one instead of both being kept.
    EXPECT_STREQ(app.GetRendererId().GetCStr(), "none");
    // "3x" reads as 3 and "-Di n 7.9" as the int 7: parsing stops at the first character that is
    // not a digit.
    EXPECT_EQ(app.GetTimeToLive(), 3);
    int32_t n = 0;
    EXPECT_TRUE(app.GetDefines().GetAt(0)->GetInt(&n));
    EXPECT_EQ(n, 7);
}

TEST_F(PlayerCommandLine, BadCommandLinesGiveOneErrorLine)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* line;
    };
    // "-P game.ngp" fails because "-P" is taken as the input file, which leaves "game.ngp" in the
    // place of an option; "-m file" fails for want of the output file that "file" needs.
    const Case cases[] = {
        {{"in", "-Z"}, "[!] Unknown command line parameter '-Z'\n"},
        {{"-P", "game.ngp"}, "[!] Unknown command line parameter 'game.ngp'\n"},
        {{"in", "-d", "4000"}, "[!] Unknown command line parameter '-d'\n"},
        {{"in", "-time_live"}, "[!] -time_live: Missing mask.\n"},
        {{"in", "-log_level"}, "[!] -log_level: Missing mask.\n"},
        {{"in", "-C"}, "[!] -C: Missing configuration file path.\n"},
        {{"in", "-f"}, "[!] -f: Missing root path.\n"},
        {{"in", "-A"}, "[!] -A: Missing archive path.\n"},
        {{"in", "-r"}, "[!] -r: Missing renderer id.\n"},
        {{"in", "-m"}, "[!] -m: Missing mixer id.\n"},
        {{"in", "-m", "file"}, "[!] -m: Missing mixer output file.\n"},
        {{"in", "-S"}, "[!] -S: Missing search path.\n"},
        {{"in", "-I"}, "[!] -I: Missing include path.\n"},
        {{"in", "-Ds"}, "[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n"},
        {{"in", "-Ds", "name"}, "[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n"},
        {{"in", "-Di", "name"}, "[!] -Di: Incomplete key-value pair. (eg. -Di my_var 5)\n"},
        {{"in", "-Df", "name"}, "[!] -Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh app for each case, so no state left by an earlier failed parse can change the
        // next one.
        nPlayerApp fresh;
        bool ok = true;
        // Exactly one line is expected, the error itself, with nothing logged before or after it.
        EXPECT_EQ(Parse(fresh, c.arguments, &ok), Lines{c.line});
        EXPECT_FALSE(ok);
    }
}

// -h and --help print the usage and end the parse, which is no failure: first, in the input
// file's place, or among the options. Only the exact switches count, and an error before them
// still fails.
TEST_F(PlayerCommandLine, HelpPrintsTheUsage)
{
    // The usage text is captured from PrintUsage alone, so each help case can be compared with it
    // byte for byte.
    std::string usage;
    {
        nPlayerApp printer;
        nLogCapture log;
        printer.PrintUsage();
        usage = log.Text();
    }
    // Checking the "Usage:" start keeps the comparisons below from passing against an empty text.
    ASSERT_EQ(usage.compare(0, 6, "Usage:"), 0);
    struct Case
    {
        std::vector<std::string> arguments;
        bool parsed;
        bool asked;
        const char* text;  // the log; NULL: the usage text
    };
    // parsed is what ParseCommandLine returns and asked is IsUsageAsked: help gives false and
    // true, so a caller can tell asking for help from an error, which gives false and false.
    const Case cases[] = {
        {{"-h"}, false, true, 0},
        {{"--help"}, false, true, 0},
        {{"-h", "level.nms", "-Z"}, false, true, 0},  // nothing after it is read
        {{"level.nms", "-r", "none", "-h"}, false, true, 0},
        {{"level.nms", "--help", "-time_live"}, false, true, 0},
        {{"level.nms", "-Z", "-h"}, false, false, "[!] Unknown command line parameter '-Z'\n"},
        {{"level.nms", "-help"}, false, false, "[!] Unknown command line parameter '-help'\n"},
        {{"-H"}, true, false, ""},  // an input file of that name
        {{"--h"}, true, false, ""},
    };
    for (const Case& c : cases) {
        // The last argument names the case, as it is the one that differs between most cases.
        SCOPED_TRACE(c.arguments.back());
        nPlayerApp fresh;
        CommandLine line(c.arguments);
        nLogCapture log;
        const bool ok = fresh.ParseCommandLine(line.argc(), line.argv());
        EXPECT_EQ(fresh.IsUsageAsked(), c.asked);
        EXPECT_EQ(ok, c.parsed);
        // A case with a text expects only that text, so help is never printed after an error.
        EXPECT_EQ(log.Text(), c.text ? c.text : usage);
    }
    // The fixture's own app was never parsed, so this is the value before any command line.
    EXPECT_FALSE(app.IsUsageAsked());  // the default
}

TEST_F(PlayerCommandLine, LogLevelMask)
{
    struct Case
    {
        const char* letters;
        uint8_t mask;
    };
    // The letters combine as bits: "s" gives 1, "H" gives 2, and "Hs" gives their union 3; letters
    // it does not know, as in "xyz", give 0.
    const Case cases[] = {{"!S*", 28}, {"an", 0}, {"xyz", 0}, {"s", 1}, {"H", 2}, {"na!", 0xff}, {"Hs", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        nPlayerApp fresh;
        CommandLine line({"in", "-log_level", c.letters});
        ASSERT_TRUE(fresh.ParseCommandLine(line.argc(), line.argv()));
        // The mask is read from the global g_log, because -log_level sets it there and not on the
        // app.
        EXPECT_EQ(g_log->GetMask(), c.mask);
        // Restored after each case so the next one starts from the full mask.
        g_log->SetMask(LogLevelAll);
    }
}

// A derived player that accepts one option of its own.
class ExtendedPlayer : public nPlayerApp
{
public:
    // The base parser calls this with the index of an argument it does not know; returning true
    // accepts it, and returning false leaves the base to log it as unknown.
    bool ParseExtraOption(int argc, char** argv, int index) override
    {
        // Records every argument offered, so the test can show which one reached the derived
        // player.
        seen = argv[index];
        return seen == "-extra";
    }
    std::string seen;
};

TEST(PlayerExtraOption, UnrecognisedArgumentsAreOfferedToTheDerivedPlayer)
{
    ExtendedPlayer app;
    bool ok;
    // The same app is parsed twice; the second parse shows that a rejected argument still reaches
    // the override first.
    EXPECT_TRUE(Parse(app, {"in", "-extra"}, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(Parse(app, {"in", "-other"}, &ok), Lines{"[!] Unknown command line parameter '-other'\n"});
    // "-other" was offered to the override before the error was logged.
    EXPECT_EQ(app.seen, "-other");
}

// The frame loop on the null devices, without a scene.
nClockTicks g_ticks = 0;
// The app's clock source in these tests: the frame reads g_ticks, so a test sets the time directly
// and no real time passes.
nClockTicks FakeTicks() { return g_ticks; }

class PlayerFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reset before Init so that no earlier test's time carries over.
        g_ticks = 0;
        app.Init();
        app.SetClock(FakeTicks);
        // Dropping what Init logged leaves the capture holding only what the test's frames log.
        log.Clear();
    }
    // Injected key states are global to nPlatform, so clearing them stops a held Escape from
    // ending frames in later tests.
    void TearDown() override { nPlatform::ClearInjectedKeys(); }

    void Options(std::vector<std::string> arguments)
    {
        // The first argument is always taken as the input file, so one is put before the options
        // or the first option would be swallowed.
        arguments.insert(arguments.begin(), "none.nms");
        CommandLine line(arguments);
        // Parses into the app that SetUp already initialised, which adds options partway through a
        // test.
        ASSERT_TRUE(app.ParseCommandLine(line.argc(), line.argv()));
    }

    // Declared before app, so the capture is built before the app and destroyed after it.
    nLogCapture log;
    nPlayerApp app;
};

TEST_F(PlayerFrame, NothingStopsAPlainFrame)
{
    EXPECT_TRUE(app.Frame());
    EXPECT_FALSE(app.HasFailed());
    // A draw nesting of 0 shows the frame closed every draw it opened.
    EXPECT_EQ(app.GetEngine().GetDrawNesting(), 0u);
}

TEST_F(PlayerFrame, TimeToLiveExpiresStrictlyAfterItsTicks)
{
    struct Case
    {
        int seconds;
        nClockTicks now;
        bool goesOn;
    };
    // With 5 seconds the limit is 50000 ticks, 10000 ticks per second: the run goes on at exactly
    // 50000 and ends at 50001; 300000 seconds is 3e9 ticks, beyond 32 bits, so 2e9 must still go
    // on.
    const Case cases[] = {
        {0, 4000000000ull, true},  // no limit
        {5, 50000, true},
        {5, 50001, false},
        {300000, 2000000000ull, true},  // 3e9 ticks do not fit 32 bits
        {300000, 3000000001ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // A fresh app with the fake clock for each case, parsed but never initialised, since the
        // limit alone is under test.
        nPlayerApp fresh;
        fresh.SetClock(FakeTicks);
        CommandLine line({"none.nms", "-time_live", std::to_string(c.seconds)});
        ASSERT_TRUE(fresh.ParseCommandLine(line.argc(), line.argv()));
        g_ticks = c.now;
        EXPECT_EQ(fresh.Frame(), c.goesOn);
        // Running out of time ends the run but is no failure.
        EXPECT_FALSE(fresh.HasFailed());
    }
}

TEST_F(PlayerFrame, EscapeEndsTheRunUnlessIgnored)
{
    // Held Escape makes Frame return false, yet HasFailed stays false: the user quitting is no
    // error.
    nPlatform::InjectKeyState(PlatformKeyEscape, true);
    EXPECT_FALSE(app.Frame());
    EXPECT_FALSE(app.HasFailed());
    // -ignore_esc parsed into the same app lets frames go on while Escape is still held.
    Options({"-ignore_esc"});
    EXPECT_TRUE(app.Frame());
    nPlatform::InjectKeyState(PlatformKeyEscape, false);
    EXPECT_TRUE(app.Frame());
}

TEST_F(PlayerFrame, MissingResourcesEndTheRunWithAFailure)
{
    nString name("models/gone.nmo");
    // Calling the missing-texture hook directly stands in for a texture that could not load; it
    // returns true and sets a flag that is static, shared by every nPlayerApp.
    EXPECT_TRUE(app.GetEngine().CallHook(OrvexHookTextureMissing, &name));
    EXPECT_TRUE(nPlayerApp::IsResourceMissing());
    EXPECT_FALSE(app.Frame());
    EXPECT_TRUE(app.HasFailed());
    // The frame logs the line, not the hook, and only once.
    EXPECT_EQ(log.Lines(), (Lines{"[!] Exiting due to missing resources.\n"})) << "said once, by the frame";

    // The flag is still set here; -ignore_missing only keeps the frame from acting on it.
    Options({"-ignore_missing"});
    log.Clear();
    EXPECT_TRUE(app.Frame());
    EXPECT_FALSE(app.HasFailed());
    EXPECT_TRUE(log.Lines().empty());

    // Init clears the flag; every missing-file hook sets it.
    for (int32_t hook : {OrvexHookGeometryMissing, OrvexHookSoundMissing}) {
        nPlayerApp fresh;
        // Init is what clears the static flag, so it reads false before this hook runs.
        fresh.Init();
        EXPECT_FALSE(nPlayerApp::IsResourceMissing());
        fresh.GetEngine().CallHook(hook, &name);
        EXPECT_TRUE(nPlayerApp::IsResourceMissing());
    }
    // No handler is installed for a picture that loaded, only for missing files.
    EXPECT_EQ(app.GetEngine().GetHook(OrvexHookPictureLoaded), nullptr);
}

TEST_F(PlayerFrame, AKilledScriptMachineEndsTheRunWithAFailure)
{
    // A killed script machine ends the run at the next frame and counts as a failure.
    app.GetScriptVM().Kill(ScriptKillRuntimeError, "test", false);
    EXPECT_FALSE(app.Frame());
    EXPECT_TRUE(app.HasFailed());
}

// Start-up on the null devices.
class PlayerSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.Init();
        // A project needs its script unit's class, and scriptlib/zib.nut sets ::g_booted when the
        // script machine boots.
        dir.Write("game.nut", "class Game { function OnUpdate(project) {} }\n");
        dir.Write("game.ngp", "<NML=1.0>\n<Environment=\n\t<ScriptUnit= <Script=\"game.nut\"> <Class=\"Game\"> >\n>\n");
        dir.Write("scriptlib/zib.nut", "::g_booted <- true;\n");
    }

    // Writes engine.cfg anew on each call, so a test's config text is the whole configuration; a
    // parse failure returns before the config is read.
    bool Start(std::vector<std::string> arguments, const char* config = "")
    {
        dir.Write("engine.cfg", std::string("<NML=1.0>\n") + config + "\n");
        CommandLine line(arguments);
        if (!app.ParseCommandLine(line.argc(), line.argv())) return false;
        app.ReadConfigFile(dir.Path("engine.cfg").c_str());
        return app.Setup();
    }

    nTempDir dir;
    // Members are built in declaration order, so the temporary folder exists before the test moves
    // into it, and relative names like "game.ngp" resolve there.
    nTempDir::ChangeInto inside{dir};
    nLogCapture log;
    nPlayerApp app;
};

// The window-system fonts open with the scripts (the system font installed beside the program)
// and close at shutdown.
TEST_F(PlayerSetup, TheFontsOpenWithTheScriptsAndCloseAtShutdown)
{
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "none"}));
    nWindowSystemFont* system = app.GetWindowSystemFonts().GetSystemFont();
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(system->GetName().GetCStr(), "default");
    // A name with no font of its own falls back to the system font.
    EXPECT_EQ(app.GetWindowSystemFonts().FindWindowSystemFont("anything"), system);
    EXPECT_TRUE(app.Shutdown());
    EXPECT_FALSE(app.GetWindowSystemFonts().IsOpen());
    EXPECT_EQ(app.GetWindowSystemFonts().GetSystemFont(), nullptr);
}

TEST_F(PlayerSetup, AProjectStartsRunsAndShutsDown)
{
    // The 320x200 of the config decide the output size, overriding the default 800x600.
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "none", "-time_live", "1"},
                      "<Width=320><Height=200>"));
    nRenderer* renderer = app.GetEngine().GetRenderer();
    EXPECT_TRUE(renderer->IsOpen());
    nVector2 size;
    renderer->GetOutputSize(size);
    EXPECT_EQ(size.x, 320.0f);
    EXPECT_EQ(size.y, 200.0f);
    EXPECT_TRUE(app.GetScriptVM().IsOpen());
    EXPECT_TRUE(app.Frame());
    EXPECT_TRUE(app.Shutdown());
    EXPECT_FALSE(app.GetScriptVM().IsOpen());
    EXPECT_FALSE(renderer->IsOpen());
    // Calling Shutdown again on an app already shut down still returns true.
    EXPECT_TRUE(app.Shutdown());  // a second shutdown is harmless
}

TEST_F(PlayerSetup, ASceneIsLoadedBoundSetUpAndQuitsOnRequest)
{
    dir.Write("level.nut", "class Level { function OnSetup(scene) { ::g_level_ready <- true; } }\n");
    dir.Write("level.nms", "<NML=1.0>\n<Scene=\n\t<ScriptUnit= <Script=\"level.nut\"> <Class=\"Level\"> >\n>\n");
    ASSERT_TRUE(Start({"level.nms", "-r", "none", "-m", "none"}));
    // A .nms input without -P is loaded as a scene, which the app then holds.
    nScene* scene = app.GetScene();
    ASSERT_NE(scene, nullptr);
    nRenderer* renderer = app.GetEngine().GetRenderer();
    EXPECT_EQ(scene->GetRenderer(), renderer);
    // The renderer's property requests go to the scene.
    EXPECT_EQ(renderer->GetPropertyRequestContext(), static_cast<void*>(scene));
    nScriptValue ready;
    // The value exists only if the level's OnSetup ran during Setup.
    EXPECT_TRUE(app.GetScriptVM().GetValue("g_level_ready", ready, nullptr));  // set-up ran
    EXPECT_TRUE(app.Frame());
    // Setting the quit flag on the scene ends the run at the next frame without failure.
    scene->SetFlags(scene->GetFlags() | SceneFlagQuit);
    EXPECT_FALSE(app.Frame());
    EXPECT_FALSE(app.HasFailed());
    app.Shutdown();
    // Shutdown releases the scene, so the pointer is cleared.
    EXPECT_EQ(app.GetScene(), nullptr);
}

TEST_F(PlayerSetup, AProjectQuitRequestEndsTheRunWithoutFailure)
{
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "none"}));
    EXPECT_TRUE(app.Frame());
    // The project's quit request ends the run as the scene's flag does, without failure.
    app.GetProject().SetQuit(1);
    EXPECT_FALSE(app.Frame());
    EXPECT_FALSE(app.HasFailed());
}

// The last events of a run come in the shutdown: an error in a scene's or a 2D layer's
// OnDelete or in the project's OnClose fails it as an error at any other time fails the run
// (exit code 3), after its kill line; the same game without the error shuts down well.
TEST_F(PlayerSetup, AScriptErrorInTheLastEventsFailsTheShutdown)
{
    dir.Write("last.nut", "class Bye { function OnDelete(owner) { throw \"bye\"; } function OnClose(project) { throw \"bye\"; } }\n"
                          "class Stay { function OnDelete(owner) {} function OnClose(project) {} }\n"
                          "class Layered { function OnSetup(project) { ProjectAddLayer(project, ProjectInstantiateScene(project, ::g_layer), 1); } }\n");
    const char* scene = "<NML=1.0>\n<Scene=\n\t<ScriptUnit= <Script=\"last.nut\"> <Class=\"%s\"> >\n>\n";
    const char* layer = "<NML=1.0>\n<Scene2d=\n\t<ScriptUnit= <Script=\"last.nut\"> <Class=\"%s\"> >\n>\n";
    const char* project = "<NML=1.0>\n<Environment=\n\t<ScriptUnit= <Script=\"last.nut\"> <Class=\"%s\"> >\n>\n";
    // Each class gets a 3D scene (.nms), a 2D layer (.nml) and a project (.ngp) that run it.
    for (const char* name : {"Bye", "Stay"}) {
        dir.Write(std::string(name) + ".nms", nString::Format(scene, name).GetCStr());
        dir.Write(std::string(name) + ".nml", nString::Format(layer, name).GetCStr());
        dir.Write(std::string(name) + ".ngp", nString::Format(project, name).GetCStr());
    }
    dir.Write("layered.ngp", nString::Format(project, "Layered").GetCStr());
    struct Case
    {
        std::vector<std::string> arguments;
        bool fails;
    };
    const Case cases[] = {
        {{"Bye.nms"}, true},                                           // the scene's OnDelete
        {{"Stay.nms"}, false},                                         //
        {{"Bye.ngp", "-P"}, true},                                     // the project's OnClose
        {{"Stay.ngp", "-P"}, false},                                   //
        {{"layered.ngp", "-P", "-Ds", "g_layer", "Bye.nml"}, true},    // a 2D layer's OnDelete
        {{"layered.ngp", "-P", "-Ds", "g_layer", "Bye.nms"}, true},    // a 3D layer's OnDelete
        {{"layered.ngp", "-P", "-Ds", "g_layer", "Stay.nml"}, false},  //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 2 ? " " + c.arguments.back() : ""));
        std::vector<std::string> arguments = c.arguments;
        // The null devices are appended after each case's own arguments.
        for (const char* device : {"-r", "none", "-m", "none"}) arguments.push_back(device);
        nPlayerApp run;
        run.Init();
        CommandLine line(arguments);
        ASSERT_TRUE(run.ParseCommandLine(line.argc(), line.argv()));
        ASSERT_TRUE(run.Setup());
        // The first frame runs cleanly, so any failure comes from the shutdown alone.
        EXPECT_TRUE(run.Frame());
        EXPECT_FALSE(run.HasFailed());
        // Cleared so that only the shutdown's lines are searched for the kill line.
        log.Clear();
        EXPECT_EQ(run.Shutdown(), !c.fails);
        EXPECT_EQ(log.Text().find("[!] Killing VM with reason 'bye'.\n") != std::string::npos, c.fails);
        EXPECT_TRUE(run.Shutdown()) << "a second shutdown has nothing left to fail";
    }
}

TEST_F(PlayerSetup, EngineConfigDecidesTheSwitchesSafeModeAndAspectRatioStillApply)
{
    nRenderer* renderer = app.GetEngine().GetRenderer();
    // Set before Start to show the config turns off the switches it does not name.
    renderer->SetControlFlag(RendererControlBloom | RendererControlAmbientOcclusion, true);
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "none", "-safe_mode"},
                      "<ShadowMapping=True><AspectRatio=1.5f>"));
    // Only ShadowMapping is named in the config, so it alone stays on; -safe_mode adds
    // DisableShader on top.
    EXPECT_TRUE(renderer->TestControlFlag(RendererControlShadowMapping));
    EXPECT_FALSE(renderer->TestControlFlag(RendererControlBloom));
    EXPECT_FALSE(renderer->TestControlFlag(RendererControlAmbientOcclusion));
    EXPECT_TRUE(renderer->TestSystemFlag(RendererSystemDisableShader));
    EXPECT_FLOAT_EQ(renderer->GetGlobalAspectRatio(), 1.5f);
}

TEST_F(PlayerSetup, WithoutSafeModeTheConfigurationAloneDecides)
{
    nRenderer* renderer = app.GetEngine().GetRenderer();
    // Set before Start, it is cleared because without -safe_mode the configuration alone decides;
    // the aspect ratio falls back to 1.0.
    renderer->SetSystemFlag(RendererSystemDisableShader, true);
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "none"}));
    EXPECT_FALSE(renderer->TestSystemFlag(RendererSystemDisableShader));
    EXPECT_FLOAT_EQ(renderer->GetGlobalAspectRatio(), 1.0f);
}

TEST_F(PlayerSetup, ListsAndUnavailableDevicesFailTheStart)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool listed;
        const char* error;  // the one error line, or none
    };
    // "list" prints the available devices and fails the start without an error line; an unknown id
    // gives exactly one error line.
    const Case cases[] = {
        {{"game.ngp", "-P", "-r", "list", "-m", "none"}, true, 0},
        {{"game.ngp", "-P", "-r", "none", "-m", "list"}, true, 0},
        {{"game.ngp", "-P", "-r", "gl9", "-m", "none"}, false, "[!] Unknown renderer ID 'gl9' (-r list names them).\n"},
        {{"game.ngp", "-P", "-r", "none", "-m", "wave"}, false, "[!] Unknown mixer ID 'wave' (-m list names them).\n"},
    };
    for (const Case& c : cases) {
        nPlayerApp fresh;
        CommandLine line(c.arguments);
        ASSERT_TRUE(fresh.ParseCommandLine(line.argc(), line.argv()));
        log.Clear();
        EXPECT_FALSE(fresh.Setup());
        EXPECT_EQ(log.Text().find("Available ") != std::string::npos, c.listed);
        if (c.error) EXPECT_EQ(log.Text(), c.error);
        else EXPECT_EQ(log.Text().find("[!]"), std::string::npos);
        // Setup stops at the devices, before the script machine opens.
        EXPECT_FALSE(fresh.GetScriptVM().IsOpen());
    }
}

// The file mixer becomes the engine's mixer and writes one frame time of sound per frame, the
// first frames too, before the clock has measured one; it needs no sound device, and its file
// is finished at shutdown.
TEST_F(PlayerSetup, FileMixerCapturesEachFrameTime)
{
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "file", "out.wav"}));
    nSMixMixer* mixer = dynamic_cast<nSMixMixer*>(app.GetEngine().GetMixer());
    ASSERT_NE(mixer, nullptr);
    EXPECT_TRUE(mixer->IsOpen());
    EXPECT_TRUE(mixer->IsWritingWav());
    // 0.01 s is 100 ticks; at 48000 Hz that is 480 frames, and 16-bit stereo takes 4 bytes a
    // frame, giving 1920 bytes.
    app.GetEngine().SetFixedDeltaFrame(0.01f);  // 100 ticks: 480 frames, 1920 bytes
    for (int32_t frame = 1; frame <= 4; ++frame) {
        EXPECT_TRUE(app.Frame());
        // Each frame adds exactly one frame time, the first included.
        EXPECT_EQ(mixer->GetWavDataBytes(), frame * 1920) << frame;
    }
    // The mixer's fixed step is in bytes, set from the engine's frame time.
    EXPECT_EQ(mixer->GetFixedStep(), 1920);
    const int32_t bytes = mixer->GetWavDataBytes();
    app.Shutdown();
    // Shutdown finishes the file: the sound data plus its 44-byte header.
    EXPECT_EQ(dir.Read("out.wav").size(), (size_t)bytes + 44);
}

// A game whose clock stands still from the start (clock scale 0) has no time to capture.
TEST_F(PlayerSetup, FileMixerCapturesNothingOfAStoppedClock)
{
    ASSERT_TRUE(Start({"game.ngp", "-P", "-r", "none", "-m", "file", "out.wav"}));
    nSMixMixer* mixer = dynamic_cast<nSMixMixer*>(app.GetEngine().GetMixer());
    ASSERT_NE(mixer, nullptr);
    // Clock scale 0 gives each frame no time, so no sound is written.
    app.GetEngine().SetClockScale(0.0f);
    EXPECT_TRUE(app.Frame());
    EXPECT_TRUE(app.Frame());
    EXPECT_EQ(mixer->GetWavDataBytes(), 0);
}

TEST_F(PlayerSetup, AnArchiveBecomesTheCurrentFileSystemUntilTheApplicationGoes)
{
    // This file exists only on disk and is never put into the archive.
    ASSERT_TRUE(dir.Write("packed/dummy", ""));
    {
        // The archive is written and disconnected before any player opens it.
        nIOArchiveFS writer;
        ASSERT_TRUE(writer.Connect(dir.Path("game.qza").c_str(), nullptr, true, nullptr, false));
        for (const char* name : {"game.ngp", "game.nut", "scriptlib/zib.nut"}) {
            std::string text = dir.Read(name);
            nIOHandle* handle = writer.Open(name, false, true, false);
            ASSERT_NE(handle, nullptr);
            writer.Write(handle, text.data(), (int32_t)text.size());
            writer.Close(handle);
        }
        writer.Disconnect();
    }
    // Kept so the test can check that every player hands the disk back as the current file system.
    nIOBaseFS* disk = nIO::GetCurrentFS();
    // Only the disk has "packed/dummy": it is found through the archive only with the disk
    // queued as fallback, and the queue does not outlive the application that made it.
    for (bool fallback : {false, true, false}) {
        SCOPED_TRACE(fallback);
        // Destroyed at the end of each pass, which restores the previous file system.
        nPlayerApp player;
        std::vector<std::string> arguments = {"game.ngp", "-P", "-A", "game.qza", "-r", "none", "-m", "none"};
        if (fallback) arguments.push_back("-fallback_disk_fs");
        CommandLine line(arguments);
        ASSERT_TRUE(player.ParseCommandLine(line.argc(), line.argv()));
        ASSERT_TRUE(player.Setup());
        EXPECT_EQ(nIO::GetCurrentFS()->GetTypeId(), 75);
        // The archive lacks "packed/dummy", so it is found only through the disk queued as
        // fallback.
        EXPECT_EQ(nIO::Exists("packed/dummy"), fallback);
    }
    EXPECT_EQ(nIO::GetCurrentFS(), disk);
    EXPECT_TRUE(nIO::Exists("packed/dummy"));

    nPlayerApp missing;
    CommandLine line({"game.ngp", "-P", "-A", "nothere.qza", "-r", "none", "-m", "none"});
    ASSERT_TRUE(missing.ParseCommandLine(line.argc(), line.argv()));
    // An archive that cannot be opened fails the start and leaves the disk current.
    EXPECT_FALSE(missing.Setup());
    EXPECT_EQ(nIO::GetCurrentFS(), disk);
}

TEST_F(PlayerSetup, AFileSystemRootIsSearched)
{
    // The project is copied under data/ as level.ngp, together with the script it names.
    ASSERT_TRUE(dir.Write("data/level.ngp", dir.Read("game.ngp")));
    ASSERT_TRUE(dir.Write("data/game.nut", dir.Read("game.nut")));
    // The root given with -f is searched for the input file and the script it names.
    EXPECT_TRUE(Start({"level.ngp", "-P", "-f", dir.Path("data/"), "-r", "none", "-m", "none"}));
}

}
