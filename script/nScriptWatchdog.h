#ifndef N_SCRIPTWATCHDOG_H
#define N_SCRIPTWATCHDOG_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/nThread.h"

// What the running call is, for the line that ends it: the source file of the outermost
// script function (the unit's file) and its name (the event), NULL when not known yet. The
// texts belong to the script machine and live while the call runs.
struct nScriptCallLabel
{
    const char* source;
    const char* function;
    int32_t line;  // where the function starts
};

// The reason of a call stopped for running too long, the same whoever stops it:
// "Script call ran longer than 5 seconds (unit scripts/loop.nut, event OnUpdate)."
void ScriptFormatTimeReason(char* out, size_t size, int32_t milliseconds, const nScriptCallLabel& label);
// ... and for memory: "Script memory passed its budget of 1024 MB (unit ..., event ...)."
void ScriptFormatMemoryReason(char* out, size_t size, uint64_t budget, const nScriptCallLabel& label);

// A thread that ends the process when one call from the engine into the scripts runs past its
// bound and nothing stopped it there: a loop on one source line gives the machine's debug hook
// no event, and a script waiting in a native call gives none either. It waits a grace time
// beyond the bound, so that the hook (which stops a call as a script error and lets the run
// close normally) acts first wherever it can. Then it calls its expiry action with the reason
// (ScriptFormatTimeReason); the player's action writes the script error lines, flushes the log
// and ends the process with exit code 3.
//
// The main thread marks the outermost calls (Enter, Leave) and labels them; those are a few
// atomic operations, no clock reading. The watchdog polls: a call it sees running longer than
// the bound and the grace time expires. A call that ends while the action runs blocks in Leave
// (the process is ending), so the label the action reads stays alive; should the action return
// (tests), the call goes on.
class nScriptWatchdog : private nThread
{
public:
    typedef void (*ExpiryAction)(const char* reason, void* context);

    nScriptWatchdog();
    ~nScriptWatchdog();  // Stop

    // Starts the thread watching calls of at most milliseconds (0: stops it). False when no
    // thread can be made (nothing is watched then).
    bool Start(int32_t milliseconds, ExpiryAction action, void* context);
    void Stop();
    bool IsWatching() const { return IsRunning(); }

    static const int32_t kGraceMilliseconds = 400;  // beyond the bound, before the watchdog acts
    static const int32_t kPollMilliseconds = 50;

    // Main thread, outermost calls only.
    void Enter() { m_generation.fetch_add(1, std::memory_order_relaxed); }  // odd: a call runs
    void Leave()
    {
        m_generation.fetch_add(1, std::memory_order_seq_cst);
        if (m_firing.load(std::memory_order_seq_cst)) WaitForTheEnd();
    }
    void SetLabel(const char* source, const char* function, int32_t line)
    {
        m_source.store(source, std::memory_order_relaxed);
        m_function.store(function, std::memory_order_relaxed);
        m_line.store(line, std::memory_order_relaxed);
    }
    nScriptCallLabel GetLabel() const;

    nScriptWatchdog(const nScriptWatchdog&) = delete;
    nScriptWatchdog& operator=(const nScriptWatchdog&) = delete;

private:
    bool Run() override;
    void Expire(uint64_t generation);  // the action, unless the call ended meanwhile
    void WaitForTheEnd() const;        // while the action runs

    std::atomic<uint64_t> m_generation;
    std::atomic<bool> m_firing;
    std::atomic<const char*> m_source;
    std::atomic<const char*> m_function;
    std::atomic<int32_t> m_line;
    int32_t m_milliseconds;
    ExpiryAction m_action;
    void* m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop;
};

#endif
