#ifndef N_ARCHIVEINDEX_H
#define N_ARCHIVEINDEX_H

#include <cstdint>

#include "core/nList.h"
#include "core/nString.h"

// Storage methods of an archive entry.
enum nArchiveMethod : uint8_t
{
    ArchiveMethodRaw = 0,   // data stored as is
    ArchiveMethodZlib = 1,  // data stored as one zlib stream (compress2)
};

// One entry of an archive: where its data lies in the archive file and how it is stored.
struct nArchiveEntry
{
    nString name;  // exact, case-sensitive
    uint8_t method = ArchiveMethodRaw;
    uint32_t offset = 0;            // file position of the entry's data
    uint32_t length = 0;            // uncompressed size L
    uint32_t compressedLength = 0;  // zlib: stored size C; raw: L when scanned, 0 when written
    uint32_t nameHash = 0;          // nStringHash of the name, set by nArchiveIndex::Add

    // Bytes the entry's data takes in the archive file.
    uint32_t GetStoredSize() const { return method == ArchiveMethodZlib ? compressedLength : length; }
};

// One spelling of a folder or a file of an archive: the first length characters of an entry's
// name (a whole folder or the whole name).
struct nArchiveSpelling
{
    const nArchiveEntry* entry;  // NULL: an empty slot
    uint32_t length;
    uint32_t folder;  // characters of the folder it is in (0 at the top), its '/' not counted
    uint32_t hash;    // the string hash's steps over the length characters (without the final OR 1)
    uint32_t key;     // the table's key: the hash for the spellings, the group's key for the groups
};

// An open-addressing table of spellings, at most half full.
struct nArchiveSpellingTable
{
    nArchiveSpelling* slots = 0;  // NULL without a table
    uint32_t size = 0;            // slots, a power of two; 0 without a table
    uint32_t used = 0;
};

// The entries of one archive in file order. Owns its entries. Lookups by name go through a hash
// table beside the list (or walk the list when the table could not be allocated). Lookups
// whatever the letter case go folder by folder through two more tables: every folder's and
// file's spelling, and one group a name of a folder as spelt, whatever its letter case, holding
// the spelling found when none is written as asked (the first in byte order). Each spelling is one
// slot of each, so names that differ only in letter case cost what other names do to add and to
// look up, present or missing.
class nArchiveIndex
{
public:
    nArchiveIndex() : m_table(0), m_tableSize(0) {}
    ~nArchiveIndex() { Clear(); }
    nArchiveIndex(const nArchiveIndex&) = delete;
    nArchiveIndex& operator=(const nArchiveIndex&) = delete;

    void Clear();                                 // deletes every entry
    bool Add(nArchiveEntry* entry);               // appends and takes ownership (sets its name hash: the name is final); false when out of memory
    bool Remove(nArchiveEntry* entry);            // unlinks and deletes; false when not in the index
    nArchiveEntry* Find(const char* name) const;  // first entry with exactly that name, or NULL
    // The entry a path names by the rule of the disk file system: the entry of exactly that name;
    // else, folder by folder and then the file, the component as written when the archive holds
    // it, otherwise the one equal to it ignoring ASCII letter case (the first in byte order when
    // several are). NULL when there is none (or no memory was left for the spellings' table).
    nArchiveEntry* FindAnyCase(const char* name) const;
    int32_t GetCount() const { return m_entries.GetCount(); }
    nArchiveEntry* GetAt(int32_t index) const { return m_entries.GetAt(index); }  // NULL outside 0..count-1
    nArchiveEntry* Iterate(nList<nArchiveEntry*>::Iterator& it) const { return m_entries.Iterate(it); }

    // The index as an NML file: a root "Index" with one "Entry" (ID, CompLen, Len, Offset, Method)
    // per entry. Load replaces the entries; entries that are incomplete or invalid are skipped
    // with one log line each.
    bool Load(const char* path);
    bool Save(const char* path) const;

private:
    void Rebuild(uint32_t size);                    // a new table of size slots (a power of two) holding every entry
    void Insert(nArchiveEntry* entry);              // into the table, unless an entry of that name is there already
    void RebuildSpellings();                        // new spellings' and groups' tables holding every entry's spellings
    void LoseSpellings();                           // no memory: no tables (logged), names found only as written
    void AddSpellings(const nArchiveEntry* entry);  // each folder of its name and the name, once a spelling
    // The spelling of the component (length characters) written exactly inside the folder parent
    // (NULL: at the top), else the group's choice ignoring case. NULL when none.
    const nArchiveSpelling* ChooseSpelling(const nArchiveSpelling* parent, const char* component, uint32_t length) const;

    nList<nArchiveEntry*> m_entries;
    nArchiveEntry** m_table;         // open addressing, NULL slots empty; NULL when there is no table
    uint32_t m_tableSize;            // slots; 0 without a table
    nArchiveSpellingTable m_spelt;   // every spelling, by its hash
    nArchiveSpellingTable m_groups;  // the spelling chosen for each group, by the group's key
    bool m_spellingsLost = false;    // no memory was left for the tables: only exact names are found until Clear
};

#endif
