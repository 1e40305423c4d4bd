// The pages of the script API reference and the tables each shows, in the order of the index
// (docs/script-api/README.md). A new table of functions or constants is listed here once.

#include <string>

#include "engine/nProjectScriptAPI.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nAIPathScriptAPI.h"
#include "scriptapi/nEngineScriptAPI.h"
#include "scriptapi/nGeometryScriptAPI.h"
#include "scriptapi/nInputScriptAPI.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nMaterialScriptAPI.h"
#include "scriptapi/nMathScriptAPI.h"
#include "scriptapi/nMetafileScriptAPI.h"
#include "scriptapi/nMixerScriptAPI.h"
#include "scriptapi/nMotionScriptAPI.h"
#include "scriptapi/nPictureScriptAPI.h"
#include "scriptapi/nRaytracerScriptAPI.h"
#include "scriptapi/nRendererScriptAPI.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "scriptapi/nScriptAPI.h"
#include "scriptapi/nShapeScriptAPI.h"
#include "scriptapi/nSoundTextureScriptAPI.h"
#include "scriptapi/nUIScriptAPI.h"
#include "scriptapi/nWidgetScriptAPI.h"
#include "scriptapi/nWriterFontScriptAPI.h"
#include "tools/scriptdoc/nScriptAPIDoc.h"

namespace {

// The section shows a function table and, when constants is given, a constants table after it. The
// braces set only the title and intro, and ScriptDocWrite writes a table only when its pointer is
// non-null.
ScriptDocSection Functions(const char* title, const char* intro, const ScriptFunctionDecl* functions, const ScriptConstantDecl* constants = 0)
{
    ScriptDocSection s{title, intro};
    s.functions = functions;
    s.constants = constants;
    return s;
}

// The section shows only a constants table, which WriteConstants writes with its value and meaning
// columns.
ScriptDocSection Constants(const char* title, const char* intro, const ScriptConstantDecl* constants)
{
    ScriptDocSection s{title, intro};
    s.constants = constants;
    return s;
}

// The method rows are written by WriteMethods, with headings prefixed "object.", and checked
// against each method's params count.
ScriptDocSection Methods(const char* title, const char* intro, const ScriptMemberDecl* methods)
{
    ScriptDocSection s{title, intro};
    s.methods = methods;
    return s;
}

}  // namespace

// Builds the base page's constants the first time it is called and returns that same table every
// time. Row 0 is the clock frequency, then one row per object kind, then a row with a null name
// that ends the table for WriteConstants.
const ScriptConstantDecl* ScriptDocBaseConstants()
{
    // The registration makes these from the kinds' display names without their blanks.
    static std::string names[objectTypeCount];
    // The names and docs are static so that the c_str pointers kept in rows stay valid after the
    // call returns; neither may be changed once rows points into them.
    static std::string docs[objectTypeCount];
    // The sizes are one row for the clock frequency, one per kind and one to end the table.
    static ScriptConstantDecl rows[objectTypeCount + 2];
    // A static table starts zeroed, so rows[0].name is null only before the first fill.
    if (!rows[0].name) {
        rows[0] = {"SystemClockFrequency", 10000, ScriptConstantInteger, "Ticks of the engine clock in one second (SystemGetClock counts them)."};
        for (int32_t kind = 0; kind < objectTypeCount; ++kind) {
            names[kind] = "EngineType";
            // Blanks are dropped, so a display name of "Foo Bar" would give "EngineTypeFooBar".
            for (const char* p = GetObjectTypeName(kind); *p; ++p)
                if (*p != ' ') names[kind] += *p;
            docs[kind] = std::string("The kind of ") + GetObjectTypeName(kind) + " objects, as an object's type() gives it.";
            // ScriptConstantInteger makes ConstantValue print the kind's number. Kinds keep their
            // own numbers even though they sit one row down, after the clock row.
            rows[kind + 1] = {names[kind].c_str(), kind, ScriptConstantInteger, docs[kind].c_str()};
        }
        // The null name is what the row loops stop on.
        rows[objectTypeCount + 1] = {0, 0, 0};
    }
    return rows;
}

