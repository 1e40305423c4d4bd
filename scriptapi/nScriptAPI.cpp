#include "scriptapi/nScriptAPI.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/nLog.h"
#include "script/nCObject.h"
#include "script/nScriptHeap.h"
#include "script/nScriptMath.h"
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
#include "scriptapi/nShapeScriptAPI.h"
#include "scriptapi/nSoundTextureScriptAPI.h"
#include "scriptapi/nUIScriptAPI.h"
#include "scriptapi/nWidgetScriptAPI.h"
#include "scriptapi/nWriterFontScriptAPI.h"

// The UI family: the 2D scene, sprite and window functions, then those of widgets and text.
static void RegisterUIAndWidgetScriptAPI(HSQUIRRELVM v)
{
    RegisterUIScriptAPI(v);
    RegisterWidgetScriptAPI(v);
}

// The Renderer family: the renderer's own functions, then those of raster-font text.
static void RegisterRendererFamilyScriptAPI(HSQUIRRELVM v)
{
    RegisterRendererScriptAPI(v);
    RegisterWriterFontScriptAPI(v);
}

// The families in their registration order. A family that lands replaces its NULL with its
// registrar (declared in its own header).
const ScriptFamilyEntry g_ScriptFamilies[30] = {
    {"Math", RegisterMathScriptAPI},
    {"AnimationSource", RegisterAnimationSourceScriptAPI},
    {"AIPath", RegisterAIPathScriptAPI},
    {"System", RegisterSystemScriptAPI},
    {"Engine", RegisterEngineScriptAPI},
    {"Renderer", RegisterRendererFamilyScriptAPI},
    {"Mixer", RegisterMixerScriptAPI},
    {"Scene", RegisterSceneScriptAPI},
    {"Instance", RegisterInstanceScriptAPI},
    {"Group", RegisterGroupScriptAPI},
    {"Camera", RegisterCameraScriptAPI},
    {"Object", RegisterObjectScriptAPI},
    {"Material", RegisterMaterialScriptAPI},
    {"Light", RegisterLightScriptAPI},
    {"Item", RegisterItemScriptAPI},
    {"Motion", RegisterMotionScriptAPI},
    {"Collision", RegisterCollisionScriptAPI},
    {"Constraint", RegisterConstraintScriptAPI},
    {"Picture", RegisterPictureScriptAPI},
    {"Texture", RegisterTextureScriptAPI},
    {"Sound", RegisterSoundScriptAPI},
    {"Geometry", RegisterGeometryScriptAPI},
    {"Input", RegisterInputScriptAPI},
    {"UI", RegisterUIAndWidgetScriptAPI},
    {"ThreadedLoad", 0},
    {"Metafile", RegisterMetafileScriptAPI},
    {"Raytracer", RegisterRaytracerScriptAPI},
    {"Project", 0},
    {"Trigger", RegisterTriggerScriptAPI},
    {"Emitter", RegisterEmitterScriptAPI},
};

namespace {

// A registered function as its closure keeps it: the engine function, its name, mask and
// description, and after it the arguments whose mask entry refuses some type, each with the
// type bits it takes ('this' is argument 0); an entry that takes anything ('.') costs a call
// nothing. The record is a userdata the machine's registry table holds (kNativesKey) for as
// long as the machine lives, and the closure's one free variable is a plain pointer to it,
// which a call copies onto the stack without touching a reference count.
const char* const kNativesKey = "quazel.natives";  // an array of every registered function's record

struct ScriptNative
{
    struct Check
    {
        SQInteger index;
        uint32_t types;
    };
    SQFUNCTION function;
    const char* name;
    const char* mask;
    const char* doc;
    SQInteger checks;

