#ifndef N_SCRIPTAPI_H
#define N_SCRIPTAPI_H

#include <cstdint>

#include <squirrel.h>

// The script API: global functions and constants in the root table, registered family by
// family. A family is two tables and a registrar:
//
//     static const ScriptFunctionDecl s_functions[] = {
//         {"ItemGetName", ItemGetName, ".x"},
//         {0, 0, 0}
//     };
//     static const ScriptConstantDecl s_constants[] = {
//         {"ItemTypeObject", 2, ScriptConstantInteger},
//         {"NullItem", 0, objectTypeItem},            // a null object of that kind
//         {0, 0, 0}
//     };
//     void RegisterItemScriptAPI(HSQUIRRELVM v)
//     {
//         ScriptRegisterFunctions(v, s_functions);
//         ScriptRegisterConstants(v, s_constants);
//     }
//
// and every function reads its arguments and pushes its result through ScriptStackHandler
// (script/nScriptBinding.h). A mask has one entry per value, 'this' first ("." for the root
// table); its entry count is the exact argument count, which the machine checks, with the
// types, before the function runs.
//
// Each row also carries the authors' description of the name, from which the reference in
// docs/script-api/ is written (tools/scriptdoc). A function's description is its signature,
// then " | " and what it does:
//
//     {"ItemGetName", ItemGetName, ".x", "(item: Item) -> string | The item's name."},
//     {"ItemSetName", ItemSetName, ".xs", "(item: Item, name) | Renames the item."},
//
// one argument per mask entry after 'this', named, with its type after ':' where the mask
// says only "an instance" (x) or "anything" (.); numbers, strings and bools take their type
// from the mask. A '?' after an object's type means a null object is accepted. No " -> "
// means no result. A constant's description says what the value means.

struct ScriptFunctionDecl
{
    const char* name;  // NULL ends a table
    SQFUNCTION function;
    const char* mask;
    const char* doc = 0;  // the description (above)
};

enum
{
    ScriptConstantInteger = -1
};

struct ScriptConstantDecl
{
    const char* name;        // NULL ends a table
    SQInteger value;         // the integer (ScriptConstantInteger)
    int32_t nullObjectType;  // ScriptConstantInteger, or the kind of a null object
    const char* doc = 0;     // what the value means
};

// Adds one global function. A mask that does not compile logs one line and leaves the name
// unregistered (a closure nobody could call is worse than a missing name). The machine checks
// the argument count; an argument of a type its mask entry refuses is the error "<name>:
// parameter 2 (position) is a string, not a Vector", named and typed by the description's
// signature (by the mask without one). name, mask and doc stay referred to: static texts.
void ScriptRegisterFunction(HSQUIRRELVM v, SQFUNCTION function, const char* name, const char* mask, const char* doc = 0);
void ScriptRegisterFunctions(HSQUIRRELVM v, const ScriptFunctionDecl* table);
void ScriptRegisterConstants(HSQUIRRELVM v, const ScriptConstantDecl* table);  // scripts may overwrite them

// One family registrar in the master order; function NULL until the family exists.
typedef void (*ScriptFamilyRegistrar)(HSQUIRRELVM v);
struct ScriptFamilyEntry
{
    const char* name;
    ScriptFamilyRegistrar function;
};
extern const ScriptFamilyEntry g_ScriptFamilies[30];

// Registers the whole API into the root table of an open machine: the base functions,
// SystemClockFrequency and the EngineType* constants, the families in their fixed order,
// then the Vector, Matrix3 and Matrix4 classes. Once per opening of the machine.
void RegisterScriptAPI(HSQUIRRELVM v);

// The methods of CObject on scenes, 2D scenes, groups, items, collision shapes and the
// engine (the kind-free ones come with the class).
struct ScriptMemberDecl;
extern const ScriptMemberDecl g_CObjectMethods[];
void RegisterCObjectMethods(HSQUIRRELVM v);

// The base functions (__Assert, Pow, Mod, AbsMod, ObjectIsValid and its aliases,
// ObjectIsSame, ShellExecute, FileRename).
extern const ScriptFunctionDecl g_BaseScriptFunctions[];
void RegisterBaseScriptAPI(HSQUIRRELVM v);

#endif
