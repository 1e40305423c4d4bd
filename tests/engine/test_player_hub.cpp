// The engine hub's frame bracket, resource-cache stack, renderer switches from a configuration
// tree, memory-layout report and process priority, with the resources layer installed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/resource.h>

#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "engine/player/nEngineWiring.h"
#include "engine/player/nMemoryLayout.h"
#include "engine/player/nPlayerApp.h"
#include "drivers/bullet/nBulletPhysicWorld.h"
#include "render/nNull_Renderer.h"
#include "pictures/nPicture.h"
#include "resources/nResourceCache.h"
#include "scene/nScene.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingMixer.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Lines;

// FakeClock returns g_now, so the engine's clock moves only when Wait adds to it; tests compare
// GetTotalClock before and after, so the starting value matters only as a base.
uint32_t g_now = 70000;
uint32_t FakeClock() { return g_now; }

// Gives QueueRenderable something to hold without drawing anything, so the tests can see from
// GetQueuedCount whether an EndDraw emptied the renderer's queue.
class NothingToDraw : public nRenderable
{
public:
    void Enqueue(nItem*, nRenderablePrimitiveList*, int32_t) override {}
};

// Counts calls of the end-of-frame hook set in SetUp; tests zero it before a frame and expect
// exactly one call for a whole nest of brackets.
int g_endOfFrame = 0;
void OnEndOfFrame(void*) { ++g_endOfFrame; }

class OrvexFrame : public ::testing::Test
{
protected:
    // The clock source is installed before the first TickClock, so even the starting reading comes
    // from FakeClock and later totals are differences of g_now.
    void SetUp() override
    {
        g_endOfFrame = 0;
        engine.SetClockSource(FakeClock);
        engine.TickClock();  // starts the clock
        engine.SetHook(OrvexHookEndOfFrame, OnEndOfFrame);
    }

    // One frame time of 100 ticks passes before every clock reading.
    void Wait() { g_now += 100; }

    // Members are built in declaration order, and the renderer and mixer take the engine's
    // address, so engine must stay declared before them.
    nOrvex engine{PlayerEngineParts()};
    nCallLog log;
    nRecordingRenderer renderer{&engine, &log};  // records the frame calls the engine makes
    nRecordingMixer mixer{&engine, &log};        // counts the frame's "mixer.Update"
    NothingToDraw drawable;
};

TEST_F(OrvexFrame, NestedBracketsDrawOneFrameAndTickOnce)
{
    // The log and the hook count are reset for each depth, and Wait runs once after all the
    // begins, so the whole nest spans 100 ticks however deep it is.
    for (int depth = 1; depth <= 3; ++depth) {
        SCOPED_TRACE(depth);
        log.Clear();
        g_endOfFrame = 0;
        const int32_t total = engine.GetTotalClock();
        int resets = 0;
        for (int i = 0; i < depth; ++i) engine.BeginDraw(true, true);
        EXPECT_EQ(engine.GetDrawNesting(), (uint32_t)depth);
        Wait();
        // Each level queues the drawable again and then ends with the queue not kept (second
        // argument false), so resets counts the levels that emptied it; depth 3 expects 3.
        for (int i = 0; i < depth; ++i) {
            renderer.QueueRenderable(&drawable);
            engine.EndDraw(false, false, true);
            resets += renderer.GetQueuedCount() == 0;
        }
        EXPECT_EQ(log.Count("render.BeginFrame"), 1);
        EXPECT_EQ(log.Count("render.EndFrame"), 1);
        EXPECT_EQ(log.Count("mixer.Update"), 1);
        EXPECT_EQ(log.Count("render.Present"), 1);
        EXPECT_EQ(g_endOfFrame, 1);
        EXPECT_EQ(engine.GetTotalClock(), total + 100);  // one tick for the whole frame
        EXPECT_EQ(resets, depth);                        // the queue is emptied at every level
        EXPECT_EQ(engine.GetDrawNesting(), 0u);
    }
}

