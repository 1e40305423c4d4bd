// Lights with a range, drawn by the OpenGL renderer and traced by the CPU raytracer in one
// scene as an author makes it: a floor, a pillar, a crate and a ball, the camera's far plane at
// 200 and every light's volume range left at its default. Both light the same pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drivers/raytrace/nRaytracer.h"
#include "scene/nScene.h"
#include "tests/kit/nCallLog.h"
#include "tests/drivers/gl/nGLRendererFixture.h"
#include "tests/drivers/raytrace/nRaytraceTestKit.h"
#include "tests/scene/kit/nRecordingScriptVM.h"

using namespace raytracekit;

namespace {

const float kPi = 3.14159265f;

// Fan polygons with a normal per corner, each wound as the renderers cull: the face's normal
// (the cross product of its first two edges) points away from the solid's centre.
struct nMesh
{
    std::vector<nVector> vertices;
    std::vector<std::vector<int>> polygons;
    std::vector<std::vector<nVector>> normals;

    void Add(std::vector<nVector> corners, std::vector<nVector> cornerNormals, const nVector& inside)
    {
        const nVector e1 = corners[1] - corners[0], e2 = corners[2] - corners[1];
        const nVector face = e1.Cross(e2);
        if (face.Dot(corners[0] - inside) < 0.0f) {
            std::reverse(corners.begin(), corners.end());
            std::reverse(cornerNormals.begin(), cornerNormals.end());
        }
        std::vector<int> polygon;
        for (const nVector& c : corners) {
            polygon.push_back((int)vertices.size());
            vertices.push_back(c);
        }
        polygons.push_back(polygon);
        normals.push_back(cornerNormals);
    }

    // A box of half sizes h around c.
    void AddBox(const nVector& c, const nVector& h)
    {
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-1.0f, 1.0f}) {
                const int a = (axis + 1) % 3, b = (axis + 2) % 3;
                nVector n(0, 0, 0, 0);
                (&n.x)[axis] = side;
                std::vector<nVector> corners;
                for (const auto& uv : {std::make_pair(-1.0f, -1.0f), std::make_pair(-1.0f, 1.0f), std::make_pair(1.0f, 1.0f),
                                       std::make_pair(1.0f, -1.0f)}) {
                    nVector p = c;
                    (&p.x)[axis] += side * (&h.x)[axis];
                    (&p.x)[a] += uv.first * (&h.x)[a];
                    (&p.x)[b] += uv.second * (&h.x)[b];
                    corners.push_back(p);
                }
                Add(corners, {n, n, n, n}, c);
            }
    }

    // A sphere of radius r around c: rings of quads, triangles at the poles.
    void AddSphere(const nVector& c, float r, int rings = 12, int segments = 16)
    {
        auto at = [&](int ring, int segment) {
            const float t = kPi * ring / rings, p = 2.0f * kPi * segment / segments;
            return nVector(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p), 0.0f);
        };
        auto place = [&](const nVector& n) { return nVector(c.x + r * n.x, c.y + r * n.y, c.z + r * n.z, 1.0f); };
        for (int ring = 0; ring < rings; ++ring)
            for (int s = 0; s < segments; ++s) {
                std::vector<nVector> n = {at(ring, s), at(ring, s + 1), at(ring + 1, s + 1), at(ring + 1, s)};
                if (ring == 0) n.erase(n.begin());
                else if (ring == rings - 1) n.erase(n.begin() + 2);
                std::vector<nVector> p;
                for (const nVector& k : n) p.push_back(place(k));
                Add(p, n, c);
            }
    }

    // The geometry of one smooth material of the default graph, set up as a loader does.
    nGeometry* Make(nOrvex* engine, const nVector& colour) const
    {
        nGeometry* g = new nGeometry(engine);
        g->AllocateVertices((uint32_t)vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) g->vertices[i] = nVector(vertices[i].x, vertices[i].y, vertices[i].z, 1.0f);
        g->AllocatePolygons((uint32_t)polygons.size());
        for (size_t i = 0; i < polygons.size(); ++i) {
            g->polygons[i].count = (int32_t)polygons[i].size();
            g->polygons[i].material = 0;
        }
        g->AllocateBindings();
        g->vertexNormals = nGeometry::AllocateArray<nVector>(g->bindingCount);
        size_t corner = 0;
        for (size_t i = 0; i < polygons.size(); ++i)
            for (size_t k = 0; k < polygons[i].size(); ++k, ++corner) {
                g->polygons[i].bindings[k] = polygons[i][k];
                g->vertexNormals[corner] = normals[i][k];
            }
        g->AllocateMaterials(1, true);
        nMaterial* material = g->GetMaterial(0);
        material->diffuse = colour;
        material->renderFlags |= MaterialRenderSmooth;
        WithDefaultMap(material);
        g->Setup();
        return g;
    }
};

struct LightCase
{
    const char* label;
    int32_t type;
    nVector position;
    nVector rotation;
    float range;
};

// The camera stands at (0, 5, -14) looking down the yard, as the demo's does.
const LightCase kRangedLights[] = {
    // 12.5 from the camera: the camera is inside the light's reach.
    {"point light around the camera", LightTypePoint, nVector(-3, 3, -2, 1), nVector(0, 0, 0, 1), 12.0f},
    {"point light ahead of the camera", LightTypePoint, nVector(0, 2, 2, 1), nVector(0, 0, 0, 1), 8.0f},
    // Its reach crosses the camera's far plane.
    {"point light of a long reach", LightTypePoint, nVector(2, 8, 0, 1), nVector(0, 0, 0, 1), 250.0f},
    {"spot light shining down", LightTypeSpot, nVector(0, 7, 1, 1), nVector(kPi / 2.0f, 0, 0, 1), 12.0f},
    {"spot light reaching past the camera", LightTypeSpot, nVector(1, 6, 6, 1), nVector(2.6f, 0, 0, 1), 30.0f},
    {"parallel light", LightTypeParallel, nVector(10, 20, -10, 1), nVector(0.9f, -0.6f, 0, 1), 12.0f},
};

