/*
 * Implements the fixture that script API tests derive from, plus free helpers for manifests and
 * registrar censuses. SetUp opens the Squirrel machine and registers the API. Each snippet helper
 * compiles a string and calls it with the root table as `this`. Hold variants install values as
 * root-table globals through the shared HoldPushed path. SweepCalls drives Eval over generated
 * argument lists and checks the error text, the log size and that the machine is still alive. The
 * manifest readers split tab-separated files under QZ_MANIFEST_DIR, and NamesAddedBy compares the
 * root-table keys before and after a registrar runs.
 */
#include "tests/scriptapi/nScriptAPITestKit.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "drivers/bullet/nBulletPhysicWorld.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"
#include "scriptapi/nScriptAPI.h"

namespace {

// Factory stored in nOrvexParts.physicWorlds; it builds a Bullet world for whichever engine asks.
nPhysicWorld* MakeBulletWorld(nOrvex* engine)
{
    return new nBulletPhysicWorld(engine);
}

}  // namespace

nOrvexParts nScriptAPITest::BulletWorldParts(const nUIDevices* ui)
{
    nOrvexParts parts;
    // Only the physics factory and the UI devices are set; every other part keeps its default.
    parts.physicWorlds = MakeBulletWorld;
    parts.userInterface = ui;
    return parts;
}

void nScriptAPITest::SetUp()
{
    // If Open fails, the ASSERT returns from SetUp and gtest skips the test body, so v stays 0.
    ASSERT_TRUE(vm.Open());
    v = vm.GetHandle();
    RegisterScriptAPI(v);
}

void nScriptAPITest::TearDown()
{
    // Fixture members are destroyed after TearDown, so the scene is deleted while the engine and
    // vm it was built on still exist.
    delete scene;
    scene = 0;
}

void nScriptAPITest::CreateScene(bool withPhysics)
{
    scene = new nScene(&engine, &vm);
    if (!withPhysics) return;
    // The ASSERT only returns from CreateScene, so callers need ASSERT_NO_FATAL_FAILURE to stop
    // the test; the scene already made is still deleted in TearDown.
    ASSERT_TRUE(scene->CreatePhysicWorld());
}

void nScriptAPITest::HoldPushed(const char* name, const std::function<bool()>& push)
{
    // The stack is root, name, value once push succeeds, so newslot at -3 targets the root table;
    // settop drops whatever is left either way.
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    bool pushed = push();
    EXPECT_TRUE(pushed) << name;
    if (pushed) sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
}

void nScriptAPITest::Hold(const char* name, void* native, int32_t type)
{
    // The lambda runs inside HoldPushed, so capturing native and type by reference holds for its
    // whole use.
    HoldPushed(name, [&] { return ScriptPushNativeObject(v, native, type, false); });
}

void nScriptAPITest::Hold(const char* name, const nMatrix4& m)
{
    HoldPushed(name, [&] { return ScriptPushMatrix4(v, m); });
}

void nScriptAPITest::Hold(const char* name, const nMatrix3& m)
{
    HoldPushed(name, [&] { return ScriptPushMatrix3(v, m); });
}

std::string nScriptAPITest::Run(const std::string& code)
{
    // The try turns a thrown error into its text as the return value, and normal completion
    // returns "", e.g. Run("throw \"x\"") gives "x"; the newline keeps a trailing // comment in
    // code from swallowing the brace.
    std::string wrapped = "try { " + code + "\n } catch (e) { return \"\" + e; } return \"\";";
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, wrapped.c_str(), wrapped.size(), "test", SQTrue))) return "compile error";
    sq_pushroottable(v);
    std::string out = "call failed";
    const SQChar* s = 0;
    // One argument, the root table as `this`; out stays "call failed" when the call raises or its
    // result is not a string.
    if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)) && SQ_SUCCEEDED(sq_getstring(v, -1, &s))) out = s;
    sq_settop(v, top);
    return out;
}

void nScriptAPITest::Exec(const std::string& code)
{
    // The ASSERT returns only from Exec, not from the calling test.
    ASSERT_EQ(Run(code), "") << code;
}

void nScriptAPITest::RunUncaught(const std::string& code)
{
    SQInteger top = sq_gettop(v);
    // This snippet is not wrapped in a try, so an error raised inside it reaches vm.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code.c_str(), code.size(), "exec.nut", SQTrue))) << code;
    HSQOBJECT compiled;
    // The closure is wrapped in an nSquirrelObject before settop pops it off the stack.
    sq_getstackobj(v, -1, &compiled);
    nSquirrelObject function(&vm, compiled);
    sq_settop(v, top);
    // Called as the engine calls scripts: an error no try catches ends the call and kills.
    if (vm.BeginCall(0, &function, 0)) vm.ExecuteCall(0);
}

