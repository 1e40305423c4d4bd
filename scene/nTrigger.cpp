/*
 * Keeps a box trigger: the cube from -0.5 to 0.5 on each axis of the trigger node's local space,
 * and a list of records for the items found inside it. A test is BeginTest, then AddItemInside for
 * each item found inside, then EndTest. A record new to the test raises enter events, and a record
 * left unseen is removed with exit events. The scene's trigger phase is told when the node moves
 * and when the record list turns empty or non-empty.
 */
#include "scene/nTrigger.h"

#include <new>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"

namespace {

typedef nListNode<nTriggerItem*> RecordNode;
typedef nListNode<nMItem*> ItemNode;

void* Native(nMItem* item)
{
    // The pointer handed to script events to stand for an item or the trigger.
    return static_cast<void*>(item);
}

}

nTrigger::nTrigger(nScene* scene)
    : nMItem(scene), m_node(scene ? scene->GetEngine() : 0)
{
    SetNode(&m_node, ManagedItemTrigger);
    // Set on the node here and cleared in the destructor.
    m_node.SetFlag(ItemFlagWatched, true);
}

nTrigger::~nTrigger()
{
    RaiseOnDelete();
    // The trigger leaves the phase before its records go; the destructor deletes records without
    // exit events.
    if (m_scene) m_scene->GetTriggerPhase().Remove(this);
    m_node.SetFlag(ItemFlagWatched, false);
    for (RecordNode* n = m_records.GetHead(); n; n = n->next) delete n->value;
    m_records.Clear();
}

void nTrigger::OnNodeMoved()
{
    if (m_scene) m_scene->GetTriggerPhase().Moved(this);
}

void nTrigger::RecordsChanged()
{
    // The phase is told whether any record is held, on every change of the list.
    if (m_scene) m_scene->GetTriggerPhase().SetHolding(this, m_records.GetCount() > 0);
}

bool nTrigger::ContainsPoint(const nVector& point)
{
    // The bounds are open: with a node scaled by 10 the box is 10 units wide, and a point at local
    // 0.5, on a face, is outside.
    nVector p = point.Transform(m_node.GetInverseWorldMatrix());
    return p.x > -0.5f && p.x < 0.5f && p.y > -0.5f && p.y < 0.5f && p.z > -0.5f && p.z < 0.5f;
}

void nTrigger::BeginTest()
{
    for (RecordNode* n = m_records.GetHead(); n; n = n->next) n->value->seen = false;
}

void nTrigger::AddItemInside(nMItem* item)
{
    if (!item) return;
    // Raised on every call, also for an item already inside.
    if (nItemScriptEventDispatcher* events = item->GetEvents()) events->OnTrigger(item, Native(this));
    for (RecordNode* n = m_records.GetHead(); n; n = n->next)
        if (n->value->item == item) {
            n->value->seen = true;
            return;
        }
    // Without a record the item counts as new again at the next test.
    nTriggerItem* record = new (std::nothrow) nTriggerItem{true, item};
    // New records go at the head.
    if (record && !m_records.InsertAfter(record, 0)) delete record;
    RecordsChanged();
    if (nItemScriptEventDispatcher* events = item->GetEvents()) events->OnEnterTrigger(item, Native(this));
    if (m_events) m_events->OnItemEnter(this, Native(item));
}

void nTrigger::EndTest()
{
    // Handlers of the exit events may remove other records, so the walk starts again from
    // the head after every removal.
    for (;;) {
        RecordNode* n = m_records.GetHead();
        while (n && n->value->seen) n = n->next;
        if (!n) return;
        RemoveRecord(n);
    }
}

