// The methods of CObject on scenes, 2D scenes, groups, items, collision shapes and the engine.
// Each reads 'this' as the kind it serves (the readers below raise the method's own text for
// another kind or a null object), then its arguments after 'this' through Args.

#include <functional>
#include <type_traits>

#include "core/nLog.h"
#include "core/nMatrix.h"
#include "core/nVector.h"
#include "hub/nOrvex.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"
#include "resources/nGeometry.h"
#include "resources/nResourceLoader.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nScriptAPI.h"
#include "ui/nScene2D.h"

namespace {

// 'this' of any kind: its record; "Invalid instance type" or "Internal failure".
bool ThisRecord(ScriptStackHandler& s, nCObject*& rec)
{
    // ScriptCObjectThis raises the texts named above itself, so callers only pass the false on.
    return ScriptCObjectThis(s.GetVM(), rec);
}

bool IsItemKind(int32_t type)
{
    // These five kinds hold managed items, and the readers cast their native to nMItem. Adding a
    // kind here makes every item method, ThisPlaced, ThisCommandUnit, Name and SetName accept it.
    return type == objectTypeItem || type == objectTypeCamera || type == objectTypeObject ||
           type == objectTypeLight || type == objectTypeTrigger;
}

// 'this' as one kind (or a set of kinds): refusal for another kind, nullText for a NULL native.
template<class T>
bool ThisAs(ScriptStackHandler& s, bool (*accepts)(int32_t), const char* refusal, const char* nullText, T*& out)
{
    // The kind is judged before the native, so an object of the wrong kind gets the refusal even
    // when its native is NULL.
    nCObject* rec;
    if (!ThisRecord(s, rec)) return false;
    if (!accepts(rec->GetType())) {
        s.Error(refusal);
        return false;
    }
    if (!rec->GetNative()) {
        s.Error(nullText);
        return false;
    }
    // The cast is unchecked: it is right only because the accepts predicate given with each T
    // admits just the kinds whose native is a T.
    out = static_cast<T*>(rec->GetNative());
    return true;
}

bool IsScene(int32_t type) { return type == objectTypeScene; }
bool IsScene2D(int32_t type) { return type == objectTypeWindowSystem; }
bool IsShape(int32_t type) { return type == objectTypeColShape; }
bool IsEngine(int32_t type) { return type == objectTypeEngine; }

// The readers of 'this', one per kind a method serves.
bool This(ScriptStackHandler& s, nMItem*& out) { return ThisAs(s, IsItemKind, "Object is not an item", "Item is null", out); }
// The overloads are told apart by the out parameter's type. ThisGet, ThisSet and ThisCall call
// This with the class Self derives, so a wrapped function's first parameter picks the reader and
// its error texts.
bool This(ScriptStackHandler& s, nScene*& out) { return ThisAs(s, IsScene, "Object is not a scene", "Scene is null", out); }
bool This(ScriptStackHandler& s, nScene2D*& out) { return ThisAs(s, IsScene2D, "Object is not a scene 2d", "Scene 2d is null", out); }
// Shapes and the engine share the texts "Invalid type" and "Object is null", unlike the other
// kinds.
bool This(ScriptStackHandler& s, nPhysicShape*& out) { return ThisAs(s, IsShape, "Invalid type", "Object is null", out); }
bool This(ScriptStackHandler& s, nOrvex*& out) { return ThisAs(s, IsEngine, "Invalid type", "Object is null", out); }

bool This(ScriptStackHandler& s, nItem*& out)
{
    // An item's transform node is reached through its managed item. The item checks therefore come
    // first, and "Item has no transform node" only follows for an item that passed them.
    nMItem* item;
    if (!This(s, item)) return false;
    out = item->GetItem();
    if (!out) {
        s.Error("Item has no transform node");
        return false;
    }
    return true;
}

bool This(ScriptStackHandler& s, nPhysicItem*& out)
{
    // This works like the transform-node reader: the item's physics body, or "Item has no physics
    // body" when it has none.
    nMItem* item;
    if (!This(s, item)) return false;
    out = item->GetPhysicItem();
    if (!out) {
        s.Error("Item has no physics body");
        return false;
    }
    return true;
}

// The scene's physics world, "Scene has no physics world" without one.
bool This(ScriptStackHandler& s, nPhysicWorld*& out)
{
    // The scene checks run first, so a non-scene 'this' gets "Object is not a scene", not the
    // physics-world text.
    nScene* scene;
    if (!This(s, scene)) return false;
    out = scene->GetPhysicWorld();
    if (!out) {
        s.Error("Scene has no physics world");
        return false;
    }
    return true;
}

// Self finds the class a wrapped callable works on. This can be the class of a member function
// (const or not), the first parameter of a free function taking C*, or the class of a data member.
// For example, ThisGet<WorldMatrix> with nMatrix4(*)(nItem*) gives nItem, so 'this' is read as a
// transform node.
template<class F> struct Self;
template<class C, class R, class... A> struct Self<R (C::*)(A...)>
{
    typedef C Type;
};
template<class C, class R, class... A> struct Self<R (C::*)(A...) const>
{
    typedef C Type;
};
template<class C, class R, class... A> struct Self<R (*)(C*, A...)>
{
    typedef C Type;
};
template<class C, class R> struct Self<R C::*>
{
    typedef C Type;
};

// SetterValue is the type ThisSet reads the script's value into: the single parameter with const
// and reference stripped, or the field's own type. SetSphere(nPhysicShape*, float) gives float;
// &nPhysicShape::mass gives the type of mass.
template<class F> struct SetterValue;
template<class C, class R, class A> struct SetterValue<R (C::*)(A)>
{
    typedef typename std::decay<A>::type Type;
};
template<class C, class R, class A> struct SetterValue<R (*)(C*, A)>
{
    typedef typename std::decay<A>::type Type;
};
template<class C, class R> struct SetterValue<R C::*>
{
    typedef R Type;
};

// ('this') -> Get of this, a member function, a function of (this) or a field.
template<auto Get, class T = typename Self<decltype(Get)>::Type>
SQInteger ThisGet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    T* self;
    if (!This(s, self)) return SQ_ERROR;
    // std::invoke covers all the shapes Self accepts. A data member pointer yields the field
    // itself. Return is picked by the result's type, so a float getter returns a float and a
    // Vector getter a Vector.
    return s.Return(std::invoke(Get, self));
}