std::string nScriptAPITest::Eval(const std::string& expression)
{
    // The compiled script returns the inner function rather than running it; the inner function
    // formats a Vector as its three components and anything else through "" + r.
    std::string code = "return function() { try { local r = (" + expression + "); if (r == null) return \"null\";"
                                                                              "if (r instanceof Vector) return r.x + \" \" + r.y + \" \" + r.z; return \"\" + r; } "
                                                                              "catch (e) { return \"error: \" + e; } }";
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, code.c_str(), code.size(), "eval", SQTrue))) return "compile error";
    sq_pushroottable(v);
    // The first call leaves the inner function on top, so the root pushed next becomes its `this`
    // for the second call; the first call's success is not checked.
    sq_call(v, 1, SQTrue, SQTrue);
    sq_pushroottable(v);
    // s keeps "call failed" when the second call fails; a non-string result also leaves it,
    // because sq_getstring fails.
    const SQChar* s = "call failed";
    if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue))) sq_getstring(v, -1, &s);
    std::string out = s;
    sq_settop(v, top);
    return out;
}

std::vector<nScriptAPITest::SweptCall> nScriptAPITest::SweepCalls(const std::string& name, const std::vector<Lines>& argLists,
                                                                  const Lines& knownErrors, size_t maxLines,
                                                                  const std::function<void()>& afterEach)
{
    std::vector<SweptCall> calls;
    for (const Lines& args : argLists) {
        const std::string call = CallText(name, args);
        log.Clear();
        const std::string result = Eval(call);
        calls.push_back({call, result});
        EXPECT_NE(result, "call failed") << call;
        EXPECT_NE(result, "compile error") << call;
        // "error: " is 7 characters, matching Eval's catch prefix.
        if (result.compare(0, 7, "error: ") == 0) {
            // An argument of a type the function does not take: the error names the function first.
            std::string error = result.substr(7);
            const std::string named = name + ": parameter ";
            // Drops the name and ": ", e.g. "ItemGetName: parameter 2 ..." becomes "parameter 2
            // ...", so known errors are matched by prefix without the function name.
            if (error.compare(0, named.size(), named) == 0) error = error.substr(name.size() + 2);
            EXPECT_TRUE(IsKnownError(error, knownErrors)) << call << " gave " << result;
        }
        // With the default kAnyLines this check always passes.
        EXPECT_LE(log.Lines().size(), maxLines) << call << ": " << log.Text();
        if (vm.IsKilled()) {
            // FAIL needs a void-returning function, so it runs in a lambda; it returns only from
            // the lambda, and break ends the sweep.
            [&] { FAIL() << call << " killed the machine"; }();
            break;
        }
        if (afterEach) afterEach();
    }
    return calls;
}

std::vector<Lines> SweepWithout(std::vector<Lines> lists, const std::function<bool(const Lines& args)>& dropped)
{
    // The erase-remove idiom keeps the surviving lists in their original order.
    lists.erase(std::remove_if(lists.begin(), lists.end(), dropped), lists.end());
    return lists;
}

float nScriptAPITest::Number(const std::string& expression)
{
    std::string text = Eval(expression);
    char* end = 0;
    float value = std::strtof(text.c_str(), &end);
    // The whole text must parse, so "null" or "error: ..." fails with value 0; the empty check is
    // needed because strtof on "" also leaves end at the terminator.
    EXPECT_TRUE(end && *end == 0 && !text.empty()) << expression << " gave " << text;
    return value;
}

bool nScriptAPITest::Push(const std::string& expression)
{
    std::string code = "return (" + expression + ");";
    if (SQ_FAILED(sq_compilebuffer(v, code.c_str(), code.size(), "test", SQTrue))) return false;
    sq_pushroottable(v);
    // On success the closure and its result stay on the stack for the caller; SQFalse keeps a
    // raised error from going to the error handler.
    return SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse));
}

void nScriptAPITest::ExpectFunctions(const Function* functions, size_t count)
{
    SQInteger top = sq_gettop(v);
    for (size_t i = 0; i < count; ++i) {
        const Function& f = functions[i];
        sq_pushroottable(v);
        sq_pushstring(v, f.name, -1);
        // A failed sq_get leaves the root on the stack, hence the settop before continue.
        if (!SQ_SUCCEEDED(sq_get(v, -2))) {
            ADD_FAILURE() << f.name << " is not registered";
            sq_settop(v, top);
            continue;
        }
        EXPECT_EQ(sq_gettype(v, -1), OT_NATIVECLOSURE) << f.name;
        SQUnsignedInteger params = 0, freeVars = 0;
        EXPECT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &params, &freeVars))) << f.name;
        // The params count from sq_getclosureinfo includes the root/this slot.
        EXPECT_EQ((SQInteger)params, f.params) << f.name;
        const SQChar* name = 0;
        // If no name string is pushed, name stays null and EXPECT_STREQ reports the mismatch.
        if (SQ_SUCCEEDED(sq_getclosurename(v, -1))) sq_getstring(v, -1, &name);
        EXPECT_STREQ(name, f.name);
        sq_settop(v, top);
    }
}

