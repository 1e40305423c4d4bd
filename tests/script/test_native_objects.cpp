// Native objects in scripts: pushed and read back with their exact kind, null objects,
// invalidation by native pointer, reference-holding and owned kinds, and the value classes
// the game's scripts declare.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nBounds.h"
#include "core/nVector.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "tests/support/nLogCapture.h"

namespace {

// Natives of our own, standing in for engine objects.
struct Thing
{
    // Returned by ThingId; the byte-count hooks in the Picture tests also read it as a number of
    // mebibytes (id << 20).
    int id;
};

// Reference-counted native (as textures, geometries and materials are).
struct Counted
{
    // Raised by the Geometry add-ref hook and lowered by its release hook; reaching zero sets
    // deleted.
    int refs = 0;
    bool deleted = false;
};

// A native that owns children and invalidates them when destroyed (as a scene its items).
struct Parent
{
    // The machine whose registry the scene's destroy hook re-enters to invalidate the children.
    nSquirrelVM* vm;
    // Pushed on their own as Items, so the scene's destruction must turn those script objects into
    // deleted ones.
    Thing children[2];
    // Points at a flag in the test, set by the destroy hook just before it deletes the parent.
    bool* destroyed;
};

// Script functions under test: the frame every family function follows.
SQInteger ThingId(HSQUIRRELVM v)  // (Item) -> its id
{
    // Argument 1 is the first after 'this'. A failed read has already raised the text the tests
    // expect ("Expected 'Item' got 'Camera'", "CObject is null", "Internal failure"), so only
    // SQ_ERROR is returned.
    ScriptStackHandler s(v);
    Thing* t;
    if (!s.GetObject(1, objectTypeItem, &t)) return SQ_ERROR;
    return s.Return(t->id);
}

SQInteger KindOf(HSQUIRRELVM v)  // (any object) -> kind
{
    int32_t type = -1;
    // Reads stack index 2 directly, skipping 'this', without the frame handler. An invalidated
    // object reports 1 here, and a null object still reports its own kind.
    if (!ScriptGetNativeObjectType(v, 2, &type)) return sq_throwerror(v, "not an object");
    sq_pushinteger(v, type);
    return 1;
}

SQInteger IsNull(HSQUIRRELVM v)  // (any object) -> native is NULL
{
    ScriptStackHandler s(v);
    void* p;
    // Read with kind Undefined, the tests pass Items and Cameras alike, and a null or invalidated
    // native gives p == 0 instead of failing.
    if (!s.GetObjectOrNull(1, objectTypeUndefined, &p)) return SQ_ERROR;
    return s.Return(p == 0);
}

class NativeObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before the machine opens so TearDown can check that closing freed every record
        // created since.
        baseline = nCObject::GetLiveCount();
        ASSERT_TRUE(vm.Open());
        v = vm.GetHandle();
        // With ".x" the parameter count comes from the mask: 'this' of any type plus one instance,
        // so zero or two arguments fail with "wrong number of parameters".
        Register("ThingId", ThingId, ".x");
        Register("KindOf", KindOf, ".x");
        Register("IsNull", IsNull, ".x");
    }
    void TearDown() override
    {
        vm.Close();
        EXPECT_EQ(nCObject::GetLiveCount(), baseline);  // closing frees every record
    }

    void Register(const char* name, SQFUNCTION f, const char* mask)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        sq_newclosure(v, f, 0);
        sq_setparamscheck(v, SQ_MATCHTYPEMASKSTRING, mask);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    // Stores a new CObject for native under the global name.
    void Hold(const char* name, void* native, int32_t type, bool owned = false)
    {
        sq_pushroottable(v);
        sq_pushstring(v, name, -1);
        // Leaves the new object on top, so the stack is root, name, object and the slot goes into
        // the table at -3.
        ASSERT_TRUE(ScriptPushNativeObject(v, native, type, owned));
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }

    // Runs the expression inside try and returns what it printed: its value or "error: " text.
    std::string Eval(const std::string& expression)
    {
        // The try block turns a raised error into printed text, so every outcome comes back
        // through the log as one line.
        std::string code = "try { print(\"\" + (" + expression + ")); } catch (e) { print(\"error: \" + e); }";
        SQInteger top = sq_gettop(v);
        log.Clear();
        EXPECT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code.c_str(), code.size(), "eval", SQTrue)));
        sq_pushroottable(v);
        // One parameter, the root table as 'this'; no return value is kept and errors are raised.
        EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
        sq_settop(v, top);
        std::vector<std::string> lines = log.Lines();
        // Any extra line, such as a warning logged during the call, makes the result "unexpected
        // log" instead of passing silently.
        if (lines.size() != 1 || lines[0].compare(0, 4, "[S] ") != 0)
            return "unexpected log";
        // Drops the four-character "[S] " prefix and the line's last character, leaving only the
        // printed value.
        return lines[0].substr(4, lines[0].size() - 5);
    }

    // Runs statements at the top level.
    void Exec(const std::string& code)
    {
        SQInteger top = sq_gettop(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, code.c_str(), code.size(), "exec", SQTrue)));
        sq_pushroottable(v);
        EXPECT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
        sq_settop(v, top);
    }

    // The live record count before SetUp; TearDown compares against it after Close.
    int32_t baseline = 0;
    // Declared before vm, so it is built first and destroyed after it, catching anything the
    // machine logs while it is torn down.
    nLogCapture log;
    nSquirrelVM vm{0};
    HSQUIRRELVM v = 0;
};

