#ifndef N_ITEM_H
#define N_ITEM_H

#include <cstdint>

#include "core/nList.h"
#include "core/nMatrix.h"
#include "core/nMetaFile.h"

class nOrvex;
class nMItem;
class nMetaTag;
class nMinMax;
class nQuaternion;
class nRenderable;
template<class T>
struct nMLTagRule;

// Bits of an item's flag word.
enum nItemFlag : uint32_t
{
    ItemFlagHasTarget = 0x01,         // the world rotation faces the target point; the Euler angles are not used
    ItemFlagInvisible = 0x02,         // marked hidden
    ItemFlagLinkOnlyPosition = 0x04,  // follows only the position of its parent chain, not its rotation or scale
    ItemFlagLocalDirty = 0x08,        // the local matrix must be rebuilt
    ItemFlagWorldDirty = 0x10,        // the world matrix must be rebuilt
    ItemFlagInverseDirty = 0x20,      // the inverse world matrix must be rebuilt
    ItemFlagBone = 0x40,              // drives a bone of a skinned object
    ItemFlagDirty = ItemFlagLocalDirty | ItemFlagWorldDirty | ItemFlagInverseDirty,
    // Kept for the scene's evaluation, never read, written or saved as flags (GetFlags leaves
    // them out): the world matrix may have changed since the scene last remembered it (the
    // scene has been told once); the world matrix is the one SetMatrix was last given, with
    // nothing marked since.
    ItemFlagMoved = 0x80,
    ItemFlagPlaced = 0x100,
    ItemFlagEvaluation = ItemFlagMoved | ItemFlagPlaced,
    // Kept for the trigger test, never read, written or saved as a flag either: the managed
    // item hears when the world matrix goes stale (nMItem::OnNodeMoved).
    ItemFlagWatched = 0x200,
    // Kept for the read path, never read, written or saved as a flag either: set by the
    // constructor of a kind that overrides UpdateWorldMatrix, so that every matrix read goes
    // through the override, clean or not; the reads of any other item test the dirty bits inline.
    ItemFlagOwnUpdate = 0x400,
    ItemFlagInternal = ItemFlagEvaluation | ItemFlagWatched | ItemFlagOwnUpdate
};

// The transform node of the 3D scene graph: position, Euler rotation, scale and pivot, a
// parent and children (neither owned), a registry of user tags, and the local, world,
// previous world and inverse world matrices, rebuilt lazily under the three dirty bits.
//
// Matrices are row-major and act on column vectors: local = T(position) R S(scale) pivot,
// world = parent world * local. A component setter dirties the item's local and world
// matrices and the world matrices of its descendants, never its siblings; the next
// GetWorldMatrix of any of them rebuilds exactly what is stale, parents first. The inverse
// is rebuilt only on request. Main thread only.
class nItem
{
public:
    explicit nItem(nOrvex* engine);  // at the origin, unrotated, unit scale, rotation order YXZ, dirty (0x38)

    // Virtual operations (derived kinds override them).
    virtual void UpdateWorldMatrix();                   // rebuilds what the dirty bits say; nothing when clean; an override sets ItemFlagOwnUpdate
    virtual void SetParent(nItem* parent);              // keeps the local matrix; repairs a parent loop; refuses itself
    virtual void GetWorldMinMax(nMinMax& out) const;    // here both corners are the world translation as last computed (not updated)
    virtual nRenderable* GetRenderable() { return 0; }  // what the renderer queues for this item; none here
    virtual ~nItem();                                   // children become roots (local unchanged); leaves the parent

