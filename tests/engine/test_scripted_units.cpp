// Script units and their dispatchers on the real Squirrel machine: parameters from NML into
// the instance and back, files run per unit, the kill rules of set-up, cached versus by-name
// events, the scene's and its items' events in evaluation order, handlers that destroy their
// owner, and events refused while the machine closes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "hub/nOrvex.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptUnit.h"
#include "scriptiface/nScriptedObject.h"
#include "script/nCObject.h"
#include "script/nSquirrelVM.h"
#include "tests/engine/nScriptNotes.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scene/kit/nKitItem.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Lines;

// An owner of managed-item units on a given machine.
class ItemOwner : public nScriptedObject
{
public:
    // Keeps the machine pointer it is given, and every unit this owner creates is built on that
    // machine.
    explicit ItemOwner(nScriptVM* vm) : m_vm(vm) {}
    // Each call makes a new manager unit owned by this object and links it into the owner's list.
    // The tests expect a dispatch to reach units in the order they were added.
    nScriptUnit* CreateScriptUnit() override
    {
        nManagerScriptUnit* unit = new nManagerScriptUnit(m_vm);
        // The owner set here is the value scripts receive as their owner argument when an event is
        // dispatched to this object.
        unit->SetOwner(this, ScriptUnitOwnerManagedItem);
        m_units.InsertAfter(unit, 0);
        return unit;
    }
    // Names the unit's script file and class but does not set it up. Set-up comes later, through
    // the dispatcher's OnSetup or the unit's own Setup.
    nScriptUnit* Add(const std::string& path, const char* className)
    {
        nScriptUnit* unit = CreateScriptUnit();
        unit->SetScriptPath(path.c_str());
        unit->SetClassName(className);
        return unit;
    }

private:
    nScriptVM* m_vm;
};

// vm is declared after engine, so engine is built first and vm{&engine} gets a constructed object.
// Members are destroyed in reverse order, so the machine goes before the engine.
class ScriptedUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An open that fails stops the test before Note can be registered.
        ASSERT_TRUE(vm.Open());
        // Registers the Note function the scripts call. Every test that reopens the machine
        // registers it again.
        notes.Register(vm);
    }

    // Writes the script into the temporary directory and returns its full path, which the units
    // keep as their script path.
    std::string Script(const std::string& name, const std::string& text)
    {
        dir.Write(name, text);
        return dir.Path(name);
    }

    // Height of the Squirrel stack. Tests compare it before and after calls to show that no value
    // is left behind.
    SQInteger Top() { return sq_gettop(vm.GetHandle()); }

    nOrvex engine;
    nTempDir dir;
    nScriptNotes notes;
    nSquirrelVM vm{&engine};
    // The default item dispatcher returned by GetDefault; the fixture never deletes it.
    nItemScriptEventDispatcher* items = nItemScriptEventDispatcher::GetDefault();
};

