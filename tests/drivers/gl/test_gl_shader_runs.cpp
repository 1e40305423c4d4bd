// Shader runs: consecutive draws of one batch and material share their set-up, each drawing
// its own object (matrix, skin palette), and the frame they draw is the one drawn with every
// draw binding and unbinding alone.
#include <gtest/gtest.h>

#include <vector>

#include "nGLFrameKit.h"
#include "drivers/gl/nGL3Renderer.h"
#include "scene/nItem.h"

namespace {

const float kRunPlaneZ = 20.0f;

class GLShaderRuns : public nGLFrameTest
{
protected:
    std::vector<uint8_t> Frame()
    {
        DrawFrame();
        std::vector<uint8_t> pixels((size_t)kWidth * kHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// Six tiles of one geometry (two runs, split by a bar of another material between them in
// depth) and two objects of one skinned geometry posed apart by their own bones.
TEST_F(GLShaderRuns, RunsDrawEachObjectAsSingleDrawsDo)
{
    scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 1.0f;
    nGeometry* tile = MakeQuads({Rect(-0.7f, -0.7f, 0.7f, 0.7f)}, kRunPlaneZ, ConstantMaterial(1, 0.5f, 0));
    nGeometry* bar = MakeQuads({Rect(-6, -0.5f, 6, 0.5f)}, kRunPlaneZ, ConstantMaterial(0, 0, 1));
    const std::vector<int> bones = {1, 1, 1, 1};
    nGeometry* skinned = MakeQuads({Rect(-0.7f, -0.7f, 0.7f, 0.7f)}, kRunPlaneZ, ConstantMaterial(0, 1, 0, MaterialRenderSkinned), &bones);
    const float xs[6] = {-5, -3, -1, 1, 3, 5};
    for (int i = 0; i < 6; ++i) {
        nObject* object = Show(tile, kRunPlaneZ + 0.01f * (float)i);
        object->SetPosition(nVector(xs[i], 3.0f, 0.0f, 1.0f));
        object->GetWorldMatrix();
    }
    Show(bar, kRunPlaneZ + 0.025f);
    nItem left(&engine), right(&engine);
    left.SetPosition(nVector(-4.0f, -3.0f, 0.0f, 1.0f));
    right.SetPosition(nVector(4.0f, -3.0f, 0.0f, 1.0f));
    for (nItem* bone : {&left, &right}) {
        nObject* object = Show(skinned, kRunPlaneZ + 1.0f);
        ASSERT_TRUE(object->SetBone(1, bone));
        object->UpdateSkinning();
    }

    renderer->GetDrawers().SetShaderRuns(true);
    const std::vector<uint8_t> runs = Frame();
    const nRGBA orange{255, 128, 0, 255}, blue{0, 0, 255, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255};
    const struct
    {
        float x, y;
        nRGBA want;
        const char* where;
    } probes[] = {
        {-5, 3, orange, "the first tile"},
        {-1, 3, orange, "the third tile, last of the first run"},
        {1, 3, orange, "the fourth tile, first after the bar"},
        {5, 3, orange, "the last tile"},
        {-4, 3, black, "between two tiles"},
        {0, 0, blue, "the bar"},
        {-4, -3, green, "the skinned quad on the left bone"},
        {4, -3, green, "the skinned quad on the right bone"},
        {0, -3, black, "between the skinned quads"},
    };
    for (const auto& p : probes) EXPECT_TRUE(PixelNear(ProbeWorld(p.x, p.y, kRunPlaneZ), p.want, 3)) << p.where;
    // Nothing of a run is left bound after the frame.
    GLint value = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));

    renderer->GetDrawers().SetShaderRuns(false);
    const std::vector<uint8_t> single = Frame();
    renderer->GetDrawers().SetShaderRuns(true);
    size_t differing = 0;
    for (size_t i = 0; i < runs.size(); ++i) differing += runs[i] != single[i];
    EXPECT_EQ(differing, 0u) << "the runs' frame is not the single draws' frame";
    for (nObject* object : {objects[objects.size() - 2].get(), objects.back().get()}) object->SetBone(1, 0);
}

}
