#include "script/nScriptHeap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <squirrel.h>
#include <unistd.h>

#include "core/nIOReplacingFile.h"
#include "core/nLog.h"

namespace {

std::atomic<uint64_t> s_inUse(0);
std::atomic<void*> s_reserve(nullptr);

void ReleaseReserve()
{
    if (void* reserve = s_reserve.exchange(nullptr)) munmap(reserve, kScriptHeapReserveBytes);
}

// The reserve goes back to the system and the watch stops the script (it does not return);
// without one, what a save left half written goes: the caller ends the run.
void StopForRefusal(uint64_t wanted)
{
    ReleaseReserve();
    if (t_scriptHeapWatch) t_scriptHeapWatch->OnHeapExhausted(wanted);
    nIOReplacingFile::RemoveUnfinished();
}

[[noreturn]] void EndRun()
{
    std::fflush(stdout);
    _exit(3);
}

// Asks the watch before a block of size more bytes is taken; the watch may stop the script.
void Check(uint64_t more)
{
    nScriptHeapWatch* watch = t_scriptHeapWatch;
    if (watch && s_inUse.load(std::memory_order_relaxed) + more > watch->GetHeapLimit())
        watch->OnHeapLimit(more);
}

void Count(void* block, bool taken)
{
    if (!block) return;
    const uint64_t size = malloc_usable_size(block);
    if (taken) s_inUse.fetch_add(size, std::memory_order_relaxed);
    else s_inUse.fetch_sub(size, std::memory_order_relaxed);
}

}

thread_local nScriptHeapWatch* t_scriptHeapWatch = 0;

uint64_t ScriptHeapInUse()
{
    return s_inUse.load(std::memory_order_relaxed);
}

void ScriptHeapKeepReserve()
{
    if (s_reserve.load()) return;
    // Writable, so that a system counting what it promises counts it too and takes it back.
    void* reserve = mmap(0, kScriptHeapReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserve == MAP_FAILED) return;
    void* none = nullptr;
    if (!s_reserve.compare_exchange_strong(none, reserve)) munmap(reserve, kScriptHeapReserveBytes);
}

void ScriptHeapExhausted(uint64_t wanted)
{
    // The library would read through the missing block: the run ends here instead, without
    // the save it may be inside of.
    StopForRefusal(wanted);
    *g_log << "[!] The script library could not get " << (float)((double)wanted / (1024.0 * 1024.0))
           << " MB of memory: the run ends.\n";
    EndRun();
}

void ScriptNativeMemoryRefused()
{
    // Outside a call from the engine nothing can be stopped: the work left half done ends the run.
    StopForRefusal(0);
    WorkEndForRefusedMemory();
}

// The script library's allocator functions, in its own declarations. The library reads every
// block it asks for without testing it, so a block the system refuses never reaches it.
void* sq_vm_malloc(SQUnsignedInteger size)
{
    Check(size);
    void* block = std::malloc(size);
    if (!block && size != 0) ScriptHeapExhausted(size);
    Count(block, true);
    return block;
}

void* sq_vm_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger size)
{
    if (size > oldsize) Check(size - oldsize);
    Count(p, false);
    void* block = std::realloc(p, size);
    if (block) {
        Count(block, true);
    } else if (size != 0) {
        Count(p, true);  // a failed realloc keeps the old block
        ScriptHeapExhausted(size);
    }
    return block;
}

void sq_vm_free(void* p, SQUnsignedInteger size)
{
    Count(p, false);
    std::free(p);
}
