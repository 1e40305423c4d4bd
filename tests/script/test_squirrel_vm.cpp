// The script machine: running files, the kill policy and its log lines, refused calls after a
// kill, values in and out, and a stack that keeps its height through every good and failed call.

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nScriptObject.h"
#include "core/nThread.h"
#include "core/nScriptValue.h"
#include "hub/nOrvex.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nScriptCompile.h"
#include "script/nScriptHeap.h"
#include "script/nScriptMath.h"
#include "script/nScriptStack.h"
#include "scriptiface/nScriptUnit.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "tests/support/nLogCapture.h"
#include "tests/script/nMetamethodScripts.h"
#include "tests/support/nTempDir.h"

namespace {

class SquirrelVMTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(vm.Open()); }

    // Writes the script and runs it; the path it ran under.
    std::string Run(const std::string& name, const std::string& text)
    {
        dir.Write(name, text);
        std::string path = dir.Path(name);
        EXPECT_TRUE(vm.RunFile(path.c_str(), 0));
        return path;
    }

    SQInteger Top() { return sq_gettop(vm.GetHandle()); }

    bool Call(const char* name, nScriptValue* result = 0)
    {
        return vm.BeginCall(name, 0, 0) && vm.ExecuteCall(result);
    }

    // Lines of the log that contain text.
    std::vector<std::string> LinesWith(const std::string& text)
    {
        std::vector<std::string> out;
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }

    nLogCapture log;
    nTempDir dir;
    nSquirrelVM vm{0};
};

TEST_F(SquirrelVMTest, ScriptsPrintScriptLines)
{
    Run("hello.nut", "print(\"hello \" + (6 * 7));\nfunction Twice(x) { return x * 2; }\n");
    EXPECT_EQ(LinesWith("hello"), (std::vector<std::string>{"[S] hello 42\n"}));

    nScriptValue result;
    ASSERT_TRUE(vm.BeginCall("Twice", 0, 0));
    ASSERT_TRUE(vm.PushArgument(nScriptValue((int32_t)21)));
    ASSERT_TRUE(vm.ExecuteCall(&result));
    int32_t value = 0;
    ASSERT_EQ(result.GetKind(), ScriptValue_Plain);
    ASSERT_TRUE(result.GetValue().GetInt(&value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(SquirrelVMTest, MissingAndEmptyFiles)
{
    EXPECT_TRUE(vm.RunFile(0, 0));
    std::string missing = dir.Path("none.nut");
    EXPECT_FALSE(vm.RunFile(missing.c_str(), 0));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Failed to locate script '" + missing + "'.\n"}));
    log.Clear();
    dir.Write("empty.nut", "");
    EXPECT_FALSE(vm.RunFile(dir.Path("empty.nut").c_str(), 0));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(vm.IsKilled());
}

// A file run again runs again, with its text as it is now: a new text, a broken one, and the
// earlier text back each take effect, and a closed and reopened machine starts afresh.
TEST_F(SquirrelVMTest, FileRunAgainRunsItsCurrentText)
{
    auto runs = [this]() {
        nScriptValue value;
        int32_t n = -1;
        EXPECT_TRUE(vm.GetValue("g_runs", value, 0));
        value.GetValue().GetInt(&n);
        return n;
    };
    Run("count.nut", "if (!(\"g_runs\" in getroottable())) ::g_runs <- 0;\n::g_runs += 1;\n");
    Run("count.nut", "if (!(\"g_runs\" in getroottable())) ::g_runs <- 0;\n::g_runs += 1;\n");
    EXPECT_EQ(runs(), 2);

    SQInteger top = Top();
    const char* texts[] = {"::g_runs += 10;\n", "::g_runs += 100;\n", "::g_runs += 10;\n"};
    const int32_t expected[] = {12, 112, 122};
    for (int i = 0; i < 3; ++i) {
        Run("count.nut", texts[i]);
        EXPECT_EQ(runs(), expected[i]) << texts[i];
        EXPECT_EQ(Top(), top);
    }

    Run("count.nut", "::g_runs += ;\n");
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(runs(), 122);

    vm.Close();
    ASSERT_TRUE(vm.Open());
    Run("count.nut", "::g_runs <- 7;\n");
    EXPECT_EQ(runs(), 7);
}

TEST_F(SquirrelVMTest, CompileErrorKillsWithSourceAndLine)
{
    SQInteger top = Top();
    Run("good.nut", "function Good() { return 1; }\n");
    std::string path = Run("broken.nut", "local a = 1;\n\nlocal b = ;\n");
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillCompileError);
    EXPECT_STREQ(vm.GetErrorSource().GetCStr(), path.c_str());
    EXPECT_EQ(vm.GetErrorLine(), 3);
    // The reason names the file and the line before the compiler's words.
    EXPECT_EQ(vm.GetKillReason().GetCStr(), path + ":3: expression expected");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[!] Killing VM with reason '" + path + ":3: expression expected'.\n"}));
    EXPECT_FALSE(Call("Good"));
    EXPECT_EQ(Top(), top);
}

// A byte-order mark before the first line is skipped, on a first run and on a run again; line
// numbers still count from the line it stands on.
TEST_F(SquirrelVMTest, ByteOrderMarkIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    Run("bom.nut", mark + "print(\"marked \" + (6 * 7));\n::g_marked <- 1;\n");
    Run("bom.nut", mark + "print(\"marked \" + (6 * 7));\n::g_marked <- 1;\n");
    Run("only.nut", mark);
    EXPECT_FALSE(vm.IsKilled()) << vm.GetKillReason().GetCStr();
    EXPECT_EQ(LinesWith("marked"), (std::vector<std::string>{"[S] marked 42\n", "[S] marked 42\n"}));

    std::string path = Run("bad.nut", mark + "local a = 1;\nlocal b = ;\n");
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillCompileError);
    EXPECT_EQ(vm.GetErrorLine(), 2);
}

TEST_F(SquirrelVMTest, UncaughtErrorKillsAndLogsTheCallStack)
{
    std::string path = Run("boom.nut",
                           "function Inner() {\n"
                           "  throw \"boom\";\n"
                           "}\n"
                           "function Outer() { Inner(); }\n");
    SQInteger top = Top();
    EXPECT_FALSE(Call("Outer"));
    EXPECT_EQ(Top(), top);
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillRuntimeError);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "boom");
    EXPECT_STREQ(vm.GetErrorSource().GetCStr(), path.c_str());
    EXPECT_EQ(vm.GetErrorLine(), 2);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[|] Exception: boom\n",
                               "[|] \n",
                               "[|] Call stack (CS):\n",
                               "[|]   1: Inner() " + path + "(2)\n",
                               "[|]   2: Outer() " + path + "(4)\n",
                               "[|] \n",
                               "[!] Killing VM with reason 'boom'.\n"}));
    EXPECT_FALSE(vm.BeginCall("Inner", 0, 0));
}

