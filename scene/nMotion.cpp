/*
 * Names the animation channels and reads and writes motions in NML. A channel is a curve plus an
 * id whose text form comes from kChannelNames; a motion owns a list of channels, a quaternion
 * track, a name and a loop mode. Both records go through their kTags tables, and the motion's
 * Channel rule creates each channel with AddChannel before the channel reads itself. Duration and
 * time range are gathered over all channels, and EvaluatePosition writes only the axes whose
 * channels are present.
 */
#include "scene/nMotion.h"

#include <cstring>
#include <new>

#include "core/nCategory.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

namespace {

// Indexed by channel id; slot 0 stays empty for ChannelNone, so lookups start at 1.
const char* const kChannelNames[ChannelLast + 1] = {
    0,
    "PositionX",
    "PositionY",
    "PositionZ",
    "RotationX",
    "RotationY",
    "RotationZ",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "PivotX",
    "PivotY",
    "PivotZ",
    "DiffuseR",
    "DiffuseG",
    "DiffuseB",
    "SpecularR",
    "SpecularG",
    "SpecularB",
    "DiffuseI",
    "SpecularI",
    "ConeAngle",
    "EdgeAngle",
    "Alpha",
    "Zoom",
    "Range",
    "FogStart",
    "FogEnd",
    "FogR",
    "FogG",
    "FogB",
};

struct LoopModeName
{
    const char* name;
    int32_t mode;
};
// Motion files name the offset mode differently from curve files.
const LoopModeName kLoopModes[] = {
    {"Reset", LoopReset},
    {"Repeat", LoopRepeat},
    {"Oscillate", LoopOscillate},
    {"OffsetAndRepeat", LoopOffsetRepeat},
};

// Returns NULL for a mode without a motion-file name, such as LoopConstant, so no LoopMode value
// is written for it.
const char* LoopModeName(int32_t mode)
{
    for (const struct LoopModeName& m : kLoopModes)
        if (m.mode == mode) return m.name;
    return 0;
}

}

const char* GetMotionChannelName(int32_t id)
{
    // Ids outside 1..ChannelLast give NULL instead of indexing the table.
    return id >= 1 && id <= ChannelLast ? kChannelNames[id] : 0;
}

int32_t FindMotionChannelId(const char* name)
{
    if (!name) return ChannelNone;
    // Linear search by exact, case-sensitive match; an unknown name or NULL gives ChannelNone.
    for (int32_t id = 1; id <= ChannelLast; ++id)
        if (std::strcmp(kChannelNames[id], name) == 0) return id;
    return ChannelNone;
}

// Channel.

int32_t nMotionChannel::GetSerializedSize() const
{
    // A fixed 84 plus 44 per key, so a channel with 3 keys reports 216.
    return 84 + 44 * (int32_t)GetKeyCount();
}

// The children of "Channel", read and written: its curve and its id's name.
const nMLTagRule<nMotionChannel> nMotionChannel::kTags[] = {
    {"Curve", [](nMotionChannel& c, nMetaFile* d, nMetaTag* t) { c.nCurve::Deserialize(d, t); },
     [](const nMotionChannel& c, const nMLWrite& out) { out.Add(c.nCurve::Serialize(out.document)); }},
    {"Id",
     [](nMotionChannel& c, nMetaFile*, nMetaTag* t) {
         const char* text = ReadTagString(t);
         int32_t id = FindMotionChannelId(text);
         // An unknown name is logged and leaves the id as it was.
         if (id == ChannelNone) *g_log << "[*] Unknown channel id '" << text << "'.\n";
         else c.m_id = id;
     },
     [](const nMotionChannel& c, const nMLWrite& out) {
         const char* name = GetMotionChannelName(c.m_id);
         // An id without a name writes no value and is logged instead.
         if (name) out.Value(name);
         else *g_log << "[*] Unknown motion channel type (" << c.m_id << ").\n";
     }},
};

bool nMotionChannel::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Channel", "motion channel")) return false;
    nMLReadChildren(*this, document, tag, kTags, "Channel");
    return true;
}

nMetaTag* nMotionChannel::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Channel", kTags, "[!] Could not create channel root tag to serialize.\n");
}

// Motion.

nMotion::nMotion(const char* name) : m_useQuaternion(false), m_loopMode(LoopConstant)
{
    m_name.Set(name);
}

nMotion::~nMotion()
{
    // The motion owns its channels: each one is deleted before the list nodes are cleared.
    for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next) delete n->value;
    m_channels.Clear();
    m_track.Clear();
}

