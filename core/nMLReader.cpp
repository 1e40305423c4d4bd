/*
 * Implements the out-of-line parts of the NML reader kit: root checks, warning line starts, typed
 * reads of tag values, reads of settings by path, refusals of record values, default tests and
 * restores, and the tags a write makes. Every warning goes to g_log and starts with nMLPlaceStart,
 * reached through nMLLineStart or nMLWarningStart, so a tag read from a file is named by its file
 * and line. Typed reads leave their output alone on failure, so a failed read can be followed by
 * nMLRefuseValue or nMLWarnSetting, which report what the output still holds as kept. Settings are
 * type-checked by nMLSettingReads before any read, so a wrong kind is always warned about and
 * never converted.
 */
#include "core/nMLReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nString.h"
#include "core/nVector.h"

// A NULL tag skips the name test and is refused. An empty rootNames list also refuses every tag.
bool nMLCheckRoot(const nMetaTag* tag, std::initializer_list<const char*> rootNames, const char* what)
{
    if (tag)
        for (const char* name : rootNames)
            if (IsTagNamed(tag, name)) return true;
    // The refusal logs and returns false, so a reader can return this result directly.
    return nMLRefuseRoot(tag, what);
}

bool nMLRefuseRoot(const nMetaTag* tag, const char* what)
{
    *g_log << "[!] Could not parse " << what << ". Root tag id is incorrect ("
           << (tag ? tag->GetName().GetCStr() : "") << ").\n";
    // Returning false lets the inline one-name form write "name matches || nMLRefuseRoot" and
    // still give false.
    return false;
}

void nMLLogWrongRoot(const nMetaTag* tag, const char* errorStart)
{
    *g_log << "[!] " << errorStart << (tag ? tag->GetName().GetCStr() : "") << ").\n";
}

nLog& nMLWarningStart(const nMetaTag* tag)
{
    return nMLLineStart("[*] ", tag);
}

nLog& nMLLineStart(const char* prefix, const nMetaTag* tag)
{
    const char* file = "";
    int32_t line = 0;
    // If GetPlace fails it may have changed file, so file is reset to "". That empty file makes
    // nMLPlaceStart leave the place out, whatever line holds.
    if (!tag || !tag->GetPlace(&file, &line)) file = "";
    return nMLPlaceStart(prefix, file, line);
}

nLog& nMLPlaceStart(const char* prefix, const char* file, int32_t line)
{
    *g_log << prefix;
    if (file && *file && line > 0)
        *g_log << "In file '" << file << "', line " << line << ": ";
    return *g_log;
}

void nMLWarnUnknownTag(const nMetaTag* tag, const char* record)
{
    // tag is dereferenced here, so it must not be NULL.
    nMLWarningStart(tag) << "Unknown tag '" << tag->GetName().GetCStr() << "' in <" << record << ">.\n";
}

bool ReadTagInt(const nMetaTag* tag, int32_t& out)
{
    return tag->GetValue().GetInt(&out);
}

bool ReadTagFloat(const nMetaTag* tag, float& out)
{
    const nVariant& value = tag->GetValue();
    // The float form is tried first. An integer is read into a local, so out stays untouched when
    // neither read succeeds. For example, <Radius=2> gives 2.0f.
    if (value.GetFloat(&out)) return true;
    int32_t i = 0;
    if (!value.GetInt(&i)) return false;
    out = (float)i;
    return true;
}

bool ReadTagBool(const nMetaTag* tag, bool& out)
{
    return tag->GetValue().GetBool(&out);
}

const char* ReadTagString(const nMetaTag* tag)
{
    const char* text = 0;
    // Gives NULL for any value that is not a string. The two-argument form relies on this to leave
    // out alone.
    return tag->GetValue().GetString(&text) ? text : 0;
}

bool ReadTagString(const nMetaTag* tag, nString& out)
{
    const char* text = ReadTagString(tag);
    if (!text) return false;
    out.Set(text);
    return true;
}