// A function called with a number of arguments it does not take is refused before it runs: the
// error names its file, its name and the line it is declared on, what it takes and what it was
// given. Functions with default values or taking more are called with any number they take.
TEST_F(SquirrelVMTest, RefusedCallNamesTheFunctionAndItsLine)
{
    const std::string text = "// handlers\n"
                             "function Plain(a) { ::g_got <- \"plain\"; }\n"
                             "\n"
                             "function Defaults(a, b = 2, c = 3) { ::g_got <- \"defaults\"; }\n"
                             "function More(a, b, ...) { ::g_got <- \"more \" + vargv.len(); }\n"
                             "// function Twice(a)\n"
                             "function Twice(a, b) { ::g_got <- \"twice\"; }\n";
    struct Case
    {
        const char* function;
        int arguments;       // after 'this'
        const char* got;     // what the call set, or NULL when it was refused
        const char* reason;  // after the file: the refusal's reason
    };
    const Case cases[] = {
        {"Plain", 1, "plain", 0},
        {"Plain", 2, 0, ", event Plain, line 2): the handler takes 1, the event gives 2"},
        {"Plain", 0, 0, ", event Plain, line 2): the handler takes 1, the event gives 0"},
        {"Defaults", 1, "defaults", 0},
        {"Defaults", 3, "defaults", 0},
        {"Defaults", 4, 0, ", event Defaults, line 4): the handler takes 1 to 3, the event gives 4"},
        {"More", 4, "more 2", 0},
        {"More", 1, 0, ", event More, line 5): the handler takes 2 or more, the event gives 1"},
        {"Twice", 1, 0, ", event Twice, line 7): the handler takes 2, the event gives 1"},
    };
    for (const Case& c : cases) {
        vm.Close();
        ASSERT_TRUE(vm.Open());
        std::string path = Run("handlers.nut", text);
        log.Clear();
        ASSERT_TRUE(vm.BeginCall(c.function, 0, 0));
        for (int i = 0; i < c.arguments; ++i)
            vm.PushArgument(nScriptValue((int32_t)i));
        const bool called = vm.ExecuteCall(0);
        EXPECT_EQ(called, c.got != 0) << c.function << " " << c.arguments;
        if (c.got) {
            nScriptValue got;
            const char* value = 0;
            EXPECT_TRUE(vm.GetValue("g_got", got, 0) && got.GetValue().GetString(&value)) << c.function;
            EXPECT_STREQ(value, c.got) << c.function << " " << c.arguments;
            EXPECT_FALSE(vm.IsKilled());
            continue;
        }
        const std::string reason = "wrong number of parameters (unit " + path + c.reason;
        EXPECT_EQ(vm.GetKillReason().GetCStr(), reason) << c.function << " " << c.arguments;
        EXPECT_STREQ(vm.GetErrorSource().GetCStr(), path.c_str());
        EXPECT_EQ(LinesWith("Killing VM"), (std::vector<std::string>{"[!] Killing VM with reason '" + reason + "'.\n"}));
        EXPECT_EQ(LinesWith("Exception"), (std::vector<std::string>{"[|] Exception: " + reason + "\n"}));
    }
}

// A native function that always fails, as a script function does with bad arguments.
SQInteger Failing(HSQUIRRELVM v) { return sq_throwerror(v, "bad argument"); }
// A native function that calls back into the script's function Callback.
SQInteger CallBack(HSQUIRRELVM v)
{
    sq_pushroottable(v);
    sq_pushstring(v, "Callback", -1);
    sq_get(v, -2);
    sq_pushroottable(v);
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) return SQ_ERROR;
    sq_pop(v, 2);
    return 0;
}

void RegisterNative(HSQUIRRELVM v, const char* name, SQFUNCTION f)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

TEST_F(SquirrelVMTest, NativeErrorListsNativeLevelsAsNative)
{
    RegisterNative(vm.GetHandle(), "Failing", Failing);
    RegisterNative(vm.GetHandle(), "CallBack", CallBack);
    std::string path = Run("native.nut",
                           "function Callback() { Failing(); }\n"
                           "function Start() { CallBack(); }\n");
    EXPECT_FALSE(Call("Start"));
    EXPECT_EQ(vm.GetKillCode(), ScriptKillRuntimeError);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "bad argument");
    std::vector<std::string> stack = LinesWith(": ");
    ASSERT_GE(stack.size(), 3u);
    EXPECT_EQ(stack[0], "[|] Exception: bad argument\n");
    EXPECT_EQ(stack[1], "[|]   1: Callback() " + path + "(1)\n");
    EXPECT_EQ(stack[2], "[|]   2: CallBack() C/C++\n");
    // One kill only, although the error crossed two calls.
    EXPECT_EQ(LinesWith("Killing VM").size(), 1u);
}

TEST_F(SquirrelVMTest, CaughtErrorKillsNothing)
{
    RegisterNative(vm.GetHandle(), "Failing", Failing);
    Run("caught.nut", "try { Failing(); } catch (e) { print(\"caught \" + e); }\n");
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[S] caught bad argument\n"}));
}

TEST_F(SquirrelVMTest, KilledMachineRefusesEveryCall)
{
    Run("f.nut", "count <- 0;\nfunction Count() { ::count++; return ::count; }\n");
    ASSERT_TRUE(Call("Count"));
    vm.Kill(ScriptKillNoInstance, "Enemy", true);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Killing VM with reason 'Enemy'.\n"}));
    EXPECT_EQ(vm.GetKillCode(), ScriptKillNoInstance);
    SQInteger top = Top();
    EXPECT_FALSE(vm.BeginCall("Count", 0, 0));
    EXPECT_FALSE(vm.PushArgument(nScriptValue((int32_t)1)));
    EXPECT_FALSE(vm.ExecuteCall(0));
    EXPECT_EQ(Top(), top);
    // A call prepared before the kill is dropped by ExecuteCall, stack restored.
    nSquirrelVM other(0);
    ASSERT_TRUE(other.Open());
    SQInteger other_top = sq_gettop(other.GetHandle());
    ASSERT_TRUE(other.BeginCall("print", 0, 0));
    other.Kill(ScriptKillAssertion, "Assertion failed", false);
    EXPECT_FALSE(other.ExecuteCall(0));
    EXPECT_EQ(sq_gettop(other.GetHandle()), other_top);
    // The counter saw one call only.
    nScriptValue count;
    ASSERT_TRUE(vm.GetValue("count", count, 0));
    int32_t n = 0;
    count.GetValue().GetInt(&n);
    EXPECT_EQ(n, 1);
}

TEST_F(SquirrelVMTest, FirstKillStays)
{
    vm.Kill(ScriptKillRuntimeError, "first", false);
    vm.Kill(ScriptKillCompileError, "second", true);
    EXPECT_EQ(vm.GetKillCode(), ScriptKillRuntimeError);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "first");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Killing VM with reason 'first'.\n"}));
}

