#ifndef N_SCRIPTBOUNDS_H
#define N_SCRIPTBOUNDS_H

#include <cstdint>

#include "hub/nLoadWatch.h"
#include "script/nScriptLimits.h"
#include "script/nScriptMemory.h"
#include "script/nScriptWatchdog.h"

class nOrvex;

// The bounds of one script machine (nScriptLimits) and what they keep to judge them: the
// watchdog (the time of a call, what it loads), the count of the engine's loads open in the
// running call, the memory account of the native objects scripts keep, the reserve held back for
// a stop on refused memory, the depth of script calls, and the stop state (a bound was passed:
// every running call ends). The machine consults them at its entry points: a call from the
// engine (EnterCall, LeaveCall), the debug hook (OnScriptEvent), a native function beginning
// (OnEngineWork), long native work (IsPastCallTime) and its heap watch (GetHeapLimit). Each
// decision gives the reason the running call must stop for, or NULL; the machine stops it. A
// reason is plain text in the bounds' own room, good until the next reason is written: nothing
// with a destructor stands in the frames a stop leaves.
class nScriptBounds final : private nLoadWatch
{
public:
    nScriptBounds();
    ~nScriptBounds() override;  // Close

    void SetLimits(const nScriptLimits& limits);  // the watchdog follows a new time or load bound
    const nScriptLimits& GetLimits() const { return m_limits; }
    // What the watchdog does when a call runs past its bound; by default EndRunawayProcess.
    void SetWatchdogAction(nScriptWatchdog::ExpiryAction action, void* context);
    static void EndRunawayProcess(const char* reason, void* context);  // the script error lines, then exit code 3

    // The machine opened: the bounds hear the engine's loads (engine may be NULL), keep the
    // reserve, and start the watchdog (one line where calls cannot be watched, and once where
    // they are timed by the clock). Close undoes it and ends the stop state.
    void Open(nOrvex* engine);
    void Close();

    // A call from the engine while running calls from the engine run one inside the other: the
    // reason when it would pass the nesting bound, else NULL.
    const char* CheckNesting(int32_t running);
    // A call from the engine begins (outermost: no other one runs) and ends; what the time went
    // to around it is kept in outer meanwhile: its time is its scripts' and its work.
    struct Outer
    {
        bool engineWork;
        int32_t loads;
        int32_t callDepth;
    };
    Outer EnterCall(bool outermost);
    void LeaveCall(const Outer& outer, bool outermost);
    int64_t GetDepthLeft() const { return int64_t(m_limits.callDepth) - m_callDepth; }  // script calls still allowed

    // The debug hook's events of a running call: 'c' a script function called, 'r' one
    // returned, 'l' a line. labels: the event may name the call (the outermost call from the
    // engine). The reason to stop, or NULL.
    const char* OnScriptEvent(long long type, const char* source, long long line, const char* function, bool labels);
    // A native function begins inside a running call: the reason to stop for a bound the
    // watchdog saw passed, or NULL; its time is the engine's work from now on.
    const char* OnEngineWork();
    void SetEngineWork(bool working) { m_watchdog.SetEngineWork(working); }

    // Long native work (a filter, a raytrace) asks between steps, on any thread: the running
    // call has had more than its script bound of work, the scripts' and the engine's (loading
    // left out). TimeReason: the reason of that stop, MemoryReason: of the memory budget's.
    bool IsPastCallTime() const;
    const char* TimeReason();
    const char* MemoryReason();

    // The memory account: the native objects' memory, under the memory bound; GetHeapLimit:
    // what the script library may hold beside them.
    nScriptMemory& GetMemory() { return m_memory; }
    const nScriptMemory& GetMemory() const { return m_memory; }
    uint64_t GetHeapLimit() const;

    // Engine work no call into the scripts runs (the set-up a level's file asks for), bounded as
    // a call is for its work, its whole time and its growth, and its work also by the run's time
    // (runMilliseconds, 0: none): what names it ("The set-up of 'level.nms'"). WorkReason: the
    // reason of the bound it has passed, NULL while none; EndWork: the same once it is done.
    void BeginWork(const char* what, int64_t runMilliseconds) { m_watchdog.EnterWork(what, runMilliseconds); }
    bool IsWorkPastBound() const { return m_watchdog.GetWorkPassedBound() != ScriptPassedNone; }
    const char* WorkReason();
    const char* EndWork();

    // The stop state: a bound was passed, and every running call ends.
    bool IsStopping() const { return m_stopping; }
    void BeginStopping() { m_stopping = true; }

    nScriptBounds(const nScriptBounds&) = delete;
    nScriptBounds& operator=(const nScriptBounds&) = delete;

private:
    void StartWatchdog();
    const char* CheckTime();  // every 256 events
    const char* DepthReason();
    void OnLoadBegin() override;
    void OnLoadEnd() override;

    nScriptLimits m_limits;
    nScriptWatchdog m_watchdog;
    nScriptWatchdog::ExpiryAction m_watchdogAction;
    void* m_watchdogContext;
    bool m_open;
    bool m_saidClock;      // the line that calls are timed by the clock, said once
    nOrvex* m_loadEngine;  // the engine whose loads the bounds hear, NULL when none
    int32_t m_loads;       // loads of the engine open inside the innermost call from the engine (or outside any)
    int32_t m_callDepth;   // script functions running inside the outermost call
    uint32_t m_ticks;      // hook events since the clock was last read
    int64_t m_deadline;    // without a watchdog: microseconds on the steady clock when the outermost call must end; 0: not read yet
    bool m_stopping;
    nScriptMemory m_memory;  // its budget is the limits'
    char m_reason[1024];
};

// Every line, call and return of every script: the common events cost a few comparisons here.
inline const char* nScriptBounds::OnScriptEvent(long long type, const char* source, long long line, const char* function, bool labels)
{
    if (type == 'r') {
        --m_callDepth;
        return 0;
    }
    if (type == 'c') {
        // The outermost script function names the call, for the lines that may end it.
        if (m_callDepth == 0 && labels)
            m_watchdog.SetLabel(source, function, (int32_t)line);
        if (++m_callDepth > m_limits.callDepth)
            return DepthReason();
    }
    // The clock is read every 256 events, a few microseconds of script: a short call never
    // reads it, and a long one is timed from its first reading.
    if ((++m_ticks & 255) == 0)
        return CheckTime();
    return 0;
}

#endif
