#include "core/nMLWriter.h"

#include "core/nIOFile.h"
#include "core/nIOReplacingFile.h"
#include "core/nLog.h"
#include "core/nMLParser.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Binary encoders
// ---------------------------------------------------------------------------------------------

namespace {

// Appends characters while there is room; counts them all, so a dry run (out NULL) gives the size.
struct CharSink
{
    char* out;
    int out_size;
    int count = 0;

    void Put(char c)
    {
        if (!out)
            ++count;
        else if (count < out_size)
            out[count++] = c;
    }
};

}  // namespace

int UUEncode(const uint8_t* data, int length, char* out, int out_size)
{
    if (!data || length <= 0)
        return 0;
    CharSink sink{out, out ? out_size : 0};
    const int groups_per_line = 15;
    int total_groups = (length + 2) / 3;
    for (int group = 0; group < total_groups; group += groups_per_line) {
        int line_groups = total_groups - group < groups_per_line ? total_groups - group : groups_per_line;
        sink.Put(static_cast<char>(32 + 3 * line_groups));
        for (int g = group; g < group + line_groups; ++g) {
            int at = g * 3;
            uint8_t b0 = data[at];
            uint8_t b1 = at + 1 < length ? data[at + 1] : 0;
            uint8_t b2 = at + 2 < length ? data[at + 2] : 0;
            sink.Put(static_cast<char>(32 + (b0 >> 2)));
            sink.Put(static_cast<char>(32 + (((b0 << 4) & 0x3F) | (b1 >> 4))));
            sink.Put(static_cast<char>(32 + (((b1 << 2) & 0x3F) | (b2 >> 6))));
            sink.Put(static_cast<char>(32 + (b2 & 0x3F)));
        }
        sink.Put('\n');
    }
    return sink.count;
}

int YEncode(const uint8_t* data, int length, char* out, int out_size, int line_length)
{
    if (line_length <= 0) {
        *g_log << "[!] invalid line-feed size for yEncoding.\n";
        return 0;
    }
    if (!data || length <= 0)
        return 0;
    CharSink sink{out, out ? out_size : 0};
    int room = line_length;
    for (int i = 0; i < length; ++i) {
        if (room <= 0) {
            sink.Put('\n');
            room = line_length;
        }
        uint8_t v = static_cast<uint8_t>(data[i] + 42);
        if (v == 0 || v == '\n' || v == '\r' || v == '=') {
            sink.Put('=');
            sink.Put(static_cast<char>(static_cast<uint8_t>(v + 64)));
            room -= 2;
        } else {
            sink.Put(static_cast<char>(v));
            room -= 1;
        }
    }
    return sink.count;
}

// ---------------------------------------------------------------------------------------------
// Document writer
// ---------------------------------------------------------------------------------------------

namespace {

bool IsNameStop(char c) { return ScanIdentifierEnd(&c, &c + 1, false) == &c; }

// The parser reads a name up to the first character that ends an identifier.
bool NameReadsBack(const nString& name)
{
    for (const char* p = name.GetCStr(); p && *p; ++p) {
        if (IsNameStop(*p))
            return false;
    }
    return true;
}

// The parser takes a string up to the first '"' that no backslash steps over, and keeps every
// character literally: so a '"' must follow a backslash, and a final backslash would swallow the
// closing quote.
bool StringReadsBack(const char* text)
{
    for (const char* p = text; p && *p; ++p) {
        if (*p == '"')
            return false;
        if (*p == '\\') {
            if (!p[1])
                return false;
            ++p;
        }
    }
    return true;
}

// True when the parser reads text as a float of exactly value's bits.
bool FloatReadsBack(const char* text, float value)
{
    const char* end = text + strlen(text);
    for (const char* p = text; p < end; ++p) {
        bool sign_allowed = p == text || p[-1] == 'e';
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || (*p == '-' && sign_allowed)))
            return false;
    }
    if (!ScanIsFloatLiteral(text, end))
        return false;
    float read = nStringToFloat(text, end, true);
    return memcmp(&read, &value, sizeof(float)) == 0;
}