namespace {

// The numbers of tag's first max children into values: how many were read before the children
// ran out, or -1 when one of them is not a number.
int ReadNumberChildren(const nMetaTag* tag, float* values, int max)
{
    // NextChild is not const; the walk's state lives in the iterator, not in the tag.
    nMetaTag* parent = const_cast<nMetaTag*>(tag);  // the walk does not change it
    nMetaTagIterator it;
    int count = 0;
    // Children past max are ignored. count is increased before the read's result is checked, but a
    // failed read returns -1 anyway.
    for (nMetaTag* child = parent->NextChild(it); child && count < max; child = parent->NextChild(it))
        if (!ReadTagFloat(child, values[count++])) return -1;
    return count;
}

}

bool ReadTagVector(const nMetaTag* tag, nVector& out)
{
    float values[4];
    const int count = ReadNumberChildren(tag, values, 4);
    // Returns false on -1 or on fewer than three numbers, before out is written. With exactly
    // three numbers, w keeps its old value.
    if (count < 3) return false;
    out.x = values[0];
    out.y = values[1];
    out.z = values[2];
    if (count > 3) out.w = values[3];
    return true;
}

bool ReadTagVector(const nMetaTag* tag, nVector2& out)
{
    float values[2];
    if (ReadNumberChildren(tag, values, 2) < 2) return false;
    out.x = values[0];
    out.y = values[1];
    return true;
}

// ---- Settings by path

namespace {

const char* SettingKindText(nMLSettingKind kind)
{
    switch (kind) {
        case nMLSettingBool: return "True or False";
        case nMLSettingInt: return "a whole number";
        case nMLSettingNumber: return "a number";
        case nMLSettingText: return "a quoted text";
        // Truth has no text of its own and shares the fallback below.
        case nMLSettingTruth: break;
    }
    return "True, False or a number";
}

// A float as a file writes it: 2.5, 2.0 (never 2, which would read as a whole number).
std::string FloatText(float real)
{
    char text[64];
    snprintf(text, sizeof text, "%g", (double)real);
    // "%g" prints 2.0 as "2", so ".0" is added to give "2.0". "2.5" and "1e+20" already contain
    // '.' or 'e' and are kept as they are. Infinities and NaN are left as printed.
    if (std::isfinite(real) && !std::strpbrk(text, ".e")) std::strcat(text, ".0");
    return text;
}

// A value as its file wrote it: 2, 2.5, 2.0, True, "two"; a tag without one as "with no value".
std::string ValueText(const nVariant& value)
{
    char text[64];
    // Each case reads the value with the getter that matches its type, so the getter's result is
    // not checked.
    switch (value.GetType()) {
        case TagType_Real: {
            float real = 0.0f;
            value.GetFloat(&real);
            return FloatText(real);
        }
        case TagType_Integer: {
            int32_t whole = 0;
            value.GetInt(&whole);
            snprintf(text, sizeof text, "%d", (int)whole);
            return text;
        }
        case TagType_Bool: {
            bool flag = false;
            value.GetBool(&flag);
            return flag ? "True" : "False";
        }
        case TagType_String: {
            const char* chars = value.GetText().GetCStr();
            return std::string("\"") + (chars ? chars : "") + "\"";
        }
        case TagType_None: return "with no value";
        default: return "of binary data";
    }
}

// What a refused value of a record is said to be, before " is not ": its tag's name and the
// value as written, or the name alone when the tag holds children.
void RefusedValue(nLog& log, const nMetaTag* tag)
{
    log << tag->GetName().GetCStr();
    nMetaTagIterator it;
    // A tag with children, such as a vector, is named without a value. For example: "Position is
    // not three numbers…".
    if (!const_cast<nMetaTag*>(tag)->NextChild(it)) log << " " << ValueText(tag->GetValue()).c_str();
}

bool RefuseValue(const nMetaTag* tag, const char* kind, const std::string& kept)
{
    nLog& log = nMLWarningStart(tag);
    RefusedValue(log, tag);
    log << " is not " << kind << ": " << kept.c_str() << " kept.\n";
    return false;
}

nMetaTag* SettingTag(nMetaFile& document, const char* key)
{
    std::string path(key);
    // The path needs a trailing ';'. For example, "Width" becomes "Width;".
    path += ';';
    return document.FindPath(path.c_str(), false);
}

const char* FileText(const nMetaFile& document)
{
    return document.GetFileName().IsEmpty() ? "" : document.GetFileName().GetCStr();
}

}

