/*
 * Keeps a named set of scene items and sub-groups. Membership is stored on both sides: the group
 * holds a list node per member, and each item holds a chain of nGroupLink records naming that
 * group and node, with a null node for the group's root item. Because of these links, LeaveAll can
 * take a deleted item out of every group without searching any group. A sub-group counts its
 * holders, and when the last holder leaves a retired group the scene is asked to look at it again.
 * Walks that raise member handlers read the next node before making the call.
 */
#include "scene/nGroup.h"

#include "core/nLog.h"
#include "scene/nAnimationSource.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

#include <new>

namespace {

typedef nListNode<nMItem*> ItemNode;

}

nGroup::nGroup(nOrvex* engine, nScene* scene)
    : m_engine(engine), m_scene(scene), m_root(0)
{
}

nGroup::~nGroup()
{
    // Each member's link is removed before its nodes are cleared, so no item is left with a link
    // pointing at this dead group.
    for (ItemNode* n = m_items.GetHead(); n; n = n->next) Unlink(n->value, n);
    m_items.Clear();
    if (m_root) Unlink(m_root, 0);
    m_root = 0;
    DropSubGroups();
}

bool nGroup::Link(nMItem* item, ItemNode* member)
{
    // The new link is pushed onto the front of the item's chain, with its next pointing to the old
    // head.
    nGroupLink* link = new (std::nothrow) nGroupLink{this, member, item->m_groupLinks};
    if (!link) return false;
    item->m_groupLinks = link;
    return true;
}

void nGroup::Unlink(nMItem* item, ItemNode* member)
{
    // The walk goes pointer-to-pointer, so unlinking the head needs no special case. Both group
    // and member node must match, so an item that is in this group twice keeps its other link, and
    // a null member matches only the root link.
    for (nGroupLink** at = &item->m_groupLinks; *at; at = &(*at)->next)
        if ((*at)->group == this && (*at)->member == member) {
            nGroupLink* link = *at;
            *at = link->next;
            delete link;
            return;
        }
}

int32_t nGroup::LeaveAll(nMItem* item)
{
    int32_t count = 0;
    // The head of the chain is popped each time until the chain is empty. A link with a node
    // removes and deletes that node from its group's list; a null node clears that group's root.
    // For example, an item listed twice in A and root of B returns 3.
    while (nGroupLink* link = item->m_groupLinks) {
        item->m_groupLinks = link->next;
        nGroup* group = link->group;
        if (link->member) delete group->m_items.Unlink(link->member);
        else group->m_root = 0;
        delete link;
        ++count;
    }
    return count;
}

nMItem* nGroup::AddItem(nMItem* item, bool unique)
{
    // The unique check goes through the item's own links, so its cost depends on how many groups
    // the item is in.
    if (!item || (unique && ContainsItem(item))) return 0;
    ItemNode* member = m_items.InsertAfter(item, 0);
    if (!member) return 0;
    // If the link cannot be made, the new node is taken out again, so every node in the list
    // always has a matching link on its item.
    if (!Link(item, member)) {
        delete m_items.Unlink(member);
        return 0;
    }
    return item;
}

bool nGroup::RemoveItem(nMItem* item)
{
    // Only the first node holding the item is removed, together with its own link; any other
    // occurrence stays.
    ItemNode* member = m_items.Find(item);
    if (!member) return false;
    Unlink(item, member);
    delete m_items.Unlink(member);
    return true;
}

nGroup* nGroup::AddGroup(nGroup* group, bool unique)
{
    if (!group || (unique && m_groups.Contains(group))) return 0;
    if (!m_groups.InsertAfter(group, 0)) return 0;
    // Only a sub-group that was actually inserted gains a holder, and RemoveGroup and
    // DropSubGroups each drop exactly one.
    group->AddHolder();
    return group;
}

bool nGroup::RemoveGroup(nGroup* group)
{
    if (!m_groups.Remove(group)) return false;
    group->DropHolder();
    return true;
}

void nGroup::DropSubGroups()
{
    while (nListNode<nGroup*>* n = m_groups.GetHead()) {
        nGroup* group = n->value;
        delete m_groups.Unlink(n);
        group->DropHolder();
    }
}

void nGroup::DropHolder()
{
    // The count never goes below zero. The scene is asked to review the group only when it is
    // retired, has a scene and has no holders left.
    if (m_holders > 0) --m_holders;
    if (m_holders == 0 && m_retired && m_scene) m_scene->ReviewGroup(this);
}

void nGroup::ScriptReleased()
{
    if (m_retired && m_scene) m_scene->ReviewGroup(this);
}

bool nGroup::ContainsItem(const nMItem* item) const
{
    if (!item) return false;
    for (const nGroupLink* link = item->m_groupLinks; link; link = link->next)
        if (link->group == this && link->member) return true;
    return false;
}

bool nGroup::ContainsGroup(const nGroup* group) const
{
    for (const nListNode<nGroup*>* n = m_groups.GetHead(); n; n = n->next)
        if (n->value == group) return true;
    return false;
}

nMItem* nGroup::FindItem(const char* name)
{
    for (ItemNode* n = m_items.GetHead(); n; n = n->next)
        if (n->value->GetName() == (name ? name : "")) return n->value;
    *g_log << "[*] Could not find item '" << (name ? name : "") << "' in group '" << m_name.GetCStr() << "'.\n";
    return 0;
}

