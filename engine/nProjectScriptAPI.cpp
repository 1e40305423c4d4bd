// The Project functions (the scene stack: instances, layers, their scenes and script
// instances, drawing on demand, the end of the run) and the threaded-load functions, whose
// loads run on the calling thread and are done when they return.

#include <new>

#include "core/nLog.h"
#include "core/nMatrix.h"
#include "engine/nProject.h"
#include "engine/nProjectScriptAPI.h"
#include "hub/nOrvex.h"
#include "pictures/nPicture.h"
#include "render/nRenderer.h"
#include "resources/nGeometry.h"
#include "resources/nResourceLoader.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelObject.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptAPI.h"
#include "scriptapi/nScriptObjectKinds.h"
#include "ui/nScene2D.h"

// Each specialization ties a native type to its script object type id, the same id the Return
// helpers below pass to ReturnObject.
template<> struct ScriptObjectKind<nProject>
{
    static const int32_t value = objectTypeProject;
};
template<> struct ScriptObjectKind<nProjectSceneInstance>
{
    static const int32_t value = objectTypeProjectScene;
};
template<> struct ScriptObjectKind<nProjectLayer>
{
    static const int32_t value = objectTypeProjectLayer;
};

namespace {

// The last argument of ReturnObject is false here and everywhere except NewScene and NewScene2D,
// so the script object does not take ownership and the project keeps the instance.
SQInteger ReturnInstance(ScriptStackHandler& s, nProjectSceneInstance* instance)
{
    return s.ReturnObject(static_cast<void*>(instance), objectTypeProjectScene, false);
}

SQInteger ReturnLayer(ScriptStackHandler& s, nProjectLayer* layer)
{
    return s.ReturnObject(static_cast<void*>(layer), objectTypeProjectLayer, false);
}

// The script instance of a unit as the script value itself; raises missing when there is none.
SQInteger ReturnScriptInstance(ScriptStackHandler& s, const nScriptUnit* unit, const char* missing)
{
    // A null unit and a unit without a script instance both end in the same error.
    nSquirrelObject* instance = unit ? static_cast<nSquirrelObject*>(unit->GetInstance()) : 0;
    if (!instance) return s.Error(missing);
    // The script instance is pushed as the script value itself rather than wrapped as a native
    // object, and its one pushed value is returned.
    sq_pushobject(s.GetVM(), instance->GetHandle());
    return 1;
}

// Scenes made by scripts are owned by their script objects.
void DestroyScene(void* native) { delete static_cast<nScene*>(native); }
// Registered as the destroy function of objectTypeWindowSystem in RegisterProjectScriptAPI, so an
// owned 2D scene is deleted as an nScene2D.
void DestroyScene2D(void* native) { delete static_cast<nScene2D*>(native); }

// The project.

SQInteger GetScriptInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    if (!s.Args(project)) return SQ_ERROR;
    // The project is passed where an nScriptUnit is expected, so its own script unit answers.
    return ReturnScriptInstance(s, project, "No script unit");
}

void UpdateScriptClock(nProject* project) { project->UpdateScriptClock(); }
// Bit 1 is ORed in and every other quit bit is kept; the player's DrawFrame tests GetQuit() & 1
// and stops after the frame it drew.
void End(nProject* project) { project->SetQuit(project->GetQuit() | 1); }

// Layers.

SQInteger LayerGetScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProjectLayer* layer;
    if (!s.Args(layer)) return SQ_ERROR;
    // The layer's instance is returned without a check; FindScene's description says such returns
    // give a null object.
    return ReturnInstance(s, layer->GetInstance());
}

SQInteger AddLayer(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    nProjectSceneInstance* instance;
    float depth;
    if (!s.Args(project, instance, depth)) return SQ_ERROR;
    // NewLayer receives the instance and depth as given; the layer is handed back without
    // ownership, like every project layer.
    return ReturnLayer(s, project->NewLayer(instance, depth));
}

void SetLayerDepth(nProjectLayer* layer, float depth) { layer->SetDepth(depth); }
float LayerDepth(nProjectLayer* layer) { return layer->GetDepth(); }

