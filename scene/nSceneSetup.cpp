// The scene's set-up and reset sequences, the geometry clean-up of set-up, and its groups.

#include <cstdint>
#include <new>
#include <vector>

#include "core/nLog.h"
#include "core/nPrefetch.h"
#include "core/nWorkDoor.h"
#include "hub/nOrvex.h"
#include "resources/nGeometry.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptVM.h"

namespace {

typedef nListNode<nMItem*> ItemNode;

const uint32_t kOctreePolygonThreshold = 8192;  // geometries above it are worth an octree

// How far ahead of a walk the cache is asked for an item, then for the lines of its node.
const int32_t kItemAhead = 8;
const int32_t kNodeAhead = 4;
const int32_t kResetNodeLines = 8;  // 64-byte lines of a node from its start that a reset reads: matrices, components, pivot

// Calls f on every item of the list, items appended by handlers included. Nothing leaves
// the list meanwhile: deletions wait while the scene sets up or resets. The walk asks the
// cache for each item a few items before f reaches it and for the first nodeLines lines of
// its node a little later: a scene's items lie far apart, and each would otherwise be waited
// for.
template<class F>
void WalkLive(const nList<nMItem*>& list, int32_t nodeLines, F f)
{
    ItemNode* itemAhead = list.GetHead();
    ItemNode* nodeAhead = itemAhead;
    for (int32_t i = 0; i < kItemAhead && itemAhead; ++i, itemAhead = itemAhead->next) {
        nPrefetch(itemAhead->value);
        if (i == kItemAhead - kNodeAhead) nodeAhead = itemAhead;
    }
    if (nodeAhead == list.GetHead()) nodeAhead = 0;
    for (ItemNode* n = list.GetHead(); n; n = n->next) {
        if (itemAhead) {
            nPrefetch(itemAhead->value);
            itemAhead = itemAhead->next;
        }
        if (nodeAhead) {
            if (const char* node = reinterpret_cast<const char*>(nodeAhead->value->GetItem()))
                for (int32_t line = 0; line < nodeLines; ++line) nPrefetch(node + 64 * line);
            nodeAhead = nodeAhead->next;
        }
        f(n->value);
    }
}

}

void nScene::Setup(bool optimize, int32_t minimumLeafPolygons)
{
    if (m_evaluating || m_flushing || m_clearing) {
        *g_log << "[!] Cannot set up scene '" << m_name.GetCStr() << "' while it evaluates or deletes items.\n";
        return;
    }
    *g_log << "[H] "
           << "Setup scene '" << m_name.GetCStr() << "'\n";
    const bool editing = m_engine && m_engine->GetToolMode() == ToolEdit;
    // Deletions asked for by the set-up handlers wait for the next evaluation, so that the
    // walks below never reach a freed item.
    m_evaluating = true;
    if (!editing && m_events) m_events->OnPreSetup(this);
    // Every instance loads its template; instances a template brings join the list and are
    // reached by the same walk (the nesting rules of nInstance end it). The work gives up at
    // memory refused or when the work around it is to stop (its bounds passed, a stop signal):
    // the set-up goes no further.
    bool stopped = false;
    WalkLive(GetInstances(), 0, [&stopped](nMItem* item) {
        stopped = stopped || WorkShouldStop();
        if (nInstance* instance = stopped ? 0 : nInstance::FromItem(item)) instance->SetupTemplate();
    });
    if (stopped) {
        m_evaluating = false;
        return;
    }
    if (optimize) OptimizeGeometries(minimumLeafPolygons);
    if (!editing) {
        WalkLive(m_allItems, 0, [](nMItem* item) { item->SetupScript(); });
        if (m_events) m_events->OnSetup(this);
    }
    WalkLive(m_allItems, 0, [](nMItem* item) { item->Setup(); });
    if (!editing && m_events) m_events->OnSetupDone(this);
    SortLightsByPriority();
    m_evaluating = false;
    CarryOutAskedCalls();
}

