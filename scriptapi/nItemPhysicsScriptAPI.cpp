/*
 * Binds Squirrel script functions that read and steer the rigid body of a managed item. Most
 * bindings are instances of small templates that take an nPhysicItem member pointer. In those,
 * Args converts the Item argument straight to its body, which may be null, and the template
 * forwards one vector or number to the body or returns one read from it. Transform bindings go
 * through the body's 4x4 matrix and replace only the part they change. Obsolete names are bound to
 * free functions with fixed results. Two tables at the end publish the bindings with their
 * parameter masks, and the PhysicMode constants that scripts pass to ItemSetPhysicMode.
 */
#include "core/nLog.h"
#include "core/nMatrix.h"
#include "core/nVector.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicWorld.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nItemScriptArgs.h"

// The rigid body of a managed item. Every function works on the item's nPhysicItem; the
// physics world steps it during the scene's evaluation, which then copies the matrix of every
// dynamic body into its item. An item made while its scene had no physics world carries no
// body: it reads as a body in mode none (getters give 0, false or (0, 0, 0, 1)) and the
// setters do nothing.

namespace {

// (Item) -> the body's vector (Get), (0, 0, 0, 1) without a body.
template<nVector (nPhysicItem::*Get)()>
SQInteger GetBodyVector(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    // Converting the Item argument yields its body; an item without a body gives null here, and
    // only an argument that is not an Item makes Args fail.
    if (!s.Args(body)) return SQ_ERROR;
    // Both branches are nVector, so an item without a body returns the default vector without
    // touching the member pointer.
    return s.Return(body ? (body->*Get)() : nVector());
}

// (Item, Vector): hands the vector (w = 1) to the body (Set).
template<void (nPhysicItem::*Set)(const nVector*)>
SQInteger SetBodyVector(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector value;
    if (!s.Args(body, value)) return SQ_ERROR;
    // The body receives a pointer to the local copy, which lives only for this call.
    if (body) (body->*Set)(&value);
    return s.Return();
}

// (Item, number): hands the number to the body (Set).
template<void (nPhysicItem::*Set)(float)>
SQInteger SetBodyFloat(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    float value;
    if (!s.Args(body, value)) return SQ_ERROR;
    if (body) (body->*Set)(value);
    return s.Return();
}

// (Item, vector) or (Item, world point, vector): Apply with the point, or at the centre of
// mass without one.
template<void (nPhysicItem::*Apply)(const nVector*, const nVector*), bool WithPoint>
SQInteger ApplyToBody(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector point, value;
    // Only the body goes through Args, because the layout of the remaining arguments depends on
    // WithPoint.
    if (!s.Args(body)) return SQ_ERROR;
    // With a point, argument 2 is the world point and argument 3 the vector; without one, the
    // vector is argument 2. So ItemApplyForce(item, p, f) and ItemApplyLinearForce(item, f) share
    // this code. The arguments are checked even when there is no body.
    if (WithPoint ? !s.GetVector(2, point) || !s.GetVector(3, value) : !s.GetVector(2, value)) return SQ_ERROR;
    // A null point pointer tells Apply to act at the centre of mass.
    if (body) (body->*Apply)(&value, WithPoint ? &point : 0);
    return s.Return();
}

// (Item, point) -> the velocity of that point (Get), (0, 0, 0, 1) without a body.
template<nVector (nPhysicItem::*Get)(const nVector*)>
SQInteger GetPointVelocity(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector point;
    if (!s.Args(body, point)) return SQ_ERROR;
    return s.Return(body ? (body->*Get)(&point) : nVector());
}

SQInteger ItemGetPhysicMode(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    // The cast gives both branches one type, so an item without a body reports PhysicItemNone.
    return s.Return(body ? body->GetMode() : (int32_t)PhysicItemNone);
}

// The mode takes effect when the body is next built (ItemUpdateInertiaTensorFromCollision,
// the item's set-up). A code outside the four modes is refused: the body would be built as
// neither kind and written to scene files without a mode.
SQInteger ItemSetPhysicMode(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    int32_t mode;
    if (!s.Args(body, mode)) return SQ_ERROR;
    // Codes from PhysicItemNone to PhysicItemDynamic inclusive pass; 9, for example, is logged and
    // the mode is kept. The check runs before the body test, so an item without a body still logs
    // a bad code.
    if (mode < PhysicItemNone || mode > PhysicItemDynamic) {
        *g_log << "[*] Physic mode " << mode << " is not one of the PhysicMode values; the mode is unchanged.\n";
        return s.Return();
    }
    if (body) body->SetMode(mode);
    return s.Return();
}

// One template gives both ItemWake (false) and ItemSleep (true).
template<bool Sleeping>
SQInteger SetSleeping(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    if (body) body->SetSleeping(Sleeping);
    return s.Return();
}

SQInteger ItemIsSleeping(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    return s.Return(body ? body->IsSleeping() : false);
}

// Rebuilds the body from its shapes and mode, which recomputes mass and inertia. A body
// rebuilt for an inactive item stays out of the simulation, as at the item's set-up.
SQInteger ItemUpdateInertiaTensorFromCollision(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    // Args takes the managed item here, not the body, because the item's active state is needed
    // after the rebuild.
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    if (nPhysicItem* body = item->GetPhysicItem()) {
        body->Create();
        // The disable comes after Create, so it acts on the body that Create has just built.
        if (!item->IsActive()) body->Enable(false);
    }
    return s.Return();
}

SQInteger ItemGetMass(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    return s.Return(body ? body->GetTotalMass() : 0.0f);
}

SQInteger ItemGetSpeed(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    // Speed is the length of the linear velocity, so direction is dropped; it is 0 without a body.
    return s.Return(body ? body->GetLinearVelocity().Length() : 0.0f);
}

// The body's gravity becomes scale times the gravity of the item's scene's world.
SQInteger ItemSetGravityScale(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    float scale;
    if (!s.Args(item, scale)) return SQ_ERROR;
    nPhysicItem* body = item->GetPhysicItem();
    // Both the body and the scene's physics world are needed; if either is missing, the call
    // returns silently.
    nPhysicWorld* world = item->GetScene() ? item->GetScene()->GetPhysicWorld() : 0;
    if (!body || !world) return s.Return();
    const nVector& g = world->GetGravity();
    // Each component is scaled and w is set to 1: world gravity (0, -9.8, 0) with scale 0.5 gives
    // (0, -4.9, 0, 1), and scale 0 gives no gravity.
    nVector gravity(g.x * scale, g.y * scale, g.z * scale, 1.0f);
    body->SetGravity(&gravity);
    return s.Return();
}

// The body matrix: the identity without a body.
nMatrix4 BodyMatrix(nPhysicItem* body)
{
    nMatrix4 m;
    // GetMatrix writes through the pointer; without a body, m keeps its default value.
    if (body) body->GetMatrix(&m);
    return m;
}

SQInteger ItemGetPhysicPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    // Column 3 holds the translation, the same column that ItemSetPhysicPosition writes.
    return s.Return(BodyMatrix(body).GetColumn(3, true));
}

