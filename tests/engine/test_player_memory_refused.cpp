// Memory the system refuses on the way to a script never aborts the player: the functions that make
// engine objects for scripts (documents, pictures, geometries, scene groups, instances, windows, a
// raytrace starting its threads, the native-object registry handing out many objects), the class
// methods, the compile functions, the handlers and the release hooks, and the engine's own push of
// an event's arguments, each run on the player's engine with allocation N refused, for every N
// until a run meets no refusal, and with every allocation from the Nth on refused until the
// scripts' reserve goes back to the system (as an address-space limit refuses them). Each run is a
// process of its own, which ends with 0 (the call finished: what was refused failed with its line
// and false or null, or an error the script caught) or with 3 and the stop for refused memory,
// always so when a function made an engine object whose record or place in the native-object
// registry was refused; a std::bad_alloc thrown through the script library's frames ended it with
// an abort (134).
//
// Whole runs of the player (PlayerRun, as main makes them) over games of the repository are
// swept the same way, every allocation of the main thread from the Nth on refused, N taken at
// even steps through each stage of a run measured without a refusal (start-up and set-up,
// frames, shutdown): each ends with 0, or with 3 and the line of memory refused.
//
// The program replaces the allocation functions of C++ (operator new and delete in all their
// plain and nothrow forms) with counting ones, and munmap, to see the reserve go back.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <squirrel.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/nScriptValue.h"
#include "engine/nProjectScriptAPI.h"
#include "engine/player/nEngineWiring.h"
#include "engine/player/nPlayerRun.h"
#include "hub/nOrvex.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "script/nCObject.h"
#include "script/nScriptHeap.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nScriptAPI.h"
#include "tests/support/nTempDir.h"
#include "tests/support/nTgaBytes.h"

