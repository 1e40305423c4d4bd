#include "scene/nItem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/nBounds.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "core/nPrefetch.h"
#include "core/nQuaternion.h"
#include "scene/nItemTags.h"
#include "scene/nMItem.h"

namespace {

const char* const kRotationOrderNames[] = {"ZYX", "YZX", "ZXY", "XZY", "YXZ", "XYZ", "XY"};
const int32_t kRotationOrderCount = 7;
const float kWriteEpsilon = 1e-6f;

struct FlagName
{
    const char* name;
    uint32_t bit;
};
const FlagName kFlagNames[] = {
    {"HasTarget", ItemFlagHasTarget},
    {"Invisible", ItemFlagInvisible},
    {"LinkOnlyPosition", ItemFlagLinkOnlyPosition},
};

bool Differs(float a, float b)
{
    return !(std::fabs(a - b) < kWriteEpsilon);
}

}

nItem::nItem(nOrvex* engine)
    : m_flags(0),
      m_childCount(0),
      m_parent(0),
      m_childItems(m_inlineChildren),
      m_position(0, 0, 0, 1),
      m_rotation(0, 0, 0, 1),
      m_scale(1, 1, 1, 1),
      m_managedItem(0),
      m_rotationOrder(RotationOrderYXZ),
      m_opacity(1.0f),
      m_engine(engine),
      m_target(0, 0, 1, 1),
      m_link(0),
      m_childCapacity(kInlineChildren),
      m_childSlot(0)
{
    MarkDirty();
}

nItem::~nItem()
{
    m_flags &= ~(uint32_t)ItemFlagWatched;  // its managed item is being destroyed
    nList<nItem*>::Node* next;
    for (nList<nItem*>::Node* n = m_children.GetHead(); n; n = next) {
        next = n->next;
        n->value->SetParent(0);
    }
    m_children.Clear();
    m_childCount = 0;
    if (m_childItems != m_inlineChildren) delete[] m_childItems;
    m_childItems = m_inlineChildren;
    if (m_parent) m_parent->DetachChild(this);
    m_parent = 0;
    MarkDirty();
}

void nItem::SetFlag(uint32_t bits, bool on)
{
    bits &= ~(uint32_t)(ItemFlagDirty | ItemFlagEvaluation | ItemFlagOwnUpdate);  // the dirty bits follow the matrices only
    if (on) m_flags |= bits;
    else m_flags &= ~bits;
}

// Access.

const nMatrix4& nItem::GetInverseWorldMatrix()
{
    if (m_flags & ItemFlagInverseDirty) {
        UpdateWorldMatrix();
        m_inverseWorld = m_world.InverseTRS();
        m_flags &= ~ItemFlagInverseDirty;
    }
    return m_inverseWorld;
}

bool nItem::IsDescendantOf(const nItem* other) const
{
    for (const nItem* a = this; a; a = a->m_parent)
        if (a == other) return true;
    return false;
}

void nItem::GetWorldMinMax(nMinMax& out) const
{
    nVector origin = m_world.GetColumn(3, true);
    out.min = origin;
    out.max = origin;
}

// Setters.

void nItem::SetPosition(const nVector& position)
{
    m_position = position;
    MarkDirty();
}

void nItem::SetRotation(const nVector& angles)
{
    m_rotation = angles;
    MarkDirty();
}

void nItem::SetScale(const nVector& scale)
{
    m_scale = scale;
    MarkDirty();
}

void nItem::SetRotationQuaternion(const nQuaternion& q)
{
    m_rotation = q.ToMatrix3().ToEuler(GetRotationOrder());
    MarkDirty();
}

void nItem::SetRotationMatrix(const nMatrix3& m)
{
    m_rotation = m.ToEuler(GetRotationOrder());
    MarkDirty();
}

void nItem::SetPivot(const nMatrix4& pivot)
{
    m_pivot = pivot;
    MarkDirty();
}

void nItem::SetRotationOrder(int32_t order)
{
    m_rotationOrder = order;
    MarkDirty();
}

void nItem::SetTarget(const nVector* point)
{
    if (point) {
        m_flags |= ItemFlagHasTarget;
        m_target = *point;
    } else {
        m_flags &= ~ItemFlagHasTarget;
    }
    MarkDirty();
}

// A node is only ever cleaned after its ancestors (a rebuild brings the parent up to date
// first, SetMatrix asks for the parent's inverse), so a node whose world matrix is stale has a
// stale subtree: marking stops there. Moving every item of a deep chain then marks the chain
// once, not once per item.

