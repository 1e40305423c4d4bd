// The Engine functions (the engine's resource caches and loaders, its draw bracket, clock
// settings, renderer and tool mode) and the System functions (process clock, sleeping, the
// random generator, platform and locale names, file caching).

#include <cmath>
#include <cstring>
#include <new>

#include "core/nClock.h"
#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "core/nThread.h"
#include "hub/nOrvex.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureFormat.h"
#include "resources/nGeometry.h"
#include "resources/nResourceCache.h"
#include "resources/nResourceLoader.h"
#include "resources/nSound.h"
#include "resources/nTexture.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nEngineScriptAPI.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nPictureScriptAPI.h"
#include "scriptapi/nScriptAPI.h"
#include "scriptapi/nScriptObjectKinds.h"

// A whole number given as any script number: a float is truncated; NaN, infinities and values
// outside the 32-bit range raise "Number out of range" rather than converting undefined.
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptWholeNumber& out)
{
    // An integer argument is range-checked before narrowing: 3000000000 is above INT32_MAX and is
    // refused, while -7 passes unchanged.
    if (s.GetType(arg) == OT_INTEGER) {
        SQInteger i;
        // A failed read returns false at once, before anything is written to `out`.
        if (!s.GetInt64(arg, i)) return false;
        if (i < INT32_MIN || i > INT32_MAX) {
            s.Error("Number out of range");
            return false;
        }
        // After the range check above, this cast cannot change the value.
        out.value = (int32_t)i;
        return true;
    }
    // Anything that is not an integer is read as a float, so a number such as 12.75 takes this
    // path.
    float f;
    if (!s.GetFloat(arg, f)) return false;
    // Written as a negated conjunction so that NaN, whose comparisons are all false, fails the
    // test along with both infinities. The upper bound 2147483648 (2^31) is exclusive because it
    // is exactly representable as a float, while INT32_MAX is not. The largest float below it,
    // 2147483520, still fits.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) {
        s.Error("Number out of range");
        return false;
    }
    // The float-to-int conversion truncates toward zero: 12.75 gives 12 and -3.7 gives -3.
    out.value = (int32_t)f;
    return true;
}

namespace {

// Script objects of the shared resources hold one reference on them, so an object loaded past
// the cache lives exactly as long as scripts hold it and a cached one outlives its cache
// entry while a script holds it.
void RetainShared(void* native) { static_cast<nSharedObject*>(native)->AddRef(); }
// Pairs with RetainShared: each script object adds one reference when made and drops it when it
// dies, so the count is one per script object plus the holders outside scripts.
void ReleaseShared(void* native) { static_cast<nSharedObject*>(native)->Release(); }

// A picture's pixels count in the scripts' memory while they hold it, whatever gave it to them
// (a picture they made or loaded, a texture's picture, a window's background).
uint64_t PictureBytes(const void* native) { return static_cast<const nPicture*>(native)->GetByteSize(); }

// Must run before any Engine function can hand a geometry, texture or picture to a script;
// RegisterEngineScriptAPI calls it before registering them. Without it, script objects would not
// keep their resources alive.
void HoldSharedResources()
{
    // The fourth member is the byte-size callback: geometries and textures report none, so only
    // pictures count against the scripts' memory.
    const nObjectTypeLifetime shared = {RetainShared, ReleaseShared, 0, 0};
    ScriptSetObjectTypeLifetime(objectTypeGeometry, shared);
    ScriptSetObjectTypeLifetime(objectTypeTexture, shared);
    // Pictures share the same retain and release but add PictureBytes, so their GetByteSize is
    // charged while a script holds one.
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{RetainShared, ReleaseShared, 0, PictureBytes});
}

SQInteger ReturnCache(ScriptStackHandler& s, nResourceCache* cache)
{
    // The cache pointer is wrapped as a ResourceSet object. No lifetime is registered for this
    // type here, so the engine, not the script object, keeps the cache.
    return s.ReturnObject(static_cast<void*>(cache), objectTypeResourceCache, false);
}

// Caches.

SQInteger NewResourceCache(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    // The new cache is only returned; the current cache stays as it was.
    return ReturnCache(s, engine->NewResourceCache());
}

SQInteger GetResourceCache(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    return ReturnCache(s, engine->GetResourceCache());
}

