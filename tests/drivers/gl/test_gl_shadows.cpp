// Shadow maps drawn through the deferred frame and read back: an occluder darkens what a spot,
// a point and a parallel light would light behind it and leaves the rest as lit as without
// shadows; the shadow pass leaves the GL state as it found it; a light whose shadow record
// cannot be made is drawn without a shadow, never with another light's maps; volumetric light
// brightens where its shaft is and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nGLFrameKit.h"
#include "tests/support/nAllocationFailure.h"
#include "tests/support/nLogCapture.h"

namespace {

const float kShadowPlaneZ = 20.0f;
const float kShadowPi = 3.14159265f;

// The occluder: a small quad at z 15, left of the view's centre. A light at (-10, 0, 10)
// shining along (1, 0, 1) throws its shadow onto the plane at x 2 to 4 (from the light's
// point) or x 1 to 2 (parallel), y -2 to 2 or -1 to 1, where the camera sees the plane itself.
const float kOccluderZ = 15.0f;

struct LightCase
{
    const char* label;
    int32_t type;
    nVector shadowed;  // on the plane, hidden from the light by the occluder
    nVector lit;       // on the plane, in the light's view beside the shadow
};

const LightCase kLights[] = {
    {"spot light", LightTypeSpot, nVector(3.0f, 0.0f, kShadowPlaneZ, 1.0f), nVector(3.0f, 3.5f, kShadowPlaneZ, 1.0f)},
    {"point light", LightTypePoint, nVector(3.0f, 0.0f, kShadowPlaneZ, 1.0f), nVector(3.0f, 3.5f, kShadowPlaneZ, 1.0f)},
    {"parallel light", LightTypeParallel, nVector(1.5f, 0.0f, kShadowPlaneZ, 1.0f), nVector(1.5f, 3.0f, kShadowPlaneZ, 1.0f)},
};

class GLShadows : public nGLFrameTest
{
protected:
    void SetUp() override
    {
        nGLFrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer->SetControlFlag(RendererControlShadowMapping | RendererControlLinearShadow, true);
        scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 0.1f;
    }

    void ShowPlaneAndOccluder()
    {
        Show(MakeQuads({Rect(-40, -40, 40, 40)}, kShadowPlaneZ, ConstantMaterial(1, 1, 1)), kShadowPlaneZ);
        Show(MakeQuads({Rect(-4, -1, -3, 1)}, kOccluderZ, ConstantMaterial(1, 1, 1)), kOccluderZ);
    }

    // A light of the case's type at (-10, 0, 10) shining along (1, 0, 1), casting shadows.
    nLight* AddCaster(int32_t type, int32_t shadow = LightShadowMap)
    {
        nLight* light = AddLight(type, -10.0f, 0.0f, 10.0f);
        light->SetRotation(nVector(0.0f, kShadowPi / 4.0f, 0.0f, 1.0f));
        light->SetRange(60.0f);
        light->SetVolumeRange(60.0f);
        light->SetConeAngle(30.0f * kShadowPi / 180.0f);
        light->SetEdgeAngle(10.0f * kShadowPi / 180.0f);
        light->SetShadow(shadow);
        return light;
    }

