// Scene set-up and reset sequences, and groups.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub/nOrvex.h"
#include "resources/nGeometry.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

namespace {

// Each expectation compares a whole list of lines, so both the order and the number of entries
// must match.
typedef std::vector<std::string> Names;

// One tool mode, with the ".On" event lines the log must show, in order, first for Setup and then
// for Reset.
struct EventCase
{
    // Set on the engine before any item is added.
    int32_t toolMode;
    Names setup;
    Names reset;
};

TEST(SceneSetup, SetupAndResetRaiseTheirEventsInOrderForEachToolMode)
{
    // NoTool expects every phase: the scene's OnPreSetup, then OnSetup for each item in the order
    // added and then for the scene, and OnSetupDone in the same order. ToolEdit expects only the
    // items' OnSetupDone at setup and only the scene's OnReset at reset.
    const EventCase cases[] = {
        {NoTool,
         {"scene.OnPreSetup", "a.OnSetup", "b.OnSetup", "scene.OnSetup", "a.OnSetupDone", "b.OnSetupDone", "scene.OnSetupDone"},
         {"a.OnReset", "b.OnReset", "scene.OnReset"}},
        {ToolEdit, {"a.OnSetupDone", "b.OnSetupDone"}, {"scene.OnReset"}},
    };
    for (const EventCase& c : cases) {
        // Labels any failure with the tool mode of the case that produced it.
        SCOPED_TRACE(c.toolMode);
        // A fresh kit per case, so log lines, items and flags from one mode cannot reach the next.
        nKitScene k;
        k.engine.SetToolMode(c.toolMode);
        k.Add("a");
        k.Add("b");
        k.scene->SetName("level");
        // Started after the items are added and the scene is named, so it records only the lines
        // from Setup and Reset.
        nLogCapture capture;
        k.scene->Setup(false, 1024);
        // Filtering on ".On" keeps the event lines and drops others such as the physics lines
        // counted next.
        EXPECT_EQ(k.log.Containing(".On"), c.setup);
        // Every body is built, also in edit mode.
        EXPECT_EQ(k.log.Count("physics.a.Create"), 1u);
        // Cleared so the reset expectation sees only the events that Reset raises.
        k.log.Clear();
        // Both flags are set before Reset; the expectation below requires Reset to clear Quit and
        // keep Renderless.
        k.scene->SetFlags(SceneFlagQuit | SceneFlagRenderless);
        k.scene->Reset();
        EXPECT_EQ(k.log.Containing(".On"), c.reset);
        EXPECT_EQ(k.scene->GetFlags(), (uint32_t)SceneFlagRenderless);
        // The capture spans both calls and must hold exactly one line from each, with the scene
        // name set above in the setup line.
        EXPECT_EQ(capture.Lines(), (Names{"[H] Setup scene 'level'\n", "[H] Scene reset\n"}));
    }
}

TEST(SceneSetup, ResetPutsItemsBackAtTheirRecordedPlaceAndRestartsTheClock)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    // This is the position RecordLocation stores; the later move to (7, 7, 7) is what Reset must
    // undo.
    a->Node().SetPosition(nVector(1.0f, 2.0f, 3.0f));
    k.scene->RecordLocation();
    a->Node().SetPosition(nVector(7.0f, 7.0f, 7.0f));
    // The clock is advanced by 900 ticks before Reset, so a zero accumulator afterwards shows that
    // Reset restarted it.
    k.SetFrameTicks(900);
    k.scene->Reset();
    // Column 3 of the world matrix is the translation; x and z must be the recorded 1 and 3, not
    // the 7 set after recording.
    EXPECT_EQ(a->Node().GetWorldMatrix().GetColumn(3, true).x, 1.0f);
    EXPECT_EQ(a->Node().GetWorldMatrix().GetColumn(3, true).z, 3.0f);
    // The accumulator must land in [0, 1/15) after Reset.
    EXPECT_GE(a->GetLogicAccumulator(), 0.0f);
    EXPECT_LT(a->GetLogicAccumulator(), 1.0f / 15.0f);
}