    Check* Checks() { return reinterpret_cast<Check*>(this + 1); }
    const Check* Checks() const { return reinterpret_cast<const Check*>(this + 1); }
};

// The type bits of each entry of a mask, read as the machine reads masks (it has checked the
// mask already); the entry count when types is NULL.
SQInteger ReadMask(const char* mask, uint32_t* types)
{
    SQInteger count = 0;
    uint32_t bits = 0;
    for (const char* p = mask; *p; ++p) {
        switch (*p) {
            case ' ': continue;
            case '|': continue;
            case '.': bits = ~0u; break;
            case 'o': bits |= _RT_NULL; break;
            case 'i': bits |= _RT_INTEGER; break;
            case 'f': bits |= _RT_FLOAT; break;
            case 'n': bits |= _RT_FLOAT | _RT_INTEGER; break;
            case 's': bits |= _RT_STRING; break;
            case 't': bits |= _RT_TABLE; break;
            case 'a': bits |= _RT_ARRAY; break;
            case 'u': bits |= _RT_USERDATA; break;
            case 'c': bits |= _RT_CLOSURE | _RT_NATIVECLOSURE; break;
            case 'b': bits |= _RT_BOOL; break;
            case 'g': bits |= _RT_GENERATOR; break;
            case 'p': bits |= _RT_USERPOINTER; break;
            case 'v': bits |= _RT_THREAD; break;
            case 'x': bits |= _RT_INSTANCE; break;
            case 'y': bits |= _RT_CLASS; break;
            case 'r': bits |= _RT_WEAKREF; break;
            default: break;
        }
        if (p[1] == '|' && *p != '.') continue;  // "i|f": one entry
        if (types) types[count] = bits;
        ++count;
        bits = 0;
    }
    return count;
}

// "a" or "an" before a word.
const char* Article(const std::string& word)
{
    return !word.empty() && strchr("AEIOUaeiou", word[0]) ? "an " : "a ";
}

// What a value of that type is called in the reference.
std::string TypeName(SQObjectType type)
{
    switch (type) {
        case OT_NULL: return "null";
        case OT_INTEGER: return "integer";
        case OT_FLOAT: return "float";
        case OT_BOOL: return "bool";
        case OT_STRING: return "string";
        case OT_TABLE: return "table";
        case OT_ARRAY: return "array";
        case OT_CLOSURE:
        case OT_NATIVECLOSURE: return "function";
        case OT_INSTANCE: return "instance";
        case OT_CLASS: return "class";
        default: return "value of another kind";
    }
}

// The text of entry index of a mask ("i|f"), letters only.
std::string MaskEntry(const char* mask, SQInteger index)
{
    std::string entry;
    SQInteger at = 0;
    for (const char* p = mask; *p && at <= index; ++p) {
        if (*p == ' ' || *p == '|') continue;
        if (at == index) entry += *p;
        if (p[1] != '|') ++at;
    }
    return entry;
}

// The name and the type of argument number index (1: the first after 'this') in a description's
// signature, "(item: Item, position: Vector) -> ... | ...": empty when it has none.
void SignatureArgument(const char* doc, SQInteger index, std::string& name, std::string& type)
{
    const char* open = doc ? strchr(doc, '(') : 0;
    const char* close = open ? strchr(open, ')') : 0;
    if (!close) return;
    std::string arguments(open + 1, close);
    size_t start = 0;
    for (SQInteger at = 1; start <= arguments.size(); ++at) {
        size_t end = arguments.find(',', start);
        if (end == std::string::npos) end = arguments.size();
        if (at == index) {
            std::string argument = arguments.substr(start, end - start);
            argument.erase(0, argument.find_first_not_of(' '));
            const size_t colon = argument.find(':');
            name = argument.substr(0, colon);
            if (colon != std::string::npos) {
                type = argument.substr(argument.find_first_not_of(' ', colon + 1));
                if (!type.empty() && type.back() == '?') type.pop_back();  // a null object is accepted
            }
            return;
        }
        start = end + 1;
    }
}

// The error of an argument whose type its mask refuses, in the reference's words:
// "ItemSetPosition: parameter 2 (position) is a string, not a Vector".
SQInteger RaiseArgumentType(HSQUIRRELVM v, const ScriptNative& native, SQInteger index)
{
    std::string name, type;
    SignatureArgument(native.doc, index, name, type);
    std::string expected;
    if (!type.empty())
        expected = Article(type) + type;
    else {
        static const struct
        {
            char letter;
            const char* name;
        } kLetters[] = {
            {'i', "integer"},
            {'f', "float"},
            {'n', "number"},
            {'s', "string"},
            {'b', "bool"},
            {'t', "table"},
            {'a', "array"},
            {'c', "function"},
            {'x', "instance"},
            {'o', "null"},
            {'y', "class"},
        };
        for (char letter : MaskEntry(native.mask, index))
            for (const auto& l : kLetters)
                if (l.letter == letter) expected += (expected.empty() ? "" : " or ") + std::string(Article(l.name)) + l.name;
    }
    const std::string given = TypeName(sq_gettype(v, index + 1));
    std::string text = std::string(native.name) + ": parameter " + std::to_string((long long)index);
    if (!name.empty()) text += " (" + name + ")";
    text += " is " + (given == "null" ? given : Article(given) + given);
    if (!expected.empty()) text += ", not " + expected;
    return sq_throwerror(v, text.c_str());
}

// Moves the record on top of the stack into the registry table's array of records (made on
// first use); false, the record popped, when it cannot be kept.
bool KeepNative(HSQUIRRELVM v)
{
    const SQInteger record = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, kNativesKey, -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_pushstring(v, kNativesKey, -1);
        sq_newarray(v, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pushstring(v, kNativesKey, -1);
        sq_rawget(v, -2);
    }
    sq_push(v, record);
    const bool kept = sq_gettype(v, -2) == OT_ARRAY && SQ_SUCCEEDED(sq_arrayappend(v, -2));
    sq_settop(v, record - 1);
    return kept;
}

// Every registered function is called through here: the machine has counted its arguments, and
// their types are judged here, where a refusal can name the function and the type as the
// reference does (the machine's own check says "parameter 2 has an invalid type 'string' ;
// expected: 'instance'", naming neither). Memory the system refuses the function stops the
// script here, at the library's door.
SQInteger ScriptCheckedNative(HSQUIRRELVM v)
{
    SQUserPointer data = 0;
    sq_getuserpointer(v, -1, &data);
    sq_poptop(v);  // the function reads its arguments from the top, as if it had no free variable
    const ScriptNative& native = *static_cast<const ScriptNative*>(data);
    return ScriptRunGuarded([v, &native]() -> SQInteger {
        const ScriptNative::Check* checks = native.Checks();
        for (SQInteger i = 0; i < native.checks; ++i)
            if (!((uint32_t)sq_gettype(v, checks[i].index + 1) & checks[i].types)) return RaiseArgumentType(v, native, checks[i].index);
        return native.function(v);
    });
}

}