void nItem::MarkDirty()
{
    const bool wasClean = !(m_flags & ItemFlagWorldDirty);
    Mark(ItemFlagDirty);
    if (wasClean) MarkDescendantsWorldDirty();
}

void nItem::MarkWorldDirty()
{
    if (m_flags & ItemFlagWorldDirty) return;
    Mark(ItemFlagWorldDirty | ItemFlagInverseDirty);
    MarkDescendantsWorldDirty();
}

void nItem::NoteMoved()
{
    if (m_managedItem) m_managedItem->NoteMoved();
}

void nItem::SetManagedItem(nMItem* item)
{
    m_managedItem = item;
    m_flags |= ItemFlagMoved;
    NoteMoved();
}

void nItem::SetPreviousWorldMatrix(const nMatrix4& m)
{
    m_previousWorld = m;
    if (m_flags & ItemFlagMoved) return;
    m_flags |= ItemFlagMoved;
    NoteMoved();
}

void nItem::RememberWorldMatrix()
{
    m_previousWorld = GetWorldMatrix();
    m_flags &= ~(uint32_t)ItemFlagMoved;
}

bool nItem::IsPlacedAt(const nMatrix4& m) const
{
    return (m_flags & ItemFlagPlaced) && std::memcmp(&m_world, &m, sizeof(nMatrix4)) == 0;
}

void nItem::TellWatcher()
{
    if (m_managedItem) m_managedItem->OnNodeMoved();
}

// Below a child the breadth-first queue has no room for (nItemMarking.cpp): depth first
// through the children's arrays, without recursion, down to the first child, else on to the
// next entry of the array the node is in or of its nearest ancestor's. The walk
// keeps the rest of the array to go on with at each level it is in (a chain keeps none), as a
// recursion would, so that going on takes no search; past kMarkLevels such levels it finds
// each one from the node it left (NextBeside), in the same constant stack. Every child of a
// node is asked for before the walk goes down into the first: the loads of a large subtree
// then overlap instead of waiting one on another. The first children are taken from the copy
// in the node's own line, so that a node with more children than that line holds is gone down
// into while its array is still on the way.
void nItem::MarkDescendantsDepthFirst()
{
    struct Rest
    {
        nItem* const* at;
        nItem* const* end;
    };
    const int32_t kMarkLevels = 64;
    Rest pending[kMarkLevels];
    int32_t levels = 0;
    bool overflowed = false;
    nItem* const* at = 0;
    nItem* const* end = 0;
    // The children of parent become the entries to walk next: those in its first line now, the
    // rest of its array once they are done.
    auto enter = [&](const nItem* parent) {
        const int32_t count = parent->m_childCount;
        if (count > kInlineChildren) {
            const Rest rest = {parent->m_childItems + kInlineChildren, parent->m_childItems + count};
            if (levels < kMarkLevels) pending[levels++] = rest;
            else overflowed = true;
            for (nItem* const* c = rest.at; c != rest.end; ++c) nPrefetch(*c);
        }
        at = parent->m_inlineChildren;
        end = at + (count < kInlineChildren ? count : kInlineChildren);
        for (nItem* const* c = at; c != end; ++c) nPrefetch(*c);
    };
    enter(this);
    while (at != end) {
        nItem* node = *at++;
        if (!(node->m_flags & ItemFlagWorldDirty)) {
            node->Mark(ItemFlagWorldDirty | ItemFlagInverseDirty);
            if (node->m_childCount > 0) {
                if (at != end) {
                    if (levels < kMarkLevels) pending[levels++] = {at, end};
                    else overflowed = true;
                }
                enter(node);
                continue;
            }
        }
        if (at != end) continue;
        if (overflowed) {
            if (nItem* beside = NextBeside(node)) {
                at = beside->m_parent->m_childItems + beside->m_childSlot;
                end = beside->m_parent->m_childItems + beside->m_parent->m_childCount;
            }
        } else if (levels > 0) {
            --levels;
            at = pending[levels].at;
            end = pending[levels].end;
        }
    }
}

nItem* nItem::NextBeside(const nItem* node) const
{
    for (const nItem* n = node; n != this; n = n->m_parent)
        if (n->m_childSlot + 1 < n->m_parent->m_childCount) return n->m_parent->m_childItems[n->m_childSlot + 1];
    return 0;
}

