/*
 * Hands out node-and-record pairs from a chain of blocks filled in order, each new block twice the
 * size of the last. Rewind sets every block's count of used pairs back to zero without freeing it.
 */
#include "render/nPrimitiveArena.h"

#include <cstddef>
#include <new>

#include "render/nRenderQueue.h"

namespace {

// Blocks grow 256, 512, 1024 as frames need more.
const uint32_t kFirstBlockRecords = 256;

// A node and its record side by side.
struct Pair
{
    nListNode<nRenderablePrimitive*> node;
    nRenderablePrimitive record;

    Pair() : node(0) {}
};

}

struct nPrimitiveArena::Block
{
    Block* next;
    uint32_t capacity;
    uint32_t used;
    Pair* pairs;
};

nPrimitiveArena::~nPrimitiveArena()
{
    FreeBlocks();
}

void nPrimitiveArena::FreeBlocks()
{
    m_current = 0;
    while (Block* b = m_blocks) {
        m_blocks = b->next;
        delete[] b->pairs;
        delete b;
    }
}

nPrimitiveArena::Block* nPrimitiveArena::NewBlock(uint32_t capacity)
{
    Block* b = new (std::nothrow) Block;
    if (!b) return 0;
    b->pairs = new (std::nothrow) Pair[capacity];
    if (!b->pairs) {
        delete b;
        return 0;
    }
    b->next = 0;
    b->capacity = capacity;
    b->used = 0;
    return b;
}

nListNode<nRenderablePrimitive*>* nPrimitiveArena::Take()
{
    if (!m_current) {
        if (!m_blocks && !(m_blocks = NewBlock(kFirstBlockRecords))) return 0;
        m_current = m_blocks;
    }
    while (m_current->used == m_current->capacity) {
        // With 256 pairs taken from the first block, the next Take adds a block of 512.
        if (!m_current->next && !(m_current->next = NewBlock(m_current->capacity * 2))) return 0;
        m_current = m_current->next;
    }
    Pair& p = m_current->pairs[m_current->used++];
    // The record is cleared on each take because blocks are reused after a rewind.
    p.record = nRenderablePrimitive();
    p.node.value = &p.record;
    p.node.prev = 0;
    p.node.next = 0;
    return &p.node;
}

void nPrimitiveArena::Leave()
{
    // A Leave with no lists counted does nothing, so the count cannot wrap below zero.
    if (m_lists > 0 && --m_lists == 0) Rewind();
}

void nPrimitiveArena::Rewind()
{
    if (m_blocks && m_blocks->next) {
        // The frame outgrew the first block: one block of the whole size from now on.
        const uint32_t capacity = GetCapacity();
        // Blocks of 256 and 512 become one block of 768; if it cannot be allocated the old chain
        // is kept and reused.
        Block* one = NewBlock(capacity);
        if (one) {
            FreeBlocks();
            m_blocks = one;
        }
    }
    for (Block* b = m_blocks; b; b = b->next) b->used = 0;
    m_current = m_blocks;
}

uint32_t nPrimitiveArena::GetCapacity() const
{
    uint32_t capacity = 0;
    for (const Block* b = m_blocks; b; b = b->next) capacity += b->capacity;
    return capacity;
}

uint32_t nPrimitiveArena::GetBlockCount() const
{
    uint32_t count = 0;
    for (const Block* b = m_blocks; b; b = b->next) ++count;
    return count;
}
