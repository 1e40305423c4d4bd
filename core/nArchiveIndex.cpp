#include "core/nArchiveIndex.h"

#include <cstring>
#include <new>
#include <string>

#include "core/nIOPath.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"

namespace {

// The slot where the probe for a hash starts. The string hash always has its lowest bit set;
// multiplying spreads it over the bits the mask keeps.
uint32_t SlotOf(uint32_t hash, uint32_t tableSize)
{
    return (hash * 2654435761u >> 7) & (tableSize - 1);
}

// Names compare by their characters; an unset name is the empty name.
bool NameEquals(const nString& name, const char* text)
{
    const char* own = name.GetCStr();
    return strcmp(own ? own : "", text) == 0;
}

// The string hash's step over one more character (the final OR 1 aside).
uint32_t HashStep(uint32_t hash, char c)
{
    return hash * 37u + uint32_t(int32_t(static_cast<signed char>(c)));
}

const char* SpelledText(const nArchiveSpelling& spelling)
{
    return spelling.entry->name.GetCStr();
}

// A folder's or a file's name inside a folder as spelt: the folder's first folderLength
// characters (none at the top) and its own ownLength characters.
struct SpellingName
{
    const char* folder;
    uint32_t folderLength;
    const char* own;
    uint32_t ownLength;

    uint32_t Length() const { return folderLength ? folderLength + 1 + ownLength : ownLength; }
    uint32_t Offset() const { return folderLength ? folderLength + 1 : 0; }
    // In the same folder, spelt the same.
    bool SameFolder(const nArchiveSpelling& slot) const
    {
        const char* text = SpelledText(slot);
        return slot.length == Length() && slot.folder == folderLength && std::memcmp(text, folder, folderLength) == 0;
    }
    bool SpeltAs(const nArchiveSpelling& slot) const { return SameFolder(slot) && std::memcmp(SpelledText(slot) + Offset(), own, ownLength) == 0; }
    bool SameGroup(const nArchiveSpelling& slot) const { return SameFolder(slot) && nIOPath::EqualIgnoringCase(SpelledText(slot) + Offset(), own, ownLength); }
};

SpellingName NameOf(const nArchiveSpelling& spelling)
{
    const char* text = SpelledText(spelling);
    const uint32_t offset = spelling.folder ? spelling.folder + 1 : 0;
    return {text, spelling.folder, text + offset, spelling.length - offset};
}

// The slot holding the spelling with that key that same accepts, or the empty slot where it goes.
template<class Same>
nArchiveSpelling* Probe(const nArchiveSpellingTable& table, uint32_t key, Same same)
{
    for (uint32_t i = SlotOf(key, table.size);; i = (i + 1) & (table.size - 1)) {
        nArchiveSpelling& slot = table.slots[i];
        if (!slot.entry || (slot.key == key && same(slot))) return &slot;
    }
}

// Room for one more spelling, the table kept at most half full (doubled from 64 slots); false
// when the system refused the slots.
bool MakeRoom(nArchiveSpellingTable& table)
{
    if ((table.used + 1) * 2 <= table.size) return true;
    const uint32_t size = table.size ? table.size * 2 : 64;
    nArchiveSpelling* grown = size > table.size ? new (std::nothrow) nArchiveSpelling[size]() : 0;
    if (!grown) return false;
    for (uint32_t i = 0; i < table.size; ++i) {
        if (!table.slots[i].entry) continue;
        uint32_t j = SlotOf(table.slots[i].key, size);
        while (grown[j].entry) j = (j + 1) & (size - 1);
        grown[j] = table.slots[i];
    }
    delete[] table.slots;
    table.slots = grown;
    table.size = size;
    return true;
}

void Free(nArchiveSpellingTable& table)
{
    delete[] table.slots;
    table = nArchiveSpellingTable();
}

}  // namespace

