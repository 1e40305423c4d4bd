// OpenGL renderer drawing: clearing and reading back, the picture grab, matrices and
// viewport, the clip plane, debug lines and immediate triangles, checked at known pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nGLRendererFixture.h"
#include "pictures/nPicture.h"
#include "resources/nMaterial.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nItem.h"
#include "tests/support/nLogCapture.h"

namespace {
// The twelve stored elements of a GL matrix, transposed back to the engine's order.
nMatrix4 ReadGLMatrix(GLenum which)
{
    // glGetFloatv returns the matrix column by column, so element (row, col) sits at t[col * 4 +
    // row]; the loop transposes it into the engine's row-by-row m. For example, GL's t[12] lands
    // in m[3].
    float t[16];
    glGetFloatv(which, t);
    nMatrix4 m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m.m[row * 4 + col] = t[col * 4 + row];
    return m;
}

void ExpectMatrixEq(const nMatrix4& a, const nMatrix4& b)
{
    // Each of the sixteen elements is compared within 1e-5, and a mismatch reports its index.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

nMatrix4 Translation(float x, float y, float z)
{
    return nMatrix4::Translation(nVector(x, y, z));
}
}

// Adds nothing to nGLRendererTest; it exists so this file's tests share one fixture name.
class GLDrawing : public nGLRendererTest
{};

TEST_F(GLDrawing, ClearFillsTheWholeOutputWithTheColour)
{
    const float colours[][3] = {{1, 0, 0}, {0, 1, 0}, {0.2f, 0.4f, 0.6f}};
    for (const auto& c : colours) {
        renderer->Clear(c[0], c[1], c[2], 1.0f, false);
        // Each channel is rounded to the nearest byte: 0.2, 0.4 and 0.6 give 51, 102 and 153.
        // PixelNear then allows 1 either way.
        nRGBA want{(int)(c[0] * 255 + 0.5f), (int)(c[1] * 255 + 0.5f), (int)(c[2] * 255 + 0.5f), 255};
        // Nine probes cover the corners, edge midpoints and centre, so a partial clear would show.
        for (int x : {0, kWidth / 2, kWidth - 1})
            for (int y : {0, kHeight / 2, kHeight - 1}) EXPECT_TRUE(PixelNear(ReadPixel(x, y), want, 1)) << x << "," << y;
    }
}

TEST_F(GLDrawing, DepthOnlyClearKeepsTheColourAndResetsTheDepth)
{
    renderer->Clear(1.0f, 0.0f, 0.0f, 1.0f, false);
    // A triangle at depth 0.5 (z -0.5 in clip terms of the pixel projection).
    nVector white(1, 1, 1, 1);
    renderer->DrawTriangle(nVector(0, 0, 0.5f), nVector(0, 96, 0.5f), nVector(128, 0, 0.5f), &white, 0, 0, 0);
    // With the last flag set, only the depth is cleared and the colour arguments have no effect:
    // the earlier red stays where the triangle was not drawn.
    renderer->Clear(0.0f, 0.0f, 1.0f, 0.0f, true);  // depth 0: everything afterwards is behind
    EXPECT_TRUE(PixelNear(ReadPixel(10, 10), nRGBA{255, 255, 255, 255}));
    // (120, 90) is outside the triangle, since 120/128 + 90/96 = 1.875 > 1, so it keeps the first
    // clear's red.
    EXPECT_TRUE(PixelNear(ReadPixel(120, 90), nRGBA{255, 0, 0, 255}));
    nVector green(0, 1, 0, 1);
    // Same corners at z 0, which the reset depth makes fail the depth test, so (10, 10) stays
    // white.
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 96, 0), nVector(128, 0, 0), &green, 0, 0, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(10, 10), nRGBA{255, 255, 255, 255}));
}