// ('this', value): Set of this with the value, or the field set to it.
template<auto Set, class T = typename Self<decltype(Set)>::Type>
SQInteger ThisSet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    T* self;
    typename SetterValue<decltype(Set)>::Type value;
    // The || short-circuits, so a wrong 'this' is reported before any argument is read.
    if (!This(s, self) || !s.Args(value)) return SQ_ERROR;
    // A field is assigned through the member pointer. std::invoke on a data member pointer with an
    // extra argument would not compile, and if constexpr keeps that branch out of field
    // instantiations.
    if constexpr (std::is_member_object_pointer<decltype(Set)>::value)
        self->*Set = value;
    else
        std::invoke(Set, self, value);
    return s.Return();
}

// ('this'): Do of this, no result.
template<auto Do, class T = typename Self<decltype(Do)>::Type>
SQInteger ThisCall(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    T* self;
    if (!This(s, self)) return SQ_ERROR;
    // The result of Do, if any, is dropped; the script gets no value.
    std::invoke(Do, self);
    return s.Return();
}

// Command lists and names: the kinds that have them.

// The command-list unit and manager of 'this': a 2D scene's own, or an item's with its scene's manager.
bool ThisCommandUnit(ScriptStackHandler& s, nACEUnit*& unit, nACEManager*& manager)
{
    // A 2D scene is its own unit and manager. An item's manager is its scene, which may be NULL;
    // only setCommandList needs the manager.
    nCObject* rec;
    if (!ThisRecord(s, rec)) return false;
    // The record's kind picks the branch. This then re-reads 'this' as that kind to apply the null
    // check and its text.
    if (rec->GetType() == objectTypeWindowSystem) {
        nScene2D* scene;
        if (!This(s, scene)) return false;
        unit = scene;
        manager = scene;
        return true;
    }
    if (!IsItemKind(rec->GetType())) {
        s.Error("Object cannot execute command lists");
        return false;
    }
    nMItem* item;
    if (!This(s, item)) return false;
    unit = item;
    // manager stays NULL when the item has no scene. IsCommandListDone never reads it, and
    // ObjectSetCommandList refuses then.
    manager = item->GetScene();
    return true;
}

SQInteger IsCommandListDone(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nACEUnit* unit;
    nACEManager* manager;
    if (!ThisCommandUnit(s, unit, manager)) return SQ_ERROR;
    return s.Return(unit->IsCommandListDone());
}

SQInteger ObjectSetCommandList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nACEUnit* unit;
    nACEManager* manager;
    const char* text;
    if (!ThisCommandUnit(s, unit, manager) || !s.Args(text)) return SQ_ERROR;
    // This is checked only after the text argument was read. An item without a scene with a bad
    // argument therefore reports the argument error.
    if (!manager) return s.Error("Item has no scene");
    return s.Return(manager->CompileCommandList(text, unit));
}

SQInteger Name(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCObject* rec;
    if (!ThisRecord(s, rec)) return SQ_ERROR;
    // Scenes and items keep their names in different native types, so the kind is tested first.
    // This(s, nMItem) alone would refuse a scene with "Object is not an item".
    if (rec->GetType() == objectTypeScene) {
        nScene* scene;
        if (!This(s, scene)) return SQ_ERROR;
        return s.Return(scene->GetName().GetCStr());
    }
    if (!IsItemKind(rec->GetType())) return s.Error("Object has no name");
    nMItem* item;
    if (!This(s, item)) return SQ_ERROR;
    return s.Return(item->GetName().GetCStr());
}

SQInteger SetName(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCObject* rec;
    if (!ThisRecord(s, rec)) return SQ_ERROR;
    // The kind check comes before the reader, so every non-item gets "Cannot set object name"
    // rather than the item reader's text.
    if (!IsItemKind(rec->GetType())) return s.Error("Cannot set object name");
    nMItem* item;
    const char* name;
    if (!This(s, item) || !s.Args(name)) return SQ_ERROR;
    item->SetName(name);
    return s.Return();
}

