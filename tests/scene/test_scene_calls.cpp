// Calls a scene's own handlers ask for while the scene walks or empties its lists: reset,
// set-up, deletion flush, content deletion and the end wait for the evaluation, set-up, reset,
// deletion or drawing that runs, then are carried out once each, in the order asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/nItem.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"

namespace {

typedef std::vector<std::string> Names;

float X(nKitItem* item)
{
    return item->Node().GetWorldMatrix().GetColumn(3, true).x;
}

// A level of two items, set up, with a's start recorded at x = 1 and a since moved to x = 7.
struct Level
{
    Level()
    {
        a = k.Add("a");
        b = k.Add("b");
        k.scene->SetName("level");
        k.scene->Setup(false, 1024);
        a->Node().SetPosition(nVector(1.0f, 0.0f, 0.0f));
        k.scene->RecordLocation();
        a->Node().SetPosition(nVector(7.0f, 0.0f, 0.0f));
        k.log.Clear();
    }
    nKitScene k;
    nKitItem* a;
    nKitItem* b;
};

TEST(SceneCalls, CallsAskedFromOnUpdateAreCarriedOutAfterTheEvaluationOnceInTheOrderAsked)
{
    Level level;
    nKitScene& k = level.k;
    k.scene->SetDeletionQueueHeld(true);
    k.scene->QueueDeletion(level.b);
    Names inside;
    int32_t waiting = 0;
    k.sceneEvents.handler = [&](const std::string& event, nScene* scene) {
        if (event != "OnUpdate") return;
        scene->AskCall(SceneCallFlushDeletions);
        scene->AskCall(SceneCallReset);
        scene->AskCall(SceneCallFlushDeletions);
        scene->AskCall(SceneCallEnd);  // after the reset, which clears the end flag
        inside = KitNames(scene->GetAllItems());
        waiting = scene->GetAskedCallCount();
    };
    nLogCapture capture;
    k.scene->Evaluate(SceneEvaluateAll);

    // Nothing changed under the walking evaluation; everything after it.
    EXPECT_EQ(inside, (Names{"a", "b"}));
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(k.scene->GetAskedCallCount(), 0);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a"}));
    EXPECT_EQ(X(level.a), 1.0f) << "the level is back at its start";
    EXPECT_TRUE(k.scene->GetFlags() & SceneFlagQuit);
    EXPECT_EQ(k.log.Containing("On"), (Names{"scene.OnUpdate", "a.OnUpdate", "b.OnUpdate", "b.OnDelete", "a.OnReset", "scene.OnReset"}));
    EXPECT_EQ(capture.Lines(), (Names{"[H] Scene reset\n"})) << "no refusal, one reset";
}

TEST(SceneCalls, CallsAskedWhileDrawingWaitUntilTheQueueIsDrawnAndTheUIPassEnds)
{
    Level level;
    nKitScene& k = level.k;
    k.sceneEvents.handler = [&](const std::string& event, nScene* scene) {
        if (event == "OnRenderDone") scene->AskCall(SceneCallDeleteContent);
        if (event == "OnRenderUI") scene->AskCall(SceneCallReset);
    };
    k.scene->RenderToQueue(SceneRenderFlagClearViewport);
    // The renderer still draws what was queued: the items live until the drawing is over.
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"a", "b"}));
    EXPECT_EQ(k.scene->GetAskedCallCount(), 1);
    k.scene->RenderUI(SceneRenderFlagNone);
    EXPECT_TRUE(KitNames(k.scene->GetAllItems()).empty());
    EXPECT_EQ(k.log.Containing("On"), (Names{"scene.OnRenderDone", "scene.OnRenderUI", "scene.OnDelete", "a.OnDelete",
                                             "b.OnDelete", "scene.OnReset"}));

    // Drawn without its UI pass, the call waits for the next evaluation, and runs first in it.
    k.Add("c");
    k.scene->RenderToQueue(SceneRenderFlagClearViewport);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"c"}));
    k.sceneEvents.handler = nullptr;
    k.log.Clear();
    k.scene->Evaluate(0);
    EXPECT_TRUE(KitNames(k.scene->GetAllItems()).empty());
    EXPECT_EQ(k.log.Containing("On"), (Names{"scene.OnDelete", "c.OnDelete"}));
}

TEST(SceneCalls, SetUpAndResetHandlersAskingForThemselvesAreCarriedOutOncePerEndNeverInALoop)
{
    Level level;
    nKitScene& k = level.k;
    k.sceneEvents.handler = [&](const std::string& event, nScene* scene) {
        if (event == "OnReset") scene->AskCall(SceneCallReset);
        if (event == "OnSetup") scene->AskCall(SceneCallEnd);
    };
    nLogCapture capture;
    k.scene->Reset();
    // The reset, the one it asked for, and a third asked by that one, waiting.
    EXPECT_EQ(capture.Lines(), (Names{"[H] Scene reset\n", "[H] Scene reset\n"}));
    EXPECT_EQ(k.scene->GetAskedCallCount(), 1);

    // An end asked while setting up is carried out when the set-up is over.
    k.sceneEvents.handler = [&](const std::string& event, nScene* scene) {
        if (event == "OnSetup") scene->AskCall(SceneCallEnd);
    };
    k.scene->SetFlags(0);
    k.scene->Setup(false, 1024);
    EXPECT_TRUE(k.scene->GetFlags() & SceneFlagQuit);
}

TEST(SceneCalls, AFreeSceneCarriesCallsOutAtOnceAndADeletedOneDropsThem)
{
    Level level;
    nKitScene& k = level.k;
    nLogCapture capture;
    k.scene->AskCall(SceneCallReset);
    EXPECT_EQ(capture.Lines(), (Names{"[H] Scene reset\n"}));
    EXPECT_EQ(X(level.a), 1.0f);
    k.scene->AskCall((nSceneCall)SceneCallCount);  // no such call
    EXPECT_EQ(k.scene->GetAskedCallCount(), 0);

    // Handlers of a scene being deleted may still ask: nothing runs on it any more.
    capture.Clear();
    k.sceneEvents.handler = [&](const std::string& event, nScene* scene) {
        if (event == "OnDelete") {
            scene->AskCall(SceneCallReset);
            scene->AskCall(SceneCallSetup);
        }
    };
    delete k.scene;
    k.scene = 0;
    EXPECT_TRUE(capture.Lines().empty());
}

}
