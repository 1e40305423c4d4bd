// The Item functions of identity, state, casts, hierarchy, transform, matrices and bounds.
// Every function reads its first argument as an Item of a live managed item and works on it
// or on its transform node.

#include <cstdint>
#include <functional>

#include "core/nBounds.h"
#include "core/nLog.h"
#include "core/nMatrix.h"
#include "core/nVector.h"
#include "resources/nGeometry.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nItemScriptArgs.h"

namespace {

// Shared tail of every bounds getter: the push result decides whether the call reports one
// returned value or none. It never gives SQ_ERROR, so a failed push does not stop the script.
SQInteger ReturnMinMax(ScriptStackHandler& s, const nMinMax& box)
{
    // Without a MinMax class the binding error is dumped and the script gets null.
    return ScriptPushMinMax(s.GetVM(), box) ? 1 : 0;
}

// Start corner of every box here: a point at the origin with w = 1. A box that nothing writes into
// reads (0, 0, 0) to (0, 0, 0), and positions copied into it stay points.
const nVector kOrigin(0.0f, 0.0f, 0.0f, 1.0f);

// Shared shapes of the node: the position of one of its matrices, one bit of its flag word.

// (Item) -> the translation of the node's matrix Get, w = 1.
template<auto Get>
SQInteger NodeMatrixPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    // Column 3 of a 4x4 transform holds its translation. Get is a member-function pointer, so
    // std::invoke calls it on the node, and one template serves the pivot, world and previous
    // world matrices.
    return s.Return(std::invoke(Get, node).GetColumn(3, true));
}

template<uint32_t Bit>
SQInteger NodeHasFlag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    // True when any bit of Bit is set; here it is instantiated for the invisible and has-target
    // flags.
    return s.Return((node->GetFlags() & Bit) != 0);
}

// The bit changes at once; a bit that changes how the world matrix is made has it rebuilt.
template<uint32_t Bit>
SQInteger SetNodeFlag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    bool on;
    if (!s.Args(node, on)) return SQ_ERROR;
    node->SetFlag(Bit, on);
    // Bit is a template constant, so the test is decided per instantiation. The invisibility
    // setter only flips the bit, while the link-position-only setter also marks the world matrix
    // stale, so the next read rebuilds it under the new bit.
    if (Bit != ItemFlagInvisible) node->MarkWorldDirty();
    return s.Return();
}

// Identity and casts.

// Any item-kind object back to an Item; other kinds give a null Item.
SQInteger ItemDerivedCastToItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    void* native;
    int32_t type = objectTypeUndefined;
    // Argument 1 may be null or any native kind. The kind is read separately and stays
    // objectTypeUndefined when it cannot be read, which falls to the default case below.
    if (!s.GetObjectOrNull(1, objectTypeUndefined, &native)) return SQ_ERROR;
    ScriptGetNativeObjectType(v, 2, &type);
    // Only these six kinds pass through as the same pointer viewed as a managed item. An Instance,
    // any other kind, or an unread kind becomes 0, and so a null Item instead of an error.
    switch (type) {
        case objectTypeItem:
        case objectTypeCamera:
        case objectTypeObject:
        case objectTypeLight:
        case objectTypeEmitter:
        case objectTypeTrigger:
            break;
        default:
            native = 0;
    }
    return ScriptReturnItem(s, static_cast<nMItem*>(native));
}

template<int32_t Kind, int32_t Type>
SQInteger CastItem(HSQUIRRELVM v, const char* refusal)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    // The managed kind must equal Kind exactly. A mismatch raises the refusal text as a script
    // error rather than returning null, so the script's call fails. On a match the same native
    // pointer is returned under the script type Type.
    if (item->GetKind() != Kind) return s.Error(refusal);
    return s.ReturnObject(static_cast<void*>(item), Type, false);
}

// The four casts share CastItem; each pairs a managed kind with its script type and its own error
// text.
SQInteger ItemCastToTrigger(HSQUIRRELVM v) { return CastItem<ManagedItemTrigger, objectTypeTrigger>(v, "Cannot cast item to trigger"); }
SQInteger ItemCastToLight(HSQUIRRELVM v) { return CastItem<ManagedItemLight, objectTypeLight>(v, "Cannot cast item to light"); }
SQInteger ItemCastToInstance(HSQUIRRELVM v) { return CastItem<ManagedItemInstance, objectTypeInstance>(v, "Cannot cast item to instance"); }
SQInteger ItemCastToEmitter(HSQUIRRELVM v) { return CastItem<ManagedItemEmitter, objectTypeEmitter>(v, "Cannot cast item to emitter"); }