namespace {

// How the armed allocation functions refuse: allocation number target (counted from 0 on the
// arming thread) alone, or every one from it on until the reserve goes back.
enum class Refusal
{
    One,
    FromOn
};

struct Injection
{
    Refusal mode = Refusal::One;
    long long target = 0;
    long long counted = 0;
    long long bytes = 0;  // asked for by the allocations counted
    bool met = false;     // a refusal was made
};
Injection s_injection;
volatile bool s_reserveBack = false;  // the 16 MB reserve of the scripts was given back
thread_local bool t_armed = false;

bool RefuseThis()
{
    if (!t_armed) return false;
    const long long n = s_injection.counted++;
    const bool refuse = s_injection.mode == Refusal::One ? n == s_injection.target : n >= s_injection.target && !s_reserveBack;
    s_injection.met = s_injection.met || refuse;
    return refuse;
}

void* Take(std::size_t size)
{
    if (t_armed) s_injection.bytes += (long long)size;
    return RefuseThis() ? nullptr : std::malloc(size ? size : 1);
}

// As the C++ library's: a refused block calls the new handler (the player's notes the refusal and
// throws), and fails with std::bad_alloc without one; the nothrow forms give NULL instead.
void* TakeOrThrow(std::size_t size)
{
    for (;;) {
        if (void* block = Take(size)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* TakeOrNull(std::size_t size) noexcept
{
    try {
        return TakeOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

extern "C" int munmap(void* address, size_t length) noexcept
{
    static int (*const system)(void*, size_t) = reinterpret_cast<int (*)(void*, size_t)>(dlsym(RTLD_NEXT, "munmap"));
    if (length == kScriptHeapReserveBytes) s_reserveBack = true;
    return system(address, length);
}

namespace {

const char kStopLine[] = "[!] Killing VM with reason 'Script memory could not be had: the system refused it.'.";
const char kCallLine[] = "(the call begins)";  // its arguments pushed
const char kPushRefusedLine[] = "[!] Could not allocate C Object.";

// The files the cases read, in a folder of their own.
struct Files
{
    nTempDir dir;
    Files()
    {
        std::string document = "<NML=1.0>\n";
        for (int i = 0; i < 40; ++i) document += "<Item= <Child=" + std::to_string(i) + "> <Name=\"item\"> >\n";
        dir.Write("doc.nml", document);
        dir.Write("pic.tga", nTgaHeader32(2, 8, 8) + std::string(8 * 8 * 4, '\x7f'));
        dir.Write("crate.nml", "<NML=1.0>\n<Geometry=\n"
                               "<Materials= <Material= <Id=\"crate\"> > >\n"
                               "<AVertex=<Count=3><Data= <Vector=<X=0.0><Y=0.0><Z=0.0>> <Vector=<X=1.0><Y=0.0><Z=0.0>>"
                               " <Vector=<X=0.0><Y=1.0><Z=0.0>> >>\n"
                               "<APolygon=<Count=1><BindingCount=3><Data= <Polygon=<Count=3><Material=0><Index=0><Index=1><Index=2>> >>\n"
                               ">\n");
        dir.Write("more.nms", "<NML=1.0>\n<Scene= <Items="
                              " <MCamera= <MItem= <Id=\"eye\"> <UId=0> <Active> > >"
                              " <MLight= <MItem= <Id=\"lamp\"> <UId=1> <Active> > >"
                              " <MObject= <MItem= <Id=\"box\"> <UId=2> <Active> > > > >\n");
        dir.Write("shed.nms", "<NML=1.0>\n<Scene= <Items="
                              " <MObject= <MItem= <Id=\"crate\"> <UId=0> <Active> > >"
                              " <MObject= <MItem= <Id=\"lid\"> <UId=1> <Active> > > > >\n");
        dir.Write("yard.nms", "<NML=1.0>\n<Scene= <Items="
                              " <Instance= <MItem= <Id=\"west\"> <UId=10> <Active> > <Template=\"" +
                                  dir.Path("shed.nms") + "\"> >"
                                                         " > >\n");
        dir.Write("unit.nut", "class Unit { function OnUpdate(scene) { ::g_updated <- SceneGetItemList(scene); } }\n");
        dir.Write("scripted.nms", "<NML=1.0>\n<Scene= <Items= <MObject= <MItem= <Id=\"ball\"> <UId=20> <Active> > > >"
                                  " <ScriptUnit= <Script=\"" +
                                      dir.Path("unit.nut") + "\"> <Class=\"Unit\"> > >\n");
        dir.Write("more.nut", "::g_included <- [Vector(1, 2, 3), MetafileNew()];\n");
    }
};

// One case: a script run before arming (prepare), then the body of a function called from the
// engine as an event is, with the scene and another engine object as its arguments, inside a try
// whose catch says what it caught. %DIR% is the files' folder.
struct Case
{
    const char* name;
    const char* prepare;
    const char* body;
};

const Case kCases[] = {
    {"MetafileNew", "", "local d = MetafileNew();"},
    {"MetafileLoad", "", "local d = MetafileNew(); MetafileLoad(d, \"%DIR%/doc.nml\");"},
    {"MetafileGetRoots", "::g_doc <- MetafileNew(); MetafileLoad(g_doc, \"%DIR%/doc.nml\");",
     "local roots = MetafileGetRoots(g_doc);"},
    {"Metatag functions", "::g_doc <- MetafileNew(); MetafileLoad(g_doc, \"%DIR%/doc.nml\");",
     "local t = MetafileAddRoot(g_doc, \"added\"); MetatagAddChildWithValue(t, \"v\", 3); MetatagGetChildren(t);"
     "MetafileGetTag(g_doc, \"Item/Child\"); MetatagGetChildren(MetafileGetRoots(g_doc)[0]);"},
    {"A document dropped", "", "local d = MetafileNew(); MetafileLoad(d, \"%DIR%/doc.nml\"); d = null;"},
    {"PictureNew and PictureAlloc", "", "local p = PictureNew(); PictureAlloc(p, 16, 16);"},
    {"EngineLoadPicture", "", "local p = EngineLoadPicture(engine, \"%DIR%/pic.tga\");"},
    {"TextureGetPicture", "", "local t = EngineLoadTexture(engine, \"%DIR%/pic.tga\"); TextureGetPicture(t);"},
    {"EngineLoadGeometryFromMetafile", "",
     "local d = MetafileNew(); MetafileLoad(d, \"%DIR%/crate.nml\"); local g = EngineLoadGeometryFromMetafile(engine, d);"
     "GeometryGetMaterialList(g);"},
    {"EngineLoadGeometry", "", "local g = EngineLoadGeometry(engine, \"%DIR%/crate.nml\"); GeometryGetMaterialList(g);"},
    {"SceneFromFileStoreGroup", "",
     "local g = SceneFromFileStoreGroup(scene, \"%DIR%/more.nms\", FlagLoadLight | FlagLoadObject | FlagLoadCamera);"
     "GroupGetItemList(g); SceneGetItemList(scene);"},
    {"Instances", "", "SceneFromFile(scene, \"%DIR%/yard.nms\"); SceneSetup(scene);"
                      "InstanceGetItemList(ItemCastToInstance(SceneFindItem(scene, \"west\")));"},
    {"Windows", "",
     "local ui = SceneGetUI(scene); local w = UIAddWindow(ui, 1, 0, 0, 64, 32);"
     "local b = UIAddBitmapWindow(ui, 2, \"%DIR%/pic.tga\", 0, 0, 8, 8); WindowGetBackgroundPicture(b); UIDeleteWindow(ui, w);"},
    {"Events the engine raises", "SceneFromFile(scene, \"%DIR%/scripted.nms\"); SceneSetup(scene);",
     "SceneUpdate(scene); SceneUpdate(scene);"},
    {"Vector methods", "", "local v = Vector(1, 2, 3); v = v + v; v.Normalize(); v.Cross(Vector(0, 1, 0)).Len();"},
    {"Compiling and including", "", "compilestring(\"return [1, 2, 3];\")(); dofile(\"%DIR%/more.nut\");"},
    {"RaytracerTrace",
     "SceneFromFile(scene, \"%DIR%/more.nms\"); ::g_tracer <- EngineNewRaytracer(engine);"
     "RaytracerSetAntialias(g_tracer, true, 4, 0.0, false); RaytracerSetScene(g_tracer, scene);",
     "RaytracerTrace(g_tracer, \"%DIR%/traced.tga\", 8, 8);"},
    {"Errors, threads and print", "",
     "try { throw \"thrown\"; } catch (e) {} local t = newthread(function() { return 1; }); t.call(); print(\"printed\");"},
};

std::string WithFolder(std::string text, const std::string& dir)
{
    for (size_t at; (at = text.find("%DIR%")) != std::string::npos;) text.replace(at, 5, dir);
    return text;
}

// The function of code, called with the root table: its result on top; false when it did not compile or failed.
bool Evaluate(HSQUIRRELVM v, const std::string& code)
{
    if (SQ_FAILED(sq_compilebuffer(v, code.c_str(), code.size(), "case", SQTrue))) return false;
    sq_pushroottable(v);
    const bool ran = SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue));
    sq_remove(v, -2);
    return ran;
}

// The player's engine with a scene, its script machine holding the whole API, "engine" and
// "scene" in its root table; the case prepared, its function made, then called as the engine
// calls events while the allocation functions refuse as asked. Ends the process: 0 when the call
// finished, 3 when the machine was killed, 4 when the case could not be set up.
[[noreturn]] void RunCaseAndExit(const Case& c, const std::string& dir, Refusal mode, long long target)
{
    nOrvex engine(PlayerEngineParts());
    nSquirrelVM vm(&engine);
    if (!vm.Open()) _exit(4);
    HSQUIRRELVM v = vm.GetHandle();
    RegisterScriptAPI(v);
    RegisterProjectScriptAPI(v);
    nScene* scene = new nScene(&engine, &vm);
    sq_pushroottable(v);
    sq_pushstring(v, "engine", -1);
    ScriptPushNativeObject(v, &engine, objectTypeEngine, false);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "scene", -1);
    ScriptPushNativeObject(v, scene, objectTypeScene, false);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    const std::string code = "return function(scene, other) { try { " + WithFolder(c.body, dir) +
                             "\n} catch (e) { print(\"caught: \" + e); } }";
    const bool prepared = Evaluate(v, WithFolder(c.prepare, dir) + "\nreturn 0;") && (sq_pop(v, 1), Evaluate(v, code));
    if (!prepared || vm.IsKilled()) _exit(4);
    HSQOBJECT handle;
    sq_getstackobj(v, -1, &handle);
    nSquirrelObject function(&vm, handle);
    sq_pop(v, 1);
    // The event's arguments: the scene, which the registry holds already, and a native new to it.
    static int other = 0;
    nScriptValue arguments[2];
    arguments[0].SetNativeObject(objectTypeScene, scene);
    arguments[1].SetNativeObject(objectTypeUndefined, &other);
    std::fflush(stdout);

    s_injection.mode = mode;
    s_injection.target = target;
    t_armed = true;
    // An argument refused is pushed as null (its line written): the call goes on.
    if (vm.BeginCall(0, &function, 0)) {
        for (const nScriptValue& argument : arguments)
            vm.PushArgument(argument);
        std::printf("%s\n", kCallLine);
        std::fflush(stdout);
        vm.ExecuteCall(0);
    }
    t_armed = false;

    std::printf("[T] %lld allocations counted, %s.\n", s_injection.counted, s_injection.met ? "a refusal met" : "none refused");
    std::fflush(stdout);
    _exit(vm.IsKilled() ? 3 : 0);
}

struct Outcome
{
    int status = -1;  // as waitpid gives it
    std::string output;
    bool refusalMet() const { return output.find(", a refusal met.") != std::string::npos; }
    bool ended() const { return output.find("[T] ") != std::string::npos; }
};

// body in a process of its own, its standard output kept; a process still running after
// seconds is killed (a hang).
Outcome RunApart(const std::function<void()>& body, const std::string& outputFile, int seconds)
{
    Outcome outcome;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(5);
        dup2(fd, 1);
        dup2(fd, 2);
        // An exception that leaves the call ends the process as it ends the player: an abort
        // (not the test framework's catch, which would run the other tests in this process).
        try {
            body();
        } catch (...) {
            std::fputs("An exception left the call.\n", stderr);
            std::abort();
        }
        _exit(6);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        outcome.output = "(killed after " + std::to_string(seconds) + " s)\n";
    }
    outcome.status = status;
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    outcome.output += text.str();
    return outcome;
}

std::string Describe(const Outcome& o)
{
    if (WIFSIGNALED(o.status)) return "signal " + std::to_string(WTERMSIG(o.status));
    return "exit " + std::to_string(WEXITSTATUS(o.status));
}

// A generous bound on one run (a hang), the longer in a sanitized build (QZ_TIME_SCALE).
const int kRunSeconds = 120 * QZ_TIME_SCALE;
// No case makes this many allocations: a sweep reaching it fails instead of running on.
const long long kMostAllocations = 20000;

class MemoryRefused : public ::testing::TestWithParam<std::tuple<size_t, Refusal>>
{
protected:
    Files files;
};

// The case as it runs without a refusal: it finishes, and it makes allocations to refuse.
TEST(MemoryRefusedCases, EachCaseFinishesWithoutARefusal)
{
    Files files;
    for (const Case& c : kCases) {
        const Outcome o = RunApart([&] { RunCaseAndExit(c, files.dir.Root(), Refusal::One, kMostAllocations * 100); },
                                   files.dir.Path("run.txt"), kRunSeconds);
        EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << c.name << ": " << Describe(o) << "\n"
                                                                       << o.output;
        EXPECT_EQ(o.output.find("caught:"), std::string::npos) << c.name << "\n"
                                                               << o.output;
        EXPECT_FALSE(o.refusalMet()) << c.name;
        long long counted = 0;
        EXPECT_EQ(std::sscanf(o.output.substr(o.output.find("[T] ")).c_str(), "[T] %lld", &counted), 1) << o.output;
        EXPECT_GT(counted, 0) << c.name;
    }
}

// Refusals from the first allocation of the call on until a run meets none: every run ends with
// 0, or with 3 and the stop's line.
TEST_P(MemoryRefused, EveryAllocation)
{
    const Case& c = kCases[std::get<0>(GetParam())];
    const Refusal mode = std::get<1>(GetParam());
    const std::string output = files.dir.Path("run.txt");
    long long target = 0;
    for (; target < kMostAllocations; ++target) {
        const Outcome o = RunApart([&] { RunCaseAndExit(c, files.dir.Root(), mode, target); }, output, kRunSeconds);
        const bool finished = WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0 && o.ended();
        const bool stopped = WIFEXITED(o.status) && WEXITSTATUS(o.status) == 3 && o.output.find(kStopLine) != std::string::npos;
        ASSERT_TRUE(finished || stopped) << c.name << ", allocation " << target << " refused: " << Describe(o) << "\n"
                                         << o.output;
        // A function making engine objects whose record or place in the native-object registry
        // was refused fails its push with a line, and the scripts stop when it returns.
        const size_t call = o.output.find(kCallLine);
        if (call != std::string::npos && o.output.find(kPushRefusedLine, call) != std::string::npos) {
            EXPECT_TRUE(stopped) << c.name << ", allocation " << target << " refused: a push refused, and the call went on\n"
                                 << o.output;
        }
        if (finished && !o.refusalMet()) break;
    }
    EXPECT_LT(target, kMostAllocations);
    EXPECT_GT(target, 0);  // the call met a refusal at least once
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, Refusal>>& info)
{
    std::string name;
    for (const char* p = kCases[std::get<0>(info.param)].name; *p; ++p)
        if (isalnum((unsigned char)*p)) name += *p;
    return name + (std::get<1>(info.param) == Refusal::One ? "_One" : "_FromOn");
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryRefused,
                         ::testing::Combine(::testing::Range(size_t(0), sizeof(kCases) / sizeof(kCases[0])),
                                            ::testing::Values(Refusal::One, Refusal::FromOn)),
                         CaseName);

// Whole runs. A game of the repository copied into a folder of its own, and its command line.
struct Game
{
    const char* name;
    const char* folder;  // under the games folder, or the demo's
    std::vector<std::string> arguments;
};

const std::string kGames = QZ_PLAYER_GAMES;
const std::string kDemo = QZ_DEMO_GAME;

// Each on a fixed frame time, ending itself after a few frames (the time limit only guards).
const Game kWholeRuns[] = {
    {"trigger_field", "trigger_field", {"level.nms", "-Di", "g_triggers", "3000", "-time_live", "300"}},
    {"instances", "instances", {"level.nms", "-time_live", "300"}},
    {"spawner", "spawner", {"spawner.ngp", "-P", "-S", QZ_DEMO_GAME, "-Df", "g_play", "1.5", "-time_live", "300"}},
    {"demo", "", {"crates.nms", "-Df", "g_fixed_frame", "0.05", "-Df", "g_show_length", "1.5", "-time_live", "300"}},
};

// The main thread's allocations counted when each stage of the run began.
long long s_stageAt[3] = {-1, -1, -1};
void NoteStage(nPlayerRunStage stage)
{
    s_stageAt[stage] = s_injection.counted;
}

// The game run by PlayerRun in its folder with the player's own engine.cfg, null devices, the
// main thread's allocations refused from target on; ends the process with the run's exit code
// after a line of what was counted (a run the refusal ended at once prints none).
[[noreturn]] void RunGameAndExit(const Game& game, const std::string& folder, long long target)
{
    if (chdir(folder.c_str()) != 0) _exit(4);
    std::vector<std::string> words = {"quazel"};
    words.insert(words.end(), game.arguments.begin(), game.arguments.end());
    for (const char* word : {"-r", "none", "-m", "none", "-C", QZ_PLAYER_CONFIG}) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    s_injection.mode = Refusal::FromOn;
    s_injection.target = target;
    t_armed = true;
    const int code = PlayerRun((int)words.size(), argv.data(), NoteStage);
    t_armed = false;
    std::printf("[T] %lld allocations counted, stages at %lld %lld %lld, exit %d, %s.\n", s_injection.counted, s_stageAt[0],
                s_stageAt[1], s_stageAt[2], code, s_injection.met ? "a refusal met" : "none refused");
    std::fflush(stdout);
    _exit(code);
}

class WholeRunRefused : public ::testing::TestWithParam<size_t>
{
};

// Runs a stage is refused in: its allocations at even steps from its first.
const int kRunsAStage = 16;

TEST_P(WholeRunRefused, EveryAllocationFromEachStageOn)
{
    const Game& game = kWholeRuns[GetParam()];
    nTempDir dir;
    const std::string folder = dir.Path("game");
    std::filesystem::copy(game.folder[0] ? kGames + "/" + game.folder : kDemo, folder, std::filesystem::copy_options::recursive);
    const std::string output = dir.Path("run.txt");

    // The run without a refusal ends as the game ends it, and where each stage begins.
    const Outcome plain = RunApart([&] { RunGameAndExit(game, folder, kMostAllocations * 100000); }, output, kRunSeconds);
    ASSERT_TRUE(WIFEXITED(plain.status) && WEXITSTATUS(plain.status) == 0 && plain.ended()) << Describe(plain) << "\n"
                                                                                            << plain.output;
    long long counted = 0, stage[3] = {0, 0, 0};
    ASSERT_EQ(std::sscanf(plain.output.substr(plain.output.find("[T] ")).c_str(), "[T] %lld allocations counted, stages at %lld %lld %lld",
                          &counted, &stage[0], &stage[1], &stage[2]),
              4)
        << plain.output;
    ASSERT_TRUE(stage[0] < stage[1] && stage[1] < stage[2] && stage[2] < counted) << plain.output;

    const long long ends[3] = {stage[1], stage[2], counted};
    int refusedIn[3] = {0, 0, 0};
    for (int s = 0; s < 3; ++s) {
        for (long long i = 0, last = -1; i < kRunsAStage; ++i) {
            const long long target = stage[s] + (ends[s] - stage[s]) * i / kRunsAStage;
            if (target == last) continue;  // a stage of fewer allocations than runs
            last = target;
            const Outcome o = RunApart([&] { RunGameAndExit(game, folder, target); }, output, kRunSeconds);
            const bool finished = WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0 && o.ended();
            const bool stopped = WIFEXITED(o.status) && WEXITSTATUS(o.status) == 3 &&
                                 o.output.find("could not be had: the system refused it.") != std::string::npos;
            ASSERT_TRUE(finished || stopped) << game.name << ", allocations refused from " << target << " on (stage " << s
                                             << "): " << Describe(o) << "\n"
                                             << o.output;
            refusedIn[s] += stopped || o.refusalMet();
        }
    }
    // Every stage met refusals.
    for (int s = 0; s < 3; ++s) EXPECT_GT(refusedIn[s], 0) << game.name << ", stage " << s;
}

std::string GameName(const ::testing::TestParamInfo<size_t>& info)
{
    return kWholeRuns[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Games, WholeRunRefused, ::testing::Range(size_t(0), sizeof(kWholeRuns) / sizeof(kWholeRuns[0])), GameName);

// The bytes asked for while count triggers, one unit apart in a row, are made and placed in the
// trigger test's cells, and while the scene that holds them goes.
struct TriggerBytes
{
    long long laidOut = 0, teardown = 0;
};

TriggerBytes BytesOfTriggers(int count)
{
    TriggerBytes bytes;
    nOrvex engine;
    std::optional<nScene> scene(std::in_place, &engine, nullptr);
    s_injection = Injection();
    s_injection.target = -1;  // none refused
    t_armed = true;
    for (int i = 0; i < count; ++i)
        static_cast<nTrigger*>(scene->CreateTrigger("zone"))->GetNode().SetPosition(nVector((float)i, 0.0f, 0.0f));
    nTrigger::TestScene(&*scene);
    bytes.laidOut = s_injection.bytes;
    s_injection.bytes = 0;
    scene.reset();
    bytes.teardown = s_injection.bytes;
    t_armed = false;
    return bytes;
}

// Triggers leave their lists from their destructors, which allocate nothing: the lists keep room
// to free every trigger and cell again. That room grows as the lists do, so that laying out twice
// the triggers asks for about twice the bytes (room grown by one place for each trigger added
// was allocated anew each time: 8.8 GB asked for 20,000 triggers, where 22 MB do).
TEST(TriggerLists, KeepRoomToFreeEveryTriggerAsTheyGrowAndFreeWithoutAllocating)
{
    const TriggerBytes one = BytesOfTriggers(20000), two = BytesOfTriggers(40000);
    EXPECT_GT(one.laidOut, 0);
    EXPECT_LT(two.laidOut, one.laidOut * 5 / 2) << one.laidOut << " bytes for 20,000 triggers, " << two.laidOut << " for 40,000";
    EXPECT_EQ(two.teardown, 0);
}

}  // namespace