// "%.{digits}e" without the exponent's '+' and leading zeros: 1e-07 becomes 1.0e-7.
void FormatExponent(char* out, size_t size, float value, int digits)
{
    char raw[64];
    snprintf(raw, sizeof(raw), "%#.*e", digits, static_cast<double>(value));
    char* e = strchr(raw, 'e');
    if (!e) {
        snprintf(out, size, "%s", raw);
        return;
    }
    *e = '\0';
    // Drop the mantissa's trailing zeros but keep one digit after the point.
    size_t length = strlen(raw);
    while (length > 2 && raw[length - 1] == '0' && raw[length - 2] != '.')
        raw[--length] = '\0';
    if (raw[length - 1] == '.')
        raw[length++] = '0', raw[length] = '\0';
    const char* exponent = e + 1;
    bool negative = *exponent == '-';
    if (*exponent == '-' || *exponent == '+')
        ++exponent;
    while (exponent[0] == '0' && exponent[1])
        ++exponent;
    snprintf(out, size, "%se%s%s", raw, negative ? "-" : "", exponent);
}

void AppendFloat(std::string& out, float value, const nMetaTag* tag)
{
    char text[64];
    if (std::isnan(value)) {
        *g_log << "[*] Tag '" << tag->GetName().GetCStr() << "' holds a float that is not a number; written as 0.0.\n";
        out += "0.000000";
        return;
    }
    if (std::isinf(value)) {
        // Beyond the float range: the reader gives infinity back.
        out += value > 0.0f ? "1.0e39" : "-1.0e39";
        return;
    }
    snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    if (!FloatReadsBack(text, value)) {
        // "%f" flattens small values and rounds others; the shortest exponent form that reads
        // back exactly replaces it (nine significant digits always identify a float).
        char shortest[64];
        bool found = false;
        for (int digits = 0; digits <= 16 && !found; ++digits) {
            FormatExponent(shortest, sizeof(shortest), value, digits);
            found = FloatReadsBack(shortest, value);
        }
        if (!found)
            FormatExponent(shortest, sizeof(shortest), value, 8);
        memcpy(text, shortest, sizeof(text));
    }
    out += text;
}

bool AppendBinary(std::string& out, const nMetaFile* document, const nMetaTag* tag)
{
    const nVariant& value = tag->GetValue();
    const uint8_t* data = value.GetBinaryData();
    int32_t length = value.GetBinaryLength();
    int32_t encoding = document->GetBinaryEncoding();
    int32_t size = 0;
    bool sized = (encoding == 1 || encoding == 0) && length <= kMaxBinaryLength;
    if (sized)
        size = encoding == 1 ? YEncode(data, length, nullptr, 0, kYEncLineLength) : UUEncode(data, length, nullptr, 0);
    char* encoded = sized ? new (std::nothrow) char[static_cast<size_t>(size)] : nullptr;
    if (!encoded) {
        *g_log << "[!] Tag '" << tag->GetName().GetCStr() << "' failed to allocate internal binary buffer.\n";
        return false;
    }
    int32_t produced = encoding == 1 ? YEncode(data, length, encoded, size, kYEncLineLength)
                                     : UUEncode(data, length, encoded, size);
    if (produced != size)
        *g_log << "[*] Internal ASCII encoding inconsistency detected while processing tag '"
               << tag->GetName().GetCStr() << "'.\n";
    char header[64];
    snprintf(header, sizeof(header), "=%d:%d%s\n", static_cast<int>(produced), static_cast<int>(length),
             encoding == 1 ? "@" : "");
    out += header;
    out.append(encoded, static_cast<size_t>(produced));
    delete[] encoded;
    return true;
}

bool AppendValue(std::string& out, const nMetaFile* document, const nMetaTag* tag)
{
    const nVariant& value = tag->GetValue();
    switch (value.GetType()) {
        case TagType_Real: {
            float real = 0.0f;
            value.GetFloat(&real);
            AppendFloat(out, real, tag);
            return true;
        }
        case TagType_Bool: {
            bool flag = false;
            value.GetBool(&flag);
            out += flag ? "True" : "False";
            return true;
        }
        case TagType_Integer: {
            int32_t integer = 0;
            value.GetInt(&integer);
            char text[16];
            snprintf(text, sizeof(text), "%d", static_cast<int>(integer));
            out += text;
            return true;
        }
        case TagType_String: {
            const char* text = value.GetText().GetCStr();
            if (!StringReadsBack(text)) {
                *g_log << "[!] Tag '" << tag->GetName().GetCStr()
                       << "' holds a string that NML cannot hold (a '\"' without a '\\' before it, or a final '\\').\n";
                return false;
            }
            out += '"';
            if (text)
                out += text;
            out += '"';
            return true;
        }
        case TagType_Binary:
            return AppendBinary(out, document, tag);
        default:
            *g_log << "[!] No method to output tag '" << tag->GetName().GetCStr() << "' type.\n";
            return false;
    }
}