// Walked from both ends at once, up from other and down through the subtree, so that the answer
// costs the shorter of the two walks: a chain linked in any order is linked in linear time.
bool nItem::HasInSubtree(const nItem* other) const
{
    const nItem* up = other;
    const nItem* down = this;
    while (up && down) {
        if (up == this || down == other) return true;
        up = up->m_parent;
        down = down->m_childCount > 0 ? down->m_childItems[0] : NextBeside(down);
    }
    return false;
}

// Matrices.

void nItem::UpdateLocalMatrix()
{
    if (!(m_flags & ItemFlagLocalDirty)) return;
    if (!(m_flags & ItemFlagHasTarget))
        m_rotationMatrix = nMatrix3::FromEuler(m_rotation.x, m_rotation.y, m_rotation.z, GetRotationOrder());

    // T(position) * R * S(scale), written out, then the pivot acts first on a point.
    const float* r = m_rotationMatrix.m;
    const float s[3] = {m_scale.x, m_scale.y, m_scale.z};
    const float p[3] = {m_position.x, m_position.y, m_position.z};
    nMatrix4 trs;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) trs.m[4 * row + col] = r[3 * row + col] * s[col];
        trs.m[4 * row + 3] = p[row];
    }
    m_local = trs.Multiply(m_pivot);
    m_flags &= ~ItemFlagLocalDirty;
}

// Row r of the world matrix is the sum over k of the parent's m_rk times row k of the local
// matrix, written in place: the local matrix is another member, and each row of the parent is
// read before the same row is written, so nothing is built apart and copied.
inline void nItem::ComposeWorld(const nMatrix4& parent)
{
    const float* b = m_local.m;
    for (int row = 0; row < 4; ++row) {
        const float a0 = parent.m[4 * row], a1 = parent.m[4 * row + 1], a2 = parent.m[4 * row + 2], a3 = parent.m[4 * row + 3];
        float r[4];
        for (int col = 0; col < 4; ++col) r[col] = a0 * b[col] + a1 * b[4 + col] + a2 * b[8 + col] + a3 * b[12 + col];
        std::memcpy(m_world.m + 4 * row, r, sizeof(r));
    }
}

void nItem::RefreshStale()
{
    if (m_flags & ItemFlagOwnUpdate) UpdateWorldMatrix();
    else RebuildWorldMatrix();
}

void nItem::UpdateWorldMatrix()
{
    // A clean item costs one flag test; the rebuild lives apart so this path stays short.
    if (m_flags & (ItemFlagLocalDirty | ItemFlagWorldDirty)) RebuildWorldMatrix();
}

void nItem::RebuildWorldMatrix()
{
    const uint32_t entry = m_flags;
    // The parent's world matrix is read after its flags, on another line: both are asked for at
    // once (a tenth off the rebuild in bench_transform, where a parent is rarely still cached).
    if ((entry & ItemFlagWorldDirty) && m_parent) nPrefetch(&m_parent->m_world);
    if (entry & ItemFlagLocalDirty) UpdateLocalMatrix();

    if (entry & ItemFlagWorldDirty) {
        if (!m_parent) {
            m_world = m_local;
        } else {
            // A current parent is used as it is, without a call to its UpdateWorldMatrix.
            if (m_parent->m_flags & (ItemFlagLocalDirty | ItemFlagWorldDirty)) UpdateStaleAncestors();
            if (m_flags & ItemFlagLinkOnlyPosition) FollowParentPlace();
            else ComposeWorld(m_parent->m_world);
        }
    }

    if (m_flags & ItemFlagHasTarget) FaceTarget();
    m_flags &= ~ItemFlagWorldDirty;
}

void nItem::FollowParentPlace()
{
    // Own rotation, no scale or pivot; only the placement of the origin follows the parent.
    nVector origin = m_parent->m_world.Multiply(m_local).GetColumn(3, true);
    m_world = nMatrix4::FromMatrix3(m_rotationMatrix);
    m_world.SetColumn(3, origin, true);
}

void nItem::FaceTarget()
{
    nMatrix3 current;
    m_world.Decompose(0, 0, &current);
    m_rotationMatrix = current;
    nVector direction = m_target - m_world.GetColumn(3, true);
    nMatrix3 look = nMatrix3::LookAt(direction, 0);
    m_world = m_world.Multiply(nMatrix4::FromMatrix3(current.Transpose() * look));
    m_rotationMatrix = look;
}