TEST_F(NativeObjectTest, ExactKindIsChecked)
{
    Thing thing{7};
    // The same native under two kinds gives two separate script objects, each with its own record.
    Hold("item", &thing, objectTypeItem);
    Hold("camera", &thing, objectTypeCamera);
    Hold("vec", 0, objectTypeUndefined);
    struct Case
    {
        const char* expression;
        const char* printed;
    };
    // KindOf prints the numeric kind: 24 for Item, 25 for Camera. regexp gives an instance that is
    // not a native object, and a clone has the class but no record, so they fail in different
    // ways.
    const Case cases[] = {
        {"ThingId(item)", "7"},
        {"ThingId(camera)", "error: Expected 'Item' got 'Camera'"},
        {"KindOf(item)", "24"},
        {"KindOf(camera)", "25"},
        {"ThingId(5)", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
        {"ThingId()", "error: wrong number of parameters"},
        {"ThingId(item, item)", "error: wrong number of parameters"},
        {"ThingId(regexp(\"a\"))", "error: invalid type tag"},
        {"ThingId(clone item)", "error: Internal failure"},  // a clone carries no record
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.printed) << c.expression;
    // Errors raised from native functions only reach the script's catch; they do not kill the
    // machine.
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(NativeObjectTest, NullObjectsAreObjectsOfTheirKind)
{
    // A null native of kind Item: ThingId rejects it, IsNull accepts it and KindOf still reports
    // 24.
    Hold("nullItem", 0, objectTypeItem);
    EXPECT_EQ(Eval("ThingId(nullItem)"), "error: CObject is null");
    EXPECT_EQ(Eval("IsNull(nullItem)"), "true");
    EXPECT_EQ(Eval("KindOf(nullItem)"), "24");
}

TEST_F(NativeObjectTest, InvalidationReachesEveryHolderUnderEveryKind)
{
    Thing thing{3};
    Thing other{4};
    Hold("item", &thing, objectTypeItem);
    Hold("camera", &thing, objectTypeCamera);
    Hold("otherItem", &other, objectTypeItem);
    // Both records for &thing are hit whatever their kind; the second call finds none left and
    // returns 0.
    EXPECT_EQ(vm.InvalidateNativeObject(&thing), 2);
    EXPECT_EQ(vm.InvalidateNativeObject(&thing), 0);
    // Invalidated objects report kind 1 ("Deleted native") whatever their kind was, and ThingId's
    // error names that kind.
    EXPECT_EQ(Eval("KindOf(item)"), "1");
    EXPECT_EQ(Eval("KindOf(camera)"), "1");
    EXPECT_EQ(Eval("IsNull(camera)"), "true");
    EXPECT_EQ(Eval("ThingId(item)"), "error: Expected 'Item' got 'Deleted native'");
    EXPECT_EQ(Eval("ThingId(otherItem)"), "4");
    // A new push of the dead pointer's address (reused memory) is a new, live object.
    Hold("again", &thing, objectTypeItem);
    EXPECT_EQ(Eval("ThingId(again)"), "3");
    EXPECT_EQ(Eval("KindOf(item)"), "1");
}

// Many short-lived objects of many natives, a few kept: the kept ones are still found.
TEST_F(NativeObjectTest, InvalidationAfterManyShortLivedObjects)
{
    std::vector<Thing> things(5000);
    SQInteger top = sq_gettop(v);
    // Three rounds of 5000 pushes, each dropped at once by settop. In round 1, i = 0, 1000, 2000,
    // 3000 and 4000 are also stored globally: 5 kept.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < things.size(); ++i) {
            things[i].id = (int)i;
            ASSERT_TRUE(ScriptPushNativeObject(v, &things[i], objectTypeItem, false));
            sq_settop(v, top);
            if (round == 1 && i % 1000 == 0)
                Hold(("kept" + std::to_string(i)).c_str(), &things[i], objectTypeItem);
        }
    // Only the 5 kept objects still hold records; the 15000 dropped ones were freed as their
    // values went.
    EXPECT_EQ(nCObject::GetLiveCount(), baseline + 5);
    EXPECT_EQ(vm.InvalidateNativeObject(&things[3000]), 1);
    EXPECT_EQ(Eval("KindOf(kept3000)"), "1");
    EXPECT_EQ(Eval("ThingId(kept4000)"), "4000");
    // Its short-lived objects are already gone, so nothing is left to invalidate.
    EXPECT_EQ(vm.InvalidateNativeObject(&things[3001]), 0);
}

TEST_F(NativeObjectTest, ClosedMachineInvalidatesNothing)
{
    Thing thing{1};
    vm.Close();
    // A closed machine has no records, so the call finds nothing and returns 0.
    EXPECT_EQ(vm.InvalidateNativeObject(&thing), 0);
    // Reopened, with v refreshed, so TearDown closes and checks an open machine like every other
    // test.
    ASSERT_TRUE(vm.Open());
    v = vm.GetHandle();
}

TEST_F(NativeObjectTest, ReferenceKindsHoldTheirNative)
{
    // Lifetime fields as these tests use them: add-ref, release, destroy and byte count. The
    // setting is per kind, not per machine, so the test resets it at the end.
    ScriptSetObjectTypeLifetime(objectTypeGeometry, nObjectTypeLifetime{
                                                        [](void* p) { ++static_cast<Counted*>(p)->refs; },
                                                        [](void* p) { if (--static_cast<Counted*>(p)->refs == 0) static_cast<Counted*>(p)->deleted = true; },
                                                        0});
    Counted geometry;
    Hold("g1", &geometry, objectTypeGeometry);
    Hold("g2", &geometry, objectTypeGeometry);
    // Each Hold makes its own record and takes its own reference: two.
    EXPECT_EQ(geometry.refs, 2);
    Exec("delete ::g1");
    sq_collectgarbage(v);
    EXPECT_EQ(geometry.refs, 1);
    EXPECT_FALSE(geometry.deleted);
    Exec("delete ::g2");
    // No garbage collection was run here, yet the last release happens as soon as the last global
    // goes.
    EXPECT_EQ(geometry.refs, 0);
    EXPECT_TRUE(geometry.deleted);
    ScriptSetObjectTypeLifetime(objectTypeGeometry, nObjectTypeLifetime{0, 0, 0});
}

// A kind whose natives count their bytes in the scripts' memory (pictures) is counted from its
// first script object until its last one goes; a kind that counts nothing (an event's owner,
// pushed and dropped every frame) leaves the count alone; a native counted, dropped and handed
// out again is counted again.
TEST_F(NativeObjectTest, CountedNativesAreCountedUntilTheirLastScriptObjectGoes)
{
    // Bytes are id << 20, so a counts 3 MiB and b counts 5 MiB.
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, 0, [](const void* p) {
                                                                           return uint64_t(static_cast<const Thing*>(p)->id) << 20;
                                                                       }});
    const nScriptMemory& memory = vm.GetMemory();
    Thing a{3}, b{5}, owner{1};
    Hold("a1", &a, objectTypePicture);
    Hold("a2", &a, objectTypePicture);
    Hold("b", &b, objectTypePicture);
    // 3 + 5 = 8 MiB: a is counted once though two objects name it.
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(8) << 20);
    Hold("owner", &owner, objectTypeItem);
    Exec("delete ::owner; delete ::a1;");
    // Deleting the Item-kind owner changes nothing, and a1 going leaves a2 still naming a.
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(8) << 20);
    Exec("delete ::a2;");
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(5) << 20);
    Exec("delete ::b;");
    EXPECT_EQ(memory.GetNativeBytes(), 0u);
    Hold("a1", &a, objectTypePicture);
    // The same native, handed out again after its count went, is counted again: 3 MiB.
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(3) << 20);
    Exec("delete ::a1;");
    EXPECT_EQ(memory.GetNativeBytes(), 0u);
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, 0, 0});
}

