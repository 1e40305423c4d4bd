// OpenGL renderer device copies and state cache: the default state, texture units and their
// reset, textures by kind and flag, updates, render targets, batch buffers with their layout,
// drawn from the buffers and checked at known pixels, and geometry refusals.

// Buffer queries of OpenGL 1.5, declared by the headers only on request.
#define GL_GLEXT_PROTOTYPES 1

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nGLRendererFixture.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nGeometry.h"
#include "resources/nTexture.h"
#include "tests/support/nLogCapture.h"

namespace {
// Alias for the renderer's per-texture record; these tests read only its GL name and its counted
// byteSize.
typedef nGL3Renderer::GL_TextureData TextureData;

// Casts whatever SetupTexture hung on the texture; it is null before setup and again after
// FreeTexture, so callers dereference it only after a setup that succeeded.
TextureData* DataOf(nTexture& texture)
{
    return static_cast<TextureData*>(texture.GetRenderData());
}

// Binds the texture's GL name to the 2D target, reads one parameter of mip level 0 and then binds
// 0, so the texture is not left bound for later queries; value starts at 0 and keeps that value if
// the query sets nothing.
GLint TextureLevelParameter(nTexture& texture, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, DataOf(texture)->name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// A picture of width x height RGBA8 texels, each (x, y, 7, 255).
void FillGradient(nPicture& picture, uint32_t width, uint32_t height, const nPictureFormat& format)
{
    // The picture is always built as RGBA8 and only converted to the requested format at the end;
    // an ASSERT failure returns from this helper only, so the calling test carries on.
    ASSERT_TRUE(picture.Allocate(width, height, PixelFormatRGBA8));
    uint8_t* p = picture.GetPixels();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, p += 4) {
            // The casts keep only the low byte of each coordinate, and the tests use sizes under
            // 256, so texel (3, 2) reads (3, 2, 7, 255) and each texel can be checked against its
            // own position.
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            p[2] = 7;
            p[3] = 255;
        }
    // Tests that ask for BGRA8 rely on the upload turning the bytes back into RGBA order, which
    // TexturesUploadTheirTexelsInRgbaOrder checks.
    ASSERT_TRUE(picture.Convert(format));
}
}

// Empty fixture; renderer, engine, ReadPixel and PixelNear all come from nGLRendererTest.
class GLResources : public nGLRendererTest
{};

TEST_F(GLResources, ResetStateSetsTheDefaultState)
{
    // Each of these states is first moved away from the expected default, so ResetState must set
    // every value itself rather than leave the defaults in place.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_LIGHTING);
    // Going through the cache puts GL_PROJECTION in its copy as well, so the last check shows that
    // ResetState refreshes the cached matrix mode too.
    renderer->GetStateCache().SetMatrixMode(GL_PROJECTION);
    renderer->GetStateCache().ResetState();
    GLint value = 0;
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_FRONT);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
    EXPECT_EQ(value, GL_GREATER);
    glGetIntegerv(GL_FOG_MODE, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &value);
    EXPECT_EQ(value, GL_SEPARATE_SPECULAR_COLOR);
    float alphaRef = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
    // A near comparison, because the alpha reference is read back as a float and need not come
    // back exactly as 0.1.
    EXPECT_NEAR(alphaRef, 0.1f, 1e-6f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Filled with 9 so that a query which writes nothing cannot pass; the back-face diffuse must
    // come back with red 0 and alpha 1.
    float diffuse[4] = {9, 9, 9, 9};
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
    EXPECT_EQ(diffuse[0], 0.0f);
    EXPECT_EQ(diffuse[3], 1.0f);
    EXPECT_EQ(renderer->GetStateCache().GetMatrixMode(), (uint32_t)GL_MODELVIEW);
}

