#include "resources/nResourceLoader.h"

#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nString.h"
#include "hub/nCoreListener.h"
#include "hub/nOrvex.h"
#include "pictures/nPictureFormat.h"
#include "render/nRenderer.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nResourceCache.h"

namespace {
// The value a record slot holds while a resource of its kind is being loaded.
template<class T> T* Pending() { return reinterpret_cast<T*>(static_cast<uintptr_t>(1)); }

nOrvex::EventInterface* Progress(nOrvex* engine)
{
    return engine ? engine->GetEventInterface() : 0;
}

void Begin(nOrvex* engine)
{
    if (nOrvex::EventInterface* p = Progress(engine)) p->OnBegin();
}

void ProgressAndEnd(nOrvex* engine, const char* format, const nString& name)
{
    if (nOrvex::EventInterface* p = Progress(engine)) {
        p->OnProgress(nString::Format(format, name.GetCStr() ? name.GetCStr() : "").GetCStr(), -1.0f);
        p->OnEnd();
    }
}

// The name normalised in place of one copy (the lookups and the new resource take it as it is).
nString NormalizedCopy(const char* name)
{
    nString copy(name);
    copy.NormalizePath();
    return copy;
}

// The resource a file already gave the list (through the name it went in under), or NULL.
template<class T, class Find>
T* OfFile(nResourceCache* cache, const void* list, const nString& identity, Find find)
{
    const nString* name = cache->NameOfFile(list, identity);
    return name ? find(*name) : 0;
}

nResourceCache* Cache(nOrvex* engine)
{
    return engine ? engine->GetResourceCache() : 0;
}

// The missing-file step shared by geometries and textures: the hook may rename the file, whose
// search path is then stripped. True when the hook ran.
bool CallMissingHook(nOrvex* engine, int32_t slot, nString& name)
{
    if (!engine || !engine->GetHook(slot)) return false;
    engine->CallHook(slot, &name);
    nIO::StripSearchPath(name);
    return true;
}
}

nGeometry* LoadGeometry(nOrvex* engine, const char* name, bool collision, bool bypass, const nMetaTag* askedBy)
{
    if (!name) return 0;
    nResourceCache* cache = bypass ? 0 : Cache(engine);
    if (cache)
        if (nGeometry* hit = cache->FindGeometryAsNamed(name, collision)) return hit;
    nString copy = NormalizedCopy(name);
    if (cache)
        if (nGeometry* hit = cache->FindNormalizedGeometry(copy, collision)) return hit;

    // A file found keeps the name asked for (normalised), not the path the search resolved; a
    // file already loaded under another spelling gives its geometry.
    nString identity;
    const bool found = nIO::Identify(copy.GetCStr(), identity);
    const void* list = cache ? &cache->GetGeometryList(collision) : 0;
    if (found && cache)
        if (nGeometry* hit = OfFile<nGeometry>(cache, list, identity, [&](const nString& n) { return cache->FindNormalizedGeometry(n, collision); })) return hit;
    if (!found && CallMissingHook(engine, OrvexHookGeometryMissing, copy) && cache)
        if (nGeometry* hit = cache->FindGeometry(copy.GetCStr(), collision)) return hit;

    Begin(engine);
    nOrvexLoad load(engine);
    nCoreEventRecord record;
    record.geometry = Pending<nGeometry>();
    if (engine) engine->NotifyCoreListeners(CoreEventResourceLoading, &record);

    nGeometry* geometry = new (std::nothrow) nGeometry(engine);
    if (!geometry)
        *g_log << "[!] Could not allocate new geometry.\n";
    else {
        // Proxies load through here too: the outer load's geometry comes back when they end.
        nGeometry* outer = engine ? engine->GetLoadingGeometry() : 0;
        if (engine) engine->SetLoadingGeometry(geometry);
        geometry->SetName(copy.GetCStr());
        if (geometry->Load(copy.GetCStr())) {
            if (engine) engine->CallHook(OrvexHookGeometryLoaded, geometry);
        } else
            nMLLineStart("[!] ", askedBy) << "Failed to load geometry '" << copy.GetCStr() << "'.\n";
        if (engine) engine->SetLoadingGeometry(outer);
    }

    record.geometry = geometry;
    if (engine) engine->NotifyCoreListeners(CoreEventResourceLoaded, &record);
    if (geometry) {
        if (cache && cache->AddGeometry(geometry, collision) && found) cache->NoteFile(list, identity, copy);
        if (engine && engine->GetResourceAutoSetup() && !collision) geometry->Setup();
    }
    ProgressAndEnd(engine, "Loading geometry '%s'...", copy);
    return geometry;
}

