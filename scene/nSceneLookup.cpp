// The scene's lookups by path, uid, name, kind and node, and the utilities over sets of items.

#include <cstring>
#include <new>
#include <string>

#include "core/nBounds.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nAnimationSource.h"
#include "scene/nCamera.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"

namespace {

// Nodes of the scene's item lists, walked from the head by following next.
typedef nListNode<nMItem*> ItemNode;

// Walks the list from the head and returns the first item whose name equals name, so with
// duplicate names the one nearest the head wins; returns 0 on a miss or an empty list, without
// logging.
nMItem* FindNamed(nList<nMItem*>& list, const char* name)
{
    for (ItemNode* n = list.GetHead(); n; n = n->next)
        if (n->value->GetName() == name) return n->value;
    return 0;
}

}

nMItem* nScene::FindItem(const char* path, nMItem* parent)
{
    // A null path takes the same route as an empty one.
    if (!path) path = "";
    // The path splits at every "/"; an empty piece names nothing.
    const char* end = std::strchr(path, '/');
    // first is the text before the first '/', or the whole path when there is none; for
    // "house/door", first is "house" and end points at the slash.
    std::string first(path, end ? (size_t)(end - path) : std::strlen(path));

    nMItem* current = 0;
    // With a parent, only the direct children of its node are searched, by the name of their
    // managed items; children with no managed item are skipped, and the loop stops at the first
    // match.
    if (parent) {
        if (nItem* node = parent->GetItem())
            for (const nListNode<nItem*>* n = node->GetChildren().GetHead(); n && !current; n = n->next) {
                nMItem* child = n->value ? n->value->GetManagedItem() : 0;
                if (child && child->GetName() == first.c_str()) current = child;
            }
    } else {
        // Without a parent the kind lists are tried in this fixed order, so when names clash an
        // instance wins over a camera, a camera over a light, and so on; terrains are never
        // searched here.
        static const int32_t kSearchOrder[] = {ManagedItemInstance, ManagedItemCamera, ManagedItemLight,
                                               ManagedItemObject, ManagedItemTrigger, ManagedItemEmitter};
        for (int32_t kind : kSearchOrder)
            if ((current = FindNamed(m_kindLists[kind], first.c_str())) != 0) break;
    }
    // The log names the whole path even though only its first piece failed.
    if (!current) {
        *g_log << "[*] No item named '" << path << "' in scene '" << m_name.GetCStr() << "'.\n";
        return 0;
    }
    // Each later piece is looked up in the group of the item found so far; for "house/door/knob",
    // "door" is found in house's group, then "knob" in door's, so door must itself be an instance.
    while (end) {
        const char* begin = end + 1;
        end = std::strchr(begin, '/');
        std::string part(begin, end ? (size_t)(end - begin) : std::strlen(begin));
        // Only instances can be descended into; any other kind with pieces still left logs and
        // fails.
        if (current->GetKind() != ManagedItemInstance) {
            *g_log << "[*] Cannot solve sub-path '" << part.c_str() << "' on item '" << current->GetName().GetCStr()
                   << "'.\n";
            return 0;
        }
        // An instance whose template was never loaded has no group to look in.
        nInstance* instance = nInstance::FromItem(current);
        nGroup* group = instance ? instance->GetGroup() : 0;
        // A miss inside a group returns 0 with no log line from this method.
        if (!group || !(current = group->FindItem(part.c_str()))) return 0;
    }
    return current;
}

// Linear search over every item in the scene; the first match wins and a miss logs the uid.
nMItem* nScene::FindItemByUid(int32_t uid)
{
    for (ItemNode* n = m_allItems.GetHead(); n; n = n->next)
        if (n->value->GetUid() == uid) return n->value;
    *g_log << "[*] No managed item with UID (" << uid << ").\n";
    return 0;
}

