#ifndef N_MLREADER_H
#define N_MLREADER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/nMetaTag.h"

class nMetaFile;
class nString;
class nVector;
class nVector2;

// The NML reader kit: what every reader and writer of an NML record does the same way. A
// record's children are one table, kept beside the class; its reader and its writer read
// like it, and each default is written once, in its row:
//
//     const nMLTagRule<nCamera> nCamera::kTags[] = {
//         {"Item", ReadItem, WriteItem},                  // a read and a write of its own
//         {"ZFar", nMLField<&nCamera::m_far>, 100000.0f}, // read as its type; written when not 100000
//         {"Orthographic", nMLPresence<&nCamera::m_orthographic>},
//         {"AspectRatioRefYAxis", nMLField<&nCamera::m_aspectReferenceY>, nMLAlways()},
//         {"FStop", ReadFStop},                           // read only
//     };
//
//     bool nCamera::Deserialize(nMetaFile* document, nMetaTag* tag)
//     {
//         if (!nMLCheckRoot(tag, "Camera", "camera")) return false;
//         nMLReadChildren(*this, document, tag, kTags, "Camera");
//         return true;
//     }
//
//     nMetaTag* nCamera::Serialize(nMetaFile* document)
//     {
//         return nMLWriteRecord(*this, document, "Camera", kTags, "[!] Could not serialize camera. Failed to create root tag.\n");
//     }
//
// (the table is a static member of the class, so its rows reach the class's own fields; the
// rows are written in table order).

// ---- Names and children

// Whether two texts of length bytes each are equal (both readable for length bytes): as memcmp,
// without a library call for names of up to 16 characters, which compare as two overlapping
// words of each text (the names a reader tests a tag against are short; the call was most of
// the test). nMLSameTextPlain is the plain form it is tested against.
inline bool nMLSameTextPlain(const char* a, const char* b, size_t length)
{
    return std::memcmp(a, b, length) == 0;
}

// Whether the first and the last sizeof(Word) bytes of a and b agree (length at least that).
template<class Word>
inline bool nMLSameEnds(const char* a, const char* b, size_t length)
{
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + length - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + length - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

inline bool nMLSameText(const char* a, const char* b, size_t length)
{
    if (length > 16) return nMLSameTextPlain(a, b, length);
    if (length >= 8) return nMLSameEnds<uint64_t>(a, b, length);
    if (length >= 4) return nMLSameEnds<uint32_t>(a, b, length);
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// As IsTagNamed(tag, name) below, for a name whose length is known (the rows of a reader's
// table count theirs once): most other names are told apart by their length alone.
inline bool IsTagNamed(const nMetaTag* tag, const char* name, size_t length)
{
    const nString& own = tag->GetName();
    if (!name) return own.IsEmpty();
    const char* text = own.GetCStr();
    return text && (size_t)own.GetLength() == length && nMLSameText(text, name, length);
}

// As tag->GetName() == name, without a library call: the length of a literal name is known
// where this is inlined.
inline bool IsTagNamed(const nMetaTag* tag, const char* name)
{
    return IsTagNamed(tag, name, name ? std::strlen(name) : 0);
}

// The length of a row's tag name, counted when its table is made (NULL: 0).
constexpr size_t nMLNameLength(const char* name)
{
    size_t length = 0;
    if (name)
        while (name[length]) ++length;
    return length;
}

// The first child of tag named name, or NULL; the same name test, without a path lookup.
inline nMetaTag* FirstChildNamed(nMetaTag* tag, const char* name)
{
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it))
        if (IsTagNamed(child, name)) return child;
    return 0;
}

// Appends child to parent: true when added. A child that is NULL (out of memory) is skipped,
// one the parent refuses is deleted; either way the written record just lacks it.
inline bool AppendTag(nMetaTag* parent, nMetaTag* child)
{
    if (child && parent->AddChild(child)) return true;
    delete child;
    return false;
}

// ---- The root check

// True when tag is named rootName (or one of rootNames). Otherwise logs
// "[!] Could not parse <what>. Root tag id is incorrect (<name found>).\n" (a NULL tag: an
// empty name) and gives false.
bool nMLCheckRoot(const nMetaTag* tag, std::initializer_list<const char*> rootNames, const char* what);
bool nMLRefuseRoot(const nMetaTag* tag, const char* what);  // the check's error line; false

// The one-name form, inline: readers of records met by the thousand (items, their nodes) check
// every one, and the length of a literal name is then counted where the call is compiled.
inline bool nMLCheckRoot(const nMetaTag* tag, const char* rootName, const char* what)
{
    return (tag && IsTagNamed(tag, rootName)) || nMLRefuseRoot(tag, what);
}

