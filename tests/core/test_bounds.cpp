/*
 * Tests for bounding volumes and the helpers around them. Covered here are the axis-aligned box
 * (`nMinMax`) growth, outcodes and ray and segment hits, oriented boxes built from optional
 * pointers or from a box, planes, frustum visibility tests against spheres, points, boxes and
 * other frusta, the separating-axis test, key/value pair sorts and the closest point on a segment.
 * Table-driven cases check exact expected values worked out by hand. Randomised cases use fixed
 * seeds, so any failure repeats; they cross-check one routine against another or against sampled
 * points. Each test builds its own frustum or box, so tests share no mutable state.
 */
#include "core/nBounds.h"
#include "core/nFrustum.h"
#include "core/nPairSort.h"
#include "tests/support/nMathExpect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// Unit cube shared by the outcode, ray and segment tables; its faces at 0 and 1 keep expected hit
// points easy to read off.
const nMinMax kUnit(nVector(0, 0, 0), nVector(1, 1, 1));
// Serves as a real expectation (rays starting inside report a zero normal) and as filler in miss
// cases, where point and normal are never checked.
const nVector kOrigin(0, 0, 0);

// Prints x, y and z only, so failure messages name the table row or random sample that failed; w
// is not shown.
std::string Str(const nVector& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Axis-aligned box

TEST(MinMax, IncludeAndMergeGrowTheBox)
{
    // Starts as a degenerate box at one point; each Include widens min and max per axis, e.g. (3,
    // -2, 1) lowers min.y to -2 and raises max.x to 3.
    nMinMax box(nVector(1, 1, 1), nVector(1, 1, 1));
    box.Include(nVector(3, -2, 1));
    box.Include(nVector(2, 0, 5));
    EXPECT_TRUE(VectorNear(box.min, nVector(1, -2, 1), 0.0f));
    EXPECT_TRUE(VectorNear(box.max, nVector(3, 1, 5), 0.0f));
    // Merge takes the per-axis minimum of mins and maximum of maxes: min.x drops to -4, max.y
    // rises to 9, min.z drops to 0.
    box.Merge(nMinMax(nVector(-4, 0, 0), nVector(0, 9, 2)));
    EXPECT_TRUE(VectorNear(box.min, nVector(-4, -2, 0), 0.0f));
    EXPECT_TRUE(VectorNear(box.max, nVector(3, 9, 5), 0.0f));
}

// Expected outcode bits: 0x01 past max x, 0x02 below min x, 0x04 past max y, 0x08 below min y,
// then z with the order swapped. A point beyond several sides ORs their bits together.
TEST(MinMax, OutcodeNamesTheSidesAPointIsBeyond)
{
    struct Case
    {
        nVector p;
        uint32_t code;
    };
    const Case cases[] = {
        {nVector(0.5f, 0.5f, 0.5f), 0},
        {nVector(1, 0.5f, 0), 0},  // on the surface counts as inside
        {nVector(0, 1, 1), 0},
        {nVector(2, 0.5f, 0.5f), 0x01},
        {nVector(-1, 0.5f, 0.5f), 0x02},
        {nVector(0.5f, 2, 0.5f), 0x04},
        {nVector(0.5f, -1, 0.5f), 0x08},
        {nVector(0.5f, 0.5f, -1), 0x10},  // the z pair is reversed: below is 0x10
        {nVector(0.5f, 0.5f, 2), 0x20},
        {nVector(2, -1, 2), 0x01 | 0x08 | 0x20},
    };
    // Each case prints its point on failure, so a wrong bit can be traced to one row.
    for (const Case& c : cases)
        EXPECT_EQ(kUnit.GetOutcode(c.p), c.code) << Str(c.p);
}

// IntersectRayRange returns parametric entry and exit along dir. From x = -5 with dir (1, 0, 0),
// the ray reaches x = 0 at t = 5 and x = 1 at t = 6.
TEST(MinMax, RayRangeGivesEntryAndExit)
{
    // Pre-set to -1 so the first ASSERT can only pass if both outputs are written.
    float entry = -1, exit = -1;
    ASSERT_TRUE(kUnit.IntersectRayRange(nVector(-5, 0.5f, 0.5f), nVector(1, 0, 0), entry, exit));
    EXPECT_FLOAT_EQ(entry, 5);
    EXPECT_FLOAT_EQ(exit, 6);
    EXPECT_FALSE(kUnit.IntersectRayRange(nVector(-5, 2, 0.5f), nVector(1, 0, 0), entry, exit));      // parallel, outside the y slab
    EXPECT_FALSE(kUnit.IntersectRayRange(nVector(-5, 0.5f, 0.5f), nVector(-1, 0, 0), entry, exit));  // pointing away

    // t is measured in lengths of dir, not distance: with dir z = 2, going from z = 0.5 to z = 1
    // takes 0.5 / 2 = 0.25.
    ASSERT_TRUE(kUnit.IntersectRayRange(nVector(0.5f, 0.5f, 0.5f), nVector(0, 0, 2), entry, exit));
    EXPECT_FLOAT_EQ(entry, 0);  // starts inside: entry stays 0
    EXPECT_FLOAT_EQ(exit, 0.25f);
}

// IntersectRay must give the point and outward normal of the face entered. A ray that starts
// inside reports its own origin and a zero normal. At the corner and edge rows several faces are
// entered at once, and the expected normal is the -x one.
TEST(MinMax, RayTable)
{
    struct Case
    {
        nVector origin, dir;
        bool hit;
        nVector point, normal;
    };
    // Row "misses x face": from (-0.5, 3) along (1, -2), x = 0 is reached at t = 0.5 with y = 2,
    // above the box, so no x face is hit. y = 1 is reached at t = 1 with x = 0.5, which is on the
    // top face.
    const Case cases[] = {
        {nVector(0.5f, 0.5f, 0.5f), nVector(1, 0, 0), true, nVector(0.5f, 0.5f, 0.5f), kOrigin},  // inside
        {nVector(-1, 0.5f, 0.5f), nVector(1, 0, 0), true, nVector(0, 0.5f, 0.5f), nVector(-1, 0, 0)},
        {nVector(2, 0.5f, 0.5f), nVector(-1, 0, 0), true, nVector(1, 0.5f, 0.5f), nVector(1, 0, 0)},
        {nVector(0.5f, 3, 0.5f), nVector(0, -1, 0), true, nVector(0.5f, 1, 0.5f), nVector(0, 1, 0)},
        {nVector(0.5f, -3, 0.5f), nVector(0, 4, 0), true, nVector(0.5f, 0, 0.5f), nVector(0, -1, 0)},
        {nVector(0.5f, 0.5f, -2), nVector(0, 0, 1), true, nVector(0.5f, 0.5f, 0), nVector(0, 0, -1)},
        {nVector(0.5f, 0.5f, 5), nVector(0, 0, -2), true, nVector(0.5f, 0.5f, 1), nVector(0, 0, 1)},
        {nVector(-1, -1, -1), nVector(1, 1, 1), true, nVector(0, 0, 0), nVector(-1, 0, 0)},            // corner
        {nVector(-1, 2, 0.5f), nVector(1, -1, 0), true, nVector(0, 1, 0.5f), nVector(-1, 0, 0)},       // edge
        {nVector(-0.5f, 3, 0.5f), nVector(1, -2, 0), true, nVector(0.5f, 1, 0.5f), nVector(0, 1, 0)},  // misses x face, enters y
        {nVector(-1, 0.5f, 0.5f), nVector(-1, 0, 0), false, kOrigin, kOrigin},                         // pointing away
        {nVector(-1, 2, 0.5f), nVector(1, 0, 0), false, kOrigin, kOrigin},                             // parallel above
        {nVector(-1, 0.5f, 0.5f), nVector(1, 2, 0), false, kOrigin, kOrigin},                          // passes by
        {nVector(2, 0.5f, 0.5f), nVector(0, 0, 1), false, kOrigin, kOrigin},                           // parallel to the x faces, beyond
    };
    for (const Case& c : cases) {
        // Outputs are pre-filled with 9s so a call that leaves them untouched cannot match an
        // expectation by chance.
        nVector hit(9, 9, 9), normal(9, 9, 9);
        ASSERT_EQ(kUnit.IntersectRay(c.origin, c.dir, hit, &normal), c.hit) << Str(c.origin) << " along " << Str(c.dir);
        if (!c.hit)
            continue;
        // The hit is compared as a four-component vector with w = 1, so IntersectRay is expected
        // to write a point, not a direction.
        EXPECT_TRUE(Vector4Near(hit, nVector(c.point.x, c.point.y, c.point.z, 1), 1e-6f)) << Str(c.origin);
        // Normals are compared with zero tolerance: each must be an exact axis unit vector or
        // zero.
        EXPECT_TRUE(VectorNear(normal, c.normal, 0.0f)) << Str(c.origin);
        nVector again;
        // Passing nullptr for the normal must still report the hit.
        EXPECT_TRUE(kUnit.IntersectRay(c.origin, c.dir, again, nullptr));  // normal optional
    }
}

// IntersectSegment reports where the segment enters the box, not its end. A start inside gives the
// start itself and a zero normal. A segment whose line would hit the box beyond its end must
// report no hit.
TEST(MinMax, SegmentTable)
{
    struct Case
    {
        nVector start, end;
        bool hit;
        nVector point, normal;
    };
    const Case cases[] = {
        {nVector(0.5f, 0.5f, 0.5f), nVector(5, 5, 5), true, nVector(0.5f, 0.5f, 0.5f), kOrigin},  // starts inside
        // Ends inside: the hit is where the segment enters, not its end.
        {nVector(-1, 0.5f, 0.5f), nVector(0.5f, 0.5f, 0.5f), true, nVector(0, 0.5f, 0.5f), nVector(-1, 0, 0)},
        {nVector(0.25f, 0.75f, 4), nVector(0.25f, 0.75f, 0.5f), true, nVector(0.25f, 0.75f, 1), nVector(0, 0, 1)},
        {nVector(-1, 0.5f, 0.5f), nVector(2, 0.5f, 0.5f), true, nVector(0, 0.5f, 0.5f), nVector(-1, 0, 0)},  // through
        {nVector(-1, 0.2f, 0.2f), nVector(-0.5f, 0.8f, 0.8f), false, kOrigin, kOrigin},                      // both beyond x = 0
        {nVector(-1, 0.5f, 0.5f), nVector(0.5f, 3, 0.5f), false, kOrigin, kOrigin},                          // stops short of the box's top
        {nVector(-2, 0.5f, 0.5f), nVector(-0.5f, 0.5f, 0.5f), false, kOrigin, kOrigin},                      // ends before the box
    };
    for (const Case& c : cases) {
        nVector hit(9, 9, 9), normal(9, 9, 9);
        // ASSERT rather than EXPECT, so a wrong hit flag stops the row before its point is
        // checked.
        ASSERT_EQ(kUnit.IntersectSegment(c.start, c.end, hit, &normal), c.hit) << Str(c.start) << " to " << Str(c.end);
        if (!c.hit)
            continue;
        EXPECT_TRUE(Vector4Near(hit, nVector(c.point.x, c.point.y, c.point.z, 1), 1e-6f)) << Str(c.start);
        EXPECT_TRUE(VectorNear(normal, c.normal, 0.0f)) << Str(c.start);
    }
}

// Cross-checks the face-walking IntersectRay against the slab interval of IntersectRayRange on
// 5000 random rays, using an off-centre box so no axis is symmetric. Both must agree on hit or
// miss, and the hit point must equal a + dir * entry.
TEST(MinMax, RayAndSegmentAgreeWithTheSlabTest)
{
    // Two independent algorithms: the face walk and the slab interval must give the same hits.
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-4, 4);
    const nMinMax box(nVector(-1, -0.5f, 0), nVector(1.5f, 1, 2));
    int hits = 0;
    for (int n = 0; n < 5000; ++n) {
        const nVector a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        // dir spans a to b, so on the segment t runs from 0 to 1 and a segment hit needs entry <=
        // 1.
        const nVector dir = b - a;
        float entry, exit;
        const bool slab = box.IntersectRayRange(a, dir, entry, exit);
        nVector hit;
        const bool ray = box.IntersectRay(a, dir, hit, nullptr);
        ASSERT_EQ(ray, slab) << Str(a) << " along " << Str(dir);
        if (ray) {
            ASSERT_TRUE(VectorNear(hit, a + dir * entry, 1e-4f)) << Str(a) << " along " << Str(dir);
        }
        // The slab interval alone gives the expected segment result: a ray hit whose entry lies
        // within the segment's length.
        const bool segmentWanted = slab && entry <= 1;
        ASSERT_EQ(box.IntersectSegment(a, b, hit, nullptr), segmentWanted) << Str(a) << " to " << Str(b);
        if (segmentWanted) {
            ++hits;
            ASSERT_TRUE(VectorNear(hit, a + dir * entry, 1e-4f)) << Str(a) << " to " << Str(b);
        }
    }
    // Guards against a sample that mostly misses and so tests little of the hit path.
    EXPECT_GT(hits, 100);  // the sample exercised the hit path
}

