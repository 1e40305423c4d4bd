#include "engine/player/nPlayerHeap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
const size_t kLargestHeapBlock = 32u << 20;  // larger ones the free top cannot hold are mapped on their own
const size_t kFirstSpan = 128u << 20;        // the heap's first growth, in huge pages
const size_t kHugePage = 2u << 20;
const size_t kDefaultTopPad = 128u << 10;  // the allocator's own growth step
}

bool PlayerPrepareHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && defined(M_TOP_PAD)
    if (mallopt(M_MMAP_THRESHOLD, (int)kLargestHeapBlock) != 1) return false;
    mallopt(M_TRIM_THRESHOLD, (int)(2 * kFirstSpan));  // the span stays once grown
    mallopt(M_TOP_PAD, (int)kFirstSpan);
    // A block larger than what the heap holds now makes it grow by the block and the span; the
    // block is carved where the heap's free top begins, and given back there, so that the span
    // marked runs from its page to the heap's end: large blocks are carved from there on.
    const uintptr_t before = (uintptr_t)sbrk(0);
    void* grow = std::malloc(kHugePage);
    const uintptr_t carved = (uintptr_t)grow, after = (uintptr_t)sbrk(0);
    std::free(grow);
    mallopt(M_TOP_PAD, (int)kDefaultTopPad);
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t from = carved & ~(page - 1), to = after & ~(uintptr_t)(kHugePage - 1);
    return carved && after > before && to > from && madvise((void*)from, to - from, MADV_HUGEPAGE) == 0;
#else
    return false;
#endif
}