TEST_F(ScriptedUnits, ParametersOfEveryTypeReachTheInstanceBeforeOnSetupAndWriteBack)
{
    // Mover declares four members with defaults of float, integer, bool and string type, but no
    // ghost. The expression "ghost" in this therefore tells whether the unknown parameter was
    // added.
    std::string path = Script("mover.nut",
                              "class Mover {\n"
                              "  speed = 0.0; count = 0; armed = false; label = \"\";\n"
                              "  function OnSetup(owner) { Note(\"OnSetup\", owner, speed, count, armed, label, \"ghost\" in this); }\n"
                              "}\n");
    // One scripted object holding one unit. Each Parm gives an Id and a Value whose type follows
    // its spelling: 3.5 float, 7 integer, True bool, "door" string.
    const std::string text =
        "<NML=1.0>\n"
        "<ScriptedObject=\n"
        "\t<ScriptUnit=\n"
        "\t\t<Script=\"" +
        path + "\">\n"
               "\t\t<Class=\"Mover\">\n"
               "\t\t<ParmList=\n"
               "\t\t\t<Parm= <Id=\"speed\"> <Value=3.5> >\n"
               "\t\t\t<Parm= <Id=\"count\"> <Value=7> >\n"
               "\t\t\t<Parm= <Id=\"armed\"> <Value=True> >\n"
               "\t\t\t<Parm= <Id=\"label\"> <Value=\"door\"> >\n"
               "\t\t\t<Parm= <Id=\"ghost\"> <Value=1> >\n"
               "\t\t>\n"
               "\t>\n"
               ">\n";
    nMetaFile source;
    // Parse takes the buffer and its length as int32_t. A failure stops the test before any root
    // is read.
    ASSERT_TRUE(source.Parse(text.data(), (int32_t)text.size()));
    nMetaTagIterator it;
    nMetaTag* root = source.NextRoot(it);

    ItemOwner item(&vm);
    notes.Name(&item, "item");
    // Deserialize builds the unit through CreateScriptUnit, so this item owns it. A count of one
    // confirms that the single ScriptUnit tag became one unit.
    ASSERT_TRUE(item.Deserialize(&source, root));
    ASSERT_EQ(item.GetScriptUnits().GetCount(), 1);

    // A parameter the class does not declare is not set: one line says so (the text was read
    // from no file, which the line would name), and nothing is left on the stack.
    SQInteger top = Top();
    nLogCapture log;
    // The note shows 3.5, 7, true and door already in place when OnSetup runs, so parameters are
    // applied to the instance before that call.
    items->OnSetup(&item);
    EXPECT_EQ(Top(), top);
    // The last field, false, shows that ghost was not added to the instance.
    EXPECT_EQ(notes.lines, (Lines{"OnSetup,item:24,3.5,7,true,door,false"}));
    EXPECT_EQ(log.Lines(), (Lines{"[*] Class 'Mover' of script '" + path + "' has no member 'ghost': the parameter is not set.\n"}));
    // An undeclared parameter is only a warning line ([*]), and the machine keeps running.
    EXPECT_FALSE(vm.IsKilled());

    // Written back, the document is the one that was read, typed values included.
    nMetaFile written;
    // Serialize builds the item's tag tree inside the new file, and AddRoot makes it that file's
    // root.
    written.AddRoot(item.Serialize(&written));
    ASSERT_TRUE(source.Save(dir.Path("source.nml").c_str()));
    ASSERT_TRUE(written.Save(dir.Path("written.nml").c_str()));
    // Both files go through the same Save, so equal text means the round trip kept tag order, ids
    // and values.
    EXPECT_EQ(dir.Read("written.nml"), dir.Read("source.nml"));
    // Checks the float: written back as an integer or as a quoted string, this text would not be
    // found.
    EXPECT_NE(dir.Read("written.nml").find("<Value=3.5"), std::string::npos);
}

TEST_F(ScriptedUnits, EveryUnitRunsItsFileAgain)
{
    // The counter lives in the root table, which both units share because they use one machine.
    // The guard creates it only on the first run.
    std::string path = Script("counter.nut",
                              "if (!(\"g_runs\" in getroottable())) ::g_runs <- 0;\n"
                              "::g_runs++;\n"
                              "class Counter { function OnSetup(owner) { Note(\"OnSetup\", owner, ::g_runs); } }\n");
    ItemOwner a(&vm), b(&vm);
    notes.Name(&a, "a");
    notes.Name(&b, "b");
    a.Add(path, "Counter");
    b.Add(path, "Counter");
    items->OnSetup(&a);
    items->OnSetup(&b);
    // The values are 1 then 2 because b's set-up ran the file a second time, incrementing g_runs
    // again.
    EXPECT_EQ(notes.lines, (Lines{"OnSetup,a:24,1", "OnSetup,b:24,2"}));
}

