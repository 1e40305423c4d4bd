#ifndef N_SCRIPTWATCHDOG_H
#define N_SCRIPTWATCHDOG_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/nThread.h"
#include "core/nResidentMemory.h"
#include "core/nThreadTime.h"

// What the running call is, for the line that ends it: the source file of the outermost
// script function (the unit's file), its name (the event; empty for a function without a name)
// and the line it starts on. Empty source: not known.
struct nScriptCallLabel
{
    char source[256];
    char function[128];
    int32_t line;

    nScriptCallLabel() : line(0) { source[0] = function[0] = '\0'; }
    nScriptCallLabel(const char* source, const char* function, int32_t line);  // texts cut to their room
};

// The reason of a call stopped for running too long, the same whoever stops it:
// "Script call ran longer than 5 seconds (unit scripts/loop.nut, event OnUpdate)."
void ScriptFormatTimeReason(char* out, size_t size, int32_t milliseconds, const nScriptCallLabel& label);
// ... and for memory: "Script memory passed its budget of 1024 MB (unit ..., event ...)."
void ScriptFormatMemoryReason(char* out, size_t size, uint64_t budget, const nScriptCallLabel& label);
// ... and for what the engine's work for a call grew the process by:
// "Script call grew the player by more than 2048 MB (unit ..., event ...)."
void ScriptFormatGrowthReason(char* out, size_t size, uint64_t bytes, const nScriptCallLabel& label);

// The bounds of a call that the watchdog sees passed (besides its script time, which it ends).
enum nScriptPassedBound
{
    ScriptPassedNone = 0,
    ScriptPassedWork,    // its work, the scripts' and the engine's, loading left out
    ScriptPassedTotal,   // its whole time
    ScriptPassedGrowth,  // what the process grew by in the engine's work, loading included
    ScriptPassedRun      // engine work past the run's time (the player's -time_live), loading left out
};

// The reason of engine work watched as a call is (the set-up a level's file asks for) past a
// bound, named by what (such as "The set-up of 'level.nms'"), amount the bound (milliseconds, or
// bytes for the growth): "<what> ran longer than 300 seconds.", "<what> grew the player by more
// than 2048 MB.", "<what> ran longer than the run's time of 3 seconds."
void ScriptFormatWorkReason(char* out, size_t size, const char* what, nScriptPassedBound bound, int64_t amount);

// A thread that ends the process when one call from the engine into the scripts runs past its
// bound and nothing stopped it there: a loop on one source line gives the machine's debug hook
// no event, and a script waiting in a function of the script library gives none either. It
// waits a grace time beyond the bound, so that the hook (which stops a call as a script error
// and lets the run close normally) acts first wherever it can. Then it calls its expiry action
// with the reason (ScriptFormatTimeReason); the player's action writes the script error lines,
// flushes the log and ends the process with exit code 3.
//
// Time here is the time the thread that runs the scripts (the one that started the watchdog)
// has had (nThreadTime): its processor time, and its time blocked in a wait (a function of the
// script library running a command, a file read), never the time it waited for a processor
// while other programs ran. A sanitized build counts it at 1 / QZ_TIME_SCALE.
//
// The main thread marks the outermost calls (Enter, Leave) and labels them: plain stores, no
// clock reading and no fence; a label is copied only when it differs from the last one. It also
// marks what the time inside a call goes to: the engine's own work (a native function running)
// and, inside that, loading resources the engine did not have (textures, geometries, sounds,
// scenes...). The watchdog polls and gives the time between two polls to what the second finds;
// a call's counts begin at the first poll that sees it.
// A call is bounded four ways:
// - its script time, the engine's work left out (milliseconds), so that a large level loading
//   on a slow machine is not taken for a runaway script;
// - its work, the scripts' and the engine's, loading left out (workMilliseconds), for calls that
//   spend their time inside the engine's functions (a script loading a document over and over);
// - its whole time, loading included (totalMilliseconds, far larger), for a call that loads and
//   drops resources for ever;
// - what the process grows by in the engine's work for the call, loading included (growthBytes:
//   the growth of its resident memory between two polls that find the engine working, summed
//   over the call; what the scripts themselves hold has its own bound), for a call that loads
//   and keeps resources over and over, which would otherwise grow for its whole time.
// A call whose script time passes its bound and the grace time expires, once. Past another bound
// the watchdog says so (GetPassedBound, for the main thread to stop the call at its next native
// function or line), and a call still running the grace time later expires as above, with that
// bound's reason. It reads only its own copy of the label, so nothing the call ends can be freed
// under it.
//
// Engine work that no call into the scripts runs, such as the set-up a level's file asks for, is
// watched the same way as a piece of work (EnterWork, LeaveWork): its work, its whole time and
// its growth (the process's growth while the thread is not running scripts), each to the calls'
// bounds, and its work (loading left out) also to the run's time when one is given. The calls from the engine
// it makes (the events its set-up raises) are watched on their own besides. Past a bound the
// watchdog says so (GetWorkPassedBound, for the work to give up between its steps); work still
// running the grace time later expires as a call does, with the bound's reason.
class nScriptWatchdog : private nThread
{
public:
    typedef void (*ExpiryAction)(const char* reason, void* context);