TEST_F(GLDrawing, GrabToPictureGivesTopRowFirstInBgraOrder)
{
    renderer->Clear(0.0f, 0.0f, 1.0f, 1.0f, false);
    // Upper half red: GL counts rows from the bottom.
    renderer->SetViewport(0, kHeight / 2, kWidth, kHeight / 2);
    renderer->Clear(1.0f, 0.0f, 0.0f, 1.0f, false);
    renderer->SetViewport(0, 0, kWidth, kHeight);
    nPicture picture;
    ASSERT_TRUE(renderer->GrabToPicture(&picture));
    ASSERT_EQ(picture.GetWidth(), (uint32_t)kWidth);
    ASSERT_EQ(picture.GetHeight(), (uint32_t)kHeight);
    EXPECT_TRUE(picture.GetFormat() == PixelFormatBGRA8);
    const uint8_t* first = picture.GetPixels();
    // Rows are packed at 4 bytes per pixel with no padding, so the last row starts (kHeight - 1) *
    // kWidth * 4 bytes in.
    const uint8_t* last = picture.GetPixels() + (size_t)(kHeight - 1) * kWidth * 4;
    EXPECT_TRUE(PixelNear(nRGBA{first[0], first[1], first[2], first[3]}, nRGBA{0, 0, 255, 255}, 0));  // red as B, G, R, A
    EXPECT_TRUE(PixelNear(nRGBA{last[0], last[1], last[2], last[3]}, nRGBA{255, 0, 0, 255}, 0));      // blue
    // A null picture makes the grab fail instead of writing anywhere.
    EXPECT_FALSE(renderer->GrabToPicture(nullptr));
}

TEST_F(GLDrawing, ViewportAndScissorLimitClearing)
{
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer->SetViewport(10, 20, 30, 40);
    int32_t x, y, w, h;
    renderer->GetViewport(&x, &y, &w, &h);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    GLint viewport[4], scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    // SetViewport also sets the scissor box to the same rectangle and enables the scissor test.
    // This is why the next Clear stays inside it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], scissor[i]);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    renderer->Clear(1.0f, 1.0f, 0.0f, 1.0f, false);
    // The box covers x 10..39 and y 20..59 inclusive (origin plus size minus one). 9, 40 and 60
    // are the first pixels outside on each side.
    EXPECT_TRUE(PixelNear(ReadPixel(10, 20), nRGBA{255, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(39, 59), nRGBA{255, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(9, 20), nRGBA{0, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(40, 59), nRGBA{0, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(10, 60), nRGBA{0, 0, 0, 255}));
}

TEST_F(GLDrawing, MatricesReachGlTransposedAndModelViewIsViewTimesModel)
{
    nMatrix4 projection = PixelProjection(64.0f, 32.0f);
    renderer->SetProjectionMatrix(projection);
    // Reading GL's matrix back through ReadGLMatrix must give the engine matrix itself, which
    // shows it was uploaded transposed.
    ExpectMatrixEq(ReadGLMatrix(GL_PROJECTION_MATRIX), projection);
    ExpectMatrixEq(renderer->GetView().GetProjectionMatrix(), projection);

    nMatrix4 view = nMatrix4::ComposeEuler(nVector(1, 2, 3), nVector(0.3f, -0.2f, 0.1f), nVector(1, 1, 1), nVector(0, 0, 0));
    nMatrix4 model = nMatrix4::ComposeEuler(nVector(-4, 0, 2), nVector(0, 1.0f, 0), nVector(2, 2, 2), nVector(0, 0, 0));
    nMatrix4 before = ReadGLMatrix(GL_MODELVIEW_MATRIX);
    renderer->SetViewMatrix(view);
    // SetViewMatrix only stores the view. GL's model-view changes when the model matrix is set.
    ExpectMatrixEq(ReadGLMatrix(GL_MODELVIEW_MATRIX), before);  // nothing sent before the model matrix
    renderer->SetModelMatrix(model);
    // The product is taken in the order view × model, so the model transform is applied to
    // vertices first.
    ExpectMatrixEq(ReadGLMatrix(GL_MODELVIEW_MATRIX), view * model);
    ExpectMatrixEq(renderer->GetView().GetModelViewMatrix(), view * model);
    // The state cache is left in model-view mode after the upload.
    EXPECT_EQ(renderer->GetStateCache().GetMatrixMode(), (uint32_t)GL_MODELVIEW);
}

TEST_F(GLDrawing, TheViewMatrixMovesWhatIsDrawn)
{
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    // The view translation moves the triangle's corners to (60, 40), (60, 60) and (80, 40), so
    // (63, 43) is inside and (3, 3) is no longer covered.
    renderer->SetViewMatrix(Translation(60.0f, 40.0f, 0.0f));
    nVector red(1, 0, 0, 1);
    // Clockwise on screen: front faces are counter-clockwise and culled.
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 20, 0), nVector(20, 0, 0), &red, 0, 0, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(63, 43), nRGBA{255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(3, 3), nRGBA{0, 0, 0, 255}));
}

TEST_F(GLDrawing, TrianglesFollowWindingAndRenderFlags)
{
    // The two lists hold the same corners, with the last two swapped to reverse the winding.
    const nVector cw[3] = {nVector(10, 10, 0), nVector(10, 50, 0), nVector(50, 10, 0)};
    const nVector ccw[3] = {nVector(10, 10, 0), nVector(50, 10, 0), nVector(10, 50, 0)};
    const struct
    {
        const char* label;
        const nVector* corners;
        uint32_t flags;
        bool visible;
    } cases[] = {
        {"clockwise", cw, 0, true},
        {"counter-clockwise is culled", ccw, 0, false},
        {"double-sided", ccw, MaterialRenderDoubleSided, true},
    };
    nVector green(0, 1, 0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
        renderer->DrawTriangle(c.corners[0], c.corners[1], c.corners[2], &green, 0, 0, c.flags);
        // (15, 15) is inside the triangle: 5/40 + 5/40 < 1. (45, 45) is outside: 35/40 + 35/40 >
        // 1.
        EXPECT_TRUE(PixelNear(ReadPixel(15, 15), c.visible ? nRGBA{0, 255, 0, 255} : nRGBA{0, 0, 0, 255}));
        EXPECT_TRUE(PixelNear(ReadPixel(45, 45), nRGBA{0, 0, 0, 255}));  // outside the triangle
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
    // The state pushed for the triangle is restored.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLDrawing, TriangleColourDefaultsToBlackAndBlendsByItsAlpha)
{
    renderer->Clear(1.0f, 1.0f, 1.0f, 1.0f, false);
    // A null colour pointer draws in opaque black.
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 40, 0), nVector(40, 0, 0), 0, 0, 0, 0);
    EXPECT_TRUE(PixelNear(ReadPixel(5, 5), nRGBA{0, 0, 0, 255}));

    renderer->Clear(0.0f, 0.0f, 1.0f, 1.0f, false);
    nVector halfRed(1, 0, 0, 0.5f);
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 40, 0), nVector(40, 0, 0), &halfRed, 0, 0, 0);
    // Normal blending at alpha 0.5 gives half the red plus half the blue: 0.5 × 255 ≈ 128 in each,
    // with a tolerance of 2.
    EXPECT_TRUE(PixelNear(ReadPixel(5, 5), nRGBA{128, 0, 128, 255}, 2));
    renderer->Clear(0.0f, 0.0f, 1.0f, 1.0f, false);
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 40, 0), nVector(40, 0, 0), &halfRed, 0, 0, MaterialRenderAdd);
    // With MaterialRenderAdd, the result matches the source scaled by its alpha added to the full
    // destination: red 128 over blue that stays 255.
    EXPECT_TRUE(PixelNear(ReadPixel(5, 5), nRGBA{128, 0, 255, 255}, 2));
}

