/*
 * Keeps each cell's boxes behind an open-addressed key table. Insert probes for the key, takes a
 * freed or new cell when it is absent, and writes the box into the next lane of the cell's last
 * block. Remove moves the cell's last box into the removed lane. Once a cell empties, Remove frees
 * it and shifts later keys of the probe run back into the gap.
 */
#include "scene/nTriggerCells.h"

#include <cmath>
#include <cstdint>

nTriggerCells::nTriggerCells()
    : m_places(64, Place{0, -1, 0, 0}), m_used(0), m_mask(63), m_shift(58)
{
}

size_t nTriggerCells::Probe(uint64_t key) const
{
    size_t at = Home(key);
    while (m_places[at].cell >= 0 && m_places[at].key != key) at = (at + 1) & m_mask;
    return at;
}

int16_t nTriggerCells::Quantize(double t, int64_t cell, bool up)
{
    // Example: t = 3.25 in cell 3 gives q = 0.25 * 8192 = 2048; values beyond ±32767 are clamped.
    const double q = (t - (double)cell) * kSteps;
    const double r = up ? std::ceil(q) : std::floor(q);
    return (int16_t)(r < -32767.0 ? -32767.0 : (r > 32767.0 ? 32767.0 : r));
}

void nTriggerCells::ClearLane(Block& block, int32_t lane)
{
    for (int j = 0; j < 3; ++j) {
        block.lo[j][lane] = INT16_MAX;
        block.hi[j][lane] = INT16_MIN;
    }
    block.slot[lane] = -1;
}

int32_t nTriggerCells::Insert(uint64_t key, int32_t slot, const int16_t lo[3], const int16_t hi[3])
{
    // Grows before probing, because Grow moves places; with 64 places and 32 used, 2 * 33 > 64
    // grows.
    if (2 * (m_used + 1) > m_places.size()) Grow();
    Place& place = m_places[Probe(key)];
    if (place.cell < 0) {
        if (!m_freeCells.empty()) {
            place.cell = m_freeCells.back();
            m_freeCells.pop_back();
        } else {
            // Reserves room so that Remove can push this cell onto m_freeCells without allocating.
            nTriggerKeepRoomToFree(m_freeCells, m_store.size() + 1);
            m_store.emplace_back();
            place.cell = (int32_t)m_store.size() - 1;
        }
        place.key = key;
        place.count = 0;
        ++m_used;
    }
    std::vector<Block>& blocks = m_store[(size_t)place.cell];
    // Lane 0 opens a new block, whose eight lanes start empty; the ninth box (count 8) goes into a
    // second block.
    const int32_t lane = place.count % 8;
    if (lane == 0) {
        blocks.emplace_back();
        for (int32_t l = 0; l < 8; ++l) ClearLane(blocks.back(), l);
    }
    Block& block = blocks.back();
    for (int j = 0; j < 3; ++j) {
        block.lo[j][lane] = lo[j];
        block.hi[j][lane] = hi[j];
    }
    block.slot[lane] = slot;
    // Refreshed because emplace_back may move the blocks.
    place.blocks = blocks.data();
    return place.count++;
}

int32_t nTriggerCells::Remove(uint64_t key, int32_t at)
{
    size_t index = Probe(key);
    Place& place = m_places[index];
    if (place.cell < 0 || at < 0 || at >= place.count) return -1;
    std::vector<Block>& blocks = m_store[(size_t)place.cell];
    // The last box fills the gap.
    Block& block = blocks[(size_t)(at / 8)];
    const int32_t last = place.count - 1;
    Block& tail = blocks[(size_t)(last / 8)];
    for (int j = 0; j < 3; ++j) {
        block.lo[j][at % 8] = tail.lo[j][last % 8];
        block.hi[j][at % 8] = tail.hi[j][last % 8];
    }
    block.slot[at % 8] = tail.slot[last % 8];
    ClearLane(tail, last % 8);
    // The tail block held only that box, so it goes.
    if (last % 8 == 0) blocks.pop_back();
    --place.count;
    // The gap now holds the former last box; when at was the last box, nothing moved.
    const int32_t moved = at < last ? blocks[(size_t)(at / 8)].slot[at % 8] : -1;
    if (place.count > 0) return moved;
    m_freeCells.push_back(place.cell);
    place.cell = -1;
    --m_used;
    // Later keys of the run move back into the gap when their home lies at or before it.
    for (size_t next = (index + 1) & m_mask; m_places[next].cell >= 0; next = (next + 1) & m_mask) {
        const size_t home = Home(m_places[next].key);
        // With a wrapped run (next < index), only homes in (next, index] may move into the gap.
        const bool beyondGap = index <= next ? (home <= index || home > next) : (home <= index && home > next);
        if (!beyondGap) continue;
        m_places[index] = m_places[next];
        m_places[next].cell = -1;
        index = next;
    }
    return moved;
}

void nTriggerCells::Grow()
{
    std::vector<Place> places(m_places.size() * 2, Place{0, -1, 0, 0});
    places.swap(m_places);
    m_mask = m_places.size() - 1;
    // One less shift gives Home one more bit, matching the doubled size.
    --m_shift;
    for (const Place& place : places)
        if (place.cell >= 0) m_places[Probe(place.key)] = place;
}