// ---------------------------------------------------------------------------------------------
// Oriented box

TEST(OBB, ConstructionDefaultsAndFromMinMax)
{
    // A default OBB sits at the origin with w = 1, unit scale and a default-constructed
    // orientation.
    const nOBB def;
    EXPECT_TRUE(Vector4Near(def.position, nVector(0, 0, 0, 1), 0.0f));
    EXPECT_TRUE(Vector4Near(def.scale, nVector(1, 1, 1, 1), 0.0f));
    EXPECT_TRUE(MatrixNear(def.orientation, nMatrix3(), 0.0f));

    const nVector pos(1, 2, 3), size(4, 5, 6);
    const nMatrix3 rot = nMatrix3::RotationZ(0.5f);
    // The constructor takes optional pointers. Position is only used when size is also given,
    // while orientation is applied on its own.
    const nOBB onlyPos(&pos, nullptr, &rot);  // position is taken only with a size
    EXPECT_TRUE(VectorNear(onlyPos.position, kOrigin, 0.0f));
    EXPECT_TRUE(MatrixNear(onlyPos.orientation, rot, 0.0f));
    const nOBB both(&pos, &size, nullptr);
    EXPECT_TRUE(VectorNear(both.position, pos, 0.0f));
    EXPECT_TRUE(VectorNear(both.scale, size, 0.0f));

    // Built from a box, position is the centre ((-1 + 3) / 2 = 1, 0.5, 3) and scale is the full
    // extent (4, 1, 2), not half of it.
    const nOBB fromBox(nMinMax(nVector(-1, 0, 2), nVector(3, 1, 4)));
    EXPECT_TRUE(Vector4Near(fromBox.position, nVector(1, 0.5f, 3, 1), 0.0f));
    EXPECT_TRUE(Vector4Near(fromBox.scale, nVector(4, 1, 2, 1), 0.0f));
}

