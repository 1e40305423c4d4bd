/*
 * Binds Squirrel script functions that drive a managed item's motions, timed command list, script
 * units and registry. Each binding wraps the VM in a ScriptStackHandler and converts the arguments
 * with Args, returning SQ_ERROR when they do not match. It then calls into nMItem, its animation
 * sources, its scene or the nItem registry, and pushes at most one result. The timing bindings
 * work on the first entry of the item's source list. Script-unit lookups all end in
 * ScriptReturnUnitInstance, which the Scene bindings share. The table at the end maps each
 * script-visible name to its binding, a parameter mask and a help line, and several names are
 * aliases of one binding.
 */
#include <typeinfo>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "scene/nAnimationSource.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptUnit.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nItemScriptArgs.h"

// Motions on an item's animation player, its command list, its script units and its
// registry. Every function takes the Item first (argument 1). The "Slot" functions read the
// slot and ignore it: an item has one set of playing sources.

// Script units, shared with the Scene family (nItemScriptAPI.h).

// Pushes the unit's instance itself; "Script unit is not open" when it has none (or one of
// another machine).
SQInteger ScriptReturnUnitInstance(ScriptStackHandler& s, nScriptUnit* unit)
{
    // A missing unit and a unit without an instance reach the same error, so callers that want a
    // separate message must check for the unit themselves, as ItemGetScriptInstance does.
    nScriptObject* instance = unit ? unit->GetInstance() : 0;
    // typeid compares exact dynamic types, so the static_cast below is reached only for an object
    // whose type is nSquirrelObject itself; a subclass of nSquirrelObject is refused here as well.
    if (!instance || typeid(*instance) != typeid(nSquirrelObject))
        return s.Error("Script unit is not open");
    nSquirrelObject* object = static_cast<nSquirrelObject*>(instance);
    // The handle means something only inside the VM that made it, so an instance with no VM, or
    // one owned by another VM, is reported as not open instead of being pushed onto the calling
    // VM's stack.
    if (!object->GetVM() || object->GetVM() != nSquirrelVM::FromHandle(s.GetVM()))
        return s.Error("Script unit is not open");
    // Returning 1 tells Squirrel that one value, the pushed instance, is the function's result.
    sq_pushobject(s.GetVM(), object->GetHandle());
    return 1;
}

// Walks the owner's units in list order and returns the first whose class name equals className,
// or null when none does; when two units share a class, the later one is never found here.
nScriptUnit* ScriptFindUnit(nScriptedObject& owner, const char* className)
{
    for (nList<nScriptUnit*>::Node* n = owner.GetScriptUnits().GetHead(); n; n = n->next)
        if (n->value->GetClassName() == className) return n->value;
    return 0;
}

