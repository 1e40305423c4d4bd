// The Group functions (a named set of a scene's items addressed as a unit), the Instance
// function (the items of an instance's template copy) and the Trigger functions (the items
// inside a trigger).

#include "core/nList.h"
#include "core/nMatrix.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nMItem.h"
#include "scene/nTrigger.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptArgs.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nSceneScriptArgs.h"

namespace {

// Groups.

// A group taken out of its scene is freed once no script object refers to it any more: the
// scene hears of every released one.
void GroupScriptReleased(void* native) { static_cast<nGroup*>(native)->ScriptReleased(); }

// Builds a new array on every call and returns it as the single result, so an empty group gives an
// empty array rather than null.
SQInteger GroupGetItemList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nGroup* group;
    // When the first argument does not read as a group, the call fails with SQ_ERROR before
    // anything is pushed.
    if (!s.Args(group)) return SQ_ERROR;
    s.NewArray();
    // Walks the list from head to tail, so the array keeps the group's list order; each item is
    // pushed by ScriptReturnItem and then appended to the array.
    for (nListNode<nMItem*>* n = group->GetItems().GetHead(); n; n = n->next) s.Append(ScriptReturnItem(s, n->value));
    // Returning 1 tells the VM that the value on top of the stack, the array, is the call's
    // result.
    return 1;
}

SQInteger GroupGetRootItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nGroup* group;
    if (!s.Args(group)) return SQ_ERROR;
    // ScriptReturnItem pushes the value and its count is passed straight back, so a group without
    // a root yields whatever it gives for a null item (a null Item, per the table below).
    return ScriptReturnItem(s, group->GetRootItem());
}

SQInteger GroupFindItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nGroup* group;
    const char* name;
    // Both the group and the name must read; a name no member has gives the same null result as a
    // missing root.
    if (!s.Args(group, name)) return SQ_ERROR;
    return ScriptReturnItem(s, group->FindItem(name));
}

SQInteger GroupItemIsMember(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nGroup* group;
    nMItem* item;
    if (!s.Args(group, item)) return SQ_ERROR;
    return s.Return(group->ContainsItem(item));
}

// Adapts the bool-taking Reset to the one-argument form ScriptCall binds; the false argument is
// what the GroupReset entry documents as resetting without OnReset events.
void Reset(nGroup* group) { group->Reset(false); }

// Instances: the members of the template group, none before the template is loaded.

SQInteger InstanceGetItemList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInstance* instance;
    if (!s.Args(instance)) return SQ_ERROR;
    s.NewArray();
    // GetGroup is null until the template copy exists; the empty array is then still returned,
    // never an error.
    if (nGroup* group = instance->GetGroup())
        for (nListNode<nMItem*>* n = group->GetItems().GetHead(); n; n = n->next) s.Append(ScriptReturnItem(s, n->value));
    return 1;
}

// Triggers: a record stands exactly while its item is inside.

SQInteger TriggerGetItemList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nTrigger* trigger;
    if (!s.Args(trigger)) return SQ_ERROR;
    s.NewArray();
    // Each record holds the item it stands for, so the array follows the record list and changes
    // as items come and go between calls.
    for (nListNode<nTriggerItem*>* n = trigger->GetRecords().GetHead(); n; n = n->next)
        s.Append(ScriptReturnItem(s, n->value->item));
    return 1;
}

SQInteger TriggerTestItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nTrigger* trigger;
    nMItem* item;
    if (!s.Args(trigger, item)) return SQ_ERROR;
    bool inside = false;
    // The loop stops at the first matching record because inside is part of its condition; with no
    // records it stays false.
    for (nListNode<nTriggerItem*>* n = trigger->GetRecords().GetHead(); n && !inside; n = n->next)
        inside = n->value->item == item;
    return s.Return(inside);
}

}  // namespace