SQInteger SetResourceCache(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    nResourceCache* cache;
    if (!s.Args(engine, cache)) return SQ_ERROR;
    // The engine's return value, the cache that was current before the switch, goes back to the
    // script so that it can restore it later.
    return ReturnCache(s, engine->SetResourceCache(cache));
}

// Script objects of what the cache is about to free become deleted ones: a shared resource
// only the cache holds, and every sound.
template<class T>
void InvalidateLastHeld(nList<nSharedPtr<T>>& list)
{
    // Each script object holds one reference, and the list's shared pointer holds one more. A
    // count of exactly 1 therefore means no script object exists, and Clear will free the
    // resource. Null entries are skipped.
    for (typename nList<nSharedPtr<T>>::Node* n = list.GetHead(); n; n = n->next)
        if (n->value.Get() && n->value->GetRefCount() == 1) nCObject::Invalidate(n->value.Get());
}

void ClearCache(nResourceCache* cache)
{
    // Geometries and textures each have two lists, selected by the flag (the statistics log shows
    // true as CPU and false as GPU). Both lists are scanned, because Clear empties both.
    InvalidateLastHeld(cache->GetGeometryList(false));
    InvalidateLastHeld(cache->GetGeometryList(true));
    InvalidateLastHeld(cache->GetTextureList(false));
    InvalidateLastHeld(cache->GetTextureList(true));
    InvalidateLastHeld(cache->GetPictureList());
    // Sounds are invalidated whatever their reference count, since the cache owns them outright
    // and Clear deletes each of them.
    for (nResourceCache::SoundList::Node* n = cache->GetSoundList().GetHead(); n; n = n->next)
        nCObject::Invalidate(n->value);
    // Clear comes last: invalidating after it would touch resources that are already freed, and
    // scripts would be left holding dangling objects.
    cache->Clear();
}

SQInteger ClearResourceCache(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    // An engine without a current cache makes this a no-op that still returns normally.
    if (nResourceCache* cache = engine->GetResourceCache()) ClearCache(cache);
    return s.Return();
}

SQInteger GetCacheGeometryList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    // The array is pushed first and filled in place. With no current cache, the script gets an
    // empty array.
    s.NewArray();
    if (nResourceCache* cache = engine->GetResourceCache())
        for (nResourceCache::GeometryList::Node* n = cache->GetGeometryList(false).GetHead(); n; n = n->next)
            s.Append(s.ReturnObject(static_cast<void*>(n->value.Get()), objectTypeGeometry, false));
    // Returning 1 hands the array left on the stack top back to the script.
    return 1;
}

SQInteger OutputCacheStatistics(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    nResourceCache* cache = engine->GetResourceCache();
    // Nothing is logged when the engine has no current cache.
    if (!cache) return s.Return();
    *g_log << "[H] "
           << "Engine resource cache statistics\n"
           << "  - " << cache->GetGeometryList(true).GetCount() << " geometries (CPU),\n"
           << "  - " << cache->GetGeometryList(false).GetCount() << " geometries (GPU),\n"
           << "  - " << cache->GetTextureList(true).GetCount() << " textures (CPU),\n"
           << "  - " << cache->GetTextureList(false).GetCount() << " textures (GPU),\n"
           << "  - " << cache->GetSoundList().GetCount() << " sounds.\n"
           << "\n";
    return s.Return();
}

SQInteger FindTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* name;
    // ScriptOrNull lets a null engine through. The two lines below turn it into a null cache, then
    // a null texture, instead of an error.
    if (!s.Args(ScriptOrNull(engine), name)) return SQ_ERROR;
    nResourceCache* cache = engine ? engine->GetResourceCache() : 0;
    // The false flag searches the same list that CreateTexture adds to.
    nTexture* texture = cache ? cache->FindTexture(name, false) : 0;
    return s.ReturnObject(static_cast<void*>(texture), objectTypeTexture, false);
}

// Textures made by scripts: a zero-filled RGBA picture of a sane size, set up on the renderer.
// The current cache keeps them (unnamed, so no load finds them) until it is cleared.
const int32_t kMaxTextureSide = 16384;

