// Bullet bodies: shape sizes, compound centres, impulses, resting heights on boxes, meshes and
// height fields, enabling and disabling, group and mask changes, damping and mode rules.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <btBulletDynamicsCommon.h>

#include "nPhysicsKit.h"
#include "drivers/bullet/nBulletShapes.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMathExpect.h"

namespace {

// Expected log output, compared with nLogCapture::Lines.
typedef std::vector<std::string> Lines;

// engine is declared before world, so it is built first and world(&engine) receives a constructed
// engine; swapping the two members would pass an unbuilt engine. KitCachedParts gives the engine
// the caches where shape geometries are looked up.
class BulletItem : public ::testing::Test
{
protected:
    BulletItem() : world(&engine) { world.Init(); }
    // Every item made through the fixture or DropOnto is in items, and each one is deleted here.
    // This runs before the world and engine members are destroyed.
    ~BulletItem() override
    {
        for (nPhysicItem* item : items) delete item;
    }
    // The item has only a mode, so the caller adds shapes and calls Create itself.
    nBulletPhysicItem* NewItem(int32_t mode)
    {
        items.push_back(static_cast<nBulletPhysicItem*>(world.NewItem()));
        items.back()->SetMode(mode);
        return items.back();
    }
    // A one-shape body, already created and moved to position, kept for deletion like the rest.
    nBulletPhysicItem* Body(int32_t mode, int32_t type, const nVector& size, float mass, const nVector& position)
    {
        items.push_back(KitBody(world, mode, type, size, mass, position));
        return items.back();
    }
    // A translation-only matrix, so any earlier rotation of the item is discarded.
    void Place(nPhysicItem* item, const nVector& position)
    {
        nMatrix4 m = nMatrix4::Translation(position);
        item->SetMatrix(&m);
    }
    // Sizes are full extents, so the 1-thick box centred at y -0.5 has its top face at y 0. The
    // resting heights in the tests below are measured from that face.
    nBulletPhysicItem* Floor() { return Body(PhysicItemStatic, PhysicShapeBox, nVector(40, 1, 40), 0.0f, nVector(0, -0.5f, 0)); }
    void NoGravity() { world.SetGravity(nVector(0, 0, 0)); }

    nOrvex engine{KitCachedParts()};
    nBulletPhysicWorld world;
    std::vector<nBulletPhysicItem*> items;
};

// Only meaningful for bodies made from one shape.
btCollisionShape* OnlyChild(nBulletPhysicItem* item)
{
    return item->GetCompound()->getChildShape(0);
}

// Box and cylinder sizes are full extents and become half extents: (2, 4, 6) gives (1, 2, 3). The
// sphere takes size.x as its radius and ignores the 9s. The capsule is a z-axis capsule of
// diameter x (radius 0.5) and total length z (3). The cone's x of 2 gives radius 1 and its z of 4
// gives height 2.
TEST_F(BulletItem, ShapeSizesBecomeBulletDimensions)
{
    btBoxShape* box = static_cast<btBoxShape*>(OnlyChild(Body(PhysicItemStatic, PhysicShapeBox, nVector(2, 4, 6), 0, nVector())));
    EXPECT_TRUE(VectorNear(FromBulletKit(box->getHalfExtentsWithMargin()), nVector(1, 2, 3), 1e-5f));

    btSphereShape* sphere = static_cast<btSphereShape*>(OnlyChild(Body(PhysicItemStatic, PhysicShapeSphere, nVector(0.75f, 9, 9), 0, nVector())));
    EXPECT_FLOAT_EQ(sphere->getRadius(), 0.75f);

    btCapsuleShapeZ* capsule = static_cast<btCapsuleShapeZ*>(OnlyChild(Body(PhysicItemStatic, PhysicShapeCapsule, nVector(1, 1, 3), 0, nVector())));
    EXPECT_EQ(capsule->getUpAxis(), 2);
    EXPECT_FLOAT_EQ(capsule->getRadius(), 0.5f);
    EXPECT_FLOAT_EQ(capsule->getHalfHeight() * 2.0f, 3.0f);

    btConeShapeZ* cone = static_cast<btConeShapeZ*>(OnlyChild(Body(PhysicItemStatic, PhysicShapeCone, nVector(2, 2, 4), 0, nVector())));
    EXPECT_EQ(cone->getConeUpIndex(), 2);
    EXPECT_FLOAT_EQ(cone->getRadius(), 1.0f);
    EXPECT_FLOAT_EQ(cone->getHeight(), 2.0f);

    btCylinderShapeZ* cylinder = static_cast<btCylinderShapeZ*>(OnlyChild(Body(PhysicItemStatic, PhysicShapeCylinder, nVector(2, 4, 6), 0, nVector())));
    EXPECT_EQ(cylinder->getUpAxis(), 2);
    EXPECT_TRUE(VectorNear(FromBulletKit(cylinder->getHalfExtentsWithMargin()), nVector(1, 2, 3), 1e-5f));
}

// The centre is the mass-weighted mean of the shape positions: (1*(0,0,0) + 1*(2,0,0) + 2*(0,4,0))
// / 4 = (0.5, 2, 0). Each child is stored relative to it, for example (2, 0, 0) - (0.5, 2, 0) =
// (1.5, -2, 0). The body's mass is the sum, 4.
TEST_F(BulletItem, CompoundIsCentredOnTheMassWeightedCentre)
{
    NoGravity();
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 0, 0));
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(2, 0, 0));
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 2.0f, nVector(0, 4, 0));
    ASSERT_TRUE(item->Create());
    const nVector centre(0.5f, 2.0f, 0.0f);
    EXPECT_TRUE(VectorNear(item->GetCentreOffset(), centre, 1e-6f));
    btCompoundShape* compound = item->GetCompound();
    ASSERT_EQ(compound->getNumChildShapes(), 3);
    const nVector children[] = {nVector(-0.5f, -2, 0), nVector(1.5f, -2, 0), nVector(-0.5f, 2, 0)};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(VectorNear(FromBulletKit(compound->getChildTransform(i).getOrigin()), children[i], 1e-6f)) << i;
    EXPECT_TRUE(VectorNear(item->GetCenterOfMass(), centre, 1e-6f));
    EXPECT_FLOAT_EQ(1.0f / item->GetBody()->getInvMass(), 4.0f);

    // Moved: the centre moves with the item; the item matrix comes back unchanged.
    nMatrix4 m = nMatrix4::Translation(nVector(10, 0, 0)) * nMatrix4::FromMatrix3(nMatrix3::FromEulerVector(nVector(0, 1.5707964f, 0), RotationOrderYXZ));
    // The centre must follow the item's full transform. GetMotionMatrix returns the item's own
    // matrix, not the body's centre-of-mass frame, so after half a second without gravity it
    // equals m.
    item->SetMatrix(&m);
    EXPECT_TRUE(VectorNear(item->GetCenterOfMass(), centre.Transform(m), 1e-5f));
    KitRun(world, 0.5f);
    nMatrix4 back;
    item->GetMotionMatrix(&back);
    EXPECT_TRUE(MatrixNear(back, m, 1e-5f));
}