TEST(SceneSetup, ItemsMadeBySetupHandlersAreSetUpAndDeletionsWaitForTheNextEvaluation)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nKitItem* b = k.Add("b");
    // Called for each item event during Setup. It returns at once except on item a's OnSetup, so
    // it runs once.
    k.items.handler = [&](const std::string& event, nMItem* item) {
        if (event != "OnSetup" || item != a) return;
        // A new item is added and b is deleted and flushed while Setup is still running; the
        // expectations check that both still finish setting up.
        k.Add("late");
        k.scene->QueueDeletion(b);
        k.scene->FlushDeletionQueue();
    };
    k.scene->Setup(false, 1024);
    // Cleared before the checks, because the lambda captures k and a by reference and must not run
    // again after Setup.
    k.items.handler = nullptr;
    EXPECT_EQ(k.log.Count("late.OnSetupDone"), 1u);
    EXPECT_EQ(k.log.Count("b.OnSetupDone"), 1u);
    // b is still listed after Setup even though the handler flushed the deletion queue.
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a", "b", "late"}));
    // Only this evaluation carries out b's deletion.
    k.scene->Evaluate(0);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a", "late"}));
}

TEST(SceneGroups, MembershipAndLookupsFollowTheUniqueRuleAndWarnWhenAbsent)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nGroup* g = k.scene->CreateGroup("g");
    nGroup* sub = k.scene->CreateGroup("sub");
    ASSERT_TRUE(g && sub);
    // With unique set, the first add returns the item and a second add returns nullptr. Without
    // unique the same item is added again and returned, and a null item returns nullptr.
    EXPECT_EQ(g->AddItem(a, true), a);
    EXPECT_EQ(g->AddItem(a, true), nullptr);
    EXPECT_EQ(g->AddItem(a, false), a);
    EXPECT_EQ(g->AddItem(nullptr, false), nullptr);
    // Subgroups follow the same unique rule as items.
    EXPECT_EQ(g->AddGroup(sub, true), sub);
    EXPECT_EQ(g->AddGroup(sub, true), nullptr);
    EXPECT_TRUE(g->ContainsItem(a));
    EXPECT_TRUE(g->ContainsGroup(sub));
    EXPECT_EQ(g->FindItem("a"), a);
    EXPECT_EQ(g->FindItemByUid(a->GetUid()), a);
    EXPECT_EQ(g->FindGroup("sub"), sub);
    // The scene-level lookup also finds "sub", which CreateGroup made.
    EXPECT_EQ(k.scene->FindGroup("sub"), sub);
    // Started just before the four misses, so only their warnings are recorded.
    nLogCapture capture;
    EXPECT_EQ(g->FindItem("zz"), nullptr);
    EXPECT_EQ(g->FindItemByUid(42), nullptr);
    EXPECT_EQ(g->FindGroup("zz"), nullptr);
    EXPECT_EQ(k.scene->FindGroup("zz"), nullptr);
    // Only the three group lookups warn; the scene-level FindGroup("zz") miss adds no line.
    EXPECT_EQ(capture.Lines(), (Names{"[*] Could not find item 'zz' in group 'g'.\n",
                                      "[*] Could not find item with uid '42' in group 'g'.\n",
                                      "[*] Could not find group 'zz' in group 'g'.\n"}));
}

TEST(SceneGroups, ADeletedGroupLosesItsMembersAtTheNextEvaluationAndStaysSafeToHold)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    k.Add("keep");
    nKitItem* b = k.Add("b");
    nGroup* g = k.scene->CreateGroup("g");
    g->AddItem(a, false);
    g->AddItem(b, false);
    // Added twice without unique, so g lists a, b, b.
    g->AddItem(b, false);
    nGroup* other = k.scene->CreateGroup("other");
    // b is also a member of "other", which is not deleted; its list must drop b as well.
    other->AddItem(b, false);
    // The script hold keeps the group object alive after deletion, so g can still be called below.
    k.vm.HoldNative(g, 1);  // a script holds it
    // The group is unlisted at once, but its members stay until the next evaluation, as the next
    // two checks show.
    k.scene->DeleteGroup(g);
    EXPECT_EQ(k.scene->FindGroup("g"), nullptr);
    EXPECT_EQ(KitNames(g->GetItems()), (Names{"a", "b", "b"}));
    k.scene->Evaluate(0);
    // The evaluation deletes g's members: a, and b once despite its two entries. "keep" is in no
    // group and survives.
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"keep"}));
    // Neither the removed group nor a listed one keeps a pointer to a deleted item.
    EXPECT_EQ(g->GetItems().GetCount(), 0);
    EXPECT_EQ(other->GetItems().GetCount(), 0);
    EXPECT_EQ(g->FindItem("b"), nullptr);
}

