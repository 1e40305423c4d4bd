#include "scene/nTriggerBroadPhase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nTrigger.h"

namespace {

typedef nListNode<nMItem*> ItemNode;

// Cell indices beyond this (in cells of the level) are not placed: the box goes to the
// unbounded list, and a point there finds no cell.
const double kMaxCellIndex = 4503599627370496.0;  // 2^52
// Volumes whose inverse matrix is this badly conditioned are tried against every item: the
// bound of their box would have to be loose beyond use.
const double kMaxCondition = 1.0e5;
const double kFloatUnit = 5.9604644775390625e-08;  // 2^-24

bool Finite(const nVector& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The world box holding every point the volume test accepts. The test takes a point p to
// q = A p + t through the trigger's inverse world matrix (rows of A, translation t) and
// accepts it when each |q_i| < 0.5, computed in float. The exact region is the box of
// centre -A^-1 t and half extents 0.5 * (row sums of |A^-1|); the float rounding of q, at
// most a few units of the last place of |A| |p| + |t|, moves the border by that error
// through A^-1, which the margin covers while A is well conditioned. False: no such box.
bool VolumeBox(const nMatrix4& inverse, double lo[3], double hi[3])
{
    double a[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = inverse.m[4 * i + j];
        t[i] = inverse.m[4 * i + 3];
    }
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (!std::isfinite(det) || det == 0.0) return false;
    double b[3][3];  // A^-1
    b[0][0] = c00 / det;
    b[1][0] = c01 / det;
    b[2][0] = c02 / det;
    b[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    b[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    b[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    b[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    b[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    b[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    double normA = 0.0, normB = 0.0;
    for (int i = 0; i < 3; ++i) {
        normA = std::max(normA, std::fabs(a[i][0]) + std::fabs(a[i][1]) + std::fabs(a[i][2]));
        normB = std::max(normB, std::fabs(b[i][0]) + std::fabs(b[i][1]) + std::fabs(b[i][2]));
    }
    const double condition = normA * normB;
    if (!std::isfinite(condition) || condition > kMaxCondition) return false;
    double centre[3], half[3], reach = 0.0;
    for (int j = 0; j < 3; ++j) {
        centre[j] = -(b[j][0] * t[0] + b[j][1] * t[1] + b[j][2] * t[2]);
        half[j] = 0.5 * (std::fabs(b[j][0]) + std::fabs(b[j][1]) + std::fabs(b[j][2]));
        reach = std::max(reach, std::fabs(centre[j]) + half[j]);
    }
    const double margin = 64.0 * kFloatUnit * (condition * reach + reach) + DBL_MIN;
    for (int j = 0; j < 3; ++j) {
        lo[j] = centre[j] - half[j] - margin;
        hi[j] = centre[j] + half[j] + margin;
        if (!std::isfinite(lo[j]) || !std::isfinite(hi[j])) return false;
    }
    return true;
}

}

nTriggerBroadPhase::nTriggerBroadPhase()
    : m_levelsChanged(false),
      m_nextOrder(1),
      m_changes(0),
      m_detectionEpoch(0),
      m_detectedVersion(0),
      m_detectedTail(0),
      m_detectedEpoch(0),
      m_detectedValid(false),
      m_lastOrder(0),
      m_plan(0),
      m_boxTests(0),
      m_volumeTests(0)
{
    for (int32_t& count : m_levelCounts) count = 0;
}

nTriggerBroadPhase::~nTriggerBroadPhase()
{
    for (Slot& slot : m_slots)
        if (slot.trigger) slot.trigger->m_phaseSlot = -1;
}

// Registry.

void nTriggerBroadPhase::Add(nTrigger* trigger)
{
    if (!trigger || trigger->m_phaseSlot >= 0) return;
    int32_t index;
    if (!m_freeSlots.empty()) {
        index = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        nTriggerKeepRoomToFree(m_freeSlots, m_slots.size() + 1);
        index = (int32_t)m_slots.size();
        m_slots.push_back(Slot());
        m_filed.push_back(Filed());
    }
    Slot& slot = m_slots[(size_t)index];
    slot.trigger = trigger;
    slot.order = m_nextOrder++;
    slot.level = kUnplaced;
    slot.queued = false;
    slot.holdingAt = -1;
    slot.unboundedAt = -1;
    slot.plan = 0;
    slot.plannedAt = -1;
    trigger->m_phaseSlot = index;
    Moved(trigger);
    if (trigger->GetRecords().GetCount() > 0) SetHolding(trigger, true);
}

void nTriggerBroadPhase::Remove(nTrigger* trigger)
{
    if (!trigger || trigger->m_phaseSlot < 0) return;
    const int32_t index = trigger->m_phaseSlot;
    SetHolding(trigger, false);
    Unplace(index);
    Slot& slot = m_slots[(size_t)index];
    if (slot.queued) {
        // The last queued trigger takes its place: the order they are placed in changes nothing.
        const int32_t at = m_filed[(size_t)index].movedAt;
        m_moved[(size_t)at] = m_moved.back();
        m_filed[(size_t)m_moved[(size_t)at]].movedAt = at;
        m_moved.pop_back();
        slot.queued = false;
    }
    slot.trigger = 0;
    trigger->m_phaseSlot = -1;
    m_freeSlots.push_back(index);
    ++m_changes;
}

void nTriggerBroadPhase::Moved(nTrigger* trigger)
{
    ++m_changes;
    if (!trigger || trigger->m_phaseSlot < 0) return;
    Slot& slot = m_slots[(size_t)trigger->m_phaseSlot];
    if (slot.queued) return;
    slot.queued = true;
    m_filed[(size_t)trigger->m_phaseSlot].movedAt = (int32_t)m_moved.size();
    m_moved.push_back(trigger->m_phaseSlot);
}

void nTriggerBroadPhase::SetHolding(nTrigger* trigger, bool holding)
{
    if (!trigger || trigger->m_phaseSlot < 0) return;
    Slot& slot = m_slots[(size_t)trigger->m_phaseSlot];
    if (holding == (slot.holdingAt >= 0)) return;
    if (holding) {
        slot.holdingAt = (int32_t)m_holding.size();
        m_holding.push_back(trigger->m_phaseSlot);
        return;
    }
    const int32_t last = m_holding.back();
    m_holding[(size_t)slot.holdingAt] = last;
    m_slots[(size_t)last].holdingAt = slot.holdingAt;
    m_holding.pop_back();
    slot.holdingAt = -1;
}

void nTriggerBroadPhase::RemoveItem(nMItem* item, bool events)
{
    if (!item || m_holding.empty()) return;
    if (!events) {
        // Silently: a trigger that lets its last record go leaves the list, swapped for the last
        // one, which the walk down has seen already.
        for (size_t i = m_holding.size(); i-- > 0;)
            if (i < m_holding.size()) m_slots[(size_t)m_holding[i]].trigger->ForgetItem(item);
        return;
    }
    // Exit handlers may empty other triggers: the holders as they stand, in list order.
    std::vector<std::pair<uint64_t, nTrigger*>> holders;
    holders.reserve(m_holding.size());
    for (int32_t index : m_holding) holders.emplace_back(m_slots[(size_t)index].order, m_slots[(size_t)index].trigger);
    std::sort(holders.begin(), holders.end());
    for (const std::pair<uint64_t, nTrigger*>& holder : holders)
        if (holder.second->m_phaseSlot >= 0) holder.second->RemoveItem(item);
}

// The grid.

uint64_t nTriggerBroadPhase::CellKey(int32_t level, int64_t x, int64_t y, int64_t z)
{
    // 9 bits of level and 18 of each index: places 2^18 cells apart share a key, and their
    // boxes are told apart by the test.
    const uint64_t mask = (1u << 18) - 1;
    return ((uint64_t)(level - kMinLevel) << 54) | (((uint64_t)x & mask) << 36) | (((uint64_t)y & mask) << 18) |
           ((uint64_t)z & mask);
}

void nTriggerBroadPhase::PlaceMoved()
{
    // Placing asks for the triggers' matrices, which marks nothing: the list stays as it is.
    for (int32_t index : m_moved) {
        m_slots[(size_t)index].queued = false;
        Place(index);
    }
    m_moved.clear();
}

void nTriggerBroadPhase::Unplace(int32_t index)
{
    Slot& slot = m_slots[(size_t)index];
    if (slot.level == kUnbounded) {
        const int32_t last = m_unbounded.back();
        m_unbounded[(size_t)slot.unboundedAt] = last;
        m_slots[(size_t)last].unboundedAt = slot.unboundedAt;
        m_unbounded.pop_back();
        slot.unboundedAt = -1;
    } else if (slot.level != kUnplaced) {
        for (int64_t x = 0; x < slot.span[0]; ++x)
            for (int64_t y = 0; y < slot.span[1]; ++y)
                for (int64_t z = 0; z < slot.span[2]; ++z) {
                    const uint64_t key = CellKey(slot.level, slot.cell[0] + x, slot.cell[1] + y, slot.cell[2] + z);
                    const int32_t at = m_filed[(size_t)index].at[x + 2 * y + 4 * z];
                    const int32_t moved = m_cells.Remove(key, at);
                    if (moved >= 0) Refile(moved, key, at);
                }
        if (--m_levelCounts[slot.level - kMinLevel] == 0) m_levelsChanged = true;
    }
    slot.level = kUnplaced;
}

void nTriggerBroadPhase::Refile(int32_t index, uint64_t key, int32_t at)
{
    const Slot& slot = m_slots[(size_t)index];
    for (int64_t x = 0; x < slot.span[0]; ++x)
        for (int64_t y = 0; y < slot.span[1]; ++y)
            for (int64_t z = 0; z < slot.span[2]; ++z)
                if (CellKey(slot.level, slot.cell[0] + x, slot.cell[1] + y, slot.cell[2] + z) == key) {
                    m_filed[(size_t)index].at[x + 2 * y + 4 * z] = at;
                    return;
                }
}

void nTriggerBroadPhase::Place(int32_t index)
{
    Unplace(index);
    Slot& slot = m_slots[(size_t)index];
    double lo[3], hi[3];
    bool bounded = VolumeBox(slot.trigger->GetNode().GetInverseWorldMatrix(), lo, hi);
    int32_t level = kMinLevel;
    if (bounded) {
        const double extent = std::max(hi[0] - lo[0], std::max(hi[1] - lo[1], hi[2] - lo[2]));
        if (!(extent <= CellSize(kMaxLevel))) bounded = false;
        else if (extent > CellSize(kMinLevel)) {
            level = (int32_t)std::ceil(4.0 * std::log2(extent));
            while (level < kMaxLevel && CellSize(level) < extent) ++level;
            while (level > kMinLevel && CellSize(level - 1) >= extent) --level;
        }
    }
    int64_t first[3], last[3];
    const double scale = 1.0 / CellSize(level);
    for (int j = 0; j < 3 && bounded; ++j) {
        const double a = std::floor(lo[j] * scale), b = std::floor(hi[j] * scale);
        bounded = std::fabs(a) < kMaxCellIndex && std::fabs(b) < kMaxCellIndex;
        first[j] = (int64_t)a;
        last[j] = (int64_t)b;
    }
    if (!bounded) {
        slot.level = kUnbounded;
        slot.unboundedAt = (int32_t)m_unbounded.size();
        m_unbounded.push_back(index);
        return;
    }
    for (int j = 0; j < 3; ++j) {
        slot.cell[j] = first[j];
        slot.span[j] = (int8_t)(last[j] - first[j] + 1);  // 1 or 2: the cells are at least as large as the box
    }
    slot.level = level;
    // In each cell the box is kept in that cell's units.
    for (int64_t x = 0; x < slot.span[0]; ++x)
        for (int64_t y = 0; y < slot.span[1]; ++y)
            for (int64_t z = 0; z < slot.span[2]; ++z) {
                const int64_t cell[3] = {first[0] + x, first[1] + y, first[2] + z};
                int16_t boxLo[3], boxHi[3];
                for (int j = 0; j < 3; ++j) {
                    boxLo[j] = nTriggerCells::Quantize(lo[j] * scale, cell[j], false);
                    boxHi[j] = nTriggerCells::Quantize(hi[j] * scale, cell[j], true);
                }
                m_filed[(size_t)index].at[x + 2 * y + 4 * z] = m_cells.Insert(CellKey(level, cell[0], cell[1], cell[2]), index, boxLo, boxHi);
            }
    if (m_levelCounts[level - kMinLevel]++ == 0) m_levelsChanged = true;
}

// The test.

void nTriggerBroadPhase::RefreshDetected(const nList<nMItem*>& active, const ItemNode* last)
{
    if (m_detectedValid && m_detectedVersion == active.GetVersion() && m_detectedTail == last &&
        m_detectedEpoch == m_detectionEpoch)
        return;
    m_detected.clear();
    for (const ItemNode* n = last ? active.GetHead() : 0; n; n = n->next) {
        nMItem* item = n->value;
        if (item->GetFlags() & MItemFlagTriggerDetected) m_detected.push_back(Detected{item->GetActiveStamp(), item});
        if (n == last) break;
    }
    m_detectedValid = true;
    m_detectedVersion = active.GetVersion();
    m_detectedTail = last;
    m_detectedEpoch = m_detectionEpoch;
}

void nTriggerBroadPhase::Enter(int32_t index)
{
    Slot& slot = m_slots[(size_t)index];
    if (slot.plan == m_plan) return;
    slot.plan = m_plan;
    slot.plannedAt = (int32_t)m_planned.size();
    m_planned.push_back(Planned{slot.order, index, 0, 0});
}

void nTriggerBroadPhase::Gather(int32_t index, const nVector& point, const Detected& item, uint64_t order, uint64_t stamp)
{
    const Slot& slot = m_slots[(size_t)index];
    // A plan from the start holds every trigger there was when the test began.
    if ((order | stamp) != 0 && (slot.order > m_lastOrder || slot.order < order || (slot.order == order && item.stamp < stamp)))
        return;
    ++m_volumeTests;
    if (!slot.trigger->ContainsPoint(point)) return;
    Enter(index);
    ++m_planned[(size_t)m_slots[(size_t)index].plannedAt].count;
    m_gathered.push_back(Pair{item.stamp, index, item.item});
}

void nTriggerBroadPhase::Plan(const nList<nMItem*>& active, const ItemNode* last, uint64_t order, uint64_t stamp)
{
    PlaceMoved();
    RefreshDetected(active, last);
    if (m_levelsChanged) {
        m_levels.clear();
        for (int32_t level = kMinLevel; level <= kMaxLevel; ++level)
            if (m_levelCounts[level - kMinLevel] > 0) m_levels.push_back(Level{level, 1.0 / CellSize(level)});
        m_levelsChanged = false;
    }
    if (++m_plan == 0) {  // a new number for every plan: after a wrap no slot may keep an old one
        for (Slot& slot : m_slots) slot.plan = 0;
        m_plan = 1;
    }
    m_planned.clear();
    m_gathered.clear();
    // The items in active-list order: each trigger's pairs come out in that order.
    const size_t count = m_detected.size();
    for (size_t i = 0; i < count; ++i) {
        const Detected& detected = m_detected[i];
        nMItem* item = detected.item;
        nItem* node = item->GetItem();
        if (!node || !(item->GetFlags() & MItemFlagTriggerDetected) || !item->IsActive()) continue;
        const nVector point = node->GetWorldMatrix().GetColumn(3, true);
        if (!Finite(point)) continue;  // inside no volume
        const double p[3] = {point.x, point.y, point.z};
        for (const Level& level : m_levels) {
            int64_t cell[3];
            int16_t local[3];
            bool inGrid = true;
            for (int j = 0; j < 3 && inGrid; ++j) {
                // As Quantize(t, cell, false), for a point in its own cell: t - cell is in [0, 1).
                const double t = p[j] * level.scale;
                inGrid = std::fabs(t) < kMaxCellIndex;
                cell[j] = (int64_t)t;
                if ((double)cell[j] > t) --cell[j];
                local[j] = (int16_t)((t - (double)cell[j]) * nTriggerCells::kSteps);
            }
            if (!inGrid) continue;
            m_boxTests += m_cells.ForEachHolding(CellKey(level.level, cell[0], cell[1], cell[2]), local,
                                                 [&](int32_t slot) { Gather(slot, point, detected, order, stamp); });
        }
        for (int32_t index : m_unbounded) Gather(index, point, detected, order, stamp);
    }
    // Triggers holding records are tested even with nothing inside, unless their test is under way.
    for (int32_t index : m_holding) {
        const Slot& slot = m_slots[(size_t)index];
        if (slot.order <= m_lastOrder && (slot.order > order || (slot.order == order && stamp == 0))) Enter(index);
    }
    // The triggers in list order, their pairs laid out after one another in that order.
    std::sort(m_planned.begin(), m_planned.end(), [](const Planned& a, const Planned& b) { return a.order < b.order; });
    int32_t first = 0;
    for (size_t i = 0; i < m_planned.size(); ++i) {
        m_slots[(size_t)m_planned[i].slot].plannedAt = (int32_t)i;
        m_planned[i].first = first;
        first += m_planned[i].count;
        m_planned[i].count = 0;
    }
    m_pairs.resize(m_gathered.size());
    for (const Pair& pair : m_gathered) {
        Planned& planned = m_planned[(size_t)m_slots[(size_t)pair.slot].plannedAt];
        m_pairs[(size_t)(planned.first + planned.count++)] = pair;
    }
}

void nTriggerBroadPhase::Test(const nList<nMItem*>& active)
{
    const ItemNode* last = active.GetTail();
    m_lastOrder = m_nextOrder - 1;
    Plan(active, last, 0, 0);
    int32_t open = -1;  // the trigger whose test has begun and not ended
    uint64_t openOrder = 0;
    size_t at = 0;
    for (;;) {
        const int32_t index = at < m_planned.size() ? m_planned[at].slot : -1;
        if (open >= 0 && open != index) {
            const uint64_t seen = m_changes;
            m_slots[(size_t)open].trigger->EndTest();
            open = -1;
            if (m_changes != seen) {
                // An exit handler changed what the test reads: the rest as the scene now stands.
                Plan(active, last, openOrder + 1, 0);
                at = 0;
                continue;
            }
        }
        if (index < 0) break;
        nTrigger* trigger = m_slots[(size_t)index].trigger;
        if (open != index) {
            if (!trigger->IsActive()) {
                ++at;
                continue;
            }
            trigger->BeginTest();
            open = index;
            openOrder = m_planned[at].order;
        }
        const uint64_t seen = m_changes;
        const int32_t end = m_planned[at].first + m_planned[at].count;
        bool replanned = false;
        for (int32_t i = m_planned[at].first; i < end && !replanned; ++i) {
            const Pair pair = m_pairs[(size_t)i];
            trigger->AddItemInside(pair.item);
            if (m_changes == seen) continue;
            // A handler changed what the test reads: the rest of this trigger's items and the
            // triggers after it as the scene now stands.
            Plan(active, last, openOrder, pair.stamp + 1);
            at = 0;
            replanned = true;
        }
        if (!replanned) ++at;
    }
    m_planned.clear();
    m_pairs.clear();
    m_gathered.clear();
}