// Position and rotation: an item's transform node or a shape.

// 'this' as a node or a shape (exactly one set); refusal for other kinds, "Object is null".
bool ThisPlaced(ScriptStackHandler& s, const char* refusal, nItem*& node, nPhysicShape*& shape)
{
    nCObject* rec;
    if (!ThisRecord(s, rec)) return false;
    // Both are cleared before any check so the callers can test node alone to learn which one was
    // set.
    node = 0;
    shape = 0;
    if (rec->GetType() != objectTypeColShape && !IsItemKind(rec->GetType())) {
        s.Error(refusal);
        return false;
    }
    // For a shape, This repeats this null check. For an item, This(s, node) can still fail with
    // "Item has no transform node".
    if (!rec->GetNative()) {
        s.Error("Object is null");
        return false;
    }
    if (rec->GetType() == objectTypeColShape) return This(s, shape);
    return This(s, node);
}

SQInteger ObjectSetPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nPhysicShape* shape;
    nVector position;
    if (!ThisPlaced(s, "Object has no position", node, shape) || !s.Args(position)) return SQ_ERROR;
    // ThisPlaced succeeded, so when node is NULL the shape was set.
    if (node) node->SetPosition(position);
    else shape->SetPosition(position);
    return s.Return();
}

SQInteger Position(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nPhysicShape* shape;
    if (!ThisPlaced(s, "Object has no position", node, shape)) return SQ_ERROR;
    // A shape's position is read straight from its field, an item's through its transform node.
    return s.Return(node ? node->GetPosition() : shape->position);
}

SQInteger ObjectSetRotation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nPhysicShape* shape;
    nVector angles;
    if (!ThisPlaced(s, "Object has no rotation", node, shape) || !s.Args(angles)) return SQ_ERROR;
    if (node) node->SetRotation(angles);
    else shape->SetRotation(angles);
    return s.Return();
}

SQInteger Rotation(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    nPhysicShape* shape;
    if (!ThisPlaced(s, "Object has no rotation", node, shape)) return SQ_ERROR;
    return s.Return(node ? node->GetRotation() : shape->rotation);
}

// Items.

SQInteger ItemScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!This(s, item)) return SQ_ERROR;
    // The scene pointer goes back as a Scene object even when the item has none (NULL).
    return s.ReturnObject(static_cast<void*>(item->GetScene()), objectTypeScene, false);
}

// SetTarget(0) clears the target; ThisCall hands in the item's transform node.
void ClearTarget(nItem* node) { node->SetTarget(0); }

SQInteger SetParent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nItem* node;
    if (!This(s, node)) return SQ_ERROR;
    nCObject* parentRec = 0;
    SQUserPointer p = 0;
    // Stack index 1 is 'this', so index 2 is the parent. It is read raw, not through This, because
    // a null native is allowed here and means the root. Only instances tagged with the CObject
    // class pass sq_getinstanceup.
    if (sq_gettype(v, 2) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(v, 2, &p, (SQUserPointer)&g_CObjectClassDecl)))
        return s.Error("Invalid instance type");
    // The instance passed the tag check yet carries no record pointer; that case is reported as an
    // internal failure.
    if (!p) return ScriptInternalFailure(v);
    parentRec = static_cast<nCObject*>(p);
    nMItem* parent = static_cast<nMItem*>(parentRec->GetNative());
    // The kind matters only for a non-null native. A null object of any kind hangs the item at the
    // root.
    if (parent && !IsItemKind(parentRec->GetType())) return s.Error("Object is not an item");
    // An item parent without a transform node also gives 0, so the item goes to the root then as
    // well.
    node->SetParent(parent ? parent->GetItem() : 0);
    return s.Return();
}

nMatrix4 WorldMatrix(nItem* node) { return node->GetWorldMatrix(); }
// The position is column 3 of the world matrix; the second argument of GetColumn is passed as
// true.
nVector WorldPosition(nItem* node) { return node->GetWorldMatrix().GetColumn(3, true); }

// Scenes.

SQInteger Load(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCObject* rec;
    if (!ThisRecord(s, rec)) return SQ_ERROR;
    if (rec->GetType() != objectTypeScene) return s.Error("Object cannot be loaded");
    nScene* scene;
    const char* path;
    // When no filter is given, -1 (every bit set) is passed, which the help text calls loading
    // every record.
    int32_t filter = -1;
    if (!This(s, scene) || !s.Args(path)) return SQ_ERROR;
    // The handler's indices count the arguments after 'this', so 2 is the optional filter after
    // the path.
    if (s.GetArgCount() >= 2 && !s.GetInt(2, filter)) return SQ_ERROR;
    nGroup* group = 0;
    // group stays 0 unless LoadFile writes one, and a 0 comes back as a null group.
    scene->LoadFile(path, &group, filter, 0);
    return s.ReturnObject(static_cast<void*>(group), objectTypeGroup, false);
}