// The corners span x from 2.5 to 3.5, so the centroid is x 3. Doubled by the scale it becomes 6,
// and the shape position adds (0, 1, 0), giving (6, 1, 0). The hull is then 2 wide around the
// body's origin, [-1, 1] within 0.1 for the collision margin.
TEST_F(BulletItem, SharedHullsAreCentredOnTheirGeometrysCentroid)
{
    NoGravity();
    std::vector<nVector> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(nVector(i & 1 ? 3.5f : 2.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    KitAddGeometry(engine, "offcentre", corners, {{0, 1, 3, 2}});
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    nPhysicShape* hull = KitShape(item, PhysicShapeConvex, nVector(1, 1, 1), 1.0f, nVector(0, 1, 0));
    hull->geometry.Set("offcentre");
    hull->scale = nVector(2, 1, 1);
    ASSERT_TRUE(item->Create());
    EXPECT_TRUE(VectorNear(item->GetCentreOffset(), nVector(6, 1, 0), 1e-5f)) << "the scaled centroid";
    btVector3 low, high;
    item->GetBody()->getCollisionShape()->getAabb(btTransform::getIdentity(), low, high);
    EXPECT_NEAR(low.x(), -1.0f, 0.1f) << "the hull sits around the body's origin";
    EXPECT_NEAR(high.x(), 1.0f, 0.1f);
    EXPECT_TRUE(VectorNear(item->GetCenterOfMass(), nVector(6, 1, 0), 1e-5f));
}

// Both shapes are massless, so the body is given zero inverse mass and its centre offset stays at
// zero instead of the shapes' mean position (4, 0, 0). An impulse and half a second of steps must
// leave it finite and at the origin.
TEST_F(BulletItem, DynamicWithoutMassIsSimulatedAsStatic)
{
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 0.0f, nVector(3, 0, 0));
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 0.0f, nVector(5, 0, 0));
    nLogCapture cap;
    ASSERT_TRUE(item->Create());
    EXPECT_EQ(cap.Lines(), Lines{"[*] Dynamic physic item without mass is simulated as static.\n"});
    EXPECT_TRUE(VectorNear(item->GetCentreOffset(), nVector(0, 0, 0), 0.0f));
    EXPECT_EQ(item->GetBody()->getInvMass(), 0.0f);
    nVector kick(0, 5, 0);
    item->ApplyImpulse(&kick, 0);
    KitRun(world, 0.5f);
    nVector at = item->GetCenterOfMass();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
    EXPECT_TRUE(VectorNear(at, nVector(0, 0, 0), 1e-6f));
}

