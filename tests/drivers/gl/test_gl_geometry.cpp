// Geometries set up on the OpenGL renderer: converted into batches, uploaded, drawn from the
// buffers through the state cache and checked at known pixels; refusals leave no device data.

// Buffer queries of OpenGL 1.5, declared by the headers only on request.
#define GL_GLEXT_PROTOTYPES 1

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nGLRendererFixture.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "tests/support/nLogCapture.h"

namespace {
// SetupGeometry hangs this record on the geometry, and the tests read it by casting
// GetRenderData() to it.
typedef nGL3Renderer::GL_GeometryData GeometryData;

// Adds nothing of its own; renderer, engine, ReadPixel and PixelNear come from nGLRendererTest.
class GLGeometry : public nGLRendererTest
{
};

// Quads in pixel coordinates, corners listed clockwise on screen (front faces are culled),
// each quad one colour at all its corners and one material index.
struct Quad
{
    // Opposite corners; BuildQuads emits the vertices in the order (x0,y0), (x0,y1), (x1,y1),
    // (x1,y0).
    float x0, y0, x1, y1;
    nGeometryColor colour;
    uint16_t material;
};

// Each quad gets four vertices and one four-corner polygon whose corner k binds vertex 4i+k, and
// the same slot holds its colour. A failed ASSERT only returns from this helper, so the calling
// test carries on.
void BuildQuads(nGeometry& g, nOrvex* engine, const std::vector<Quad>& quads, uint32_t materialCount)
{
    ASSERT_TRUE(g.AllocateVertices(4 * (uint32_t)quads.size()));
    ASSERT_TRUE(g.AllocatePolygons((uint32_t)quads.size()));
    for (size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        g.vertices[4 * i] = nVector(q.x0, q.y0, 0, 1);
        g.vertices[4 * i + 1] = nVector(q.x0, q.y1, 0, 1);
        g.vertices[4 * i + 2] = nVector(q.x1, q.y1, 0, 1);
        g.vertices[4 * i + 3] = nVector(q.x1, q.y0, 0, 1);
        g.polygons[i].count = 4;
        g.polygons[i].material = q.material;
    }
    // Runs after every polygon count is set; the colour array is sized from bindingCount and
    // written at 4 × quads slots below.
    ASSERT_TRUE(g.AllocateBindings());
    g.colors = nGeometry::AllocateArray<nGeometryColor>(g.bindingCount);
    for (size_t i = 0; i < quads.size(); ++i)
        for (int k = 0; k < 4; ++k) {
            g.polygons[i].bindings[k] = (int32_t)(4 * i + k);
            g.colors[4 * i + k] = quads[i].colour;
        }
    ASSERT_TRUE(g.AllocateMaterials(materialCount, true));
}

// Draws one batch from its buffers: positions and colours through the renderer's cached
// array pointers (offsets into the bound vertex buffer), 16-bit indices.
void DrawBatch(nGL3Renderer& renderer, const nGL3Renderer::GL_Batch& batch)
{
    // The vertex buffer is bound before the pointer calls, so their offsets are taken inside it
    // rather than as client addresses.
    const nGLEntryPoints* gl = renderer.GetEntryPoints();
    gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.vertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    // Positions sit at offset 0 of the buffer and are set through the renderer's state cache;
    // colours are four floats at colourOffset.
    renderer.GetStateCache().SetVertexArray(0);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, (const void*)(intptr_t)batch.colourOffset);
    // With the index buffer bound, the 0 passed to glDrawElements is an offset into it; indexCount
    // counts 16-bit indices, three per triangle.
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, batch.indexBuffer);
    glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT, 0);
    // Arrays are disabled and both targets unbound, so the next draw or buffer read starts from a
    // known state.
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// The same quad is checked with the CPU copy cleaned and with it kept; data, pixels and freeing
// must match in both.
TEST_F(GLGeometry, AColouredQuadIsUploadedAndDrawn)
{
    const struct
    {
        const char* label;
        bool clean;
    } cases[] = {{"CPU copy cleaned", true}, {"CPU copy kept", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        renderer->SetCleanResourceOnSetup(c.clean);
        nGeometry quad(&engine);
        quad.SetName("quad");
        BuildQuads(quad, &engine, {{20, 10, 100, 60, {0, 0, 1, 1}, 0}}, 1);
        nLogCapture log;
        ASSERT_TRUE(renderer->SetupGeometry(&quad));
        std::vector<std::string> lines = log.Lines();
        // The second line carries a timing, so only its prefix is compared.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "Converting geometry quad to triangle list...\n");
        EXPECT_EQ(lines[1].rfind("Done, in ", 0), 0u) << lines[1];

        auto* data = static_cast<GeometryData*>(quad.GetRenderData());
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->batchCount, 1);
        const nGL3Renderer::GL_Batch& batch = data->batches[0];
        EXPECT_EQ(batch.indexCount, 6);
        EXPECT_EQ(batch.materialIndex, 0);
        EXPECT_EQ(batch.normalOffset, -1);
        // The four positions of 12 bytes come first, so colours start at 48. Each vertex takes 12
        // + 16 bytes, giving 112 in total, with no normals or UVs (-1).
        EXPECT_EQ(batch.colourOffset, 4 * 12);
        EXPECT_EQ(batch.uvOffset[0], -1);
        EXPECT_EQ(batch.vertexBytes, 4 * (12 + 16));
        // Only this geometry is set up, so the renderer's byte count equals its vertex block.
        EXPECT_EQ(renderer->GetGeometryBytes(), (uint32_t)batch.vertexBytes);
        // Cleaning keeps what CPU readers need of the mesh (positions, polygons, colours).
        EXPECT_NE(quad.vertices, nullptr);
        EXPECT_NE(quad.polygons, nullptr);
        EXPECT_NE(quad.colors, nullptr);

        // The fan's indices as stored: (0, 1, 2) and (0, 2, 3).
        uint16_t stored[6] = {9, 9, 9, 9, 9, 9};
        // The index buffer is read through the array target. The 9s left in `stored` would show a
        // short read.
        renderer->GetEntryPoints()->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.indexBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(stored), stored);
        renderer->GetEntryPoints()->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        EXPECT_EQ(std::vector<uint16_t>(stored, stored + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

        renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
        DrawBatch(*renderer, batch);
        // The diagonal runs from vertex 0 (20,10) to vertex 2 (100,60). (25,15) lies on vertex 1's
        // side, (95,55) on vertex 3's side, and (60,35) sits on the diagonal itself.
        EXPECT_TRUE(PixelNear(ReadPixel(25, 15), nRGBA{0, 0, 255, 255}));  // both triangles
        EXPECT_TRUE(PixelNear(ReadPixel(95, 55), nRGBA{0, 0, 255, 255}));
        EXPECT_TRUE(PixelNear(ReadPixel(60, 35), nRGBA{0, 0, 255, 255}));
        // These points lie left of x=20, right of x=100 and below y=60.
        EXPECT_TRUE(PixelNear(ReadPixel(10, 35), nRGBA{0, 0, 0, 255}));  // outside
        EXPECT_TRUE(PixelNear(ReadPixel(110, 35), nRGBA{0, 0, 0, 255}));
        EXPECT_TRUE(PixelNear(ReadPixel(60, 80), nRGBA{0, 0, 0, 255}));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        // Set up already: nothing new.
        EXPECT_TRUE(renderer->SetupGeometry(&quad));
        // A second set-up returns true and keeps the same render data.
        EXPECT_EQ(quad.GetRenderData(), data);
        // `batch` refers into the render data, so the buffer name is copied before FreeGeometry.
        GLuint vertexBuffer = batch.vertexBuffer;
        renderer->FreeGeometry(&quad);
        EXPECT_EQ(quad.GetRenderData(), nullptr);
        EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
        EXPECT_FALSE(glIsBuffer(vertexBuffer));
    }
}

// Batches follow material index, not polygon order: polygon 0 has material 1, yet batch 0 holds
// material 0.
TEST_F(GLGeometry, EachMaterialDrawsFromItsOwnBatch)
{
    // A red quad of material 1 on the left, a green one of material 0 on the right.
    renderer->SetCleanResourceOnSetup(true);
    nGeometry pair(&engine);
    pair.SetName("pair");
    // (30,40) falls inside the left quad and (95,40) inside the right one.
    BuildQuads(pair, &engine, {{10, 10, 50, 80, {1, 0, 0, 1}, 1}, {70, 10, 120, 80, {0, 1, 0, 1}, 0}}, 2);
    ASSERT_TRUE(renderer->SetupGeometry(&pair));
    auto* data = static_cast<GeometryData*>(pair.GetRenderData());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->batchCount, 2);
    EXPECT_EQ(data->batches[0].materialIndex, 0);
    EXPECT_EQ(data->batches[1].materialIndex, 1);

    // Each batch drawn alone must show only its own quad; the other side stays black.
    const struct
    {
        int batch;
        nRGBA left, right;
    } cases[] = {
        {0, {0, 0, 0, 255}, {0, 255, 0, 255}},
        {1, {255, 0, 0, 255}, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("batch " + std::to_string(c.batch));
        renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
        DrawBatch(*renderer, data->batches[c.batch]);
        EXPECT_TRUE(PixelNear(ReadPixel(30, 40), c.left));
        EXPECT_TRUE(PixelNear(ReadPixel(95, 40), c.right));
    }
    // After the free, the byte counter must drop back to zero.
    renderer->FreeGeometry(&pair);
    EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
}

TEST_F(GLGeometry, ASkinnedGeometryCarriesItsBonePalette)
{
    renderer->SetCleanResourceOnSetup(false);
    nGeometry skinned(&engine);
    skinned.SetName("skinned");
    BuildQuads(skinned, &engine, {{10, 10, 50, 50, {1, 1, 1, 1}, 0}}, 1);
    skinned.AllocateSkin(12);
    skinned.skinWeights = nGeometry::AllocateArray<nSkinWeight>(4);
    // Vertex v weights bone 11−v and bone 4 at 0.5 each; its last two slots name bone 4 with no
    // weight.
    for (uint16_t v = 0; v < 4; ++v) skinned.skinWeights[v] = nSkinWeight{{0.5f, 0.5f, 0, 0}, {uint16_t(11 - v), 4, 4, 4}};
    ASSERT_TRUE(renderer->SetupGeometry(&skinned));
    auto* data = static_cast<GeometryData*>(skinned.GetRenderData());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->batchCount, 1);
    const nGL3Renderer::GL_Batch& batch = data->batches[0];
    // The palette lists distinct bones in order of first use over vertices and slots. Vertex 0
    // adds 11 and 4, then vertices 1–3 add 10, 9 and 8, giving five entries.
    ASSERT_EQ(batch.boneCount, 5);
    EXPECT_EQ(std::vector<uint16_t>(batch.bonePalette, batch.bonePalette + 5), (std::vector<uint16_t>{11, 4, 10, 9, 8}));
    // Bone indices follow the 48 bytes of positions, one byte per slot and four per vertex, so the
    // weights start 16 bytes later at 64.
    EXPECT_EQ(batch.boneIndexOffset, 4 * 12);
    EXPECT_EQ(batch.boneWeightOffset, 4 * 12 + 4 * 4);

    // Vertex 2 names bone 9 (slot 3) and bone 4 (slot 1), each at half weight, stored x 255.
    std::vector<uint8_t> block(batch.vertexBytes);
    renderer->GetEntryPoints()->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.vertexBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, batch.vertexBytes, block.data());
    renderer->GetEntryPoints()->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // Vertex 2's index bytes start at 48 + 8; bone 9 is palette slot 3 and bone 4 is slot 1.
    EXPECT_EQ(block[batch.boneIndexOffset + 2 * 4], 3);
    EXPECT_EQ(block[batch.boneIndexOffset + 2 * 4 + 1], 1);
    // There are four float weights per vertex, so vertex 2's first weight is float 8 of the block,
    // here 127.5.
    EXPECT_EQ(reinterpret_cast<const float*>(&block[batch.boneWeightOffset])[2 * 4], 0.5f * 255.0f);
    renderer->FreeGeometry(&skinned);
}