nMItem* nGroup::FindItemByUid(int32_t uid)
{
    for (ItemNode* n = m_items.GetHead(); n; n = n->next)
        if (n->value->GetUid() == uid) return n->value;
    *g_log << "[*] Could not find item with uid '" << uid << "' in group '" << m_name.GetCStr() << "'.\n";
    return 0;
}

nGroup* nGroup::FindGroup(const char* name)
{
    for (nListNode<nGroup*>* n = m_groups.GetHead(); n; n = n->next)
        if (n->value->m_name == (name ? name : "")) return n->value;
    *g_log << "[*] Could not find group '" << (name ? name : "") << "' in group '" << m_name.GetCStr() << "'.\n";
    return 0;
}

// The walks below read the next member first: handlers raised by the members may change
// the group.

void nGroup::SetActive(bool active)
{
    for (ItemNode* n = m_items.GetHead(); n;) {
        ItemNode* next = n->next;
        n->value->SetActive(active, false);
        n = next;
    }
}

void nGroup::SetInvisible(bool invisible)
{
    for (ItemNode* n = m_items.GetHead(); n; n = n->next)
        if (nItem* node = n->value->GetItem()) node->SetFlag(ItemFlagInvisible, invisible);
}

void nGroup::OffsetMatrix(const nMatrix4& m)
{
    for (ItemNode* n = m_items.GetHead(); n; n = n->next) {
        nItem* node = n->value->GetItem();
        // Members whose node has a parent are skipped. With m on the left, a pure translation m
        // moves each top-level member by that amount in world space.
        if (!node || node->GetParent()) continue;
        node->SetWorldMatrix(m * node->GetWorldMatrix(), false, false);
    }
}

void nGroup::SetRootItem(nMItem* root)
{
    // Members hanging under the old root are unparented first, so the next loop can hang them
    // under the new root.
    nItem* oldNode = m_root ? m_root->GetItem() : 0;
    if (oldNode)
        for (ItemNode* n = m_items.GetHead(); n; n = n->next) {
            nItem* node = n->value->GetItem();
            if (node && node->GetParent() == oldNode) n->value->SetParentNotified(0);
        }
    nItem* newNode = root ? root->GetItem() : 0;
    for (ItemNode* n = m_items.GetHead(); n; n = n->next) {
        nItem* node = n->value->GetItem();
        // The new root itself is excluded, so it is never made its own parent. This re-parenting
        // runs even when root equals the current root, before the early return below.
        if (node && !node->GetParent() && n->value != root) n->value->SetParentNotified(newNode);
    }
    if (root == m_root) return;
    // Without room for the new root's link the group keeps no root: a root the group could
    // not forget would outlive its deletion here.
    if (m_root) Unlink(m_root, 0);
    m_root = root && Link(root, 0) ? root : 0;
}

// An instance among the members copies its template first, as the scene's set-up has it do, and
// the items of the copy are set up after it (their own instances copying theirs in turn, until
// the nesting rules of nInstance refuse). A copy made before is not set up again.
void nGroup::Setup()
{
    for (ItemNode* n = m_items.GetHead(); n;) {
        ItemNode* next = n->next;
        nInstance* instance = nInstance::FromItem(n->value);
        // Whether a template copy was made is decided before the item's Setup, so a copy made
        // earlier is not set up a second time.
        const bool copied = instance && instance->SetupTemplate();
        n->value->Setup();
        // Read again: the item's OnSetupDone may have given the instance another template.
        if (copied && instance->GetGroup()) instance->GetGroup()->Setup();
        n = next;
    }
}

// The members' scripts, each followed by those of the items its copy holds when it is an
// instance: a script set up before is not set up again.
void nGroup::SetupScript()
{
    for (ItemNode* n = m_items.GetHead(); n;) {
        ItemNode* next = n->next;
        n->value->SetupScript();
        nInstance* instance = nInstance::FromItem(n->value);
        if (instance && instance->GetGroup()) instance->GetGroup()->SetupScript();
        n = next;
    }
}

void nGroup::Reset(bool raiseEvent)
{
    // Every member is reset before any OnReset is raised, so a handler always sees the whole group
    // already reset.
    for (ItemNode* n = m_items.GetHead(); n; n = n->next) n->value->Reset();
    if (!raiseEvent) return;
    for (ItemNode* n = m_items.GetHead(); n;) {
        ItemNode* next = n->next;
        n->value->RaiseOnReset();
        n = next;
    }
}

void nGroup::SetMotion(const char* motion, nAnimationSourceList** out, float fadeTime, bool keepOthers, float weight)
{
    nAnimationSourceList* list = 0;
    if (out) {
        // When out is given it receives the list even if allocation failed; in that case null is
        // passed to each PlayMotion. Members without the named motion are skipped.
        list = new (std::nothrow) nAnimationSourceList();
        *out = list;
    }
    for (ItemNode* n = m_items.GetHead(); n; n = n->next)
        if (nMotion* m = n->value->FindMotion(motion)) n->value->PlayMotion(m, list, fadeTime, keepOthers, weight);
}
