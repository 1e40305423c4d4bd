/*
 * Keeps an engine's named resources so that repeated requests share one object. Geometries,
 * collision geometries, textures, secondary textures and pictures sit in reference-holding lists,
 * sounds in an owning list, other kinds as records, and m_files maps a list and a file identity to
 * a name. A lookup normalises the name and asks the list's NameIndex, then on a miss uses
 * nIO::Identify and NameOfFile to retry under the name the file was added as. Each NameIndex is an
 * open-addressing hash table that is rebuilt when the list's version moves on, and Add keeps it
 * current when the change is a single append. kEngineOps hands the engine functions to create,
 * clear, destroy and update a cache.
 */
#include "resources/nResourceCache.h"

#include <cstring>
#include <new>

#include "core/nIO.h"

namespace {
nResourceCache* CreateCache()
{
    // Returns NULL when memory runs out.
    return new (std::nothrow) nResourceCache();
}

void DestroyCache(nResourceCache* cache)
{
    delete cache;
}

void ClearCache(nResourceCache* cache)
{
    cache->Clear();
}

// Video textures of the main list advance by the frame time.
void UpdateStreams(nResourceCache* cache, int32_t dt)
{
    // Only the main texture list is advanced; secondary textures are not.
    for (nListNode<nSharedPtr<nTexture>>* node = cache->GetTextureList(false).GetHead(); node; node = node->next)
        if (nTexture* texture = node->value.Get()) texture->UpdateStream(dt);
}

const nResourceCacheOps kEngineOps = {CreateCache, DestroyCache, ClearCache, UpdateStreams};

// The entry nearest the head named key (normalised), or NULL.
template<class T>
T* WalkForName(const nList<nSharedPtr<T>>& list, const nString& key)
{
    // Linear fallback. Because it returns the first match from the head, it agrees with the index,
    // which keeps the first entry of each name.
    for (nListNode<nSharedPtr<T>>* node = list.GetHead(); node; node = node->next)
        if (node->value.IsValid() && node->value->GetName() == key) return node->value.Get();
    return 0;
}

// Whether the string holds exactly the length characters of text.
bool HasText(const nString& string, const char* text, size_t length)
{
    // A string with no text never matches. The length is compared before the bytes.
    return string.GetCStr() && (size_t)string.GetLength() == length && std::memcmp(string.GetCStr(), text, length) == 0;
}

template<class T>
void ReleaseAll(nList<nSharedPtr<T>>& list)
{
    // Unlink before releasing: a resource destroyed here may look into the cache.
    while (nListNode<nSharedPtr<T>>* node = list.GetHead()) delete list.Unlink(node);
}
}

template<class T>
bool nResourceCache::NameIndex::Build(const nList<nSharedPtr<T>>& list)
{
    // Slots start at 16 and double until there are at least twice the entries, with a cap of 2^30,
    // so load stays at half or less. For example, 20 entries give 16, then 32, then 64 slots.
    uint32_t wanted = 16;
    while (wanted < 2u * (uint32_t)list.GetCount() && wanted < 0x40000000u) wanted *= 2;
    // An existing array large enough is reused; the table never shrinks.
    if (!m_slots || m_mask + 1 < wanted) {
        delete[] m_slots;
        m_slots = new (std::nothrow) Slot[wanted];
        // On failure the mask is 0 and m_built stays false, so every lookup walks the list.
        m_mask = m_slots ? wanted - 1 : 0;
    }
    m_built = false;
    if (!m_slots) return false;
    // Every slot is cleared, names included, so no stale entry survives a rebuild.
    for (uint32_t i = 0; i <= m_mask; ++i) {
        m_slots[i].resource = 0;
        m_slots[i].name.Clear();
    }
    m_used = 0;
    for (nListNode<nSharedPtr<T>>* node = list.GetHead(); node; node = node->next)
        if (node->value.IsValid()) Insert(node->value.Get());
    m_version = list.GetVersion();
    m_built = true;
    return true;
}

template<class T>
void nResourceCache::NameIndex::Insert(T* resource)
{
    const nString& name = resource->GetName();
    const uint32_t hash = name.GetHash();
    // Linear probing ends at a free slot; with load at half or less, one always exists.
    uint32_t i = hash & m_mask;
    while (m_slots[i].resource) {
        if (m_slots[i].hash == hash && static_cast<T*>(m_slots[i].resource)->GetName() == name) return;
        i = (i + 1) & m_mask;
    }
    Slot& slot = m_slots[i];
    slot.hash = hash;
    slot.resource = resource;
    slot.name = name;
    // Worked out once here, so FindAsNamed can compare raw text without normalising.
    slot.normalized = name.GetNormalizedPath() == name;
    ++m_used;
}