namespace {

// The picture of the file, else what the current renderer reads of it, into the texture: false
// with one line when nothing was set. A file whose picture would pass the engine's picture total
// is refused before it is decoded, with its line, and the texture gets nothing of it.
bool LoadTexturePicture(nOrvex* engine, nTexture* texture, const char* path, const nMetaTag* askedBy)
{
    bool refused = false;
    nPictureLoadLimit limit;
    const uint64_t total = engine ? engine->GetPictureTotal() : UINT64_MAX;
    const uint64_t used = engine ? engine->GetPictureBytes() : 0;
    limit.mostBytes = used < total ? total - used : 0;
    const bool loaded = nPicture::LoadContent(texture, path, &refused, &limit);
    if (limit.overTotal) {
        const uint64_t bytes = (uint64_t)limit.width * limit.height * 4;
        *g_log << "[!] Picture '" << path << "' is refused (" << (int32_t)limit.width << " x " << (int32_t)limit.height << ", "
               << (int32_t)((bytes + (1 << 20) - 1) >> 20) << " MB decoded): the pictures loaded take " << (int32_t)(used >> 20)
               << " MB of the " << (int32_t)(total >> 20) << " MB total (PictureTotalMB), the texture stays empty.\n";
        return false;
    }
    if (refused) return false;  // the picture's line says why
    if (loaded) return true;
    nRenderer* renderer = engine ? engine->GetRenderer() : 0;
    if (renderer && renderer->LoadTextureContent(texture, path)) return true;
    nMLLineStart("[!] ", askedBy) << "Failed to set texture content from '" << path << "'.\n";
    return false;
}

}

bool SetTextureContent(nOrvex* engine, nTexture* texture, const char* path, const nMetaTag* askedBy)
{
    if (!texture || !path) {
        *g_log << "[!] No texture or path to set texture content.\n";
        return false;
    }
    nOrvexLoad load(engine);
    texture->SetName(path);
    // Video textures ("mpg") are fed by a stream; their picture stays as it is until a frame comes.
    if (GetFileExtension(path) == "mpg") {
        const bool opened = texture->OpenStream(path, askedBy);
        if (opened && engine) engine->CallHook(OrvexHookTextureContent, texture);
        return opened;
    }
    // The texture counts what it holds in the engine's picture total (its pixels and its upload,
    // nTexture): while the new picture loads, the total judges it beside the others alone.
    texture->CountInPictureTotal(false);
    const bool set = LoadTexturePicture(engine, texture, path, askedBy);
    texture->CountInPictureTotal(true);
    if (set && engine) engine->CallHook(OrvexHookTextureContent, texture);
    return set;
}

nTexture* LoadTexture(nOrvex* engine, const char* name, bool secondary, bool bypass, const nMetaTag* askedBy)
{
    if (!name) return 0;
    nResourceCache* cache = bypass ? 0 : Cache(engine);
    if (cache)
        if (nTexture* hit = cache->FindTextureAsNamed(name, secondary)) return hit;
    nString copy = NormalizedCopy(name);
    if (cache)
        if (nTexture* hit = cache->FindNormalizedTexture(copy, secondary)) return hit;

    nString identity;
    const bool found = nIO::Identify(copy.GetCStr(), identity);
    const void* list = cache ? &cache->GetTextureList(secondary) : 0;
    if (found && cache)
        if (nTexture* hit = OfFile<nTexture>(cache, list, identity, [&](const nString& n) { return cache->FindNormalizedTexture(n, secondary); })) return hit;
    if (!found && CallMissingHook(engine, OrvexHookTextureMissing, copy) && cache)
        if (nTexture* hit = cache->FindTexture(copy.GetCStr(), secondary)) return hit;

    Begin(engine);
    nOrvexLoad load(engine);
    nCoreEventRecord record;
    record.texture = Pending<nTexture>();
    if (engine) engine->NotifyCoreListeners(CoreEventResourceLoading, &record);

    // A file there that cannot be read leaves the texture empty, with its line: only a file not
    // found is a missing resource.
    nTexture* texture = new (std::nothrow) nTexture(engine, 0, 0);
    if (!texture)
        *g_log << "[!] Could not allocate new texture '" << copy.GetCStr() << "'.\n";
    else
        SetTextureContent(engine, texture, copy.GetCStr(), askedBy);

    record.texture = texture;
    if (engine) engine->NotifyCoreListeners(CoreEventResourceLoaded, &record);
    if (texture) {
        if (cache && cache->AddTexture(texture, secondary) && found) cache->NoteFile(list, identity, copy);
        if (engine && engine->GetResourceAutoSetup() && !secondary) texture->Setup();
    }
    ProgressAndEnd(engine, "Loading texture '%s'...", copy);
    return texture;
}

