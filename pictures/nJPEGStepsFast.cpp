// The vector form (SSE2) of the JPEG decoder's block and row steps. The inverse DCT keeps the
// plain form's integer sums: each of its eight outputs is written as a sum of products of input
// pairs, which a multiply-add gives exactly in 32 bits, so the bytes are the same. The colour
// conversion computes the plain form's table entries the same way, eight samples at a time; the
// colour rows of 4:2:0 pictures (the benchmark's photographs) upsample their chroma with the plain
// form's sums in the same registers, with AVX2 where the processor has it. Upsampling alone keeps
// the plain form: the benchmark's pictures do not need it.
#include "pictures/nJPEGSteps.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#include <immintrin.h>

namespace {

// a * ka + b * kb in eight lanes, as two halves of four 32-bit sums.
struct Sums
{
    __m128i lo, hi;
};

inline Sums operator+(const Sums& x, const Sums& y) { return {_mm_add_epi32(x.lo, y.lo), _mm_add_epi32(x.hi, y.hi)}; }
inline Sums operator-(const Sums& x, const Sums& y) { return {_mm_sub_epi32(x.lo, y.lo), _mm_sub_epi32(x.hi, y.hi)}; }

inline __m128i Pair(int16_t ka, int16_t kb)
{
    return _mm_setr_epi16(ka, kb, ka, kb, ka, kb, ka, kb);
}

struct Interleaved
{
    __m128i lo, hi;
    Interleaved(__m128i a, __m128i b) : lo(_mm_unpacklo_epi16(a, b)), hi(_mm_unpackhi_epi16(a, b)) {}
    Sums Times(__m128i pair) const { return {_mm_madd_epi16(lo, pair), _mm_madd_epi16(hi, pair)}; }
};

// One 8-point pass over eight lanes at once: s[0..7] are the inputs; emit(k, sums) takes the
// eight sums before descaling, `round` already added, as soon as each is known. The products are
// the plain pass's, expanded: odd output k is s7 a + s5 b + s3 c + s1 d with the constants below.
template<class Emit>
__attribute__((always_inline)) inline void Idct8(const __m128i s[8], int32_t round, Emit emit)
{
    const Interleaved s04(s[0], s[4]), s26(s[2], s[6]), s75(s[7], s[5]), s31(s[3], s[1]);
    const Sums r = {_mm_set1_epi32(round), _mm_set1_epi32(round)};
    const Sums t0 = s04.Times(Pair(8192, 8192)) + r, t1 = s04.Times(Pair(8192, -8192)) + r;
    const Sums t2 = s26.Times(Pair(4433, -10704)), t3 = s26.Times(Pair(10703, 4433));
    const Sums e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    const Sums o3 = s75.Times(Pair(2260, 6437)) + s31.Times(Pair(9633, 11363));
    emit(0, e10 + o3);
    emit(7, e10 - o3);
    const Sums o2 = s75.Times(Pair(-6436, -11362)) + s31.Times(Pair(-2259, 9633));
    emit(1, e11 + o2);
    emit(6, e11 - o2);
    const Sums o1 = s75.Times(Pair(9633, 2261)) + s31.Times(Pair(-11362, 6437));
    emit(2, e12 + o1);
    emit(5, e12 - o1);
    const Sums o0 = s75.Times(Pair(-11363, 9633)) + s31.Times(Pair(-6436, 2260));
    emit(3, e13 + o0);
    emit(4, e13 - o0);
}

// Rows of eight 16-bit values become columns.
__attribute__((always_inline)) inline void Transpose(__m128i m[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]), a1 = _mm_unpackhi_epi16(m[0], m[1]);
    const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]), a3 = _mm_unpackhi_epi16(m[2], m[3]);
    const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]), a5 = _mm_unpackhi_epi16(m[4], m[5]);
    const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]), a7 = _mm_unpackhi_epi16(m[6], m[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    m[0] = _mm_unpacklo_epi64(b0, b4);
    m[1] = _mm_unpackhi_epi64(b0, b4);
    m[2] = _mm_unpacklo_epi64(b1, b5);
    m[3] = _mm_unpackhi_epi64(b1, b5);
    m[4] = _mm_unpacklo_epi64(b2, b6);
    m[5] = _mm_unpackhi_epi64(b2, b6);
    m[6] = _mm_unpacklo_epi64(b3, b7);
    m[7] = _mm_unpackhi_epi64(b3, b7);
}

// The row pass runs over the columns of the transposed block (each lane one row), the column
// pass over the rows of the block transposed back (each lane one column).
void InverseDCTVector(const int16_t* in, uint8_t* out, int stride)
{
    __m128i m[8], w[8];
    for (int r = 0; r < 8; ++r) m[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r));
    Transpose(m);
    const __m128i most = _mm_set1_epi16(30000), least = _mm_set1_epi16(-30000);
    Idct8(m, 1024, [&](int k, const Sums& sums) {
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sums.lo, 11), _mm_srai_epi32(sums.hi, 11));
        w[k] = _mm_max_epi16(_mm_min_epi16(v, most), least);
    });
    Transpose(w);
    const __m128i half = _mm_set1_epi16(128);
    Idct8(w, 131072, [&](int r, const Sums& sums) {
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(sums.lo, 18), _mm_srai_epi32(sums.hi, 18));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(_mm_add_epi16(v, half), v));
    });
}