// A 2 x 2 x 4 box turned 45° about z: each local half extent of 1 projects onto world x and y as
// cos45 + sin45 = √2. z stays at ±2, and x is offset by the position 10.
TEST(OBB, EnclosingBoxOfARotatedBox)
{
    const nVector pos(10, 0, 0), size(2, 2, 4);
    const nMatrix3 rot = nMatrix3::RotationZ(3.14159265f / 4);
    const nOBB box(&pos, &size, &rot);
    const nMinMax mm = box.GetMinMax();
    const float r = std::sqrt(2.0f);
    EXPECT_TRUE(VectorNear(mm.min, nVector(10 - r, -r, -2), 1e-5f));
    EXPECT_TRUE(VectorNear(mm.max, nVector(10 + r, r, 2), 1e-5f));
}

// The box centre (1, 2, 3), turned 90° about z, becomes (-2, 1, 3), and moving by (5, 0, 0) gives
// (3, 1, 3). Scale is unchanged. The half extents (1, 2, 3) swap on x and y, giving x 3±2, y 1±1
// and z 3±3.
TEST(OBB, TransformMovesAndTurnsButKeepsTheSize)
{
    nOBB box(nMinMax(nVector(0, 0, 0), nVector(2, 4, 6)));
    const nMatrix4 m = nMatrix4::ComposeEuler(nVector(5, 0, 0), nVector(0, 0, 3.14159265f / 2), nVector(1, 1, 1), kOrigin);
    box.Transform(m);
    EXPECT_TRUE(VectorNear(box.position, nVector(3, 1, 3), 1e-5f));
    EXPECT_TRUE(VectorNear(box.scale, nVector(2, 4, 6), 0.0f));
    EXPECT_TRUE(MatrixNear(box.orientation, nMatrix3::RotationZ(3.14159265f / 2), 1e-6f));
    const nMinMax mm = box.GetMinMax();
    EXPECT_TRUE(VectorNear(mm.min, nVector(1, 0, 0), 1e-5f));
    EXPECT_TRUE(VectorNear(mm.max, nVector(5, 2, 6), 1e-5f));
}

