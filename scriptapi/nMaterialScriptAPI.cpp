/*
 * Gives scripts Material objects: read and write a material's four colours, test and change its
 * render flags, and query or edit its texture stages. Each function takes the material from its
 * first argument and works on it directly. Stages are found by channel through ChannelStage, which
 * logs when no stage is bound; two functions use a raw stage index instead. Flag changes and most
 * stage changes reach the drawing only after nMaterial::Update, which some setters call themselves
 * and MaterialFlagSet leaves to the script. RegisterMaterialScriptAPI installs the retain and
 * release pair before the functions, so every Material object keeps its material alive.
 */
#include "scriptapi/nMaterialScriptAPI.h"

#include <cstdint>

#include "core/nLog.h"
#include "resources/nMaterial.h"
#include "resources/nRenderMap.h"
#include "resources/nTexture.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nScriptObjectKinds.h"

// Material objects wrap an nMaterial the script never owns but holds a reference on. A channel
// names the stage bound to it in the material's channel table; a stage index (0 to 5) names a
// stage directly.

namespace {

// A Material object holds a reference on its material while it lives, as a Geometry object
// does on its geometry: a material handed out by a geometry outlives the geometry while a
// script holds it.
void RetainMaterial(void* native) { static_cast<nMaterial*>(native)->AddRef(); }
// The pair to RetainMaterial, run when a Material object is let go, so the script's reference is
// dropped exactly once.
void ReleaseMaterial(void* native) { static_cast<nMaterial*>(native)->Release(); }

const char* NameOf(const nMaterial* material)
{
    // A material with no name gives a null C string; it is turned into "" so the log lines and
    // string returns below never receive null.
    const char* name = material->GetName().GetCStr();
    return name ? name : "";
}

// The stage on the channel, or NULL after the log line of a missing stage.
nMaterialStage* ChannelStage(nMaterial* material, int32_t channel)
{
    // Only a stage bound to the channel is returned. The log line lets a script see which channel
    // and material failed, and every caller treats the null result as "nothing to read or write".
    nMaterialStage* stage = material->GetStage(channel, false);
    if (!stage)
        *g_log << "[!] Could not fetch texture stage (" << channel << ") from material '"
               << NameOf(material) << "'.\n";
    return stage;
}

SQInteger MaterialUpdate(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    if (!s.Args(material)) return SQ_ERROR;
    // Recomputes what the material's flags and stages imply and hands the material to the renderer
    // again; the setters that change stages call it themselves, while MaterialFlagSet does not.
    material->Update();
    return s.Return();
}

SQInteger MaterialGetName(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    if (!s.Args(material)) return SQ_ERROR;
    return s.Return(NameOf(material));
}

// Colour is a pointer to an nVector member, so one template serves the ambient, specular, diffuse
// and self-illumination colours.
template<nVector nMaterial::*Colour>
SQInteger GetColour(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    if (!s.Args(material)) return SQ_ERROR;
    return s.Return(material->*Colour);
}

template<nVector nMaterial::*Colour>
SQInteger SetColour(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    nVector colour;
    // ScriptColourArg reads the colour argument, and the colour is stored without a call to
    // Update.
    if (!s.Args(material, ScriptColourArg{colour})) return SQ_ERROR;
    material->*Colour = colour;
    return s.Return();
}

SQInteger MaterialBuildShaderTreeFromFixedFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    if (!s.Args(material)) return SQ_ERROR;
    // The current render map is detached before the default one is built, and Update then hands
    // the result to the renderer.
    material->SetRenderMap(0);
    material->SetRenderMap(material->BuildDefaultRenderMap());
    material->Update();
    return s.Return();
}

SQInteger MaterialFlagSet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t bits;
    bool on;
    if (!s.Args(material, bits, on)) return SQ_ERROR;
    // The script's int32 bits are reinterpreted as uint32, so sign bits become flag bits. Example:
    // renderFlags 0b0110, bits 0b0010, on false gives 0b0100. Update is not called here.
    if (on) material->renderFlags |= (uint32_t)bits;
    else material->renderFlags &= ~(uint32_t)bits;
    return s.Return();
}