nMotionChannel* nMotion::AddChannel(int32_t id)
{
    nMotionChannel* channel;
    {
        // Allocation and insertion run under the scene category; the scope ends before the failure
        // log.
        nCategoryScope category(CategoryScene);
        channel = new (std::nothrow) nMotionChannel;
        // If the list cannot take the channel, it is deleted here and the caller gets NULL.
        if (channel && !m_channels.InsertAfter(channel, 0)) {
            delete channel;
            channel = 0;
        }
    }
    if (!channel) {
        *g_log << "[!] Could not allocate channel.\n";
        return 0;
    }
    channel->SetId(id);
    return channel;
}

nMotionChannel* nMotion::FindChannel(int32_t id) const
{
    for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next)
        if (n->value->GetId() == id) return n->value;
    return 0;
}

float nMotion::GetDuration() const
{
    float duration = 0.0f;
    for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next) {
        float end = n->value->GetEndTime();
        // The first channel seeds the result even when its end is below zero; a motion with no
        // channels has duration 0.
        if (n == m_channels.GetHead() || end > duration) duration = end;
    }
    return duration;
}

bool nMotion::GetTimeRange(float& start, float& end) const
{
    // start and end are left untouched when this returns false.
    if (!m_channels.GetHead()) return false;
    for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next) {
        float s, e;
        n->value->GetTimeRange(s, e);
        // The first channel seeds both bounds; for example, channels spanning 1-4 and 0-3 give 0
        // to 4.
        if (n == m_channels.GetHead() || s < start) start = s;
        if (n == m_channels.GetHead() || e > end) end = e;
    }
    return true;
}

void nMotion::EvaluatePosition(float time, float& x, float& y, float& z, int32_t loopMode)
{
    for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next) {
        nMotionChannel* channel = n->value;
        // Only position channels write; axes without a channel keep the caller's values.
        float* component = channel->GetId() == ChannelXPos   ? &x
                           : channel->GetId() == ChannelYPos ? &y
                           : channel->GetId() == ChannelZPos ? &z
                                                             : 0;
        // Each channel is evaluated over the curve's full key range with the caller's loop mode.
        if (component) channel->Evaluate(time, *component, loopMode, kCurveRangeFirst, kCurveRangeLast);
    }
}

// The children of "Motion", read and written: its name, loop mode, quaternion track and
// channels.
const nMLTagRule<nMotion> nMotion::kTags[] = {
    {"Id", nMLField<&nMotion::m_name>, nMLAlways()},
    {"LoopMode",
     [](nMotion& m, nMetaFile*, nMetaTag* t) {
         const char* text = ReadTagString(t);
         for (const struct LoopModeName& mode : kLoopModes)
             if (text && std::strcmp(text, mode.name) == 0) m.m_loopMode = mode.mode;
     },
     [](const nMotion& m, const nMLWrite& out) {
         if (const char* name = LoopModeName(m.m_loopMode)) out.Value(name);
     }},
    {"UseQuaternion", [](nMotion& m, nMetaFile*, nMetaTag* t) { m.m_useQuaternion = nMLReadTruth(t); },
     nMLField<&nMotion::m_useQuaternion>, nMLAlways(false)},
    {"QChannel", [](nMotion& m, nMetaFile* d, nMetaTag* t) { m.m_track.Deserialize(d, t); },
     [](const nMotion& m, const nMLWrite& out) { out.Add(m.m_track.Serialize(out.document)); }},
    {"Channel",
     [](nMotion& m, nMetaFile* d, nMetaTag* t) {
         // Each Channel tag adds a channel with no id, which the channel's own Id child then sets.
         nMotionChannel* channel = m.AddChannel(ChannelNone);
         if (channel) channel->Deserialize(d, t);
     },
     [](const nMotion& m, const nMLWrite& out) {
         for (ChannelList::Node* n = m.m_channels.GetHead(); n; n = n->next) out.Add(n->value->Serialize(out.document));
     }},
};

bool nMotion::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag || !IsTagNamed(tag, "Motion")) {
        nMLLogWrongRoot(tag, "Could not parse motion, root tag id is incorrect (");
        return false;
    }
    // The loop mode is forced to constant before reading, so a motion read again does not keep an
    // old mode.
    nMLSetDefaults(*this, kTags);
    m_loopMode = LoopConstant;
    nMLReadChildren(*this, document, tag, kTags, "Motion");

    // Without a loop mode of its own the motion loops as its first channel that loops.
    const bool loopModeSeen = FirstChildNamed(tag, "LoopMode") != 0;
    // Only an absent tag triggers this fallback: a LoopMode tag with unknown text keeps
    // LoopConstant and skips the channel search.
    if (!loopModeSeen) {
        for (ChannelList::Node* n = m_channels.GetHead(); n; n = n->next) {
            if (n->value->GetPostBehavior() != LoopConstant) {
                m_loopMode = n->value->GetPostBehavior();
                break;
            }
        }
    }
    return true;
}

nMetaTag* nMotion::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Motion", kTags, "[!] Could not create managed root tag to serialize.\n");
}
