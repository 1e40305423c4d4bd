// Scene render passes on the recording renderer, and the scene's answers to light queries.

#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

#include "core/nFrustum.h"
#include "hub/nOrvex.h"
#include "render/nPropertyRequest.h"
#include "render/nRenderer.h"
#include "scene/nCamera.h"
#include "scene/nEmitter.h"
#include "scene/nLight.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nTerrain.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"

namespace {

typedef std::vector<std::string> Names;

// Keeps only camera binds, clears and scene script callbacks from the call log. Every other
// renderer call is dropped, so the expected lists in the cases stay short and ignore unrelated
// draw state.
Names Passes(nKitScene& k)
{
    Names out;
    for (const std::string& call : k.log.Calls())
        if (call == "render.ApplyCamera" || call.rfind("render.Clear", 0) == 0 || call.rfind("scene.", 0) == 0)
            out.push_back(call);
    return out;
}

// One row of the pass table. hidden sets SceneFlagRenderless, flags goes to all three passes,
// calls is the filtered log from Passes, and queued is the expected render-queue length.
struct PassCase
{
    const char* name;
    bool hidden;
    uint32_t flags;
    Names calls;
    int32_t queued;
};

TEST(SceneRender, PassesFollowHiddenFlagsAndScriptSwitch)
{
    // Hidden rows expect no clear, no camera bind and nothing queued, but the script callbacks
    // still run unless SceneRenderFlagDisableScript is set. The clear is logged with alpha 1 even
    // though the background is set with alpha 0.1.
    const PassCase cases[] = {
        {"shown", false, SceneRenderFlagClearViewport, {"render.Clear(0.25,0.5,0.75,1,0)", "render.ApplyCamera", "scene.OnRenderDone", "scene.OnRenderUI"}, 1},
        {"no clear", false, SceneRenderFlagNone, {"render.ApplyCamera", "scene.OnRenderDone", "scene.OnRenderUI"}, 1},
        {"no scripts", false, SceneRenderFlagClearViewport | SceneRenderFlagDisableScript, {"render.Clear(0.25,0.5,0.75,1,0)", "render.ApplyCamera"}, 1},
        {"hidden", true, SceneRenderFlagClearViewport, {"scene.OnRenderDone", "scene.OnRenderUI"}, 0},
        {"hidden, no scripts", true, SceneRenderFlagDisableScript, {}, 0},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        nKitScene k;
        nMItem* camera = k.scene->CreateCamera("eye");
        k.scene->SetCurrentCamera(camera->GetItem());
        k.scene->CreateObject("shown", nullptr);
        nMItem* off = k.scene->CreateObject("off", nullptr);
        // The inactive object must stay out of the queue, which is why every row expects a queued
        // count of 1 and not 2.
        off->SetActive(false, false);
        k.scene->Evaluate(0);
        k.scene->SetBackgroundColour(nVector(0.25f, 0.5f, 0.75f, 0.1f));
        k.scene->SetTargetExposure(0.6f);
        k.scene->SetFlags(c.hidden ? SceneFlagRenderless : 0);
        // Empties the log after setup, so only calls made by the three passes are compared.
        k.log.Clear();
        k.scene->RenderSetup(c.flags);
        k.scene->RenderToQueue(c.flags);
        k.scene->RenderUI(c.flags);
        EXPECT_EQ(Passes(k), c.calls);
        EXPECT_EQ((int32_t)k.renderer.GetQueuedCount(), c.queued);
        EXPECT_EQ(k.renderer.GetCamera(), c.hidden ? nullptr : camera->GetItem());
        // In hidden rows the exposure is compared with itself, so only the shown rows really check
        // that 0.6 reached the renderer.
        EXPECT_EQ(k.renderer.GetTargetExposure(), c.hidden ? k.renderer.GetTargetExposure() : 0.6f);
        k.renderer.ResetRenderQueue();
    }
}

TEST(SceneRender, FogIsOnOnlyWithAPositiveFarAndTheCameraStaysWithoutOne)
{
    nKitScene k;
    nMItem* camera = k.scene->CreateCamera("eye");
    k.renderer.SetCamera(camera->GetItem());
    // A near of 5 with a far of 0 must leave fog disabled.
    k.scene->SetFog(5.0f, 0.0f, nVector(1.0f, 0.0f, 0.0f, 1.0f));
    k.scene->RenderSetup(SceneRenderFlagNone);
    EXPECT_FALSE(k.renderer.IsFogEnabled());
    EXPECT_EQ(k.renderer.GetCamera(), camera->GetItem());  // no current camera: the bound one stays
    k.scene->SetFog(5.0f, 80.0f, nVector(0.0f, 1.0f, 0.0f, 1.0f));
    k.scene->RenderSetup(SceneRenderFlagNone);
    EXPECT_TRUE(k.renderer.IsFogEnabled());
    EXPECT_EQ(k.renderer.GetFogNear(), 5.0f);
    EXPECT_EQ(k.renderer.GetFogFar(), 80.0f);
    // The y component is 1 only in the second colour, so this shows that the later SetFog replaced
    // the first colour.
    EXPECT_EQ(k.renderer.GetFogColour().y, 1.0f);
}

TEST(SceneRender, EditModeLeavesOutItemsFlaggedForNoToolDrawing)
{
    // With NoTool both objects are queued. With ToolEdit the one flagged MItemFlagNoToolDraw is
    // left out, giving 1.
    for (int32_t mode : {NoTool, ToolEdit}) {
        nKitScene k;
        k.engine.SetToolMode(mode);
        k.scene->CreateObject("a", nullptr)->SetFlags(MItemFlagNoToolDraw);
        k.scene->CreateObject("b", nullptr);
        k.scene->RenderToQueue(SceneRenderFlagDisableScript);
        EXPECT_EQ((int32_t)k.renderer.GetQueuedCount(), mode == ToolEdit ? 1 : 2);
        k.renderer.ResetRenderQueue();
    }
}

// Objects, emitters and terrains are queued as the drawables they are; cameras, lights,
// triggers and inactive items are not.
TEST(SceneRender, QueuesEveryDrawableKindAsItself)
{
    nKitScene k;
    k.scene->CreateCamera("eye");
    nMItem* object = k.scene->CreateObject("object", nullptr);
    k.scene->CreateLight("sun", 0, 1.0f);
    nMItem* emitter = k.scene->CreateEmitter("sparks");
    k.scene->CreateTrigger("zone");
    nMItem* terrain = k.scene->CreateTerrain("ground");
    k.scene->CreateObject("off", nullptr)->SetActive(false, false);
    k.scene->Evaluate(0);
    k.scene->RenderToQueue(SceneRenderFlagDisableScript);
    std::vector<nRenderable*> queued;
    for (uint32_t i = 0; i < k.renderer.GetQueuedCount(); ++i) queued.push_back(k.renderer.GetQueued(i));
    // The expected entries are the drawables held inside the managed items, not the items
    // themselves.
    std::vector<nRenderable*> expected = {
        &static_cast<nMObject*>(object)->GetObject(),
        &static_cast<nMEmitter*>(emitter)->GetEmitter(),
        &static_cast<nMTerrain*>(terrain)->GetTerrain(),
    };
    // Sorting both pointer lists makes the check ignore queue order, so only membership is
    // compared.
    std::sort(queued.begin(), queued.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queued, expected);
    k.renderer.ResetRenderQueue();
}

// A scene with lights along +x at the given distances, priorities and ranges.
struct LightScene
{
    // Registers the scene with the renderer, so renderer.RequestProperty reaches the scene's
    // request handler. Some tests skip this path and call ProcessPropertyRequest directly.
    LightScene() { k.scene->RegisterAsPropertyCallback(&k.renderer); }
    // Creates a point light at (x, 0, 0). A range of 0 places no limit on reach, as the
    // "unlimited" lights below show.
    nMItem* Add(const char* name, float x, float priority, float range)
    {
        nMLight* light = static_cast<nMLight*>(k.scene->CreateLight(name, LightTypePoint, priority));
        light->GetLight().SetPosition(nVector(x, 0.0f, 0.0f));
        light->GetLight().SetRange(range);
        return light;
    }
    nKitScene k;
};

// Collects the managed-item names of the first count answered lights, in answer order.
Names Answer(const nPropertyRequest& request)
{
    Names out;
    for (uint32_t i = 0; i < request.count; ++i) out.push_back(request.items[i]->GetManagedItem()->GetName().GetCStr());
    return out;
}

TEST(SceneLightQueries, KindOneReturnsAllInOrderWhenTheyFitElseTheNearestByWeightedDistance)
{
    LightScene s;
    s.Add("far", 9.0f, 0.5f, 0.0f);
    s.Add("near", 1.0f, 0.5f, 0.0f);
    s.Add("mid", 4.0f, 0.5f, 0.0f);
    s.k.scene->SetAmbientColour(nVector(0.5f, 0.25f, 1.0f, 1.0f));
    s.k.scene->SetAmbientIntensity(0.5f);
    nPropertyRequest request;
    request.capacity = 8;
    ASSERT_TRUE(s.k.renderer.RequestProperty(PropertyRequestLightsAtPoint, &request));
    EXPECT_TRUE(request.answered);
    EXPECT_EQ(Answer(request), (Names{"far", "near", "mid"}));  // list order, no sorting
    // The ambient is colour times intensity: 0.25 * 0.5 = 0.125 for the second channel, and 1 *
    // 0.5 = 0.5 for the fourth.
    EXPECT_EQ(request.ambient[1], 0.125f);
    EXPECT_EQ(request.ambient[3], 0.5f);

    // A fresh request with capacity 2 sees four active lights, so they no longer fit and the
    // nearest by weighted distance are chosen instead.
    request = nPropertyRequest();
    request.capacity = 2;
    // The inactive light at 0.5 would be the nearest, so its absence from the answer shows that
    // inactive lights are skipped.
    nMItem* off = s.Add("off", 0.5f, 0.5f, 0.0f);
    off->SetActive(false, false);
    s.Add("first", 50.0f, 1.0f, 0.0f);  // priority 1: key 0 whatever the distance
    s.k.scene->Evaluate(0);
    ASSERT_TRUE(s.k.renderer.RequestProperty(PropertyRequestLightsAtPoint, &request));
    EXPECT_EQ(Answer(request), (Names{"first", "near"}));
}

TEST(SceneLightQueries, KindOneSortsNoMoreThanItsBufferAndSaysSo)
{
    LightScene s;
    // Light li sits at x = 260 - i, so l0 is at 260 and l259 is at 1. Only the first 256 lights
    // (l0 to l255) are sorted, so the answer starts with l255 at x = 5, even though l256 to l259
    // are nearer.
    for (int i = 0; i < 260; ++i) s.Add(("l" + std::to_string(i)).c_str(), 260.0f - (float)i, 0.5f, 0.0f);
    nPropertyRequest request;
    request.capacity = 4;
    nLogCapture capture;
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestLightsAtPoint, &request));
    EXPECT_EQ(capture.Lines(), (Names{"[*] the light proximity query cannot sort more than 256 lights! CORRECT THE HACK!\n"}));
    EXPECT_EQ(Answer(request), (Names{"l255", "l254", "l253", "l252"}));
}