TEST_F(GLDrawing, TrianglesHonourTheDepthFlags)
{
    nVector near_(1, 0, 0, 1), far_(0, 1, 0, 1);
    const struct
    {
        const char* label;
        uint32_t firstFlags;
        uint32_t secondFlags;
        nRGBA expected;
    } cases[] = {
        // The first triangle is nearer: the second, farther one is hidden by its depth...
        {"depth test", 0, 0, {255, 0, 0, 255}},
        // ...unless the first wrote no depth,
        {"no depth write", MaterialRenderNoDepthWrite, 0, {0, 255, 0, 255}},
        // ...or the second ignores the depth test.
        {"no depth test", 0, MaterialRenderNoDepthTest, {0, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
        // The pixel projection puts larger z nearer.
        renderer->DrawTriangle(nVector(0, 0, 0.6f), nVector(0, 60, 0.6f), nVector(60, 0, 0.6f), &near_, 0, 0, c.firstFlags);
        renderer->DrawTriangle(nVector(0, 0, -0.2f), nVector(0, 60, -0.2f), nVector(60, 0, -0.2f), &far_, 0, 0, c.secondFlags);
        EXPECT_TRUE(PixelNear(ReadPixel(10, 10), c.expected));
    }
    // After all cases, depth writes are back on and the depth function is GL_LEQUAL, so the flags
    // are undone per draw.
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
}

TEST_F(GLDrawing, LinesAreDrawnAtTheirPixelsWhenFlushed)
{
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    nVector blue(0, 0, 1, 1);
    // A y of 10.5 is the centre of pixel row 10, so the line fills row 10 exactly and row 12 stays
    // black.
    renderer->DrawLine(nVector(0, 10.5f, 0), nVector(128, 10.5f, 0), &blue);
    // Likewise x 70.5 fills column 70; column 72 is checked to stay black.
    renderer->DrawLine(nVector(70.5f, 0, 0), nVector(70.5f, 96, 0), 0);  // default colour: yellow
    // DrawLine only queues the line in the overlay; nothing reaches the output until FlushLines.
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), 2);
    EXPECT_TRUE(PixelNear(ReadPixel(30, 10), nRGBA{0, 0, 0, 255}));  // nothing before the flush
    renderer->GetOverlay().FlushLines();
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), 0);
    EXPECT_TRUE(PixelNear(ReadPixel(30, 10), nRGBA{0, 0, 255, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(30, 12), nRGBA{0, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(70, 50), nRGBA{255, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(72, 50), nRGBA{0, 0, 0, 255}));
    // The flush leaves blending and colour material disabled.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
}

TEST_F(GLDrawing, RenderQueueFlushesLinesOnlyWithACamera)
{
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    renderer->DrawLine(nVector(0, 20.5f, 0), nVector(128, 20.5f, 0), 0);
    // Without a camera, RenderQueue leaves the queued line in place.
    renderer->RenderQueue();
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), 1);
    nItem camera(&engine);
    renderer->SetCamera(&camera);
    // An identity view keeps the line at the coordinates it was given, so row 20 is where it
    // lands.
    renderer->SetViewMatrix(nMatrix4());
    renderer->RenderQueue();
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), 0);
    EXPECT_TRUE(PixelNear(ReadPixel(64, 20), nRGBA{255, 255, 0, 255}));
    // Detaches the stack-allocated item from the renderer before it goes out of scope.
    renderer->SetCamera(0);
}