void nArchiveIndex::Clear()
{
    nList<nArchiveEntry*>::Iterator it;
    while (nArchiveEntry* entry = m_entries.Iterate(it))
        delete entry;
    m_entries.Clear();
    delete[] m_table;
    m_table = 0;
    m_tableSize = 0;
    Free(m_spelt);
    Free(m_groups);
    m_spellingsLost = false;
}

void nArchiveIndex::Rebuild(uint32_t size)
{
    delete[] m_table;
    m_table = new (std::nothrow) nArchiveEntry*[size]();
    m_tableSize = m_table ? size : 0;
    if (!m_table)
        return;
    for (nList<nArchiveEntry*>::Node* node = m_entries.GetHead(); node; node = node->next)
        Insert(node->value);
}

void nArchiveIndex::Insert(nArchiveEntry* entry)
{
    const char* name = entry->name.GetCStr() ? entry->name.GetCStr() : "";
    for (uint32_t i = SlotOf(entry->nameHash, m_tableSize);; i = (i + 1) & (m_tableSize - 1)) {
        nArchiveEntry* slot = m_table[i];
        if (!slot) {
            m_table[i] = entry;
            return;
        }
        if (slot->nameHash == entry->nameHash && NameEquals(slot->name, name))
            return;  // the earlier entry of this name keeps answering lookups
    }
}

bool nArchiveIndex::Add(nArchiveEntry* entry)
{
    if (!entry)
        return false;
    entry->nameHash = nStringHash(entry->name.GetCStr());
    if (!m_entries.InsertAfter(entry, 0))
        return false;
    // At most half full; a failed growth leaves lookups to the list.
    const uint32_t count = uint32_t(m_entries.GetCount());
    if (count * 2 > m_tableSize)
        Rebuild(m_tableSize ? m_tableSize * 2 : 64);
    else if (m_table)
        Insert(entry);
    AddSpellings(entry);
    return true;
}

bool nArchiveIndex::Remove(nArchiveEntry* entry)
{
    if (!entry || !m_entries.Remove(entry))
        return false;
    delete entry;
    if (m_table)
        Rebuild(m_tableSize);
    // The table's spellings may point into the entry's name.
    if (!m_spellingsLost)
        RebuildSpellings();
    return true;
}

nArchiveEntry* nArchiveIndex::Find(const char* name) const
{
    if (!name)
        return 0;
    const uint32_t hash = nStringHash(name);
    if (m_table) {
        for (uint32_t i = SlotOf(hash, m_tableSize); m_table[i]; i = (i + 1) & (m_tableSize - 1))
            if (m_table[i]->nameHash == hash && NameEquals(m_table[i]->name, name))
                return m_table[i];
        return 0;
    }
    for (nList<nArchiveEntry*>::Node* node = m_entries.GetHead(); node; node = node->next)
        if (node->value->nameHash == hash && NameEquals(node->value->name, name))
            return node->value;
    return 0;
}

void nArchiveIndex::RebuildSpellings()
{
    Free(m_spelt);
    Free(m_groups);
    m_spellingsLost = false;
    for (nList<nArchiveEntry*>::Node* node = m_entries.GetHead(); node && !m_spellingsLost; node = node->next)
        AddSpellings(node->value);
}

void nArchiveIndex::LoseSpellings()
{
    Free(m_spelt);
    Free(m_groups);
    m_spellingsLost = true;
    *g_log << "[!] No memory for the archive's table of names: names are found only as written.\n";
}