TEST_F(SquirrelVMTest, ReopenedMachineIsFreshAndUsable)
{
    Run("a.nut", "marker <- 5;\n");
    vm.Kill(ScriptKillRuntimeError, "stop", false);
    vm.Close();
    EXPECT_FALSE(vm.IsOpen());
    EXPECT_FALSE(vm.IsKilled());
    ASSERT_TRUE(vm.Open());
    nScriptValue v;
    EXPECT_FALSE(vm.GetValue("marker", v, 0));
    EXPECT_TRUE(vm.GetValue("objectTypeAnimationSource", v, 0));
    int32_t type = 0;
    v.GetValue().GetInt(&type);
    EXPECT_EQ(type, 46);
    EXPECT_FALSE(vm.GetValue("objectTypeEmitter", v, 0));
    Run("b.nut", "function F() { return 1; }\n");
    EXPECT_TRUE(Call("F"));
}

TEST_F(SquirrelVMTest, StackKeepsItsHeightThroughEveryOperation)
{
    Run("s.nut",
        "class Unit { health = 3; function Hit(owner, n) { health -= n; return health; } }\n"
        "unit <- Unit();\n"
        "function List() { return [1, 2, 3]; }\n"
        "function Fail() { throw \"no\"; }\n");
    SQInteger top = Top();
    nScriptValue result;

    EXPECT_TRUE(Call("List", &result));  // good call with a result
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.BeginCall("Missing", 0, 0));  // missing function
    EXPECT_EQ(Top(), top);
    EXPECT_EQ(vm.GetObject("Missing", 0), (nScriptObject*)0);  // GetObject miss
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.GetValue("Missing", result, 0));  // GetValue miss
    EXPECT_EQ(Top(), top);

    nScriptObject* unit = vm.GetObject("unit", 0);
    ASSERT_NE(unit, (nScriptObject*)0);
    EXPECT_TRUE(vm.SetValue("health", nScriptValue((int32_t)10), unit));  // known member
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.SetValue("armour", nScriptValue((int32_t)1), unit));  // unknown member: refused, nothing left behind
    EXPECT_EQ(Top(), top);

    // A method looked up through the instance, called with the instance as 'this'.
    nScriptObject* hit = vm.GetObject("Hit", unit);
    ASSERT_NE(hit, (nScriptObject*)0);
    ASSERT_TRUE(vm.BeginCall(0, hit, unit));
    vm.PushArgument(nScriptValue(objectTypeItem, (void*)&top));
    vm.PushArgument(nScriptValue((int32_t)4));
    ASSERT_TRUE(vm.ExecuteCall(&result));
    int32_t health = 0;
    result.GetValue().GetInt(&health);
    EXPECT_EQ(health, 6);
    EXPECT_EQ(Top(), top);

    // A call abandoned after BeginCall does not leak into the next one.
    ASSERT_TRUE(vm.BeginCall("List", 0, 0));
    EXPECT_TRUE(Call("List", &result));
    EXPECT_EQ(Top(), top);

    EXPECT_FALSE(Call("Fail"));  // run-time error
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(Call("List"));  // killed machine
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.SetValue("armour", nScriptValue((int32_t)1), unit));
    EXPECT_EQ(Top(), top);
    delete hit;
    delete unit;
}

TEST_F(SquirrelVMTest, ResultKinds)
{
    Run("r.nut",
        "function I() { return 7; }\n"
        "function F() { return 2.5; }\n"
        "function B() { return true; }\n"
        "function S() { return \"text\"; }\n"
        "function A() { return [1, 2]; }\n"
        "function Big() { return 0xFFFFFFFF; }\n");
    nScriptValue r;
    ASSERT_TRUE(Call("I", &r));
    EXPECT_EQ(r.GetValue().GetType(), TagType_Integer);
    ASSERT_TRUE(Call("F", &r));
    EXPECT_EQ(r.GetValue().GetType(), TagType_Real);
    ASSERT_TRUE(Call("B", &r));
    EXPECT_EQ(r.GetValue().GetType(), TagType_Bool);
    ASSERT_TRUE(Call("S", &r));
    const char* s = 0;
    ASSERT_TRUE(r.GetValue().GetString(&s));
    EXPECT_STREQ(s, "text");
    ASSERT_TRUE(Call("Big", &r));
    int32_t big = 0;
    r.GetValue().GetInt(&big);
    EXPECT_EQ((uint32_t)big, 0xFFFFFFFFu);  // packed values keep their 32 bits
    ASSERT_TRUE(Call("A", &r));
    ASSERT_EQ(r.GetKind(), ScriptValue_ScriptObject);
    EXPECT_TRUE(r.IsOwned());

    // The array object can be appended to and read back through a table.
    nScriptObject* table = vm.NewTable();
    ASSERT_TRUE(vm.SetValue("list", nScriptValue(r.GetScriptObject(), false), table));
    ASSERT_TRUE(vm.AppendToArray(nScriptValue("three"), r.GetScriptObject()));
    ASSERT_TRUE(vm.SetValue("t", nScriptValue(table, false), 0));
    Run("len.nut", "print(\"len \" + t.list.len() + \" \" + t.list[2]);\n");
    EXPECT_EQ(LinesWith("len"), (std::vector<std::string>{"[S] len 3 three\n"}));
    delete table;
}

TEST_F(SquirrelVMTest, ScriptErrorHookGetsTheReport)
{
    static nString* seen = 0;
    static nString copy;
    nOrvex engine;
    engine.SetHook(OrvexHookScriptError, [](void* report) { copy = *static_cast<nString*>(report); seen = &copy; });
    nSquirrelVM hooked(&engine);
    ASSERT_TRUE(hooked.Open());
    dir.Write("h.nut", "function F() { throw \"hooked\"; }\n");
    ASSERT_TRUE(hooked.RunFile(dir.Path("h.nut").c_str(), 0));
    EXPECT_FALSE(hooked.BeginCall("F", 0, 0) && hooked.ExecuteCall(0));
    ASSERT_NE(seen, (nString*)0);
    std::string report = copy.GetCStr();
    EXPECT_EQ(report.find("Exception: hooked\n"), 0u);
    EXPECT_NE(report.find("Call stack (CS):\n  1: F() "), std::string::npos);
    hooked.Close();
}

// An owned native whose destruction tries to raise an event on the machine that frees it.
struct Noisy
{
    nSquirrelVM* vm;
    bool* called;
};

