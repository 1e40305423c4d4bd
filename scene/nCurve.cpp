/*
 * Implements a key-framed float curve: it stores keys, evaluates them under loop modes and reads
 * and writes them as NML. Evaluate clamps the range to the key times, wraps or clamps an outside
 * time (WrapLoopTime does the wrapping), finds the segment from the cached index, and interpolates
 * by the type of the key that ends the segment. Deserialize clears the keys and resets the post
 * behaviour, then hands each child to the kTags readers. Both key readers call SetKeyCount first
 * and then fill those keys in place. Serialize writes the keys only as BinaryKnot records, built
 * by BinaryKnots.
 */
#include "scene/nCurve.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "scene/nKeySearch.h"
#include "scene/nLittleEndian.h"

namespace {

const uint32_t kInitialCapacity = 4;  // most curves have a few keys; longer ones grow by doubling
const int32_t kLinearRecordSize = 9;  // type, time, value
// 9 bytes plus seven 4-byte floats: 9 + 28 = 37.
const int32_t kFullRecordSize = 37;   // and tension, continuity, bias, four handles
// The Bezier bisection stops once the bracket width, or the distance between the curve's time and
// the sought time, is at or below this.
const float kBezierTolerance = 0.0001f;

// v truncated to int32, saturating; NaN gives 0.
int32_t TruncateToInt32(double v)
{
    // Only NaN compares unequal to itself.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    // The low bound is -INT32_MAX, not INT32_MIN, so saturation is symmetric.
    if (v <= -2147483647.0) return -INT32_MAX;
    return (int32_t)v;
}

// Cubic Bezier in power form: w = 0 gives p0, and w = 1 gives p0 + g + h + (p3 - p0 - g - h) = p3.
float Bezier(float p0, float p1, float p2, float p3, float w)
{
    float g = 3.0f * (p1 - p0);
    float h = 3.0f * (p2 - p1) - g;
    return p0 + g * w + h * w * w + (p3 - p0 - g - h) * w * w * w;
}

struct PostBehaviorName
{
    const char* name;
    int32_t mode;
};
// Names are matched case-sensitively with strcmp against the PostBehavior text.
const PostBehaviorName kPostBehaviors[] = {
    {"Reset", LoopReset},
    {"Constant", LoopConstant},
    {"Repeat", LoopRepeat},
    {"Oscillate", LoopOscillate},
    {"OffsetRepeat", LoopOffsetRepeat},
};

// KnotEx kind numbers name the key types in another order.
int32_t KeyTypeOfKnotKind(int32_t kind)
{
    // Kinds 2 and 4 map crosswise to Tangent2 and Tangent. Any other kind, such as 0 or 7, gives
    // CurveKeyNone.
    switch (kind) {
        case 1: return CurveKeyLinear;
        case 2: return CurveKeyTangent2;
        case 3: return CurveKeyBezier;
        case 4: return CurveKeyTangent;
        case 5: return CurveKeyTCB;
        case 6: return CurveKeyStep;
        default: return CurveKeyNone;
    }
}

// Splits a knot text at ':' into at most max fields; returns how many fields were present.
int SplitFields(const char* text, const char** begin, const char** end, int max)
{
    // "1.5:2" with max 2 gives the fields "1.5" and "2" and returns 2. Text without ':' gives one
    // field, and empty text gives one empty field. With more fields than max, the last field kept
    // ends at its ':' and the rest is ignored.
    int n = 0;
    const char* p = text;
    while (n < max) {
        const char* q = p;
        while (*q && *q != ':') ++q;
        begin[n] = p;
        end[n] = q;
        ++n;
        if (!*q) break;
        p = q + 1;
    }
    return n;
}

}