// Present counts accumulate across the three parts of this test: 1 after the kept queue, 2 after
// the forced end, 3 when the remaining bracket closes, 4 after the unmatched end.
TEST_F(OrvexFrame, KeptQueueForcedEndAndUnmatchedEnd)
{
    // A kept queue survives the end of the frame.
    engine.BeginDraw(false, false);
    renderer.QueueRenderable(&drawable);
    // The second argument keeps the queue, so the one drawable queued is still counted after the
    // frame is presented.
    engine.EndDraw(false, true, false);
    EXPECT_EQ(renderer.GetQueuedCount(), 1u);
    EXPECT_EQ(log.Count("render.Present"), 1);

    // A forced end presents inside an open bracket; without tick clock the clock stands.
    const int32_t total = engine.GetTotalClock();
    engine.BeginDraw(false, false);
    engine.BeginDraw(false, false);
    Wait();
    // A forced end with nesting 2 presents and empties the queue but leaves one bracket open; tick
    // clock is false, so the 100 ticks just waited are not added yet.
    engine.EndDraw(true, false, false);
    EXPECT_EQ(engine.GetDrawNesting(), 1u);
    EXPECT_EQ(log.Count("render.Present"), 2);
    EXPECT_EQ(engine.GetTotalClock(), total);
    EXPECT_EQ(renderer.GetQueuedCount(), 0u);
    // This tick picks up the 100 ticks the forced end skipped: with T read before the forced end,
    // the total becomes T + 100, and the next Wait and tick give T + 200.
    engine.EndDraw(false, false, true);
    EXPECT_EQ(log.Count("render.Present"), 3);

    // An end without a begin still ends a frame and ticks.
    Wait();
    engine.EndDraw(false, false, true);
    EXPECT_EQ(engine.GetDrawNesting(), 0u);
    EXPECT_EQ(log.Count("render.Present"), 4);
    // Only outermost BeginDraw calls begin a frame: the two brackets opened above give 2, and
    // neither the forced end nor the unmatched end adds one.
    EXPECT_EQ(log.Count("render.BeginFrame"), 2);
    EXPECT_EQ(engine.GetTotalClock(), total + 200);
}

TEST_F(OrvexFrame, EndOfFrameWithoutMixerStillPresents)
{
    // With no mixer the end of frame skips the mixer's update and still presents; the recording
    // mixer is put back afterwards.
    engine.SetMixer(nullptr);
    engine.BeginDraw(true, true);
    engine.EndDraw(false, false, true);
    EXPECT_EQ(log.Count("render.Present"), 1);
    EXPECT_EQ(log.Count("mixer.Update"), 0);
    engine.SetMixer(&mixer);
}

// A picture that reports its destruction.
class TrackedPicture : public nPicture
{
public:
    // The destructor raises the shared counter, so a test learns how many pictures a cache
    // deleted.
    explicit TrackedPicture(int* deaths) : m_deaths(deaths) {}
    ~TrackedPicture() override { ++*m_deaths; }

private:
    int* m_deaths;
};

// The new picture is handed to a cache's picture list; the tests expect the caches, not the test,
// to delete it.
nPicture* Tracked(int* deaths) { return new TrackedPicture(deaths); }

TEST(OrvexCaches, StackOfCachesIsFreedOldestFirstAndTheBaseCleared)
{
    nOrvex engine(PlayerEngineParts());
    nResourceCache* base = engine.GetResourceCache();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base, engine.GetBaseResourceCache());

    nResourceCache* first = engine.NewResourceCache();
    nResourceCache* second = engine.NewResourceCache();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(engine.GetResourceCache(), base);  // a new cache is not made current
    // SetResourceCache returns the cache that was current before the call.
    EXPECT_EQ(engine.SetResourceCache(second), base);
    EXPECT_EQ(engine.SetResourceCache(nullptr), second);  // NULL selects the base cache
    EXPECT_EQ(engine.GetResourceCache(), base);

    int deaths = 0;
    nResourceCache::AddToList(base->GetPictureList(), Tracked(&deaths));
    nResourceCache::AddToList(first->GetPictureList(), Tracked(&deaths));
    nResourceCache::AddToList(second->GetPictureList(), Tracked(&deaths));
    // Making a pushed cache current before freeing shows that freeing falls back to the base
    // cache.
    engine.SetResourceCache(first);

    nLogCapture log;
    engine.FreeResourceCaches();
    // The count of 3 covers the base cache and the two pushed caches, and all three pictures are
    // deleted.
    EXPECT_EQ(log.Lines(), (Lines{"Freeing 3 resource cache(s)...\n", "Done.\n"}));
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(engine.GetPushedCacheCount(), 0);
    EXPECT_EQ(engine.GetResourceCache(), base);
    EXPECT_EQ(engine.GetBaseResourceCache(), base);  // cleared, not deleted
    EXPECT_EQ(base->GetPictureList().GetCount(), 0);

    log.Clear();
    // With nothing pushed, a second free reports the base cache alone.
    engine.FreeResourceCaches();
    EXPECT_EQ(log.Lines(), (Lines{"Freeing 1 resource cache(s)...\n", "Done.\n"}));
}

