#ifndef N_PRIMITIVEARENA_H
#define N_PRIMITIVEARENA_H

#include <cstdint>

#include "core/nList.h"

struct nRenderablePrimitive;

// Where the records of primitive lists live: blocks kept from one frame to the next, handed out
// in order and all given back at once. Taking a record costs no allocation once the blocks have
// grown to a frame's needs. The lists that take from an arena are counted: when the last of them
// is emptied the arena rewinds, and if a frame needed more than its first block the blocks are
// made into one of the whole size, so the next frame takes from one block.
class nPrimitiveArena
{
public:
    nPrimitiveArena() : m_blocks(0), m_current(0), m_lists(0) {}
    ~nPrimitiveArena();
    nPrimitiveArena(const nPrimitiveArena&) = delete;
    nPrimitiveArena& operator=(const nPrimitiveArena&) = delete;

    // A node and its record, both cleared, the node's value pointing at the record; NULL when
    // out of memory. Valid until the arena rewinds.
    nListNode<nRenderablePrimitive*>* Take();

    void Join() { ++m_lists; }  // a list starts taking from the arena
    void Leave();               // a list is emptied; the last one rewinds the arena
    void Rewind();              // every record given back at once (no list may hold any)

    uint32_t GetCapacity() const;  // records the blocks hold
    uint32_t GetBlockCount() const;
    uint32_t GetLists() const { return m_lists; }

private:
    struct Block;
    Block* NewBlock(uint32_t capacity);
    void FreeBlocks();

    Block* m_blocks;   // the first block; each links the next
    Block* m_current;  // the block records are taken from
    uint32_t m_lists;
};

#endif
