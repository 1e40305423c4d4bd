// The cells of the trigger grid: a box leaves its cell by the place Insert gave it, the cell's
// last box taking that place, so that a crowded cell gives boxes up without a search. Boxes
// piled into one cell are taken out in several orders; after each removal the cell holds
// exactly the boxes left, each at the place the cell last reported for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "scene/nTriggerCells.h"

namespace {

const int16_t kLo[3] = {-100, -100, -100};
const int16_t kHi[3] = {100, 100, 100};
const int16_t kInside[3] = {0, 0, 0};

std::multiset<int32_t> Holding(const nTriggerCells& cells, uint64_t key, int32_t* compared = 0)
{
    std::multiset<int32_t> found;
    const int32_t count = cells.ForEachHolding(key, kInside, [&](int32_t slot) { found.insert(slot); });
    if (compared) *compared = count;
    return found;
}

TEST(TriggerCells, BoxesLeaveACrowdedCellByTheirPlace)
{
    const int32_t kBoxes = 1000;
    const uint64_t kPile = 42, kBeside = 43;
    struct Order
    {
        const char* name;
        std::vector<int32_t> slots;  // the order the boxes go in
    };
    std::vector<int32_t> forwards(kBoxes);
    for (int32_t i = 0; i < kBoxes; ++i) forwards[(size_t)i] = i;
    std::vector<int32_t> backwards(forwards.rbegin(), forwards.rend());
    std::vector<int32_t> shuffled = forwards;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<int32_t> halves;  // every other one, then the rest
    for (int32_t i = 0; i < kBoxes; i += 2) halves.push_back(i);
    for (int32_t i = 1; i < kBoxes; i += 2) halves.push_back(i);
    const Order orders[] = {{"first to last", forwards}, {"last to first", backwards}, {"shuffled", shuffled}, {"every other one first", halves}};
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        nTriggerCells cells;
        std::vector<int32_t> at(kBoxes);
        std::multiset<int32_t> left;
        for (int32_t slot = 0; slot < kBoxes; ++slot) {
            at[(size_t)slot] = cells.Insert(kPile, slot, kLo, kHi);
            ASSERT_EQ(at[(size_t)slot], slot) << "each box takes the next place";
            left.insert(slot);
        }
        cells.Insert(kBeside, kBoxes, kLo, kHi);  // a neighbour the removals never touch
        for (size_t i = 0; i < order.slots.size(); ++i) {
            const int32_t slot = order.slots[i];
            const int32_t moved = cells.Remove(kPile, at[(size_t)slot]);
            left.erase(slot);
            if (moved >= 0) {
                ASSERT_TRUE(left.count(moved)) << "only a box still there moves";
                at[(size_t)moved] = at[(size_t)slot];
            }
            ASSERT_EQ(moved < 0, at[(size_t)slot] == (int32_t)left.size()) << "the last box moves unless it was the one taken";
            if (i % 97 == 0 || left.size() < 10) {
                int32_t compared = 0;
                ASSERT_EQ(Holding(cells, kPile, &compared), left);
                ASSERT_EQ(compared, (int32_t)left.size()) << "the cell holds no gap";
                for (int32_t other : left) ASSERT_LT(at[(size_t)other], (int32_t)left.size());
            }
        }
        EXPECT_TRUE(Holding(cells, kPile).empty());
        EXPECT_EQ(Holding(cells, kBeside), std::multiset<int32_t>{kBoxes});
        // The emptied cell is gone; a box filed under its key again starts it anew.
        EXPECT_EQ(cells.Remove(kPile, 0), -1);
        EXPECT_EQ(cells.Insert(kPile, 5, kLo, kHi), 0);
        EXPECT_EQ(Holding(cells, kPile), std::multiset<int32_t>{5});
    }
}

}  // namespace