// ---------------------------------------------------------------------------------------------
// Planes and frusta

TEST(Plane, SetFromPointAndNormal)
{
    // A default plane has d = 0.
    nPlane p;
    EXPECT_EQ(p.d, 0.0f);
    const nVector point(0, 3, 0);
    // d = -dot(normal, point) = -(2 * 3) = -6. The distance to (7, 5, -1) is 2 * 5 - 6 = 4, scaled
    // by the normal's length of 2.
    p.Set(&point, nVector(0, 2, 0), nullptr);
    EXPECT_FLOAT_EQ(p.d, -6);
    EXPECT_FLOAT_EQ(p.GetDistance(nVector(7, 5, -1)), 4);  // in units of the (unnormalised) normal

    // With no point, the plane passes through the origin.
    p.Set(nullptr, nVector(1, 0, 0), nullptr);
    EXPECT_TRUE(VectorNear(p.point, kOrigin, 0.0f));
    EXPECT_EQ(p.d, 0.0f);

    const nMatrix4 m = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0, 3.14159265f / 2, 0), nVector(1, 1, 1), kOrigin);
    // With a matrix and no point, the point is the matrix translation (1, 2, 3). The 90° turn
    // about y maps (0, 0, 2) to (2, 0, 0), so d = -(2 * 1) = -2.
    p.Set(nullptr, nVector(0, 0, 2), &m);  // the matrix's translation, the normal turned but not normalised
    EXPECT_TRUE(VectorNear(p.point, nVector(1, 2, 3), 1e-6f));
    EXPECT_TRUE(VectorNear(p.normal, nVector(2, 0, 0), 1e-6f));
    EXPECT_NEAR(p.d, -2, 1e-5f);
    // A given point is transformed too: (0, 3, 0) is unaffected by the y turn, then moved by (1,
    // 2, 3) to (1, 5, 3).
    p.Set(&point, nVector(0, 1, 0), &m);
    EXPECT_TRUE(VectorNear(p.point, nVector(1, 5, 3), 1e-6f));
}