// The same error line for a root worded otherwise: "[!] " + errorStart + name found + ").\n".
void nMLLogWrongRoot(const nMetaTag* tag, const char* errorStart);

// ---- Typed reads: true when the tag's value could be read; out is left alone otherwise.

bool ReadTagInt(const nMetaTag* tag, int32_t& out);      // an integer
bool ReadTagFloat(const nMetaTag* tag, float& out);      // a float, or an integer converted
bool ReadTagBool(const nMetaTag* tag, bool& out);        // a bool, or a non-zero int or float
const char* ReadTagString(const nMetaTag* tag);          // the text of a string value, else NULL
bool ReadTagString(const nMetaTag* tag, nString& out);   // the text of a string value
bool ReadTagVector(const nMetaTag* tag, nVector& out);   // a vector or colour: three number children or more (x, y, z, then w when present)
bool ReadTagVector(const nMetaTag* tag, nVector2& out);  // two number children or more (x, y)

// ---- A record's values (nMLField, and the rows that read a value of their own)

// The warning of nMLReadValue below for a value that does not read as kept's kind; false.
bool nMLRefuseValue(const nMetaTag* tag, int32_t kept);
bool nMLRefuseValue(const nMetaTag* tag, float kept);
bool nMLRefuseValue(const nMetaTag* tag, bool kept);
bool nMLRefuseValue(const nMetaTag* tag, const nString& kept);
bool nMLRefuseValue(const nMetaTag* tag, const nVector& kept);
bool nMLRefuseValue(const nMetaTag* tag, const nVector2& kept);

// Reads the value of tag, a record's child, into out as the typed read of out's type above
// does: a whole number serves where a decimal is read (an author writes <Radius=2> for 2.0), a
// bool takes True, False or a number (non-zero is true). A value of another kind leaves out
// alone after one warning naming the tag's place, its name, the value as written, the kind read
// and what out keeps: "[*] In file 'level.nms', line 9: Radius "two" is not a number: 1.0
// kept.\n". Inline: records met by the thousand read their values here, and only a refusal
// costs a call.
inline bool nMLReadValue(const nMetaTag* tag, int32_t& out) { return ReadTagInt(tag, out) || nMLRefuseValue(tag, out); }
inline bool nMLReadValue(const nMetaTag* tag, float& out) { return ReadTagFloat(tag, out) || nMLRefuseValue(tag, out); }
inline bool nMLReadValue(const nMetaTag* tag, bool& out) { return ReadTagBool(tag, out) || nMLRefuseValue(tag, out); }
inline bool nMLReadValue(const nMetaTag* tag, nString& out) { return ReadTagString(tag, out) || nMLRefuseValue(tag, out); }
inline bool nMLReadValue(const nMetaTag* tag, nVector& out) { return ReadTagVector(tag, out) || nMLRefuseValue(tag, out); }
inline bool nMLReadValue(const nMetaTag* tag, nVector2& out) { return ReadTagVector(tag, out) || nMLRefuseValue(tag, out); }

// A flag whose every other value reads false: true for True or a non-zero number; a value of
// another kind is said by nMLReadValue ("False kept").
inline bool nMLReadTruth(const nMetaTag* tag)
{
    bool on = false;
    nMLReadValue(tag, on);
    return on;
}

// ---- Settings by path (configuration files such as "engine.cfg")

// The kinds a setting is read as: True or False only; a whole number; a number (a float, or an
// integer converted: an author writes 2 for 2.0); a bool or a number (non-zero is true), as
// the renderer reads the switches of its registry; a quoted text.
enum nMLSettingKind
{
    nMLSettingBool,
    nMLSettingInt,
    nMLSettingNumber,
    nMLSettingTruth,
    nMLSettingText,
};

bool nMLSettingReads(const nMetaTag* tag, nMLSettingKind kind);  // whether tag's value reads as kind

// The line for a setting whose value is not of its kind, naming the key, the value as written
// and the file: "[*] Width 2.5 in 'engine.cfg' is not a whole number: 800 kept.\n" (kept: what
// holds instead).
void nMLWarnSetting(const nMetaTag* tag, const char* key, const char* file, nMLSettingKind kind, const char* kept);

