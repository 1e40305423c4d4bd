/*
 * Implements the scene-managed part of every item. Construction takes a physics item from the
 * scene's world and registers the item with its scene. Most later changes to work, flags, events,
 * activity and script units are passed back to the scene through NeedsChanged, NoteMoved,
 * RequestActivation or the trigger phase, which keeps its evaluation lists current. Recursive
 * activity changes gather the node subtree before any handler runs, and command-list steps move
 * node properties toward their targets slice by slice. NML reading runs the kTags table first,
 * then applies the older TauItem, GColItem and lone ScriptUnit forms to the units and the physics
 * item.
 */
#include "scene/nMItem.h"

#include <new>
#include <vector>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nQuaternion.h"
#include "core/nRandom.h"
#include "hub/nOrvex.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptUnit.h"

namespace {

// Converts the degree targets of ACE3DToRotation into the radians the node's rotation holds, so 90
// degrees becomes about 1.5708.
const float kDegreesToRadians = 3.1415927f / 180.0f;

// The children of the older forms, found in one walk: the first lone unit tag, and the last of
// each older body tag (they count once, the last one). NULL for those absent.
struct OlderFormTags
{
    nMetaTag* scriptUnit = 0;
    nMetaTag* tau = 0;
    nMetaTag* col = 0;
};

// Visits only the direct children of tag. Deserialize calls this after the rule table has read the
// rest, so these tags are applied on top of what the table set.
OlderFormTags FindOlderFormTags(nMetaTag* tag)
{
    OlderFormTags found;
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        if (IsTagNamed(child, "ScriptUnit")) {
            if (!found.scriptUnit) found.scriptUnit = child;
        } else if (IsTagNamed(child, "TauItem")) {
            found.tau = child;
        } else if (IsTagNamed(child, "GColItem")) {
            found.col = child;
        }
    }
    return found;
}

// Picks x, y or z by index 0, 1 or 2; any other index falls through to z, which is why callers
// pass (id - 1) % 3.
float Component(const nVector& v, int32_t i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// Same mapping as Component: indices other than 0 and 1 write z.
void SetComponent(nVector& v, int32_t i, float value)
{
    if (i == 0) v.x = value;
    else if (i == 1) v.y = value;
    else v.z = value;
}

}

// m_links starts with the three list nodes carrying this item and every queue pointer, order, walk
// bit and stamp at zero. The dispatcher is the shared default until SetEvents replaces it.
nMItem::nMItem(nScene* scene)
    : m_item(0),
      m_scene(scene),
      m_movedSlot(-1),
      m_flags(0),
      m_physicItem(0),
      m_events(nItemScriptEventDispatcher::GetDefault()),
      m_kind(ManagedItemNone),
      m_logicRate(15.0f),
      m_logicAccumulator(0.0f),
      m_active(true),
      m_helper(false),
      m_initialRecorded(false),
      m_deleteRaised(false),
      m_uid(-1),
      m_priority(0.5f),
      m_links{nListNode<nMItem*>(this), nListNode<nMItem*>(this), nListNode<nMItem*>(this), 0, 0, 0, 0, 0, 0, 0}
{
    // Without a scene or a world the item gets no physics item, and each later use of m_physicItem
    // in this file checks for NULL.
    nPhysicWorld* world = m_scene ? m_scene->GetPhysicWorld() : 0;
    if (world) {
        m_physicItem = world->NewItem();
        if (m_physicItem) m_physicItem->SetOwner(this);
    }
    // Registration comes last, after the physics item is in place.
    if (m_scene) m_scene->RegisterItem(this);
}

nMItem::~nMItem()
{
    // OnDelete goes out while the units and scene membership still stand; it does nothing here if
    // the scene or a kind's destructor already raised it.
    RaiseOnDelete();
    ClearScriptUnits();
    if (m_scene) m_scene->UnregisterItem(this);
    nGroup::LeaveAll(this);  // an item without a scene may still be in groups of its own
    // The item owns its physics item and deletes it only after leaving the scene and its groups.
    delete m_physicItem;
    m_physicItem = 0;
}