TEST_F(ScriptedUnits, SetUpOutcomesAndTheKillOfAClassThatGivesNoObject)
{
    // Fine is a class. NotAClass and NoValue are plain functions returning 5 and null, used as
    // class names to show what a result that is no object does.
    std::string path = Script("kinds.nut",
                              "class Fine { function OnReset(owner) { Note(\"Fine.OnReset\"); } }\n"
                              "function NotAClass() { return 5; }\n"
                              "function NoValue() { return null; }\n");
    nLogCapture log;
    ItemOwner item(&vm);
    // With an empty class name, set-up succeeds but makes no instance.
    nScriptUnit* noClass = item.Add(path, "");
    nScriptUnit* missing = item.Add(path, "Missing");
    nScriptUnit* fine = item.Add(path, "Fine");
    EXPECT_TRUE(noClass->Setup());
    EXPECT_EQ(noClass->GetInstance(), nullptr);
    SQInteger top = Top();
    // A class the script does not declare fails set-up with one error line. It neither kills the
    // machine nor changes the stack height.
    EXPECT_FALSE(missing->Setup());
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.IsKilled());
    EXPECT_EQ(log.Lines(), (Lines{"[!] Script '" + path + "' declares no class 'Missing': the script unit does not run.\n"}));
    log.Clear();
    EXPECT_TRUE(fine->Setup());
    EXPECT_NE(fine->GetInstance(), nullptr);
    EXPECT_TRUE(log.Lines().empty());
    // Goes to all three units, but only fine has an instance with OnReset, so exactly one note
    // appears.
    items->OnReset(&item);
    EXPECT_EQ(notes.lines, (Lines{"Fine.OnReset"}));
    notes.lines.clear();

    // A result that is no object (a number, or no value at all) kills the machine.
    for (const char* className : {"NotAClass", "NoValue"}) {
        SCOPED_TRACE(className);
        log.Clear();
        // Each broken unit joins the same item, so later dispatches to the item also reach it.
        nScriptUnit* broken = item.Add(path, className);
        EXPECT_FALSE(broken->Setup());
        EXPECT_EQ(broken->GetInstance(), nullptr);
        EXPECT_EQ(Top(), top);
        ASSERT_TRUE(vm.IsKilled());
        EXPECT_EQ(vm.GetKillCode(), (int32_t)ScriptKillNoInstance);
        // The logged reason is the class name the unit asked for.
        EXPECT_EQ(log.Lines(), (Lines{std::string("[!] Killing VM with reason '") + className + "'.\n"}));
        if (std::string(className) == "NotAClass") {
            // A killed machine refuses every event quietly.
            items->OnReset(&item);
            EXPECT_TRUE(notes.lines.empty());
        }
        // After reopening, Note is registered again and fine is set up again, because a unit gets
        // no events after a reopening until its next set-up. The ASSERT makes the next round start
        // from a working machine.
        vm.Open();
        notes.Register(vm);
        ASSERT_TRUE(fine->Setup());
    }
}

// Units read from a file: what keeps one from running, or a parameter from being set, is one
// line naming the file and the line of the tag at fault; the units and parameters that are
// right are set up as ever. A machine stopped by an error says nothing more of a missing class.
TEST_F(ScriptedUnits, TheLinesOfAUnitReadFromAFileNameItsFileAndLine)
{
    // The units refer to this file by the bare name crate.nut, which resolves only because the
    // test moves into the directory.
    Script("crate.nut", "class Crate { number = 1; colour = \"\"; function OnSetup(owner) { Note(\"OnSetup\", owner, number, colour); } }\n");
    const std::string text =
        "<NML=1.0>\n"
        "<ScriptedObject=\n"
        "\t<ScriptUnit= <Script=\"gone.nut\"> <Class=\"Crate\"> >\n"
        "\t<ScriptUnit= <Script=\"crate.nut\">\n"
        "\t\t<Class=\"Crates\"> >\n"
        "\t<ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\">\n"
        "\t\t<ParmList=\n"
        "\t\t\t<Parm= <Id=\"colour\"> <Value=\"red\"> >\n"
        "\t\t\t<Parm= <Id=\"numbr\"> <Value=3> >\n"
        "\t\t>\n"
        "\t>\n"
        ">\n";
    // For the rest of the test the working directory is the temporary one, so units.nml, crate.nut
    // and gone.nut are all found or missed there.
    nTempDir::ChangeInto inside(dir);
    dir.Write("units.nml", text);
    nMetaFile source;
    // Unlike Parse from memory, loading from a named file gives the log lines a file name and tag
    // line numbers to report.
    ASSERT_TRUE(source.Load("units.nml"));
    nMetaTagIterator it;
    ItemOwner item(&vm);
    notes.Name(&item, "item");
    ASSERT_TRUE(item.Deserialize(&source, source.NextRoot(it)));

    nLogCapture log;
    items->OnSetup(&item);
    EXPECT_EQ(log.Lines(), (Lines{"[!] In file 'units.nml', line 3: Failed to locate script 'gone.nut'.\n",
                                  "[!] In file 'units.nml', line 5: Script 'crate.nut' declares no class 'Crates': the script unit does not run.\n",
                                  "[*] In file 'units.nml', line 9: Class 'Crate' of script 'crate.nut' has no member 'numbr': the parameter is not set.\n"}));
    // Only the third unit runs. colour was set to red, while number keeps its default of 1.
    EXPECT_EQ(notes.lines, (Lines{"OnSetup,item:24,1,red"}));
    EXPECT_FALSE(vm.IsKilled());

    // Stops the machine with a run-time error. A unit with a missing class set up afterwards must
    // then log nothing.
    vm.Kill(ScriptKillRuntimeError, "stopped", false);
    log.Clear();
    ItemOwner again(&vm);
    // The same misspelled class as before, so any line logged here would be the missing-class
    // message.
    again.Add("crate.nut", "Crates");
    items->OnSetup(&again);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ScriptedUnits, CachedEventsMissMethodsAddedAfterSetUpByNameEventsFindThem)
{
    // Declared once: a second run of the file keeps the class and what was added to it.
    std::string path = Script("late.nut",
                              "if (!(\"Late\" in getroottable())) ::Late <- class { function OnSetup(owner) {} };\n");
    ItemOwner item(&vm);
    notes.Name(&item, "item");
    // With the guard, every run of the file after the first keeps the same Late class object,
    // including methods added to it later.
    nScriptUnit* unit = item.Add(path, "Late");
    items->OnSetup(&item);
    ASSERT_NE(unit->GetInstance(), nullptr);
    // At set-up Late has only OnSetup, so the cached OnUpdate slot stays null.
    EXPECT_EQ(static_cast<nManagerScriptUnit*>(unit)->GetCached(nManagerScriptUnit::CachedOnUpdate), nullptr);

    // Adds three methods to the class after set-up, running a second file on the same machine.
    ASSERT_TRUE(vm.RunFile(Script("extend.nut",
                                  "Late.OnUpdate <- function(owner) { Note(\"OnUpdate\", owner); }\n"
                                  "Late.OnReset <- function(owner) { Note(\"OnReset\", owner); }\n"
                                  "Late.OnActivate <- function(owner, on) { Note(\"OnActivate\", owner, on); }\n")
                               .c_str(),
                           0));
    ASSERT_FALSE(vm.IsKilled());
    items->OnUpdate(&item);
    items->OnActivate(&item, true);
    items->OnReset(&item);
    // Only OnReset is noted, because it is looked up by name at each dispatch. OnUpdate and
    // OnActivate use what set-up cached, which was nothing.
    EXPECT_EQ(notes.lines, (Lines{"OnReset,item:24"}));

    // A new set-up looks the methods up again.
    ASSERT_TRUE(unit->Setup());
    items->OnUpdate(&item);
    EXPECT_EQ(notes.lines, (Lines{"OnReset,item:24", "OnUpdate,item:24"}));
}