TEST_F(SquirrelVMTest, ClosingRefusesEventsAndDetachesHeldObjects)
{
    nObjectTypeLifetime hooks = {0, 0, [](void* p) {
                                     Noisy* n = static_cast<Noisy*>(p);
                                     *n->called = n->vm->BeginCall("print", 0, 0);
                                     n->vm->InvalidateNativeObject(n);
                                     delete n;
                                 }};
    ScriptSetObjectTypeLifetime(objectTypeRaytracer, hooks);
    bool called = true;
    Noisy* noisy = new Noisy{&vm, &called};
    HSQUIRRELVM v = vm.GetHandle();
    ASSERT_TRUE(ScriptPushNativeObject(v, noisy, objectTypeRaytracer, true));
    sq_pushroottable(v);
    sq_pushstring(v, "tracer", -1);
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 2);
    nScriptObject* held = vm.GetObject("tracer", 0);
    ASSERT_NE(held, (nScriptObject*)0);
    vm.Close();
    EXPECT_FALSE(called);
    delete held;  // after Close: touches no freed machine
    ScriptSetObjectTypeLifetime(objectTypeRaytracer, nObjectTypeLifetime{0, 0, 0});
}

TEST_F(SquirrelVMTest, FailedClassInstantiationKills)
{
    dir.Write("enemy.nut", "function Enemy() { return 5; }\nclass Friend { function OnUpdate(owner) { return 1; } }\n");
    SQInteger top = Top();
    nScriptUnit good(&vm);
    good.SetScriptPath(dir.Path("enemy.nut").c_str());
    good.SetClassName("Friend");
    ASSERT_TRUE(good.Setup());
    nScriptUnit bad(&vm);
    bad.SetScriptPath(dir.Path("enemy.nut").c_str());
    bad.SetClassName("Enemy");
    EXPECT_FALSE(bad.Setup());
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillNoInstance);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "Enemy");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Killing VM with reason 'Enemy'.\n"}));
    EXPECT_FALSE(good.BeginCall("OnUpdate", 0));  // the healthy unit is refused too
    EXPECT_EQ(Top(), top);
    good.Release();
}

// A native that makes an engine call into the script while the script is running.
SQInteger Nested(HSQUIRRELVM v)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    nScriptValue r;
    if (!vm->BeginCall("Inner", 0, 0) || !vm->PushArgument(nScriptValue((int32_t)5)) || !vm->ExecuteCall(&r))
        return sq_throwerror(v, "nested call failed");
    int32_t n = 0;
    r.GetValue().GetInt(&n);
    sq_pushinteger(v, n);
    return 1;
}

TEST_F(SquirrelVMTest, NestedCallsKeepTheirFrames)
{
    RegisterNative(vm.GetHandle(), "Nested", Nested);
    Run("nested.nut", "function Inner(n) { return n * 10; }\nfunction Outer(a, b) { return a + Nested() + b; }\n");
    SQInteger top = Top();
    nScriptValue r;
    ASSERT_TRUE(vm.BeginCall("Outer", 0, 0));
    vm.PushArgument(nScriptValue((int32_t)1));
    vm.PushArgument(nScriptValue((int32_t)2));
    ASSERT_TRUE(vm.ExecuteCall(&r));
    int32_t n = 0;
    r.GetValue().GetInt(&n);
    EXPECT_EQ(n, 53);
    EXPECT_EQ(Top(), top);
}

// A function without a name keeps the word NOINFO in the call stack, with its file and line.
TEST_F(SquirrelVMTest, FunctionsWithoutNameShowTheirPlace)
{
    std::string path = Run("anon.nut",
                           "g_handler <- function(x) {\n"
                           "  return x.missing;\n"
                           "};\n"
                           "function Click() { local r = g_handler({}); return r; }\n");
    EXPECT_FALSE(Call("Click"));
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "the index 'missing' does not exist");
    EXPECT_STREQ(vm.GetErrorSource().GetCStr(), path.c_str());
    EXPECT_EQ(vm.GetErrorLine(), 2);
    EXPECT_EQ(LinesWith(":"), (std::vector<std::string>{"[|] Exception: the index 'missing' does not exist\n",
                                                        "[|] Call stack (CS):\n",
                                                        "[|]   1: NOINFO " + path + "(2)\n",
                                                        "[|]   2: Click() " + path + "(4)\n"}));
    EXPECT_EQ(LinesWith("Killing VM"), (std::vector<std::string>{"[!] Killing VM with reason 'the index 'missing' does not exist'.\n"}));
}

// Metamethods used a few levels deep and chains of metamethods running one inside the other:
// Vector, Matrix4 and a script class's own, from a call of the engine, from a call the engine
// makes inside a script (its own stack), and inside a thread the script makes. Each gives its
// result; none grows a stack where the library cannot.
const std::string kDeepScript = std::string(kMetamethodScript) +
                                "function Deep(kind, n) {\n"
                                "  if (kind == 0) return VectorLevels(n).x;\n"
                                "  if (kind == 1) return Matrix4Levels(n).m03;\n"
                                "  return ChainLevels(n);\n"
                                "}\n"
                                "function InThread(kind, n) { return newthread(Deep).call(kind, n); }\n"
                                "function Nested(kind, n) { return NestedDeep(kind, n); }\n";

// A native that calls "Deep" from the engine with the script's two arguments.
SQInteger NestedDeep(HSQUIRRELVM v)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    SQInteger kind = 0, n = 0;
    sq_getinteger(v, 2, &kind);
    sq_getinteger(v, 3, &n);
    nScriptValue r;
    if (!vm->BeginCall("Deep", 0, 0) || !vm->PushArgument(nScriptValue((int32_t)kind)) ||
        !vm->PushArgument(nScriptValue((int32_t)n)) || !vm->ExecuteCall(&r))
        return sq_throwerror(v, "nested call failed");
    float f = 0;
    r.GetValue().GetFloat(&f);
    sq_pushfloat(v, f);
    return 1;
}

void RegisterDeep(HSQUIRRELVM v)
{
    RegisterVectorClass(v);
    RegisterMatrixClasses(v);
    RegisterNative(v, "NestedDeep", NestedDeep);
}

TEST_F(SquirrelVMTest, MetamethodsDeepGiveTheirResults)
{
    RegisterDeep(vm.GetHandle());
    Run("deep.nut", kDeepScript);
    const char* const kinds[] = {"Vector", "Matrix4", "script class chain"};
    const char* const ways[] = {"Deep", "Nested", "InThread"};
    // A chain nests a native call of the library per link, which allows a hundred; a thread
    // a script makes starts with room for a hundred nested calls and more.
    const int32_t depths[3][4] = {{4, 8, 20, 600}, {4, 8, 20, 600}, {4, 8, 20, 90}};
    const int32_t threadDepths[4] = {4, 8, 20, 90};
    for (const char* way : ways)
        for (int32_t kind = 0; kind < 3; ++kind)
            for (int32_t depth : std::string(way) == "InThread" ? threadDepths : depths[kind]) {
                SCOPED_TRACE(std::string(way) + " " + kinds[kind] + " " + std::to_string(depth));
                SQInteger top = Top();
                nScriptValue r;
                ASSERT_TRUE(vm.BeginCall(way, 0, 0));
                vm.PushArgument(nScriptValue(kind));
                vm.PushArgument(nScriptValue(depth));
                ASSERT_TRUE(vm.ExecuteCall(&r)) << vm.GetKillReason().GetCStr();
                float f = 0;
                ASSERT_TRUE(r.GetValue().GetFloat(&f));
                EXPECT_EQ(f, kind == 2 ? 4.0f * depth : (float)depth);  // a chain: (1 + 1) * 2 a link
                EXPECT_EQ(Top(), top);
            }
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_TRUE(LinesWith("[!]").empty()) << log.Text();
}

