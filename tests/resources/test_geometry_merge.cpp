// Two geometries baked into one: vertices, polygons and corners in order, attributes one side
// lacks filled in, normals carried correctly under non-uniform scale, and equal materials
// merged with their polygons remapped.
#include "tests/resources/nGeometryTestKit.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMathExpect.h"

#include "resources/nGeometryMerge.h"
#include "resources/nTexture.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Collects each material's name in index order, so one vector comparison checks both which
// materials the merge kept and their order.
std::vector<std::string> MaterialNames(const nGeometry& g)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < g.materialCount; ++i) out.push_back(g.materials[i]->GetName().GetCStr());
    return out;
}

// Lists each polygon's material index in polygon order, which shows how the second geometry's
// polygons were renumbered onto the merged material list.
std::vector<int> PolygonMaterials(const nGeometry& g)
{
    std::vector<int> out;
    for (uint32_t p = 0; p < g.polygonCount; ++p) out.push_back(g.polygons[p].material);
    return out;
}

// One triangle per named material, at x = its index.
void BuildNamedTriangles(nGeometry& g, const std::vector<std::string>& names, const std::vector<std::string>& textures)
{
    std::vector<nVector> positions;
    std::vector<std::vector<int>> polygons;
    std::vector<int> materials;
    for (size_t i = 0; i < names.size(); ++i) {
        const float x = (float)i;
        // Triangle i owns vertices 3i to 3i+2. For example, i = 1 adds (1,0,0), (2,0,0) and
        // (1,1,0), which polygon {3, 4, 5} then uses.
        positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        polygons.push_back({(int)(3 * i), (int)(3 * i + 1), (int)(3 * i + 2)});
        materials.push_back((int)i);
    }
    // The material count equals the number of names, so g.materials has one entry for each name
    // and the loop below can index it by i.
    BuildMesh(g, positions, polygons, materials, (uint32_t)names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        g.materials[i]->SetName(names[i].c_str());
        // A texture list that is shorter than the name list, or holds an empty string, leaves that
        // material untextured. This is how a case puts a texture on one side only.
        if (textures.size() > i && !textures[i].empty()) {
            // Each case gives the texture only a name. Two materials whose texture names differ
            // therefore differ in nothing else.
            nSharedPtr<nTexture> texture(new nTexture(g.GetEngine(), 0, 0));
            texture->SetName(textures[i].c_str());
            g.materials[i]->AddStage(MaterialChannelDiffuse, texture.Get(), MaterialUVMap, 0);
            g.materials[i]->ValidateStages();
        }
    }
}

TEST(GeometryMerge, ACubeAndAQuadGiveOneMeshInOrderWithTheSecondRenumbered)
{
    nOrvex engine;
    nSharedPtr<nGeometry> cube(new nGeometry(&engine)), quad(new nGeometry(&engine));
    // From the counts checked below, the cube contributes 8 vertices, 6 polygons and 24 corners.
    // The quad adds 4, 1 and 4, giving 12, 7 and 28.
    BuildCube(*cube);
    BuildMesh(*quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {0}, 1);
    quad->materials[0]->SetName("quad");
    const nMatrix4 shift = nMatrix4::Translation(nVector(10, 0, 0));
    // The first matrix places the first geometry. A null second matrix leaves the quad where it
    // was built.
    std::unique_ptr<nGeometry> merged(MergeGeometries(cube.Get(), quad.Get(), &shift, 0));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->vertexCount, 12u);
    EXPECT_EQ(merged->polygonCount, 7u);
    EXPECT_EQ(merged->bindingCount, 28u);
    // The cube's first vertex sits at (-1,-1,-1) before the shift, so moving it 10 along x gives
    // (9,-1,-1).
    EXPECT_TRUE(VectorNear(merged->vertices[0], nVector(9, -1, -1), 1e-6f));  // the cube moved by its matrix
    // Index 10 is the quad's third vertex, 8 + 2, placed after the cube's 8 vertices.
    EXPECT_TRUE(VectorNear(merged->vertices[10], nVector(1, 1, 0), 1e-6f));   // the quad where it was
    const nPolygon& last = merged->polygons[6];
    // The quad's indices 0 to 3 are offset by the cube's 8 vertices, which gives 8 to 11.
    EXPECT_EQ(std::vector<int>(last.bindings, last.bindings + last.count), (std::vector<int>{8, 9, 10, 11}));
    // The last polygon points into the merged geometry's single binding array, just after the
    // cube's 24 corners, rather than at the quad's own array.
    EXPECT_EQ(last.bindings, merged->bindings + 24);
    EXPECT_EQ(MaterialNames(*merged), (std::vector<std::string>{"m0", "quad"}));
    // The quad's material 0 becomes 1 because it follows the cube's one material.
    EXPECT_EQ(PolygonMaterials(*merged), (std::vector<int>{0, 0, 0, 0, 0, 0, 1}));
    EXPECT_NE(merged->materials[0].Get(), cube->materials[0].Get());  // copies, not the sources' own
    // The result carries no name of its own.
    EXPECT_EQ(merged->GetName().GetCStr(), nullptr);
}

