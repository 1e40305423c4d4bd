// SceneMergeItems through real Squirrel on a scene with a Bullet world: two objects baked into a
// new object "merged" in world space with both sets of collision shapes, a geometry whose mesh
// was freed loaded again by its name, and the errors for wrong kinds, null objects and objects
// without a geometry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "resources/nGeometry.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "tests/resources/nGeometryTestKit.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nMathExpect.h"
#include "tests/support/nTempDir.h"

namespace {

// Fixture with scene "yard" holding five items, each held as a script global of its own name: "a"
// (the cube at (5, 0, 0) with a dynamic box), "b" (the quad at (0, 0, 3) with a static sphere),
// "bare" with no geometry, "hollow" whose geometry has no mesh, and the light "sun". It also holds
// "noScene", a null scene.
class SceneMerge : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE makes a failed assertion inside the helper end SetUp here too,
        // instead of going on with no scene.
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CreateScene(true));
        scene->SetName("yard");
        cube = new nGeometry(&engine);
        BuildCube(*cube);
        quad = new nGeometry(&engine);
        // One four-sided polygon over the unit square in the z = 0 plane, so the merge adds 4
        // vertices and 1 polygon to the cube's.
        BuildMesh(*quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {0}, 1);
        quad->materials[0]->SetName("m0");  // the cube's material again: one after the merge
        // Merging it must fail with "Failed to load geometry to merge."
        hollow = new nGeometry(&engine);    // no mesh and no name to load it by

        nMItem* a = scene->CreateObject("a", cube.Get());
        a->GetItem()->SetPosition(nVector(5, 0, 0));
        Shape(a, PhysicShapeBox, nVector(2, 2, 2), PhysicItemDynamic);
        nMItem* b = scene->CreateObject("b", quad.Get());
        b->GetItem()->SetPosition(nVector(0, 0, 3));
        Shape(b, PhysicShapeSphere, nVector(0.5f, 0, 0), PhysicItemStatic);
        nMItem* items[] = {a, b, scene->CreateObject("bare", 0), scene->CreateObject("hollow", hollow.Get()),
                           scene->CreateLight("sun", LightTypeParallel, 1.0f)};
        for (nMItem* item : items) {
            // Each item is set up and reset before the scripts see it, the lights as well as the
            // objects.
            item->Setup();
            item->Reset();
            Hold(item->GetName().GetCStr(), item, objectTypeItem);
        }
        Hold("yard", scene, objectTypeScene);
        Hold("noScene", 0, objectTypeScene);
    }

    void TearDown() override
    {
        nScriptAPITest::TearDown();
        cube.Release();
        quad.Release();
        hollow.Release();
    }

    // The mode is set on the whole physic item, not on the shape, so a merge must choose one mode
    // for the merged body.
    static void Shape(nMItem* item, int32_t type, const nVector& size, int32_t mode)
    {
        nPhysicShape* shape = item->GetPhysicItem()->AddShape();
        shape->SetTypeAndSize(type, size);
        item->GetPhysicItem()->SetMode(mode);
    }

    // Null when no item named "merged" exists, which the refusal test uses to show that nothing
    // was made.
    nObject* Merged()
    {
        nMItem* item = scene->FindItem("merged", 0);
        return item ? nMObject::FromItem(item) : 0;
    }

    nSharedPtr<nGeometry> cube, quad, hollow;
};

