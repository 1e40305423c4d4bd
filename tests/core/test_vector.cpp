/*
 * Exercises nVector and nVector2 through their public operations: arithmetic whose results carry a
 * w of one, normalizing and length clamping with their small-length cut-offs, matrix transforms,
 * seeded random draws, 32-bit colour packing, the script-log dump and conversion to and from
 * nMetaTag trees. Each test builds vectors directly and checks them with the support header's
 * comparisons. Vector4Near is used wherever w is part of the expectation, and VectorNear where
 * only x, y and z are. The random test reseeds the engine generator so its draws can be compared
 * exactly. The NML tests walk a tag's children in order through two local helpers.
 */
#include "core/nMatrix.h"
#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "core/nVector.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Quiet NaN. nClamp is expected to pass it through, and PackColor is expected to turn it into byte
// 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// ---------------------------------------------------------------------------------------------
// Arithmetic

TEST(Vector, NewVectorIsOriginPoint)
{
    // A default-constructed vector is a point at the origin, with w 1 rather than 0.
    nVector v;
    EXPECT_TRUE(Vector4Near(v, nVector(0, 0, 0, 1), 0.0f));
}

// The operands carry w 7 and 9, yet every result below is expected to have w 1. The operators act
// on x, y and z only and do not combine w. The cross product case works out to (27, 6, -13).
TEST(Vector, ArithmeticWorksOnXyzAndGivesWOne)
{
    const nVector a(1, 2, 3, 7), b(4, -5, 6, 9);
    // The label is streamed with a failing expectation so that the failing operation can be
    // identified.
    struct Case
    {
        const char* what;
        nVector got, want;
    };
    // All results are computed when the array is built. For a / b the expected values are 1/4 =
    // 0.25, 2/-5 = -0.4 and 3/6 = 0.5. The per-vector clamp takes -2 into [-1, 0] as -1, 0.5 into
    // [1, 2] as 1, and 9 into [2, 3] as 3. The scalar clamp also resets the input's w of 5 to 1.
    const Case cases[] = {
        {"a + b", a + b, nVector(5, -3, 9, 1)},
        {"a - b", a - b, nVector(-3, 7, -3, 1)},
        {"-a", -a, nVector(-1, -2, -3, 1)},
        {"a * 2", a * 2.0f, nVector(2, 4, 6, 1)},
        {"a * b", a * b, nVector(4, -10, 18, 1)},
        {"a / 2", a / 2.0f, nVector(0.5f, 1, 1.5f, 1)},
        {"a / b", a / b, nVector(0.25f, -0.4f, 0.5f, 1)},
        {"a x b", a.Cross(b), nVector(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4, 1)},
        {"|b|", b.Abs(), nVector(4, 5, 6, 1)},
        {"min", VectorMin(a, b), nVector(1, -5, 3, 1)},
        {"max", VectorMax(a, b), nVector(4, 2, 6, 1)},
        {"clamp", nVector(-2, 0.5f, 9, 5).Clamp(0, 1), nVector(0, 0.5f, 1, 1)},
        {"clamp by vectors", nVector(-2, 0.5f, 9).Clamp(nVector(-1, 1, 2), nVector(0, 2, 3)), nVector(-1, 1, 3, 1)},
    };
    // The 1e-6 tolerance absorbs the rounding of the float divisions above.
    for (const Case& c : cases)
        EXPECT_TRUE(Vector4Near(c.got, c.want, 1e-6f)) << c.what;
}

// x cross y giving +z fixes the handedness. For an arbitrary pair, the result's dot product with
// each input must vanish up to 1e-5.
TEST(Vector, CrossIsPerpendicularAndRightHanded)
{
    const nVector x(1, 0, 0), y(0, 1, 0);
    EXPECT_TRUE(VectorNear(x.Cross(y), nVector(0, 0, 1), 0.0f));
    const nVector a(0.3f, -1.2f, 2.5f), b(-4, 0.5f, 1);
    const nVector c = a.Cross(b);
    EXPECT_NEAR(c.Dot(a), 0.0f, 1e-5f);
    EXPECT_NEAR(c.Dot(b), 0.0f, 1e-5f);
}

