// Resource cache and loaders over the memory file system, with the kit's recording renderer,
// core listener and event interface, and hooks.
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingEvents.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/resources/nGeometryTestKit.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"
#include "tests/support/nTgaBytes.h"
#include "tests/support/nTempDir.h"

#include "core/nIO.h"
#include "core/nIOBaseFS.h"
#include "core/nIOMemoryFS.h"
#include "core/nIOArchiveFS.h"
#include "core/nIODiskFS.h"
#include "core/nArchive.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "resources/nResourceCache.h"
#include "pictures/nPictureFormat.h"
#include "resources/nResourceLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>

namespace {

nCallLog* g_calls = nullptr;
nOrvex* g_engine = nullptr;

void NameHook(int32_t slot, void* argument)
{
    g_calls->Add("hook " + std::to_string(slot) + " " + static_cast<nString*>(argument)->GetCStr());
}

std::string Triangle(const char* extra)
{
    return std::string("<NML=1.0>\n<Geometry=<AVertex=<Count=3><Data=<V=<X=0.0><Y=0.0><Z=0.0>><V=<X=1.0><Y=0.0><Z=0.0>>"
                       "<V=<X=0.0><Y=1.0><Z=0.0>>>><APolygon=<Count=1><BindingCount=3><Data=<P=<Count=3><Material=0>"
                       "<Index=0><Index=1><Index=2>>>>") +
           extra + ">\n";
}

// A 2 x 1 uncompressed 24-bit TGA.
std::string Tga()
{
    const unsigned char bytes[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 10, 20, 30, 40, 50, 60};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A mono 8-bit WAV of four samples.
std::string WavFile()
{
    std::string s = "RIFF";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&](uint16_t v) { s += char(v & 0xff); s += char(v >> 8); };
    u32(36 + 4);
    s += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    s += "data";
    u32(4);
    s += std::string("\x80\x90\x70\x80", 4);
    return s;
}

class LoaderTest : public ::testing::Test
{
protected:
    LoaderTest()
    {
        renderer.recordResources = true;
        g_calls = &calls;
        g_engine = &engine;
        previousFS = nIO::SetCurrentFS(reinterpret_cast<nIOBaseFS*>(nIO::GetMemoryFS()));
        engine.SetResourceCache(&cache);
    }
    ~LoaderTest() override
    {
        cache.Clear();
        engine.SetResourceCache(nullptr);
        nIO::SetCurrentFS(previousFS);
        g_calls = nullptr;
        g_engine = nullptr;
    }
    nOrvex engine;
    nCallLog calls;
    nRecordingRenderer renderer{&engine, &calls};
    nRecordingCoreListener listener{&engine, &calls};
    nRecordingEventInterface events{&engine, &calls};
    nResourceCache cache;
    nIOBaseFS* previousFS;
};

TEST_F(LoaderTest, GeometryLoadSequenceAndCacheHits)
{
    nMLPutMemoryFile("models/tri.nml", Triangle(""));
    nLogCapture quiet;
    nGeometry* g = LoadGeometry(&engine, "models\\tri.nml", false, false);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->vertexCount, 3u);
    EXPECT_TRUE(g->GetName() == "models/tri.nml");
    // The reader clears the new geometry first, which frees it on the renderer.
    const Calls expected = {"engine.Begin",
                            "core.Event(3) geometry",
                            "render.FreeGeometry(models/tri.nml)",
                            "core.Event(4) geometry models/tri.nml",
                            "engine.Message(Geometry Setup)",
                            "render.SetupMaterial()",
                            "render.UpdateMaterial()",
                            "render.SetupGeometry(models/tri.nml)",
                            "engine.Progress(Loading geometry 'models/tri.nml'...,-1)",
                            "engine.End"};
    EXPECT_EQ(calls.Calls(), expected);
    EXPECT_EQ(g->GetRefCount(), 1);

