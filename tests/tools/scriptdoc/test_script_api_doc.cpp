// The authors' reference of the script API (docs/script-api/): every name the project's script
// machine registers is a row of a catalogued binding table with a description that reads, the
// tables agree with the family manifests (names, masks, values: tests/scriptapi/manifest), and
// the pages in the source tree are what the descriptions write. When a row changes, rewrite the
// pages with `ninja -C build script-api-docs`.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <squirrel.h>

#include "engine/nProjectScriptAPI.h"
#include "hub/nOrvex.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nScriptAPI.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nLogCapture.h"
#include "tools/scriptdoc/nScriptAPIDoc.h"

namespace {

// One registered name as the machine holds it.
struct Registered
{
    SQObjectType type;
    SQInteger params = 0;   // a native closure's parameter count, 'this' included
    SQInteger value = 0;    // an integer constant
    int32_t nullKind = -1;  // a null object constant's kind
};

// Every name the project's machine registers as the script API, beyond what the machine's
// own Open puts in the root table.
class RegisteredAPI : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vm.Open());
        v = vm.GetHandle();
        const std::set<std::string> before = RootNames();
        RegisterScriptAPI(v);
        RegisterThreadedLoadScriptAPI(v);
        RegisterProjectScriptAPI(v);
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushnull(v);
        while (SQ_SUCCEEDED(sq_next(v, -2))) {
            const SQChar* key = 0;
            if (SQ_SUCCEEDED(sq_getstring(v, -2, &key)) && !before.count(key)) {
                Registered r;
                r.type = sq_gettype(v, -1);
                SQUnsignedInteger params = 0, free = 0;
                if (r.type == OT_NATIVECLOSURE && SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &params, &free))) r.params = (SQInteger)params;
                if (r.type == OT_INTEGER) sq_getinteger(v, -1, &r.value);
                if (r.type == OT_INSTANCE) ScriptGetNativeObjectType(v, -1, &r.nullKind);
                registered[key] = r;
            }
            sq_pop(v, 2);
        }
        sq_settop(v, top);
    }
    void TearDown() override { vm.Close(); }

    std::set<std::string> RootNames()
    {
        std::set<std::string> out;
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushnull(v);
        while (SQ_SUCCEEDED(sq_next(v, -2))) {
            const SQChar* key = 0;
            if (SQ_SUCCEEDED(sq_getstring(v, -2, &key))) out.insert(key);
            sq_pop(v, 2);
        }
        sq_settop(v, top);
        return out;
    }

    // The methods of the CObject class by name, with their parameter counts.
    std::map<std::string, SQInteger> ObjectMethods()
    {
        std::map<std::string, SQInteger> out;
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, "CObject", -1);
        if (SQ_SUCCEEDED(sq_get(v, -2))) {
            sq_pushnull(v);
            while (SQ_SUCCEEDED(sq_next(v, -2))) {
                const SQChar* key = 0;
                SQUnsignedInteger params = 0, free = 0;
                if (sq_gettype(v, -1) == OT_NATIVECLOSURE && SQ_SUCCEEDED(sq_getstring(v, -2, &key)) &&
                    SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &params, &free)))
                    out[key] = (SQInteger)params;
                sq_pop(v, 2);
            }
        }
        sq_settop(v, top);
        return out;
    }

    nLogCapture log;
    nOrvex engine;
    nSquirrelVM vm{&engine};
    HSQUIRRELVM v = 0;
    std::map<std::string, Registered> registered;
};

// The catalogue's rows, by kind.
struct CatalogueRows
{
    std::vector<const ScriptFunctionDecl*> functions;
    std::vector<const ScriptConstantDecl*> constants;
    std::vector<const ScriptMemberDecl*> methods;
};

CatalogueRows Catalogue()
{
    CatalogueRows rows;
    for (const ScriptDocPage& page : ScriptDocPages())
        for (const ScriptDocSection& section : page.sections) {
            for (const ScriptFunctionDecl* f = section.functions; f && f->name; ++f) rows.functions.push_back(f);
            for (const ScriptConstantDecl* c = section.constants; c && c->name; ++c) rows.constants.push_back(c);
            for (const ScriptMemberDecl* m = section.methods; m && m->name; ++m) rows.methods.push_back(m);
        }
    return rows;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::filesystem::path kPages = QZ_SCRIPT_API_DOCS;

}  // namespace

