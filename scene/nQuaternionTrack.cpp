/*
 * Keeps a list of heap-allocated rotation keys, owned by the track and kept in the order they were
 * added, and evaluates them by spherical interpolation. Evaluate first clamps the requested range
 * to the key times. It then maps a time outside that range according to the loop mode, returns an
 * end key directly, or else finds the segment with nFindKeySegment, which is handed
 * m_cachedSegment. Deserialize and Serialize move the keys through "QChannel" tags, using 20-byte
 * little-endian binary records or "time:x,y,z,w" texts. A read clears the track only after the
 * root tag passes its check.
 */
#include "scene/nQuaternionTrack.h"

#include <cmath>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "scene/nCurve.h"
#include "scene/nKeySearch.h"
#include "scene/nLittleEndian.h"

namespace {

const uint32_t kInitialTrackCapacity = 4;  // most tracks have a few keys; longer ones grow by doubling
// One record is five 4-byte floats: time at offset 0, then x, y, z and w at offsets 4, 8, 12 and
// 16.
const int32_t kRecordSize = 20;

// "time:x,y,z,w" into five floats; false when a part is missing.
bool ParseKeyText(const char* text, float out[5])
{
    const char* p = text;
    const char* q = p;
    while (*q && *q != ':') ++q;
    if (!*q) return false;
    out[0] = nStringToFloat(p, q, false);
    p = q + 1;
    for (int i = 1; i < 5; ++i) {
        q = p;
        while (*q && *q != ',') ++q;
        // The first three components must end at a comma, but w may end the string. For example,
        // "1:0,0,0,1" parses, while "1:0,0,0" fails here at i = 3.
        if (i < 4 && !*q) return false;
        out[i] = nStringToFloat(p, q, false);
        // After the last field p stays on the terminator instead of stepping past it.
        p = *q ? q + 1 : q;
    }
    return true;
}

}

nQuaternionTrack::nQuaternionTrack() : m_cachedSegment(-1), m_keys(kInitialTrackCapacity)
{
}

nQuaternionTrack::~nQuaternionTrack()
{
    Clear();
}

void nQuaternionTrack::Clear()
{
    // Each pass deletes and removes the last entry, so the loop stops when the count reaches zero.
    while (uint32_t n = m_keys.GetCount()) {
        delete Key(n - 1);
        m_keys.RemoveAt(n - 1);
    }
    // The cached segment index refers to keys that are gone, so it is reset.
    m_cachedSegment = -1;
}

bool nQuaternionTrack::AddKey(float time, const nQuaternion& value)
{
    nQuaternionKey* key = new (std::nothrow) nQuaternionKey;
    if (!key) return false;
    key->time = time;
    key->value = value;
    // Inserting at the current count appends without looking at time. On failure the key is
    // deleted here because the array never took it.
    if (!m_keys.Insert(key, m_keys.GetCount(), true)) {
        delete key;
        return false;
    }
    return true;
}

const nQuaternionKey* nQuaternionTrack::GetKey(uint32_t index) const
{
    return index < m_keys.GetCount() ? Key(index) : 0;
}

void nQuaternionTrack::Evaluate(float t, nQuaternion& out, int32_t loopMode, float rangeStart, float rangeEnd)
{
    uint32_t n = m_keys.GetCount();
    if (n == 0) {
        out = nQuaternion();
        return;
    }
    const nQuaternionKey* first = Key(0);
    const nQuaternionKey* last = Key(n - 1);
    // The sentinel selects the first key's time; any other value is clamped to the key times. With
    // keys at 0 and 10, a start of -5 becomes 0 and an end of 20 becomes 10.
    float s = rangeStart == kCurveRangeFirst ? first->time
                                             : (rangeStart < first->time ? first->time : (rangeStart > last->time ? last->time : rangeStart));
    float e = rangeEnd == kCurveRangeLast ? last->time
                                          : (rangeEnd < first->time ? first->time : (rangeEnd > last->time ? last->time : rangeEnd));

    // A NaN would fail every comparison below, so it is replaced by the range start.
    if (std::isnan(t)) t = s;
    if (t < s || t > e) {
        bool wraps = loopMode == LoopRepeat || loopMode == LoopOscillate || loopMode == LoopOffsetRepeat;
        if (loopMode == LoopReset) {
            out = nQuaternion();
            return;
        } else if (wraps && std::isinf(t)) {
            t = s;
        } else if (loopMode == LoopRepeat || loopMode == LoopOffsetRepeat) {
            t = WrapLoopTime(t, s, e, 0);
        } else if (loopMode == LoopOscillate) {
            int32_t count;
            t = WrapLoopTime(t, s, e, &count);
            // An odd wrap count mirrors the time within the range. With s = 0 and e = 10, a
            // wrapped t of 3 becomes 7.
            if (count % 2 != 0) t = s + e - t;
        } else {
            // The remaining modes clamp to the nearer end: below the range gives s, and above it
            // gives e.
            t = t < s ? s : e;
        }
    }

    // With a single key, every t satisfies one of these two tests, so the segment search runs only
    // with two or more keys.
    if (t <= first->time) {
        out = first->value;
        return;
    }
    if (t >= last->time) {
        out = last->value;
        return;
    }
    uint32_t i = nFindKeySegment(n, m_cachedSegment, t, [this](uint32_t k) { return Key(k)->time; });
    const nQuaternionKey* a = Key(i);
    const nQuaternionKey* b = Key(i + 1);
    // The fraction is the position inside the segment. With keys at 2 and 6 and t = 3 it is 0.25.
    out = nQuaternion::Slerp((t - a->time) / (b->time - a->time), a->value, b->value).Normalize();
}

