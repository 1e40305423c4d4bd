// The script API frame: registration of the base functions and constants with exact masks,
// the base functions' behaviour, assertions killing the machine, and argument checks made
// before any function runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nSharedObject.h"
#include "resources/nTexture.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nScriptAPI.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nTempDir.h"

namespace {

typedef nScriptAPITest ScriptAPITest;

// Each base function is a native closure of its name whose parameter count is its mask's.
TEST_F(ScriptAPITest, BaseFunctionsAreRegisteredWithTheirMasks)
{
    // Each name is paired with its parameter count, which counts the implicit this as in Squirrel,
    // so Pow(a, b) counts 3.
    const Function functions[] = {
        {"__Assert", 3},
        {"Pow", 3},
        {"Mod", 3},
        {"AbsMod", 3},
        {"ObjectIsValid", 2},
        {"ObjectIsSame", 3},
        {"ShellExecute", 3},
        {"FileRename", 3},
        {"AIPathIsValid", 2},
        {"GeometryIsValid", 2},
        {"ItemIsValid", 2},
        {"MetatagIsValid", 2},
        {"TextureIsValid", 2},
        {"WidgetIsValid", 2},
        {"WindowIsValid", 2},
    };
    ExpectFunctions(functions);
}

TEST_F(ScriptAPITest, Constants)
{
    // objectTypeColShape has the same value as EngineTypeCollisionShape, 37. Vector and the
    // matrices are registered as classes.
    const Expected cases[] = {
        {"SystemClockFrequency", "10000"},
        {"EngineTypeUndefined", "0"},
        {"EngineTypeDeletednative", "1"},
        {"EngineTypeResourceSet", "4"},
        {"EngineTypeEmitter", "29"},
        {"EngineTypeCollisionShape", "37"},
        {"EngineTypeHID", "42"},
        {"EngineTypeAnimationSource", "46"},
        {"objectTypeColShape", "37"},
        {"typeof Vector", "class"},
        {"typeof Matrix3", "class"},
        {"typeof Matrix4", "class"},
    };
    ExpectEvals(cases);
}

TEST_F(ScriptAPITest, ArithmeticFunctions)
{
    // Mod keeps the dividend's sign (-7 gives -1), while AbsMod always gives a non-negative
    // result: -7 mod 3 is 2 and 7 mod -3 is 1. The smallest 64-bit integer is written as a
    // subtraction because its literal does not fit, and dividing it by -1 gives 0. Mod takes only
    // integers and Pow only floats.
    const Expected cases[] = {
        {"Mod(-7, 3)", "-1"},
        {"AbsMod(-7, 3)", "2"},
        {"AbsMod(7, -3)", "1"},
        {"Mod(7, 3)", "1"},
        {"Mod(7, 0)", "error: division by zero"},
        {"AbsMod(7, 0)", "error: division by zero"},
        {"Mod(-9223372036854775807 - 1, -1)", "0"},
        {"Mod(7.5, 2)", "error: Mod: parameter 1 (a) is a float, not an integer"},
        {"Pow(2.0, 10.0)", "1024"},
        {"Pow(2, 3.0)", "error: Pow: parameter 1 (a) is an integer, not a float"},
        {"Pow(2.0)", "error: wrong number of parameters"},
    };
    ExpectEvals(cases);
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(ScriptAPITest, ValidityAndSameness)
{
    // Only addresses are compared, so the same address held as an item and as a camera counts as
    // the same object.
    int item = 0;
    // Texture objects hold a reference on their texture: a real, shared one.
    nSharedPtr<nTexture> shared(new nTexture(&engine, 0, 0));
    nTexture& texture = *shared;
    int gone = 0;
    Hold("item", &item, objectTypeItem);
    Hold("itemAsCamera", &item, objectTypeCamera);
    Hold("texture", &texture, objectTypeTexture);
    Hold("nullItem", 0, objectTypeItem);
    Hold("nullGeometry", 0, objectTypeGeometry);
    Hold("dead", &gone, objectTypeItem);
    Hold("deadToo", &gone, objectTypeWidget);
    Hold("textureToo", &texture, objectTypeTexture);
    // Every script object holding &gone becomes a deleted native: not valid, yet still the same as
    // the others holding that address.
    vm.InvalidateNativeObject(&gone);
    const Expected cases[] = {
        {"ObjectIsValid(item)", "true"},
        {"ItemIsValid(texture)", "true"},  // the kind is not tested
        {"ObjectIsSame(texture, textureToo)", "true"},
        {"ObjectIsValid(nullItem)", "false"},
        {"WidgetIsValid(dead)", "false"},  // a deleted native is accepted and not valid
        {"ObjectIsSame(item, itemAsCamera)", "true"},
        {"ObjectIsSame(item, nullItem)", "false"},
        {"ObjectIsSame(nullItem, nullGeometry)", "true"},
        {"ObjectIsSame(dead, deadToo)", "true"},
        {"ObjectIsValid(Vector())", "error: invalid type tag"},
        {"ObjectIsValid(1)", "error: ObjectIsValid: parameter 1 (object) is an integer, not an object"},
        {"ObjectIsValid()", "error: wrong number of parameters"},
    };
    ExpectEvals(cases);
}

TEST_F(ScriptAPITest, AssertionKillsTheMachine)
{
    RunUncaught("__Assert(true, \"fine\");");
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_TRUE(log.Lines().empty());

    RunUncaught("function Check(n) {\n  __Assert(n > 3, \"n is big\");\n}\nCheck(1);\n");
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillAssertion);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "Assertion failed");
    EXPECT_STREQ(vm.GetErrorSource().GetCStr(), "exec.nut");
    EXPECT_EQ(vm.GetErrorLine(), 2);
    EXPECT_EQ(log.Lines(), (Lines{
                               "[!] Killing VM with reason 'Assertion failed'.\n",
                               "[|] \n",
                               "[|] Call stack (Assertion failed 'n is big'):\n",
                               "[|]   1: Check() exec.nut(2)\n",
                               "[|]   2: main() exec.nut(4)\n",
                               "[|] \n"}));
    // A killed machine refuses any further call.
    EXPECT_FALSE(vm.BeginCall("Check", 0, 0));
}