// Width 10 and height 6 put the right plane (index 3) at x = 5. A sphere is Outside only when its
// centre lies beyond a plane by more than its radius; exactly the radius counts as Clipped. The
// near plane is at z = 1, so a centre at z = 0 is 1 beyond it, more than the radius of 0.5.
TEST(Frustum, OrthographicSphereTest)
{
    nFrustum f;
    f.SetOrthographic(10, 6, 1, 100, nullptr, 1, 1);
    EXPECT_TRUE(VectorNear(f.planes[3].point, nVector(5, 0, 0), 0.0f));
    EXPECT_EQ(f.TestSphere(nVector(4, 0, 2), 0.5f), VisibilityInside);
    EXPECT_EQ(f.TestSphere(nVector(6, 0, 2), 0.5f), VisibilityOutside);
    EXPECT_EQ(f.TestSphere(nVector(5.5f, 0, 2), 0.5f), VisibilityClipped);  // beyond by exactly the radius
    EXPECT_EQ(f.TestSphere(nVector(0, 2.9f, 50), 0.5f), VisibilityClipped);
    EXPECT_EQ(f.TestSphere(nVector(0, 0, 0.8f), 0.5f), VisibilityClipped);  // crosses the near plane
    EXPECT_EQ(f.TestSphere(nVector(0, 0, 0), 0.5f), VisibilityOutside);     // in front of it
    EXPECT_EQ(f.TestSphere(nVector(0, 0, 101), 0.5f), VisibilityOutside);   // beyond the far plane
    // Corner 1 is the near top-right corner and corner 7 the far bottom-left one, matching the
    // corner table in the perspective test.
    EXPECT_TRUE(VectorNear(f.corners[1], nVector(5, 3, 1), 0.0f));
    EXPECT_TRUE(VectorNear(f.corners[7], nVector(-5, -3, 100), 0.0f));

    // The two scale arguments multiply the half extents: 5 * 2 = 10 on x and 3 * 0.5 = 1.5 on y.
    f.SetOrthographic(10, 6, 1, 100, nullptr, 2, 0.5f);  // scales widen and flatten
    EXPECT_TRUE(VectorNear(f.planes[3].point, nVector(10, 0, 0), 0.0f));
    EXPECT_TRUE(VectorNear(f.planes[0].point, nVector(0, 1.5f, 0), 0.0f));
}

// Half the angle 1.2 gives tan(0.6) as the y slope; the x slope is divided by the argument 1.5.
// Every corner must lie on exactly its four planes and strictly inside the other two. Inside means
// negative distance, so the planes face outward.
TEST(Frustum, PerspectiveCornersLieOnTheirPlanes)
{
    nFrustum f;
    f.SetPerspective(1.2f, 0.5f, 50, nullptr, 1.5f, 1);
    const float tx = std::tan(0.6f) / 1.5f, ty = std::tan(0.6f);
    EXPECT_TRUE(VectorNear(f.corners[0], nVector(-0.5f * tx, 0.5f * ty, 0.5f), 1e-6f));
    EXPECT_TRUE(VectorNear(f.corners[6], nVector(50 * tx, -50 * ty, 50), 1e-5f));
    // Which corners lie on each plane: top, bottom, left, right, near, far.
    const int on[6][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {0, 3, 4, 7}, {1, 2, 5, 6}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 8; ++c) {
            const float d = f.planes[p].GetDistance(f.corners[c]);
            const bool onPlane = std::find(on[p], on[p] + 4, c) != on[p] + 4;
            if (onPlane)
                EXPECT_NEAR(d, 0.0f, 1e-4f) << "plane " << p << " corner " << c;
            else
                EXPECT_LT(d, -1e-3f) << "plane " << p << " corner " << c;
        }
}