// Dividing by a zero scalar is expected to give the zero point (w 1) instead of infinities or NaN.
TEST(Vector, DivisionByZeroScalarGivesZeroVector)
{
    EXPECT_TRUE(Vector4Near(nVector(3, -4, 5, 2) / 0.0f, nVector(0, 0, 0, 1), 0.0f));
}

// The w values 100 and -50 must not count. The dot product is 4 + 12 + 9 = 25, and the difference
// (3, 4, 0) gives a squared distance of 25 and a distance of 5.
TEST(Vector, DotAndDistancesIgnoreW)
{
    const nVector a(1, 2, 3, 100), b(4, 6, 3, -50);
    EXPECT_FLOAT_EQ(a.Dot(b), 4 + 12 + 9);
    EXPECT_FLOAT_EQ(a.DistanceSquared(b), 25);
    EXPECT_FLOAT_EQ(a.Distance(b), 5);
}

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8) with w 1. A length of 1e-7 falls under the
// one-millionth cut-off and gives zero, as the zero vector does. A length of 2e-6 is still
// normalized to (1, 0, 0). Components near 1e18 must also come out at unit length.
TEST(Vector, NormalizeGivesUnitLengthOrZeroBelowOneMillionth)
{
    EXPECT_TRUE(Vector4Near(nVector(3, 0, 4, 8).Normalize(), nVector(0.6f, 0, 0.8f, 1), 1e-7f));
    EXPECT_TRUE(Vector4Near(nVector(0.0000001f, 0, 0).Normalize(), nVector(0, 0, 0, 1), 0.0f));
    EXPECT_TRUE(Vector4Near(nVector(0, 0, 0).Normalize(), nVector(0, 0, 0, 1), 0.0f));
    const nVector n = nVector(0.000002f, 0, 0).Normalize();  // just above the limit: still a direction
    EXPECT_TRUE(VectorNear(n, nVector(1, 0, 0), 1e-6f));
    const nVector big = nVector(1e18f, -2e18f, 2e18f).Normalize();
    EXPECT_NEAR(big.Length(), 1.0f, 1e-6f);
}

// ClampLength is expected to scale the vector along its own direction. (0, 0, 3) into [1, 2]
// becomes (0, 0, 2). (0.3, 0, 0.4) has length 0.5 and is raised to length 1. (-30, 40, 0) has
// length 50 and is scaled by 10/50 to (-6, 8, 0). Vectors left unchanged keep their w; scaled ones
// get w 1.
TEST(Vector, ClampLengthKeepsDirection)
{
    struct Case
    {
        nVector in;
        float lo, hi;
        nVector want;
    };
    const Case cases[] = {
        {nVector(0, 0, 3), 1, 2, nVector(0, 0, 2, 1)},
        {nVector(0, 0, 1.5f, 7), 1, 2, nVector(0, 0, 1.5f, 7)},  // inside: unchanged, w kept
        {nVector(0, 0, 0, 7), 1, 2, nVector(0, 0, 0, 7)},        // zero: unchanged
        {nVector(0.3f, 0, 0.4f), 1, 2, nVector(0.6f, 0, 0.8f, 1)},
        {nVector(-30, 40, 0), 0, 10, nVector(-6, 8, 0, 1)},
    };
    // The failure message prints the input's x, y and z and the range, since w is not part of the
    // case label.
    for (const Case& c : cases)
        EXPECT_TRUE(Vector4Near(c.in.ClampLength(c.lo, c.hi), c.want, 1e-6f))
            << c.in.x << "," << c.in.y << "," << c.in.z << " into [" << c.lo << ", " << c.hi << "]";
}

// The reference (0, 0, 1) gives a dot product of 3 with v, and v is negated. The perpendicular
// reference gives 3 - 3 = 0 and v is still negated, so a zero dot product counts as facing. Only
// the negative dot product of -3 returns v unchanged, with its w of 5.
TEST(Vector, FaceForwardFlipsWhenFacingTheReference)
{
    const nVector v(1, 2, 3, 5);
    EXPECT_TRUE(Vector4Near(v.FaceForward(nVector(0, 0, 1)), nVector(-1, -2, -3, 1), 0.0f));
    EXPECT_TRUE(Vector4Near(v.FaceForward(nVector(3, 0, -1)), nVector(-1, -2, -3, 1), 0.0f));  // perpendicular
    EXPECT_TRUE(Vector4Near(v.FaceForward(nVector(0, 0, -1)), v, 0.0f));                       // w kept
}