// Create returns true in every case below, even when no body results. A None item gets no body. A
// convex shape whose geometry is not in the cache turns the item to None. Height fields with a
// single row, or with no samples, are each logged and left out. An item with no shapes left, or
// none at all, becomes None. A static or kinematic body has zero inverse mass whatever its shapes'
// mass, and a kinematic body is kept from deactivating.
TEST_F(BulletItem, ModeRulesAtCreate)
{
    nBulletPhysicItem* none = NewItem(PhysicItemNone);
    KitShape(none, PhysicShapeBox, nVector(1, 1, 1), 1.0f);
    EXPECT_TRUE(none->Create());
    EXPECT_EQ(none->GetBody(), nullptr);

    nBulletPhysicItem* missing = NewItem(PhysicItemDynamic);
    KitShape(missing, PhysicShapeConvex, nVector(1, 1, 1), 1.0f)->geometry.Set("nowhere");
    EXPECT_TRUE(missing->Create());
    EXPECT_EQ(missing->GetMode(), PhysicItemNone);
    EXPECT_EQ(missing->GetBody(), nullptr);

    nBulletPhysicItem* flat = NewItem(PhysicItemStatic);
    int16_t row[3] = {1, 2, 3};
    KitShape(flat, PhysicShapeHeightfield, nVector(1, 1, 1), 0.0f)->SetHeightfield(row, 3, 1, 1.0f);
    KitShape(flat, PhysicShapeHeightfield, nVector(1, 1, 1), 0.0f)->SetHeightfield(0, 4, 4, 1.0f);
    {
        nLogCapture cap;
        EXPECT_TRUE(flat->Create());
        EXPECT_EQ(cap.Lines(), (Lines{"[*] Height field shape without samples left out of the body.\n",
                                      "[*] Height field shape without samples left out of the body.\n"}));
    }
    EXPECT_EQ(flat->GetMode(), PhysicItemNone) << "a single row makes no surface";

    nBulletPhysicItem* empty = NewItem(PhysicItemStatic);
    EXPECT_TRUE(empty->Create());
    EXPECT_EQ(empty->GetMode(), PhysicItemNone);

    nBulletPhysicItem* fixed = Body(PhysicItemStatic, PhysicShapeBox, nVector(1, 1, 1), 5.0f, nVector());
    EXPECT_EQ(fixed->GetBody()->getInvMass(), 0.0f);
    nBulletPhysicItem* moved = Body(PhysicItemKinematic, PhysicShapeBox, nVector(1, 1, 1), 5.0f, nVector());
    EXPECT_TRUE(moved->GetBody()->isKinematicObject());
    EXPECT_EQ(moved->GetBody()->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(moved->GetBody()->getInvMass(), 0.0f);
}

// Only the first shape's static friction and restitution reach the body. Its dynamic friction of
// 0.9 and the second shape's friction of 0.8 do not.
TEST_F(BulletItem, FirstShapeGivesFrictionAndRestitution)
{
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    nPhysicShape* first = KitShape(item, PhysicShapeSphere, nVector(1, 1, 1), 1.0f);
    first->staticFriction = 0.3f;
    first->dynamicFriction = 0.9f;
    first->restitution = 0.2f;
    KitShape(item, PhysicShapeSphere, nVector(1, 1, 1), 1.0f)->staticFriction = 0.8f;
    item->Create();
    EXPECT_FLOAT_EQ(item->GetBody()->getFriction(), 0.3f);
    EXPECT_FLOAT_EQ(item->GetBody()->getRestitution(), 0.2f);
}

// The impulse is applied as a change of velocity. It adds (0, 5, 0) whatever the mass, 2 or 0.25.
// Static and kinematic bodies keep the velocity they were given.
TEST_F(BulletItem, CentralImpulseChangesVelocityByItsValue)
{
    NoGravity();
    const struct
    {
        int32_t mode;
        float mass;
        bool moves;
    } cases[] = {
        {PhysicItemDynamic, 2.0f, true},
        {PhysicItemDynamic, 0.25f, true},
        {PhysicItemStatic, 2.0f, false},
        {PhysicItemKinematic, 2.0f, false},
    };
    for (const auto& c : cases) {
        // size.x of 0.5 is the sphere's radius. Each case's body is destroyed at the end but stays
        // in items for deletion.
        nBulletPhysicItem* item = Body(c.mode, PhysicShapeSphere, nVector(0.5f, 0, 0), c.mass, nVector(0, 0, 0));
        nVector start(1, 0, 0);
        item->SetLinearVelocity(&start);
        nVector kick(0, 5, 0);
        item->ApplyImpulse(&kick, 0);
        EXPECT_TRUE(VectorNear(item->GetLinearVelocity(), c.moves ? nVector(1, 5, 0) : start, 1e-5f)) << c.mode << " " << c.mass;
        item->Destroy();
    }
}

// For an impulse at a point, the velocity of that point along the impulse's direction must grow by
// exactly the impulse's length. This holds on the long axis, off it, and for a diagonal push.
// ResetDynamics zeroes the body's velocities before each case.
TEST_F(BulletItem, ImpulseAtAPointChangesThatPointsVelocityAlongIt)
{
    NoGravity();
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeBox, nVector(4, 1, 1), 3.0f, nVector(0, 0, 0));
    const struct
    {
        nVector v, point;
    } cases[] = {
        {nVector(0, 2, 0), nVector(2, 0, 0)},
        {nVector(0, 0, -1.5f), nVector(-1, 0.5f, 0)},
        {nVector(1, 1, 0), nVector(0, 0.5f, 0.5f)},
    };
    for (const auto& c : cases) {
        item->ResetDynamics();
        nVector before = item->GetWorldPointVelocity(&c.point);
        item->ApplyImpulse(&c.v, &c.point);
        nVector after = item->GetWorldPointVelocity(&c.point);
        nVector n = c.v.Normalize();
        EXPECT_NEAR((after - before).Dot(n), c.v.Length(), 1e-4f);
    }
}

// The sphere sits unrotated at (5, 0, 0), so local (1, 0, 0) and world (6, 0, 0) are the same
// point. Spin (0, 0, 1) crossed with the arm (1, 0, 0) gives (0, 1, 0), and adding the linear (0,
// 0, 2) gives (0, 1, 2).
TEST_F(BulletItem, PointVelocitiesAddTheSpin)
{
    NoGravity();
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector(5, 0, 0));
    nVector linear(0, 0, 2), spin(0, 0, 1);
    item->SetLinearVelocity(&linear);
    item->SetAngularVelocity(&spin);
    nVector local(1, 0, 0), worldPoint(6, 0, 0);
    EXPECT_TRUE(VectorNear(item->GetLocalPointVelocity(&local), nVector(0, 1, 2), 1e-5f));
    EXPECT_TRUE(VectorNear(item->GetWorldPointVelocity(&worldPoint), nVector(0, 1, 2), 1e-5f));
    item->ResetDynamics();
    EXPECT_TRUE(VectorNear(item->GetLinearVelocity(), nVector(0, 0, 0), 0.0f));
    EXPECT_TRUE(VectorNear(item->GetAngularVelocity(), nVector(0, 0, 0), 0.0f));
}

// There are eight calls, each with a NaN or infinite component in the value or the point, and each
// must be dropped with one log line. With gravity off, 0.2 s of steps must then leave the body at
// (1, 2, 3) and at rest.
TEST_F(BulletItem, ValuesThatAreNotFiniteAreRefused)
{
    NoGravity();
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector(1, 2, 3));
    const float nan = std::nanf(""), inf = INFINITY;
    nVector bad(0, nan, 0), huge(inf, 0, 0), fine(0, 1, 0);
    nMatrix4 m = nMatrix4::Translation(nVector(nan, 0, 0));
    nLogCapture cap;
    item->SetMatrix(&m);
    item->SetLinearVelocity(&bad);
    item->SetAngularVelocity(&huge);
    item->SetGravity(&bad);
    item->ApplyImpulse(&bad, 0);
    item->ApplyImpulse(&fine, &huge);
    item->ApplyForce(&huge, 0);
    item->ApplyTorque(&bad);
    EXPECT_EQ(cap.Lines().size(), 8u);
    for (const std::string& line : cap.Lines()) EXPECT_EQ(line, "[*] Physic item ignored a value that is not a finite number.\n");
    KitRun(world, 0.2f);
    EXPECT_TRUE(VectorNear(item->GetCenterOfMass(), nVector(1, 2, 3), 1e-5f));
    EXPECT_TRUE(VectorNear(item->GetLinearVelocity(), nVector(0, 0, 0), 0.0f));
}

