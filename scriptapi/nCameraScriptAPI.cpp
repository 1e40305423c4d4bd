// The Camera functions: field of view, aspect, clipping planes, screen and world conversions,
// frustum culling of objects and the depth-of-field keys of the camera's registry.

#include <cmath>

#include "core/nFrustum.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nVariant.h"
#include "core/nVector.h"
#include "resources/nGeometry.h"
#include "scene/nCamera.h"
#include "scene/nObject.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptArgs.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nSceneScriptArgs.h"

namespace {

// Checks the managed item's kind before rewrapping it, so a non-camera item gives a script error
// and not a Camera object over the wrong item. A failed argument read returns SQ_ERROR with the
// reader's own message.
SQInteger ItemCastToCamera(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMItem* item;
    if (!s.Args(item)) return SQ_ERROR;
    if (item->GetKind() != ManagedItemCamera) return s.Error("Item cannot be cast to camera");
    return ScriptReturnItemAs(s, item, objectTypeCamera);
}

// Planes that would make the projection singular (near at or below 0, far not beyond near,
// or not finite numbers) are refused: the camera keeps the planes it has.
SQInteger CameraSetClipping(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMCamera* item;
    float nearZ;
    float farZ;
    if (!s.Args(item, nearZ, farZ)) return SQ_ERROR;
    // The negated comparisons also catch NaN: a NaN near fails nearZ > 0 and a NaN far fails farZ
    // > nearZ. An infinite far passes both, which is why isfinite is checked. For example, near
    // 0.1 and far 0.05 fail farZ > nearZ and are refused.
    if (!(nearZ > 0.0f) || !(farZ > nearZ) || !std::isfinite(farZ)) {
        *g_log << "[!] Camera '" << item->GetName().GetCStr() << "' keeps its clipping planes: near " << nearZ
               << " and far " << farZ << " are not 0 < near < far.\n";
        // A refusal is not a script error. The call returns nothing, and the script carries on
        // with the old planes.
        return s.Return();
    }
    item->GetCamera().SetNear(nearZ);
    item->GetCamera().SetFar(farZ);
    return s.Return();
}

// (-1, -1, -1, -1) for a point not in front of the camera.
SQInteger CameraWorldToScreen(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCamera* camera;
    nVector point;
    if (!s.Args(camera, point)) return SQ_ERROR;
    // The sentinel is set before the call, so any component WorldToScreen leaves unwritten is
    // returned as -1. The call's own return value is not used.
    nVector screen(-1.0f, -1.0f, -1.0f, -1.0f);
    camera->WorldToScreen(point, screen, true);
    return s.Return(screen);
}

SQInteger CameraScreenToWorld(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCamera* camera;
    float x;
    float y;
    if (!s.Args(camera, x, y)) return SQ_ERROR;
    nVector world;
    // A fixed depth of 1.0 makes this the same as CameraScreenToWorldPlane with depth 1, since the
    // trailing -1.0f is passed alike in both. What ScreenToWorld returns goes straight back to the
    // script.
    return s.Return(camera->ScreenToWorld(world, x, y, 1.0f, -1.0f));
}

SQInteger CameraScreenToWorldPlane(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCamera* camera;
    float x;
    float y;
    float depth;
    if (!s.Args(camera, x, y, depth)) return SQ_ERROR;
    nVector world;
    // The script's depth is passed on unchecked, with no test of its sign or range here.
    return s.Return(camera->ScreenToWorld(world, x, y, depth, -1.0f));
}

// The object's geometry bounds under its world matrix against the camera's frustum as the
// last evaluation left it; outside for an object without geometry.
SQInteger CameraCullObject(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCamera* camera;
    nMObject* item;
    if (!s.Args(camera, item)) return SQ_ERROR;
    nObject& object = item->GetObject();
    // Get() gives the raw geometry pointer, which is null for an object without geometry. It is
    // tested before bounds is read.
    nGeometry* geometry = object.GetGeometry().Get();
    if (!geometry) return s.Return((int32_t)VisibilityOutside);
    const nMatrix4& world = object.GetWorldMatrix();
    // The world matrix is handed over with the bounds, so the test places them where the object
    // stands. The result is cast to int32_t to match the integer constants registered for it
    // below.
    return s.Return((int32_t)camera->GetFrustum().TestMinMax(geometry->bounds, &world));
}

// A float under a key of the camera node's registry, read by the depth-of-field effect.
template<const char* Key>
void SetRegistryFloat(nCamera* camera, float value)
{
    // Each key gets its own instantiation, a plain two-argument function that ScriptSet takes in
    // the place of a member setter. Each call overwrites the float stored under that path.
    camera->GetRegistry().SetPathValue(Key, nVariant(value));
}
// The keys are named arrays and not literals because a template argument must name an object with
// static storage, which a string literal cannot be.
const char kFStop[] = "PostProcess:Dof:FStop";
const char kFocalDistance[] = "PostProcess:Dof:FDist";

}  // namespace