SQInteger ItemCompare(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* a;
    nMItem* b;
    if (!s.Args(a, b)) return SQ_ERROR;
    // Compares the native items, not the script objects: two Item objects wrapping one item are
    // equal.
    return s.Return(a == b);
}

SQInteger ItemGetName(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    return s.Return(item->GetName().GetCStr());
}

SQInteger ItemGetScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    return s.ReturnObject(static_cast<void*>(item->GetScene()), objectTypeScene, false);
}

SQInteger ItemGetEngine(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    return s.ReturnObject(static_cast<void*>(node->GetEngine()), objectTypeEngine, false);
}

SQInteger ItemGetGeometry(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nObject* object = nMObject::FromItem(item);
    // FromItem gives null for any kind that is not an object. That becomes a script error rather
    // than a null Geometry, unlike an object that merely has no geometry.
    if (!object) return s.Error("Item is not an object, cannot get geometry");
    return s.ReturnObject(static_cast<void*>(object->GetGeometry().Get()), objectTypeGeometry, false);
}

SQInteger ItemPrint(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    // The whole pointer: the log has no 64-bit integer, so it is written through a text.
    nString address = nString::Format("%lld", (long long)(intptr_t) static_cast<void*>(item));
    *g_log << "Item at address @" << address.GetCStr() << ".\n";
    return s.Return();
}

// State.

template<bool Recursive>
SQInteger ItemActivate(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    bool active;
    if (!s.Args(item, active)) return SQ_ERROR;
    // Recursive is fixed by the template: ItemActivate passes false and ItemActivateHierarchy
    // passes true, and SetActive decides how far the change reaches.
    item->SetActive(active, Recursive);
    return s.Return();
}

// The item and every item of its scene below it; items of other scenes are not touched.
SQInteger ItemHierarchySetInvisible(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    nItem* node;
    bool invisible;
    if (!s.Args(ScriptItemAndNode(item, node), invisible)) return SQ_ERROR;
    // The item's own node is set here. An item with no scene gets only this change, because the
    // scan below needs the scene's item list.
    node->SetFlag(ItemFlagInvisible, invisible);
    if (nScene* scene = item->GetScene()) {
        // Every item of the scene is tested against the node, so the cost grows with the scene's
        // item count rather than with the size of the subtree. Items whose node is null are
        // skipped.
        for (nList<nMItem*>::Node* n = scene->GetAllItems().GetHead(); n; n = n->next) {
            nItem* other = n->value->GetItem();
            if (other && other->IsDescendantOf(node)) other->SetFlag(ItemFlagInvisible, invisible);
        }
    }
    return s.Return();
}

SQInteger ItemSetFlags(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    SQInteger bits;
    bool on;
    if (!s.Args(item, bits, on)) return SQ_ERROR;
    // The script integer is cut to 32 bits. Example: flags 0b0101 with bits 0b0100 and on false
    // gives 0b0001; with bits 0b0010 and on true it gives 0b0111.
    uint32_t mask = (uint32_t)bits;
    item->SetFlags(on ? item->GetFlags() | mask : item->GetFlags() & ~mask);
    return s.Return();
}

SQInteger ItemSetOpacity(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    float alpha;
    if (!s.Args(node, alpha)) return SQ_ERROR;
    // Example: 1.5 becomes 1, -0.2 becomes 0, and 0.4 stays 0.4. Each comparison is false for NaN,
    // which is why it falls to the last branch.
    node->SetOpacity(alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f);  // NaN gives 0
    return s.Return();
}

// Hierarchy and target.

SQInteger ItemGetParent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    nItem* parent = node->GetParent();
    // A root node has no parent, which gives 0 and so a null Item.
    return ScriptReturnItem(s, parent ? parent->GetManagedItem() : 0);
}