TEST(SceneGroups, RootItemHangsTheLooseMembersAndNullTakesThemDown)
{
    nKitScene k;
    nKitItem* root = k.Add("root");
    nKitItem* a = k.Add("a");
    nKitItem* b = k.Add("b");
    nKitItem* other = k.Add("other");
    // b is parented to "other" before it joins the group.
    b->Node().SetParent(&other->Node());
    nGroup* g = k.scene->CreateGroup("g");
    g->AddItem(a, false);
    g->AddItem(b, false);
    // Only members without a parent are hung under the root; b keeps "other".
    g->SetRootItem(root);
    EXPECT_EQ(a->Node().GetParent(), &root->Node());
    EXPECT_EQ(b->Node().GetParent(), &other->Node());  // hangs elsewhere already
    // Clearing the root takes down only the members it had hung: a loses its parent, and b stays
    // under "other".
    g->SetRootItem(nullptr);
    EXPECT_EQ(a->Node().GetParent(), nullptr);
    EXPECT_EQ(b->Node().GetParent(), &other->Node());
    // The root is set again and then deleted; after the flush the group must report no root.
    g->SetRootItem(root);
    k.scene->QueueDeletion(root);
    k.scene->FlushDeletionQueue();
    EXPECT_EQ(g->GetRootItem(), nullptr);
}

TEST(SceneGroups, GroupOperationsReachEveryMember)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nKitItem* b = k.Add("b");
    nKitItem* child = k.Add("child");
    // "child" is both a member and a child of a, which the offset below must not move twice.
    child->Node().SetParent(&a->Node());
    nGroup* g = k.scene->CreateGroup("g");
    g->AddItem(a, false);
    g->AddItem(b, false);
    g->AddItem(child, false);
    // Each member's node gets ItemFlagInvisible; b is the one checked.
    g->SetInvisible(true);
    EXPECT_TRUE(b->Node().GetFlags() & ItemFlagInvisible);
    // A 5-unit lift: a ends at y 5, and child also ends at 5, not 10, because it moves only
    // through its parent.
    g->OffsetMatrix(nMatrix4::Translation(nVector(0.0f, 5.0f, 0.0f)));
    EXPECT_EQ(a->Node().GetWorldMatrix().GetColumn(3, true).y, 5.0f);
    EXPECT_EQ(child->Node().GetWorldMatrix().GetColumn(3, true).y, 5.0f);  // follows its parent only
    // One OnActivate(0) per member, in the order they were added.
    g->SetActive(false);
    EXPECT_EQ(k.log.Containing("OnActivate"), (Names{"a.OnActivate(0)", "b.OnActivate(0)", "child.OnActivate(0)"}));
    k.log.Clear();
    // Reset(true) raises OnReset on each member in the same order.
    g->Reset(true);
    EXPECT_EQ(k.log.Containing(".On"), (Names{"a.OnReset", "b.OnReset", "child.OnReset"}));
}

TEST(SceneGroups, DeletingTheContentDestroysGroupsListedAndRemoved)
{
    nKitScene k;
    nGroup* g = k.scene->CreateGroup("g");
    k.scene->CreateGroup("h");
    // RemoveGroup only unlists g. DeleteContent must still destroy it along with the listed "h".
    k.scene->RemoveGroup(g);
    k.scene->DeleteContent(false);
    // The listed groups are gone; the existing comment covers the unlisted one.
    EXPECT_EQ(k.scene->GetGroups().GetCount(), 0);
    // The sanitizer build reports the groups if they were not destroyed.
}