void nScene::Reset()
{
    if (m_evaluating || m_flushing || m_clearing) {
        *g_log << "[!] Cannot reset scene '" << m_name.GetCStr() << "' while it evaluates or deletes items.\n";
        return;
    }
    *g_log << "[H] "
           << "Scene reset\n";
    const bool editing = m_engine && m_engine->GetToolMode() == ToolEdit;
    m_evaluating = true;
    WalkLive(m_allItems, 0, [](nMItem* item) { item->RestoreInitialMatrix(); });
    WalkLive(m_allItems, kResetNodeLines, [](nMItem* item) { item->Reset(); });
    if (!editing) WalkLive(m_allItems, 0, [](nMItem* item) { item->RaiseOnReset(); });
    if (m_events) m_events->OnReset(this);
    for (int32_t i = 0; i < SceneTimerCount; ++i) m_timers[i].Reset();
    if (m_engine) {
        m_engine->ResetClock();
        m_engine->TickClock();
    }
    m_flags &= ~(uint32_t)SceneFlagQuit;
    m_evaluating = false;
    CarryOutAskedCalls();
}

namespace {

int32_t CountUsers(nScene* scene, const nGeometry* geometry, int32_t stopAt)
{
    int32_t users = 0;
    for (ItemNode* n = scene->GetObjects().GetHead(); n && users < stopAt; n = n->next) {
        nObject* object = nMObject::FromItem(n->value);
        if (object && object->GetGeometry().Get() == geometry) ++users;
    }
    return users;
}

// One geometry and its proxies, depth first: a large static geometry of exactly one object
// is cut into an octree; a proxy that is its own geometry is dropped.
void Optimize(nScene* scene, nGeometry* geometry, int32_t minimumLeafPolygons, int32_t depth)
{
    if (!geometry || depth > 16) return;
    if (!geometry->GetOctree() && !geometry->skinWeights && geometry->polygonCount > kOctreePolygonThreshold) {
        const int32_t users = CountUsers(scene, geometry, 2);
        if (users >= 2) {
            *g_log << "[*] Geometry '" << geometry->GetName().GetCStr()
                   << "' should be optimized but will not be as it is used by more than one item.\n";
        } else if (users == 1) {
            *g_log << "   Generating octree for geometry '" << geometry->GetName().GetCStr() << "'.\n";
            geometry->BuildOctree(minimumLeafPolygons);
        }
    }
    if (geometry->shadowProxy.Get() == geometry) geometry->shadowProxy = nSharedPtr<nGeometry>();
    if (geometry->lodProxy.Get() == geometry) geometry->lodProxy = nSharedPtr<nGeometry>();
    Optimize(scene, geometry->shadowProxy.Get(), minimumLeafPolygons, depth + 1);
    Optimize(scene, geometry->lodProxy.Get(), minimumLeafPolygons, depth + 1);
}

}

void nScene::OptimizeGeometries(int32_t minimumLeafPolygons)
{
    // Each geometry once, in the order of its first object: thousands of objects often share a
    // few hundred geometries, told apart here by an open-addressed set of their addresses. The
    // objects keep them alive meanwhile: nothing is deleted while the scene sets up.
    std::vector<nGeometry*> order;
    std::vector<const nGeometry*> seen(64, nullptr);
    size_t mask = seen.size() - 1;
    WalkLive(m_allItems, 0, [&](nMItem* item) {
        nObject* object = nMObject::FromItem(item);
        nGeometry* geometry = object ? object->GetGeometry().Get() : 0;
        if (!geometry) return;
        size_t i = (reinterpret_cast<uintptr_t>(geometry) >> 4) & mask;
        while (seen[i] && seen[i] != geometry) i = (i + 1) & mask;
        if (seen[i]) return;
        seen[i] = geometry;
        order.push_back(geometry);
        if (2 * order.size() > seen.size()) {
            std::vector<const nGeometry*> grown(seen.size() * 2, nullptr);
            const size_t grownMask = grown.size() - 1;
            for (const nGeometry* g : order) {
                size_t j = (reinterpret_cast<uintptr_t>(g) >> 4) & grownMask;
                while (grown[j]) j = (j + 1) & grownMask;
                grown[j] = g;
            }
            seen.swap(grown);
            mask = grownMask;
        }
    });
    for (nGeometry* geometry : order) Optimize(this, geometry, minimumLeafPolygons, 0);
}

