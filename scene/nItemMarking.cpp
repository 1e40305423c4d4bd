#include <cstdint>
#include <new>

#include "core/nPrefetch.h"
#include "scene/nItem.h"

namespace {

const uint32_t kInlineQueue = 1024;  // a power of two, as every capacity of the queue

// The queue's ring at twice the room, its entries from head to tail first; false (nothing
// changed) when out of memory. head and tail run freely; an entry sits at its count & mask.
bool GrowQueue(nItem**& queue, uint32_t& mask, uint32_t& head, uint32_t& tail, nItem** inlineQueue)
{
    const uint32_t capacity = (mask + 1) * 2;
    nItem** grown = new (std::nothrow) nItem*[capacity];
    if (!grown) return false;
    const uint32_t count = tail - head;
    for (uint32_t i = 0; i < count; ++i) grown[i] = queue[(head + i) & mask];
    if (queue != inlineQueue) delete[] queue;
    queue = grown;
    mask = capacity - 1;
    head = 0;
    tail = count;
    return true;
}

}

// Breadth first from a queue: each child is asked for as it joins the queue and marked only
// once the nodes before it are done, so that the loads of a whole level overlap instead of
// each node waiting for the one it was reached from (in bench_transform, a 10,000-node tree is
// marked in about half the time of the depth-first walk). A child the queue has no room for
// (out of memory) is marked at once, with its subtree, by the depth-first walk. The order
// nodes are marked in is no part of the contract: each is marked once, as by that walk.
void nItem::MarkDescendantsWorldDirty()
{
    nItem* inlineQueue[kInlineQueue];
    nItem** queue = inlineQueue;
    uint32_t mask = kInlineQueue - 1;
    uint32_t head = 0;
    uint32_t tail = 0;
    const nItem* parent = this;
    for (;;) {
        // The children of parent join the queue.
        const int32_t count = parent->m_childCount;
        nItem* const* children = count <= kInlineChildren ? parent->m_inlineChildren : parent->m_childItems;
        for (int32_t i = 0; i < count; ++i) {
            nItem* child = children[i];
            nPrefetch(child);
            if (tail - head > mask && !GrowQueue(queue, mask, head, tail, inlineQueue)) {
                if (child->m_flags & ItemFlagWorldDirty) continue;
                child->Mark(ItemFlagWorldDirty | ItemFlagInverseDirty);
                child->MarkDescendantsDepthFirst();
                continue;
            }
            queue[tail++ & mask] = child;
        }
        // The next node of the queue not yet stale is marked, and its children are next.
        nItem* next = 0;
        while (head != tail && !next) {
            nItem* node = queue[head++ & mask];
            if (!(node->m_flags & ItemFlagWorldDirty)) next = node;
        }
        if (!next) break;
        next->Mark(ItemFlagWorldDirty | ItemFlagInverseDirty);
        parent = next;
    }
    if (queue != inlineQueue) delete[] queue;
}