// The tag's opening: its depth in TABs, '<' and its name. False (logged) when the parser would
// not read the name back.
bool AppendOpening(std::string& out, const nMetaTag* tag, int32_t depth)
{
    if (!NameReadsBack(tag->GetName())) {
        *g_log << "[!] Tag name '" << tag->GetName().GetCStr() << "' cannot be written to NML.\n";
        return false;
    }
    out.append(static_cast<size_t>(depth), '\t');
    out += '<';
    if (tag->GetName().GetCStr())
        out += tag->GetName().GetCStr();
    return true;
}

// An empty binary value writes nothing: the tag reads back as a pure tag.
bool HoldsWrittenValue(const nMetaTag* tag)
{
    return tag->GetType() != TagType_None && !(tag->GetType() == TagType_Binary && tag->GetValue().GetBinaryLength() <= 0);
}

// The tag's closing, once its children are written: their indentation, its value, '>'.
bool AppendClosing(std::string& out, const nMetaFile* document, const nMetaTag* tag, int32_t depth)
{
    if (tag->GetChildCount() > 0)
        out.append(static_cast<size_t>(depth), '\t');
    if (HoldsWrittenValue(tag) && !AppendValue(out, document, tag))
        return false;
    out += ">\n";
    return true;
}

// One tag and its subtree, at depth TABs. A tag holding both children and a value (which the
// parser accepts as children followed by the value) is written with both. The walk keeps the tags
// it is inside in a list of its own; a tag deeper than the parser reads (kMLMaxTagDepth levels
// from the document's roots) fails the whole write with one line before its text is built.
bool AppendTag(std::string& out, const nMetaFile* document, const nMetaTag* tag, int32_t depth)
{
    if (!tag)
        return false;
    struct Open
    {
        const nMetaTag* tag;
        const nLinkedListEntry* next;  // the child to write next
    };
    std::vector<Open> inside;
    for (;;) {
        if (tag) {
            const int32_t at = depth + static_cast<int32_t>(inside.size());
            if (at >= kMLMaxTagDepth) {
                *g_log << "[!] Tag '" << tag->GetName().GetCStr() << "' is nested deeper than " << kMLMaxTagDepth
                       << " levels, which NML cannot read back.\n";
                return false;
            }
            if (!AppendOpening(out, tag, at))
                return false;
            const bool children = tag->GetChildCount() > 0;
            if (!children && !HoldsWrittenValue(tag)) {
                out += ">\n";
                tag = 0;
            } else {
                out += '=';
                if (children)
                    out += '\n';
                inside.push_back(Open{tag, tag->Children()->GetHead()});
                tag = 0;
            }
        }
        if (inside.empty())
            return true;
        Open& top = inside.back();
        if (top.next) {
            tag = static_cast<const nMetaTag*>(top.next);
            top.next = top.next->GetNext();
            continue;
        }
        if (!AppendClosing(out, document, top.tag, depth + static_cast<int32_t>(inside.size()) - 1))
            return false;
        inside.pop_back();
    }
}

}  // namespace

bool nMetaFile::WriteTag(nIOFile* stream, const nMetaTag* tag, int32_t depth)
{
    std::string text;
    if (!AppendTag(text, this, tag, depth))
        return false;
    if (!stream || stream->Write(text.data(), static_cast<int32_t>(text.size())) != static_cast<int32_t>(text.size())) {
        *g_log << "[!] Failed to write tag '" << tag->GetName().GetCStr() << "'.\n";
        return false;
    }
    return true;
}

bool nMetaFile::Save(const char* path)
{
    if (!path)
        return false;
    // The whole text is built first: a tag that cannot be written leaves the file untouched, and
    // the file system gets one write (the archive file system accepts no more per handle).
    std::string text = "<NML=1.0>\n";
    for (const nLinkedListEntry* e = m_roots.GetHead(); e; e = e->GetNext()) {
        if (!AppendTag(text, this, static_cast<const nMetaTag*>(e), 0))
            return false;
    }
    if (text.size() > 0x7fffffffu) {
        *g_log << "[!] Failed to write ML output '" << path << "'.\n";
        return false;
    }
    nIOReplacingFile file;
    if (file.Open(path) && file.Write(text.data(), static_cast<int32_t>(text.size())) && file.Commit())
        return true;
    switch (file.GetFailure()) {
        case nIOReplacingFile::FailureOpen: *g_log << "[!] Failed to open ML output '" << path << "'.\n"; break;
        case nIOReplacingFile::FailureReplace: *g_log << "[!] Failed to replace ML output '" << path << "'.\n"; break;
        default: *g_log << "[!] Failed to write ML output '" << path << "'.\n"; break;
    }
    return false;
}
