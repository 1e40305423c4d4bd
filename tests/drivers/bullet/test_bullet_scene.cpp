// Bullet bodies of scene items: placed by their item's node, written back by the scene's
// physics step with the item's scale kept, kinematic bodies following their node.

#include <gtest/gtest.h>
#include <btBulletDynamicsCommon.h>

#include "drivers/bullet/nBulletPhysicItem.h"
#include "drivers/bullet/nBulletPhysicWorld.h"
#include "physics/nPhysicShape.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nMathExpect.h"

namespace {

// Factory passed to the kit scene so that its physics world is a Bullet one; the fixture hands
// over the function itself, not a world.
nPhysicWorld* MakeBulletWorld(nOrvex* engine)
{
    return new nBulletPhysicWorld(engine);
}

class BulletScene : public ::testing::Test
{
protected:
    BulletScene() : kit(MakeBulletWorld)
    {
        kit.SetFrameTicks(167);
    }
    // An item with one shape at the given node position and scale, set up and reset.
    nKitItem* Add(const char* name, int32_t mode, int32_t type, const nVector& size, float mass,
                  const nVector& position, const nVector& scale = nVector(1, 1, 1))
    {
        nKitItem* item = kit.Add(name);
        item->Node().SetPosition(position);
        item->Node().SetScale(scale);
        nPhysicItem* body = item->GetPhysicItem();
        nPhysicShape* shape = body->AddShape();
        shape->SetTypeAndSize(type, size);
        shape->mass = mass;
        shape->restitution = 0.0f;
        body->SetMode(mode);
        // Setup then Reset run after the shape and mode are set, the same order the inactive-item
        // test follows by hand.
        item->Setup();
        item->Reset();
        return item;
    }
    void Run(float seconds)
    {
        // Each pass evaluates one physics step. With 0.0167 added per pass, Run(3.0f) makes about
        // 180 passes and Run(0.1f) about 6.
        for (float t = 0.0f; t < seconds; t += 0.0167f) kit.scene->Evaluate(SceneEvaluatePhysic);
    }
    // Unchecked downcast that assumes the item's physic item is the Bullet one.
    static nBulletPhysicItem* Body(nMItem* item) { return static_cast<nBulletPhysicItem*>(item->GetPhysicItem()); }

    nKitScene kit;
};

TEST_F(BulletScene, ItemsGetBulletBodiesPlacedByTheirNodes)
{
    // The world must exist before any body is added.
    ASSERT_NE(kit.scene->GetPhysicWorld(), nullptr);
    nKitItem* ball = Add("ball", PhysicItemDynamic, PhysicShapeSphere, nVector(0.5f, 0, 0), 1.0f, nVector(2, 6, -1));
    ASSERT_NE(Body(ball)->GetBody(), nullptr);
    EXPECT_EQ(Body(ball)->GetOwner(), ball);
    // The sphere is centred on its item, so its centre of mass equals the node position.
    EXPECT_TRUE(VectorNear(Body(ball)->GetCenterOfMass(), nVector(2, 6, -1), 1e-5f));
}

TEST_F(BulletScene, SceneStepWritesTheRestingPlaceBackIntoTheNode)
{
    // The floor box is 1 high and centred at y = -0.5, so its top is at y = 0. A ball of radius
    // 0.5 resting on it has its centre at y = 0.5. It falls straight down, so x and z keep their
    // start values.
    Add("floor", PhysicItemStatic, PhysicShapeBox, nVector(20, 1, 20), 0.0f, nVector(0, -0.5f, 0));
    nKitItem* ball = Add("ball", PhysicItemDynamic, PhysicShapeSphere, nVector(0.5f, 0, 0), 1.0f, nVector(2, 4, -1));
    Run(3.0f);
    // Column 3 of the world matrix is the translation.
    nVector at = ball->Node().GetWorldMatrix().GetColumn(3, true);
    EXPECT_NEAR(at.y, 0.5f, 0.01f);
    EXPECT_NEAR(at.x, 2.0f, 0.01f);
    EXPECT_NEAR(at.z, -1.0f, 0.01f);
}

TEST_F(BulletScene, ScaledItemKeepsItsScaleThroughTheSimulation)
{
    Add("floor", PhysicItemStatic, PhysicShapeBox, nVector(20, 1, 20), 0.0f, nVector(0, -0.5f, 0));
    nKitItem* crate = Add("crate", PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 3, 0), nVector(2, 3, 2));
    btMatrix3x3 basis = Body(crate)->GetBody()->getWorldTransform().getBasis();
    // Checked before any step: the item's 2,3,2 scale would give a determinant of 12, so a value
    // of 1 shows the scale stays out of Bullet's transform.
    EXPECT_NEAR(basis.determinant(), 1.0f, 1e-5f) << "Bullet is handed a rigid frame";
    Run(2.0f);
    nMatrix4 m = crate->Node().GetWorldMatrix();
    nVector position, scale;
    nMatrix3 rotation;
    m.Decompose(&position, &scale, &rotation);
    EXPECT_TRUE(VectorNear(scale, nVector(2, 3, 2), 1e-4f));
    // An unscaled 1-high box rests with its centre at 0.5. Scaling it by 3 in y would put it at
    // 1.5.
    EXPECT_NEAR(position.y, 0.5f, 0.01f) << "the shape itself is not scaled by the item";
}

TEST_F(BulletScene, KinematicBodyFollowsItsNode)
{
    nKitItem* lift = Add("lift", PhysicItemKinematic, PhysicShapeBox, nVector(2, 1, 2), 0.0f, nVector(0, 0, 0));
    // The node moves after Reset, so the short run is what must carry the body to its new place.
    lift->Node().SetPosition(nVector(7, 3, 0));
    Run(0.1f);
    EXPECT_TRUE(VectorNear(Body(lift)->GetCenterOfMass(), nVector(7, 3, 0), 1e-4f));
    nVector origin(7, 10, 0), down(0, -1, 0);
    nPhysicRayHit hit;
    ASSERT_TRUE(kit.scene->GetPhysicWorld()->RayCast(&origin, &down, &hit, 1, 0, 0.0f));
    EXPECT_EQ(hit.item, Body(lift));
    // The box is 1 high and centred at y = 3, so its top is at 3.5, where the downward ray from y
    // = 10 first meets it.
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
}

TEST_F(BulletScene, InactiveItemsBodyStaysOutOfTheSimulation)
{
    nKitItem* ghost = kit.Add("ghost");
    ghost->SetActive(false, false);
    ghost->Node().SetPosition(nVector(0, 5, 0));
    nPhysicShape* shape = ghost->GetPhysicItem()->AddShape();
    shape->SetTypeAndSize(PhysicShapeSphere, nVector(1, 0, 0));
    shape->mass = 1.0f;
    ghost->GetPhysicItem()->SetMode(PhysicItemDynamic);
    ghost->Setup();
    ghost->Reset();
    EXPECT_FALSE(ghost->GetPhysicItem()->IsActive());
    nVector origin(0, 20, 0), down(0, -1, 0);
    nPhysicRayHit hit;
    // The ray passes through where the radius-1 sphere at y = 5 would be, so no hit shows it is
    // absent from the world.
    EXPECT_FALSE(kit.scene->GetPhysicWorld()->RayCast(&origin, &down, &hit, 1, 0, 0.0f));
}

}