// A null Item as the parent unlinks; the node refuses itself and repairs a loop.
SQInteger ItemSetParent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    nItem* node;
    nMItem* parent;
    if (!s.Args(ScriptItemAndNode(item, node), ScriptOrNull(parent))) return SQ_ERROR;
    // Goes through the managed item's notifying setter rather than the node, passing the parent's
    // node, or 0 when the parent Item is null.
    item->SetParentNotified(parent ? parent->GetItem() : 0);
    return s.Return();
}

SQInteger ItemGetChildList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    // The new array stays on the stack top. Each child is pushed by ScriptReturnItem and appended
    // to it, a null child entry becomes a null Item, and returning 1 hands the array back.
    s.NewArray();
    for (nList<nItem*>::Node* n = node->GetChildren().GetHead(); n; n = n->next)
        s.Append(ScriptReturnItem(s, n->value ? n->value->GetManagedItem() : 0));
    return 1;
}

SQInteger ItemSetTarget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nVector point;
    if (!s.Args(node, point)) return SQ_ERROR;
    // A non-null pointer sets the target point, and 0 clears it, as ItemSetNoTarget does.
    node->SetTarget(&point);
    return s.Return();
}

SQInteger ItemSetNoTarget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    node->SetTarget(0);
    return s.Return();
}

// Transform components.

// An order outside the seven would draw the item unrotated and be dropped from saved
// scenes: it is refused and the item keeps its order.
SQInteger ItemSetRotationOrder(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    nItem* node;
    SQInteger order;
    if (!s.Args(ScriptItemAndNode(item, node), order)) return SQ_ERROR;
    // The bounds are the first and last RotationOrder constants. Example: order 9 is logged and
    // ignored, but the call still returns normally, so the script runs on.
    if (order < RotationOrderZYX || order > RotationOrderXY) {
        *g_log << "[!] Rotation order " << nString::Format("%lld", (long long)order).GetCStr()
               << " of item '" << item->GetName().GetCStr() << "' is not one of 0 to 6; order kept.\n";
        return s.Return();
    }
    node->SetRotationOrder((int32_t)order);
    return s.Return();
}

SQInteger ItemSetPivot(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nVector offset;
    if (!s.Args(node, offset)) return SQ_ERROR;
    // The offset is stored as a translation matrix. ItemGetPivot reads its column 3 back, so
    // setting (1, 2, 3) later reads (1, 2, 3, 1).
    node->SetPivot(nMatrix4::Translation(offset));
    return s.Return();
}

// Matrices.

// The world matrix's upper 3x3, scale included.
SQInteger ItemGetRotationMatrix(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    return s.Return(nMatrix3::FromMatrix4(node->GetWorldMatrix()));
}

// Local matrix and components re-derived from the current world matrix.
SQInteger ItemSnapshotTransformation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    // Copied by value, so the matrix handed to SetWorldMatrix is separate from the node's own
    // storage while the node is rewritten.
    nMatrix4 world = node->GetWorldMatrix();
    node->SetWorldMatrix(world, false, false);
    return s.Return();
}

SQInteger ItemSnapshotMatrix(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nMatrix4 m;
    if (!s.Args(node, m)) return SQ_ERROR;
    // Same call as ItemSnapshotTransformation, with the script's matrix in place of the current
    // world matrix.
    node->SetWorldMatrix(m, false, false);
    return s.Return();
}

// Bounds.

SQInteger ItemGetMinMax(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    nMinMax box(kOrigin, kOrigin);
    // GetWorldMinMax fills the box passed in; the origin box is what remains if nothing is
    // written.
    node->GetWorldMinMax(box);
    return ReturnMinMax(s, box);
}

SQInteger ItemComputeMinMax(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!s.Args(node)) return SQ_ERROR;
    nMinMax box(kOrigin, kOrigin);
    // The box is computed and then dropped: the call only makes the node compute its bounds, and
    // returns nothing.
    node->GetWorldMinMax(box);
    return s.Return();
}

// An object's geometry bounds as stored; the zero box for anything else.
SQInteger ItemGetLocalMinMax(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nMinMax box(kOrigin, kOrigin);
    nObject* object = nMObject::FromItem(item);
    // Needs both an object and a valid geometry handle. The stored bounds are copied unchanged, so
    // they stay in the geometry's own space.
    if (object && object->GetGeometry().IsValid()) box = object->GetGeometry()->bounds;
    return ReturnMinMax(s, box);
}

