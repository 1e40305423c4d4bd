/*
 * Delivers engine events to the script units of items, scenes and 2D scenes. Each dispatcher is a
 * function-local singleton reached through GetDefault. By-name events walk every unit with
 * nScriptUnitWalk and look the method up by name on each call. Cached events first ask the owner
 * through HasCachedEvent whether any unit holds the method, and then call the method each unit
 * looked up at setup. Every call passes the unit's owner first and then the event's own arguments
 * wrapped as nScriptValue; setup events make the instances before greeting them.
 */
#include "scriptiface/nScriptEventDispatcher.h"

#include "core/nScriptValue.h"
#include "scriptiface/nScriptUnit.h"
#include "scriptiface/nScriptVM.h"
#include "scriptiface/nScriptedObject.h"

namespace {

// One call on one unit: the owner first, then up to three further arguments.
void Call(nScriptUnit* unit, const char* name, nScriptObject* function,
          const nScriptValue* a = 0, const nScriptValue* b = 0, const nScriptValue* c = 0)
{
    // BeginCall pushes the owner. When it fails (no instance, no machine, or the method cannot be
    // called), nothing is pushed or executed.
    if (!unit->BeginCall(name, function)) return;
    if (a) unit->PushArgument(*a);
    if (b) unit->PushArgument(*b);
    if (c) unit->PushArgument(*c);
    // A null result pointer means the handler's return value is dropped.
    unit->ExecuteCall(0);
}

// By-name event to every unit of the owner. Handlers may clear the units or destroy the
// owner: the walk then ends.
void SendByName(nScriptedObject* owner, const char* name,
                const nScriptValue* a = 0, const nScriptValue* b = 0, const nScriptValue* c = 0)
{
    nScriptUnitWalk walk(owner);
    while (nScriptUnit* unit = walk.Next()) Call(unit, name, 0, a, b, c);
}

// Cached event to the units of a managed item, with count further arguments; units without
// the method are skipped, and so is the whole walk when no unit has it. Inlined into each
// event's sender (the frame's updates and logic steps call it for every item).
inline void SendCachedItem(nScriptedObject* owner, const char* name, int32_t cached,
                           const nScriptValue* const* args = 0, int32_t count = 0)
{
    // A null owner is allowed. An owner whose units hold no such cached method costs one check and
    // no walk.
    if (!owner || !owner->HasCachedEvent(cached)) return;
    nScriptUnitWalk walk(owner);
    while (nScriptUnit* unit = walk.Next()) static_cast<nManagerScriptUnit*>(unit)->CallCachedEvent(cached, name, args, count);
}

void SendCachedScene(nScriptedObject* owner, const char* name, int32_t cached, const nScriptValue* a = 0)
{
    // a is passed by its address as a one-entry argument array, with a count of 0 when there is no
    // argument.
    if (!owner || !owner->HasCachedEvent(cached)) return;
    nScriptUnitWalk walk(owner);
    while (nScriptUnit* unit = walk.Next()) static_cast<nSceneScriptUnit*>(unit)->CallCachedEvent(cached, name, &a, a ? 1 : 0);
}

// Sets up every unit that has no instance yet and greets each one that succeeded.
void SetupAndGreet(nScriptedObject* owner)
{
    nScriptUnitWalk walk(owner);
    // Units that already have an instance are skipped. Setup returns true without making an
    // instance for a unit with no script or class, and Call's BeginCall then sends nothing.
    while (nScriptUnit* unit = walk.Next())
        if (!unit->GetInstance() && unit->Setup()) Call(unit, "OnSetup", 0);
}

}

nItemScriptEventDispatcher* nItemScriptEventDispatcher::GetDefault()
{
    // A function-local static, built on the first call and shared by every later caller.
    static nItemScriptEventDispatcher instance;
    return &instance;
}

void nItemScriptEventDispatcher::OnSetup(nScriptedObject* item) { SetupAndGreet(item); }
void nItemScriptEventDispatcher::OnSetupDone(nScriptedObject* item) { SendByName(item, "OnSetupDone"); }
void nItemScriptEventDispatcher::OnReset(nScriptedObject* item) { SendByName(item, "OnReset"); }

void nItemScriptEventDispatcher::OnActivate(nScriptedObject* item, bool active)
{
    nScriptValue a(active);
    const nScriptValue* args[] = {&a};
    SendCachedItem(item, "OnActivate", nManagerScriptUnit::CachedOnActivate, args, 1);
}

void nItemScriptEventDispatcher::OnPhysicStep(nScriptedObject* item, bool before)
{
    nScriptValue a(before);
    const nScriptValue* args[] = {&a};
    SendCachedItem(item, "OnPhysicStep", nManagerScriptUnit::CachedOnPhysicStep, args, 1);
}

void nItemScriptEventDispatcher::OnPhysicSleepStep(nScriptedObject* item)
{
    SendCachedItem(item, "OnPhysicSleepStep", nManagerScriptUnit::CachedOnPhysicSleepStep);
}

void nItemScriptEventDispatcher::OnItemEnter(nScriptedObject* trigger, void* item)
{
    // The entering item is wrapped with the managed-item owner kind, the same kind an item's own
    // units get as their owner.
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, item);
    SendByName(trigger, "OnItemEnter", &a);
}

void nItemScriptEventDispatcher::OnItemExit(nScriptedObject* trigger, void* item)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, item);
    SendByName(trigger, "OnItemExit", &a);
}

void nItemScriptEventDispatcher::OnEnterTrigger(nScriptedObject* item, void* trigger)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, trigger);
    SendByName(item, "OnEnterTrigger", &a);
}