// Every registered function, constant and CObject method is a catalogued row whose description
// reads; nothing catalogued is missing from the machine, and nothing is catalogued twice.
TEST_F(RegisteredAPI, EveryNameHasADescriptionThatReads)
{
    const CatalogueRows rows = Catalogue();
    std::map<std::string, const ScriptFunctionDecl*> functions;
    std::map<std::string, std::vector<const ScriptConstantDecl*>> constants;
    for (const ScriptFunctionDecl* f : rows.functions) {
        EXPECT_TRUE(functions.emplace(f->name, f).second) << f->name << " is catalogued twice";
        ScriptDocEntry entry;
        std::string problem;
        EXPECT_TRUE(ScriptDocReadFunction(f->doc, f->mask, entry, problem)) << f->name << ": " << problem;
    }
    for (const ScriptConstantDecl* c : rows.constants) {
        constants[c->name].push_back(c);
        EXPECT_TRUE(c->doc && *c->doc) << c->name << " has no description";
    }

    for (const auto& r : registered) {
        const std::string& name = r.first;
        if (r.second.type == OT_NATIVECLOSURE) {
            auto f = functions.find(name);
            if (f == functions.end()) {
                ADD_FAILURE() << name << " is registered but in no catalogued table (tools/scriptdoc/nScriptAPICatalogue.cpp)";
                continue;
            }
            EXPECT_EQ(r.second.params, MaskEntries(f->second->mask)) << name;
        } else if (r.second.type == OT_INTEGER || r.second.type == OT_INSTANCE) {
            auto c = constants.find(name);
            if (c == constants.end()) {
                ADD_FAILURE() << name << " is registered but in no catalogued table";
                continue;
            }
            for (const ScriptConstantDecl* row : c->second) {
                if (r.second.type == OT_INTEGER) {
                    EXPECT_EQ(row->nullObjectType, ScriptConstantInteger) << name;
                    EXPECT_EQ(row->value, r.second.value) << name;
                } else {
                    EXPECT_EQ(row->nullObjectType, r.second.nullKind) << name;
                }
            }
        } else {
            EXPECT_TRUE(name == "Vector" || name == "Matrix3" || name == "Matrix4") << name << " is registered as neither function nor constant";
        }
    }
    for (const auto& f : functions) EXPECT_EQ(registered.count(f.first), 1u) << f.first << " is catalogued but not registered";
    for (const auto& c : constants) EXPECT_EQ(registered.count(c.first), 1u) << c.first << " is catalogued but not registered";

    std::map<std::string, const ScriptMemberDecl*> methods;
    for (const ScriptMemberDecl* m : rows.methods) {
        EXPECT_TRUE(methods.emplace(m->name, m).second) << "CObject." << m->name << " is catalogued twice";
        ScriptDocEntry entry;
        std::string problem;
        EXPECT_TRUE(ScriptDocReadMethod(m->doc, m->mask, m->params, entry, problem)) << "CObject." << m->name << ": " << problem;
    }
    const std::map<std::string, SQInteger> onClass = ObjectMethods();
    for (const auto& m : onClass) {
        auto row = methods.find(m.first);
        if (row == methods.end()) {
            ADD_FAILURE() << "CObject." << m.first << " is in no catalogued table";
            continue;
        }
        EXPECT_EQ(m.second, row->second->params) << "CObject." << m.first;
    }
    // The comparison metamethod is kept apart from the members the class lists.
    for (const auto& m : methods) {
        const bool listed = m.first == "_cmp" || onClass.count(m.first) == 1;
        EXPECT_TRUE(listed) << "CObject." << m.first << " is catalogued but not a method";
    }
}

