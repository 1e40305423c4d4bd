/*
 * Binds motions and animation-source lists to Squirrel. Motion objects answer their name and
 * length and a sampled position, and AnimationSource objects wrap a list of sources that change
 * loop, clock, speed and weight together. The two loop setters go through
 * EveryMotionSourceNotDone, which walks the list and changes only entries that are
 * nMotionAnimationSource and not done yet. Clock, clock scale and weight go straight to the list
 * object. Two separate register functions install the Motion set and the AnimationSource set, each
 * with its own constants (motion channels and loop modes).
 */
#include "scriptapi/nMotionScriptAPI.h"

#include <cstdint>

#include "core/nVector.h"
#include "scene/nAnimationSource.h"
#include "scene/nCurve.h"
#include "scene/nMotion.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nScriptObjectKinds.h"

// Motion objects point at a motion of an item's player, never owned (the scene invalidates
// them with their item). AnimationSource objects own their nAnimationSourceList (not the
// sources, which the players share).

namespace {

// Motions.

const char* MotionName(nMotion* motion) { return motion->GetName().GetCStr(); }

// The X, Y and Z position channels at the time, repeating past the length; w = 1.
SQInteger MotionEvaluatePosition(HSQUIRRELVM v)
{
    // The time is read as a float in seconds and passed on without any range check, so negative or
    // large times are left to EvaluatePosition.
    ScriptStackHandler s(v);
    nMotion* motion;
    float time;
    if (!s.Args(motion, time)) return SQ_ERROR;
    // All three start at 0, so any of them the call does not write comes back as 0 in the vector.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // LoopRepeat is always passed, whatever loop mode the motion or any source uses. A time past
    // the length therefore wraps instead of holding the last value.
    motion->EvaluatePosition(time, x, y, z, LoopRepeat);
    return s.Return(nVector(x, y, z, 1.0f));
}

// Animation sources. The loop setters leave the sources that are done alone.

template<class Change>
void EveryMotionSourceNotDone(nAnimationSourceList* list, Change change)
{
    // Walks the singly linked list from its head. Each node's value holds a reference, and Get
    // gives the source itself.
    for (nAnimationSourceList::List::Node* n = list->GetHead(); n; n = n->next) {
        // dynamic_cast gives null for sources of any other kind, so those are skipped without
        // notice, as are the motion sources that report IsDone.
        nMotionAnimationSource* source = dynamic_cast<nMotionAnimationSource*>(n->value->Get());
        if (source && !source->IsDone()) change(source);
    }
}

void SetLoopMode(nAnimationSourceList* list, int32_t mode)
{
    // mode is captured by value and passed unchecked, so any integer a script gives reaches each
    // source's SetLoopMode.
    EveryMotionSourceNotDone(list, [mode](nMotionAnimationSource* source) { source->SetLoopMode(mode); });
}

SQInteger AnimationSourceSetLoop(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAnimationSourceList* list;
    float start, end;
    if (!s.Args(list, start, end)) return SQ_ERROR;
    // start and end are captured by value and given to every remaining motion source as they are.
    // Nothing here checks that start comes before end.
    EveryMotionSourceNotDone(list, [start, end](nMotionAnimationSource* source) { source->SetLoop(start, end); });
    return s.Return();
}

SQInteger AnimationSourceSetWeight(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nAnimationSourceList* list;
    float weight, fadeTime;
    if (!s.Args(list, weight, fadeTime)) return SQ_ERROR;
    // Weight and fade time go to the list object itself rather than through
    // EveryMotionSourceNotDone. The sources that are done are not filtered out at this level.
    list->SetWeight(weight, fadeTime);
    return s.Return();
}

}

// MotionGetName goes through the local MotionName helper, because ScriptGet needs a function that
// returns a C string. Length comes directly from nMotion::GetDuration.
const ScriptFunctionDecl g_MotionScriptFunctions[] = {
    {"MotionGetName", ScriptGet<&MotionName>, ".x", "(motion: Motion) -> string | The motion's name."},
    {"MotionGetLength", ScriptGet<&nMotion::GetDuration>, ".x", "(motion: Motion) -> float | The motion's length in seconds: the time of its last key."},
    {"MotionEvaluatePosition", MotionEvaluatePosition, ".xn", "(motion: Motion, time) -> Vector | The position the motion's X, Y and Z position channels give at `time` (seconds), repeating past its length."},
    {0, 0, 0}};

