// The scene's evaluation: one frame of the scene, phase by phase, in its fixed order. Each
// phase walks the list of the items that have its work (nSceneWalks.h), or, with plain walks,
// every active item; either way it does the same to the same items in the same order.

#include <cmath>
#include <new>

#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "physics/nPhysicItem.h"
#include "scene/nItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nSceneWalkAhead.h"
#include "scene/nTrigger.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptUnit.h"
#include "scriptiface/nScriptVM.h"

namespace {

typedef nListNode<nMItem*> ItemNode;

const float kMaxFrameTime = 0.2f;      // seconds: the longest step the scene takes

// Calls f on every item of the list from the head up to the node that was the tail when the
// walk began: items appended meanwhile wait for the next walk. The scene removes no node
// from its lists while it walks them.
template<class F>
void WalkAsItStands(const nList<nMItem*>& list, F f)
{
    ItemNode* last = list.GetTail();
    for (ItemNode* n = list.GetHead(); n;) {
        ItemNode* next = n->next;
        f(n->value);
        if (n == last) break;
        n = next;
    }
}

// The first unit of the item whose class defines OnLogicUpdate, or NULL.
nScriptUnit* LogicUnit(nMItem* item)
{
    if (!item->HasCachedEvent(nManagerScriptUnit::CachedOnLogicUpdate)) return 0;
    for (nList<nScriptUnit*>::Node* n = item->GetScriptUnits().GetHead(); n; n = n->next)
        if (static_cast<nManagerScriptUnit*>(n->value)->GetCached(nManagerScriptUnit::CachedOnLogicUpdate))
            return n->value;
    return 0;
}

}

void nScene::Evaluate(uint32_t flags)
{
    if (m_evaluating) {
        *g_log << "[!] Cannot evaluate scene '" << m_name.GetCStr() << "' while it evaluates.\n";
        return;
    }
    nTimer& script = m_timers[SceneTimerScript];
    m_timers[SceneTimerEvaluate].Start();
    CarryOutAskedCalls();  // asked by a drawing that had no UI pass
    ProcessPendingActivations();
    if (!m_deletionHeld) FlushDeletionQueue();
    m_evaluating = true;
    RememberPreviousWorldMatrices();
    script.BeginFrame();
    if (flags & SceneEvaluateScript) {
        script.Start(true);
        RaiseSceneUpdate();
        script.Stop();
    }
    const float dt = FrameStep();
    if (flags & SceneEvaluatePhysic) {
        m_timers[SceneTimerPhysic].Start();
        StepPhysicWorld(dt);
        m_timers[SceneTimerPhysic].Stop();
        CopyBodiesToItems();
    }
    if (flags & SceneEvaluateTrigger) TestTriggers();
    AdvanceCommandLists(dt);
    if (flags & SceneEvaluateScript) {
        script.Start(true);
        RaiseItemUpdates();
        m_timers[SceneTimerLogicCallback].Start();
        RunLogic(dt);
        m_timers[SceneTimerLogicCallback].Stop();
        script.Stop();
    }
    EvaluateItems();
    UpdateItems(flags);
    UpdateSkinning();
    m_evaluating = false;
    m_timers[SceneTimerEvaluate].Stop();
    CarryOutAskedCalls();  // what this frame's handlers asked for
}

// The phases.

// An item whose node has not moved since the last time keeps its previous matrix: it is the
// world matrix already.
void nScene::RememberPreviousWorldMatrices()
{
    auto remember = [](nMItem* item) {
        if (nItem* node = item->GetItem()) node->RememberWorldMatrix();
    };
    if (m_plainWalks) return WalkAsItStands(m_allItems, remember);
    const int32_t count = m_moved.count;
    for (int32_t i = 0; i < count; ++i) {
        if (m_walkAhead && i + nSceneWalkAhead::kMovedAhead < count) nSceneWalkAhead::AskForRemember(m_moved.entries[i + nSceneWalkAhead::kMovedAhead].node);
        if (nItem* node = m_moved.entries[i].node) node->RememberWorldMatrix();
    }
    m_moved.count = 0;
}

void nScene::RaiseSceneUpdate()
{
    if (m_events) m_events->OnUpdate(this);
}

float nScene::FrameStep() const
{
    float dt = m_engine ? (float)m_engine->GetFrameTime() / 10000.0f : 0.0f;
    if (!(dt >= 0.0f)) dt = 0.0f;
    if (dt > kMaxFrameTime) dt = kMaxFrameTime;
    return dt;
}