nPicture* LoadPicture(nOrvex* engine, const char* name, bool bypass, nPictureLoadLimit* limit)
{
    if (!name) return 0;
    nResourceCache* cache = bypass ? 0 : Cache(engine);
    if (cache)
        if (nPicture* hit = cache->FindPictureAsNamed(name)) return hit;
    nString copy = NormalizedCopy(name);
    if (cache)
        if (nPicture* hit = cache->FindNormalizedPicture(copy)) return hit;
    nString identity;
    const bool found = cache && nIO::Identify(copy.GetCStr(), identity);
    if (found)
        if (nPicture* hit = OfFile<nPicture>(cache, &cache->GetPictureList(), identity, [&](const nString& n) { return cache->FindNormalizedPicture(n); })) return hit;

    Begin(engine);
    nOrvexLoad load(engine);
    nPicture* picture = new (std::nothrow) nPicture();
    if (!picture) {
        *g_log << "[!] Failed to allocate new picture object '" << copy.GetCStr() << "'.\n";
        return 0;
    }
    picture->SetName(copy.GetCStr());
    if (nPicture::LoadContent(picture, copy.GetCStr(), 0, limit) && engine) engine->CallHook(OrvexHookPictureLoaded, picture);
    if (nOrvex::EventInterface* p = Progress(engine))
        p->OnProgress(nString::Format("Loading picture '%s'...", copy.GetCStr()).GetCStr(), -1.0f);
    // A picture whose file was missing or unreadable stays empty, without pixels or format.
    if (picture->GetPixels()) picture->Convert(PixelFormatRGBA8);
    if (cache && !(limit && limit->overTotal) && cache->AddPicture(picture) && found) cache->NoteFile(&cache->GetPictureList(), identity, copy);
    if (nOrvex::EventInterface* p = Progress(engine)) p->OnEnd();
    return picture;
}

namespace {

// A sound whose file is found but is no sample it can read (an Ogg Vorbis file, which plays as
// a stream, or a damaged WAV) is a sound without samples, as one whose file is missing: scripts
// holding it play nothing and ask its length without an error. The reader's line says why, and
// one line that the load failed follows.
nSound* LoadNewSound(nOrvex* engine, nResourceCache* cache, nSound* sound, const nString& normal, nString& given, bool found)
{
    nOrvexLoad load(engine);
    sound->SetName(normal.GetCStr());
    *g_log << "Loading sound '" << normal.GetCStr() << "'.\n";
    const bool located = found || nIO::FindFile(given);
    nString identity;
    const bool identified = located && nIO::Identify(given.GetCStr(), identity);
    if (located) {
        sound->SetPath(given.GetCStr());
        if (nSound::LoadSample(sound, given.GetCStr())) {
            if (engine) engine->CallHook(OrvexHookSoundLoaded, sound);
        } else
            *g_log << "[!] Failed to load sound from '" << given.GetCStr() << "'.\n";
    } else
        *g_log << "[!] Failed to locate '" << normal.GetCStr() << "', could not load sound.\n";
    if (cache && nResourceCache::AddToList(cache->GetSoundList(), sound) && identified) cache->NoteFile(&cache->GetSoundList(), identity, normal);
    if (engine && engine->GetResourceAutoSetup()) sound->Setup();
    return sound;
}

}

nSound* LoadSound(nOrvex* engine, const char* name)
{
    if (!name) return 0;
    nResourceCache* cache = Cache(engine);
    nString normal = nString(name).GetNormalizedPath();
    nString given(name);
    nSound* sound = cache ? cache->FindSound(normal.GetCStr()) : 0;
    Begin(engine);
    if (!sound) {
        bool found = nIO::FindFile(given);
        nSound* hit = 0;
        if (!found && engine && engine->GetHook(OrvexHookSoundMissing)) {
            engine->CallHook(OrvexHookSoundMissing, &given);
            normal = given;
            nIO::StripSearchPath(normal);
            hit = cache ? cache->FindSound(normal.GetCStr()) : 0;
        }
        if (hit)
            sound = hit;
        else if (!(sound = new (std::nothrow) nSound(engine)))
            *g_log << "[!] Could not allocate new sound.\n";
        else
            sound = LoadNewSound(engine, cache, sound, normal, given, found);
    }
    ProgressAndEnd(engine, "Loading sound '%s'...", given);
    return sound;
}