class LightsAgainstRaytracer : public nGLRendererTest
{
protected:
    LightsAgainstRaytracer() : vm(&engine, &calls) {}

    void TearDown() override
    {
        delete scene;
        scene = 0;
        nGLRendererTest::TearDown();
    }

    // The yard under one light, set up as a loaded scene is.
    nLight& MakeYard(const LightCase& c)
    {
        scene = new nScene(&engine, &vm);
        scene->SetAmbientColour(nVector(0, 0, 0, 1));
        nMCamera* eye = static_cast<nMCamera*>(scene->CreateCamera("eye"));
        nCamera& camera = eye->GetCamera();
        camera.SetPosition(nVector(0, 5, -14, 1));
        camera.SetRotation(nVector(0.3f, 0, 0, 1));
        camera.SetNear(0.5f);
        camera.SetFar(200.0f);
        camera.SetAspectRatio(0.0f);  // from the output, as both renderers read it
        scene->SetCurrentCamera(&camera);

        nMesh floor, pillar, crate, ball;
        floor.AddBox(nVector(0, -0.5f, 0, 1), nVector(20, 0.5f, 20, 0));
        pillar.AddBox(nVector(-2, 3, 1, 1), nVector(0.5f, 3, 0.5f, 0));  // above the eye: no sliver of a top
        crate.AddBox(nVector(1.5f, 0.75f, -1, 1), nVector(0.75f, 0.75f, 0.75f, 0));
        ball.AddSphere(nVector(3.5f, 1, 1.5f, 1), 1.0f);
        scene->CreateObject("floor", floor.Make(&engine, nVector(0.8f, 0.8f, 0.8f, 1)));
        scene->CreateObject("pillar", pillar.Make(&engine, nVector(0.9f, 0.9f, 0.7f, 1)));
        scene->CreateObject("crate", crate.Make(&engine, nVector(0.9f, 0.6f, 0.3f, 1)));
        scene->CreateObject("ball", ball.Make(&engine, nVector(0.5f, 0.7f, 0.9f, 1)));
        nMLight* managed = static_cast<nMLight*>(scene->CreateLight(c.label, c.type, 1.0f));
        nLight& light = managed->GetLight();
        light.SetPosition(c.position);
        light.SetRotation(c.rotation);
        light.SetRange(c.range);
        scene->Setup(true, 0);
        scene->RegisterAsPropertyCallback(renderer);  // as the player binds its scene
        return light;
    }

    // The frame the player would draw, read back with its top row first.
    std::vector<int> DrawWithGL()
    {
        renderer->ResetRenderQueue();  // as a frame of the engine begins
        scene->Evaluate(SceneEvaluateAll);
        scene->RenderSetup(SceneRenderFlagClearViewport);
        scene->RenderToQueue(SceneRenderFlagClearViewport);
        renderer->RenderQueue();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        std::vector<int> out;
        for (int y = kHeight - 1; y >= 0; --y)
            for (int x = 0; x < kWidth; ++x) {
                const nRGBA p = ReadPixel(x, y);
                out.push_back(std::max(p.r, std::max(p.g, p.b)));
            }
        return out;
    }

    std::vector<int> Trace()
    {
        nRaytracer tracer(&engine);
        nRaytracerSettings settings;
        settings.antialias = 0;
        tracer.SetSettings(settings);
        EXPECT_TRUE(tracer.SetScene(scene));
        nPicture picture;
        EXPECT_TRUE(tracer.Trace(picture, kWidth, kHeight));
        std::vector<int> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const Pixel p = PixelAt(picture, x, y);
                out.push_back(std::max(p.r, std::max(p.g, p.b)));
            }
        return out;
    }

    nCallLog calls;
    nRecordingScriptVM vm;
    nScene* scene = 0;
};

// Lit: clearly brighter than black. Dark: black or nearly. Pixels in between (the fading rim of
// a light's reach, which the two renderers round differently) are counted by neither.
const int kLit = 40, kDark = 8;

// Pixels lit in one frame where the other is dark all round (an outline one pixel off, as
// rasterising and tracing round edges differently, is no difference).
int LitOnlyIn(const std::vector<int>& one, const std::vector<int>& other, int width, int height)
{
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (one[y * width + x] <= kLit) continue;
            bool dark = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < width && v < height && other[v * width + u] >= kDark) dark = false;
                }
            count += dark;
        }
    return count;
}

TEST_F(LightsAgainstRaytracer, EachRangedLightLightsWhereTheRaytracerLights)
{
    for (const LightCase& c : kRangedLights) {
        SCOPED_TRACE(c.label);
        nLight& light = MakeYard(c);
        ASSERT_EQ(light.GetVolumeRange(), 500.0f);  // as the author left it
        const std::vector<int> gl = DrawWithGL(), traced = Trace();
        int lit = 0;
        for (int v : traced) lit += v > kLit;
        EXPECT_GT(lit, (int)gl.size() / 20) << "the raytracer lights too little of the view to compare";
        const int tolerance = 2 + lit / 200;
        EXPECT_LE(LitOnlyIn(traced, gl, kWidth, kHeight), tolerance) << "pixels the raytracer lights and the GL renderer leaves dark";
        EXPECT_LE(LitOnlyIn(gl, traced, kWidth, kHeight), tolerance) << "pixels the GL renderer lights and the raytracer leaves dark";
        delete scene;
        scene = 0;
    }
}

}  // namespace