// The item's damping is a retention: Bullet is given 1 minus it, while the item's getter returns
// the value as set. A new body starts with Bullet damping 0, that is, full retention.
TEST_F(BulletItem, DampingIsTheComplementOfTheRetention)
{
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector());
    EXPECT_FLOAT_EQ(item->GetBody()->getLinearDamping(), 0.0f);
    const struct
    {
        float linear, angular;
    } cases[] = {{1.0f, 1.0f}, {0.9f, 0.75f}, {0.0f, 0.5f}};
    for (const auto& c : cases) {
        item->SetLinearDamping(c.linear);
        item->SetAngularDamping(c.angular);
        EXPECT_NEAR(item->GetBody()->getLinearDamping(), 1.0f - c.linear, 1e-6f);
        EXPECT_NEAR(item->GetBody()->getAngularDamping(), 1.0f - c.angular, 1e-6f);
        EXPECT_FLOAT_EQ(item->GetLinearDamping(), c.linear);
    }
}

// Factors, damping and masks set before Create are held by the item and applied to each body it
// creates. The loop builds the body twice to show this. The self mask becomes the broadphase group
// (4) and the collision mask becomes its filter (12). Destroy removes the body but keeps the
// settings.
TEST_F(BulletItem, CachedSettingsCarryOverToEveryNewBody)
{
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    KitShape(item, PhysicShapeSphere, nVector(1, 0, 0), 1.0f);
    nVector linear(1, 0, 1), angular(0, 1, 0);
    item->SetLinearFactor(&linear);
    item->SetAngularFactor(&angular);
    item->SetLinearDamping(0.5f);
    item->SetSelfMask(4);
    item->SetCollisionMask(12);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(item->Create());
        btRigidBody* body = item->GetBody();
        EXPECT_TRUE(VectorNear(FromBulletKit(body->getLinearFactor()), linear, 0.0f));
        EXPECT_TRUE(VectorNear(FromBulletKit(body->getAngularFactor()), angular, 0.0f));
        EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.5f);
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 4);
        EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, 12);
        EXPECT_TRUE(VectorNear(item->GetGravity(), nVector(0, -9.8f, 0), 1e-6f));
        item->Destroy();
        EXPECT_EQ(item->GetBody(), nullptr);
        EXPECT_EQ(item->GetSelfMask(), 4);
    }
}

// A gravity of its own set on the body must still be in place after the collision mask is changed.
TEST_F(BulletItem, OwnGravitySurvivesAMaskChange)
{
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector());
    nVector up(0, 3, 0);
    item->SetGravity(&up);
    item->SetCollisionMask(7);
    EXPECT_TRUE(VectorNear(item->GetGravity(), up, 0.0f));
    EXPECT_EQ(item->GetBody()->getBroadphaseHandle()->m_collisionFilterMask, 7);
}

// The matrix has scale (2, 3, 4). The body keeps its translation and rotation, and reading it back
// gives the same composition with unit scale.
TEST_F(BulletItem, SetMatrixDropsTheScale)
{
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector());
    nMatrix4 m = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0.3f, 0.2f, 0.1f), nVector(2, 3, 4), nVector(0, 0, 0));
    item->SetMatrix(&m);
    nMatrix4 body;
    item->GetMatrix(&body);
    nMatrix4 expected = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0.3f, 0.2f, 0.1f), nVector(1, 1, 1), nVector(0, 0, 0));
    EXPECT_TRUE(MatrixNear(body, expected, 1e-5f));
}

// ---------------------------------------------------------------------------------------------
// Resting heights

struct DropCase
{
    const char* what;
    int32_t type;
    nVector size;
    nVector scale;
    float rest;  // height of the centre at rest above the surface
};

const DropCase kDrops[] = {
    {"sphere", PhysicShapeSphere, nVector(0.5f, 0, 0), nVector(1, 1, 1), 0.5f},
    {"box", PhysicShapeBox, nVector(1, 1, 1), nVector(1, 1, 1), 0.5f},
    {"wide box", PhysicShapeBox, nVector(6, 0.5f, 6), nVector(1, 1, 1), 0.25f},
    {"box scaled twice", PhysicShapeBox, nVector(1, 1, 1), nVector(2, 2, 2), 1.0f},
    {"sphere scaled", PhysicShapeSphere, nVector(0.25f, 0, 0), nVector(2, 2, 2), 0.5f},
};

// Drops each case from 3 units above the surface point and checks where it comes to rest.
void DropOnto(BulletItem* test, nBulletPhysicWorld& world, std::vector<nBulletPhysicItem*>& items,
              const nVector& surface, const char* floorName)
{
    // Each case gets a fresh dynamic body of mass 1 with restitution 0, so it settles instead of
    // bouncing. It is placed after Create, given 3 s of 60 Hz steps, checked to 0.01 and destroyed
    // before the next case.
    for (const DropCase& c : kDrops) {
        nBulletPhysicItem* item = static_cast<nBulletPhysicItem*>(world.NewItem());
        items.push_back(item);
        nPhysicShape* shape = KitShape(item, c.type, c.size, 1.0f);
        shape->scale = c.scale;
        shape->restitution = 0.0f;
        item->SetMode(PhysicItemDynamic);
        item->Create();
        nMatrix4 m = nMatrix4::Translation(surface + nVector(0, 3, 0));
        item->SetMatrix(&m);
        KitRun(world, 3.0f);
        nVector at = KitPosition(item);
        EXPECT_NEAR(at.y, surface.y + c.rest, 0.01f) << c.what << " on " << floorName;
        item->Destroy();
    }
}

// A 2-thick box centred at y 1 has its top at y 2, the surface passed on.
TEST_F(BulletItem, DropsRestOnABox)
{
    Body(PhysicItemStatic, PhysicShapeBox, nVector(20, 2, 20), 0.0f, nVector(0, 1, 0));
    DropOnto(this, world, items, nVector(0, 2, 0), "box");
}

// The mesh floor is 40 across at height 0 in 8 quads of 5. Placed at (1, 0.5, -2), its surface is
// at y 0.5, and the drop point lies inside the floor's extent.
TEST_F(BulletItem, DropsRestOnAMesh)
{
    KitAddFloor(engine, "floor", 20.0f, 8);
    nBulletPhysicItem* floor = NewItem(PhysicItemStatic);
    KitShape(floor, PhysicShapeMesh, nVector(1, 1, 1), 0.0f)->geometry.Set("floor");
    ASSERT_TRUE(floor->Create());
    Place(floor, nVector(1, 0.5f, -2));
    DropOnto(this, world, items, nVector(1.3f, 0.5f, -2.2f), "mesh");
}

