/*
 * Keeps, for each kind of evaluation work, a list of active items sorted by their active order,
 * where leaving blanks an entry rather than removing it, so a walk under way keeps its place, and
 * the next Begin closes the blanks up. The scene decides per walk whether an item needs it, joins
 * it to the lists it lacks when its needs change, and blanks its entries when it leaves the active
 * list. A separate unordered moved list holds each moved item once, with its slot stored in the
 * item. A refused allocation switches the scene to plain walks, after which none of these lists is
 * fed.
 */
#include "scene/nSceneWalks.h"

#include <cstring>
#include <new>

#include "core/nLog.h"
#include "physics/nPhysicItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"

nSceneWalkList::~nSceneWalkList()
{
    delete[] m_entries;
}

// Lower-bound binary search: with orders 3, 5, 9, Find(5) gives 1 and Find(6) gives 2; it gives
// m_count when every order is smaller.
int32_t nSceneWalkList::Find(uint64_t order) const
{
    int32_t low = 0, high = m_count;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (m_entries[middle].order < order) low = middle + 1;
        else high = middle;
    }
    return low;
}

bool nSceneWalkList::Join(nMItem* item, uint64_t order)
{
    // Items mostly join at the tail: they enter the active list there.
    int32_t at = m_count > 0 && m_entries[m_count - 1].order >= order ? Find(order) : m_count;
    // A place already present, live or blanked, is reused, so no place is ever listed twice;
    // filling a blank counts it off.
    if (at < m_count && m_entries[at].order == order) {
        if (!m_entries[at].item) --m_blanks;
        m_entries[at].item = item;
        ++m_version;
        return true;
    }
    if (m_count == m_capacity) {
        // Grows by half plus 16: 0 becomes 16, 16 becomes 40. When memory is refused, nothing has
        // changed.
        int32_t capacity = m_capacity + m_capacity / 2 + 16;
        Entry* grown = new (std::nothrow) Entry[(size_t)capacity];
        if (!grown) return false;
        if (m_count > 0) std::memcpy(grown, m_entries, sizeof(Entry) * (size_t)m_count);
        delete[] m_entries;
        m_entries = grown;
        m_capacity = capacity;
    }
    // Opens slot at by shifting the tail up one place; with at equal to m_count it moves nothing.
    std::memmove(m_entries + at + 1, m_entries + at, sizeof(Entry) * (size_t)(m_count - at));
    m_entries[at] = Entry{order, item};
    ++m_count;
    ++m_version;
    if (m_next >= 0 && at < m_next) ++m_next;  // behind a walk under way: it goes on where it was
    return true;
}

void nSceneWalkList::Leave(uint64_t order)
{
    int32_t at = Find(order);
    // An unknown or already blanked place leaves the count, the blanks and the version untouched.
    if (at == m_count || m_entries[at].order != order || !m_entries[at].item) return;
    m_entries[at].item = 0;
    ++m_blanks;
    ++m_version;
}

void nSceneWalkList::Clear()
{
    // The storage is kept, and the walk cursor is not touched.
    m_count = 0;
    m_blanks = 0;
    ++m_version;
}

void nSceneWalkList::CloseUp()
{
    // Compacts in place and keeps the order. Begin calls it only between walks, so m_next needs no
    // adjustment.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_entries[i].item) m_entries[kept++] = m_entries[i];
    m_count = kept;
    m_blanks = 0;
}

bool nSceneWalkList::Begin()
{
    if (m_next >= 0) return false;
    if (m_blanks > 0) CloseUp();
    m_next = 0;
    return true;
}

void nSceneWalkList::DropCurrent()
{
    // Valid only after Next has returned an item, so m_next - 1 is that entry. An entry that Leave
    // has already blanked is not counted twice.
    Entry& current = m_entries[m_next - 1];
    if (!current.item) return;
    current.item = 0;
    ++m_blanks;
    ++m_version;
}

// The scene's side: which lists an item belongs in, and the moved list.

bool nScene::HearsScripts(const nMItem* item)
{
    return item->m_events && (item->m_units.GetHead() || item->m_events != nItemScriptEventDispatcher::GetDefault());
}

namespace {

int32_t BodyMode(const nMItem* item)
{
    nPhysicItem* body = item->GetPhysicItem();
    return body ? body->GetMode() : PhysicItemNone;
}

}