// Each constant passes the engine's own channel enumerator through unchanged, so scripts and the
// motion code share the same numbers.
const ScriptConstantDecl g_MotionScriptConstants[] = {
    {"ChannelNone", ChannelNone, ScriptConstantInteger, "Motion channel 0: none."},
    {"ChannelXPos", ChannelXPos, ScriptConstantInteger, "Motion channel of the position along x."},
    {"ChannelYPos", ChannelYPos, ScriptConstantInteger, "Motion channel of the position along y."},
    {"ChannelZPos", ChannelZPos, ScriptConstantInteger, "Motion channel of the position along z."},
    {"ChannelXRot", ChannelXRot, ScriptConstantInteger, "Motion channel of the rotation about x."},
    {"ChannelYRot", ChannelYRot, ScriptConstantInteger, "Motion channel of the rotation about y."},
    {"ChannelZRot", ChannelZRot, ScriptConstantInteger, "Motion channel of the rotation about z."},
    {"ChannelXScl", ChannelXScl, ScriptConstantInteger, "Motion channel of the scale along x."},
    {"ChannelYScl", ChannelYScl, ScriptConstantInteger, "Motion channel of the scale along y."},
    {"ChannelZScl", ChannelZScl, ScriptConstantInteger, "Motion channel of the scale along z."},
    {"ChannelXPiv", ChannelXPiv, ScriptConstantInteger, "Motion channel of the pivot along x."},
    {"ChannelYPiv", ChannelYPiv, ScriptConstantInteger, "Motion channel of the pivot along y."},
    {"ChannelZPiv", ChannelZPiv, ScriptConstantInteger, "Motion channel of the pivot along z."},
    {"ChannelRDif", ChannelRDif, ScriptConstantInteger, "Motion channel of the diffuse colour's red."},
    {"ChannelGDif", ChannelGDif, ScriptConstantInteger, "Motion channel of the diffuse colour's green."},
    {"ChannelBDif", ChannelBDif, ScriptConstantInteger, "Motion channel of the diffuse colour's blue."},
    {"ChannelRSpc", ChannelRSpc, ScriptConstantInteger, "Motion channel of the specular colour's red."},
    {"ChannelGSpc", ChannelGSpc, ScriptConstantInteger, "Motion channel of the specular colour's green."},
    {"ChannelBSpc", ChannelBSpc, ScriptConstantInteger, "Motion channel of the specular colour's blue."},
    {"ChannelDiffuseIntensity", ChannelDiffuseIntensity, ScriptConstantInteger, "Motion channel of a light's diffuse intensity."},
    {"ChannelSpecularIntensity", ChannelSpecularIntensity, ScriptConstantInteger, "Motion channel of a light's specular intensity."},
    {"ChannelConeAngle", ChannelConeAngle, ScriptConstantInteger, "Motion channel of a spot light's cone angle."},
    {"ChannelEdgeAngle", ChannelEdgeAngle, ScriptConstantInteger, "Motion channel of a spot light's edge angle."},
    {"ChannelAlpha", ChannelAlpha, ScriptConstantInteger, "Motion channel of the opacity."},
    {"ChannelZoomFactor", ChannelZoomFactor, ScriptConstantInteger, "Motion channel of a camera's zoom."},
    {"ChannelRange", ChannelRange, ScriptConstantInteger, "Motion channel of a light's range."},
    {"ChannelFogStart", ChannelFogStart, ScriptConstantInteger, "Motion channel of the fog's start distance."},
    {"ChannelFogEnd", ChannelFogEnd, ScriptConstantInteger, "Motion channel of the fog's end distance."},
    {"ChannelRFog", ChannelRFog, ScriptConstantInteger, "Motion channel of the fog colour's red."},
    {"ChannelGFog", ChannelGFog, ScriptConstantInteger, "Motion channel of the fog colour's green."},
    {"ChannelBFog", ChannelBFog, ScriptConstantInteger, "Motion channel of the fog colour's blue."},
    {0, 0, 0}};

// The loop-mode and clock-scale setters take one value and use ScriptSet. The two-value calls
// (loop range, weight with fade) need the local wrappers above, since each reads three arguments.
const ScriptFunctionDecl g_AnimationSourceScriptFunctions[] = {
    {"AnimationSourceSetLoopMode", ScriptSet<&SetLoopMode>, ".xi", "(sources: AnimationSource, mode) | How the motions started by one request go on past their loop range (an Animation constant); sources already done are left alone."},
    {"AnimationSourceSetLoop", AnimationSourceSetLoop, ".xnn", "(sources: AnimationSource, start, end) | The time range (seconds) the motions loop in; sources already done are left alone."},
    {"AnimationSourceGetClock", ScriptGet<&nAnimationSourceList::GetClock>, ".x", "(sources: AnimationSource) -> float | The time reached by the first motion of the request (seconds), 0 when it started none."},
    {"AnimationSourceSetClock", ScriptSet<&nAnimationSourceList::SetClock>, ".xn", "(sources: AnimationSource, time) | Moves every motion of the request to `time` (seconds)."},
    {"AnimationSourceSetClockScale", ScriptSet<&nAnimationSourceList::SetClockScale>, ".xn", "(sources: AnimationSource, scale) | The speed of every motion of the request: 1 normal, 0 paused, negative backwards."},
    {"AnimationSourceSetWeight", AnimationSourceSetWeight, ".xnn", "(sources: AnimationSource, weight, fadeTime) | How much the motions count against the others playing on the same items (0 or more), reached at once when `fadeTime` is 0 or less, else over `fadeTime` seconds."},
    {0, 0, 0}};

// AnimationRepeat is the same LoopRepeat that MotionEvaluatePosition always applies, so a script
// can match that behaviour on its sources.
const ScriptConstantDecl g_AnimationSourceScriptConstants[] = {
    {"AnimationReset", LoopReset, ScriptConstantInteger, "Loop mode: past the range a motion gives its rest value."},
    {"AnimationRepeat", LoopRepeat, ScriptConstantInteger, "Loop mode: the motion starts again from the beginning of its range."},
    {"AnimationOscillate", LoopOscillate, ScriptConstantInteger, "Loop mode: the motion runs forwards and backwards in turn."},
    {"AnimationOffsetRepeat", LoopOffsetRepeat, ScriptConstantInteger, "Loop mode: the motion repeats, each time going on from where the last one ended (a walk that keeps going)."},
    {0, 0, 0}};

void RegisterMotionScriptAPI(HSQUIRRELVM v)
{
    // Only the Motion table and its channel constants are installed; the AnimationSource set has
    // its own register function below.
    ScriptRegisterFunctions(v, g_MotionScriptFunctions);
    ScriptRegisterConstants(v, g_MotionScriptConstants);
}

void RegisterAnimationSourceScriptAPI(HSQUIRRELVM v)
{
    // The lists' objects free them, whichever family registers first.
    ScriptRegisterSourceListLifetime();
    // Called after the lifetime registration, as the comment above requires.
    ScriptRegisterFunctions(v, g_AnimationSourceScriptFunctions);
    ScriptRegisterConstants(v, g_AnimationSourceScriptConstants);
}