namespace {

// The oldest source still playing, NULL when nothing plays.
nAnimationSource* FirstSource(nMItem* item)
{
    return item->GetSourceList().GetAt(0);
}

// Matches by pointer against the item's own motion list, so a motion of another item with the same
// name does not match; the search is linear in the number of motions.
bool OwnsMotion(nMItem* item, const nMotion* motion)
{
    for (nList<nMotion*>::Node* n = item->GetMotions().GetHead(); n; n = n->next)
        if (n->value == motion) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Motions

SQInteger ItemGetMotion(HSQUIRRELVM v)
{
    // Args converts argument 1 to the managed item and argument 2 to a string; on a mismatch it
    // has already raised the script error, so the binding only returns SQ_ERROR.
    ScriptStackHandler s(v);
    nMItem* item;
    const char* name;
    if (!s.Args(item, name)) return SQ_ERROR;
    // A name that FindMotion does not know gives a null Motion object, not an error, so scripts
    // test the result instead of catching.
    return s.ReturnObject(item->FindMotion(name), objectTypeMotion, false);
}

SQInteger ItemGetMotionFromIndex(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    SQInteger index;
    if (!s.Args(item, index)) return SQ_ERROR;
    nList<nMotion*>& motions = item->GetMotions();
    // The range test runs on the full SQInteger before the narrowing to int32_t, so a huge or
    // negative index gives null instead of a wrapped position; with 3 motions, indices 0 to 2 are
    // valid and 3 gives a null Motion.
    nMotion* motion = index >= 0 && index < motions.GetCount() ? motions.GetAt((int32_t)index) : 0;
    return s.ReturnObject(motion, objectTypeMotion, false);
}

// (item, slot, motion, fade time, weight, clock, clock scale): the motion replaces what plays,
// cross-fading over the fade time, and starts at the clock. A motion must be one of the
// item's own: a source keeps a plain pointer to its motion, and another item's motions die
// with that item.
SQInteger ItemSetMotion(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    int32_t slot;
    nMotion* motion;
    float fadeTime, weight, clock, clockScale;
    // slot is converted only so that the argument list is type-checked; nothing below reads it.
    if (!s.Args(item, slot, motion, fadeTime, weight, clock, clockScale)) return SQ_ERROR;
    // A refusal logs and returns normally, so a script that passes a foreign motion keeps running
    // with nothing changed.
    if (!OwnsMotion(item, motion)) {
        *g_log << "[!] Cannot play a motion of another item on item '" << item->GetName().GetCStr() << "'.\n";
        return s.Return();
    }
    // Clock and clock scale are applied only when PlayMotion hands back a source; when it returns
    // null, the call still succeeds with no further effect.
    nAnimationSource* source = item->PlayMotion(motion, 0, fadeTime, false, weight);
    if (source) {
        source->SetClock(clock);
        source->SetClockScale(clockScale);
    }
    return s.Return();
}

// (Item, slot, number): the number goes to the oldest playing source (Set); nothing when none plays.
template<void (nAnimationSource::*Set)(float)>
SQInteger SetFirstSource(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    float value;
    // ScriptSkip passes over the slot argument, so the number is argument 3.
    if (!s.Args(item, ScriptSkip, value)) return SQ_ERROR;
    // The call goes through a member pointer, so the one body serves both SetClock and
    // SetClockScale, picked by the template argument in the table below.
    if (nAnimationSource* source = FirstSource(item)) (source->*Set)(value);
    return s.Return();
}

SQInteger ItemMotionSlotGetTime(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nAnimationSource* source = FirstSource(item);
    // -1 marks that nothing plays, because a playing source can sit at clock 0.
    return s.Return(source ? source->GetClock() : -1.0f);
}

SQInteger ItemMotionSlotGetClockScale(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nAnimationSource* source = FirstSource(item);
    // With no source the result is 0.
    return s.Return(source ? source->GetClockScale() : 0.0f);
}

// Kept for old scripts: fixed results, no effect (their setters only check the item).
SQInteger ItemMotionSlotGet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    // Pushes a null Motion whatever the item plays; the item argument is still converted, so a
    // wrong type raises an error.
    return s.ReturnObject(0, objectTypeMotion, false);
}

// These are free functions with a leading nMItem* so that ScriptGet can bind them like getters;
// both ignore the item.
float NoClockScale(nMItem*) { return -1.0f; }
bool NeverPaused(nMItem*) { return false; }

SQInteger ItemReplicateItemMotion(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    nMItem* other;
    // Both arguments must convert to managed items, but other is not used afterwards.
    if (!s.Args(item, other)) return SQ_ERROR;
    return s.Return();
}

// ---------------------------------------------------------------------------------------------
// Command lists

// The text compiled by the item's scene; a list that does not compile is logged by the
// compiler and leaves the item without commands.
SQInteger ItemSetCommandList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* text;
    if (!s.Args(item, text)) return SQ_ERROR;
    // Compiling needs the scene, so an item without one is logged by name and the call returns
    // without a script error.
    nScene* scene = item->GetScene();
    if (!scene) {
        *g_log << "[!] Cannot compile a command list for item '" << item->GetName().GetCStr() << "' without a scene.\n";
        return s.Return();
    }
    // The list reaches the item through the scene; no result is checked here, and reporting a
    // failure is left to the compiler.
    scene->CompileCommandList(text, item);
    return s.Return();
}

// ---------------------------------------------------------------------------------------------
// Script units

