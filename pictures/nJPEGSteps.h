#ifndef N_JPEGSTEPS_H
#define N_JPEGSTEPS_H

#include <cstdint>

// The JPEG decoder's steps over whole blocks and rows, in two forms that give the same bytes: the
// plain one, which reads like the description of each step, and a vector one (SSE2), which the
// decoder takes unless told otherwise. Tests hold the two to each other.
struct nJPEGSteps
{
    // Dequantised coefficients of one block in natural order, each within +-16383, to 8 rows of 8
    // samples `stride` bytes apart: row pass (1024 added, shifted right by 11, held to +-30000),
    // column pass (131072 added, shifted right by 18, 128 added, clamped to 0..255).
    void (*inverseDCT)(const int16_t* coefficients, uint8_t* out, int stride);
    // Quantised coefficients of one block times their quantisation values, held to +-16383.
    void (*dequantise)(const int16_t* coefficients, const uint16_t* quant, int16_t* out);
    // One output row of `width` pixels from luma and chroma samples: red, green, blue, 255 each.
    void (*colourRow)(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
    // Chroma of half the width to full width (2 `width` samples from `width`), with the triangle
    // filter: JpegUpsampleH2V1At for every input sample.
    void (*upsampleH2V1)(const uint8_t* in, uint8_t* out, int width);
    // The same from the nearer of two rows of half the height and the further one, for a row of a
    // picture whose chroma has half its width and height: JpegUpsampleH2V2At for every sample.
    void (*upsampleH2V2)(const uint8_t* nearer, const uint8_t* further, uint8_t* out, int width);
    // A colour row of `width` pixels whose chroma rows have half its width and height:
    // upsampleH2V2 of each (over (width + 1) / 2 samples), then colourRow.
    void (*colourRowH2V2)(const uint8_t* luma, const uint8_t* cbNearer, const uint8_t* cbFurther,
                          const uint8_t* crNearer, const uint8_t* crFurther, uint8_t* out, int width);
};

// The two output samples of input sample x (of width), into pair: three quarters of it and a
// quarter of its left, then of its right neighbour (itself at the edges), rounded as libjpeg
// rounds them.
inline void JpegUpsampleH2V1At(const uint8_t* in, int width, int x, uint8_t* pair)
{
    const int here = in[x] * 3, left = in[x > 0 ? x - 1 : x], right = in[x + 1 < width ? x + 1 : x];
    pair[0] = (uint8_t)((here + left + 1) >> 2);
    pair[1] = (uint8_t)((here + right + 2) >> 2);
}

// The same across a column sum of three quarters of the nearer row and a quarter of the further.
inline void JpegUpsampleH2V2At(const uint8_t* nearer, const uint8_t* further, int width, int x, uint8_t* pair)
{
    const int l = x > 0 ? x - 1 : x, r = x + 1 < width ? x + 1 : x;
    const int here = (nearer[x] * 3 + further[x]) * 3;
    pair[0] = (uint8_t)((here + nearer[l] * 3 + further[l] + 8) >> 4);
    pair[1] = (uint8_t)((here + nearer[r] * 3 + further[r] + 7) >> 4);
}

// Coefficients far beyond any an 8-bit picture has (about +-2200 after scaling) are held to
// +-16383, so that the sums of the inverse DCT stay inside 32 bits.
const int32_t kJpegMaxCoefficient = 16383;

inline int16_t JpegClampCoefficient(int32_t v)
{
    return (int16_t)(v > kJpegMaxCoefficient ? kJpegMaxCoefficient : (v < -kJpegMaxCoefficient ? -kJpegMaxCoefficient : v));
}

// A sample held to 0..255.
inline uint8_t JpegClampByte(int32_t v)
{
    if ((uint32_t)v > 255u) return v < 0 ? 0 : 255;
    return (uint8_t)v;
}

const nJPEGSteps& JpegPlainSteps();
const nJPEGSteps& JpegFastSteps();  // the plain steps where the processor has no SSE2
const nJPEGSteps& JpegSSE2Steps();  // the vector steps without AVX2 (the fast ones where the processor has no AVX2)

#endif