    // Access.
    nOrvex* GetEngine() const { return m_engine; }
    const nVector& GetPosition() const { return m_position; }
    const nVector& GetRotation() const { return m_rotation; }  // Euler angles, radians
    const nVector& GetScale() const { return m_scale; }
    const nMatrix4& GetPivot() const { return m_pivot; }
    const nVector& GetTarget() const { return m_target; }
    nRotationOrder GetRotationOrder() const { return (nRotationOrder)m_rotationOrder; }
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    uint32_t GetFlags() const { return m_flags & ~(uint32_t)ItemFlagInternal; }
    void SetFlag(uint32_t bits, bool on);  // raw: a changed HasTarget or LinkOnlyPosition takes effect after MarkDirty; dirty bits are ignored
    nItem* GetParent() const { return m_parent; }
    const nList<nItem*>& GetChildren() const { return m_children; }
    nMItem* GetManagedItem() const { return m_managedItem; }  // NULL for a free node
    void SetManagedItem(nMItem* item);                        // the item's scene hears that the node may have moved
    nMetaFile& GetRegistry() { return m_registry; }           // owned user tags, handled as document roots

    const nMatrix4& GetWorldMatrix() { return Refresh(), m_world; }              // brought up to date first
    const nMatrix4& GetLocalMatrix() { return Refresh(), m_local; }              // brought up to date first
    const nMatrix3& GetRotationMatrix() { return Refresh(), m_rotationMatrix; }  // brought up to date first
    const nMatrix4& GetInverseWorldMatrix();                                     // rebuilt when the inverse bit is set; a zero scale inverts to 0
    const nMatrix4& GetPreviousWorldMatrix() const { return m_previousWorld; }   // as last stored, no update
    void SetPreviousWorldMatrix(const nMatrix4& m);                              // kept until the scene remembers the world matrix again
    // The scene's evaluation: the previous world matrix := the world matrix (brought up to
    // date), for an item that may have moved since the last time; and whether the world matrix
    // is exactly m as SetMatrix left it, nothing having moved the item since.
    void RememberWorldMatrix();
    bool IsPlacedAt(const nMatrix4& m) const;
    bool IsDescendantOf(const nItem* other) const;  // other is this item or one of its ancestors

    // Component setters; each ends with MarkDirty.
    void SetPosition(const nVector& position);
    void SetRotation(const nVector& angles);
    void SetScale(const nVector& scale);
    void SetRotationQuaternion(const nQuaternion& q);  // Euler angles of q in the item's rotation order
    void SetRotationMatrix(const nMatrix3& m);         // Euler angles of m in the item's rotation order
    void SetPivot(const nMatrix4& pivot);
    void SetRotationOrder(int32_t order);  // the angles stay, so the rotation changes with the order
    void SetTarget(const nVector* point);  // a point sets HasTarget; NULL clears it and keeps the point

    // Whole-matrix setters. SetWorldMatrix takes m as the local matrix (isLocal) or as the
    // world matrix, keeps it in use until a component setter runs again, and unless
    // keepComponents decomposes it into position, scale and rotation. SetMatrix also makes
    // the world matrix exactly m.
    void SetWorldMatrix(const nMatrix4& m, bool isLocal, bool keepComponents);
    void SetMatrix(const nMatrix4& m);

    // Marking and rebuilding walk the hierarchy without recursion, so chains of any depth
    // take constant stack. A watched node whose world matrix goes from up to date to stale
    // tells its managed item.
    void MarkDirty();       // local, world and inverse of this item; world and inverse of every descendant
    void MarkWorldDirty();  // world and inverse of this item and every descendant

    // "Item" NML.
    bool Deserialize(nMetaFile* document, nMetaTag* tag);
    nMetaTag* Serialize(nMetaFile* document) const;  // NULL (logged) when out of memory

protected:
    void UpdateLocalMatrix();  // only when the local bit is set