// A quantisation value of 16384 or more takes any non-zero coefficient past the limit, as 16384
// does: so the values are first held to 16384, which a signed 16-bit multiply can take.
void DequantiseVector(const int16_t* in, const uint16_t* quant, int16_t* out)
{
    const __m128i most = _mm_set1_epi16(kJpegMaxCoefficient), least = _mm_set1_epi16(-kJpegMaxCoefficient);
    const __m128i limit = _mm_set1_epi16(16384);
    for (int k = 0; k < 64; k += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + k));
        q = _mm_sub_epi16(q, _mm_subs_epu16(q, limit));
        const __m128i low = _mm_mullo_epi16(c, q), high = _mm_mulhi_epi16(c, q);
        const __m128i v = _mm_packs_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_max_epi16(_mm_min_epi16(v, most), least));
    }
}

// (a-pair sums + 32768) >> 16 for eight samples, packed to 16 bits.
inline __m128i Term(const Interleaved& pairs, __m128i constants)
{
    const Sums s = pairs.Times(constants);
    const __m128i round = _mm_set1_epi32(32768);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(s.lo, round), 16), _mm_srai_epi32(_mm_add_epi32(s.hi, round), 16));
}

// (k c + 32768) >> 16 for eight samples k of 16 bits and a constant c of 16 bits: the high half of
// each product, plus one where its low half reaches 32768.
inline __m128i RoundedHigh(__m128i k, int16_t c)
{
    const __m128i factor = _mm_set1_epi16(c);
    return _mm_add_epi16(_mm_mulhi_epi16(k, factor), _mm_srli_epi16(_mm_mullo_epi16(k, factor), 15));
}

// What eight chroma pairs add to red, green and blue: the plain tables' entries, with
// 91882 k = 65536 k + 26346 k, 116130 k = 131072 k - 14942 k and 46802 k = 2k 23401 (green sums
// two products before it rounds, in pairs).
struct ChromaTerms
{
    __m128i red, green, blue;
    ChromaTerms(const uint8_t* cb, const uint8_t* cr)
    {
        const __m128i zero = _mm_setzero_si128();
        Make(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero),
             _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero));
    }
    ChromaTerms(__m128i cb, __m128i cr) { Make(cb, cr); }  // eight samples of 16 bits each

private:
    void Make(__m128i cb, __m128i cr)
    {
        const __m128i centre = _mm_set1_epi16(128);
        const __m128i kb = _mm_sub_epi16(cb, centre), kr = _mm_sub_epi16(cr, centre);
        red = _mm_add_epi16(kr, RoundedHigh(kr, 26346));
        blue = _mm_add_epi16(_mm_add_epi16(kb, kb), RoundedHigh(kb, -14942));
        green = Term(Interleaved(kb, _mm_add_epi16(kr, kr)), Pair(-22554, -23401));
    }
};

