// The Engine and System functions: the clock settings on a fake clock (fixed and corrected
// frame times), the caches and loaders, script-made textures, the old entries and their
// lines, and the System clock, sleep and random generator.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/nRandom.h"
#include "hub/nOrvex.h"
#include "pictures/nPicture.h"
#include "resources/nResourceCache.h"
#include "resources/nResourceLoader.h"
#include "resources/nTexture.h"
#include "script/nCObject.h"
#include "scriptapi/nEngineScriptAPI.h"
#include "tests/scriptapi/nScriptAPITestKit.h"

namespace {

// This is the fake time the engine reads. SetUp starts it at 1000, and only Frames moves it.
uint32_t g_fakeNow = 0;
uint32_t FakeClock() { return g_fakeNow; }

// Of all the parts, only the caches are filled, from the resource cache's engine operations.
nOrvexParts CacheParts()
{
    nOrvexParts parts;
    parts.caches = nResourceCache::GetEngineOps();
    return parts;
}

class EngineSystemAPI : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        // The cache functions are called on this second engine, "cached", which is deleted last in
        // TearDown.
        cached = new nOrvex(CacheParts());  // an engine with resource caches
        Hold("eng", &engine, objectTypeEngine);
        Hold("cached", cached, objectTypeEngine);
        Hold("nullEngine", 0, objectTypeEngine);
        Hold("nullItem", 0, objectTypeItem);
        // The fake time is set before the clock source is installed, so the first reading is 1000.
        g_fakeNow = 1000;
        engine.SetClockSource(FakeClock);
    }
    void TearDown() override
    {
        // A garbage collection pass runs before the base teardown, so script objects that are no
        // longer referenced are freed first.
        sq_collectgarbage(v);
        nScriptAPITest::TearDown();
        // Script objects go with the machine first: they hold references on the resources.
        vm.Close();
        delete cached;
    }

    // frames TickClock calls, every reading real time apart by ticks; the total they advance.
    int32_t Frames(int frames, uint32_t ticks = 160)
    {
        // The total is read before and after, so the result counts only these frames. For example,
        // 60 frames at a fixed 166 give 9960.
        int32_t before = engine.GetTotalClock();
        for (int i = 0; i < frames; ++i) {
            g_fakeNow += ticks;
            engine.TickClock();
        }
        return engine.GetTotalClock() - before;
    }

    bool Logged(const std::string& text) const { return log.Text().find(text) != std::string::npos; }

    nOrvex* cached = 0;
};

TEST_F(EngineSystemAPI, FixedFrameTimeAndRateCorrectionOnAFakeClock)
{
    engine.TickClock();  // starts the clock
    Exec("EngineSetFixedDeltaFrame(eng, 1.0 / 60.0)");
    // 1/60 s at the 10000 ticks a second reported by SystemGetClockFrequency is 166.67, stored as
    // 166.
    EXPECT_EQ(engine.GetFixedFrameTime(), 166);
    EXPECT_EQ(Frames(60), 60 * 166);

    Exec("EngineSetFixedFramerateCorrection(eng, 60)");
    EXPECT_EQ(engine.GetTargetRate(), 60);
    // With correction at 60, the 60 frames total 9999 instead of 9960. The next three add 166 +
    // 167 + 167 = 500, so the average follows 10000/60.
    EXPECT_EQ(Frames(60), 9999);
    EXPECT_EQ(Frames(3), 166 + 167 + 167);

    // A new fixed time drops the correction; a negative one returns to the measured clock.
    Exec("EngineSetFixedDeltaFrame(eng, 0.01)");
    // A new fixed time sets the target rate back to -1. At 0.01 s, that is 100 ticks a frame, so
    // five frames give 500.
    EXPECT_EQ(engine.GetTargetRate(), -1);
    EXPECT_EQ(Frames(5), 500);
    Exec("EngineSetFixedDeltaFrame(eng, -1)");
    EXPECT_EQ(engine.GetFixedFrameTime(), -1);
    // With no fixed time, each frame advances by the real gap between readings: 4 x 123.
    EXPECT_EQ(Frames(4, 123), 4 * 123);
}

