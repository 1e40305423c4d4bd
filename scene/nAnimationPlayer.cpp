/*
 * Mixes weighted animation sources onto an item's channels and rotation once per Update. Update
 * first advances every source and drops those that are flagged to drop and have faded to weight 0.
 * It then slerps the orientations of the sources above the orientation threshold, and finally asks
 * each weighted source to Apply, which calls back into ApplyChannel. ApplyChannel relies on
 * m_accumulators, a stack array that exists only during Update and sums the weight already written
 * per channel, so calls made at any other time are ignored. Motions read from NML are owned and
 * are deleted with the player.
 */
#include "scene/nAnimationPlayer.h"

#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nQuaternion.h"
#include "scene/nMotion.h"

namespace {

// The same threshold decides whether the running total is slerped with a new source or simply
// replaced by it.
const float kOrientationWeight = 0.01f;  // lighter sources do not take part in the rotation blend

}

nAnimationPlayer::nAnimationPlayer() : m_accumulators(0)
{
}

nAnimationPlayer::~nAnimationPlayer()
{
    // The player's references to its sources are dropped before the motions they point at are
    // deleted.
    m_sources.Clear();
    for (nList<nMotion*>::Node* n = m_motions.GetHead(); n; n = n->next) delete n->value;
    m_motions.Clear();
}

void nAnimationPlayer::GetOrientation(nQuaternion& q)
{
    q = nQuaternion();
}

nMotion* nAnimationPlayer::FindMotion(const char* name) const
{
    for (nList<nMotion*>::Node* n = m_motions.GetHead(); n; n = n->next)
        if (n->value->GetName() == name) return n->value;
    return 0;
}

nAnimationSource* nAnimationPlayer::PlayMotion(nMotion* motion, nAnimationSourceList* out, float fadeTime,
                                               bool keepOthers, float weight)
{
    // The constructor may append the new source to out, so it can already hold one reference
    // before AddSource takes its own.
    nMotionAnimationSource* source = new (std::nothrow) nMotionAnimationSource(motion, out);
    if (!source) return 0;
    return AddSource(source, fadeTime, keepOthers, weight);
}

nAnimationSource* nAnimationPlayer::AddSource(nAnimationSource* source, float fadeTime, bool keepOthers, float weight)
{
    if (!source) return 0;
    if (!keepOthers) {
        // Every existing source fades from its current weight to 0, and Update drops it once it
        // gets there.
        for (nAnimationSourceList::List::Node* n = m_sources.GetHead(); n; n = n->next) {
            nAnimationSource* playing = n->value->Get();
            playing->FadeTo(0.0f, fadeTime);
            playing->SetDropWhenFaded(true);
        }
    }
    // With a fade time of 0 the weight is set at once. A freshly built source starts at weight 0
    // and ramps up.
    source->FadeTo(weight, fadeTime);
    if (!m_sources.Append(source)) {
        // A source that is already referenced elsewhere, for example through out, is left to that
        // holder.
        if (source->GetRefCount() == 0) delete source;  // nobody else holds it
        return 0;
    }
    SourceStarted();
    return source;
}