TEST_F(SceneMerge, TwoObjectsBecomeANewObjectInWorldSpaceWithBothBodies)
{
    EXPECT_EQ(Eval("ItemGetName(SceneMergeItems(yard, a, b))"), "merged");
    nObject* merged = Merged();
    ASSERT_NE(merged, nullptr);
    nGeometry* g = merged->GetGeometry().Get();
    ASSERT_NE(g, nullptr);
    // 8 cube vertices plus 4 quad vertices, and 6 + 1 polygons.
    EXPECT_EQ(g->vertexCount, 12u);
    EXPECT_EQ(g->polygonCount, 7u);
    EXPECT_EQ(g->materialCount, 1u);
    // Vertices are baked into world space: the cube's first vertex (-1, -1, -1) moved by a's (5,
    // 0, 0) gives (4, -1, -1).
    EXPECT_TRUE(VectorNear(g->vertices[0], nVector(4, -1, -1), 1e-5f));
    // Index 10 is the quad's third vertex, since the cube's come first (8 + 2): (1, 1, 0) moved by
    // b's (0, 0, 3) gives (1, 1, 3).
    EXPECT_TRUE(VectorNear(g->vertices[10], nVector(1, 1, 3), 1e-5f));
    EXPECT_TRUE(VectorNear(merged->GetPosition(), nVector(0, 0, 0), 1e-6f));

    nPhysicItem* body = scene->FindItem("merged", 0)->GetPhysicItem();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetShapes().GetCount(), 2);
    const nPhysicShape* box = body->GetShapes().GetHead()->value;
    const nPhysicShape* sphere = body->GetShapes().GetTail()->value;
    EXPECT_EQ(box->type, PhysicShapeBox);
    EXPECT_TRUE(VectorNear(box->size, nVector(2, 2, 2), 1e-6f));
    // With the merged object at the origin, each shape keeps its source item's world position as
    // its offset.
    EXPECT_TRUE(VectorNear(box->position, nVector(5, 0, 0), 1e-5f));
    EXPECT_EQ(sphere->type, PhysicShapeSphere);
    EXPECT_TRUE(VectorNear(sphere->position, nVector(0, 0, 3), 1e-5f));
    EXPECT_EQ(body->GetMode(), PhysicItemStatic);  // the second item's mode wins

    // The sources stay as they were.
    EXPECT_EQ(cube->vertexCount, 8u);
    // Five items from SetUp plus "merged": the merge removes neither source.
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "6");
}

TEST_F(SceneMerge, AGeometryWhoseMeshWasFreedIsLoadedAgainByName)
{
    nTempDir dir;
    const std::string path = dir.Path("crate.nmo");
    // The cube is written to a file, and a geometry with no mesh takes that path as its name, so
    // the merge has to load the mesh from the file.
    ASSERT_TRUE(cube->Save(path.c_str()));
    nSharedPtr<nGeometry> freed(new nGeometry(&engine));
    freed->SetName(path.c_str());
    nMItem* crate = scene->CreateObject("crate", freed.Get());
    Hold("crate", crate, objectTypeItem);
    EXPECT_EQ(Eval("ItemGetName(SceneMergeItems(yard, crate, b))"), "merged");
    ASSERT_NE(Merged(), nullptr);
    // 8 vertices loaded from the file plus b's 4.
    EXPECT_EQ(Merged()->GetGeometry()->vertexCount, 12u);
    EXPECT_EQ(freed->vertexCount, 0u);  // the object's own geometry is left alone
}

TEST_F(SceneMerge, WrongKindsNullObjectsAndMissingGeometriesAreRefused)
{
    // Each call must raise the error given, whether the fault is an item's kind, a null object, a
    // missing geometry or a wrong argument type or count.
    const Expected cases[] = {
        {"SceneMergeItems(yard, a, sun)", "Only objects can be merged."},
        {"SceneMergeItems(yard, sun, a)", "Only objects can be merged."},
        {"SceneMergeItems(yard, bare, a)", "Only objects with a geometry can be merged."},
        {"SceneMergeItems(yard, a, hollow)", "Failed to load geometry to merge."},
        {"SceneMergeItems(noScene, a, b)", "CObject is null"},
        {"SceneMergeItems(yard, NullItem, b)", "CObject is null"},
        {"SceneMergeItems(yard, a, NullItem)", "CObject is null"},
        {"SceneMergeItems(yard, a, yard)", "Expected 'Item' got 'Scene'"},
        {"SceneMergeItems(a, a, b)", "Expected 'Scene' got 'Item'"},
        {"SceneMergeItems(yard, a, Vector(0, 0, 0))", "invalid type tag"},
        {"SceneMergeItems(yard, a, 1)", "SceneMergeItems: parameter 3 (b) is an integer, not an Item"},
        {"SceneMergeItems(yard, a)", "wrong number of parameters"},
    };
    ExpectRuns(cases);
    EXPECT_EQ(Merged(), nullptr);
    // Every refusal is a thrown error, so the machine is still alive afterwards.
    EXPECT_FALSE(vm.IsKilled());
}

}  // namespace