// A two-corner polygon is skipped, which leaves nothing to draw, so set-up must fail.
TEST_F(GLGeometry, GeometriesWithNothingToDrawAreRefused)
{
    // Only lines: the conversion finds no triangle.
    nGeometry lines(&engine);
    lines.SetName("lines");
    ASSERT_TRUE(lines.AllocateVertices(2));
    lines.vertices[0] = nVector(0, 0, 0, 1);
    lines.vertices[1] = nVector(1, 1, 0, 1);
    ASSERT_TRUE(lines.AllocatePolygons(1));
    lines.polygons[0].count = 2;
    lines.polygons[0].material = 0;
    ASSERT_TRUE(lines.AllocateBindings());
    lines.polygons[0].bindings[0] = 0;
    lines.polygons[0].bindings[1] = 1;
    ASSERT_TRUE(lines.AllocateMaterials(1, true));
    nLogCapture log;
    EXPECT_FALSE(renderer->SetupGeometry(&lines));
    std::vector<std::string> complaints;
    // Only bracket-tagged lines are compared; any other log output is ignored.
    for (const std::string& line : log.Lines())
        if (line.rfind("[", 0) == 0) complaints.push_back(line);
    EXPECT_EQ(complaints, (std::vector<std::string>{"[*] Skipped 1 polygon(s) with fewer than 3 corners in geometry lines.\n",
                                                    "[!] cannot setup geometry 'lines', geometry is empty.\n"}));
    // A refusal attaches no render data, counts no bytes and leaves the CPU vertices in place.
    EXPECT_EQ(lines.GetRenderData(), nullptr);
    EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
    EXPECT_NE(lines.vertices, nullptr);
}
}