float WrapLoopTime(float t, float s, float e, int32_t* count)
{
    float len = e - s;
    if (len == 0.0f) {
        if (count) *count = 0;
        return s;
    }
    float d = t - s;
    // Times after s subtract whole lengths from s, and times before it count back from e. With s =
    // 0 and e = 2: t = 5 gives 1, t = 4 gives s (0), t = -1 gives 1, and t = -2 gives e (2).
    float r = d >= 0.0f ? s + d - len * std::floor(d / len) : e + d - len * std::ceil(d / len);
    if (count) {
        // Whole ranges between t and r, to the nearest integer; computed in double and
        // saturated, as a far-away time must not overflow the count.
        double q = ((double)r - (double)t) / (double)len;
        *count = -TruncateToInt32(t < r ? q + 0.5 : q - 0.5);
    }
    // Float rounding in the wrap can land just outside [s, e], so the result is clamped.
    return !(r >= s) ? s : (r > e ? e : r);  // NaN (an infinite t) gives s
}

nCurve::nCurve() : m_keys(kInitialCapacity), m_postBehavior(LoopConstant), m_defaultValue(0.0f), m_cachedSegment(-1)
{
}

nCurve::~nCurve()
{
}

int32_t nCurve::GetSerializedSize() const
{
    return 40 + 44 * (int32_t)m_keys.GetCount();
}

void nCurve::Clear()
{
    // Resets the list to kInitialCapacity. The cached segment is dropped because it indexed keys
    // that no longer exist.
    m_keys.Clear(true);
    m_keys.Resize(kInitialCapacity);
    m_cachedSegment = -1;
}