TEST_F(GLResources, ResetTextureUnitsUndoesOnlyTheFlaggedUnitsFromTheFirst)
{
    // The ARB multitexture calls go through the renderer's loaded entry points.
    const nGLEntryPoints* gl = renderer->GetEntryPoints();
    GLuint names[4];
    glGenTextures(4, names);
    // Binding through the cache records each unit as UnitTexture2D and enables 2D texturing there;
    // the loop below expects exactly this for the units that are kept.
    for (int unit = 0; unit < 4; ++unit) renderer->GetStateCache().BindTextureUnit(unit, names[unit]);
    // Unit 3 also gets texture generation, a texture matrix, an environment and an array.
    gl->ActiveTextureARB(GL_TEXTURE3_ARB);
    gl->ClientActiveTextureARB(GL_TEXTURE3_ARB);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    // Sets the cache's matrix mode to the texture matrix of unit 3, so the scale below makes
    // element 0 equal 2; after the reset that element must be 1 again.
    renderer->GetStateCache().SetMatrixMode(GL_TEXTURE);
    glScalef(2, 2, 2);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // These flags tell ResetTextureUnits what to undo on unit 3; only state named by a flag is
    // checked afterwards.
    renderer->GetStateCache().SetTextureUnitFlags(3, nGL3Renderer::UnitTexGen | nGL3Renderer::UnitTexMatrix |
                                                         nGL3Renderer::UnitTexEnv | nGL3Renderer::UnitCoordArray);
    // One past the highest unit in use: units 0 to 3 are bound, so 4.
    EXPECT_EQ(renderer->GetStateCache().FirstFreeTextureUnit(), 4);

    // Clears units 2 and up and leaves units 0 and 1 bound, enabled and flagged.
    renderer->GetStateCache().ResetTextureUnits(2);
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        gl->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        bool kept = unit < 2;
        // Each kept unit still holds its own texture; each cleared unit must have 0 bound.
        EXPECT_EQ(bound, kept ? (GLint)names[unit] : 0);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, kept);
        EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(unit), kept ? (uint32_t)nGL3Renderer::UnitTexture2D : 0u);
    }
    gl->ActiveTextureARB(GL_TEXTURE3_ARB);
    gl->ClientActiveTextureARB(GL_TEXTURE3_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    // After the reset the environment is GL_COMBINE_ARB with a modulate RGB combiner, not the
    // plain GL_MODULATE mode.
    EXPECT_EQ(mode, GL_COMBINE_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    float matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 1.0f);
    // With units 2 and 3 cleared, the first free unit drops to 2; resetting from 0 then frees them
    // all.
    EXPECT_EQ(renderer->GetStateCache().FirstFreeTextureUnit(), 2);
    renderer->GetStateCache().ResetTextureUnits(0);
    EXPECT_EQ(renderer->GetStateCache().FirstFreeTextureUnit(), 0);
    gl->ActiveTextureARB(GL_TEXTURE0_ARB);
    gl->ClientActiveTextureARB(GL_TEXTURE0_ARB);
    // Textures are deleted only after every unit is reset and unit 0 is active again.
    glDeleteTextures(4, names);
    // Indices past the table, kTextureUnits and -1, read as 0 flags.
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(nGL3Renderer::kTextureUnits), 0u);
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(-1), 0u);
}

