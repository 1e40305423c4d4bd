// The Light functions: type, colours, intensities, cone and edge angles and the projected
// texture. Setters only store; the renderer's copy of the light follows at the next
// evaluation in which the light is active (the projected texture at once).

#include "resources/nResourceLoader.h"
#include "resources/nTexture.h"
#include "scene/nLight.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nItemScriptArgs.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nSceneScriptArgs.h"

namespace {

// The texture loaded through the light's engine (cached); a name that gives none clears it.
SQInteger LightSetProjectionTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMLight* item;
    const char* name;
    if (!s.Args(item, name)) return SQ_ERROR;
    nLight& light = item->GetLight();
    // LoadTexture goes through the light's engine. A name that yields no texture gives a null
    // result, and storing it clears the projection map.
    light.SetProjectionMap(LoadTexture(light.GetEngine(), name, false, false));
    // Evaluate hands the new map to the renderer now, instead of at the light's next active
    // evaluation as with the setters in the table.
    item->Evaluate();
    return s.Return();
}

}  // namespace

// Most entries bind nLight getters and setters through the generic templates; only the projection
// texture needs its own handler. The all-zero entry ends the table.
const ScriptFunctionDecl g_LightScriptFunctions[] = {
    {"LightGetItem", ScriptKindGetItem<nMLight>, ".x", "(light: Light) -> Item | The same item as an Item object."},
    {"LightGetType", ScriptGet<&nLight::GetType>, ".x", "(light: Light) -> integer | The light's kind: a LightType constant."},
    {"LightSetType", ScriptSet<&nLight::SetType>, ".xi", "(light: Light, type) | The light's kind: a LightType constant."},
    {"LightGetDiffuseColor", ScriptGet<&nLight::GetDiffuse>, ".x", "(light: Light) -> Vector | The colour the light gives surfaces (red, green, blue in x, y, z, 0 to 1)."},
    {"LightSetDiffuseColor", ScriptSet<&nLight::SetDiffuse>, ".xx", "(light: Light, colour: Vector) | The colour the light gives surfaces; seen from the light's next evaluation."},  // alpha 1
    {"LightGetDiffuseIntensity", ScriptGet<&nLight::GetDiffuseIntensity>, ".x", "(light: Light) -> float | The strength of the light's colour."},
    {"LightSetDiffuseIntensity", ScriptSet<&nLight::SetDiffuseIntensity>, ".xn", "(light: Light, intensity) | The strength of the light's colour."},
    {"LightGetSpecularColor", ScriptGet<&nLight::GetSpecular>, ".x", "(light: Light) -> Vector | The colour of the light's highlights."},
    {"LightSetSpecularColor", ScriptSet<&nLight::SetSpecular>, ".xx", "(light: Light, colour: Vector) | The colour of the light's highlights."},  // alpha 1
    {"LightGetSpecularIntensity", ScriptGet<&nLight::GetSpecularIntensity>, ".x", "(light: Light) -> float | The strength of the light's highlights."},
    {"LightSetSpecularIntensity", ScriptSet<&nLight::SetSpecularIntensity>, ".xn", "(light: Light, intensity) | The strength of the light's highlights."},
    {"LightGetConeAngle", ScriptGet<&nLight::GetConeAngle>, ".x", "(light: Light) -> float | A spot light's cone angle, in radians."},
    {"LightSetConeAngle", ScriptSet<&nLight::SetConeAngle>, ".xn", "(light: Light, angle) | A spot light's cone angle, in radians."},
    {"LightGetEdgeAngle", ScriptGet<&nLight::GetEdgeAngle>, ".x", "(light: Light) -> float | A spot light's edge angle (the soft rim beyond the cone), in radians."},
    {"LightSetEdgeAngle", ScriptSet<&nLight::SetEdgeAngle>, ".xn", "(light: Light, angle) | A spot light's edge angle, in radians."},
    {"LightSetProjectionTexture", LightSetProjectionTexture, ".xs", "(light: Light, texture) | A picture file the light projects like a slide (through the resource cache); a name that gives no texture removes it."},
    {0, 0, 0}};

// LightTypeLinear is the script name for LightTypeParallel, so a script that sets it gets a
// parallel light.
const ScriptConstantDecl g_LightScriptConstants[] = {
    {"LightTypeNone", LightTypeNone, ScriptConstantInteger, "Light kind: no light."},
    {"LightTypePoint", LightTypePoint, ScriptConstantInteger, "Light kind: a point light, shining every way from where it is."},
    {"LightTypeLinear", LightTypeParallel, ScriptConstantInteger, "Light kind: a parallel light, like the sun, along its z axis."},
    {"LightTypeSpot", LightTypeSpot, ScriptConstantInteger, "Light kind: a spot light, a cone along its z axis."},
    {0, 0, 0}};

void RegisterLightScriptAPI(HSQUIRRELVM v)
{
    // Functions are registered first and constants after; both tables end at an all-zero entry.
    ScriptRegisterFunctions(v, g_LightScriptFunctions);
    ScriptRegisterConstants(v, g_LightScriptConstants);
}