// One native handed out as a kind that counts (a texture as its Picture) and as one that does
// not (the Texture a script keeps): its count goes with the last record of the counting kind,
// whatever records of the other kind stay, and with an invalidation of the native.
TEST_F(NativeObjectTest, ANativeCountsOnlyWhileACountingKindNamesIt)
{
    // texture counts 16 MiB and other counts 4 MiB while a Picture names them; Texture objects
    // count nothing.
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, 0, [](const void* p) {
                                                                           return uint64_t(static_cast<const Thing*>(p)->id) << 20;
                                                                       }});
    const nScriptMemory& memory = vm.GetMemory();
    Thing texture{16}, other{4};
    Hold("kept", &texture, objectTypeTexture);
    Hold("look1", &texture, objectTypePicture);
    Hold("look2", &texture, objectTypePicture);
    Hold("also", &other, objectTypePicture);
    Hold("alsoKept", &other, objectTypeTexture);
    // 16 + 4 = 20: two Pictures of texture count it once, and the Textures add nothing.
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(20) << 20);
    Exec("delete ::look1; delete ::look2;");
    sq_collectgarbage(v);
    EXPECT_EQ(memory.GetNativeBytes(), uint64_t(4) << 20);
    EXPECT_EQ(Eval("KindOf(kept)"), "34");  // the Texture stays
    // Hits other's Picture and Texture records, and its 4 MiB goes with the Picture.
    EXPECT_EQ(vm.InvalidateNativeObject(&other), 2);
    EXPECT_EQ(memory.GetNativeBytes(), 0u);
    Exec("delete ::also; delete ::alsoKept; delete ::kept;");
    // Deleting the invalidated and remaining objects takes nothing off again; the count stays 0.
    EXPECT_EQ(memory.GetNativeBytes(), 0u);
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, 0, 0});
}