nTexture* CreateTexture(nOrvex* engine, int32_t width, int32_t height, uint32_t flags)
{
    // Sides are checked before any allocation. A 0 x 10 request is refused, and the largest
    // accepted texture, 16384 x 16384 in RGBA8 (4 bytes a pixel), is 1073741824 bytes.
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
        *g_log << "[!] Cannot create a texture of " << width << " x " << height << " pixels (1 to "
               << kMaxTextureSide << " a side).\n";
        return 0;
    }
    // Nothrow new turns an allocation failure into a null pointer, which is reported below instead
    // of being thrown through the script VM.
    nTexture* texture = new (std::nothrow) nTexture(engine, 0, 0);
    if (!texture || !texture->Allocate((uint32_t)width, (uint32_t)height, PixelFormatRGBA8)) {
        *g_log << "[!] Could not allocate a texture of " << width << " x " << height << " pixels.\n";
        // Deleting a null pointer does nothing, so one line covers both a failed new and a failed
        // Allocate.
        delete texture;
        return 0;
    }
    // All four channels are zeroed, so the texture starts black with alpha 0, that is,
    // transparent.
    std::memset(texture->GetPixels(), 0, texture->GetByteSize());
    // Flags are set before Setup, so the renderer sees the render-target flag when it sets the
    // texture up.
    texture->SetFlags(flags);
    texture->Setup();
    // The texture joins the false list of the current cache, the list FindTexture and ClearCache
    // use. Without a current cache, only the script objects keep it.
    if (nResourceCache* cache = engine->GetResourceCache()) cache->AddTexture(texture, false);
    return texture;
}

SQInteger CreateCanvasTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    ScriptWholeNumber width, height;
    if (!s.Args(engine, width, height)) return SQ_ERROR;
    // A canvas always keeps its pixels as well as being a render target.
    nTexture* texture = CreateTexture(engine, width.value, height.value, TextureKeepPixels | TextureRenderTarget);
    return s.ReturnObject(static_cast<void*>(texture), objectTypeTexture, false);
}

SQInteger CreateTextureFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    ScriptWholeNumber width, height;
    bool target;
    if (!s.Args(engine, width, height, target)) return SQ_ERROR;
    // Unlike a canvas, this texture never gets TextureKeepPixels, and it is a render target only
    // on request.
    nTexture* texture = CreateTexture(engine, width.value, height.value, target ? TextureRenderTarget : 0);
    return s.ReturnObject(static_cast<void*>(texture), objectTypeTexture, false);
}

// Loaders: (engine, path) -> the resource as its kind.
template<class T, T* (*Load)(nOrvex*, const char*), int32_t Kind>
SQInteger LoadResource(HSQUIRRELVM v)
{
    // The template arguments fix the loader and the object kind at compile time, so each table
    // entry is its own instantiation with no runtime dispatch.
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* path;
    if (!s.Args(engine, path)) return SQ_ERROR;
    // Whatever the loader returns, null included, is wrapped as the given kind.
    return s.ReturnObject(static_cast<void*>(Load(engine, path)), Kind, false);
}

// The four wrappers differ only in the last argument: false for the table's cached entries, true
// for its BypassCache ones.
nTexture* LoadCachedTexture(nOrvex* e, const char* path) { return LoadTexture(e, path, false, false); }
nTexture* LoadTexturePastCache(nOrvex* e, const char* path) { return LoadTexture(e, path, false, true); }
nGeometry* LoadCachedGeometry(nOrvex* e, const char* path) { return LoadGeometry(e, path, false, false); }
nGeometry* LoadGeometryPastCache(nOrvex* e, const char* path) { return LoadGeometry(e, path, false, true); }

// A picture file past what the scripts' memory budget leaves is refused before it is decoded:
// an empty picture (0 x 0), kept out of the cache.
SQInteger LoadCachedPicture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* path;
    if (!s.Args(engine, path)) return SQ_ERROR;
    // The limit is worked out from what the scripts' memory budget still leaves, and LoadPicture
    // uses it to refuse an oversized file before decoding.
    nPictureLoadLimit limit = ScriptPictureLoadLimit(v, 0);
    nPicture* picture = LoadPicture(engine, path, false, &limit);
    // Its result is ignored: the picture, empty or not, is returned either way.
    ScriptPictureFits(v, limit, path);
    return s.ReturnObject(static_cast<void*>(picture), objectTypePicture, false);
}