// Each folder of the name and the name itself, folder by folder: a spelling not seen before goes
// into the spellings' table and is offered to its group, which keeps the one found first.
void nArchiveIndex::AddSpellings(const nArchiveEntry* entry)
{
    const char* name = entry->name.GetCStr();
    if (m_spellingsLost || !name)
        return;
    nArchiveSpelling spelling = {entry, 0, 0, 0, 0};
    uint32_t start = 0;  // where the current folder's or file's own name starts
    for (uint32_t i = 0;; ++i) {
        const char c = name[i];
        if (c != '/' && c != 0) {
            spelling.hash = HashStep(spelling.hash, c);
            spelling.key = nIOPath::FoldedHashStep(spelling.key, c);
            continue;
        }
        if (i == start)
            return;  // an empty part: the name is found only as written
        spelling.length = i;
        const SpellingName own = NameOf(spelling);
        if (!MakeRoom(m_spelt) || !MakeRoom(m_groups))
            return LoseSpellings();
        nArchiveSpelling* spelt = Probe(m_spelt, spelling.hash, [&](const nArchiveSpelling& slot) { return own.SpeltAs(slot); });
        if (!spelt->entry) {
            *spelt = spelling;
            spelt->key = spelling.hash;
            ++m_spelt.used;
            nArchiveSpelling* group = Probe(m_groups, spelling.key, [&](const nArchiveSpelling& slot) { return own.SameGroup(slot); });
            if (!group->entry)
                ++m_groups.used;
            if (!group->entry || nIOPath::FoundBefore(name, SpelledText(*group), i))
                *group = spelling;
        }
        if (c == 0)
            return;
        // The next part is inside this folder: its group's key goes on from the folder as spelt.
        spelling.folder = i;
        spelling.hash = HashStep(spelling.hash, '/');
        spelling.key = spelling.hash;
        start = i + 1;
    }
}

const nArchiveSpelling* nArchiveIndex::ChooseSpelling(const nArchiveSpelling* parent, const char* component, uint32_t length) const
{
    const SpellingName wanted = {parent ? SpelledText(*parent) : "", parent ? parent->length : 0, component, length};
    uint32_t hash = parent ? HashStep(parent->hash, '/') : 0;
    uint32_t key = hash;
    for (uint32_t i = 0; i < length; ++i) {
        hash = HashStep(hash, component[i]);
        key = nIOPath::FoldedHashStep(key, component[i]);
    }
    const nArchiveSpelling* spelt = Probe(m_spelt, hash, [&](const nArchiveSpelling& slot) { return wanted.SpeltAs(slot); });
    if (spelt->entry)
        return spelt;
    const nArchiveSpelling* group = Probe(m_groups, key, [&](const nArchiveSpelling& slot) { return wanted.SameGroup(slot); });
    return group->entry ? group : 0;
}

nArchiveEntry* nArchiveIndex::FindAnyCase(const char* name) const
{
    if (nArchiveEntry* exact = Find(name))
        return exact;
    if (!name || !m_spelt.slots)
        return 0;
    const nArchiveSpelling* chosen = 0;  // the folders chosen so far, as the archive spells them
    for (const char* component = name;;) {
        const char* end = strchr(component, '/');
        if (!end)
            end = component + strlen(component);
        if (end == component)
            return 0;  // an empty component names nothing
        chosen = ChooseSpelling(chosen, component, uint32_t(end - component));
        if (!chosen)
            return 0;
        if (!*end)
            break;
        component = end + 1;
    }
    // The first entry of the name chosen; a spelling taken from a longer name (a folder that is a
    // file too) is copied out first.
    const char* text = SpelledText(*chosen);
    if (text[chosen->length] == 0)
        return Find(text);
    return Find(std::string(text, chosen->length).c_str());
}