// Every 2D layer's scene moved by (x, y) in units of its internal resolution.
SQInteger SetAll2DLayerOffset(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    float x, y;
    if (!s.Args(project, x, y)) return SQ_ERROR;
    // Layers are walked in the project's list order; each one is handled alone.
    for (nListNode<nProjectLayer*>* n = project->GetLayers().GetHead(); n; n = n->next) {
        // A layer with no instance, or one whose instance holds a 3D scene, has no 2D scene and is
        // skipped.
        nScene2D* scene = n->value->GetInstance() ? n->value->GetInstance()->GetScene2D() : 0;
        if (!scene) continue;
        float width = 0.0f, height = 0.0f;
        scene->GetInternalResolution(&width, &height);
        nMatrix3 transform;
        // The offset becomes a fraction of the internal resolution in column 2 of a new matrix, so
        // earlier shifts are replaced, not added. For example, x = 64 with a width of 1280 gives
        // 0.05. A zero width or height gives 0 instead of dividing by zero.
        transform.SetColumn(2, nVector(width != 0.0f ? x / width : 0.0f, height != 0.0f ? y / height : 0.0f, 1.0f));
        scene->SetTransform(transform);
    }
    return s.Return();
}

// Scenes owned by their script objects, not added to the project.
SQInteger NewScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    if (!s.Args(project)) return SQ_ERROR;
    // With nothrow a failed allocation leaves scene null instead of throwing.
    nScene* scene = new (std::nothrow) nScene(project->GetEngine(), &project->GetScriptVM());
    // Ownership is passed only for a real scene, so the script object deletes it through
    // DestroyScene; a null scene is returned without owner.
    return s.ReturnObject(static_cast<void*>(scene), objectTypeScene, scene != 0);
}

SQInteger NewScene2D(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    if (!s.Args(project)) return SQ_ERROR;
    nScene2D* scene = new (std::nothrow) nScene2D(project->GetEngine(), &project->GetScriptVM());
    // 2D scenes are exposed to scripts under the WindowSystem object type.
    return s.ReturnObject(static_cast<void*>(scene), objectTypeWindowSystem, scene != 0);
}

// Instances.

SQInteger FindScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    const char* name;
    if (!s.Args(project, name)) return SQ_ERROR;
    // A name that matches no instance is returned as a null object.
    return ReturnInstance(s, project->FindInstanceByName(name));
}

SQInteger GetSceneLayerList(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    nProjectSceneInstance* instance;
    if (!s.Args(project, instance)) return SQ_ERROR;
    // The array is pushed first; each matching layer is pushed by ReturnLayer and appended to it,
    // so the array is the single returned value. It is empty when no layer draws the instance.
    s.NewArray();
    for (nListNode<nProjectLayer*>* n = project->GetLayers().GetHead(); n; n = n->next)
        if (n->value->GetInstance() == instance) s.Append(ReturnLayer(s, n->value));
    return 1;
}

SQInteger SceneIsActive(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    nProjectSceneInstance* instance;
    if (!s.Args(project, instance)) return SQ_ERROR;
    return s.Return(instance->IsActive());
}

SQInteger SceneActivate(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    nProjectSceneInstance* instance;
    bool active;
    if (!s.Args(project, instance, active)) return SQ_ERROR;
    // The change goes through the project rather than the instance, so the project can send its
    // OnActivateScene event first.
    project->ActivateScene(instance, active);
    return s.Return();
}

SQInteger InstantiateScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    const char* path;
    if (!s.Args(project, path)) return SQ_ERROR;
    // Instantiate gives back the instance already made from that path when there is one, so a
    // repeated call returns the same instance.
    return ReturnInstance(s, project->Instantiate(path));
}

SQInteger SceneSetGlobal(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProjectSceneInstance* instance;
    if (!s.Args(instance)) return SQ_ERROR;
    // A 2D instance has no 3D scene, so nothing changes and no error is raised.
    if (nScene* scene = instance->GetScene3D()) scene->SetScriptGlobals(0);
    return s.Return();
}

SQInteger UnloadScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    nProjectSceneInstance* instance;
    if (!s.Args(project, instance)) return SQ_ERROR;
    // After this the instance, its scene and its layers are gone; script objects still pointing at
    // them become deleted objects.
    project->Unload(instance);
    return s.Return();
}

int32_t SceneType(nProjectSceneInstance* instance) { return instance->GetType(); }

SQInteger SceneGetInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProjectSceneInstance* instance;
    if (!s.Args(instance)) return SQ_ERROR;
    // The 2D scene is checked first; otherwise the 3D scene is returned, which is null for an
    // empty instance.
    if (nScene2D* scene = instance->GetScene2D())
        return s.ReturnObject(static_cast<void*>(scene), objectTypeWindowSystem, false);
    return s.ReturnObject(static_cast<void*>(instance->GetScene3D()), objectTypeScene, false);
}