    int Grey(const nVector& p) { return ProbeWorld(p.x, p.y, p.z).g; }
};

TEST_F(GLShadows, AnOccluderDarkensWhatEachLightWouldLightBehindItAndNothingElse)
{
    ShowPlaneAndOccluder();
    for (const LightCase& c : kLights) {
        SCOPED_TRACE(c.label);
        scene.lights.clear();
        nLight* light = AddCaster(c.type, LightShadowNone);
        DrawFrame();
        const int plainShadowed = Grey(c.shadowed), plainLit = Grey(c.lit);
        ASSERT_GT(plainShadowed, 60) << "the probe behind the occluder is lit without shadows";
        ASSERT_GT(plainLit, 60);

        light->SetShadow(LightShadowMap);
        DrawFrame();
        // Behind the occluder only the ambient light is left; beside it nothing changed (a lit
        // surface does not shadow itself).
        EXPECT_LE(Grey(c.shadowed), Byte(0.1f) + 4);
        EXPECT_NEAR(Grey(c.lit), plainLit, 3);
        // The occluder, seen by the camera and lit on its face toward the light, stays lit too.
        EXPECT_GT(ProbeWorld(-3.5f, 0.0f, kOccluderZ).g, 60);
    }
}

TEST_F(GLShadows, ASurfaceFacingTheLightAtAGrazingAngleIsNotDarkenedByItself)
{
    // A floor seen from above at a slant, lit by a low sun, with nothing over it: every pixel
    // must match the unshadowed frame (acne or a wrong map lookup darkens it).
    camera->SetPosition(nVector(0.0f, 5.0f, 0.0f, 1.0f));
    camera->SetRotation(nVector(0.5f, 0.0f, 0.0f, 1.0f));
    nMatrix4 place;
    place.m[5] = 0.0f, place.m[6] = -1.0f, place.m[9] = 1.0f, place.m[10] = 0.0f;
    Show(MakeQuads({Rect(-40, -40, 40, 40)}, 0.0f, ConstantMaterial(1, 1, 1), 0, &place), 10.0f);
    nLight* sun = AddLight(LightTypeParallel, 0.0f, 10.0f, 0.0f);
    sun->SetRotation(nVector(0.9f, -0.6f, 0.0f, 1.0f));
    DrawFrame();
    std::vector<int> plain;
    for (int y = 4; y < kHeight; y += 8)
        for (int x = 4; x < kWidth; x += 8) plain.push_back(ReadPixel(x, y).g);
    sun->SetShadow(LightShadowMap);
    DrawFrame();
    size_t i = 0;
    for (int y = 4; y < kHeight; y += 8)
        for (int x = 4; x < kWidth; x += 8, ++i) EXPECT_NEAR(ReadPixel(x, y).g, plain[i], 3) << "pixel " << x << ", " << y;
}

// A yard as authors light it: the camera at (0, 5, -14) looking down at a floor, a table top
// two units over it, and a light above with its default shadow bias. Every floor pixel the
// light reaches outside the table's shadow is as lit as without shadows (acne would stripe or
// speckle it); the floor well inside the shadow keeps only the ambient light.
struct YardLight
{
    const char* label;
    int32_t type;
    nVector position;
    nVector rotation;
};

const YardLight kYardLights[] = {
    {"spot light", LightTypeSpot, nVector(-1.0f, 8.0f, -2.0f, 1.0f), nVector(1.3f, 0.2f, 0.0f, 1.0f)},
    {"point light", LightTypePoint, nVector(-1.0f, 6.0f, -3.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f)},
    {"parallel light", LightTypeParallel, nVector(10.0f, 20.0f, -10.0f, 1.0f), nVector(0.9f, -0.6f, 0.0f, 1.0f)},
};

TEST_F(GLShadows, LitFloorIsSmoothAndTheShadowDarkForEveryLightAtTheDefaultBias)
{
    camera->SetPosition(nVector(0.0f, 5.0f, -14.0f, 1.0f));
    camera->SetRotation(nVector(0.3f, 0.0f, 0.0f, 1.0f));
    camera->SetNear(0.5f);
    camera->SetFar(200.0f);
    // Quads of the kit's plane turned to lie flat (facing up) at a height.
    auto flat = [](float height) {
        nMatrix4 m;
        m.m[5] = 0.0f, m.m[6] = -1.0f, m.m[9] = 1.0f, m.m[10] = 0.0f, m.m[7] = height;
        return m;
    };
    const nMatrix4 floor = flat(0.0f), top = flat(2.0f);
    const float table[4] = {-2.0f, -1.0f, 0.0f, 1.0f};  // x0, z0, x1, z1
    Show(MakeQuads({Rect(-30, -30, 30, 30)}, 0.0f, ConstantMaterial(1, 1, 1), 0, &floor), 14.0f);
    Show(MakeQuads({Rect(table[0], table[1], table[2], table[3])}, 0.0f, ConstantMaterial(1, 1, 1), 0, &top), 12.0f);
    scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 0.1f;

    for (const YardLight& c : kYardLights) {
        SCOPED_TRACE(c.label);
        scene.lights.clear();
        nLight* light = AddLight(c.type, c.position.x, c.position.y, c.position.z);
        light->SetRotation(c.rotation);
        light->SetRange(30.0f);
        light->SetConeAngle(35.0f * kShadowPi / 180.0f);
        light->SetEdgeAngle(10.0f * kShadowPi / 180.0f);
        ASSERT_FLOAT_EQ(light->GetShadowBias(), 0.01f);  // as the author left it
        DrawFrame();
        std::vector<int> plain;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) plain.push_back(ReadPixel(x, y).g);
        light->SetShadow(LightShadowMap);
        DrawFrame();

        const nVector eye = camera->GetWorldMatrix().GetColumn(3, true);
        const nVector toSun = -light->GetWorldMatrix().GetColumn(2, true).Normalize();
        int litProbes = 0, shadowProbes = 0, worstLit = 0, brightestShadow = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The floor point seen at the pixel, and where its way to the light crosses the
                // table's height.
                const nVector along = PointAt(x, y, 1.0f).Transform(camera->GetWorldMatrix()) - eye;
                if (along.y >= -0.01f) continue;
                const nVector p = eye + along * (-eye.y / along.y);
                const nVector toLight = c.type == LightTypeParallel ? toSun : (c.position - p);
                if (toLight.y <= 0.01f) continue;
                const nVector q = p + toLight * (2.0f / toLight.y);
                if (c.type != LightTypeParallel && c.position.y < 2.0f) continue;
                // Distance inside the table's outline (negative outside).
                const float inside = std::fmin(std::fmin(q.x - table[0], table[2] - q.x), std::fmin(q.z - table[1], table[3] - q.z));
                const int lit = plain[y * kWidth + x], shadowed = ReadPixel(x, y).g;
                if (inside < -0.3f && lit > Byte(0.1f) + 20) {
                    ++litProbes;
                    worstLit = std::max(worstLit, std::abs(shadowed - lit));
                } else if (inside > 0.3f && lit > Byte(0.1f) + 20) {
                    ++shadowProbes;
                    brightestShadow = std::max(brightestShadow, shadowed);
                }
            }
        EXPECT_GT(litProbes, kWidth * kHeight / 8);
        EXPECT_GT(shadowProbes, 50);
        EXPECT_LE(worstLit, 3) << "the lit floor differs from the frame without shadows";
        EXPECT_LE(brightestShadow, Byte(0.1f) + 4) << "the floor in the shadow is not dark";
    }
}

