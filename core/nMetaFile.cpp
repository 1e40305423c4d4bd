/*
 * Keeps an NML document's root tags and reaches values in them by ':' paths. Lookups go through
 * FindMetaTagByPath over the roots or over a tag's children, while CreatePath and DeletePath split
 * the path first and walk it one piece at a time. Whether roots are deleted one by one or dropped
 * together with the parser's storage depends on m_ownsStorage and on whether any tag came in from
 * outside, which AddRoot and GetRoots record by marking the storage. A document built on an
 * included file's shared storage never frees that storage.
 */
#include "core/nMetaFile.h"

#include "core/nMetaTagStorage.h"

#include <cstddef>
#include <new>
#include <vector>

namespace {

// The pieces of path between ':' characters: an empty piece stands between adjacent ':',
// nothing follows a trailing ':'. With strip_semicolons every ';' is dropped first.
std::vector<nString> SplitPath(const char* path, bool strip_semicolons)
{
    std::vector<nString> pieces;
    if (!path || !*path)
        return pieces;
    nString text;
    if (strip_semicolons) {
        std::vector<char> kept;
        for (const char* p = path; *p; ++p)
            if (*p != ';')
                kept.push_back(*p);
        if (kept.empty())
            return pieces;
        text.Set(kept.data(), kept.data() + kept.size());
    } else {
        text.Set(path);
    }
    text.ForEachPiece(
        ":",
        [](void* context, const char* begin, const char* end) {
            static_cast<std::vector<nString>*>(context)->emplace_back(begin, end);
        },
        &pieces);
    return pieces;
}

}  // namespace

nMetaFile::nMetaFile() : m_storage(0), m_ownsStorage(false), m_encoding(1)
{
}

nMetaFile::nMetaFile(nMetaTagStorage* storage) : m_storage(storage), m_ownsStorage(false), m_encoding(1)
{
}

nMetaFile::~nMetaFile()
{
    DeleteRoots();
    if (m_ownsStorage)
        delete m_storage;
}

void nMetaFile::Clear()
{
    DeleteRoots();
    m_fileName.Clear();
}

// A tree of parsed tags alone goes with its storage, without a walk over it; tags from elsewhere
// in it are deleted one by one, as are the tags of an included file, whose storage lives on.
void nMetaFile::DeleteRoots()
{
    if (!m_ownsStorage || m_storage->HasForeignTags())
        DeleteMetaTags(m_roots);
    else
        m_roots.Clear(false);
    // This runs only after the list is emptied, so m_roots never points into slots that Free has
    // given back.
    if (m_ownsStorage)
        m_storage->Free();
}

bool nMetaFile::MakeStorage()
{
    if (!m_storage) {
        m_storage = new (std::nothrow) nMetaTagStorage();
        // Ownership is taken only when this call made the storage; storage handed to the private
        // constructor stays the including document's.
        m_ownsStorage = m_storage != 0;
    }
    return m_storage != 0;
}

nMetaTag* nMetaFile::AddRoot(nMetaTag* tag)
{
    if (!tag)
        return 0;
    // A tag added from outside makes DeleteRoots walk the tree instead of leaving it to the
    // storage.
    if (m_storage)
        m_storage->MarkForeign();
    return static_cast<nMetaTag*>(m_roots.Add(tag, true, true));
}

nLinkedListId& nMetaFile::GetRoots()
{
    // The caller may link tags through the returned list, so the tree is treated as holding
    // foreign tags from here on.
    if (m_storage)
        m_storage->MarkForeign();
    return m_roots;
}

bool nMetaFile::UnlinkRoot(nMetaTag* tag)
{
    return tag && m_roots.Remove(tag);
}

nMetaTag* nMetaFile::NextRoot(nMetaTagIterator& it)
{
    it.current = static_cast<nMetaTag*>(m_roots.Iterate(it.cursor));
    return it.current;
}

nMetaTag* nMetaFile::FindPath(const char* path, bool verbose)
{
    return FindMetaTagByPath(&m_roots, path, verbose);
}