TEST(SceneGroups, ARemovedGroupIsFreedAtTheNextFlushOnceNothingRefersToIt)
{
    // Who refers to the removed group: it stays while one does, and goes at the flush after
    // the last let go.
    enum Holder
    {
        Nobody,
        Script,
        ParentGroup,
        Instance
    };
    // Each holder case builds its own scene.
    for (Holder holder : {Nobody, Script, ParentGroup, Instance}) {
        SCOPED_TRACE(holder);
        nKitScene k;
        nKitItem* a = k.Add("a");
        nGroup* g = k.scene->CreateGroup("g");
        g->AddItem(a, false);
        nGroup* parent = k.scene->CreateGroup("parent");
        // An instance is made in every case and deleted at the end together with a, even when it
        // is not the holder.
        nInstance* instance = nInstance::FromItem(k.scene->CreateInstance("inst", nullptr));
        // For the Script case, the vm holds g before it is removed.
        if (holder == Script) k.vm.HoldNative(g, 2);
        if (holder == ParentGroup) parent->AddGroup(g, false);
        if (holder == Instance) g->AddHolder();  // as an instance's copy does
        k.scene->RemoveGroup(g);
        // RemoveGroup unlists the group at once, whatever holds it.
        EXPECT_FALSE(k.scene->ListsGroup(g));
        k.scene->FlushDeletionQueue();
        // The flush frees an unheld group straight away; a held one waits in the retired list, so
        // the count is 0 for Nobody and 1 otherwise.
        EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), holder == Nobody ? 0 : 1);
        if (holder == Nobody) continue;
        EXPECT_EQ(KitNames(g->GetItems()), (Names{"a"}));  // still whole while held
        if (holder == Script) {
            // A script lets go in two steps: its hold count drops to 0, and then the group is told
            // it was released.
            k.vm.HoldNative(g, 0);
            g->ScriptReleased();
        }
        if (holder == ParentGroup) parent->RemoveGroup(g);
        if (holder == Instance) g->DropHolder();
        // The first flush after the last holder lets go frees the group and empties the retired
        // list.
        k.scene->FlushDeletionQueue();
        EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), 0);
        // The member forgot the freed group: deleting it later reaches nothing freed.
        k.scene->QueueDeletion(a);
        k.scene->QueueDeletion(instance);
        k.scene->FlushDeletionQueue();
        // Both a and the instance are gone, and neither deletion touched the freed group.
        EXPECT_EQ(k.scene->GetAllItems().GetCount(), 0);
    }
}

TEST(SceneGroups, DeletingAnItemVisitsItsOwnGroupsHoweverManyTheSceneHasMade)
{
    // 100 then 100,000 groups made, filled and deleted, a thousand of them still held (a
    // script keeps them): deleting an item in two groups afterwards follows two links.
    int64_t visits[2];
    // Round 0 makes 100 groups and round 1 makes 100,000; the visit count must be the same in
    // both.
    const int32_t counts[2] = {100, 100000};
    for (int32_t round = 0; round < 2; ++round) {
        // A fresh scene per round, so no groups carry over between rounds.
        nKitScene k(false);
        for (int32_t i = 0; i < counts[round]; ++i) {
            nGroup* g = k.scene->CreateGroup("spawned");
            g->AddItem(k.Add("x"), false);
            // Every hundredth group is held (i = 0, 100, ...): 1 of 100 and 1000 of 100,000, which
            // matches counts[round] / 100 in the check below.
            if (i % 100 == 0) k.vm.HoldNative(g, 1);
            k.scene->DeleteGroup(g);
            // Flushes after i = 999, 1999, and so on. Round 0 never reaches 999, so only the final
            // flush below serves it.
            if (i % 1000 == 999) k.scene->FlushDeletionQueue();
        }
        k.scene->FlushDeletionQueue();
        // Each group's "x" item was deleted along with its group.
        EXPECT_EQ(k.scene->GetAllItems().GetCount(), 0);
        EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), counts[round] / 100);
        nKitItem* item = k.Add("item");
        k.scene->CreateGroup("one")->AddItem(item, false);
        k.scene->CreateGroup("two")->AddItem(item, false);
        // Read just before the deletion, so the difference counts only that deletion's visits.
        const int64_t before = k.scene->GetGroupLinksVisited();
        k.scene->QueueDeletion(item);
        k.scene->FlushDeletionQueue();
        visits[round] = k.scene->GetGroupLinksVisited() - before;
    }
    // One visit for each of the item's two groups ("one" and "two").
    EXPECT_EQ(visits[0], 2);
    EXPECT_EQ(visits[1], visits[0]);
}

