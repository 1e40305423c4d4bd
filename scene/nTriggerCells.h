#ifndef N_TRIGGERCELLS_H
#define N_TRIGGERCELLS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Room in a list of freed places (slots, cells) for count places, so that each place can be
// freed again without allocating: places are freed from destructors. The room doubles as it
// grows, as the list of places does; a room of one more each time would allocate anew for every
// place added.
template<class T>
void nTriggerKeepRoomToFree(std::vector<T>& freed, size_t count)
{
    if (freed.capacity() < count) freed.reserve(std::max(count, 2 * freed.capacity()));
}

// The cells of the trigger test's grid (nTriggerBroadPhase): the boxes of the triggers, each
// filed under every cell it touches, found by a 64-bit key of the cell. An open-addressed
// table of keys (linear probing, at most half full, removal by shifting back) points at the
// cells' boxes, kept eight to a block with each bound of the eight side by side, so that a
// point is compared with eight boxes at once. A box is kept in the units of its cell, 1/8192
// of the cell from the cell's low corner, rounded outwards (Quantize): a point in the box is
// in the kept box, whose excess the exact volume test removes. Lists of emptied cells are kept
// for reuse. A box has a place in its cell, which Insert gives and Remove takes: removing a box
// moves the cell's last box into its place and says whose box that was, so that inserting and
// removing cost the same however many boxes share the cell.
class nTriggerCells
{
public:
    static const int32_t kSteps = 8192;  // units of a cell's side
    // t: a coordinate in cells; cell: the cell it is kept in. Outwards: down for a low bound
    // and a point, up for a high bound.
    static int16_t Quantize(double t, int64_t cell, bool up);

    nTriggerCells();

    // The box's place in the cell.
    int32_t Insert(uint64_t key, int32_t slot, const int16_t lo[3], const int16_t hi[3]);
    // The box at that place of the cell goes, and the cell too once empty; the slot of the box
    // moved into the place, -1 when it was the last. Allocates nothing: it runs in destructors.
    int32_t Remove(uint64_t key, int32_t at);
    // f(slot) for every box of the cell that holds the point (in the cell's units), bounds
    // included; the number of boxes the point was compared with.
    template<class F> int32_t ForEachHolding(uint64_t key, const int16_t p[3], F f) const;

private:
    // Eight boxes; an empty lane holds a box that holds nothing (lo the largest, hi the least
    // value) and slot -1.
    struct Block
    {
        int16_t lo[3][8];
        int16_t hi[3][8];
        int32_t slot[8];
    };
    // A place of the table: the key and what a lookup reads, in one line.
    struct Place
    {
        uint64_t key;
        int32_t cell;         // index into m_store; -1: an empty place
        int32_t count;        // boxes of the cell, the first count lanes of its blocks
        const Block* blocks;  // the cell's blocks
    };

    size_t Home(uint64_t key) const { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> m_shift); }
    size_t Probe(uint64_t key) const;  // the key's place, or the empty place it would take
    void Grow();
    static void ClearLane(Block& block, int32_t lane);

    std::vector<Place> m_places;
    std::vector<std::vector<Block>> m_store;
    std::vector<int32_t> m_freeCells;
    size_t m_used;
    size_t m_mask;
    int m_shift;
};

template<class F>
int32_t nTriggerCells::ForEachHolding(uint64_t key, const int16_t p[3], F f) const
{
    const Place& place = m_places[Probe(key)];
    if (place.cell < 0) return 0;
    const Block* end = place.blocks + (place.count + 7) / 8;
    for (const Block* b = place.blocks; b != end; ++b) {
#if defined(__SSE2__)
        // Outside on some axis: below lo or above hi; two mask bits a lane.
        __m128i out = _mm_setzero_si128();
        for (int j = 0; j < 3; ++j) {
            const __m128i v = _mm_set1_epi16(p[j]);
            out = _mm_or_si128(out, _mm_cmpgt_epi16(_mm_loadu_si128((const __m128i*)b->lo[j]), v));
            out = _mm_or_si128(out, _mm_cmpgt_epi16(v, _mm_loadu_si128((const __m128i*)b->hi[j])));
        }
        for (unsigned in = ~(unsigned)_mm_movemask_epi8(out) & 0x5555u; in; in &= in - 1)
            f(b->slot[__builtin_ctz(in) / 2]);
#else
        for (int lane = 0; lane < 8; ++lane)
            if ((p[0] >= b->lo[0][lane]) & (p[0] <= b->hi[0][lane]) & (p[1] >= b->lo[1][lane]) & (p[1] <= b->hi[1][lane]) &
                (p[2] >= b->lo[2][lane]) & (p[2] <= b->hi[2][lane]))
                f(b->slot[lane]);
#endif
    }
    return place.count;
}

#endif
