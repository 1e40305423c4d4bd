/*
 * Tests for scene objects: skinning (bone binding, bone matrices, per-bone boxes and blended
 * vertex positions), geometry swaps, what the renderer queues and draws, and NML round trips.
 * MakeSkinned and MakeStrip build skinned geometries in memory, and MakeCube builds named cubes.
 * DrawFixture pairs a camera with three such cubes, and its Draw reports the geometry names in the
 * renderer's primitive list. Each test owns its nKitScene and follows the same order: create the
 * object, bind bones or queue it, evaluate the scene, then read the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nGeometry.h"
#include "resources/nResourceCache.h"
#include "scene/nCamera.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

namespace {

typedef std::vector<std::string> Names;

// One vertex for MakeSkinned: a position plus four weight and bone pairs, where each bone index is
// narrowed to uint16_t when copied.
struct Influence
{
    nVector position;
    float weight[4];
    int bone[4];
};

// A geometry of the given vertices with a skin of boneCount bones (identity bind matrices).
nGeometry* MakeSkinned(nOrvex* engine, const std::vector<Influence>& vertices, int32_t boneCount)
{
    nGeometry* g = new nGeometry(engine);
    g->AllocateVertices((uint32_t)vertices.size());
    // One skin weight per vertex, filled in the loop below before the skin is sized for the bones.
    g->skinWeights = new nSkinWeight[vertices.size()];
    for (size_t i = 0; i < vertices.size(); ++i) {
        g->vertices[i] = vertices[i].position;
        for (int k = 0; k < 4; ++k) {
            g->skinWeights[i].weight[k] = vertices[i].weight[k];
            g->skinWeights[i].bone[k] = (uint16_t)vertices[i].bone[k];
        }
    }
    g->AllocateSkin(boneCount);
    return g;
}

// A strip of two rows of three vertices along x: bone 0 holds x = 0, bone 1 (bound at x = 1)
// holds x = 2, and the middle column is shared half and half.
nGeometry* MakeStrip(nOrvex* engine)
{
    std::vector<Influence> v;
    for (float y : {0.0f, 1.0f}) {
        v.push_back({nVector(0.0f, y, 0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}});
        v.push_back({nVector(1.0f, y, 0.0f), {0.5f, 0.5f, 0.0f, 0.0f}, {0, 1, 0, 0}});
        v.push_back({nVector(2.0f, y, 0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}});
    }
    nGeometry* g = MakeSkinned(engine, v, 2);
    // Bone 1's bind matrix moves x by -1, so a vertex at x = 2 sits one unit from the joint;
    // GetBindMatrix(1).m[3] reads back this -1.
    g->bindMatrices[1] = nMatrix4::Translation(nVector(-1.0f, 0.0f, 0.0f));
    return g;
}

// Worked case for vertex 5 at (2, 1, 0): the bind matrix gives (1, 1, 0), the elbow's quarter turn
// gives (-1, 1, 0), its position adds 6 for (5, 1, 0), and the object's x = 5 is removed, leaving
// (0, 1, 0). The results are therefore in the object's own space.
TEST(ObjectSkinning, TwoBoneStripBendsToHandComputedVertices)
{
    nKitScene k;
    nSharedPtr<nGeometry> strip(MakeStrip(&k.engine));
    nMObject* item = static_cast<nMObject*>(k.scene->CreateObject("strip", strip.Get()));
    ASSERT_NE(item, nullptr);
    nObject& object = item->GetObject();
    ASSERT_EQ(object.GetBoneCount(), 2);
    object.SetPosition(nVector(5.0f, 0.0f, 0.0f));
    nKitItem* root = k.Add("root");
    nKitItem* elbow = k.Add("elbow");
    root->Node().SetPosition(nVector(5.0f, 0.0f, 0.0f));
    elbow->Node().SetPosition(nVector(6.0f, 0.0f, 0.0f));
    elbow->Node().SetRotation(nVector(0.0f, 0.0f, 1.5707964f));
    ASSERT_TRUE(object.SetBone(0, &root->Node()));
    ASSERT_TRUE(object.SetBone(1, &elbow->Node()));
    // Binding a node as a bone marks it with ItemFlagBone.
    EXPECT_TRUE(elbow->Node().GetFlags() & ItemFlagBone);

    // Bone matrices are refreshed by the scene evaluation, so this must come before SkinVertices.
    k.scene->Evaluate(SceneEvaluateAll);
    std::vector<nVector> out(6);
    // The output array needs one entry per geometry vertex, six here.
    ASSERT_TRUE(object.SkinVertices(out.data()));
    // Bone 1 turns the far column a quarter turn about (1, 0, 0); the shared column averages.
    const nVector expected[6] = {nVector(0, 0, 0), nVector(1, 0, 0), nVector(1, 1, 0),
                                 nVector(0, 1, 0), nVector(0.5f, 0.5f, 0), nVector(0, 1, 0)};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-5f);
        EXPECT_NEAR(out[i].z, expected[i].z, 1e-5f);
    }
    // An unbound bone contributes the identity.
    object.SetBone(1, nullptr);
    // After the bone is unbound, another evaluation is needed before its matrix reads as the
    // identity.
    k.scene->Evaluate(SceneEvaluateAll);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(object.GetBoneMatrices()[1].m[i], nMatrix4().m[i]);
    ASSERT_TRUE(object.SkinVertices(out.data()));
    // With bone 1 at the identity, vertex 2 keeps its bind position x = 2.
    EXPECT_NEAR(out[2].x, 2.0f, 1e-6f);
    EXPECT_NEAR(out[5].y, 1.0f, 1e-6f);
}

// Each bone's box encloses only the vertices it influences with a nonzero weight, and a bone index
// at or past the bone count is ignored.
TEST(ObjectSkinning, BoneVolumesEncloseTheInfluencedVertices)
{
    nKitScene k;
    std::vector<Influence> v = {
        {nVector(0.0f, 0.0f, 0.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},
        {nVector(1.0f, 2.0f, 0.0f), {0.5f, 0.0f, 0.5f, 0.0f}, {0, 1, 7, 0}},  // weight 0 and bone 7 count for nothing
        {nVector(3.0f, 3.0f, 3.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}},
        {nVector(-2.0f, 1.0f, 4.0f), {1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}},
    };
    nSharedPtr<nGeometry> g(MakeSkinned(&k.engine, v, 3));
    nMObject* item = static_cast<nMObject*>(k.scene->CreateObject("o", g.Get()));
    nObject& object = item->GetObject();
    // A fresh skin has no bones bound, and every bone matrix starts as the identity.
    ASSERT_EQ(object.GetBoneCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(object.GetBone(i), nullptr);
        for (int e = 0; e < 16; ++e) EXPECT_FLOAT_EQ(object.GetBoneMatrices()[i].m[e], nMatrix4().m[e]);
    }
    struct Case
    {
        int bone;
        nVector min, max;
    } cases[] = {
        {0, nVector(0, 0, 0), nVector(1, 2, 0)},
        {1, nVector(-2, 1, 3), nVector(3, 3, 4)},
        {2, nVector(0, 0, 0), nVector(0, 0, 0)},  // influences nothing: a point box at the origin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        nOBB box;
        // Bone 1's box spans vertices 2 and 3, because vertex 1 gives it weight 0: x from -2 to 3,
        // y from 1 to 3, z from 3 to 4.
        ASSERT_TRUE(object.GetBoneVolume(c.bone, box));
        nMinMax m = box.GetMinMax();
        EXPECT_NEAR(m.min.x, c.min.x, 1e-6f);
        EXPECT_NEAR(m.min.y, c.min.y, 1e-6f);
        EXPECT_NEAR(m.min.z, c.min.z, 1e-6f);
        EXPECT_NEAR(m.max.x, c.max.x, 1e-6f);
        EXPECT_NEAR(m.max.y, c.max.y, 1e-6f);
        EXPECT_NEAR(m.max.z, c.max.z, 1e-6f);
    }
    // Blending skips the influence of the missing bone 7: half of bone 0's identity remains.
    std::vector<nVector> skinned(v.size());
    ASSERT_TRUE(object.SkinVertices(skinned.data()));
    // Weights are not renormalised: only bone 0's half counts, so (1, 2, 0) becomes (0.5, 1, 0).
    EXPECT_FLOAT_EQ(skinned[1].x, 0.5f);
    EXPECT_FLOAT_EQ(skinned[1].y, 1.0f);
    EXPECT_FLOAT_EQ(skinned[2].z, 3.0f);
    // The object's box follows a bone as it moves.
    nKitItem* bone = k.Add("bone");
    bone->Node().SetPosition(nVector(10.0f, 0.0f, 0.0f));
    object.SetBone(1, &bone->Node());
    // UpdateSkinning refreshes the matrices directly, without a scene evaluation.
    object.UpdateSkinning();
    nMinMax box;
    object.GetWorldMinMax(box);
    EXPECT_NEAR(box.min.x, 0.0f, 1e-5f);
    // Bone 1's vertices move by +10 in x (from -2..3 to 8..13), and bone 0 still covers 0..1, so
    // the union runs from 0 to 13.
    EXPECT_NEAR(box.max.x, 13.0f, 1e-5f);
    EXPECT_NEAR(box.max.z, 4.0f, 1e-5f);
}

// The world box comes back untranslated: an object at (7, 8, 9) still reports its geometry bounds,
// or a zero box with no geometry.
TEST(ObjectSkinning, BoxesAreInTheObjectsOwnSpace)
{
    nKitScene k;
    nMObject* empty = static_cast<nMObject*>(k.scene->CreateObject("empty", nullptr));
    empty->GetObject().SetPosition(nVector(7.0f, 8.0f, 9.0f));
    empty->GetObject().GetWorldMatrix();
    nMinMax box;
    empty->GetObject().GetWorldMinMax(box);
    EXPECT_FLOAT_EQ(box.min.x, 0.0f);
    EXPECT_FLOAT_EQ(box.max.z, 0.0f);
    nSharedPtr<nGeometry> cube(new nGeometry(&k.engine));
    cube->bounds = nMinMax(nVector(-1.0f, -2.0f, -3.0f), nVector(1.0f, 2.0f, 3.0f));
    empty->GetObject().SetGeometry(cube.Get(), true);
    empty->GetObject().GetWorldMinMax(box);
    EXPECT_FLOAT_EQ(box.min.y, -2.0f);
    EXPECT_FLOAT_EQ(box.max.z, 3.0f);
}

TEST(ObjectSkinning, BoneIndicesOutsideTheSkinAreRefused)
{
    nKitScene k;
    nSharedPtr<nGeometry> strip(MakeStrip(&k.engine));
    nMObject* item = static_cast<nMObject*>(k.scene->CreateObject("strip", strip.Get()));
    nObject& object = item->GetObject();
    nKitItem* bone = k.Add("bone");
    for (int index : {-1, 2, 5}) {
        SCOPED_TRACE(index);
        // Indices -1, 2 and 5 all fall outside the strip's two bones: binding and box queries
        // fail, and the bind matrix comes back as the identity.
        EXPECT_FALSE(object.SetBone(index, &bone->Node()));
        nOBB box;
        EXPECT_FALSE(object.GetBoneVolume(index, box));
        nMatrix4 bind = object.GetBindMatrix(index);
        for (int e = 0; e < 16; ++e) EXPECT_FLOAT_EQ(bind.m[e], nMatrix4().m[e]);
    }
    // A refused binding never flags the node as a bone.
    EXPECT_FALSE(bone->Node().GetFlags() & ItemFlagBone);
    EXPECT_FLOAT_EQ(object.GetBindMatrix(1).m[3], -1.0f);
}

TEST(ObjectSkinning, ANewGeometryRebuildsTheSkin)
{
    nKitScene k;
    nSharedPtr<nGeometry> strip(MakeStrip(&k.engine));
    nSharedPtr<nGeometry> plain(new nGeometry(&k.engine));
    // The skinned count is a class-wide counter, so the test compares against its starting value.
    const int32_t before = nObject::GetSkinnedCount();
    nMObject* item = static_cast<nMObject*>(k.scene->CreateObject("o", strip.Get()));
    nObject& object = item->GetObject();
    EXPECT_EQ(nObject::GetSkinnedCount(), before + 1);
    nKitItem* bone = k.Add("bone");
    object.SetBone(0, &bone->Node());
    object.SetGeometry(strip.Get(), true);
    // Setting the same geometry again leaves the skin alone.
    EXPECT_EQ(object.GetBone(0), &bone->Node());  // the same geometry leaves the skin alone
    object.SetGeometry(plain.Get(), true);
    EXPECT_EQ(object.GetBoneCount(), 0);
    EXPECT_EQ(object.GetBoneMatrices(), nullptr);
    EXPECT_EQ(object.GetBone(0), nullptr);
    // Switching to an unskinned geometry drops the skin, its matrices and its bindings, and
    // decrements the counter.
    EXPECT_EQ(nObject::GetSkinnedCount(), before);
    EXPECT_EQ(strip->GetRefCount(), 1);
    // The object releases the strip, leaving only the test's reference, and holds one reference to
    // the plain geometry.
    EXPECT_EQ(plain->GetRefCount(), 2);
}

TEST(ObjectSkinning, DeletingABoneItemClearsItsSlot)
{
    nKitScene k;
    nSharedPtr<nGeometry> strip(MakeStrip(&k.engine));
    nMObject* item = static_cast<nMObject*>(k.scene->CreateObject("strip", strip.Get()));
    nKitItem* a = k.Add("a");
    nKitItem* b = k.Add("b");
    item->GetObject().SetBone(0, &a->Node());
    item->GetObject().SetBone(1, &b->Node());
    k.scene->QueueDeletion(b);
    k.scene->Evaluate(SceneEvaluateAll);  // flushes, then skins with what is left
    EXPECT_EQ(item->GetObject().GetBone(0), &a->Node());
    EXPECT_EQ(item->GetObject().GetBone(1), nullptr);
    // The freed slot's bone matrix is back to the identity.
    for (int e = 0; e < 16; ++e) EXPECT_FLOAT_EQ(item->GetObject().GetBoneMatrices()[1].m[e], nMatrix4().m[e]);
}

// A unit cube centred on its origin, drawable as it stands.
nGeometry* MakeCube(nOrvex* engine, const char* name)
{
    nGeometry* g = new nGeometry(engine);
    g->SetName(name);
    // MakeCube sets only the bounds, centre and name; Draw identifies each record by that name.
    g->bounds = nMinMax(nVector(-0.5f, -0.5f, -0.5f), nVector(0.5f, 0.5f, 0.5f));
    g->centre = nVector(0.0f, 0.0f, 0.0f);
    return g;
}

struct DrawFixture
{
    DrawFixture()
    {
        // Sets the 800 by 600 viewport the kit renderer answers with, before the camera is
        // attached.
        k.renderer.SetViewportAnswer(0, 0, 800, 600);
        camera = static_cast<nMCamera*>(k.scene->CreateCamera("camera"));
        k.renderer.SetCamera(&camera->GetCamera());
        main.reset(MakeCube(&k.engine, "main"));
        lod.reset(MakeCube(&k.engine, "lod"));
        shadow.reset(MakeCube(&k.engine, "shadow"));
    }
    ~DrawFixture()
    {
        // The queue is emptied before the list is freed and before the scene and geometries are
        // destroyed.
        k.renderer.ResetRenderQueue();
        DeletePrimitiveList(&list);
    }
    // Payload names of the records the renderer collects for the queued objects.
    Names Draw(int32_t pass)
    {
        // Only transforms are evaluated, so world matrices are current for culling and for depth.
        k.scene->Evaluate(SceneEvaluateTransform);
        k.renderer.BuildPrimitiveList(&list, pass);
        Names out;
        for (auto* n = list.GetHead(); n; n = n->next) {
            // Every record is expected to carry a geometry payload; the cast below depends on
            // that.
            EXPECT_EQ(n->value->kind, RenderablePrimitiveGeometry);
            out.push_back(static_cast<nGeometry*>(n->value->payload)->GetName().GetCStr());
        }
        return out;
    }

    // Holder keeps a shared reference to a geometry, with pointer-like access for the fixture.
    struct Holder
    {
        nSharedPtr<nGeometry> p;
        void reset(nGeometry* g) { p = g; }
        nGeometry* operator->() const { return p.Get(); }
        nGeometry* get() const { return p.Get(); }
    };

    nKitScene k;
    nMCamera* camera;
    Holder main, lod, shadow;
    nRenderablePrimitiveList list;
};

// Main's LOD distance is 20, so z = 50 picks the LOD proxy and z = 5 keeps main. Pass 1
// substitutes the shadow proxy, pass 2 always uses main, and the flag cases drop the geometry or
// proxy they name.
TEST(ObjectDrawing, ProxiesAndCullingDecideWhatIsQueued)
{
    struct Case
    {
        const char* name;
        nVector position;
        int32_t pass;
        uint32_t mainFlags;
        uint32_t lodFlags;
        bool withProxies;
        Names drawn;
    } cases[] = {
        {"near and in view", nVector(0, 0, 5), 0, 0, 0, true, {"main"}},
        {"outside the view", nVector(100, 0, 5), 0, 0, 0, true, {}},
        {"behind the camera", nVector(0, 0, -5), 0, 0, 0, true, {}},
        {"beyond the LOD distance", nVector(0, 0, 50), 0, 0, 0, true, {"lod"}},
        {"beyond the LOD distance, no proxy", nVector(0, 0, 50), 0, 0, 0, false, {"main"}},
        {"beyond the LOD distance, LodNull", nVector(0, 0, 50), 0, GeometryLodNull, 0, true, {}},
        {"hidden LOD proxy", nVector(0, 0, 50), 0, 0, 0x1, true, {}},
        {"shadow pass", nVector(0, 0, 5), 1, 0, 0, true, {"shadow"}},
        {"shadow pass, no proxy", nVector(0, 0, 5), 1, 0, 0, false, {"main"}},
        {"shadow pass, ShadowNull", nVector(0, 0, 5), 1, GeometryShadowNull, 0, true, {}},
        {"hidden", nVector(0, 0, 5), 0, 0x1, 0, true, {}},
        {"another pass keeps the geometry", nVector(0, 0, 50), 2, 0, 0, true, {"main"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture f;
        f.main->lodDistance = 20.0f;
        f.main->proxyFlags = c.mainFlags;
        f.lod->proxyFlags = c.lodFlags;
        if (c.withProxies) {
            f.main->lodProxy = f.lod.get();
            f.main->shadowProxy = f.shadow.get();
        }
        nMObject* item = static_cast<nMObject*>(f.k.scene->CreateObject("o", f.main.get()));
        item->GetObject().SetPosition(c.position);
        f.k.renderer.QueueRenderable(&item->GetObject());
        EXPECT_EQ(f.Draw(c.pass), c.drawn);
        // Clears main's raw proxy pointers, because the fixture releases lod and shadow before
        // main (members are destroyed in reverse order).
        f.main->lodProxy = nullptr;
        f.main->shadowProxy = nullptr;
    }
}

// Objects deleted between queueing and drawing, one by one, with their scene's content or with
// their scene, leave the renderer's queue: the next list holds the others only, and nothing
// freed is read (the sanitizer build fails the test on such a read).
TEST(ObjectDrawing, ObjectsDeletedBeforeTheDrawingLeaveTheQueue)
{
    enum How
    {
        KeepIt,
        FlushIt,
        DeleteTheContent,
        DeleteTheScene
    };
    const struct
    {
        const char* name;
        How how;
        Names drawn;
    } cases[] = {
        {"nothing deleted", KeepIt, {"main", "lod"}},
        {"the object flushed from its scene", FlushIt, {"main"}},
        {"its scene's content deleted", DeleteTheContent, {"main"}},
        {"its scene deleted", DeleteTheScene, {"main"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DrawFixture f;
        // The second scene shares the fixture's engine and VM, so its objects enter the same
        // render queue.
        nScene* other = new nScene(&f.k.engine, &f.k.vm);
        nMObject* kept = static_cast<nMObject*>(f.k.scene->CreateObject("kept", f.main.get()));
        nMObject* gone = static_cast<nMObject*>(other->CreateObject("gone", f.lod.get()));
        kept->GetObject().SetPosition(nVector(0.0f, 0.0f, 5.0f));
        gone->GetObject().SetPosition(nVector(0.0f, 0.0f, 6.0f));
        // Draw evaluates only the fixture's scene, so this scene's transforms must be evaluated
        // here.
        other->Evaluate(SceneEvaluateTransform);
        f.k.scene->RenderToQueue(SceneRenderFlagDisableScript);
        other->RenderToQueue(SceneRenderFlagDisableScript);
        switch (c.how) {
            case KeepIt: break;
            case FlushIt:
                other->QueueDeletion(gone);
                other->FlushDeletionQueue();
                break;
            case DeleteTheContent: other->DeleteContent(true); break;
            case DeleteTheScene:
                delete other;
                other = nullptr;
                break;
        }
        EXPECT_EQ(f.Draw(0), c.drawn);
        // The queue still counts both entries; only the list built from it leaves out the deleted
        // object.
        EXPECT_EQ(f.k.renderer.GetQueuedCount(), 2u);
        DeletePrimitiveList(&f.list);
        f.k.renderer.ResetRenderQueue();
        // In the scene-deletion case this is null, and deleting null does nothing.
        delete other;
    }
}

TEST(ObjectDrawing, RecordsCarryTheObjectAndSortByViewDepth)
{
    DrawFixture f;
    // With the camera at z = -2, near (z = 4) has depth 6 and far (z = 10) has depth 12, so the
    // records are sorted nearest first.
    f.camera->GetCamera().SetPosition(nVector(0.0f, 0.0f, -2.0f));
    nMObject* far = static_cast<nMObject*>(f.k.scene->CreateObject("far", f.main.get()));
    nMObject* near = static_cast<nMObject*>(f.k.scene->CreateObject("near", f.lod.get()));
    far->GetObject().SetPosition(nVector(1.0f, 0.0f, 10.0f));
    near->GetObject().SetPosition(nVector(-1.0f, 0.0f, 4.0f));
    f.k.renderer.QueueRenderable(&far->GetObject());
    f.k.renderer.QueueRenderable(&near->GetObject());
    EXPECT_EQ(f.Draw(0), (Names{"lod", "main"}));
    ASSERT_EQ(f.list.GetCount(), 2);
    EXPECT_EQ(f.list.GetHead()->value->owner, &near->GetObject());
    EXPECT_FLOAT_EQ(f.list.GetHead()->value->depth, 6.0f);
    EXPECT_FLOAT_EQ(f.list.GetTail()->value->depth, 12.0f);
    // A skinned object is culled by its posed bone boxes, not its bind pose.
    nSharedPtr<nGeometry> strip(MakeStrip(&f.k.engine));
    strip->SetName("strip");
    nMObject* skinned = static_cast<nMObject*>(f.k.scene->CreateObject("skinned", strip.Get()));
    skinned->GetObject().SetPosition(nVector(0.0f, 0.0f, 5.0f));
    nKitItem* bone = f.k.Add("bone");
    // Both bones sit 200 units to the side, so the posed vertices fall outside the view even
    // though the object itself is at z = 5.
    bone->Node().SetPosition(nVector(200.0f, 0.0f, 5.0f));
    skinned->GetObject().SetBone(0, &bone->Node());
    skinned->GetObject().SetBone(1, &bone->Node());
    // Drops the two cubes queued above, so only the skinned object is drawn.
    f.k.renderer.ResetRenderQueue();
    f.k.renderer.QueueRenderable(&skinned->GetObject());
    f.k.scene->Evaluate(SceneEvaluateAll);
    EXPECT_EQ(f.Draw(0), Names{});
    bone->Node().SetPosition(nVector(0.0f, 0.0f, 5.0f));
    // After the bone moves back, the transform evaluation inside Draw is enough for the strip to
    // be drawn.
    EXPECT_EQ(f.Draw(0), (Names{"strip"}));
}

TEST(ObjectNML, ObjectFormsRoundTripWithTheirGeometryNames)
{
    nKitScene k;
    // The cache goes before the scene, so the geometries die with their last objects while
    // the engine they report to still stands.
    nResourceCache cache;
    struct Selected
    {
        nOrvex& engine;
        // Selected is declared after the cache, so it is destroyed before it and clears the
        // engine's pointer to the cache first.
        ~Selected() { engine.SetResourceCache(nullptr); }
    } selected{k.engine};
    k.engine.SetResourceCache(&cache);
    nMetaFile document;
    nLogCapture capture;  // the named files do not exist: the loader reports them
    nMObject* shared = static_cast<nMObject*>(k.scene->CreateObject("a", nullptr));
    nMObject* shared2 = static_cast<nMObject*>(k.scene->CreateObject("b", nullptr));
    nMObject* own = static_cast<nMObject*>(k.scene->CreateObject("c", nullptr));
    // The first two objects load the same name with caching on, so they share one geometry.
    ASSERT_TRUE(shared->GetObject().Deserialize(&document, nMLParseRoot(document, "<Object= <Geometry=\"crate.nml\"> >")));
    nMetaFile second;
    ASSERT_TRUE(shared2->GetObject().Deserialize(&second, nMLParseRoot(second, "<Object= <Geometry=\"crate.nml\"> >")));
    nMetaFile third;
    // With CacheGeometry=False, this object loads its own copy, and it also names an occluder.
    ASSERT_TRUE(own->GetObject().Deserialize(&third, nMLParseRoot(third,
                                                                  "<Object= <Geometry=\"crate.nml\"> <Occluder=\"box.nml\"> <CacheGeometry=False> >")));
    ASSERT_TRUE(shared->GetObject().GetGeometry().IsValid());
    EXPECT_EQ(shared->GetObject().GetGeometry(), shared2->GetObject().GetGeometry());
    EXPECT_NE(own->GetObject().GetGeometry(), shared->GetObject().GetGeometry());  // a private copy
    EXPECT_FALSE(own->GetObject().GetCacheGeometry());

    nMetaFile out;
    nMetaTag* plain = static_cast<nMObject*>(k.scene->CreateObject("d", nullptr))->GetObject().Serialize(&out);
    // An object with no geometry writes only its Item child.
    EXPECT_EQ(nMLChildNames(plain), (Names{"Item"}));
    nMetaTag* written = own->Serialize(&out);
    ASSERT_NE(written, nullptr);
    // The managed object writes its own MItem block plus the Object block, and the Object block
    // holds the cache setting, the geometry name and the occluder name.
    EXPECT_EQ(nMLChildNames(written), (Names{"MItem", "Object"}));
    EXPECT_EQ(nMLChildNames(written->FindPath("Object;")), (Names{"Item", "CacheGeometry", "Geometry", "Occluder"}));
    nMObject* copy = static_cast<nMObject*>(k.scene->CreateObject("copy", nullptr));
    ASSERT_TRUE(copy->Deserialize(&out, written));
    // The copy takes the name stored in the tags, not the name it was created with.
    EXPECT_EQ(copy->GetName(), "c");
    EXPECT_FALSE(copy->GetObject().GetCacheGeometry());
    EXPECT_STREQ(copy->GetObject().GetGeometry()->GetName().GetCStr(), "crate.nml");
    ASSERT_NE(copy->GetObject().GetOccluder(), nullptr);
    EXPECT_STREQ(copy->GetObject().GetOccluder()->GetName().GetCStr(), "box.nml");

    capture.Clear();
    nMetaFile wrong;
    // The managed object and the plain object each reject a root tag they do not expect, and each
    // logs one line.
    EXPECT_FALSE(copy->Deserialize(&wrong, nMLParseRoot(wrong, "<Object= >")));
    EXPECT_FALSE(copy->GetObject().Deserialize(&wrong, nMLParseRoot(wrong, "<Thing= >")));
    EXPECT_EQ(capture.Lines(), (Names{"[!] Could not parse managed object. Root tag id is incorrect (Object).\n",
                                      "[!] Could not parse object. Root tag id is incorrect (Thing).\n"}));
    // The tags returned by Serialize are deleted here by the test.
    delete plain;
    delete written;
}

}
