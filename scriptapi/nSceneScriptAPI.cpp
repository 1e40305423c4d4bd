// The Scene functions: a 3D scene driven as a whole by its scripts. Loading with a filter,
// set-up, reset, evaluation and rendering by hand, the scene's globals, finding, adding,
// duplicating and deleting items, the deletion queue, script units, the physics world and
// ray queries against bodies and triggers.
//
// Calls that walk or empty the scene's lists again, asked from inside the scene's own events,
// wait until the scene is free (set-up, reset, content and queue deletion, the end); its update
// and drawing, which cannot wait, are refused with a line.

#include <cmath>
#include <functional>

#include "core/nLog.h"
#include "core/nVector.h"
#include "hub/nOrvex.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"
#include "render/nRenderer.h"
#include "resources/nGeometry.h"
#include "resources/nGeometryMerge.h"
#include "resources/nResourceLoader.h"
#include "scene/nAnimationSource.h"
#include "scene/nCamera.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nItemScriptArgs.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nSceneScriptArgs.h"
#include "scriptiface/nScriptUnit.h"

namespace {

// Alias for the nodes of the scene's item lists; each list is walked from GetHead() through the
// next pointers until a null node.
typedef nListNode<nMItem*> ItemNode;

// The busy guard of the calls that cannot wait: false, with one line naming the handler that
// asked, while the scene walks or empties its own lists.
bool SceneIsFree(HSQUIRRELVM v, nScene* scene, const char* function)
{
    // A scene that is not busy passes without writing anything to the log.
    if (!scene->IsBusy()) return true;
    *g_log << "[!] Cannot call '" << function << "' from inside the events of scene '" << scene->GetName().GetCStr() << "'";
    // The log line is written in pieces, so the part naming the asking event and script is added
    // only when the VM can report which engine call is running.
    nString event, script;
    // When ScriptGetEngineCall fails, the parenthesised part is left out and the line ends
    // straight after the scene's name.
    if (ScriptGetEngineCall(v, &event, &script))
        *g_log << " (asked by '" << event.GetCStr() << "' of '" << script.GetCStr() << "')";
    *g_log << ".\n";
    // Callers treat false as "skip the work and return normally", not as a script error: the
    // script gets a null result and goes on running.
    return false;
}

// (Scene): Do(scene) unless the scene is busy.
template<const char* Name, void (*Do)(nScene*)>
SQInteger WhenFree(HSQUIRRELVM v)
{
    // Name has to be a pointer to a named array with linkage, such as kSceneUpdate, because a
    // string literal cannot be a template argument.
    ScriptStackHandler s(v);
    nScene* scene;
    // Only bad arguments raise a script error. A busy scene is reported by SceneIsFree and still
    // returns normally.
    if (!s.Args(scene)) return SQ_ERROR;
    // Do is called only when the scene is free. When it is busy the call is dropped, not deferred,
    // unlike Ask.
    if (SceneIsFree(v, scene, Name)) Do(scene);
    return s.Return();
}

// (Scene): the call now, or once the scene is free (nScene::AskCall).
template<nSceneCall Call>
SQInteger Ask(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    // There is no busy check here. AskCall decides whether the call runs at once or waits until
    // the scene's lists are free.
    scene->AskCall(Call);
    return s.Return();
}

// A scene, or an Item of an instance, whose items and groups the find functions search.
// An instance is searched through its template group: nothing before the template is loaded.
struct SceneOrInstance
{
    // Set only when the argument is a scene. In that case instance stays null.
    nScene* scene;
    // Set only when the argument is an Item of kind ManagedItemInstance. In that case scene stays
    // null.
    nMItem* instance;
};

// The reader that s.Args uses for SceneOrInstance parameters. After it succeeds, exactly one of
// the two pointers is non-null.
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, SceneOrInstance& out)
{
    // Starts as objectTypeUndefined, so a failed type query cannot be read as a scene or an item.
    int32_t type = objectTypeUndefined;
    void* native = 0;
    // Any native type other than a scene or an Item, or a value whose type cannot be read, is
    // refused with the same message.
    if (!ScriptGetNativeObjectType(s.GetVM(), arg + 1, &type) ||
        (type != objectTypeScene && type != objectTypeItem)) {
        s.Error("Expected scene or instance");
        return false;
    }
    // When GetObjectOrNull fails, its own failure is returned as is, with no second error message
    // added here.
    if (!s.GetObjectOrNull(arg, type, &native)) return false;
    // A null value gets through GetObjectOrNull but is refused here, so the find functions never
    // get a null where.
    if (!native) {
        s.Error("Null object");
        return false;
    }
    // Both pointers are cleared first, so the one left unset reads as null in the tests of the
    // find functions.
    out = SceneOrInstance{0, 0};
    if (type == objectTypeScene) {
        out.scene = static_cast<nScene*>(native);
        return true;
    }
    out.instance = static_cast<nMItem*>(native);
    // An Item of another kind, such as an object or a camera, gets the same message as a value of
    // the wrong type.
    if (out.instance->GetKind() != ManagedItemInstance) {
        s.Error("Expected scene or instance");
        return false;
    }
    return true;
}

// The template group of the instance searched, when it has one.
nGroup* InstanceGroup(const SceneOrInstance& where)
{
    // When the Item is not backed by an instance, or the instance has no group yet, the result is
    // null and the searches find nothing.
    nInstance* instance = nInstance::FromItem(where.instance);
    return instance ? instance->GetGroup() : 0;
}

// The managed item of the node, when it is of the kind; NULL otherwise.
nMItem* ItemOfKind(nItem* node, int32_t kind)
{
    // A null node gives null. A node with no managed item gives null too.
    nMItem* item = node ? node->GetManagedItem() : 0;
    // For example, a current camera node whose managed item is a light gives null, so
    // GetCurrentCamera returns a null Camera instead of a wrongly typed object.
    return item && item->GetKind() == kind ? item : 0;
}

// Loading, set-up and stepping.

SQInteger FromFile(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    if (!s.Args(scene, path)) return SQ_ERROR;
    // The script receives the bool from Load as is.
    return s.Return(scene->Load(path));
}

SQInteger FromFileStoreGroup(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    int32_t flags;
    if (!s.Args(scene, path, flags)) return SQ_ERROR;
    // Starts null, so a load that produces no group gives the script a null SceneGroup.
    nGroup* group = 0;
    // The return value of LoadFile is not read. Whether the load worked shows only through the
    // group pointer it fills.
    scene->LoadFile(path, &group, flags, 0);
    // The group goes back as a SceneGroup object of objectTypeGroup, or as null.
    return s.ReturnObject(static_cast<void*>(group), objectTypeGroup, false);
}