// The picture leaves the current cache; its script objects die with it when nothing else holds it.
SQInteger CacheUnregisterPicture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* name;
    if (!s.Args(engine, name)) return SQ_ERROR;
    nResourceCache* cache = engine->GetResourceCache();
    nPicture* picture = cache ? cache->FindPicture(name) : 0;
    // There is nothing to remove when there is no current cache or no picture of that name.
    if (!picture) return s.Return(false);
    // A count of 1 means the cache's entry is the only holder, so removing it frees the picture.
    // Its script objects must be invalidated before that happens.
    if (picture->GetRefCount() == 1) nCObject::Invalidate(picture);
    nResourceCache::PictureList& list = cache->GetPictureList();
    for (nResourceCache::PictureList::Node* n = list.GetHead(); n; n = n->next)
        if (n->value.Get() == picture) {
            // Unlink detaches the node, and deleting it drops the list's shared pointer. Any
            // script objects keep the picture alive through their own references.
            delete list.Unlink(n);
            return s.Return(true);
        }
    // Reached only if FindPicture found a picture that the picture list does not hold.
    return s.Return(false);
}

SQInteger SetTextureContentFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    nTexture* texture;
    const char* path;
    if (!s.Args(engine, texture, path)) return SQ_ERROR;
    // The bool from SetTextureContent goes straight to the script.
    return s.Return(SetTextureContent(engine, texture, path));
}

SQInteger LoadGeometryFromMetafile(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    nMetaFile* document;
    if (!s.Args(engine, document)) return SQ_ERROR;
    // Nothrow new, so an allocation failure is logged and gives a null Geometry instead of an
    // exception.
    nGeometry* geometry = new (std::nothrow) nGeometry(engine);
    if (!geometry) {
        *g_log << "[!] Failed to allocate geometry to load '" << document->GetFileName().GetCStr() << "'.\n";
        return s.ReturnObject(0, objectTypeGeometry, false);
    }
    // Only the first root tag is read, and whatever Deserialize reports is not checked: the
    // geometry is returned in either case. It is never added to a cache.
    geometry->Deserialize(document, static_cast<nMetaTag*>(document->GetRoots().GetHead()));
    return s.ReturnObject(static_cast<void*>(geometry), objectTypeGeometry, false);
}

SQInteger GetRenderer(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    // The renderer is returned as a plain object; this file registers no lifetime for its type.
    return s.ReturnObject(static_cast<void*>(engine->GetRenderer()), objectTypeRenderer, false);
}

// Draw bracket and clock.
void BeginDraw(nOrvex* engine) { engine->BeginDraw(true, true); }
void EndDraw(nOrvex* engine) { engine->EndDraw(false, false, true); }

// A null engine does nothing.
SQInteger SetClockScale(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    float scale;
    if (!s.Args(ScriptOrNull(engine), scale)) return SQ_ERROR;
    // The scale is passed to the engine as given. No range check happens here.
    if (engine) engine->SetClockScale(scale);
    return s.Return();
}

SQInteger SetFixedFramerateCorrection(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    ScriptWholeNumber rate;
    // A fractional rate is truncated through ScriptWholeNumber, so 59.9 becomes 59. Unlike
    // SetClockScale, this needs a non-null engine.
    if (!s.Args(engine, rate)) return SQ_ERROR;
    engine->SetFixedFramerateCorrection(rate.value);
    return s.Return();
}

// Entries kept for old scripts: one line, arguments not looked at.
template<const char* const* Line>
SQInteger Retired(HSQUIRRELVM v)
{
    *g_log << "[*] " << *Line;
    // Nothing is pushed, so the script gets null. The template parameter points at one of the
    // constants below, which gives each retired name its own instantiation.
    return 0;
}
// Each string ends in a newline because Retired writes it to the log as it is.
const char* const kAutoSetupLine = "EngineSetResourceAutoSetup() is deprecated.\n";
const char* const kSetupResourcesLine = "EngineSetupResources() is deprecated.\n";
const char* const kSetupGeometriesLine = "EngineSetupAllGeometries() is deprecated.\n";
const char* const kDeleteTextureLine = "EngineDeleteTexture() is obsolete.\n";

