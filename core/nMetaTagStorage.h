#ifndef N_METATAGSTORAGE_H
#define N_METATAGSTORAGE_H

#include <cstddef>
#include <cstdint>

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

    bool GetPlace(const char** file, int32_t* line) const override;  // as the parser set it
    void SetPlace(const char* file, int32_t line)                    // file: kept by the storage
    {
        m_file = file;
        m_line = line;
    }

private:
    friend class nMetaTagStorage;
    explicit nMetaDocumentTag(nMetaTagStorage* storage) : m_storage(storage), m_file(nullptr), m_line(0) {}

    nLinkedListId* MakeChildList() override;
    void ValueChanged() override;
    void ChildrenChanged() override;

    nMetaTagStorage* m_storage;
    const char* m_file;  // NULL: no place
    int32_t m_line;
};

// Where the parser puts a document's tags, the names and string values too long to sit inside
// their tag, and the binary values: chunks of memory taken in turn and freed all together, so
// that a parsed document is freed at once rather than tag by tag. Names and values point into it
// (nString::SetKept, nVariant::KeepBinary) and copy themselves out when copied.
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

    nMetaTag* NewTag();  // an unnamed pure tag living here; NULL when out of memory
    // As NewTag, the tag read at line of file (a text KeepText gave).
    nMetaTag* NewTag(const char* file, int32_t line);
    const char* KeepText(const char* text);  // a copy living here ("" for NULL); NULL when out of memory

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
    struct Chunk
    {
        Chunk* next;
        size_t used;  // bytes (byte chunks) or slots (tag chunks) handed out
        size_t size;  // the same unit
    };

    void* TakeBytes(size_t length);  // 8-byte aligned
    static Chunk* NewChunk(size_t payloadBytes);
    static char* Payload(Chunk* chunk);

    Chunk* m_tagChunks = nullptr;   // the newest first
    Chunk* m_byteChunks = nullptr;  // the one being filled first
    size_t m_nextTagSlots = 32;     // chunks grow as the document does
    size_t m_nextBytes = 2048;
    bool m_held = false;
    bool m_foreign = false;
};

#endif