    nScriptWatchdog();
    ~nScriptWatchdog();  // Stop

    // Starts the thread watching calls of the calling thread with at most milliseconds of
    // script time, workMilliseconds of work, totalMilliseconds of time in all and growthBytes
    // of growth in the engine's work (0: no such bound; no bound at all stops it). False when no thread can be made
    // (nothing is watched then).
    bool Start(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds = 0, int32_t totalMilliseconds = 0,
               uint64_t growthBytes = 0);
    // The same watch without the thread: the caller makes every poll (Poll) with the readings it
    // chooses, as the thread makes one each kPollMilliseconds with the time of the thread that
    // started it and the process's memory. Tests drive the watchdog's clocks this way.
    void StartPolledByHand(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds = 0,
                           int32_t totalMilliseconds = 0, uint64_t growthBytes = 0);
    void Poll(const nThreadTime::Reading& time, int64_t residentBytes);
    void Stop();
    bool IsWatching() const { return IsRunning(); }
    // False where the system does not tell how long the thread waited to run: its time is then
    // the clock's (a wait for a processor other programs hold counts too).
    bool CountsWaits() const { return m_time.CountsWaits(); }

    static const int32_t kGraceMilliseconds = 400;  // beyond the bound, before the watchdog acts
    static constexpr int32_t kPollMilliseconds = 50;
    static int32_t GetTimeScale();  // a thread's time counts at 1 / this (QZ_TIME_SCALE)

    // Main thread, outermost calls only. The generation is odd while a call runs.
    void Enter() { m_generation.store(++m_calls * 2 - 1, std::memory_order_relaxed); }
    void Leave() { m_generation.store(m_calls * 2, std::memory_order_relaxed); }
    void SetEngineWork(bool working) { m_engineWork.store(working, std::memory_order_relaxed); }
    bool GetEngineWork() const { return m_engineWork.load(std::memory_order_relaxed); }
    void SetLoading(bool loading) { m_loading.store(loading, std::memory_order_relaxed); }  // inside the engine's work
    // The script time and the work of the call running now, in milliseconds, as of the last
    // poll (0 when the watchdog has not seen it yet); from any thread.
    int64_t GetScriptMilliseconds() const { return Counted(m_scriptMicroseconds); }
    int64_t GetWorkMilliseconds() const { return Counted(m_workMicroseconds); }
    // The bound the call running now has run past (as of the last poll); ScriptPassedNone when none.
    nScriptPassedBound GetPassedBound() const
    {
        const uint64_t generation = m_generation.load(std::memory_order_relaxed);
        if ((generation & 1) == 0 || m_lateGeneration.load(std::memory_order_acquire) != generation) return ScriptPassedNone;
        return (nScriptPassedBound)m_passedBound.load(std::memory_order_relaxed);
    }
    // The reason of a passed bound for the call running now, its label included.
    void FormatReason(nScriptPassedBound bound, char* out, size_t size) const;
    void SetLabel(const char* source, const char* function, int32_t line)  // the texts live while the call runs
    {
        if (source != m_lastSource || function != m_lastFunction || line != m_lastLine) Copy(source, function, line);
        m_labelled.store(m_calls, std::memory_order_relaxed);
    }
    nScriptCallLabel GetLabel() const;  // of the call running now; empty when it has none