// A ball dropped straight onto a flat mesh lands where it falls and stays: near the edges a
// triangle shares with its neighbours in the plane it touches both, and the edge's normal
// would push it sideways. Points on an edge between quads, near a quad's diagonal, near a
// corner and inside a triangle; the mesh made before or after the ball (body A or B of the
// contacts), alone in its body or beside another shape (a child of a compound).
struct MeshDropCase
{
    const char* what;
    // Whether the pad is created before the ball, which decides the order of the two bodies in
    // their contacts.
    bool meshFirst;
    bool withBox;  // a box far off in the same body
};

// The compound case creates the mesh first, like the first case.
const MeshDropCase kMeshDrops[] = {
    {"mesh made first", true, false},
    {"mesh made last", false, false},
    {"mesh in a compound", true, true},
};

// For each case and each point, a ball of radius 0.5 falls from 3 units up onto the pad and must
// stay where it lands. The points are on the quad edge at x 1.25, in a quad's interior, near the
// corner at the origin, at the quad centre (0.625, 0.625), and in quads away from the origin.
TEST_F(BulletItem, ABallDroppedOnAFlatMeshLandsWithoutSidewaysSpeed)
{
    KitAddFloor(engine, "pad", 5.0f, 8);  // quads of 1.25 units
    const nVector points[] = {nVector(1.25f, 0, 0.3f), nVector(2.3f, 0, 1.2f), nVector(0.1f, 0, 0.05f),
                              nVector(0.625f, 0, 0.625f), nVector(-1.9f, 0, -2.4f), nVector(0.4f, 0, 0.8f)};
    for (const MeshDropCase& c : kMeshDrops) {
        for (const nVector& at : points) {
            SCOPED_TRACE(std::string(c.what) + " at x " + std::to_string(at.x) + " z " + std::to_string(at.z));
            nBulletPhysicItem* ball = 0;
            const auto dropBall = [&] {
                ball = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(0.5f, 0, 0), 1.0f, at + nVector(0, 3, 0));
            };
            // Called here the ball precedes the pad. Otherwise it is made at the second call after
            // the pad.
            if (!c.meshFirst) dropBall();
            nBulletPhysicItem* pad = NewItem(PhysicItemStatic);
            KitShape(pad, PhysicShapeMesh, nVector(1, 1, 1), 1.0f)->geometry.Set("pad");
            if (c.withBox) KitShape(pad, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(40, 0, 0));
            ASSERT_TRUE(pad->Create());
            // A single mesh shape is used as the body's shape directly, and only with a second
            // shape does the body use the compound. The case therefore tests contacts with the
            // mesh both alone and as a compound child.
            ASSERT_EQ(pad->GetBody()->getCollisionShape() == pad->GetCompound(), c.withBox);
            Place(pad, nVector(0, 0, 0));
            if (c.meshFirst) dropBall();
            KitRun(world, 2.0f);
            const nVector v = ball->GetLinearVelocity();
            // After 2 s the speed in x and z must be under 0.01, and the centre must be within
            // 0.005 of the drop point at height 0.5.
            EXPECT_LT(std::sqrt(v.x * v.x + v.z * v.z), 0.01f);
            const nVector p = KitPosition(ball);
            EXPECT_NEAR(p.x, at.x, 0.005f);
            EXPECT_NEAR(p.z, at.z, 0.005f);
            EXPECT_NEAR(p.y, 0.5f, 0.01f);
            // Both bodies are destroyed so the next drop finds an empty world. The items stay in
            // items for deletion.
            ball->Destroy();
            pad->Destroy();
        }
    }
}

// A terrain of 9 x 7 samples 2 units apart, heights in twentieths: a slope along x, a ridge
// along the rows, and a flat plateau around column 4, row 3.
struct Terrain
{
    // Samples are stored row by row and scaled to height by dividing by 20. Column 0, row 0 holds
    // -30, a height of -1.5. Column 8, row 6 holds 160 + 252 - 30 = 382, a height of 19.1.
    static const int kWidth = 9, kLength = 7;
    int16_t samples[kWidth * kLength];
    Terrain()
    {
        for (int row = 0; row < kLength; ++row)
            for (int column = 0; column < kWidth; ++column)
                samples[row * kWidth + column] = (int16_t)(20 * column + 7 * row * row - 30);
        // Rows 1-5 and columns 2-6 are overwritten with 100, a plateau at height 5.
        for (int row = 1; row <= 5; ++row)
            for (int column = 2; column <= 6; ++column) samples[row * kWidth + column] = 100;
    }
    float Height(int column, int row) const { return samples[row * kWidth + column] / 20.0f; }
};

// Samples are 2 units apart, with column c at x = 2c and row r at z = -2r relative to the placed
// origin. One fixed step runs before the rays are cast. A downward ray at every sample must hit
// the ground item at that sample's height.
TEST_F(BulletItem, RayDownAtEverySampleHitsItsHeight)
{
    Terrain terrain;
    nBulletPhysicItem* ground = NewItem(PhysicItemStatic);
    KitShape(ground, PhysicShapeHeightfield, nVector(1, 1, 1), 0.0f)->SetHeightfield(terrain.samples, Terrain::kWidth, Terrain::kLength, 2.0f);
    ASSERT_TRUE(ground->Create());
    const nVector offset(10, -3, 5);
    Place(ground, offset);
    world.Step(world.GetFixedStep());
    const nVector down(0, -1, 0);
    for (int row = 0; row < Terrain::kLength; ++row)
        for (int column = 0; column < Terrain::kWidth; ++column) {
            // A hair inside the grid at the edges, where the ray would otherwise graze the border.
            bool edge = column == 0 || row == 0 || column == Terrain::kWidth - 1 || row == Terrain::kLength - 1;
            // The 0.001 offsets move edge rays just inside the grid, which is also why edge
            // samples get the looser 0.01 tolerance.
            float x = column * 2.0f + (column == 0 ? 0.001f : column == Terrain::kWidth - 1 ? -0.001f
                                                                                            : 0.0f);
            float z = -row * 2.0f + (row == 0 ? -0.001f : row == Terrain::kLength - 1 ? 0.001f
                                                                                      : 0.0f);
            nVector origin = offset + nVector(x, 100, z);
            nPhysicRayHit hit;
            ASSERT_TRUE(world.RayCast(&origin, &down, &hit, 1, 0, 0.0f)) << column << ", " << row;
            EXPECT_NEAR(hit.point.y, offset.y + terrain.Height(column, row), edge ? 0.01f : 1e-3f) << column << ", " << row;
            EXPECT_EQ(hit.item, ground);
        }
    // x -1 lies before column 0, and z +1 lies before row 0 because rows advance towards -z.
    nVector outside = offset + nVector(-1, 100, 0);
    nPhysicRayHit hit;
    EXPECT_FALSE(world.RayCast(&outside, &down, &hit, 1, 0, 0.0f)) << "nothing before column 0";
    outside = offset + nVector(1, 100, 1);
    EXPECT_FALSE(world.RayCast(&outside, &down, &hit, 1, 0, 0.0f)) << "nothing before row 0 (rows run towards -z)";
}