// The GL state a later pass relies on, and the renderer's view of the frame.
struct StateSnapshot
{
    std::vector<GLint> ints;
    std::vector<GLfloat> floats;
    std::vector<float> renderer;

    static StateSnapshot Take(nGL3Renderer& r)
    {
        StateSnapshot s;
        static const GLenum kInts[] = {GL_VIEWPORT, GL_SCISSOR_BOX, GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK,
                                       GL_BLEND_SRC, GL_BLEND_DST, GL_COLOR_WRITEMASK, GL_CULL_FACE_MODE,
                                       GL_FRONT_FACE, GL_ALPHA_TEST_FUNC, GL_CURRENT_PROGRAM,
                                       GL_FRAMEBUFFER_BINDING_EXT, GL_DRAW_BUFFER, GL_READ_BUFFER,
                                       GL_ACTIVE_TEXTURE, GL_MATRIX_MODE};
        static const GLenum kEnables[] = {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_ALPHA_TEST,
                                          GL_FOG, GL_POLYGON_OFFSET_FILL, GL_LIGHTING};
        for (GLenum e : kInts) {
            GLint v[4] = {0, 0, 0, 0};
            glGetIntegerv(e, v);
            s.ints.insert(s.ints.end(), v, v + 4);
        }
        for (GLenum e : kEnables) s.ints.push_back(glIsEnabled(e));
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        for (int unit = 0; unit < 9; ++unit) {
            r.GetEntryPoints()->ActiveTextureARB(GL_TEXTURE0 + unit);
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            s.ints.push_back(bound);
            s.ints.push_back(unit < 8 ? glIsEnabled(GL_TEXTURE_2D) : 0);
        }
        r.GetEntryPoints()->ActiveTextureARB(active);
        for (GLenum e : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, GL_DEPTH_CLEAR_VALUE, GL_ALPHA_TEST_REF}) {
            GLfloat v[16] = {};
            glGetFloatv(e, v);
            s.floats.insert(s.floats.end(), v, v + 16);
        }
        s.renderer.insert(s.renderer.end(), r.GetView().GetViewMatrix().m, r.GetView().GetViewMatrix().m + 16);
        s.renderer.insert(s.renderer.end(), r.GetView().GetProjectionMatrix().m, r.GetView().GetProjectionMatrix().m + 16);
        s.renderer.insert(s.renderer.end(), r.GetView().GetModelViewMatrix().m, r.GetView().GetModelViewMatrix().m + 16);
        for (const nVector& c : r.GetFrustum().corners) s.renderer.insert(s.renderer.end(), {c.x, c.y, c.z});
        s.renderer.push_back(r.GetGlobalAspectRatio());
        s.renderer.push_back(r.GetView().GetClipPlaneNormal().y);
        return s;
    }
};