// The setting at key (a path without its ';': "Width", "Registry:ShadowMapping:Size") of
// document into out, read as out's type reads: a bool True or False, an int a whole number, a
// float a number, an nString a quoted text. True when read; a missing key gives false quietly;
// a value of another kind gives false after nMLWarnSetting naming the document's file and out's
// value as kept, and out keeps its value.
bool nMLReadSetting(nMetaFile& document, const char* key, bool& out);
bool nMLReadSetting(nMetaFile& document, const char* key, int32_t& out);
bool nMLReadSetting(nMetaFile& document, const char* key, float& out);
bool nMLReadSetting(nMetaFile& document, const char* key, nString& out);

// ---- Defaults and typed writes

// What a row writes and the default of its field: a number (of an int, float or bool field,
// and of each of x, y, z of a vector field), or a text. Without one, a field row only reads.
//     {"ZNear", nMLField<&C::m_near>, 0.1f}            // written when not 0.1; 0.1 is its default
//     {"Priority", nMLField<&C::m_priority>, nMLAlways()}  // always written, no default
//     {"SprayAngle", nMLField<&C::m_spray>, nMLAlways(kQuarterPi)}  // always written; default kQuarterPi
// nMLSetDefaults gives every field of a table that has a default that value (a reader that
// starts from its defaults calls it first).
struct nMLDefault
{
    enum Writing : uint8_t
    {
        kNotWritten,
        kWrittenWhenOther,  // when the field differs from the default
        kWrittenAlways,
    };

    constexpr nMLDefault() : number(0.0), text(0), writing(kNotWritten), hasValue(false) {}
    constexpr nMLDefault(int32_t value) : number(value), text(0), writing(kWrittenWhenOther), hasValue(true) {}
    constexpr nMLDefault(float value) : number(value), text(0), writing(kWrittenWhenOther), hasValue(true) {}
    constexpr nMLDefault(double value) : number(value), text(0), writing(kWrittenWhenOther), hasValue(true) {}
    constexpr nMLDefault(bool value) : number(value ? 1.0 : 0.0), text(0), writing(kWrittenWhenOther), hasValue(true) {}
    constexpr nMLDefault(const char* value) : number(0.0), text(value), writing(kWrittenWhenOther), hasValue(true) {}

    double number;
    const char* text;
    Writing writing;
    bool hasValue;
};

// Written whatever the field holds: without a default, or with one (nMLSetDefaults).
constexpr nMLDefault nMLAlways()
{
    nMLDefault always;
    always.writing = nMLDefault::kWrittenAlways;
    return always;
}

template<class V>
constexpr nMLDefault nMLAlways(V value)
{
    nMLDefault always(value);
    always.writing = nMLDefault::kWrittenAlways;
    return always;
}

// Whether a field's value differs from a default: numbers exactly; a vector when x, y or z is
// 1e-6 or more away (w is not written); a vector2 when x or y differs; a text when it differs
// ("" also stands for an unset text).
inline bool nMLDiffers(int32_t value, const nMLDefault& d) { return value != (int32_t)d.number; }
inline bool nMLDiffers(float value, const nMLDefault& d) { return value != (float)d.number; }
inline bool nMLDiffers(bool value, const nMLDefault& d) { return value != (d.number != 0.0); }
bool nMLDiffers(const nString& value, const nMLDefault& d);
bool nMLDiffers(const nVector& value, const nMLDefault& d);
bool nMLDiffers(const nVector2& value, const nMLDefault& d);

// Sets a field to a default (a vector: x, y and z, and w 1).
inline void nMLRestore(int32_t& field, const nMLDefault& d) { field = (int32_t)d.number; }
inline void nMLRestore(float& field, const nMLDefault& d) { field = (float)d.number; }
inline void nMLRestore(bool& field, const nMLDefault& d) { field = d.number != 0.0; }
void nMLRestore(nString& field, const nMLDefault& d);
void nMLRestore(nVector& field, const nMLDefault& d);
void nMLRestore(nVector2& field, const nMLDefault& d);

// A new tag named name holding value, as the readers read it back: a number, a text (unset:
// ""), a vector's x, y and z, a vector2's x and y. NULL when out of memory.
nMetaTag* nMLValueTag(const char* name, int32_t value);
nMetaTag* nMLValueTag(const char* name, float value);
nMetaTag* nMLValueTag(const char* name, bool value);
nMetaTag* nMLValueTag(const char* name, const char* value);
nMetaTag* nMLValueTag(const char* name, const nString& value);
nMetaTag* nMLValueTag(const char* name, const nVector& value);
nMetaTag* nMLValueTag(const char* name, const nVector2& value);