// Handed out as a loaded geometry: its bounds are those of its vertices, the union of the
// placed parts', and it is set up on the renderer when the engine sets resources up as they
// come.
TEST(GeometryMerge, TheResultHasItsBoundsAndIsSetUpAsALoadedGeometryIs)
{
    // Each setting gets a fresh engine and log, so the SetupGeometry count covers this merge
    // alone.
    for (bool autoSetup : {true, false}) {
        SCOPED_TRACE(autoSetup);
        nOrvex engine;
        nCallLog log;
        nRecordingRenderer renderer(&engine, &log);
        renderer.recordResources = true;
        engine.SetResourceAutoSetup(autoSetup);
        nSharedPtr<nGeometry> cube(new nGeometry(&engine)), quad(new nGeometry(&engine));
        BuildCube(*cube);
        BuildMesh(*quad, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {0}, 1);
        const nMatrix4 shift = nMatrix4::Translation(nVector(10, 0, 0));
        const nMatrix4 lift = nMatrix4::Translation(nVector(0, 3, -4));
        std::unique_ptr<nGeometry> merged(MergeGeometries(cube.Get(), quad.Get(), &shift, &lift));
        ASSERT_NE(merged, nullptr);
        // After the shift the cube spans x 9 to 11, y and z -1 to 1. After the lift the quad spans
        // x 0 to 1, y 3 to 4, at z -4. The union of the two is min (0,-1,-4) and max (11,4,1).
        EXPECT_TRUE(VectorNear(merged->bounds.min, nVector(0, -1, -4), 1e-6f));
        EXPECT_TRUE(VectorNear(merged->bounds.max, nVector(11, 4, 1), 1e-6f));
        // With auto setup the merge result is set up once on the renderer. Without it there is no
        // setup call.
        EXPECT_EQ(log.With("render.SetupGeometry").size(), autoSetup ? 1u : 0u);
    }
}