SQInteger PreloadResources(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    if (!s.Args(scene, path)) return SQ_ERROR;
    // The bool result of the preload is passed straight back to the script.
    return s.Return(scene->PreloadResources(path));
}

// These names are used both as WhenFree's template arguments and as the handler names in the busy
// line, so they must match the script names registered below.
const char kSceneUpdate[] = "SceneUpdate";
const char kSceneRenderToQueue[] = "SceneRenderToQueue";
const char kSceneRenderUI[] = "SceneRenderUI";

// Plain adapters with the shapes that the WhenFree, ScriptCall, ScriptGet and ScriptSet templates
// take. Each one fixes the flags its scene call uses.
void Update(nScene* scene) { scene->Evaluate(SceneEvaluateAll); }
void RenderToQueue(nScene* scene) { scene->RenderToQueue(SceneRenderFlagClearViewport); }
void RenderUI(nScene* scene) { scene->RenderUI(SceneRenderFlagNone); }
void SetGlobal(nScene* scene) { scene->SetScriptGlobals(0); }
const char* SceneName(nScene* scene) { return scene->GetName().GetCStr(); }

void SetRenderless(nScene* scene, bool on)
{
    // Only the SceneFlagRenderless bit changes. Every other flag bit is read back and kept: true
    // ORs the bit in, false masks it out.
    scene->SetFlags(on ? scene->GetFlags() | SceneFlagRenderless : scene->GetFlags() & ~(uint32_t)SceneFlagRenderless);
}

// A null scene is ignored.
SQInteger Reset(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    // ScriptOrNull lets a null scene through instead of raising an error, which is why the scene
    // is tested before AskCall.
    if (!s.Args(ScriptOrNull(scene))) return SQ_ERROR;
    if (scene) scene->AskCall(SceneCallReset);
    return s.Return();
}

// Rendering.

// Debug drawing on the engine's current renderer.
nRenderer* CurrentRenderer(nScene* scene)
{
    // Gives null when the scene has no engine. DrawDebug passes that null on as is, while
    // DrawPaths skips drawing.
    return scene->GetEngine() ? scene->GetEngine()->GetRenderer() : 0;
}

void DrawDebug(nScene* scene)
{
    // The renderer is passed even when it is null, unlike DrawPaths, which draws only with a
    // renderer.
    scene->DrawDebug(CurrentRenderer(scene), 0, 0, DebugDrawAll);
}

void DrawPaths(nScene* scene)
{
    // With no engine or no renderer, no AI paths are drawn.
    if (nRenderer* renderer = CurrentRenderer(scene)) scene->DrawAIPaths(renderer);
}

SQInteger Render(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    int32_t flags;
    if (!s.Args(scene, flags)) return SQ_ERROR;
    // A busy scene draws nothing and returns a normal null result.
    if (!SceneIsFree(v, scene, "SceneRender")) return s.Return();
    nRenderer* renderer = scene->GetEngine() ? scene->GetEngine()->GetRenderer() : 0;
    // Registered first, so the lights and ambient light that the renderer reads during the steps
    // below come from this scene. This happens even when the renderer is null.
    scene->RegisterAsPropertyCallback(renderer);
    // The same flags drive set-up and queueing. For example, SceneRenderFlagClearViewport asks
    // set-up to clear with the background colour.
    scene->RenderSetup((uint32_t)flags);
    scene->RenderToQueue((uint32_t)flags);
    // With no renderer, the queue filled on the line above is not drawn, but set-up and the 2D
    // layer still run.
    if (renderer) renderer->RenderQueue();
    // The 2D layer always gets SceneRenderFlagNone, whatever flags the script passed.
    scene->RenderUI(SceneRenderFlagNone);
    return s.Return();
}

SQInteger RenderSetup(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    int32_t flags;
    if (!s.Args(scene, flags)) return SQ_ERROR;
    // Only the set-up step runs. The script still has to queue, draw the queue and draw the 2D
    // layer itself.
    if (SceneIsFree(v, scene, "SceneRenderSetup")) scene->RenderSetup((uint32_t)flags);
    return s.Return();
}

SQInteger RegisterAsPropertyCallback(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nRenderer* renderer;
    if (!s.Args(scene, renderer)) return SQ_ERROR;
    // Unlike SceneRender, there is no busy check here.
    scene->RegisterAsPropertyCallback(renderer);
    return s.Return();
}

// Globals.

nVector AmbientColour(nScene* scene) { return scene->GetAmbientColour(); }
// Getters returning the colour by value as an nVector, for ScriptGet.
nVector BackgroundColour(nScene* scene) { return scene->GetBackgroundColour(); }
nVector FogColour(nScene* scene) { return scene->GetFogColour(); }

// One body serves every nScene setter that takes a colour. The member pointer picks which one is
// called.
template<void (nScene::*Set)(const nVector&)>
SQInteger SetColour(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nVector colour;
    // ScriptColourArg reads the colour argument into all four components of colour.
    if (!s.Args(scene, ScriptColourArg{colour})) return SQ_ERROR;
    (scene->*Set)(colour);
    return s.Return();
}

// Disabled fog keeps the colour and has both distances at 0.
SQInteger SceneSetFog(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    bool enable;
    nVector colour;
    float nearZ;
    float farZ;
    if (!s.Args(scene, enable, ScriptColourArg{colour}, nearZ, farZ)) return SQ_ERROR;
    // For example, enable false with near 10 and far 100 becomes near 0 and far 0. The colour is
    // still applied.
    if (!enable) nearZ = farZ = 0.0f;
    // SetFog takes near and far first, then the colour, which is not the script's argument order.
    scene->SetFog(nearZ, farZ, colour);
    return s.Return();
}

// Items, cameras, lights and groups.

SQInteger GetItemList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    // The array is pushed onto the VM stack and each item is appended to it. Returning 1 makes
    // that array the result instead of using s.Return.
    s.NewArray();
    // Items come out in the order of the scene's item list, each wrapped by ScriptReturnItem.
    for (ItemNode* n = scene->GetAllItems().GetHead(); n; n = n->next) s.Append(ScriptReturnItem(s, n->value));
    return 1;
}

SQInteger GetItemChildrenList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nMItem* parent;
    if (!s.Args(scene, parent)) return SQ_ERROR;
    // When the parent has no node, the test below never matches and the result is an empty array.
    nItem* parentNode = parent->GetItem();
    s.NewArray();
    // Every item of the scene is checked, so the cost grows with the size of the scene, not with
    // the number of children.
    for (ItemNode* n = scene->GetAllItems().GetHead(); n; n = n->next) {
        nItem* node = n->value->GetItem();
        // Only direct children match, because the node's parent is compared by pointer.
        // Grandchildren are left out, and so are items with no node.
        if (parentNode && node && node->GetParent() == parentNode) s.Append(ScriptReturnItem(s, n->value));
    }
    return 1;
}