bool nScene::Needs(const nMItem* item, int32_t walk)
{
    switch (walk) {
        case SceneWalkBodies: return BodyMode(item) == PhysicItemDynamic;
        case SceneWalkPhysicSteps: return HearsScripts(item) && (item->m_kind == ManagedItemInstance || BodyMode(item) != PhysicItemNone);
        case SceneWalkCommands: return !item->IsCommandListDone();
        case SceneWalkScripts: return HearsScripts(item);
        case SceneWalkFrameWork: return (item->m_links.frameWork & MItemWorkEvaluate) != 0;
        case SceneWalkUpdates:
            return item->IsPlaying() || (item->m_flags & MItemFlagBillboard) || (item->m_links.frameWork & MItemWorkTransform);
        case SceneWalkSkinning: return (item->m_links.frameWork & MItemWorkSkinning) != 0;
        default: return false;
    }
}

void nScene::NeedsChanged(nMItem* item)
{
    // Only active items get entries, since their active order is their place. The walks bits
    // record which lists already hold the item, so a repeat call adds nothing, and this never
    // removes an entry.
    if (m_plainWalks || !item || !m_activeItems.Holds(&item->m_links.active)) return;
    for (int32_t walk = 0; walk < SceneWalkCount; ++walk) {
        const uint8_t bit = (uint8_t)(1u << walk);
        if ((item->m_links.walks & bit) || !Needs(item, walk)) continue;
        if (!m_walks[walk].Join(item, item->m_links.activeOrder)) return FallBackToPlainWalks();
        item->m_links.walks |= bit;
    }
}

void nScene::EnterWalks(nMItem* item)
{
    // Each entry into the active list takes a larger order, so a re-entering item is placed at the
    // tail.
    item->m_links.activeOrder = ++m_lastOrder;
    item->m_links.walks = 0;
    NeedsChanged(item);
}

void nScene::LeaveWalks(nMItem* item)
{
    if (!m_plainWalks)
        for (int32_t walk = 0; walk < SceneWalkCount; ++walk)
            if (item->m_links.walks & (1u << walk)) m_walks[walk].Leave(item->m_links.activeOrder);
    item->m_links.walks = 0;
}

bool nScene::IsOnMovedList(const nMItem* item) const
{
    const int32_t slot = item->m_movedSlot;
    // The slot counts only if that entry points back at the item, so a stale slot reads as not
    // listed.
    return slot >= 0 && slot < m_moved.count && m_moved.entries[slot].item == item;
}

void nScene::NoteMoved(nMItem* item)
{
    if (m_plainWalks || !item || IsOnMovedList(item)) return;
    if (m_moved.count == m_moved.capacity) {
        int32_t capacity = m_moved.capacity + m_moved.capacity / 2 + 16;
        MovedItem* grown = new (std::nothrow) MovedItem[(size_t)capacity];
        if (!grown) return FallBackToPlainWalks();
        if (m_moved.count > 0) std::memcpy(grown, m_moved.entries, sizeof(MovedItem) * (size_t)m_moved.count);
        delete[] m_moved.entries;
        m_moved.entries = grown;
        m_moved.capacity = capacity;
    }
    item->m_movedSlot = m_moved.count;
    m_moved.entries[m_moved.count++] = MovedItem{item, item->m_item};
}

void nScene::ForgetMoved(nMItem* item)
{
    if (!IsOnMovedList(item)) return;
    const int32_t slot = item->m_movedSlot;
    // Swap-with-last: when B is removed from A, B, C, C moves into slot 1 and takes that slot.
    // When the item is itself last, it is written onto itself before its slot becomes -1.
    const MovedItem last = m_moved.entries[--m_moved.count];
    m_moved.entries[slot] = last;
    last.item->m_movedSlot = slot;
    item->m_movedSlot = -1;
}

// The lists stay as they are (a walk may be under way) and are no longer used or kept.
void nScene::FallBackToPlainWalks()
{
    if (m_plainWalks) return;
    *g_log << "[!] Scene '" << m_name.GetCStr() << "' is out of memory for its evaluation lists: every phase walks every item.\n";
    m_plainWalks = true;
    // With the count at zero, IsOnMovedList reads false for every item.
    m_moved.count = 0;
}