void nMItem::SetNode(nItem* node, int32_t kind)
{
    m_item = node;
    m_kind = kind;
    if (node) {
        node->SetManagedItem(this);
        // SetFlags can only store TriggerDetected while there is no node, so the watched flag is
        // applied here once the node arrives.
        if (m_flags & MItemFlagTriggerDetected) node->SetFlag(ItemFlagWatched, true);
    }
    WorkChanged();  // the kind is known from here on
}

// What gives the item work in a phase of the evaluation.

void nMItem::WorkChanged()
{
    // The kind's frame-work bits are cached as a byte before NeedsChanged, so the scene reads the
    // current answer.
    m_links.frameWork = (uint8_t)GetFrameWork();
    if (m_scene) m_scene->NeedsChanged(this);
}

void nMItem::CommandListStarted()
{
    if (m_scene) m_scene->NeedsChanged(this);
}

void nMItem::SourceStarted()
{
    if (m_scene) m_scene->NeedsChanged(this);
}

void nMItem::NoteMoved()
{
    if (m_scene) m_scene->NoteMoved(this);
}

void nMItem::SetFlags(uint32_t flags)
{
    // XOR of the old and new words leaves only the bits that flipped. For example, going from 0x11
    // to 0x01 gives 0x10, a change of TriggerDetected alone.
    const uint32_t changed = m_flags ^ flags;
    m_flags = flags;
    // Any call with the billboard bit set tells the scene, even when that bit did not change.
    if (m_scene && (flags & MItemFlagBillboard)) m_scene->NeedsChanged(this);
    if (!(changed & MItemFlagTriggerDetected)) return;
    // A trigger's node is watched anyway, for the place of its volume.
    if (m_item && m_kind != ManagedItemTrigger) m_item->SetFlag(ItemFlagWatched, (flags & MItemFlagTriggerDetected) != 0);
    // The trigger test hears of a detection change only when TriggerDetected itself flipped.
    if (m_scene) m_scene->GetTriggerPhase().NoteDetectionChange();
}

void nMItem::OnNodeMoved()
{
    if (m_scene) m_scene->GetTriggerPhase().NoteChange();
}

void nMItem::SetEvents(nItemScriptEventDispatcher* events)
{
    m_events = events;
    if (m_scene) m_scene->NeedsChanged(this);
}

void nMItem::RaiseOnDelete()
{
    // The scene, a kind's destructor and ~nMItem may all call this; the flag lets OnDelete go out
    // at most once.
    if (m_deleteRaised) return;
    m_deleteRaised = true;
    if (m_events) m_events->OnDelete(this);
}

// Activity.

void nMItem::SetActive(bool active, bool recursive)
{
    // The item itself changes first; the children follow only when recursive is set and a node
    // exists.
    SetOwnActive(active);
    if (!recursive || !m_item) return;
    // The managed items of the subtree as it stands now, depth first with children in attach
    // order, gathered before any handler runs: handlers may re-parent items, which frees the
    // list nodes a walk would be holding. A child without a managed item ends its branch. No
    // recursion, so a chain of any depth costs one entry a level.
    std::vector<nMItem*> subtree;
    // pending keeps one entry per depth level: the next sibling still to visit at that level.
    std::vector<nList<nItem*>::Node*> pending;
    if (nList<nItem*>::Node* first = m_item->GetChildren().GetHead()) pending.push_back(first);
    while (!pending.empty()) {
        nList<nItem*>::Node* n = pending.back();
        // The top entry advances to its next sibling, or is popped at the last one, before the
        // children are pushed. This keeps this level's remaining siblings queued beneath the
        // children's level, which gives depth-first order.
        if (n->next) pending.back() = n->next;
        else pending.pop_back();
        nMItem* child = n->value ? n->value->GetManagedItem() : 0;
        // Children of a node without a managed item are never pushed, so its whole branch is
        // skipped.
        if (!child) continue;
        subtree.push_back(child);
        if (child->m_item)
            if (nList<nItem*>::Node* first = child->m_item->GetChildren().GetHead()) pending.push_back(first);
    }
    // Handlers run only here, after the walk. The root is not in the list because it was handled
    // above.
    for (nMItem* child : subtree) child->SetOwnActive(active);
}