// A frustum built with a matrix must equal the local frustum moved by it: corners transform
// directly, and with unit scale each signed plane distance is kept.
TEST(Frustum, MatrixPlacesPlanesAndCorners)
{
    nFrustum local, world;
    const nMatrix4 m = nMatrix4::ComposeEuler(nVector(3, -2, 7), nVector(0.3f, 1.1f, -0.4f), nVector(1, 1, 1), kOrigin);
    local.SetPerspective(1.0f, 1, 20, nullptr, 1, 1);
    world.SetPerspective(1.0f, 1, 20, &m, 1, 1);
    for (int c = 0; c < 8; ++c)
        EXPECT_TRUE(VectorNear(world.corners[c], local.corners[c].Transform(m), 1e-5f));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int n = 0; n < 50; ++n) {
        // z is shifted by 10 so most samples lie ahead of the frustum, but only distances are
        // compared, so points outside are checked as well.
        const nVector p(u(rng), u(rng), u(rng) + 10);
        for (int i = 0; i < 6; ++i)
            ASSERT_NEAR(world.planes[i].GetDistance(p.Transform(m)), local.planes[i].GetDistance(p), 1e-4f);
    }
}

// The points straddling the frustum give Clipped. All three "beyond" points lie past the right
// plane x = 5, giving Outside. A margin of 1 brings x = 5.5 within reach, giving Clipped.
TEST(Frustum, PointsTest)
{
    nFrustum f;
    f.SetOrthographic(10, 6, 1, 100, nullptr, 1, 1);
    const nVector inside[] = {nVector(0, 0, 5), nVector(4, 2, 90)};
    const nVector straddle[] = {nVector(0, 0, 5), nVector(7, 0, 5)};
    const nVector beyond[] = {nVector(6, 0, 5), nVector(8, 2, 50), nVector(5.5f, -2, 2)};
    EXPECT_EQ(f.TestPoints(2, inside, 0), VisibilityInside);
    EXPECT_EQ(f.TestPoints(2, straddle, 0), VisibilityClipped);
    EXPECT_EQ(f.TestPoints(3, beyond, 0), VisibilityOutside);
    EXPECT_EQ(f.TestPoints(3, beyond, 1), VisibilityClipped);  // a margin lets points lie a little beyond
}

// With angle 1.5, the half width at z = 10 is tan(0.75) * 10 ≈ 9.3. Boxes at x 5..20 cross that
// edge, and boxes at x 30..40 lie past it even at z = 12 (≈ 11.2). The near plane is at z = 1, so
// a box at z 0.2..0.5 is Outside.
TEST(Frustum, BoxTest)
{
    nFrustum f;
    f.SetPerspective(1.5f, 1, 100, nullptr, 1, 1);
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(-1, -1, 10), nVector(1, 1, 12)), nullptr), VisibilityInside);
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(5, -1, 10), nVector(20, 1, 12)), nullptr), VisibilityClipped);
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(30, -1, 10), nVector(40, 1, 12)), nullptr), VisibilityOutside);
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(-1, -1, -5), nVector(1, 1, -2)), nullptr), VisibilityOutside);      // behind
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(-1, -1, 0.2f), nVector(1, 1, 0.5f)), nullptr), VisibilityOutside);  // before near

    // The same outside box moved into view by a matrix.
    const nMatrix4 m = nMatrix4::Translation(nVector(-35, 0, 0));
    // Moving the box by -35 puts it at x -5..5, within ±9.3, so it becomes Inside.
    EXPECT_EQ(f.TestMinMax(nMinMax(nVector(30, -1, 10), nVector(40, 1, 12)), &m), VisibilityInside);
}

