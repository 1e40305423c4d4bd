/*
 * Binds the renderer to scripts: each entry point reads its arguments through
 * ScriptStackHandler::Args with the Renderer object first, makes one or two nRenderer calls, and
 * answers with s.Return or a script error. The two tables map script names, type masks and help
 * text to these functions and to the effect and switch bit constants, and
 * RegisterRendererScriptAPI hands both to the VM. Several names share one native call, through the
 * SetWordBits and TestWordBits templates or the generic ScriptGet, ScriptCall and ScriptSet
 * wrappers. Nothing is kept between calls here; all state lives in the renderer, apart from the
 * memory record GrabDisplayToPicture updates.
 */
#include "scriptapi/nRendererScriptAPI.h"

#include "core/nLog.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "pictures/nPicture.h"
#include "render/nRenderer.h"
#include "scene/nMItem.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"

// Renderer objects wrap the nRenderer itself. Positions and line ends are Vectors read with
// w = 1; colours are Vectors too, with alpha 1 for lines and crosses and as given for fog.

namespace {

// A picture argument: exact kind, a null object raises "CObject is null".
struct PictureArg
{
    // A reference, so reading the argument writes straight into the caller's pointer;
    // PictureArg{picture} must wrap a local that outlives the Args call.
    nPicture*& out;
};

// Args picks this overload for a PictureArg; GetObject's result decides whether Args fails, so a
// wrong kind or a null Picture ends the call with SQ_ERROR.
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, PictureArg p)
{
    return s.GetObject(arg, objectTypePicture, &p.out);
}

// Registry.

SQInteger RegistrySetKey(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    const char* path;
    // Args reads only the renderer and the key; the value is read below by its runtime type, since
    // it may be any of four types.
    if (!s.Args(renderer, path)) return SQ_ERROR;
    // Left empty unless a case below fills it, so an unsupported type still reaches
    // CreateRegistryKey with an empty variant.
    nVariant value;
    switch (s.GetType(3)) {
        case OT_BOOL: {
            bool b = false;
            s.GetBool(3, b);
            value.SetBool(b);
            break;
        }
        case OT_INTEGER: {
            int32_t i = 0;
            // Read into 32 bits, whatever the width of the script's integer.
            s.GetInt(3, i);
            value.SetInt(i);
            break;
        }
        case OT_FLOAT: {
            float f = 0.0f;
            s.GetFloat(3, f);
            value.SetFloat(f);
            break;
        }
        case OT_STRING: {
            const char* text = 0;
            s.GetString(3, text);
            value.SetString(text);
            break;
        }
        // No error is raised: the log line is written and the key is still created or overwritten
        // with the empty value.
        default:
            *g_log << "[*] Incorrect binding argument count.\n";
            break;
    }
    // The result of CreateRegistryKey is not checked, so scripts always get a null return.
    renderer->CreateRegistryKey(path, &value);
    return s.Return();
}

SQInteger RegistryGetKey(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    const char* path;
    if (!s.Args(renderer, path)) return SQ_ERROR;
    // The tag is null when no key matches; ReturnTagValue gets it as is, and the help text gives
    // -1 for that case.
    nMetaTag* tag = renderer->FindRegistryKey(path);
    return s.ReturnTagValue(tag);
}

// Aspect, camera and viewport.

SQInteger SetGlobalAspectRatio(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    float ratio;
    if (!s.Args(renderer, ratio)) return SQ_ERROR;
    // Read before the set, so the call can answer with the ratio that was in force.
    const float previous = renderer->GetGlobalAspectRatio();
    renderer->SetGlobalAspectRatio(ratio);
    return s.Return(previous);
}

SQInteger SetViewItemAndApplyView(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nMItem* item;
    if (!s.Args(renderer, item)) return SQ_ERROR;
    // The kind is checked first, so only a camera item's inner item ever becomes the camera;
    // anything else raises a script error and leaves the view unchanged.
    if (item->GetKind() != ManagedItemCamera) return s.Error("Item is not a camera");
    renderer->SetCamera(item->GetItem());
    // Applied at once, so the new camera is used by the next drawing without waiting for a scene
    // to apply it.
    renderer->ApplyCamera();
    return s.Return();
}

SQInteger SetViewport(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    float x, y, width, height;
    if (!s.Args(renderer, x, y, width, height)) return SQ_ERROR;
    nVector2 output;
    // The fractions are scaled by the current output size and truncated toward zero: with a 1920 x
    // 1080 output, x 0.5, y 0.25, width 0.5, height 0.5 give a viewport at 960, 270 of 960 x 540
    // pixels.
    renderer->GetOutputSize(output);
    renderer->SetViewport((int32_t)(output.x * x), (int32_t)(output.y * y), (int32_t)(output.x * width),
                          (int32_t)(output.y * height));
    return s.Return();
}

