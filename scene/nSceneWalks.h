#ifndef N_SCENEWALKS_H
#define N_SCENEWALKS_H

#include <cstdint>

class nMItem;

// The lists the scene's evaluation walks instead of every active item, one per kind of work:
// each holds the active items that may have that work, in the order of the active list, so
// that a phase costs the items that have its work and not the scene. An item joins a list
// when it gains the work (nScene::NeedsChanged) or enters the active list with it; it leaves
// when it leaves the active list, and when a walk finds it without the work.
enum nSceneWalk
{
    SceneWalkBodies = 0,   // dynamic bodies: copied onto their items
    SceneWalkPhysicSteps,  // instances and items with a body, heard by scripts: OnPhysicStep
    SceneWalkCommands,     // running command lists
    SceneWalkScripts,      // items with units or a sender of their own: OnUpdate and the logic
    SceneWalkFrameWork,    // kinds whose Evaluate does something (lights, emitters)
    SceneWalkUpdates,      // playing animations, billboards, kinds whose transform hook does something
    SceneWalkSkinning,     // skinned objects
    SceneWalkCount
};

// One such list: the items with their places in the active list (nMItem's active order,
// which grows with every entry into it), sorted by place. A walk goes over the items placed
// up to a given place, the tail of the active list when it began; an item that joins during a
// walk is reached by it when it stands further on, as the plain walk over the active list
// would reach it. Entries left are blanked and the list closed up before the next walk.
class nSceneWalkList
{
public:
    nSceneWalkList() : m_entries(0), m_count(0), m_capacity(0), m_blanks(0), m_next(-1), m_version(0) {}
    ~nSceneWalkList();
    nSceneWalkList(const nSceneWalkList&) = delete;
    nSceneWalkList& operator=(const nSceneWalkList&) = delete;

    bool Join(nMItem* item, uint64_t order);  // at its place; false (nothing changed) when out of memory
    void Leave(uint64_t order);               // the entry of that place blanked; nothing when none
    void Clear();                             // every entry dropped (the items' own bits are the caller's)
    int32_t GetCount() const { return m_count - m_blanks; }
    uint32_t GetVersion() const { return m_version; }  // changes with every join and leave

    // A walk: Begin (false while one is under way), Next until NULL, DropCurrent for an item
    // whose work has ended, End.
    bool Begin();
    nMItem* Next(uint64_t last)  // the next item placed at or before last; NULL at the end
    {
        while (m_next < m_count && m_entries[m_next].order <= last) {
            nMItem* item = m_entries[m_next++].item;
            if (item) return item;
        }
        return 0;
    }
    void DropCurrent();  // blanks the entry Next gave last
    void End() { m_next = -1; }
    // The item steps entries past the one Next gave last, for asking the cache ahead; NULL
    // past the end or at a blank. Whether the walk will reach it is not known yet.
    nMItem* Peek(int32_t steps) const
    {
        const int32_t at = m_next - 1 + steps;
        return at < m_count ? m_entries[at].item : 0;
    }

    // Every item, for reading only, between walks; blanks are NULL.
    template<class F> void ForEach(F f) const
    {
        for (int32_t i = 0; i < m_count; ++i)
            if (m_entries[i].item) f(m_entries[i].item);
    }

private:
    struct Entry
    {
        uint64_t order;
        nMItem* item;  // NULL: left
    };
    int32_t Find(uint64_t order) const;  // first entry placed at or after order
    void CloseUp();                      // drops the blanks

    Entry* m_entries;
    int32_t m_count;
    int32_t m_capacity;
    int32_t m_blanks;
    int32_t m_next;  // the entry Next gives next; -1 between walks
    uint32_t m_version;
};

#endif
