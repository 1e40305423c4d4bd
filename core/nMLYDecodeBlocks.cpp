#include "core/nMLYDecodeBlocks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    alignas(16) uint8_t decoded[32] = {};
    // A character after the block: a line feed the text ends with is the plain decoding's to tell.
    while (end - p > 16 && (out + room) - o >= 32) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i escape = _mm_cmpeq_epi8(chunk, equals);
        __m128i feed = _mm_cmpeq_epi8(chunk, line_feed);
        unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(escape));
        unsigned special = escapes | static_cast<unsigned>(_mm_movemask_epi8(feed));
        __m128i bytes = _mm_sub_epi8(chunk, shift);
        if (!special) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
            o += 16;
            p += 16;
            continue;
        }
        // Two together: after a line feed the next character is taken whatever it is, so the
        // plain decoding has the pair.
        if (special & (special >> 1))
            break;
        // One last, whose next character is in the next block: the block ends before it, which
        // the next begins with (a writer's lines of 65 characters would otherwise put each line
        // feed last again once one was).
        int32_t take = 16;
        if (special & 0x8000u) {
            take = 15;
            special &= 0x7FFFu;
            escapes &= 0x7FFFu;
        }
        // The character after an escape is shifted 64 further; the escapes and feeds are left out
        // by storing the runs between them one after the other (each store writes sixteen bytes,
        // the next overwrites what lies past its run).
        bytes = _mm_sub_epi8(bytes, _mm_and_si128(_mm_slli_si128(escape, 1), escaped_shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(decoded), bytes);
        unsigned from = 0;
        for (unsigned bits = special; bits; bits &= bits - 1) {
            unsigned at = static_cast<unsigned>(__builtin_ctz(bits));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(decoded + from)));
            o += at - from;
            from = at + 1;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(decoded + from)));
        o += take - static_cast<int32_t>(from);
        for (unsigned bits = special & ~escapes; bits; bits &= bits - 1)
            ++lines;
        p += take;
    }
#else
    (void)end;
    (void)room;
#endif
    *written = static_cast<int32_t>(o - out);
    *feeds = lines;
    return static_cast<int32_t>(p - start);
}