    // Every spelling of the path finds the one entry, without another load.
    calls.Clear();
    EXPECT_EQ(LoadGeometry(&engine, "models/tri.nml", false, false), g);
    EXPECT_EQ(LoadGeometry(&engine, "models\\tri.nml", false, false), g);
    EXPECT_EQ(LoadGeometry(&engine, "models//tri.nml", false, false), g);
    EXPECT_TRUE(calls.Calls().empty());
    EXPECT_EQ(cache.GetGeometryList(false).GetCount(), 1);

    // The collision list is separate and never set up; bypass neither reads nor fills the cache.
    nGeometry* c = LoadGeometry(&engine, "models/tri.nml", true, false);
    EXPECT_NE(c, g);
    EXPECT_EQ(LoadGeometry(&engine, "models/tri.nml", true, false), c);
    nSharedPtr<nGeometry> bypassed(LoadGeometry(&engine, "models/tri.nml", false, true));
    EXPECT_NE(bypassed.Get(), g);
    EXPECT_EQ(bypassed->GetRefCount(), 1);
    nSharedPtr<nGeometry> bypassedCollision(LoadGeometry(&engine, "models/tri.nml", true, true));
    int setups = 0;
    setups = (int)calls.With("render.SetupGeometry").size();
    EXPECT_EQ(setups, 1);  // the bypassed non-collision geometry only
    EXPECT_EQ(cache.GetGeometryList(false).GetCount(), 1);
    EXPECT_EQ(cache.GetGeometryList(true).GetCount(), 1);
    EXPECT_EQ(LoadGeometry(&engine, nullptr, false, false), nullptr);
}

TEST_F(LoaderTest, MissingGeometry)
{
    {
        nLogCapture cap;
        nGeometry* g = LoadGeometry(&engine, "gone/none.nml", false, false);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->vertexCount, 0u);
        EXPECT_EQ(cache.FindGeometry("gone/none.nml", false), g);
        bool reported = false;
        for (const std::string& line : cap.Lines()) reported |= line == "[!] Failed to load geometry 'gone/none.nml'.\n";
        EXPECT_TRUE(reported) << cap.Text();
    }
    // With hook 0, the hook sees the normalised name once, and a name it gives that is cached
    // ends the load there.
    nMLPutMemoryFile("present.nml", Triangle(""));
    nLogCapture quiet;
    nGeometry* present = LoadGeometry(&engine, "present.nml", false, false);
    engine.SetHook(OrvexHookGeometryMissing, [](void* argument) {
        NameHook(0, argument);
        static_cast<nString*>(argument)->Set("present.nml");
    });
    calls.Clear();
    EXPECT_EQ(LoadGeometry(&engine, "lost\\piece.nml", false, false), present);
    EXPECT_EQ(calls.Calls(), Calls{"hook 0 lost/piece.nml"});

    // The name the hook leaves loses its search path before the second lookup.
    nIO::AddSearchPath("library");
    engine.SetHook(OrvexHookGeometryMissing, [](void* argument) {
        NameHook(0, argument);
        static_cast<nString*>(argument)->Set("library/present.nml");
    });
    calls.Clear();
    EXPECT_EQ(LoadGeometry(&engine, "lost/other.nml", false, false), present);
    EXPECT_EQ(calls.Calls(), Calls{"hook 0 lost/other.nml"});
    nIO::SetSearchPaths(nList<nString>());
    engine.SetHook(OrvexHookGeometryMissing, nullptr);
}