TEST_F(ScriptedUnits, ItemEventsCarryTheirArgumentsToEveryUnitInOrder)
{
    // Both classes declare OnActivate to show the order between units. Every other event is
    // declared by only one class, so the unit without it is skipped.
    std::string path = Script("events.nut",
                              "class First {\n"
                              "  function OnActivate(owner, on) { Note(\"First.OnActivate\", owner, on); }\n"
                              "  function OnLogicUpdate(owner, period) { Note(\"First.OnLogicUpdate\", owner, period); }\n"
                              "  function OnItemEnter(owner, other) { Note(\"First.OnItemEnter\", owner, other); }\n"
                              "  function OnCollisionEx(owner, other, contact, flag) { Note(\"First.OnCollisionEx\", owner, other, contact.count, flag); }\n"
                              "  function OnCollision(owner, other) { Note(\"First.OnCollision\", owner, other); }\n"
                              "  function OnPhysicStep(owner, flag) { Note(\"First.OnPhysicStep\", owner, flag); }\n"
                              "}\n"
                              "class Second {\n"
                              "  function OnActivate(owner, on) { Note(\"Second.OnActivate\", owner, on); }\n"
                              "  function OnTrigger(owner, trigger) { Note(\"Second.OnTrigger\", owner, trigger); }\n"
                              "  function OnDelete(owner) { Note(\"Second.OnDelete\", owner); }\n"
                              "}\n");
    ItemOwner item(&vm), other(&vm);
    notes.Name(&item, "item");
    notes.Name(&other, "other");
    item.Add(path, "First");
    item.Add(path, "Second");
    items->OnSetup(&item);

    // A script table for OnCollisionEx, whose handler reads its count member of 2 as
    // contact.count.
    nScriptObject* table = vm.NewTable();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(vm.SetValue("count", nScriptValue((int32_t)2), table));
    items->OnActivate(&item, false);
    // 0.25 is exactly representable as a float, so the script prints it as 0.25.
    items->OnLogicUpdate(&item, 0.25f);
    items->OnItemEnter(&item, &other);
    items->OnTrigger(&item, &other);
    items->OnPhysicStep(&item, true);
    // As the expected line shows, the script receives this table as contact and true as flag.
    items->OnCollisionEx(&item, &other, nullptr, table);
    items->OnCollision(&item, &other, nullptr);
    items->OnDelete(&item);
    // The test deletes the table once all the events are done.
    delete table;
    // One line per unit that has the handler. OnActivate appears twice, First before Second, and
    // each other event reaches only the class that declares it.
    Lines want = {
        "First.OnActivate,item:24,false",
        "Second.OnActivate,item:24,false",
        "First.OnLogicUpdate,item:24,0.25",
        "First.OnItemEnter,item:24,other:24",
        "Second.OnTrigger,item:24,other:24",
        "First.OnPhysicStep,item:24,true",
        "First.OnCollisionEx,item:24,other:24,2,true",
        "First.OnCollision,item:24,other:24",
        "Second.OnDelete,item:24",
    };
    EXPECT_EQ(notes.lines, want);
    EXPECT_FALSE(vm.IsKilled());
}