// Twenty lights are returned in batches of eight: 8, 8, then 4, and the cursor is cleared after
// the last batch.
TEST(SceneLightQueries, KindTwoWalksTheLightsInBatchesOfEightWithItsCursor)
{
    LightScene s;
    for (int i = 0; i < 20; ++i) s.Add(("l" + std::to_string(i)).c_str(), (float)i, 0.5f, 0.0f);
    nPropertyRequest request;
    std::vector<uint32_t> batches;
    do {
        ASSERT_TRUE(s.k.renderer.RequestProperty(PropertyRequestVisibleLights, &request));
        batches.push_back(request.count);
    } while (request.cursor && batches.size() < 5);
    EXPECT_EQ(batches, (std::vector<uint32_t>{8, 8, 4}));
    EXPECT_EQ(request.cursor, nullptr);
}

TEST(SceneLightQueries, KindTwoRangeLimitsReachAndADeletedCursorEndsTheWalk)
{
    LightScene s;
    // A light reaches as far as its range and its clip distance (300 by default) together.
    s.Add("unlimited", 1000.0f, 0.5f, 0.0f);
    // At x = 1000 this light lies beyond its range of 5 plus the clip distance of 300, so it is
    // left out. "reaching", at 300, is within that reach.
    s.Add("short", 1000.0f, 0.5f, 5.0f);
    s.Add("reaching", 300.0f, 0.5f, 5.0f);
    nPropertyRequest request;
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestVisibleLights, &request));
    EXPECT_EQ(Answer(request), (Names{"unlimited", "reaching"}));

    // A cursor whose light has gone since the last batch: no lights and no cursor.
    for (int i = 0; i < 10; ++i) s.Add(("l" + std::to_string(i)).c_str(), 0.0f, 0.5f, 0.0f);
    request = nPropertyRequest();
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestVisibleLights, &request));
    ASSERT_NE(request.cursor, nullptr);
    // Deletes the light the cursor points at. The same request, with its stale cursor, is then
    // sent again.
    s.k.scene->QueueDeletion(request.cursor);
    s.k.scene->FlushDeletionQueue();
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestVisibleLights, &request));
    EXPECT_TRUE(request.answered);
    EXPECT_EQ(request.count, 0u);
    EXPECT_EQ(request.cursor, nullptr);
}