// The matrix translates by (10, 20, 30) after a quarter turn (pi/2) about z, which takes (1, 0, 0)
// to (0, 1, 0) and then to (10, 21, 30). Rotate uses a 3x3 matrix and so never translates. The
// returning forms give w 1, while the Self forms keep p's w of 4.
TEST(Vector, TransformIncludesTranslationRotateDoesNot)
{
    nMatrix4 m = nMatrix4::ComposeEuler(nVector(10, 20, 30), nVector(0, 0, 1.5707964f), nVector(1, 1, 1), nVector(0, 0, 0));
    const nVector p(1, 0, 0, 4);
    EXPECT_TRUE(Vector4Near(p.Transform(m), nVector(10, 21, 30, 1), 1e-5f));
    const nMatrix3 r = nMatrix3::RotationZ(1.5707964f);
    EXPECT_TRUE(Vector4Near(p.Rotate(r), nVector(0, 1, 0, 1), 1e-6f));

    nVector q = p;
    q.TransformSelf(m);
    EXPECT_TRUE(Vector4Near(q, nVector(10, 21, 30, 4), 1e-5f));
    q = p;
    q.RotateSelf(r);
    EXPECT_TRUE(Vector4Near(q, nVector(0, 1, 0, 4), 1e-6f));
}

// Reseeding with the same value replays the generator. Random must consume exactly three draws in
// x, y, z order with the same range, so the comparisons can be exact rather than approximate.
TEST(Vector, RandomDrawsXThenYThenZFromTheEngineGenerator)
{
    nRandSeed(1234);
    const float x = nRandRange(-2, 5), y = nRandRange(-2, 5), z = nRandRange(-2, 5);
    nRandSeed(1234);
    const nVector v = nVector::Random(-2, 5);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, 1.0f);
}

// nClamp is checked with both int and float arguments. The scalar IsNearlyEqual is strict: |1 -
// 1.5| = 0.5 is not below 0.5. The vector form ignores w (9 here), accepts a difference of 5e-7
// and rejects 1e-5.
TEST(Vector, ScalarHelpers)
{
    EXPECT_EQ(nClamp(-1, 0, 1), 0);
    EXPECT_EQ(nClamp(2, 0, 1), 1);
    EXPECT_EQ(nClamp(0.25f, 0, 1), 0.25f);
    EXPECT_TRUE(std::isnan(nClamp(kNaN, 0, 1)));

    EXPECT_TRUE(IsNearlyEqual(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(IsNearlyEqual(1.0f, 1.5f, 0.5f));  // strictly less than epsilon

    const nVector a(1, 2, 3);
    EXPECT_TRUE(a.IsNearlyEqual(nVector(1.0000005f, 2, 3, 9)));
    EXPECT_FALSE(a.IsNearlyEqual(nVector(1, 2, 3.00001f)));
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(VectorColor, PackTruncatesEachChannelIntoItsByte)
{
    // c is a channel value and byte is the 8-bit result it is expected to pack to.
    struct Case
    {
        float c;
        uint32_t byte;
    };
    // The expected bytes match multiplying by 255 and truncating. 0.5 gives 127.5, so 127. 0.999
    // gives 254.745, so 254. 0.25 gives 63.75, so 63. 1/255 gives exactly 1.
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 127},
        {0.999f, 254},
        {1.0f, 255},
        {0.25f, 63},
        {1.0f / 255.0f, 1},
        // Out of range and NaN clamp instead of wrapping through the bit pattern.
        {1.2f, 255},
        {-0.1f, 0},
        {1000.0f, 255},
        {-1000.0f, 0},
        {kNaN, 0},
    };
    // Each value is checked in the lowest byte (red) and, shifted by 24, in the highest (alpha).
    // The other channels are 0 so they add no bits.
    for (const Case& c : cases) {
        EXPECT_EQ(nVector(c.c, 0, 0, 0).PackColor(), c.byte) << "red " << c.c;
        EXPECT_EQ(nVector(0, 0, 0, c.c).PackColor(), c.byte << 24) << "alpha " << c.c;
    }
}

// Red sits in bits 0-7, green in 8-15, blue in 16-23 and alpha in 24-31. So (1, 0.5, 0, 1) reads
// from the top as alpha ff, blue 00, green 7f, red ff.
TEST(VectorColor, PackPlacesRedLowAndAlphaHigh)
{
    EXPECT_EQ(nVector(1, 0.5f, 0, 1).PackColor(), 0xff007fffu);
    EXPECT_EQ(nVector(0, 0, 1, 0).PackColor(), 0x00ff0000u);
}

// Each byte is multiplied by 0.003921569 (about 1/255), so 0xff gives exactly 1 and the green byte
// 127 gives 127 times that factor.
TEST(VectorColor, UnpackScalesEachByteIncludingAlpha)
{
    const nVector c = nVector::UnpackColor(0xff007fffu);
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 127 * 0.003921569f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_EQ(c.w, 1.0f);
}

// Over the loop every byte value appears in every channel: b in red and alpha, 255 - b in green,
// and b * 7 mod 256 in blue, which visits all 256 values because 7 is odd. Truncating pack must
// undo the scaling of unpack exactly.
TEST(VectorColor, EveryByteSurvivesUnpackAndPack)
{
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t packed = b | ((255 - b) << 8) | (((b * 7) & 0xff) << 16) | (b << 24);
        EXPECT_EQ(nVector::UnpackColor(packed).PackColor(), packed) << b;
    }
}