// Storage by kind, flags and system word: internal format and counted bytes.
TEST_F(GLResources, TexturesAreStoredByKindAndCounted)
{
    // One row per storage choice: the texture kind, its flags and the renderer system bits go in,
    // and the GL internal format and bytes per texel come out; 8 x 4 makes 32 texels, so RGBA4
    // counts 32 * 2 = 64 bytes.
    const struct
    {
        const char* label;
        int32_t kind;
        uint32_t flags;
        uint32_t systemBits;
        bool floatPicture;
        GLint internalFormat;
        uint32_t bytesPerTexel;
    } cases[] = {
        {"16-bit colour", 0, 0, 0, false, GL_RGBA4, 2},
        {"no compression", 0, 0, RendererSystemTextureNoCompression, false, GL_RGBA8, 4},
        {"render target", 0, TextureRenderTarget, 0, false, GL_RGBA8, 4},
        {"16-bit channels", 1, 0, RendererSystemTextureNoCompression, false, GL_RGBA16, 8},
        {"float from bytes", 2, 0, 0, false, GL_RGBA16F_ARB, 8},
        {"float picture", 0, 0, 0, true, GL_RGB16F_ARB, 6},
        {"depth", 3, TextureRenderTarget, 0, false, GL_DEPTH_COMPONENT24, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both system bits are cleared before the row's own bit is set, so a bit from an earlier
        // row cannot leak into the next.
        renderer->SetSystemFlag(RendererSystemTextureNoCompression | RendererSystemTextureForceTrueColor, false);
        renderer->SetSystemFlag(c.systemBits, true);
        // Taken per row, since the renderer already counts its own textures before this test
        // starts.
        uint32_t before = renderer->GetTextureBytes();
        nTexture texture(&engine, 1, c.kind);
        texture.SetName(c.label);
        texture.SetFlags(c.flags);
        // The float picture is created with kind 0 yet is expected to be stored as kind 2.
        if (c.floatPicture) {
            ASSERT_TRUE(texture.Allocate(8, 4, PixelFormatRGBFloat));
        } else if (c.flags & TextureRenderTarget) {
            // Render targets, including the depth row, get only a size and no pixels.
            texture.SetSizeOnly(8, 4);
        } else {
            FillGradient(texture, 8, 4, PixelFormatRGBA8);
        }
        // Capture starts just before setup, so the only line caught is the one setup line.
        nLogCapture log;
        ASSERT_TRUE(renderer->SetupTexture(&texture));
        ASSERT_NE(DataOf(texture), nullptr);
        EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        EXPECT_EQ(DataOf(texture)->byteSize, 32 * c.bytesPerTexel);
        EXPECT_EQ(renderer->GetTextureBytes(), before + 32 * c.bytesPerTexel);
        EXPECT_EQ(texture.GetStorageKind(), c.floatPicture ? 2 : c.kind);
        char vram[64];
        // The expected log gives the renderer's total texture bytes in units of 1048576 with two
        // decimals, so 1048576 bytes would print as "VRAM: 1.00mo".
        std::snprintf(vram, sizeof(vram), "VRAM: %.02fmo", renderer->GetTextureBytes() / 1048576.0);
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Setup " + std::string(c.label) + " (8x4), " + vram + "\n"}));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // Freeing must drop the render data and take the same bytes back off the count.
        renderer->FreeTexture(&texture);
        EXPECT_EQ(texture.GetRenderData(), nullptr);
        EXPECT_EQ(renderer->GetTextureBytes(), before);
    }
}

// With true colour forced, the driver may still compress; the count must then equal the compressed
// size the driver reports, and otherwise 16 * 16 * 4 = 1024 bytes.
TEST_F(GLResources, ForcedTrueColourCountsTheDriversCompressedSize)
{
    const uint32_t opened = renderer->GetTextureBytes();  // the renderer's own targets and pictures
    renderer->SetSystemFlag(RendererSystemTextureForceTrueColor, true);
    nTexture texture(&engine, 1, 0);
    FillGradient(texture, 16, 16, PixelFormatRGBA8);
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    GLint compressed = TextureLevelParameter(texture, GL_TEXTURE_COMPRESSED_ARB);
    GLint expected = compressed ? TextureLevelParameter(texture, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB) : 16 * 16 * 4;
    EXPECT_EQ(DataOf(texture)->byteSize, (uint32_t)expected);
    EXPECT_EQ(renderer->GetTextureBytes(), opened + (uint32_t)expected);
}

TEST_F(GLResources, MipmapsOnlyForPlainColourTextures)
{
    const struct
    {
        const char* label;
        int32_t usage;
        uint32_t flags;
        int32_t kind;
        bool mipmapped;
    } cases[] = {
        {"plain colour", 0, 0, 0, true},
        {"mipmaps off", 1, 0, 0, false},
        {"keeps its pixels", 0, TextureKeepPixels, 0, false},
        {"render target", 0, TextureRenderTarget, 0, false},
        {"depth", 0, 0, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nTexture texture(&engine, c.usage, c.kind);
        texture.SetFlags(c.flags);
        // Depth and render-target textures get only a size; every other row gets gradient pixels.
        if (c.kind == 3 || (c.flags & TextureRenderTarget)) texture.SetSizeOnly(8, 8);
        else FillGradient(texture, 8, 8, PixelFormatRGBA8);
        ASSERT_TRUE(renderer->SetupTexture(&texture));
        GLint minFilter = 0, levelWidth = 0;
        glBindTexture(GL_TEXTURE_2D, DataOf(texture)->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        // Level 3 of an 8-wide texture is 8 >> 3 = 1 texel wide; the query returns 0 width when
        // that level was never built.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &levelWidth);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Mipmapped textures must use trilinear minification, and every other row must not.
        EXPECT_EQ(minFilter == GL_LINEAR_MIPMAP_LINEAR, c.mipmapped);
        EXPECT_EQ(levelWidth, c.mipmapped ? 1 : 0);  // the 1 x 1 level exists only when generated
    }
}

// Mesa's llvmpipe filters anisotropically by walking a footprint that grows with the slope of
// the texture coordinates, without bound: a crate's side seen almost edge-on took it seconds a
// pixel, and a game of falling crates stopped for a minute on one frame. There every texture is
// filtered without anisotropy; elsewhere with 16, where the driver offers it.
TEST(GLTextureAnisotropy, SixteenUnlessTheDriverLacksItOrIsLlvmpipe)
{
    // Rows pair the extension's presence and the rasteriser name with the expected anisotropy:
    // without the extension it is always 1, with it 16 unless the name contains llvmpipe, and a
    // null name counts as not llvmpipe.
    const struct
    {
        bool extension;
        const char* rasteriser;
        float anisotropy;
    } cases[] = {
        {true, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
        {true, "softpipe", 16.0f},
        {true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", 16.0f},
        {true, 0, 16.0f},
        {false, "softpipe", 1.0f},
        {false, "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rasteriser ? c.rasteriser : "(no rasteriser name)");
        // Called on the class itself, so no context or renderer is needed for these rows.
        EXPECT_EQ(nGL3Renderer::TextureAnisotropy(c.extension, c.rasteriser), c.anisotropy);
    }
}

TEST_F(GLResources, MipmappedTexturesGetTheDriversAnisotropy)
{
    // Without the extension there is nothing to query, so the test is skipped.
    if (!SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic")) GTEST_SKIP() << "no anisotropic filtering";
    const char* rasteriser = (const char*)glGetString(GL_RENDERER);
    nTexture texture(&engine, 0, 0);
    FillGradient(texture, 8, 8, PixelFormatRGBA8);
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    GLfloat anisotropy = 0.0f;
    glBindTexture(GL_TEXTURE_2D, DataOf(texture)->name);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The expectation follows the same substring rule as the table above, applied to the running
    // driver's name.
    EXPECT_EQ(anisotropy, std::strstr(rasteriser, "llvmpipe") ? 1.0f : 16.0f) << rasteriser;
}

TEST_F(GLResources, AnEmptyPictureGetsTheErrorTexel)
{
    const uint32_t opened = renderer->GetTextureBytes();  // the renderer's own targets and pictures
    nTexture texture(&engine, 1, 0);
    texture.SetName("empty");
    // A zero width with a nonzero height still counts as an empty picture.
    texture.SetSizeOnly(0, 64);
    nLogCapture log;
    // Setup still succeeds and uploads a single 1 x 1 texel of 4 bytes; of the two log lines, only
    // the first is checked.
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[*] Invalid texture 'empty'. Uploading error bitmap.\n");
    EXPECT_EQ(DataOf(texture)->byteSize, 4u);
    EXPECT_EQ(renderer->GetTextureBytes(), opened + 4u);
    EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_WIDTH), 1);
}

TEST_F(GLResources, KeepFlagKeepsThePixelsUntouchedElseOnlyTheSizeRemains)
{
    // With the keep flag the picture stays exactly as it was, BGRA8 bytes and all; without it only
    // the width and height remain.
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        nTexture texture(&engine, 1, 0);
        FillGradient(texture, 4, 2, PixelFormatBGRA8);
        // 4 x 2 texels of 4 bytes each make the 32 bytes compared after setup.
        std::vector<uint8_t> before(texture.GetPixels(), texture.GetPixels() + 32);
        texture.SetFlags(keep ? TextureKeepPixels : 0);
        ASSERT_TRUE(renderer->SetupTexture(&texture));
        EXPECT_EQ(texture.GetWidth(), 4u);
        EXPECT_EQ(texture.GetHeight(), 2u);
        if (keep) {
            ASSERT_NE(texture.GetPixels(), nullptr);
            EXPECT_TRUE(texture.GetFormat() == PixelFormatBGRA8);
            EXPECT_EQ(std::vector<uint8_t>(texture.GetPixels(), texture.GetPixels() + 32), before);
        } else {
            EXPECT_EQ(texture.GetPixels(), nullptr);
            EXPECT_TRUE(texture.IsSizeOnly());
        }
    }
    // With cleaning on setup turned off, pixels survive even without the keep flag.
    renderer->SetCleanResourceOnSetup(false);
    nTexture kept(&engine, 1, 0);
    FillGradient(kept, 4, 2, PixelFormatRGBA8);
    ASSERT_TRUE(renderer->SetupTexture(&kept));
    EXPECT_NE(kept.GetPixels(), nullptr);
}

TEST_F(GLResources, TexturesUploadTheirTexelsInRgbaOrder)
{
    // Compression is disabled so the texels read back must match byte for byte.
    renderer->SetSystemFlag(RendererSystemTextureNoCompression, true);
    nTexture texture(&engine, 1, 0);
    FillGradient(texture, 4, 3, PixelFormatBGRA8);  // converted back to RGBA for the upload
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    std::vector<uint8_t> texels(4 * 3 * 4);
    glBindTexture(GL_TEXTURE_2D, DataOf(texture)->name);
    // Read back as RGBA bytes, so a channel left in BGRA order would show up as swapped red and
    // blue.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Texels are packed row by row, 4 bytes each: texel (x, y) starts at byte (y * 4 + x)
            // * 4.
            const uint8_t* p = &texels[(y * 4 + x) * 4];
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], 7);
            EXPECT_EQ(p[3], 255);
        }

    // An update replaces one rectangle only.
    const uint8_t patch[8] = {200, 201, 202, 203, 210, 211, 212, 213};
    // The checks below place this 2 x 1 patch at column 1, row 2: texel (1, 2) gets the first four
    // bytes and texel (2, 2) the last four.
    renderer->UpdateTexture(&texture, patch, 2, 1, 1, 2);
    glBindTexture(GL_TEXTURE_2D, DataOf(texture)->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texels[(2 * 4 + 1) * 4], 200);
    EXPECT_EQ(texels[(2 * 4 + 2) * 4 + 3], 213);
    // Neighbours outside the patch keep their gradient values: texel (0, 2) has red 0 and texel
    // (1, 1) has red 1.
    EXPECT_EQ(texels[(2 * 4 + 0) * 4], 0);
    EXPECT_EQ(texels[(1 * 4 + 1) * 4], 1);
}

TEST_F(GLResources, SetupTwiceMakesNothingNewAndClosedRenderersRefuse)
{
    const uint32_t opened = renderer->GetTextureBytes();  // the renderer's own targets and pictures
    nTexture texture(&engine, 1, 0);
    FillGradient(texture, 2, 2, PixelFormatRGBA8);
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    TextureData* data = DataOf(texture);
    uint32_t bytes = renderer->GetTextureBytes();
    // A second setup of the same texture returns true but makes no new record and counts no new
    // bytes.
    EXPECT_TRUE(renderer->SetupTexture(&texture));
    EXPECT_EQ(DataOf(texture), data);
    EXPECT_EQ(renderer->GetTextureBytes(), bytes);
    EXPECT_FALSE(renderer->SetupTexture(nullptr));
    renderer->FreeTexture(&texture);
    // Freeing twice, or freeing null, changes nothing, so the count returns to its opening value.
    renderer->FreeTexture(&texture);  // nothing left to free
    renderer->FreeTexture(nullptr);
    EXPECT_EQ(renderer->GetTextureBytes(), opened);

    nOrvex other;
    // A renderer built with false, which this test treats as closed: it must refuse the setup,
    // attach no render data and leave the pixels in place.
    nGL3Renderer closed(&other, false);
    nTexture late(&other, 1, 0);
    FillGradient(late, 2, 2, PixelFormatRGBA8);
    EXPECT_FALSE(closed.SetupTexture(&late));
    EXPECT_EQ(late.GetRenderData(), nullptr);
    EXPECT_NE(late.GetPixels(), nullptr);
}

TEST_F(GLResources, RenderTargetTexturesAreMadeOnceAndRemade)
{
    const uint32_t opened = renderer->GetTextureBytes();  // the renderer's own targets and pictures
    nSharedPtr<nTexture> target;
    // Filling an empty shared pointer makes a named render-target texture of usage 1, counted at
    // 32 * 16 * 4 = 2048 bytes.
    renderer->GetTargets().CreateRenderTargetTexture(target, &engine, "compose_map", 32, 16, 0);
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target->GetName(), nString("compose_map"));
    EXPECT_TRUE(target->TestFlag(TextureRenderTarget));
    EXPECT_EQ(target->GetUsage(), 1);
    ASSERT_NE(target->GetRenderData(), nullptr);
    EXPECT_EQ(TextureLevelParameter(*target, GL_TEXTURE_WIDTH), 32);
    EXPECT_EQ(renderer->GetTextureBytes(), opened + 32u * 16u * 4u);
    nTexture* first = target.Get();
    // Asking again through the same pointer keeps the same object and rebuilds it at 64 x 64, so
    // the count becomes 16384 bytes in place of the old 2048, not on top of them.
    renderer->GetTargets().CreateRenderTargetTexture(target, &engine, "compose_map", 64, 64, 0);
    EXPECT_EQ(target.Get(), first);
    EXPECT_EQ(TextureLevelParameter(*target, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(renderer->GetTextureBytes(), opened + 64u * 64u * 4u);
    // Dropping the last reference frees the device copy and returns the count to its opening
    // value.
    target.Release();
    EXPECT_EQ(renderer->GetTextureBytes(), opened);
}

// Batch buffers: the vertex layout of each attribute set, read back from the buffers.
TEST_F(GLResources, BatchLayoutPutsEachAttributeInItsOwnBlock)
{
    const int n = 3;
    const nVector positions[n] = {nVector(1, 2, 3), nVector(4, 5, 6), nVector(7, 8, 9)};
    const nVector normals[n] = {nVector(0, 0, 1), nVector(0, 1, 0), nVector(1, 0, 0)};
    const nVector2 uvs[n] = {nVector2(0.25f, 0.5f), nVector2(1, 0), nVector2(0, 1)};
    nGL3Renderer::GL_SkinRecord skin[n];
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Weights come out as 0.5, 0.25, 0.25 and 0, since slot 3 fails k < 3; bone indices
            // are i + k, so vertex 1, slot 1 holds 2.
            skin[i].weight[k] = 0.25f * (k == 0 ? 2 : 1) * (k < 3);
            skin[i].bone[k] = (uint8_t)(i + k);
        }
    }
    // Only the third colour has alpha 0.5, which the colour check reads back.
    nGeometryColor colours[n] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5f}};
    const int32_t indices[3] = {0, 1, 2};
    const uint16_t palette[2] = {7, 3};

    // Offsets are in bytes and -1 marks an absent attribute; each block holds one attribute for
    // every vertex, so for normals and UVs: positions take 12 * 3 = 36 bytes, normals start at 36,
    // UVs at 72, and the total is 96.
    const struct
    {
        const char* label;
        bool normals, skin, colours, uv0;
        int32_t normal, boneIndex, boneWeight, colour, uv;
        int32_t bytes;
    } cases[] = {
        {"positions only", false, false, false, false, -1, -1, -1, -1, -1, 12 * n},
        {"normals and UV set 0", true, false, false, true, 12 * n, -1, -1, -1, 24 * n, 32 * n},
        {"skin and colours", false, true, true, false, -1, 12 * n, 16 * n, 32 * n, -1, 48 * n},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nGL3Renderer::GL_BatchSource source;
        source.vertexCount = n;
        source.positions = positions;
        source.triangleCount = 1;
        source.indices = indices;
        source.normals = c.normals ? normals : 0;
        source.skin = c.skin ? skin : 0;
        source.boneCount = c.skin ? 2 : 0;
        source.bonePalette = c.skin ? palette : 0;
        source.colours = c.colours ? colours : 0;
        source.uvSets[0] = c.uv0 ? uvs : 0;
        source.materialIndex = 4;
        // Taken per row, so each row's byte count can be checked on its own.
        uint32_t before = renderer->GetGeometryBytes();
        nGL3Renderer::GL_Batch batch;
        ASSERT_TRUE(renderer->GetTargets().SetupBatch(batch, source));
        EXPECT_EQ(batch.indexCount, 3);
        EXPECT_EQ(batch.materialIndex, 4);
        EXPECT_EQ(batch.normalOffset, c.normal);
        // No tangents or bitangents are ever given, so both offsets stay -1 in every row.
        EXPECT_EQ(batch.tangentOffset, -1);
        EXPECT_EQ(batch.bitangentOffset, -1);
        EXPECT_EQ(batch.boneIndexOffset, c.boneIndex);
        EXPECT_EQ(batch.boneWeightOffset, c.boneWeight);
        EXPECT_EQ(batch.colourOffset, c.colour);
        EXPECT_EQ(batch.uvOffset[0], c.uv);
        EXPECT_EQ(batch.uvOffset[1], -1);
        EXPECT_EQ(batch.vertexBytes, c.bytes);
        EXPECT_EQ(renderer->GetGeometryBytes(), before + (uint32_t)c.bytes);

        const nGLEntryPoints* gl = renderer->GetEntryPoints();
        std::vector<uint8_t> block(c.bytes);
        gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.vertexBuffer);
        GLint size = 0;
        // The buffer is exactly as large as the vertex bytes, with no padding between blocks.
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, c.bytes);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, c.bytes, block.data());
        const float* f = reinterpret_cast<const float*>(block.data());
        // Floats 3 to 5 are the second position, whose x is 4.
        EXPECT_EQ(f[3], 4.0f);  // second position, x
        if (c.normals) {
            // Float 3 * 2 of the normal block is the x of vertex 2's normal, which is 1.
            EXPECT_EQ(reinterpret_cast<const float*>(&block[c.normal])[3 * 2], 1.0f);
        }
        if (c.uv0) {
            EXPECT_EQ(reinterpret_cast<const float*>(&block[c.uv])[0], 0.25f);
        }
        if (c.skin) {
            EXPECT_EQ(block[c.boneIndex + 4 + 1], 2);  // vertex 1, bone slot 1
            // Weights are stored as floats scaled by 255, so slot 0's weight of 0.5 reads back as
            // 127.5.
            EXPECT_EQ(reinterpret_cast<const float*>(&block[c.boneWeight])[0], 0.5f * 255.0f);
            EXPECT_EQ(batch.boneCount, 2);
            ASSERT_NE(batch.bonePalette, nullptr);
            EXPECT_EQ(batch.bonePalette[0], 7);
            EXPECT_EQ(batch.bonePalette[1], 3);
        } else {
            EXPECT_EQ(batch.bonePalette, nullptr);
        }
        if (c.colours) {
            // Float 4 * 2 + 3 of the colour block is vertex 2's alpha, 0.5.
            EXPECT_EQ(reinterpret_cast<const float*>(&block[c.colour])[4 * 2 + 3], 0.5f);
        }
        // Indices are stored as 16-bit values; the 9s make a read that returns nothing fail, and 6
        // bytes cover all three indices.
        uint16_t stored[3] = {9, 9, 9};
        gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.indexBuffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, 6, stored);
        gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        EXPECT_EQ(stored[0], 0);
        EXPECT_EQ(stored[2], 2);

        // The names are copied before FreeBatch so they can still be checked after the batch is
        // freed.
        GLuint vertexBuffer = batch.vertexBuffer, indexBuffer = batch.indexBuffer;
        renderer->GetTargets().FreeBatch(batch);
        EXPECT_EQ(renderer->GetGeometryBytes(), before);
        EXPECT_FALSE(glIsBuffer(vertexBuffer));
        EXPECT_FALSE(glIsBuffer(indexBuffer));
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