// The first script unit of a 3D scene (of the class, when one is named), or the 2D scene's own.
const nScriptUnit* SceneUnit(nProjectSceneInstance* instance, const char* className)
{
    // A 2D scene is itself the script unit, so it is returned whatever className says.
    if (nScene2D* scene = instance->GetScene2D()) return scene;
    nScene* scene = instance->GetScene3D();
    if (!scene) return 0;
    // Units are searched in the scene's list order; a null className matches the first unit, so
    // SceneGetScriptInstance gets the first one.
    for (nListNode<nScriptUnit*>* n = scene->GetScriptUnits().GetHead(); n; n = n->next)
        if (!className || n->value->GetClassName() == className) return n->value;
    return 0;
}

SQInteger SceneGetScriptInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProjectSceneInstance* instance;
    if (!s.Args(instance)) return SQ_ERROR;
    // A scene without units and an empty instance both give "No script unit".
    return ReturnScriptInstance(s, SceneUnit(instance, 0), "No script unit");
}

SQInteger SceneGetScriptInstanceFromClass(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProjectSceneInstance* instance;
    const char* className;
    if (!s.Args(instance, className)) return SQ_ERROR;
    // This error text differs from SceneGetScriptInstance so a wrong class name can be told apart
    // from a scene without scripts.
    return ReturnScriptInstance(s, SceneUnit(instance, className), "Script unit not found");
}

// The whole stack drawn at once, scripts off (a loading screen from OnUpdate). Called while
// the project walks its layers (from its own render events) it would draw the stack inside
// the stack's own draw: refused with a line.
SQInteger Render(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nProject* project;
    if (!s.Args(project)) return SQ_ERROR;
    nOrvex* engine = project->GetEngine();
    // IsRendering and IsBusy together cover both walking the layers and evaluating the stack. The
    // call is refused without an error so the script goes on.
    if (project->IsRendering() || project->IsBusy()) {
        *g_log << "[!] ProjectRender() ignored: the project is drawing.\n";
        return s.Return();
    }
    // Without an engine there is nothing to draw into, so the call returns quietly.
    if (!engine) return s.Return();
    // BeginDraw and EndDraw bracket the draw, as in the player's frame loop. The stack is drawn
    // with 1 where the loop passes 0.
    engine->BeginDraw(true, true);
    project->Render(1);
    engine->EndDraw(true, false, true);
    // The output size is brought up to date after the frame has been shown.
    if (nRenderer* renderer = engine->GetRenderer()) renderer->UpdateOutputSize();
    return s.Return();
}

// Threaded loads.

SQInteger ReturnDoneThread(ScriptStackHandler& s)
{
    // The null CThread handle is all a caller gets back; the load has already finished.
    return s.ReturnObject(0, objectTypeCThread, false);
}

SQInteger WindowSystemLoadBitmapThreaded(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* scene;
    const char* path;
    if (!s.Args(scene, path)) return SQ_ERROR;
    // The load is synchronous, on the script's thread.
    nPicture* picture = LoadPicture(scene->GetEngine(), path, false);
    // The AddRef/Release pair takes the count from 0 to 1 and back, so Release disposes of a
    // picture no cache keeps; a cached picture is left alone.
    if (picture && picture->GetRefCount() == 0) {  // no cache holds it
        picture->AddRef();
        picture->Release();
    }
    return ReturnDoneThread(s);
}

SQInteger SceneFromNMLThreaded(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    if (!s.Args(scene, path)) return SQ_ERROR;
    // Load and optimisation both finish before the null handle is returned.
    scene->Load(path);
    scene->OptimizeGeometries(1024);
    return ReturnDoneThread(s);
}

SQInteger EngineLoadGeometryThreaded(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    const char* path;
    // ScriptOrNull lets a null engine through the argument check; it then loads nothing and still
    // returns a handle.
    if (!s.Args(ScriptOrNull(engine), path)) return SQ_ERROR;
    // Without a cache nobody holds the geometry: it is freed at once.
    nGeometry* geometry = engine ? LoadGeometry(engine, path, false, false) : 0;
    if (geometry && geometry->GetRefCount() == 0) {
        geometry->AddRef();
        geometry->Release();
    }
    return ReturnDoneThread(s);
}

SQInteger LoadThreadIsDone(HSQUIRRELVM v)
{
    *g_log << "[*] threaded binding is only available on the Windows platform.\n";
    // The thread argument is not read, so the answer is true for any handle, including null.
    return ScriptStackHandler(v).Return(true);
}

}  // namespace

