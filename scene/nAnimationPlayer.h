#ifndef N_ANIMATIONPLAYER_H
#define N_ANIMATIONPLAYER_H

#include <cstdint>

#include "core/nList.h"
#include "scene/nAnimationSource.h"

class nMetaFile;
class nMetaTag;
class nMotion;
class nQuaternion;
template<class T>
struct nMLTagRule;

// Owns an item's motions and mixes any number of playing sources onto the item's channels
// each frame: within one Update the first source to write a channel sets it, and every
// further one turns it into the weighted mean of the values written so far; channels no
// source writes keep their value. Sources above weight 0.01 that drive the rotation are
// blended by slerp. The managed item overrides the four channel operations.
class nAnimationPlayer
{
public:
    static const int32_t kChannelCount = 31;  // channel ids 0 to 30

    nAnimationPlayer();
    virtual bool GetChannel(int32_t id, float& value) { return false; }  // false: the item has no such channel
    virtual bool SetChannel(int32_t id, float value) { return false; }
    virtual void GetOrientation(nQuaternion& q);  // the identity here
    virtual bool SetOrientation(const nQuaternion& q) { return false; }
    virtual ~nAnimationPlayer();  // deletes the motions, drops the sources
    // Told when AddSource has added a source (nothing here), so that an owner that updates
    // only playing players knows to update this one.
    virtual void SourceStarted() {}
    nAnimationPlayer(const nAnimationPlayer&) = delete;
    nAnimationPlayer& operator=(const nAnimationPlayer&) = delete;

    nMotion* FindMotion(const char* name) const;  // first motion of that name (case-sensitive), or NULL

    // Starts the motion in a new source (reported into out when given) and adds it.
    nAnimationSource* PlayMotion(nMotion* motion, nAnimationSourceList* out, float fadeTime, bool keepOthers, float weight);
    // Unless keepOthers, every playing source fades out over fadeTime and is dropped at weight
    // 0; the new source fades in from its weight to max(weight, 0). Returns the source, NULL
    // for a NULL source or when it cannot be held.
    nAnimationSource* AddSource(nAnimationSource* source, float fadeTime, bool keepOthers, float weight);

    void Update(float dt);                                     // one frame of dt seconds; allocates nothing
    void ApplyChannel(int32_t id, float value, float weight);  // during Update only; ids outside 0..30 are ignored

    void Clear();  // drops every playing source
    bool IsPlaying() const { return m_sources.GetCount() > 0; }
    bool IsDone() const;  // every playing source is done (true with none)

    nAnimationSourceList& GetSourceList() { return m_sources; }
    nList<nMotion*>& GetMotions() { return m_motions; }  // owned: motions added here die with the player

    // "MotionPlayer" NML: the "Motion" tags of a "Motions" child, appended to the motions.
    bool Deserialize(nMetaFile* document, nMetaTag* tag);
    nMetaTag* Serialize(nMetaFile* document) const;  // NULL (logged) when out of memory

private:
    nList<nMotion*> m_motions;
    nAnimationSourceList m_sources;  // in start order
    float* m_accumulators;           // kChannelCount weights while Update runs, else NULL

    static const nMLTagRule<nAnimationPlayer> kTags[];  // the children of "MotionPlayer", read and written
};

#endif