TEST_F(EngineSystemAPI, ClockScale)
{
    Exec("EngineSetClockScale(eng, 0.5)");
    EXPECT_EQ(Eval("EngineGetClockScale(eng)"), "0.5");
    engine.TickClock();
    // At a scale of 0.5, four gaps of 200 ticks add 400.
    EXPECT_EQ(Frames(4, 200), 400);
    Exec("EngineSetClockScale(eng, 0.0004)");
    // 0.0004 reads back as 0, and the clock then stops: four frames add nothing.
    EXPECT_EQ(Eval("EngineGetClockScale(eng)"), "0");
    EXPECT_EQ(Frames(4, 200), 0);
    // A null engine is no error here; huge and undefined scales saturate in the engine.
    Exec("EngineSetClockScale(nullEngine, 3)");
    Exec("EngineSetClockScale(eng, 1e30); EngineSetClockScale(eng, 0.0/0.0);");
    Exec("EngineResetClock(eng)");
    EXPECT_EQ(engine.GetFrameTime(), 166);
}

TEST_F(EngineSystemAPI, CachesAreMadeSwitchedAndCleared)
{
    EXPECT_EQ(Eval("EngineGetResourceCache(cached).type()"), "4");
    // fresh is pushed over the engine's cache, and the previous one comes back as old.
    Exec("::fresh <- EngineNewResourceCache(cached); ::old <- EngineSetResourceCache(cached, fresh);");
    EXPECT_EQ(cached->GetPushedCacheCount(), 1);
    EXPECT_EQ(Eval("EngineGetResourceCache(cached) <=> fresh"), "0");
    EXPECT_EQ(Eval("(old <=> fresh) == 0"), "false");
    // A record of another kind is refused, with both kind names in the text.
    EXPECT_EQ(Eval("EngineSetResourceCache(cached, nullItem)"), "error: Expected 'Resource Set' got 'Item'");

    Exec("::canvas <- EngineCreateCanvasTexture(cached, 4, 2)");
    // After the push, GetResourceCache gives fresh, and the textures made below land there, not in
    // the base cache.
    nResourceCache* fresh = cached->GetResourceCache();
    ASSERT_EQ(fresh->GetTextureList(false).GetCount(), 1);
    nTexture* canvas = fresh->GetTextureList(false).GetHead()->value.Get();
    EXPECT_EQ(canvas->GetWidth(), 4u);
    EXPECT_EQ(canvas->GetHeight(), 2u);
    // A canvas texture keeps its pixels and is a render target.
    EXPECT_EQ(canvas->GetFlags(), (uint32_t)(TextureKeepPixels | TextureRenderTarget));
    EXPECT_EQ(Eval("EngineCreateTexture(cached, 2, 2, false).isValid()"), "true");
    EXPECT_EQ(fresh->GetTextureList(false).GetCount(), 2);
    EXPECT_EQ(cached->GetBaseResourceCache()->GetTextureList(false).GetCount(), 0);

    // A resource a script holds outlives the clearing of its cache.
    Exec("EngineClearResourceCache(cached)");
    EXPECT_EQ(fresh->GetTextureList(false).GetCount(), 0);
    EXPECT_EQ(Eval("canvas.isValid()"), "true");
    // After the clear, the script's canvas holds the only remaining reference.
    EXPECT_EQ(canvas->GetRefCount(), 1);

    Exec("EngineOutputCacheStatistics(cached)");
    EXPECT_TRUE(Logged("[H] Engine resource cache statistics\n  - 0 geometries (CPU),\n"
                       "  - 0 geometries (GPU),\n  - 0 textures (CPU),\n  - 0 textures (GPU),\n  - 0 sounds.\n\n"))
        << log.Text();
}