TEST_F(GLDrawing, TheLineListKeepsItsCapacityAndWarnsOnce)
{
    nLogCapture log;
    const std::string warning =
        "[!] The line display list is full, please increase its capacity or flush it more frequently.\n";
    // Filling the list exactly to capacity is accepted without a warning.
    for (int i = 0; i < nGLOverlay::kLineCapacity; ++i) renderer->DrawLine(nVector(0, 0, 0), nVector(1, 1, 0), 0);
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), nGLOverlay::kLineCapacity);
    EXPECT_TRUE(log.Lines().empty());
    // Both calls past capacity are dropped, and the count stays at capacity. Only the first logs
    // the warning.
    renderer->DrawLine(nVector(0, 0, 0), nVector(1, 1, 0), 0);
    renderer->DrawLine(nVector(0, 0, 0), nVector(1, 1, 0), 0);
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), nGLOverlay::kLineCapacity);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{warning}));
    renderer->GetOverlay().FlushLines();
    // The loop runs kLineCapacity + 1 times, overflowing again after a flush, yet no second
    // warning appears.
    for (int i = 0; i <= nGLOverlay::kLineCapacity; ++i) renderer->DrawLine(nVector(0, 0, 0), nVector(1, 1, 0), 0);
    EXPECT_EQ(renderer->GetOverlay().GetLineCount(), nGLOverlay::kLineCapacity);
    EXPECT_EQ(log.Lines().size(), 1u);  // once in the renderer's life
    renderer->GetOverlay().FlushLines();
}

// Textured triangles with their pictures stored compressed and not.
class GLDrawingTextures : public GLDrawing, public ::testing::WithParamInterface<nTextureStorage>
{};
QZ_INSTANTIATE_TEXTURE_STORAGES(GLDrawingTextures);