// The children of "QChannel", read and written: the keys as binary records.
const nMLCheckedTagRule<nQuaternionTrack> nQuaternionTrack::kTags[] = {
    {"BinaryKeys",
     [](nQuaternionTrack& q, nMetaFile*, nMetaTag* t) {
         q.ReadBinaryKeys(t);
         return true;
     },
     [](const nQuaternionTrack& q, const nMLWrite& out) {
         if (q.m_keys.GetCount() > 0) out.Add(q.BinaryKeys(out.tag));
     }},
    {"Keys", [](nQuaternionTrack& q, nMetaFile*, nMetaTag* t) { return q.ReadKeyList(t); }},
};

bool nQuaternionTrack::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "QChannel", "motion quaternion channel")) return false;
    // Clearing comes after the root check, so a wrong root leaves the existing keys untouched.
    Clear();
    return nMLReadChildrenChecked(*this, document, tag, kTags, "QChannel");
}

// Records of time, x, y, z and w, little-endian floats. The Count is not trusted: only the
// complete records the Data block holds are read.
void nQuaternionTrack::ReadBinaryKeys(nMetaTag* tag)
{
    nMetaTag* countTag = FirstChildNamed(tag, "Count");
    nMetaTag* dataTag = FirstChildNamed(tag, "Data");
    int32_t count = 0;
    if (!countTag || !dataTag || !countTag->GetValue().GetInt(&count) || dataTag->GetType() != TagType_Binary)
        return;
    const uint8_t* data = dataTag->GetValue().GetBinaryData();
    // Integer division drops a partial record. For example, 70 bytes give 3 complete records, so a
    // Count of 4 is cut to 3.
    int32_t complete = dataTag->GetValue().GetBinaryLength() / kRecordSize;
    if (count > complete) {
        *g_log << "[*] BinaryKeys data holds " << complete << " of " << count << " keys, reading those.\n";
        count = complete;
    }
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = data + k * kRecordSize;
        nQuaternion q(nReadFloatLE(p + 4), nReadFloatLE(p + 8), nReadFloatLE(p + 12), nReadFloatLE(p + 16));
        // Reading stops at the first failed append, and the keys already added stay on the track.
        if (!AddKey(nReadFloatLE(p), q)) break;
    }
}

// "Key" children of text "time:x,y,z,w"; false at the first mangled one.
bool nQuaternionTrack::ReadKeyList(nMetaTag* tag)
{
    nMetaTagIterator keys;
    while (nMetaTag* key = tag->NextChild(keys)) {
        // Children with other names are skipped. A Key without a string is logged and skipped,
        // while mangled text ends the read; keys parsed before that point stay.
        if (!IsTagNamed(key, "Key")) continue;
        const char* text = ReadTagString(key);
        if (!text) {
            *g_log << "[*] Invalid key tag while parsing quaternion channel.\n";
            continue;
        }
        float f[5];
        if (!ParseKeyText(text, f)) {
            *g_log << "[*] Mangled keyframe tag while parsing quaternion channel.\n";
            return false;
        }
        AddKey(f[0], nQuaternion(f[1], f[2], f[3], f[4]));
    }
    return true;
}

nMetaTag* nQuaternionTrack::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "QChannel", kTags, "[!] Could not create quaternion channel root tag to serialize.\n");
}

nMetaTag* nQuaternionTrack::BinaryKeys(const char* name) const
{
    uint32_t n = m_keys.GetCount();
    int32_t size = (int32_t)n * kRecordSize;
    uint8_t* data = new (std::nothrow) uint8_t[size];
    nMetaTag* keys = new (std::nothrow) nMetaTag(name);
    if (!data || !keys) {
        delete[] data;
        delete keys;
        return 0;
    }
    for (uint32_t k = 0; k < n; ++k) {
        const nQuaternionKey* key = Key(k);
        uint8_t* p = data + k * kRecordSize;
        nWriteFloatLE(p, key->time);
        nWriteFloatLE(p + 4, key->value.x);
        nWriteFloatLE(p + 8, key->value.y);
        nWriteFloatLE(p + 12, key->value.z);
        nWriteFloatLE(p + 16, key->value.w);
    }
    keys->AddChild(new (std::nothrow) nMetaTag("Count", (int32_t)n));
    keys->AddChild(new (std::nothrow) nMetaTag("Data", data, size));
    delete[] data;
    return keys;
}