SQInteger SceneFindItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SceneOrInstance where;
    const char* path;
    if (!s.Args(where, path)) return SQ_ERROR;
    nGroup* group = InstanceGroup(where);
    // A scene is searched with no parent and an instance is searched through its template group.
    // An instance with no group gives a null Item.
    return ScriptReturnItem(s, where.scene ? where.scene->FindItem(path, 0) : group ? group->FindItem(path)
                                                                                    : 0);
}

SQInteger FindItemChild(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SceneOrInstance where;
    nMItem* parent;
    const char* path;
    if (!s.Args(where, parent, path)) return SQ_ERROR;
    // Only a scene is searched. An instance always gives a null Item, and the parent argument is
    // then ignored.
    return ScriptReturnItem(s, where.scene ? where.scene->FindItem(path, parent) : 0);
}

SQInteger SceneFindGroup(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SceneOrInstance where;
    const char* name;
    if (!s.Args(where, name)) return SQ_ERROR;
    nGroup* group = InstanceGroup(where);
    // The same choice as in SceneFindItem: the scene's own groups, otherwise the instance's
    // template group, otherwise null.
    nGroup* found = where.scene ? where.scene->FindGroup(name) : group ? group->FindGroup(name)
                                                                       : 0;
    return s.ReturnObject(static_cast<void*>(found), objectTypeGroup, false);
}

// A new item is set up and reset at once.
SQInteger ReturnNewItem(ScriptStackHandler& s, nMItem* item, int32_t type)
{
    // A failed creation gives the script a null object, with no set-up attempted.
    if (item) {
        // Setup comes before Reset, so the reset works on an item that is already set up.
        item->Setup();
        item->Reset();
    }
    // Returned as the given script type, so the script gets an Object, Camera or Light instead of
    // a plain Item.
    return ScriptReturnItemAs(s, item, type);
}

SQInteger SceneAddObject(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(scene, name)) return SQ_ERROR;
    // The object is created with no geometry: the second argument is 0.
    return ReturnNewItem(s, scene->CreateObject(name, 0), objectTypeObject);
}

SQInteger AddCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(scene, name)) return SQ_ERROR;
    return ReturnNewItem(s, scene->CreateCamera(name), objectTypeCamera);
}

SQInteger AddLight(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(scene, name)) return SQ_ERROR;
    // Always created as a point light. The last value is passed to CreateLight as given.
    return ReturnNewItem(s, scene->CreateLight(name, LightTypePoint, 0.5f), objectTypeLight);
}

SQInteger GetCurrentCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    return ScriptReturnItemAs(s, ItemOfKind(scene->GetCurrentCamera(), ManagedItemCamera), objectTypeCamera);
}

SQInteger SceneSetCurrentCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nMCamera* camera;
    // The camera argument must already be a Camera object, not a plain Item.
    if (!s.Args(scene, camera)) return SQ_ERROR;
    // A camera of another scene would be left dangling here when its own scene deletes it.
    if (camera->GetScene() != scene) {
        *g_log << "[*] Camera '" << camera->GetName().GetCStr() << "' is not an item of scene '"
               << scene->GetName().GetCStr() << "': the current camera is kept.\n";
        return s.Return();
    }
    // SetCurrentCamera takes the camera's scene node, not its managed item.
    scene->SetCurrentCamera(camera->GetItem());
    return s.Return();
}

// The copy is made in the source's own scene, beside the source.
SQInteger DuplicateItem(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nMItem* item;
    if (!s.Args(scene, item)) return SQ_ERROR;
    // An item with no scene is copied into the scene that was passed in. Otherwise the scene
    // argument is ignored.
    nScene* owner = item->GetScene() ? item->GetScene() : scene;
    // A null copy gives the script a null Item.
    return ScriptReturnItem(s, owner->DuplicateItem(item));
}

// The object's geometry with its vertex data, loaded again by name (as a collision geometry,
// through the cache) when an octree build or the renderer freed it; NULL when none loads.
nSharedPtr<nGeometry> GeometryToMerge(nOrvex* engine, nGeometry* geometry)
{
    nSharedPtr<nGeometry> held(geometry);
    // When vertices and a vertex count are already present, the geometry is used as it is, with no
    // loading.
    if (geometry->vertexCount && geometry->vertices) return held;
    // Loaded again by the geometry's own name.
    held = LoadGeometry(engine, geometry->GetName().GetCStr(), true, false);
    // A reload that still has no vertices is released, so the caller sees an invalid pointer and
    // reports the failure.
    if (held.IsValid() && (!held->vertexCount || !held->vertices)) held.Release();
    return held;
}

// The source's collision shapes added to the merged body, placed in world space as the merged
// geometry is; the body takes the source's mode. Sized kinds (cylinders too) copy their size,
// hulls and meshes their geometry name, others come without type or size.
void CopyShapes(nPhysicItem* to, nMItem* source)
{
    nPhysicItem* from = source->GetPhysicItem();
    // With no target body or no source body, nothing is copied and the mode is not set either.
    if (!to || !from) return;
    // The source's world matrix is read once and used for every shape.
    const nMatrix4& world = source->GetItem()->GetWorldMatrix();
    for (nListNode<nPhysicShape*>* n = from->GetShapes().GetHead(); n; n = n->next) {
        const nPhysicShape& shape = *n->value;
        nPhysicShape* copy = to->AddShape();
        // When AddShape fails, copying stops. The shapes added so far stay and the mode is left
        // unchanged.
        if (!copy) return;
        // For example, a box at local offset (0, 1, 0) on a source standing at x = 5 is placed at
        // (5, 1, 0) on the merged body, which stands in world space.
        copy->SetMatrix(world * shape.GetMatrix());
        switch (shape.type) {
            case PhysicShapeBox:
            case PhysicShapeSphere:
            case PhysicShapeCylinder:
            case PhysicShapeCone:
            case PhysicShapeCapsule:
                // For these kinds, only the type and size are copied, not any geometry name.
                copy->SetTypeAndSize(shape.type, shape.size);
                break;
            case PhysicShapeConvex:
            case PhysicShapeMesh:
                // Convex and mesh shapes copy the name of their geometry, not its data.
                copy->SetTypeAndGeometry(shape.type, shape.geometry.GetCStr());
                break;
            default:
                break;
        }
    }
    // Applied after the shapes are added. Because MergeItems copies the first object and then the
    // second, the second object's mode is the one the body ends up with.
    to->SetMode(from->GetMode());
}