// Samples 200 points per random box, placing every other box with a rotation matrix, and takes
// each point's largest signed plane distance. The ±1e-3 band keeps points on a plane from counting
// either way. Clipped results are not checked.
TEST(Frustum, BoxTestAgreesWithSampledPoints)
{
    // Outside must mean no point of the box is in the volume; inside must mean every point is.
    nFrustum f;
    const nMatrix4 cam = nMatrix4::ComposeEuler(nVector(2, 1, -3), nVector(0.2f, -0.6f, 0.1f), nVector(1, 1, 1), kOrigin);
    f.SetPerspective(1.2f, 1, 30, &cam, 1.3f, 1);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> centre(-25, 25), extent(0.1f, 6), unit(0, 1), angle(-3, 3);
    int seen[3] = {0, 0, 0};
    for (int n = 0; n < 2000; ++n) {
        const nVector c(centre(rng), centre(rng), centre(rng)), e(extent(rng), extent(rng), extent(rng));
        const nMinMax box(c - e, c + e);
        const bool placed = n % 2 == 1;
        const nMatrix4 m = nMatrix4::ComposeEuler(nVector(0, 0, 0), nVector(angle(rng), angle(rng), angle(rng)),
                                                  nVector(1, 1, 1), kOrigin);
        const int result = f.TestMinMax(box, placed ? &m : nullptr);
        // The result indexes seen directly, which fits only visibility values from 0 to 2. The
        // final EXPECTs require every result to occur at least once.
        ++seen[result];
        bool anyIn = false, anyOut = false;
        for (int s = 0; s < 200; ++s) {
            nVector p(box.min.x + (box.max.x - box.min.x) * unit(rng), box.min.y + (box.max.y - box.min.y) * unit(rng),
                      box.min.z + (box.max.z - box.min.z) * unit(rng));
            if (placed)
                p = p.Transform(m);
            float worst = -1e30f;
            for (const nPlane& plane : f.planes)
                worst = std::max(worst, plane.GetDistance(p));
            if (worst < -1e-3f)
                anyIn = true;
            if (worst > 1e-3f)
                anyOut = true;
        }
        if (result == VisibilityOutside) {
            ASSERT_FALSE(anyIn) << "box " << n << " reported outside";
        }
        if (result == VisibilityInside) {
            ASSERT_FALSE(anyOut) << "box " << n << " reported inside";
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

// A narrow frustum 20 units ahead lies within the wide one: Inside. Tested the other way round,
// the wide one is Clipped. A frustum 500 units to the side is Outside, and one turned 90° about y
// to look across the wide one's view is Clipped.
TEST(Frustum, FrustumTest)
{
    nFrustum big, small, far, side;
    big.SetPerspective(1.5f, 1, 100, nullptr, 1, 1);
    const nMatrix4 ahead = nMatrix4::Translation(nVector(0, 0, 20));
    small.SetPerspective(0.3f, 1, 5, &ahead, 1, 1);
    EXPECT_EQ(big.TestFrustum(small), VisibilityInside);
    EXPECT_EQ(small.TestFrustum(big), VisibilityClipped);

    const nMatrix4 away = nMatrix4::Translation(nVector(500, 0, 0));
    far.SetPerspective(0.3f, 1, 5, &away, 1, 1);
    EXPECT_EQ(big.TestFrustum(far), VisibilityOutside);

    const nMatrix4 across = nMatrix4::ComposeEuler(nVector(-40, 0, 50), nVector(0, 3.14159265f / 2, 0), nVector(1, 1, 1), kOrigin);
    side.SetPerspective(0.5f, 1, 100, &across, 1, 1);
    EXPECT_EQ(big.TestFrustum(side), VisibilityClipped);
}

// Projects both point sets onto the x axis; set a spans 0..10, and b's y and z values play no
// part. b strictly within (0, 10) is Inside, disjoint is Outside, and touching or overlapping an
// end is Clipped.
TEST(SeparatingAxis, ProjectsBothSetsOnTheAxis)
{
    const nVector a[] = {nVector(0, 0, 0), nVector(10, 0, 0)};
    struct Case
    {
        float lo, hi;
        int want;
    };
    const Case cases[] = {
        {2, 3, VisibilityInside}, {-5, -1, VisibilityOutside}, {11, 12, VisibilityOutside}, {-1, 3, VisibilityClipped}, {0, 3, VisibilityClipped},  // touching the end is not strictly inside
        {10, 12, VisibilityClipped},                                                                                                                // touching counts as overlapping
    };
    for (const Case& c : cases) {
        const nVector b[] = {nVector(c.lo, 5, 5), nVector(c.hi, -5, 0)};
        EXPECT_EQ(SeparatingAxisTest(nVector(1, 0, 0), 2, a, 2, b), c.want) << c.lo << ".." << c.hi;
    }
    const nVector b[] = {nVector(2, 0, 0)};
    // With no points in set a there is nothing to overlap, so the result is Outside.
    EXPECT_EQ(SeparatingAxisTest(nVector(1, 0, 0), 0, a, 1, b), VisibilityOutside);  // nothing to overlap
}

// ---------------------------------------------------------------------------------------------
// Pair sorts and closest point

TEST(PairSort, SortsByKeyCarryingValues)
{
    nKeyValuePair pairs[] = {{3, 30}, {1, 10}, {2, 20}};
    // The first and last indices are both inclusive: 0 and 2 sort all three pairs.
    SortPairsByKey(pairs, 0, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pairs[i].key, (float)(i + 1));
        EXPECT_EQ(pairs[i].value, (i + 1) * 10);
    }
}

// Keys from 0 to 5 force many duplicates. Two guard pairs on each side of the range 2..n+1 must
// stay in place. The sorted range must be non-decreasing and hold the same key/value pairs as
// before. Stability is not checked.
TEST(PairSort, MatchesStandardSortWithManyEqualKeys)
{
    std::mt19937 rng(8);
    for (int n : {0, 1, 2, 17, 1000}) {
        std::uniform_int_distribution<int> key(0, 5);
        std::vector<nKeyValuePair> pairs(n + 4);
        for (int i = 0; i < n + 4; ++i)
            pairs[i] = {(float)key(rng), i};
        std::vector<nKeyValuePair> before = pairs;
        // n = 0 has no range to sort, so only the guards are checked.
        if (n > 0)
            SortPairsByKey(pairs.data(), 2, n + 1);  // a sub-range: the two pairs either side stay put
        for (int i : {0, 1, n + 2, n + 3})
            EXPECT_EQ(pairs[i].value, before[i].value);
        std::vector<std::pair<float, int>> got, want;
        for (int i = 2; i < n + 2; ++i) {
            got.push_back({pairs[i].key, pairs[i].value});
            want.push_back({before[i].key, before[i].value});
        }
        for (size_t i = 1; i < got.size(); ++i)
            ASSERT_LE(got[i - 1].first, got[i].first);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "the same pairs, only reordered";
    }
}

// Every seventh key is NaN. The expected result puts all NaNs at the end and the other keys in
// non-decreasing order.
TEST(PairSort, NaNKeysDoNotBreakTheSort)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<nKeyValuePair> pairs;
    for (int i = 0; i < 200; ++i)
        pairs.push_back({i % 7 == 0 ? nan : (float)((i * 37) % 101), i});
    SortPairsByKey(pairs.data(), 0, (int)pairs.size() - 1);
    size_t firstNaN = pairs.size();
    for (size_t i = 0; i < pairs.size(); ++i)
        if (std::isnan(pairs[i].key) && firstNaN == pairs.size())
            firstNaN = i;
    // If no key is NaN, firstNaN stays at size and this loop checks nothing.
    for (size_t i = firstNaN; i < pairs.size(); ++i)
        EXPECT_TRUE(std::isnan(pairs[i].key));
    for (size_t i = 1; i < firstNaN; ++i)
        EXPECT_LE(pairs[i - 1].key, pairs[i].key);
}

// Equal keys must keep their input order (objects[1] before objects[4], objects[0] before
// objects[2]). The input array ends up sorted as well, and out receives the same order.
TEST(PairSort, BubbleSortIsStableAndCopies)
{
    int objects[5];
    nKeyPointerPair pairs[] = {{3, &objects[0]}, {1, &objects[1]}, {3, &objects[2]}, {0, &objects[3]}, {1, &objects[4]}};
    nKeyPointerPair out[5] = {};
    BubbleSortPairs(5, pairs, out);
    const int keys[] = {0, 1, 1, 3, 3};
    void* order[] = {&objects[3], &objects[1], &objects[4], &objects[0], &objects[2]};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].key, keys[i]);
        EXPECT_EQ(out[i].pointer, order[i]);
        EXPECT_EQ(pairs[i].pointer, order[i]);  // sorted in place as well
    }
    // A single pair must still be copied to out.
    nKeyPointerPair one[] = {{5, &objects[0]}}, oneOut[1] = {};
    BubbleSortPairs(1, one, oneOut);
    EXPECT_EQ(oneOut[0].pointer, &objects[0]);
}

