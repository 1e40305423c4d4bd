// Mipmapped textures: on llvmpipe the renderer makes their levels on the processor; every level
// must be the one the driver's own generation makes from the same picture, in every stored
// format a colour picture can take (compressed, true colour, 16-bit colour), at power-of-two,
// odd and one-texel-wide sizes, both as stored and as drawn: a texture whose levels the driver
// takes for incomplete draws as if untextured however right its stored levels are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "nGLRendererFixture.h"
#include "drivers/gl/nGLMipmaps.h"
#include "resources/nTexture.h"

namespace {
typedef nGL3Renderer::GL_TextureData TextureData;

// Neighbouring texels far apart in every channel: a filter off by one rounding step shows.
void FillNoise(uint8_t* p, int32_t width, int32_t height)
{
    uint32_t state = 12345u + (uint32_t)(width * 31 + height);
    for (int32_t i = 0; i < 4 * width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = (uint8_t)(state >> 24);
    }
}

// A smooth picture with a little grain, as photographs are.
void FillGradient(uint8_t* p, int32_t width, int32_t height)
{
    uint32_t state = 777u;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                state = state * 1664525u + 1013904223u;
                p[4 * (y * width + x) + c] = (uint8_t)(x * 3 + y * 5 + c * 40 + ((state >> 24) & 7));
            }
}

GLint LevelParameter(GLint level, GLenum parameter)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

// Every level of the bound texture, read back as RGBA8, level 0 first.
std::vector<std::vector<uint8_t>> ReadLevels(int32_t width, int32_t height)
{
    std::vector<std::vector<uint8_t>> levels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0;; ++level) {
        levels.emplace_back(4 * (size_t)width * height);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levels.back().data());
        if (width == 1 && height == 1) break;
        width = nGLMipmaps::NextSide(width), height = nGLMipmaps::NextSide(height);
    }
    return levels;
}

// The texture drawn on quads shrunk by halves from the largest that fits the output down to a
// pixel, each read back: trilinear filtering samples every level on the way. Fixed-function
// drawing with the texel replacing the colour: a texture the driver takes for incomplete
// leaves the quads white.
std::vector<std::vector<uint8_t>> DrawnShrinking(GLuint texture, int32_t width, int32_t height, int32_t outWidth,
                                                 int32_t outHeight)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, outWidth, 0, outHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<std::vector<uint8_t>> frames;
    float scale = 0.9f * std::min((float)outWidth / width, (float)outHeight / height);
    for (; scale * std::max(width, height) >= 1.0f; scale *= 0.5f) {
        const float w = scale * width, h = scale * height;
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(1, 0), glVertex2f(w, 0);
        glTexCoord2f(1, 1), glVertex2f(w, h);
        glTexCoord2f(0, 1), glVertex2f(0, h);
        glEnd();
        frames.emplace_back(4 * (size_t)outWidth * outHeight);
        glReadPixels(0, 0, outWidth, outHeight, GL_RGBA, GL_UNSIGNED_BYTE, frames.back().data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return frames;
}

// Pixels of a frame neither cleared nor plain white.
size_t TexturedPixels(const std::vector<uint8_t>& frame)
{
    size_t textured = 0;
    for (size_t i = 0; i + 3 < frame.size(); i += 4) {
        const uint32_t pixel = frame[i] | frame[i + 1] << 8 | frame[i + 2] << 16 | (uint32_t)frame[i + 3] << 24;
        textured += pixel != 0 && pixel != 0xffffffffu;
    }
    return textured;
}

size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) differing += a[i] != b[i];
    return differing + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}
}

class GLMipmaps : public nGLRendererTest
{};