bool nCurve::SetKeyCount(int32_t count)
{
    // Clearing first means a failed call leaves no keys, never part of an old set. A count of 0
    // gives an empty curve and true.
    Clear();
    if (count < 0) return false;
    // The list is grown once up front, and only when count exceeds its size.
    if ((uint32_t)count > m_keys.GetSize() && !m_keys.Resize((uint32_t)count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        nCurvePoint* key = new (std::nothrow) nCurvePoint;
        // A key the list did not take is not owned by it, so it is deleted here before every key
        // made so far is cleared.
        if (!key || !m_keys.Add(key, true)) {
            delete key;
            Clear();
            return false;
        }
    }
    return true;
}

bool nCurve::AddKeySorted(nCurvePoint* key)
{
    if (!key) return false;
    uint32_t n = m_keys.GetCount();
    uint32_t index = 0;
    while (index < n && !(Key(index)->time > key->time)) ++index;
    if (!m_keys.Insert(key, index, true)) {
        delete key;
        return false;
    }
    // The insertion shifts later indices, so the cached segment is no longer valid.
    m_cachedSegment = -1;
    return true;
}

nCurvePoint* nCurve::GetKey(uint32_t index) const
{
    return index < m_keys.GetCount() ? Key(index) : 0;
}

float nCurve::GetEndTime() const
{
    uint32_t n = m_keys.GetCount();
    return n ? Key(n - 1)->time : 0.0f;
}

void nCurve::GetTimeRange(float& start, float& end) const
{
    uint32_t n = m_keys.GetCount();
    start = n ? Key(0)->time : 0.0f;
    end = n ? Key(n - 1)->time : 0.0f;
}

void nCurve::Evaluate(float t, float& out, int32_t loopMode, float rangeStart, float rangeEnd)
{
    uint32_t n = m_keys.GetCount();
    if (n == 0) {
        out = m_defaultValue;
        return;
    }
    const nCurvePoint* first = Key(0);
    const nCurvePoint* last = Key(n - 1);
    if (n == 1) {
        out = first->value;
        return;
    }

    // The range bounds are clamped into the key times unless they are the sentinels. With keys at
    // 0 to 10, a rangeStart of -5 becomes 0.
    float s = rangeStart == kCurveRangeFirst ? first->time
                                             : (rangeStart < first->time ? first->time : (rangeStart > last->time ? last->time : rangeStart));
    float e = rangeEnd == kCurveRangeLast ? last->time
                                          : (rangeEnd < first->time ? first->time : (rangeEnd > last->time ? last->time : rangeEnd));
    float offset = 0.0f;

    if (std::isnan(t)) t = s;
    // Times inside [s, e] skip the loop handling.
    if (t < s || t > e) {
        bool wraps = loopMode == LoopRepeat || loopMode == LoopOscillate || loopMode == LoopOffsetRepeat;
        if (loopMode == LoopReset) {
            out = 0.0f;
            return;
        } else if (wraps && std::isinf(t)) {
            t = s;  // no phase to keep at an infinite time
        } else if (loopMode == LoopRepeat) {
            t = WrapLoopTime(t, s, e, 0);
        } else if (loopMode == LoopOscillate) {
            int32_t count;
            t = WrapLoopTime(t, s, e, &count);
            // An odd repetition runs backwards. With s = 0 and e = 2, t = 3.5 wraps to 1.5 with
            // count 1 and is mirrored to 0.5.
            if (count % 2 != 0) t = s + e - t;
        } else if (loopMode == LoopOffsetRepeat) {
            int32_t count;
            t = WrapLoopTime(t, s, e, &count);
            // The offset uses the first and last key values, not the values at s and e. Before the
            // range count is negative, so the offset subtracts. With values 0 and 10 and count 2,
            // the offset is 20.
            offset = (last->value - first->value) * (float)count;
        } else {
            // LoopConstant and any unlisted mode clamp to the nearer bound.
            t = t < s ? s : e;
        }
    }

    // The returned i names the segment from key i to key i + 1. The cached index is passed along
    // for the search.
    uint32_t i = nFindKeySegment(n, m_cachedSegment, t, [this](uint32_t k) { return Key(k)->time; });
    const nCurvePoint* a = Key(i);
    const nCurvePoint* b = Key(i + 1);
    // An exact key time returns that key's value before dt is used, so a pair of keys sharing this
    // time is never divided by.
    if (t == a->time) {
        out = a->value + offset;
        return;
    }
    if (t == b->time) {
        out = b->value + offset;
        return;
    }

    // Neighbours outside the segment scale the tangents. They are absent at the curve's ends.
    const nCurvePoint* p = i > 0 ? Key(i - 1) : 0;
    const nCurvePoint* nx = i + 2 < n ? Key(i + 2) : 0;
    float dt = b->time - a->time;
    float u = (t - a->time) / dt;

    // The key that ends the segment chooses the interpolation.
    switch (b->type) {
        case CurveKeyLinear:
            out = a->value + (b->value - a->value) * u + offset;
            return;
        case CurveKeyTCB:
        case CurveKeyTangent:
        case CurveKeyTangent2: {
            float m0, m1;
            if (b->type == CurveKeyTCB) {
                // Outgoing TCB tangent at a. Without p only the forward difference is used,
                // unscaled. With p at (-1, 0), a at (0, 1), b at (1, 2) and all TCB values 0: m0 =
                // 1, then m0 = 1/2 * (1 + 1) = 1.
                m0 = (b->value - a->value) * (1 - a->tension) * (1 - a->continuity) * (1 - a->bias);
                if (p)
                    m0 = dt / (b->time - p->time) *
                         ((1 - a->tension) * (1 + a->continuity) * (1 + a->bias) * (a->value - p->value) + m0);
                // Incoming tangent at b, mirrored: bias signs swap and nx provides the second
                // difference.
                m1 = (b->value - a->value) * (1 - b->tension) * (1 - b->continuity) * (1 + b->bias);
                if (nx)
                    m1 = dt / (nx->time - a->time) *
                         ((1 - b->tension) * (1 + b->continuity) * (1 - b->bias) * (nx->value - b->value) + m1);
            } else {
                // Tangent keys use handle0 directly, scaled by the same span ratio as TCB when the
                // neighbour exists.
                m0 = a->handle0;
                if (p) m0 *= dt / (b->time - p->time);
                m1 = b->handle0;
                if (nx) m1 *= dt / (nx->time - a->time);
            }
            float u2 = u * u, u3 = u2 * u;
            // Hermite basis: at u = 0 only h00 is 1, and at u = 1 only h01 is 1, so the ends hit
            // the key values.
            float h00 = 2 * u3 - 3 * u2 + 1;
            float h01 = 3 * u2 - 2 * u3;
            float h10 = u3 - 2 * u2 + u;
            float h11 = u3 - u2;
            out = h00 * a->value + h01 * b->value + h10 * m0 + h11 * m1 + offset;
            return;
        }
        case CurveKeyBezier: {
            float t0 = a->time;
            // Control points are (time, value) pairs. A Bezier start key supplies its outgoing
            // handle, otherwise the handle sits a third of the way along in time, with a third of
            // handle1 as its value offset.
            float t1 = a->type == CurveKeyBezier ? a->time + a->handle2 : a->time + dt / 3;
            float t2 = b->time + b->handle0;
            float t3 = b->time;
            float v0 = a->value;
            float v1 = a->type == CurveKeyBezier ? a->value + a->handle3 : a->value + a->handle1 / 3;
            float v2 = b->value + b->handle1;
            float v3 = b->value;
            // Bisects w until the curve's time matches t. The search steers by t < bt, which finds
            // w when time rises with w. The bracket falls below 0.0001 after about 14 halvings
            // (2^-14 is about 0.000061), well before the cap of 64.
            float lo = 0.0f, hi = 1.0f, w = 0.5f;
            for (int iteration = 0; iteration < 64; ++iteration) {
                w = lo + (hi - lo) / 2;
                float bt = Bezier(t0, t1, t2, t3, w);
                if (!(std::fabs(hi - lo) > kBezierTolerance) || std::fabs(bt - t) <= kBezierTolerance) break;
                if (t < bt) hi = w;
                else lo = w;
            }
            out = Bezier(v0, v1, v2, v3, w) + offset;
            return;
        }
        case CurveKeyStep:
            out = a->value + offset;
            return;
        default:
            // Types None and above Step yield only the loop offset.
            out = offset;
            return;
    }
}

// The children of "Curve", read and written: the keys as binary records (no post behaviour is
// written).
const nMLCheckedTagRule<nCurve> nCurve::kTags[] = {
    {"BinaryKnot",
     [](nCurve& c, nMetaFile*, nMetaTag* t) {
         // The reader's result is dropped, so a malformed BinaryKnot does not fail
         // deserialization.
         c.ReadBinaryKnots(t);
         return true;
     },
     [](const nCurve& c, const nMLWrite& out) {
         // No BinaryKnot is written for an empty curve.
         if (c.m_keys.GetCount() > 0) out.Add(c.BinaryKnots(out.tag));
     }},
    {"Knot", [](nCurve& c, nMetaFile*, nMetaTag* t) { return c.ReadKnotList(t); }},
    {"PostBehavior",
     [](nCurve& c, nMetaFile*, nMetaTag* t) {
         c.ReadPostBehavior(t);
         return true;
     }},
    {"PreBehavior", 0},
};

bool nCurve::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // The root is checked before anything is cleared, so a wrong tag leaves the curve unchanged.
    if (!nMLCheckRoot(tag, "Curve", "curve")) return false;
    Clear();
    // Resetting before reading makes the result depend only on this tag.
    m_postBehavior = LoopConstant;
    return nMLReadChildrenChecked(*this, document, tag, kTags, "Curve");
}