bool nArchiveIndex::Load(const char* path)
{
    Clear();
    *g_log << "[|] Loading archive index '" << path << "'...\n";
    nMetaFile document;
    if (!document.Load(path))
        return false;
    nMetaTag* index = document.FindPath("Index;");
    if (!index) {
        *g_log << "[!] No archive index tag found in '" << path << "'.\n";
        return false;
    }
    nMetaTagIterator it;
    while (nMetaTag* tag = index->NextChild(it)) {
        if (!NameEquals(tag->GetName(), "Entry")) {
            *g_log << "[*] Unexpected tag <" << tag->GetName().GetCStr() << "> in <Index>.\n";
            continue;
        }
        nMetaTag* id = tag->FindTypedPath("ID;", TagType_String);
        nMetaTag* compressedLength = tag->FindTypedPath("CompLen;", TagType_Integer);
        nMetaTag* length = tag->FindTypedPath("Len;", TagType_Integer);
        nMetaTag* offset = tag->FindTypedPath("Offset;", TagType_Integer);
        nMetaTag* method = tag->FindTypedPath("Method;", TagType_String);
        if (!id || !compressedLength || !length || !offset || !method) {
            *g_log << "[!] Incomplete index entry.\n";
            continue;
        }
        const char* name = "";
        const char* methodName = "";
        int32_t values[3] = {0, 0, 0};
        id->GetValue().GetString(&name);
        method->GetValue().GetString(&methodName);
        compressedLength->GetValue().GetInt(&values[0]);
        length->GetValue().GetInt(&values[1]);
        offset->GetValue().GetInt(&values[2]);
        uint8_t code;
        if (strcmp(methodName, "Raw") == 0)
            code = ArchiveMethodRaw;
        else if (strcmp(methodName, "Zlib") == 0)
            code = ArchiveMethodZlib;
        else {
            *g_log << "[!] Unknown method '" << methodName << "' in index entry '" << name << "'.\n";
            continue;
        }
        if (values[0] < 0 || values[1] < 0 || values[2] < 0) {
            *g_log << "[!] Negative size or offset in index entry '" << name << "'.\n";
            continue;
        }
        nArchiveEntry* entry = new (std::nothrow) nArchiveEntry;
        if (entry) {
            entry->name.Set(name);
            entry->method = code;
            entry->compressedLength = uint32_t(values[0]);
            entry->length = uint32_t(values[1]);
            entry->offset = uint32_t(values[2]);
        }
        if (!entry || !Add(entry)) {
            delete entry;
            *g_log << "[!] Failed to allocate new archive index entry.\n";
        }
    }
    *g_log << "[|] Done, found " << GetCount() << " entries.\n";
    return true;
}

bool nArchiveIndex::Save(const char* path) const
{
    nMetaFile document;
    nMetaTag* index = new (std::nothrow) nMetaTag("Index");
    if (!index || !document.AddRoot(index)) {
        delete index;
        *g_log << "[!] Failed to allocate archive index tag.\n";
        return false;
    }
    for (nList<nArchiveEntry*>::Node* node = m_entries.GetHead(); node; node = node->next) {
        const nArchiveEntry* entry = node->value;
        nMetaTag* tag = new (std::nothrow) nMetaTag("Entry");
        if (!tag || !index->AddChild(tag)) {
            delete tag;
            *g_log << "[!] Failed to allocate archive index tag.\n";
            return false;
        }
        const char* name = entry->name.GetCStr();
        const char* method = entry->method == ArchiveMethodRaw    ? "Raw"
                             : entry->method == ArchiveMethodZlib ? "Zlib"
                                                                  : 0;
        nMetaTag* children[5] = {
            new (std::nothrow) nMetaTag("ID", name ? name : ""),
            new (std::nothrow) nMetaTag("CompLen", int32_t(entry->compressedLength)),
            new (std::nothrow) nMetaTag("Len", int32_t(entry->length)),
            new (std::nothrow) nMetaTag("Offset", int32_t(entry->offset)),
            method ? new (std::nothrow) nMetaTag("Method", method) : 0,
        };
        bool complete = true;
        for (int i = 0; i < 5; ++i) {
            if (i == 4 && !method)
                break;
            if (!children[i] || !tag->AddChild(children[i])) {
                delete children[i];
                complete = false;
            }
        }
        if (!complete) {
            *g_log << "[!] Failed to allocate archive index tag.\n";
            return false;
        }
    }
    return document.Save(path);
}
