#include "core/nMetaTagStorage.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace {

// A child list living in a storage; its type tells it from one made elsewhere.
class nStorageChildList final : public nLinkedListId
{
};

const size_t kMaxTagSlots = 4096;       // per chunk, once the document is large
const size_t kMaxChunkBytes = 1 << 20;  // the same for byte chunks
const size_t kOwnChunkBytes = 16384;    // a value this long or longer gets a chunk of its own

// A slot holds a live tag while its first word (the tag's virtual table) is not zero.
bool SlotInUse(const void* slot)
{
    void* first;
    std::memcpy(&first, slot, sizeof(first));
    return first != nullptr;
}

}

// ---------------------------------------------------------------------------------------------
// Document tags

nMetaDocumentTag::~nMetaDocumentTag()
{
    if (m_children && typeid(*m_children) == typeid(nStorageChildList)) {
        DeleteMetaTags(*m_children);
        m_children = nullptr;  // the list is storage memory; nothing is left for ~nMetaTag
    }
}

nLinkedListId* nMetaDocumentTag::MakeChildList()
{
    nLinkedListId* list = m_storage->NewChildList();
    return list ? list : nMetaTag::MakeChildList();
}

void nMetaDocumentTag::ValueChanged()
{
    m_storage->MarkHeld();
}

void nMetaDocumentTag::ChildrenChanged()
{
    m_storage->MarkForeign();
}

bool nMetaDocumentTag::GetPlace(const char** file, int32_t* line) const
{
    return m_storage->FindPlace(this, file, line);
}

