/*
 * Tests the scene's four item factories. Each creation raises listener events that carry the new
 * item and returns a managed item of the requested kind, name and next uid. That item is bound
 * both ways to its scene node and appended to its kind list and to the active items. Deleting all
 * four in one flush empties every list.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/nCamera.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "tests/scene/kit/nKitScene.h"

namespace {

typedef std::vector<std::string> Names;

// Records each scene event as its code in text. Only the item-created event gets ":" and the new
// item's name, read from data as a pointer to the nMItem pointer.
class FactoryEventRecorder : public nSceneListener
{
public:
    void OnSceneEvent(int32_t code, void* data) override
    {
        std::string text = std::to_string(code);
        if (code == SceneEventItemCreated) text += ":" + std::string((*static_cast<nMItem**>(data))->GetName().GetCStr());
        events.push_back(text);
    }
    Names events;
};

TEST(ItemFactories, EveryKindIsBuiltListedAndNumberedInCreationOrder)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        std::function<nMItem*(nScene*)> create;
        // Returns the scene's list for this kind, so the test can check that the new item landed
        // at its tail.
        std::function<const nList<nMItem*>&(nScene*)> list;
    } cases[] = {
        {"camera", ManagedItemCamera, [](nScene* s) { return s->CreateCamera("camera"); },
         [](nScene* s) -> const nList<nMItem*>& { return s->GetCameras(); }},
        {"object", ManagedItemObject, [](nScene* s) { return s->CreateObject("object", nullptr); },
         [](nScene* s) -> const nList<nMItem*>& { return s->GetObjects(); }},
        {"light", ManagedItemLight, [](nScene* s) { return s->CreateLight("light", LightTypeSpot, 0.5f); },
         [](nScene* s) -> const nList<nMItem*>& { return s->GetLights(); }},
        {"trigger", ManagedItemTrigger, [](nScene* s) { return s->CreateTrigger("trigger"); },
         [](nScene* s) -> const nList<nMItem*>& { return s->GetTriggers(); }},
    };
    nKitScene k;
    FactoryEventRecorder recorder;
    k.scene->AddListener(&recorder);
    // Uids start at 0 in a fresh scene and rise by one per creation in table order: camera 0,
    // object 1, light 2, trigger 3.
    int32_t uid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.events.clear();
        nMItem* item = c.create(k.scene);
        ASSERT_NE(item, nullptr);
        // Two events per creation: one with code 1, then the created event, e.g. "2:camera".
        EXPECT_EQ(recorder.events, (Names{"1", std::string("2:") + c.name}));
        EXPECT_EQ(item->GetKind(), c.kind);
        EXPECT_EQ(item->GetName(), c.name);
        EXPECT_EQ(item->GetUid(), uid++);
        ASSERT_NE(item->GetItem(), nullptr);
        // The node points back at the managed item that owns it.
        EXPECT_EQ(item->GetItem()->GetManagedItem(), item);
        EXPECT_EQ(c.list(k.scene).GetTail()->value, item);
        EXPECT_TRUE(k.scene->GetActiveItems().Contains(item));
    }
    k.scene->RemoveListener(&recorder);
}

TEST(ItemFactories, EveryKindLeavesItsListsWhenDeleted)
{
    nKitScene k;
    nMItem* items[] = {k.scene->CreateCamera("c"), k.scene->CreateObject("o", nullptr),
                       k.scene->CreateLight("l", LightTypePoint, 1.0f), k.scene->CreateTrigger("t")};
    for (nMItem* item : items) k.scene->QueueDeletion(item);
    k.scene->FlushDeletionQueue();
    EXPECT_EQ(k.scene->GetAllItems().GetCount(), 0);
    // Checks every kind code from camera to trigger inclusive.
    for (int32_t kind = ManagedItemCamera; kind <= ManagedItemTrigger; ++kind)
        EXPECT_EQ(k.scene->GetKindList(kind).GetCount(), 0) << kind;
}

}