// What a row's write is handed: the document written, the tag the row's children go into,
// the row's tag name and its default.
struct nMLWrite
{
    nMetaFile* document;
    nMetaTag* parent;
    const char* tag;
    const nMLDefault& value;

    bool Add(nMetaTag* child) const { return AppendTag(parent, child); }  // a tag made by the row (NULL: none)
    bool Pure() const;                                                    // a tag named tag without a value
    template<class V>
    bool Value(const V& value) const
    {
        return Add(nMLValueTag(tag, value));
    }
};

// ---- Children by a table

// "[*] Unknown tag '<name>' in <record>.\n", record being the name the reader goes by, such as
// "Camera". A tag read from a file says where, after the prefix: "[*] In file 'level.nms',
// line 12: Unknown tag ...".
void nMLWarnUnknownTag(const nMetaTag* tag, const char* record);

// "[*] ", then "In file '<file>', line <n>: " when tag was read from a file: the start of a
// warning about tag, for the rest of the line to follow.
class nLog;
nLog& nMLWarningStart(const nMetaTag* tag);
// The same start after any prefix ("[!] "); tag may be NULL (then the prefix alone): the line of
// a loader that may name the tag asking for its file.
nLog& nMLLineStart(const char* prefix, const nMetaTag* tag);
// The same from a place kept apart from its tag: the prefix, then "In file '<file>', line <n>: "
// when file is not empty and line above 0.
nLog& nMLPlaceStart(const char* prefix, const char* file, int32_t line);

// One row of a record's table: the child tag's name, what reading it does to the record (NULL:
// a known tag that is skipped), what the row writes for the record (NULL: nothing) and the
// default of its field. Rows of fields (nMLField, nMLPresence, nMLFlag) bring their own read,
// write and restore. ReadFunction is the form of the read (nMLTagRule, nMLCheckedTagRule).
template<class T, class ReadFunction>
struct nMLRow
{
    typedef ReadFunction Read;
    typedef void (*Write)(const T& record, const nMLWrite& out);
    typedef void (*Restore)(T& record, const nMLDefault& value);

    constexpr nMLRow(const char* tag, Read read, Write write, Restore restore, const nMLDefault& value)
        : tag(tag), length(nMLNameLength(tag)), read(read), write(write), restore(restore), value(value)
    {
    }

    const char* tag;
    size_t length;  // of tag
    Read read;
    Write write;
    Restore restore;  // NULL: the row has no field to set to its default
    nMLDefault value;
};

// Rows whose reading cannot fail.
template<class T>
struct nMLTagRule : nMLRow<T, void (*)(T& record, nMetaFile* document, nMetaTag* child)>
{
    typedef nMLRow<T, void (*)(T& record, nMetaFile* document, nMetaTag* child)> Row;
    constexpr nMLTagRule(const char* tag, typename Row::Read read, typename Row::Write write = 0, nMLDefault value = nMLDefault())
        : Row(tag, read, write, 0, value)
    {
    }
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLTagRule(const char* tag, Field, nMLDefault value = Field::Default())
        : Row(tag, &Field::template Read<T>, value.writing == nMLDefault::kNotWritten ? 0 : &Field::template Write<T>,
              value.hasValue ? &Field::template Restore<T> : 0, value)
    {
    }
    // Read as the field row reads; a write of its own.
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLTagRule(const char* tag, Field, typename Row::Write write)
        : Row(tag, &Field::template Read<T>, write, 0, nMLDefault())
    {
    }
    // A read of its own; written and set to its default as the field row writes and sets it.
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLTagRule(const char* tag, typename Row::Read read, Field, nMLDefault value)
        : Row(tag, read, value.writing == nMLDefault::kNotWritten ? 0 : &Field::template Write<T>,
              value.hasValue ? &Field::template Restore<T> : 0, value)
    {
    }
};