// Column 4, row 3 sits at x 8, z -6, inside the plateau at height 100 / 20 = 5. The ground is left
// at its created position, so no offset applies.
TEST_F(BulletItem, DropsRestOnAHeightField)
{
    Terrain terrain;
    nBulletPhysicItem* ground = NewItem(PhysicItemStatic);
    KitShape(ground, PhysicShapeHeightfield, nVector(1, 1, 1), 0.0f)->SetHeightfield(terrain.samples, Terrain::kWidth, Terrain::kLength, 2.0f);
    ASSERT_TRUE(ground->Create());
    // The plateau's middle sample, column 4, row 3.
    DropOnto(this, world, items, nVector(8, terrain.Height(4, 3), -6), "height field");
}

// ---------------------------------------------------------------------------------------------
// Enabling, disabling, groups and masks

int32_t ContactsBetween(nBulletPhysicWorld& world, nPhysicItem* a, nPhysicItem* b)
{
    // Contacts are counted in either order of the two items. GetContact reports whether index i
    // yielded a contact.
    int32_t count = 0;
    for (int32_t i = 0; i < world.GetContactCount(); ++i) {
        nPhysicContact c;
        if (world.GetContact(i, &c) && ((c.a == a && c.b == b) || (c.a == b && c.b == a))) ++count;
    }
    return count;
}

// The floor's top is y 0. The door is 1 thick, centred at 4.5, with its top at 5, so the unit box
// dropped from 7 rests at 5.5. While the door is disabled the box falls to 0.5 on the floor.
// Re-enabled, the door is back asleep with group and mask 1, and blocks the box again.
TEST_F(BulletItem, DisabledStaticBodyStopsBlockingAndBlocksAgainWhenEnabled)
{
    nBulletPhysicItem* floor = Floor();
    nBulletPhysicItem* door = Body(PhysicItemStatic, PhysicShapeBox, nVector(4, 1, 4), 0.0f, nVector(0, 4.5f, 0));
    nBulletPhysicItem* box = Body(PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 7, 0));
    EXPECT_FALSE(door->IsActive()) << "Bullet keeps static bodies asleep";
    KitRun(world, 5.0f);
    EXPECT_NEAR(KitPosition(box).y, 5.5f, 0.01f);
    EXPECT_EQ(ContactsBetween(world, door, box), 1);
    ASSERT_EQ(box->GetBody()->getActivationState(), ISLAND_SLEEPING) << "the box has come to rest on the door";

    door->Enable(false);
    EXPECT_FALSE(door->IsActive());
    KitRun(world, 2.0f);
    EXPECT_NEAR(KitPosition(box).y, 0.5f, 0.01f) << "fell through the disabled door";
    EXPECT_EQ(ContactsBetween(world, door, box), 0);
    EXPECT_EQ(ContactsBetween(world, floor, box), 1);

    door->Enable(true);
    EXPECT_FALSE(door->IsActive()) << "back in the state it was registered in";
    EXPECT_EQ(door->GetBody()->getBroadphaseHandle()->m_collisionFilterGroup, 1);
    EXPECT_EQ(door->GetBody()->getBroadphaseHandle()->m_collisionFilterMask, 1);
    Place(box, nVector(0, 7, 0));
    box->ResetDynamics();
    KitRun(world, 2.0f);
    EXPECT_NEAR(KitPosition(box).y, 5.5f, 0.01f) << "the door blocks again";
}

// Disabled, the box moved to y 5 neither falls nor touches the floor for a second. A mask set
// while disabled leaves the broadphase filter at 0 and is applied by Enable(true), after which the
// box falls to 0.5.
TEST_F(BulletItem, DisabledDynamicBodyFreezesWithoutContacts)
{
    nBulletPhysicItem* floor = Floor();
    nBulletPhysicItem* box = Body(PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 3, 0));
    KitRun(world, 2.0f);
    ASSERT_EQ(ContactsBetween(world, floor, box), 1);
    box->Enable(false);
    Place(box, nVector(0, 5, 0));
    KitRun(world, 1.0f);
    EXPECT_NEAR(box->GetCenterOfMass().y, 5.0f, 1e-5f) << "out of the simulation";
    EXPECT_EQ(ContactsBetween(world, floor, box), 0);
    // Mask changes while disabled are kept for later; the body stays out of every pair.
    box->SetCollisionMask(3);
    EXPECT_EQ(box->GetBody()->getBroadphaseHandle()->m_collisionFilterMask, 0);
    box->Enable(true);
    EXPECT_TRUE(box->IsActive());
    EXPECT_EQ(box->GetBody()->getBroadphaseHandle()->m_collisionFilterMask, 3);
    KitRun(world, 2.0f);
    EXPECT_NEAR(KitPosition(box).y, 0.5f, 0.01f);
    EXPECT_EQ(ContactsBetween(world, floor, box), 1);
}