TEST(SceneGroups, TheGroupsAFileReadMakesLeaveTheListWithItsGroup)
{
    nKitScene k;
    // An in-memory scene file with items a and b (UIds 0 and 1) and two groups: "pair" holds both,
    // and "one" holds b.
    ASSERT_TRUE(nMLPutMemoryFile("parts.nms", "<NML=1.0>\n<Scene= <Items=\n"
                                              "<MObject= <MItem= <Id=\"a\"> <UId=0> <Active> > <Object= > >\n"
                                              "<MObject= <MItem= <Id=\"b\"> <UId=1> <Active> > <Object= > >\n"
                                              "> <Groups= <Group= <Id=\"pair\"> <Item=0> <Item=1> > "
                                              "<Group= <Id=\"one\"> <Item=1> > > >\n"));
    nGroup* loaded = 0;
    // loaded is a group of its own; with "pair", "one" and "kept" it makes the four counted below.
    ASSERT_TRUE(k.scene->LoadFile("parts.nms", &loaded, FlagLoadAll, 0));
    nGroup* kept = k.scene->CreateGroup("kept");
    // c joins loaded after the read, so deleting loaded also takes c.
    loaded->AddItem(k.Add("c"), false);
    // "one" becomes a subgroup of kept, which keeps it referenced after it is unlisted.
    kept->AddGroup(k.scene->FindGroup("one"), false);
    EXPECT_EQ(k.scene->GetGroups().GetCount(), 4);
    // Deleting loaded unlists the groups the read made, while kept stays.
    k.scene->DeleteGroup(loaded);
    EXPECT_EQ(k.scene->FindGroup("pair"), nullptr);
    EXPECT_EQ(k.scene->FindGroup("one"), nullptr);
    EXPECT_EQ(k.scene->FindGroup("kept"), kept);
    k.scene->Evaluate(0);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"Default"}));  // the camera the read made
    // "one" stays while the group it was added to holds it, empty.
    ASSERT_EQ(k.scene->GetRetiredGroups().GetCount(), 1);
    EXPECT_EQ(kept->FindGroup("one")->GetItems().GetCount(), 0);
    // Removing the unheld kept frees it at the next evaluation, and with it the last reference to
    // "one", which leaves the retired list empty.
    k.scene->RemoveGroup(kept);
    k.scene->Evaluate(0);
    EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), 0);
}

TEST(SceneSetup, OptimisingDropsSelfProxiesAndWarnsAboutLargeSharedGeometries)
{
    nKitScene k;
    nGeometry* shared = new nGeometry(&k.engine);
    shared->SetName("big");
    // "big" has one polygon more than "small"; the expected log warns about "big" alone, though
    // each geometry is used by two objects.
    ASSERT_TRUE(shared->AllocatePolygons(8193));
    nGeometry* small = new nGeometry(&k.engine);
    small->SetName("small");
    ASSERT_TRUE(small->AllocatePolygons(8192));
    small->lodProxy = small;  // a proxy of itself: dropped, so the geometry can go
    small->shadowProxy = small;
    k.scene->CreateObject("a", shared);
    k.scene->CreateObject("b", shared);
    k.scene->CreateObject("c", small);
    k.scene->CreateObject("d", small);
    nLogCapture capture;
    // Setup here gets true as its first argument, where the other setups pass false. The scene has
    // no name, hence the '' in the log line.
    k.scene->Setup(true, 1024);
    EXPECT_EQ(capture.Lines(), (Names{"[H] Setup scene ''\n",
                                      "[*] Geometry 'big' should be optimized but will not be as it is used by more than one item.\n"}));
    // Both self-references are cleared by the setup.
    EXPECT_FALSE(small->lodProxy.IsValid());
    EXPECT_FALSE(small->shadowProxy.IsValid());
}

}