// Metamethods deeper than the bounds end as script errors, from the machine's own stack and
// from a call the engine makes inside a script: a recursion deeper than the calls a script may
// nest, a chain deeper than the native calls the library nests. In a thread a script made, the
// chain's error is caught by the script's try.
TEST_F(SquirrelVMTest, MetamethodsTooDeepEndAsScriptErrors)
{
    struct Case
    {
        int32_t kind;
        const char* reason;
    };
    const Case cases[] = {
        {0, "Call stack overflow: more than 2000 nested script calls."},
        {2, "Native stack overflow"},
    };
    const char* const ways[] = {"Deep", "Nested"};
    for (const char* way : ways)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way) + " " + c.reason);
            vm.Close();
            ASSERT_TRUE(vm.Open());
            RegisterDeep(vm.GetHandle());
            Run("deep.nut", kDeepScript);
            log.Clear();
            ASSERT_TRUE(vm.BeginCall(way, 0, 0));
            vm.PushArgument(nScriptValue(c.kind));
            vm.PushArgument(nScriptValue((int32_t)3000));
            EXPECT_FALSE(vm.ExecuteCall(0));
            EXPECT_TRUE(vm.IsKilled());
            EXPECT_STREQ(vm.GetKillReason().GetCStr(), c.reason);
            EXPECT_EQ(LinesWith("Killing VM").size(), 1u);
        }
    vm.Close();
    ASSERT_TRUE(vm.Open());
    RegisterDeep(vm.GetHandle());
    Run("deep.nut", kDeepScript);
    Run("thread.nut",
        "function Caught() {\n"
        "  try { InThread(2, 3000); } catch (e) { return e; }\n"
        "  return \"no error\";\n"
        "}\n");
    nScriptValue r;
    ASSERT_TRUE(Call("Caught", &r)) << vm.GetKillReason().GetCStr();
    const char* text = "";
    r.GetValue().GetString(&text);
    EXPECT_STREQ(text, "Native stack overflow");
    EXPECT_FALSE(vm.IsKilled());
}