SQInteger UI(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!This(s, scene)) return SQ_ERROR;
    // The returned object holds the address of the scene's own 2D layer, not a copy.
    return s.ReturnObject(static_cast<void*>(&scene->GetUI()), objectTypeWindowSystem, false);
}

SQInteger CurrentCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!This(s, scene)) return SQ_ERROR;
    nItem* camera = scene->GetCurrentCamera();
    // The camera's transform node is mapped back to its managed item, the native that Camera
    // objects hold. A scene without a camera gives a null Camera.
    return s.ReturnObject(static_cast<void*>(camera ? camera->GetManagedItem() : 0), objectTypeCamera, false);
}

SQInteger SetCurrentCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!This(s, scene)) return SQ_ERROR;
    SQUserPointer p = 0;
    // The argument is read raw (stack index 2) like setParent's. Unlike there, a null native is
    // refused here.
    if (sq_gettype(v, 2) != OT_INSTANCE || SQ_FAILED(sq_getinstanceup(v, 2, &p, (SQUserPointer)&g_CObjectClassDecl)))
        return s.Error("Invalid instance type");
    if (!p) return ScriptInternalFailure(v);
    nCObject* rec = static_cast<nCObject*>(p);
    // The null check comes before the kind check. A null object of any kind gets "Item is null",
    // and only a live non-item gets "Object is not an item".
    if (!rec->GetNative()) return s.Error("Item is null");
    if (!IsItemKind(rec->GetType())) return s.Error("Object is not an item");
    // The item's transform node is passed as is, NULL included when it has none.
    scene->SetCurrentCamera(static_cast<nMItem*>(rec->GetNative())->GetItem());
    return s.Return();
}

// The object whose groups or items findGroup and findItem search: a scene, a group, or an
// Item of an instance, searched through its template group (nothing before the template is
// loaded).
struct Searched
{
    // At most one of scene and group is set; when neither is, itemKind is true.
    nScene* scene;
    nGroup* group;
    bool itemKind;  // an Item: searches find nothing
};

bool ThisSearched(ScriptStackHandler& s, const char* refusal, bool itemsOfAnyKind, Searched& out)
{
    nCObject* rec;
    if (!ThisRecord(s, rec)) return false;
    out = Searched{0, 0, false};
    int32_t type = rec->GetType();
    // Only a plain Item whose managed item is of the instance kind counts. A NULL native makes
    // instance false, whatever it would have been.
    bool instance = type == objectTypeItem && rec->GetNative() &&
                    static_cast<nMItem*>(rec->GetNative())->GetKind() == ManagedItemInstance;
    // Only objectTypeItem is considered, not cameras or lights. With itemsOfAnyKind false
    // (findGroup), an Item that is not an instance is refused. With it true (findItem), any Item
    // passes and later gets itemKind.
    if (type != objectTypeScene && type != objectTypeGroup && !(type == objectTypeItem && (instance || itemsOfAnyKind))) {
        s.Error(refusal);
        return false;
    }
    // Example: an Item with a NULL native has instance false. findGroup refuses it with "Object
    // does not manage groups", while findItem lets it through to "Object is null".
    if (!rec->GetNative()) {
        s.Error("Object is null");
        return false;
    }
    if (type == objectTypeScene) out.scene = static_cast<nScene*>(rec->GetNative());
    else if (type == objectTypeGroup) out.group = static_cast<nGroup*>(rec->GetNative());
    else if (nInstance* instance = nInstance::FromItem(static_cast<nMItem*>(rec->GetNative())))
        out.group = instance->GetGroup();
    if (!out.scene && !out.group) out.itemKind = true;
    return true;
}

SQInteger FindGroup(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    Searched where;
    // Without an argument the name searched for is "".
    const char* name = "";
    if (!ThisSearched(s, "Object does not manage groups", false, where)) return SQ_ERROR;
    if (s.GetArgCount() >= 1 && !s.GetString(1, name)) return SQ_ERROR;
    // The scene is searched if set, else the group, else nothing, giving a null group.
    nGroup* found = where.scene ? where.scene->FindGroup(name) : where.group ? where.group->FindGroup(name)
                                                                             : 0;
    return s.ReturnObject(static_cast<void*>(found), objectTypeGroup, false);
}

SQInteger FindItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    Searched where;
    if (!ThisSearched(s, "Object does not manage items", true, where)) return SQ_ERROR;
    nMItem* found = 0;
    // A string argument is a name or path; anything else is read as an integer unique id. GetInt
    // raises the error when it is not one.
    if (s.GetType(1) == OT_STRING) {
        const char* name;
        if (!s.GetString(1, name)) return SQ_ERROR;
        found = where.scene ? where.scene->FindItem(name, 0) : where.group ? where.group->FindItem(name)
                                                                           : 0;
    } else {
        int32_t uid;
        if (!s.GetInt(1, uid)) return SQ_ERROR;
        found = where.scene ? where.scene->FindItemByUid(uid) : where.group ? where.group->FindItemByUid(uid)
                                                                            : 0;
    }
    return s.ReturnObject(static_cast<void*>(found), objectTypeItem, false);
}