SQInteger ItemSetPhysicPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector position;
    if (!s.Args(body, position)) return SQ_ERROR;
    // Unlike the getters, these setters return early without a body, so BodyMatrix below always
    // reads a real matrix.
    if (!body) return s.Return();
    // Starting from the current matrix keeps the rotation and scale; only column 3 is replaced.
    nMatrix4 m = BodyMatrix(body);
    m.SetColumn(3, position, true);
    body->SetMatrix(&m);
    return s.Return();
}

SQInteger ItemGetPhysicRotation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!s.Args(body)) return SQ_ERROR;
    // Without a body this returns the default vector instead of angles read from the identity.
    if (!body) return s.Return(nVector());
    // FromMatrix4 takes the 3x3 part of the body matrix, and ToEuler gives its angles in YXZ
    // order.
    return s.Return(nMatrix3::FromMatrix4(BodyMatrix(body)).ToEuler(RotationOrderYXZ));
}

// Only the orientation changes: position and scale are kept from the body matrix.
SQInteger ItemSetPhysicRotation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector angles;
    if (!s.Args(body, angles)) return SQ_ERROR;
    if (!body) return s.Return();
    nVector position, scale;
    // Decompose receives 0 for its third output, so only position and scale are read back; the
    // orientation is then rebuilt from the given angles.
    BodyMatrix(body).Decompose(&position, &scale, 0);
    nMatrix4 m = nMatrix4::ComposeEuler(position, angles, scale, nVector(0.0f, 0.0f, 0.0f));
    body->SetMatrix(&m);
    return s.Return();
}