TEST(SceneLightQueries, KindThreeGivesTheAmbientAndUnknownKindsAreRefused)
{
    LightScene s;
    s.k.scene->SetAmbientColour(nVector(1.0f, 0.5f, 0.25f, 1.0f));
    s.k.scene->SetAmbientIntensity(2.0f);
    nPropertyRequest request;
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestAmbient, &request));
    // Scaled by intensity 2: the first channel is 1 * 2 = 2 and the third is 0.25 * 2 = 0.5.
    EXPECT_EQ(request.ambient[0], 2.0f);
    EXPECT_EQ(request.ambient[2], 0.5f);
    nPropertyRequest other;
    nLogCapture capture;
    // An unknown kind returns false, leaves answered unset and logs the kind number.
    EXPECT_FALSE(s.k.scene->ProcessPropertyRequest(7, &other));
    EXPECT_FALSE(other.answered);
    EXPECT_EQ(capture.Lines(), (Names{"** Scene could not process one of the property request (7).\n"}));
}

TEST(SceneLightQueries, EqualPrioritiesKeepTheirOrderAfterSorting)
{
    LightScene s;
    s.Add("a", 0.0f, 0.5f, 0.0f);
    s.Add("b", 0.0f, 0.9f, 0.0f);
    s.Add("c", 0.0f, 0.5f, 0.0f);
    s.Add("d", 0.0f, 0.9f, 0.0f);
    // Sorts by descending priority and keeps insertion order among equal priorities: b and d (0.9)
    // come first, then a and c (0.5).
    s.k.scene->SortLightsByPriority();
    Names order;
    for (auto* n = s.k.scene->GetLights().GetHead(); n; n = n->next) order.push_back(n->value->GetName().GetCStr());
    EXPECT_EQ(order, (Names{"b", "d", "a", "c"}));
}