TEST(GeometryMerge, EqualMaterialsMergeAndTheirPolygonsFollow)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> first, firstTextures, second, secondTextures;
        std::vector<std::string> names;  // after the merge
        std::vector<int> polygons;       // material of each polygon after the merge
        std::vector<std::string> lines;
    };
    // For the first case, the first side gives polygons materials 0 1 2 (A B A) and the second
    // gives 3 4 (C B). The second A folds into 0, C becomes 2, and B folds into 1. That gives
    // {0,1,0,2,1} and two merged materials.
    const Case cases[] = {
        {"A B A + C B", {"A", "B", "A"}, {}, {"C", "B"}, {}, {"A", "B", "C"}, {0, 1, 0, 2, 1}, {"[H] Merging materials in geometry ''...\n", "Done, merged 2 material(s).\n"}},
        {"one name, one texture", {"A"}, {"wall.tga"}, {"A"}, {"wall.tga"}, {"A"}, {0, 0}, {"[H] Merging materials in geometry ''...\n", "Done, merged 1 material(s).\n"}},
        {"one name, other textures", {"A"}, {"wall.tga"}, {"A"}, {"floor.tga"}, {"A", "A"}, {0, 1}, {"[H] Merging materials in geometry ''...\n", "Done, merged 0 material(s).\n"}},
        {"one name, a texture on one side only", {"A"}, {"wall.tga"}, {"A"}, {}, {"A", "A"}, {0, 1}, {"[H] Merging materials in geometry ''...\n", "Done, merged 0 material(s).\n"}},
        {"other names, same settings", {"A"}, {}, {"B"}, {}, {"A", "B"}, {0, 1}, {"[H] Merging materials in geometry ''...\n", "Done, merged 0 material(s).\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nOrvex engine;
        nSharedPtr<nGeometry> a(new nGeometry(&engine)), b(new nGeometry(&engine));
        // An empty texture list leaves every material of that side untextured.
        BuildNamedTriangles(*a, c.first, c.firstTextures);
        BuildNamedTriangles(*b, c.second, c.secondTextures);
        nLogCapture cap;
        // With both matrices null, each geometry is merged where it was built.
        std::unique_ptr<nGeometry> merged(MergeGeometries(a.Get(), b.Get(), 0, 0));
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(MaterialNames(*merged), c.names);
        EXPECT_EQ(PolygonMaterials(*merged), c.polygons);
        std::vector<std::string> merges;
        // The substring "erg" matches both the "Merging" line and the "merged" line, and only
        // those.
        for (const std::string& line : cap.Lines())
            if (line.find("erg") != std::string::npos) merges.push_back(line);
        EXPECT_EQ(merges, c.lines);
    }

    // A single material says nothing.
    nOrvex engine;
    nSharedPtr<nGeometry> a(new nGeometry(&engine)), b(new nGeometry(&engine));
    BuildNamedTriangles(*a, {"A"}, {});
    // The second side has no materials at all, so the merged geometry holds only a's one material.
    // With nothing to compare, no merge lines are written.
    BuildMesh(*b, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {0}, 0);
    nLogCapture cap;
    std::unique_ptr<nGeometry> merged(MergeGeometries(a.Get(), b.Get(), 0, 0));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->materialCount, 1u);
    EXPECT_EQ(cap.Lines(), Calls{});
}

TEST(GeometryMerge, AttributesOneSideLacksAreFilledIn)
{
    nOrvex engine;
    nSharedPtr<nGeometry> a(new nGeometry(&engine)), b(new nGeometry(&engine));
    BuildMesh(*a, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {0}, 1);
    BuildMesh(*b, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, {0}, 1);
    // Only a gets a UV set, with one entry for each of its 3 corners. Only b gets colours, with
    // one for each of its 4 corners.
    a->uvSets[0] = nGeometry::AllocateArray<nVector2>(3);
    for (int i = 0; i < 3; ++i) a->uvSets[0][i] = nVector2(0.1f * i, 0.2f);
    a->uvSetCount = 1;
    b->colors = nGeometry::AllocateArray<nGeometryColor>(4);
    for (int i = 0; i < 4; ++i) b->colors[i] = nGeometryColor{0.25f, 0.5f, 0.75f, 0.5f};
    std::unique_ptr<nGeometry> merged(MergeGeometries(a.Get(), b.Get(), 0, 0));
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->uvSetCount, 1u);
    ASSERT_NE(merged->uvSets[0], nullptr);
    EXPECT_EQ(merged->uvSets[1], nullptr);
    ASSERT_NE(merged->colors, nullptr);
    // The merged geometry has 7 corners: a's 3 come first, then b's 4.
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const nVector2 uv = merged->uvSets[0][i];
        const nGeometryColor& colour = merged->colors[i];
        // a's corners keep their own UVs and get white for the colours they lacked, since a sum of
        // 4 means every channel is 1. b's corners keep their colour and get (0.5, 0.5) for the UVs
        // they lacked.
        if (i < 3) {
            EXPECT_FLOAT_EQ(uv.x, 0.1f * i);
            EXPECT_FLOAT_EQ(colour.r + colour.g + colour.b + colour.a, 4.0f);  // white
        } else {
            EXPECT_FLOAT_EQ(uv.x, 0.5f);
            EXPECT_FLOAT_EQ(uv.y, 0.5f);
            EXPECT_FLOAT_EQ(colour.b, 0.75f);
        }
    }
}

