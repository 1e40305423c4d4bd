/*
 * Judges one script machine against its limits: call time, nesting of calls from the engine,
 * script call depth, the script heap and the engine's loads. Open hooks the bounds into the engine
 * as its load watch and starts the watchdog thread, and Close undoes both. EnterCall saves the
 * engine-work flag, the open loads and the depth into an Outer that LeaveCall restores, so each
 * call from the engine counts its own. Without a watching thread, time is judged by a steady-clock
 * deadline set at the first clock reading. Every reason is written into m_reason, so a returned
 * pointer holds only until the next reason is formatted.
 */
#include "script/nScriptBounds.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "core/nIOReplacingFile.h"
#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "script/nScriptHeap.h"

namespace {

int64_t NowMicroseconds()
{
    // The steady clock is used so that a change of the wall clock cannot move a deadline.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

nScriptBounds::nScriptBounds()
    : m_watchdogAction(EndRunawayProcess), m_watchdogContext(0), m_open(false), m_saidClock(false), m_loadEngine(0), m_loads(0),
      m_callDepth(0), m_ticks(0), m_deadline(0), m_stopping(false)
{
    m_memory.SetBudget(m_limits.heapBytes);
    m_reason[0] = '\0';
}

nScriptBounds::~nScriptBounds()
{
    Close();
}

void nScriptBounds::SetLimits(const nScriptLimits& limits)
{
    // The watchdog restarts only when a bound it was started with changes; a new heap budget alone
    // just re-budgets the memory account.
    const bool restart = limits.callMilliseconds != m_limits.callMilliseconds ||
                         limits.GetWorkMilliseconds() != m_limits.GetWorkMilliseconds() ||
                         limits.GetTotalMilliseconds() != m_limits.GetTotalMilliseconds() ||
                         limits.callGrowthBytes != m_limits.callGrowthBytes;
    m_limits = limits;
    m_memory.SetBudget(limits.heapBytes);
    if (restart) StartWatchdog();
}

void nScriptBounds::SetWatchdogAction(nScriptWatchdog::ExpiryAction action, void* context)
{
    // A null action falls back to the default, so an expiring watchdog always has something to
    // call.
    m_watchdogAction = action ? action : EndRunawayProcess;
    m_watchdogContext = context;
    StartWatchdog();
}

void nScriptBounds::EndRunawayProcess(const char* reason, void* context)
{
    // The main thread is inside the scripts: only the lines, from this thread, and a save it
    // may be writing goes (the file it replaces stays).
    nIOReplacingFile::RemoveUnfinished();
    *g_log << "[|] Exception: " << reason << "\n";
    *g_log << "[!] Killing VM with reason '" << reason << "'.\n";
    // _exit skips stdio flushing, destructors and atexit handlers, so stdout is flushed here by
    // hand.
    std::fflush(stdout);
    _exit(3);
}

void nScriptBounds::Open(nOrvex* engine)
{
    // Closing first means a second Open detaches the previous engine and stops the previous
    // watchdog.
    Close();
    m_open = true;
    ScriptHeapKeepReserve();
    m_loads = 0;
    m_loadEngine = engine;
    if (engine) engine->SetLoadWatch(this);
    StartWatchdog();
}

void nScriptBounds::Close()
{
    m_watchdog.Stop();
    // The engine's load watch is cleared only while it is still this one, so a watch installed
    // since stays in place.
    if (m_loadEngine && m_loadEngine->GetLoadWatch() == this) m_loadEngine->SetLoadWatch(0);
    m_loadEngine = 0;
    m_open = false;
    m_stopping = false;
    m_callDepth = 0;
}

void nScriptBounds::StartWatchdog()
{
    // Stopping first keeps at most one watchdog running; a closed machine gets none.
    m_watchdog.Stop();
    if (!m_open) return;
    if (!m_watchdog.Start(m_limits.callMilliseconds, m_watchdogAction, m_watchdogContext, m_limits.GetWorkMilliseconds(),
                          m_limits.GetTotalMilliseconds(), m_limits.callGrowthBytes)) {
        *g_log << "[*] Script calls are not watched: no thread for the watchdog.\n";
        return;
    }
    if (m_watchdog.IsWatching() && !m_watchdog.CountsWaits() && !m_saidClock) {
        m_saidClock = true;
        *g_log << "[*] Script calls are timed by the clock: the system does not say how long the player waits for a processor "
                  "(no /proc/self/task/<id>/schedstat), so a busy machine's wait counts too.\n";
    }
}

const char* nScriptBounds::CheckNesting(int32_t running)
{
    // With nestedCalls 4, running counts 0 to 3 pass and 4 gives the reason.
    if (running < m_limits.nestedCalls) return 0;
    snprintf(m_reason, sizeof(m_reason), "Script calls nested more than %d deep through the engine.", (int)m_limits.nestedCalls);
    return m_reason;
}

nScriptBounds::Outer nScriptBounds::EnterCall(bool outermost)
{
    // The outer call's state is taken before anything is reset, for LeaveCall to put back.
    const Outer outer = {m_watchdog.GetEngineWork(), m_loads, m_callDepth};
    if (outermost) {
        m_callDepth = 0;
        m_deadline = 0;  // set at the first look at the clock, a few hundred events in
        m_ticks = 0;
        m_watchdog.Enter();
    }
    // Each inner call starts as script time with no loads of its own.
    m_watchdog.SetEngineWork(false);
    m_loads = 0;
    m_watchdog.SetLoading(false);
    return outer;
}

void nScriptBounds::LeaveCall(const Outer& outer, bool outermost)
{
    m_watchdog.SetEngineWork(outer.engineWork);
    m_loads = outer.loads;
    // Loading stays on only if the outer call still had loads open.
    m_watchdog.SetLoading(outer.loads > 0);
    m_callDepth = outer.callDepth;
    if (outermost) m_watchdog.Leave();
}

const char* nScriptBounds::DepthReason()
{
    snprintf(m_reason, sizeof(m_reason), "Call stack overflow: more than %d nested script calls.", (int)m_limits.callDepth);
    return m_reason;
}

const char* nScriptBounds::CheckTime()
{
    if (m_watchdog.IsWatching()) {
        // The call's script time, the engine's work inside it left out.
        if (m_limits.callMilliseconds > 0 && m_watchdog.GetScriptMilliseconds() > m_limits.callMilliseconds) return TimeReason();
        return OnEngineWork();
    }
    // Without a watchdog, a bound of 0 or less means calls are not timed.
    if (m_limits.callMilliseconds <= 0) return 0;
    const int64_t now = NowMicroseconds();
    if (m_deadline == 0) {
        // With callMilliseconds 500 and a first reading at t, the call must end by t + 500000 µs;
        // the events before that first reading are not counted.
        m_deadline = now + int64_t(m_limits.callMilliseconds) * 1000;
        return 0;
    }
    return now > m_deadline ? TimeReason() : 0;
}

const char* nScriptBounds::OnEngineWork()
{
    const nScriptPassedBound passed = m_watchdog.GetPassedBound();
    if (passed == ScriptPassedNone) return 0;
    m_watchdog.FormatReason(passed, m_reason, sizeof(m_reason));
    return m_reason;
}

bool nScriptBounds::IsPastCallTime() const
{
    if (m_limits.callMilliseconds <= 0) return false;
    // The watchdog's work time counts both the scripts and the engine, with loading left out.
    if (m_watchdog.IsWatching()) return m_watchdog.GetWorkMilliseconds() > m_limits.callMilliseconds;
    return m_deadline != 0 && NowMicroseconds() > m_deadline;  // set by the hook's first look at the clock
}

const char* nScriptBounds::TimeReason()
{
    ScriptFormatTimeReason(m_reason, sizeof(m_reason), m_limits.callMilliseconds, m_watchdog.GetLabel());
    return m_reason;
}

const char* nScriptBounds::MemoryReason()
{
    ScriptFormatMemoryReason(m_reason, sizeof(m_reason), m_limits.heapBytes, m_watchdog.GetLabel());
    return m_reason;
}

const char* nScriptBounds::WorkReason()
{
    const nScriptPassedBound passed = m_watchdog.GetWorkPassedBound();
    if (passed == ScriptPassedNone) return 0;
    m_watchdog.FormatWorkReason(passed, m_reason, sizeof(m_reason));
    return m_reason;
}

const char* nScriptBounds::EndWork()
{
    const char* reason = WorkReason();
    // The reason is read before LeaveWork so the passed bound is still known.
    m_watchdog.LeaveWork();
    return reason;
}

uint64_t nScriptBounds::GetHeapLimit() const
{
    const uint64_t native = m_memory.GetNativeBytes();
    // With 64 MB allowed and 10 MB native, the library may hold 54 MB; native at or past the
    // budget gives 0 instead of an unsigned wrap.
    return native < m_limits.heapBytes ? m_limits.heapBytes - native : 0;
}

void nScriptBounds::OnLoadBegin()
{
    // The loading flag changes only when the count goes between 0 and 1.
    if (++m_loads == 1) m_watchdog.SetLoading(true);
}

void nScriptBounds::OnLoadEnd()
{
    // An end with no begin open leaves the count at 0.
    if (m_loads > 0 && --m_loads == 0) m_watchdog.SetLoading(false);
}
