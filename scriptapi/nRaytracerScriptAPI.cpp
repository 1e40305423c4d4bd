// The Raytracer functions. Sizes from scripts are checked before they reach the raytracer: a
// trace of no size or beyond the raytracer's limit, and spread tables of no size, are refused
// with a line; larger tables are capped. A trace is bounded as the script that asks for it: one
// whose memory would pass the scripts' budget is refused with a line before it starts, and one
// that runs past the call's time bound stops between rows with the script error of that bound.

#include <atomic>
#include <new>

#include "core/nLog.h"
#include "core/nString.h"
#include "drivers/raytrace/nRaytracer.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureTGA.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nRaytracerScriptAPI.h"
#include "scriptapi/nScriptObjectKinds.h"

namespace {

void DestroyRaytracer(void* native)
{
    delete static_cast<nRaytracer*>(native);
}

// A size a script gives: 1 to limit, else one line naming what it was for.
bool SizeInRange(SQInteger value, SQInteger limit, const char* what)
{
    if (value >= 1 && value <= limit) return true;
    *g_log << "[!] Raytracer " << what << " " << nString::Format("%lld", (long long)value).GetCStr()
           << " is outside 1 to " << (int32_t)limit << ".\n";
    return false;
}

// What a trace of width x height holds while it runs: the picture (RGBA8) and the float frame,
// and the stored field of an interlaced sequence.
uint64_t RaytraceBytes(const nRaytracer* raytracer, SQInteger width, SQInteger height)
{
    nRaytracerSettings settings;
    raytracer->GetSettings(settings);
    const uint64_t rows = settings.interlaced ? (uint64_t)height / 2 : (uint64_t)height;
    uint64_t bytes = (uint64_t)width * rows * (4 + sizeof(nRaytraceColor));
    if (settings.interlaced) bytes += (uint64_t)width * (uint64_t)height * 4;
    return bytes;
}

// The running call's time bound, watched between the rows of a trace (on its threads).
struct TraceTime
{
    nRaytracer* raytracer;
    const nSquirrelVM* vm;  // NULL: none
    std::atomic<bool> late;
};

void WatchTraceTime(const nRaytraceProgress& progress, void* context)
{
    TraceTime* time = static_cast<TraceTime*>(context);
    if (time->vm && time->vm->IsPastCallTime()) {
        time->late = true;
        time->raytracer->Stop();
    }
}

SQInteger EngineNewRaytracer(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    nRaytracer* raytracer = new (std::nothrow) nRaytracer(engine);
    return s.ReturnObject(static_cast<void*>(raytracer), objectTypeRaytracer, raytracer != 0);
}

// The raytracer goes with its script object; the entry is kept for the scripts that call it.
SQInteger RaytracerDeleteSelf(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    if (!s.Args(raytracer)) return SQ_ERROR;
    *g_log << "[*] RaytracerDeleteSelf() is now obsolete, you can remove this call.\n";
    return s.Return();
}

SQInteger RaytracerSetAntialias(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    bool enable, jitter;
    SQInteger samples;
    float threshold;
    if (!s.Args(raytracer, enable, samples, threshold, jitter)) return SQ_ERROR;
    if (samples > kRaytraceMaxSamples) samples = kRaytraceMaxSamples;  // the raytracer takes below 1 as 1
    if (samples < 0) samples = 0;
    nRaytracerSettings settings;
    raytracer->GetSettings(settings);
    settings.antialias = enable ? 1 : 0;
    settings.antialiasSamples = (int32_t)samples;
    settings.antialiasThreshold = threshold;
    settings.jitter = jitter ? 1 : 0;
    raytracer->SetSettings(settings);
    return s.Return();
}

SQInteger RaytracerSetGlobalIllum(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    bool enable;
    SQInteger tableSize, bounces;
    if (!s.Args(raytracer, enable, tableSize, bounces)) return SQ_ERROR;
    if (tableSize < 1) {
        SizeInRange(tableSize, kRaytraceMaxSpreadSize, "spread table size");
        return s.Return();
    }
    if (tableSize > kRaytraceMaxSpreadSize) {
        *g_log << "[*] Raytracer spread table size " << nString::Format("%lld", (long long)tableSize).GetCStr()
               << " capped to " << kRaytraceMaxSpreadSize << ".\n";
        tableSize = kRaytraceMaxSpreadSize;
    }
    nRaytracerSettings settings;
    raytracer->GetSettings(settings);
    settings.globalIllumination = enable ? 1 : 0;
    settings.spreadSize = (int32_t)tableSize;
    settings.giBounces = bounces < 0 ? 0 : (bounces > 64 ? 64 : (int32_t)bounces);
    raytracer->SetSettings(settings);
    return s.Return();
}

SQInteger RaytracerSetInterlace(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    bool enable, startField;
    if (!s.Args(raytracer, enable, startField)) return SQ_ERROR;
    nRaytracerSettings settings;
    raytracer->GetSettings(settings);
    settings.interlaced = enable ? 1 : 0;
    settings.startField = startField ? 1 : 0;
    raytracer->SetSettings(settings);
    return s.Return();
}

SQInteger RaytracerSetScene(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    nScene* scene;
    if (!s.Args(raytracer, scene)) return SQ_ERROR;
    return s.Return(raytracer->SetScene(scene));
}

SQInteger RaytracerTrace(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRaytracer* raytracer;
    const char* path;
    SQInteger width, height;
    if (!s.Args(raytracer, path, width, height)) return SQ_ERROR;
    if (!SizeInRange(width, kRaytraceMaxSize, "width") || !SizeInRange(height, kRaytraceMaxSize, "height"))
        return s.Return(false);
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    const nString what = nString::Format("Raytrace of %lld x %lld", (long long)width, (long long)height);
    if (vm && !vm->MayAllocate(RaytraceBytes(raytracer, width, height), what.GetCStr())) return s.Return(false);
    TraceTime time = {raytracer, vm, false};
    raytracer->SetProgressCallback(WatchTraceTime, &time);
    nPicture picture;
    const bool traced = raytracer->Trace(picture, (int32_t)width, (int32_t)height);
    raytracer->SetProgressCallback(0, 0);
    if (time.late) return vm->StopForTime(v);
    if (!traced || !picture.GetPixels()) return s.Return(false);
    return s.Return(SavePictureTGA(path, picture));
}

}  // namespace

