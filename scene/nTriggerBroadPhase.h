#ifndef N_TRIGGERBROADPHASE_H
#define N_TRIGGERBROADPHASE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/nList.h"
#include "scene/nTriggerCells.h"

class nMItem;
class nTrigger;
class nVector;

// The scene's trigger test, at the cost of the triggers near the detected items rather than
// of every trigger times every item. It raises exactly the events of the plain test
// (nTrigger::TestScenePlain): every active trigger in list order, and in each the active,
// detected items in active-list order whose origin lies in its volume.
//
// Each trigger's volume is bounded by a box in world space, taken again only after its world
// matrix went stale (its node is watched, nItem). The boxes sit in a grid of cells hashed by
// level and place (nTriggerCells): a box lies in the level whose cells are the smallest at
// least as large as the box, so it touches at most two cells on each axis, and a point looks
// at one cell of each level in use. A volume without such a box (a zero scale stretches it
// without end, a matrix that cannot be inverted well, values beyond the grid) is tried
// against every detected item.
//
// A test gathers the pairs of triggers and items inside, in trigger then item order, and
// raises their events in that order. Handlers run by the events may move, activate or flag
// items and triggers; whenever one did, the pairs still to come are gathered again from the
// scene as it then stands, as the plain test would see it. Triggers holding records are
// tested even when no item is near, so that the items that left get their exit events.
// Main thread only.
class nTriggerBroadPhase
{
public:
    nTriggerBroadPhase();
    ~nTriggerBroadPhase();

    // From the triggers: added in trigger-list order (the scene appends them there), removed
    // when destroyed (Remove allocates nothing).
    void Add(nTrigger* trigger);
    void Remove(nTrigger* trigger);
    void Moved(nTrigger* trigger);                     // its world matrix went stale
    void SetHolding(nTrigger* trigger, bool holding);  // it holds records now (or none any more)
    // From the items: a detected item moved or an item changed its activity (what a test reads
    // changed), or an item's detection flag changed (the set of detected items too).
    void NoteChange() { ++m_changes; }
    void NoteDetectionChange()
    {
        ++m_detectionEpoch;
        ++m_changes;
    }

    // One test of every trigger against the detected items of the active list, as both stand
    // when it begins: items and triggers added meanwhile wait for the next test.
    void Test(const nList<nMItem*>& active);
    // The item leaves every trigger that holds it, in trigger-list order: with the exit events
    // before it is deleted, silently once it is being destroyed.
    void RemoveItem(nMItem* item, bool events);

    // Counts for tests and benchmarks.
    int64_t GetBoxTests() const { return m_boxTests; }        // boxes a point of Test was compared with
    int64_t GetVolumeTests() const { return m_volumeTests; }  // trigger volume tests made by Test
    int32_t GetUnboundedCount() const { return (int32_t)m_unbounded.size(); }

private:
    // One cache line a trigger, what a test reads of it first.
    struct alignas(64) Slot
    {
        nTrigger* trigger;
        uint64_t order;       // place in the trigger list
        uint32_t plan;        // the last plan the trigger is in
        int32_t plannedAt;    // its index in m_planned in that plan
        int32_t holdingAt;    // index in m_holding, -1 when holding nothing
        int32_t unboundedAt;  // index in m_unbounded while unbounded
        int32_t level;        // grid level of the box; kUnbounded, or kUnplaced before the first test
        int8_t span[3];       // cells on each axis: 1 or 2
        bool queued;          // in m_moved
        int64_t cell[3];      // the lowest cell of the box on each axis
    };
    struct Detected
    {
        uint64_t stamp;
        nMItem* item;
    };
    // One item inside one trigger, in a plan.
    struct Pair
    {
        uint64_t stamp;  // the item's place in the active list
        int32_t slot;
        nMItem* item;
    };
    // A trigger of a plan, with its pairs (m_pairs[first .. first + count)); a trigger holding
    // records may have none.
    struct Planned
    {
        uint64_t order;
        int32_t slot;
        int32_t first;
        int32_t count;
    };
    struct Level
    {
        int32_t level;
        double scale;  // 1 / the cell size, the one factor both boxes and points are placed by
    };
    // Where a trigger is kept, beside its slot (a test does not read it): the place of its box
    // in each of its cells (the cell x + 2 y + 4 z from its lowest), and its index in m_moved
    // while it is queued there.
    struct Filed
    {
        int32_t at[8];
        int32_t movedAt;
    };
    static const int32_t kUnplaced = -1000;
    static const int32_t kUnbounded = -1001;
    // Level L has cells of 2^(L/4): a box lies in cells at most a fifth larger than itself,
    // so that a point meets few boxes it is not in.
    static const int32_t kMinLevel = -96;  // cells of 2^-24 and up
    static const int32_t kMaxLevel = 160;  // boxes up to 2^40 across
    static const int32_t kLevels = kMaxLevel - kMinLevel + 1;
    static double CellSize(int32_t level) { return std::exp2((double)level / 4.0); }

    void PlaceMoved();                                    // every trigger whose matrix went stale gets its box again
    void Place(int32_t slot);                             // out of its cells, box taken, into its cells
    void Unplace(int32_t slot);                           // out of its cells or the unbounded list
    void Refile(int32_t slot, uint64_t key, int32_t at);  // the slot's box in the cell of key moved to at
    void RefreshDetected(const nList<nMItem*>& active, const nListNode<nMItem*>* last);
    // The plan from (order, stamp) on, of triggers up to m_lastOrder and items up to last: the
    // triggers in list order, each with its items inside in active-list order.
    void Plan(const nList<nMItem*>& active, const nListNode<nMItem*>* last, uint64_t order, uint64_t stamp);
    void Gather(int32_t slot, const nVector& point, const Detected& item, uint64_t order, uint64_t stamp);
    void Enter(int32_t slot);  // the trigger joins the plan
    static uint64_t CellKey(int32_t level, int64_t x, int64_t y, int64_t z);

    std::vector<Slot> m_slots;
    std::vector<Filed> m_filed;  // one for each slot
    std::vector<int32_t> m_freeSlots;
    nTriggerCells m_cells;
    int32_t m_levelCounts[kLevels];
    std::vector<Level> m_levels;  // the levels in use, for the point queries
    bool m_levelsChanged;
    std::vector<int32_t> m_unbounded;
    std::vector<int32_t> m_moved;
    std::vector<int32_t> m_holding;
    uint64_t m_nextOrder;
    uint64_t m_changes;
    uint64_t m_detectionEpoch;
    // The detected items of the active list, as taken at this list version, tail and epoch.
    std::vector<Detected> m_detected;
    uint32_t m_detectedVersion;
    const nListNode<nMItem*>* m_detectedTail;
    uint64_t m_detectedEpoch;
    bool m_detectedValid;
    // The test in progress: its last trigger, and the plan of what is still to come.
    uint64_t m_lastOrder;
    uint32_t m_plan;
    std::vector<Planned> m_planned;
    std::vector<Pair> m_pairs;
    std::vector<Pair> m_gathered;  // the pairs as found, item after item
    int64_t m_boxTests;
    int64_t m_volumeTests;
};

#endif