TEST_F(ScriptedUnits, SceneAndItemEventsArriveInTheOrderOfTheSceneEvaluation)
{
    // Level is the scene's class and Crate the items' class. Level's OnSetup also notes the global
    // ::g_scene.
    std::string path = Script("scene.nut",
                              "class Level {\n"
                              "  function OnPreSetup(owner) { Note(\"Level.OnPreSetup\", owner); }\n"
                              "  function OnSetup(owner) { Note(\"Level.OnSetup\", owner, ::g_scene); }\n"
                              "  function OnSetupDone(owner) { Note(\"Level.OnSetupDone\", owner); }\n"
                              "  function OnUpdate(owner) { Note(\"Level.OnUpdate\", owner); }\n"
                              "}\n"
                              "class Crate {\n"
                              "  function OnSetup(owner) { Note(\"Crate.OnSetup\", owner); }\n"
                              "  function OnSetupDone(owner) { Note(\"Crate.OnSetupDone\", owner); }\n"
                              "  function OnUpdate(owner) { Note(\"Crate.OnUpdate\", owner); }\n"
                              "  function OnLogicUpdate(owner, period) { Note(\"Crate.OnLogicUpdate\", owner, period); }\n"
                              "}\n");
    nScene* scene = new nScene(&engine, &vm);
    // The expected OnSetup line shows ::g_scene as the scene itself, so the scene's globals exist
    // when Level's OnSetup runs.
    scene->SetScriptGlobals(0);
    notes.Name(scene, "scene");
    // The scene's own unit, made through the same CreateScriptUnit call the items use.
    nScriptUnit* level = scene->CreateScriptUnit();
    level->SetScriptPath(path.c_str());
    level->SetClassName("Level");
    nKitItem* a = CreateKitItem(scene, "a");
    nKitItem* b = CreateKitItem(scene, "b");
    for (nKitItem* item : {a, b}) {
        notes.Name(static_cast<nMItem*>(item), item->GetName().GetCStr());
        nScriptUnit* unit = item->CreateScriptUnit();
        unit->SetScriptPath(path.c_str());
        unit->SetClassName("Crate");
        item->SetLogicRate(4.0f);  // a period of 0.25 s
    }

    // Every item's OnSetup runs before the scene's, and the OnSetupDone calls then follow in the
    // same order.
    scene->Setup(false, 0);
    // OnPreSetup reaches only units set up before: none yet.
    Lines want = {"Crate.OnSetup,a:24", "Crate.OnSetup,b:24", "Level.OnSetup,scene:9,scene:9",
                  "Crate.OnSetupDone,a:24", "Crate.OnSetupDone,b:24", "Level.OnSetupDone,scene:9"};
    EXPECT_EQ(notes.lines, want);

    notes.lines.clear();
    SetEngineFrameTime(&engine, 1000);  // 0.1 s frames: logic at frames 1 and 3
    for (int frame = 1; frame <= 3; ++frame) {
        // Marker lines between frames show which frame each event came from.
        notes.lines.push_back("frame " + std::to_string(frame));
        scene->Evaluate(SceneEvaluateAll);
    }
    // In each frame the scene's OnUpdate comes before the items', and every OnUpdate comes before
    // any OnLogicUpdate. Each OnLogicUpdate carries the 0.25 period.
    want = {
        "frame 1",
        "Level.OnUpdate,scene:9",
        "Crate.OnUpdate,a:24",
        "Crate.OnUpdate,b:24",
        "Crate.OnLogicUpdate,a:24,0.25",
        "Crate.OnLogicUpdate,b:24,0.25",
        "frame 2",
        "Level.OnUpdate,scene:9",
        "Crate.OnUpdate,a:24",
        "Crate.OnUpdate,b:24",
        "frame 3",
        "Level.OnUpdate,scene:9",
        "Crate.OnUpdate,a:24",
        "Crate.OnUpdate,b:24",
        "Crate.OnLogicUpdate,a:24,0.25",
        "Crate.OnLogicUpdate,b:24,0.25",
    };
    EXPECT_EQ(notes.lines, want);
    EXPECT_FALSE(vm.IsKilled());
    // The scene is deleted while the fixture's machine still exists.
    delete scene;
}