// Texture sizes are checked before anything is allocated.
TEST_F(EngineSystemAPI, TextureSizesOutsideTheRangeGiveANullTexture)
{
    // Sides of 0 or less, and 100000 a side, give a null texture and a logged line. A size that
    // cannot be taken as a number (1e12, NaN) is a script error instead.
    const Expected cases[] = {
        {"EngineCreateCanvasTexture(cached, 0, 4).isNull()", "true"},
        {"EngineCreateCanvasTexture(cached, -1, 4).isNull()", "true"},
        {"EngineCreateCanvasTexture(cached, 100000, 100000).isNull()", "true"},
        {"EngineCreateTexture(cached, 4, 1e12, true)", "error: Number out of range"},
        {"EngineCreateTexture(cached, 0.0/0.0, 4, true)", "error: Number out of range"},
        {"EngineCreateCanvasTexture(cached, 2.9, 1).isValid()", "true"},
    };
    ExpectEvals(cases);
    // The logged line gives the allowed range of 1 to 16384 pixels a side.
    EXPECT_TRUE(Logged("[!] Cannot create a texture of 0 x 4 pixels (1 to 16384 a side).\n")) << log.Text();
}

TEST_F(EngineSystemAPI, PicturesLeaveTheCacheAndTheirObjectsDie)
{
    nPicture* picture = new nPicture();
    picture->SetName("splash.tga");
    cached->GetResourceCache()->AddPicture(picture);
    // Unregistering a name the cache lacks gives false; unloading the picture added above gives
    // true and empties the list.
    EXPECT_EQ(Eval("EngineCacheUnregisterPicture(cached, \"missing.tga\")"), "false");
    EXPECT_EQ(Eval("EngineUnloadPicture(cached, \"splash.tga\")"), "true");
    EXPECT_EQ(cached->GetResourceCache()->GetPictureList().GetCount(), 0);
}

TEST_F(EngineSystemAPI, RetiredEntriesOnlyLogTheirLine)
{
    // Each retired entry does nothing else, even with null or wrong arguments. Four of the five
    // log a line; EngineEnableLoadCallback logs nothing.
    Exec("EngineSetResourceAutoSetup(nullItem, true); EngineSetupResources(nullItem);"
         "EngineSetupAllGeometries(nullEngine); EngineDeleteTexture(eng, nullItem); EngineEnableLoadCallback(eng, true);");
    EXPECT_EQ(log.Lines(), (Lines{"[*] EngineSetResourceAutoSetup() is deprecated.\n", "[*] EngineSetupResources() is deprecated.\n",
                                  "[*] EngineSetupAllGeometries() is deprecated.\n", "[*] EngineDeleteTexture() is obsolete.\n"}));
    const Expected cases[] = {
        {"EngineGetToolMode(eng)", "0"},
        {"NoTool", "0"},
        {"ToolProjectPreview", "3"},
        {"PlatformUnknown", "65535"},
        {"g_platform", "0"},
        {"EngineGetRenderer(eng).type()", "6"},
        {"EngineFindTexture(nullEngine, \"a\").isNull()", "true"},
        {"EngineLoadSound(nullEngine, \"a.wav\")", "error: CObject is null"},
        {"EngineGetManagerGeometryList(cached).len()", "0"},
    };
    ExpectEvals(cases);
}

TEST_F(EngineSystemAPI, SystemFunctions)
{
    const Expected cases[] = {
        {"SystemGetClockFrequency()", "10000"},
        {"SystemGetLocale()", "EN"},
        {"SystemGetPlatform()", "Win32"},
        {"SystemRand(0)", "0"},
        {"SystemRand(0.0/0.0)", "error: Number out of range"},
        {"SystemSeedRand(1e300)", "error: Number out of range"},
    };
    ExpectEvals(cases);
    // The native generator is reseeded to 77 once to compute the expected first draw and again
    // afterwards, so the script's draw starts from that same seed.
    Exec("SystemSeedRand(77)");
    nRandSeed(77);
    int32_t expected = nRandInt(1000);
    nRandSeed(77);
    EXPECT_EQ(Number("SystemRand(1000)"), (float)expected);
    EXPECT_GT(Number("SystemGetClock()"), 0.0f);

    // Negative and overlong waits are refused at once.
    Exec("SystemSleep(-1); SystemSleep(2147483647); SystemSleep(0);");
    EXPECT_TRUE(Logged("[!] SystemSleep(-1) ignored: expected 0 to 60000 ms.\n")) << log.Text();
    // A path that does not exist gives false, not an error.
    EXPECT_EQ(Eval("SystemCacheFile(\"no/such/file\")"), "false");
}

}  // namespace