template<class T>
bool nResourceCache::NameIndex::Add(nList<nSharedPtr<T>>& list, T* resource)
{
    const uint32_t before = list.GetVersion();
    // Taken before AddToList, since afterwards the version no longer tells whether the index
    // matched the list.
    const bool current = m_built && m_version == before;
    if (!nResourceCache::AddToList(list, resource)) return false;
    // One node appended to the list the index stood for; a full index is rebuilt on demand.
    if (current && list.GetVersion() == before + 1 && 2 * (m_used + 1) <= m_mask + 1) {
        Insert(resource);
        m_version = list.GetVersion();
    }
    return true;
}

template<class T>
bool nResourceCache::NameIndex::Current(const nList<nSharedPtr<T>>& list)
{
    // Rebuilds when stale; false only when no memory could be had.
    return (m_built && m_version == list.GetVersion()) || Build(list);
}

template<class T>
T* nResourceCache::NameIndex::Find(const nList<nSharedPtr<T>>& list, const nString& key)
{
    // Without an index, every lookup walks the list.
    if (!Current(list)) return WalkForName(list, key);
    const uint32_t hash = key.GetHash();
    // Probing stops at the first free slot, which ends the chain for this hash.
    for (uint32_t i = hash & m_mask; m_slots[i].resource; i = (i + 1) & m_mask)
        if (m_slots[i].hash == hash && static_cast<T*>(m_slots[i].resource)->GetName() == key)
            return static_cast<T*>(m_slots[i].resource);
    // A miss still walks the list, since an entry renamed after the build is not filed under its
    // new name.
    return WalkForName(list, key);
}

template<class T>
T* nResourceCache::NameIndex::FindAsNamed(const nList<nSharedPtr<T>>& list, const char* name)
{
    // There is no walk here: NULL tells the caller to normalise and retry.
    if (!name || !*name || !Current(list)) return 0;
    const size_t length = std::strlen(name);
    // The hash of the raw text is compared with the hash stored at build.
    const uint32_t hash = nStringHash(name);
    for (uint32_t i = hash & m_mask; m_slots[i].resource; i = (i + 1) & m_mask) {
        const Slot& slot = m_slots[i];
        // The slot's own copy says whether the text is normalised; the entry must still carry it.
        if (slot.hash == hash && slot.normalized && HasText(slot.name, name, length) && HasText(static_cast<T*>(slot.resource)->GetName(), name, length))
            return static_cast<T*>(slot.resource);
    }
    return 0;
}

const nResourceCacheOps* nResourceCache::GetEngineOps()
{
    return &kEngineOps;
}

nResourceCache::~nResourceCache()
{
    Clear();
}

void nResourceCache::Clear()
{
    // The node is unlinked and freed before the record, so destroying the record (and releasing
    // its object) happens with the record already out of the list.
    while (nListNode<nNamedResource*>* node = m_named.GetHead()) {
        nNamedResource* record = node->value;
        delete m_named.Unlink(node);
        delete record;
    }
    m_files.clear();
    ReleaseAll(m_geometries);
    ReleaseAll(m_collisionGeometries);
    ReleaseAll(m_textures);
    ReleaseAll(m_secondaryTextures);
    ReleaseAll(m_pictures);
    // Sounds are owned outright, so they are deleted rather than released.
    while (nListNode<nSound*>* node = m_sounds.GetHead()) {
        nSound* sound = node->value;
        delete m_sounds.Unlink(node);
        delete sound;
    }
}

bool nResourceCache::AddToList(SoundList& list, nSound* sound)
{
    // Adding a sound already in the list reports success and adds nothing.
    if (!sound) return false;
    for (nListNode<nSound*>* node = list.GetHead(); node; node = node->next)
        if (node->value == sound) return true;
    return list.InsertAfter(sound, 0) != 0;
}

namespace {
std::string FileKey(const void* list, const nString& identity)
{
    // The key is the raw bytes of the list pointer followed by the identity text. The same file
    // under two lists therefore gives two keys. std::string holds the pointer bytes by length, so
    // zero bytes do not cut the key short.
    std::string key(reinterpret_cast<const char*>(&list), sizeof(list));
    return key + (identity.GetCStr() ? identity.GetCStr() : "");
}
}

const nString* nResourceCache::NameOfFile(const void* list, const nString& identity) const
{
    const auto it = m_files.find(FileKey(list, identity));
    return it == m_files.end() ? 0 : &it->second;
}

void nResourceCache::NoteFile(const void* list, const nString& identity, const nString& name)
{
    // Out of memory: the file is not noted, and another spelling of it loads it again.
    try {
        // A later note for the same list and file replaces the earlier name.
        m_files[FileKey(list, identity)] = name;
    } catch (const std::bad_alloc&) {
    }
}