const ScriptFunctionDecl g_RaytracerScriptFunctions[] = {
    {"EngineNewRaytracer", EngineNewRaytracer, ".x", "(engine: Engine) -> Raytracer | A new CPU raytracer, owned by the script object (freed when no script holds it), with the default settings: shadows through transparent surfaces, reflections, supersampling on (4 x 4 where a pixel differs from its neighbours), no gathered light, not interlaced. Bind a scene with RaytracerSetScene."},
    {"RaytracerDeleteSelf", RaytracerDeleteSelf, ".x", "(raytracer: Raytracer) | Only logs \"[*] RaytracerDeleteSelf() is now obsolete, you can remove this call.\": the raytracer goes with its script object."},
    {"RaytracerSetAntialias", RaytracerSetAntialias, ".xbinb", "(raytracer: Raytracer, enable, samples, threshold, jitter) | The supersampling pass: on or off, `samples` x `samples` rays in a pixel that needs them (at most 16), where a neighbour differs by more than `threshold` (squared distance of the RGB colours, 0 to 3; 0.0075 by default), jittered or on a grid."},
    {"RaytracerSetGlobalIllum", RaytracerSetGlobalIllum, ".xbii", "(raytracer: Raytracer, enable, tableSize, bounces) | Gathered light: on or off, `tableSize` x `tableSize` rays gathered at each hit (1 to 64; more is capped with a line, less refused with one), bounced at most `bounces` times (0 to 64)."},
    {"RaytracerSetInterlace", RaytracerSetInterlace, ".xbb", "(raytracer: Raytracer, enable, startField) | Interlaced tracing: each trace renders every other row, the two fields of a sequence making one picture; `startField` picks the field a sequence starts with."},
    {"RaytracerStartInterlacedSequence", ScriptCall<&nRaytracer::StartInterlacedSequence>, ".x", "(raytracer: Raytracer) | Starts a new interlaced sequence: the next trace renders the start field again."},
    {"RaytracerSetScene", RaytracerSetScene, ".xx", "(raytracer: Raytracer, scene: Scene) -> bool | Takes a copy of the scene (its objects, lights and current camera) to trace; later changes of the scene are seen after binding it again. False when memory runs out."},
    {"RaytracerTrace", RaytracerTrace, ".xsii", "(raytracer: Raytracer, path, width, height) -> bool | Traces the bound scene's camera view into a picture of width x height pixels (1 to 16384; other sizes are refused with a line) and writes it as a 32-bit TGA file at `path` (a game run from an archive writes to the disk only with the \"disc:\" prefix, as \"disc:shot.tga\"); on the disk the file is replaced whole or not at all, so a write that fails keeps the old file. False when no scene is bound, when an interlaced sequence waits for its second field (then nothing is written), or when the file cannot be written."},
    {0, 0, 0},
};

void RegisterRaytracerScriptAPI(HSQUIRRELVM v)
{
    ScriptSetObjectTypeLifetime(objectTypeRaytracer, nObjectTypeLifetime{0, 0, DestroyRaytracer});
    ScriptRegisterFunctions(v, g_RaytracerScriptFunctions);
}