TEST_F(ScriptedUnits, TheOwnerObjectOfAUnitLastsUntilItsOwnerIsDestroyed)
{
    // On each OnReset, Keeper stores the owner it was given in a global and compares it with the
    // one stored before. ShowKept prints the stored one later.
    std::string path = Script("keeper.nut",
                              "::kept <- null;\n"
                              "class Keeper {\n"
                              "  function OnReset(owner) { if (::kept != null) Note(\"same\", ::kept == owner); ::kept = owner; }\n"
                              "  function OnSetup(owner) {}\n"
                              "}\n"
                              "function ShowKept() { Note(\"kept\", ::kept); }\n");
    // Allocated on the heap so the test can destroy the owner while the script still holds its
    // object.
    ItemOwner* item = new ItemOwner(&vm);
    notes.Name(item, "item");
    item->Add(path, "Keeper");
    items->OnSetup(item);
    items->OnReset(item);
    items->OnReset(item);
    // The owner given on the second OnReset equals the first, so the machine reuses one object for
    // the owner across calls.
    EXPECT_EQ(notes.lines, (Lines{"same,true"}));

    // The engine tells the machine when the owner goes; what a script kept reads as deleted.
    vm.InvalidateNativeObject(item);
    delete item;
    // Calls the global ShowKept through the two-step BeginCall and ExecuteCall, with no arguments.
    ASSERT_TRUE(vm.BeginCall("ShowKept", nullptr, nullptr));
    ASSERT_TRUE(vm.ExecuteCall(nullptr));
    EXPECT_EQ(notes.lines, (Lines{"same,true", "kept,null:1"}));
}

// Cached events go through calls the machine prepared at set-up. They end with the machine
// that prepared them: after a close, and after a new opening, the unit gets nothing until it
// is set up again (the sanitizer build checks that nothing freed is read).
TEST_F(ScriptedUnits, PreparedCallsEndWithTheirMachineAndReturnWithANewSetUp)
{
    std::string path = Script("tick.nut",
                              "class Tick {\n"
                              "  function OnUpdate(owner) { Note(\"OnUpdate\", owner); }\n"
                              "  function OnLogicUpdate(owner, period) { Note(\"OnLogicUpdate\", owner, period); }\n"
                              "}\n");
    ItemOwner item(&vm);
    notes.Name(&item, "item");
    nScriptUnit* unit = item.Add(path, "Tick");
    items->OnSetup(&item);
    // Taken after set-up; the cached calls below must leave the height unchanged.
    SQInteger top = Top();
    items->OnUpdate(&item);
    items->OnLogicUpdate(&item, 0.5f);
    EXPECT_EQ(Top(), top);
    EXPECT_EQ(notes.lines, (Lines{"OnUpdate,item:24", "OnLogicUpdate,item:24,0.5"}));

    notes.lines.clear();
    // Dispatching on the closed machine delivers nothing and must not read calls prepared on it.
    vm.Close();
    items->OnUpdate(&item);
    // The units' prepared calls belong to the old opening, so neither event below delivers
    // anything, and neither raises a kill.
    ASSERT_TRUE(vm.Open());
    notes.Register(vm);
    items->OnUpdate(&item);
    items->OnLogicUpdate(&item, 0.5f);
    EXPECT_TRUE(notes.lines.empty());
    EXPECT_FALSE(vm.IsKilled());

    // Setup runs tick.nut on the new opening and prepares the calls again.
    ASSERT_TRUE(unit->Setup());
    items->OnUpdate(&item);
    EXPECT_EQ(notes.lines, (Lines{"OnUpdate,item:24"}));
}