bool nMLSettingReads(const nMetaTag* tag, nMLSettingKind kind)
{
    const int32_t type = tag->GetValue().GetType();
    switch (kind) {
        // The kinds are strict: an integer 1 is refused where Bool is asked. Number accepts a Real
        // or an Integer.
        case nMLSettingBool: return type == TagType_Bool;
        case nMLSettingInt: return type == TagType_Integer;
        case nMLSettingNumber: return type == TagType_Real || type == TagType_Integer;
        case nMLSettingText: return type == TagType_String;
        case nMLSettingTruth: break;
    }
    // nMLSettingTruth accepts a Bool, Real or Integer value.
    return type == TagType_Bool || type == TagType_Real || type == TagType_Integer;
}

void nMLWarnSetting(const nMetaTag* tag, const char* key, const char* file, nMLSettingKind kind, const char* kept)
{
    *g_log << "[*] " << key << " " << ValueText(tag->GetValue()).c_str() << " in '" << (file ? file : "") << "' is not "
           << SettingKindText(kind) << ": " << kept << " kept.\n";
}

bool nMLReadSetting(nMetaFile& document, const char* key, bool& out)
{
    const nMetaTag* tag = SettingTag(document, key);
    if (!tag) return false;
    // The read follows a type match, so the read's result is what gets returned.
    if (nMLSettingReads(tag, nMLSettingBool)) return ReadTagBool(tag, out);
    // The warning reports out's current value as kept, and out is left unchanged.
    nMLWarnSetting(tag, key, FileText(document), nMLSettingBool, out ? "True" : "False");
    return false;
}

bool nMLReadSetting(nMetaFile& document, const char* key, int32_t& out)
{
    const nMetaTag* tag = SettingTag(document, key);
    if (!tag) return false;
    if (nMLSettingReads(tag, nMLSettingInt)) return ReadTagInt(tag, out);
    // Sixteen bytes hold any int32_t printed with "%d".
    char kept[16];
    snprintf(kept, sizeof kept, "%d", (int)out);
    nMLWarnSetting(tag, key, FileText(document), nMLSettingInt, kept);
    return false;
}

bool nMLReadSetting(nMetaFile& document, const char* key, float& out)
{
    const nMetaTag* tag = SettingTag(document, key);
    if (!tag) return false;
    if (nMLSettingReads(tag, nMLSettingNumber)) return ReadTagFloat(tag, out);
    nMLWarnSetting(tag, key, FileText(document), nMLSettingNumber, FloatText(out).c_str());
    return false;
}

bool nMLReadSetting(nMetaFile& document, const char* key, nString& out)
{
    const nMetaTag* tag = SettingTag(document, key);
    if (!tag) return false;
    if (nMLSettingReads(tag, nMLSettingText)) return ReadTagString(tag, out);
    // The current text is quoted, the same way ValueText writes a string.
    const std::string kept = std::string("\"") + out.GetCStr() + "\"";
    nMLWarnSetting(tag, key, FileText(document), nMLSettingText, kept.c_str());
    return false;
}

// ---- A record's values

bool nMLRefuseValue(const nMetaTag* tag, int32_t kept)
{
    return RefuseValue(tag, SettingKindText(nMLSettingInt), std::to_string(kept));
}