// (optional name, optional Geometry): a new object item. Only a Geometry object is taken as
// the geometry: a native of another kind is refused rather than read as one.
SQInteger AddObject(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!This(s, scene)) return SQ_ERROR;
    // Indices through s count the arguments after 'this', while raw sq_ calls count 'this' as 1.
    // Raw index 2 is therefore the name and raw index 3 the geometry (s index 2).
    if (s.GetArgCount() > 2) return s.Error("Too many parameters");
    const char* name = "New Object";
    nGeometry* geometry = 0;
    if (s.GetArgCount() >= 1 && SQ_FAILED(sq_getstring(v, 2, &name))) return s.Error("Expected string as object name");
    if (s.GetArgCount() >= 2) {
        int32_t type = objectTypeUndefined;
        void* native = 0;
        // The kind is read before the native, so an object of another kind is refused without ever
        // being cast to nGeometry.
        if (!ScriptGetNativeObjectType(v, 3, &type)) return s.Error("Invalid instance type");
        if (type != objectTypeGeometry) return s.Error("Expected 'Geometry' object");
        if (!s.GetObjectOrNull(2, objectTypeGeometry, &native)) return SQ_ERROR;
        // An explicit null Geometry is refused; only leaving the argument out gives an object with
        // no geometry.
        if (!native) return s.Error("C Object is null");
        geometry = static_cast<nGeometry*>(native);
    }
    // CreateObject's result, NULL included, is returned as an Object.
    return s.ReturnObject(static_cast<void*>(scene->CreateObject(name, geometry)), objectTypeObject, false);
}

// Seconds per physics step: finite and positive, else refused with a line.
void SetFixedStep(nPhysicWorld* world, float seconds)
{
    // !(seconds > 0) rejects zero, negatives and NaN, since every comparison with NaN is false.
    // The last test rejects infinity and anything above 1e30. Example: 0.0 is logged and ignored,
    // while 1/60 is set.
    if (!(seconds > 0.0f) || seconds != seconds || seconds > 1e30f) {
        *g_log << "[!] Ignored physics frequency " << seconds << ": a step must be a positive number of seconds.\n";
        return;
    }
    world->SetFixedStep(seconds);
}

// Physics bodies: the item's.

void ApplyLinearImpulse(nPhysicItem* b, nVector impulse) { b->ApplyImpulse(&impulse, 0); }
// These wrappers take their vectors by value so they can pass an address. The second argument 0
// stands where ApplyAtPoint passes a world point.
void ApplyLinearForce(nPhysicItem* b, nVector force) { b->ApplyForce(&force, 0); }
void SetLinearVelocity(nPhysicItem* b, nVector velocity) { b->SetLinearVelocity(&velocity); }
void SetAngularVelocity(nPhysicItem* b, nVector velocity) { b->SetAngularVelocity(&velocity); }
void SetLinearFactor(nPhysicItem* b, nVector factor) { b->SetLinearFactor(&factor); }
void SetAngularFactor(nPhysicItem* b, nVector factor) { b->SetAngularFactor(&factor); }
// The count is the length of the body's shape list, the same list CollisionShape walks.
int32_t ShapeCount(nPhysicItem* b) { return b->GetShapes().GetCount(); }

// (impulse or force, world point)
template<void (nPhysicItem::*Apply)(const nVector*, const nVector*)>
SQInteger ApplyAtPoint(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    nVector amount;
    nVector point;
    if (!This(s, body) || !s.Args(amount, point)) return SQ_ERROR;
    (body->*Apply)(&amount, &point);
    return s.Return();
}

// A physics mode outside none..dynamic is refused with a line.
void SetMode(nPhysicItem* body, int32_t mode)
{
    // The check assumes the mode constants from none to dynamic are consecutive. Example: 4 is
    // logged and ignored, and the body keeps its mode.
    if (mode < PhysicItemNone || mode > PhysicItemDynamic) {
        *g_log << "[!] Ignored physics mode " << mode << ": expected 0 to 3.\n";
        return;
    }
    body->SetMode(mode);
}

SQInteger SetPhysicsActive(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!This(s, body)) return SQ_ERROR;
    SQBool on = SQFalse;
    // Only a bool is read. With any other value, on stays false and the body is disabled.
    if (sq_gettype(v, 2) == OT_BOOL) sq_getbool(v, 2, &on);
    body->Enable(on != SQFalse);
    return s.Return();
}

SQInteger CollisionShape(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    int32_t index;
    if (!This(s, body) || !s.Args(index)) return SQ_ERROR;
    nPhysicShape* shape = 0;
    int32_t i = 0;
    // The walk stops once the shape at index is found. A negative index or one past the end leaves
    // shape NULL, so a body with two shapes returns a null shape for index 2.
    for (nList<nPhysicShape*>::Node* n = body->GetShapes().GetHead(); n && !shape; n = n->next, ++i)
        if (i == index) shape = n->value;
    return s.ReturnObject(static_cast<void*>(shape), objectTypeColShape, false);
}

SQInteger AddCollisionShape(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicItem* body;
    if (!This(s, body)) return SQ_ERROR;
    // The new shape goes back as a CollisionShape object pointing at what AddShape gave.
    return s.ReturnObject(static_cast<void*>(body->AddShape()), objectTypeColShape, false);
}