// System.

SQInteger CacheFile(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* path;
    if (!s.Args(path)) return SQ_ERROR;
    // The bool from nIO::CacheFile is returned to the script.
    return s.Return(nIO::CacheFile(path));
}

// A negative or overlong wait is refused with a line: it would stall the game for weeks.
const SQInteger kMaxSleep = 60 * 1000;

SQInteger Sleep(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SQInteger ms;
    if (!s.Args(ms)) return SQ_ERROR;
    // The bounds are inclusive: 0 and 60000 are accepted, while -1 and 60001 are logged and
    // skipped. The script still gets a normal return.
    if (ms < 0 || ms > kMaxSleep) {
        // Both values are cast to long long to match %lld, whatever width SQInteger has.
        nString text = nString::Format("SystemSleep(%lld) ignored: expected 0 to %lld ms.\n", (long long)ms, (long long)kMaxSleep);
        *g_log << "[!] " << text.GetCStr();
        return s.Return();
    }
    // Only a value from 0 to 60000 reaches this cast.
    nSleep((unsigned int)ms);
    return s.Return();
}

// nGetClock's value is returned as a script integer; a frequency read alongside it converts it to
// seconds.
SQInteger GetClock(HSQUIRRELVM v) { return ScriptStackHandler(v).Return((SQInteger)nGetClock()); }
SQInteger GetClockFrequency(HSQUIRRELVM v) { return ScriptStackHandler(v).Return((int32_t)nClockFrequency); }
// Both strings are fixed and do not depend on the system the game actually runs on.
SQInteger GetLocale(HSQUIRRELVM v) { return ScriptStackHandler(v).Return("EN"); }
SQInteger GetPlatform(HSQUIRRELVM v) { return ScriptStackHandler(v).Return("Win32"); }

SQInteger Rand(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    ScriptWholeNumber n;
    if (!s.Args(n)) return SQ_ERROR;
    // The whole number goes to nRandInt unchanged. The table's documentation gives the result as 0
    // to n - 1, and 0 for n = 0.
    return s.Return((int32_t)nRandInt(n.value));
}

SQInteger SeedRand(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    ScriptWholeNumber seed;
    if (!s.Args(seed)) return SQ_ERROR;
    // The cast to uint32_t is modular, so a seed of -1 becomes 4294967295 and any negative seed
    // still selects a distinct sequence.
    nRandSeed((uint32_t)seed.value);
    return s.Return();
}

// Adapts the member call to the free-function form that ScriptGet wraps.
int32_t ToolMode(nOrvex* e) { return e->GetToolMode(); }

}  // namespace

// Each entry pairs a script name with its handler, an argument mask and a help line. A row of
// zeros ends the table. The mask letters line up with the arguments: '.i' takes an integer as read
// by Sleep, while '.n' takes any number, read through ScriptWholeNumber.
const ScriptFunctionDecl g_SystemScriptFunctions[] = {
    {"SystemCacheFile", CacheFile, ".s", "(path) -> bool | Reads the file into the file layer's memory cache, so later reads of it come from memory; logs \"[|] Caching file <path>, memory consumption = <bytes>...\". True when it was cached."},
    {"SystemSleep", Sleep, ".i", "(milliseconds) | Stops the whole game (the main thread) for that long. Values outside 0 to 60000 are refused with the line \"[!] SystemSleep(<n>) ignored: expected 0 to 60000 ms.\"."},
    {"SystemGetClock", GetClock, ".", "() -> integer | The process clock in ticks of 1/10000 s (SystemClockFrequency ticks a second)."},
    {"SystemGetClockFrequency", GetClockFrequency, ".", "() -> integer | 10000, the ticks of SystemGetClock in one second."},
    {"SystemGetLocale", GetLocale, ".", "() -> string | \"EN\"."},
    {"SystemGetPlatform", GetPlatform, ".", "() -> string | \"Win32\", what games have always been told (g_platform is PlatformWin32 too)."},
    {"SystemRand", Rand, ".n", "(n) -> integer | A pseudo-random whole number from 0 to n - 1 (n is truncated to a whole number); 0 when n is 0, without stepping the generator. The generator starts from the seed 77 at every run, so a run repeats its numbers unless SystemSeedRand is called. Errors: \"Number out of range\" for a number beyond 32 bits."},
    {"SystemSeedRand", SeedRand, ".n", "(seed) | Restarts the random generator from `seed` (truncated to a whole number). Errors: \"Number out of range\" for a number beyond 32 bits."},
    {0, 0, 0}};