    // The fields every world-matrix update and every marking walk touch come first, in one
    // cache line; then what a rebuild of the local matrix and the scene's frame walks read, in
    // one run of lines: the matrices, the components with the managed item that a moved node
    // tells (one line, all a component setter touches beside the first), the pivot and the
    // rotation; the rest follow.
    static const int32_t kInlineChildren = 4;
    uint32_t m_flags;      // nItemFlag bits
    int32_t m_childCount;  // entries of m_childItems
    nItem* m_parent;
    nItem** m_childItems;                      // the children again, side by side for marking, in no set order:
    nItem* m_inlineChildren[kInlineChildren];  // here while they fit, and the first of them here still when not
    alignas(64) nMatrix4 m_world;              // world and local each fill one cache line; a child reads
    nMatrix4 m_local;                          // its parent's first two
    nMatrix4 m_previousWorld;                  // written by every evaluation
    nVector m_position;
    nVector m_rotation;
    nVector m_scale;
    nMItem* m_managedItem;
    int32_t m_rotationOrder;
    float m_opacity;
    nMatrix4 m_pivot;
    nMatrix3 m_rotationMatrix;
    nOrvex* m_engine;
    nMatrix4 m_inverseWorld;
    nVector m_target;
    nMetaFile m_registry;         // beside the child list: deleting an item reads both
    nList<nItem*> m_children;     // attach order, the order every other walk and the writers see
    nList<nItem*>::Node* m_link;  // this item's node in the parent's child list; NULL for a root
    int32_t m_childCapacity;      // room in m_childItems (kInlineChildren while it points at m_inlineChildren)
    int32_t m_childSlot;          // this item's index in the parent's m_childItems

private:
    friend class nSceneWalkAhead;  // asks for the lines the scene's frame walks read

    // A clean item of a kind that adds nothing to UpdateWorldMatrix costs one flag test.
    void Refresh()
    {
        if (m_flags & (ItemFlagLocalDirty | ItemFlagWorldDirty | ItemFlagOwnUpdate)) RefreshStale();
    }
    void RefreshStale();  // UpdateWorldMatrix of a kind that overrides it, else the rebuild straight away

    void Mark(uint32_t dirty);                    // the bits set; no longer placed; the scene told once that the item may have moved
    void NoteMoved();                             // tells the managed item's scene
    void RebuildWorldMatrix();                    // the work of UpdateWorldMatrix once a bit is set
    void TellWatcher();                           // the managed item of a watched node hears its world matrix went stale
    void ComposeWorld(const nMatrix4& parent);    // the world matrix := parent * local
    void FollowParentPlace();                     // the world matrix of a LinkOnlyPosition item, its parent's up to date
    void FaceTarget();                            // the world rotation turned to the target
    void ReadRotationOrder(const nMetaTag* tag);  // a known name, else the order stays and a warning is logged
    void UpdateStaleAncestors();                  // every stale ancestor, the highest first
    void MarkDescendantsWorldDirty();             // world and inverse of every descendant not yet stale: breadth first (nItemMarking.cpp)
    void MarkDescendantsDepthFirst();             // the same, depth first in constant stack
    bool HasInSubtree(const nItem* other) const;  // other is this item or one of its descendants
    // The item after node in a depth-first walk of this item's subtree (children in the order
    // of m_childItems) when node has no child to go down to: the next sibling of node or of its
    // nearest ancestor below this item that has one; NULL at the end of the subtree.
    nItem* NextBeside(const nItem* node) const;
    bool AttachChild(nItem* child);  // both child collections; false (nothing changed) when out of memory
    void DetachChild(nItem* child);  // both child collections; the last array entry fills the gap

    static const nMLTagRule<nItem> kTags[];  // the children of "Item", read and written
};

// Every change of the world matrix passes here, so the scene hears of every item that may have
// moved, once until it remembers the matrix again; a node without a managed item keeps the bit
// and is not asked again.
inline void nItem::Mark(uint32_t dirty)
{
    const uint32_t was = m_flags;
    m_flags = (was | dirty | ItemFlagMoved) & ~(uint32_t)ItemFlagPlaced;
    if (!(was & ItemFlagMoved)) NoteMoved();
    if ((was & (ItemFlagWatched | ItemFlagWorldDirty)) == ItemFlagWatched) TellWatcher();  // its world matrix goes stale
}

#endif