// Two objects baked into a new object "merged" in world space, with both sets of collision
// shapes; neither source changes and the new object is not set up.
SQInteger MergeItems(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nMItem* first;
    nMItem* second;
    if (!s.Args(scene, first, second)) return SQ_ERROR;
    // FromItem gives null for any item that is not an object, which becomes the first error below.
    nObject* a = nMObject::FromItem(first);
    nObject* b = nMObject::FromItem(second);
    if (!a || !b) return s.Error("Only objects can be merged.");
    if (!a->GetGeometry().IsValid() || !b->GetGeometry().IsValid())
        return s.Error("Only objects with a geometry can be merged.");
    // Each geometry is made ready separately. Either one failing to provide vertices stops the
    // merge before anything is created.
    nSharedPtr<nGeometry> ga = GeometryToMerge(scene->GetEngine(), a->GetGeometry().Get());
    nSharedPtr<nGeometry> gb = GeometryToMerge(scene->GetEngine(), b->GetGeometry().Get());
    if (!ga.IsValid() || !gb.IsValid()) return s.Error("Failed to load geometry to merge.");
    // Both world matrices are passed, so the vertices of each geometry are placed where its object
    // stands.
    nSharedPtr<nGeometry> merged(MergeGeometries(ga.Get(), gb.Get(), &a->GetWorldMatrix(), &b->GetWorldMatrix()));
    // A failed merge gives a null Item, not a script error.
    if (!merged.IsValid()) return ScriptReturnItem(s, 0);
    // The name is always "merged", so merging several times gives several items with the same
    // name.
    nMItem* item = scene->CreateObject("merged", merged.Get());
    if (!item) return ScriptReturnItem(s, 0);
    // The first object's shapes are copied first, then the second's. Swapping these calls changes
    // which body mode is kept.
    CopyShapes(item->GetPhysicItem(), first);
    CopyShapes(item->GetPhysicItem(), second);
    return ScriptReturnItem(s, item);
}

// Queued on the item's own scene: a queue of another scene would destroy the item behind
// its owner's lists. Asked through another scene, the call says so.
void QueueOnOwner(nScene* scene, nMItem* item)
{
    // When the item has no scene, it is queued on the scene that was passed in.
    nScene* owner = item->GetScene();
    if (owner && owner != scene) {
        *g_log << "[*] Deleting item '" << item->GetName().GetCStr() << "' (uid=" << item->GetUid()
               << ") using the wrong owner scene '" << scene->GetName().GetCStr() << "' (current owner is scene '"
               << owner->GetName().GetCStr() << "').\n";
    }
    (owner ? owner : scene)->QueueDeletion(item);
}

// (Scene, Item or Object)
template<class M>
SQInteger DeleteAs(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    // M decides which script type the argument must be, Item or Object. Both end up as an nMItem
    // for QueueOnOwner.
    M* item;
    if (!s.Args(scene, item)) return SQ_ERROR;
    QueueOnOwner(scene, item);
    return s.Return();
}

SQInteger DeleteLight(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(scene, name)) return SQ_ERROR;
    // The light is found by name in this scene and queued here directly. No light of that name
    // does nothing.
    if (nMItem* light = scene->FindLight(name)) scene->QueueDeletion(light);
    return s.Return();
}

void DeleteAllLights(nScene* scene)
{
    // Every light in the list is queued in list order. None is deleted here.
    for (ItemNode* n = scene->GetLights().GetHead(); n; n = n->next) scene->QueueDeletion(n->value);
}

// Null arguments are ignored. Only a group of this scene is deleted; its script objects read
// as deleted natives at once (the group itself is freed once nothing else refers to it).
SQInteger DeleteGroup(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nGroup* group;
    // ScriptOrNull lets both arguments be null. Either one being null returns before anything is
    // checked or logged.
    if (!s.Args(ScriptOrNull(scene), ScriptOrNull(group))) return SQ_ERROR;
    if (!scene || !group) return s.Return();
    // A group that this scene does not list is refused, so a scene never deletes another scene's
    // group.
    if (!scene->ListsGroup(group)) {
        *g_log << "[*] Group '" << group->GetName().GetCStr() << "' is not a group of scene '"
               << scene->GetName().GetCStr() << "': nothing deleted.\n";
        return s.Return();
    }
    scene->DeleteGroup(group);
    // Invalidated after DeleteGroup, so the script objects that point at the group read as deleted
    // natives.
    nCObject::Invalidate(static_cast<void*>(group));
    return s.Return();
}

// true holds queued deletions until they are flushed. false lets each evaluation delete them.
void HoldDeletions(nScene* scene, bool hold) { scene->SetDeletionQueueHeld(hold); }

SQInteger SetItemDeletionDelay(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    // Only the scene is read. The delay that the type mask asks for is never used.
    if (!s.Args(scene)) return SQ_ERROR;
    *g_log << "[|] "
           << "SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.\n";
    return s.Return();
}

// Frees an animation source list. It is installed as the destroy hook of objectTypeAnimationSource
// in ScriptRegisterSourceListLifetime.
void DestroySourceList(void* native) { delete static_cast<nAnimationSourceList*>(native); }

// Script units.

SQInteger GetScriptInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    // Only the first unit is used. GetAt(0) gives null when the scene has none.
    nScriptUnit* unit = scene->GetScriptUnits().GetAt(0);
    if (!unit) return s.Error("No script unit");
    return ScriptReturnUnitInstance(s, unit);
}

SQInteger GetScriptInstanceFromClass(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* className;
    if (!s.Args(scene, className)) return SQ_ERROR;
    // Searched by class name. When several units share a class, which one ScriptFindUnit picks is
    // decided by ScriptFindUnit.
    nScriptUnit* unit = ScriptFindUnit(*scene, className);
    if (!unit) return s.Error("Script unit not found");
    return ScriptReturnUnitInstance(s, unit);
}

// The first unit (made when there is none) gets the script; nothing is set up.
SQInteger SetScript(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    const char* className;
    if (!s.Args(scene, path, className)) return SQ_ERROR;
    nScriptUnit* unit = scene->GetScriptUnits().GetAt(0);
    // A unit is created only when there is none. When creation also fails, the call returns
    // quietly with nothing set.
    if (!unit) unit = scene->CreateScriptUnit();
    if (!unit) return s.Return();
    // Only the path and class are stored. No set-up is started here.
    unit->SetScriptPath(path);
    unit->SetClassName(className);
    return s.Return();
}

