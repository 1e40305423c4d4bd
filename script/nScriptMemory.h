#ifndef N_SCRIPTMEMORY_H
#define N_SCRIPTMEMORY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/nMutex.h"

// What the scripts of one machine hold, judged against their memory budget: the script
// library's own memory (all machines together, nScriptHeap.h) and the memory of the native
// objects scripts make and keep (a picture's pixels, a document's tags), counted here by
// native object. A native counts while script objects of a counting kind name it (its holders:
// a texture's picture is counted while a Picture names it, not while the Texture does): every
// script object is handed its machine's count when it is made (nCObject), holds the count of its
// native if its kind counts, and drops it when it goes or its native is invalidated under it.
class nScriptMemory
{
public:
    nScriptMemory();

    void SetBudget(uint64_t bytes) { m_budget = bytes; }
    uint64_t GetBudget() const { return m_budget; }
    uint64_t GetNativeBytes() const { return m_native.load(std::memory_order_relaxed); }
    uint64_t GetFreeBytes() const;  // what the budget leaves beside the library and the natives; 0 past it

    // Before work that takes bytes more, beside what is held: true when they fit in what the
    // budget leaves; else one line, "[!] <what> needs N MB, more than the scripts' memory
    // budget of M MB leaves.", and false.
    bool MayAllocate(uint64_t bytes, const char* what) const;
    // A script object of a counting kind names native, which holds bytes now: counted from
    // its first such object (counted again as it is now at every one) until its last one goes
    // (Drop). False, with nothing counted, when the count cannot be kept (no memory).
    bool Hold(const void* native, uint64_t bytes);
    void Drop(const void* native);  // one of its holders went, or its native was invalidated under it
    // The count of a held native becomes bytes (its new pixels, a document read whole); judge
    // the work before with MayAllocate. A native no script object holds is not counted.
    void Set(const void* native, uint64_t bytes);
    // The count of a held native grows by bytes (a tag added to a document): false when the
    // scripts' memory is past the budget now (the count is kept: the caller stops the script).
    bool Add(const void* native, uint64_t bytes);
    uint64_t Get(const void* native) const;  // 0 when not counted

private:
    nScriptMemory(const nScriptMemory&) = delete;
    nScriptMemory& operator=(const nScriptMemory&) = delete;

    struct Count
    {
        uint64_t bytes;
        uint32_t holders;
    };
    mutable nMutex m_mutex;  // script objects may go on another thread than the scripts run
    std::unordered_map<const void*, Count> m_counts;
    std::atomic<uint64_t> m_native;  // the sum of m_counts, read on every allocation of the library
    std::atomic<size_t> m_entries;   // the size of m_counts: a release finds nothing to drop without the lock
    uint64_t m_budget;
};

#endif