// Errors raised inside functions the library runs for a script (acall, call, dofile, a sort's
// comparison, a metamethod, a thread) are caught by the script's try around them, as in plain
// Squirrel; without a try they kill the machine with the error where it was raised.
TEST_F(SquirrelVMTest, ErrorsInsideLibraryCallsReachTheScriptsTry)
{
    std::string thrower = dir.Path("thrower.nut");
    dir.Write("thrower.nut", "throw \"from dofile\";\n");
    struct Case
    {
        const char* name;
        const char* expression;
        const char* error;
        int32_t line;  // of the error: where the library ran the function with its error
                       // handler (acall, call, dofile), else in the script's function (line 7)
    };
    const Case cases[] = {
        {"acall", "Throw.acall([this, \"from acall\"])", "from acall", 1},
        {"call", "Throw.call(this, \"from call\")", "from call", 1},
        {"pcall", "Throw.pcall(this, \"from pcall\")", "from pcall", 7},
        {"dofile", "dofile(g_thrower)", "from dofile", 1},
        {"sort", "[3, 1, 2].sort(function(a, b) { return Throw(\"from sort\"); })", "from sort", 7},
        {"metamethod", "Thrower() + 1", "from _add", 7},
        {"thread", "newthread(Throw).call(\"from thread\")", "from thread", 7},
        {"nested", "[1, 2].map(function(x) { return [3, 4].apply(function(y) { Throw(\"from nested\"); }); })",
         "from nested", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.Close();
        ASSERT_TRUE(vm.Open());
        vm.SetValue("g_thrower", nScriptValue(thrower.c_str()), 0);
        std::string path = Run("case.nut",
                               std::string("function Throw(text) { throw text; }\n"
                                           "class Thrower { function _add(o) { throw \"from _add\"; } }\n"
                                           "function Caught() {\n"
                                           "  try { ") +
                                   c.expression + "; } catch (e) { return e; }\n"
                                                  "  return \"no error\";\n"
                                                  "}\n"
                                                  "function Uncaught() { " +
                                   c.expression + "; }\n");
        log.Clear();
        nScriptValue r;
        ASSERT_TRUE(Call("Caught", &r)) << vm.GetKillReason().GetCStr();
        const char* text = "";
        r.GetValue().GetString(&text);
        EXPECT_STREQ(text, c.error);
        EXPECT_FALSE(vm.IsKilled());
        EXPECT_TRUE(log.Lines().empty());

        EXPECT_FALSE(Call("Uncaught"));
        EXPECT_TRUE(vm.IsKilled());
        EXPECT_STREQ(vm.GetKillReason().GetCStr(), c.error);
        const std::string source = std::string(c.name) == "dofile" ? thrower : path;
        EXPECT_STREQ(vm.GetErrorSource().GetCStr(), source.c_str());
        EXPECT_EQ(vm.GetErrorLine(), c.line);
        EXPECT_EQ(LinesWith("[|] Exception: ").size(), 1u);
        EXPECT_EQ(LinesWith("Killing VM").size(), 1u);
        EXPECT_EQ(LinesWith("Uncaught() " + path + "(7)").size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Bounds: a script that recurses, allocates or loops without end is stopped as a script error.

class BoundedVMTest : public SquirrelVMTest
{
protected:
    void SetUp() override
    {
        nScriptLimits limits;
        limits.callDepth = 200;
        limits.nestedCalls = 8;
        limits.callMilliseconds = 1000;
        // Machines that stopped a call keep their memory: the bound counts from what the
        // process's script library holds now.
        limits.heapBytes = ScriptHeapInUse() + (uint64_t(48) << 20);
        vm.SetLimits(limits);
        // The machine's own stops are tested here: the watchdog, which would end the process
        // where a loaded machine delays them past its grace, does nothing.
        vm.SetWatchdogAction([](const char*, void*) {}, 0);
        SquirrelVMTest::SetUp();
    }

    // The lines of a stopped call: the exception, the call stack, the kill.
    void ExpectStopped(const std::string& reason)
    {
        EXPECT_TRUE(vm.IsKilled());
        EXPECT_TRUE(vm.IsStopped());
        EXPECT_EQ(vm.GetKillCode(), ScriptKillRuntimeError);
        EXPECT_EQ(vm.GetKillReason().GetCStr(), reason);
        std::vector<std::string> lines = log.Lines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(), "[|] Exception: " + reason + "\n");
        EXPECT_EQ(lines[2], "[|] Call stack (CS):\n");
        EXPECT_EQ(lines.back(), "[!] Killing VM with reason '" + reason + "'.\n");
        EXPECT_EQ(LinesWith("Killing VM").size(), 1u);
    }
};

TEST_F(BoundedVMTest, RunawayScriptsAreStoppedWithTheirOwnReason)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"recursion", "function Run() { return Run() + 1; }\n",
         "Call stack overflow: more than 200 nested script calls."},
        {"tail recursion", "function Run() { return Run(); }\n",
         "Call stack overflow: more than 200 nested script calls."},
        {"allocation", "function Run() {\n  local a = [];\n  local chunk = \"0123456789abcdef\";\n"
                       "  for (local i = 0; i < 16; i++)\n    chunk += chunk;\n"
                       "  while (true) {\n    a.append(chunk + a.len());\n  }\n}\n",
         "Script memory passed its budget of %MB MB (unit %PATH, event Run)."},
        {"allocation on one line", "function Run() { local s = \"x\"; while (true) s += s; }\n",
         "Script memory passed its budget of %MB MB (unit %PATH, event Run)."},
        {"endless loop", "function Run() {\n  local i = 0;\n  while (true) {\n    i++;\n  }\n}\n",
         "Script call ran longer than 1 second (unit %PATH, event Run)."},
        {"endless loop in a library call", "function Run() {\n  [3, 1, 2].sort(function(a, b) {\n    while (true) {\n      a++;\n    }\n  });\n}\n",
         "Script call ran longer than 1 second (unit %PATH, event Run)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.Close();
        ASSERT_TRUE(vm.Open());
        const std::string path = Run("runaway.nut", c.script);
        Run("after.nut", "function After() { return 1; }\n");
        log.Clear();
        std::string reason = c.reason;
        const size_t mb = reason.find("%MB");
        if (mb != std::string::npos)
            reason.replace(mb, 3, std::to_string(vm.GetLimits().heapBytes >> 20));
        const size_t at = reason.find("%PATH");
        if (at != std::string::npos)
            reason.replace(at, 5, path);

        SQInteger top = Top();
        EXPECT_FALSE(Call("Run"));
        ExpectStopped(reason);
        // Every later operation is refused, and the machine opens afresh after closing.
        EXPECT_EQ(Top(), top);
        EXPECT_FALSE(Call("After"));
        EXPECT_EQ(vm.NewTable(), nullptr);
        EXPECT_FALSE(vm.SetValue("g_x", nScriptValue((int32_t)1), 0));
        // Closing does not enter the stopped library again (a stop for memory may have left a
        // table of it half grown): the memory the machine holds stays as it is, none released.
        const uint64_t held = ScriptHeapInUse();
        vm.Close();
        EXPECT_EQ(ScriptHeapInUse(), held);
        EXPECT_FALSE(vm.IsStopped());
        ASSERT_TRUE(vm.Open());
        Run("after.nut", "function After() { return 1; }\n");
        EXPECT_TRUE(Call("After"));
        EXPECT_FALSE(vm.IsKilled());
    }
}

// The engine's work inside a call (a native function loading a level, say) is not the
// scripts' time: a call whose natives take three times the bound runs to its end, while a call
// spending its time in script is stopped (it would spin 30 s, past the bound in any build).
SQInteger SlowEngineWork(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSleep(300);
    return s.Return();
}

TEST_F(BoundedVMTest, TheEnginesWorkInsideACallIsNotScriptTime)
{
    RegisterNative(vm.GetHandle(), "SlowEngineWork", SlowEngineWork);
    Run("load.nut",
        "function Load() {\n  local n = 0;\n  for (local i = 0; i < 10; i++) {\n    SlowEngineWork();\n"
        "    n += i;\n  }\n  return n;\n}\n"
        "function Spin() {\n  local end = clock() + 30.0;\n  while (clock() < end) {\n    end = end;\n  }\n}\n");
    log.Clear();
    EXPECT_TRUE(Call("Load"));
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(Call("Spin"));
    EXPECT_TRUE(vm.IsStopped());
}

// Work within the bounds runs as before: recursion just under the depth, caught errors deep
// in the stack again and again (the depth count follows them back), loops of many lines and
// a script heap that grows and shrinks again.
TEST_F(BoundedVMTest, ScriptsWithinTheBoundsRun)
{
    nScriptLimits limits = vm.GetLimits();
    limits.callMilliseconds = 60000;  // this test is about the depth and the memory
    vm.SetLimits(limits);
    Run("work.nut",
        "function Down(n) { return n == 0 ? 0 : 1 + Down(n - 1); }\n"
        "function Throw(n) { if (n == 0) throw \"deep\"; return Throw(n - 1) + 1; }\n"
        "function Work() {\n"
        "  local caught = 0;\n"
        "  for (local i = 0; i < 1000; i++) {\n"
        "    try { Throw(150); } catch (e) { caught++; }\n"
        "  }\n"
        "  for (local i = 0; i < 30; i++) {\n"
        "    local s = \"0123456789abcdef\";\n"
        "    for (local j = 0; j < 16; j++)\n"
        "      s += s;\n"
        "  }\n"
        "  return Down(190) + caught;\n"
        "}\n");
    for (int i = 0; i < 3; ++i) {
        nScriptValue r;
        ASSERT_TRUE(Call("Work", &r)) << vm.GetKillReason().GetCStr();
        int32_t n = 0;
        r.GetValue().GetInt(&n);
        EXPECT_EQ(n, 1190);
    }
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_TRUE(LinesWith("[!]").empty()) << log.Text();
}

// A native that calls "Inner" from the engine and reports nothing when that fails.
SQInteger CallInner(HSQUIRRELVM v)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    if (vm->BeginCall("Inner", 0, 0))
        vm->ExecuteCall(0);
    return 0;
}

// A call from the engine inside a script call is stopped, and so is the call around it at its
// next line: the script after the native never runs. The call stack shows both.
TEST_F(BoundedVMTest, StoppedInnerCallEndsTheCallsAroundIt)
{
    RegisterNative(vm.GetHandle(), "CallInner", CallInner);
    std::string path = Run("nested.nut",
                           "function Inner() {\n"
                           "  local i = 0;\n"
                           "  while (true) {\n"
                           "    i++;\n"
                           "  }\n"
                           "}\n"
                           "function Outer() {\n"
                           "  CallInner();\n"
                           "  print(\"after\");\n"
                           "}\n");
    log.Clear();
    SQInteger top = Top();
    EXPECT_FALSE(Call("Outer"));
    EXPECT_EQ(Top(), top);
    ExpectStopped("Script call ran longer than 1 second (unit " + path + ", event Outer).");
    EXPECT_EQ(LinesWith("Inner() " + path).size(), 1u);
    EXPECT_EQ(LinesWith("CallInner() C/C++").size(), 1u);
    EXPECT_EQ(LinesWith("Outer() " + path + "(8)").size(), 1u);
    EXPECT_TRUE(LinesWith("[S] after").empty());
    vm.Close();
    ASSERT_TRUE(vm.Open());
    EXPECT_FALSE(vm.IsKilled());
}