// Sixteen luma samples plus their chroma terms (each eight samples of 16 bits), clamped, as red,
// green, blue, 255.
inline void StorePixels(const uint8_t* luma, const __m128i red[2], const __m128i green[2], const __m128i blue[2], uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi8(-1);
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i y0 = _mm_unpacklo_epi8(y, zero), y1 = _mm_unpackhi_epi8(y, zero);
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(y0, red[0]), _mm_add_epi16(y1, red[1]));
    const __m128i g = _mm_packus_epi16(_mm_add_epi16(y0, green[0]), _mm_add_epi16(y1, green[1]));
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(y0, blue[0]), _mm_add_epi16(y1, blue[1]));
    const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
    const __m128i ba0 = _mm_unpacklo_epi8(b, opaque), ba1 = _mm_unpackhi_epi8(b, opaque);
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(rg0, ba0));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rg0, ba0));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rg1, ba1));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rg1, ba1));
}

// Sixteen pixels a step; the last few go through the plain form.
void ColourRowVector(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16, out += 64) {
        const ChromaTerms t0(cb + x, cr + x), t1(cb + x + 8, cr + x + 8);
        const __m128i red[2] = {t0.red, t1.red}, green[2] = {t0.green, t1.green}, blue[2] = {t0.blue, t1.blue};
        StorePixels(luma + x, red, green, blue, out);
    }
    if (x < width) JpegPlainSteps().colourRow(luma + x, cb + x, cr + x, out, width - x);
}

// The sixteen samples of a row from x - 1; where they run past either end of its `width`, the
// edge sample repeated (as the filter takes it).
inline __m128i LoadFrom(const uint8_t* row, int x, int width)
{
    if (x >= 1 && x + 15 <= width) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
    uint8_t samples[16];
    for (int i = 0; i < 16; ++i) {
        const int at = x - 1 + i;
        samples[i] = row[at < 0 ? 0 : (at >= width ? width - 1 : at)];
    }
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
}

// The sixteen output samples of the eight input samples from x, in 16 bits, first eight in `low`:
// the column sums (3 nearer + further) of the sixteen samples from x - 1 give the left
// neighbours, and shifted by one and two lanes the samples themselves and their right neighbours.
inline void Upsampled(const uint8_t* nearer, const uint8_t* further, int x, int width, __m128i& low, __m128i& high)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i n = LoadFrom(nearer, x, width), f = LoadFrom(further, x, width);
    const __m128i nLow = _mm_unpacklo_epi8(n, zero), nHigh = _mm_unpackhi_epi8(n, zero);
    const __m128i left = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(nLow, nLow), nLow), _mm_unpacklo_epi8(f, zero));
    const __m128i next = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(nHigh, nHigh), nHigh), _mm_unpackhi_epi8(f, zero));
    const __m128i here = _mm_or_si128(_mm_srli_si128(left, 2), _mm_slli_si128(next, 14));
    const __m128i right = _mm_or_si128(_mm_srli_si128(left, 4), _mm_slli_si128(next, 12));
    const __m128i here3 = _mm_add_epi16(_mm_add_epi16(here, here), here);
    const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(here3, left), _mm_set1_epi16(8)), 4);
    const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(here3, right), _mm_set1_epi16(7)), 4);
    low = _mm_unpacklo_epi16(even, odd);
    high = _mm_unpackhi_epi16(even, odd);
}

// The last pixel of a row of odd width, by the plain form.
inline void LastOfOddWidth(const uint8_t* luma, const uint8_t* cbNearer, const uint8_t* cbFurther,
                           const uint8_t* crNearer, const uint8_t* crFurther, uint8_t* out, int width)
{
    const int chroma = (width + 1) / 2;
    uint8_t cb[2], cr[2];
    JpegUpsampleH2V2At(cbNearer, cbFurther, chroma, chroma - 1, cb);
    JpegUpsampleH2V2At(crNearer, crFurther, chroma, chroma - 1, cr);
    JpegPlainSteps().colourRow(luma + width - 1, cb, cr, out + 4 * (width - 1), 1);
}