// By name; missing, by the name of the file the name finds (nothing for a file none came from).
template<class T, class Find>
T* FindByNameOrFile(const nResourceCache& cache, const void* list, const char* name, Find find)
{
    if (!name) return 0;
    // Tries the normalised name first. The file route costs an nIO::Identify call and runs only on
    // a miss.
    if (T* hit = find(nString(name).GetNormalizedPath())) return hit;
    nString identity;
    // When Identify fails there is no second lookup.
    const nString* named = nIO::Identify(name, identity) ? cache.NameOfFile(list, identity) : 0;
    return named ? find(*named) : 0;
}

nGeometry* nResourceCache::FindGeometry(const char* name, bool collision) const
{
    const GeometryList& list = collision ? m_collisionGeometries : m_geometries;
    return FindByNameOrFile<nGeometry>(*this, &list, name, [&](const nString& key) { return FindNormalizedGeometry(key, collision); });
}

nTexture* nResourceCache::FindTexture(const char* name, bool secondary) const
{
    const TextureList& list = secondary ? m_secondaryTextures : m_textures;
    return FindByNameOrFile<nTexture>(*this, &list, name, [&](const nString& key) { return FindNormalizedTexture(key, secondary); });
}

nPicture* nResourceCache::FindPicture(const char* name) const
{
    return FindByNameOrFile<nPicture>(*this, &m_pictures, name, [&](const nString& key) { return FindNormalizedPicture(key); });
}

nGeometry* nResourceCache::FindNormalizedGeometry(const nString& name, bool collision) const
{
    // m_indexes is mutable so these const lookups can rebuild an index.
    return collision ? m_indexes[1].Find(m_collisionGeometries, name) : m_indexes[0].Find(m_geometries, name);
}

nTexture* nResourceCache::FindNormalizedTexture(const nString& name, bool secondary) const
{
    return secondary ? m_indexes[3].Find(m_secondaryTextures, name) : m_indexes[2].Find(m_textures, name);
}

nPicture* nResourceCache::FindNormalizedPicture(const nString& name) const
{
    return m_indexes[4].Find(m_pictures, name);
}

bool nResourceCache::AddGeometry(nGeometry* geometry, bool collision)
{
    return collision ? m_indexes[1].Add(m_collisionGeometries, geometry) : m_indexes[0].Add(m_geometries, geometry);
}

bool nResourceCache::AddTexture(nTexture* texture, bool secondary)
{
    return secondary ? m_indexes[3].Add(m_secondaryTextures, texture) : m_indexes[2].Add(m_textures, texture);
}

bool nResourceCache::AddPicture(nPicture* picture)
{
    return m_indexes[4].Add(m_pictures, picture);
}

nGeometry* nResourceCache::FindGeometryAsNamed(const char* name, bool collision) const
{
    return collision ? m_indexes[1].FindAsNamed(m_collisionGeometries, name) : m_indexes[0].FindAsNamed(m_geometries, name);
}

nTexture* nResourceCache::FindTextureAsNamed(const char* name, bool secondary) const
{
    return secondary ? m_indexes[3].FindAsNamed(m_secondaryTextures, name) : m_indexes[2].FindAsNamed(m_textures, name);
}

nPicture* nResourceCache::FindPictureAsNamed(const char* name) const
{
    return m_indexes[4].FindAsNamed(m_pictures, name);
}

nSound* nResourceCache::FindSound(const char* name) const
{
    return FindByNameOrFile<nSound>(*this, &m_sounds, name, [&](const nString& key) -> nSound* {
        // Sounds have no index; this walks from the head and returns the first match.
        for (nListNode<nSound*>* node = m_sounds.GetHead(); node; node = node->next)
            if (node->value && node->value->GetName() == key) return node->value;
        return 0;
    });
}

nSharedObject* nResourceCache::FindNamed(const char* kind, const nString& normalizedName) const
{
    // Linear walk; kinds match by text, not by pointer.
    if (!kind) return 0;
    for (nListNode<nNamedResource*>* node = m_named.GetHead(); node; node = node->next)
        if (std::strcmp(node->value->kind, kind) == 0 && node->value->name == normalizedName)
            return node->value->object.Get();
    return 0;
}

bool nResourceCache::AddNamed(const char* kind, const nString& normalizedName, nSharedObject* object)
{
    if (!kind || !object) return false;
    nNamedResource* record = new (std::nothrow) nNamedResource;
    if (!record) return false;
    record->kind = kind;
    record->name = normalizedName;
    // The reference is taken only once the record is in the list, so deleting a failed record
    // leaves the object's count untouched.
    if (m_named.InsertAfter(record, m_named.GetTail())) {
        record->object = object;
        return true;
    }
    delete record;  // a new object (no holder yet) stays with its loader, uncached
    return false;
}