// Disabling a kinematic body switches off its simulation. Enabling it restores the never-sleep
// state, not a plain active state.
TEST_F(BulletItem, KinematicBodyTurnsOffAndOn)
{
    nBulletPhysicItem* mover = Body(PhysicItemKinematic, PhysicShapeBox, nVector(1, 1, 1), 0.0f, nVector(0, 1, 0));
    EXPECT_TRUE(mover->IsActive());
    mover->Enable(false);
    EXPECT_FALSE(mover->IsActive());
    EXPECT_EQ(mover->GetBody()->getActivationState(), DISABLE_SIMULATION);
    mover->Enable(true);
    EXPECT_TRUE(mover->IsActive());
    EXPECT_EQ(mover->GetBody()->getActivationState(), DISABLE_DEACTIVATION) << "a kinematic body never sleeps";
}

// Mask 2 leaves out the floor's group 1, so the box falls through. Then the floor's group becomes
// 2, outside the second box's mask, so that box falls too.
TEST_F(BulletItem, MaskChangeDropsPairsAlreadyInContact)
{
    nBulletPhysicItem* floor = Floor();
    nBulletPhysicItem* box = Body(PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 3, 0));
    KitRun(world, 2.0f);
    ASSERT_EQ(ContactsBetween(world, floor, box), 1);
    box->SetCollisionMask(2);
    KitRun(world, 1.0f);
    EXPECT_LT(KitPosition(box).y, -1.0f) << "falls through a floor it no longer collides with";
    EXPECT_EQ(ContactsBetween(world, floor, box), 0);

    nBulletPhysicItem* other = Body(PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(3, 3, 0));
    KitRun(world, 2.0f);
    ASSERT_EQ(ContactsBetween(world, floor, other), 1);
    floor->SetSelfMask(2);
    KitRun(world, 1.0f);
    EXPECT_LT(KitPosition(other).y, -1.0f) << "the floor left the group the box collides with";
}

// Waking a body clears sleeping and also leaves it active.
TEST_F(BulletItem, SleepingAndWaking)
{
    nBulletPhysicItem* box = Body(PhysicItemDynamic, PhysicShapeBox, nVector(1, 1, 1), 1.0f, nVector(0, 3, 0));
    EXPECT_FALSE(box->IsSleeping());
    box->SetSleeping(true);
    EXPECT_TRUE(box->IsSleeping());
    box->SetSleeping(false);
    EXPECT_FALSE(box->IsSleeping());
    EXPECT_TRUE(box->IsActive());
}

// While the body exists, the shared hull's count is 2 and its simulation shape is set. Removing a
// shape destroys the body and clears the remaining shapes' simulation shapes, dropping the hull's
// count to 1. A new Create rebuilds from the one box left.
TEST_F(BulletItem, RemovingAShapeTakesTheBodyDown)
{
    KitAddCube(engine, "cube");
    nBulletPhysicItem* item = NewItem(PhysicItemDynamic);
    KitShape(item, PhysicShapeBox, nVector(1, 1, 1), 1.0f);
    nPhysicShape* hull = KitShape(item, PhysicShapeConvex, nVector(1, 1, 1), 1.0f);
    hull->geometry.Set("cube");
    ASSERT_TRUE(item->Create());
    nBulletConvex* shared = static_cast<nBulletConvex*>(hull->simulationShape);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetRefCount(), 2);
    item->RemoveShape(hull);
    EXPECT_EQ(item->GetBody(), nullptr);
    EXPECT_EQ(shared->GetRefCount(), 1) << "the body's reference went with it";
    EXPECT_EQ(item->GetShapes().GetCount(), 1);
    EXPECT_EQ(item->GetShapes().GetAt(0)->simulationShape, nullptr);
    ASSERT_TRUE(item->Create());
    EXPECT_EQ(item->GetCompound()->getNumChildShapes(), 1);
}

// Forces and torques given between steps act for the time of the frame that gave them, at any
// frame rate: several sub-steps a frame, one, or frames that run none. Those of the sub-step
// callback act in their own sub-step.
struct FrameRateCase
{
    const char* what;
    // The length of a frame is 1 / framesASecond.
    int framesASecond;
};

// With a fixed sub-step of 1/60 s, 30 frames a second give two sub-steps a frame, 60 give one, 120
// one every other frame, and 240 one every fourth frame.
const FrameRateCase kFrameRates[] = {
    {"30 frames a second: two sub-steps a frame", 30},
    {"60 frames a second: one sub-step a frame", 60},
    {"120 frames a second: every other frame without a sub-step", 120},
    {"240 frames a second: three frames in four without one", 240},
};

enum PushKind
{
    ForceEveryFrame,
    ForceInOneFrame,
    ForceEverySubStep,
    TorqueEveryFrame
};

struct PushCase
{
    const char* what;
    PushKind kind;
};

const PushCase kPushes[] = {
    {"a force given every frame for a second", ForceEveryFrame},
    {"a force given in one frame (at 120 and 240, one without a sub-step)", ForceInOneFrame},
    {"a force given before every sub-step for a second", ForceEverySubStep},
    {"a torque given every frame for a second", TorqueEveryFrame},
};

// Applies (12, 0, 0) before each sub-step while pushing is set, counting those sub-steps so the
// test can derive how long the force acted.
class PushBeforeSubSteps : public nPhysicWorldCallback
{
public:
    explicit PushBeforeSubSteps(nPhysicItem* item) : m_item(item) {}
    void OnSubStep(float, bool before) override
    {
        nVector force(12, 0, 0);
        // Nothing is applied after a sub-step or while pushing is off.
        if (!before || !pushing) return;
        m_item->ApplyForce(&force, 0);
        ++subSteps;
    }
    bool pushing = false;
    int subSteps = 0;

private:
    nPhysicItem* m_item;
};