void nTrigger::RemoveRecord(RecordNode* record)
{
    if (!record) return;
    // The record leaves first, so that nothing a handler does can reach it twice.
    m_records.Unlink(record);
    // The item pointer outlives the entry, for the exit events raised after it is deleted.
    nTriggerItem* entry = record->value;
    delete record;
    nMItem* item = entry->item;
    delete entry;
    RecordsChanged();
    if (nItemScriptEventDispatcher* events = item->GetEvents()) events->OnExitTrigger(item, Native(this));
    if (m_events) m_events->OnItemExit(this, Native(item));
}

void nTrigger::RemoveItem(nMItem* item)
{
    // RemoveItem raises exit events like EndTest; ForgetItem below drops the record silently.
    for (RecordNode* n = m_records.GetHead(); n; n = n->next)
        if (n->value->item == item) {
            RemoveRecord(n);
            return;
        }
}

void nTrigger::ForgetItem(nMItem* item)
{
    for (RecordNode* n = m_records.GetHead(); n; n = n->next)
        if (n->value->item == item) {
            m_records.Unlink(n);
            delete n->value;
            delete n;
            RecordsChanged();
            return;
        }
}

// NML.

// The children of "Trigger", read and written: its managed item and its node.
const nMLTagRule<nTrigger> nTrigger::kTags[] = {
    {"MItem", [](nTrigger& r, nMetaFile* d, nMetaTag* t) { r.nMItem::Deserialize(d, t); },
     [](const nTrigger& r, const nMLWrite& out) { out.Add(r.nMItem::Serialize(out.document)); }},
    {"Item", [](nTrigger& r, nMetaFile* d, nMetaTag* t) { r.m_node.Deserialize(d, t); },
     [](const nTrigger& r, const nMLWrite& out) { out.Add(r.m_node.Serialize(out.document)); }},
};

bool nTrigger::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "Trigger", "trigger")) return false;
    nMLReadChildren(*this, document, tag, kTags, "Trigger");
    return true;
}

nMetaTag* nTrigger::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Trigger", kTags, "[!] Could not create managed root tag to serialize.\n");
}

// Scene hooks.

nTrigger* nTrigger::FromItem(nMItem* item)
{
    // The kind is checked before the dynamic_cast.
    if (!item || item->GetKind() != ManagedItemTrigger) return 0;
    return dynamic_cast<nTrigger*>(item);
}

void nTrigger::TestScene(nScene* scene)
{
    // The phase tests against the scene's active items.
    if (scene) scene->GetTriggerPhase().Test(scene->GetActiveItems());
}

void nTrigger::TestScenePlain(nScene* scene)
{
    if (!scene) return;
    const nList<nMItem*>& triggers = scene->GetTriggers();
    const nList<nMItem*>& active = scene->GetActiveItems();
    // Items and triggers that handlers add during the test wait for the next one; nothing
    // leaves these lists while the scene evaluates.
    ItemNode* lastTrigger = triggers.GetTail();
    ItemNode* lastActive = active.GetTail();
    for (ItemNode* t = triggers.GetHead(); t; t = t->next) {
        nTrigger* trigger = FromItem(t->value);
        if (trigger && trigger->IsActive()) {
            trigger->BeginTest();
            // An empty active list has no tail, so no item is visited. The tail saved before the
            // walk ends it.
            for (ItemNode* a = lastActive ? active.GetHead() : 0; a; a = a->next) {
                nMItem* item = a->value;
                nItem* node = item->GetItem();
                // Only active items with the detection flag count, tested at the translation of
                // their node's world matrix.
                if (node && (item->GetFlags() & MItemFlagTriggerDetected) && item->IsActive() && trigger->ContainsPoint(node->GetWorldMatrix().GetColumn(3, true)))
                    trigger->AddItemInside(item);
                if (a == lastActive) break;
            }
            trigger->EndTest();
        }
        if (t == lastTrigger) break;
    }
}

// The events flag is passed on to the phase.
void nTrigger::RemoveFromTriggers(nScene* scene, nMItem* item, bool events)
{
    // Only the triggers holding records can hold the item.
    if (scene && item) scene->GetTriggerPhase().RemoveItem(item, events);
}