nItem* nScriptAPITest::Node(nMItem* item)
{
    return item->GetItem();
}

namespace {

std::vector<std::vector<std::string>> ReadManifestRows(const char* file)
{
    std::string path = std::string(QZ_MANIFEST_DIR) + "/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "no manifest " << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and '#' notes never become rows.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) fields.push_back(cell);
        rows.push_back(fields);
    }
    return rows;
}

}  // namespace

std::vector<ManifestFunction> ReadFunctionManifest(const char* file)
{
    std::vector<ManifestFunction> out;
    for (const std::vector<std::string>& row : ReadManifestRows(file)) {
        // Rows with the wrong column count are reported and skipped.
        EXPECT_EQ(row.size(), 4u) << file << ": " << (row.empty() ? "" : row[0]);
        if (row.size() == 4) out.push_back({row[0], row[1], row[2], row[3]});
    }
    return out;
}

std::vector<ManifestConstant> ReadConstantManifest(const char* file)
{
    std::vector<ManifestConstant> out;
    for (const std::vector<std::string>& row : ReadManifestRows(file)) {
        EXPECT_EQ(row.size(), 2u) << file << ": " << (row.empty() ? "" : row[0]);
        if (row.size() != 2) continue;
        // "null 3" gives value 0 and nullKind 3; any other value goes through stoll with nullKind
        // -1, and text that is not a number throws std::invalid_argument.
        if (row[1].compare(0, 5, "null ") == 0) out.push_back({row[0], 0, std::stoi(row[1].substr(5))});
        else out.push_back({row[0], std::stoll(row[1]), -1});
    }
    return out;
}

std::vector<ManifestMethod> ReadMethodManifest(const char* file)
{
    std::vector<ManifestMethod> out;
    for (const std::vector<std::string>& row : ReadManifestRows(file)) {
        EXPECT_EQ(row.size(), 2u) << file << ": " << (row.empty() ? "" : row[0]);
        if (row.size() == 2) out.push_back({row[0], std::stoll(row[1])});
    }
    return out;
}

std::vector<std::string> ManifestFiles(const char* suffix)
{
    std::vector<std::string> out;
    const std::string end = suffix;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(QZ_MANIFEST_DIR)) {
        std::string name = entry.path().filename().string();
        // The name must be longer than the suffix, so a file called exactly "_functions.tsv" is
        // excluded.
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) out.push_back(name);
    }
    // directory_iterator order is unspecified; sorting gives the name order callers rely on.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ManifestFunction> ReadAllFunctionManifests()
{
    std::vector<ManifestFunction> out;
    for (const std::string& file : ManifestFiles("_functions.tsv")) {
        std::vector<ManifestFunction> rows = ReadFunctionManifest(file.c_str());
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

std::vector<ManifestConstant> ReadAllConstantManifests()
{
    std::vector<ManifestConstant> out;
    for (const std::string& file : ManifestFiles("_constants.tsv")) {
        std::vector<ManifestConstant> rows = ReadConstantManifest(file.c_str());
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

SQInteger MaskEntries(const std::string& mask)
{
    SQInteger entries = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        char c = mask[i];
        if (c == ' ') continue;
        // '|' also skips the character after it, e.g. "x|y s" counts x, skips y and the space,
        // counts s: 2 entries.
        if (c == '|') {
            ++i;
            continue;
        }  // the next letter belongs to the same entry
        ++entries;
    }
    return entries;
}

std::vector<std::string> NamesAddedBy(void (*registrar)(HSQUIRRELVM))
{
    // A fresh engine and machine, so the fixture's own registrations are not counted.
    nOrvex engine;
    nSquirrelVM vm(&engine);
    EXPECT_TRUE(vm.Open());
    HSQUIRRELVM v = vm.GetHandle();
    auto names = [&] {
        std::vector<std::string> out;
        SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushnull(v);
        // sq_next pushes a key and a value per entry, hence the pop of 2; non-string keys are
        // skipped.
        while (SQ_SUCCEEDED(sq_next(v, -2))) {
            const SQChar* key = 0;
            if (SQ_SUCCEEDED(sq_getstring(v, -2, &key))) out.push_back(key);
            sq_pop(v, 2);
        }
        sq_settop(v, top);
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> before = names();
    registrar(v);
    std::vector<std::string> after = names();
    std::vector<std::string> added;
    // set_difference needs both lists sorted, which names() guarantees; a name that existed before
    // and was overwritten does not count as added.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    vm.Close();
    return added;
}