// Collision shapes: the description only; the body is rebuilt by the item's Create.

void SetBox(nPhysicShape* shape, nVector size) { shape->SetTypeAndSize(PhysicShapeBox, size); }
// The radius goes into x, with y and z set to 0 and w to 1.
void SetSphere(nPhysicShape* shape, float radius) { shape->SetTypeAndSize(PhysicShapeSphere, nVector(radius, 0, 0, 1)); }
void SetConvex(nPhysicShape* shape, const char* name) { shape->SetTypeAndGeometry(PhysicShapeConvex, name); }
void SetMesh(nPhysicShape* shape, const char* name) { shape->SetTypeAndGeometry(PhysicShapeMesh, name); }

// setBox keeps all four components of its Vector.
SQInteger ShapeObjectSetBox(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicShape* shape;
    nVector size;
    // Index 1 is the first argument after 'this'.
    if (!This(s, shape) || !s.GetVector4(1, size)) return SQ_ERROR;
    SetBox(shape, size);
    return s.Return();
}

// (diameter, height): the body takes a capsule's or a cylinder's height from size z, so the
// height goes into y and z, as ShapeSetCapsule and ShapeSetCylinder put it (a z of 0 would
// build a flat shape).
template<int32_t ShapeType>
SQInteger ShapeObjectSetDiameterHeight(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPhysicShape* shape;
    float diameter;
    float height;
    if (!This(s, shape) || !s.Args(diameter, height)) return SQ_ERROR;
    // Example: setCapsule(0.5, 2) stores the size (0.5, 2, 2, 1).
    shape->SetTypeAndSize(ShapeType, nVector(diameter, height, height, 1));
    return s.Return();
}

// The engine.

// (name, optional bool: bypass the cache); further arguments are ignored.
SQInteger LoadGeometryMethod(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* name;
    if (!This(s, engine) || !s.Args(name)) return SQ_ERROR;
    SQBool bypass = SQFalse;
    // Raw index 3 is the second argument. A value that is not a bool leaves bypass false.
    if (s.GetArgCount() >= 2 && sq_gettype(v, 3) == OT_BOOL) sq_getbool(v, 3, &bypass);
    nGeometry* geometry = LoadGeometry(engine, name, false, bypass != SQFalse);
    return s.ReturnObject(static_cast<void*>(geometry), objectTypeGeometry, false);
}

}  // namespace