// Each entry gives the script name, the native function, the Squirrel type mask checked before the
// call ('.' for the receiver, then x instance, s string, b bool, n number) and the help text; the
// all-zero entry ends the table.
const ScriptFunctionDecl g_GroupScriptFunctions[] = {
    {"GroupGetItemList", GroupGetItemList, ".x", "(group: SceneGroup) -> array of Item | The group's items."},
    {"GroupGetRootItem", GroupGetRootItem, ".x", "(group: SceneGroup) -> Item | The item the group's items hang under, or a null Item."},
    {"GroupSetRootItem", ScriptSet<&nGroup::SetRootItem>, ".xx", "(group: SceneGroup, root: Item?) | Hangs every item of the group that has no parent under `root` (those under the old root are unhung first)."},
    {"GroupFindItem", GroupFindItem, ".xs", "(group: SceneGroup, name) -> Item | The group's item of that name, or a null Item."},
    {"GroupItemIsMember", GroupItemIsMember, ".xx", "(group: SceneGroup, item: Item) -> bool | Whether the item is in the group."},
    {"GroupActivate", ScriptSet<&nGroup::SetActive>, ".xb", "(group: SceneGroup, active) | Activates or deactivates every item of the group (as ItemActivate)."},
    {"GroupSetInvisible", ScriptSet<&nGroup::SetInvisible>, ".xb", "(group: SceneGroup, invisible) | Hides or shows every item of the group."},
    {"GroupOffsetMatrix", ScriptSet<&nGroup::OffsetMatrix>, ".xx", "(group: SceneGroup, matrix: Matrix4) | Moves the group: the world matrix of every item of the group without a parent is multiplied by the matrix."},
    {"GroupSetup", ScriptCall<&nGroup::Setup>, ".x", "(group: SceneGroup) | Sets up every item of the group (their bodies are built): after SceneFromFileStoreGroup. An instance of the group first copies its template, as SceneSetup has it do, and the items of the copy are set up with it; an instance of the file the group was read from, or of the running level's file, is refused with a line."},
    {"GroupSetupScript", ScriptCall<&nGroup::SetupScript>, ".x", "(group: SceneGroup) | Makes the script instances of every item of the group, and of the items its instances copied, and sends them OnSetup (an item's script set up before is not set up again)."},
    {"GroupReset", ScriptCall<Reset>, ".x", "(group: SceneGroup) | Resets every item of the group (without OnReset events)."},
    {"GroupSetMotion", ScriptSetMotion<nGroup, false>, ".xsn", "(group: SceneGroup, name, fadeTime) -> AnimationSource | Every item of the group that has a motion of that name plays it in place of its others, cross-fading over `fadeTime` seconds; the result controls all the motions started."},  // every member
    {0, 0, 0}};

const ScriptFunctionDecl g_InstanceScriptFunctions[] = {
    {"InstanceGetItemList", InstanceGetItemList, ".x", "(instance: Instance) -> array of Item | The items the instance copied from its template (empty before it is set up). It takes an Instance object: ItemCastToInstance first."},
    {0, 0, 0}};

// Both entries read the trigger's stored records, so they report what the trigger last recorded
// rather than testing positions themselves.
const ScriptFunctionDecl g_TriggerScriptFunctions[] = {
    {"TriggerGetItemList", TriggerGetItemList, ".x", "(trigger: Trigger) -> array of Item | The items inside the trigger zone now. Only items with the flag TriggerDetected (16, ItemSetFlags or the scene file) and active are tested, by their position."},
    {"TriggerTestItem", TriggerTestItem, ".xx", "(trigger: Trigger, item: Item) -> bool | Whether the item is inside the trigger zone now (it must have the flag TriggerDetected)."},
    {0, 0, 0}};

void RegisterGroupScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterSourceListLifetime();
    // The group lifetime is set before the functions are registered, so GroupScriptReleased is in
    // place before any script can obtain a group object; its other two slots are left empty.
    ScriptSetObjectTypeLifetime(objectTypeGroup, nObjectTypeLifetime{0, GroupScriptReleased, 0});
    ScriptRegisterFunctions(v, g_GroupScriptFunctions);
}

void RegisterInstanceScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_InstanceScriptFunctions);
}

void RegisterTriggerScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_TriggerScriptFunctions);
}
