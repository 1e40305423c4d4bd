#ifndef N_SCENEWALKAHEAD_H
#define N_SCENEWALKAHEAD_H

#include <cstdint>

#include "core/nPrefetch.h"
#include "scene/nAnimationSource.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scriptiface/nScriptUnit.h"

// Tuning below the evaluation's phases (nSceneEvaluate.cpp): the walk over the moved items, the
// walk over the running command lists and, in a large scene, the walk raising the items' script
// updates ask the cache for what an item a few steps ahead will read, so that the loads of
// neighbouring items overlap instead of each being waited for. The items of a large scene lie
// far apart, beyond what a core keeps from one frame to the next. A scene told not to
// (nScene::SetWalkAhead) walks the same items in the same order without asking; the tests
// compare both.
class nSceneWalkAhead
{
public:
    // Moved items ahead of the one whose previous world matrix is taken: its node's lines are
    // asked for (the moved list holds the nodes, so nothing is waited for to find them).
    static const int32_t kMovedAhead = 6;
    // Running command lists: the item's lines kCommandItemAhead items ahead, then, once they
    // have come, its current record and its node's lines kCommandStepAhead items ahead.
    static const int32_t kCommandItemAhead = 8;
    static const int32_t kCommandStepAhead = 4;
    // Playing animations: each level of the way from the item to its first source is asked for
    // kUpdateLevelSteps items after the one before it, the item itself kUpdateLevels levels ahead.
    static const int32_t kUpdateLevels = 4;
    static const int32_t kUpdateLevelSteps = 2;
    // Items heard by scripts: the same, each level of the way from the item to the script
    // objects its unit's call is made on kScriptLevelSteps items after the one before.
    static const int32_t kScriptLevels = 4;
    static const int32_t kScriptLevelSteps = 2;
    // Fewer items than this stay in the caches from one frame to the next, and asking ahead
    // would only add its own work (bench_units: the walk of 1,000 items asking ahead took the
    // same time or 5 % more, of 10,000 items a third less).
    static const int32_t kScriptAheadItems = 4096;

    // What taking the previous world matrix reads and writes of a moved node: the node's first
    // lines, where its matrices, components, pivot and rotation are (nItem.h).
    static void AskForRemember(const nItem* node)
    {
        if (!node) return;
        const char* end = reinterpret_cast<const char*>(&node->m_rotationMatrix + 1);
        for (const char* at = reinterpret_cast<const char*>(node); at < end; at += 64) nPrefetch(at);
    }

    // What advancing the command list reads of the item itself: the command list's fields, the
    // node, the scene and the moved slot.
    static void AskForCommandItem(const nMItem* item)
    {
        if (!item) return;
        nPrefetch(static_cast<const nACEUnit*>(item));
        nPrefetch(&item->m_item);
        nPrefetch(&item->m_movedSlot);
    }

    // What the step reads through the item's pointers, read from the lines asked for before:
    // the current group's first record and the node's flags and components.
    static void AskForCommandStep(const nMItem* item)
    {
        if (!item) return;
        if (const nACEUnit::Record* record = item->GetCurrentRecord()) {
            nPrefetch(record);
            nPrefetch(record + 1);
        }
        if (const nItem* node = item->m_item) {
            nPrefetch(&node->m_flags);
            nPrefetch(&node->m_position);
        }
    }

    // One level of what the animation update reads, each read from the lines the level before
    // asked for: 0 the item's player, node and flags; 1 its first source's list node and its node's
    // flags and components; 2 the source's reference; 3 the source.
    static void AskForUpdate(nMItem* item, int32_t level)
    {
        if (!item) return;
        if (level == 0) {
            nPrefetch(static_cast<const nAnimationPlayer*>(item));
            nPrefetch(&item->m_item);
            nPrefetch(&item->m_flags);
            return;
        }
        const nAnimationSourceList::List::Node* first = item->GetSourceList().GetHead();
        if (level == 1) {
            if (first) nPrefetch(first);
            if (const nItem* node = item->m_item) {
                nPrefetch(&node->m_flags);
                nPrefetch(&node->m_position);
            }
        } else if (first && level == 2) {
            nPrefetch(first->value);
        } else if (first && level == 3) {
            if (const nAnimationSource* source = first->value->Get()) nPrefetch(source);
        }
    }

    // One level of what a cached script event (the items' OnUpdate, the one walk that asks) reads,
    // each read from the lines the level before asked for: 0 the item's sender and its units' list and cached
    // events; 1 the first unit's list node; 2 the unit; 3 the script objects of its call.
    static void AskForScripts(nMItem* item, int32_t level, int32_t event)
    {
        if (!item) return;
        if (level == 0) {
            // The scripted part from its units' list to its end: the list, the walks under way
            // and the cached events with their stamps (nScriptedObject.h).
            const nScriptedObject* scripted = item;
            nPrefetch(&item->m_events);
            nPrefetch(&item->GetScriptUnits());
            nPrefetch(reinterpret_cast<const char*>(scripted) + sizeof(nScriptedObject) - 1);
            return;
        }
        const nList<nScriptUnit*>::Node* first = item->GetScriptUnits().GetHead();
        if (!first) return;
        if (level == 1) nPrefetch(first);
        else if (level == 2) static_cast<const nManagerScriptUnit*>(first->value)->AskForUnit(event);
        else if (level == 3) static_cast<const nManagerScriptUnit*>(first->value)->AskForCall();
    }
};

#endif