// Whole ticks; a negative or NaN count suspends nothing, a huge one as long as a count can.
SQInteger SuspendScriptUpdate(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    float ticks;
    if (!s.Args(scene, ticks)) return SQ_ERROR;
    // A first unit that is not a scene script unit is treated like no unit: nothing is suspended.
    nSceneScriptUnit* unit = dynamic_cast<nSceneScriptUnit*>(scene->GetScriptUnits().GetAt(0));
    if (!unit) return s.Return();
    const float kMaxTicks = 2147483520.0f;  // the largest float below 2^31
    // The value is clamped before the cast because converting an out-of-range float to int32_t is
    // undefined. For example, 2.7 becomes 2, -3 becomes 0, NaN becomes 0 because the comparison is
    // false, and 3e9 becomes 2147483520.
    unit->SuspendUpdate(ticks > 0.0f ? (int32_t)(ticks < kMaxTicks ? ticks : kMaxTicks) : 0);
    return s.Return();
}

// Physics and ray queries.

float PhysicFrequency(nScene* scene)
{
    nPhysicWorld* world = scene->GetPhysicWorld();
    // A fixed step of 0 or below gives 0 instead of a division by zero. For example, a step of
    // 1/60 gives 60.
    return world && world->GetFixedStep() > 0.0f ? 1.0f / world->GetFixedStep() : 0.0f;
}

// Steps per second; anything but a positive finite number would stop or hang the world:
// refused with a line.
void SetPhysicFrequency(nScene* scene, float frequency)
{
    nPhysicWorld* world = scene->GetPhysicWorld();
    if (!world) return;
    // !(frequency > 0) catches 0, negative numbers and NaN, since any comparison with NaN is
    // false. isfinite catches infinity, which would give a step of 0.
    if (!(frequency > 0.0f) || !std::isfinite(frequency)) {
        *g_log << "[!] Ignored physics frequency " << frequency << ": expected a positive number of steps per second.\n";
        return;
    }
    // For example, 120 steps a second gives a fixed step of about 0.00833.
    world->SetFixedStep(1.0f / frequency);
}

void SetGravity(nScene* scene, nVector gravity)
{
    // A scene with no physics world ignores the call.
    if (nPhysicWorld* world = scene->GetPhysicWorld()) world->SetGravity(gravity);
}

// {hit = false}, or the hit with its item, point, normal and distance; nothing without a world.
SQInteger CollisionRaytrace(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nVector origin;
    nVector direction;
    int32_t group;
    float length;
    // ScriptSkip passes over the unused fifth argument without reading it.
    if (!s.Args(scene, origin, direction, group, ScriptSkip, length)) return SQ_ERROR;
    nPhysicWorld* world = scene->GetPhysicWorld();
    // With no world the script gets null, not a table with hit set to false.
    if (!world) return s.Return();
    nPhysicRayHit hit;
    bool found = world->RayCast(&origin, &direction, &hit, group, 0, length);
    s.NewTable();
    // The table always has "hit". The other slots are added only on a hit.
    s.Slot("hit", s.Return(found));
    if (!found) return 1;
    s.Slot("shape", s.ReturnObject(static_cast<void*>(hit.shape), objectTypeColShape, false));
    // The physics item that was hit is mapped back to its scene item through GetOwner. When there
    // is none, the slot holds a null Item.
    s.Slot("item", ScriptReturnItem(s, hit.item ? hit.item->GetOwner() : 0));
    s.Slot("material", s.ReturnObject(static_cast<void*>(hit.material), objectTypeMaterial, false));
    s.Slot("p", s.Return(hit.point));
    s.Slot("n", s.Return(hit.normal));
    nVector d = hit.point - origin;
    // The distance is measured from the origin to the hit point. For example, origin (0, 0, 0) and
    // hit (3, 4, 0) give 5.
    s.Slot("d", s.Return(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
    return 1;
}

// A null scene gives a null Item, no error.
SQInteger RaytraceTriggerList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    nVector origin;
    nVector direction;
    float length;
    if (!s.Args(ScriptOrNull(scene), origin, direction, length)) return SQ_ERROR;
    // A null scene short-circuits to a null Item without casting any ray.
    return ScriptReturnItem(s, scene ? scene->RaytraceTriggers(origin, direction, length, 0) : 0);
}

SQInteger FindConstraint(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(scene, name)) return SQ_ERROR;
    // The name is read but not used. The result is always a null constraint.
    return s.ReturnObject(0, objectTypeConstraint, false);
}

SQInteger PhysicAllocateCollisionNode(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    *g_log << "ScenePhysicAllocateCollisionNode is obsolete.\n";
    return s.Return();
}

// Loads the scene's profiler font; a null scene is passed over.
SQInteger CreateProfiler(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    const char* pageBase;
    if (!s.Args(ScriptOrNull(scene), path, pageBase)) return SQ_ERROR;
    // Only the font is loaded here. Drawing happens through SceneUpdateProfiler.
    if (scene) scene->LoadProfilerFont(path, pageBase);
    return s.Return();
}

// The scene's full profiler block at the player's place, with the scene's own font.
void UpdateProfiler(nScene* scene)
{
    // Draws once per call, so a script calls it every frame to keep the block on screen.
    scene->DrawProfiler(0.025f, 0.05f, true, 0);
}

}  // namespace