// Each stale ancestor is brought up to date by its own UpdateWorldMatrix once its parent is
// current, the highest first, so that no rebuild waits inside another: a chain of any depth
// takes one walk up and one down. The path is kept on the stack while short, on the heap beyond.
void nItem::UpdateStaleAncestors()
{
    const uint32_t stale = ItemFlagLocalDirty | ItemFlagWorldDirty;
    const int32_t kInlinePath = 64;
    nItem* inlinePath[kInlinePath];
    nItem** path = inlinePath;
    int32_t capacity = kInlinePath;
    int32_t count = 0;
    bool complete = true;
    for (nItem* a = m_parent; a && (a->m_flags & stale); a = a->m_parent) {
        if (count == capacity) {
            nItem** grown = new (std::nothrow) nItem*[(size_t)capacity * 2];
            if (!grown) {
                complete = false;
                break;
            }
            std::memcpy(grown, path, sizeof(nItem*) * (size_t)count);
            if (path != inlinePath) delete[] path;
            path = grown;
            capacity *= 2;
        }
        path[count++] = a;
    }
    if (complete) {
        while (count > 0) path[--count]->UpdateWorldMatrix();
    } else {
        // Out of memory for the path: the highest stale ancestor, again and again (slower, in
        // the same constant stack).
        for (;;) {
            nItem* highest = 0;
            for (nItem* a = m_parent; a && (a->m_flags & stale); a = a->m_parent) highest = a;
            if (!highest) break;
            highest->UpdateWorldMatrix();
        }
    }
    if (path != inlinePath) delete[] path;
}

void nItem::SetWorldMatrix(const nMatrix4& m, bool isLocal, bool keepComponents)
{
    nMatrix4 local = m;
    if (m_parent && !isLocal) local = m_parent->GetInverseWorldMatrix().Multiply(m);
    m_local = local;
    m_flags &= ~ItemFlagLocalDirty;

    if (!keepComponents) {
        nMatrix3 rotation;
        local.Multiply(m_pivot.InverseTRS()).Decompose(&m_position, &m_scale, &rotation);
        m_rotationMatrix = rotation;
        m_rotation = rotation.ToEuler(GetRotationOrder());
    }
    MarkWorldDirty();
}

void nItem::SetMatrix(const nMatrix4& m)
{
    SetWorldMatrix(m, false, false);
    m_world = m;
    m_inverseWorld = m.InverseTRS();
    m_flags = (m_flags & ~(uint32_t)(ItemFlagWorldDirty | ItemFlagInverseDirty)) | ItemFlagPlaced;
    MarkDescendantsWorldDirty();
}

// Hierarchy.

void nItem::SetParent(nItem* parent)
{
    if (parent == this) {
        *g_log << "[!] Cannot parent item to itself.\n";
        return;
    }
    if (parent && parent == m_parent) return;

    // Parenting to one of our own descendants: the child of ours on the way up from the new
    // parent is lifted out of our subtree first, so no loop forms.
    if (parent && HasInSubtree(parent)) {
        nItem* a = parent;
        while (a->m_parent != this) a = a->m_parent;
        a->SetParent(m_parent);
        *g_log << "[*] Deadlock detected, link chain has been corrected.\n";
    }

    if (m_parent) m_parent->DetachChild(this);
    // Out of memory for the child's place, the item stays a root.
    m_parent = parent && parent->AttachChild(this) ? parent : 0;
    MarkDirty();
}

bool nItem::AttachChild(nItem* child)
{
    if (m_childCount == m_childCapacity) {
        const int32_t capacity = m_childCapacity * 2;
        nItem** grown = new (std::nothrow) nItem*[(size_t)capacity];
        if (!grown) return false;
        std::memcpy(grown, m_childItems, sizeof(nItem*) * (size_t)m_childCount);
        if (m_childItems != m_inlineChildren) delete[] m_childItems;
        m_childItems = grown;
        m_childCapacity = capacity;
    }
    nList<nItem*>::Node* link = m_children.InsertAfter(child, 0);
    if (!link) return false;
    child->m_link = link;
    child->m_childSlot = m_childCount;
    if (m_childCount < kInlineChildren) m_inlineChildren[m_childCount] = child;  // the copy marking starts from
    m_childItems[m_childCount++] = child;
    return true;
}