// Built once, on the first call. The pages keep this order only as a list; ScriptDocWrite returns
// them keyed by file name, so main visits them alphabetically.
const std::vector<ScriptDocPage>& ScriptDocPages()
{
    // Each page gives its file name, title, intro and sections, in that order. The base page's
    // constants come from ScriptDocBaseConstants, not from a binding table.
    static const std::vector<ScriptDocPage> pages = {
        {"base.md", "Base functions and constants", "Arithmetic helpers, object checks, assertions, shell commands and renames, the engine clock's frequency and the kinds of engine objects.", {Functions("Base functions", "", g_BaseScriptFunctions), Constants("Base constants", "", ScriptDocBaseConstants())}},
        {"cobject.md", "Methods of engine objects", "Every engine object a script holds is a CObject. Besides passing it to the global functions, a script may call these methods on it: `item.setPosition(Vector(0, 1, 0))`.", {Methods("Every object", "", g_CObjectClassDecl.members), Methods("Scenes, 2D scenes, groups, items, collision shapes and the engine", "", g_CObjectMethods)}},
        {"system-engine.md", "System and engine", "The clock, random numbers, the platform, and the engine's resource caches, loading, drawing bracket and frame time.", {Functions("System", "", g_SystemScriptFunctions), Functions("Engine", "", g_EngineScriptFunctions, g_EngineScriptConstants)}},
        {"project.md", "Project and loading", "A project's stack of scenes and layers, and the loading functions named threaded.", {Functions("Project", "", g_ProjectScriptFunctions, g_ProjectScriptConstants), Functions("Threaded loading", "", g_ThreadedLoadScriptFunctions)}},
        {"input.md", "Input, include and files", "Script includes, file tests, the keyboard, the mouse and game controllers.", {Functions("Input", "", g_InputScriptFunctions, g_InputScriptConstants)}},
        {"renderer.md", "Renderer", "The renderer's settings, statistics, drawing calls and raster-font text.", {Functions("Renderer", "", g_RendererScriptFunctions, g_RendererScriptConstants), Functions("Raster-font text", "", g_WriterFontScriptFunctions, g_WriterFontScriptConstants)}},
        {"material.md", "Materials", "The colours, textures and switches of materials.", {Functions("Material", "", g_MaterialScriptFunctions, g_MaterialScriptConstants)}},
        {"raytracer.md", "Raytracer", "Traces of a scene's camera view into TGA pictures, on the CPU.", {Functions("Raytracer", "", g_RaytracerScriptFunctions)}},
        {"math.md", "Matrices and angles", "Matrix and Euler-angle helpers.", {Functions("Math", "", g_MathScriptFunctions)}},
        {"ui.md", "2D scenes, sprites and windows", "The 2D layers: their sprites and windows, skins, fonts and command lists.", {Functions("2D scenes, sprites and windows", "", g_UIScriptFunctions, g_UIScriptConstants)}},
        {"widgets.md", "Widgets and text", "The widgets inside windows, and text laid out with the window-system fonts.", {Functions("Widgets", "", g_WidgetScriptFunctions, g_WidgetScriptConstants)}},
        {"mixer.md", "Mixer", "Sound channels, streams and the listener.", {Functions("Mixer", "", g_MixerScriptFunctions, g_MixerScriptConstants)}},
        {"collision.md", "Collision shapes and constraints", "The collision shapes of an item's body, and the constraint functions.", {Functions("Collision shapes", "", g_CollisionScriptFunctions, g_CollisionScriptConstants), Functions("Constraints", "", g_ConstraintScriptFunctions)}},
        {"sound-texture.md", "Textures and sounds", "Textures and sound samples.", {Functions("Textures", "", g_TextureScriptFunctions, g_TextureScriptConstants), Functions("Sounds", "", g_SoundScriptFunctions)}},
        {"item.md", "Items", "Every item of a 3D scene: its identity, place in the hierarchy and transform, its rigid body, motions, command lists, script units and registry.", {Functions("Identity, hierarchy and transform", "", g_ItemTransformScriptFunctions, g_ItemTransformScriptConstants), Functions("Physics", "", g_ItemPhysicsScriptFunctions, g_ItemPhysicsScriptConstants), Functions("Motions, command lists, script units and registry", "", g_ItemMotionScriptFunctions, g_ItemMotionScriptConstants)}},
        {"scene.md", "Scenes", "3D scenes: loading, set-up, stepping and drawing, their items, groups, globals and physics.", {Functions("Scene", "", g_SceneScriptFunctions, g_SceneScriptConstants)}},
        {"scene-items.md", "Cameras, objects, lights, groups, instances, emitters and triggers", "The functions of one kind of scene item each.", {Functions("Cameras", "", g_CameraScriptFunctions, g_CameraScriptConstants), Functions("Objects", "", g_ObjectScriptFunctions), Functions("Lights", "", g_LightScriptFunctions, g_LightScriptConstants), Functions("Groups", "", g_GroupScriptFunctions), Functions("Instances", "", g_InstanceScriptFunctions), Functions("Emitters", "", g_EmitterScriptFunctions), Functions("Triggers", "", g_TriggerScriptFunctions)}},
        {"metafile.md", "NML documents", "NML documents and their tags, read and written by scripts.", {Functions("Metafile and Metatag", "", g_MetafileScriptFunctions, g_MetafileScriptConstants)}},
        {"geometry.md", "Geometries", "Geometries and their materials.", {Functions("Geometry", "", g_GeometryScriptFunctions)}},
        {"picture.md", "Pictures", "Pictures scripts make, draw into, filter and save.", {Functions("Picture", "", g_PictureScriptFunctions, g_PictureScriptConstants)}},
        {"motion.md", "Motions, animation sources and AI paths", "Motions and their channels, the sources a motion request starts, and AI paths.", {Functions("Motion", "", g_MotionScriptFunctions, g_MotionScriptConstants), Functions("Animation sources", "", g_AnimationSourceScriptFunctions, g_AnimationSourceScriptConstants), Functions("AI paths", "", g_AIPathScriptFunctions, g_AIPathScriptConstants)}},
    };
    return pages;
}
