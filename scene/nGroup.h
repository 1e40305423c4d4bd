#ifndef N_GROUP_H
#define N_GROUP_H

#include <cstdint>

#include "core/nList.h"
#include "core/nMatrix.h"
#include "core/nString.h"

class nAnimationSourceList;
class nGroup;
class nMItem;
class nOrvex;
class nScene;

// One place of an item in a group, kept by the item (nMItem's group links): deleting the
// item leaves every group it is in through these, without looking at any other group.
struct nGroupLink
{
    nGroup* group;
    nListNode<nMItem*>* member;  // the item's node in the group's members; NULL: the item is the group's root
    nGroupLink* next;            // the item's next link
};

// A named set of a scene's items that scripts address as a unit, with sub-groups and an
// optional root item under which the members hang. The group owns neither its members nor
// its sub-groups; each member knows the group through a link of its own, so a deleted item
// leaves its groups at the cost of the groups it is in.
//
// The scene owns the group. Taken out of the scene's list (retired), it stays alive while
// something still refers to it: an instance whose template copy it holds, a group that lists
// it as a sub-group (holders), or a script object; the scene frees it once none is left.
class nGroup
{
public:
    explicit nGroup(nOrvex* engine, nScene* scene = 0);  // no root, no members, no sub-groups, empty name
    ~nGroup();                                           // members and root leave; sub-groups lose this holder

    nMItem* AddItem(nMItem* item, bool unique);    // appended; NULL for NULL, (unique) a member already, or out of memory
    bool RemoveItem(nMItem* item);                 // the first occurrence; false when absent
    nGroup* AddGroup(nGroup* group, bool unique);  // the same rules for sub-groups; a sub-group is held
    bool RemoveGroup(nGroup* group);               // the first occurrence; false when absent
    bool ContainsItem(const nMItem* item) const;   // costs the groups the item is in
    bool ContainsGroup(const nGroup* group) const;
    nMItem* FindItem(const char* name);   // first member of that name; NULL (warned)
    nMItem* FindItemByUid(int32_t uid);   // first member of that uid; NULL (warned)
    nGroup* FindGroup(const char* name);  // first sub-group of that name; NULL (warned)

    void SetActive(bool active);           // every member, not recursively
    void SetInvisible(bool invisible);     // the invisible flag of every member's node
    void OffsetMatrix(const nMatrix4& m);  // world := m * world for members without a parent
    // Members hanging under the old root are unparented, then every member without a parent
    // is hung under the new root (none for NULL).
    void SetRootItem(nMItem* root);
    // The item leaves every group it is in, each occurrence, and every group it is the root
    // of; for the scene deleting it. Returns the number of links it had.
    static int32_t LeaveAll(nMItem* item);
    // nMItem::Setup of every member; an instance among them first copies its template
    // (nInstance::SetupTemplate), whose items are set up with it.
    void Setup();
    // nMItem::SetupScript of every member and of the items their instances' copies hold.
    void SetupScript();
    void Reset(bool raiseEvent);  // nMItem::Reset of every member, then their OnReset when asked
    // The motion on every member that has it, active or not; a list asked for is created first.
    void SetMotion(const char* motion, nAnimationSourceList** out, float fadeTime, bool keepOthers, float weight);

    // Lifetime, for the scene. Holders are instances and groups that keep a pointer to this
    // one; when the last leaves a retired group, the scene is asked to look at it again.
    void AddHolder() { ++m_holders; }
    void DropHolder();
    int32_t GetHolders() const { return m_holders; }
    void ScriptReleased();  // a script object of the group was released: the scene looks again when retired
    bool IsRetired() const { return m_retired; }
    // The group whose file read made this one (its sub-group), or NULL: it leaves the scene's
    // list with that group.
    nGroup* GetPartOf() const { return m_partOf; }
    void SetPartOf(nGroup* whole) { m_partOf = whole; }

    nOrvex* GetEngine() const { return m_engine; }
    nScene* GetScene() const { return m_scene; }
    nMItem* GetRootItem() const { return m_root; }
    const nList<nMItem*>& GetItems() const { return m_items; }
    const nList<nGroup*>& GetGroups() const { return m_groups; }
    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name.Set(name); }

private:
    friend class nScene;
    nGroup(const nGroup&) = delete;
    nGroup& operator=(const nGroup&) = delete;
    bool Link(nMItem* item, nListNode<nMItem*>* member);    // a link on the item; false when out of memory
    void Unlink(nMItem* item, nListNode<nMItem*>* member);  // the item's link of that member (NULL: of the root)
    void DropSubGroups();                                   // every sub-group loses this holder

    nOrvex* m_engine;
    nScene* m_scene;
    nMItem* m_root;
    nList<nMItem*> m_items;
    nList<nGroup*> m_groups;
    nString m_name;
    nGroup* m_partOf = 0;
    int32_t m_holders = 0;
    bool m_retired = false;               // out of the scene's list
    bool m_reviewed = false;              // waiting in the scene's list of groups to look at again
    nListNode<nGroup*>* m_listed = 0;     // the node in the scene's list, while listed
    nListNode<nGroup*>* m_retiredAt = 0;  // the node in the scene's retired list, while retired
};

#endif