void nItem::DetachChild(nItem* child)
{
    delete m_children.Unlink(child->m_link);
    child->m_link = 0;
    nItem* last = m_childItems[--m_childCount];
    m_childItems[child->m_childSlot] = last;
    if (child->m_childSlot < kInlineChildren) m_inlineChildren[child->m_childSlot] = last;
    last->m_childSlot = child->m_childSlot;
    child->m_childSlot = 0;
}

// NML.

const nMLTagRule<nItem> nItem::kTags[] = {
    {"OffsetPosition", [](nItem& i, nMetaFile*, nMetaTag* t) {
         nVector offset;
         if (offset.FromMetaTag(t)) i.m_pivot.SetColumn(3, offset, true);
     }},
    {"OffsetMatrix", [](nItem& i, nMetaFile*, nMetaTag* t) { i.m_pivot.FromMetaTag(t); }, [](const nItem& i, const nMLWrite& out) {
         static const nMatrix4 identity;
         bool pivotUsed = false;
         for (int k = 0; k < 16; ++k) pivotUsed = pivotUsed || Differs(i.m_pivot.m[k], identity.m[k]);
         if (pivotUsed) out.Add(i.m_pivot.ToMetaTag(out.tag)); }},
    {"Position", nMLField<&nItem::m_position>, 0.0f},
    {"Rotation", nMLField<&nItem::m_rotation>, 0.0f},
    {"Scale", nMLField<&nItem::m_scale>, 1.0f},
    // Dirty bits count: an item whose flags hold only those writes the tag empty.
    {"ItemFlag", [](nItem& i, nMetaFile*, nMetaTag* t) {
         nMetaTagIterator flags;
         while (nMetaTag* flag = t->NextChild(flags))
             for (const FlagName& f : kFlagNames)
                 if (IsTagNamed(flag, f.name)) i.m_flags |= f.bit; }, [](const nItem& i, const nMLWrite& out) {
         if (i.GetFlags() == 0) return;
         nMetaTag* flags = new (std::nothrow) nMetaTag(out.tag);
         if (!out.Add(flags)) return;
         for (const FlagName& f : kFlagNames)
             if (i.m_flags & f.bit) AppendTag(flags, new (std::nothrow) nMetaTag(f.name)); }},
    {"Target", nMLField<&nItem::m_target>, nMLAlways()},
    {"RotationOrder", [](nItem& i, nMetaFile*, nMetaTag* t) { i.ReadRotationOrder(t); }, [](const nItem& i, const nMLWrite& out) {
         if (i.m_rotationOrder >= 0 && i.m_rotationOrder < kRotationOrderCount) out.Value(kRotationOrderNames[i.m_rotationOrder]); }},
    {"Registry", [](nItem& i, nMetaFile*, nMetaTag* t) {
         nMetaTagIterator entries;
         while (nMetaTag* entry = t->NextChild(entries)) i.m_registry.AddRoot(entry->Clone(true)); }, [](const nItem& i, const nMLWrite& out) {
         nMetaTag* registry = new (std::nothrow) nMetaTag(out.tag);
         if (!out.Add(registry)) return;
         const nLinkedListId& roots = i.m_registry.GetRoots();
         for (nLinkedListEntry* e = roots.GetHead(); e; e = e->GetNext()) AppendTag(registry, static_cast<nMetaTag*>(e)->Clone(true)); }},
    {"TargetOffsetRotation", 0},  // accepted and ignored
    {"OrientationQuaternion", 0},
    {"OrientationMatrix", 0},
};

bool nItem::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Item", "item")) return false;
    m_flags &= ItemFlagMoved | ItemFlagOwnUpdate;  // the scene has been told already
    nMLSetDefaults(*this, kTags);
    m_opacity = 1.0f;
    m_pivot = nMatrix4();
    m_rotationOrder = RotationOrderYXZ;
    m_registry.Clear();
    nMLReadChildren(*this, document, tag, kTags, "Item");
    MarkDirty();
    return true;
}

void nItem::ReadRotationOrder(const nMetaTag* tag)
{
    const char* text = 0;
    tag->GetValue().GetString(&text);
    for (int32_t order = 0; order < kRotationOrderCount; ++order) {
        if (text && std::strcmp(text, kRotationOrderNames[order]) == 0) {
            m_rotationOrder = order;
            return;
        }
    }
    *g_log << "[*] Unknown rotation order '" << text << "'.\n";
}

nMetaTag* nItem::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Item", kTags, "[!] Could not serialize item. Failed to create root tag.\n");
}