TEST(OrvexCaches, PushedCachesLeftAtDestructionAreReleased)
{
    int deaths = 0;
    {
        // Leaving this scope destroys the engine with one pushed cache, and both its picture and
        // the base cache's picture must be deleted.
        nOrvex engine(PlayerEngineParts());
        nResourceCache* cache = engine.NewResourceCache();
        ASSERT_NE(cache, nullptr);
        nResourceCache::AddToList(cache->GetPictureList(), Tracked(&deaths));
        nResourceCache::AddToList(engine.GetResourceCache()->GetPictureList(), Tracked(&deaths));
    }
    EXPECT_EQ(deaths, 2);
}

// The player's engine is made whole by its constructor: nothing process-wide has to be
// installed first, and two engines do not share what they were given.
TEST(PlayerEngineWiring, TheEngineComesWithItsCachesAndItsScenesWithBulletWorlds)
{
    // The app's engine carries the resources layer's cache operations and the physic-world factory
    // of PlayerEngineParts, so a scene on it builds a Bullet world bound to that engine.
    nPlayerApp app;
    nOrvex& engine = app.GetEngine();
    ASSERT_NE(engine.GetResourceCache(), nullptr);
    EXPECT_EQ(engine.GetResourceCacheOps(), nResourceCache::GetEngineOps());
    EXPECT_EQ(engine.GetPhysicWorldFactory(), PlayerEngineParts().physicWorlds);

    nScene scene(&engine, 0);
    ASSERT_TRUE(scene.CreatePhysicWorld());
    nBulletPhysicWorld* world = dynamic_cast<nBulletPhysicWorld*>(scene.GetPhysicWorld());
    ASSERT_NE(world, nullptr);
    EXPECT_NE(world->GetDynamicsWorld(), nullptr);
    EXPECT_EQ(world->GetEngine(), &engine);

    // A default-built engine has no cache and no factory, so a scene on it fails to make a physic
    // world and logs one line.
    nOrvex bare;
    EXPECT_EQ(bare.GetResourceCache(), nullptr);
    EXPECT_EQ(bare.GetPhysicWorldFactory(), nullptr);
    nScene without(&bare, 0);
    nLogCapture log;
    EXPECT_FALSE(without.CreatePhysicWorld());
    EXPECT_EQ(log.Lines(), Lines{"[!] Could not create physic world.\n"});
}

TEST(OrvexCaches, WithoutTheResourcesLayerThereAreNoCaches)
{
    {
        // Even without caches, FreeResourceCaches logs one cache, and UpdateStreamedTextures adds
        // no line.
        nOrvex engine;  // made without parts
        EXPECT_EQ(engine.GetResourceCache(), nullptr);
        EXPECT_EQ(engine.NewResourceCache(), nullptr);
        nLogCapture log;
        engine.FreeResourceCaches();
        engine.UpdateStreamedTextures(166);
        EXPECT_EQ(log.Lines(), (Lines{"Freeing 1 resource cache(s)...\n", "Done.\n"}));
    }
}

// The 19 renderer keys of "engine.cfg" and the bits they drive.
struct Switch
{
    const char* key;
    bool system;
    uint32_t bit;
};
const Switch kSwitches[] = {
    {"EnableDebug", true, 0x1},
    {"Antialiasing", true, 0x2},
    {"DisableShader", true, 0x10},
    {"DisableMultipleRenderTarget", true, 0x20},
    {"UseFloatTarget", true, 0x4},
    {"OptimizeVideoRam", true, 0x8},
    {"TextureForceTrueColor", true, 0x100},
    {"TextureNoCompression", true, 0x200},
    {"TextureNoDownscale", true, 0x80},
    {"TextureForceSquare", true, 0x400},
    {"Bloom", false, 0x8},
    {"Exposure", false, 0x10},
    {"MotionBlur", false, 0x1},
    {"LinearShadow", false, 0x40},
    {"DepthOfField", false, 0x20},
    {"AmbientOcclusion", false, 0x80},
    {"ShadowMapping", false, 0x2},
    {"FramebufferAsTexture", false, 0x100},
    {"LowResolutionFx", false, 0x200},
};
// System bits 0x40 and 0x800 belong to no key, so loading a configuration must leave them as they
// were.
const uint32_t kUnnamedSystemBits = 0x40 | 0x800;  // no key names them