TEST_F(ScriptAPITest, ArgumentErrorUncaughtKills)
{
    // A type error that no script code catches kills the machine as a runtime error, with the
    // message as the kill reason.
    RunUncaught("function Bad() { return Mod(\"a\", 1); }\nBad();\n");
    EXPECT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), ScriptKillRuntimeError);
    EXPECT_STREQ(vm.GetKillReason().GetCStr(), "Mod: parameter 1 (a) is a string, not an integer");
    EXPECT_EQ(log.Lines()[0], "[|] Exception: Mod: parameter 1 (a) is a string, not an integer\n");
}

// Returns 1 so the string it pushes becomes the call's value; "ran" shows that the arguments
// passed the check.
SQInteger Ran(HSQUIRRELVM v)
{
    sq_pushstring(v, "ran", -1);
    return 1;
}

// An argument of a type its mask entry refuses is an error naming the function, the parameter
// by its number and its name, and the type as the reference calls it (the description's, else
// the mask's); the function does not run. Arguments that fit run it.
TEST_F(ScriptAPITest, ArgumentTypeErrorsNameTheFunctionTheParameterAndTheType)
{
    // In the masks, "." takes anything, x an instance, c a closure, i an integer and "n|s" a
    // number or a string, and spaces are ignored. The description before "|" gives each
    // parameter's name and type word. TestBare has no description, so its errors carry no name and
    // use the mask's type word. The "?" in "Window?" does not make x accept null.
    const ScriptFunctionDecl functions[] = {
        {"TestPlace", Ran, ".xx", "(item: Item, position: Vector) | Moves the item."},
        {"TestMaybe", Ran, ".xc", "(window: Window?, handler: function) | Null allowed."},
        {"TestCount", Ran, ". x n|s", "(item: Item, count) -> string | Spaces and a choice in the mask."},
        {"TestBare", Ran, ".i"},
        {"TestAny", Ran, ".x.i", "(item: Item, anything, count) | An entry that takes anything between two that do not."},
        {0, 0, 0}};
    // The list ends with an all-null entry.
    ScriptRegisterFunctions(v, functions);
    const Expected cases[] = {
        {"TestPlace(Vector(), Vector())", "ran"},
        {"TestPlace(Vector(), \"0 2 0\")", "error: TestPlace: parameter 2 (position) is a string, not a Vector"},
        {"TestPlace(1, Vector())", "error: TestPlace: parameter 1 (item) is an integer, not an Item"},
        {"TestMaybe(null, print)", "error: TestMaybe: parameter 1 (window) is null, not a Window"},
        {"TestMaybe(Vector(), 2.5)", "error: TestMaybe: parameter 2 (handler) is a float, not a function"},
        {"TestCount(Vector(), 3)", "ran"},
        {"TestCount(Vector(), \"3\")", "ran"},
        {"TestCount(Vector(), [3])", "error: TestCount: parameter 2 (count) is an array, not a number or a string"},
        {"TestBare(1.5)", "error: TestBare: parameter 1 is a float, not an integer"},
        {"TestBare({})", "error: TestBare: parameter 1 is a table, not an integer"},
        {"TestBare()", "error: wrong number of parameters"},
        {"TestAny(Vector(), [1], 2)", "ran"},
        {"TestAny(Vector(), null, 2)", "ran"},
        {"TestAny(Vector(), \"x\", \"2\")", "error: TestAny: parameter 3 (count) is a string, not an integer"},
        {"TestAny(2, \"x\", 2)", "error: TestAny: parameter 1 (item) is an integer, not an Item"},
    };
    ExpectEvals(cases);
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(ScriptAPITest, ShellExecuteLogsTheOutput)
{
    // The C++ escapes leave printf a two-character \n, which it prints as a newline. Command and
    // arguments are joined with a space and logged, then a blank line and the output line by line.
    // The call returns the command's exit status.
    EXPECT_EQ(Eval("ShellExecute(\"printf\", \"'one\\\\ntwo'\")"), "0");
    EXPECT_EQ(log.Lines(), (Lines{
                               "[H] Execute command 'printf 'one\\ntwo''\n", "\n", "one\n", "two\n"}));
    log.Clear();
    // With empty arguments the joined command still ends in the space, and exit 3 returns 3.
    EXPECT_EQ(Eval("ShellExecute(\"exit 3;\", \"\")"), "3");
    EXPECT_EQ(log.Lines()[0], "[H] Execute command 'exit 3; '\n");
}

TEST_F(ScriptAPITest, FileRenameNeverReplaces)
{
    nTempDir dir;
    dir.Write("a.txt", "A");
    dir.Write("b.txt", "B");
    std::string a = dir.Path("a.txt"), b = dir.Path("b.txt"), c = dir.Path("c.txt");
    // An existing target is never replaced: the call gives false and b keeps its text.
    EXPECT_EQ(Eval("FileRename(\"" + a + "\", \"" + b + "\")"), "false");
    EXPECT_EQ(dir.Read("b.txt"), "B");
    EXPECT_EQ(Eval("FileRename(\"" + a + "\", \"" + c + "\")"), "true");
    EXPECT_EQ(dir.Read("c.txt"), "A");
    EXPECT_FALSE(dir.Exists("a.txt"));
    // The source is gone after the first rename, so the same rename now fails.
    EXPECT_EQ(Eval("FileRename(\"" + a + "\", \"" + c + "\")"), "false");
}

// A family registers through tables; a mask that does not compile leaves the name out.
SQInteger Answer(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    int32_t n;
    // A failed read returns SQ_ERROR and nothing is returned.
    if (!s.GetInt(1, n)) return SQ_ERROR;
    return s.Return(n * 2);
}

TEST_F(ScriptAPITest, FamilyTables)
{
    const ScriptFunctionDecl functions[] = {
        {"TestDouble", Answer, ".i"},
        {"TestBroken", Answer, ".q"},
        {0, 0, 0}};
    const ScriptConstantDecl constants[] = {
        {"TestSeven", 7, ScriptConstantInteger},
        {"TestNullItem", 0, objectTypeItem},
        {0, 0, 0}};
    // Registering through either table must leave the stack as deep as it was.
    SQInteger top = sq_gettop(v);
    ScriptRegisterFunctions(v, functions);
    ScriptRegisterConstants(v, constants);
    EXPECT_EQ(sq_gettop(v), top);
    // The mask that does not compile is logged and the function is not defined; the one that
    // compiles still is.
    EXPECT_EQ(log.Lines(), (Lines{"[!] Script function TestBroken has an invalid type mask '.q'.\n"}));
    EXPECT_EQ(Eval("TestDouble(TestSeven)"), "14");
    EXPECT_EQ(Eval("TestBroken"), "error: the index 'TestBroken' does not exist");
    // A constant with an object kind and value 0 becomes a null object of that kind.
    EXPECT_EQ(Eval("ObjectIsValid(TestNullItem)"), "false");
    EXPECT_EQ(Eval("ObjectIsSame(TestNullItem, TestNullItem)"), "true");
    // Scripts may overwrite constants.
    Exec("TestSeven = 8;");
    EXPECT_EQ(Eval("TestSeven"), "8");
}

TEST_F(ScriptAPITest, ReopenedMachineRegistersAgain)
{
    vm.Close();
    ASSERT_TRUE(vm.Open());
    // The handle is read again because the reopened machine has a new one.
    v = vm.GetHandle();
    // A reopened machine starts without the API until it is registered again.
    EXPECT_EQ(Eval("Mod(5, 3)"), "error: the index 'Mod' does not exist");
    RegisterScriptAPI(v);
    EXPECT_EQ(Eval("Mod(5, 3)"), "2");
}

}  // namespace