TEST(SceneLightQueries, KindTwoTestsPointLightsAsSpheresAgainstTheViewFrustum)
{
    LightScene s;
    nMItem* camera = s.k.scene->CreateCamera("eye");  // at the origin, looking along +z
    nFrustum view;
    static_cast<nMCamera*>(camera)->GetCamera().ComputeFrustum(&view, 0.1f, 1000.0f);
    // Add places the light on the x axis. The item's position is then moved to z = 50, in front of
    // the camera.
    s.Add("ahead", 0.0f, 0.5f, 10.0f)->GetItem()->SetPosition(nVector(0.0f, 0.0f, 50.0f));
    // A sphere of radius 10 centred at z = -50 lies wholly behind the camera, so it fails the
    // frustum test.
    s.Add("behind", 0.0f, 0.5f, 10.0f)->GetItem()->SetPosition(nVector(0.0f, 0.0f, -50.0f));
    // With range 0 this light has no sphere to test, so it passes the frustum test even from
    // behind the camera.
    s.Add("unlimited behind", 0.0f, 0.5f, 0.0f)->GetItem()->SetPosition(nVector(0.0f, 0.0f, -50.0f));
    nPropertyRequest request;
    request.frustum = &view;
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestVisibleLights, &request));
    EXPECT_EQ(Answer(request), (Names{"ahead", "unlimited behind"}));
    request = nPropertyRequest();  // without a view every light in reach passes
    ASSERT_TRUE(s.k.scene->ProcessPropertyRequest(PropertyRequestVisibleLights, &request));
    EXPECT_EQ(Answer(request), (Names{"ahead", "behind", "unlimited behind"}));
}

}