TEST_F(LoaderTest, ProxiesLoadThroughTheCache)
{
    nMLPutMemoryFile("p/a.nml", Triangle("<LodProxy=\"p\\b.nml\"><ShadowProxy=\"p/c.nml\">"));
    nMLPutMemoryFile("p/b.nml", Triangle("<LodProxy=\"p/c.nml\">"));
    nMLPutMemoryFile("p/c.nml", Triangle("<ShadowProxy=\"p/a.nml\">"));
    // Hook 4 sees the geometry being loaded: each nested load must leave the outer one in place.
    engine.SetHook(OrvexHookGeometryLoaded, [](void* argument) {
        nGeometry* g = static_cast<nGeometry*>(argument);
        g_calls->Add(std::string("loaded ") + g->GetName().GetCStr() +
                     (g_engine->GetLoadingGeometry() == g ? " while loading itself" : " while loading another"));
    });
    nLogCapture cap;
    calls.Clear();
    nGeometry* a = LoadGeometry(&engine, "p/a.nml", false, false);
    engine.SetHook(OrvexHookGeometryLoaded, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(calls.With("loaded"), (Calls{"loaded p/c.nml while loading itself", "loaded p/b.nml while loading itself",
                                           "loaded p/a.nml while loading itself"}));
    EXPECT_EQ(engine.GetLoadingGeometry(), nullptr);
    // c was loaded once, through b, and found in the cache as a's shadow proxy.
    nGeometry* b = cache.FindGeometry("p/b.nml", false);
    nGeometry* c = cache.FindGeometry("p/c.nml", false);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->lodProxy.Get(), b);
    EXPECT_EQ(b->lodProxy.Get(), c);
    EXPECT_EQ(a->shadowProxy.Get(), c);
    EXPECT_FALSE(c->shadowProxy.IsValid());
    EXPECT_EQ(cache.GetGeometryList(false).GetCount(), 3);
    int refusals = 0;
    for (const std::string& line : cap.Lines()) refusals += line.find("leads back") != std::string::npos;
    EXPECT_EQ(refusals, 1);
}

TEST_F(LoaderTest, ClearDestroysEverything)
{
    nMLPutMemoryFile("k/one.nml", Triangle(""));
    nMLPutMemoryFile("k/pic.tga", Tga());
    nLogCapture quiet;
    LoadGeometry(&engine, "k/one.nml", false, false);
    LoadGeometry(&engine, "k/one.nml", true, false);
    LoadTexture(&engine, "k/pic.tga", false, false);
    nSharedPtr<nGeometry> kept(LoadGeometry(&engine, "k/one.nml", false, false));
    calls.Clear();
    cache.Clear();
    EXPECT_EQ(calls.With("core.Event(5)").size(), 2u);  // the collision geometry and the texture; the kept geometry lives on
    EXPECT_EQ(calls.With("core.Event(6)").size(), 2u);
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(cache.GetGeometryList(false).GetCount(), 0);
}

TEST_F(LoaderTest, Textures)
{
    nMLPutMemoryFile("t/wall.tga", Tga());
    nMLPutMemoryFile("t/clip.mpg", Tga());
    nMLPutMemoryFile("t/clip.MPG", Tga());
    engine.SetHook(OrvexHookTextureContent, [](void* argument) {
        g_calls->Add(std::string("hook 5 ") + static_cast<nTexture*>(argument)->GetName().GetCStr());
    });
    nLogCapture cap;
    nTexture* wall = LoadTexture(&engine, "t\\wall.tga", false, false);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->GetWidth(), 2u);
    const Calls expected = {"engine.Begin", "core.Event(3) texture", "hook 5 t/wall.tga", "core.Event(4) texture t/wall.tga",
                            "engine.Message(Texture Setup)", "render.SetupTexture(t/wall.tga)",
                            "engine.Progress(Loading texture 't/wall.tga'...,-1)", "engine.End"};
    EXPECT_EQ(calls.Calls(), expected);
    EXPECT_EQ(LoadTexture(&engine, "t/wall.tga", false, false), wall);

    // A secondary texture is cached apart and not set up.
    calls.Clear();
    nTexture* second = LoadTexture(&engine, "t/wall.tga", true, false);
    EXPECT_NE(second, wall);
    for (const std::string& call : calls.Calls()) EXPECT_EQ(call.find("Setup"), std::string::npos) << call;

    // "mpg" is a video, opened as a stream (these bytes are no stream); the same extension in
    // capitals is a picture.
    calls.Clear();
    cap.Clear();
    nTexture* lower = LoadTexture(&engine, "t/clip.mpg", false, false);
    nTexture* upper = LoadTexture(&engine, "t/clip.MPG", false, false);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->GetWidth(), 2u);
    EXPECT_EQ(lower->GetWidth(), 0u);
    EXPECT_EQ(calls.With("render.LoadTextureContent"), Calls{});
    EXPECT_EQ(cap.Lines(), (Calls{"Open texture stream interface: 't/clip.mpg'\n", "[H] Opening stream 't/clip.mpg'.\n",
                                  "[!] No suitable demuxer for stream.\n", "[!] Failed to open content stream 't/clip.mpg'.\n"}));
    engine.SetHook(OrvexHookTextureContent, nullptr);

    nLogCapture quiet;
    EXPECT_FALSE(SetTextureContent(&engine, nullptr, "x.tga"));
}