TEST_F(GLShadows, TheShadowPassLeavesTheStateAsItFoundIt)
{
    ShowPlaneAndOccluder();
    for (const LightCase& c : kLights) {
        SCOPED_TRACE(c.label);
        scene.lights.clear();
        nLight* light = AddCaster(c.type);
        renderer->SetGlobalAspectRatio(1.25f);
        DrawFrame();
        // The state of the light loop, with a few settings no shadow pass uses.
        renderer->GetEntryPoints()->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, renderer->GetTargets().GetGBufferFramebuffer());
        glEnable(GL_SCISSOR_TEST);
        glScissor(3, 4, 50, 60);
        glViewport(2, 3, 70, 80);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glDepthFunc(GL_GREATER);
        glDepthMask(GL_FALSE);
        glCullFace(GL_BACK);
        glDisable(GL_ALPHA_TEST);
        glEnable(GL_FOG);
        glClearDepth(0.75);
        renderer->SetClipPlane(nVector(0.0f, 0.0f, 5.0f, 1.0f), nVector(0.0f, 1.0f, 0.0f, 0.0f));
        const nItem* bound = renderer->GetCamera();
        const StateSnapshot before = StateSnapshot::Take(*renderer);

        EXPECT_TRUE(renderer->GetShadows().RenderShadowMaps(light));

        const StateSnapshot after = StateSnapshot::Take(*renderer);
        EXPECT_EQ(after.ints, before.ints);
        EXPECT_EQ(after.floats, before.floats);
        EXPECT_EQ(after.renderer, before.renderer);
        EXPECT_EQ(renderer->GetCamera(), bound);
        EXPECT_EQ(renderer->GetShadows().GetShadowCamera(), nullptr);
        renderer->ClearClipPlane();
        glDisable(GL_FOG);
        glDisable(GL_BLEND);
        glClearDepth(1.0);
        renderer->SetGlobalAspectRatio(1.0f);
    }
}