// (item, path, class): the first unit (made when there is none) gets the script; then the
// item is set up and reset. The class is instantiated by ItemSetupScript.
SQInteger ItemSetScript(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* path;
    const char* className;
    if (!s.Args(item, path, className)) return SQ_ERROR;
    // Only the first unit is changed; any further units keep their script and class.
    nScriptUnit* unit = item->GetScriptUnits().GetAt(0);
    if (!unit) unit = item->CreateScriptUnit();
    // If no unit could be made, the call returns quietly without setting the item up.
    if (!unit) return s.Return();
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    // Setup runs before Reset, and both run after the path and class are stored, so the set-up
    // works from the new script.
    item->Setup();
    item->Reset();
    return s.Return();
}

SQInteger ItemHasScript(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* className;
    if (!s.Args(item, className)) return SQ_ERROR;
    // Pushes the result of a pointer test, using ScriptFindUnit's first match.
    return s.Return(ScriptFindUnit(*item, className) != 0);
}

SQInteger ItemGetScriptInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nScriptUnit* unit = item->GetScriptUnits().GetAt(0);
    // This check gives an item with no units its own message; ScriptReturnUnitInstance would
    // otherwise report "Script unit is not open".
    if (!unit) return s.Error("Item has no script unit");
    return ScriptReturnUnitInstance(s, unit);
}

SQInteger ItemGetScriptInstanceCount(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    // Counts units whether or not their instances exist, so ItemGetScriptInstanceFromIndex can
    // still fail for an index below this count.
    return s.Return(item->GetScriptUnits().GetCount());
}

SQInteger ItemGetScriptInstanceFromIndex(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    SQInteger index;
    if (!s.Args(item, index)) return SQ_ERROR;
    nList<nScriptUnit*>& units = item->GetScriptUnits();
    // An index outside 0 to count-1 becomes a null unit, which ScriptReturnUnitInstance turns into
    // "Script unit is not open"; with 2 units, index 2 fails that way.
    return ScriptReturnUnitInstance(s, index >= 0 && index < units.GetCount() ? units.GetAt((int32_t)index) : 0);
}

SQInteger ItemGetScriptInstanceFromClass(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* className;
    if (!s.Args(item, className)) return SQ_ERROR;
    nScriptUnit* unit = ScriptFindUnit(*item, className);
    // "Not found" and "not open" are separate errors here, unlike in the index lookup.
    if (!unit) return s.Error("Script unit not found");
    return ScriptReturnUnitInstance(s, unit);
}

// ---------------------------------------------------------------------------------------------
// Registry: NML tags on the item's node, reached by path ("Game:Score").

// (item, path, value): a bool, integer, float or string value; any other value logs a
// warning and stores an empty value. The tags of the path are made as needed.
SQInteger ItemRegistrySetKey(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* path;
    nVariant value;
    // Only the item and path go through Args, because argument 3 may have any type and is read by
    // hand below.
    if (!s.Args(item, path)) return SQ_ERROR;
    // The Squirrel type of argument 3 picks the variant kind: true stores a bool, 5 an integer,
    // 2.5 a float and "x" a string.
    switch (s.GetType(3)) {
        case OT_BOOL: {
            bool b;
            // Each getter can still fail, and the binding then returns SQ_ERROR without storing
            // anything.
            if (!s.GetBool(3, b)) return SQ_ERROR;
            value.SetBool(b);
            break;
        }
        case OT_INTEGER: {
            int32_t i;
            if (!s.GetInt(3, i)) return SQ_ERROR;
            value.SetInt(i);
            break;
        }
        case OT_FLOAT: {
            float f;
            if (!s.GetFloat(3, f)) return SQ_ERROR;
            value.SetFloat(f);
            break;
        }
        case OT_STRING: {
            const char* text;
            if (!s.GetString(3, text)) return SQ_ERROR;
            value.SetString(text);
            break;
        }
        // Any other type, such as a table, array, null or instance, leaves value as constructed
        // and goes on to be stored.
        default:
            *g_log << "[*] Incorrect binding argument count.\n";
            break;
    }
    // CreatePath makes the missing tags along the path and receives the value's address; nothing
    // is stored when the item has no node.
    if (nItem* node = item->GetItem()) node->GetRegistry().CreatePath(path, &value);
    return s.Return();
}