// Returns the clamped parameter t along a to b and, if q is given, writes the point with w = 1.
// (2, 3, 0) projects to x = 2, so t = (2 - 1) / 4 = 0.25. Points past either end clamp to t = 0 or
// t = 1.
TEST(ClosestPoint, ProjectsOntoTheSegmentAndClamps)
{
    const nVector a(1, 0, 0), b(5, 0, 0);
    struct Case
    {
        nVector p;
        float t;
        nVector q;
    };
    const Case cases[] = {
        {nVector(2, 3, 0), 0.25f, nVector(2, 0, 0)},
        {nVector(-4, 1, 1), 0, nVector(1, 0, 0)},
        {nVector(9, -1, 2), 1, nVector(5, 0, 0)},
    };
    for (const Case& c : cases) {
        nVector q(9, 9, 9, 9);
        EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, c.p, &q), c.t);
        EXPECT_TRUE(Vector4Near(q, nVector(c.q.x, c.q.y, c.q.z, 1), 1e-6f));
        // Passing nullptr for the point must give the same t.
        EXPECT_FLOAT_EQ(ClosestPointOnSegment(a, b, c.p, nullptr), c.t);
    }
    // A zero-length segment has one point to offer: its start, at t = 0.
    nVector q;
    // A zero-length segment must return t = 0 and its start.
    EXPECT_EQ(ClosestPointOnSegment(a, a, nVector(3, 3, 3), &q), 0.0f);
    EXPECT_TRUE(VectorNear(q, a, 0.0f));
}