void nMItem::SetOwnActive(bool active)
{
    // A repeat of the current state does nothing: no queue entry and no event.
    if (active == m_active) return;
    if (m_scene) m_scene->GetTriggerPhase().NoteChange();
    if (m_scene) m_scene->RequestActivation(this, active);
    // Reactivation restarts the logic timer from zero.
    if (active) m_logicAccumulator = 0.0f;
    if (m_events) m_events->OnActivate(this, active);
    // m_active still holds the old value while OnActivate runs.
    m_active = active;
}

// Set-up and reset.

void nMItem::Setup()
{
    if (m_physicItem) {
        m_physicItem->Create();
        // A body built for an item that is not active must not take part in the simulation.
        if (!m_active) m_physicItem->Enable(false);
    }
    // OnSetupDone is raised after the body is built, and also when there is no physics item.
    if (m_events) m_events->OnSetupDone(this);
}

void nMItem::SetupScript()
{
    if (m_events) m_events->OnSetup(this);
}

void nMItem::RaiseOnReset()
{
    if (m_events) m_events->OnReset(this);
}

void nMItem::Reset()
{
    // The body is re-synced only when both exist: its dynamics are cleared, then it is placed at
    // the node's world matrix.
    if (m_physicItem && m_item) {
        m_physicItem->ResetDynamics();
        m_physicItem->SetMatrix(&m_item->GetWorldMatrix());
    }
    if (m_item) {
        // Previous and current logic matrices start equal to the local matrix.
        m_logicMatrix = m_item->GetLocalMatrix();
        m_previousLogicMatrix = m_logicMatrix;
    }
    // The rate is floored as the evaluation floors it, so the phase stays finite.
    float rate = m_logicRate >= kMinimumLogicRate ? m_logicRate : kMinimumLogicRate;
    // Gives a random starting phase bounded by one logic period: 1/15 s at the default rate of 15.
    // A rate of 0 or 0.05 is read as 0.1, which gives a bound of 10 s.
    m_logicAccumulator = nRandFloat(1.0f / rate);
}

void nMItem::RecordLocation()
{
    if (!m_item) return;
    // Stored without the pivot, so a later pivot change still applies when the pose is restored.
    m_initialMatrix = m_item->GetPivot().InverseTRS() * m_item->GetLocalMatrix();
    m_initialRecorded = true;
}

void nMItem::RestoreInitialMatrix()
{
    if (!m_initialRecorded || !m_item) return;
    // The recorded pose holds the local matrix without its pivot; the pivot goes back on.
    m_item->SetWorldMatrix(m_item->GetPivot() * m_initialMatrix, true, false);
}

void nMItem::SetLogicTransformation(const nMatrix4& m)
{
    // Setting both matrices to the same value carries no motion over from the previous logic
    // matrix.
    m_logicMatrix = m;
    m_previousLogicMatrix = m;
}

void nMItem::SetPriority(float priority)
{
    m_priority = priority;
    // Only a light's priority feeds an order the scene keeps; other kinds just store the value.
    if (m_kind == ManagedItemLight && m_scene) m_scene->SortLightsByPriority();
}

void nMItem::UpdateAnimation()
{
    nOrvex* engine = m_item ? m_item->GetEngine() : 0;
    // Frame time is divided by 10000 before reaching Update. With no node or engine, the player is
    // updated with 0.
    Update(engine ? (float)engine->GetFrameTime() / 10000.0f : 0.0f);
}

void nMItem::SetParentNotified(nItem* parent)
{
    // Listeners hear before and after re-parenting, even when there is no node and nothing
    // changes.
    if (m_scene) m_scene->NotifyListeners(SceneEventParentChanging, 0);
    if (m_item) m_item->SetParent(parent);
    if (m_scene) m_scene->NotifyListeners(SceneEventParentChanged, 0);
}

// Animation channels.