// (Item, position, Euler angles): the body placed at unit scale.
SQInteger ItemPhysicResetTransformation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector position, angles;
    if (!s.Args(body, position, angles)) return SQ_ERROR;
    if (!body) return s.Return();
    // Scale is set to (1, 1, 1), so any scale the body matrix had is dropped, unlike in
    // ItemSetPhysicRotation.
    nMatrix4 m = nMatrix4::ComposeEuler(position, angles, nVector(1.0f, 1.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f));
    body->SetMatrix(&m);
    return s.Return();
}

// Obsolete entries: they check their arguments and answer a fixed value, do nothing or say
// that they are obsolete.

bool NeverCollided(nMItem*) { return false; }
// The w of 1 matches the other vectors these bindings return.
nVector ZeroVector(nMItem*) { return nVector(0.0f, 0.0f, 0.0f, 1.0f); }
int32_t NoFlags(nMItem*) { return 0; }
// Takes the flag and drops it, which gives it the shape ScriptSet needs.
void IgnoreFlag(nMItem*, int32_t) {}
void SayObsolete(nMItem*) { *g_log << "[!] OBSOLETE\n"; }
// The unused vector parameter gives it the setter shape that ScriptSet expects for
// ItemSetPhysicPreviousPosition.
void SayObsoleteIgnoringPosition(nMItem* item, const nVector&) { SayObsolete(item); }

SQInteger ItemSetInertiaTensorAndCom(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    nMatrix3 tensor;
    nVector centre;
    // The tensor and centre are converted only so that wrong argument types still raise an error;
    // nothing is applied.
    if (!s.Args(item, tensor, centre)) return SQ_ERROR;
    return s.Return();
}

}  // namespace