TEST_F(GLMipmaps, LevelsAreThoseTheDriverMakes)
{
    ASSERT_TRUE(nGL3Renderer::MipmapsOnProcessor((const char*)glGetString(GL_RENDERER)))
        << "not llvmpipe: the levels are the driver's own";
    const struct
    {
        const char* label;
        uint32_t systemBits;
        GLint given;   // the format level 0 is given
        GLint stored;  // the format it is stored in, as read back
    } formats[] = {
        {"compressed", RendererSystemTextureForceTrueColor, GL_COMPRESSED_RGBA_ARB, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {"true colour", RendererSystemTextureNoCompression, GL_RGBA8, GL_RGBA8},
        {"16-bit colour (the driver's levels)", 0, GL_RGBA4, GL_RGBA4},
    };
    const int32_t sizes[][2] = {{64, 64}, {256, 128}, {100, 60}, {33, 17}, {7, 3}, {5, 5}, {3, 1}, {1, 64}, {64, 1}, {1, 1}};
    const struct
    {
        const char* label;
        void (*fill)(uint8_t*, int32_t, int32_t);
    } pictures[] = {{"noise", FillNoise}, {"gradient", FillGradient}};

    // Every level of the bound texture and the texture drawn, against the driver's own: the same
    // picture given in the same format, its levels generated, sampled as the renderer's.
    auto expectTheDriversLevels = [this](GLuint name, GLint format, const std::vector<uint8_t>& picture, int32_t width,
                                         int32_t height) {
        glBindTexture(GL_TEXTURE_2D, name);
        const std::vector<std::vector<uint8_t>> made = ReadLevels(width, height);
        const std::vector<std::vector<uint8_t>> madeDrawn = DrawnShrinking(name, width, height, kWidth, kHeight);
        GLuint reference = 0;
        glGenTextures(1, &reference);
        glBindTexture(GL_TEXTURE_2D, reference);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        const std::vector<std::vector<uint8_t>> wanted = ReadLevels(width, height);
        const std::vector<std::vector<uint8_t>> wantedDrawn = DrawnShrinking(reference, width, height, kWidth, kHeight);
        glDeleteTextures(1, &reference);

        ASSERT_EQ(made.size(), wanted.size());
        for (size_t level = 0; level < made.size(); ++level)
            EXPECT_EQ(Differing(made[level], wanted[level]), 0u) << "level " << level << " of " << made.size();
        // Drawn: the same frames, and the driver's textured (not the quads' plain white).
        ASSERT_EQ(madeDrawn.size(), wantedDrawn.size());
        EXPECT_GT(TexturedPixels(wantedDrawn[0]), 0u);
        for (size_t frame = 0; frame < madeDrawn.size(); ++frame)
            EXPECT_EQ(Differing(madeDrawn[frame], wantedDrawn[frame]), 0u)
                << "drawn at 1/" << (1 << frame) << " of the largest quad, " << madeDrawn.size() << " sizes";
    };

    for (const auto& format : formats)
        for (const auto& size : sizes)
            for (size_t p = 0; p < std::size(pictures); ++p) {
                const int32_t width = size[0], height = size[1];
                const auto& picture = pictures[p];
                SCOPED_TRACE(std::string(format.label) + ", " + picture.label + ", " + std::to_string(width) + " x " +
                             std::to_string(height));
                renderer->SetSystemFlag(RendererSystemTextureNoCompression | RendererSystemTextureForceTrueColor, false);
                renderer->SetSystemFlag(format.systemBits, true);
                nTexture texture(&engine, 0, 0);
                texture.SetName(picture.label);
                ASSERT_TRUE(texture.Allocate(width, height, PixelFormatRGBA8));
                picture.fill(texture.GetPixels(), width, height);
                const std::vector<uint8_t> given(texture.GetPixels(), texture.GetPixels() + 4 * width * height);
                ASSERT_TRUE(renderer->SetupTexture(&texture));

                // The renderer's texture: stored as expected, mipmapped, later updates regenerating.
                const GLuint name = static_cast<TextureData*>(texture.GetRenderData())->name;
                glBindTexture(GL_TEXTURE_2D, name);
                EXPECT_EQ(LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), format.stored);
                GLint generate = 0, minFilter = 0;
                glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
                glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
                EXPECT_EQ(generate, GL_TRUE);
                EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
                {
                    SCOPED_TRACE("as set up");
                    expectTheDriversLevels(name, format.given, given, width, height);
                }
                // Level 0 changed (as a script's TextureUpdate does): the levels follow it.
                std::vector<uint8_t> other(given.size());
                pictures[(p + 1) % std::size(pictures)].fill(other.data(), width, height);
                renderer->UpdateTexture(&texture, other.data(), width, height, 0, 0);
                {
                    SCOPED_TRACE("updated with the other picture");
                    expectTheDriversLevels(name, format.given, other, width, height);
                }
                glBindTexture(GL_TEXTURE_2D, 0);
                renderer->FreeTexture(&texture);
                EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
            }
}

// The filters themselves on pictures small enough to work out by hand.
TEST(GLMipmapFilters, SmallPicturesByHand)
{
    // 2 x 2 to 1 x 1: the box mean truncates, the blit's lerps round.
    const uint8_t square[16] = {0, 10, 255, 1, 1, 20, 255, 2, 2, 30, 0, 2, 4, 41, 0, 2};
    uint8_t box[4], blit[4];
    nGLMipmaps::BoxHalf(square, 2, 2, box);
    nGLMipmaps::BlitHalf(square, 2, 2, blit);
    const uint8_t boxWanted[4] = {1, 25, 127, 1}, blitWanted[4] = {2, 26, 128, 2};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(box[c], boxWanted[c]) << "box, channel " << c;
        EXPECT_EQ(blit[c], blitWanted[c]) << "blit, channel " << c;
    }
    // 3 x 1 to 1 x 1: the box drops the odd texel, the blit samples the middle one.
    const uint8_t row[12] = {10, 10, 10, 10, 20, 20, 20, 20, 90, 90, 90, 90};
    nGLMipmaps::BoxHalf(row, 3, 1, box);
    nGLMipmaps::BlitHalf(row, 3, 1, blit);
    EXPECT_EQ(box[0], 15);
    EXPECT_EQ(blit[0], 20);

    // One DXT5 block: alpha ends 255 and 0 (six steps), colour ends pure red and pure blue; the
    // first four texels take codes 0 to 3 of both palettes.
    const uint8_t block[16] = {255, 0, 0210, 0006, 0, 0, 0, 0, 0x00, 0xf8, 0x1f, 0x00, 0xe4, 0, 0, 0};
    uint8_t texels[4 * 4 * 4];
    nGLMipmaps::DecodeDXT5(block, 4, 4, texels);
    const uint8_t wanted[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 0}, {170, 0, 84, 219}, {85, 0, 169, 183}};
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(texels[4 * t + c], wanted[t][c]) << "texel " << t << ", channel " << c;
}