void nScene::StepPhysicWorld(float dt)
{
    if (m_physicWorld) m_physicWorld->Step(dt);
}

void nScene::CopyBodiesToItems()
{
    // Bodies come from the scene's world only, so without one no item has a body.
    if (!m_physicWorld) return;
    WalkItems(SceneWalkBodies, [](nMItem* item) {
        nPhysicItem* body = item->GetPhysicItem();
        nItem* node = item->GetItem();
        if (!body || !node || body->GetMode() != PhysicItemDynamic) return;
        nMatrix4 m;
        body->GetMotionMatrix(&m);
        // A body at rest, whose item nothing else has moved, would set it as it is.
        if (!node->IsPlacedAt(m)) node->SetMatrix(m);
    });
}

void nScene::AdvanceCommandLists(float dt)
{
    WalkItems(SceneWalkCommands, [dt](nMItem* item) { nACEManager::Advance(item, dt); });
}

// The phases that call scripts item after item hand the script machine their calls as one
// batch: it enters its own stack once a phase rather than once a call.
void nScene::TestTriggers()
{
    RunScriptBatch(m_vm, [this] { nTrigger::TestScene(this); });
}

// An item without units has nothing to hear it unless its sender was replaced.
void nScene::RaiseItemUpdates()
{
    RunScriptBatch(m_vm, [this] {
        WalkItems(
            SceneWalkScripts, [](nMItem* item) {
                if (HearsScripts(item)) item->GetEvents()->OnUpdate(item);
            },
            nManagerScriptUnit::CachedOnUpdate);
    });
}

void nScene::RaiseItemPhysicSteps()
{
    WalkItems(SceneWalkPhysicSteps, [](nMItem* item) {
        if (!HearsScripts(item)) return;
        nPhysicItem* body = item->GetPhysicItem();
        if (item->GetKind() != ManagedItemInstance && !(body && body->GetMode() != PhysicItemNone)) return;
        item->GetEvents()->OnPhysicStep(item, true);
    });
}

void nScene::RunLogic(float dt)
{
    // No active item has the logic method: neither walk would do anything.
    if (!((GetActiveCachedEvents() >> nManagerScriptUnit::CachedOnLogicUpdate) & 1u)) return;
    RunScriptBatch(m_vm, [this, dt] { StepLogic(dt); });
    InterpolateLogicStates();
}

void nScene::StepLogic(float dt)
{
    WalkItems(SceneWalkScripts, [dt](nMItem* item) {
        if (!LogicUnit(item)) return;
        float rate = item->m_logicRate >= nMItem::kMinimumLogicRate ? item->m_logicRate : nMItem::kMinimumLogicRate;
        float period = 1.0f / rate;
        float accumulator = std::isfinite(item->m_logicAccumulator) ? item->m_logicAccumulator : 0.0f;
        accumulator -= dt;
        // Catch-up is bounded: a period too small to move the accumulator, or a backlog
        // beyond the bound, would otherwise keep the loop going; the rest is dropped.
        int32_t steps = 0;
        while (accumulator <= 0.0f && steps < kMaxLogicStepsPerEvaluation) {
            item->m_previousLogicMatrix = item->m_logicMatrix;
            accumulator += period;
            item->m_logicAccumulator = accumulator;
            if (item->m_events) item->m_events->OnLogicUpdate(item, period);
            if (item->m_item) item->m_logicMatrix = item->m_item->GetLocalMatrix();
            ++steps;
        }
        if (accumulator <= 0.0f) accumulator = period;
        item->m_logicAccumulator = accumulator;
    });
}

// The displayed transform lies between the last two logic states: t = 0 shows the current
// one, t = 1 the previous one. Bodies place their items themselves.
void nScene::InterpolateLogicStates()
{
    WalkItems(SceneWalkScripts, [](nMItem* item) {
        if (item->m_physicItem || !item->m_item || !LogicUnit(item)) return;
        float t = item->m_logicAccumulator * item->m_logicRate;
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        nMatrix4 m = nMatrix4::Interpolate(item->m_logicMatrix, item->m_previousLogicMatrix, t, false);
        item->m_item->SetWorldMatrix(m, true, false);
    });
}

void nScene::EvaluateItems()
{
    WalkItems(SceneWalkFrameWork, [](nMItem* item) { item->Evaluate(); });
}