// Built from the output size alone, so it never reflects a viewport set by SetViewport.
nVector Viewport(nRenderer* renderer)
{
    nVector2 output;
    renderer->GetOutputSize(output);
    return nVector(0.0f, 0.0f, output.x, output.y);
}

SQInteger SetClippingPlane(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nVector point, normal;
    if (!s.Args(renderer, point, normal)) return SQ_ERROR;
    renderer->SetClipPlane(point, normal);
    return s.Return();
}

SQInteger ClearFrame(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    float red, green, blue;
    if (!s.Args(renderer, red, green, blue)) return SQ_ERROR;
    // Alpha is fixed at 1; scripts give only the three colour parts.
    renderer->Clear(red, green, blue, 1.0f, false);
    return s.Return();
}

SQInteger SetOutputTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nTexture* texture;
    // ScriptOrNull lets a null Texture through, and SetRenderTarget then receives null, which the
    // help text gives as going back to the window.
    if (!s.Args(renderer, ScriptOrNull(texture))) return SQ_ERROR;
    renderer->SetRenderTarget(texture);
    return s.Return();
}

// Fog.

SQInteger SetFog(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    bool enabled;
    nVector colour;
    float nearZ, farZ;
    // ScriptColourArg keeps the colour's alpha as given, unlike the line and cross calls below,
    // which force it to 1.
    if (!s.Args(renderer, enabled, ScriptColourArg{colour}, nearZ, farZ)) return SQ_ERROR;
    renderer->SetFog(enabled, &colour, nearZ, farZ);
    return s.Return();
}

// Control and system words: a bit mask and whether to set or clear it; a test is true when
// any of the bits is set.

template<void (nRenderer::*Set)(uint32_t, bool)>
SQInteger SetWordBits(HSQUIRRELVM v)
{
    // The setter is a template parameter, so each table entry gets its own native function;
    // RendererSetControlFlag and RendererSetControlWord share one instantiation.
    ScriptStackHandler s(v);
    nRenderer* renderer;
    int32_t bits;
    bool on;
    if (!s.Args(renderer, bits, on)) return SQ_ERROR;
    (renderer->*Set)((uint32_t)bits, on);
    return s.Return();
}

// Same pattern as SetWordBits, for the const test methods; the bool they give goes back to the
// script unchanged.
template<bool (nRenderer::*Test)(uint32_t) const>
SQInteger TestWordBits(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    int32_t bits;
    if (!s.Args(renderer, bits)) return SQ_ERROR;
    return s.Return((renderer->*Test)((uint32_t)bits));
}

// Debug lines and crosses.

SQInteger DrawCross(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nVector position;
    if (!s.Args(renderer, position)) return SQ_ERROR;
    // Half size 1 and opaque white are fixed; DrawCrossColored is the variant that takes a colour.
    const nVector white(1.0f, 1.0f, 1.0f, 1.0f);
    renderer->DrawCross(position, 1.0f, &white);
    return s.Return();
}

SQInteger DrawCrossColored(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nVector position, colour;
    if (!s.Args(renderer, position, colour)) return SQ_ERROR;
    // Whatever w the script gave, the cross is drawn opaque.
    colour.w = 1.0f;
    renderer->DrawCross(position, 1.0f, &colour);
    return s.Return();
}

SQInteger DrawLine(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nVector from, to;
    if (!s.Args(renderer, from, to)) return SQ_ERROR;
    // Fixed opaque yellow; DrawLineColored takes a colour instead.
    const nVector yellow(1.0f, 1.0f, 0.0f, 1.0f);
    renderer->DrawLine(from, to, &yellow);
    return s.Return();
}

SQInteger DrawLineColored(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nVector from, to, colour;
    if (!s.Args(renderer, from, to, colour)) return SQ_ERROR;
    // As with crosses, the script's alpha is overwritten with 1.
    colour.w = 1.0f;
    renderer->DrawLine(from, to, &colour);
    return s.Return();
}

// Statistics and grabs.

SQInteger GetStatistics(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    if (!s.Args(renderer)) return SQ_ERROR;
    // Read when the call runs, so the table holds the counts so far in the current frame, not a
    // total.
    const RendererStatistics& statistics = renderer->GetStatistics();
    // Pushes a new table; each Slot below stores under its key the value that s.Return pushes, and
    // returning 1 makes that table the call's result.
    s.NewTable();
    // The counts are cast to SQInteger for the script.
    s.Slot("object_sent", s.Return((SQInteger)statistics.objectsSent));
    s.Slot("object_drawn", s.Return((SQInteger)statistics.objectsDrawn));
    s.Slot("triangle_drawn", s.Return((SQInteger)statistics.trianglesDrawn));
    return 1;
}