// Both words are filled with ones, then a tree with one key True is loaded: every other named bit
// must be cleared, the key's own bit set, and the unnamed bits kept.
TEST(OrvexConfig, EachKeySetsExactlyItsBitAndLeavesUnnamedBits)
{
    nOrvex engine;
    nRenderer* renderer = engine.GetRenderer();
    for (const Switch& s : kSwitches) {
        SCOPED_TRACE(s.key);
        renderer->SetSystemFlag(0xffffffffu, true);
        renderer->SetControlFlag(0xffffffffu, true);
        nMetaFile tree;
        std::string text = std::string("<NML=1.0>\n<") + s.key + "=True>\n";
        ASSERT_TRUE(tree.Parse(text.c_str(), (int32_t)text.size()));
        EXPECT_TRUE(engine.LoadConfig(nullptr, &tree));
        const uint32_t system = renderer->GetSystemWord();
        const uint32_t control = renderer->GetControlWord();
        uint32_t namedSystem = 0, namedControl = 0;
        // The named masks come to 0x7BF for the system word and 0x3FB for the control word; for
        // Bloom the test expects control & 0x3FB == 0x8 and system & 0x7BF == 0.
        for (const Switch& other : kSwitches) (other.system ? namedSystem : namedControl) |= other.bit;
        EXPECT_EQ(system & namedSystem, s.system ? s.bit : 0u);
        EXPECT_EQ(control & namedControl, s.system ? 0u : s.bit);
        EXPECT_EQ(system & kUnnamedSystemBits, kUnnamedSystemBits);
        // Control bits named by no key, such as 0x4 and those above 0x200, stay set.
        EXPECT_EQ(control & ~namedControl, ~namedControl);
    }
}

TEST(OrvexConfig, OnlyTheBoolTrueSetsABitAndDebugChannelIsRead)
{
    nOrvex engine;
    nRenderer* renderer = engine.GetRenderer();
    struct Case
    {
        const char* text;
        bool bloom;
        int32_t channel;
    };
    const Case cases[] = {
        {"<Bloom=True><DebugChannel=3>", true, 3},
        {"<Bloom=False>", false, -1},
        {"<Bloom=1><DebugChannel=2.0f>", false, -1},  // wrong types count as absent
        {"<Bloom=\"True\"><DebugChannel=\"4\">", false, -1},
        {"", false, -1},
    };
    // Bloom is preset to the opposite of the expected value and g_debugChannel to 99, so each
    // expectation holds only if LoadConfig wrote it; an int, a float or a string where a bool or
    // an int is wanted counts as absent and gives false and -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        renderer->SetControlFlag(RendererControlBloom, !c.bloom);
        g_debugChannel = 99;
        nMetaFile tree;
        std::string text = std::string("<NML=1.0>\n") + c.text + "\n";
        ASSERT_TRUE(tree.Parse(text.c_str(), (int32_t)text.size()));
        EXPECT_TRUE(engine.LoadConfig(nullptr, &tree));
        EXPECT_EQ(renderer->TestControlFlag(RendererControlBloom), c.bloom);
        EXPECT_EQ(g_debugChannel, c.channel);
    }
    // The channel is put back to -1 so later tests start from the value an absent key gives.
    g_debugChannel = -1;
}

TEST(OrvexConfig, AFileIsReadWhenNoTreeIsGivenAndAMissingOneChangesNothing)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("engine.cfg", "<NML=1.0>\n<ShadowMapping=True>\n<Antialiasing=True>\n"));
    nOrvex engine;
    nRenderer* renderer = engine.GetRenderer();
    renderer->SetControlFlag(RendererControlBloom, true);
    {
        // The scoped capture swallows the missing file's message; the failed load must leave Bloom
        // set.
        nLogCapture log;
        EXPECT_FALSE(engine.LoadConfig(dir.Path("missing.cfg").c_str(), nullptr));
    }
    EXPECT_TRUE(renderer->TestControlFlag(RendererControlBloom));
    EXPECT_TRUE(engine.LoadConfig(dir.Path("engine.cfg").c_str(), nullptr));
    // Bloom is absent from the file, so loading clears it while ShadowMapping and Antialiasing are
    // set.
    EXPECT_FALSE(renderer->TestControlFlag(RendererControlBloom));
    EXPECT_TRUE(renderer->TestControlFlag(RendererControlShadowMapping));
    EXPECT_TRUE(renderer->TestSystemFlag(RendererSystemAntialiasing));
}