// Under a non-uniform scale, normals rotated by the matrix itself lean off their surface; the
// merged ones must be the normals of the merged surface.
TEST(GeometryMerge, NormalsStayPerpendicularToTheirSurfaceUnderNonUniformScale)
{
    nOrvex engine;
    nSharedPtr<nGeometry> a(new nGeometry(&engine)), b(new nGeometry(&engine));
    BuildMesh(*a, {{0, 0, 0}, {1, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, {0}, 1);  // a 45-degree slope
    // b never has normals computed, yet the merged geometry must still carry both normal arrays.
    BuildMesh(*b, {{0, 0, 0}, {2, 0, 1}, {0, 3, 1}}, {{0, 1, 2}}, {0}, 1);
    a->ComputePolygonNormal(true);
    a->ComputeVertexNormal(true);
    // stretch scales y by 4 after a rotation, and squash scales by (0.2, 1, 3) before a move.
    // Neither scale is uniform.
    const nMatrix4 stretch = nMatrix4::Scaling(nVector(1, 4, 1)) * nMatrix4::FromMatrix3(nMatrix3::RotationZ(0.3f));
    const nMatrix4 squash = nMatrix4::Translation(nVector(5, 0, 0)) * nMatrix4::Scaling(nVector(0.2f, 1, 3));
    std::unique_ptr<nGeometry> merged(MergeGeometries(a.Get(), b.Get(), &stretch, &squash));
    ASSERT_NE(merged, nullptr);
    ASSERT_NE(merged->polygonNormals, nullptr);
    ASSERT_NE(merged->vertexNormals, nullptr);
    // These are copied before ComputePolygonNormal below overwrites polygonNormals with normals
    // recomputed from the merged positions.
    std::vector<nVector> polygonNormals(merged->polygonNormals, merged->polygonNormals + 2);
    std::vector<nVector> cornerNormals(merged->vertexNormals, merged->vertexNormals + 6);
    merged->ComputePolygonNormal(true);  // from the merged positions
    for (uint32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(VectorNear(polygonNormals[p], merged->polygonNormals[p], 1e-5f));
        // A merged polygon normal keeps w at 1.
        EXPECT_FLOAT_EQ(polygonNormals[p].w, 1.0f);
        // Each triangle is flat, so each of its three corner normals must equal its recomputed
        // polygon normal.
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(VectorNear(cornerNormals[3 * p + c], merged->polygonNormals[p], 1e-5f));
    }
}

TEST(GeometryMerge, ANullGeometryIsRefused)
{
    nOrvex engine;
    nSharedPtr<nGeometry> a(new nGeometry(&engine));
    BuildCube(*a);
    nLogCapture cap;
    // Both argument orders return null, and each writes the same error line once.
    EXPECT_EQ(MergeGeometries(a.Get(), 0, 0, 0), nullptr);
    EXPECT_EQ(MergeGeometries(0, a.Get(), 0, 0), nullptr);
    EXPECT_EQ(cap.Lines(), (Calls{"[!] Cannot merge NULL geometry.\n", "[!] Cannot merge NULL geometry.\n"}));
}

}