// Registration table for the body functions, ended by an all-null entry. ItemApplyTorque reuses
// SetBodyVector because it takes one vector, and ItemGetPreviousLinearVelocity is bound to the
// current-velocity getter. The masks mirror the templates: ApplyToBody with a point needs ".xxx"
// because it reads two vectors after the item.
const ScriptFunctionDecl g_ItemPhysicsScriptFunctions[] = {
    {"ItemGetPhysicMode", ItemGetPhysicMode, ".x", "(item: Item) -> integer | The body's mode: a PhysicMode constant (PhysicModeNone for an item without body)."},
    {"ItemSetPhysicMode", ItemSetPhysicMode, ".xi", "(item: Item, mode) | The body's mode (a PhysicMode constant), taken when the body is next built: call ItemUpdateInertiaTensorFromCollision after it. Another value is refused with a line."},
    {"ItemWake", SetSleeping<false>, ".x", "(item: Item) | Wakes the body. A dynamic body that comes to rest falls asleep and stays where it is: velocities set on a sleeping body do not move it until it is woken (forces and impulses wake it themselves)."},
    {"ItemSleep", SetSleeping<true>, ".x", "(item: Item) | Puts the body to sleep: it stays where it is until woken."},
    {"ItemIsSleeping", ItemIsSleeping, ".x", "(item: Item) -> bool | Whether the body sleeps."},
    {"ItemUpdateInertiaTensorFromCollision", ItemUpdateInertiaTensorFromCollision, ".x", "(item: Item) | Builds the item's body again from its collision shapes and its mode, which recomputes its mass and inertia: the step that makes changes of shapes and mode count. A body built without shapes gets mode PhysicModeNone: give the mode again before building it once it has shapes."},
    {"ItemGetMass", ItemGetMass, ".x", "(item: Item) -> float | The body's mass, the sum of its shapes' masses (0 without body)."},
    {"ItemGetCenterOfMass", GetBodyVector<&nPhysicItem::GetCenterOfMass>, ".x", "(item: Item) -> Vector | The body's centre of mass, in the world."},
    {"ItemGetSpeed", ItemGetSpeed, ".x", "(item: Item) -> float | The length of the body's velocity, in units a second."},
    {"ItemGetLinearVelocity", GetBodyVector<&nPhysicItem::GetLinearVelocity>, ".x", "(item: Item) -> Vector | The body's velocity, in units a second."},
    {"ItemGetPreviousLinearVelocity", GetBodyVector<&nPhysicItem::GetLinearVelocity>, ".x", "(item: Item) -> Vector | Another name of ItemGetLinearVelocity."},
    {"ItemSetLinearVelocity", SetBodyVector<&nPhysicItem::SetLinearVelocity>, ".xx", "(item: Item, velocity: Vector) | Sets the body's velocity. A sleeping body does not move until woken (ItemWake)."},
    {"ItemGetAngularVelocity", GetBodyVector<&nPhysicItem::GetAngularVelocity>, ".x", "(item: Item) -> Vector | The body's spin, radians a second about x, y and z."},
    {"ItemSetAngularVelocity", SetBodyVector<&nPhysicItem::SetAngularVelocity>, ".xx", "(item: Item, velocity: Vector) | Sets the body's spin. A sleeping body does not turn until woken (ItemWake)."},
    {"ItemSetLinearDamping", SetBodyFloat<&nPhysicItem::SetLinearDamping>, ".xn", "(item: Item, damping) | The share of its velocity the body keeps each second, 0 to 1: 1 (the default) keeps it all, 0.5 halves it every second."},
    {"ItemSetAngularDamping", SetBodyFloat<&nPhysicItem::SetAngularDamping>, ".xn", "(item: Item, damping) | The share of its spin the body keeps each second, 0 to 1: 1 (the default) keeps it all."},
    {"ItemPhysicSetLinearFactor", SetBodyVector<&nPhysicItem::SetLinearFactor>, ".xx", "(item: Item, factor: Vector) | Scales the body's motion along each world axis: (1, 0, 1) keeps it from moving up or down."},
    {"ItemPhysicSetAngularFactor", SetBodyVector<&nPhysicItem::SetAngularFactor>, ".xx", "(item: Item, factor: Vector) | Scales the body's turning about each axis: (0, 1, 0) lets it turn about y only."},
    {"ItemApplyLinearForce", ApplyToBody<&nPhysicItem::ApplyForce, false>, ".xx", "(item: Item, force: Vector) | Pushes a dynamic body with a force at its centre of mass and wakes it. Given in OnPhysicStep, the force acts during that physics sub-step; given anywhere else (OnUpdate, an event), it acts for the time of the frame that gave it, so a force given every frame pushes the same at any frame rate."},
    {"ItemApplyForce", ApplyToBody<&nPhysicItem::ApplyForce, true>, ".xxx", "(item: Item, point: Vector, force: Vector) | Pushes a dynamic body with `force` at the world point `point` (the point comes first), which may also turn it; wakes it. Acts for as long as ItemApplyLinearForce's force does."},
    {"ItemApplyLinearImpulse", ApplyToBody<&nPhysicItem::ApplyImpulse, false>, ".xx", "(item: Item, velocityChange: Vector) | Changes a dynamic body's velocity at once by `velocityChange` (whatever its mass) and wakes it."},
    {"ItemApplyImpulse", ApplyToBody<&nPhysicItem::ApplyImpulse, true>, ".xxx", "(item: Item, point: Vector, velocityChange: Vector) | Changes a dynamic body's motion at once as a blow at the world point `point` that changes that point's velocity by `velocityChange`; wakes it."},
    {"ItemApplyTorque", SetBodyVector<&nPhysicItem::ApplyTorque>, ".xx", "(item: Item, torque: Vector) | Turns a dynamic body with a torque about the item's own axes, for as long as ItemApplyLinearForce's force acts (it does not wake the body)."},
    {"ItemSetGravity", SetBodyVector<&nPhysicItem::SetGravity>, ".xx", "(item: Item, gravity: Vector) | The gravity this body falls with (units a second squared), instead of the scene's."},
    {"ItemGetGravity", GetBodyVector<&nPhysicItem::GetGravity>, ".x", "(item: Item) -> Vector | The gravity the body falls with."},
    {"ItemSetGravityScale", ItemSetGravityScale, ".xn", "(item: Item, scale) | Makes the body fall with `scale` times the scene's gravity (0 floats)."},
    {"ItemWorldPointVelocity", GetPointVelocity<&nPhysicItem::GetWorldPointVelocity>, ".xx", "(item: Item, point: Vector) -> Vector | The velocity of the body at a world point, its spin included."},
    {"ItemPointVelocity", GetPointVelocity<&nPhysicItem::GetLocalPointVelocity>, ".xx", "(item: Item, point: Vector) -> Vector | The velocity of the body at a point given in its own frame."},
    {"ItemGetPhysicPosition", ItemGetPhysicPosition, ".x", "(item: Item) -> Vector | Where the body is in the world (it may be ahead of the item until the scene's next evaluation)."},
    {"ItemSetPhysicPosition", ItemSetPhysicPosition, ".xx", "(item: Item, position: Vector) | Moves the body to a world position, keeping its orientation; the item follows at the next evaluation. The way to move a dynamic body."},
    {"ItemGetPhysicRotation", ItemGetPhysicRotation, ".x", "(item: Item) -> Vector | The body's Euler angles in the world (order YXZ)."},
    {"ItemSetPhysicRotation", ItemSetPhysicRotation, ".xx", "(item: Item, angles: Vector) | Turns the body to Euler angles in the world (order YXZ), keeping its position."},
    {"ItemPhysicResetTransformation", ItemPhysicResetTransformation, ".xxx", "(item: Item, position: Vector, angles: Vector) | Places the body at a world position and Euler angles (order YXZ) at once."},
    {"ItemCollided", ScriptGet<NeverCollided>, ".x", "(item: Item) -> bool | False; kept for old scripts (collisions come as OnCollision events)."},
    {"ItemGetLinearAcceleration", ScriptGet<ZeroVector>, ".x", "(item: Item) -> Vector | (0, 0, 0); kept for old scripts."},
    {"ItemGetPhysicPreviousPosition", ScriptGet<ZeroVector>, ".x", "(item: Item) -> Vector | (0, 0, 0); kept for old scripts."},
    {"ItemPhysicGetFlag", ScriptGet<NoFlags>, ".x", "(item: Item) -> integer | 0; kept for old scripts."},
    {"ItemPhysicSetFlag", ScriptSet<IgnoreFlag>, ".xi", "(item: Item, flag) | Does nothing; kept for old scripts."},
    {"ItemSetInertiaTensorAndCom", ItemSetInertiaTensorAndCom, ".xxx", "(item: Item, tensor: Matrix3, centre: Vector) | Checks its arguments and does nothing: the inertia comes from the shapes."},
    {"ItemSetPhysicPreviousPosition", ScriptSet<SayObsoleteIgnoringPosition>, ".xx", "(item: Item, position: Vector) | Only logs \"[!] OBSOLETE\"."},
    {"ItemPhysicSynchronizeCollision", ScriptCall<SayObsolete>, ".x", "(item: Item) | Only logs \"[!] OBSOLETE\"."},
    {0, 0, 0}};

