/*
 * Tests nLight on its own and through the scene: the defaults of a new light, the spot projection
 * and shadow frustum, and the diffuse and specular terms at a surface point. It also covers
 * reading and writing the NML tag tree, and the managed light's renderer calls and activity. Each
 * test builds its own engine or kit scene, so no state carries between them. Describe flattens a
 * tag tree to text so a written tree and its rewrite can be compared whole. Towards places points
 * at an angle from +z in the x-z plane, which the spot tests treat as the light's axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/nFrustum.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "scene/nLight.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

namespace {

typedef std::vector<std::string> Names;

// The tag tree as text: names, values and children, for comparing two trees.
std::string Describe(nMetaTag* tag)
{
    std::ostringstream out;
    out << tag->GetName().GetCStr();
    const nVariant& v = tag->GetValue();
    float f = 0.0f;
    int32_t i = 0;
    bool b = false;
    const char* s = 0;
    // Each type is checked before its getter, so an integer is not printed as a float; any other
    // value that reads as a string falls through to the quoted form, and a tag with neither value
    // nor children gives "Name()".
    if (v.GetType() == TagType_Real && v.GetFloat(&f)) out << "=" << f;
    else if (v.GetType() == TagType_Integer && v.GetInt(&i)) out << "=" << i;
    else if (v.GetType() == TagType_Bool && v.GetBool(&b)) out << "=" << (b ? "true" : "false");
    else if (v.GetString(&s)) out << "=\"" << s << "\"";
    // NextChild returns null after the last child, which ends the loop; each child adds its own
    // nested text and a space.
    nMetaTagIterator it;
    out << "(";
    while (nMetaTag* child = tag->NextChild(it)) out << Describe(child) << " ";
    out << ")";
    return out.str();
}

// Returns a point at the given distance along a direction turned angle radians from +z toward +x,
// with y = 0. A negative distance lies behind, e.g. Towards(0, -5) is (0, 0, -5).
nVector Towards(float angle, float distance)
{
    return nVector(distance * std::sin(angle), 0.0f, distance * std::cos(angle));
}

TEST(Light, NewLightIsAWhiteUnlimitedPointLight)
{
    nOrvex engine;
    nLight light(&engine);
    EXPECT_EQ(light.GetType(), LightTypePoint);
    EXPECT_FLOAT_EQ(light.GetDiffuseIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(light.GetSpecularIntensity(), 0.0f);
    EXPECT_FLOAT_EQ(light.GetRange(), 0.0f);
    // Cone and edge are checked only as a sum, 1.0471976 radians or 60 degrees, because that sum
    // sets the spot projection's field below; 500 and 0.02 are its far and near planes.
    EXPECT_FLOAT_EQ(light.GetConeAngle() + light.GetEdgeAngle(), 1.0471976f);
    EXPECT_FLOAT_EQ(light.GetDiffuse().x, 1.0f);
    EXPECT_FLOAT_EQ(light.GetVolumeRange(), 500.0f);
    EXPECT_FLOAT_EQ(light.GetNear(), 0.02f);
}

TEST(Light, OnlySpotLightsProjectAndEdgeOfTheConeMapsToTheViewEdge)
{
    nOrvex engine;
    for (int32_t type : {LightTypeNone, LightTypePoint, LightTypeParallel, LightTypeArea}) {
        nLight light(&engine);
        light.SetType(type);
        nMatrix4 q;
        // A non-identity entry is planted first, so the check proves the call overwrites q with
        // identity for each non-spot type instead of leaving it alone.
        q.m[3] = 9.0f;
        light.GetProjectionMatrix(q);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(q.m[i], nMatrix4().m[i]) << "type " << type;
    }
    nLight spot(&engine);
    spot.SetType(LightTypeSpot);
    nMatrix4 q;
    spot.GetProjectionMatrix(q);
    EXPECT_NEAR(q.m[0], 0.5773503f, 1e-6f);  // cot(60 degrees)
    EXPECT_NEAR(q.m[5], 0.5773503f, 1e-6f);
    // The depth row maps z = near to 0 and z = far to 1 after the divide: a * (500 - 0.02) = 500
    // and w = z = 500. With m[14] = 1 and m[15] = 0, z goes into w.
    const float a = 500.0f / (500.0f - 0.02f);
    EXPECT_FLOAT_EQ(q.m[10], a);
    EXPECT_FLOAT_EQ(q.m[11], -a * 0.02f);
    EXPECT_FLOAT_EQ(q.m[14], 1.0f);
    EXPECT_FLOAT_EQ(q.m[15], 0.0f);
    // A point on the rim of the spot extent lands on the edge of the projected view.
    spot.SetConeAngle(0.3f);
    // Cone 0.3 plus edge 0.1 gives a 0.4 radian extent, so m[0] becomes cot(0.4). A rim point has
    // x/z = tan(0.4), and the product is 1.
    spot.SetEdgeAngle(0.1f);
    spot.GetProjectionMatrix(q);
    nVector rim = Towards(0.4f, 10.0f);
    EXPECT_NEAR(q.m[0] * rim.x / rim.z, 1.0f, 1e-5f);
    // A zero extent and a far plane on the near plane still give finite numbers.
    spot.SetConeAngle(0.0f);
    spot.SetEdgeAngle(0.0f);
    // A zero extent would make the cotangent unbounded, and far equal to near would zero the
    // denominator of a; every entry must still come out finite.
    spot.SetVolumeRange(0.02f);
    spot.GetProjectionMatrix(q);
    for (float v : q.m) EXPECT_TRUE(std::isfinite(v));
}

TEST(Light, SpotShadowFrustumCoversTheConeFromNearToVolumeRange)
{
    nOrvex engine;
    nLight spot(&engine);
    spot.SetType(LightTypeSpot);
    spot.SetConeAngle(0.3f);
    spot.SetEdgeAngle(0.1f);
    spot.SetPosition(nVector(0.0f, 3.0f, 0.0f));
    // Reading the world matrix brings the light's matrices up to date before the frustum is taken.
    spot.GetWorldMatrix();
    const nVector up(0.0f, 3.0f, 0.0f);
    // The extent is 0.4 radians, so 0.38 falls within it and 0.42 outside; 501 passes the volume
    // range of 500, and 0.01 lies before the near plane at 0.02.
    struct Case
    {
        const char* name;
        nVector p;
        bool inside;
    } cases[] = {
        {"on the axis", up + Towards(0.0f, 50.0f), true},
        {"inside the rim", up + Towards(0.38f, 50.0f), true},
        {"beyond the rim", up + Towards(0.42f, 50.0f), false},
        {"beyond the volume range", up + Towards(0.0f, 501.0f), false},
        {"before the near distance", up + Towards(0.0f, 0.01f), false},
        {"behind", up + Towards(0.0f, -5.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero-radius sphere tests the point alone; any result but VisibilityOutside counts as
        // inside.
        EXPECT_EQ(spot.GetShadowFrustum().TestSphere(c.p, 0.0f) != VisibilityOutside, c.inside);
    }
    // A wider cone on a light whose matrices are up to date: the next read still refits it.
    spot.SetConeAngle(0.5f);
    // Cone 0.5 plus edge 0.1 widens the extent to 0.6, which now takes in the 0.42 point.
    spot.GetWorldMatrix();
    EXPECT_NE(spot.GetShadowFrustum().TestSphere(up + Towards(0.42f, 50.0f), 0.0f), VisibilityOutside);
    // Other types keep whatever frustum they had.
    nLight point(&engine);
    point.SetPosition(nVector(1.0f, 2.0f, 3.0f));
    point.GetWorldMatrix();
    // A point light's frustum corners all stay at the origin after its matrices update.
    for (const nVector& corner : point.GetShadowFrustum().corners) EXPECT_FLOAT_EQ(corner.Length(), 0.0f);
}

TEST(Light, LightingAtASurfacePoint)
{
    nOrvex engine;
    const nVector towardsLight(0.0f, 0.0f, -1.0f);
    // The light keeps its default place at the origin, and towardsLight is the unit direction from
    // each point on +z back to it.
    struct Case
    {
        const char* name;
        int32_t type;
        float range;
        nVector point, normal;
        bool lit;
        float diffuse;
    } cases[] = {
        {"half the range", LightTypePoint, 10.0f, nVector(0, 0, 5), towardsLight, true, 0.5f},
        {"at the range", LightTypePoint, 10.0f, nVector(0, 0, 10), towardsLight, false, 0.0f},
        {"beyond the range", LightTypePoint, 10.0f, nVector(0, 0, 12), towardsLight, false, 0.0f},
        {"unlimited range", LightTypePoint, 0.0f, nVector(0, 0, 1000), towardsLight, true, 1.0f},
        {"facing away", LightTypePoint, 0.0f, nVector(0, 0, 5), nVector(0, 0, 1), false, 0.0f},
        {"slanted", LightTypePoint, 0.0f, nVector(0, 0, 5), nVector(0.0f, 0.6f, -0.8f), true, 0.8f},
        {"parallel ignores the range", LightTypeParallel, 10.0f, nVector(0, 0, 1000), towardsLight, true, 1.0f},
        {"parallel, slanted", LightTypeParallel, 0.0f, nVector(7, 7, 7), nVector(0.0f, 0.6f, -0.8f), true, 0.8f},
    };
    // For a point light, diffuse falls linearly with distance: 5 of range 10 gives 1 - 5/10 = 0.5,
    // and at or past the range the point is unlit. Range 0 means no falloff. A normal facing away
    // leaves the point unlit, and the slanted normal gives its dot with towardsLight, 0.8. A
    // parallel light skips the distance test and, by these cases, shines along +z.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nLight light(&engine);
        light.SetType(c.type);
        light.SetRange(c.range);
        // Starts at -1, so a lit case proves the call wrote the value.
        float diffuse = -1.0f;
        EXPECT_EQ(light.ComputeLighting(c.point, c.normal, &diffuse, nullptr, nullptr, 0.0f, false, false), c.lit);
        if (c.lit) {
            EXPECT_NEAR(diffuse, c.diffuse, 1e-5f);
        }
    }
    nLight light(&engine);
    // With every output pointer null the call returns false, although this default light reaches
    // the point as in the unlimited-range case.
    EXPECT_FALSE(light.ComputeLighting(nVector(0, 0, 5), towardsLight, nullptr, nullptr, nullptr, 0.0f, false, false));
}

TEST(Light, SpotLightFadesAcrossTheEdge)
{
    nOrvex engine;
    nLight spot(&engine);
    spot.SetType(LightTypeSpot);
    spot.SetConeAngle(0.3f);
    spot.SetEdgeAngle(0.2f);
    spot.SetDiffuseIntensity(2.0f);
    // Full intensity 2 applies inside the 0.3 cone. Across the edge from 0.3 to 0.5 it fades
    // linearly, 2 * (0.5 - 0.4) / 0.2 = 1 at 0.4 and 0.5 at 0.45, and past 0.5 the point is unlit.
    struct Case
    {
        float angle;
        bool lit;
        float diffuse;
    } cases[] = {{0.0f, true, 2.0f}, {0.2f, true, 2.0f}, {0.4f, true, 1.0f}, {0.45f, true, 0.5f}, {0.55f, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        nVector p = Towards(c.angle, 5.0f);
        float diffuse = -1.0f;
        // The normal points from the surface point back to the light, so only the angle from the
        // spot's axis varies the result.
        EXPECT_EQ(spot.ComputeLighting(p, (-p).Normalize(), &diffuse, nullptr, nullptr, 0.0f, false, false), c.lit);
        if (c.lit) {
            EXPECT_NEAR(diffuse, c.diffuse, 1e-4f);
        }
    }
}

TEST(Light, SpecularByReflectionOrHalfVector)
{
    nOrvex engine;
    nLight light(&engine);
    light.SetSpecularIntensity(1.0f);
    const nVector p(0.0f, 0.0f, 5.0f), n(0.0f, 0.0f, -1.0f);
    // The expected numbers below match when the negation of this view vector, (-0.6, 0, -0.8), is
    // used against light direction (0, 0, -1) and normal (0, 0, -1).
    const nVector slanted(0.6f, 0.0f, 0.8f);
    const float gloss = 1.0f / 96.0f;  // the exponent becomes 1
    float diffuse = 0.0f, specular = -1.0f;
    ASSERT_TRUE(light.ComputeLighting(p, n, &diffuse, &specular, nullptr, gloss, false, false));
    // Without a view vector the specular term is written as 0, though the call still reports lit.
    EXPECT_FLOAT_EQ(specular, 0.0f);  // no view direction
    // On the reflection path, the light direction reflected about the normal is (0, 0, -1); its
    // dot with (-0.6, 0, -0.8) is 0.8, raised to exponent 1.
    ASSERT_TRUE(light.ComputeLighting(p, n, nullptr, &specular, &slanted, gloss, false, false));
    EXPECT_NEAR(specular, 0.8f, 1e-5f);
    // True in the seventh argument selects the half vector: (0, 0, -1) + (-0.6, 0, -0.8) = (-0.6,
    // 0, -1.8), of length sqrt(3.6), whose dot with the normal is 1.8 / sqrt(3.6).
    ASSERT_TRUE(light.ComputeLighting(p, n, nullptr, &specular, &slanted, gloss, true, false));
    EXPECT_NEAR(specular, 1.8f / std::sqrt(3.6f), 1e-5f);
    // Doubling the gloss doubles the exponent to 2, so the reflection term becomes 0.8 squared,
    // 0.64.
    ASSERT_TRUE(light.ComputeLighting(p, n, nullptr, &specular, &slanted, 2.0f * gloss, false, false));
    EXPECT_NEAR(specular, 0.64f, 1e-5f);
    nLogCapture capture;
    ASSERT_TRUE(light.ComputeLighting(p, n, nullptr, &specular, &slanted, gloss, false, true));
    EXPECT_FLOAT_EQ(specular, 0.0f);
    EXPECT_EQ(capture.Lines(), (Names{"[*] Cook-Torrance specular model not implemented.\n"}));
}

TEST(LightNML, DefaultLightWritesTypeAndTheVolumetricValuesOnly)
{
    nOrvex engine;
    nLight light(&engine);
    nMetaFile document;
    nMetaTag* tag = light.Serialize(&document);
    ASSERT_NE(tag, nullptr);
    // A fresh light writes just these five children; the other keys of the full round trip below
    // are absent.
    EXPECT_EQ(nMLChildNames(tag), (Names{"Item", "Type", "VolumetricSampleStep", "VolumetricThick", "VolumetricRange"}));
    const char* type = 0;
    // The type is written as a name string, not as its enum number.
    ASSERT_TRUE(tag->FindPath("Type;")->GetValue().GetString(&type));
    EXPECT_STREQ(type, "Point");
    // The returned tag belongs to the caller, which deletes it.
    delete tag;
}

TEST(LightNML, EverySettingRoundTripsInWritingOrder)
{
    nOrvex engine;
    nMetaFile document;
    // The input holds every key the reader knows, in the writer's order. Parsing, reading, writing
    // and reading again must give identical trees.
    nMetaTag* tag = nMLParseRoot(document,
                                 "<Light= <Type=\"Spot\"> <Shadow=\"Map\"> <ShadowRange=50.0> <ShadowBias=0.5> <ShadowDistribution=0.5>"
                                 " <ShadowColor= <X=0.25> <Y=0.0> <Z=0.0> > <Volumetric> <VolumetricSampleStep=0.25> <VolumetricThick=2.0>"
                                 " <VolumetricRange=4.0> <ZNear=0.5> <Falloff=\"InvDist2\"> <Range=30.0> <VolumeRange=60.0>"
                                 " <ClipDistance=70.0> <Diffuse= <X=1.0> <Y=0.5> <Z=0.25> > <Specular= <X=0.5> <Y=0.5> <Z=0.5> >"
                                 " <DiffuseIntensity=3.0> <SpecularIntensity=0.75> <ConeAngle=0.25> <EdgeAngle=0.125> <Shader=\"glow\"> >");
    ASSERT_NE(tag, nullptr);
    nLight a(&engine);
    ASSERT_TRUE(a.Deserialize(&document, tag));
    EXPECT_EQ(a.GetType(), LightTypeSpot);
    EXPECT_EQ(a.GetShadow(), LightShadowMap);
    EXPECT_EQ(a.GetFalloff(), LightFalloffInverseSquareDistance);
    EXPECT_FLOAT_EQ(a.GetDiffuse().y, 0.5f);
    EXPECT_STREQ(a.GetShader().GetCStr(), "glow");
    nMetaFile out;
    // Writing into a separate document shows the output order comes from the writer; here it
    // matches the input order.
    nMetaTag* written = a.Serialize(&out);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(nMLChildNames(written),
              (Names{"Item", "Type", "Shadow", "ShadowRange", "ShadowBias", "ShadowDistribution", "ShadowColor",
                     "Volumetric", "VolumetricSampleStep", "VolumetricThick", "VolumetricRange", "ZNear", "Falloff",
                     "Range", "VolumeRange", "ClipDistance", "Diffuse", "Specular", "DiffuseIntensity",
                     "SpecularIntensity", "ConeAngle", "EdgeAngle", "Shader"}));
    nLight b(&engine);
    ASSERT_TRUE(b.Deserialize(&out, written));
    nMetaFile again;
    nMetaTag* rewritten = b.Serialize(&again);
    // Comparing Describe text checks names, values and child order of the second write against the
    // first.
    EXPECT_EQ(Describe(rewritten), Describe(written));
    delete written;
    delete rewritten;
}

TEST(LightNML, ReadingRestoresDefaultsAndBoundsValues)
{
    nOrvex engine;
    nLight light(&engine);
    // Values set before reading but absent from the document go back to their defaults: diffuse
    // intensity 1, range 0 and no shader.
    light.SetDiffuseIntensity(5.0f);
    light.SetRange(3.0f);
    light.SetShader("old");
    nMetaFile document;
    nLogCapture capture;
    ASSERT_TRUE(light.Deserialize(&document, nMLParseRoot(document,
                                                          "<Light= <Falloff=\"Quadratic\"> <VolumeRange=0.0> <ZNear=0.05> <VolumetricThickness=3.0> <Glow=1> >")));
    EXPECT_FLOAT_EQ(light.GetDiffuseIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(light.GetRange(), 0.0f);
    EXPECT_TRUE(light.GetShader().IsEmpty());
    EXPECT_EQ(light.GetFalloff(), LightFalloffLinear);
    EXPECT_FLOAT_EQ(light.GetVolumeRange(), 500.0f);
    EXPECT_FLOAT_EQ(light.GetNear(), 0.1f);
    EXPECT_FLOAT_EQ(light.GetVolumetricRange(), 3.0f);  // the older key fills the range
    // Thickness keeps its default of 1, because the older key feeds the range instead.
    EXPECT_FLOAT_EQ(light.GetVolumetricThickness(), 1.0f);
    nMetaFile wrong;
    // A root named anything but Light fails the read and logs the wrong id.
    EXPECT_FALSE(light.Deserialize(&wrong, nMLParseRoot(wrong, "<Lamp= >")));
    EXPECT_EQ(capture.Lines(), (Names{"[*] Bogus light falloff 'Quadratic'.\n", "[*] Unknown tag 'Glow' in <Light>.\n",
                                      "[!] Could not parse light. Root tag id is incorrect (Lamp).\n"}));
}

TEST(LightNML, ManagedFormHoldsTheItemAndTheLight)
{
    nKitScene k;
    // The managed form wraps the item's own tag and the light's tag under one MLight root.
    nMLight* a = static_cast<nMLight*>(k.scene->CreateLight("lamp", LightTypeSpot, 0.5f));
    a->GetLight().SetDiffuseIntensity(4.0f);
    nMetaFile document;
    nMetaTag* tag = a->Serialize(&document);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetName(), "MLight");
    EXPECT_EQ(nMLChildNames(tag), (Names{"MItem", "Light"}));
    nMLight* b = static_cast<nMLight*>(k.scene->CreateLight("other", LightTypePoint, 0.5f));
    // Reading into another managed light replaces its name, type and intensity with those in the
    // tag.
    ASSERT_TRUE(b->Deserialize(&document, tag));
    EXPECT_EQ(b->GetName(), "lamp");
    EXPECT_EQ(b->GetLight().GetType(), LightTypeSpot);
    EXPECT_FLOAT_EQ(b->GetLight().GetDiffuseIntensity(), 4.0f);
    nLogCapture capture;
    nMetaFile wrong;
    EXPECT_FALSE(b->Deserialize(&wrong, nMLParseRoot(wrong, "<MCamera= >")));
    EXPECT_EQ(capture.Lines(), (Names{"[!] Could not parse managed light. Root tag id is incorrect (MCamera).\n"}));
    delete tag;
}

TEST(ManagedLight, FactoryRendererCallsAndActivity)
{
    nKitScene k;
    // A managed light built directly, not through the factory, has priority 1; CreateLight's third
    // argument sets the priority instead, as a's 0.25 shows.
    nMLight* plain = new nMLight(k.scene);
    EXPECT_FLOAT_EQ(plain->GetPriority(), 1.0f);
    nMLight* a = static_cast<nMLight*>(k.scene->CreateLight("a", LightTypeParallel, 0.25f));
    nMLight* b = static_cast<nMLight*>(k.scene->CreateLight("b", LightTypeSpot, 0.75f));
    EXPECT_EQ(a->GetLight().GetType(), LightTypeParallel);
    EXPECT_FLOAT_EQ(a->GetPriority(), 0.25f);
    ASSERT_EQ(k.scene->GetLights().GetCount(), 2);
    EXPECT_EQ(k.scene->GetLights().GetHead()->value, a);  // appended, not sorted
    EXPECT_EQ(k.scene->GetLights().GetTail()->value, b);

    // The renderer log names a light by its nLight address, so log lines are filtered by that
    // text.
    std::ostringstream id;
    id << static_cast<const void*>(&a->GetLight());
    k.log.Clear();
    a->Setup();
    // Setup registers the light with the renderer, and the next evaluation updates it, in that
    // order.
    k.scene->Evaluate(0);
    EXPECT_EQ(k.log.Containing(id.str()),
              (Names{"render.SetupLight(" + id.str() + ")", "render.UpdateLight(" + id.str() + ")"}));

    // Dimmed to nothing, the light reads inactive but stays in the scene's active list and
    // comes back with its intensity.
    a->GetLight().SetDiffuseIntensity(0.0f);
    EXPECT_FALSE(a->IsActive());
    k.scene->Evaluate(0);
    EXPECT_TRUE(k.scene->GetActiveItems().Contains(static_cast<nMItem*>(a)));
    // IsActive reads false once both intensities are 0, and true again once the specular one is
    // 0.5.
    a->GetLight().SetSpecularIntensity(0.5f);
    EXPECT_TRUE(a->IsActive());
    // Clearing the active flag makes it inactive even with intensity left.
    a->SetActive(false, false);
    EXPECT_FALSE(a->IsActive());

    k.log.Clear();
    k.scene->QueueDeletion(a);
    // Flushing the deletion queue frees the light in the renderer with exactly one call.
    k.scene->FlushDeletionQueue();
    EXPECT_EQ(k.log.Containing(id.str()), (Names{"render.FreeLight(" + id.str() + ")"}));
}

}