// Engine calls nested through natives deeper than the bound end as a script error too.
SQInteger CallAgain(HSQUIRRELVM v)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    if (vm->BeginCall("Again", 0, 0))
        vm->ExecuteCall(0);
    return 0;
}

TEST_F(BoundedVMTest, EngineCallsNestedTooDeepAreStopped)
{
    RegisterNative(vm.GetHandle(), "CallAgain", CallAgain);
    Run("again.nut", "function Again() {\n  CallAgain();\n  print(\"after\");\n}\n");
    log.Clear();
    EXPECT_FALSE(Call("Again"));
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillReason().GetCStr(), std::string("Script calls nested more than 8 deep through the engine."));
    EXPECT_EQ(LinesWith("[|] Exception: ").size(), 1u);
    EXPECT_EQ(LinesWith(": Again() ").size(), 8u);
    EXPECT_TRUE(vm.IsStopped());
    EXPECT_TRUE(LinesWith("[S] after").empty());
}

TEST_F(SquirrelVMTest, LongPrintIsCut)
{
    Run("long.nut", "local s = \"\"; for (local i = 0; i < 1100; i++) s += \"a\"; print(s);\n");
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[S] " + std::string(1023, 'a') + "\n");
}

}  // namespace

// Chains of every kind of link a script can make, dropped and collected: the native stack the
// library takes for them, against the script memory the chain holds, stays within what the
// script stack is sized for.
TEST_F(SquirrelVMTest, DeepChainsFitTheScriptStack)
{
    struct Case
    {
        const char* name;
        const char* link;  // the next link, from the chain t
    };
    const Case cases[] = {
        {"tables", "{next = t}"},
        {"arrays", "[t]"},
        {"instances", "Link(t)"},
        {"closures", "Capture(t)"},
        {"tables in arrays", "[{next = t}]"},
    };
    const int links = 50000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.Close();
        ASSERT_TRUE(vm.Open());
        Run("chain.nut", std::string("class Link { next = null; constructor(n) { next = n; } }\n"
                                     "function Capture(t) { return function() { return t; }; }\n"
                                     "g_chain <- null;\n"
                                     "function Make(n) { local t = null; for (local i = 0; i < n; i++) t = ") +
                             c.link + "; g_chain = t; }\n"
                                      "function Collect() { collectgarbage(); }\n"
                                      "function Drop() { g_chain = null; }\n");
        RunOnScriptStack([&] {
            const uint64_t before = ScriptHeapInUse();
            nScriptValue n;
            n.SetInt(links);
            ASSERT_TRUE(vm.BeginCall("Make", 0, 0) && vm.PushArgument(n) && vm.ExecuteCall(0));
            const uint64_t held = ScriptHeapInUse() - before;
            nScriptStack::Drop();
            ASSERT_TRUE(Call("Collect"));
            const uint64_t collect = nScriptStack::Touched();
            nScriptStack::Drop();
            ASSERT_TRUE(Call("Drop"));
            const uint64_t drop = nScriptStack::Touched();
            printf("%s: heap %.1f B/link, collect %.1f B/link, drop %.1f B/link\n", c.name, double(held) / links,
                   double(collect) / links, double(drop) / links);
            EXPECT_GT(drop, uint64_t(links) * 16);  // the release recursed, as measured
            EXPECT_LT(drop, nScriptStack::BytesForHeap(held) - nScriptStack::BytesForHeap(0));
            EXPECT_LT(collect, nScriptStack::BytesForHeap(held) - nScriptStack::BytesForHeap(0));
        });
    }
}