bool nMItem::GetChannel(int32_t id, float& value)
{
    // Ids 1-9 map to groups of three. For example, id 5 gives i = (5 - 1) % 3 = 1 and falls in the
    // rotation group, so it reads rotation y.
    if (!m_item || id < 1 || id > 9) return false;
    int32_t i = (id - 1) % 3;
    if (id <= 3) value = Component(m_item->GetPosition(), i);
    else if (id <= 6) value = Component(m_item->GetRotation(), i);
    else value = Component(m_item->GetScale(), i);
    return true;
}

bool nMItem::SetChannel(int32_t id, float value)
{
    if (!m_item || id < 1 || id > 9) return false;
    int32_t i = (id - 1) % 3;
    // Each branch reads the whole vector, changes one component and writes it back through the
    // node's setter.
    if (id <= 3) {
        nVector v = m_item->GetPosition();
        SetComponent(v, i, value);
        m_item->SetPosition(v);
    } else if (id <= 6) {
        nVector v = m_item->GetRotation();
        SetComponent(v, i, value);
        m_item->SetRotation(v);
    } else {
        nVector v = m_item->GetScale();
        SetComponent(v, i, value);
        m_item->SetScale(v);
    }
    return true;
}

void nMItem::GetOrientation(nQuaternion& q)
{
    if (!m_item) {
        // Without a node, q is reset to a default-constructed quaternion.
        q = nQuaternion();
        return;
    }
    const nVector& r = m_item->GetRotation();
    // Built from the node's Euler angles in the node's own rotation order.
    q = nQuaternion::FromEuler(r.x, r.y, r.z, m_item->GetRotationOrder());
}

bool nMItem::SetOrientation(const nQuaternion& q)
{
    // Returns true even without a node, when nothing is set.
    if (m_item) m_item->SetRotationQuaternion(q);
    return true;
}

// Command lists.

bool nMItem::ExecuteCommand(nACECommand* record, float slice)
{
    // Codes outside ACE3DToPosition..ACE3DToAlpha, a NULL record, or a missing node all go to the
    // base unit.
    if (!record || record->code < ACE3DToPosition || record->code > ACE3DToAlpha || !m_item)
        return nACEUnit::ExecuteCommand(record, slice);
    // A zero slice changes nothing but still reports success.
    if (slice == 0.0f) return true;

    // The share of the time left that this slice takes: 1 in the slice that uses it up, so
    // the value lands on the target whatever the frame times were.
    float f = record->remaining > 0.0f ? slice / record->remaining : 1.0f;
    const float* p = record->parameters;
    nVector target(p[0], p[1], p[2]);
    switch (record->code) {
        case ACE3DToPosition: {
            nVector v = m_item->GetPosition();
            // For example, with 2 s remaining and a 0.5 s slice, f = 0.25, so x moving from 0
            // toward 8 lands at 2. Position is written with w = 1.
            m_item->SetPosition(nVector(v.x + (target.x - v.x) * f, v.y + (target.y - v.y) * f, v.z + (target.z - v.z) * f, 1.0f));
            break;
        }
        case ACE3DOffsetPosition: {
            // The offset is spread by the full duration rather than the time left. A 0.25 s slice
            // of a 1 s offset of (4, 0, 0) adds 1 to x.
            float share = record->duration > 0.0f ? slice / record->duration : 1.0f;
            nVector v = m_item->GetPosition();
            m_item->SetPosition(nVector(v.x + target.x * share, v.y + target.y * share, v.z + target.z * share, 1.0f));
            break;
        }
        case ACE3DToOffset: {
            nMatrix4 pivot = m_item->GetPivot();
            // Entries 3, 7 and 11 of the pivot matrix are eased as its x, y and z translation.
            pivot.m[3] += (target.x - pivot.m[3]) * f;
            pivot.m[7] += (target.y - pivot.m[7]) * f;
            pivot.m[11] += (target.z - pivot.m[11]) * f;
            m_item->SetPivot(pivot);
            break;
        }
        case ACE3DToScale: {
            nVector v = m_item->GetScale();
            m_item->SetScale(nVector(v.x + (target.x - v.x) * f, v.y + (target.y - v.y) * f, v.z + (target.z - v.z) * f, v.w));
            break;
        }
        case ACE3DToRotation: {
            nVector v = m_item->GetRotation();
            // Targets arrive in degrees and are converted before easing each angle toward them by
            // f.
            m_item->SetRotation(nVector(v.x + (target.x * kDegreesToRadians - v.x) * f,
                                        v.y + (target.y * kDegreesToRadians - v.y) * f,
                                        v.z + (target.z * kDegreesToRadians - v.z) * f, v.w));
            break;
        }
        case ACE3DToAlpha: {
            float a = m_item->GetOpacity();
            // Only the first parameter is used, and the result is clamped to 0..1 before reaching
            // the node.
            a += (p[0] - a) * f;
            m_item->SetOpacity(a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a));
            break;
        }
    }
    return true;
}