// Groups.

nGroup* nScene::CreateGroup(const char* name)
{
    NotifyListeners(SceneEventGroupCreating, 0);
    nGroup* group = new (std::nothrow) nGroup(m_engine, this);
    nListNode<nGroup*>* listed = group ? m_groups.InsertAfter(group, 0) : 0;
    if (!listed) {
        delete group;
        *g_log << "[!] Could not allocate new group.\n";
        return 0;
    }
    group->m_listed = listed;
    group->SetName(name);
    NotifyListeners(SceneEventGroupCreated, &group);
    return group;
}

bool nScene::ListsGroup(const nGroup* group) const
{
    return group && group->m_scene == this && group->m_listed;
}

void nScene::RemoveGroup(nGroup* group)
{
    if (!ListsGroup(group)) return;
    // The retired list keeps it for the content deletion while something refers to it; without
    // room there it stays listed.
    nListNode<nGroup*>* retired = m_retiredGroups.InsertAfter(group, 0);
    if (!retired) {
        *g_log << "[!] Could not remove group '" << group->GetName().GetCStr() << "': out of memory.\n";
        return;
    }
    NotifyListeners(SceneEventGroupRemoving, &group);
    delete m_groups.Unlink(group->m_listed);
    group->m_listed = 0;
    group->m_retired = true;
    group->m_retiredAt = retired;
    NotifyListeners(SceneEventGroupRemoved, &group);
    ReviewGroup(group);
    for (const nListNode<nGroup*>* n = group->GetGroups().GetHead(); n; n = n->next)
        if (n->value->GetPartOf() == group) RemoveGroup(n->value);
}

void nScene::DeleteGroup(nGroup* group)
{
    if (!group) return;
    for (const ItemNode* n = group->GetItems().GetHead(); n; n = n->next) QueueDeletion(n->value);
    RemoveGroup(group);
}

void nScene::RemoveItemFromGroups(nMItem* item)
{
    m_groupLinksVisited += nGroup::LeaveAll(item);
}

void nScene::ReviewGroup(nGroup* group)
{
    if (!group || group->m_scene != this || !group->m_retired || group->m_reviewed) return;
    m_groupsToReview.push_back(group);
    group->m_reviewed = true;
}

void nScene::FreeUnreferencedGroups()
{
    if (IsBusy()) return;
    // Freeing a group lets go of its sub-groups, which may come up for review in turn.
    while (!m_groupsToReview.empty()) {
        nGroup* group = m_groupsToReview.back();
        m_groupsToReview.pop_back();
        group->m_reviewed = false;
        if (!group->m_retired || group->m_holders > 0 || (m_vm && m_vm->CountNativeObjects(group) > 0)) continue;
        delete m_retiredGroups.Unlink(group->m_retiredAt);
        group->m_retiredAt = 0;
        delete group;
    }
}

void nScene::DestroyGroups()
{
    m_groupsToReview.clear();
    // Instances forget their copies' groups without letting go of them: every group goes here.
    for (const ItemNode* n = GetInstances().GetHead(); n; n = n->next)
        if (nInstance* instance = nInstance::FromItem(n->value)) instance->ForgetGroup();
    // Script objects of a group read as deleted natives once it is gone. No group lets go of
    // its sub-groups, which die here too. Nothing is allocated: this runs in the destructor.
    for (nList<nGroup*>* list : {&m_groups, &m_retiredGroups})
        for (const nListNode<nGroup*>* n = list->GetHead(); n; n = n->next) {
            nGroup* group = n->value;
            if (m_vm) m_vm->InvalidateNativeObject(group);
            group->m_scene = 0;
            group->m_listed = 0;
            group->m_retiredAt = 0;
            group->m_groups.Clear();
        }
    for (nList<nGroup*>* list : {&m_groups, &m_retiredGroups})
        while (nListNode<nGroup*>* head = list->GetHead()) {
            nGroup* group = head->value;
            delete list->Unlink(head);
            delete group;
        }
}