TEST_F(NativeObjectTest, OwnedNativeDiesWithItsLastScriptValue)
{
    // The third field is the destroy hook, run when the last script value of an owned native goes.
    ScriptSetObjectTypeLifetime(objectTypeScene, nObjectTypeLifetime{0, 0, [](void* p) {
                                                                         Parent* parent = static_cast<Parent*>(p);
                                                                         // Destroying a scene invalidates its items, re-entering the registry on this thread.
                                                                         parent->vm->InvalidateNativeObject(&parent->children[0]);
                                                                         parent->vm->InvalidateNativeObject(&parent->children[1]);
                                                                         *parent->destroyed = true;
                                                                         delete parent;
                                                                     }});
    bool destroyed = false;
    // Handed to the machine with owned = true below, so the test never deletes it.
    Parent* scene = new Parent{&vm, {{1}, {2}}, &destroyed};
    Hold("scene", scene, objectTypeScene, true);
    Hold("child", &scene->children[1], objectTypeItem);
    EXPECT_EQ(Eval("ThingId(child)"), "2");
    // The destroy hook runs here, without a garbage collection.
    Exec("delete ::scene");
    EXPECT_TRUE(destroyed);
    // The child was invalidated from inside the hook, so it now reports kind 1.
    EXPECT_EQ(Eval("KindOf(child)"), "1");
    ScriptSetObjectTypeLifetime(objectTypeScene, nObjectTypeLifetime{0, 0, 0});
}

TEST_F(NativeObjectTest, OwningAKindWithoutLifetimeIsRefused)
{
    Thing thing{9};
    // Item has no lifetime hooks, so on release the machine only logs a warning; thing lives on
    // the stack and must not be freed.
    Hold("owned", &thing, objectTypeItem, true);
    log.Clear();
    Exec("delete ::owned");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Type Item lifetime should not be managed by the VM.\n"}));
    EXPECT_EQ(thing.id, 9);
}

TEST_F(NativeObjectTest, FailedPushLeavesTheStackAndFreesTheOwnedNative)
{
    static bool destroyed;
    destroyed = false;
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, [](void*) { destroyed = true; }});
    // Opened with sq_open alone, so the CObject class the push needs is absent.
    HSQUIRRELVM raw = sq_open(64);  // a machine without the CObject class
    SQInteger top = sq_gettop(raw);
    int32_t live = nCObject::GetLiveCount();
    Thing picture{1};
    // The push fails, yet since it was given ownership it still calls the destroy hook. The stack
    // and the live count stay as they were.
    EXPECT_FALSE(ScriptPushNativeObject(raw, &picture, objectTypePicture, true));
    EXPECT_EQ(sq_gettop(raw), top);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nCObject::GetLiveCount(), live);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] Could not allocate C Object.\n"}));
    sq_close(raw);
    ScriptSetObjectTypeLifetime(objectTypePicture, nObjectTypeLifetime{0, 0, 0});
}

