/*
 * Implements animation sources and the weight fades they share, motion playback, and the list of
 * shared references through which players and scripts hold sources. A source's Update ramps its
 * weight toward the target set by FadeTo, then advances its clock by dt times its clock scale. A
 * motion source evaluates its motion's channels and quaternion track at that clock, using its own
 * loop mode and range. nAnimationSourceList holds each source through a heap-allocated nSharedPtr,
 * so removing a node deletes that pointer and drops one reference. Its setters apply one change to
 * every source it holds.
 */
#include "scene/nAnimationSource.h"

#include <new>

#include "core/nQuaternion.h"
#include "scene/nAnimationPlayer.h"
#include "scene/nCurve.h"
#include "scene/nMotion.h"

// Source.

nAnimationSource::nAnimationSource()
    : m_clock(0.0f), m_clockScale(1.0f), m_weight(0.0f), m_targetWeight(1.0f), m_weightSpeed(0.0f),
      m_dropWhenFaded(false)
{
}

nAnimationSource::~nAnimationSource()
{
}

void nAnimationSource::Update(float dt)
{
    // The weight ramps only while a speed is set. Reaching or passing the target snaps the weight
    // to it and stops the ramp.
    if (m_weightSpeed != 0.0f) {
        m_weight += m_weightSpeed * dt;
        // Example: weight 0.2, speed 2, target 1 and dt 0.5 give 1.2, which is clamped to 1 with
        // speed 0.
        if ((m_weightSpeed > 0.0f && m_weight >= m_targetWeight) || (m_weightSpeed < 0.0f && m_weight <= m_targetWeight)) {
            m_weight = m_targetWeight;
            m_weightSpeed = 0.0f;
        }
    }
    // The clock advances even at weight 0. A scale of 0 holds it still, and a negative scale runs
    // it backwards.
    m_clock += dt * m_clockScale;
}

void nAnimationSource::FadeTo(float weight, float fadeTime)
{
    // !(NaN > 0) holds, so NaN and negative weights both become 0.
    weight = weight > 0.0f ? weight : 0.0f;  // NaN too
    m_targetWeight = weight;
    if (fadeTime > 0.0f) {
        // The speed covers the remaining difference in fadeTime seconds. Example: 0 to 1 in 0.5 s
        // gives 2 per second; 1 to 0 gives -2.
        m_weightSpeed = (weight - m_weight) / fadeTime;
    } else {
        // A fade time of 0, a negative one or NaN sets the weight at once.
        m_weight = weight;
        m_weightSpeed = 0.0f;
    }
}

// Motion source.

nMotionAnimationSource::nMotionAnimationSource(nMotion* motion, nAnimationSourceList* out)
    : m_motion(motion), m_loopMode(LoopConstant), m_loopStart(kCurveRangeFirst), m_loopEnd(kCurveRangeLast)
{
    // Without a motion the defaults stay: constant loop mode and the whole-curve sentinels.
    if (motion) {
        m_loopMode = motion->GetLoopMode();
        float start, end;
        // A motion that reports no time range keeps the sentinels.
        if (motion->GetTimeRange(start, end)) SetLoop(start, end);
    }
    // The list's reference is taken during construction, before AddSource takes the player's.
    if (out) out->Append(this);
}

nMotionAnimationSource::~nMotionAnimationSource()
{
}

void nMotionAnimationSource::Update(float dt)
{
    nAnimationSource::Update(dt);
}

void nMotionAnimationSource::Apply(nAnimationPlayer* player)
{
    if (!m_motion || !player) return;
    // When the motion uses a quaternion track, the rotation comes from GetOrientation instead, so
    // the X, Y and Z rotation channels are skipped here.
    bool quaternion = m_motion->HasQuaternion();
    for (nMotion::ChannelList::Node* n = m_motion->GetChannels().GetHead(); n; n = n->next) {
        nMotionChannel* channel = n->value;
        // Channels without keys write nothing and gain no weight.
        if (channel->GetKeyCount() == 0) continue;
        int32_t id = channel->GetId();
        if (quaternion && id >= ChannelXRot && id <= ChannelZRot) continue;
        float value;
        channel->Evaluate(GetClock(), value, m_loopMode, m_loopStart, m_loopEnd);
        // Every channel of one source is written with that source's current weight.
        player->ApplyChannel(id, value, GetWeight());
    }
}

