// The AIPath functions: paths of a scene, found by name, and their queries.

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "scene/nAIPath.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nAIPathScriptAPI.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"

namespace {

// A NULL scene loads nothing.
SQInteger SceneLoadAIPath(HSQUIRRELVM v)
{
    // Args reads the arguments after 'this'. ScriptOrNull lets a null scene through as a NULL
    // pointer instead of refusing it, so a null scene ends in a plain Return with nothing loaded.
    ScriptStackHandler s(v);
    nScene* scene;
    const char* path;
    if (!s.Args(ScriptOrNull(scene), path)) return SQ_ERROR;
    if (scene) scene->LoadAIPaths(path);
    return s.Return();
}

// A NULL scene finds nothing.
SQInteger SceneFindAIPath(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    const char* name;
    if (!s.Args(ScriptOrNull(scene), name)) return SQ_ERROR;
    // With no scene the result is 0 without a lookup. Either way the pointer, NULL included, goes
    // back as a Path object; the constants table below gives a 0 Path the name NullPath.
    return s.ReturnObject(scene ? static_cast<void*>(scene->FindAIPath(name)) : 0, objectTypePath, false);
}

SQInteger AIPathGetMotion(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAIPath* path;
    if (!s.Args(path)) return SQ_ERROR;
    // The object returned holds the address of the motion that GetMotion gives for this path, not
    // a copy of it.
    return s.ReturnObject(static_cast<void*>(&path->GetMotion()), objectTypeMotion, false);
}

nVector Position(nAIPath* path, float time)
{
    // The result starts at the origin, so any component GetPosition leaves unwritten reads as 0.
    nVector at(0.0f, 0.0f, 0.0f);
    path->GetPosition(time, at);
    return at;
}

SQInteger AIPathGetPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAIPath* path;
    float time;
    if (!s.Args(path, time)) return SQ_ERROR;
    return s.Return(Position(path, time));
}

// The point (w forced to 1); a failed query gives the point back unchanged.
SQInteger AIPathGetClosestPoint(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAIPath* path;
    nVector point;
    if (!s.Args(path, point)) return SQ_ERROR;
    // closest starts as the point itself, so when the query writes nothing the script gets its own
    // point back. The 0 asks for no time.
    nVector closest = point;
    path->GetClosestPoint(point, &closest, 0);
    return s.Return(closest);
}

// 0 when the query fails.
SQInteger AIPathGetClosestTime(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAIPath* path;
    nVector point;
    if (!s.Args(path, point)) return SQ_ERROR;
    float time = 0.0f;
    // A false result resets the time to 0, whatever the query may have written before failing.
    if (!path->GetClosestPoint(point, 0, &time)) time = 0.0f;
    return s.Return(time);
}

}  // namespace

// Each row gives a script name, its handler, a Squirrel type mask and a help text; the all-zero
// row ends the table. '.' takes any 'this', 'x' an instance, 's' a string, 'n' a number. Several
// rows share one handler, so those names behave identically.
const ScriptFunctionDecl g_AIPathScriptFunctions[] = {
    {"SceneLoadAIPath", SceneLoadAIPath, ".xs", "(scene: Scene?, path) | Makes every motion of the file's \"Paths\" (or \"Motions\") record an AI path of the scene; a null scene loads nothing."},
    {"SceneFindAIPath", SceneFindAIPath, ".xs", "(scene: Scene?, name) -> Path | The scene's AI path of that name, or a null Path (with the line \"Could not find AI path '<name>'.\"); a null scene finds nothing."},
    {"SceneAIPathFind", SceneFindAIPath, ".xs", "(scene: Scene?, name) -> Path | Another name of SceneFindAIPath."},
    {"AIPathGetMotion", AIPathGetMotion, ".x", "(path: Path) -> Motion | The motion that draws the path."},
    {"AIPathGetMatrix", ScriptGet<&nAIPath::GetMatrix>, ".x", "(path: Path) -> Matrix4 | The matrix that places the path in the scene."},
    {"AIPathSetMatrix", ScriptSet<&nAIPath::SetMatrix>, ".xx", "(path: Path, matrix: Matrix4) | Places the path in the scene by a matrix."},
    {"AIPathGetPosition", AIPathGetPosition, ".xn", "(path: Path, time) -> Vector | Where the path is at `time` (seconds, repeating past its length), through its matrix. The path runs straight between the key times of its position channels; two keys at one place make a pause."},
    {"AIPathGetClosestPosition", AIPathGetClosestPoint, ".xx", "(path: Path, point: Vector) -> Vector | The point of the path closest to `point`; `point` itself when the path has no points."},
    {"AIPathGetClosestPoint", AIPathGetClosestPoint, ".xx", "(path: Path, point: Vector) -> Vector | Another name of AIPathGetClosestPosition."},
    {"AIPathGetClosestTime", AIPathGetClosestTime, ".xx", "(path: Path, point: Vector) -> float | The path's time (seconds) at its point closest to `point`; 0 when the path has no points."},
    {0, 0, 0}};

// The value 0 with the Path kind, the same null a failed SceneFindAIPath gives.
const ScriptConstantDecl g_AIPathScriptConstants[] = {
    {"NullPath", 0, objectTypePath, "A null Path."},
    {0, 0, 0}};

void RegisterAIPathScriptAPI(HSQUIRRELVM v)
{
    // The functions go in before the constants; each call walks its table up to the all-zero row.
    ScriptRegisterFunctions(v, g_AIPathScriptFunctions);
    ScriptRegisterConstants(v, g_AIPathScriptConstants);
}
