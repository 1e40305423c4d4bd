// Mipmap levels made on the processor as Mesa's llvmpipe makes them (see nGLMipmaps.h).
#include "drivers/gl/nGLMipmaps.h"

#include <cmath>
#include <functional>
#include <new>

#include "drivers/gl/nGLEntryPoints.h"

namespace {

// floor(value / 256), for negative values too.
inline int32_t FloorShift8(int32_t value)
{
    // Avoids right-shifting a negative value: -3600 gives -((255 + 3600) >> 8) = -15, while 3600
    // gives 14.
    return value >= 0 ? value >> 8 : -((255 - value) >> 8);
}

// The blit's lerp: weight in 1/256ths, rounded.
inline int32_t BlitLerp(int32_t a, int32_t b, int32_t weight)
{
    // Adding 128 before the shift rounds to nearest: a = 0, b = 255, weight 128 gives (32640 +
    // 128) >> 8 = 128.
    return (a * (256 - weight) + b * weight + 128) >> 8;
}

// The rasteriser's palette lerp: weight in 1/256ths, rounded down.
inline int32_t PaletteLerp(int32_t a, int32_t b, int32_t weight)
{
    // Flooring makes a falling lerp round down too: a = 200, b = 100, weight 36 gives 200 +
    // floor(-3600 / 256) = 185.
    return a + FloorShift8((b - a) * weight);
}

// The two texels of the level above that a level's texel at index blends along one side, and
// the second one's weight in 256ths: the texel centre mapped onto the level above, clamped at
// its edges.
struct BlitTaps
{
    int32_t first, second, weight;
};

BlitTaps TapsOf(int32_t index, int32_t side, int32_t levelSide)
{
    // at is the texel centre in the level above's texels. Halving a side of 4 to 2, index 0 gives
    // at 0.5, taps 0 and 1 at weight 128, and index 1 gives at 2.5, taps 2 and 3; taps past either
    // edge clamp onto the edge texel.
    const float at = (index + 0.5f) * side / (float)levelSide - 0.5f;
    const int32_t below = (int32_t)std::floor(at);
    BlitTaps taps;
    taps.weight = (int32_t)((at - below) * 256.0f + 0.5f);
    taps.first = below < 0 ? 0 : below;
    taps.second = below + 1 > side - 1 ? side - 1 : below + 1;
    return taps;
}

void Expand565(uint32_t colour, int32_t* rgb)
{
    // Each field is widened by repeating its top bits below it, so 31 becomes 255, 0 stays 0 and
    // 16 becomes 132.
    const int32_t r = (colour >> 11) & 31, g = (colour >> 5) & 63, b = colour & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

void DecodeBlock(const uint8_t* block, uint8_t texels[16][4])
{
    // Alpha: two ends and six steps between them, or four steps, 0 and 255.
    const int32_t a0 = block[0], a1 = block[1];
    // The initial 0 and 255 serve the four-step case; the loop writes steps - 1 values from
    // alpha[2], reaching alpha[7] only when a0 > a1.
    int32_t alpha[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
    const int32_t steps = a0 > a1 ? 7 : 5;
    // Step c weighs a1 by 255 * c / steps in 256ths, e.g. c = 1 of 7 gives 36.
    for (int32_t c = 1; c < steps; ++c) alpha[c + 1] = PaletteLerp(a0, a1, 255 * c / steps);
    uint64_t alphaBits = 0;
    // The 48 index bits, three per texel in texel order, are gathered little-endian into one
    // integer.
    for (int32_t i = 0; i < 6; ++i) alphaBits |= (uint64_t)block[2 + i] << (8 * i);
    // Colour: always the four-colour palette.
    int32_t palette[4][3];
    Expand565(block[8] | (block[9] << 8), palette[0]);
    Expand565(block[10] | (block[11] << 8), palette[1]);
    for (int32_t k = 0; k < 3; ++k) {
        // Weights of 85 and 170 in 256ths put the two middle colours near one and two thirds of
        // the way, rounded down.
        palette[2][k] = PaletteLerp(palette[0][k], palette[1][k], 85);
        palette[3][k] = PaletteLerp(palette[0][k], palette[1][k], 170);
    }
    const uint32_t colourBits = block[12] | (block[13] << 8) | (block[14] << 16) | ((uint32_t)block[15] << 24);
    for (int32_t i = 0; i < 16; ++i) {
        // Two index bits per texel; texel i sits in row i / 4 and column i % 4 of the block.
        const int32_t* c = palette[(colourBits >> (2 * i)) & 3];
        texels[i][0] = (uint8_t)c[0];
        texels[i][1] = (uint8_t)c[1];
        texels[i][2] = (uint8_t)c[2];
        texels[i][3] = (uint8_t)alpha[(alphaBits >> (3 * i)) & 7];
    }
}

}

namespace nGLMipmaps {

// Each level texel is a bilinear blend of its four taps in the level above, rounded once per lerp:
// across first, then down.
void BlitHalf(const uint8_t* source, int32_t width, int32_t height, uint8_t* level)
{
    const int32_t levelWidth = NextSide(width), levelHeight = NextSide(height);
    for (int32_t y = 0; y < levelHeight; ++y) {
        const BlitTaps row = TapsOf(y, height, levelHeight);
        for (int32_t x = 0; x < levelWidth; ++x) {
            const BlitTaps column = TapsOf(x, width, levelWidth);
            const int32_t x0 = column.first, x1 = column.second, y0 = row.first, y1 = row.second;
            const int32_t wu = column.weight, wv = row.weight;
            const uint8_t* t00 = source + 4 * ((size_t)y0 * width + x0);
            const uint8_t* t10 = source + 4 * ((size_t)y0 * width + x1);
            const uint8_t* t01 = source + 4 * ((size_t)y1 * width + x0);
            const uint8_t* t11 = source + 4 * ((size_t)y1 * width + x1);
            uint8_t* out = level + 4 * ((size_t)y * levelWidth + x);
            for (int32_t c = 0; c < 4; ++c)
                out[c] = (uint8_t)BlitLerp(BlitLerp(t00[c], t10[c], wu), BlitLerp(t01[c], t11[c], wu), wv);
        }
    }
}

void BoxHalfRow(const uint8_t* rowA, const uint8_t* rowB, int32_t width, uint8_t* out)
{
    // When the width does not shrink, x0 and x1 are the same texel, so it is averaged only with
    // the other row; otherwise texels 2x and 2x + 1 are read. The sum of four is truncated by the
    // division.
    const int32_t levelWidth = NextSide(width), across = width == levelWidth ? 1 : 2;
    for (int32_t x = 0; x < levelWidth; ++x, out += 4) {
        const int32_t x0 = 4 * x * across, x1 = 4 * (x * across + across - 1);
        for (int32_t c = 0; c < 4; ++c) out[c] = (uint8_t)((rowA[x0 + c] + rowA[x1 + c] + rowB[x0 + c] + rowB[x1 + c]) / 4);
    }
}

void BoxHalf(const uint8_t* source, int32_t width, int32_t height, uint8_t* level)
{
    const int32_t levelWidth = NextSide(width), levelHeight = NextSide(height);
    // down is 1 when the height does not shrink, making rowA and rowB the same row.
    const int32_t down = height == levelHeight ? 1 : 2;
    for (int32_t y = 0; y < levelHeight; ++y) {
        const uint8_t* rowA = source + 4 * (size_t)(y * down) * width;
        const uint8_t* rowB = source + 4 * (size_t)(y * down + down - 1) * width;
        BoxHalfRow(rowA, rowB, width, level + 4 * (size_t)y * levelWidth);
    }
}

void DecodeDXT5Strip(const uint8_t* blocks, int32_t width, int32_t height, int32_t blockRow, uint8_t* strip)
{
    // Blocks are 16 bytes each, row-major, and sides that are not a multiple of 4 end in partial
    // blocks. The strip holds four rows of width texels, and texels past width or height are
    // dropped.
    const int32_t blocksAcross = (width + 3) / 4;
    uint8_t texels[16][4];
    for (int32_t bx = 0; bx < blocksAcross; ++bx) {
        DecodeBlock(blocks + 16 * ((size_t)blockRow * blocksAcross + bx), texels);
        for (int32_t i = 0; i < 16; ++i) {
            const int32_t x = 4 * bx + (i & 3), row = i >> 2;
            if (x >= width || 4 * blockRow + row >= height) continue;
            uint8_t* out = strip + 4 * ((size_t)row * width + x);
            for (int32_t c = 0; c < 4; ++c) out[c] = texels[i][c];
        }
    }
}

void DecodeDXT5(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* rgba)
{
    // Block row by starts four texel rows down per step, 16 * by * width bytes into rgba.
    for (int32_t by = 0; by < (height + 3) / 4; ++by) DecodeDXT5Strip(blocks, width, height, by, rgba + 16 * (size_t)by * width);
}

bool Upload(const nGLEntryPoints* gl, const uint8_t* rgba, int32_t width, int32_t height, GLint given,
            const std::function<void()>& topDone)
{
    // The path follows the format GL stored level 0 in: RGBA8 is filtered bilinearly from rgba,
    // DXT5 is read back and box-filtered, and any other format, a null rgba or a side below 1
    // returns false with nothing uploaded.
    GLint stored = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &stored);
    const bool blit = stored == GL_RGBA8;
    const bool compressed = stored == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT && gl && gl->GetCompressedTexImageARB;
    if (!rgba || width < 1 || height < 1 || (!blit && !compressed)) return false;

    // Every level below level 0, one after the other.
    size_t below = 0;
    // below sums the RGBA bytes of every level under level 0 down to 1x1, walking the sides the
    // same way as the upload loop at the end.
    for (int32_t w = width, h = height; w > 1 || h > 1;) {
        w = NextSide(w), h = NextSide(h);
        below += 4 * (size_t)w * h;
    }
    // A 1x1 texture has no levels under it, so topDone still runs and the call succeeds.
    if (!below) {
        if (topDone) topDone();
        return true;
    }
    uint8_t* levels = new (std::nothrow) uint8_t[below];
    if (!levels) return false;
    int32_t w = NextSide(width), h = NextSide(height);
    if (compressed) {
        // Level 0 as the filter reads it, decoded a row of blocks at a time into level 1: the
        // picture given is not read.
        GLint bytes = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &bytes);
        const size_t expected = 16 * (size_t)((width + 3) / 4) * ((height + 3) / 4);
        // The read-back is used only when GL reports exactly 16 bytes per 4x4 block; otherwise, or
        // if an allocation fails, everything is freed and false is returned.
        uint8_t* blocks = bytes > 0 && (size_t)bytes == expected ? new (std::nothrow) uint8_t[expected] : 0;
        uint8_t* strip = blocks ? new (std::nothrow) uint8_t[16 * (size_t)width] : 0;
        if (!strip) {
            delete[] blocks;
            delete[] levels;
            return false;
        }
        // topDone runs once rgba is no longer needed: here before any work, since this path never
        // reads it, and in the other path right after BlitHalf.
        if (topDone) topDone();
        gl->GetCompressedTexImageARB(GL_TEXTURE_2D, 0, blocks);
        const int32_t down = height == h ? 1 : 2;
        for (int32_t y = 0, decoded = -1; y < h; ++y) {
            // When the height halves, a is even, so rows a and a + 1 share one block row (a % 4 is
            // 0 or 2); each block row is decoded once, since y only grows.
            const int32_t a = y * down, b = a + down - 1;  // in one row of blocks: a is even
            if (a / 4 != decoded) {
                decoded = a / 4;
                DecodeDXT5Strip(blocks, width, height, decoded, strip);
            }
            BoxHalfRow(strip + 4 * (size_t)(a % 4) * width, strip + 4 * (size_t)(b % 4) * width, width, levels + 4 * (size_t)y * w);
        }
        delete[] strip;
        delete[] blocks;
    } else {
        BlitHalf(rgba, width, height, levels);
        if (topDone) topDone();
    }
    // Every level goes up as RGBA bytes under the caller's internal format, each built from the
    // one above it: bilinear for RGBA8 sources and box for DXT5 ones.
    glTexImage2D(GL_TEXTURE_2D, 1, given, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, levels);
    const uint8_t* above = levels;
    uint8_t* next = levels + 4 * (size_t)w * h;
    for (GLint level = 2; w > 1 || h > 1; ++level) {
        if (blit) BlitHalf(above, w, h, next);
        else BoxHalf(above, w, h, next);
        w = NextSide(w), h = NextSide(h);
        glTexImage2D(GL_TEXTURE_2D, level, given, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, next);
        above = next;
        next += 4 * (size_t)w * h;
    }
    delete[] levels;
    return true;
}

}
