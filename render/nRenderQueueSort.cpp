#include "render/nRenderQueueSort.h"

#include <cstring>

uint32_t DepthKey(float depth)
{
    if (depth != depth) return 0xFFFFFFFFu;
    if (depth == 0.0f) depth = 0.0f;  // -0 as +0
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// ---------------------------------------------------------------------------------------------
// Flat keys: a stable radix sort, one byte of the key a pass from the lowest. The four byte
// counts are taken in one read of the keys; a pass whose byte is the same in every key (the
// high bytes of depths within one range) is skipped.

namespace {

const int kDigitBits = 8;
const int kBuckets = 1 << kDigitBits;
const int kPasses = 32 / kDigitBits;

}

nDepthKey* SortDepthKeys(nDepthKey* keys, nDepthKey* scratch, uint32_t count)
{
    static_assert(kPasses * kDigitBits == 32, "every bit of the key in one pass");
    uint32_t counts[kPasses][kBuckets] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = keys[i].key;
        for (int pass = 0; pass < kPasses; ++pass) ++counts[pass][(key >> (pass * kDigitBits)) & (kBuckets - 1)];
    }
    nDepthKey* from = keys;
    nDepthKey* to = scratch;
    for (int pass = 0; pass < kPasses; ++pass) {
        const int shift = pass * kDigitBits;
        uint32_t* bucket = counts[pass];
        if (count > 0 && bucket[(from[0].key >> shift) & (kBuckets - 1)] == count) continue;
        uint32_t start = 0;
        for (int digit = 0; digit < kBuckets; ++digit) {
            const uint32_t n = bucket[digit];
            bucket[digit] = start;
            start += n;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const nDepthKey k = from[i];
            to[bucket[(k.key >> shift) & (kBuckets - 1)]++] = k;
        }
        nDepthKey* t = from;
        from = to;
        to = t;
    }
    return from;
}

// ---------------------------------------------------------------------------------------------
// The plain form: a bottom-up merge sort over the nodes' next links.

namespace {

typedef nListNode<nRenderablePrimitive*> Node;

uint32_t NodeKey(const Node* n)
{
    return DepthKey(n->value->depth);
}

// Sorts the chain from first (linked by next, ended by NULL) by ascending key, equal keys in
// chain order: runs of 1, 2, 4, ... nodes merged pairwise until one walk makes one merge.
Node* MergeChain(Node* first)
{
    for (uint32_t run = 1;; run *= 2) {
        Node* left = first;
        Node* out = 0;
        Node** tail = &out;
        uint32_t merges = 0;
        while (left) {
            ++merges;
            Node* right = left;
            uint32_t leftSize = 0;
            while (right && leftSize < run) {
                right = right->next;
                ++leftSize;
            }
            uint32_t rightSize = run;
            while (leftSize > 0 || (rightSize > 0 && right)) {
                Node* taken;
                if (leftSize > 0 && (rightSize == 0 || !right || NodeKey(left) <= NodeKey(right))) {
                    taken = left;
                    left = left->next;
                    --leftSize;
                } else {
                    taken = right;
                    right = right->next;
                    --rightSize;
                }
                *tail = taken;
                tail = &taken->next;
            }
            left = right;
        }
        *tail = 0;
        first = out;
        if (merges <= 1) return first;
    }
}

// Node a takes node b's place in the chain and b takes a's, each with the other's record, so
// the order of the records stays as it was.
void ExchangeNodes(Node* a, Node* b)
{
    if (a == b) return;
    nRenderablePrimitive* record = a->value;
    a->value = b->value;
    b->value = record;
    Node* const aPrev = a->prev;
    Node* const aNext = a->next;
    Node* const bPrev = b->prev;
    Node* const bNext = b->next;
    a->prev = bPrev == a ? b : bPrev;
    a->next = bNext == a ? b : bNext;
    b->prev = aPrev == b ? a : aPrev;
    b->next = aNext == b ? a : aNext;
    if (a->prev) a->prev->next = a;
    if (a->next) a->next->prev = a;
    if (b->prev) b->prev->next = b;
    if (b->next) b->next->prev = b;
}

}

void SortPrimitiveListByMerging(nRenderablePrimitiveList* list)
{
    if (!list || list->GetCount() < 2) return;
    Node* const head = list->GetHead();
    Node* const tail = list->GetTail();
    Node* const first = MergeChain(head);
    Node* last = 0;
    for (Node* n = first; n; n = n->next) {
        n->prev = last;
        last = n;
    }
    // The list keeps its head and tail nodes, so the old head node trades places (and records)
    // with the first node and the old tail node with the last.
    ExchangeNodes(head, first);
    if (last == head) last = first;
    ExchangeNodes(tail, last);
}