SQInteger MaterialFlagGet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t bits;
    if (!s.Args(material, bits)) return SQ_ERROR;
    // True when any of the given bits is set, not all. Example: asking Shadeless plus Add of a
    // material with only Add set gives true.
    return s.Return((material->renderFlags & (uint32_t)bits) != 0);
}

SQInteger MaterialHasChannel(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    if (!s.Args(material, channel)) return SQ_ERROR;
    // A direct stage lookup with no log line, so testing an unbound channel stays silent.
    return s.Return(material->GetStage(channel, false) != 0);
}

SQInteger MaterialStageSetChannel(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t index, channel;
    if (!s.Args(material, index, channel)) return SQ_ERROR;
    // A stage index outside 0 to kStageCount - 1 returns without a log line or an error; only a
    // bad channel is reported.
    if (index < 0 || index >= nMaterial::kStageCount) return s.Return();
    // A stage on a channel no table entry names would drop out of sight: refused.
    if (channel < 0 || channel >= MaterialChannelCount) {
        *g_log << "[!] Invalid channel " << channel << " for a stage of material '" << NameOf(material)
               << "'.\n";
        return s.Return();
    }
    material->GetStageAt(index).channel = channel;
    // Called after every rebinding, so the stage table is checked again once a channel changes.
    material->ValidateStages();
    return s.Return();
}

SQInteger MaterialStageGetChannel(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t index;
    if (!s.Args(material, index)) return SQ_ERROR;
    // An index out of range gives 0, the same value ChannelNone has, so a caller cannot tell it
    // apart from a stage bound to no channel.
    if (index < 0 || index >= nMaterial::kStageCount) return s.Return((int32_t)0);
    return s.Return((int32_t)material->GetStageAt(index).channel);
}

SQInteger MaterialChannelGetUVMatrix(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    if (!s.Args(material, channel)) return SQ_ERROR;
    nMaterialStage* stage = ChannelStage(material, channel);
    // With no stage bound, the result is a default-constructed matrix rather than null, so scripts
    // always get a Matrix4.
    return s.Return(stage ? stage->uvMatrix : nMatrix4());
}

SQInteger MaterialChannelSetUVMatrix(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    nMatrix4 matrix;
    if (!s.Args(material, channel, matrix)) return SQ_ERROR;
    // The matrix is stored without a call to Update.
    if (nMaterialStage* stage = ChannelStage(material, channel)) stage->uvMatrix = matrix;
    return s.Return();
}

SQInteger MaterialChannelGetActive(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    if (!s.Args(material, channel)) return SQ_ERROR;
    nMaterialStage* stage = ChannelStage(material, channel);
    // The stage keeps active as an integer; any nonzero value reads as true.
    return s.Return(stage ? stage->active != 0 : false);
}

SQInteger MaterialChannelSetActive(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    bool active;
    if (!s.Args(material, channel, active)) return SQ_ERROR;
    if (nMaterialStage* stage = ChannelStage(material, channel)) {
        // Stored as 1 or 0, and Update follows so the drawing picks up the change.
        stage->active = active ? 1 : 0;
        material->Update();
    }
    return s.Return();
}

SQInteger MaterialChannelSetUVIndex(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel, index;
    if (!s.Args(material, channel, index)) return SQ_ERROR;
    if (nMaterialStage* stage = ChannelStage(material, channel)) {
        // Truncated to 8 bits: index 257 stores 1, and -1 stores 255.
        stage->uvIndex = (uint8_t)index;
        material->Update();
    }
    return s.Return();
}

SQInteger MaterialChannelGetUVIndex(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    if (!s.Args(material, channel)) return SQ_ERROR;
    nMaterialStage* stage = ChannelStage(material, channel);
    // -1 cannot be stored in the 8-bit field, so it marks "no stage" apart from any real index.
    return s.Return(stage ? (int32_t)stage->uvIndex : (int32_t)-1);
}