TEST_F(GLResources, ABatchIsDrawnFromItsBuffers)
{
    // A clockwise triangle with a colour per corner, all red.
    const nVector positions[3] = {nVector(10, 10, 0), nVector(10, 70, 0), nVector(70, 10, 0)};
    nGeometryColor colours[3] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    const int32_t indices[3] = {0, 1, 2};
    nGL3Renderer::GL_BatchSource source;
    source.vertexCount = 3;
    source.positions = positions;
    source.triangleCount = 1;
    source.indices = indices;
    source.colours = colours;
    nGL3Renderer::GL_Batch batch;
    ASSERT_TRUE(renderer->GetTargets().SetupBatch(batch, source));

    // Cleared to opaque black, so any pixel the triangle misses reads black.
    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    const nGLEntryPoints* gl = renderer->GetEntryPoints();
    gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.vertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, (const void*)0);
    // With a buffer bound, the colour pointer is a byte offset into it, which is where the colour
    // block starts.
    glColorPointer(4, GL_FLOAT, 0, (const void*)(intptr_t)batch.colourOffset);
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, batch.indexBuffer);
    // GL_UNSIGNED_SHORT matches the 16-bit indices the batch stores.
    glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // The triangle covers points with x + y below 80 in vertex coordinates: (15, 15) sums to 30
    // and lies inside, while (65, 65) sums to 130 and lies outside.
    EXPECT_TRUE(PixelNear(ReadPixel(15, 15), nRGBA{255, 0, 0, 255}));
    EXPECT_TRUE(PixelNear(ReadPixel(65, 65), nRGBA{0, 0, 0, 255}));
    renderer->GetTargets().FreeBatch(batch);
    // Zero once this batch is freed, since nothing else in the fixture holds geometry bytes.
    EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
}