// Sixteen pixels (eight chroma samples) a step, their chroma upsampled in 16 bits and coloured
// without leaving the registers; the last step ends at the last pair of pixels, over the one
// before. The last pixel of an odd width, and rows of fewer than sixteen, go through the plain form.
void ColourRowH2V2Vector(const uint8_t* luma, const uint8_t* cbNearer, const uint8_t* cbFurther, const uint8_t* crNearer,
                   const uint8_t* crFurther, uint8_t* out, int width)
{
    const int chroma = (width + 1) / 2, pairs = width / 2;
    if (pairs < 8) {
        JpegPlainSteps().colourRowH2V2(luma, cbNearer, cbFurther, crNearer, crFurther, out, width);
        return;
    }
    for (int x = 0;; x += 8) {
        if (x > pairs - 8) x = pairs - 8;
        __m128i cb[2], cr[2];
        Upsampled(cbNearer, cbFurther, x, chroma, cb[0], cb[1]);
        Upsampled(crNearer, crFurther, x, chroma, cr[0], cr[1]);
        const ChromaTerms t0(cb[0], cr[0]), t1(cb[1], cr[1]);
        const __m128i red[2] = {t0.red, t1.red}, green[2] = {t0.green, t1.green}, blue[2] = {t0.blue, t1.blue};
        StorePixels(luma + 2 * x, red, green, blue, out + 8 * x);
        if (x == pairs - 8) break;
    }
    if (pairs < chroma) LastOfOddWidth(luma, cbNearer, cbFurther, crNearer, crFurther, out, width);
}

// The same with AVX2, where the processor has it: 32 pixels (16 chroma samples) a step.
#define QZ_AVX2 __attribute__((target("avx2")))

QZ_AVX2 inline __m256i Widen(const uint8_t* samples)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
}

QZ_AVX2 inline __m256i RoundedHigh(__m256i k, int16_t c)
{
    const __m256i factor = _mm256_set1_epi16(c);
    return _mm256_add_epi16(_mm256_mulhi_epi16(k, factor), _mm256_srli_epi16(_mm256_mullo_epi16(k, factor), 15));
}

// Column sums 3 nearer + further of the sixteen samples from `at`.
QZ_AVX2 inline __m256i ColumnSums(const uint8_t* nearer, const uint8_t* further, int at)
{
    const __m256i n = Widen(nearer + at);
    return _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(n, n), n), Widen(further + at));
}

// The 32 output samples of the 16 input samples from x, in 16 bits and in order, first sixteen in
// `low`: the column sums of the samples from x - 1, x and x + 1 (the edge repeated past the ends).
QZ_AVX2 inline void Upsampled(const uint8_t* nearer, const uint8_t* further, int x, int width, __m256i& low, __m256i& high)
{
    uint8_t near[18], far[18];  // the samples from x - 1, where they run past an end
    const uint8_t* n = nearer + x - 1;
    const uint8_t* f = further + x - 1;
    if (x < 1 || x + 17 > width) {
        for (int i = 0; i < 18; ++i) {
            const int at = x - 1 + i;
            near[i] = nearer[at < 0 ? 0 : (at >= width ? width - 1 : at)];
            far[i] = further[at < 0 ? 0 : (at >= width ? width - 1 : at)];
        }
        n = near;
        f = far;
    }
    const __m256i left = ColumnSums(n, f, 0), here = ColumnSums(n, f, 1), right = ColumnSums(n, f, 2);
    const __m256i here3 = _mm256_add_epi16(_mm256_add_epi16(here, here), here);
    const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(here3, left), _mm256_set1_epi16(8)), 4);
    const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(here3, right), _mm256_set1_epi16(7)), 4);
    const __m256i a = _mm256_unpacklo_epi16(even, odd), b = _mm256_unpackhi_epi16(even, odd);  // by 128-bit halves
    low = _mm256_permute2x128_si256(a, b, 0x20);
    high = _mm256_permute2x128_si256(a, b, 0x31);
}