// A texture file that is there but cannot be read (cut short, not a picture) is reported once by
// the picture codecs, is not handed to the renderer and stays an empty texture: it is no missing
// resource. Only a file not found calls the missing hook.
TEST_F(LoaderTest, UnreadableTexturesAreEmptyAndOnlyMissingFilesCallTheMissingHook)
{
    std::string cut = Tga();
    cut.resize(cut.size() - 1);
    struct Case
    {
        const char* name;
        std::string bytes;  // none: no such file
        Calls lines;
        Calls missingHook;
    };
    const Case cases[] = {
        {"t/cut.tga", cut, {"[!] Picture 't/cut.tga' is cut short.\n"}, {}},
        {"t/notes.tga", "a note, not a picture", {"[!] 't/notes.tga' is not a picture.\n"}, {}},
        {"t/gone.tga", "", {"[!] Failed to set texture content from 't/gone.tga'.\n"}, {"hook 1 t/gone.tga"}},
    };
    engine.SetHook(OrvexHookTextureMissing, [](void* argument) { NameHook(1, argument); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) nMLPutMemoryFile(c.name, c.bytes);
        nLogCapture cap;
        calls.Clear();
        nTexture* texture = LoadTexture(&engine, c.name, false, false);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetPixels(), nullptr);
        EXPECT_EQ(cap.Lines(), c.lines);
        EXPECT_EQ(calls.With("hook 1"), c.missingHook);
        EXPECT_EQ(calls.With("render.LoadTextureContent").size(), c.bytes.empty() ? 1u : 0u);
        EXPECT_EQ(LoadTexture(&engine, c.name, false, false), texture) << "cached, empty as it is";
    }
    engine.SetHook(OrvexHookTextureMissing, nullptr);
}

// A geometry or texture asked for by a file's tag and not found (or a video texture whose stream
// does not open) names that file and the tag's line, where the file would otherwise have to be
// searched for by the name wanted.
TEST_F(LoaderTest, AMissingResourceNamesTheFileAndLineThatAskedForIt)
{
    nMLPutMemoryFile("asking.nml", "<NML=1.0>\n<Asking=\n\t<Geometry=\"gone/none.nml\">\n\t<Texture=\"t/away.tga\">\n\t<Video=\"t/film.mpg\">\n>\n");
    nMLPutMemoryFile("t/film.mpg", "no stream at all");
    nMetaFile asking;
    ASSERT_TRUE(asking.Load("asking.nml"));
    nMetaTagIterator it;
    nMetaTag* root = asking.NextRoot(it);
    ASSERT_NE(root, nullptr);
    nLogCapture cap;
    LoadGeometry(&engine, "gone/none.nml", false, false, FirstChildNamed(root, "Geometry"));
    LoadTexture(&engine, "t/away.tga", false, false, FirstChildNamed(root, "Texture"));
    LoadTexture(&engine, "t/film.mpg", false, false, FirstChildNamed(root, "Video"));
    const Calls lines = cap.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[!] In file 'asking.nml', line 3: Failed to load geometry 'gone/none.nml'.\n"), lines.end()) << cap.Text();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[!] In file 'asking.nml', line 4: Failed to set texture content from 't/away.tga'.\n"), lines.end()) << cap.Text();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[!] In file 'asking.nml', line 5: Failed to open content stream 't/film.mpg'.\n"), lines.end()) << cap.Text();
}