// The sphere's inertia is 2/5 * 2 * 1^2 = 0.8. A force of 12 for one second on mass 2 gives speed
// 6. A torque of 3 for one second gives spin 3 / 0.8 = 3.75. A force given in one frame at 120
// frames a second gives 12 * (1/120) / 2 = 0.05.
TEST_F(BulletItem, ForcesAndTorquesGivenBetweenStepsActForTheirFramesTimeAtAnyFrameRate)
{
    NoGravity();
    const float mass = 2.0f, inertia = 0.8f;  // a sphere of radius 1: 2/5 m r^2
    const nVector force(12, 0, 0), torque(0, 0, 3);
    for (const FrameRateCase& rate : kFrameRates) {
        const float frame = 1.0f / rate.framesASecond;
        for (const PushCase& c : kPushes) {
            SCOPED_TRACE(std::string(rate.what) + ", " + c.what);
            nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), mass, nVector());
            PushBeforeSubSteps callback(item);
            world.SetCallback(&callback);
            // A short frame first, so that the frames that follow do not start on a sub-step.
            world.Step(frame / 8.0f);
            callback.pushing = c.kind == ForceEverySubStep;
            for (int i = 0; i < rate.framesASecond; ++i) {
                if (c.kind == ForceEveryFrame || (c.kind == ForceInOneFrame && i == 0)) item->ApplyForce(&force, 0);
                if (c.kind == TorqueEveryFrame) item->ApplyTorque(&torque);
                world.Step(frame);
            }
            callback.pushing = false;
            // Frames without a force until every frame's share has acted.
            for (int i = 0; i < rate.framesASecond / 4; ++i) world.Step(frame);
            world.SetCallback(0);
            // The time a force acts is one frame, the counted sub-steps times the fixed step, or
            // the full second.
            const float seconds = c.kind == ForceInOneFrame     ? frame
                                  : c.kind == ForceEverySubStep ? callback.subSteps * world.GetFixedStep()
                                                                : 1.0f;
            const float speed = c.kind == TorqueEveryFrame ? 0.0f : force.x * seconds / mass;
            const float spin = c.kind == TorqueEveryFrame ? torque.z * seconds / inertia : 0.0f;
            // The tolerance is 1% of the expectation plus 1e-6, so expectations of zero still get
            // an absolute margin.
            EXPECT_NEAR(item->GetLinearVelocity().x, speed, speed * 0.01f + 1e-6f);
            EXPECT_NEAR(item->GetAngularVelocity().z, spin, spin * 0.01f + 1e-6f);
            if (c.kind == ForceEverySubStep) {
                // One second of pushing at 1/60 s a sub-step should see 60 sub-steps, give or take
                // one for the phase.
                EXPECT_NEAR(callback.subSteps, 60, 1);
            }
            EXPECT_FALSE(item->HasWaitingForces());
            item->Destroy();
        }
    }
}

// Forces given before a sub-step act in it alone; gravity acts in every sub-step.
class PushEverySubStep : public nPhysicWorldCallback
{
public:
    explicit PushEverySubStep(nPhysicItem* item) : m_item(item) {}
    // Both the before and after calls are counted. A force is applied only before.
    void OnSubStep(float, bool before) override
    {
        nVector force(6, 0, 0);
        if (before) m_item->ApplyForce(&force, 0);
        ++(before ? beforeCount : afterCount);
    }
    int beforeCount = 0;
    int afterCount = 0;

private:
    nPhysicItem* m_item;
};

// Thirty frames of 1/30 s run 60 sub-steps of 1/60 s. A force of 6 given before each sub-step, on
// mass 1, must add exactly 6 to x over the second, and gravity must reach -9.8 in y. Each force
// acts in its own sub-step only.
TEST_F(BulletItem, ForcesOfTheSubStepCallbackActInTheirOwnSubStepAndGravityInEveryOne)
{
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector(0, 100, 0));
    PushEverySubStep push(item);
    world.SetCallback(&push);
    for (int frame = 0; frame < 30; ++frame) world.Step(1.0f / 30.0f);  // one second, 60 sub-steps
    world.SetCallback(0);
    ASSERT_EQ(push.beforeCount, 60);
    EXPECT_EQ(push.afterCount, 60);
    EXPECT_NEAR(item->GetLinearVelocity().x, 6.0f, 1e-3f) << "6 units a second squared for one second";
    EXPECT_NEAR(item->GetLinearVelocity().y, -9.8f, 1e-3f);
}

// The force of 60 is held until the next sub-step. ResetDynamics must discard it, so after half a
// second x velocity is exactly 0.
TEST_F(BulletItem, ResetDynamicsDropsAForceWaitingForItsSubStep)
{
    NoGravity();
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector());
    nVector force(60, 0, 0);
    item->ApplyForce(&force, 0);
    EXPECT_TRUE(item->HasWaitingForces());
    item->ResetDynamics();
    EXPECT_FALSE(item->HasWaitingForces());
    KitRun(world, 0.5f);
    EXPECT_EQ(item->GetLinearVelocity().x, 0.0f);
}

// The item is turned a quarter turn about y, and the torque is given in item space. The spin must
// therefore lie along the item's rotated x axis. A force of 6 on mass 1 for one 1/60 s step gives
// a speed of 0.1. The static sphere must not move at all from the same force and torque.
TEST_F(BulletItem, ForceAndTorqueOnlyMoveDynamicBodies)
{
    NoGravity();
    nBulletPhysicItem* item = Body(PhysicItemDynamic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector());
    nMatrix4 turned = nMatrix4::FromMatrix3(nMatrix3::FromEulerVector(nVector(0, 1.5707964f, 0), RotationOrderYXZ));
    item->SetMatrix(&turned);
    nVector torque(1, 0, 0);
    item->ApplyTorque(&torque);
    nVector force(0, 6, 0);
    item->ApplyForce(&force, 0);
    world.Step(world.GetFixedStep());
    nVector spin = item->GetAngularVelocity();
    nVector axis = nVector(1, 0, 0).Rotate(nMatrix3::FromEulerVector(nVector(0, 1.5707964f, 0), RotationOrderYXZ));
    EXPECT_GT(spin.Normalize().Dot(axis), 0.999f) << "item-space torque turned into world space";
    EXPECT_NEAR(item->GetLinearVelocity().y, 6.0f / 60.0f, 1e-4f);

    nBulletPhysicItem* fixed = Body(PhysicItemStatic, PhysicShapeSphere, nVector(1, 0, 0), 1.0f, nVector(5, 0, 0));
    fixed->ApplyForce(&force, 0);
    fixed->ApplyTorque(&torque);
    world.Step(world.GetFixedStep());
    EXPECT_TRUE(VectorNear(fixed->GetLinearVelocity(), nVector(0, 0, 0), 0.0f));
    EXPECT_TRUE(VectorNear(fixed->GetAngularVelocity(), nVector(0, 0, 0), 0.0f));
}

}