// Several script names point to one handler (the ResourceSet, ResourceManagerSet and cache names,
// for example), so changing a handler changes all of its aliases.
const ScriptFunctionDecl g_EngineScriptFunctions[] = {
    {"EngineNewResourceCache", NewResourceCache, ".x", "(engine: Engine) -> ResourceSet | A new empty resource cache kept by the engine until the run ends. It is not made current: pass it to EngineSetResourceCache."},
    {"EngineGetResourceCache", GetResourceCache, ".x", "(engine: Engine) -> ResourceSet | The current resource cache, the one loads fill and search."},
    {"EngineSetResourceCache", SetResourceCache, ".xx", "(engine: Engine, cache: ResourceSet) -> ResourceSet | Makes `cache` the current resource cache and gives the one that was current before."},
    {"EngineClearResourceCache", ClearResourceCache, ".x", "(engine: Engine) | Empties the current resource cache: geometries, textures and pictures no script holds are freed, and every sound of the cache is deleted; script objects of what was freed become deleted objects."},
    {"EngineEnableLoadCallback", ScriptCheckOnly<nOrvex>, ".xb", "(engine: Engine, enable) | Does nothing; kept for old scripts."},
    {"EngineGetCacheGeometryList", GetCacheGeometryList, ".x", "(engine: Engine) -> array of Geometry | The geometries the current cache holds for drawing, in the order they were loaded."},
    {"EngineGetManagerGeometryList", GetCacheGeometryList, ".x", "(engine: Engine) -> array of Geometry | Another name of EngineGetCacheGeometryList."},
    {"EngineOutputCacheStatistics", OutputCacheStatistics, ".x", "(engine: Engine) | Logs the counts of the current cache: \"[H] Engine resource cache statistics\", then its geometries, textures and sounds, one line each."},
    {"EngineFindTexture", FindTexture, ".xs", "(engine: Engine?, name) -> Texture | The texture the current cache holds under that name (the path it was loaded with), or a null Texture; a null engine gives a null Texture too."},
    {"EngineCreateCanvasTexture", CreateCanvasTexture, ".xnn", "(engine: Engine, width, height) -> Texture | A new texture of width x height pixels (numbers truncated), all zero (black and transparent), that can be drawn into as a render target; the current cache keeps it until it is cleared. Sides outside 1 to 16384 give a null Texture and a line. Errors: \"Number out of range\" for a number beyond 32 bits."},
    {"EngineCreateTexture", CreateTextureFunction, ".xnnb", "(engine: Engine, width, height, renderTarget) -> Texture | As EngineCreateCanvasTexture, a render target only when `renderTarget` is true."},
    {"EngineLoadTexture", LoadResource<nTexture, LoadCachedTexture, objectTypeTexture>, ".xs", "(engine: Engine, path) -> Texture | The texture of a picture file (TGA, JPEG, PNG, BMP ...), loaded once: the current cache gives the one it already holds under that path. A file that cannot be found ends the run with exit code 3 at the end of the frame (unless the player has -ignore_missing); the texture is given all the same, without picture. A file found that cannot be read (not a picture, cut short, too large) gives the texture without picture and one line saying why; the run goes on."},
    {"EngineLoadPicture", LoadCachedPicture, ".xs", "(engine: Engine, path) -> Picture | The picture file as a Picture of 32-bit pixels, loaded once through the current cache. A file missing or unreadable gives an empty picture (no pixels) and does not end the run. Its pixels count in the scripts' memory budget while a script holds it: a file whose pixels would pass what the budget leaves is not decoded and gives an empty picture (0 x 0), kept out of the cache, with one line."},
    {"EngineCacheUnregisterPicture", CacheUnregisterPicture, ".xs", "(engine: Engine, name) -> bool | Removes the picture of that name from the current cache (script objects still holding it keep it alive); false when the cache has none."},
    {"EngineLoadTextureBypassCache", LoadResource<nTexture, LoadTexturePastCache, objectTypeTexture>, ".xs", "(engine: Engine, path) -> Texture | As EngineLoadTexture, but always reads the file and keeps the texture out of the cache: it lives while scripts hold it."},
    {"EngineLoadSound", LoadResource<nSound, LoadSound, objectTypeSound>, ".xs", "(engine: Engine, path) -> Sound | The sound sample of a WAV file (8-bit unsigned, 16-, 24- or 32-bit integers or 32-bit floats, mono or stereo, which the software mixers play; OpenAL plays the 8- and 16-bit ones. Music and long sounds stream instead: MixerStreamStart), loaded once through the current cache (which owns it). A file that cannot be found ends the run with exit code 3 at the end of the frame (unless -ignore_missing); a file found that is no sample (an Ogg Vorbis file, a damaged WAV) gives a silent Sound all the same, with a line saying why and \"[!] Failed to load sound from '<path>'.\": playing it plays nothing and its duration is 0."},
    {"EngineSetTextureContent", SetTextureContentFunction, ".xxs", "(engine: Engine, texture: Texture, path) -> bool | Replaces the texture's picture with the picture file at `path` and renames the texture after it; false with a line when the file does not load. A path ending in \"mpg\" opens a video stream instead, which the player recognises but does not decode."},
    {"EngineLoadGeometryFromMetafile", LoadGeometryFromMetafile, ".xx", "(engine: Engine, document: Metafile) -> Geometry | A new geometry read from the first root tag of an NML document (a \"Geometry\" record), kept out of every cache: it lives while scripts hold it."},
    {"EngineLoadGeometry", LoadResource<nGeometry, LoadCachedGeometry, objectTypeGeometry>, ".xs", "(engine: Engine, path) -> Geometry | The geometry file (an NML \"Geometry\" record, whatever its extension), with its materials and textures, loaded once through the current cache. A file that cannot be found ends the run with exit code 3 at the end of the frame (unless -ignore_missing); the geometry is given all the same, empty."},
    {"EngineLoadGeometryBypassCache", LoadResource<nGeometry, LoadGeometryPastCache, objectTypeGeometry>, ".xs", "(engine: Engine, path) -> Geometry | As EngineLoadGeometry, but always reads the file and keeps the geometry out of the cache: it lives while scripts hold it."},
    {"EngineGetToolMode", ScriptGet<ToolMode>, ".x", "(engine: Engine) -> integer | NoTool (0) in the player; the Tool constants name the editor's modes."},
    {"EngineGetRenderer", GetRenderer, ".x", "(engine: Engine) -> Renderer | The renderer the game draws with (a null renderer's object with -r none)."},
    {"EngineBeginDraw", ScriptCall<BeginDraw>, ".x", "(engine: Engine) | Opens a frame's drawing as the player does before every frame (video textures advance, timers restart). Only for scripts that draw frames of their own."},
    {"EngineEndDraw", ScriptCall<EndDraw>, ".x", "(engine: Engine) | Closes a frame's drawing as the player does after every frame: the renderer finishes and shows the frame, the mixer updates and the clock advances."},
    {"EngineResetClock", ScriptCall<&nOrvex::ResetClock>, ".x", "(engine: Engine) | Restarts the frame clock from now, so the time spent until now (a long load) does not count as the next frame's time."},
    {"EngineSetClockScale", SetClockScale, ".xn", "(engine: Engine?, scale) | Runs game time at `scale` times the real time (1 is normal, 0.5 half speed), kept in thousandths; a null engine does nothing."},
    {"EngineGetClockScale", ScriptGet<&nOrvex::GetClockScale>, ".x", "(engine: Engine) -> float | The clock scale, 1 unless EngineSetClockScale changed it."},
    {"EngineSetFixedDeltaFrame", ScriptSet<&nOrvex::SetFixedDeltaFrame>, ".xn", "(engine: Engine, seconds) | Makes every frame last exactly `seconds` of game time, whatever time it really took (kept in ticks of 1/10000 s; 1.0 / 60 gives 166 ticks); a negative value returns to measured frame times. Cancels EngineSetFixedFramerateCorrection."},
    {"EngineSetFixedFramerateCorrection", SetFixedFramerateCorrection, ".xn", "(engine: Engine, rate) | With a fixed frame time, spreads the ticks its rounding loses so that `rate` frames make one second of game time (60 frames of 1.0 / 60 then make 9999 ticks, not 9960). Errors: \"Number out of range\" for a number beyond 32 bits."},
    {"EngineNewResourceManagerSet", NewResourceCache, ".x", "(engine: Engine) -> ResourceSet | Another name of EngineNewResourceCache."},
    {"EngineNewResourceSet", NewResourceCache, ".x", "(engine: Engine) -> ResourceSet | Another name of EngineNewResourceCache."},
    {"EngineGetResourceManagerSet", GetResourceCache, ".x", "(engine: Engine) -> ResourceSet | Another name of EngineGetResourceCache."},
    {"EngineGetResourceSet", GetResourceCache, ".x", "(engine: Engine) -> ResourceSet | Another name of EngineGetResourceCache."},
    {"EngineSetResourceManagerSet", SetResourceCache, ".xx", "(engine: Engine, cache: ResourceSet) -> ResourceSet | Another name of EngineSetResourceCache."},
    {"EngineSetResourceSet", SetResourceCache, ".xx", "(engine: Engine, cache: ResourceSet) -> ResourceSet | Another name of EngineSetResourceCache."},
    {"EngineDeleteAllResources", ClearResourceCache, ".x", "(engine: Engine) | Another name of EngineClearResourceCache."},
    {"EngineUnloadPicture", CacheUnregisterPicture, ".xs", "(engine: Engine, name) -> bool | Another name of EngineCacheUnregisterPicture."},
    {"EngineSetResourceAutoSetup", Retired<&kAutoSetupLine>, ".xb", "(engine: Engine, enable) | Only logs \"[*] EngineSetResourceAutoSetup() is deprecated.\"."},
    {"EngineSetupResources", Retired<&kSetupResourcesLine>, ".x", "(engine: Engine) | Only logs \"[*] EngineSetupResources() is deprecated.\"."},
    {"EngineSetupAllGeometries", Retired<&kSetupGeometriesLine>, ".x", "(engine: Engine) | Only logs \"[*] EngineSetupAllGeometries() is deprecated.\"."},
    {"EngineDeleteTexture", Retired<&kDeleteTextureLine>, ".xx", "(engine: Engine, texture: Texture) | Only logs \"[*] EngineDeleteTexture() is obsolete.\"; textures are freed with their cache."},
    {0, 0, 0}};