// Sixteen pixels: their chroma terms as ChromaTerms makes them, then stored as StorePixels stores.
QZ_AVX2 inline void ColourSixteen(const uint8_t* luma, __m256i cb, __m256i cr, uint8_t* out)
{
    const __m256i centre = _mm256_set1_epi16(128);
    const __m256i kb = _mm256_sub_epi16(cb, centre), kr = _mm256_sub_epi16(cr, centre), kr2 = _mm256_add_epi16(kr, kr);
    const __m256i red = _mm256_add_epi16(kr, RoundedHigh(kr, 26346));
    const __m256i blue = _mm256_add_epi16(_mm256_add_epi16(kb, kb), RoundedHigh(kb, -14942));
    const __m256i pair = _mm256_setr_epi16(-22554, -23401, -22554, -23401, -22554, -23401, -22554, -23401, -22554,
                                           -23401, -22554, -23401, -22554, -23401, -22554, -23401);
    const __m256i round = _mm256_set1_epi32(32768);
    const __m256i gLow = _mm256_madd_epi16(_mm256_unpacklo_epi16(kb, kr2), pair);
    const __m256i gHigh = _mm256_madd_epi16(_mm256_unpackhi_epi16(kb, kr2), pair);
    const __m256i green = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(gLow, round), 16),
                                             _mm256_srai_epi32(_mm256_add_epi32(gHigh, round), 16));
    const __m128i r[2] = {_mm256_castsi256_si128(red), _mm256_extracti128_si256(red, 1)};
    const __m128i g[2] = {_mm256_castsi256_si128(green), _mm256_extracti128_si256(green, 1)};
    const __m128i b[2] = {_mm256_castsi256_si128(blue), _mm256_extracti128_si256(blue, 1)};
    StorePixels(luma, r, g, b, out);
}

QZ_AVX2 void ColourRowH2V2Avx2(const uint8_t* luma, const uint8_t* cbNearer, const uint8_t* cbFurther,
                               const uint8_t* crNearer, const uint8_t* crFurther, uint8_t* out, int width)
{
    const int chroma = (width + 1) / 2, pairs = width / 2;
    if (pairs < 16) {
        ColourRowH2V2Vector(luma, cbNearer, cbFurther, crNearer, crFurther, out, width);
        return;
    }
    for (int x = 0;; x += 16) {
        if (x > pairs - 16) x = pairs - 16;
        __m256i cb[2], cr[2];
        Upsampled(cbNearer, cbFurther, x, chroma, cb[0], cb[1]);
        Upsampled(crNearer, crFurther, x, chroma, cr[0], cr[1]);
        ColourSixteen(luma + 2 * x, cb[0], cr[0], out + 8 * x);
        ColourSixteen(luma + 2 * x + 16, cb[1], cr[1], out + 8 * x + 64);
        if (x == pairs - 16) break;
    }
    if (pairs < chroma) LastOfOddWidth(luma, cbNearer, cbFurther, crNearer, crFurther, out, width);
}

}

const nJPEGSteps& JpegSSE2Steps()
{
    const nJPEGSteps& plain = JpegPlainSteps();
    static const nJPEGSteps steps = {InverseDCTVector, DequantiseVector, ColourRowVector, plain.upsampleH2V1, plain.upsampleH2V2, ColourRowH2V2Vector};
    return steps;
}

const nJPEGSteps& JpegFastSteps()
{
    static const nJPEGSteps steps = [] {
        nJPEGSteps s = JpegSSE2Steps();
        if (__builtin_cpu_supports("avx2")) s.colourRowH2V2 = ColourRowH2V2Avx2;
        return s;
    }();
    return steps;
}

#else

const nJPEGSteps& JpegSSE2Steps()
{
    return JpegPlainSteps();
}

const nJPEGSteps& JpegFastSteps()
{
    return JpegPlainSteps();
}

#endif