// ---------------------------------------------------------------------------------------------
// Diagnostics

TEST(VectorDump, WritesOneScriptLineWithThreeDecimals)
{
    // The capture collects log lines while it lives. A null name drops both the name and its
    // quotes, and values print with three decimals, so 0.12345 appears as 0.123.
    nLogCapture cap;
    nVector(1.5f, -2, 0.12345f).Dump("pos");
    nVector(0, 1, 2).Dump(nullptr);
    EXPECT_EQ(cap.Lines(), (std::vector<std::string>{"[S] Vector 'pos' = {1.500,-2.000,0.123}\n",
                                                     "[S] Vector = {0.000,1.000,2.000}\n"}));
}

// ---------------------------------------------------------------------------------------------
// NML form

namespace {

// Visits the children in order through an iterator, and records a child with no name string as "".
std::vector<std::string> TagChildNames(nMetaTag* tag)
{
    std::vector<std::string> names;
    nMetaTagIterator it;
    for (nMetaTag* c = tag->NextChild(it); c; c = tag->NextChild(it))
        names.push_back(c->GetName().GetCStr() ? c->GetName().GetCStr() : "");
    return names;
}

// Records -999 for a child whose value is not a float, after the expectation inside has already
// failed, so later positions still line up.
std::vector<float> ChildFloats(nMetaTag* tag)
{
    std::vector<float> values;
    nMetaTagIterator it;
    for (nMetaTag* c = tag->NextChild(it); c; c = tag->NextChild(it)) {
        float f = -999;
        EXPECT_TRUE(c->GetValue().GetFloat(&f)) << "child is not a float";
        values.push_back(f);
    }
    return values;
}

}  // namespace

// With no name the tag is called "Vector". The flag decides whether a fourth child W is written.
// The caller deletes the returned tag.
TEST(VectorTag, WritesNamedFloatChildren)
{
    const nVector v(1.5f, -2, 0.1f, 0.25f);
    nMetaTag* tag = v.ToMetaTag(nullptr, false);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->GetName().GetCStr(), "Vector");
    EXPECT_EQ(TagChildNames(tag), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_EQ(ChildFloats(tag), (std::vector<float>{1.5f, -2, 0.1f}));
    delete tag;

    tag = v.ToMetaTag("Position", true);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->GetName().GetCStr(), "Position");
    EXPECT_EQ(TagChildNames(tag), (std::vector<std::string>{"X", "Y", "Z", "W"}));
    EXPECT_EQ(ChildFloats(tag), (std::vector<float>{1.5f, -2, 0.1f, 0.25f}));
    delete tag;
}