bool nMotionAnimationSource::GetOrientation(nQuaternion& q)
{
    if (!m_motion || !m_motion->HasQuaternion()) return false;
    m_motion->GetQuaternionTrack().Evaluate(GetClock(), q, m_loopMode, m_loopStart, m_loopEnd);
    return true;
}

bool nMotionAnimationSource::IsDone() const
{
    if (!m_motion) return true;
    // The looping modes never finish.
    if (m_loopMode == LoopRepeat || m_loopMode == LoopOscillate || m_loopMode == LoopOffsetRepeat) return false;

    // A motion without channels keeps the whole-curve sentinels as its range, which a clock
    // never passes: its length is then that of its quaternion track, or nothing at all.
    float start = m_loopStart, end = m_loopEnd;
    if (m_motion->GetChannels().GetCount() == 0 && start == kCurveRangeFirst && end == kCurveRangeLast) {
        nQuaternionTrack& track = m_motion->GetQuaternionTrack();
        if (!m_motion->HasQuaternion()) return true;
        // The range then runs from the first key time of the quaternion track to its last.
        start = track.GetKey(0)->time;
        end = track.GetKey(track.GetKeyCount() - 1)->time;
    }
    // Played forward, the source is done once the clock passes end; with a scale of 0 or below,
    // once it drops under start. Example: range 0 to 2, scale 1, clock 2.1 is done.
    return GetClockScale() > 0.0f ? GetClock() > end : GetClock() < start;
}

// Source list.

bool nAnimationSourceList::Append(nAnimationSource* source)
{
    // The node exists before the reference is taken, so a failure never drops the last
    // reference of a source that is still being set up.
    Reference ref = new (std::nothrow) nSharedPtr<nAnimationSource>();
    // Nothing is allocated and no reference is taken.
    if (!ref) return false;
    if (!m_list.InsertAfter(ref, 0)) {
        // The unused pointer is deleted before it has taken any reference.
        delete ref;
        return false;
    }
    *ref = source;
    return true;
}

void nAnimationSourceList::Remove(List::Node* node)
{
    if (!node) return;
    // The value is read from the unlinked node before the node is freed.
    Reference ref = m_list.Unlink(node)->value;
    delete node;
    // Deleting the shared pointer drops this list's reference, which can delete the source.
    delete ref;
}

void nAnimationSourceList::Clear()
{
    while (List::Node* node = m_list.GetHead()) Remove(node);
}

nAnimationSource* nAnimationSourceList::GetAt(int32_t index) const
{
    List::Node* node = m_list.GetNode(index);
    return node ? node->value->Get() : 0;
}

float nAnimationSourceList::GetClock() const
{
    List::Node* head = m_list.GetHead();
    // A head reference that is not valid reads as 0.
    return head && head->value->IsValid() ? (*head->value)->GetClock() : 0.0f;
}

void nAnimationSourceList::SetClock(float t)
{
    for (List::Node* n = m_list.GetHead(); n; n = n->next)
        if (n->value->IsValid()) (*n->value)->SetClock(t);
}

void nAnimationSourceList::SetClockScale(float scale)
{
    for (List::Node* n = m_list.GetHead(); n; n = n->next)
        if (n->value->IsValid()) (*n->value)->SetClockScale(scale);
}

void nAnimationSourceList::SetWeight(float weight, float fadeTime)
{
    for (List::Node* n = m_list.GetHead(); n; n = n->next)
        if (n->value->IsValid()) (*n->value)->FadeTo(weight, fadeTime);
}

void nAnimationSourceList::SetLoop(float start, float end)
{
    for (List::Node* n = m_list.GetHead(); n; n = n->next) {
        // dynamic_cast skips any source that is not a motion source.
        nMotionAnimationSource* source = dynamic_cast<nMotionAnimationSource*>(n->value->Get());
        if (source) source->SetLoop(start, end);
    }
}

void nAnimationSourceList::SetLoopMode(int32_t mode)
{
    for (List::Node* n = m_list.GetHead(); n; n = n->next) {
        nMotionAnimationSource* source = dynamic_cast<nMotionAnimationSource*>(n->value->Get());
        if (source) source->SetLoopMode(mode);
    }
}