SQInteger GrabDisplayToPicture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nRenderer* renderer;
    nPicture* picture;
    if (!s.Args(renderer, PictureArg{picture})) return SQ_ERROR;
    // The help text says the picture is resized to the output's size, so its byte size can change
    // here.
    renderer->GrabToPicture(picture);
    // The picture's byte size is read after the grab and recorded under the picture's pointer, so
    // the scripts' memory budget counts it like a picture from PictureAlloc; without a VM wrapper
    // for the handle nothing is recorded.
    if (nSquirrelVM* vm = nSquirrelVM::FromHandle(v)) vm->GetMemory().Set(picture, picture->GetByteSize());  // counted as PictureAlloc's
    return s.Return();
}

}

// Each entry gives the script name, the native function, the Squirrel type mask checked before the
// call, and help text; a zero entry closes the table.
const ScriptFunctionDecl g_RendererScriptFunctions[] = {
    {"RendererRegistrySetKey", RegistrySetKey, ".xs.", "(renderer: Renderer, key, value: any) | Stores a setting in the renderer's registry under a key of tag names joined by ':' (as \"PostProcess:Dof:Fast\"): a bool, integer, float or string. Another type logs \"[*] Incorrect binding argument count.\" and stores an empty value. The renderer's keys are listed in docs/making-a-game.md."},
    {"RendererRegistryGetKey", RegistryGetKey, ".xs", "(renderer: Renderer, key) -> any | The setting stored under the key, by its type; -1 when there is none."},
    {"RendererGetGlobalAspectRatio", ScriptGet<&nRenderer::GetGlobalAspectRatio>, ".x", "(renderer: Renderer) -> float | The aspect correction applied to every drawing (1 by default)."},
    {"RendererSetGlobalAspectRatio", SetGlobalAspectRatio, ".xn", "(renderer: Renderer, ratio) -> float | Sets the aspect correction applied to every drawing and gives the one before."},
    {"RendererSetViewItemAndApplyView", SetViewItemAndApplyView, ".xx", "(renderer: Renderer, camera: Item) | Draws from that camera item from now on (until a scene sets its own camera when it draws). Errors: \"Item is not a camera\"."},
    {"RendererSetViewport", SetViewport, ".xnnnn", "(renderer: Renderer, x, y, width, height) | Draws into a part of the output only, given as fractions of its size (0, 0, 0.5, 0.5 is the top-left quarter)."},
    {"RendererGetViewport", ScriptGet<Viewport>, ".x", "(renderer: Renderer) -> Vector | (0, 0, width, height) of the output in pixels (not the part RendererSetViewport chose)."},
    {"RendererSetClippingPlane", SetClippingPlane, ".xxx", "(renderer: Renderer, point: Vector, normal: Vector) | Cuts away what lies behind the plane through `point` facing `normal`, until RendererClearClippingPlane."},
    {"RendererClearClippingPlane", ScriptCall<&nRenderer::ClearClipPlane>, ".x", "(renderer: Renderer) | Removes the clipping plane."},
    {"RendererClearFrame", ClearFrame, ".xnnn", "(renderer: Renderer, red, green, blue) | Clears the output to a colour (0 to 1 each) and its depth."},
    {"RendererSetOutputTexture", SetOutputTexture, ".xx", "(renderer: Renderer, texture: Texture?) | Draws into a texture (one made by EngineCreateCanvasTexture) instead of the window; a null Texture (NullTexture) goes back to the window."},
    {"RendererGetFogNear", ScriptGet<&nRenderer::GetFogNear>, ".x", "(renderer: Renderer) -> float | Where the fog starts, in units from the camera."},
    {"RendererGetFogFar", ScriptGet<&nRenderer::GetFogFar>, ".x", "(renderer: Renderer) -> float | Where the fog is whole."},
    {"RendererSetFog", SetFog, ".xbxnn", "(renderer: Renderer, enabled, colour: Vector, near, far) | Turns the fog on or off, with its colour (red, green, blue, alpha in x, y, z, w) growing from `near` to `far` units from the camera. A scene sets its own fog when it draws."},
    {"RendererSetControlFlag", SetWordBits<&nRenderer::SetControlFlag>, ".xib", "(renderer: Renderer, bits, on) | Turns effects on or off: the Render constants' bits (Bloom, DepthOfField, MotionBlur, ShadowMapping) and the others engine.cfg names (see docs/making-a-game.md)."},
    {"RendererSetControlWord", SetWordBits<&nRenderer::SetControlFlag>, ".xib", "(renderer: Renderer, bits, on) | Another name of RendererSetControlFlag."},
    {"RendererGetControlFlag", TestWordBits<&nRenderer::TestControlFlag>, ".xi", "(renderer: Renderer, bits) -> bool | True when any of the effect bits given is on."},
    {"RendererGetControlWord", TestWordBits<&nRenderer::TestControlFlag>, ".xi", "(renderer: Renderer, bits) -> bool | Another name of RendererGetControlFlag."},
    {"RendererSetSystemWord", SetWordBits<&nRenderer::SetSystemFlag>, ".xib", "(renderer: Renderer, bits, on) | Sets or clears the renderer's switches of engine.cfg (EnableDebug 1, Antialiasing 2, DisableShader 16, and the others listed in docs/making-a-game.md)."},
    {"RendererGetSystemWord", TestWordBits<&nRenderer::TestSystemFlag>, ".xi", "(renderer: Renderer, bits) -> bool | True when any of the switch bits given is set."},
    {"RendererRenderQueue", ScriptCall<&nRenderer::RenderQueue>, ".x", "(renderer: Renderer) | Draws what scenes put in the render queue, as the player does every frame."},
    {"RendererRenderQueueReset", ScriptCall<&nRenderer::ResetRenderQueue>, ".x", "(renderer: Renderer) | Empties the render queue without drawing it."},
    {"RendererDrawCross", DrawCross, ".xx", "(renderer: Renderer, position: Vector) | Draws a white cross of half size 1 at a world position, for debugging."},
    {"RendererDrawLine", DrawLine, ".xxx", "(renderer: Renderer, from: Vector, to: Vector) | Draws a yellow line between two world positions, for debugging."},
    {"RendererDrawCrossColored", DrawCrossColored, ".xxx", "(renderer: Renderer, position: Vector, colour: Vector) | Draws a cross of that colour (red, green, blue in x, y, z) at a world position."},
    {"RendererDrawLineColored", DrawLineColored, ".xxxx", "(renderer: Renderer, from: Vector, to: Vector, colour: Vector) | Draws a line of that colour between two world positions."},
    {"RendererSetCleanResourceOnSetup", ScriptSet<&nRenderer::SetCleanResourceOnSetup>, ".xb", "(renderer: Renderer, clean) | With true (the player's setting), geometries and textures let their copies in memory go once the renderer has them; with false they keep them (needed to change a texture's pixels later, or to trace it)."},
    {"RendererGetStatistics", GetStatistics, ".x", "(renderer: Renderer) -> table | The counts of the current frame: \"object_sent\", \"object_drawn\" and \"triangle_drawn\"."},
    {"RendererResetStatistics", ScriptCall<&nRenderer::ResetStatistics>, ".x", "(renderer: Renderer) | Sets the frame's counts to 0."},
    {"RendererGrabDisplayToPicture", GrabDisplayToPicture, ".xx", "(renderer: Renderer, picture: Picture) | Copies what the output shows into the picture (which is made the output's size); nothing with -r none."},
    {0, 0, 0}};

// RenderVSync names a system switch bit, while the other four are control (effect) bits, for
// RendererSetControlFlag.
const ScriptConstantDecl g_RendererScriptConstants[] = {
    {"RenderVSync", RendererSystemVSync, ScriptConstantInteger, "Switch bit kept for old scripts; it changes nothing."},
    {"RenderMotionBlur", RendererControlMotionBlur, ScriptConstantInteger, "Effect bit: motion blur (\"MotionBlur\" in engine.cfg)."},
    {"RenderShadowMapping", RendererControlShadowMapping, ScriptConstantInteger, "Effect bit: shadows of the lights (\"ShadowMapping\" in engine.cfg)."},
    {"RenderBloom", RendererControlBloom, ScriptConstantInteger, "Effect bit: bloom, the glow of bright parts (\"Bloom\" in engine.cfg)."},
    {"RenderDepthOfField", RendererControlDepthOfField, ScriptConstantInteger, "Effect bit: depth of field, blur away from the focus (\"DepthOfField\" in engine.cfg)."},
    {0, 0, 0}};

// Registers the functions first and then the constants, both into the same VM.
void RegisterRendererScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_RendererScriptFunctions);
    ScriptRegisterConstants(v, g_RendererScriptConstants);
}
