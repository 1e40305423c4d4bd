#ifndef N_SCRIPTAPIDOC_H
#define N_SCRIPTAPIDOC_H

// The authors' reference of the script API, written from the binding tables: every table row
// carries its description (scriptapi/nScriptAPI.h says how one reads), the catalogue below
// names the tables each page of docs/script-api/ shows, and the writer turns them into
// Markdown. tools/scriptdoc/main.cpp writes or checks the pages; the tests check that every
// registered name has a description that reads and that the pages are current.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <squirrel.h>

struct ScriptFunctionDecl;
struct ScriptConstantDecl;
struct ScriptMemberDecl;

// One section of a page: a title, a short introduction and one table (functions, constants
// or the methods of CObject).
struct ScriptDocSection
{
    const char* title;
    const char* intro;
    const ScriptFunctionDecl* functions = 0;
    const ScriptConstantDecl* constants = 0;
    const ScriptMemberDecl* methods = 0;
};

// One page: its file under docs/script-api/, its title and introduction, its sections.
struct ScriptDocPage
{
    const char* file;
    const char* title;
    const char* intro;
    std::vector<ScriptDocSection> sections;
};

// Every page of the reference, in the order of the index. The base constants (the clock
// frequency and one EngineType constant per object kind) are made by the registration code,
// not a table: the catalogue makes their rows the same way (ScriptDocBaseConstants).
const std::vector<ScriptDocPage>& ScriptDocPages();
const ScriptConstantDecl* ScriptDocBaseConstants();  // ends with a row of NULL name

// One argument of a description: its name, its type as the page shows it, whether a null
// object is accepted ('?' after the type) and whether it may be left out (a method's '?'
// after the name).
struct ScriptDocArg
{
    std::string name;
    std::string type;
    bool nullable = false;
    bool optional = false;
};

// A description read: the arguments after 'this', the result ("" for none) and the text.
struct ScriptDocEntry
{
    std::vector<ScriptDocArg> args;
    std::string result;
    std::string text;
};

// Reads the description of a function of that mask; false with the reason when it does not
// read or does not fit the mask (argument count, types where the mask gives none).
bool ScriptDocReadFunction(const char* doc, const char* mask, ScriptDocEntry& out, std::string& problem);
// The same for a method of CObject, with its parameter count ('this' included; -n: at least n).
bool ScriptDocReadMethod(const char* doc, const char* mask, SQInteger params, ScriptDocEntry& out, std::string& problem);

// The pages as Markdown, by file name, and one line for every row whose description is
// missing or does not read ("<name>: <reason>").
std::map<std::string, std::string> ScriptDocWrite(std::vector<std::string>& problems);

#endif
