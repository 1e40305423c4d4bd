/*
 * Exercises the scene's item registry through the kit scene: its k.log records item, physics and
 * script calls, and its k.items.handler lets a test react to an item's events. Items are numbered
 * and listed in creation order. Activation changes are raised to the item at once but only change
 * the lists and bodies at the next evaluation, while deletions wait in a queue until an evaluation
 * or an explicit flush. Several tests check what happens when handlers re-enter the scene during a
 * walk, a flush or DeleteContent. Others cover the physics world, the destructor's script and
 * renderer cleanup, the script globals, the ambient property request and light ordering.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "physics/nPhysicItem.h"
#include "render/nRenderer.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"

namespace {

// The expected side of each KitNames comparison, in list order.
typedef std::vector<std::string> Names;

// Records the scene events it is told, with the item name when the data is an item.
class EventRecorder : public nSceneListener
{
public:
    // Every event is recorded by its code. Only for item-created and item-deleting, and only with
    // data present, is data read as a pointer to an nMItem* and the item's name appended. For
    // example, creating "a" records "2:a".
    void OnSceneEvent(int32_t code, void* data) override
    {
        std::string text = std::to_string(code);
        if (data && (code == SceneEventItemCreated || code == SceneEventItemDeleting))
            text += ":" + std::string((*static_cast<nMItem**>(data))->GetName().GetCStr());
        events.push_back(text);
    }
    Names events;
};

// Each Add raises code 1 and then code 2 carrying the new item. The new item is active, appears in
// the all and active lists and in its kind's list, and takes the next uid from 0.
TEST(SceneRegistry, NewItemsAreActiveListedAndNumberedInCreationOrder)
{
    nKitScene k;
    EventRecorder recorder;
    k.scene->AddListener(&recorder);
    nKitItem* a = k.Add("a", ManagedItemCamera);
    nKitItem* b = k.Add("b", ManagedItemLight);
    nKitItem* c = k.Add("c", ManagedItemCamera);
    EXPECT_TRUE(a->IsActive());
    EXPECT_EQ(KitNames(k.scene->GetActiveItems()), (Names{"a", "b", "c"}));
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a", "b", "c"}));
    EXPECT_EQ(KitNames(k.scene->GetCameras()), (Names{"a", "c"}));
    EXPECT_EQ(KitNames(k.scene->GetLights()), (Names{"b"}));
    EXPECT_EQ(a->GetUid(), 0);
    EXPECT_EQ(b->GetUid(), 1);
    EXPECT_EQ(c->GetUid(), 2);
    EXPECT_EQ(recorder.events, (Names{"1", "2:a", "1", "2:b", "1", "2:c"}));
    // Each item got a body from the scene's world, owned by the item.
    ASSERT_NE(a->GetPhysicItem(), nullptr);
    EXPECT_EQ(a->GetPhysicItem()->GetOwner(), a);
    k.scene->RemoveListener(&recorder);
}

// A second assignment returns the same item, logs a critical error, and leaves both the item's uid
// and the scene's next uid unchanged.
TEST(SceneRegistry, ASecondUidIsRefusedAndTheItemKeepsItsFirst)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    nLogCapture capture;
    EXPECT_EQ(k.scene->AssignItemUid(a), a);
    EXPECT_EQ(a->GetUid(), 0);
    EXPECT_EQ(k.scene->GetNextUid(), 1);
    EXPECT_EQ(capture.Lines(), (Names{"[!] (Critical error) item 'a' already has an uid (0).\n"}));
    // A null item is returned as null.
    EXPECT_EQ(k.scene->AssignItemUid(nullptr), nullptr);
}

// One activation step: the item, the request, and whether it is recursive; "eval" runs an
// evaluation instead.
struct Step
{
    // The item's name; it is ignored when request is 2.
    const char* item;
    int request;  // 0 deactivate, 1 activate, 2 evaluate
    // Whether the request also walks the item's children.
    bool recursive;
};

struct ActivationCase
{
    const char* what;
    std::vector<Step> steps;
    Names active;      // the active list after the steps
    Names pendingOn;   // pending activations after the steps
    Names pendingOff;  // pending deactivations after the steps
    Names events;      // OnActivate events and body Enable calls, in order
};

// In these cases a deactivation raises OnActivate(0) at once, but the item leaves the active list
// and its body is disabled only at the next evaluation. Switching off and on again before that
// evaluation leaves the list alone, yet the evaluation still calls Enable(1). An item reactivated
// after a completed deactivation returns at the end of the list. A recursive activation reaches an
// inactive grandchild even through active parents.
TEST(SceneRegistry, ActivationSequencesGiveListsEventsAndBodies)
{
    // a is the parent of b; b is the parent of c; d stands alone.
    const ActivationCase cases[] = {
        {"deactivation waits for the evaluation",
         {{"d", 0, false}},
         {"a", "b", "c", "d"},
         {},
         {"d"},
         {"d.OnActivate(0)"}},
        {"deactivation applied by the evaluation",
         {{"d", 0, false}, {"", 2, false}},
         {"a", "b", "c"},
         {},
         {},
         {"d.OnActivate(0)", "physics.d.Enable(0)"}},
        {"deactivating twice raises once and queues once",
         {{"d", 0, false}, {"d", 0, false}},
         {"a", "b", "c", "d"},
         {},
         {"d"},
         {"d.OnActivate(0)"}},
        {"off and on again before the evaluation leaves it active and re-enables the body",
         {{"d", 0, false}, {"d", 1, false}, {"", 2, false}},
         {"a", "b", "c", "d"},
         {},
         {},
         {"d.OnActivate(0)", "d.OnActivate(1)", "physics.d.Enable(1)"}},
        {"activating an active item changes nothing",
         {{"d", 1, false}, {"", 2, false}},
         {"a", "b", "c", "d"},
         {},
         {},
         {}},
        {"reactivated items come back at the tail",
         {{"a", 0, false}, {"", 2, false}, {"a", 1, false}, {"", 2, false}},
         {"b", "c", "d", "a"},
         {},
         {},
         {"a.OnActivate(0)", "physics.a.Enable(0)", "a.OnActivate(1)", "physics.a.Enable(1)"}},
        {"recursive deactivation walks the children",
         {{"a", 0, true}, {"", 2, false}},
         {"d"},
         {},
         {},
         {"a.OnActivate(0)", "b.OnActivate(0)", "c.OnActivate(0)",
          "physics.a.Enable(0)", "physics.b.Enable(0)", "physics.c.Enable(0)"}},
        {"recursive activation of an active parent still reaches an inactive grandchild",
         {{"c", 0, false}, {"", 2, false}, {"a", 1, true}},
         {"a", "b", "d"},
         {"c"},
         {},
         {"c.OnActivate(0)", "physics.c.Enable(0)", "c.OnActivate(1)"}},
    };
    for (const ActivationCase& t : cases) {
        SCOPED_TRACE(t.what);
        nKitScene k;
        std::map<std::string, nKitItem*> items;
        for (const char* name : {"a", "b", "c", "d"}) items[name] = k.Add(name);
        // Builds the chain a, then b, then c; d stays alone.
        items["b"]->Node().SetParent(&items["a"]->Node());
        items["c"]->Node().SetParent(&items["b"]->Node());
        // Clears the creation calls, so only what the steps cause is compared.
        k.log.Clear();
        for (const Step& s : t.steps) {
            // Evaluate with flags 0 is enough to apply pending activations and deactivations.
            if (s.request == 2) k.scene->Evaluate(0);
            else items[s.item]->SetActive(s.request == 1, s.recursive);
        }
        EXPECT_EQ(KitNames(k.scene->GetActiveItems()), t.active);
        EXPECT_EQ(KitNames(k.scene->GetPendingActivations()), t.pendingOn);
        EXPECT_EQ(KitNames(k.scene->GetPendingDeactivations()), t.pendingOff);
        Names seen;
        // Keeps the activation events and the bodies' Enable calls, in the order they were logged.
        for (const std::string& c : k.log.Calls())
            if (c.find("OnActivate") != std::string::npos || c.find("Enable") != std::string::npos) seen.push_back(c);
        EXPECT_EQ(seen, t.events);
    }
}

// A handler that moves the next child elsewhere while a recursive deactivation walks the
// children: every item of the subtree as it stood is told once, in order.
TEST(SceneRegistry, RecursiveActivationSurvivesHandlersThatReparentItsItems)
{
    // a has children b, c and e, and c has child c1. d is separate.
    nKitScene k;
    std::map<std::string, nKitItem*> items;
    for (const char* name : {"a", "b", "c", "c1", "e", "d"}) items[name] = k.Add(name);
    for (const char* child : {"b", "c", "e"}) items[child]->Node().SetParent(&items["a"]->Node());
    items["c1"]->Node().SetParent(&items["c"]->Node());
    k.items.handler = [&](const std::string& event, nMItem* item) {
        // While b is told, c is moved under d and e is detached. The walk must still tell c, c1
        // and e, because it follows the subtree as it stood when the walk began.
        if (event == "OnActivate" && item == items["b"]) {
            items["c"]->Node().SetParent(&items["d"]->Node());
            items["e"]->Node().SetParent(0);
        }
    };
    k.log.Clear();
    items["a"]->SetActive(false, true);
    Names seen;
    for (const std::string& c : k.log.Calls())
        if (c.find("OnActivate") != std::string::npos) seen.push_back(c);
    EXPECT_EQ(seen, (Names{"a.OnActivate(0)", "b.OnActivate(0)", "c.OnActivate(0)", "c1.OnActivate(0)", "e.OnActivate(0)"}));
    // d only became c's new parent during the walk, so it is neither told nor deactivated.
    EXPECT_TRUE(items["d"]->IsActive());
    // The handler's reparenting is kept after the walk.
    EXPECT_EQ(items["c"]->GetItem()->GetParent(), items["d"]->GetItem());
}

// The logic accumulator is reset by SetActive(true) itself, not at the next evaluation: 0.04 goes
// back to 0.
TEST(SceneRegistry, ActivationResetsTheLogicAccumulatorAtOnce)
{
    nKitScene k;
    nKitItem* a = k.Add("a");
    a->SetActive(false, false);
    a->SetLogicAccumulator(0.04f);
    a->SetActive(true, false);
    EXPECT_EQ(a->GetLogicAccumulator(), 0.0f);
    EXPECT_TRUE(a->IsActive());
}

struct DeletionCase
{
    const char* what;
    // Names passed to QueueDeletion, in this order.
    std::vector<const char*> queue;  // items queued, in order
    bool held;                       // the queue is held during the evaluation
    bool flush;                      // an explicit flush after the evaluation
    Names left;                      // items still in the scene at the end
    // Listener codes 3 (with the item's name) and 4, plus each item's OnDelete, in the order they
    // happen.
    Names events;                    // listener events 3 and 4 and OnDelete, in order
};

TEST(SceneRegistry, DeletionSequencesGiveListsAndEvents)
{
    // Each deleted item gives "3:name", then its OnDelete, then "4", and items go in queue order.
    // A second queueing of the same item is accepted but deletes it only once.
    const DeletionCase cases[] = {
        {"queued items go at the next evaluation, in queue order",
         {"c", "a"},
         false,
         false,
         {"b"},
         {"3:c", "c.OnDelete", "4", "3:a", "a.OnDelete", "4"}},
        {"queuing the same item twice deletes it once",
         {"b", "b"},
         false,
         false,
         {"a", "c"},
         {"3:b", "b.OnDelete", "4"}},
        {"a held queue waits for an explicit flush",
         {"a"},
         true,
         false,
         {"a", "b", "c"},
         {}},
        {"the explicit flush deletes what a held queue kept",
         {"a"},
         true,
         true,
         {"b", "c"},
         {"3:a", "a.OnDelete", "4"}},
    };
    for (const DeletionCase& t : cases) {
        SCOPED_TRACE(t.what);
        nKitScene k;
        std::map<std::string, nKitItem*> items;
        // The items are lights, so the lights list is checked for removals as well.
        for (const char* name : {"a", "b", "c"}) items[name] = k.Add(name, ManagedItemLight);
        Names events;
        struct Recorder : nSceneListener
        {
            Names* out;
            void OnSceneEvent(int32_t code, void* data) override
            {
                if (code == SceneEventItemDeleting) out->push_back("3:" + std::string((*static_cast<nMItem**>(data))->GetName().GetCStr()));
                if (code == SceneEventItemDeleted) out->push_back("4");
            }
        } recorder;
        recorder.out = &events;
        k.scene->AddListener(&recorder);
        // Logs OnDelete into the same list as the listener's events, so the interleaving can be
        // checked.
        k.items.handler = [&](const std::string& event, nMItem* item) {
            if (event == "OnDelete") events.push_back(std::string(item->GetName().GetCStr()) + ".OnDelete");
        };
        // QueueDeletion returns true even for an item already queued.
        for (const char* name : t.queue) EXPECT_TRUE(k.scene->QueueDeletion(items[name]));
        // Queued items stay in every list until the flush.
        EXPECT_EQ(k.scene->GetActiveItems().GetCount(), 3);
        // The hold covers only this evaluation. It is released right after, so in the held case
        // without an explicit flush the item is still present at the end.
        k.scene->SetDeletionQueueHeld(t.held);
        k.scene->Evaluate(0);
        k.scene->SetDeletionQueueHeld(false);
        if (t.flush) k.scene->FlushDeletionQueue();
        EXPECT_EQ(KitNames(k.scene->GetAllItems()), t.left);
        EXPECT_EQ(KitNames(k.scene->GetActiveItems()), t.left);
        EXPECT_EQ(KitNames(k.scene->GetLights()), t.left);
        EXPECT_EQ(events, t.events);
        k.scene->RemoveListener(&recorder);
        k.items.handler = nullptr;
    }
}

TEST(SceneRegistry, DeletedItemsLeaveTheWorldTheScriptsAndTheCurrentCamera)
{
    nKitScene k;
    // cam is both the current camera and a camera with a body. Deleting it must clear the current
    // camera, drop it from the cameras list and dispose of its body.
    nKitItem* cam = k.Add("cam", ManagedItemCamera);
    k.Add("other");
    k.scene->SetCurrentCamera(&cam->Node());
    k.scene->QueueDeletion(cam);
    k.scene->FlushDeletionQueue();
    EXPECT_EQ(k.scene->GetCurrentCamera(), nullptr);
    EXPECT_EQ(KitNames(k.scene->GetCameras()), Names{});
    // The order of calls: the item's OnDelete, then its body is removed from the world, then its
    // script object is invalidated, and finally the body is deleted.
    Names want = {"cam.OnDelete", "physics.cam.RemoveItem", "script.invalidate cam", "physics.cam.delete"};
    EXPECT_EQ(k.log.Calls(), want);
    // Only "other" keeps a live body in the world.
    EXPECT_EQ(k.World()->liveItems, 1);
}

// OnDelete runs before the item is detached. The child's world x is the parent's 1 plus its own
// 10, which gives 11, and its parent link is still set. Once the flush ends, the parent has no
// children.
TEST(SceneRegistry, OnDeleteSeesTheItemStillStanding)
{
    nKitScene k;
    nKitItem* parent = k.Add("parent");
    nKitItem* child = k.Add("child");
    parent->Node().SetPosition(nVector(1.0f, 2.0f, 3.0f));
    child->Node().SetPosition(nVector(10.0f, 0.0f, 0.0f));
    child->Node().SetParent(&parent->Node());
    float seenX = 0.0f;
    bool hadParent = false;
    k.items.handler = [&](const std::string& event, nMItem* item) {
        if (event != "OnDelete" || item != child) return;
        seenX = item->GetItem()->GetWorldMatrix().m[3];
        hadParent = item->GetItem()->GetParent() != nullptr;
    };
    k.scene->QueueDeletion(child);
    k.scene->FlushDeletionQueue();
    EXPECT_FLOAT_EQ(seenX, 11.0f);
    EXPECT_TRUE(hadParent);
    EXPECT_EQ(parent->Node().GetChildren().GetCount(), 0);
}

// Handlers that re-enter the scene from OnDelete during a flush: everything they ask for is
// honoured and nothing points at a deleted item afterwards (the sanitizer build checks the
// memory side).
TEST(SceneRegistry, FlushSurvivesHandlersThatReenterTheScene)
{
    // a's handler tries a nested flush (absorbed), queues b (deleted by this same flush),
    // re-queues a (ignored) and deactivates a (dropped with a). b's handler leaves a pending
    // deactivation for c, switches d off and on, adds "fresh", and calls DeleteContent, which is
    // refused with one error line.
    nKitScene k;
    std::map<std::string, nKitItem*> items;
    for (const char* name : {"a", "b", "c", "d", "e"}) items[name] = k.Add(name);
    int created = 0;
    k.items.handler = [&](const std::string& event, nMItem* item) {
        if (event != "OnDelete") return;
        std::string name = item->GetName().GetCStr();
        if (name == "a") {
            k.scene->FlushDeletionQueue();       // nested: left to the running flush
            k.scene->QueueDeletion(items["b"]);  // deleted by this same flush
            k.scene->QueueDeletion(item);        // already going: no second deletion
            item->SetActive(false, false);       // a request for an item about to go
        } else if (name == "b") {
            items["c"]->SetActive(false, false);
            items["d"]->SetActive(false, false);
            items["d"]->SetActive(true, false);
            k.Add("fresh");  // a new item during the flush
            ++created;
            k.scene->DeleteContent(false);  // refused while the flush runs
        }
    };
    nLogCapture capture;
    k.scene->QueueDeletion(items["a"]);
    k.scene->FlushDeletionQueue();
    k.items.handler = nullptr;
    EXPECT_EQ(created, 1);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"c", "d", "e", "fresh"}));
    EXPECT_EQ(KitNames(k.scene->GetDeletionQueue()), Names{});
    EXPECT_EQ(KitNames(k.scene->GetPendingDeactivations()), (Names{"c"}));
    EXPECT_EQ(KitNames(k.scene->GetPendingActivations()), (Names{"d"}));  // off, then on again: a request stands
    EXPECT_EQ(k.log.Count("a.OnDelete"), 1u);
    EXPECT_EQ(k.log.Count("b.OnDelete"), 1u);
    EXPECT_EQ(capture.Lines(), (Names{"[!] Cannot delete the content of scene '' while it evaluates or deletes items.\n"}));
    // The evaluation applies the pending requests: c leaves the active list and d stays in it.
    k.scene->Evaluate(0);
    EXPECT_EQ(KitNames(k.scene->GetActiveItems()), (Names{"d", "e", "fresh"}));
}

// A flush asked for by a handler while the scene walks its lists is refused with one line; the
// item goes at the next evaluation.
TEST(SceneRegistry, FlushAskedWhileTheSceneEvaluatesSetsUpOrResetsIsRefusedAndLogged)
{
    struct Case
    {
        const char* event;
        // A captureless lambda, so it converts to this plain function pointer.
        void (*run)(nScene*);
    };
    // Each case starts a different walk over the scene's items. a's handler for that walk asks for
    // b to be deleted and flushed at once.
    const Case cases[] = {
        {"OnUpdate", [](nScene* s) { s->Evaluate(SceneEvaluateScript); }},
        {"OnSetup", [](nScene* s) { s->Setup(false, 1024); }},
        {"OnReset", [](nScene* s) { s->Reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        nKitScene k;
        k.scene->SetName("level");
        nKitItem* a = k.Add("a");
        nKitItem* b = k.Add("b");
        k.items.handler = [&](const std::string& event, nMItem* item) {
            // Reacts only to a and only to the event this case's walk raises.
            if (event != c.event || item != a) return;
            k.scene->QueueDeletion(b);
            k.scene->FlushDeletionQueue();
        };
        nLogCapture capture;
        // Only errors are captured, so the count of one line stays exact.
        capture.SetMask(LogLevelError);
        c.run(k.scene);
        k.items.handler = nullptr;
        EXPECT_EQ(capture.Lines(),
                  (Names{"[!] Cannot flush the deletion queue of scene 'level' while it evaluates, sets up or resets.\n"}));
        EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a", "b"}));
        // The refused deletion stays queued and happens at the next plain evaluation without
        // another error line.
        k.scene->Evaluate(0);
        EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a"}));
        EXPECT_EQ(capture.Lines().size(), 1u);
    }
}

TEST(SceneRegistry, DeleteContentSurvivesHandlersAndResetsTheScene)
{
    nKitScene k;
    std::map<std::string, nKitItem*> items;
    // The setup gives DeleteContent state to clear: a current camera, fog, a name, a script unit,
    // and c pending deactivation.
    for (const char* name : {"a", "b", "c"}) items[name] = k.Add(name, ManagedItemLight);
    k.scene->SetCurrentCamera(&items["a"]->Node());
    k.scene->SetFog(5.0f, 50.0f, nVector(1.0f, 0.0f, 0.0f, 1.0f));
    k.scene->SetBackgroundColour(nVector(0.5f, 0.5f, 0.5f, 1.0f));
    k.scene->SetName("level");
    k.scene->CreateScriptUnit();
    nPhysicWorld* world = k.scene->GetPhysicWorld();
    items["c"]->SetActive(false, false);
    int fresh = 0;
    // a's handler queues and deactivates b and tries a nested flush. On its first call only, it
    // also adds "fresh". The fresh counter keeps a repeated call from adding another item.
    // DeleteContent must still end with every list empty, "fresh" included.
    k.items.handler = [&](const std::string& event, nMItem* item) {
        if (event != "OnDelete") return;
        std::string name = item->GetName().GetCStr();
        if (name == "a") {
            k.scene->QueueDeletion(items["b"]);
            items["b"]->SetActive(false, false);
            k.scene->FlushDeletionQueue();
            if (fresh++ == 0) k.Add("fresh");
        }
    };
    EventRecorder recorder;
    k.scene->AddListener(&recorder);
    k.scene->DeleteContent(false);
    k.items.handler = nullptr;
    k.scene->RemoveListener(&recorder);

    EXPECT_EQ(k.scene->GetAllItems().GetCount(), 0);
    EXPECT_EQ(k.scene->GetActiveItems().GetCount(), 0);
    EXPECT_EQ(k.scene->GetLights().GetCount(), 0);
    EXPECT_EQ(k.scene->GetDeletionQueue().GetCount(), 0);
    EXPECT_EQ(k.scene->GetPendingActivations().GetCount(), 0);
    EXPECT_EQ(k.scene->GetPendingDeactivations().GetCount(), 0);
    EXPECT_EQ(k.log.Count("fresh.OnDelete"), 1u);
    // Codes 9 and 10 are the first and last events DeleteContent raises.
    EXPECT_EQ(recorder.events.front(), "9");
    EXPECT_EQ(recorder.events.back(), "10");
    // Among the calls logged with the "scene." prefix, the scene's own OnDelete comes first.
    EXPECT_EQ(k.log.With("scene.").front(), "scene.OnDelete");
    EXPECT_EQ(k.scene->GetCurrentCamera(), nullptr);
    // Fog is cleared back to zero, while the background colour keeps its 0.5 and the physics world
    // stays the same object.
    EXPECT_EQ(k.scene->GetFogNear(), 0.0f);
    EXPECT_EQ(k.scene->GetFogFar(), 0.0f);
    EXPECT_EQ(k.scene->GetFogColour().x, 0.0f);
    EXPECT_EQ(k.scene->GetBackgroundColour().x, 0.5f);
    EXPECT_EQ(k.scene->GetPhysicWorld(), world);
    EXPECT_TRUE(k.scene->GetName().IsEmpty());
    // With false, the scene's own script units are removed as well.
    EXPECT_EQ(k.scene->GetScriptUnits().GetCount(), 0);
    EXPECT_EQ(k.World()->liveItems, 0);
    // Uids start again at 0.
    EXPECT_EQ(k.Add("again")->GetUid(), 0);
}

TEST(SceneRegistry, DeleteContentCanKeepTheScenesOwnUnits)
{
    nKitScene k;
    nScriptUnit* unit = k.scene->CreateScriptUnit();
    ASSERT_NE(unit, nullptr);
    void* owner = nullptr;
    int32_t type = 0;
    // The unit reports the scene as its owner.
    unit->GetOwner(&owner, &type);
    EXPECT_EQ(owner, static_cast<void*>(k.scene));
    EXPECT_EQ(type, 9);
    // With true, the unit the scene created for itself is kept.
    k.scene->DeleteContent(true);
    EXPECT_EQ(k.scene->GetScriptUnits().GetCount(), 1);
}

TEST(SceneRegistry, CreatePhysicWorldKeepsOnlyAWorldThatStarted)
{
    nLogCapture capture;
    {
        // Without a world factory, creation fails with one error and leaves no world.
        nKitScene none(false);  // an engine without a world factory
        EXPECT_FALSE(none.scene->CreatePhysicWorld());
        EXPECT_EQ(none.scene->GetPhysicWorld(), nullptr);
        EXPECT_EQ(capture.Lines(), Names{"[!] Could not create physic world.\n"});
    }

    nKitScene k(true);
    capture.Clear();
    // These are static settings of the fake world, and the next creation reads them. With
    // initialisation set to fail, both the world made at first and the new one are deleted.
    nFakePhysicWorld::s_log = &k.log;
    nFakePhysicWorld::s_initResult = false;
    int32_t deletedBefore = nFakePhysicWorld::s_deleted;
    EXPECT_FALSE(k.scene->CreatePhysicWorld());
    EXPECT_EQ(k.scene->GetPhysicWorld(), nullptr);
    EXPECT_EQ(nFakePhysicWorld::s_deleted, deletedBefore + 2) << "the world made at first and the new one";
    // An item added while there is no world gets no body, and a full evaluation runs with nothing
    // to step.
    nKitItem* bodiless = k.Add("bodiless");
    EXPECT_EQ(bodiless->GetPhysicItem(), nullptr);
    k.scene->Evaluate(SceneEvaluateAll);  // nothing to step

    // A successful creation leaves a world with its callback set, and the scene's items are gone.
    nFakePhysicWorld::s_initResult = true;
    EXPECT_TRUE(k.scene->CreatePhysicWorld());
    ASSERT_NE(k.scene->GetPhysicWorld(), nullptr);
    EXPECT_NE(k.scene->GetPhysicWorld()->GetCallback(), nullptr);
    EXPECT_EQ(k.scene->GetAllItems().GetCount(), 0);  // the content went with the old setting

    // Only the failed initialisation is logged after the capture was cleared.
    EXPECT_EQ(capture.Lines(), Names{"[!] Could not initialise physic world.\n"});
}

TEST(SceneRegistry, DestructorPublishesItselfThenLeavesNothingPointingAtIt)
{
    nOrvex engine;
    nCallLog log;
    nRecordingScriptVM vm(&engine, &log);
    nRecordingRenderer renderer(&engine, &log);
    // Both scenes share one engine and one script machine. The names given to the machine make its
    // log readable.
    nScene* first = new nScene(&engine, &vm);
    nScene* second = new nScene(&engine, &vm);
    vm.NameNative(first, "first");
    vm.NameNative(second, "second");
    vm.NameNative(&first->GetUI(), "first-ui");

    first->RegisterAsPropertyCallback(&renderer);
    // The renderer keeps only the last registration, so it now serves the second scene.
    second->RegisterAsPropertyCallback(&renderer);  // the renderer now serves the second scene
    delete first;
    EXPECT_EQ(renderer.GetPropertyRequestContext(), second);
    EXPECT_NE(renderer.GetPropertyRequestCallback(), nullptr);
    // Deleting the first scene sets the script globals, then invalidates the scene and its UI
    // object.
    Names want = {"script.set g_scene=native(9,first)", "script.set g_clock_fq=10000", "script.invalidate first",
                  "script.invalidate first-ui"};
    EXPECT_EQ(log.Calls(), want);
    // The first scene is invalidated exactly once.
    EXPECT_EQ(vm.InvalidationCount(first), 1);

    delete second;
    // Deleting the scene the renderer serves clears both the callback and the context.
    EXPECT_EQ(renderer.GetPropertyRequestCallback(), nullptr);
    EXPECT_EQ(renderer.GetPropertyRequestContext(), nullptr);
}

TEST(SceneRegistry, ScriptGlobalsNeedAnOpenMachine)
{
    nKitScene k;
    // With the machine closed, SetScriptGlobals makes no script calls at all.
    k.vm.Close();
    k.scene->SetScriptGlobals(nullptr);
    EXPECT_EQ(k.log.Calls(), Names{});
    k.vm.Open();
    k.scene->SetScriptGlobals(nullptr);
    // With the machine open, it sets the scene global and the clock frequency.
    EXPECT_EQ(k.log.Calls(), (Names{"script.set g_scene=native(9,scene)", "script.set g_clock_fq=10000"}));
}

TEST(SceneRegistry, AmbientRequestsAreAnsweredAndUnknownKindsReported)
{
    nKitScene k;
    k.scene->RegisterAsPropertyCallback(&k.renderer);
    k.scene->SetAmbientColour(nVector(0.5f, 0.25f, 1.0f, 1.0f));
    k.scene->SetAmbientIntensity(2.0f);
    nPropertyRequest request;
    // The answer is the ambient colour times the intensity: (0.5, 0.25, 1.0) times 2 gives (1.0,
    // 0.5, 2.0).
    EXPECT_TRUE(k.renderer.RequestProperty(PropertyRequestAmbient, &request));
    EXPECT_TRUE(request.answered);
    EXPECT_EQ(request.ambient[0], 1.0f);
    EXPECT_EQ(request.ambient[1], 0.5f);
    EXPECT_EQ(request.ambient[2], 2.0f);
    nLogCapture capture;
    // An unknown kind returns false, leaves the request unanswered and logs one line.
    EXPECT_FALSE(k.renderer.RequestProperty(7, &request));
    EXPECT_FALSE(request.answered);
    EXPECT_EQ(capture.Lines(), (Names{"** Scene could not process one of the property request (7).\n"}));
}

TEST(SceneRegistry, LightsSortByDescendingPriorityKeepingTiesInOrder)
{
    nKitScene k;
    nKitItem* a = k.Add("a", ManagedItemLight);
    nKitItem* b = k.Add("b", ManagedItemLight);
    nKitItem* c = k.Add("c", ManagedItemLight);
    k.Add("d", ManagedItemLight);
    c->SetPriority(0.9f);
    // Raising c to 0.9 moves it to the front. a, b and d keep their creation order among
    // themselves.
    EXPECT_EQ(KitNames(k.scene->GetLights()), (Names{"c", "a", "b", "d"}));
    a->SetPriority(0.1f);
    // At 0.1, a drops behind b and d, so their shared priority lies above 0.1.
    EXPECT_EQ(KitNames(k.scene->GetLights()), (Names{"c", "b", "d", "a"}));
    // The sorted list still lets items leave it directly.
    k.scene->QueueDeletion(b);
    k.scene->FlushDeletionQueue();
    EXPECT_EQ(KitNames(k.scene->GetLights()), (Names{"c", "d", "a"}));
}

}