void nMetaDocumentTag::ReleaseHeld()
{
    if (m_id.HoldsHeapText())
        m_id.Clear();
    if (m_value.HoldsHeapMemory())
        m_value.~nVariant();  // payload, list and name; the tag is never used again
    if (m_children && typeid(*m_children) != typeid(nStorageChildList)) {
        m_children->Clear(false);  // the children are tags of this storage, or were deleted with the tree
        FreeChildList(m_children);
        m_children = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Chunks

nMetaTagStorage::Chunk* nMetaTagStorage::NewChunk(size_t payloadBytes)
{
    void* block = std::malloc(sizeof(Chunk) + payloadBytes);
    if (!block)
        return nullptr;
    return new (block) Chunk();
}

void* nMetaTagStorage::TakeBytes(size_t length)
{
    length = (length + 7) & ~size_t(7);
    Chunk* chunk = m_byteChunks;
    if (chunk && chunk->size - chunk->used >= length) {
        void* at = Payload(chunk) + chunk->used;
        chunk->used += length;
        return at;
    }
    if (length >= kOwnChunkBytes) {
        // A chunk of its own, behind the one being filled, which goes on being filled.
        Chunk* own = NewChunk(length);
        if (!own)
            return nullptr;
        own->used = own->size = length;
        if (chunk) {
            own->next = chunk->next;
            chunk->next = own;
        } else {
            m_byteChunks = own;
        }
        return Payload(own);
    }
    // A value longer than the next chunk's size is given a chunk that holds it.
    size_t size = length > m_nextBytes ? length : m_nextBytes;
    Chunk* fresh = NewChunk(size);
    if (!fresh)
        return nullptr;
    if (m_nextBytes < kMaxChunkBytes)
        m_nextBytes *= 2;
    fresh->size = size;
    fresh->used = length;
    fresh->next = m_byteChunks;
    m_byteChunks = fresh;
    return Payload(fresh);
}

nMetaTagStorage::Chunk* nMetaTagStorage::NewTagChunk()
{
    static_assert(sizeof(Chunk) % 8 == 0, "slots aligned for tags");
    size_t slots = m_nextTagSlots;
    Chunk* chunk = NewChunk(slots * (sizeof(nMetaDocumentTag) + 1));  // each slot and its line step
    if (!chunk)
        return nullptr;
    if (m_nextTagSlots < kMaxTagSlots)
        m_nextTagSlots *= 2;
    chunk->size = slots;
    chunk->next = m_tagChunks;
    m_tagChunks = chunk;
    return chunk;
}

uint8_t nMetaTagStorage::StartPlaceRun(Chunk* chunk, size_t slot, const char* file, int32_t line)
{
    PlaceRun* run = static_cast<PlaceRun*>(TakeBytes(sizeof(PlaceRun)));
    if (!run)
        return kNoPlace;
    *run = PlaceRun{chunk->runs, slot, file, line};
    chunk->runs = run;
    return 0;
}

bool nMetaTagStorage::HoldsSlot(const Chunk* chunk, const void* tag)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(tag);
    const uintptr_t slots = reinterpret_cast<uintptr_t>(Payload(chunk));
    return at >= slots && at < slots + chunk->used * sizeof(nMetaDocumentTag);
}

const nMetaTagStorage::Chunk* nMetaTagStorage::ChunkOf(const void* tag) const
{
    // Places are asked for in document order, mostly of tags in the chunk of the one before.
    if (m_lastFound && HoldsSlot(m_lastFound, tag))
        return m_lastFound;
    for (const Chunk* chunk = m_tagChunks; chunk; chunk = chunk->next) {
        if (HoldsSlot(chunk, tag))
            return m_lastFound = chunk;
    }
    return nullptr;
}

bool nMetaTagStorage::FindPlace(const nMetaDocumentTag* tag, const char** file, int32_t* line) const
{
    if (file) *file = "";
    if (line) *line = 0;
    const Chunk* chunk = ChunkOf(tag);
    if (!chunk)
        return false;
    const size_t slot = static_cast<size_t>(reinterpret_cast<const char*>(tag) - Payload(chunk)) / sizeof(nMetaDocumentTag);
    const uint8_t step = LineSteps(chunk)[slot];
    if (step == kNoPlace)
        return false;
    const PlaceRun* run = chunk->runs;
    while (run && run->firstSlot > slot)
        run = run->older;
    if (!run)
        return false;
    if (file) *file = run->file;
    if (line) *line = run->line + step;
    return true;
}

const char* nMetaTagStorage::KeepText(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    char* kept = static_cast<char*>(TakeBytes(length + 1));
    if (kept)
        std::memcpy(kept, text, length + 1);
    return kept;
}

nLinkedListId* nMetaTagStorage::NewChildList()
{
    void* block = TakeBytes(sizeof(nStorageChildList));
    return block ? new (block) nStorageChildList() : nullptr;
}

uint8_t* nMetaTagStorage::NewBytes(size_t length)
{
    return static_cast<uint8_t*>(TakeBytes(length));
}

// ---------------------------------------------------------------------------------------------
// Names and string values

namespace {

// The length of [begin, end) up to a NUL inside it.
size_t TextLength(const char* begin, const char* end)
{
    const void* nul = std::memchr(begin, 0, static_cast<size_t>(end - begin));
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : static_cast<size_t>(end - begin);
}

}

bool nMetaTagStorage::SetName(nMetaTag* tag, const char* begin, const char* end)
{
    if (end - begin <= nString::kLocalLength) {
        tag->m_id.Set(begin, end);  // inside the string; an empty range gives an unset name
        return true;
    }
    size_t length = TextLength(begin, end);
    char* text = static_cast<char*>(TakeBytes(length + 1));
    if (!text)
        return false;
    std::memcpy(text, begin, length);
    text[length] = '\0';
    tag->m_id.SetKept(text, static_cast<int32_t>(length));
    return true;
}

bool nMetaTagStorage::SetString(nVariant& value, const char* begin, const char* end)
{
    if (end - begin <= nString::kLocalLength)
        return value.SetString(begin, end);  // inside the string; an empty range gives ""
    size_t length = TextLength(begin, end);
    char* text = static_cast<char*>(TakeBytes(length + 1));
    if (!text)
        return false;
    std::memcpy(text, begin, length);
    text[length] = '\0';
    value.KeepString(text, static_cast<int32_t>(length));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Freeing

void nMetaTagStorage::LeaveSlot(void* slot)
{
    static_assert(std::is_polymorphic<nMetaDocumentTag>::value, "a live tag's first word is its virtual table");
    void* none = nullptr;
    std::memcpy(slot, &none, sizeof(none));
}

void nMetaTagStorage::Free()
{
    while (Chunk* chunk = m_tagChunks) {
        char* slots = Payload(chunk);
        for (size_t i = 0; m_held && i < chunk->used; ++i) {
            void* slot = slots + i * sizeof(nMetaDocumentTag);
            if (SlotInUse(slot))
                static_cast<nMetaDocumentTag*>(slot)->ReleaseHeld();
        }
        m_tagChunks = chunk->next;
        std::free(chunk);
    }
    while (Chunk* chunk = m_byteChunks) {
        m_byteChunks = chunk->next;
        std::free(chunk);
    }
    m_lastFound = nullptr;
    m_nextTagSlots = 32;
    m_nextBytes = 2048;
    m_held = false;
    m_foreign = false;
}
