/*
 * Counts one machine's native bytes held by script objects, keyed by native pointer under a mutex.
 * The total is mirrored in an atomic that can be read without the lock. Hold, Set and Add change a
 * native's count, and Drop removes it after its last holder. GetFreeBytes, MayAllocate and Add
 * judge the library heap plus that total against the budget.
 */
#include "script/nScriptMemory.h"

#include <new>

#include "core/nLog.h"
#include "core/nString.h"
#include "script/nScriptHeap.h"

// The budget is 1024 MB until SetBudget changes it.
nScriptMemory::nScriptMemory() : m_native(0), m_entries(0), m_budget(uint64_t(1024) << 20) {}

uint64_t nScriptMemory::GetFreeBytes() const
{
    const uint64_t used = ScriptHeapInUse() + GetNativeBytes();
    return used < m_budget ? m_budget - used : 0;
}

bool nScriptMemory::MayAllocate(uint64_t bytes, const char* what) const
{
    // In the message the request rounds up to whole MB, so one byte reads as 1 MB, while the
    // budget rounds down.
    if (bytes <= GetFreeBytes())
        return true;
    *g_log << "[!] " << what << " needs " << nString::Format("%llu", (unsigned long long)((bytes + (1 << 20) - 1) >> 20)).GetCStr()
           << " MB, more than the scripts' memory budget of " << nString::Format("%llu", (unsigned long long)(m_budget >> 20)).GetCStr()
           << " MB leaves.\n";
    return false;
}

bool nScriptMemory::Hold(const void* native, uint64_t bytes)
{
    if (!native)
        return true;
    nMutexScope lock(m_mutex);
    Count* count;
    try {
        // A native already held keeps its entry; try_emplace adds a zero count only for a new one,
        // so a first Hold adds the full bytes.
        count = &m_counts.try_emplace(native, Count{0, 0}).first->second;
    } catch (const std::bad_alloc&) {
        return false;  // the system refused the entry: the native goes uncounted
    }
    m_native.fetch_add(bytes - count->bytes, std::memory_order_relaxed);  // modulo 2^64: a smaller count lowers the sum
    count->bytes = bytes;
    ++count->holders;
    m_entries.store(m_counts.size(), std::memory_order_relaxed);
    return true;
}

void nScriptMemory::Drop(const void* native)
{
    // Most natives are never counted (an event's owner, every frame): with nothing counted at
    // all, no lock is taken. A count set meanwhile on another thread is one set after this.
    if (m_entries.load(std::memory_order_relaxed) == 0)
        return;
    nMutexScope lock(m_mutex);
    auto it = m_counts.find(native);
    // An unknown native is ignored. The entry goes only when its holders reach zero, and only then
    // do its bytes leave the sum.
    if (it == m_counts.end() || --it->second.holders > 0)
        return;
    m_native.fetch_sub(it->second.bytes, std::memory_order_relaxed);
    m_counts.erase(it);
    m_entries.store(m_counts.size(), std::memory_order_relaxed);
}

void nScriptMemory::Set(const void* native, uint64_t bytes)
{
    nMutexScope lock(m_mutex);
    auto it = m_counts.find(native);
    if (it == m_counts.end())
        return;
    m_native.fetch_add(bytes - it->second.bytes, std::memory_order_relaxed);
    it->second.bytes = bytes;
}

bool nScriptMemory::Add(const void* native, uint64_t bytes)
{
    {
        nMutexScope lock(m_mutex);
        auto it = m_counts.find(native);
        if (it != m_counts.end()) {
            it->second.bytes += bytes;
            m_native.fetch_add(bytes, std::memory_order_relaxed);
        }
    }
    // The budget test runs after the lock is released; the added bytes stay counted whether or not
    // it passes.
    return ScriptHeapInUse() + GetNativeBytes() <= m_budget;
}

uint64_t nScriptMemory::Get(const void* native) const
{
    nMutexScope lock(m_mutex);
    auto it = m_counts.find(native);
    return it == m_counts.end() ? 0 : it->second.bytes;
}