// Each entry gives the script name, the native function, a Squirrel type mask, and the help text.
// The all-null entry ends the table.
const ScriptFunctionDecl g_ThreadedLoadScriptFunctions[] = {
    {"WindowSystemLoadBitmapThreaded", WindowSystemLoadBitmapThreaded, ".xs", "(scene: WindowSystem, path) -> CThread | Loads the picture file through the current resource cache at once, on the calling thread, and gives a null handle: the load is done when the function returns."},
    {"SceneFromNMLThreaded", SceneFromNMLThreaded, ".xs", "(scene: Scene, path) -> CThread | Loads the scene file into the scene at once and optimises its geometries; gives a null handle: the load is done when the function returns."},
    {"EngineLoadGeometryThreaded", EngineLoadGeometryThreaded, ".xs", "(engine: Engine?, path) -> CThread | Loads the geometry file through the current resource cache at once and gives a null handle (a null engine loads nothing)."},
    {"LoadThreadIsDone", LoadThreadIsDone, ".x", "(thread: CThread?) -> bool | True: the threaded loads are done when they return. Logs \"[*] threaded binding is only available on the Windows platform.\"."},
    {0, 0, 0}};

// Several names share one native function (ProjectNewScene3D, ProjectIsSceneActive,
// ProjectActivateScene) as aliases. ScriptCall, ScriptGet and ScriptSet adapt plain functions to
// the VM.
const ScriptFunctionDecl g_ProjectScriptFunctions[] = {
    {"ProjectGetScriptInstance", GetScriptInstance, ".x", "(project: Project) -> instance | The instance of the project's own script class (its ScriptUnit in the project file). Errors: \"No script unit\" when the project has none."},
    {"ProjectUpdateScriptClock", ScriptCall<UpdateScriptClock>, ".x", "(project: Project) | Sets the globals g_dt_frame and g_raw_dt_frame (seconds) and g_clock (ticks) from the engine's clock, as the player does before every frame."},
    {"ProjectEnd", ScriptCall<End>, ".x", "(project: Project) | Ends the run after this frame (which is still drawn), with exit code 0."},
    {"ProjectLayerGetScene", LayerGetScene, ".x", "(layer: ProjectLayer) -> ProjectScene | The scene instance the layer draws."},
    {"ProjectAddLayer", AddLayer, ".xxn", "(project: Project, scene: ProjectScene, depth) -> ProjectLayer | A new layer that draws the instance at that depth. Layers of greater depth are drawn first, under the others: a 3D level at 10 and its 2D overlay at 1. One instance may have several layers."},
    {"ProjectLayerSetZOrder", ScriptSet<SetLayerDepth>, ".xn", "(layer: ProjectLayer, depth) | Moves the layer to that depth, from the next frame's drawing."},
    {"ProjectLayerGetZOrder", ScriptGet<LayerDepth>, ".x", "(layer: ProjectLayer) -> float | The layer's depth."},
    {"ProjectSetAll2DLayerOffset", SetAll2DLayerOffset, ".xnn", "(project: Project, x, y) | Shifts every 2D layer's scene by (x, y) pixels of the 2D resolution (replacing any earlier shift)."},
    {"ProjectNewScene", NewScene, ".x", "(project: Project) -> Scene | A new empty 3D scene on the project's engine and script machine, owned by the script object (freed when no script holds it) and not part of the stack."},
    {"ProjectNewScene3D", NewScene, ".x", "(project: Project) -> Scene | Another name of ProjectNewScene."},
    {"ProjectNewScene2D", NewScene2D, ".x", "(project: Project) -> WindowSystem | A new empty 2D scene, owned by the script object and not part of the stack."},
    {"ProjectFindScene", FindScene, ".xs", "(project: Project, name) -> ProjectScene | The instance whose scene has that name (the file name it was instantiated from), or a null object."},
    {"ProjectGetSceneLayerList", GetSceneLayerList, ".xx", "(project: Project, scene: ProjectScene) -> array of ProjectLayer | Every layer that draws the instance."},
    {"ProjectSceneIsActive", SceneIsActive, ".xx", "(project: Project, scene: ProjectScene) -> bool | Whether the instance is active (evaluated and drawn). Instances start active."},
    {"ProjectIsSceneActive", SceneIsActive, ".xx", "(project: Project, scene: ProjectScene) -> bool | Another name of ProjectSceneIsActive."},
    {"ProjectSceneActivate", SceneActivate, ".xxb", "(project: Project, scene: ProjectScene, active) | Activates or deactivates the instance: an inactive 3D scene is not evaluated, and no layer of an inactive instance is drawn. The project's script gets OnActivateScene(project, instance) first."},
    {"ProjectActivateScene", SceneActivate, ".xxb", "(project: Project, scene: ProjectScene, active) | Another name of ProjectSceneActivate."},
    {"ProjectInstantiateScene", InstantiateScene, ".xs", "(project: Project, path) -> ProjectScene | Loads a 3D scene (\".nms\", a \"Scene\" file) or a 2D scene (a \"Scene2d\" file), sets it up and resets it, and adds it to the project, active, without a layer; the instance already made from that file when there is one. A null object when the file does not load (\"[!] Could not instantiate scene '<path>', file not found.\" for a file that is not there, \"..., its file could not be read.\" after the parser's line with the file and the line of the fault for one that is not NML), and while the stack is evaluated or drawn (a scene's or a 2D layer's script) with the line \"[!] Cannot call 'nProject::Instantiate' while rendering or evaluating the project scene stack.\": change the stack from the project's own OnUpdate."},
    {"ProjectSceneSetGlobal", SceneSetGlobal, ".x", "(scene: ProjectScene) | Makes the instance's 3D scene the global g_scene (nothing for a 2D scene)."},
    {"ProjectUnloadScene", UnloadScene, ".xx", "(project: Project, scene: ProjectScene) | Deletes the instance, its scene and every layer drawing it; their script objects become deleted objects. Refused like ProjectInstantiateScene while the stack is evaluated or drawn."},
    {"ProjectSceneGetType", ScriptGet<SceneType>, ".x", "(scene: ProjectScene) -> integer | ProjectSceneTypeScene3d, ProjectSceneTypeScene2d, or ProjectSceneTypeNone for an empty instance."},
    {"ProjectSceneGetInstance", SceneGetInstance, ".x", "(scene: ProjectScene) -> Scene or WindowSystem | The instance's 3D scene, or its 2D scene as a WindowSystem."},
    {"ProjectSceneGetScriptInstance", SceneGetScriptInstance, ".x", "(scene: ProjectScene) -> instance | The script instance of the 3D scene's first script unit, or of the 2D scene's. Errors: \"No script unit\" when there is none."},
    {"ProjectSceneGetScriptInstanceFromClass", SceneGetScriptInstanceFromClass, ".xs", "(scene: ProjectScene, className) -> instance | The script instance of the 3D scene's first script unit of that class (a 2D scene's own, whatever the class). Errors: \"Script unit not found\" when there is none."},
    {"ProjectRender", Render, ".x", "(project: Project) | Draws the whole stack now and shows it, without the scripts' render events, and advances the clock: a loading screen shown from the project's OnUpdate during a long load. Called while the stack is drawn or evaluated it only logs \"[!] ProjectRender() ignored: the project is drawing.\"."},
    {0, 0, 0}};