void ScriptRegisterFunction(HSQUIRRELVM v, SQFUNCTION function, const char* name, const char* mask, const char* doc)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    // The machine checks the mask (and stops at one it cannot read), then only the count.
    sq_newclosure(v, function, 0);
    if (SQ_FAILED(sq_setparamscheck(v, SQ_MATCHTYPEMASKSTRING, mask))) {
        *g_log << "[!] Script function " << name << " has an invalid type mask '" << (mask ? mask : "") << "'.\n";
        sq_settop(v, top);
        return;
    }
    sq_poptop(v);
    const SQInteger count = ReadMask(mask, 0);
    std::vector<uint32_t> types((size_t)count);
    ReadMask(mask, types.data());
    const SQInteger checks = std::count_if(types.begin(), types.end(), [](uint32_t t) { return t != ~0u; });
    ScriptNative* native = static_cast<ScriptNative*>(sq_newuserdata(v, sizeof(ScriptNative) + checks * sizeof(ScriptNative::Check)));
    native->function = function;
    native->name = name;
    native->mask = mask;
    native->doc = doc;
    native->checks = 0;
    for (SQInteger i = 0; i < count; ++i)
        if (types[(size_t)i] != ~0u) native->Checks()[native->checks++] = ScriptNative::Check{i, types[(size_t)i]};
    if (!KeepNative(v)) {
        *g_log << "[!] Script function " << name << " could not be registered.\n";
        sq_settop(v, top);
        return;
    }
    sq_pushuserpointer(v, native);
    sq_newclosure(v, ScriptCheckedNative, 1);
    sq_setnativeclosurename(v, -1, name);
    sq_setparamscheck(v, count, 0);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

void ScriptRegisterFunctions(HSQUIRRELVM v, const ScriptFunctionDecl* table)
{
    for (const ScriptFunctionDecl* f = table; f && f->name; ++f)
        ScriptRegisterFunction(v, f->function, f->name, f->mask, f->doc);
}

void ScriptRegisterConstants(HSQUIRRELVM v, const ScriptConstantDecl* table)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    for (const ScriptConstantDecl* c = table; c && c->name; ++c) {
        sq_pushstring(v, c->name, -1);
        if (c->nullObjectType == ScriptConstantInteger)
            sq_pushinteger(v, c->value);
        else if (!ScriptPushNativeObject(v, 0, c->nullObjectType, false)) {
            sq_pop(v, 1);
            continue;
        }
        sq_newslot(v, -3, SQTrue);
    }
    sq_settop(v, top);
}

void RegisterScriptAPI(HSQUIRRELVM v)
{
    SQInteger top = sq_gettop(v);
    RegisterBaseScriptAPI(v);
    RegisterCObjectMethods(v);

    sq_pushroottable(v);
    sq_pushstring(v, "SystemClockFrequency", -1);
    sq_pushinteger(v, 10000);
    sq_newslot(v, -3, SQTrue);
    for (int32_t type = 0; type < objectTypeCount; ++type) {
        std::string name = "EngineType";
        for (const char* p = GetObjectTypeName(type); *p; ++p)
            if (*p != ' ')
                name += *p;
        sq_pushstring(v, name.c_str(), -1);
        sq_pushinteger(v, type);
        sq_newslot(v, -3, SQTrue);
    }
    sq_settop(v, top);

    for (const ScriptFamilyEntry& family : g_ScriptFamilies)
        if (family.function)
            family.function(v);

    RegisterVectorClass(v);
    RegisterMatrixClasses(v);
    sq_settop(v, top);
}
