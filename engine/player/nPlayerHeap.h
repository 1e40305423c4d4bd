#ifndef N_PLAYERHEAP_H
#define N_PLAYERHEAP_H

// The player's heap, set before anything large is allocated: its first 128 MB in huge pages.
//
// At start-up the process fills tens of megabytes it has just allocated (the GL driver zeroes
// every render target and shadow map it makes, the script machine its stack): in 4 KB pages
// each first touch is a page fault, twenty thousand of them before the first frame, and on a
// virtual machine a fault costs several microseconds. Blocks under 32 MB come from the heap
// (as the allocator would choose itself once it has freed such a block), the heap's first
// growth reserves 128 MB at once and that span is marked for huge pages, so that a first touch
// faults 2 MB in; later growth is as before. Memory is used as before: only touched pages are
// resident, in 2 MB steps over the span.
//
// True when the heap is set so; false, with nothing changed, where the allocator is not the C
// library's own (a sanitizer's) or has no such settings.
bool PlayerPrepareHeap();

#endif
