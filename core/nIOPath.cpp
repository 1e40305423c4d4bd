/*
 * Normalize rewrites a path in one pass, collecting its kept components and joining them again,
 * and the folding helpers give the matching, hashing, keying and ordering behind the letter-case
 * rule. Only ASCII A to Z fold, so UTF-8 bytes pass unchanged.
 */
#include "core/nIOPath.h"

#include <cstring>
#include <utility>
#include <vector>

std::string nIOPath::Normalize(const char* path)
{
    if (!path) return std::string();
    const bool disc = std::strncmp(path, "disc:", 5) == 0;
    const char* p = disc ? path + 5 : path;
    const bool absolute = *p == '/' || *p == '\\';
    // The parts kept, each a stretch of the path; ".." takes back the last one that is a folder.
    std::vector<std::pair<const char*, size_t>> parts;
    size_t climbs = 0;  // leading ".." parts, above the root
    while (*p) {
        while (*p == '/' || *p == '\\') ++p;
        const char* end = p;
        while (*end && *end != '/' && *end != '\\') ++end;
        const size_t length = size_t(end - p);
        const bool dot = length == 1 && p[0] == '.';
        const bool dotDot = length == 2 && p[0] == '.' && p[1] == '.';
        // Only parts beyond the kept leading ".." parts can be taken back: "a/../../c" pops "a",
        // then keeps the second ".." (climbs 1), giving "../c".
        if (dotDot && parts.size() > climbs) {
            parts.pop_back();
        } else if (dotDot && !absolute) {
            parts.push_back({p, length});
            ++climbs;
        } else if (length > 0 && !dot && !dotDot) {
            parts.push_back({p, length});
        }
        p = end;
    }
    std::string out = disc ? "disc:" : "";
    if (absolute) out += '/';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out.append(parts[i].first, parts[i].second);
    }
    // A path ending in a separator names a folder, which no file is.
    const char last = p > path ? p[-1] : 0;
    // parts.empty() keeps "/" from becoming "//".
    if (!parts.empty() && (last == '/' || last == '\\')) out += '/';
    return out;
}

bool nIOPath::ClimbsAboveRoot(const char* normalized)
{
    return normalized && normalized[0] == '.' && normalized[1] == '.' && (normalized[2] == 0 || normalized[2] == '/');
}

char nIOPath::FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

uint32_t nIOPath::FoldedHashStep(uint32_t hash, char c)
{
    // Bytes above 0x7F add as negative values through signed char, wrapped to 32 bits.
    return hash * 37u + uint32_t(int32_t(static_cast<signed char>(FoldCase(c))));
}

bool nIOPath::EqualIgnoringCase(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

std::string nIOPath::FoldedKey(const char* text, size_t length)
{
    std::string key(text, length);
    for (char& c : key) c = FoldCase(c);
    return key;
}

bool nIOPath::FoundBefore(const char* a, const char* b, size_t length)
{
    // memcmp compares unsigned bytes; as a and b differ only in case, an upper-case letter at the
    // first difference wins: "Orb" before "orb".
    return std::memcmp(a, b, length) < 0;
}