// Each entry gives the script name, the native, the argument type mask and the help text. Several
// names share one native as aliases, and the table ends with an all-zero entry.
const ScriptFunctionDecl g_SceneScriptFunctions[] = {
    // Loading, set-up and stepping.
    {"SceneFromFile", FromFile, ".xs", "(scene: Scene, path) -> bool | Reads a scene file (\".nms\", a \"Scene\" record) into the scene, every part of it; false when the file cannot be read."},
    {"SceneFromNML", FromFile, ".xs", "(scene: Scene, path) -> bool | Another name of SceneFromFile."},
    {"SceneFromFileStoreGroup", FromFileStoreGroup, ".xsi", "(scene: Scene, path, flags) -> SceneGroup | Adds to the scene the parts of a scene file that the FlagLoad bits select, and gives the group of the items added, named after the path. With FlagLoadGlobals (part of FlagLoadAll) the file's settings replace the scene's, its name and path included: load a level into a running scene with FlagLoadAll & ~FlagLoadGlobals to keep them. The items are not set up: call ItemSetup or GroupSetup."},
    {"SceneFromNMLStoreGroup", FromFileStoreGroup, ".xsi", "(scene: Scene, path, flags) -> SceneGroup | Another name of SceneFromFileStoreGroup."},
    {"ScenePreloadResources", PreloadResources, ".xs", "(scene: Scene, path) -> bool | Loads into the resource cache the geometries of every object of a scene file, without adding the items; false when the file cannot be read."},
    {"SceneSetup", Ask<SceneCallSetup>, ".x", "(scene: Scene) | Sets the scene up again: OnPreSetup, OnSetup and OnSetupDone, every item set up. Asked from inside the scene's own events, it is done right after the frame's evaluation or drawing that runs them."},
    {"SceneReset", Reset, ".x", "(scene: Scene?) | Resets the scene: every item whose place is recorded (by SceneRecordLocation, or an InitialMatrix in the scene file) back there, its body and fixed-rate logic reset, OnReset events, the clock restarted and the end flag cleared. Asked from inside the scene's own events (a level restarting itself from OnUpdate), it is done right after the evaluation or drawing that runs them, once, in the order asked with SceneSetup, SceneDeleteContent, SceneFlushDeletionQueue and SceneEnd; a null scene is passed over."},
    {"SceneUpdate", WhenFree<kSceneUpdate, Update>, ".x", "(scene: Scene) | Runs one evaluation of the scene by hand (scripts, physics, triggers, command lists, animation), as the player does every frame. Refused from inside the scene's own events with the line \"[!] Cannot call 'SceneUpdate' from inside the events of scene '<name>' (asked by '<event>' of '<script file>').\"."},
    {"SceneRecordLocation", ScriptCall<&nScene::RecordLocation>, ".x", "(scene: Scene) | Records where every item is now as the place a reset puts it back."},
    {"SceneEnd", Ask<SceneCallEnd>, ".x", "(scene: Scene) | Ends the run after this frame (asked while the game sets up: after its first frame), with exit code 0, when the scene is the player's own (a scene given on the command line); a scene of a project only gets the flag: the project ends with ProjectEnd."},
    {"SceneSetRenderless", ScriptSet<SetRenderless>, ".xb", "(scene: Scene, on) | With true, the scene is still evaluated but not drawn (nor its 2D layer)."},
    {"SceneSetGlobal", ScriptCall<SetGlobal>, ".x", "(scene: Scene) | Makes the scene the global g_scene of the scripts."},
    {"SceneGetName", ScriptGet<SceneName>, ".x", "(scene: Scene) -> string | The scene's name: the file name it was read from, without the search path."},
    {"SceneGetPath", ScriptGet<SceneName>, ".x", "(scene: Scene) -> string | Another name of SceneGetName."},
    {"SceneAudit", ScriptCall<&nScene::Audit>, ".x", "(scene: Scene) | Logs a report of the scene's geometries and how they are used."},
    {"ScenePrintItemList", ScriptCall<&nScene::PrintItemList>, ".x", "(scene: Scene) | Logs every item of the scene."},
    // Rendering.
    {"SceneRender", Render, ".xi", "(scene: Scene, flags) | Draws the scene now from its current camera, then its 2D layer (SceneRenderFlag bits: clear with the background colour, skip the OnRenderDone event). Refused from inside the scene's own events with a line."},
    {"SceneRenderSetup", RenderSetup, ".xi", "(scene: Scene, flags) | The first step of drawing the scene: clear, fog and camera. Refused from inside the scene's own events with a line."},
    {"SceneRenderToQueue", WhenFree<kSceneRenderToQueue, RenderToQueue>, ".x", "(scene: Scene) | Puts the scene's objects, emitters and terrains in the renderer's queue (draw it with RendererRenderQueue). Refused from inside the scene's own events with a line."},
    {"SceneRenderUI", WhenFree<kSceneRenderUI, RenderUI>, ".x", "(scene: Scene) | Draws the scene's 2D layer (with its OnRenderUI event). Refused from inside the scene's own events with a line."},
    {"SceneRegisterAsPropertyCallback", RegisterAsPropertyCallback, ".xx", "(scene: Scene, renderer: Renderer) | Makes the renderer take its lights and ambient light from this scene."},
    {"SceneCreateProfiler", CreateProfiler, ".xss", "(scene: Scene?, description, pages) | Loads the raster font the scene's on-screen profiler writes with (as \"fonts/arial.nml\" and \"fonts/arial\"); a null scene is passed over."},
    {"SceneUpdateProfiler", ScriptCall<UpdateProfiler>, ".x", "(scene: Scene) | Writes the scene's profiler block (timings and counts) on the output, where -enable_profiler puts it."},
    {"SceneDebugCollisionSystem", ScriptCheckOnly<nScene>, ".x", "(scene: Scene) | Does nothing; kept for old scripts."},
    {"SceneDebugPhysicSystem", ScriptCheckOnly<nScene>, ".x", "(scene: Scene) | Does nothing; kept for old scripts."},
    {"SceneDebug", ScriptCall<DrawDebug>, ".x", "(scene: Scene) | Draws the scene's debug lines (items, bounds, lights, cameras) on the renderer."},
    {"SceneDebugPath", ScriptCall<DrawPaths>, ".x", "(scene: Scene) | Draws the scene's AI paths as lines."},
    // Globals.
    {"SceneGetAmbientIntensity", ScriptGet<&nScene::GetAmbientIntensity>, ".x", "(scene: Scene) -> float | The strength of the ambient light."},
    {"SceneSetAmbientIntensity", ScriptSet<&nScene::SetAmbientIntensity>, ".xn", "(scene: Scene, intensity) | The strength of the ambient light."},
    {"SceneGetAmbientColor", ScriptGet<AmbientColour>, ".x", "(scene: Scene) -> Vector | The ambient light's colour (red, green, blue, alpha in x, y, z, w, 0 to 1)."},
    {"SceneSetAmbientColor", SetColour<&nScene::SetAmbientColour>, ".xx", "(scene: Scene, colour: Vector) | The ambient light's colour (all four components)."},
    {"SceneGetBackgroundColor", ScriptGet<BackgroundColour>, ".x", "(scene: Scene) -> Vector | The colour the scene clears the frame with."},
    {"SceneSetBackgroundColor", SetColour<&nScene::SetBackgroundColour>, ".xx", "(scene: Scene, colour: Vector) | The colour the scene clears the frame with (all four components)."},
    {"SceneSetFog", SceneSetFog, ".xbxnn", "(scene: Scene, enable, colour: Vector, near, far) | The scene's fog: its colour, growing from `near` to `far` units from the camera; with `enable` false, near and far become 0 (no fog) and the colour is kept."},
    {"SceneGetFogColor", ScriptGet<FogColour>, ".x", "(scene: Scene) -> Vector | The fog's colour."},
    {"SceneGetFogNear", ScriptGet<&nScene::GetFogNear>, ".x", "(scene: Scene) -> float | Where the fog starts (0 without fog)."},
    {"SceneGetFogFar", ScriptGet<&nScene::GetFogFar>, ".x", "(scene: Scene) -> float | Where the fog is whole (0 without fog)."},
    // Items, cameras, lights and groups.
    {"SceneGetItemList", GetItemList, ".x", "(scene: Scene) -> array of Item | Every item of the scene, in the order they were made."},
    {"SceneGetItemChildrenList", GetItemChildrenList, ".xx", "(scene: Scene, parent: Item) -> array of Item | The items of the scene hanging directly under `parent`."},
    {"SceneFindItem", SceneFindItem, ".xs", "(where: Scene or Item, path) -> Item | The item of that name in the scene; a path of names joined by '/' reaches into instances (\"door/handle\"). Given an Item that is an instance, the item of that name among its template's items. A null Item when there is none. Errors: \"Expected scene or instance\", \"Null object\"."},
    {"SceneFindItemChild", FindItemChild, ".xxs", "(where: Scene or Item, parent: Item, path) -> Item | The item of that name (or path) below `parent` in the scene; a null Item when there is none, and always for an instance."},
    {"SceneFindGroup", SceneFindGroup, ".xs", "(where: Scene or Item, name) -> SceneGroup | The scene's group of that name (an instance's template group is named after the template's path), or in an instance's group; a null group when there is none."},
    {"SceneAddObject", SceneAddObject, ".xs", "(scene: Scene, name) -> Object | A new object item of that name without geometry, set up and reset."},
    {"SceneAddCamera", AddCamera, ".xs", "(scene: Scene, name) -> Camera | A new camera item, set up and reset."},
    {"SceneAddLight", AddLight, ".xs", "(scene: Scene, name) -> Light | A new point light, set up and reset."},
    {"SceneGetCurrentCamera", GetCurrentCamera, ".x", "(scene: Scene) -> Camera | The camera the scene is drawn from, or a null Camera."},
    {"SceneSetCurrentCamera", SceneSetCurrentCamera, ".xx", "(scene: Scene, camera: Camera) | Draws the scene from that camera (a Camera object: ItemCastToCamera). A camera of another scene is refused with a line."},
    {"SceneDuplicateItem", DuplicateItem, ".xx", "(scene: Scene, item: Item) -> Item | A copy of the camera, object, light, trigger or instance, made from its record (its settings, body and script units; not its children), under the same parent. Give it a name, then set it up with ItemSetup and ItemSetupScript (an instance copy comes set up). A null Item for another kind (an emitter)."},
    {"SceneMergeItems", MergeItems, ".xxx", "(scene: Scene, a: Item, b: Item) -> Item | A new object named \"merged\" whose geometry joins the two objects' geometries where they stand (with its bounds, set up to be drawn), with both objects' collision shapes; the object itself is not set up (it has no body until it is), and the two objects stay. Errors: \"Only objects can be merged.\", \"Only objects with a geometry can be merged.\", \"Failed to load geometry to merge.\"."},
    {"SceneDeleteItem", DeleteAs<nMItem>, ".xx", "(scene: Scene, item: Item) | Queues the item for deletion in its own scene (a line when it is not `scene`'s): it is deleted at the start of the scene's next evaluation, so it still gets the rest of this frame's events, and its script objects then become deleted objects."},
    {"SceneDeleteObject", DeleteAs<nMObject>, ".xx", "(scene: Scene, object: Object) | As SceneDeleteItem, for an Object."},
    {"SceneDeleteLight", DeleteLight, ".xs", "(scene: Scene, name) | Queues the light of that name for deletion; nothing when there is none."},
    {"SceneDeleteAllLights", ScriptCall<DeleteAllLights>, ".x", "(scene: Scene) | Queues every light of the scene for deletion."},
    {"SceneDeleteGroup", DeleteGroup, ".xx", "(scene: Scene?, group: SceneGroup?) | Queues every item of the group for deletion and removes the group (its script objects become deleted objects at once). A group of another scene is refused with a line; null objects are passed over."},
    {"SceneDeleteContent", Ask<SceneCallDeleteContent>, ".x", "(scene: Scene) | Deletes every item and group of the scene now, keeping its script units; asked from inside the scene's own events, right after the evaluation or drawing that runs them."},
    {"SceneFlushDeletionQueue", Ask<SceneCallFlushDeletions>, ".x", "(scene: Scene) | Deletes the items queued for deletion now; asked from inside the scene's own events, right after the evaluation or drawing that runs them."},
    {"SceneEnableItemDeletionQueue", ScriptSet<HoldDeletions>, ".xb", "(scene: Scene, hold) | With true, queued deletions wait for SceneFlushDeletionQueue; with false (the default) each evaluation deletes them at its start."},
    {"SceneSetItemDeletionDelay", SetItemDeletionDelay, ".xn", "(scene: Scene, delay) | Only logs \"SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.\"."},
    {"SceneSetMotion", ScriptSetMotion<nScene, false>, ".xsn", "(scene: Scene, name, fadeTime) -> AnimationSource | Every active item that has a motion of that name plays it in place of its others, cross-fading over `fadeTime` seconds; the result controls all the motions started."},  // every active item
    {"SceneSetMotionAdd", ScriptSetMotion<nScene, true>, ".xsn", "(scene: Scene, name, fadeTime) -> AnimationSource | As SceneSetMotion, mixing the motion in with what the items play."},
    // Script units.
    {"SceneGetScriptInstance", GetScriptInstance, ".x", "(scene: Scene) -> instance | The instance of the scene's first script class. Errors: \"No script unit\", \"Script unit is not open\"."},
    {"SceneGetScriptInstanceFromClass", GetScriptInstanceFromClass, ".xs", "(scene: Scene, className) -> instance | The instance of the scene's first script unit of that class. Errors: \"Script unit not found\", \"Script unit is not open\"."},
    {"SceneSetScript", SetScript, ".xss", "(scene: Scene, path, className) | Gives the scene's first script unit (made when it has none) the script file and class; nothing is set up until the scene's next set-up."},
    {"SceneSuspendScriptUpdate", SuspendScriptUpdate, ".xn", "(scene: Scene, ticks) | Skips the scene's OnUpdate until that many ticks of 1/10000 s have passed."},
    // Physics and ray queries.
    {"SceneGetPhysicFrequency", ScriptGet<PhysicFrequency>, ".x", "(scene: Scene) -> float | Physics steps a second (60 by default); 0 without physics."},
    {"SceneSetPhysicFrequency", ScriptSet<SetPhysicFrequency>, ".xn", "(scene: Scene, frequency) | Physics steps a second; a frame runs at most 4 steps. Not a positive number: refused with a line."},
    {"SceneSetGravity", ScriptSet<SetGravity>, ".xx", "(scene: Scene, gravity: Vector) | The scene's gravity, in units a second squared ((0, -9.8, 0) by default), for the bodies put into the simulation after the call (ItemSetGravity changes a body already there)."},
    {"SceneCollisionRaytrace", CollisionRaytrace, ".xxxiin", "(scene: Scene, origin: Vector, direction: Vector, groups, unused, length) -> table | Casts a ray against the scene's bodies whose collision groups meet `groups`, from `origin` along `direction` for `length` units (5000 for 0): a table with \"hit\" (bool) and, on a hit, \"item\" (the item hit), \"p\" (the point), \"n\" (the surface normal), \"d\" (the distance), \"shape\" and \"material\". Null (not a table) without physics."},
    {"SceneRaytraceTriggerList", RaytraceTriggerList, ".xxxn", "(scene: Scene?, origin: Vector, direction: Vector, length) -> Item | The first trigger zone of the scene whose box the ray crosses, or a null Item."},
    {"SceneFindConstraint", FindConstraint, ".xs", "(scene: Scene, name) -> PhysicConstraint | A null constraint: there are no constraints."},
    {"ScenePhysicAllocateCollisionNode", PhysicAllocateCollisionNode, ".xii", "(scene: Scene, a, b) | Only logs \"ScenePhysicAllocateCollisionNode is obsolete.\"."},
    {"ScenePhysicEnableDeactivation", ScriptCheckOnly<nScene>, ".xb", "(scene: Scene, enable) | Does nothing; kept for old scripts (bodies at rest always fall asleep)."},
    {"SceneSetPhysicContactSolverIteration", ScriptCheckOnly<nScene>, ".xi", "(scene: Scene, count) | Does nothing; kept for old scripts."},
    {"SceneSetPhysicConstraintSolverIteration", ScriptCheckOnly<nScene>, ".xi", "(scene: Scene, count) | Does nothing; kept for old scripts."},
    {0, 0, 0}};