// Scripts.

nScriptUnit* nMItem::CreateScriptUnit()
{
    // The unit is bound to the scene's script VM, or to NULL without a scene.
    nManagerScriptUnit* unit = new (std::nothrow) nManagerScriptUnit(m_scene ? m_scene->GetVM() : 0);
    // If the list cannot take the unit, it is deleted here and NULL is returned after logging.
    if (!unit || !m_units.InsertAfter(unit, 0)) {
        delete unit;
        *g_log << "[!] Failed to allocate script unit for item '" << m_name.GetCStr() << "'.\n";
        return 0;
    }
    unit->SetOwner(this, ScriptUnitOwnerManagedItem);
    if (m_scene) m_scene->NeedsChanged(this);
    return unit;
}

// NML.

// The children of "MItem", read and written; the older forms are read after the rest.
const nMLTagRule<nMItem> nMItem::kTags[] = {
    {"Id", nMLField<&nMItem::m_name>, nMLAlways()},
    {"UId", nMLField<&nMItem::m_uid>, nMLAlways()},
    {"Active", nMLPresence<&nMItem::m_active>},
    {"Helper", nMLPresence<&nMItem::m_helper>},
    {"ToolSpecific", [](nMItem& m, nMetaFile*, nMetaTag*) { m.m_helper = true; }},  // the older name of Helper
    {"Billboard", nMLFlag<&nMItem::m_flags, MItemFlagBillboard>},
    {"SolveOverlap", nMLFlag<&nMItem::m_flags, MItemFlagSolveOverlap>},
    {"Ghost", nMLFlag<&nMItem::m_flags, MItemFlagGhost>},
    {"Static", nMLFlag<&nMItem::m_flags, MItemFlagStatic>},
    {"TriggerDetected", nMLFlag<&nMItem::m_flags, MItemFlagTriggerDetected>},
    {"InitialMatrix",
     [](nMItem& m, nMetaFile*, nMetaTag* t) {
         // The matrix counts as recorded only when its tag parsed.
         if (m.m_initialMatrix.FromMetaTag(t)) m.m_initialRecorded = true;
     },
     [](const nMItem& m, const nMLWrite& out) {
         // Written only when a pose has been recorded.
         if (m.m_initialRecorded) out.Add(m.m_initialMatrix.ToMetaTag(out.tag));
     }},
    {"Priority", nMLField<&nMItem::m_priority>, nMLAlways()},
    {"ScriptLogicFq", nMLField<&nMItem::m_logicRate>, nMLAlways()},
    {"MotionPlayer", [](nMItem& m, nMetaFile* d, nMetaTag* t) { m.nAnimationPlayer::Deserialize(d, t); },
     [](const nMItem& m, const nMLWrite& out) { out.Add(m.nAnimationPlayer::Serialize(out.document)); }},
    {"ScriptedObject", [](nMItem& m, nMetaFile* d, nMetaTag* t) { m.nScriptedObject::Deserialize(d, t); },
     [](const nMItem& m, const nMLWrite& out) { out.Add(m.nScriptedObject::Serialize(out.document)); }},
    // Written beside the scripted object, for readers of the older form.
    {"ScriptUnit", 0,
     [](const nMItem& m, const nMLWrite& out) {
         // Only the first unit is written in the older lone form.
         if (m.m_units.GetHead()) out.Add(m.m_units.GetHead()->value->Serialize(out.document));
     }},
    {"PhysicItem",
     [](nMItem& m, nMetaFile* d, nMetaTag* t) {
         // Read with the scene's engine, or NULL without a scene; without a physics item the tag
         // is ignored.
         if (m.m_physicItem) m.m_physicItem->Deserialize(m.m_scene ? m.m_scene->GetEngine() : 0, d, t);
     },
     [](const nMItem& m, const nMLWrite& out) {
         if (m.m_physicItem) out.Add(m.m_physicItem->Serialize(out.document));
     }},
    {"TauItem", 0},
    {"GColItem", 0},
    {"Proxy", 0},
    {"ProxyScene", 0},
    {"ProxyGroup", 0},
    {"ProxyFlag", 0},
    {"ProxyRootParamTo", 0},
};

