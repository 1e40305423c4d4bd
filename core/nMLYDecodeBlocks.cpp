#include "core/nMLYDecodeBlocks.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Row k keeps the bytes below k and takes those from k on from one byte further up, which leaves
// out the byte at k; row 16 keeps all sixteen.
struct DropMasks
{
    alignas(16) uint8_t row[17][16];
};

constexpr DropMasks MakeDropMasks()
{
    DropMasks masks{};
    for (int k = 0; k <= 16; ++k)
        for (int i = 0; i < 16; ++i)
            masks.row[k][i] = i < k ? 0xFF : 0x00;
    return masks;
}

constexpr DropMasks kDropMasks = MakeDropMasks();

// The sixteen bytes with the one at `at` left out (none when at is 16).
inline __m128i DropByte(__m128i bytes, unsigned at)
{
    const __m128i keep = _mm_load_si128(reinterpret_cast<const __m128i*>(kDropMasks.row[at]));
    return _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, _mm_srli_si128(bytes, 1)));
}

// The place of the lowest bit set, 16 when none is.
inline unsigned LowestOr16(unsigned bits) { return static_cast<unsigned>(__builtin_ctz(bits | 0x10000u)); }

// The sum of the sixteen byte counters.
inline int32_t SumBytes(__m128i counts)
{
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}
#endif

}  // namespace

int32_t nMLYDecodeBlocks(const uint8_t* p, const uint8_t* end, uint8_t* out, int32_t room, int32_t* written,
                         int32_t* feeds)
{
    const uint8_t* const start = p;
    uint8_t* o = out;
    int32_t lines = 0;
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i shift = _mm_set1_epi8(42);
    const __m128i escaped_shift = _mm_set1_epi8(64);
    __m128i last_escapes = _mm_setzero_si128();  // of the block before
    unsigned last_special = 0;
    __m128i feed_counts = _mm_setzero_si128();  // line feeds by place, summed before a counter fills
    int32_t until_sum = 255;
    // A character after each block: a line feed the text ends with is the plain decoding's to tell.
    // A block writes sixteen bytes and moves the output on by sixteen at most.
    std::ptrdiff_t blocks = (end - p - 1) / 16;
    if (blocks > room / 16)
        blocks = room / 16;
    // Every block moves the text on by sixteen and decodes with no branch on what it holds: a
    // branch on the escapes, which fall anywhere, is mispredicted in a third of the blocks, and
    // each waits on a load from a text too large for the cache.
    for (; blocks > 0; --blocks) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i escapes = _mm_cmpeq_epi8(chunk, equals);
        const __m128i feeds_here = _mm_cmpeq_epi8(chunk, line_feed);
        const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(escapes, feeds_here)));
        // Two together, in the block or across from the one before: after a line feed the next
        // character is taken whatever it is, so the plain decoding has the pair.
        if (special & ((special >> 1) | (last_special >> 15)))
            break;
        // The character after an escape, the first one's in the block before, is shifted 64
        // further.
        const __m128i escaped = _mm_or_si128(_mm_slli_si128(escapes, 1), _mm_srli_si128(last_escapes, 15));
        __m128i bytes = _mm_sub_epi8(_mm_sub_epi8(chunk, shift), _mm_and_si128(escaped, escaped_shift));
        // The escapes and feeds are left out from the highest down, so that each one's place
        // still holds when it is left out: the two lowest with no branch, any more before them.
        const unsigned second = special & (special - 1);
        int32_t dropped = (special != 0) + (second != 0);
        for (unsigned more = second & (second - 1); more; ++dropped) {
            const unsigned at = 31u - static_cast<unsigned>(__builtin_clz(more));
            bytes = DropByte(bytes, at);
            more &= ~(1u << at);
        }
        bytes = DropByte(bytes, LowestOr16(second));
        bytes = DropByte(bytes, LowestOr16(special));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
        o += 16 - dropped;
        feed_counts = _mm_sub_epi8(feed_counts, feeds_here);
        if (--until_sum == 0) {
            lines += SumBytes(feed_counts);
            feed_counts = _mm_setzero_si128();
            until_sum = 255;
        }
        last_escapes = escapes;
        last_special = special;
        p += 16;
    }
    lines += SumBytes(feed_counts);
    // A block that ended with an escape or a line feed leaves it to the plain decoding, with the
    // character after it.
    if (last_special >> 15) {
        --p;
        lines -= *p == '\n';
    }
#else
    (void)end;
    (void)room;
#endif
    *written = static_cast<int32_t>(o - out);
    *feeds = lines;
    return static_cast<int32_t>(p - start);
}