// Each row gives a name, a handler, a parameter count with 'this' included, a type mask and a help
// text. A negative count is Squirrel's "at least": load's -2 makes the filter optional, as the
// handler's GetArgCount test expects, while findItem's 2 requires exactly one key. The all-zero
// row ends the table.
const ScriptMemberDecl g_CObjectMethods[] = {
    {"isCommandListDone", ScriptGuarded<IsCommandListDone>, 1, ".", "() -> bool | For an item or a 2D scene: true when its command list has nothing left to run. Errors: \"Object cannot execute command lists\" for another kind."},
    {"setCommandList", ScriptGuarded<ObjectSetCommandList>, 2, ".s", "(text) -> integer | For an item or a 2D scene: compiles the text as its command list (the commands are in docs/making-a-game.md) and gives the compiler's result. Errors: \"Object cannot execute command lists\" for another kind."},
    {"name", ScriptGuarded<Name>, 1, ".", "() -> string | The name of a scene or an item. Errors: \"Object has no name\" for another kind."},
    {"setName", ScriptGuarded<SetName>, 2, ".s", "(name) | Renames an item. Errors: \"Cannot set object name\" for another kind."},
    {"load", ScriptGuarded<Load>, -2, ".s", "(path, filter?: integer) -> SceneGroup | For a scene: loads a scene file into it (every record, or those of the load filter bits given) and gives the group of the items loaded. Errors: \"Object cannot be loaded\" for another kind."},
    {"setPosition", ScriptGuarded<ObjectSetPosition>, 2, ".x", "(position: Vector) | Moves an item in its parent's space, or a collision shape in its item's space. Errors: \"Object has no position\" for another kind."},
    {"position", ScriptGuarded<Position>, 1, ".", "() -> Vector | The position of an item (in its parent's space) or of a collision shape. Errors: \"Object has no position\" for another kind."},
    {"setRotation", ScriptGuarded<ObjectSetRotation>, 2, ".x", "(angles: Vector) | Turns an item or a collision shape to Euler angles (radians). Errors: \"Object has no rotation\" for another kind."},
    {"rotation", ScriptGuarded<Rotation>, 1, ".", "() -> Vector | The Euler angles of an item or a collision shape. Errors: \"Object has no rotation\" for another kind."},
    {"scene", ScriptGuarded<ItemScene>, 1, ".", "() -> Scene | The scene an item belongs to."},
    {"setNoTarget", ScriptGuarded<ThisCall<ClearTarget>>, 1, ".", "() | The item stops looking at its target."},
    {"setParent", ScriptGuarded<SetParent>, 2, ".x", "(parent: Item?) | Hangs the item under another item (of any item kind), or at the root for a null object. Errors: \"Object is not an item\" for a parent of another kind."},
    {"matrix", ScriptGuarded<ThisGet<WorldMatrix>>, 1, ".", "() -> Matrix4 | The item's world matrix."},
    {"worldPosition", ScriptGuarded<ThisGet<WorldPosition>>, 1, ".", "() -> Vector | The item's position in the world."},
    {"ui", ScriptGuarded<UI>, 1, ".", "() -> WindowSystem | The scene's own 2D layer."},
    {"currentCamera", ScriptGuarded<CurrentCamera>, 1, ".", "() -> Camera | The scene's current camera, or a null Camera."},
    {"setCurrentCamera", ScriptGuarded<SetCurrentCamera>, 2, ".x", "(camera: Item) | Makes the item (a camera) the scene's current camera. Errors: \"Object is not a scene\", \"Object is not an item\"."},
    {"findGroup", ScriptGuarded<FindGroup>, -1, ".s", "(name?) -> SceneGroup | The group of that name in a scene or a group, or an instance's own group (for an Item that is an instance); a null group when there is none. Errors: \"Object does not manage groups\" for another kind (an Item that is not an instance included)."},
    {"addObject", ScriptGuarded<AddObject>, -1, ".sx", "(name?, geometry?: Geometry) -> Object | For a scene: a new object item of that name (\"New Object\" without one) drawing the geometry (none without one). Errors: \"Expected string as object name\", \"Expected 'Geometry' object\", \"Too many parameters\"."},
    {"findItem", ScriptGuarded<FindItem>, 2, ".s|i", "(key) -> Item | In a scene or a group (or an instance's group, for an Item that is an instance): the item of that name, or a path of names joined by '/', for a string; the item of that unique id for an integer. A null Item when there is none, and for an Item that is not an instance. Errors: \"Object does not manage items\" for another kind."},
    {"physicsFrequency", ScriptGuarded<ThisGet<&nPhysicWorld::GetFixedStep>>, 1, ".", "() -> float | For a scene: the length of one physics step, in seconds (1/60 by default). Errors: \"Scene has no physics world\"."},
    {"setPhysicsFrequency", ScriptGuarded<ThisSet<SetFixedStep>>, 2, ".n", "(seconds) | For a scene: the length of one physics step, in seconds; a length that is not a positive number is refused with a line."},
    {"physicsActive", ScriptGuarded<ThisGet<&nPhysicItem::IsActive>>, 1, ".", "() -> bool | Whether the item's body is in the simulation. Errors: \"Item has no physics body\"."},
    {"setPhysicsActive", ScriptGuarded<SetPhysicsActive>, 2, ".b", "(on) | Puts the item's body into the simulation or takes it out."},
    {"physicsMode", ScriptGuarded<ThisGet<&nPhysicItem::GetMode>>, 1, ".", "() -> integer | The item's body mode, a PhysicMode constant."},
    {"setPhysicsMode", ScriptGuarded<ThisSet<SetMode>>, 2, ".i", "(mode) | The item's body mode (taken when the body is next built); another value than a PhysicMode is refused with a line."},
    {"linearVelocity", ScriptGuarded<ThisGet<&nPhysicItem::GetLinearVelocity>>, 1, ".", "() -> Vector | The body's velocity."},
    {"setLinearVelocity", ScriptGuarded<ThisSet<SetLinearVelocity>>, 2, ".x", "(velocity: Vector) | Sets the body's velocity (a sleeping body stays still until woken)."},
    {"angularVelocity", ScriptGuarded<ThisGet<&nPhysicItem::GetAngularVelocity>>, 1, ".", "() -> Vector | The body's spin."},
    {"setAngularVelocity", ScriptGuarded<ThisSet<SetAngularVelocity>>, 2, ".x", "(velocity: Vector) | Sets the body's spin."},
    {"applyLinearImpulse", ScriptGuarded<ThisSet<ApplyLinearImpulse>>, 2, ".x", "(velocityChange: Vector) | As ItemApplyLinearImpulse: changes a dynamic body's velocity at once and wakes it."},
    {"applyImpulse", ScriptGuarded<ApplyAtPoint<&nPhysicItem::ApplyImpulse>>, 3, ".xx", "(velocityChange: Vector, point: Vector) | As ItemApplyImpulse, with the arguments the other way round: the velocity change first, then the world point."},
    {"applyLinearForce", ScriptGuarded<ThisSet<ApplyLinearForce>>, 2, ".x", "(force: Vector) | As ItemApplyLinearForce: a force at the centre of mass for the coming physics step."},
    {"applyForce", ScriptGuarded<ApplyAtPoint<&nPhysicItem::ApplyForce>>, 3, ".xx", "(force: Vector, point: Vector) | As ItemApplyForce, with the arguments the other way round: the force first, then the world point."},
    {"collisionShapeCount", ScriptGuarded<ThisGet<ShapeCount>>, 1, ".", "() -> integer | How many collision shapes the item's body has."},
    {"collisionShape", ScriptGuarded<CollisionShape>, 2, ".i", "(index) -> CollisionShape | The body's collision shape at that place (from 0), or a null one."},
    {"addCollisionShape", ScriptGuarded<AddCollisionShape>, 1, ".", "() -> CollisionShape | Adds a new collision shape to the item's body (see ItemAddCollisionShape)."},
    {"collisionMask", ScriptGuarded<ThisGet<&nPhysicItem::GetCollisionMask>>, 1, ".", "() -> integer | The collision groups the body collides with."},
    {"setCollisionMask", ScriptGuarded<ThisSet<&nPhysicItem::SetCollisionMask>>, 2, ".i", "(bits) | The collision groups the body collides with."},
    {"selfMask", ScriptGuarded<ThisGet<&nPhysicItem::GetSelfMask>>, 1, ".", "() -> integer | The collision groups the body belongs to."},
    {"setSelfMask", ScriptGuarded<ThisSet<&nPhysicItem::SetSelfMask>>, 2, ".i", "(bits) | The collision groups the body belongs to."},
    {"setLinearFactor", ScriptGuarded<ThisSet<SetLinearFactor>>, 2, ".x", "(factor: Vector) | Scales the body's motion along each world axis."},
    {"setAngularFactor", ScriptGuarded<ThisSet<SetAngularFactor>>, 2, ".x", "(factor: Vector) | Scales the body's turning about each axis."},
    {"mass", ScriptGuarded<ThisGet<&nPhysicShape::mass>>, 1, ".", "() -> float | A collision shape's mass. Errors: \"Invalid type\" for another kind."},
    {"setMass", ScriptGuarded<ThisSet<&nPhysicShape::mass>>, 2, ".n", "(mass) | A collision shape's mass (seen when the body is rebuilt)."},
    {"staticFriction", ScriptGuarded<ThisGet<&nPhysicShape::staticFriction>>, 1, ".", "() -> float | A collision shape's static friction."},
    {"setStaticFriction", ScriptGuarded<ThisSet<&nPhysicShape::staticFriction>>, 2, ".n", "(friction) | A collision shape's static friction (the body takes its friction from its first shape)."},
    {"dynamicFriction", ScriptGuarded<ThisGet<&nPhysicShape::dynamicFriction>>, 1, ".", "() -> float | A collision shape's dynamic friction."},
    {"setDynamicFriction", ScriptGuarded<ThisSet<&nPhysicShape::dynamicFriction>>, 2, ".n", "(friction) | A collision shape's dynamic friction."},
    {"restitution", ScriptGuarded<ThisGet<&nPhysicShape::restitution>>, 1, ".", "() -> float | How much a collision shape bounces."},
    {"setRestitution", ScriptGuarded<ThisSet<&nPhysicShape::restitution>>, 2, ".n", "(restitution) | How much a collision shape bounces (0 none, 1 all)."},
    {"setBox", ScriptGuarded<ShapeObjectSetBox>, 2, ".x", "(size: Vector) | Makes a collision shape a box of that size."},
    {"setCapsule", ScriptGuarded<ShapeObjectSetDiameterHeight<PhysicShapeCapsule>>, 3, ".nn", "(diameter, height) | Makes a collision shape a capsule of that diameter and height along its own z axis, as ShapeSetCapsule."},
    {"setConvex", ScriptGuarded<ThisSet<SetConvex>>, 2, ".s", "(geometry) | Makes a collision shape the convex hull of the named geometry file."},
    {"setCylinder", ScriptGuarded<ShapeObjectSetDiameterHeight<PhysicShapeCylinder>>, 3, ".nn", "(diameter, height) | Makes a collision shape a cylinder of that diameter and height along its own z axis, as ShapeSetCylinder."},
    {"setMesh", ScriptGuarded<ThisSet<SetMesh>>, 2, ".s", "(geometry) | Makes a collision shape a triangle mesh of the named geometry file."},
    {"setSphere", ScriptGuarded<ThisSet<SetSphere>>, 2, ".n", "(radius) | Makes a collision shape a sphere of that radius."},
    {"loadGeometry", ScriptGuarded<LoadGeometryMethod>, -2, ".sb", "(path, bypassCache?) -> Geometry | For the engine: loads a geometry file as EngineLoadGeometry (or EngineLoadGeometryBypassCache when `bypassCache` is true). Errors: \"Invalid type\" for another kind."},
    {"globalFade", ScriptGuarded<ThisGet<&nScene2D::GetGlobalFade>>, 1, ".", "() -> float | A 2D scene's fade: the opacity of the fade colour over its picture, 0 (nothing covered, the default) to 1. Errors: \"Object is not a scene 2d\" for another kind."},
    {"setGlobalFade", ScriptGuarded<ThisSet<&nScene2D::SetGlobalFade>>, 2, ".n", "(fade) | A 2D scene's fade, as UISetGlobalFadeEffect: 0 shows everything, 1 only the fade colour."},
    {0, 0, 0, 0}};

void RegisterCObjectMethods(HSQUIRRELVM v)
{
    // The methods are added to the class found by its declared name. A failure is only logged, and
    // CObject objects then lack these methods.
    if (!ScriptAddClassMembers(v, g_CObjectClassDecl.name, g_CObjectMethods))
        *g_log << "[!] Could not add the object methods to CObject.\n";
}