void nCurve::ReadPostBehavior(nMetaTag* tag)
{
    const char* text = ReadTagString(tag);
    bool known = false;
    // The loop does not stop at a match, but the names are distinct, so at most one sets the mode.
    for (const PostBehaviorName& m : kPostBehaviors) {
        if (text && std::strcmp(text, m.name) == 0) {
            m_postBehavior = m.mode;
            known = true;
        }
    }
    if (!known) *g_log << "[*] Unknown loop mode '" << text << "'.\n";
}

// Records: type (uint8), time, value and, unless the type is linear, seven more floats, all
// little-endian without padding. The Count is not trusted: only the complete records the
// Data block holds are read.
bool nCurve::ReadBinaryKnots(nMetaTag* tag)
{
    nMetaTag* countTag = FirstChildNamed(tag, "Count");
    nMetaTag* dataTag = FirstChildNamed(tag, "Data");
    int32_t count = 0;
    // Count must parse as an integer and Data must be binary, otherwise nothing is read.
    if (!countTag || !dataTag || !countTag->GetValue().GetInt(&count) || dataTag->GetType() != TagType_Binary)
        return false;

    const uint8_t* data = dataTag->GetValue().GetBinaryData();
    int32_t length = dataTag->GetValue().GetBinaryLength();
    int32_t complete = 0;
    // The first pass only sizes records. With Count 3 and records linear, Bezier, linear (9 + 37 +
    // 9 = 55 bytes), all 3 are complete. With 50 bytes only 4 remain at offset 46, so 2 are
    // complete. A Count of 0 or below reads nothing.
    for (int32_t offset = 0; complete < count;) {
        if (length - offset < kLinearRecordSize) break;
        // Any type byte other than linear means a full record, the same rule the writer uses.
        int32_t size = data[offset] == CurveKeyLinear ? kLinearRecordSize : kFullRecordSize;
        if (length - offset < size) break;
        offset += size;
        ++complete;
    }
    if (complete < count)
        *g_log << "[*] BinaryKnot data holds " << complete << " of " << count << " keys, reading those.\n";

    // The second pass relies on the first pass having bounded every record by the length.
    if (!SetKeyCount(complete)) return false;
    const uint8_t* p = data;
    for (int32_t i = 0; i < complete; ++i) {
        nCurvePoint* key = Key((uint32_t)i);
        key->type = p[0];
        key->time = nReadFloatLE(p + 1);
        key->value = nReadFloatLE(p + 5);
        p += kLinearRecordSize;
        if (key->type != CurveKeyLinear) {
            float* fields[7] = {&key->tension, &key->continuity, &key->bias,
                                &key->handle0, &key->handle1, &key->handle2, &key->handle3};
            for (float* f : fields) {
                *f = nReadFloatLE(p);
                p += 4;
            }
        }
    }
    return true;
}