SQInteger MaterialChannelSetTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    nTexture* texture;
    int32_t channel;
    if (!s.Args(material, texture, channel)) return SQ_ERROR;
    if (nMaterialStage* stage = ChannelStage(material, channel)) {
        // Setting a texture also makes the stage active, so the texture is used without a separate
        // MaterialChannelSetActive call.
        stage->active = 1;
        stage->texture = texture;  // takes a reference on the new texture, drops the old one
        material->Update();
    }
    return s.Return();
}

SQInteger MaterialChannelGetTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMaterial* material;
    int32_t channel;
    if (!s.Args(material, channel)) return SQ_ERROR;
    nMaterialStage* stage = ChannelStage(material, channel);
    // A missing stage or an empty texture handle both give a null Texture object.
    return s.ReturnObject(stage ? static_cast<void*>(stage->texture.Get()) : 0, objectTypeTexture, false);
}

}

// Each entry holds the script name, the handler, the Squirrel parameter mask and the help text;
// the first '.' in a mask is the call's this, and x, i, b stand for an instance, an integer and a
// bool. The colour entries share the two templates, and the all-zero entry ends the table.
const ScriptFunctionDecl g_MaterialScriptFunctions[] = {
    {"MaterialUpdate", MaterialUpdate, ".x", "(material: Material) | Applies changes that alter how the material is drawn (render flags, stages): recomputes its blending and hands it to the renderer again. Colours need no update."},
    {"MaterialGetName", MaterialGetName, ".x", "(material: Material) -> string | The material's name."},
    {"MaterialGetAmbient", GetColour<&nMaterial::ambient>, ".x", "(material: Material) -> Vector | The ambient colour: red, green, blue and alpha in x, y, z and w, 0 to 1."},
    {"MaterialSetAmbient", SetColour<&nMaterial::ambient>, ".xx", "(material: Material, colour: Vector) | Sets the ambient colour (all four components); seen at the next draw."},
    {"MaterialGetSpecular", GetColour<&nMaterial::specular>, ".x", "(material: Material) -> Vector | The specular colour (red, green, blue, alpha in x, y, z, w)."},
    {"MaterialSetSecular", SetColour<&nMaterial::specular>, ".xx", "(material: Material, colour: Vector) | Sets the specular colour (all four components; the name is spelt so); seen at the next draw."},
    {"MaterialGetDiffuse", GetColour<&nMaterial::diffuse>, ".x", "(material: Material) -> Vector | The diffuse colour (red, green, blue, alpha in x, y, z, w)."},
    {"MaterialSetDiffuse", SetColour<&nMaterial::diffuse>, ".xx", "(material: Material, colour: Vector) | Sets the diffuse colour (all four components); seen at the next draw, without MaterialUpdate."},
    {"MaterialGetSelfIllum", GetColour<&nMaterial::self>, ".x", "(material: Material) -> Vector | The self-illumination colour, the light the surface gives by itself."},
    {"MaterialSetSelfIllum", SetColour<&nMaterial::self>, ".xx", "(material: Material, colour: Vector) | Sets the self-illumination colour (all four components); seen at the next draw."},
    {"MaterialBuildShaderTreeFromFixedFunction", MaterialBuildShaderTreeFromFixedFunction, ".x", "(material: Material) | Replaces the material's shader graph (its ShaderMap, from the file or built before) by the default one made from its colours, flags and texture stages, and updates it."},
    {"MaterialFlagSet", MaterialFlagSet, ".xib", "(material: Material, flags, on) | Sets (`on` true) or clears the render flag bits given (MaterialRender constants, added together). Call MaterialUpdate for the drawing to follow."},
    {"MaterialFlagGet", MaterialFlagGet, ".xi", "(material: Material, flags) -> bool | True when any of the render flag bits given is set."},
    {"MaterialHasChannel", MaterialHasChannel, ".xi", "(material: Material, channel) -> bool | True when a texture stage is bound to the channel (a Channel constant)."},
    {"MaterialStageSetChannel", MaterialStageSetChannel, ".xii", "(material: Material, stage, channel) | Binds texture stage `stage` (0 to 5) to a channel (0 to 10). Another stage index does nothing; another channel is refused with the line \"[!] Invalid channel <n> for a stage of material '<name>'.\"."},
    {"MaterialStageGetChannel", MaterialStageGetChannel, ".xi", "(material: Material, stage) -> integer | The channel texture stage `stage` (0 to 5) is bound to; 0 for another index."},
    {"MaterialChannelGetUVMatrix", MaterialChannelGetUVMatrix, ".xi", "(material: Material, channel) -> Matrix4 | The texture-coordinate matrix of the channel's stage; the identity, with the line \"[!] Could not fetch texture stage (<channel>) from material '<name>'.\", when no stage is bound to it."},
    {"MaterialChannelSetUVMatrix", MaterialChannelSetUVMatrix, ".xix", "(material: Material, channel, matrix: Matrix4) | Sets the texture-coordinate matrix of the channel's stage (read by the fixed-function drawing and the raytracer; the shader programs do not use it). Without a stage on the channel, only the line of MaterialChannelGetUVMatrix."},
    {"MaterialChannelGetActive", MaterialChannelGetActive, ".xi", "(material: Material, channel) -> bool | Whether the channel's stage is used; false, with the line of a missing stage, when no stage is bound to it."},
    {"MaterialChannelSetActive", MaterialChannelSetActive, ".xib", "(material: Material, channel, active) | Uses or leaves out the channel's stage, and updates the material; without a stage, only the line of a missing stage."},
    {"MaterialChannelSetUVIndex", MaterialChannelSetUVIndex, ".xii", "(material: Material, channel, index) | Which texture-coordinate set of the geometry the channel's stage reads (0 for the first), and updates the material; without a stage, only the line of a missing stage."},
    {"MaterialChannelGetUVIndex", MaterialChannelGetUVIndex, ".xi", "(material: Material, channel) -> integer | The texture-coordinate set the channel's stage reads; -1, with the line of a missing stage, when no stage is bound to it."},
    {"MaterialChannelSetTexture", MaterialChannelSetTexture, ".xxi", "(material: Material, texture: Texture, channel) | Puts the texture on the channel's stage, makes the stage used and updates the material; without a stage on the channel, only the line of a missing stage."},
    {"MaterialChannelGetTexture", MaterialChannelGetTexture, ".xi", "(material: Material, channel) -> Texture | The texture of the channel's stage; a null Texture, with the line of a missing stage, when no stage is bound to it."},
    {0, 0, 0}};