TEST_P(GLDrawingTextures, ATexturedTriangleSamplesTheTexture)
{
    // Applies this instance's storage choice before the texture is set up.
    UseTextureStorage(*renderer, GetParam());
    nTexture texture(&engine, 0, 0);  // as a loader makes it
    texture.SetName("quadrants");
    // 8 x 8 RGBA in quadrants of 4 x 4 (a compressed block each, kept exactly): red, green on the
    // first rows; blue, white on the last.
    const uint8_t quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    ASSERT_TRUE(texture.Allocate(8, 8, PixelFormatRGBA8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) std::memcpy(texture.GetPixels() + 4 * (8 * y + x), quadrants[2 * (y / 4) + x / 4], 4);
    ASSERT_TRUE(renderer->SetupTexture(&texture));

    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    nVector white(1, 1, 1, 1);
    // Two clockwise triangles covering (0, 0)-(64, 64); v = 0 at the bottom.
    const nVector2 uvA[3] = {nVector2(0, 0), nVector2(0, 1), nVector2(1, 0)};
    const nVector2 uvB[3] = {nVector2(1, 0), nVector2(0, 1), nVector2(1, 1)};
    renderer->DrawTriangle(nVector(0, 0, 0), nVector(0, 64, 0), nVector(64, 0, 0), &white, uvA, &texture, 0);
    renderer->DrawTriangle(nVector(64, 0, 0), nVector(0, 64, 0), nVector(64, 64, 0), &white, uvB, &texture, 0);
    // Output rows count from the bottom and v = 0 samples texture row 0, so red shows bottom-left,
    // green bottom-right, blue top-left and white top-right.
    EXPECT_TRUE(PixelNear(ReadPixel(8, 8), nRGBA{255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(56, 8), nRGBA{0, 255, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(8, 56), nRGBA{0, 0, 255, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(56, 56), nRGBA{255, 255, 255, 255}));
    // Every unit the triangle used is clean again.
    EXPECT_EQ(renderer->GetStateCache().FirstFreeTextureUnit(), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    renderer->FreeTexture(&texture);
}

TEST_F(GLDrawing, CopyToTextureTakesTheLowerLeftOfTheOutput)
{
    // Turns compression off so the texture stays RGBA8 and its texels can be read back byte for
    // byte.
    renderer->SetSystemFlag(RendererSystemTextureNoCompression, true);
    nTexture texture(&engine, 1, 0);
    texture.SetName("copy");
    ASSERT_TRUE(texture.Allocate(16, 16, PixelFormatRGBA8));
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    renderer->Clear(0.0f, 1.0f, 1.0f, 1.0f, false);
    renderer->CopyToTexture(&texture);
    // Resets the state cache's texture units from 0 before the texture is bound directly through
    // GL below.
    renderer->GetStateCache().ResetTextureUnits(0);
    std::vector<uint8_t> texels(16 * 16 * 4);
    // The GL texture name comes from the renderer data that SetupTexture attached to the texture.
    glBindTexture(GL_TEXTURE_2D, static_cast<nGL3Renderer::GL_TextureData*>(texture.GetRenderData())->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Both the first and last texel of the 16 × 16 copy hold the cyan clear colour.
    EXPECT_TRUE(PixelNear(nRGBA{texels[0], texels[1], texels[2], texels[3]}, nRGBA{0, 255, 255, 255}));
    size_t last = texels.size() - 4;
    EXPECT_TRUE(PixelNear(nRGBA{texels[last], texels[last + 1], texels[last + 2], texels[last + 3]}, nRGBA{0, 255, 255, 255}));
    nTexture bare(&engine, 1, 0);
    renderer->CopyToTexture(&bare);         // no device copy: nothing
    renderer->BindTargetTexture(&texture);  // the window has no attachments: nothing
    // Neither no-op call may leave a GL error behind.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    renderer->FreeTexture(&texture);
}

TEST_F(GLDrawing, ApplyCameraLoadsTheCamerasViewProjectionAndFrustum)
{
    nCamera camera(&engine);
    camera.SetPosition(nVector(0, 0, -10));  // looking along +z at the origin
    renderer->SetCamera(&camera);
    renderer->ApplyCamera();
    nMatrix4 projection;
    // The expected projection is computed by the camera itself, so the renderer must load it
    // unchanged.
    camera.ComputeProjectionMatrix(projection);
    ExpectMatrixEq(renderer->GetView().GetProjectionMatrix(), projection);
    ExpectMatrixEq(ReadGLMatrix(GL_PROJECTION_MATRIX), projection);
    // The view matrix is the camera's inverse world matrix, and the renderer's frustum corners
    // match the camera's exactly in x and z.
    ExpectMatrixEq(renderer->GetView().GetViewMatrix(), camera.GetInverseWorldMatrix());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(renderer->GetFrustum().corners[i].x, camera.GetFrustum().corners[i].x);
        EXPECT_EQ(renderer->GetFrustum().corners[i].z, camera.GetFrustum().corners[i].z);
    }

    // A large triangle through the origin covers the centre of the output, nothing of a
    // corner far off to the side.
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    nVector red(1, 0, 0, 1);
    // Double-sided, so the triangle shows whichever way its winding faces from this camera.
    renderer->DrawTriangle(nVector(-1, -1, 0), nVector(1, -1, 0), nVector(0, 1, 0), &red, 0, 0, MaterialRenderDoubleSided);
    EXPECT_TRUE(PixelNear(ReadPixel(kWidth / 2, kHeight / 2), nRGBA{255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(2, 2), nRGBA{0, 0, 0, 255}));

    // A plain item sets the view only.
    nItem node(&engine);
    node.SetPosition(nVector(3, 0, 0));
    renderer->SetCamera(&node);
    renderer->ApplyCamera();
    ExpectMatrixEq(renderer->GetView().GetViewMatrix(), node.GetInverseWorldMatrix());
    // An item that is not a camera replaces the view only; the previous camera's projection
    // remains.
    ExpectMatrixEq(renderer->GetView().GetProjectionMatrix(), projection);
    renderer->SetCamera(0);
}

TEST_F(GLDrawing, TheClipPlaneIsKeptInViewSpace)
{
    nItem camera(&engine);
    camera.SetPosition(nVector(0, 0, 5));
    renderer->SetClipPlane(nVector(0, 0, 0), nVector(0, 0, 1));  // no camera: ignored
    EXPECT_EQ(renderer->GetView().GetClipPlaneNormal().z, 0.0f);
    renderer->SetCamera(&camera);
    renderer->SetClipPlane(nVector(0, 0, 1), nVector(0, 0, 1));
    // The camera is only translated, so the world normal (0, 0, 1) is unchanged in view space.
    EXPECT_NEAR(renderer->GetView().GetClipPlaneNormal().z, 1.0f, 1e-6f);
    // The plane z = 1 seen from z = 5 lies at view z = -4.
    EXPECT_NEAR(renderer->GetView().GetClipPlaneDistance(), 4.0f, 1e-5f);
    renderer->SetClipPlane(nVector(0, 0, 0), nVector(0, 0, -1));
    // The distance is minus the dot of the view-space normal and point. Earlier this was -(1 × -4)
    // = 4; here the origin sits at view z -5 with normal -1, giving -(-1 × -5) = -5.
    EXPECT_NEAR(renderer->GetView().GetClipPlaneDistance(), -5.0f, 1e-5f);
    renderer->ClearClipPlane();
    EXPECT_EQ(renderer->GetView().GetClipPlaneNormal().x, 0.0f);
    EXPECT_EQ(renderer->GetView().GetClipPlaneNormal().y, 0.0f);
    EXPECT_EQ(renderer->GetView().GetClipPlaneNormal().z, 0.0f);
    // ClearClipPlane zeroes the normal but leaves the last distance.
    EXPECT_NEAR(renderer->GetView().GetClipPlaneDistance(), -5.0f, 1e-5f);  // the distance stays
    renderer->SetCamera(0);
}

TEST(GLDrawingClosed, DrawingOnAClosedRendererDoesNothing)
{
    nOrvex engine;
    nGL3Renderer renderer(&engine, true);
    // Without a context, these calls return without drawing or failing.
    renderer.Clear(1, 0, 0, 1, false);
    renderer.DrawTriangle(nVector(0, 0, 0), nVector(0, 1, 0), nVector(1, 0, 0), 0, 0, 0, 0);
    renderer.GetOverlay().FlushLines();
    renderer.Present();
    nPicture picture;
    EXPECT_FALSE(renderer.GrabToPicture(&picture));
    // The failed grab leaves the picture with no pixel buffer.
    EXPECT_EQ(picture.GetPixels(), nullptr);
}