bool nMLRefuseValue(const nMetaTag* tag, float kept)
{
    return RefuseValue(tag, SettingKindText(nMLSettingNumber), FloatText(kept));
}

bool nMLRefuseValue(const nMetaTag* tag, bool kept)
{
    // The kind text is Truth's ("True, False or a number"), because ReadTagBool is described as
    // also taking numbers.
    return RefuseValue(tag, SettingKindText(nMLSettingTruth), kept ? "True" : "False");
}

bool nMLRefuseValue(const nMetaTag* tag, const nString& kept)
{
    return RefuseValue(tag, SettingKindText(nMLSettingText), std::string("\"") + (kept.GetCStr() ? kept.GetCStr() : "") + "\"");
}

bool nMLRefuseValue(const nMetaTag* tag, const nVector& kept)
{
    // Only x, y and z are listed; w is never written.
    return RefuseValue(tag, "three numbers (X, Y, Z)", FloatText(kept.x) + ", " + FloatText(kept.y) + ", " + FloatText(kept.z));
}

bool nMLRefuseValue(const nMetaTag* tag, const nVector2& kept)
{
    return RefuseValue(tag, "two numbers (X, Y)", FloatText(kept.x) + ", " + FloatText(kept.y));
}

// ---- Defaults and typed writes

namespace {

const float kVectorEpsilon = 1e-6f;

bool Apart(float value, double reference)
{
    // The negated less-than makes NaN count as apart, since every comparison with NaN is false.
    // For example, 0.1f against a default of 0.1 is not apart.
    return !(std::fabs(value - (float)reference) < kVectorEpsilon);
}

}

bool nMLDiffers(const nString& value, const nMLDefault& d)
{
    const char* text = d.text ? d.text : "";
    // An empty value equals a NULL or "" default. Against a default of "Main", an empty value
    // differs.
    if (value.IsEmpty()) return *text != 0;
    return !(value == text);
}

bool nMLDiffers(const nVector& value, const nMLDefault& d)
{
    // x, y and z are each compared with the one number default; w is ignored.
    return Apart(value.x, d.number) || Apart(value.y, d.number) || Apart(value.z, d.number);
}

bool nMLDiffers(const nVector2& value, const nMLDefault& d)
{
    // Unlike nVector, an nVector2 is compared exactly, with no tolerance.
    return value.x != (float)d.number || value.y != (float)d.number;
}

void nMLRestore(nString& field, const nMLDefault& d)
{
    field.Set(d.text ? d.text : "");
}

void nMLRestore(nVector& field, const nMLDefault& d)
{
    const float n = (float)d.number;
    // w is always set to 1, whatever the default.
    field = nVector(n, n, n, 1.0f);
}

void nMLRestore(nVector2& field, const nMLDefault& d)
{
    field.x = field.y = (float)d.number;
}

nMetaTag* nMLValueTag(const char* name, int32_t value)
{
    // nothrow new gives NULL on failure; AppendTag then skips the child.
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, float value)
{
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, bool value)
{
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, const char* value)
{
    return new (std::nothrow) nMetaTag(name, value ? value : "");
}

nMetaTag* nMLValueTag(const char* name, const nString& value)
{
    return nMLValueTag(name, value.GetCStr());
}

nMetaTag* nMLValueTag(const char* name, const nVector& value)
{
    return value.ToMetaTag(name, false);
}

nMetaTag* nMLValueTag(const char* name, const nVector2& value)
{
    return value.ToMetaTag(name);
}

bool nMLWrite::Pure() const
{
    // The tag carries only the row's name. A NULL from a failed allocation goes through Add, which
    // skips it.
    return Add(new (std::nothrow) nMetaTag(tag));
}

nMetaTag* nMLNewRecordTag(const char* name, const char* error)
{
    nMetaTag* root = new (std::nothrow) nMetaTag(name);
    // Logs only when the allocation failed and an error line was given.
    if (!root && error) *g_log << error;
    return root;
}
