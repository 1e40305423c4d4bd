#ifndef N_RENDERQUEUESORT_H
#define N_RENDERQUEUESORT_H

#include <cstdint>

#include "render/nRenderQueue.h"

// The depth sort's parts. SortPrimitiveList takes each record's key into a flat array, sorts
// the array and puts the records back into the list's nodes in that order; these are its steps.

// A record's place in the sort: its depth as an unsigned key in the same order (DepthKey) and
// its position in the list, which keeps equal keys in list order.
struct nDepthKey
{
    uint32_t key;
    uint32_t index;
};

// The depth as an unsigned key in the same order: -0 as +0, every NaN after every number.
uint32_t DepthKey(float depth);

// Sorts count keys ascending by key, equal keys in array order (stable), using scratch (count
// keys more) as the other half of each pass. Returns whichever of the two arrays holds the result.
nDepthKey* SortDepthKeys(nDepthKey* keys, nDepthKey* scratch, uint32_t count);

// The plain form of SortPrimitiveList: a stable bottom-up merge sort relinking the list's nodes,
// allocating nothing. Used when the flat arrays cannot be had; tests hold the two to each other.
void SortPrimitiveListByMerging(nRenderablePrimitiveList* list);

#endif