// An object's geometry under its world matrix, the world position of an object without
// one, the zero box for other kinds.
SQInteger ItemGetWorldMinMax(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    nMinMax box(kOrigin, kOrigin);
    if (nObject* object = nMObject::FromItem(item)) {
        const nMatrix4& world = object->GetWorldMatrix();
        if (object->GetGeometry().IsValid()) {
            // ComputeBounds is given the world matrix, so the box covers the transformed geometry
            // in world space.
            object->GetGeometry()->ComputeBounds(box, &world);
        } else {
            // Example: an object at world (2, 3, 4) without geometry gives min = max = (2, 3, 4,
            // 1).
            nVector position = world.GetColumn(3, true);
            box = nMinMax(position, position);
        }
    }
    return ReturnMinMax(s, box);
}

}  // namespace

// Each entry holds the script name, the handler, the Squirrel parameter mask and the help text. In
// the mask, '.' accepts anything for the call's this, x is an instance, b a bool, n a number, i an
// integer and s a string. Alias names share one handler, ScriptCheckOnly entries only check their
// arguments, and the all-zero entry ends the table.
const ScriptFunctionDecl g_ItemTransformScriptFunctions[] = {
    // Identity, state and casts.
    {"ItemDerivedCastToItem", ItemDerivedCastToItem, ".x", "(item: object) -> Item | The same item as an Item object, from a Camera, Object, Light, Emitter or Trigger object; a null Item for another kind (an Instance included)."},
    {"ItemCastToTrigger", ItemCastToTrigger, ".x", "(item: Item) -> Trigger | The same item as a Trigger object, for the Trigger functions. Errors: \"Cannot cast item to trigger\" when it is not a trigger."},
    {"ItemCastToLight", ItemCastToLight, ".x", "(item: Item) -> Light | The same item as a Light object, for the Light functions. Errors: \"Cannot cast item to light\" when it is not a light."},
    {"ItemCastToInstance", ItemCastToInstance, ".x", "(item: Item) -> Instance | The same item as an Instance object. Errors: \"Cannot cast item to instance\" when it is not an instance."},
    {"ItemCastToEmitter", ItemCastToEmitter, ".x", "(item: Item) -> Emitter | The same item as an Emitter object, for the Emitter functions. Errors: \"Cannot cast item to emitter\" when it is not an emitter."},
    {"ItemGetType", ScriptGet<&nMItem::GetKind>, ".x", "(item: Item) -> integer | The item's kind: an ItemType constant (7 for a terrain)."},
    {"ItemCompare", ItemCompare, ".xx", "(a: Item, b: Item) -> bool | True when both objects are the same item."},
    {"ItemGetName", ItemGetName, ".x", "(item: Item) -> string | The item's name."},
    {"ItemSetName", ScriptSet<&nMItem::SetName>, ".xs", "(item: Item, name) | Renames the item."},
    {"ItemGetScene", ItemGetScene, ".x", "(item: Item) -> Scene | The scene the item belongs to."},
    {"ItemGetEngine", ItemGetEngine, ".x", "(item: Item) -> Engine | The engine."},
    {"ItemGetGeometry", ItemGetGeometry, ".x", "(item: Item) -> Geometry | The geometry an object draws (a null Geometry when it has none). Errors: \"Item is not an object, cannot get geometry\" for another kind."},
    {"ItemPrint", ItemPrint, ".x", "(item: Item) | Logs \"Item at address @<number>.\", the item's address in memory."},
    {"ItemActivate", ItemActivate<false>, ".xb", "(item: Item, active) | Activates or deactivates the item alone (its children keep their state); OnActivate runs when the state changes. An inactive item is not updated, simulated or drawn, from the scene's next evaluation on."},
    {"ItemActivateHierarchy", ItemActivate<true>, ".xb", "(item: Item, active) | As ItemActivate, for the item and every item below it."},
    {"ItemIsActive", ScriptGet<&nMItem::IsActive>, ".x", "(item: Item) -> bool | Whether the item is active (the new state at once after ItemActivate)."},
    {"ItemIsInvisible", NodeHasFlag<ItemFlagInvisible>, ".x", "(item: Item) -> bool | Whether the item is hidden."},
    {"ItemSetInvisible", SetNodeFlag<ItemFlagInvisible>, ".xb", "(item: Item, invisible) | Hides or shows the item alone (not its children); a hidden item still moves, collides and runs its scripts."},
    {"ItemHierarchySetInvisible", ItemHierarchySetInvisible, ".xb", "(item: Item, invisible) | Hides or shows the item and every item of its scene below it."},
    {"ItemSetup", ScriptCall<&nMItem::Setup>, ".x", "(item: Item) | Sets the item up again: builds its body from its collision shapes, then OnSetupDone."},
    {"ItemReset", ScriptCall<&nMItem::Reset>, ".x", "(item: Item) | Resets the item: its body takes the item's place again and its fixed-rate logic restarts."},
    {"ItemRecordLocation", ScriptCall<&nMItem::RecordLocation>, ".x", "(item: Item) | Records where the item is now as the place a scene reset puts it back."},
    {"ItemSetPriority", ScriptSet<&nMItem::SetPriority>, ".xn", "(item: Item, priority) | The item's priority: a light of greater priority is kept first when a surface has more lights than are drawn."},
    {"ItemGetFlags", ScriptGet<&nMItem::GetFlags>, ".x", "(item: Item) -> integer | The item's ItemFlag bits."},
    {"ItemSetFlags", ItemSetFlags, ".xib", "(item: Item, flags, on) | Sets (`on` true) or clears the ItemFlag bits given."},
    {"ItemGetOpacity", ScriptGet<&nItem::GetOpacity>, ".x", "(item: Item) -> float | The item's opacity, 0 to 1."},
    {"ItemGetAlpha", ScriptGet<&nItem::GetOpacity>, ".x", "(item: Item) -> float | Another name of ItemGetOpacity."},
    {"ItemSetOpacity", ItemSetOpacity, ".xn", "(item: Item, opacity) | The item's opacity, held to 0 to 1."},
    {"ItemSetAlpha", ItemSetOpacity, ".xn", "(item: Item, opacity) | Another name of ItemSetOpacity."},
    // Hierarchy and target.
    {"ItemGetParent", ItemGetParent, ".x", "(item: Item) -> Item | The item's parent, or a null Item for an item at the root."},
    {"ItemSetParent", ItemSetParent, ".xx", "(item: Item, parent: Item?) | Hangs the item under `parent` (a null Item unlinks it); it keeps its local transform, now in the parent's space. An item cannot be its own parent (\"[!] Cannot parent item to itself.\"), and a loop is broken with a line."},
    {"ItemSetLink", ItemSetParent, ".xx", "(item: Item, parent: Item?) | Another name of ItemSetParent."},
    {"ItemGetChildList", ItemGetChildList, ".x", "(item: Item) -> array of Item | The item's children, in order."},
    {"ItemSetLinkInheritsPositionOnly", SetNodeFlag<ItemFlagLinkOnlyPosition>, ".xb", "(item: Item, on) | With `on`, the item follows only its parent's position, not its rotation and scale."},
    {"ItemSetTarget", ItemSetTarget, ".xx", "(item: Item, point: Vector) | Makes the item look at a point of the world (its z axis turned towards it) until ItemSetNoTarget."},
    {"ItemSetNoTarget", ItemSetNoTarget, ".x", "(item: Item) | The item stops looking at its target and takes its own rotation again."},
    {"ItemGetTarget", ScriptGet<&nItem::GetTarget>, ".x", "(item: Item) -> Vector | The point the item looks at (the last one given, also when it no longer looks at it)."},
    {"ItemHasTarget", NodeHasFlag<ItemFlagHasTarget>, ".x", "(item: Item) -> bool | Whether the item looks at a target."},
    // Transform components.
    {"ItemGetPosition", ScriptGet<&nItem::GetPosition>, ".x", "(item: Item) -> Vector | The item's position in its parent's space."},
    {"ItemSetPosition", ScriptSet<&nItem::SetPosition>, ".xx", "(item: Item, position: Vector) | Moves the item, in its parent's space. An item with a dynamic body goes back where its body is at the next evaluation: move the body with ItemSetPhysicPosition or ItemPhysicResetTransformation."},
    {"ItemGetScale", ScriptGet<&nItem::GetScale>, ".x", "(item: Item) -> Vector | The item's scale along its x, y and z axes."},
    {"ItemSetScale", ScriptSet<&nItem::SetScale>, ".xx", "(item: Item, scale: Vector) | The item's scale along its x, y and z axes."},
    {"ItemGetRotation", ScriptGet<&nItem::GetRotation>, ".x", "(item: Item) -> Vector | The item's Euler angles (radians) in its parent's space."},
    {"ItemSetRotation", ScriptSet<&nItem::SetRotation>, ".xx", "(item: Item, angles: Vector) | Turns the item to Euler angles (radians, in its rotation order)."},
    {"ItemSetRotationQuaternion", ScriptSet<&nItem::SetRotation>, ".xx", "(item: Item, angles: Vector) | Another name of ItemSetRotation: it takes Euler angles too."},
    {"ItemGetRotationOrder", ScriptGet<&nItem::GetRotationOrder>, ".x", "(item: Item) -> integer | The order the item's Euler angles are applied in: a RotationOrder constant."},
    {"ItemSetRotationOrder", ItemSetRotationOrder, ".xi", "(item: Item, order) | The order the item's Euler angles are applied in (RotationOrderZYX to RotationOrderXY); another value is refused with a line."},
    {"ItemGetPivot", NodeMatrixPosition<&nItem::GetPivot>, ".x", "(item: Item) -> Vector | The item's pivot, the point of its own space it turns and scales about."},
    {"ItemSetPivot", ItemSetPivot, ".xx", "(item: Item, pivot: Vector) | The point of the item's own space it turns and scales about."},
    {"ItemGetWorldPosition", NodeMatrixPosition<&nItem::GetWorldMatrix>, ".x", "(item: Item) -> Vector | The item's position in the world."},
    {"ItemGetPreviousWorldPosition", NodeMatrixPosition<&nItem::GetPreviousWorldMatrix>, ".x", "(item: Item) -> Vector | Where the item was in the world when the scene's last evaluation began."},
    {"ItemSetOrientationMethod", ScriptCheckOnly<nMItem>, ".xi", "(item: Item, method) | Does nothing; kept for old scripts."},
    // Matrices and bounds.
    {"ItemGetMatrix", ScriptGet<&nItem::GetWorldMatrix>, ".x", "(item: Item) -> Matrix4 | The item's world matrix."},
    {"ItemGetInverseMatrix", ScriptGet<&nItem::GetInverseWorldMatrix>, ".x", "(item: Item) -> Matrix4 | The inverse of the item's world matrix: world points into the item's space."},
    {"ItemGetLocalMatrix", ScriptGet<&nItem::GetLocalMatrix>, ".x", "(item: Item) -> Matrix4 | The item's matrix in its parent's space."},
    {"ItemSetMatrix", ScriptSet<&nItem::SetMatrix>, ".xx", "(item: Item, matrix: Matrix4) | Places the item by a world matrix; its position, rotation and scale follow."},
    {"ItemGetRotationMatrix", ItemGetRotationMatrix, ".x", "(item: Item) -> Matrix3 | The rotation part of the world matrix, scale included."},
    {"ItemSetRotationMatrix", ScriptSet<&nItem::SetRotationMatrix>, ".xx", "(item: Item, rotation: Matrix3) | Turns the item by a rotation matrix (its Euler angles follow)."},
    {"ItemSnapshotTransformation", ItemSnapshotTransformation, ".x", "(item: Item) | Makes the item's position, rotation and scale those of its current world matrix."},
    {"ItemSnapshotMatrix", ItemSnapshotMatrix, ".xx", "(item: Item, matrix: Matrix4) | Places the item by a world matrix and makes its position, rotation and scale match it."},
    {"ItemSetLogicTransformation", ScriptSet<&nMItem::SetLogicTransformation>, ".xx", "(item: Item, matrix: Matrix4) | For an item updated at a fixed rate (OnLogicUpdate), whose drawn place is blended between its last two logic states: sets both states, so a jump is not blended."},
    {"ItemComputeMatrix", ScriptCheckOnly<nMItem>, ".x", "(item: Item) | Does nothing: matrices are brought up to date when read."},
    {"ItemComputeLocalMatrix", ScriptCheckOnly<nMItem>, ".x", "(item: Item) | Does nothing: matrices are brought up to date when read."},
    {"ItemGetMinMax", ItemGetMinMax, ".x", "(item: Item) -> MinMax | The item's bounds in the world, as a MinMax (members min and max), a script class the player's boot library declares."},
    {"ItemComputeMinMax", ItemComputeMinMax, ".x", "(item: Item) | Brings the item's bounds up to date."},
    {"ItemGetLocalMinMax", ItemGetLocalMinMax, ".x", "(item: Item) -> MinMax | The bounds of an object's geometry in its own space; (0, 0, 0) to (0, 0, 0) for another item."},
    {"ItemGetWorldMinMax", ItemGetWorldMinMax, ".x", "(item: Item) -> MinMax | The bounds of an object's geometry in the world; the item's position for an object without geometry; (0, 0, 0) to (0, 0, 0) for another item."},
    {0, 0, 0}};