void nItemScriptEventDispatcher::OnTrigger(nScriptedObject* item, void* trigger)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, trigger);
    SendByName(item, "OnTrigger", &a);
}

void nItemScriptEventDispatcher::OnExitTrigger(nScriptedObject* item, void* trigger)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, trigger);
    SendByName(item, "OnExitTrigger", &a);
}

void nItemScriptEventDispatcher::OnUpdate(nScriptedObject* item)
{
    SendCachedItem(item, "OnUpdate", nManagerScriptUnit::CachedOnUpdate);
}

void nItemScriptEventDispatcher::OnLogicUpdate(nScriptedObject* item, float period)
{
    nScriptValue a(period);
    const nScriptValue* args[] = {&a};
    SendCachedItem(item, "OnLogicUpdate", nManagerScriptUnit::CachedOnLogicUpdate, args, 1);
}

void nItemScriptEventDispatcher::OnDelete(nScriptedObject* item) { SendByName(item, "OnDelete"); }

void nItemScriptEventDispatcher::OnCollisionEx(nScriptedObject* item, void* other, nPhysicContact* contact,
                                               nScriptObject* table)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, other);
    // The false flag leaves the table with the caller, the same flag nScriptUnit uses for values
    // it does not own. The third argument is always true.
    nScriptValue b(table, false);
    nScriptValue c(true);
    const nScriptValue* args[] = {&a, &b, &c};
    SendCachedItem(item, "OnCollisionEx", nManagerScriptUnit::CachedOnCollisionEx, args, 3);
}

void nItemScriptEventDispatcher::OnCollision(nScriptedObject* item, void* other, nPhysicContact* contact)
{
    nScriptValue a((int32_t)ScriptUnitOwnerManagedItem, other);
    const nScriptValue* args[] = {&a};
    SendCachedItem(item, "OnCollision", nManagerScriptUnit::CachedOnCollision, args, 1);
}

nSceneScriptEventDispatcher* nSceneScriptEventDispatcher::GetDefault()
{
    static nSceneScriptEventDispatcher instance;
    return &instance;
}

void nSceneScriptEventDispatcher::OnPreSetup(nScriptedObject* scene) { SendByName(scene, "OnPreSetup"); }
void nSceneScriptEventDispatcher::OnSetup(nScriptedObject* scene) { SetupAndGreet(scene); }
void nSceneScriptEventDispatcher::OnSetupDone(nScriptedObject* scene) { SendByName(scene, "OnSetupDone"); }
void nSceneScriptEventDispatcher::OnReset(nScriptedObject* scene) { SendByName(scene, "OnReset"); }
void nSceneScriptEventDispatcher::OnDelete(nScriptedObject* scene) { SendByName(scene, "OnDelete"); }

void nSceneScriptEventDispatcher::OnRenderDone(nScriptedObject* scene)
{
    SendCachedScene(scene, "OnRenderDone", nSceneScriptUnit::CachedOnRenderDone);
}

void nSceneScriptEventDispatcher::OnRenderUI(nScriptedObject* scene)
{
    SendCachedScene(scene, "OnRenderUI", nSceneScriptUnit::CachedOnRenderUI);
}

void nSceneScriptEventDispatcher::OnPhysicStep(nScriptedObject* scene, bool before)
{
    nScriptValue a(before);
    SendCachedScene(scene, "OnPhysicStep", nSceneScriptUnit::CachedOnPhysicStep, &a);
}

void nSceneScriptEventDispatcher::OnUpdate(nScriptedObject* scene)
{
    nScriptUnitWalk walk(scene);
    while (nScriptUnit* u = walk.Next()) {
        nSceneScriptUnit* unit = static_cast<nSceneScriptUnit*>(u);
        // A delay of 1 or more holds OnUpdate back and is reduced by the frame time. For example,
        // a delay of 3 with frame time 1 drops to 2, 1 and then 0, so OnUpdate runs on the fourth
        // frame. With no machine the delay never drops.
        if (unit->GetUpdateDelay() >= 1) {
            nScriptVM* vm = unit->GetVM();
            unit->SetUpdateDelay(unit->GetUpdateDelay() - (vm ? vm->GetFrameTime() : 0));
        } else {
            // This walk has no HasCachedEvent check, so it runs over every unit on every frame.
            unit->CallCachedEvent(nSceneScriptUnit::CachedOnUpdate, "OnUpdate");
        }
    }
}

nScene2DScriptEventDispatcher* nScene2DScriptEventDispatcher::GetDefault()
{
    static nScene2DScriptEventDispatcher instance;
    return &instance;
}

void nScene2DScriptEventDispatcher::OnSetup(nScene2DScriptUnit* scene)
{
    // A 2D dispatcher gets the unit itself rather than an owner, and it sends by name; a null unit
    // is ignored.
    if (scene) Call(scene, "OnSetup", 0);
}
void nScene2DScriptEventDispatcher::OnReset(nScene2DScriptUnit* scene)
{
    if (scene) Call(scene, "OnReset", 0);
}
void nScene2DScriptEventDispatcher::OnDelete(nScene2DScriptUnit* scene)
{
    if (scene) Call(scene, "OnDelete", 0);
}

void nScene2DScriptEventDispatcher::OnUpdate(nScene2DScriptUnit* scene)
{
    if (!scene) return;
    // The cached method is used when Setup found one; otherwise the method is looked up by name on
    // each frame.
    if (scene->GetCachedUpdate()) scene->CallCachedUpdate();
    else Call(scene, "OnUpdate", 0);
}