// Each of these searches only its own kind's list, so a camera is never returned by FindLight; a
// null name is read as empty and a miss returns 0 without logging.
nMItem* nScene::FindCamera(const char* name) { return FindNamed(m_kindLists[ManagedItemCamera], name ? name : ""); }
nMItem* nScene::FindLight(const char* name) { return FindNamed(m_kindLists[ManagedItemLight], name ? name : ""); }
nMItem* nScene::FindObject(const char* name) { return FindNamed(m_kindLists[ManagedItemObject], name ? name : ""); }
nMItem* nScene::FindTrigger(const char* name) { return FindNamed(m_kindLists[ManagedItemTrigger], name ? name : ""); }
nMItem* nScene::FindEmitter(const char* name) { return FindNamed(m_kindLists[ManagedItemEmitter], name ? name : ""); }
nMItem* nScene::FindInstance(const char* name) { return FindNamed(m_kindLists[ManagedItemInstance], name ? name : ""); }

// First group in the list with a matching name wins; a miss returns 0 quietly.
nGroup* nScene::FindGroup(const char* name)
{
    for (nListNode<nGroup*>* n = m_groups.GetHead(); n; n = n->next)
        if (n->value->GetName() == (name ? name : "")) return n->value;
    return 0;
}

// Returns the kind of the first list holding an item that wraps node and writes that item to out
// when out is given; out is untouched on a miss. Both a null node and a miss return 0, but only
// the miss logs.
int32_t nScene::GetItemKind(nItem* node, nMItem** out)
{
    if (!node) return 0;
    // Unlike FindItem, terrains are searched here; if one node sat in several lists, the kind
    // earliest in this order would be reported.
    static const int32_t kSearchOrder[] = {ManagedItemObject, ManagedItemLight, ManagedItemCamera, ManagedItemTrigger,
                                           ManagedItemEmitter, ManagedItemTerrain, ManagedItemInstance};
    for (int32_t kind : kSearchOrder)
        for (ItemNode* n = m_kindLists[kind].GetHead(); n; n = n->next)
            if (n->value->GetItem() == node) {
                if (out) *out = n->value;
                return kind;
            }
    *g_log << "[*] Could not locate any instance of the provided item.\n";
    return 0;
}

// out is only written when at least one object has valid geometry; otherwise it keeps what the
// caller passed in.
void nScene::GetObjectBounds(nMinMax& out)
{
    bool first = true;
    for (ItemNode* n = m_allItems.GetHead(); n; n = n->next) {
        nObject* object = nMObject::FromItem(n->value);
        if (!object || !object->GetGeometry().IsValid()) continue;
        nMinMax local;
        object->GetWorldMinMax(local);
        // The local box is made oriented, carried by the world matrix, then flattened back to an
        // axis-aligned extent, so a rotated object widens the bounds to its rotated corners.
        nOBB box(local);
        box.Transform(object->GetWorldMatrix());
        nMinMax world = box.GetMinMax();
        // The first object sets out outright; each later one widens it by its min and max corners.
        if (first) {
            out = world;
            first = false;
        } else {
            out.Include(world.min);
            out.Include(world.max);
        }
    }
}

void nScene::RecordLocation()
{
    // Each item in the scene records its own location, in list order.
    for (ItemNode* n = m_allItems.GetHead(); n; n = n->next) n->value->RecordLocation();
}

// Returns the first trigger in list order that the ray or segment meets, not the nearest one.
nMItem* nScene::RaytraceTriggers(const nVector& origin, const nVector& vector, float length, nVector* hit)
{
    // Every trigger is tested as a unit cube centred on its own origin; its world matrix gives
    // that cube its size and place.
    const nMinMax volume(nVector(-0.5f, -0.5f, -0.5f, 1.0f), nVector(0.5f, 0.5f, 0.5f, 1.0f));
    for (ItemNode* n = m_kindLists[ManagedItemTrigger].GetHead(); n; n = n->next) {
        nItem* node = n->value->GetItem();
        if (!node) continue;
        const nMatrix4& inverse = node->GetInverseWorldMatrix();
        // The origin is rebuilt with w = 1 so the inverse's translation applies; the direction
        // only goes through the 3x3 part.
        nVector start(origin.x, origin.y, origin.z, 1.0f);
        start = start.Transform(inverse);
        nVector direction = vector.Rotate(nMatrix3::FromMatrix4(inverse));
        nVector local;
        bool met;
        // A length of -1 means an unbounded ray; any other length ends a segment at start +
        // direction * length in trigger space, e.g. direction (0,0,1) and length 2 stop at start +
        // (0,0,2).
        if (length == -1.0f) {
            met = volume.IntersectRay(start, direction, local, 0);
        } else {
            nVector stop(start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length, 1.0f);
            met = volume.IntersectSegment(start, stop, local, 0);
        }
        if (!met) continue;
        // The local hit point is brought back to world space with w forced to 1 before and after
        // the transform.
        if (hit) {
            local.w = 1.0f;
            *hit = local.Transform(node->GetWorldMatrix());
            hit->w = 1.0f;
        }
        return n->value;
    }
    return 0;
}