    // Main thread: engine work begins (what names it, copied; runMilliseconds: the run's time
    // left to it, 0 none) and ends; work does not nest. The bound it has passed (as of the last
    // poll), or ScriptPassedNone, and its reason; from any thread.
    void EnterWork(const char* what, int64_t runMilliseconds);
    void LeaveWork() { m_work.store(m_works * 2, std::memory_order_relaxed); }
    nScriptPassedBound GetWorkPassedBound() const;
    void FormatWorkReason(nScriptPassedBound bound, char* out, size_t size) const;

    nScriptWatchdog(const nScriptWatchdog&) = delete;
    nScriptWatchdog& operator=(const nScriptWatchdog&) = delete;

private:
    // What a call or a piece of work has had since it was first seen, as the polls count it.
    struct Account
    {
        uint64_t seen = 0;                          // the generation of the call or work seen running, 0: none
        nThreadTime::Reading start = {0, 0, -1};    // the first poll's reading
        nThreadTime::Reading settled = {0, 0, -1};  // the last settled one
        int64_t had = 0;                            // nanoseconds it has had since, as of the last poll
        int64_t script = 0, work = 0, total = 0;    // nanoseconds of each
        int64_t grown = 0;                          // what the process grew by in the engine's work
        bool engineWork = false;                    // the last poll found the engine working
        nScriptPassedBound passed = ScriptPassedNone;
        int64_t passedAt = 0;  // its time in all when it did, in microseconds as counted
        bool expired = false;
        // The step between the last poll and now goes to what the thread does; growth, what the
        // process grew by since the last poll, only when both find the engine working.
        void Count(uint64_t generation, const nThreadTime::Reading& now, int64_t growth, bool loading, bool engineWork);
        // The first bound of these passed, once; true when it is passed now.
        bool Judge(int64_t workBound, int64_t totalBound, int64_t growthBound, int64_t runBound);
    };

    bool Watch(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds, int32_t totalMilliseconds,
               uint64_t growthBytes);  // false: no bound to watch
    bool Run() override;
    void Expire(uint64_t generation, nScriptPassedBound bound);  // None: the script time
    void ExpireWork(uint64_t generation, nScriptPassedBound bound);
    void Copy(const char* source, const char* function, int32_t line);
    int64_t Counted(const std::atomic<int64_t>& microseconds) const;

    nThreadTime m_time;  // of the thread that started the watchdog
    nResidentMemory m_resident;
    uint64_t m_calls;  // outermost calls entered, the main thread's count
    std::atomic<uint64_t> m_generation;
    std::atomic<bool> m_engineWork;
    std::atomic<bool> m_loading;
    std::atomic<uint64_t> m_timedGeneration;  // the call the counts below belong to
    std::atomic<int64_t> m_scriptMicroseconds;
    std::atomic<int64_t> m_workMicroseconds;
    std::atomic<uint64_t> m_lateGeneration;  // the call past its work or whole bound, 0: none
    std::atomic<int32_t> m_passedBound;      // which (an nScriptPassedBound)
    // The label: the texts copied last (the pointers they came from only compared), and the
    // call they belong to.
    const char* m_lastSource;
    const char* m_lastFunction;
    int32_t m_lastLine;
    std::atomic<char> m_source[sizeof(nScriptCallLabel::source)];
    std::atomic<char> m_function[sizeof(nScriptCallLabel::function)];
    std::atomic<int32_t> m_line;
    std::atomic<uint64_t> m_labelled;
    // The engine work: its generation (odd while it runs) and count, what names it, the run's
    // time left to it, and the bound it passed.
    uint64_t m_works;
    std::atomic<uint64_t> m_work;
    std::atomic<char> m_workWhat[sizeof(nScriptCallLabel::source)];
    std::atomic<int64_t> m_workRunMilliseconds;
    std::atomic<uint64_t> m_lateWork;
    std::atomic<int32_t> m_workPassed;
    Account m_callAccount, m_workAccount;  // the polls': the call from the engine running, the engine work running
    int64_t m_lastResident;                // the process's memory at the last poll
    int32_t m_milliseconds;
    int32_t m_workMilliseconds;
    int32_t m_totalMilliseconds;
    uint64_t m_growthBytes;
    ExpiryAction m_action;
    void* m_context;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop;
};

#endif
