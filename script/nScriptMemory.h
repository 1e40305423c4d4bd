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
// native object. A native's count goes when the last script object naming it goes: every
// script object is handed its machine's count when it is made (nCObject), and tells it then.
// A native invalidated under its script objects keeps its count until it is counted again.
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
    // The native's count becomes bytes (its new pixels, a document read whole); judge the
    // work before with MayAllocate. The count of a NULL native is never kept.
    void Set(const void* native, uint64_t bytes);
    // The native's count grows by bytes (a tag added to a document): false when the scripts'
    // memory is past the budget now (the count is kept: the caller stops the script).
    bool Add(const void* native, uint64_t bytes);
    uint64_t Get(const void* native) const;  // 0 when not counted
    void Release(const void* native);        // the last script object of native went

private:
    nScriptMemory(const nScriptMemory&) = delete;
    nScriptMemory& operator=(const nScriptMemory&) = delete;

    mutable nMutex m_mutex;  // script objects may go on another thread than the scripts run
    std::unordered_map<const void*, uint64_t> m_counts;
    std::atomic<uint64_t> m_native;  // the sum of m_counts, read on every allocation of the library
    std::atomic<size_t> m_entries;   // the size of m_counts: a release finds nothing to drop without the lock
    uint64_t m_budget;
};

#endif