namespace {

// Creates the copy with make, then reads the source's managed tag into it.
template<class T, class Make>
nMItem* CopyThroughTag(nMItem* item, Make make)
{
    // make is only called when item is a T; a null from make also returns 0.
    T* source = dynamic_cast<T*>(item);
    T* made = source ? static_cast<T*>(make()) : 0;
    if (!made) return 0;
    // The tag carries the source's uid; the copy keeps the one it was made with, so uids
    // stay unique within the scene.
    const int32_t uid = made->GetUid();
    // The tag made by Serialize is deleted here once read; when Serialize gives none, the copy
    // keeps the state it was created with.
    nMetaFile document;
    if (nMetaTag* tag = source->Serialize(&document)) {
        made->Deserialize(&document, tag);
        delete tag;
    }
    made->SetUid(uid);
    return made;
}

}

// Creates a new item of the same kind named "_" and copies the source's state through its
// serialized tag; kinds not handled in the switch return 0.
nMItem* nScene::DuplicateItem(nMItem* item)
{
    if (!item) return 0;
    nMItem* copy = 0;
    switch (item->GetKind()) {
        case ManagedItemCamera:
            copy = CopyThroughTag<nMCamera>(item, [this] { return CreateCamera("_"); });
            break;
        case ManagedItemObject:
            copy = CopyThroughTag<nMObject>(item, [this] { return CreateObject("_", 0); });
            // A copied object that does not cache its geometry but has valid geometry has that
            // geometry set up again.
            if (nObject* object = nMObject::FromItem(copy))
                if (!object->GetCacheGeometry() && object->GetGeometry().IsValid()) object->GetGeometry()->Setup();
            break;
        case ManagedItemLight:
            // The point type and 0.5f only seed the new light; deserializing then applies whatever
            // the source's tag carries.
            copy = CopyThroughTag<nMLight>(item, [this] { return CreateLight("_", LightTypePoint, 0.5f); });
            break;
        case ManagedItemTrigger:
            copy = CopyThroughTag<nTrigger>(item, [this] { return CreateTrigger("_"); });
            break;
        case ManagedItemInstance:
            copy = CopyThroughTag<nInstance>(item, [this] { return CreateInstance("_", 0); });
            // Setup runs template first, then its group and the group's script, then the instance
            // and its script.
            if (nInstance* instance = nInstance::FromItem(copy)) {
                // The copy sits where the source does among the templates around it.
                instance->CopyChainOf(*static_cast<nInstance*>(item));
                instance->SetupTemplate();
                if (nGroup* group = instance->GetGroup()) {
                    group->Setup();
                    group->SetupScript();
                }
                instance->Setup();
                instance->SetupScript();
            }
            break;
    }
    // The copy is placed under the source's parent so it sits beside the source; skipped when
    // either side has no node.
    if (copy && copy->GetItem() && item->GetItem()) copy->SetParentNotified(item->GetItem()->GetParent());
    return copy;
}

// Every active item that has a motion of that name plays it, and the others are skipped. With out,
// a new list is allocated, handed back and filled by the plays; it is not freed here, and if
// allocation fails *out is null and no list is passed.
void nScene::SetMotion(const char* motion, nAnimationSourceList** out, float fadeTime, bool keepOthers, float weight)
{
    nAnimationSourceList* list = 0;
    if (out) {
        list = new (std::nothrow) nAnimationSourceList();
        *out = list;
    }
    for (ItemNode* n = m_activeItems.GetHead(); n; n = n->next)
        if (nMotion* m = n->value->FindMotion(motion)) n->value->PlayMotion(m, list, fadeTime, keepOthers, weight);
}
