#include "core/nMLLineCount.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bits set in bits, in as many steps: a block of text holds few line feeds.
inline int32_t SetBits(unsigned bits)
{
    int32_t count = 0;
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

}  // namespace

int32_t nMLCountLineFeeds(const char* p, const char* end)
{
    int32_t count = 0;
#if defined(__SSE2__)
    const char* const start = p;
    const __m128i feed = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        count += SetBits(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), feed))));
        p += 16;
    }
    if (p < end && end - start >= 16) {
        // The last sixteen characters of the range, less those before p, counted above.
        unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)), feed)));
        count += SetBits(feeds >> (16 - (end - p)));
        p = end;
    }
#endif
    for (; p < end; ++p)
        count += *p == '\n';
    return count;
}

int32_t nMLCountLineFeedsPlain(const char* p, const char* end)
{
    int32_t count = 0;
    for (; p < end; ++p)
        count += *p == '\n';
    return count;
}