// Rows whose reading can fail: the read gives false to end the reading of the record.
template<class T>
struct nMLCheckedTagRule : nMLRow<T, bool (*)(T& record, nMetaFile* document, nMetaTag* child)>
{
    typedef nMLRow<T, bool (*)(T& record, nMetaFile* document, nMetaTag* child)> Row;
    constexpr nMLCheckedTagRule(const char* tag, typename Row::Read read, typename Row::Write write = 0,
                                nMLDefault value = nMLDefault())
        : Row(tag, read, write, 0, value)
    {
    }
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLCheckedTagRule(const char* tag, Field, nMLDefault value = Field::Default())
        : Row(tag, &Field::template ReadChecked<T>, value.writing == nMLDefault::kNotWritten ? 0 : &Field::template Write<T>,
              value.hasValue ? &Field::template Restore<T> : 0, value)
    {
    }
    // Read as the field row reads; a write of its own.
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLCheckedTagRule(const char* tag, Field, typename Row::Write write)
        : Row(tag, &Field::template ReadChecked<T>, write, 0, nMLDefault())
    {
    }
    // A read of its own; written and set to its default as the field row writes and sets it.
    template<class Field, class = typename Field::IsFieldRow>
    constexpr nMLCheckedTagRule(const char* tag, typename Row::Read read, Field, nMLDefault value)
        : Row(tag, read, value.writing == nMLDefault::kNotWritten ? 0 : &Field::template Write<T>,
              value.hasValue ? &Field::template Restore<T> : 0, value)
    {
    }
};

template<class Member> struct nMLMemberOf;
template<class C, class V> struct nMLMemberOf<V C::*>
{
    typedef C Record;
    typedef V Value;
};

// A row reading the child's value into one field of the record, as the field's type reads
// (nMLReadValue: a value of another kind leaves the field alone, with a line), and writing it
// as nMLValueTag does, by its default:
//     {"ZFar", nMLField<&nCamera::m_far>, 100000.0f},
template<auto Field>
struct nMLFieldRow
{
    typedef void IsFieldRow;
    typedef typename nMLMemberOf<decltype(Field)>::Value Value;
    static constexpr nMLDefault Default() { return nMLDefault(); }

    template<class T>
    static void Read(T& record, nMetaFile*, nMetaTag* child)
    {
        nMLReadValue(child, record.*Field);
    }
    template<class T>
    static bool ReadChecked(T& record, nMetaFile* document, nMetaTag* child)
    {
        Read(record, document, child);
        return true;
    }
    template<class T>
    static void Write(const T& record, const nMLWrite& out)
    {
        const Value& value = record.*Field;
        if (out.value.writing == nMLDefault::kWrittenAlways || nMLDiffers(value, out.value)) out.Value(value);
    }
    template<class T>
    static void Restore(T& record, const nMLDefault& value)
    {
        nMLRestore(record.*Field, value);
    }
};

template<auto Field>
constexpr nMLFieldRow<Field> nMLField{};

// A row of a bool field told by the tag's presence: a tag (whatever its value) sets it, a set
// field is written as a tag without a value; its default is false.
//     {"Orthographic", nMLPresence<&nCamera::m_orthographic>},
template<auto Field>
struct nMLPresenceRow
{
    typedef void IsFieldRow;
    static constexpr nMLDefault Default() { return nMLDefault(false); }

    template<class T>
    static void Read(T& record, nMetaFile*, nMetaTag*)
    {
        record.*Field = true;
    }
    template<class T>
    static bool ReadChecked(T& record, nMetaFile* document, nMetaTag* child)
    {
        Read(record, document, child);
        return true;
    }
    template<class T>
    static void Write(const T& record, const nMLWrite& out)
    {
        if (record.*Field) out.Pure();
    }
    template<class T>
    static void Restore(T& record, const nMLDefault&)
    {
        record.*Field = false;
    }
};

template<auto Field>
constexpr nMLPresenceRow<Field> nMLPresence{};

// A row of one bit of a flag field told by the tag's presence: a tag sets the bit, a set bit
// is written as a tag without a value (clearing the field is its reader's).
//     {"Billboard", nMLFlag<&nMItem::m_flags, MItemFlagBillboard>},
template<auto Field, auto Bit>
struct nMLFlagRow
{
    typedef void IsFieldRow;
    static constexpr nMLDefault Default() { return nMLAlways(); }

    template<class T>
    static void Read(T& record, nMetaFile*, nMetaTag*)
    {
        record.*Field |= Bit;
    }
    template<class T>
    static bool ReadChecked(T& record, nMetaFile* document, nMetaTag* child)
    {
        Read(record, document, child);
        return true;
    }
    template<class T>
    static void Write(const T& record, const nMLWrite& out)
    {
        if (record.*Field & Bit) out.Pure();
    }
    template<class T>
    static void Restore(T&, const nMLDefault&)
    {
    }
};

template<auto Field, auto Bit>
constexpr nMLFlagRow<Field, Bit> nMLFlag{};

// The first row of rules naming tag, or NULL.
template<class Rule, size_t N>
const Rule* nMLFindRule(const Rule (&rules)[N], const nMetaTag* tag)
{
    for (const Rule& rule : rules)
        if (IsTagNamed(tag, rule.tag, rule.length)) return &rule;
    return 0;
}

