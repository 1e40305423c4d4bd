#ifndef N_GLMIPMAPS_H
#define N_GLMIPMAPS_H

// Mipmap levels made on the processor, texel for texel as Mesa's llvmpipe makes them. Its own
// generation draws each level with a blit program it compiles the first time a process makes a
// mipmapped texture (50 to 130 ms); the levels made here are the same, without the program.
//   - RGBA8: each level a bilinear blit of the one above it, the texel centre mapped onto the
//     level above, weights in 1/256ths and each lerp rounded.
//   - DXT5 (what a generic compressed RGBA texture is stored as): level 0 decoded as the
//     rasteriser samples it, then each level the truncated mean of a 2 x 2 block of the one
//     above (an odd side drops its last texel, a side of 1 stays 1), compressed by the driver
//     when uploaded.
// Other stored formats are left to the driver.

#include <GL/gl.h>

#include <cstdint>
#include <functional>

struct nGLEntryPoints;

namespace nGLMipmaps {

// Each side of the next level down: half, at least 1.
inline int32_t NextSide(int32_t side)
{
    return side > 1 ? side / 2 : 1;
}

// The next level of an RGBA8 picture as the blit filters it.
void BlitHalf(const uint8_t* source, int32_t width, int32_t height, uint8_t* level);
// The next level as the driver's own path for compressed pictures filters it; one row of it from
// the two rows above it (the same row twice for a picture one row high).
void BoxHalf(const uint8_t* source, int32_t width, int32_t height, uint8_t* level);
void BoxHalfRow(const uint8_t* rowA, const uint8_t* rowB, int32_t width, uint8_t* out);
// A DXT5 picture of width x height (4 x 4 blocks of 16 bytes, row by row) as RGBA8 texels,
// decoded as the rasteriser samples it.
void DecodeDXT5(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* rgba);
// One row of blocks (blockRow) of it: up to four rows of texels into strip (width texels a row).
void DecodeDXT5Strip(const uint8_t* blocks, int32_t width, int32_t height, int32_t blockRow, uint8_t* strip);

// The levels below level 0 of the texture bound to GL_TEXTURE_2D, whose level 0 was just
// uploaded from rgba (width x height RGBA8) with the internal format given, down to 1 x 1. The
// filter follows the format level 0 is stored in; every level is given the format level 0 was
// given: a texture is complete only when its levels were specified with one internal format,
// and a generic compressed format reads back as the specific one it is stored in. False, with
// nothing uploaded, when the stored format is none of the two above or a picture cannot be had
// (the caller then asks the driver). Besides the levels it makes, it holds a compressed level 0
// read back and four rows of it decoded, never level 0 decoded whole. topDone (when given) is
// called once rgba is no longer read (before level 2 is made; at once for a compressed level
// 0), so that the caller may let the picture go.
bool Upload(const nGLEntryPoints* gl, const uint8_t* rgba, int32_t width, int32_t height, GLint given,
            const std::function<void()>& topDone = std::function<void()>());

}

#endif