// NullMaterial uses objectTypeMaterial as its kind with value 0, giving scripts a typed null.
// ChannelColor and ChannelDetail reuse the values of ChannelLight and ChannelDecal, so both names
// of a pair select the same stage.
const ScriptConstantDecl g_MaterialScriptConstants[] = {
    {"NullMaterial", 0, objectTypeMaterial, "A null Material."},
    {"ChannelNone", MaterialChannelNone, ScriptConstantInteger, "Channel 0: no channel."},
    {"ChannelDiffuse", MaterialChannelDiffuse, ScriptConstantInteger, "Channel of the diffuse (colour) texture."},
    {"ChannelDecal", MaterialChannelDecal, ScriptConstantInteger, "Channel of a decal texture laid over the colour (also ChannelDetail)."},
    {"ChannelOpacity", MaterialChannelOpacity, ScriptConstantInteger, "Channel of the opacity texture."},
    {"ChannelSpecular", MaterialChannelSpecular, ScriptConstantInteger, "Channel of the specular texture."},
    {"ChannelGlossiness", MaterialChannelGlossiness, ScriptConstantInteger, "Channel of the glossiness texture."},
    {"ChannelNormal", MaterialChannelNormal, ScriptConstantInteger, "Channel of the normal map."},
    {"ChannelReflection", MaterialChannelReflection, ScriptConstantInteger, "Channel of the reflection (environment) texture."},
    {"ChannelSelfIllum", MaterialChannelSelfIllum, ScriptConstantInteger, "Channel of the self-illumination texture."},
    {"ChannelLight", MaterialChannelLightmap, ScriptConstantInteger, "Channel of the light map (also ChannelColor)."},
    {"ChannelBlendRGB", MaterialChannelBlendRGB, ScriptConstantInteger, "Channel of the RGB blend texture."},
    {"ChannelColor", MaterialChannelLightmap, ScriptConstantInteger, "Another name of ChannelLight."},
    {"ChannelDetail", MaterialChannelDecal, ScriptConstantInteger, "Another name of ChannelDecal."},
    {"MaterialRenderShadeless", MaterialRenderShadeless, ScriptConstantInteger, "Render flag \"Shadeless\": lights do not shade the surface; it shows its colours as they are."},
    {"MaterialRenderSmooth", MaterialRenderSmooth, ScriptConstantInteger, "Render flag \"Smoothing\": the geometry gets vertex normals and is shaded smooth. Without it (or ForceVertexNormal) a geometry has no vertex normals and may draw black under a light."},
    {"MaterialRenderAdd", MaterialRenderAdd, ScriptConstantInteger, "Render flag \"Additive\": the surface is added to what is behind it (glows, flares)."},
    {"MaterialRenderDoubleSided", MaterialRenderDoubleSided, ScriptConstantInteger, "Render flag \"DoubleSided\": both faces are drawn (and hit by rays)."},
    {"MaterialRenderWire", MaterialRenderWire, ScriptConstantInteger, "Render flag \"Wireframe\": the polygons are drawn as lines by the fixed-function frame (DisableShader in engine.cfg); the shader frame draws them filled."},
    {"MaterialRenderVertexColor", MaterialRenderVertexColor, ScriptConstantInteger, "Render flag \"VertexColor\": the geometry's vertex colours tint the surface."},
    {"MaterialRenderSub", MaterialRenderSub, ScriptConstantInteger, "Render flag \"Subtractive\": makes the material blend; the player draws it blended over what is behind it, not subtracted."},
    {"MaterialRenderVertexNormal", MaterialRenderVertexNormal, ScriptConstantInteger, "Render flag \"ForceVertexNormal\": the geometry gets vertex normals even without Smoothing."},
    {"MaterialRenderNormalMapTangent", MaterialRenderNormalMapTangent, ScriptConstantInteger, "Render flag \"NormalMapTangent\": the normal map is in the surface's tangent space (the geometry gets tangent frames)."},
    {"MaterialRenderNoDepthWrite", MaterialRenderNoDepthWrite, ScriptConstantInteger, "Render flag \"NoZWrite\": the surface does not hide what is drawn after it."},
    {"MaterialRenderNoDepthTest", MaterialRenderNoDepthTest, ScriptConstantInteger, "Render flag \"NoZTest\": the surface is drawn over whatever is in front of it."},
    {"MaterialRenderNoFog", MaterialRenderNoFog, ScriptConstantInteger, "Render flag \"NoFog\": the scene's fog leaves the surface alone."},
    {"MaterialRenderFixedFunction", MaterialRenderFixedFunction, ScriptConstantInteger, "Render flag \"FixedFunction\": drawn by the fixed-function path, without shader programs."},
    {"MaterialRenderToonShading", MaterialRenderToonShading, ScriptConstantInteger, "Render flag \"Toon\": kept with the material for other tools; the player draws no cartoon shading."},
    {0, 0, 0}};

void RegisterMaterialScriptAPI(HSQUIRRELVM v)
{
    // The lifetime is set before any function can hand out a Material object, so every one created
    // takes its reference through RetainMaterial.
    ScriptSetObjectTypeLifetime(objectTypeMaterial, nObjectTypeLifetime{RetainMaterial, ReleaseMaterial, 0});
    ScriptRegisterFunctions(v, g_MaterialScriptFunctions);
    ScriptRegisterConstants(v, g_MaterialScriptConstants);
}