nMetaTag* nMetaFile::FindTypedPath(const char* path, int32_t type, bool verbose)
{
    nMetaTag* tag = FindMetaTagByPath(&m_roots, path, verbose);
    return tag && tag->GetType() == type ? tag : 0;
}

bool nMetaFile::GetBool(const char* path, bool def, bool verbose)
{
    const nMetaTag* tag = FindTypedPath(path, TagType_Bool, verbose);
    bool value = def;
    // A tag of another type never reaches here, since FindTypedPath gave NULL for it, and a failed
    // conversion also returns def.
    return tag && tag->GetValue().GetBool(&value) ? value : def;
}

int32_t nMetaFile::GetInt(const char* path, int32_t def, bool verbose)
{
    const nMetaTag* tag = FindTypedPath(path, TagType_Integer, verbose);
    int32_t value = def;
    return tag && tag->GetValue().GetInt(&value) ? value : def;
}

float nMetaFile::GetFloat(const char* path, float def, bool verbose)
{
    const nMetaTag* tag = FindTypedPath(path, TagType_Real, verbose);
    float value = def;
    return tag && tag->GetValue().GetFloat(&value) ? value : def;
}

const char* nMetaFile::GetString(const char* path, const char* def, bool verbose)
{
    const nMetaTag* tag = FindTypedPath(path, TagType_String, verbose);
    const char* value = def;
    // On a miss the caller's own def pointer comes back unchanged.
    return tag && tag->GetValue().GetString(&value) ? value : def;
}

float nMetaFile::GetFloatValue(const char* path, float def)
{
    const nMetaTag* tag = FindPath(path, false);
    float value = def;
    return tag && tag->GetValue().GetFloat(&value) ? value : def;
}

bool nMetaFile::GetBoolValue(const char* path, bool def)
{
    const nMetaTag* tag = FindPath(path, false);
    bool value = def;
    return tag && tag->GetValue().GetBool(&value) ? value : def;
}

nMetaTag* nMetaFile::CreatePath(const char* path, const nVariant* value)
{
    // The ';' characters are dropped so that "Font:Common;" splits into the pieces Font and
    // Common.
    std::vector<nString> pieces = SplitPath(path, true);
    if (pieces.empty())
        return 0;

    nMetaTag* tag = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char* name = pieces[i].GetCStr();
        // The lookups are quiet, because a missing piece is simply made.
        nMetaTag* next = i == 0 ? FindPath(name, false) : tag->FindPath(name, false);
        if (!next) {
            next = new (std::nothrow) nMetaTag(name);
            if (!next)
                return 0;
            // AddChild refuses a parent that holds a value: the new tag is deleted and NULL
            // returned, while tags made for earlier pieces stay in the tree.
            nMetaTag* linked = i == 0 ? AddRoot(next) : tag->AddChild(next);
            if (!linked) {
                delete next;
                return 0;
            }
        }
        tag = next;
    }
    // Without a value, the last tag keeps whatever value it had, or none if it is new.
    if (value)
        tag->GetValue().Set(*value);
    return tag;
}

bool nMetaFile::DeletePath(const char* path)
{
    // The ';' characters are kept here, which works because FindMetaTagByPath stops at ';', so the
    // piece "Common;" still finds Common.
    std::vector<nString> pieces = SplitPath(path, false);
    if (pieces.empty())
        return false;

    nMetaTag* parent = 0;
    nMetaTag* tag = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char* name = pieces[i].GetCStr();
        parent = tag;
        // An empty piece between adjacent ':' finds nothing, so such a path deletes nothing.
        tag = i == 0 ? FindPath(name, false) : tag->FindPath(name, false);
        if (!tag)
            return false;
    }
    if (parent)
        parent->GetChildren().Remove(tag);
    else
        m_roots.Remove(tag);
    // The tag's destructor deletes its whole subtree as well.
    delete tag;
    return true;
}