TEST_F(GLResources, BatchesOutsideTheLimitsAreRefused)
{
    const nVector positions[1] = {nVector(0, 0, 0)};
    const int32_t indices[3] = {0, 0, 0};
    nGL3Renderer::GL_BatchSource source;
    source.positions = positions;
    source.indices = indices;
    source.triangleCount = 1;
    // Both an empty batch and one a vertex past kMaxBatchVertices are refused with the same log
    // line, with no buffer made and no bytes counted.
    for (int32_t count : {0, nGL3Renderer::kMaxBatchVertices + 1}) {
        source.vertexCount = count;
        nGL3Renderer::GL_Batch batch;
        nLogCapture log;
        EXPECT_FALSE(renderer->GetTargets().SetupBatch(batch, source));
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] index VBO creation error.\n"}));
        EXPECT_EQ(batch.vertexBuffer, 0u);
        EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
    }
}

// A geometry put on the device from its batches: records hung on it, bytes counted, the CPU
// copy cleaned but never the device copy, everything undone on failure and by FreeGeometry.
TEST_F(GLResources, GeometriesGoOnTheDeviceBatchByBatch)
{
    const nVector positions[3] = {nVector(10, 10, 0), nVector(10, 70, 0), nVector(70, 10, 0)};
    const nVector normals[3] = {nVector(0, 0, 1), nVector(0, 0, 1), nVector(0, 0, 1)};
    const int32_t indices[3] = {0, 1, 2};
    nGL3Renderer::GL_BatchSource sources[2];
    for (nGL3Renderer::GL_BatchSource& source : sources) {
        source.vertexCount = 3;
        source.positions = positions;
        source.triangleCount = 1;
        source.indices = indices;
    }
    // Only the second batch has normals, so it takes 36 + 36 = 72 bytes against the first batch's
    // 36.
    sources[1].normals = normals;
    sources[1].materialIndex = 1;

    const struct
    {
        const char* label;
        bool clean;
        bool failSecond;
    } cases[] = {
        {"cleaned", true, false},
        {"kept", false, false},
        {"second batch refused", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        renderer->SetCleanResourceOnSetup(c.clean);
        nGeometry geometry(&engine);
        geometry.SetName("pair");
        ASSERT_TRUE(geometry.AllocateVertices(3));
        for (int i = 0; i < 3; ++i) geometry.vertices[i] = positions[i];
        // A zero vertex count makes SetupBatch refuse, as shown above, so only the second batch
        // fails.
        sources[1].vertexCount = c.failSecond ? 0 : 3;
        nLogCapture log;
        bool done = renderer->GetTargets().SetupGeometryBatches(&geometry, sources, 2);
        EXPECT_EQ(done, !c.failSecond);
        if (c.failSecond) {
            EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] index VBO creation error.\n"}));
            // The first batch, which did succeed, is undone as well: no record is left and no
            // bytes stay counted.
            EXPECT_EQ(geometry.GetRenderData(), nullptr);
            EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
            EXPECT_NE(geometry.vertices, nullptr);  // nothing cleaned after a failure
            continue;
        }
        auto* data = static_cast<nGL3Renderer::GL_GeometryData*>(geometry.GetRenderData());
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->batchCount, 2);
        EXPECT_EQ(data->batches[0].vertexBytes, 36);
        EXPECT_EQ(data->batches[1].vertexBytes, 72);
        EXPECT_EQ(data->batches[1].materialIndex, 1);
        // 36 + 72 = 108 bytes across both batches.
        EXPECT_EQ(renderer->GetGeometryBytes(), 108u);
        EXPECT_NE(geometry.vertices, nullptr);                                            // cleaning keeps the mesh: CPU readers (the raytracer) need it
        EXPECT_TRUE(renderer->GetTargets().SetupGeometryBatches(&geometry, sources, 2));  // already there: nothing new
        EXPECT_EQ(renderer->GetGeometryBytes(), 108u);

        // The second batch draws from its buffers.
        renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
        const nGLEntryPoints* gl = renderer->GetEntryPoints();
        // No colour array is bound, so the triangle takes this constant green.
        glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
        gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, data->batches[1].vertexBuffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, (const void*)0);
        gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, data->batches[1].indexBuffer);
        glDrawElements(GL_TRIANGLES, data->batches[1].indexCount, GL_UNSIGNED_SHORT, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        EXPECT_TRUE(PixelNear(ReadPixel(15, 15), nRGBA{0, 255, 0, 255}));

        GLuint buffer = data->batches[1].vertexBuffer;
        // FreeGeometry frees every batch's buffers, drops the record and takes all 108 bytes back
        // off the count.
        renderer->FreeGeometry(&geometry);
        EXPECT_EQ(geometry.GetRenderData(), nullptr);
        EXPECT_EQ(renderer->GetGeometryBytes(), 0u);
        EXPECT_FALSE(glIsBuffer(buffer));
    }
}