// The rows of a long table by the length of their names, made once beside the table: Find
// compares a tag only with the rows of its name's length, in row order, and so finds the row
// nMLFindRule finds (a name test needs equal lengths; a NULL row name, which names the tags
// of empty names, counts as length 0). Names longer than kLongest share one group. For the
// records whose children run through most of a long table, such as "MItem":
//     static const nMLRuleIndex kRows(kTags);
//     nMLReadChildren(*this, document, tag, kRows, "MItem");
template<class Rule, size_t N>
class nMLRuleIndex
{
public:
    static_assert(N <= 64, "a row index holds tables of up to 64 rows");
    static const size_t kLongest = 31;

    explicit nMLRuleIndex(const Rule (&rules)[N]) : m_rules(rules), m_rows()
    {
        for (size_t i = 0; i < N; ++i) m_rows[Group(rules[i].length)] |= uint64_t(1) << i;
    }

    const Rule* Find(const nMetaTag* tag) const
    {
        for (uint64_t rows = m_rows[Group((size_t)tag->GetName().GetLength())]; rows; rows &= rows - 1) {
            const Rule& rule = m_rules[__builtin_ctzll(rows)];
            if (IsTagNamed(tag, rule.tag, rule.length)) return &rule;
        }
        return 0;
    }

private:
    static size_t Group(size_t length) { return length < kLongest ? length : kLongest; }

    const Rule (&m_rules)[N];
    uint64_t m_rows[kLongest + 1];  // bit i: row i has a name of that length
};

template<class Rule, size_t N>
const Rule* nMLFindRule(const nMLRuleIndex<Rule, N>& rules, const nMetaTag* tag)
{
    return rules.Find(tag);
}

// Reads each child of parent, in order, by the first row naming it; a child no row names
// warns nMLWarnUnknownTag(child, recordName), or is passed over silently when recordName is
// NULL. Gives how many children were unknown. Rules: the table, or its nMLRuleIndex.
template<class T, class Rules>
int32_t nMLReadChildren(T& record, nMetaFile* document, nMetaTag* parent, const Rules& rules, const char* recordName)
{
    int32_t unknown = 0;
    nMetaTagIterator it;
    while (nMetaTag* child = parent->NextChild(it)) {
        if (const nMLTagRule<T>* rule = nMLFindRule(rules, child)) {
            if (rule->read) rule->read(record, document, child);
        } else {
            if (recordName) nMLWarnUnknownTag(child, recordName);
            ++unknown;
        }
    }
    return unknown;
}

// As nMLReadChildren with rows that can fail: false as soon as a row's read gives false, and
// the children after that one are neither read nor warned about.
template<class T, size_t N>
bool nMLReadChildrenChecked(T& record, nMetaFile* document, nMetaTag* parent, const nMLCheckedTagRule<T> (&rules)[N],
                            const char* recordName)
{
    nMetaTagIterator it;
    while (nMetaTag* child = parent->NextChild(it)) {
        if (const nMLCheckedTagRule<T>* rule = nMLFindRule(rules, child)) {
            if (rule->read && !rule->read(record, document, child)) return false;
        } else {
            nMLWarnUnknownTag(child, recordName);
        }
    }
    return true;
}

// ---- Writing by the table

// Writes the rows of rules for record into parent, in table order (rows without a write are
// passed over).
template<class T, class Rule, size_t N>
void nMLWriteChildren(const T& record, nMetaFile* document, nMetaTag* parent, const Rule (&rules)[N])
{
    for (const Rule& rule : rules)
        if (rule.write) rule.write(record, nMLWrite{document, parent, rule.tag, rule.value});
}

// A new tag named name holding what the rows of rules write for record; NULL when it cannot be
// made, after logging error (a whole line, prefix included; NULL: nothing is logged).
nMetaTag* nMLNewRecordTag(const char* name, const char* error);

template<class T, class Rule, size_t N>
nMetaTag* nMLWriteRecord(const T& record, nMetaFile* document, const char* name, const Rule (&rules)[N], const char* error)
{
    nMetaTag* root = nMLNewRecordTag(name, error);
    if (root) nMLWriteChildren(record, document, root, rules);
    return root;
}

// Gives each field of rules that has a default that value.
template<class T, class Rule, size_t N>
void nMLSetDefaults(T& record, const Rule (&rules)[N])
{
    for (const Rule& rule : rules)
        if (rule.restore) rule.restore(record, rule.value);
}

#endif