// A "Knot" list: "Count" first, then one "Knot" ("time:value") or "KnotEx" ("time:kind:value:
// tension:continuity:bias:h0:h1:h2:h3") per key. Keys are made only for knots that exist, so
// a Count larger than the list allocates nothing before the list is found short.
bool nCurve::ReadKnotList(nMetaTag* tag)
{
    nMetaTagIterator it;
    // it stays just past Count, so the filling loop below starts at the first knot.
    nMetaTag* countTag = tag->NextChild(it);
    int32_t count = 0;
    if (!countTag || !(countTag->GetName() == "Count") || !countTag->GetValue().GetInt(&count)) {
        *g_log << "[!] First sub-tag in <Curve> must be the knot <Count> tag.\n";
        return false;
    }

    int32_t knots = 0;
    // A separate scan counts the knot tags, so allocation is bounded by the tags present. A Count
    // of 1000 with 3 knots makes 3 keys, and the curve is then discarded as short.
    nMetaTagIterator scan;
    tag->NextChild(scan);
    while (nMetaTag* child = tag->NextChild(scan))
        if (child->GetName() == "Knot" || child->GetName() == "KnotEx") ++knots;
    // The smaller of count and knots, with a negative count taken as 0.
    if (!SetKeyCount(count < knots ? (count < 0 ? 0 : count) : knots)) return false;

    int32_t filled = 0;
    while (nMetaTag* child = tag->NextChild(it)) {
        bool extended = child->GetName() == "KnotEx";
        if (!extended && !(child->GetName() == "Knot")) {
            *g_log << "[*] Unsupported knot tag '" << child->GetName().GetCStr() << "'.\n";
            continue;
        }
        const char* text = 0;
        if (!child->GetValue().GetString(&text)) {
            *g_log << "[*] " << (extended ? "Invalid extended knot tag while parsing curve.\n" : "Invalid knot tag while parsing curve.\n");
            continue;
        }
        // Reaching count stops the read, and the surplus is logged.
        if (filled >= count) {
            if (extended) *g_log << "[!] Too many knot in <Knot>, " << count << " specified.\n";
            else *g_log << "[!] Too many knot in <Curve>, " << count << " expected.\n";
            break;
        }

        nCurvePoint* key = Key((uint32_t)filled++);
        const char* begin[10];
        const char* end[10];
        if (!extended) {
            int fields = SplitFields(text, begin, end, 2);
            key->type = CurveKeyLinear;
            key->time = nStringToFloat(begin[0], end[0], true);
            // A simple knot without a value field gets value 0.
            key->value = fields > 1 ? nStringToFloat(begin[1], end[1], true) : 0.0f;
        } else {
            int fields = SplitFields(text, begin, end, 10);
            float values[10];
            for (int f = 0; f < 10; ++f)
                values[f] = f < fields ? nStringToFloat(begin[f], end[f], true) : -1.0f;
            key->time = values[0];
            // The kind is parsed as an integer from field 1, so values[1] is not used. A missing
            // kind gives CurveKeyNone.
            key->type = fields > 1 ? KeyTypeOfKnotKind(nStringToInt(nString(begin[1], end[1]).GetCStr())) : CurveKeyNone;
            key->value = values[2];
            key->tension = values[3];
            key->continuity = values[4];
            key->bias = values[5];
            key->handle0 = values[6];
            key->handle1 = values[7];
            key->handle2 = values[8];
            key->handle3 = values[9];
        }
    }

    // Knots skipped as unreadable also count against Count, so any shortfall discards every key.
    if (filled < count) {
        Clear();
        *g_log << "[!] <Curve> is corrupted, discarding.\n";
        return false;
    }
    return true;
}