TEST_F(GLResources, GeometriesThatCannotBeUploadedAreNeverReportedAsSetUp)
{
    nGeometry empty(&engine);
    empty.SetName("empty");
    nLogCapture log;
    // A geometry with nothing allocated is refused with a log line and gets no render data; null
    // is refused too.
    EXPECT_FALSE(renderer->SetupGeometry(&empty));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] cannot setup geometry 'empty', geometry is empty.\n"}));
    EXPECT_EQ(empty.GetRenderData(), nullptr);
    EXPECT_FALSE(renderer->SetupGeometry(nullptr));

    nOrvex other;
    nGL3Renderer closed(&other, false);
    nGeometry early(&other);
    early.SetName("early");
    // Cleared so that only the closed renderer's message is compared.
    log.Clear();
    EXPECT_FALSE(closed.SetupGeometry(&early));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"[!] cannot setup geometry 'early', system not ready.\n"}));
    EXPECT_EQ(early.GetRenderData(), nullptr);
}

TEST_F(GLResources, UpdatingAStaticGeometryWarns)
{
    nGeometry geometry(&engine);
    nLogCapture log;
    geometry.staticFlag = 1;
    // Both calls pass zeros, yet only the static one may warn, so exactly one line is expected.
    renderer->UpdateGeometry(&geometry, 0, 0);
    geometry.staticFlag = 0;
    renderer->UpdateGeometry(&geometry, 0, 0);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[*] !! Warning, you are trying to update a static geometry, make it dynamic first.\n"}));
}