void nAnimationPlayer::Update(float dt)
{
    // Zeroed every frame, so no channel starts with any weight written.
    float accumulators[kChannelCount] = {};
    // Points at the local array. Both exits clear it before the array goes out of scope.
    m_accumulators = accumulators;

    nAnimationSourceList::List::Node* next;
    for (nAnimationSourceList::List::Node* n = m_sources.GetHead(); n; n = next) {
        // next is read before Remove can free the node.
        next = n->next;
        nAnimationSource* source = n->value->Get();
        source->Update(dt);
        // Only an exact 0 drops the source. A fade-out still yields exactly 0, because Update
        // snaps the weight to its target.
        if (source->GetDropWhenFaded() && source->GetWeight() == 0.0f) m_sources.Remove(n);
    }

    // Without a source nothing reads the current orientation, which costs an Euler conversion.
    if (!m_sources.GetHead()) {
        m_accumulators = 0;
        return;
    }

    nQuaternion blended;
    float total = 0.0f;
    nQuaternion q;
    // q is handed to each source starting from the item's current orientation.
    GetOrientation(q);
    for (nAnimationSourceList::List::Node* n = m_sources.GetHead(); n; n = n->next) {
        nAnimationSource* source = n->value->Get();
        float weight = source->GetWeight();
        // The negated comparison also skips NaN weights.
        if (!(weight > kOrientationWeight) || !source->GetOrientation(q)) continue;
        // The factor total/(total+weight) is the earlier blend's share of the combined weight.
        // Example: weights 1 then 0.5 give 1/1.5 ≈ 0.67.
        blended = total > kOrientationWeight ? nQuaternion::Slerp(total / (total + weight), q, blended) : q;
        total += weight;
    }
    // The orientation is set only when at least one source drove the rotation.
    if (total > 0.0f) SetOrientation(blended);

    for (nAnimationSourceList::List::Node* n = m_sources.GetHead(); n; n = n->next) {
        nAnimationSource* source = n->value->Get();
        // Sources at weight 0 write nothing.
        if (source->GetWeight() != 0.0f) source->Apply(this);
    }

    m_accumulators = 0;
}

void nAnimationPlayer::ApplyChannel(int32_t id, float value, float weight)
{
    // Outside Update m_accumulators is null, so the call does nothing.
    if (weight == 0.0f || !m_accumulators || id < 0 || id >= kChannelCount) return;
    float current;
    // Channels the item lacks are skipped and gain no weight.
    if (!GetChannel(id, current)) return;
    float accumulated = m_accumulators[id];
    // A weighted running mean: with accumulated 0 the value simply replaces current. Example:
    // value 2 at weight 1 sets 2; then value 4 at weight 3 gives (1*2+4*3)/4 = 3.5.
    float mixed = (accumulated * current + value * weight) / (accumulated + weight);
    m_accumulators[id] = accumulated + weight;
    SetChannel(id, mixed);
}

void nAnimationPlayer::Clear()
{
    m_sources.Clear();
}

bool nAnimationPlayer::IsDone() const
{
    for (nAnimationSourceList::List::Node* n = m_sources.GetHead(); n; n = n->next)
        if (!n->value->Get()->IsDone()) return false;
    return true;
}

// The children of "MotionPlayer", read and written: the motions in a "Motions" tag.
const nMLTagRule<nAnimationPlayer> nAnimationPlayer::kTags[] = {
    {"Motions",
     [](nAnimationPlayer& p, nMetaFile* d, nMetaTag* t) {
         // Nested rules for the children of Motions, built once.
         static const nMLTagRule<nAnimationPlayer> kMotionsTags[] = {
             {"Motion", [](nAnimationPlayer& p, nMetaFile* d, nMetaTag* t) {
                  nMotion* motion = new (std::nothrow) nMotion("NewMotion");
                  if (!motion) return;
                  motion->Deserialize(d, t);
                  // A motion that the list cannot hold is deleted.
                  if (!p.m_motions.InsertAfter(motion, 0)) delete motion;
              }},
         };
         nMLReadChildren(p, d, t, kMotionsTags, "Motions");
     },
     [](const nAnimationPlayer& p, const nMLWrite& out) {
         // The Motions tag is created from out.tag, and each motion's serialized tag is appended
         // to it.
         nMetaTag* motions = new (std::nothrow) nMetaTag(out.tag);
         // If the tag cannot be added, no motions are written.
         if (!out.Add(motions)) return;
         for (nList<nMotion*>::Node* n = p.m_motions.GetHead(); n; n = n->next) AppendTag(motions, n->value->Serialize(out.document));
     }},
    {"Flag", 0},  // accepted and ignored
};

bool nAnimationPlayer::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // With the wrong root it returns false and reads nothing.
    if (!nMLCheckRoot(tag, "MotionPlayer", "motion player")) return false;
    nMLReadChildren(*this, document, tag, kTags, "MotionPlayer");
    return true;
}

nMetaTag* nAnimationPlayer::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "MotionPlayer", kTags, "[!] Could not create managed root tag to serialize.\n");
}