nMetaTag* nCurve::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Curve", kTags, 0);
}

nMetaTag* nCurve::BinaryKnots(const char* name) const
{
    uint32_t n = m_keys.GetCount();
    int32_t size = 0;
    for (uint32_t i = 0; i < n; ++i)
        size += (uint8_t)Key(i)->type == CurveKeyLinear ? kLinearRecordSize : kFullRecordSize;
    uint8_t* data = new (std::nothrow) uint8_t[size];
    nMetaTag* knots = new (std::nothrow) nMetaTag(name);
    if (!data || !knots) {
        delete[] data;
        delete knots;
        return 0;
    }
    uint8_t* p = data;
    for (uint32_t i = 0; i < n; ++i) {
        const nCurvePoint* key = Key(i);
        uint8_t type = (uint8_t)key->type;  // the record size follows the byte, as the reader sees it
        p[0] = type;
        nWriteFloatLE(p + 1, key->time);
        nWriteFloatLE(p + 5, key->value);
        p += kLinearRecordSize;
        if (type != CurveKeyLinear) {
            const float fields[7] = {key->tension, key->continuity, key->bias,
                                     key->handle0, key->handle1, key->handle2, key->handle3};
            for (float f : fields) {
                nWriteFloatLE(p, f);
                p += 4;
            }
        }
    }
    // Count holds the number of records written, which the reader checks against the Data length.
    knots->AddChild(new (std::nothrow) nMetaTag("Count", (int32_t)n));
    knots->AddChild(new (std::nothrow) nMetaTag("Data", data, size));
    delete[] data;
    return knots;
}