// Most entries are ScriptConstantInteger. NullGeometry uses objectTypeGeometry as its kind with
// value 0, giving scripts a typed null. ItemSetRotationOrder's range check relies on
// RotationOrderZYX and RotationOrderXY being the ends of the order constants.
const ScriptConstantDecl g_ItemTransformScriptConstants[] = {
    // Read by no function; kept for the scripts that name them.
    {"OrientationEuler", 0, ScriptConstantInteger, "Kept for old scripts; no function reads it."},
    {"OrientationMatrix", 1, ScriptConstantInteger, "Kept for old scripts; no function reads it."},
    {"OrientationQuaternion", 2, ScriptConstantInteger, "Kept for old scripts; no function reads it."},
    {"OrientationExternal", 3, ScriptConstantInteger, "Kept for old scripts; no function reads it."},
    {"RotationOrderDefault", RotationOrderDefault, ScriptConstantInteger, "The default rotation order, RotationOrderYXZ."},
    {"RotationOrderZYX", RotationOrderZYX, ScriptConstantInteger, "Rotation order: Euler angles applied z, then y, then x."},
    {"RotationOrderYZX", RotationOrderYZX, ScriptConstantInteger, "Rotation order: y, z, x."},
    {"RotationOrderZXY", RotationOrderZXY, ScriptConstantInteger, "Rotation order: z, x, y."},
    {"RotationOrderXZY", RotationOrderXZY, ScriptConstantInteger, "Rotation order: x, z, y."},
    {"RotationOrderYXZ", RotationOrderYXZ, ScriptConstantInteger, "Rotation order: y, x, z (the default)."},
    {"RotationOrderXYZ", RotationOrderXYZ, ScriptConstantInteger, "Rotation order: x, y, z."},
    {"RotationOrderXY", RotationOrderXY, ScriptConstantInteger, "Rotation order: x, then y; the z angle is not used."},
    {"ItemTypeNone", ManagedItemNone, ScriptConstantInteger, "Item kind: a plain item (a node)."},
    {"ItemTypeCamera", ManagedItemCamera, ScriptConstantInteger, "Item kind: a camera."},
    {"ItemTypeObject", ManagedItemObject, ScriptConstantInteger, "Item kind: an object that draws a geometry."},
    {"ItemTypeLight", ManagedItemLight, ScriptConstantInteger, "Item kind: a light."},
    {"ItemTypeTrigger", ManagedItemTrigger, ScriptConstantInteger, "Item kind: a trigger zone."},
    {"ItemTypeEmitter", ManagedItemEmitter, ScriptConstantInteger, "Item kind: a particle emitter."},
    {"ItemTypeInstance", ManagedItemInstance, ScriptConstantInteger, "Item kind: an instance of a template scene."},
    {"ItemFlagNone", 0, ScriptConstantInteger, "No item flag."},
    {"ItemFlagBillboard", MItemFlagBillboard, ScriptConstantInteger, "Item flag: the item turns to face the current camera at every evaluation."},
    {"ItemFlagSolveOverlap", MItemFlagSolveOverlap, ScriptConstantInteger, "Item flag kept for old scenes; nothing reads it."},
    {"NullGeometry", 0, objectTypeGeometry, "A null Geometry."},
    {0, 0, 0}};