// An uncompressed 32-bit TGA of width x height grey pixels; with header only, its pixels missing
// (a file the reader refuses as too large for the total before reading them).
std::string Tga32(uint16_t width, uint16_t height, bool headerOnly = false)
{
    std::string s = nTgaHeader32(2, width, height);
    if (!headerOnly) s.append((size_t)width * height * 4, '\x80');
    return s;
}

// The picture total counts what textures hold now: pixels in memory and what the renderer keeps of
// their upload. Eight textures of 256 x 256 (256 KB decoded each, 2 MB together) under a total of
// 1 MB: a renderer that lets the pixels go and keeps a byte a texel (64 KB each) takes them all,
// while pixels kept in memory fill the total with four and refuse the fifth before decoding it.
// A file of 2048 x 2048 (16 MB decoded) is refused with either; a texture that goes gives back what
// it held.
TEST_F(LoaderTest, ThePictureTotalCountsWhatTexturesHoldNow)
{
    for (int i = 0; i < 8; ++i) nMLPutMemoryFile(("t/tile" + std::to_string(i) + ".tga").c_str(), Tga32(256, 256));
    nMLPutMemoryFile("t/bomb.tga", Tga32(2048, 2048, true));
    engine.SetPictureTotal(uint64_t(1) << 20);
    struct Case
    {
        const char* name;
        bool uploadKeepsPixels;
        uint32_t keptBytesPerTexel;
        int whole;
        Calls lines;
    };
    const Case cases[] = {
        {"uploaded and let go", false, 1, 8, {"[!] Picture 't/bomb.tga' is refused (2048 x 2048, 16 MB decoded): the pictures loaded take 0 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n"}},
        {"kept in memory", true, 0, 4, {"[!] Picture 't/tile4.tga' is refused (256 x 256, 1 MB decoded): the pictures loaded take 1 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n", "[!] Picture 't/tile5.tga' is refused (256 x 256, 1 MB decoded): the pictures loaded take 1 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n", "[!] Picture 't/tile6.tga' is refused (256 x 256, 1 MB decoded): the pictures loaded take 1 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n", "[!] Picture 't/tile7.tga' is refused (256 x 256, 1 MB decoded): the pictures loaded take 1 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n", "[!] Picture 't/bomb.tga' is refused (2048 x 2048, 16 MB decoded): the pictures loaded take 1 MB of the 1 MB total (PictureTotalMB), the texture stays empty.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.dropPixels = !c.uploadKeepsPixels;
        renderer.keptBytesPerTexel = c.keptBytesPerTexel;
        nLogCapture cap;
        int whole = 0;
        uint64_t held = 0;
        for (int i = 0; i < 8; ++i) {
            nTexture* tile = LoadTexture(&engine, ("t/tile" + std::to_string(i) + ".tga").c_str(), false, false);
            ASSERT_NE(tile, nullptr);
            if (tile->GetWidth() == 256) ++whole;
            held += tile->GetHeldPictureBytes();
        }
        nTexture* bomb = LoadTexture(&engine, "t/bomb.tga", false, false);
        ASSERT_NE(bomb, nullptr);
        EXPECT_EQ(bomb->GetWidth(), 0u);
        EXPECT_EQ(whole, c.whole);
        Calls refusals;
        for (const std::string& line : cap.Lines())
            if (line.compare(0, 4, "[!] ") == 0) refusals.push_back(line);
        EXPECT_EQ(refusals, c.lines);
        EXPECT_EQ(engine.GetPictureBytes(), held + bomb->GetHeldPictureBytes());
        cache.Clear();
        EXPECT_EQ(engine.GetPictureBytes(), 0u);
    }
}

TEST_F(LoaderTest, Pictures)
{
    nMLPutMemoryFile("pics/p.tga", Tga());
    engine.SetHook(OrvexHookPictureLoaded, [](void*) { g_calls->Add("hook 6"); });
    nLogCapture quiet;
    nPicture* p = LoadPicture(&engine, "pics\\p.tga", false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFormat().bitsPerPixel, PixelFormatRGBA8.bitsPerPixel);
    EXPECT_EQ(p->GetPixels()[0], 30);  // red of the first BGR pixel
    calls.Clear();
    nPicture* missing = LoadPicture(&engine, "pics/none.tga", false);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetPixels(), nullptr);
    EXPECT_EQ(LoadPicture(&engine, "pics/none.tga", false), missing);
    EXPECT_EQ(calls.Count("hook 6"), 0u);
    engine.SetHook(OrvexHookPictureLoaded, nullptr);

    // A picture past the caller's limit is refused before it is decoded (the caller says why):
    // it comes back empty and stays out of the cache, which a later load within it fills.
    nMLPutMemoryFile("pics/q.tga", Tga());  // 8 bytes decoded
    nPictureLoadLimit limit;
    limit.mostBytes = 4;
    nSharedPtr<nPicture> refused(LoadPicture(&engine, "pics/q.tga", false, &limit));
    ASSERT_TRUE(refused.IsValid());
    EXPECT_TRUE(limit.overTotal);
    EXPECT_EQ(refused->GetWidth(), 0u);
    EXPECT_EQ(refused->GetPixels(), nullptr);
    EXPECT_EQ(cache.FindPicture("pics/q.tga"), nullptr);
    nPicture* within = LoadPicture(&engine, "pics/q.tga", false);
    EXPECT_EQ(within->GetWidth(), 2u);
    EXPECT_EQ(cache.FindPicture("pics/q.tga"), within);

    nSharedPtr<nPicture> outside(new nPicture());
    EXPECT_FALSE(nResourceList::Remove(cache.GetPictureList(), outside.Get()));
    EXPECT_FALSE(nResourceList::Remove(cache.GetPictureList(), (nPicture*)nullptr));
    nSharedPtr<nPicture> held(p);
    EXPECT_TRUE(nResourceList::Remove(cache.GetPictureList(), p));
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(cache.FindPicture("pics/p.tga"), nullptr);
}

// The loaders bracket the work of each resource they make anew for the engine's load watch (the
// script machine's leaves it out of a call's work), nested where one load makes another (a
// texture and its content). A cache hit is no load, nor is a sound asked for again, though its
// progress calls repeat.
TEST_F(LoaderTest, NewResourcesAreLoadsAndCacheHitsAreNot)
{
    nMLPutMemoryFile("w/tri.nml", Triangle(""));
    nMLPutMemoryFile("w/skin.tga", Tga());
    nMLPutMemoryFile("w/wall.tga", Tga());
    nMLPutMemoryFile("w/beep.wav", WavFile());
    nCallLog loads;
    nRecordingLoadWatch watch{&engine, &loads};
    nLogCapture quiet;
    struct Case
    {
        const char* what;
        void (*load)(nOrvex* engine);
        Calls first;
    };
    const Calls one = {"load.Begin", "load.End"};
    const Calls nested = {"load.Begin", "load.Begin", "load.End", "load.End"};
    const Case cases[] = {
        {"geometry", [](nOrvex* e) { LoadGeometry(e, "w/tri.nml", false, false); }, one},
        {"texture", [](nOrvex* e) { LoadTexture(e, "w/wall.tga", false, false); }, nested},
        {"picture", [](nOrvex* e) { LoadPicture(e, "w/wall.tga", false); }, one},
        {"sound", [](nOrvex* e) { LoadSound(e, "w/beep.wav"); }, one},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loads.Clear();
        c.load(&engine);
        EXPECT_EQ(loads.Calls(), c.first);
        loads.Clear();
        c.load(&engine);
        EXPECT_TRUE(loads.Calls().empty());
    }
    // A texture filled from a file again is a load every time; so is a load past the cache.
    nTexture* wall = LoadTexture(&engine, "w/wall.tga", false, false);
    loads.Clear();
    EXPECT_TRUE(SetTextureContent(&engine, wall, "w/skin.tga"));
    EXPECT_EQ(loads.Calls(), one);
    loads.Clear();
    nSharedPtr<nTexture> apart(LoadTexture(&engine, "w/wall.tga", false, true));
    EXPECT_EQ(loads.Calls(), nested);
}

TEST_F(LoaderTest, Sounds)
{
    nMLPutMemoryFile("sfx/beep.wav", WavFile());
    engine.SetHook(OrvexHookSoundLoaded, [](void*) { g_calls->Add("hook 8"); });
    nLogCapture cap;
    nSound* s = LoadSound(&engine, "sfx\\beep.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->GetName() == "sfx/beep.wav");
    EXPECT_EQ(s->GetSamples().GetByteSize(), 4u);
    calls.Clear();
    EXPECT_EQ(LoadSound(&engine, "sfx/beep.wav"), s);
    EXPECT_EQ(calls.Calls(), (Calls{"engine.Begin", "engine.Progress(Loading sound 'sfx/beep.wav'...,-1)", "engine.End"}));

    cap.Clear();
    nSound* none = LoadSound(&engine, "sfx/none.wav");
    ASSERT_NE(none, nullptr);
    bool reported = false;
    for (const std::string& line : cap.Lines()) reported |= line == "[!] Failed to locate 'sfx/none.wav', could not load sound.\n";
    EXPECT_TRUE(reported) << cap.Text();
    EXPECT_EQ(cache.GetSoundList().GetCount(), 2);

    // A file found but no sample (an Ogg Vorbis file, a damaged WAV): a sound without samples,
    // cached, with the reader's line and the failed load's; no loaded hook and no missing hook.
    std::string damaged = WavFile();
    damaged.resize(22);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"music/theme.wav", std::string("OggS") + std::string(22, '\0') + std::string("\x01\x1e\x01vorbis", 9) + std::string(23, '\0'),
         "[!] 'music/theme.wav' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample.\n"},
        {"sfx/damaged.wav", damaged, 0},
    };
    engine.SetHook(OrvexHookSoundMissing, [](void* argument) { NameHook(3, argument); });
    int32_t cached = cache.GetSoundList().GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nMLPutMemoryFile(c.name, c.bytes);
        calls.Clear();
        cap.Clear();
        nSound* bad = LoadSound(&engine, c.name);
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->GetSamples().GetByteSize(), 0u);
        const std::vector<std::string> lines = cap.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), std::string("Loading sound '") + c.name + "'.\n");
        if (c.why) {
            EXPECT_EQ(lines[1], c.why);
        }
        EXPECT_EQ(lines.back(), std::string("[!] Failed to load sound from '") + c.name + "'.\n");
        EXPECT_EQ(calls.Count("hook 8"), 0u);
        EXPECT_EQ(calls.Count("hook 3 " + std::string(c.name)), 0u);
        EXPECT_EQ(cache.GetSoundList().GetCount(), ++cached);
        EXPECT_EQ(LoadSound(&engine, c.name), bad) << "cached, empty as it is";
    }
    engine.SetHook(OrvexHookSoundMissing, nullptr);
    engine.SetHook(OrvexHookSoundLoaded, nullptr);
}