TEST_F(GLShadows, ALightWhoseShadowRecordCannotBeMadeIsDrawnWithoutAShadow)
{
    // A shadowed spot light fills map 0 first; the light after it cannot have its record and
    // must not read those maps as its own.
    const struct
    {
        const char* label;
        int32_t type;
        size_t record;
        const char* line;
    } cases[] = {
        {"point light", LightTypePoint, sizeof(nGL3Renderer::GL_PointShadow),
         "[!] Failed to allocate point shadow map structure.\n"},
        {"parallel light", LightTypeParallel, sizeof(nGL3Renderer::GL_SplitShadow), "[!] Failed to allocate PSSM structure.\n"},
    };
    ShowPlaneAndOccluder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (nLight* l : scene.lights) renderer->FreeLight(l);
        scene.lights.clear();
        nLight* spot = AddCaster(LightTypeSpot);
        spot->SetDiffuseIntensity(0.3f);
        nLight* second = AddCaster(c.type, LightShadowNone);
        second->SetPosition(nVector(10.0f, 0.0f, 10.0f, 1.0f));
        second->SetRotation(nVector(0.0f, -kShadowPi / 4.0f, 0.0f, 1.0f));
        DrawFrame();
        std::vector<nRGBA> plain;
        for (int x = 8; x < kWidth; x += 16) plain.push_back(ReadPixel(x, kHeight / 2));

        second->SetShadow(LightShadowMap);
        renderer->FreeLight(second);  // no record yet
        nLogCapture log;
        nFailNothrowAllocationOfSize(c.record);
        DrawFrame();
        nFailNothrowAllocationOfSize(0);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{c.line}));
        // Without its record the light is as it is without shadows; the spot keeps its own.
        size_t i = 0;
        for (int x = 8; x < kWidth; x += 16, ++i)
            EXPECT_TRUE(PixelNear(ReadPixel(x, kHeight / 2), plain[i], 3)) << "x " << x;
    }
}

TEST_F(GLShadows, AVolumetricSpotLightBrightensItsShaftAndNothingElse)
{
    // A spot on the view axis shining away from the camera: its shaft covers the centre of the
    // view and none of its corners.
    Show(MakeQuads({Rect(-40, -40, 40, 40)}, 40.0f, ConstantMaterial(0.2f, 0.2f, 0.2f)), 40.0f);
    nLight* spot = AddLight(LightTypeSpot, 0.0f, 0.0f, 8.0f);
    spot->SetRange(60.0f);
    spot->SetVolumeRange(60.0f);
    spot->SetConeAngle(8.0f * kShadowPi / 180.0f);
    spot->SetEdgeAngle(2.0f * kShadowPi / 180.0f);
    spot->SetDiffuse(nVector(1.0f, 0.9f, 0.6f, 1.0f));
    spot->SetVolumetricRange(30.0f);
    DrawFrame();
    const nRGBA centre = ReadPixel(kWidth / 2, kHeight / 2), corner = ReadPixel(4, 4);

    spot->SetVolumetric(true);
    DrawFrame();
    EXPECT_GT(ReadPixel(kWidth / 2, kHeight / 2).r, centre.r + 40);
    EXPECT_TRUE(PixelNear(ReadPixel(4, 4), corner, 2));
}

TEST_F(GLShadows, AVolumetricSunGathersLessLightAlongRaysThroughTheOccludersShadow)
{
    // A dark wall at z 20 and, above the view's centre, a shelf at z 8 that the sun (shining
    // down and forward along (0, -1, 1)) casts a shadow from. The view ray just under the shelf
    // runs in its shadow from z 8.7 on; the ray lower down only from z 13.3 on.
    Show(MakeQuads({Rect(-40, -40, 40, 40)}, kShadowPlaneZ, ConstantMaterial(0.1f, 0.1f, 0.1f)), kShadowPlaneZ);
    Show(MakeQuads({Rect(-40, 2, 40, 40)}, 8.0f, ConstantMaterial(0.1f, 0.1f, 0.1f)), 8.0f);
    nLight* sun = AddLight(LightTypeParallel, 0.0f, 0.0f, 0.0f);
    sun->SetRotation(nVector(kShadowPi / 4.0f, 0.0f, 0.0f, 1.0f));
    sun->SetShadow(LightShadowMap);
    sun->SetVolumetricRange(20.0f);
    DrawFrame();
    const int under = ProbeWorld(0.0f, 3.0f, kShadowPlaneZ).r, lower = ProbeWorld(0.0f, -5.0f, kShadowPlaneZ).r;
    ASSERT_NEAR(under, lower, 2) << "both wall points lie in the shelf's shadow";

    sun->SetVolumetric(true);
    DrawFrame();
    const int hazeUnder = ProbeWorld(0.0f, 3.0f, kShadowPlaneZ).r, hazeLower = ProbeWorld(0.0f, -5.0f, kShadowPlaneZ).r;
    EXPECT_GT(hazeUnder, under + 30);
    EXPECT_GT(hazeLower, hazeUnder + 15);
}

}