void nScene::UpdateItems(uint32_t flags)
{
    WalkItems(SceneWalkUpdates, [this, flags](nMItem* item) { UpdateItem(item, item->GetItem(), flags); });
}

void nScene::UpdateSkinning()
{
    if (nObject::GetSkinnedCount() == 0) return;
    WalkItems(SceneWalkSkinning, [](nMItem* item) {
        if (nObject* object = nMObject::FromItem(item)) object->UpdateSkinning();
    });
}

void nScene::UpdateItem(nMItem* item, nItem* node, uint32_t flags)
{
    if (!item) return;
    if (flags & SceneEvaluateAnimation) item->UpdateAnimation();
    if (!(flags & SceneEvaluateTransform)) return;

    if ((item->GetFlags() & MItemFlagBillboard) && node) {
        // Faces the view: the camera's rotation, rolled by the node's own Z angle; position
        // and scale follow the parent; the node's components are left as they are.
        nVector p = node->GetPosition();
        p.w = 1.0f;
        nVector s = node->GetScale();
        s.w = 1.0f;
        if (nItem* parent = node->GetParent()) {
            p = p.Transform(parent->GetWorldMatrix());
            const nVector& ps = parent->GetScale();
            s = nVector(s.x * ps.x, s.y * ps.y, s.z * ps.z, 1.0f);
        }
        nMatrix3 camera;
        if (m_currentCamera) camera = nMatrix3::FromMatrix4(m_currentCamera->GetWorldMatrix());
        nMatrix3 r = camera * nMatrix3::RotationZ(node->GetRotation().z);
        nMatrix4 m = nMatrix4::Compose(p, r, s, nVector(0.0f, 0.0f, 0.0f, 1.0f));
        node->SetWorldMatrix(m, false, true);
    }
    item->UpdateTransform();
}

uint32_t nScene::GetActiveCachedEvents()
{
    const uint64_t epoch = nScriptedObject::GetCachedEpoch();
    if (m_activeEventsVersion == m_activeVersion && m_activeEventsEpoch == epoch) return m_activeEvents;
    uint32_t events = 0;
    auto collect = [&events](nMItem* item) { events |= item->GetCachedEvents(); };
    if (m_plainWalks) WalkAsItStands(m_activeItems, collect);
    else m_walks[SceneWalkScripts].ForEach(collect);  // the active items with units, at least
    m_activeEvents = events;
    m_activeEventsVersion = m_activeVersion;
    m_activeEventsEpoch = epoch;
    return events;
}

// Walks.

// After its work, an item found without the phase's work leaves the phase's list; one that
// gains it again joins again (NeedsChanged). A walk begun while the same list is walked goes
// over the active list.
template<class F>
void nScene::WalkItems(nSceneWalk walk, F f, int32_t scriptEvent)
{
    nSceneWalkList& list = m_walks[walk];
    if (m_plainWalks || !list.Begin()) return WalkAsItStands(m_activeItems, f);
    const uint64_t last = m_lastOrder;
    const bool commandsAhead = m_walkAhead && walk == SceneWalkCommands;
    const bool updatesAhead = m_walkAhead && walk == SceneWalkUpdates;
    const bool scriptsAhead = m_walkAhead && walk == SceneWalkScripts && scriptEvent >= 0 && list.GetCount() >= nSceneWalkAhead::kScriptAheadItems;
    while (nMItem* item = list.Next(last)) {
        if (commandsAhead) {
            nSceneWalkAhead::AskForCommandItem(list.Peek(nSceneWalkAhead::kCommandItemAhead));
            nSceneWalkAhead::AskForCommandStep(list.Peek(nSceneWalkAhead::kCommandStepAhead));
        } else if (updatesAhead) {
            for (int32_t level = 0; level < nSceneWalkAhead::kUpdateLevels; ++level)
                nSceneWalkAhead::AskForUpdate(list.Peek((nSceneWalkAhead::kUpdateLevels - level) * nSceneWalkAhead::kUpdateLevelSteps), level);
        } else if (scriptsAhead) {
            for (int32_t level = 0; level < nSceneWalkAhead::kScriptLevels; ++level)
                nSceneWalkAhead::AskForScripts(list.Peek((nSceneWalkAhead::kScriptLevels - level) * nSceneWalkAhead::kScriptLevelSteps), level, scriptEvent);
        }
        f(item);
        if (Needs(item, walk)) continue;
        list.DropCurrent();
        item->m_links.walks &= (uint8_t) ~(1u << walk);
    }
    list.End();
}