// The renderer's own settings under "Registry" reach its registry at their paths, beside what
// is there already; a valued "Registry" is no group and is left alone.
TEST(OrvexConfig, TheRegistryGroupReachesTheRenderersRegistry)
{
    nOrvex engine;
    nRenderer* renderer = engine.GetRenderer();
    const nVariant kept(5);
    // This key exists before loading and must survive the merge of the Registry group.
    ASSERT_NE(renderer->CreateRegistryKey("PostProcess:Dof:Fast", &kept), nullptr);
    nMetaFile tree;
    const std::string text = "<NML=1.0>\n<ShadowMapping=True>\n"
                             "<Registry= <Antialising= <Enable=True> <Sample=2.0f> > <ShadowMapping= <Size=512> > >\n";
    ASSERT_TRUE(tree.Parse(text.c_str(), (int32_t)text.size()));
    EXPECT_TRUE(engine.LoadConfig(nullptr, &tree));
    bool enabled = false;
    float sample = 0.0f;
    int32_t size = 0, fast = 0;
    // Lookups take paths with a trailing semicolon, while the key was created with a path that has
    // none.
    ASSERT_NE(renderer->FindRegistryKey("Antialising:Enable;"), nullptr);
    EXPECT_TRUE(renderer->FindRegistryKey("Antialising:Enable;")->GetValue().GetBool(&enabled) && enabled);
    EXPECT_TRUE(renderer->FindRegistryKey("Antialising:Sample;")->GetValue().GetFloat(&sample));
    EXPECT_EQ(sample, 2.0f);
    EXPECT_TRUE(renderer->FindRegistryKey("ShadowMapping:Size;")->GetValue().GetInt(&size));
    EXPECT_EQ(size, 512);
    EXPECT_TRUE(renderer->FindRegistryKey("PostProcess:Dof:Fast;")->GetValue().GetInt(&fast));
    EXPECT_EQ(fast, 5);
    EXPECT_TRUE(renderer->TestControlFlag(RendererControlShadowMapping));

    nMetaFile valued;
    const std::string flat = "<NML=1.0>\n<Registry=3>\n";
    ASSERT_TRUE(valued.Parse(flat.c_str(), (int32_t)flat.size()));
    EXPECT_TRUE(engine.LoadConfig(nullptr, &valued));
    // A Registry tag with a plain value creates no key named after it.
    EXPECT_EQ(renderer->FindRegistryKey("Registry;"), nullptr);
}

// Every type line reads "    sizeof(<type>) = <bytes>"; the sections come in their order.
TEST(OrvexLayout, ReportsSectionsAndOneLinePerType)
{
    // Both forms must start with the machine section and end with the texture-stage summary and an
    // empty line; the core section, with this build's sizeof(nOrvex), appears only when core is
    // true.
    for (bool core : {false, true}) {
        SCOPED_TRACE(core);
        nLogCapture log;
        nPrintMemoryLayout(core);
        Lines lines = log.Lines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "Machine memory layout:\n");
        EXPECT_EQ(lines[2], "    sizeof(bool) = 1\n");
        EXPECT_EQ(lines[5], "    sizeof(int) = 4\n");
        EXPECT_EQ(lines[lines.size() - 2], "Compiled with 6 logical texture stage(s), 3 UV set(s).\n");
        EXPECT_EQ(lines.back(), "\n");
        bool coreSection = false;
        for (const std::string& line : lines) {
            if (line == "Core memory layout:\n") coreSection = true;
            // Only indented lines are type lines; section headings are skipped by this check.
            if (line.rfind("    ", 0) != 0) continue;
            EXPECT_EQ(line.rfind("    sizeof(", 0), 0u) << line;
            EXPECT_NE(line.find(") = "), std::string::npos) << line;
        }
        EXPECT_EQ(coreSection, core);
        const std::string text = log.Text();
        EXPECT_EQ(text.find("sizeof(nOrvex) = " + std::to_string(sizeof(nOrvex)) + "\n") != std::string::npos, core);
    }
}

TEST(OrvexPriority, NormalAndUnknownValuesSucceedHigherOnesFollowThePrivilege)
{
    nOrvex engine;
    const int before = getpriority(PRIO_PROCESS, 0);
    // Seven and -1 name no known priority, yet both calls succeed and leave the nice value
    // unchanged.
    EXPECT_TRUE(engine.SetProcessPriority(7));
    EXPECT_TRUE(engine.SetProcessPriority(-1));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
    const bool raised = engine.SetProcessPriority(ProcessPriorityHigh);
    // Raising to high succeeds exactly when the nice value became -10, which depends on the
    // process's privilege.
    EXPECT_EQ(raised, getpriority(PRIO_PROCESS, 0) == -10);
    if (raised || before == 0) {
        EXPECT_TRUE(engine.SetProcessPriority(ProcessPriorityNormal));
    }
    // The starting nice value is restored whatever the calls above did.
    setpriority(PRIO_PROCESS, 0, before);
}

}