// g_platform has the same value as PlatformWin32, which keeps it consistent with the string that
// SystemGetPlatform returns.
const ScriptConstantDecl g_EngineScriptConstants[] = {
    {"PlatformWin32", 0, ScriptConstantInteger, "The platform code of Windows, what g_platform and SystemGetPlatform give."},
    {"PlatformLinuxX86", 1, ScriptConstantInteger, "The platform code of Linux on x86."},
    {"PlatformNintendoWii", 2, ScriptConstantInteger, "The platform code of the Wii console."},
    {"PlatformUnknown", 65535, ScriptConstantInteger, "The platform code of any other system."},
    {"g_platform", 0, ScriptConstantInteger, "The platform the game runs on as games know it: PlatformWin32."},
    {"ToolEdit", 1, ScriptConstantInteger, "EngineGetToolMode in the editor's edit mode."},
    {"ToolPreview", 2, ScriptConstantInteger, "EngineGetToolMode in the editor's scene preview."},
    {"ToolProjectPreview", 3, ScriptConstantInteger, "EngineGetToolMode in the editor's project preview."},
    {"NoTool", 0, ScriptConstantInteger, "EngineGetToolMode in the player."},
    {0, 0, 0}};

void RegisterSystemScriptAPI(HSQUIRRELVM v)
{
    // The System family has functions only and no constants.
    ScriptRegisterFunctions(v, g_SystemScriptFunctions);
}

void RegisterEngineScriptAPI(HSQUIRRELVM v)
{
    // Lifetimes are installed first, so that no Engine function is callable before geometry,
    // texture and picture objects hold references.
    HoldSharedResources();
    ScriptRegisterFunctions(v, g_EngineScriptFunctions);
    ScriptRegisterConstants(v, g_EngineScriptConstants);
}
