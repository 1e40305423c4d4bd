#include "core/nArchiveIndex.h"

#include <cstring>
#include <new>
#include <string>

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

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The string hash's step over one more character, in lower case.
uint32_t FoldStep(uint32_t hash, char c)
{
    return hash * 37u + uint32_t(int32_t(static_cast<signed char>(Lower(c))));
}

bool EqualIgnoringCase(const char* a, const char* b, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

const char* SpelledText(const nArchiveSpelling& spelling)
{
    return spelling.entry->name.GetCStr();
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
    delete[] m_spellings;
    m_spellings = 0;
    m_spellingSlots = 0;
    m_spellingCount = 0;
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

// Spellings: a table at most half full, doubled as it fills.
void nArchiveIndex::RebuildSpellings()
{
    delete[] m_spellings;
    m_spellings = 0;
    m_spellingSlots = 0;
    m_spellingCount = 0;
    m_spellingsLost = false;
    for (nList<nArchiveEntry*>::Node* node = m_entries.GetHead(); node; node = node->next)
        AddSpellings(node->value);
}

void nArchiveIndex::GrowSpellings()
{
    const uint32_t slots = m_spellingSlots ? m_spellingSlots * 2 : 64;
    nArchiveSpelling* grown = slots > m_spellingSlots ? new (std::nothrow) nArchiveSpelling[slots]() : 0;
    if (!grown) {
        delete[] m_spellings;
        m_spellings = 0;
        m_spellingSlots = 0;
        m_spellingCount = 0;
        m_spellingsLost = true;
        *g_log << "[!] No memory for the archive's table of names: names are found only as written.\n";
        return;
    }
    for (uint32_t i = 0; i < m_spellingSlots; ++i) {
        if (!m_spellings[i].entry) continue;
        uint32_t j = SlotOf(m_spellings[i].foldedHash, slots);
        while (grown[j].entry) j = (j + 1) & (slots - 1);
        grown[j] = m_spellings[i];
    }
    delete[] m_spellings;
    m_spellings = grown;
    m_spellingSlots = slots;
}

void nArchiveIndex::AddSpellings(const nArchiveEntry* entry)
{
    if (m_spellingsLost)
        return;
    const char* name = entry->name.GetCStr();
    if (!name)
        return;
    uint32_t hash = 0;
    for (uint32_t i = 0;; ++i) {
        const char c = name[i];
        if ((c == '/' || c == 0) && i > 0) {
            InsertSpelling({entry, i, hash});
            if (m_spellingsLost)
                return;
        }
        if (c == 0)
            return;
        hash = FoldStep(hash, c);
    }
}

void nArchiveIndex::InsertSpelling(const nArchiveSpelling& spelling)
{
    if ((m_spellingCount + 1) * 2 > m_spellingSlots) GrowSpellings();
    if (m_spellingsLost) return;
    const char* text = SpelledText(spelling);
    for (uint32_t i = SlotOf(spelling.foldedHash, m_spellingSlots);; i = (i + 1) & (m_spellingSlots - 1)) {
        nArchiveSpelling& slot = m_spellings[i];
        if (!slot.entry) {
            slot = spelling;
            ++m_spellingCount;
            return;
        }
        if (slot.foldedHash == spelling.foldedHash && slot.length == spelling.length &&
            memcmp(SpelledText(slot), text, spelling.length) == 0)
            return;  // this spelling is known
    }
}

const nArchiveSpelling* nArchiveIndex::ChooseSpelling(const nArchiveSpelling* parent, const char* component, uint32_t length) const
{
    // The folded hash goes on from the folder's, over the '/' and the component.
    const uint32_t parentLength = parent ? parent->length : 0;
    const uint32_t offset = parent ? parentLength + 1 : 0;
    uint32_t hash = parent ? FoldStep(parent->foldedHash, '/') : 0;
    for (uint32_t i = 0; i < length; ++i) hash = FoldStep(hash, component[i]);
    const char* parentText = parent ? SpelledText(*parent) : "";
    const nArchiveSpelling* chosen = 0;
    for (uint32_t i = SlotOf(hash, m_spellingSlots); m_spellings[i].entry; i = (i + 1) & (m_spellingSlots - 1)) {
        const nArchiveSpelling& slot = m_spellings[i];
        if (slot.foldedHash != hash || slot.length != offset + length) continue;
        const char* text = SpelledText(slot);
        // In the folder chosen so far, and the same ignoring case.
        if (memcmp(text, parentText, parentLength) != 0 || (parent && text[parentLength] != '/')) continue;
        if (!EqualIgnoringCase(text + offset, component, length)) continue;
        if (memcmp(text + offset, component, length) == 0) return &slot;
        if (!chosen || memcmp(text + offset, SpelledText(*chosen) + offset, length) < 0) chosen = &slot;
    }
    return chosen;
}

nArchiveEntry* nArchiveIndex::FindAnyCase(const char* name) const
{
    if (nArchiveEntry* exact = Find(name))
        return exact;
    if (!name || !m_spellings)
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
