/*
 * Tests that trigger volumes, each a unit cube placed by its node's world matrix, find items
 * flagged MItemFlagTriggerDetected and raise stay, enter and exit events in a fixed order, also
 * across deletions, deactivation and handlers that change the scene while it is tested.
 * TriggerScene wraps a kit scene, adds named triggers and detected items, and runs one full
 * evaluation per Step, returning only the trigger-related calls from the call log. TwinScenes
 * builds two scenes from one pseudo-random sequence and requires the broad-phase test and the
 * plain all-pairs test to give identical event lists frame after frame. Further cases cover points
 * on faces, volumes without a finite box, the volume-test count per frame and a trigger's tag
 * form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

namespace {

// Calls as the call log records them, compared as ordered lists so that event order is part of
// every expectation.
typedef std::vector<std::string> Names;

// The trigger events and deletions in the call log, in order.
Names TriggerEvents(const nCallLog& log)
{
    Names out;
    // Keeps calls containing "Trigger(" (OnTrigger, OnEnterTrigger, OnExitTrigger), ".OnItem" (the
    // trigger's own OnItemEnter/OnItemExit) or ".OnDelete"; every other logged call is dropped so
    // other stages cannot disturb the expected lists.
    for (const std::string& call : log.Calls())
        if (call.find("Trigger(") != std::string::npos || call.find(".OnItem") != std::string::npos ||
            call.find(".OnDelete") != std::string::npos)
            out.push_back(call);
    return out;
}

// Holds its own kit scene, so each test or case that makes one starts with no triggers, items or
// records from another.
struct TriggerScene
{
    nTrigger* AddTrigger(const char* name, const nVector& position, const nVector& scale)
    {
        nTrigger* t = static_cast<nTrigger*>(k.scene->CreateTrigger(name));
        // Routes the trigger's events into the kit's item sink, which is what puts them in the log
        // that TriggerEvents filters.
        t->SetEvents(&k.items);
        // Gives the log a readable name for the trigger, so entries read like "t1.OnItemEnter(a)".
        k.vm.NameNative(static_cast<nMItem*>(t), name);
        t->GetNode().SetPosition(position);
        t->GetNode().SetScale(scale);
        return t;
    }
    nKitItem* AddDetected(const char* name, const nVector& position)
    {
        nKitItem* item = k.Add(name);
        // Without this flag an item is ignored by every trigger, as item c shows in the
        // enter/stay/leave test.
        item->SetFlags(MItemFlagTriggerDetected);
        item->Node().SetPosition(position);
        return item;
    }
    Names Step()
    {
        // Cleared first so the returned list holds only this evaluation's events.
        k.log.Clear();
        k.scene->Evaluate(SceneEvaluateAll);
        return TriggerEvents(k.log);
    }

    nKitScene k;
};

TEST(Trigger, VolumeIsTheUnitCubeUnderTheWorldMatrix)
{
    struct Case
    {
        const char* name;
        nVector position, rotation, scale;
        nVector point;
        bool inside;
    } cases[] = {
        {"centre", nVector(0, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(0, 0, 0), true},
        {"just inside a face", nVector(0, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(0.49f, 0, 0), true},
        {"on a face", nVector(0, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(0.5f, 0, 0), false},
        {"on the far face", nVector(0, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(0, 0, -0.5f), false},
        {"scaled, along x", nVector(0, 0, 0), nVector(0, 0, 0), nVector(10, 2, 10), nVector(4.9f, 0, -4.9f), true},
        {"scaled, beyond x", nVector(0, 0, 0), nVector(0, 0, 0), nVector(10, 2, 10), nVector(5.1f, 0, 0), false},
        {"scaled, along y", nVector(0, 0, 0), nVector(0, 0, 0), nVector(10, 2, 10), nVector(0, 0.99f, 0), true},
        {"scaled, beyond y", nVector(0, 0, 0), nVector(0, 0, 0), nVector(10, 2, 10), nVector(0, 1.01f, 0), false},
        {"turned, long axis along z", nVector(0, 0, 0), nVector(0, 1.5707964f, 0), nVector(10, 1, 1), nVector(0, 0, 4.9f), true},
        {"turned, short axis along x", nVector(0, 0, 0), nVector(0, 1.5707964f, 0), nVector(10, 1, 1), nVector(4.9f, 0, 0), false},
        {"moved", nVector(20, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(20.2f, 0, 0), true},
        {"moved, old place", nVector(20, 0, 0), nVector(0, 0, 0), nVector(1, 1, 1), nVector(0.2f, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene per case, so a rotation set in one case cannot carry into the next.
        TriggerScene s;
        nTrigger* t = s.AddTrigger("t", c.position, c.scale);
        t->GetNode().SetRotation(c.rotation);
        EXPECT_EQ(t->ContainsPoint(c.point), c.inside);
    }
    // Under a parent the box follows the parent.
    TriggerScene s;
    nKitItem* parent = s.k.Add("parent");
    parent->Node().SetPosition(nVector(100.0f, 0.0f, 0.0f));
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    // With the parent at x=100 and scale 2, the box spans 99 to 101 in x, so 100.9 is inside and
    // the origin no longer is.
    t->SetParentNotified(&parent->Node());
    EXPECT_TRUE(t->ContainsPoint(nVector(100.9f, 0.0f, 0.0f)));
    EXPECT_FALSE(t->ContainsPoint(nVector(0.0f, 0.0f, 0.0f)));
}

TEST(Trigger, ItemsEnterStayAndLeaveOverSeveralEvaluations)
{
    TriggerScene s;
    s.AddTrigger("t1", nVector(0, 0, 0), nVector(4, 4, 4));  // x from -2 to 2
    s.AddTrigger("t2", nVector(1, 0, 0), nVector(4, 4, 4));  // x from -1 to 3
    nKitItem* a = s.AddDetected("a", nVector(0.5f, 0, 0));
    nKitItem* b = s.AddDetected("b", nVector(50, 0, 0));
    nKitItem* c = s.k.Add("c");  // not detected
    c->Node().SetPosition(nVector(0, 0, 0));

    // Per trigger in creation order, an item first inside gets OnTrigger, then OnEnterTrigger,
    // then the trigger's OnItemEnter; a at 0.5 lies in both t1 (-2..2) and t2 (-1..3).
    EXPECT_EQ(s.Step(), (Names{"a.OnTrigger(t1)", "a.OnEnterTrigger(t1)", "t1.OnItemEnter(a)",
                               "a.OnTrigger(t2)", "a.OnEnterTrigger(t2)", "t2.OnItemEnter(a)"}));
    b->Node().SetPosition(nVector(-1.5f, 0, 0));
    // b at -1.5 is inside t1 but short of t2, whose box starts at -1; a, already recorded in both,
    // only gets OnTrigger.
    EXPECT_EQ(s.Step(), (Names{"a.OnTrigger(t1)", "b.OnTrigger(t1)", "b.OnEnterTrigger(t1)", "t1.OnItemEnter(b)",
                               "a.OnTrigger(t2)"}));
    a->Node().SetPosition(nVector(50, 0, 0));
    // Exits come after the stay events of the same trigger: b's OnTrigger for t1 precedes a's exit
    // from t1.
    EXPECT_EQ(s.Step(), (Names{"b.OnTrigger(t1)", "a.OnExitTrigger(t1)", "t1.OnItemExit(a)",
                               "a.OnExitTrigger(t2)", "t2.OnItemExit(a)"}));
    b->Node().SetPosition(nVector(50, 0, 0));
    EXPECT_EQ(s.Step(), (Names{"b.OnExitTrigger(t1)", "t1.OnItemExit(b)"}));
    // With nothing inside and nothing moving, an evaluation raises no events at all.
    EXPECT_EQ(s.Step(), Names{});
    // In and out again between two evaluations: nothing happened.
    a->Node().SetPosition(nVector(0, 0, 0));
    a->Node().SetPosition(nVector(50, 0, 0));
    EXPECT_EQ(s.Step(), Names{});
}

TEST(Trigger, StayingRaisesOnTriggerEveryEvaluationAndEnterOnce)
{
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    s.AddDetected("a", nVector(0, 0, 0));
    Names all;
    for (int i = 0; i < 3; ++i)
        for (const std::string& e : s.Step()) all.push_back(e);
    EXPECT_EQ(all, (Names{"a.OnTrigger(t)", "a.OnEnterTrigger(t)", "t.OnItemEnter(a)", "a.OnTrigger(t)",
                          "a.OnTrigger(t)"}));
    // Staying items are kept as one record per item, not one per evaluation.
    EXPECT_EQ(t->GetRecords().GetCount(), 1);
}

TEST(Trigger, AnItemDeletedInsideLeavesBeforeItIsDestroyed)
{
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    nKitItem* a = s.AddDetected("a", nVector(0, 0, 0));
    s.AddDetected("b", nVector(0, 0, 0.5f));
    s.Step();
    s.k.scene->QueueDeletion(a);
    // The queued deletion is flushed during the step: a exits t before its OnDelete, and b, still
    // inside, gets its stay event afterwards.
    EXPECT_EQ(s.Step(), (Names{"a.OnExitTrigger(t)", "t.OnItemExit(a)", "a.OnDelete", "b.OnTrigger(t)"}));
    ASSERT_EQ(t->GetRecords().GetCount(), 1);
    EXPECT_EQ(s.Step(), (Names{"b.OnTrigger(t)"}));
}

TEST(Trigger, HandlersMayDeleteAndCreateItemsDuringTheTest)
{
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    s.AddDetected("a", nVector(0, 0, 0));
    bool created = false;
    // The handler receives every logged item event by name, the trigger's OnItemEnter included.
    s.k.items.handler = [&](const std::string& event, nMItem* item) {
        // The flag stops a second run when "late" itself enters on the next step.
        if (event != "OnItemEnter" || created) return;
        created = true;
        // The entering item is deleted by the next flush; a new one waits for the next test.
        for (auto* n = s.k.scene->GetAllItems().GetHead(); n; n = n->next)
            if (n->value->GetName() == "a") s.k.scene->QueueDeletion(n->value);
        s.AddDetected("late", nVector(0, 0, 0));
    };
    EXPECT_EQ(s.Step(), (Names{"a.OnTrigger(t)", "a.OnEnterTrigger(t)", "t.OnItemEnter(a)"}));
    // The deletion queued inside the handler takes effect on the next evaluation, and "late",
    // added during the first test, is first tested on this one.
    EXPECT_EQ(s.Step(), (Names{"a.OnExitTrigger(t)", "t.OnItemExit(a)", "a.OnDelete", "late.OnTrigger(t)",
                               "late.OnEnterTrigger(t)", "t.OnItemEnter(late)"}));
    EXPECT_EQ(t->GetRecords().GetCount(), 1);
}

TEST(Trigger, InactiveTriggersKeepTheirRecordsUntilTheyTestAgain)
{
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    nKitItem* a = s.AddDetected("a", nVector(0, 0, 0));
    nKitItem* b = s.AddDetected("b", nVector(0, 0, 0));
    s.Step();
    // An inactive trigger raises nothing and keeps its records as they were, so a's stale record
    // survives below.
    t->SetActive(false, false);
    a->Node().SetPosition(nVector(50, 0, 0));
    EXPECT_EQ(s.Step(), Names{});
    EXPECT_EQ(t->GetRecords().GetCount(), 2);
    t->SetActive(true, false);
    // On its next test the reactivated trigger compares against its kept records and raises a's
    // exit then.
    EXPECT_EQ(s.Step(), (Names{"b.OnTrigger(t)", "a.OnExitTrigger(t)", "t.OnItemExit(a)"}));
    // An item that stops being detected leaves at the next test.
    b->SetActive(false, false);
    EXPECT_EQ(s.Step(), (Names{"b.OnExitTrigger(t)", "t.OnItemExit(b)"}));
    EXPECT_EQ(t->GetRecords().GetCount(), 0);
    // Without the trigger stage nothing is tested.
    a->Node().SetPosition(nVector(0, 0, 0));
    s.k.log.Clear();
    // Masking out SceneEvaluateTrigger skips the trigger stage, so a, moved back inside, raises
    // nothing.
    s.k.scene->Evaluate(SceneEvaluateAll & ~SceneEvaluateTrigger);
    EXPECT_EQ(TriggerEvents(s.k.log), Names{});
}

TEST(Trigger, DeletingTriggersOrTheWholeSceneWithItemsInsideRaisesNoExits)
{
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    s.AddTrigger("u", nVector(0, 0, 0), nVector(2, 2, 2));
    s.AddDetected("a", nVector(0, 0, 0));
    s.AddDetected("b", nVector(0, 0, 0));
    s.Step();
    s.k.scene->QueueDeletion(t);
    // Deleting a trigger raises only its OnDelete; a and b get no exits from t, only stay events
    // from u.
    EXPECT_EQ(s.Step(), (Names{"t.OnDelete", "a.OnTrigger(u)", "b.OnTrigger(u)"}));
    s.k.log.Clear();
    s.k.scene->DeleteContent(false);
    // Clearing the scene with items inside triggers may log deletions but never an Exit event.
    for (const std::string& e : TriggerEvents(s.k.log)) EXPECT_EQ(e.find("Exit"), std::string::npos) << e;
    EXPECT_EQ(s.k.scene->GetAllItems().GetCount(), 0);
}

// Two scenes built and driven alike, one tested through the broad phase and one by the
// plain test of every trigger against every item: their events must agree, frame after
// frame, whatever moves, turns, scales, parents, activates, flags or deletes the items and
// triggers, handlers of the events included.
struct TwinScenes
{
    // One of the twin scenes; the vectors keep triggers and items in the same order on both sides,
    // so an index picks matching objects.
    struct Side
    {
        nKitScene k{false};
        std::vector<nMItem*> triggers;
        std::vector<nMItem*> items;
        // Parent node of every trigger added with carried set; Shake moves it each frame.
        nKitItem* carrier = 0;
        // Counts the trigger enter/exit handler calls on this side and drives which change each
        // call makes.
        int32_t handled = 0;
    };
    Side broad, plain;
    // A fixed seed makes every run draw the same scenes and changes.
    uint32_t seed = 12345;

    float Random(float lo, float hi)
    {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so both sides and all
        // runs see the same sequence.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a fraction in [0,1), which a float holds exactly, so the
        // result lies in [lo, hi).
        return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
    }
    // The upper bound count - 0.01 truncates to at most count - 1; an empty count returns 0
    // without drawing a number.
    int32_t Pick(size_t count) { return count ? (int32_t)Random(0.0f, (float)count - 0.01f) : 0; }

    // f on both sides with the same arguments.
    template<class F> void Both(F f)
    {
        f(broad);
        f(plain);
    }
    void AddTrigger(const nVector& position, const nVector& rotation, const nVector& scale, bool carried)
    {
        Both([&](Side& side) {
            // Names follow the vector size, which both sides share, so their logs can be compared
            // string for string.
            const std::string name = "t" + std::to_string(side.triggers.size());
            nTrigger* t = static_cast<nTrigger*>(side.k.scene->CreateTrigger(name.c_str()));
            t->SetEvents(&side.k.items);
            side.k.vm.NameNative(static_cast<nMItem*>(t), name);
            t->GetNode().SetPosition(position);
            t->GetNode().SetRotation(rotation);
            t->GetNode().SetScale(scale);
            if (carried) t->SetParentNotified(&side.carrier->Node());
            side.triggers.push_back(t);
        });
    }
    void AddItem(const nVector& position, bool detected)
    {
        Both([&](Side& side) {
            const std::string name = "i" + std::to_string(side.items.size());
            nKitItem* item = side.k.Add(name.c_str());
            if (detected) item->SetFlags(MItemFlagTriggerDetected);
            item->Node().SetPosition(position);
            side.items.push_back(item);
        });
    }
    nVector Place(float reach) { return nVector(Random(-reach, reach), Random(-reach, reach), Random(-reach, reach)); }

    void Build()
    {
        Both([](Side& side) { side.carrier = side.k.Add("carrier"); });
        // Sixty triggers with mixed cases: i%17==5 gets a zero y scale, i%23==7 a huge cube, one
        // in three no rotation, and i%7==3 rides on the carrier.
        for (int i = 0; i < 60; ++i) {
            nVector scale(Random(0.5f, 8.0f), Random(0.5f, 8.0f), Random(0.5f, 8.0f));
            if (i % 17 == 5) scale.y = 0.0f;  // a zero scale: a slab without end
            if (i % 23 == 7) scale = nVector(1e4f, 1e4f, 1e4f);
            const nVector rotation = i % 3 ? nVector(Random(-3, 3), Random(-3, 3), Random(-3, 3)) : nVector(0, 0, 0);
            AddTrigger(Place(20.0f), rotation, scale, i % 7 == 3);
        }
        // One item in five is left undetected.
        for (int i = 0; i < 50; ++i) AddItem(Place(20.0f), i % 5 != 4);
        // Handlers that change what the test reads while it runs.
        Both([this](Side& side) {
            side.k.items.handler = [&side](const std::string& event, nMItem* item) {
                // Moves i3 from inside its own enter event, while the test that raised it is still
                // running.
                if (event == "OnEnterTrigger" && item->GetName() == "i3") item->GetItem()->SetPosition(nVector(0, 0, 0));
                if (event != "OnItemEnter" && event != "OnItemExit") return;
                // n is taken before the increment; both sides reach the same n only while their
                // events have matched so far.
                const int32_t n = side.handled++;
                // Example: with 50 items, n=8 picks item 56 % 50 = 6.
                nMItem* other = side.items[(size_t)(n * 7) % side.items.size()];
                // n%3==0 moves an item onto the x axis between -5 and 5, often into triggers near
                // the origin.
                if (n % 3 == 0) other->GetItem()->SetPosition(nVector((float)(n % 11) - 5, 0, 0));
                if (n % 5 == 1) other->SetFlags(other->GetFlags() ^ MItemFlagTriggerDetected);
                if (n % 7 == 2) other->SetActive(!other->IsActive(), false);
                // n%4==3 moves a trigger while events are being raised.
                if (n % 4 == 3) side.triggers[(size_t)n % side.triggers.size()]->GetItem()->SetPosition(nVector(0, (float)(n % 5), 0));
            };
        });
    }
    // Random numbers are drawn in a fixed order outside Both, and indices come from the plain
    // side, whose sizes always equal the broad side's.
    void Shake(int32_t frame)
    {
        for (int i = 0; i < 12; ++i) {
            const int32_t at = Pick(plain.items.size());
            const nVector to = Place(22.0f);
            Both([&](Side& side) { side.items[(size_t)at]->GetItem()->SetPosition(to); });
        }
        for (int i = 0; i < 3; ++i) {
            const int32_t at = Pick(plain.triggers.size());
            const nVector to = Place(20.0f), turn(Random(-3, 3), 0, Random(-3, 3));
            Both([&](Side& side) {
                side.triggers[(size_t)at]->GetItem()->SetPosition(to);
                side.triggers[(size_t)at]->GetItem()->SetRotation(turn);
            });
        }
        const nVector carried(Random(-10, 10), 0, Random(-10, 10));
        const int32_t flagged = Pick(plain.items.size()), toggled = Pick(plain.items.size());
        const int32_t switched = Pick(plain.triggers.size());
        Both([&](Side& side) {
            side.carrier->Node().SetPosition(carried);
            nMItem* f = side.items[(size_t)flagged];
            f->SetFlags(f->GetFlags() ^ MItemFlagTriggerDetected);
            nMItem* a = side.items[(size_t)toggled];
            a->SetActive(!a->IsActive(), false);
            // Every fourth frame one trigger is switched on or off.
            if (frame % 4 == 0) {
                nMItem* t = side.triggers[(size_t)switched];
                t->SetActive(!t->IsActive(), false);
            }
        });
        // Every fifth frame (from frame 2) an item is deleted and a detected one is added, keeping
        // the count steady.
        if (frame % 5 == 2) {
            const int32_t doomed = Pick(plain.items.size());
            Both([&](Side& side) {
                side.k.scene->QueueDeletion(side.items[(size_t)doomed]);
                // Erased from the vector at once so later indices never reach the deleted item.
                side.items.erase(side.items.begin() + doomed);
            });
            AddItem(Place(15.0f), true);
        }
        // Every ninth frame (from frame 4) a trigger is replaced, carried on even frames.
        if (frame % 9 == 4) {
            const int32_t doomed = Pick(plain.triggers.size());
            Both([&](Side& side) {
                side.k.scene->QueueDeletion(side.triggers[(size_t)doomed]);
                side.triggers.erase(side.triggers.begin() + doomed);
            });
            AddTrigger(Place(15.0f), nVector(0, 1, 0), nVector(6, 6, 6), frame % 2 == 0);
        }
    }
    // One frame on each side; the events of each.
    Names Step(Side& side, bool viaBroadPhase)
    {
        side.k.log.Clear();
        // Runs every other stage, then only the chosen trigger test, so the two sides differ in
        // nothing but how triggers are tested.
        side.k.scene->Evaluate(SceneEvaluateAll & ~SceneEvaluateTrigger);
        if (viaBroadPhase) nTrigger::TestScene(side.k.scene);
        else nTrigger::TestScenePlain(side.k.scene);
        return TriggerEvents(side.k.log);
    }
};

TEST(TriggerBroadPhase, RaisesTheEventsOfThePlainTestFrameAfterFrame)
{
    TwinScenes twins;
    twins.Build();
    size_t events = 0;
    for (int32_t frame = 0; frame < 80; ++frame) {
        SCOPED_TRACE(frame);
        twins.Shake(frame);
        const Names plain = twins.Step(twins.plain, false);
        // ASSERT stops at the first differing frame, which the trace names, instead of reporting
        // every later frame that diverges from it.
        ASSERT_EQ(twins.Step(twins.broad, true), plain);
        events += plain.size();
    }
    // Guards against a pass where both sides were simply quiet.
    EXPECT_GT(events, 500u);  // the scenes are busy enough to mean something
    // Proves the handlers really changed the broad side during its tests.
    EXPECT_GT(twins.broad.handled, 50);
}

// Nudges of 1e-7 to 1e-2 around each face put points where rounding decides; the expectation is
// whatever ContainsPoint says, so the broad phase must agree with it exactly, not with ideal
// arithmetic.
TEST(TriggerBroadPhase, PointsAtTheFacesOfTurnedAndScaledVolumesAreFoundAsTheVolumeTestFindsThem)
{
    // Items on, just inside and just outside each face of triggers placed at cell borders, far
    // from the origin, turned and scaled: the test finds an item exactly when the volume test
    // of its trigger does.
    struct Case
    {
        nVector position, rotation, scale;
    } cases[] = {
        {nVector(0, 0, 0), nVector(0, 0, 0), nVector(2, 2, 2)},
        {nVector(4, -8, 16), nVector(0, 0, 0), nVector(1, 3, 0.25f)},
        {nVector(1000.5f, 2.0f, -3000.25f), nVector(0.3f, 1.1f, -0.7f), nVector(5, 0.5f, 2)},
        {nVector(-1e6f, 1e5f, 3e6f), nVector(0, 0.785398f, 0), nVector(100, 100, 100)},
        {nVector(0.001f, 0.002f, 0.003f), nVector(2, 0, 1), nVector(0.001f, 0.002f, 0.001f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.x);
        TriggerScene s;
        nTrigger* t = s.AddTrigger("t", c.position, c.scale);
        t->GetNode().SetRotation(c.rotation);
        const nMatrix4& world = t->GetNode().GetWorldMatrix();
        std::vector<nKitItem*> items;
        std::vector<bool> inside;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-0.5f, 0.5f})
                for (float nudge : {-1e-2f, -1e-6f, -1e-7f, 0.0f, 1e-7f, 1e-6f, 1e-3f}) {
                    nVector local(0.1f, -0.2f, 0.15f);
                    (&local.x)[axis] = side * (1.0f + nudge);
                    // w = 1 makes Transform apply the translation as well as rotation and scale.
                    local.w = 1.0f;
                    const nVector point = local.Transform(world);
                    items.push_back(s.AddDetected(("p" + std::to_string(items.size())).c_str(), point));
                    inside.push_back(t->ContainsPoint(point));
                }
        s.Step();
        size_t wanted = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            bool recorded = false;
            for (auto* n = t->GetRecords().GetHead(); n; n = n->next) recorded = recorded || n->value->item == items[i];
            EXPECT_EQ(recorded, (bool)inside[i]) << "point " << i;
            wanted += inside[i];
        }
        // Both checks ensure each case holds points on both sides of the faces.
        EXPECT_GT(wanted, 0u);
        EXPECT_LT(wanted, items.size());
    }
}

TEST(TriggerBroadPhase, VolumesWithoutABoxAreStillTestedExactly)
{
    // A zero scale makes a slab without end; a NaN place puts a trigger and an item nowhere.
    struct Case
    {
        const char* name;
        nVector scale;
        nVector point;
        bool inside;
    } cases[] = {
        {"flat in y reaches any height", nVector(2, 0, 2), nVector(0.5f, 1e6f, 0.5f), true},
        {"flat in y, beside it", nVector(2, 0, 2), nVector(3.0f, 5.0f, 0.0f), false},
        {"zero scale is everywhere", nVector(0, 0, 0), nVector(-1e30f, 3e30f, 7.0f), true},
        {"huge", nVector(1e13f, 1e13f, 1e13f), nVector(4e12f, -4e12f, 0.0f), true},
        {"a point beyond every cell", nVector(2, 2, 2), nVector(3e38f, 0.0f, 0.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriggerScene s;
        nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), c.scale);
        s.AddDetected("a", c.point);
        EXPECT_EQ(t->ContainsPoint(c.point), c.inside);
        // Three events when inside: OnTrigger, OnEnterTrigger and OnItemEnter.
        EXPECT_EQ(s.Step().size(), c.inside ? 3u : 0u);
        EXPECT_EQ(t->GetRecords().GetCount(), c.inside ? 1 : 0);
    }
    TriggerScene s;
    nTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(2, 2, 2));
    nKitItem* a = s.AddDetected("a", nVector(0, 0, 0));
    s.Step();
    const float nan = std::nanf("");
    a->Node().SetPosition(nVector(nan, 0, 0));
    // An item at a NaN position counts as outside, so it leaves.
    EXPECT_EQ(s.Step(), (Names{"a.OnExitTrigger(t)", "t.OnItemExit(a)"}));
    t->GetNode().SetPosition(nVector(nan, 0, 0));
    a->Node().SetPosition(nVector(0, 0, 0));
    // A trigger at a NaN position contains nothing, so a at the origin raises no enter.
    EXPECT_EQ(s.Step(), Names{});
}

TEST(TriggerBroadPhase, AFrameTestsTheTriggersNearTheDetectedItemsOnly)
{
    // 100,000 triggers in a lattice of unit boxes, three detected items among them: a frame
    // tries a handful of volumes per item, not a hundred thousand.
    TriggerScene s;
    // 100 × 100 × 10 unit boxes at integer points, 100,000 triggers; each box spans half a unit
    // around its point.
    for (int x = 0; x < 100; ++x)
        for (int z = 0; z < 100; ++z)
            for (int y = 0; y < 10; ++y) {
                nMItem* t = s.k.scene->CreateTrigger("t");
                static_cast<nTrigger*>(t)->GetNode().SetPosition(nVector((float)x, (float)y, (float)z));
            }
    // a lies in the box at (10,2,10), b in the one at (50,5,70); c at x=-50 is outside the
    // lattice.
    nKitItem* items[3] = {s.AddDetected("a", nVector(10.2f, 2.3f, 10.1f)), s.AddDetected("b", nVector(50.3f, 5.1f, 70.2f)),
                          s.AddDetected("c", nVector(-50.0f, 0.0f, 0.0f))};
    nTriggerBroadPhase& phase = s.k.scene->GetTriggerPhase();
    s.Step();
    for (int frame = 0; frame < 5; ++frame) {
        const int64_t before = phase.GetVolumeTests();
        // a advances one unit per frame, staying inside some box of the lattice.
        items[0]->Node().SetPosition(nVector(10.2f + (float)frame, 2.3f, 10.1f));
        s.Step();
        // At most 3 × 27 = 81 volume tests per frame for three items, far fewer than one per
        // trigger.
        EXPECT_LE(phase.GetVolumeTests() - before, 3 * 27);
    }
    int32_t holding = 0;
    for (auto* n = s.k.scene->GetTriggers().GetHead(); n; n = n->next)
        holding += static_cast<nTrigger*>(n->value)->GetRecords().GetCount();
    EXPECT_EQ(holding, 2);  // a and b, each in the one box around it; c outside every box
    // Every lattice box has a finite extent, so the broad phase holds no volumes outside its grid.
    EXPECT_EQ(phase.GetUnboundedCount(), 0);
}

TEST(TriggerNML, TriggerFormHoldsTheItemAndTheNode)
{
    TriggerScene s;
    nTrigger* a = s.AddTrigger("zone", nVector(1, 2, 3), nVector(4, 5, 6));
    s.AddDetected("x", nVector(1, 2, 3));
    s.Step();
    nMetaFile document;
    // The tag form holds the trigger's item data and node but no records.
    nMetaTag* tag = a->Serialize(&document);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetName(), "Trigger");
    EXPECT_EQ(nMLChildNames(tag), (Names{"MItem", "Item"}));
    nTrigger* b = s.AddTrigger("copy", nVector(0, 0, 0), nVector(1, 1, 1));
    nLogCapture capture;
    // Deserializing into another trigger copies name, position and scale; records stay empty.
    ASSERT_TRUE(b->Deserialize(&document, tag));
    EXPECT_EQ(b->GetName(), "zone");
    EXPECT_FLOAT_EQ(b->GetNode().GetPosition().y, 2.0f);
    EXPECT_FLOAT_EQ(b->GetNode().GetScale().z, 6.0f);
    EXPECT_EQ(b->GetRecords().GetCount(), 0);
    nMetaFile other;
    // An unknown child tag is logged but parsing still succeeds.
    ASSERT_TRUE(b->Deserialize(&other, nMLParseRoot(other, "<Trigger= <MItem= <UId=9> > <Shape=1> >")));
    nMetaFile wrong;
    // A root tag with the wrong name fails and logs its name.
    EXPECT_FALSE(b->Deserialize(&wrong, nMLParseRoot(wrong, "<MTrigger= >")));
    EXPECT_EQ(capture.Lines(), (Names{"[*] Unknown tag 'Shape' in <Trigger>.\n",
                                      "[!] Could not parse trigger. Root tag id is incorrect (MTrigger).\n"}));
    // The test itself deletes the tag that Serialize returned.
    delete tag;
}

}