bool nMItem::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "MItem", "managed item")) return false;
    if (m_scene) m_scene->GetTriggerPhase().NoteChange();  // its activity may change below
    // Fields the table may not set are reset first, so a reused item keeps nothing from an earlier
    // read. Active stays false unless an Active tag is present.
    ClearScriptUnits();
    m_helper = false;
    m_active = false;
    m_initialRecorded = false;
    m_initialMatrix = nMatrix4();
    m_logicAccumulator = 0.0f;
    m_uid = -1;
    static const nMLRuleIndex kRows(kTags);  // files hold thousands of items, each running through the table
    nMLReadChildren(*this, document, tag, kRows, "MItem");
    // The older tags are looked up only after the table has applied everything else.
    const OlderFormTags older = FindOlderFormTags(tag);
    nMetaTag* const scriptUnitTag = older.scriptUnit;
    nMetaTag* const tauTag = older.tau;
    nMetaTag* const colTag = older.col;

    // A uid still at -1 means no UId tag set a valid one. The read fails even though the table has
    // already applied the other fields.
    if (m_uid < 0) {
        *g_log << "[!] Managed item '" << m_name.GetCStr() << "' Uid is invalid.\n";
        return false;
    }

    // Older forms: a lone unit tag, and bodies described by "TauItem" and "GColItem".
    if (m_units.GetCount() == 0 && scriptUnitTag) {
        nScriptUnit* unit = CreateScriptUnit();
        if (unit) unit->Deserialize(document, scriptUnitTag);
    }
    if (!m_physicItem) return true;
    // A rigid TauItem or a GColItem with shapes is needed; otherwise both older tags are ignored.
    bool rigid = tauTag && tauTag->FindPath("Mode:Rigid;");
    bool shapes = colTag && colTag->FindPath("Shapes;");
    if (!rigid && !shapes) return true;
    if (colTag) {
        m_physicItem->Deserialize(m_scene ? m_scene->GetEngine() : 0, document, colTag);
        nMetaTag* selfMask = colTag->FindPath("SelfMask;");
        nMetaTag* mask = colTag->FindPath("Mask;");
        // bits is reused; each mask is set only when its value parses as an integer.
        int32_t bits = 0;
        if (selfMask && selfMask->GetValue().GetInt(&bits)) m_physicItem->SetSelfMask(bits);
        if (mask && mask->GetValue().GetInt(&bits)) m_physicItem->SetCollisionMask(bits);
    }
    if (tauTag) {
        // Rigid makes the body dynamic. A TauItem that is not rigid zeroes every shape's mass
        // instead.
        if (rigid) {
            m_physicItem->SetMode(PhysicItemDynamic);
        } else {
            nList<nPhysicShape*>& list = m_physicItem->GetShapes();
            for (nList<nPhysicShape*>::Node* n = list.GetHead(); n; n = n->next) n->value->mass = 0.0f;
        }
    }
    // A body that has shapes but still no mode becomes static.
    if (m_physicItem->GetMode() == PhysicItemNone && m_physicItem->GetShapes().GetCount() > 0)
        m_physicItem->SetMode(PhysicItemStatic);
    return true;
}

nMetaTag* nMItem::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "MItem", kTags, "[!] Could not create managed root tag to serialize.\n");
}