// NullItem is a constant of the Item object type whose value is 0, so scripts can pass it where an
// argument accepts no item.
const ScriptConstantDecl g_ProjectScriptConstants[] = {
    {"ProjectSceneTypeNone", ProjectSceneTypeNone, ScriptConstantInteger, "The type of an empty scene instance."},
    {"ProjectSceneTypeScene2d", ProjectSceneTypeScene2d, ScriptConstantInteger, "The type of a scene instance holding a 2D scene."},
    {"ProjectSceneTypeScene3d", ProjectSceneTypeScene3d, ScriptConstantInteger, "The type of a scene instance holding a 3D scene."},
    {"NullItem", 0, objectTypeItem, "A null Item, for the arguments that take \"no item\"."},
    {0, 0, 0}};

void RegisterThreadedLoadScriptAPI(HSQUIRRELVM v)
{
    // Only the threaded-load table is registered here; the project functions come from
    // RegisterProjectScriptAPI.
    ScriptRegisterFunctions(v, g_ThreadedLoadScriptFunctions);
}

void RegisterProjectScriptAPI(HSQUIRRELVM v)
{
    // The lifetimes are set before the functions are registered, so each scene ProjectNewScene or
    // ProjectNewScene2D hands out is deleted with its own type's destructor when its owning script
    // object goes.
    ScriptSetObjectTypeLifetime(objectTypeScene, nObjectTypeLifetime{0, 0, DestroyScene});
    ScriptSetObjectTypeLifetime(objectTypeWindowSystem, nObjectTypeLifetime{0, 0, DestroyScene2D});
    ScriptRegisterFunctions(v, g_ProjectScriptFunctions);
    ScriptRegisterConstants(v, g_ProjectScriptConstants);
}