// The catalogued tables are the reference's: the same function names with the same masks, the
// same constants with the same values, and the same methods with the same parameter counts. A
// description says the function gives a result exactly when the reference does.
TEST(ScriptAPIReference, TheTablesAreTheManifests)
{
    const CatalogueRows rows = Catalogue();
    std::vector<std::string> tabled, listed;
    std::map<std::string, const ScriptFunctionDecl*> byName;
    for (const ScriptFunctionDecl* f : rows.functions) {
        tabled.push_back(std::string(f->name) + " " + f->mask);
        byName[f->name] = f;
    }
    const std::vector<ManifestFunction> manifest = ReadAllFunctionManifests();
    for (const ManifestFunction& f : manifest) listed.push_back(f.name + " " + f.mask);
    std::sort(tabled.begin(), tabled.end());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> unlisted, untabled;
    std::set_difference(tabled.begin(), tabled.end(), listed.begin(), listed.end(), std::back_inserter(unlisted));
    std::set_difference(listed.begin(), listed.end(), tabled.begin(), tabled.end(), std::back_inserter(untabled));
    EXPECT_EQ(unlisted, std::vector<std::string>()) << "in a table, not in the manifests (name and mask)";
    EXPECT_EQ(untabled, std::vector<std::string>()) << "in the manifests, not in a catalogued table";

    // Results as the manifests write them: "none" or "null" for none, "as <name>" for an alias,
    // "-" where the manifest does not say.
    std::map<std::string, std::string> results;
    for (const ManifestFunction& f : manifest) results[f.name] = f.result;
    for (const ManifestFunction& f : manifest) {
        auto row = byName.find(f.name);
        std::string result = f.result;
        if (result.compare(0, 3, "as ") == 0) result = results[result.substr(3)];
        if (row == byName.end() || result == "-") continue;
        ScriptDocEntry entry;
        std::string problem;
        if (!ScriptDocReadFunction(row->second->doc, row->second->mask, entry, problem)) continue;  // the other test says why
        EXPECT_EQ(entry.result.empty(), result == "none" || result == "null")
            << f.name << ": the reference's result is '" << f.result << "', the description's '" << entry.result << "'";
    }

    std::map<std::string, std::vector<std::string>> tabledValues, listedValues;
    for (const ScriptConstantDecl* c : rows.constants)
        tabledValues[c->name].push_back(c->nullObjectType == ScriptConstantInteger ? std::to_string((long long)c->value)
                                                                                   : "null " + std::to_string(c->nullObjectType));
    for (const ManifestConstant& c : ReadAllConstantManifests())
        listedValues[c.name].push_back(c.nullKind < 0 ? std::to_string(c.value) : "null " + std::to_string(c.nullKind));
    for (auto* values : {&tabledValues, &listedValues})
        for (auto& entry : *values) std::sort(entry.second.begin(), entry.second.end());
    EXPECT_EQ(tabledValues, listedValues);

    // The manifest lists the methods, not the constructor and the comparison metamethod.
    std::map<std::string, SQInteger> tabledMethods, listedMethods;
    for (const ScriptMemberDecl* m : rows.methods)
        if (std::string(m->name) != "constructor" && std::string(m->name) != "_cmp") tabledMethods[m->name] = m->params;
    for (const ManifestMethod& m : ReadMethodManifest("cobject_methods.tsv")) listedMethods[m.name] = m.params;
    EXPECT_EQ(tabledMethods, listedMethods);
}

// The pages in the source tree are what the descriptions write, every row reads, and the
// folder holds no page the catalogue does not write (besides the index, which names them all).
TEST(ScriptAPIReference, ThePagesAreCurrent)
{
    std::vector<std::string> problems;
    const std::map<std::string, std::string> pages = ScriptDocWrite(problems);
    EXPECT_EQ(problems, std::vector<std::string>()) << "rows without a description that reads";
    ASSERT_FALSE(pages.empty());
    for (const auto& page : pages)
        EXPECT_TRUE(ReadFile(kPages / page.first) == page.second)
            << "docs/script-api/" << page.first << " is not current: run ninja -C <build> script-api-docs";
    const std::string index = ReadFile(kPages / "README.md");
    std::set<std::string> onDisk;
    for (const auto& entry : std::filesystem::directory_iterator(kPages)) onDisk.insert(entry.path().filename().string());
    for (const std::string& file : onDisk) {
        if (file == "README.md") continue;
        EXPECT_EQ(pages.count(file), 1u) << "docs/script-api/" << file << " is no page of the catalogue";
    }
    for (const auto& page : pages) EXPECT_NE(index.find("(" + page.first + ")"), std::string::npos) << "the index does not link " << page.first;
}