TEST_F(GLResources, BindSamplerBindsTheTextureAndPointsTheUniformAtItsUnit)
{
    const nGLEntryPoints* gl = renderer->GetEntryPoints();
    ASSERT_NE(gl->CreateProgramObjectARB, nullptr);
    // A minimal GLSL 1.20 fragment shader with a single sampler uniform.
    const char* source = "#version 120\nuniform sampler2D diffuse_map;\n"
                         "void main() { gl_FragColor = texture2D(diffuse_map, vec2(0.5)); }\n";
    GLhandleARB shader = gl->CreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    gl->ShaderSourceARB(shader, 1, &source, 0);
    gl->CompileShaderARB(shader);
    GLhandleARB program = gl->CreateProgramObjectARB();
    gl->AttachObjectARB(program, shader);
    gl->LinkProgramARB(program);
    // glUseProgramObjectARB is looked up at run time through SDL_GL_GetProcAddress.
    auto use = reinterpret_cast<PFNGLUSEPROGRAMOBJECTARBPROC>(SDL_GL_GetProcAddress("glUseProgramObjectARB"));
    use(program);

    nTexture texture(&engine, 1, 0);
    FillGradient(texture, 2, 2, PixelFormatRGBA8);
    ASSERT_TRUE(renderer->SetupTexture(&texture));
    // Unit 3 must end up in the uniform and be flagged UnitTexture2D, and the binding check below
    // reads whichever unit is active after the call.
    renderer->GetStateCache().BindSampler(program, 3, DataOf(texture), "diffuse_map");
    GLint unit = -1;
    glGetUniformiv(program, gl->GetUniformLocationARB(program, "diffuse_map"), &unit);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(3), (uint32_t)nGL3Renderer::UnitTexture2D);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((uint32_t)bound, DataOf(texture)->name);

    renderer->GetStateCache().BindSampler(program, 1, 0, "diffuse_map");  // no texture: the uniform only
    glGetUniformiv(program, gl->GetUniformLocationARB(program, "diffuse_map"), &unit);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(1), 0u);

    use(0);
    // Ends with every unit reset, so the texture is no longer bound anywhere when the program
    // objects go.
    renderer->GetStateCache().ResetTextureUnits(0);
    gl->DeleteObjectARB(shader);
    gl->DeleteObjectARB(program);
}

TEST_F(GLResources, CachedSettersStoreAndSend)
{
    nVector colour(0.25f, 0.5f, 0.75f, 1.0f);
    // Specular is read from the front face and shininess from the back face, so each setter has to
    // reach the GL state, not just the cache.
    renderer->GetStateCache().SetMaterialSpecular(colour);
    renderer->GetStateCache().SetMaterialShininess(32.0f);
    float value[4] = {0, 0, 0, 0};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, value);
    EXPECT_EQ(value[2], 0.75f);
    glGetMaterialfv(GL_BACK, GL_SHININESS, value);
    EXPECT_EQ(value[0], 32.0f);
    float vertices[6] = {0, 0, 0, 1, 1, 1};
    renderer->GetStateCache().SetVertexArray(vertices);
    void* pointer = 0;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, (void*)vertices);
    // vertices is a local array, so the vertex pointer is cleared before the test ends.
    renderer->GetStateCache().SetVertexArray(0);
}