TEST(ObjectTypeNames, TableAndUnknown)
{
    struct Case
    {
        int32_t type;
        const char* name;
        const char* constant;
    };
    // 29 has a name but no constant, so its constant name is null; 47 and -1 fall outside the
    // table.
    const Case cases[] = {
        {0, "Undefined", "objectTypeUndefined"},
        {1, "Deleted native", "objectTypeDeleted"},
        {12, "Window System", "objectTypeWindowSystem"},
        {29, "Emitter", 0},
        {37, "Collision Shape", "objectTypeColShape"},
        {42, "HID", "objectTypeHidDevice"},
        {46, "Animation Source", "objectTypeAnimationSource"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetObjectTypeName(c.type), c.name);
        EXPECT_STREQ(GetObjectTypeConstantName(c.type), c.constant);
    }
    // This test has no fixture, so it captures the warnings with its own log.
    nLogCapture log;
    EXPECT_STREQ(GetObjectTypeName(47), "Unknown");
    EXPECT_STREQ(GetObjectTypeName(-1), "Unknown");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[!] No matching description string for type 47.\n",
                               "[!] No matching description string for type -1.\n"}));
}

// MinMax and Rect are classes the game's scripts declare; the engine fills them by name.
TEST_F(NativeObjectTest, ScriptDeclaredValueClasses)
{
    SQInteger top = sq_gettop(v);
    // Rect is not declared yet: the push fails, restores the stack and reports through the
    // call-stack log line.
    EXPECT_FALSE(ScriptPushRect(v, 1, 2, 3, 4));
    EXPECT_EQ(sq_gettop(v), top);
    std::vector<std::string> lines = log.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[|] Call stack (Binding error: Class 'Rect' is not declared.):\n");

    Exec("::Vec3 <- class { x = 0; y = 0; z = 0; }");
    Exec("::MinMax <- class { min = null; max = null; constructor() { min = Vec3(); max = Vec3(); } }");
    Exec("::Rect <- class { sx = 0; sy = 0; ex = 0; ey = 0; }");
    // The min and max members come from the MinMax constructor declared above as Vec3 instances.
    ASSERT_TRUE(ScriptPushMinMax(v, nMinMax(nVector(-1, -2, -3), nVector(4, 5, 6))));
    sq_pushroottable(v);
    sq_pushstring(v, "box", -1);
    // Copies the MinMax below root and name so newslot at -3 stores it as ::box.
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    EXPECT_EQ(Eval("box.min.x + \",\" + box.min.z + \",\" + box.max.y"), "-1,-3,5");

    ASSERT_TRUE(ScriptPushRect(v, 10, 20, 30, 40));
    int32_t out[4] = {0, 0, 0, 0};
    // Reads sx, sy, ex and ey into out in that order.
    ScriptGetRect(v, -1, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{10, 20, 30, 40}));
    sq_settop(v, top);

    // Floats are truncated toward zero when read: 1.9 gives 1 and -1.9 gives -1.
    Exec("::r <- Rect(); r.sx = 1.9; r.sy = -1.9; r.ex = 7; r.ey = 8");
    sq_pushroottable(v);
    sq_pushstring(v, "r", -1);
    sq_get(v, -2);
    ScriptGetRect(v, -1, out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{1, -1, 7, 8}));
    sq_settop(v, top);
}

TEST_F(NativeObjectTest, InstantiateClassReportsThroughTheCallStack)
{
    SQInteger top = sq_gettop(v);
    Exec("::Broken <- class { constructor() { throw \"no\"; } }");
    log.Clear();
    // true runs the constructor; its throw makes the call fail, restores the stack and logs a
    // binding error without killing the machine.
    EXPECT_FALSE(ScriptInstantiateClass(v, "Broken", true));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_FALSE(vm.IsKilled());
    bool found = false;
    for (const std::string& l : log.Lines())
        found = found || l == "[|] Call stack (Binding error: Failed to instantiate class 'Broken'.):\n";
    EXPECT_TRUE(found);
    // With false the constructor is skipped, so the call succeeds and leaves the instance on top.
    EXPECT_TRUE(ScriptInstantiateClass(v, "Broken", false));  // no constructor run
    EXPECT_EQ(sq_gettype(v, -1), OT_INSTANCE);
    EXPECT_EQ(sq_gettop(v), top + 1);
    sq_settop(v, top);
}

}  // namespace