// Children are read by position, so names A, B and C still fill x, y and z. With three children, w
// keeps its 9. A fourth child sets w, and a fifth is not read.
TEST(VectorTag, ReadsChildrenByPositionWhateverTheirNames)
{
    nMetaTag tag("Vector");
    tag.AddChild(new nMetaTag("A", 4.0f));
    tag.AddChild(new nMetaTag("B", 5.5f));
    tag.AddChild(new nMetaTag("C", -6.0f));
    nVector v(0, 0, 0, 9);
    ASSERT_TRUE(v.FromMetaTag(&tag));
    EXPECT_TRUE(Vector4Near(v, nVector(4, 5.5f, -6, 9), 0.0f));  // no fourth child: w kept

    tag.AddChild(new nMetaTag("D", 0.5f));
    tag.AddChild(new nMetaTag("E", 7.0f));  // beyond the fourth: ignored
    ASSERT_TRUE(v.FromMetaTag(&tag));
    EXPECT_TRUE(Vector4Near(v, nVector(4, 5.5f, -6, 0.5f), 0.0f));
}

// Two children, a null tag and a tag carrying its own value instead of children all return false.
// The vector's four components stay as they were.
TEST(VectorTag, FewerThanThreeChildrenFailsAndChangesNothing)
{
    nMetaTag tag("Vector");
    tag.AddChild(new nMetaTag("X", 1.0f));
    tag.AddChild(new nMetaTag("Y", 2.0f));
    nVector v(7, 8, 9, 3);
    EXPECT_FALSE(v.FromMetaTag(&tag));
    EXPECT_FALSE(v.FromMetaTag(nullptr));
    nMetaTag valued("Vector", 1.0f);
    EXPECT_FALSE(v.FromMetaTag(&valued));
    EXPECT_TRUE(Vector4Near(v, nVector(7, 8, 9, 3), 0.0f));
}

// Integer values 3 and -7 must arrive as 3.0 and -7.0, not as their int bit patterns read as
// floats.
TEST(VectorTag, IntegerChildrenAreConvertedNotReinterpreted)
{
    nMetaTag tag("Vector");
    tag.AddChild(new nMetaTag("X", (int32_t)3));
    tag.AddChild(new nMetaTag("Y", -2.5f));
    tag.AddChild(new nMetaTag("Z", (int32_t)-7));
    nVector v;
    ASSERT_TRUE(v.FromMetaTag(&tag));
    EXPECT_TRUE(VectorNear(v, nVector(3, -2.5f, -7), 0.0f));
}

// Writing all four components and reading them back must reproduce each float bit for bit,
// including 1e-7, so the tolerance is 0.
TEST(VectorTag, RoundTripsExactly)
{
    const nVector v(0.1f, -123.456f, 1e-7f, 3.25f);
    nMetaTag* tag = v.ToMetaTag(nullptr, true);
    ASSERT_NE(tag, nullptr);
    nVector back;
    ASSERT_TRUE(back.FromMetaTag(tag));
    EXPECT_TRUE(Vector4Near(back, v, 0.0f));
    delete tag;
}

// nVector2 follows the same rules with two children X and Y and the default name "Vector2". A tag
// with only one child fails and leaves both components unchanged.
TEST(Vector2Tag, WritesAndReadsTwoChildren)
{
    nMetaTag* tag = nVector2(0.25f, -4).ToMetaTag(nullptr);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->GetName().GetCStr(), "Vector2");
    EXPECT_EQ(TagChildNames(tag), (std::vector<std::string>{"X", "Y"}));
    nVector2 v;
    ASSERT_TRUE(v.FromMetaTag(tag));
    EXPECT_EQ(v.x, 0.25f);
    EXPECT_EQ(v.y, -4.0f);
    delete tag;

    nMetaTag one("UV");
    one.AddChild(new nMetaTag("U", 1.0f));
    nVector2 keep(5, 6);
    EXPECT_FALSE(keep.FromMetaTag(&one));
    EXPECT_EQ(keep.x, 5.0f);
    EXPECT_EQ(keep.y, 6.0f);
}
