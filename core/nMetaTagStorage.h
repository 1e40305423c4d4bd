#ifndef N_METATAGSTORAGE_H
#define N_METATAGSTORAGE_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/nMetaTag.h"

class nMetaTagStorage;

// A tag the parser made in a document's storage. It lives there, in or out of the tree, until
// the storage is freed (the document's Clear, its next Parse or its destruction); deleting it
// earlier destroys it as any tag, and its slot is left unused. Its child list is made in the
// storage too. It tells its storage when its name or value may be given memory of its own
// (SetName, the GetValue for a change) and when children may come from elsewhere (AddChild,
// InsertChild, GetChildren).
class nMetaDocumentTag final : public nMetaTag
{
public:
    ~nMetaDocumentTag() override;  // deletes the children; the list itself is storage memory

    // What the tag holds outside the storage (a name or value set after the parse, a list value)
    // is freed; the tag is not used again, and its storage frees it.
    void ReleaseHeld();

    bool GetPlace(const char** file, int32_t* line) const override;  // as the parser gave it (kept by the storage)

private:
    friend class nMetaTagStorage;
    explicit nMetaDocumentTag(nMetaTagStorage* storage) : m_storage(storage) {}

    nLinkedListId* MakeChildList() override;
    void ValueChanged() override;
    void ChildrenChanged() override;

    nMetaTagStorage* m_storage;
};

// Where the parser puts a document's tags, the names and string values too long to sit inside
// their tag, and the binary values: chunks of memory taken in turn and freed all together, so
// that a parsed document is freed at once rather than tag by tag. Names and values point into it
// (nString::SetKept, nVariant::KeepBinary) and copy themselves out when copied.
//
// The storage also keeps where the parser read each tag, beside the tags rather than in them (a
// scene's document holds millions of tags, and a place is asked for only for a message): a tag
// made at a place starts a run of places or joins the run of the tag made before it, when it is
// in the same chunk and file and at most 254 lines further; the tag keeps the lines it is past
// the run's first line in one byte beside its slot.
//
// Freeing walks the tag slots of the chunks in memory order only when a tag may have been given
// memory of its own after the parse (MarkHeld), to free it; the document walks its tree only when
// tags from elsewhere may be in it (MarkForeign). Otherwise the chunks just go.
class nMetaTagStorage
{
public:
    nMetaTagStorage() = default;
    ~nMetaTagStorage() { Free(); }
    nMetaTagStorage(const nMetaTagStorage&) = delete;
    nMetaTagStorage& operator=(const nMetaTagStorage&) = delete;

    nMetaTag* NewTag();  // an unnamed pure tag living here, without a place; NULL when out of memory
    // As NewTag, the tag read at line of file (a text KeepText gave; NULL: no place).
    nMetaTag* NewTag(const char* file, int32_t line);
    const char* KeepText(const char* text);  // a copy living here ("" for NULL); NULL when out of memory
    // Where a tag living here was read, as given to NewTag: false (file "", line 0) without one.
    bool FindPlace(const nMetaDocumentTag* tag, const char** file, int32_t* line) const;

    // Name or string value from [begin, end), ended early by a NUL inside: a short one inside the
    // string itself, a longer one copied here. An empty range gives an unset name and an empty
    // string value. False (nothing changed) when out of memory.
    bool SetName(nMetaTag* tag, const char* begin, const char* end);
    bool SetString(nVariant& value, const char* begin, const char* end);

    uint8_t* NewBytes(size_t length);  // room for a binary value kept here; NULL when out of memory
    nLinkedListId* NewChildList();     // an empty list living here; NULL when out of memory

    static void LeaveSlot(void* slot);  // a deleted tag's slot: left unused until the storage is freed

    void MarkHeld() { m_held = true; }        // a tag here may hold memory of its own
    void MarkForeign() { m_foreign = true; }  // tags from elsewhere may have entered the tree
    bool HasForeignTags() const { return m_foreign; }

    // Every tag still living here releases what it holds elsewhere; then every chunk is freed
    // and the storage is empty and unmarked again. The caller has unlinked the tags from
    // every list that outlives this.
    void Free();

private:
    struct PlaceRun
    {
        PlaceRun* older;   // the run before it in the same chunk
        size_t firstSlot;  // the slot of its first tag
        const char* file;
        int32_t line;  // of its first tag
    };

    struct Chunk
    {
        Chunk* next;
        size_t used;     // bytes (byte chunks) or slots (tag chunks) handed out
        size_t size;     // the same unit
        PlaceRun* runs;  // tag chunks: the newest run of places of its tags
    };

    static const uint8_t kNoPlace = 255;  // the line step of a tag without a place

    void* TakeBytes(size_t length);  // 8-byte aligned
    static Chunk* NewChunk(size_t payloadBytes);
    static char* Payload(Chunk* chunk) { return reinterpret_cast<char*>(chunk + 1); }
    static const char* Payload(const Chunk* chunk) { return reinterpret_cast<const char*>(chunk + 1); }
    static uint8_t* LineSteps(Chunk* chunk)  // a tag chunk's byte a slot, after its slots
    {
        return reinterpret_cast<uint8_t*>(Payload(chunk) + chunk->size * sizeof(nMetaDocumentTag));
    }
    static const uint8_t* LineSteps(const Chunk* chunk)
    {
        return reinterpret_cast<const uint8_t*>(Payload(chunk) + chunk->size * sizeof(nMetaDocumentTag));
    }
    Chunk* NewTagChunk();  // the next chunk of tag slots, now the newest; NULL when out of memory
    // The line step of a tag at slot, line of file, that cannot join the chunk's newest run:
    // 0 in a new run, or kNoPlace when out of memory.
    uint8_t StartPlaceRun(Chunk* chunk, size_t slot, const char* file, int32_t line);
    static bool HoldsSlot(const Chunk* chunk, const void* tag);  // tag is in one of the chunk's slots handed out
    const Chunk* ChunkOf(const void* tag) const;                 // the tag chunk holding the slot, or NULL

    Chunk* m_tagChunks = nullptr;                // the newest first
    Chunk* m_byteChunks = nullptr;               // the one being filled first
    mutable const Chunk* m_lastFound = nullptr;  // by ChunkOf
    size_t m_nextTagSlots = 32;                  // chunks grow as the document does
    size_t m_nextBytes = 2048;
    bool m_held = false;
    bool m_foreign = false;
};

// Inline: the parser makes every tag of a document here.
inline nMetaTag* nMetaTagStorage::NewTag(const char* file, int32_t line)
{
    Chunk* chunk = m_tagChunks;
    if (!chunk || chunk->used == chunk->size) {
        chunk = NewTagChunk();
        if (!chunk)
            return nullptr;
    }
    const size_t slot = chunk->used++;
    uint8_t step = kNoPlace;
    if (file) {
        const PlaceRun* run = chunk->runs;
        if (run && run->file == file && line >= run->line && line - run->line < kNoPlace)
            step = static_cast<uint8_t>(line - run->line);
        else
            step = StartPlaceRun(chunk, slot, file, line);
    }
    LineSteps(chunk)[slot] = step;
    return ::new (Payload(chunk) + slot * sizeof(nMetaDocumentTag)) nMetaDocumentTag(this);
}

inline nMetaTag* nMetaTagStorage::NewTag()
{
    return NewTag(nullptr, 0);
}

#endif