// One file named in many spellings (its letter case, "./", a folder taken back, '\\') is one
// resource of each kind, from a game's folder and from its archive: every loader finds the
// resource the first spelling made through the file it names, and so do the cache's lookups
// by name. A resource a script let go of is loaded again, whatever the spelling.
TEST_F(LoaderTest, OneFileInManySpellingsIsOneResourceOfEachKind)
{
    struct Kind
    {
        const char* what;
        const char* file;
        std::string bytes;
        std::function<void*(nOrvex*, const char*)> load;
        std::function<void*(nResourceCache&, const char*)> find;  // NULL: no lookup by name
        std::function<int32_t(nResourceCache&)> count;
    };
    const Kind kinds[] = {
        {"geometry", "Models/Box.nml", Triangle(""), [](nOrvex* e, const char* n) -> void* { return LoadGeometry(e, n, false, false); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindGeometry(n, false); }, [](nResourceCache& c) { return c.GetGeometryList(false).GetCount(); }},
        {"collision geometry", "Models/Box.nml", Triangle(""), [](nOrvex* e, const char* n) -> void* { return LoadGeometry(e, n, true, false); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindGeometry(n, true); }, [](nResourceCache& c) { return c.GetGeometryList(true).GetCount(); }},
        {"texture", "Pictures/Wall.tga", Tga(), [](nOrvex* e, const char* n) -> void* { return LoadTexture(e, n, false, false); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindTexture(n, false); }, [](nResourceCache& c) { return c.GetTextureList(false).GetCount(); }},
        {"secondary texture", "Pictures/Wall.tga", Tga(), [](nOrvex* e, const char* n) -> void* { return LoadTexture(e, n, true, false); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindTexture(n, true); }, [](nResourceCache& c) { return c.GetTextureList(true).GetCount(); }},
        {"picture", "Pictures/Wall.tga", Tga(), [](nOrvex* e, const char* n) -> void* { return LoadPicture(e, n, false); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindPicture(n); }, [](nResourceCache& c) { return c.GetPictureList().GetCount(); }},
        {"sound", "Sounds/Beep.wav", WavFile(), [](nOrvex* e, const char* n) -> void* { return LoadSound(e, n); },
         [](nResourceCache& c, const char* n) -> void* { return c.FindSound(n); }, [](nResourceCache& c) { return c.GetSoundList().GetCount(); }},
    };
    nTempDir dir;
    nArchive writer;
    ASSERT_TRUE(writer.OpenWrite(dir.Path("game.qza").c_str(), nullptr));
    for (const Kind& kind : {kinds[0], kinds[2], kinds[5]}) {
        ASSERT_TRUE(dir.Write(std::string("game/") + kind.file, kind.bytes));
        ASSERT_TRUE(writer.AddFile(kind.file, kind.bytes.data(), uint32_t(kind.bytes.size()), 6));
    }
    writer.Close();
    nIOArchiveFS archive;
    ASSERT_TRUE(archive.Connect(dir.Path("game.qza").c_str(), nullptr, false, nullptr, false));
    nTempDir::ChangeInto into(dir);
    for (nIOBaseFS* source : {static_cast<nIOBaseFS*>(nIO::GetDiskFS()), static_cast<nIOBaseFS*>(&archive)}) {
        SCOPED_TRACE(source->GetName());
        nIO::SetCurrentFS(source);
        nList<nString> root;
        root.InsertAfter(nString(source == &archive ? "" : "game"), nullptr);
        nIO::SetSearchPaths(root);
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.what);
            cache.Clear();
            nLogCapture quiet;
            const std::string file = kind.file;
            std::string lower = file;
            for (char& c : lower) c = char(tolower(c));
            std::string backslashed = file;
            for (char& c : backslashed)
                if (c == '/') c = '\\';
            void* first = kind.load(&engine, file.c_str());
            ASSERT_NE(first, nullptr);
            for (const std::string& other : {lower, "./" + file, "nowhere/../" + lower, backslashed, "./" + lower.substr(0, lower.find('/')) + "//" + file.substr(file.find('/') + 1)}) {
                EXPECT_EQ(kind.load(&engine, other.c_str()), first) << other;
                EXPECT_EQ(kind.find(cache, other.c_str()), first) << other;
            }
            EXPECT_EQ(kind.count(cache), 1);
        }
        // Let go of by a script, a picture is loaded anew by any spelling.
        nSharedPtr<nPicture> held(LoadPicture(&engine, "Pictures/Wall.tga", false));
        ASSERT_TRUE(nResourceList::Remove(cache.GetPictureList(), held.Get()));
        nPicture* again = LoadPicture(&engine, "pictures/wall.tga", false);
        EXPECT_NE(again, held.Get());
        EXPECT_EQ(LoadPicture(&engine, "./Pictures/Wall.tga", false), again);
        nList<nString> none;
        nIO::SetSearchPaths(none);
        nIO::SetCurrentFS(nIO::GetMemoryFS());
    }
}

}
