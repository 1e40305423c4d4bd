/*
 * Tests the managed item through kit items in a kit scene. It covers numeric channels onto the
 * node's position, rotation and scale, orientation as a quaternion, the random logic phase set by
 * Reset, and recording and restoring the initial pose with its pivot. It also covers timed
 * commands run by scene evaluation, script units, physics setup, reparent notifications, and the
 * NML tag tree in current and older forms. Each test makes its own scene, whose log records calls
 * on the kit physics, renderer and items. The tests compare those lines, or nLogCapture's
 * messages, as exact lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nQuaternion.h"
#include "core/nRandom.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptUnit.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

TEST(ManagedItem, ChannelsOneToNineReachTheNodeAndOthersAreRefused)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->Node().SetPosition(nVector(1.0f, 2.0f, 3.0f));
    a->Node().SetRotation(nVector(0.1f, 0.2f, 0.3f));
    a->Node().SetScale(nVector(4.0f, 5.0f, 6.0f));
    // Expected value per channel: 1-3 are position x, y, z, 4-6 rotation and 7-9 scale; index 0 is
    // unused.
    const float want[10] = {0.0f, 1.0f, 2.0f, 3.0f, 0.1f, 0.2f, 0.3f, 4.0f, 5.0f, 6.0f};
    // Ids -1, 0, 10 and 11 return false and leave the value at -99.
    for (int32_t id = -1; id <= 11; ++id) {
        float value = -99.0f;
        bool known = id >= 1 && id <= 9;
        EXPECT_EQ(a->GetChannel(id, value), known) << id;
        EXPECT_EQ(value, known ? want[id] : -99.0f) << id;
    }
    for (int32_t id = 1; id <= 9; ++id) {
        a->Node().GetWorldMatrix();  // clean, so that the setter must dirty it
        ASSERT_TRUE(a->SetChannel(id, 7.0f + id));
        EXPECT_NE(a->Node().GetFlags() & ItemFlagLocalDirty, 0u) << id;
        float value = 0.0f;
        a->GetChannel(id, value);
        EXPECT_EQ(value, 7.0f + id) << id;
    }
    EXPECT_FALSE(a->SetChannel(0, 1.0f));
    EXPECT_FALSE(a->SetChannel(10, 1.0f));
    // The refused writes leave the position's w at 1.
    EXPECT_EQ(a->Node().GetPosition().w, 1.0f);
}

TEST(ManagedItem, OrientationRoundTripsThroughTheNodeAngles)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->Node().SetRotation(nVector(0.4f, -0.3f, 0.2f));
    nQuaternion q;
    // The node's angles go out as a quaternion and into another item, which must rebuild the same
    // rotation. The first nine matrix entries are compared with 1e-5 slack, since the angles need
    // not come back identical.
    a->GetOrientation(q);
    nKitItem* b = k.Add("b");
    EXPECT_TRUE(b->SetOrientation(q));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(b->Node().GetRotationMatrix().m[i], a->Node().GetRotationMatrix().m[i], 1e-5f);
}

TEST(ManagedItem, ResetStartsTheLogicAtARandomPhaseWithinOnePeriod)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->Node().SetPosition(nVector(3.0f, 0.0f, 0.0f));
    struct
    {
        float rate;
        float period;
    } cases[] = {{15.0f, 1.0f / 15.0f}, {2.0f, 0.5f}, {0.0f, 10.0f}, {-3.0f, 10.0f}};
    // A fixed seed makes the 50 draws per rate repeatable.
    nRandSeed(11);
    for (const auto& c : cases) {
        a->SetLogicRate(c.rate);
        for (int i = 0; i < 50; ++i) {
            a->Reset();
            float phase = a->GetLogicAccumulator();
            ASSERT_TRUE(std::isfinite(phase)) << c.rate;
            ASSERT_GE(phase, 0.0f) << c.rate;
            ASSERT_LT(phase, c.period) << c.rate;
        }
    }
    // Reset also copies the node's matrix into both logic matrices; m[3] holds the x translation,
    // 3 here. Its last physics call sets the body's matrix.
    EXPECT_EQ(a->GetLogicMatrix().m[3], 3.0f);
    EXPECT_EQ(a->GetPreviousLogicMatrix().m[3], 3.0f);
    EXPECT_EQ(k.log.With("physics.a.").back(), "physics.a.SetMatrix");
}

TEST(ManagedItem, RecordedPoseComesBackWithItsPivot)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->Node().SetPosition(nVector(1.0f, 2.0f, 3.0f));
    a->Node().SetRotation(nVector(0.0f, 0.5f, 0.0f));
    a->Node().SetScale(nVector(2.0f, 2.0f, 2.0f));
    nMatrix4 pivot = nMatrix4::Translation(nVector(0.0f, -1.0f, 0.5f));
    a->Node().SetPivot(pivot);
    nMatrix4 before = a->Node().GetLocalMatrix();
    a->RecordLocation();
    // The initial matrix is stored with the pivot taken off: the inverse of the pivot times the
    // local matrix.
    nMatrix4 expected = pivot.InverseTRS() * before;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a->GetInitialMatrix().m[i], expected.m[i], 1e-5f);

    a->Node().SetPosition(nVector(9.0f, 9.0f, 9.0f));
    a->Node().SetRotation(nVector(1.0f, 0.0f, 0.0f));
    // Restoring rebuilds the local matrix, the position and the angle values from the initial
    // matrix and the pivot.
    a->RestoreInitialMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a->Node().GetLocalMatrix().m[i], before.m[i], 1e-5f) << i;
    EXPECT_NEAR(a->Node().GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(a->Node().GetRotation().y, 0.5f, 1e-5f);

    nKitItem* plain = k.Add("plain");
    plain->Node().SetPosition(nVector(4.0f, 0.0f, 0.0f));
    plain->RestoreInitialMatrix();  // nothing recorded: nothing changes
    EXPECT_EQ(plain->Node().GetPosition().x, 4.0f);
}

struct CommandCase
{
    const char* text;
    float step;  // seconds per evaluation
    // Evaluations to run, one per entry of values.
    int steps;
    const char* what;           // "x" position, "sx" scale, "ry" rotation, "px" pivot, "a" opacity
    std::vector<float> values;  // after each step
};

TEST(ManagedItem, CommandsMoveTheNodeTowardsTheirTargets)
{
    // Steps stay within the longest frame the scene takes (0.2 s).
    const CommandCase cases[] = {
        {"toposition 0.5, 10, 0, 0;", 0.125f, 4, "x", {2.5f, 5.0f, 7.5f, 10.0f}},
        {"offsetposition 0.5, 4, 0, 0;", 0.125f, 4, "x", {1.0f, 2.0f, 3.0f, 4.0f}},
        {"toscale 0.4, 3, 1, 1;", 0.2f, 2, "sx", {2.0f, 3.0f}},
        {"torotation 0.2, 0, 90, 0;", 0.2f, 1, "ry", {1.5707964f}},
        {"tooffset 0.4, 4, 0, 0;", 0.2f, 2, "px", {2.0f, 4.0f}},
        {"toalpha 0.4, 0;", 0.2f, 2, "a", {0.5f, 0.0f}},
        {"toalpha 0, 3;", 0.1f, 1, "a", {1.0f}},  // clamped to 1
    };
    // toposition over 0.5 s to x 10 moves 2.5 per 0.125 s step from 0. torotation takes degrees
    // while the node stores radians, so 90 gives 1.5707964. toalpha over 0.4 s from opacity 1 to 0
    // halves it after 0.2 s.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.text);
        nKitScene k(false);
        nKitItem* a = k.Add("a");
        ASSERT_GT(k.scene->CompileCommandList(c.text, a), 0);
        // Frame length in ticks at 10000 per second: 0.125 s is 1250 ticks.
        k.SetFrameTicks((int32_t)std::lround(c.step * 10000.0f));
        for (int i = 0; i < c.steps; ++i) {
            k.scene->Evaluate(0);
            std::string w = c.what;
            // For px, m[3] of the pivot is its x translation, the same slot that holds position x
            // in the other matrices here.
            float v = w == "x"    ? a->Node().GetPosition().x
                      : w == "sx" ? a->Node().GetScale().x
                      : w == "ry" ? a->Node().GetRotation().y
                      : w == "px" ? a->Node().GetPivot().m[3]
                                  : a->Node().GetOpacity();
            EXPECT_NEAR(v, c.values[(size_t)i], 1e-5f) << "step " << i;
        }
        // Each list finishes within its steps, with the last value at the target.
        EXPECT_TRUE(a->IsCommandListDone());
    }
}

TEST(ManagedItem, UnitsAreBoundToTheItemAndItsScenesMachine)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nScriptUnit* unit = a->CreateScriptUnit();
    ASSERT_NE(unit, nullptr);
    void* owner = nullptr;
    int32_t type = 0;
    unit->GetOwner(&owner, &type);
    // The owner is compared as nMItem*, so it must equal the managed-item base address, not the
    // kit item's.
    EXPECT_EQ(owner, static_cast<void*>(static_cast<nMItem*>(a)));
    EXPECT_EQ(type, 24);
    EXPECT_EQ(unit->GetVM(), &k.vm);
    // Each new unit is appended to the item's list.
    EXPECT_EQ(a->GetScriptUnits().GetTail()->value, unit);
}

TEST(ManagedItem, SetupBuildsTheBodyAndKeepsAnInactiveOneOutOfTheSimulation)
{
    nKitScene k;
    nKitItem* on = k.Add("on");
    nKitItem* off = k.Add("off");
    off->SetActive(false, false);
    k.log.Clear();
    on->Setup();
    off->Setup();
    // Each item's body is created before its OnSetupDone. An inactive item's body is disabled with
    // Enable(0) between the two, and calls from the two items do not interleave.
    Lines want = {"physics.on.Create", "on.OnSetupDone", "physics.off.Create", "physics.off.Enable(0)", "off.OnSetupDone"};
    EXPECT_EQ(k.log.Calls(), want);
}

TEST(ManagedItem, ReparentingTellsTheListenersAroundTheChange)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nKitItem* b = k.Add("b");
    struct Recorder : nSceneListener
    {
        std::vector<std::string> events;
        nKitItem* child;
        void OnSceneEvent(int32_t code, void* data) override
        {
            // Notes whether the child has a parent at the moment of each event, which shows when
            // each event fires relative to the link.
            events.push_back(std::to_string(code) + (child->Node().GetParent() ? " linked" : " free"));
        }
    } recorder;
    recorder.child = b;
    k.scene->AddListener(&recorder);
    b->SetParentNotified(&a->Node());
    k.scene->RemoveListener(&recorder);
    // Event 13 arrives while b is still free, and event 14 after it is linked to a.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"13 free", "14 linked"}));
}

// A document from NML text; the first root is the tag under test.
TEST(ManagedItem, NmlRoundTripKeepsEveryValue)
{
    nKitScene k;
    nKitItem* a = k.Add("door");
    a->SetFlags(MItemFlagBillboard | MItemFlagGhost | MItemFlagTriggerDetected | MItemFlagStatic | MItemFlagSolveOverlap);
    a->SetHelper(true);
    a->SetLogicRate(30.0f);
    a->SetPriority(0.75f);
    a->Node().SetPosition(nVector(1.0f, 2.0f, 3.0f));
    // RecordLocation gives the item an initial matrix, so InitialMatrix is written.
    a->RecordLocation();
    nScriptUnit* unit = a->CreateScriptUnit();
    unit->SetScriptPath("door.nut");
    unit->SetClassName("Door");
    a->GetPhysicItem()->SetMode(PhysicItemDynamic);
    a->GetPhysicItem()->AddShape()->SetTypeAndSize(PhysicShapeBox, nVector(1.0f, 2.0f, 3.0f));

    nMetaFile document;
    nMetaTag* tag = a->Serialize(&document);
    ASSERT_NE(tag, nullptr);
    Lines children;
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) children.push_back(child->GetName().GetCStr());
    // Children follow this fixed order, with one tag per flag. The script unit appears inside
    // ScriptedObject and again as a lone ScriptUnit tag.
    Lines want = {"Id", "UId", "Active", "Helper", "Billboard", "SolveOverlap", "Ghost", "Static", "TriggerDetected",
                  "InitialMatrix", "Priority", "ScriptLogicFq", "MotionPlayer", "ScriptedObject", "ScriptUnit", "PhysicItem"};
    EXPECT_EQ(children, want);

    nKitItem* b = k.Add("copy");
    // An invalid uid is set first, so the equality below proves the uid came from the tag.
    b->SetUid(-1);
    ASSERT_TRUE(b->Deserialize(&document, tag));
    EXPECT_TRUE(b->GetName() == "door");
    EXPECT_EQ(b->GetUid(), a->GetUid());
    EXPECT_TRUE(b->IsActive());
    EXPECT_TRUE(b->IsHelper());
    EXPECT_EQ(b->GetFlags(), a->GetFlags());
    EXPECT_EQ(b->GetLogicRate(), 30.0f);
    EXPECT_EQ(b->GetPriority(), 0.75f);
    ASSERT_TRUE(b->HasInitialMatrix());
    // Position x of 1, recorded above with no pivot set, sits at m[3] of the initial matrix.
    EXPECT_EQ(b->GetInitialMatrix().m[3], 1.0f);
    // The units come from "ScriptedObject" only, not once more from the lone "ScriptUnit".
    ASSERT_EQ(b->GetScriptUnits().GetCount(), 1);
    EXPECT_TRUE(b->GetScriptUnits().GetHead()->value->GetClassName() == "Door");
    EXPECT_EQ(b->GetPhysicItem()->GetMode(), PhysicItemDynamic);
    ASSERT_EQ(b->GetPhysicItem()->GetShapes().GetCount(), 1);
    EXPECT_EQ(b->GetPhysicItem()->GetShapes().GetHead()->value->size.z, 3.0f);
    delete tag;
}

TEST(ManagedItem, NmlReadingReportsBadTagsAndResetsItsState)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->CreateScriptUnit();
    a->RecordLocation();
    nLogCapture capture;
    nMetaFile document;
    nMetaTag* wrong = nMLParseRoot(document, "<Item= <UId=3> >");
    // A root named Item instead of MItem is refused with a log line.
    EXPECT_FALSE(a->Deserialize(&document, wrong));
    nMetaFile noUid;
    // Without a UId the read fails only after the children are walked, so the unknown Shiny tag is
    // logged before the uid error.
    EXPECT_FALSE(a->Deserialize(&noUid, nMLParseRoot(noUid, "<MItem= <Id=\"x\"> <Shiny> >")));
    EXPECT_FALSE(a->IsActive());  // no "Active": inactive
    // The earlier recorded pose and the script unit are gone too, so the state resets even on a
    // failed read.
    EXPECT_FALSE(a->HasInitialMatrix());
    EXPECT_EQ(a->GetScriptUnits().GetCount(), 0);
    Lines want = {"[!] Could not parse managed item. Root tag id is incorrect (Item).\n",
                  "[*] Unknown tag 'Shiny' in <MItem>.\n",
                  "[!] Managed item 'x' Uid is invalid.\n"};
    EXPECT_EQ(capture.Lines(), want);
}

// The priority and the logic rate as authors write them: a whole number is that number, a value
// of another kind keeps the item's with one line.
TEST(ManagedItem, NmlDecimalsTakeWholeNumbersAndSayOtherKinds)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nMetaFile document;
    // Priority 2 and ScriptLogicFq 30 are written as whole numbers and are taken as 2.0 and 30.0.
    ASSERT_TRUE(a->Deserialize(&document, nMLParseRoot(document, "<MItem= <Id=\"x\"> <UId=3> <Priority=2> <ScriptLogicFq=30> >")));
    EXPECT_EQ(a->GetPriority(), 2.0f);
    EXPECT_EQ(a->GetLogicRate(), 30.0f);
    nLogCapture capture;
    nMetaFile text;
    // A string for the rate keeps the previous 30 and logs one line, yet the read as a whole still
    // succeeds.
    ASSERT_TRUE(a->Deserialize(&text, nMLParseRoot(text, "<MItem= <Id=\"x\"> <UId=3> <ScriptLogicFq=\"fast\"> >")));
    EXPECT_EQ(a->GetLogicRate(), 30.0f);
    EXPECT_EQ(capture.Lines(), Lines{"[*] ScriptLogicFq \"fast\" is not a number: 30.0 kept.\n"});
}

struct OldFormCase
{
    const char* what;
    const char* body;  // children of MItem besides Id and UId
    // Expected body mode after reading.
    int32_t mode;
    float mass;  // of the first shape, -1 without shapes
    // Expected self mask; 1 in each case without a SelfMask tag.
    int32_t selfMask;
    // Expected number of script units.
    int32_t units;
};

TEST(ManagedItem, OlderBodyAndUnitFormsAreStillRead)
{
    // A TauItem with a Rigid mode makes the body dynamic; another mode zeroes shape masses and
    // leaves a static body. Shapes with no TauItem give a static body that keeps its masses, and
    // neither gives PhysicItemNone with no shapes.
    const OldFormCase cases[] = {
        {"rigid tau item makes a dynamic body",
         "<TauItem= <Mode= <Rigid> > > <GColItem= <SelfMask=4> <Shapes= <GColShape= <Type=\"Box\"> <Mass=2.0> > > >",
         PhysicItemDynamic, 2.0f, 4, 0},
        {"tau item without rigid mode zeroes the masses and the body turns static",
         "<TauItem= <Mode= <Soft> > > <GColItem= <Shapes= <GColShape= <Mass=3.0> > > >",
         PhysicItemStatic, 0.0f, 1, 0},
        {"shapes without any mode make a static body",
         "<GColItem= <Shapes= <GColShape= <Mass=3.0> > > >",
         PhysicItemStatic, 3.0f, 1, 0},
        {"neither rigid mode nor shapes leaves the body alone",
         "<TauItem= <Other> >",
         PhysicItemNone, -1.0f, 1, 0},
        {"a lone unit tag makes one unit",
         "<ScriptUnit= <Script=\"a.nut\"> <Class=\"A\"> >",
         PhysicItemNone, -1.0f, 1, 1},
    };
    for (const OldFormCase& c : cases) {
        SCOPED_TRACE(c.what);
        nKitScene k;
        nKitItem* a = k.Add("a");
        nMetaFile document;
        // Every case shares the same Id and UId, so only the body or unit tags differ.
        nMetaTag* tag = nMLParseRoot(document, std::string("<MItem= <Id=\"a\"> <UId=5> ") + c.body + " >");
        ASSERT_NE(tag, nullptr);
        nLogCapture capture;
        ASSERT_TRUE(a->Deserialize(&document, tag));
        nPhysicItem* body = a->GetPhysicItem();
        EXPECT_EQ(body->GetMode(), c.mode);
        if (c.mass < 0.0f) {
            EXPECT_EQ(body->GetShapes().GetCount(), 0);
        } else {
            ASSERT_EQ(body->GetShapes().GetCount(), 1);
            EXPECT_EQ(body->GetShapes().GetHead()->value->mass, c.mass);
        }
        EXPECT_EQ(body->GetSelfMask(), c.selfMask);
        EXPECT_EQ(a->GetScriptUnits().GetCount(), c.units);
        // None of the older forms adds a log line.
        EXPECT_EQ(capture.Lines(), Lines{});
    }
}

}