// The bracket bound reads the source as the compiler does: brackets in strings, characters,
// verbatim strings and comments are not nesting, and the line is the one of the first bracket
// past the bound.
TEST(ScriptNestingTest, BracketsPastTheBoundAndWhereTheyAre)
{
    const std::string deep(1001, '(');
    const std::string bound(1000, '[');
    struct Case
    {
        const char* name;
        std::string text;
        int32_t line;
    };
    const Case cases[] = {
        {"past the bound", "local x =\n  " + deep, 2},
        {"at the bound", bound + std::string(1000, ']') + bound, 0},
        {"mixed brackets", "\n\n" + std::string(334, '{') + std::string(334, '[') + std::string(333, '(') + "(", 3},
        {"closed again", bound + "]" + "\n(", 0},
        {"in a string", "\"" + deep + "\"", 0},
        {"in a string with escapes", "\"\\\"\\\\\" + \"" + deep + "\"", 0},
        {"after a string with an escaped quote", "\"\\\"\"\n" + deep, 2},
        {"in characters", "'(' '\\'' '[' " + bound, 0},
        {"in a verbatim string over lines", "@\"\n\"\"" + deep + "\n\"\n" + deep, 4},
        {"in a line comment", "// " + deep + "\n# " + deep + "\nx", 0},
        {"in a block comment", "/*\n" + deep + "\n*/\n" + deep, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t column = 0;
        EXPECT_EQ(ScriptNestingPastBound(c.text.data(), c.text.size(), 1000, &column), c.line);
    }
}

// Sources nested past what the compiler may take: past the bracket bound, and past its stack by
// nestings without brackets (an 'else if' chain); each a compile error with its place, from a
// file run and from compilestring. Chains within the bounds compile and run.
TEST_F(SquirrelVMTest, DeepSourcesAreCompileErrors)
{
    auto elseIfs = [](int n) {
        std::string text = "local x = 0;\nif (x == 1) x = 1;\n";
        for (int i = 0; i < n; ++i)
            text += "else if (x == 2) x = 2;\n";
        return text + "g_result <- x + 7;\n";
    };
    struct Case
    {
        const char* name;
        std::string text;
        const char* error;  // after "<path>:", NULL: runs
    };
    const Case cases[] = {
        {"brackets within the bound", "g_result <- " + std::string(1000, '(') + "7" + std::string(1000, ')') + ";\n", 0},
        {"brackets past the bound", "g_result <- 7;\n" + std::string(1001, '(') + "7" + std::string(1001, ')') + ";\n",
         "2: brackets nested more than 1000 deep"},
        {"else if chain", elseIfs(1000), 0},
        {"else if chain too deep", elseIfs(300000), "source nested too deep to compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.Close();
        ASSERT_TRUE(vm.Open());
        const std::string path = Run("deep.nut", c.text);
        nScriptValue result;
        if (!c.error) {
            EXPECT_FALSE(vm.IsKilled());
            EXPECT_TRUE(vm.GetValue("g_result", result, 0));
            int32_t value = 0;
            EXPECT_TRUE(result.GetValue().GetInt(&value));
            EXPECT_EQ(value, 7);
            continue;
        }
        EXPECT_TRUE(vm.IsKilled());
        EXPECT_EQ(vm.GetKillCode(), ScriptKillCompileError);
        const std::string reason = vm.GetKillReason().GetCStr();
        EXPECT_EQ(reason.find(path + ":"), 0u) << reason;
        EXPECT_NE(reason.find(c.error), std::string::npos) << reason;
        EXPECT_FALSE(vm.GetValue("g_result", result, 0));
        // From a string: the script gets the error, with the place, and may catch it.
        vm.Close();
        ASSERT_TRUE(vm.Open());
        nScriptValue text;
        text.SetString(c.text.c_str());
        ASSERT_TRUE(vm.SetValue("g_text", text, 0));
        Run("catch.nut", "try { compilestring(g_text, \"text\"); } catch (e) { g_result <- e; }\n");
        EXPECT_FALSE(vm.IsKilled());
        ASSERT_TRUE(vm.GetValue("g_result", result, 0));
        const char* error = "";
        ASSERT_TRUE(result.GetValue().GetString(&error));
        EXPECT_EQ(std::string(error).find("text:"), 0u) << error;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
    }
}

namespace {

// Where the last argument of a call was released: on the script stack or not.
int s_releases = 0;
bool s_releasedOnScriptStack = false;

SQInteger NoteRelease(SQUserPointer, SQInteger)
{
    ++s_releases;
    s_releasedOnScriptStack = nScriptStack::IsRunning();
    return 0;
}

}  // namespace

// A call's values are released on the script stack, where a deep one has room, whichever way
// the call goes: executed, or prepared and never executed and so dropped by the next call (one
// with its function given, one by name, a prepared call site), and inside a batch of calls.
TEST_F(SquirrelVMTest, CallValuesAreReleasedOnTheScriptStack)
{
    Run("handler.nut", "function Handler(x) {}\n");
    nScriptObject* handler = vm.GetObject("Handler", 0);
    nScriptObject* self = vm.NewTable();
    nScriptObject* first = vm.NewTable();
    ASSERT_TRUE(handler && self && first);
    nScriptHandle function;
    nScriptCallSite site;
    ASSERT_TRUE(vm.GetHandle(handler, &function) && vm.PrepareCallSite(self, first, &site));
    // Begins a call to Handler with an argument that only the call holds.
    auto beginWithArgument = [&] {
        ASSERT_TRUE(vm.BeginCall(0, handler, 0));
        HSQUIRRELVM v = vm.GetHandle();
        sq_newuserdata(v, 8);
        sq_setreleasehook(v, -1, NoteRelease);
        HSQOBJECT o;
        sq_getstackobj(v, -1, &o);
        nScriptObject* argument = new nSquirrelObject(&vm, o);
        sq_pop(v, 1);
        ASSERT_TRUE(vm.PushArgument(nScriptValue(argument, true)));  // the value deletes its object
    };
    struct Case
    {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"executed", [&] { beginWithArgument(); EXPECT_TRUE(vm.ExecuteCall(0)); }},
        {"dropped by a call with its function", [&] { beginWithArgument(); EXPECT_TRUE(vm.BeginCall(0, handler, 0) && vm.PushArgument(nScriptValue(1)) && vm.ExecuteCall(0)); }},
        {"dropped by a call by name", [&] { beginWithArgument(); EXPECT_TRUE(vm.BeginCall("Handler", 0, 0) && vm.PushArgument(nScriptValue(1)) && vm.ExecuteCall(0)); }},
        {"dropped by a prepared call", [&] { beginWithArgument(); EXPECT_TRUE(vm.CallSite(site, function, 0, 0)); }},
        {"dropped in a batch", [&] { RunScriptBatch(&vm, [&] { beginWithArgument(); EXPECT_TRUE(vm.CallSite(site, function, 0, 0)); }); }},
    };
    const SQInteger top = Top();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_releases = 0;
        s_releasedOnScriptStack = false;
        c.call();
        EXPECT_EQ(s_releases, 1);
        EXPECT_TRUE(s_releasedOnScriptStack);
        EXPECT_EQ(Top(), top);
        EXPECT_FALSE(nScriptStack::IsRunning());
    }
    EXPECT_FALSE(vm.IsKilled());
    delete first;
    delete self;
    delete handler;
}

// Memory the system refuses to work on the script stack (std::bad_alloc) leaves the run as it
// left the work, on the caller's stack, where the caller's catch takes it; the stack is left
// (the next run starts on it afresh, a run nested in one runs in place).
TEST(ScriptStackTest, MemoryRefusedOnTheStackReachesTheCallersCatch)
{
    for (int nested = 0; nested < 2; ++nested) {
        bool caught = false;
        try {
            RunOnScriptStack([&] {
                if (nested) RunOnScriptStack([] { throw std::bad_alloc(); });
                else throw std::bad_alloc();
            });
        } catch (const std::bad_alloc&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
        EXPECT_FALSE(nScriptStack::IsRunning());
        bool ran = false;
        RunOnScriptStack([&] { ran = nScriptStack::IsRunning(); });
        EXPECT_TRUE(ran);
    }
}

#if defined(__x86_64__)
// A run on the script stack is a call: it starts with its caller's floating-point controls
// (the rounding of both units, flushing to zero), not with a new thread's.
TEST(ScriptStackTest, RunsStartWithTheCallersFloatingPointControls)
{
    struct Controls
    {
        uint32_t mxcsr;
        uint16_t x87;
    };
    auto read = [] {
        Controls c;
        asm volatile("stmxcsr %0"
                     : "=m"(c.mxcsr));
        asm volatile("fnstcw %0"
                     : "=m"(c.x87));
        return c;
    };
    const Controls before = read();
    ASSERT_EQ(fesetround(FE_UPWARD), 0);
    Controls caller = read();
    caller.mxcsr |= 0x8000;  // flush to zero
    asm volatile("ldmxcsr %0"
                 :
                 : "m"(caller.mxcsr));
    Controls inside = {0, 0};
    int rounding = -1;
    RunOnScriptStack([&] {
        EXPECT_TRUE(nScriptStack::IsRunning());
        inside = read();
        rounding = fegetround();
    });
    const Controls after = read();
    asm volatile("ldmxcsr %0"
                 :
                 : "m"(before.mxcsr));
    asm volatile("fldcw %0"
                 :
                 : "m"(before.x87));
    EXPECT_EQ(inside.mxcsr, caller.mxcsr);
    EXPECT_EQ(inside.x87, caller.x87);
    EXPECT_EQ(rounding, FE_UPWARD);
    EXPECT_EQ(after.mxcsr, caller.mxcsr);
    EXPECT_EQ(after.x87, caller.x87);
}
#endif