// A prepared call behaves as the three steps do: it drops a call prepared but never made,
// leaves the stack as it found it, and a run-time error in it kills the machine so that the
// units after it get nothing.
TEST_F(ScriptedUnits, PreparedCallsKeepTheRulesOfTheThreeSteps)
{
    std::string path = Script("steps.nut",
                              "class Quiet { function OnUpdate(owner) { Note(\"Quiet\", owner); } }\n"
                              "class Broken { function OnUpdate(owner) { throw \"broken\"; } }\n"
                              "function Pending() { Note(\"Pending\"); }\n");
    nLogCapture log;
    ItemOwner item(&vm);
    notes.Name(&item, "item");
    // Quiet, Broken, then Quiet again; the second Quiet shows that units after a failing one get
    // nothing.
    item.Add(path, "Quiet");
    item.Add(path, "Broken");
    item.Add(path, "Quiet");
    items->OnSetup(&item);
    ASSERT_EQ(item.GetScriptUnits().GetCount(), 3);

    SQInteger top = Top();
    // Leaves a call to Pending prepared but not made before the dispatch.
    ASSERT_TRUE(vm.BeginCall("Pending", nullptr, nullptr));
    // The dispatch drops the pending call, runs the first Quiet, and then Broken throws, which
    // kills the machine.
    items->OnUpdate(&item);
    EXPECT_EQ(Top(), top);
    EXPECT_FALSE(vm.ExecuteCall(nullptr));  // the pending call was dropped
    EXPECT_EQ(notes.lines, (Lines{"Quiet,item:24"}));
    ASSERT_TRUE(vm.IsKilled());
    EXPECT_EQ(vm.GetKillCode(), (int32_t)ScriptKillRuntimeError);
    // The kill reason is the string the handler threw.
    EXPECT_EQ(vm.GetKillReason(), nString("broken"));
    // On the killed machine even the first Quiet gets nothing.
    items->OnUpdate(&item);
    EXPECT_EQ(notes.lines, (Lines{"Quiet,item:24"}));
    EXPECT_EQ(Top(), top);
}

// A unit given another owner after its set-up hands its calls the new owner.
TEST_F(ScriptedUnits, AUnitGivenAnotherOwnerCallsWithIt)
{
    std::string path = Script("moved.nut",
                              "class Moved { function OnUpdate(owner) { Note(\"OnUpdate\", owner); } }\n");
    ItemOwner item(&vm), other(&vm);
    notes.Name(&item, "item");
    notes.Name(&other, "other");
    nScriptUnit* unit = item.Add(path, "Moved");
    items->OnSetup(&item);
    items->OnUpdate(&item);
    // The item's list still holds the unit and receives the dispatch, but the script is handed
    // other as its owner.
    unit->SetOwner(&other, ScriptUnitOwnerManagedItem);
    items->OnUpdate(&item);
    EXPECT_EQ(notes.lines, (Lines{"OnUpdate,item:24", "OnUpdate,other:24"}));
}

// A handler that destroys its own owner (or clears its units) ends the walk over them: the
// units after it get nothing, and nothing freed is touched (the sanitizer build checks).
ItemOwner* g_doomed = 0;
// Deletes the owner from inside a handler, then clears the pointer so the test can see the owner
// is gone. Returning 0 gives the script call no value.
SQInteger DestroyOwner(HSQUIRRELVM v)
{
    delete g_doomed;
    g_doomed = 0;
    return 0;
}
// Empties the owner's unit list while one of those units runs its handler; the owner itself stays.
SQInteger ClearUnits(HSQUIRRELVM v)
{
    if (g_doomed) g_doomed->ClearScriptUnits();
    return 0;
}