// Each entry gives a name, a value, a constant type and help text. The ImportFlag names repeat the
// FlagLoad values, and NullItem carries objectTypeItem with the value 0. The table ends with an
// all-zero entry.
const ScriptConstantDecl g_SceneScriptConstants[] = {
    {"SceneRenderFlagNone", SceneRenderFlagNone, ScriptConstantInteger, "SceneRender flags: nothing special."},
    {"SceneRenderFlagClearViewport", SceneRenderFlagClearViewport, ScriptConstantInteger, "SceneRender flag: clear the frame with the scene's background colour first."},
    {"SceneRenderFlagDisableScript", SceneRenderFlagDisableScript, ScriptConstantInteger, "SceneRender flag: no OnRenderDone event."},
    {"SceneRenderFlagDefault", SceneRenderFlagDefault, ScriptConstantInteger, "SceneRender flags as the player uses them: SceneRenderFlagClearViewport."},
    {"FlagLoadCamera", FlagLoadCamera, ScriptConstantInteger, "Load filter bit: cameras."},
    {"ImportFlagCamera", FlagLoadCamera, ScriptConstantInteger, "Another name of FlagLoadCamera."},
    {"FlagLoadLight", FlagLoadLight, ScriptConstantInteger, "Load filter bit: lights."},
    {"ImportFlagLight", FlagLoadLight, ScriptConstantInteger, "Another name of FlagLoadLight."},
    {"FlagLoadObject", FlagLoadObject, ScriptConstantInteger, "Load filter bit: objects."},
    {"ImportFlagObject", FlagLoadObject, ScriptConstantInteger, "Another name of FlagLoadObject."},
    {"FlagLoadTrigger", FlagLoadTrigger, ScriptConstantInteger, "Load filter bit: triggers."},
    {"ImportFlagTrigger", FlagLoadTrigger, ScriptConstantInteger, "Another name of FlagLoadTrigger."},
    {"FlagLoadGroup", FlagLoadGroup, ScriptConstantInteger, "Load filter bit: groups."},
    {"ImportFlagGroup", FlagLoadGroup, ScriptConstantInteger, "Another name of FlagLoadGroup."},
    {"FlagLoadMotion", FlagLoadMotion, ScriptConstantInteger, "Load filter bit: motions."},
    {"ImportFlagMotion", FlagLoadMotion, ScriptConstantInteger, "Another name of FlagLoadMotion."},
    {"FlagLoadSettings", FlagLoadSettings, ScriptConstantInteger, "Load filter bit: the scene's settings."},
    {"ImportFlagSettings", FlagLoadSettings, ScriptConstantInteger, "Another name of FlagLoadSettings."},
    {"FlagLoadGlobals", FlagLoadGlobals, ScriptConstantInteger, "Load filter bit: the scene's globals (its name and path, colours, ambient light and fog); they replace the running scene's."},
    {"ImportFlagGlobals", FlagLoadGlobals, ScriptConstantInteger, "Another name of FlagLoadGlobals."},
    {"FlagLoadCollision", FlagLoadCollision, ScriptConstantInteger, "Load filter bit: collision shapes."},
    {"ImportFlagCollision", FlagLoadCollision, ScriptConstantInteger, "Another name of FlagLoadCollision."},
    {"FlagLoadPhysic", FlagLoadPhysic, ScriptConstantInteger, "Load filter bit: bodies."},
    {"ImportFlagPhysic", FlagLoadPhysic, ScriptConstantInteger, "Another name of FlagLoadPhysic."},
    {"FlagLoadPath", FlagLoadPath, ScriptConstantInteger, "Load filter bit: AI paths."},
    {"ImportFlagPath", FlagLoadPath, ScriptConstantInteger, "Another name of FlagLoadPath."},
    {"FlagLoadAll", FlagLoadAll, ScriptConstantInteger, "Load filter: everything, FlagLoadGlobals included."},
    {"ImportFlagAll", FlagLoadAll, ScriptConstantInteger, "Another name of FlagLoadAll."},
    {"NullItem", 0, objectTypeItem, "A null Item, for the arguments that take \"no item\" (ItemSetParent)."},
    {0, 0, 0}};

void ScriptRegisterSourceListLifetime()
{
    // Only the third hook is given, the destroyer. The other two are left at 0.
    ScriptSetObjectTypeLifetime(objectTypeAnimationSource, nObjectTypeLifetime{0, 0, DestroySourceList});
}

void RegisterSceneScriptAPI(HSQUIRRELVM v)
{
    // The animation source lifetime is installed before the functions are registered, so
    // SceneSetMotion results already have their destroyer the first time a script can call it.
    ScriptRegisterSourceListLifetime();
    // Functions first, then constants. Both tables are read up to their zero entries.
    ScriptRegisterFunctions(v, g_SceneScriptFunctions);
    ScriptRegisterConstants(v, g_SceneScriptConstants);
}