// Each entry holds the script name, the native function, a Squirrel typemask and the help text. In
// the mask, '.' is any type for the first slot, 'x' an instance, 'n' a number, 's' a string and
// 'b' a bool. The all-zero entry ends the table.
const ScriptFunctionDecl g_CameraScriptFunctions[] = {
    {"CameraGetItem", ScriptKindGetItem<nMCamera>, ".x", "(camera: Camera) -> Item | The same item as an Item object, for the Item functions."},
    {"ItemCastToCamera", ItemCastToCamera, ".x", "(item: Item) -> Camera | The same item as a Camera object, for the Camera functions. Errors: \"Item cannot be cast to camera\" when it is not a camera."},
    {"CameraGetFov", ScriptGet<&nCamera::GetFov>, ".x", "(camera: Camera) -> float | The camera's field of view, in radians."},
    {"CameraSetFov", ScriptSet<&nCamera::SetFov>, ".xn", "(camera: Camera, angle) | The camera's field of view, in radians (held to 0.0087 to 3.14)."},
    {"CameraGetAspectRatio", ScriptGet<&nCamera::GetAspectRatio>, ".x", "(camera: Camera) -> float | The camera's aspect ratio; 0 or less means the output's."},
    {"CameraSetAspectRatio", ScriptSet<&nCamera::SetAspectRatio>, ".xn", "(camera: Camera, ratio) | The camera's aspect ratio (width over height); 0 or less takes the output's."},
    {"CameraSetAspectRatioRefAxis", ScriptSet<&nCamera::SetAspectReferenceY>, ".xb", "(camera: Camera, y) | Which screen axis keeps the field of view when the aspect changes: y with true (the default), x with false."},
    {"CameraSetClipping", CameraSetClipping, ".xnn", "(camera: Camera, near, far) | The camera's near and far planes (0.1 and 50000 by default); values that are not 0 < near < far are refused with a line."},
    {"CameraWorldToScreen", CameraWorldToScreen, ".xx", "(camera: Camera, point: Vector) -> Vector | Where a world point shows on the screen: (x, y, 0, 1) with x and y from 0 to 1 across the view from its top-left corner (beyond for a point outside it); (-1, -1, -1, -1) for a point behind the camera."},
    {"CameraScreenToWorld", CameraScreenToWorld, ".xnn", "(camera: Camera, x, y) -> Vector | The world point one unit in front of the camera under the screen point (x, y), each 0 to 1 from the top-left corner."},
    {"CameraScreenToWorldPlane", CameraScreenToWorldPlane, ".xnnn", "(camera: Camera, x, y, depth) -> Vector | The world point `depth` units in front of the camera under the screen point (x, y)."},
    {"CameraCullObject", CameraCullObject, ".xx", "(camera: Camera, object: Object) -> integer | Whether the object's geometry is in the camera's view at its last evaluation: VisibilityInside, VisibilityClipped (partly) or VisibilityOutside (also for an object without geometry)."},
    {"CameraSetFStop", ScriptSet<SetRegistryFloat<kFStop>>, ".xn", "(camera: Camera, fStop) | The f-stop of the depth-of-field effect for this camera (its registry key \"PostProcess:Dof:FStop\"): smaller blurs more."},
    {"CameraSetFocalDistance", ScriptSet<SetRegistryFloat<kFocalDistance>>, ".xn", "(camera: Camera, distance) | The distance in focus for the depth-of-field effect (its registry key \"PostProcess:Dof:FDist\")."},
    {0, 0, 0}};

// Scripts compare CameraCullObject's integer against these names, whose values are the same
// enumerators the function returns.
const ScriptConstantDecl g_CameraScriptConstants[] = {
    {"VisibilityOutside", VisibilityOutside, ScriptConstantInteger, "CameraCullObject: outside the view."},
    {"VisibilityInside", VisibilityInside, ScriptConstantInteger, "CameraCullObject: wholly inside the view."},
    {"VisibilityClipped", VisibilityClipped, ScriptConstantInteger, "CameraCullObject: partly inside the view."},
    {0, 0, 0}};

// The Camera functions and Visibility constants exist in v only after this call has run.
void RegisterCameraScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_CameraScriptFunctions);
    ScriptRegisterConstants(v, g_CameraScriptConstants);
}