TEST_F(ScriptedUnits, AHandlerMayDestroyItsOwnerOrClearItsUnits)
{
    // Makes both native functions script globals on this machine. They read nothing from the stack
    // and reach the owner through g_doomed.
    nScriptNotes::Register(vm, "DestroyOwner", DestroyOwner);
    nScriptNotes::Register(vm, "ClearUnits", ClearUnits);
    std::string path = Script("doom.nut",
                              "class Doom {\n"
                              "  function OnReset(owner) { Note(\"Doom.OnReset\"); DestroyOwner(); }\n"
                              "  function OnUpdate(owner) { Note(\"Doom.OnUpdate\"); ClearUnits(); }\n"
                              "}\n"
                              "class Next {\n"
                              "  function OnReset(owner) { Note(\"Next.OnReset\"); }\n"
                              "  function OnUpdate(owner) { Note(\"Next.OnUpdate\"); }\n"
                              "}\n");
    // One row per way a handler can end the walk: the event sent, the notes expected, and whether
    // the owner is gone afterwards.
    struct Case
    {
        const char* name;
        void (*send)(nItemScriptEventDispatcher*, nScriptedObject*);
        Lines want;
        bool ownerGone;
    };
    // OnReset is looked up by name and OnUpdate is cached, as an earlier test shows, so each path
    // meets one of Doom's handlers.
    const Case cases[] = {
        {"destroyed in a by-name event", [](nItemScriptEventDispatcher* d, nScriptedObject* o) { d->OnReset(o); }, {"Doom.OnReset"}, true},
        {"units cleared in a cached event", [](nItemScriptEventDispatcher* d, nScriptedObject* o) { d->OnUpdate(o); }, {"Doom.OnUpdate"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.lines.clear();
        // A new owner per case, with Doom before Next; a note from Next would mean the walk went
        // on.
        g_doomed = new ItemOwner(&vm);
        g_doomed->Add(path, "Doom");
        g_doomed->Add(path, "Next");
        items->OnSetup(g_doomed);
        c.send(items, g_doomed);
        EXPECT_EQ(notes.lines, c.want);
        // Only the destroying handler clears g_doomed. In the clearing case the owner remains,
        // holding no units.
        EXPECT_EQ(g_doomed == nullptr, c.ownerGone);
        if (g_doomed) {
            EXPECT_EQ(g_doomed->GetScriptUnits().GetCount(), 0);
        }
        // Deleting a null pointer does nothing, so this line serves both cases.
        delete g_doomed;
        g_doomed = 0;
    }
    EXPECT_FALSE(vm.IsKilled());
}

// A native object owned by a script whose destruction raises an event on its owner's units,
// as a script-created scene does when the machine frees it.
ItemOwner* g_closingOwner = 0;
// Counts calls of the destroy hook, so the test can check that closing freed the owned object
// once.
int g_destroyed = 0;
// Runs when the machine frees a native object of the hooked type, and tries to dispatch OnDelete
// to the owner while the machine is closing.
void DestroyRaisingOnDelete(void* native)
{
    ++g_destroyed;
    if (g_closingOwner) nItemScriptEventDispatcher::GetDefault()->OnDelete(g_closingOwner);
}

TEST_F(ScriptedUnits, EventsOnAClosingOrClosedMachineAreRefused)
{
    std::string path = Script("watch.nut",
                              "class Watch { function OnDelete(owner) { Note(\"Watch.OnDelete\", owner); } }\n");
    ItemOwner item(&vm);
    notes.Name(&item, "item");
    nScriptUnit* unit = item.Add(path, "Watch");
    items->OnSetup(&item);
    ASSERT_NE(unit->GetInstance(), nullptr);
    // Before the close, OnDelete does reach the unit, so the empty notes later come from refusal,
    // not from a missing handler.
    items->OnDelete(&item);
    ASSERT_EQ(notes.lines, (Lines{"Watch.OnDelete,item:24"}));
    notes.lines.clear();

    // Only its address is wrapped as the native object; its value is never read.
    int marker = 0;
    // Only the third hook is set, the destroy hook; it applies to objects of objectTypeRaytracer.
    nObjectTypeLifetime hooks = {0, 0, DestroyRaisingOnDelete};
    ScriptSetObjectTypeLifetime(objectTypeRaytracer, hooks);
    // With this set, the hook dispatches OnDelete; left null, the hook would only count.
    g_closingOwner = &item;
    // An owned object in a global: the machine destroys it while it closes.
    HSQUIRRELVM v = vm.GetHandle();
    // Pushes the root table, a key and the object. sq_newslot pops the key and value, and the last
    // pop removes the root table, leaving the stack as it was.
    sq_pushroottable(v);
    sq_pushstring(v, "g_owned", -1);
    ASSERT_TRUE(ScriptPushNativeObject(v, &marker, objectTypeRaytracer, true));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);

    // Closing frees the global, which runs the hook. The OnDelete it raises is refused, so no note
    // appears.
    vm.Close();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(notes.lines.empty());
    items->OnDelete(&item);
    // Calling through the unit itself also fails once the machine is closed.
    EXPECT_FALSE(unit->BeginCall("OnDelete", nullptr));
    EXPECT_TRUE(notes.lines.empty());
    // Clears both the global owner and the type's hooks so that other tests run without them.
    g_closingOwner = 0;
    ScriptSetObjectTypeLifetime(objectTypeRaytracer, nObjectTypeLifetime{0, 0, 0});
}

}