// A page shows each function as an author calls it: its arguments with their types (from the
// mask, or written where the mask says only "an instance"), its result, then the text.
TEST(ScriptAPIReference, PagesShowSignaturesAndConstants)
{
    std::vector<std::string> problems;
    const std::map<std::string, std::string> pages = ScriptDocWrite(problems);
    struct Case
    {
        const char* page;
        const char* text;
    };
    const Case cases[] = {
        {"base.md", "### Mod\n\n`Mod(a: integer, b: integer) -> integer`\n\n"},
        {"item.md", "`ItemSetPosition(item: Item, position: Vector)`\n"},
        {"item.md", "`ItemSetParent(item: Item, parent: Item or null)`\n"},
        {"metafile.md", "`MetatagSetValue(tag: Metatag, value: any)`\n"},
        {"cobject.md", "`object.load(path: string[, filter: integer]) -> SceneGroup`\n"},
        {"cobject.md", "`object.findItem(key: string or integer) -> Item`\n"},
        {"input.md", "| `KeyEscape` | 26 |"},
        {"scene.md", "| `NullItem` | a null Item |"},
        {"base.md", "| `EngineTypeHID` | 42 |"},
    };
    for (const Case& c : cases) {
        auto page = pages.find(c.page);
        ASSERT_NE(page, pages.end()) << c.page;
        EXPECT_NE(page->second.find(c.text), std::string::npos) << c.page << " lacks: " << c.text;
    }
}

// The reader of descriptions refuses what would mislead a reader of the page.
TEST(ScriptAPIReference, DescriptionsThatDoNotReadAreRefused)
{
    struct Case
    {
        const char* doc;
        const char* mask;
        const char* problem;  // "" when it reads
    };
    const Case cases[] = {
        {"(item: Item, name) | Renames the item.", ".xs", ""},
        {"(item: Item) -> string | The name.", ".x", ""},
        {"(where: Scene or Item, name) -> Item | Finds.", ".xs", ""},
        {"(value: any) | Takes anything.", "..", ""},
        {"(key) | Reads.", ".s|i", ""},
        {0, ".x", "no description"},
        {"", ".x", "no description"},
        {"item: Item | No parentheses.", ".x", "the description does not begin with its arguments in parentheses"},
        {"(item: Item) Renames.", ".x", "the description needs '(arguments)', then ' | ' and the text"},
        {"(item: Item) => string | Arrow.", ".x", "after the arguments comes ' -> result' or nothing"},
        {"(item: Item) | No full stop", ".x", "the text is empty or does not end with a full stop"},
        {"(item: Item) | Too few.", ".xs", "the mask takes 2 arguments, the description names 1"},
        {"(item: Item, name, more) | Too many.", ".xs", "the mask takes 2 arguments, the description names 3"},
        {"(item, name) | Untyped object.", ".xs", "argument 'item' needs its type (the mask says only 'instance')"},
        {"(item: Item, name: text) | Typed string.", ".xs", "argument 'name' takes its type from the mask"},
        {"(item: Iten) | Misspelt kind.", ".x", "argument 'item': unknown type 'Iten'"},
        {"(value: integer or Itm) | Misspelt.", "..", "argument 'value': unknown type 'Itm'"},
        {"(item: Item, name?) | Optional.", ".xs", "argument 'name' cannot be left out: the mask counts every argument"},
        {"(the item: Item) | Two words.", ".x", "an argument's name is one word: 'the item: Item'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc ? c.doc : "NULL");
        ScriptDocEntry entry;
        std::string problem;
        EXPECT_EQ(ScriptDocReadFunction(c.doc, c.mask, entry, problem), !*c.problem);
        EXPECT_EQ(problem, c.problem);
    }

    // Methods count 'this' in their parameters; a negative count lets the last ones be left out.
    struct MethodCase
    {
        const char* doc;
        const char* mask;
        SQInteger params;
        bool reads;
    };
    const MethodCase methods[] = {
        {"(path, filter?: integer) -> SceneGroup | Loads.", ".s", -2, true},
        {"(path) -> SceneGroup | Loads.", ".s", -2, true},
        {"(path, filter?: integer) | Loads.", ".s", 2, false},
        {"() | Needs one.", ".s", -2, false},
        {"(a?, b) | Order.", ".ss", -1, false},
        {"() -> string | No mask.", 0, 1, true},
    };
    for (const MethodCase& m : methods) {
        SCOPED_TRACE(m.doc);
        ScriptDocEntry entry;
        std::string problem;
        EXPECT_EQ(ScriptDocReadMethod(m.doc, m.mask, m.params, entry, problem), m.reads) << problem;
    }
}