// The value at the path by its type; -1 when the tag is missing or holds no such value.
SQInteger ItemRegistryGetKey(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    const char* path;
    if (!s.Args(item, path)) return SQ_ERROR;
    nItem* node = item->GetItem();
    // Without a node the tag stays null, which ReturnTagValue reports as -1, the same as a missing
    // key.
    nMetaTag* tag = node ? FindMetaTagByPath(&node->GetRegistry().GetRoots(), path, false) : 0;
    return s.ReturnTagValue(tag);
}

}  // namespace

// Registration table of name, binding, parameter mask and help text, ended by an all-null entry.
// The masks use Squirrel's type-mask letters: for ItemSetMotion, ".xixnnnn" is the implicit this,
// the item instance, an integer slot, the motion instance and four numbers, matching its Args.
// Several names share one binding, so changing a binding changes every alias.
const ScriptFunctionDecl g_ItemMotionScriptFunctions[] = {
    {"ItemGetMotion", ItemGetMotion, ".xs", "(item: Item, name) -> Motion | The item's motion of that name (from its scene file's Motions), or a null Motion."},
    {"ItemGetMotionFromIndex", ItemGetMotionFromIndex, ".xi", "(item: Item, index) -> Motion | The item's motion at that place of its list (from 0), or a null Motion."},
    {"ItemSetMotion", ItemSetMotion, ".xixnnnn", "(item: Item, slot, motion: Motion, fadeTime, weight, clock, clockScale) | Plays one of the item's own motions in place of what it plays: the others fade out and this one fades in to `weight` over `fadeTime` seconds (at once for 0), starting at `clock` seconds and running at `clockScale` (1 normal). `slot` is not used: an item plays one set of motions. A motion of another item is refused with the line \"[!] Cannot play a motion of another item on item '<name>'.\"."},
    {"ItemMotionSlotSet", ItemSetMotion, ".xixnnnn", "(item: Item, slot, motion: Motion, fadeTime, weight, clock, clockScale) | Another name of ItemSetMotion."},
    {"ItemStopMotion", ScriptCall<&nMItem::Clear, nMItem>, ".x", "(item: Item) | Stops every motion the item plays."},
    {"ItemMotionSlotStop", ScriptCall<&nMItem::Clear, nMItem>, ".xi", "(item: Item, slot) | As ItemStopMotion; `slot` is not used."},
    {"ItemIsMotionPlaying", ScriptGet<&nMItem::IsPlaying, nMItem>, ".x", "(item: Item) -> bool | Whether the item plays a motion."},
    {"ItemMotionSlotIsPlaying", ScriptGet<&nMItem::IsPlaying, nMItem>, ".xi", "(item: Item, slot) -> bool | As ItemIsMotionPlaying; `slot` is not used."},
    {"ItemIsMotionDone", ScriptGet<&nMItem::IsDone, nMItem>, ".x", "(item: Item) -> bool | Whether the item's motions have all reached their end."},
    {"ItemMotionSlotIsDone", ScriptGet<&nMItem::IsDone, nMItem>, ".xi", "(item: Item, slot) -> bool | As ItemIsMotionDone; `slot` is not used."},
    {"ItemMotionSlotGetTime", ItemMotionSlotGetTime, ".xi", "(item: Item, slot) -> float | The time (seconds) reached by the motion the item has played longest; -1 when it plays none. `slot` is not used."},
    {"ItemMotionSlotSetTime", SetFirstSource<&nAnimationSource::SetClock>, ".xin", "(item: Item, slot, time) | Moves the motion the item has played longest to `time` seconds; nothing when it plays none."},
    {"ItemMotionSlotGetClockScale", ItemMotionSlotGetClockScale, ".xi", "(item: Item, slot) -> float | The speed of the motion the item has played longest; 0 when it plays none."},
    {"ItemMotionSlotSetClockScale", SetFirstSource<&nAnimationSource::SetClockScale>, ".xin", "(item: Item, slot, scale) | The speed of the motion the item has played longest (1 normal, 0 paused, negative backwards); nothing when it plays none."},
    {"ItemMotionSlotGet", ItemMotionSlotGet, ".xi", "(item: Item, slot) -> Motion | A null Motion; kept for old scripts."},
    {"ItemMotionGetClockScale", ScriptGet<NoClockScale>, ".x", "(item: Item) -> float | -1; kept for old scripts (see ItemMotionSlotGetClockScale)."},
    {"ItemMotionSetClockScale", ScriptCheckOnly<nMItem>, ".xn", "(item: Item, scale) | Does nothing; kept for old scripts (see ItemMotionSlotSetClockScale)."},
    {"ItemMotionGetPaused", ScriptGet<NeverPaused>, ".x", "(item: Item) -> bool | False; kept for old scripts."},
    {"ItemMotionSetPaused", ScriptCheckOnly<nMItem>, ".xb", "(item: Item, paused) | Does nothing; kept for old scripts (pause with ItemMotionSlotSetClockScale 0)."},
    {"ItemMotionSetPropagation", ScriptCheckOnly<nMItem>, ".xbb", "(item: Item, a, b) | Does nothing; kept for old scripts."},
    {"ItemReplicateItemMotion", ItemReplicateItemMotion, ".xx", "(item: Item, source: Item) | Checks its arguments and does nothing; kept for old scripts."},
    {"ItemSetCommandList", ItemSetCommandList, ".xs", "(item: Item, text) | Gives the item a timed command list, the text compiled by its scene (the commands are in docs/making-a-game.md), replacing the one it had; angles in degrees. A text that does not compile is logged and leaves the item without commands."},
    {"ItemResetCommandList", ScriptCall<&nMItem::ResetCommandList, nMItem>, ".x", "(item: Item) | Removes the item's command list."},
    {"ItemIsCommandListDone", ScriptGet<&nMItem::IsCommandListDone, nMItem>, ".x", "(item: Item) -> bool | True when the item has no command left to run (a looping list never ends)."},
    {"ItemSetScript", ItemSetScript, ".xss", "(item: Item, path, className) | Gives the item's first script unit (made when it has none) the script file and class, then sets the item up and resets it. The class is made by ItemSetupScript."},
    {"ItemSetupScript", ScriptCall<&nMItem::SetupScript>, ".x", "(item: Item) | Makes the instance of every script unit of the item that has none and sends it OnSetup."},
    {"ItemHasScript", ItemHasScript, ".xs", "(item: Item, className) -> bool | Whether a script unit of the item has that class (case counts)."},
    {"ItemGetScriptInstance", ItemGetScriptInstance, ".x", "(item: Item) -> instance | The instance of the item's first script unit, to read its members or call its methods. Errors: \"Item has no script unit\", \"Script unit is not open\" when it is not made yet."},
    {"ItemGetScriptInstanceCount", ItemGetScriptInstanceCount, ".x", "(item: Item) -> integer | How many script units the item has."},
    {"ItemGetScriptInstanceFromIndex", ItemGetScriptInstanceFromIndex, ".xi", "(item: Item, index) -> instance | The instance of the item's script unit at that place (from 0). Errors: \"Script unit is not open\" when that unit has no instance or there is no such place."},
    {"ItemGetScriptInstanceFromClass", ItemGetScriptInstanceFromClass, ".xs", "(item: Item, className) -> instance | The instance of the item's first script unit of that class. Errors: \"Script unit not found\", \"Script unit is not open\"."},
    {"ItemGetScriptLogicFrequency", ScriptGet<&nMItem::GetLogicRate>, ".x", "(item: Item) -> float | How many times a second the item's OnLogicUpdate runs."},
    {"ItemSetScriptLogicFrequency", ScriptSet<&nMItem::SetLogicRate>, ".xn", "(item: Item, rate) | How many times a second the item's OnLogicUpdate runs (at least 0.1 is used)."},  // stored as given; the evaluation uses at least 0.1 calls per second
    {"ItemRegistrySetKey", ItemRegistrySetKey, ".xs.", "(item: Item, key, value: any) | Stores a value (bool, integer, float or string) in the item's registry under a key: tag names joined by ':' (\"Game:Score\"), made as needed. The registry is saved with the item, inside its \"Item\" record. Another type of value logs \"[*] Incorrect binding argument count.\" and stores an empty value."},
    {"ItemRegistryGetKey", ItemRegistryGetKey, ".xs", "(item: Item, key) -> any | The value stored under the key in the item's registry, by its type; -1 when there is none."},
    {0, 0, 0}};

// No constants belong to this family, so the table holds only its terminator.
const ScriptConstantDecl g_ItemMotionScriptConstants[] = {
    {0, 0, 0}};