// Constants published to scripts: the four mode codes that ItemSetPhysicMode accepts,
// PhysicModeRigidBody as a second name for the dynamic code, and flag names that all carry 0.
const ScriptConstantDecl g_ItemPhysicsScriptConstants[] = {
    {"PhysicModeNone", PhysicItemNone, ScriptConstantInteger, "Body mode: no body in the simulation."},
    {"PhysicModeStatic", PhysicItemStatic, ScriptConstantInteger, "Body mode: a body that never moves (ground, walls)."},
    {"PhysicModeKinematic", PhysicItemKinematic, ScriptConstantInteger, "Body mode: a body moved by its item (by scripts, motions or command lists) that pushes dynamic bodies."},
    {"PhysicModeDynamic", PhysicItemDynamic, ScriptConstantInteger, "Body mode: a body the simulation moves (gravity, collisions, forces)."},
    {"PhysicModeRigidBody", PhysicItemDynamic, ScriptConstantInteger, "Another name of PhysicModeDynamic."},
    // The flag constants are kept for old scripts; nothing reads them.
    {"PhysicFlagNone", 0, ScriptConstantInteger, "Kept for old scripts; nothing reads it."},
    {"PhysicFlagNoGravity", 0, ScriptConstantInteger, "Kept for old scripts; nothing reads it."},
    {"PhysicFlagNoForceField", 0, ScriptConstantInteger, "Kept for old scripts; nothing reads it."},
    {"PhysicFlagMobile", 0, ScriptConstantInteger, "Kept for old scripts; nothing reads it."},
    {"PhysicFlagGhost", 0, ScriptConstantInteger, "Kept for old scripts; nothing reads it."},
    {0, 0, 0}};
