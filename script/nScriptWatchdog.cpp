/*
 * Watches script calls and engine work from a thread that polls every kPollMilliseconds, or from a
 * caller that calls Poll by hand. m_generation is odd while a call runs and m_work odd while a
 * work runs. Each poll adds the thread time and resident growth since the last poll to an Account
 * for the call and one for the work. Judge records the first bound passed and publishes it through
 * m_lateGeneration or m_lateWork with release stores. After a further grace period Expire or
 * ExpireWork formats a reason and calls the action once. Labels and work names sit in atomic
 * character rooms so the polling thread can read them.
 */
#include "script/nScriptWatchdog.h"

#include <chrono>
#include <cstdio>

#ifndef QZ_TIME_SCALE
// Counted time is divided by 1000 * QZ_TIME_SCALE, so with a scale of 5 a 1-second bound takes 5
// seconds of thread time.
#define QZ_TIME_SCALE 1  // a sanitized build counts its time at 1 / QZ_TIME_SCALE (CMakeLists.txt)
#endif

namespace {

// "(unit scripts/loop.nut, event OnUpdate)", or for a function without a name
// "(unit scripts/menu.nut, event function of line 12)"; empty when nothing is known.
void FormatLabel(char* out, size_t size, const nScriptCallLabel& label)
{
    // With no source, out becomes an empty string when size allows, so callers can append it
    // whatever the case; the non-empty forms start with a space to follow a sentence.
    if (!label.source[0]) {
        if (size) out[0] = '\0';
        return;
    }
    if (label.function[0])
        snprintf(out, size, " (unit %s, event %s)", label.source, label.function);
    else
        snprintf(out, size, " (unit %s, event function of line %d)", label.source, (int)label.line);
}

// Copies text into room of size characters, cut and always ended.
void CopyText(char* room, size_t size, const char* text)
{
    size_t i = 0;
    // At most size - 1 characters are copied: "abcdef" into 4 gives "abc". A null text gives an
    // empty string.
    for (; text && text[i] && i + 1 < size; ++i) room[i] = text[i];
    room[i] = '\0';
}

void CopyText(std::atomic<char>* room, size_t size, const char* text)
{
    size_t i = 0;
    // Relaxed stores, one character at a time: a reader on another thread may see old and new text
    // mixed.
    for (; text && text[i] && i + 1 < size; ++i) room[i].store(text[i], std::memory_order_relaxed);
    room[i].store('\0', std::memory_order_relaxed);
}

}

nScriptCallLabel::nScriptCallLabel(const char* source, const char* function, int32_t line) : line(line)
{
    CopyText(this->source, sizeof(this->source), source);
    CopyText(this->function, sizeof(this->function), function);
}

void ScriptFormatTimeReason(char* out, size_t size, int32_t milliseconds, const nScriptCallLabel& label)
{
    char where[512];
    FormatLabel(where, sizeof(where), label);
    // %g drops trailing zeros, and only exactly one second stays singular: 1000 ms gives "1
    // second", 1500 ms gives "1.5 seconds".
    const double seconds = milliseconds / 1000.0;
    snprintf(out, size, "Script call ran longer than %g second%s%s.", seconds, seconds == 1.0 ? "" : "s", where);
}

void ScriptFormatMemoryReason(char* out, size_t size, uint64_t budget, const nScriptCallLabel& label)
{
    char where[512];
    FormatLabel(where, sizeof(where), label);
    // The shift rounds down to whole MB, so a budget of 1.5 MB reads as 1 MB.
    snprintf(out, size, "Script memory passed its budget of %llu MB%s.", (unsigned long long)(budget >> 20), where);
}

void ScriptFormatGrowthReason(char* out, size_t size, uint64_t bytes, const nScriptCallLabel& label)
{
    char where[512];
    FormatLabel(where, sizeof(where), label);
    snprintf(out, size, "Script call grew the player by more than %llu MB%s.", (unsigned long long)(bytes >> 20), where);
}

void ScriptFormatWorkReason(char* out, size_t size, const char* what, nScriptPassedBound bound, int64_t amount)
{
    switch (bound) {
        case ScriptPassedGrowth:
            // amount is bytes for growth and milliseconds for the other bounds.
            snprintf(out, size, "%s grew the player by more than %lld MB.", what, (long long)(amount >> 20));
            return;
        case ScriptPassedRun:
            snprintf(out, size, "%s ran longer than the run's time of %g seconds.", what, amount / 1000.0);
            return;
        default: snprintf(out, size, "%s ran longer than %g seconds.", what, amount / 1000.0); return;
    }
}

// The atomic rooms start empty, and their last character is set to end them.
nScriptWatchdog::nScriptWatchdog()
    : m_calls(0), m_generation(0), m_engineWork(false), m_loading(false), m_timedGeneration(0), m_scriptMicroseconds(0),
      m_workMicroseconds(0), m_lateGeneration(0), m_passedBound(0), m_lastSource(0), m_lastFunction(0), m_lastLine(0), m_line(0),
      m_labelled(0), m_works(0), m_work(0), m_workRunMilliseconds(0), m_lateWork(0), m_workPassed(0), m_lastResident(0), m_milliseconds(0),
      m_workMilliseconds(0), m_totalMilliseconds(0), m_growthBytes(0), m_action(0), m_context(0), m_stop(false)
{
    m_source[0] = '\0';
    m_function[0] = '\0';
    m_source[sizeof(m_source) - 1] = '\0';
    m_function[sizeof(m_function) - 1] = '\0';
    m_workWhat[0] = '\0';
    m_workWhat[sizeof(m_workWhat) - 1] = '\0';
}

nScriptWatchdog::~nScriptWatchdog()
{
    // Stop also joins the polling thread, so none outlives the object.
    Stop();
}

int32_t nScriptWatchdog::GetTimeScale()
{
    return QZ_TIME_SCALE;
}

bool nScriptWatchdog::Watch(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds, int32_t totalMilliseconds,
                            uint64_t growthBytes)
{
    Stop();
    // Negative bounds become 0, which means that bound is not watched.
    m_milliseconds = milliseconds > 0 ? milliseconds : 0;
    m_workMilliseconds = workMilliseconds > 0 ? workMilliseconds : 0;
    m_totalMilliseconds = totalMilliseconds > 0 ? totalMilliseconds : 0;
    m_growthBytes = growthBytes;
    // With no bound or no action there is nothing to watch; Start then reports success without a
    // thread.
    if (!(m_milliseconds || m_workMilliseconds || m_totalMilliseconds || m_growthBytes) || !action) return false;
    // Late markers and both accounts start fresh, so a bound passed under an earlier watch is not
    // reported again.
    m_lateGeneration.store(0, std::memory_order_relaxed);
    m_lateWork.store(0, std::memory_order_relaxed);
    m_callAccount = Account();
    m_workAccount = Account();
    m_lastResident = 0;
    m_action = action;
    m_context = context;
    m_stop = false;
    return true;
}

bool nScriptWatchdog::Start(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds, int32_t totalMilliseconds,
                            uint64_t growthBytes)
{
    if (!Watch(milliseconds, action, context, workMilliseconds, totalMilliseconds, growthBytes)) return true;
    // Taken on the thread that calls Start, before the polling thread exists.
    m_time.OfCallingThread();
    if (!nThread::Start()) return false;
    Resume();
    return true;
}

void nScriptWatchdog::StartPolledByHand(int32_t milliseconds, ExpiryAction action, void* context, int32_t workMilliseconds,
                                        int32_t totalMilliseconds, uint64_t growthBytes)
{
    // No thread is started: the owner must call Poll itself with its own readings.
    Watch(milliseconds, action, context, workMilliseconds, totalMilliseconds, growthBytes);
}

void nScriptWatchdog::Stop()
{
    {
        // m_stop is set under the mutex Run waits on, so its check after waking cannot miss it;
        // notify_all cuts the wait short and Wait joins the thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    Wait();
}

void nScriptWatchdog::Copy(const char* source, const char* function, int32_t line)
{
    // The raw pointers are kept as they are, while copies go into the atomic rooms the polling
    // thread reads.
    m_lastSource = source;
    m_lastFunction = function;
    m_lastLine = line;
    CopyText(m_source, sizeof(m_source), source);
    CopyText(m_function, sizeof(m_function), function);
    m_line.store(line, std::memory_order_relaxed);
}

nScriptCallLabel nScriptWatchdog::GetLabel() const
{
    nScriptCallLabel label;
    const uint64_t generation = m_generation.load(std::memory_order_relaxed);
    // Empty unless a call runs and m_labelled matches that call's number (generation + 1) / 2:
    // generation 5 is the third call and needs m_labelled == 3.
    if ((generation & 1) == 0 || m_labelled.load(std::memory_order_relaxed) != (generation + 1) / 2) return label;
    // The last character of each room is never written: a copy read while it changes still ends.
    for (size_t i = 0; i < sizeof(label.source); ++i) label.source[i] = m_source[i].load(std::memory_order_relaxed);
    for (size_t i = 0; i < sizeof(label.function); ++i) label.function[i] = m_function[i].load(std::memory_order_relaxed);
    label.line = m_line.load(std::memory_order_relaxed);
    return label;
}

int64_t nScriptWatchdog::Counted(const std::atomic<int64_t>& microseconds) const
{
    const uint64_t generation = m_generation.load(std::memory_order_relaxed);
    // 0 unless the poller has already timed this very call; the acquire pairs with Poll's release
    // store of m_timedGeneration, so the times stored before it are seen. Microseconds become
    // milliseconds.
    if ((generation & 1) == 0 || m_timedGeneration.load(std::memory_order_acquire) != generation) return 0;
    return microseconds.load(std::memory_order_relaxed) / 1000;
}

void nScriptWatchdog::EnterWork(const char* what, int64_t runMilliseconds)
{
    CopyText(m_workWhat, sizeof(m_workWhat), what);
    m_workRunMilliseconds.store(runMilliseconds > 0 ? runMilliseconds : 0, std::memory_order_relaxed);
    // The nth work is numbered 2n - 1 (1, 3, 5…), odd while it runs; the release store publishes
    // the name and run bound written above.
    m_work.store(++m_works * 2 - 1, std::memory_order_release);
}

nScriptPassedBound nScriptWatchdog::GetWorkPassedBound() const
{
    const uint64_t work = m_work.load(std::memory_order_relaxed);
    // A passed bound counts only when the late marker names this same work, so one from an earlier
    // work is never reported.
    if ((work & 1) == 0 || m_lateWork.load(std::memory_order_acquire) != work) return ScriptPassedNone;
    return (nScriptPassedBound)m_workPassed.load(std::memory_order_relaxed);
}

void nScriptWatchdog::FormatWorkReason(nScriptPassedBound bound, char* out, size_t size) const
{
    char what[sizeof(nScriptCallLabel::source)];
    // The last character of the room is never written: a copy read while it changes still ends.
    for (size_t i = 0; i < sizeof(what); ++i) what[i] = m_workWhat[i].load(std::memory_order_relaxed);
    // The amount shown follows the bound: the total time, the growth in bytes, the run's own time,
    // or by default the work bound.
    int64_t amount = m_workMilliseconds;
    if (bound == ScriptPassedTotal) amount = m_totalMilliseconds;
    else if (bound == ScriptPassedGrowth) amount = (int64_t)m_growthBytes;
    else if (bound == ScriptPassedRun) amount = m_workRunMilliseconds.load(std::memory_order_relaxed);
    ScriptFormatWorkReason(out, size, what, bound, amount);
}

void nScriptWatchdog::Account::Count(uint64_t generation, const nThreadTime::Reading& now, int64_t growth, bool loading,
                                     bool engineWorking)
{
    // A new generation only takes a baseline: the first poll of a call or work counts no time and
    // no growth.
    if (generation != seen) {
        *this = Account();
        seen = generation;
        start = settled = now;
        engineWork = engineWorking;
        return;
    }
    // A reading taken while the thread waits for a processor adds no more than its processor
    // time: the wait comes off with the next settled one.
    if (now.settled) settled = now;
    // SettledHad gives the time since start, and step is its increase since the last poll. All of
    // it goes to total, to work unless loading, and to script unless the engine works.
    const int64_t step = nThreadTime::SettledHad(start, settled, now) - had;
    had += step;
    total += step;
    if (!loading) work += step;
    if (!engineWorking) script += step;
    // Only between two polls that find the engine working: memory the scripts gave back
    // meanwhile would otherwise count again when the engine's work takes it.
    if (engineWorking && engineWork) grown += growth;
    engineWork = engineWorking;
}

bool nScriptWatchdog::Account::Judge(int64_t workBound, int64_t totalBound, int64_t growthBound, int64_t runBound)
{
    // Once a bound is passed the account is settled: later polls return false, so the late marker
    // is stored once per call or work.
    if (passed) return false;
    const int64_t workTime = work / (1000 * QZ_TIME_SCALE);  // microseconds, as counted
    const int64_t totalTime = total / (1000 * QZ_TIME_SCALE);
    // Bounds are checked in this order, and the first passed wins. passedAt records the total time
    // then, for measuring the grace period.
    if (workBound > 0 && workTime > workBound) passed = ScriptPassedWork;
    else if (totalBound > 0 && totalTime > totalBound) passed = ScriptPassedTotal;
    else if (growthBound > 0 && grown > growthBound) passed = ScriptPassedGrowth;
    else if (runBound > 0 && workTime > runBound) passed = ScriptPassedRun;
    if (passed) passedAt = totalTime;
    return passed != ScriptPassedNone;
}

bool nScriptWatchdog::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
        if (m_stop) break;
        // Resident memory is read only when a growth bound is set; otherwise growth is always 0.
        Poll(m_time.Read(), m_growthBytes ? m_resident.Read() : 0);
    }
    return false;
}

void nScriptWatchdog::Poll(const nThreadTime::Reading& now, int64_t residentBytes)
{
    // Microseconds of the bounds, and of the time counted against them; 0: no such bound.
    const int64_t grace = int64_t(kGraceMilliseconds) * 1000;
    const int64_t scriptBound = int64_t(m_milliseconds) * 1000;
    const int64_t workBound = int64_t(m_workMilliseconds) * 1000;
    const int64_t totalBound = int64_t(m_totalMilliseconds) * 1000;
    const int64_t growthBound = (int64_t)m_growthBytes;
    Account& call = m_callAccount;  // the call from the engine running
    Account& work = m_workAccount;  // the engine work running
    const uint64_t generation = m_generation.load(std::memory_order_relaxed);
    const uint64_t working = m_work.load(std::memory_order_acquire);
    const bool calling = (generation & 1) != 0, inWork = (working & 1) != 0;
    // Zeroing seen when nothing runs makes the next odd number start a fresh account.
    if (!calling) call.seen = 0;
    if (!inWork) work.seen = 0;
    // m_lastResident follows the process even while nothing runs, so growth covers only the time
    // since the last poll.
    const int64_t growth = residentBytes - m_lastResident;
    m_lastResident = residentBytes;
    if (!calling && !inWork) return;
    // The time since the last poll, and what the process grew by, go to what the thread does
    // now: a call's scripts, or the engine's work (inside a call or outside any).
    const bool loading = m_loading.load(std::memory_order_relaxed);
    const bool engineWork = loading || m_engineWork.load(std::memory_order_relaxed);
    if (inWork) {
        // Work outside any call counts as engine work, so its time goes to work and not to script,
        // and its growth counts.
        work.Count(working, now, growth, loading, engineWork || !calling);
        const int64_t runBound = m_workRunMilliseconds.load(std::memory_order_relaxed) * 1000;
        if (work.Judge(workBound, totalBound, growthBound, runBound)) {
            m_workPassed.store(work.passed, std::memory_order_relaxed);
            m_lateWork.store(working, std::memory_order_release);
        }
        // Expiry waits until total time has gone past the moment of passing by more than the
        // grace; expired keeps it to once per work.
        if (work.passed && !work.expired && work.total / (1000 * QZ_TIME_SCALE) - work.passedAt > grace) {
            work.expired = true;
            ExpireWork(working, work.passed);
        }
    }
    if (!calling) return;
    call.Count(generation, now, growth, loading, engineWork);
    const int64_t scriptTime = call.script / (1000 * QZ_TIME_SCALE);  // microseconds, as counted
    m_scriptMicroseconds.store(scriptTime, std::memory_order_relaxed);
    m_workMicroseconds.store(call.work / (1000 * QZ_TIME_SCALE), std::memory_order_relaxed);
    // Stored after the times, with release, so Counted reads times that belong to this generation.
    m_timedGeneration.store(generation, std::memory_order_release);
    // A call is judged without a run bound; that bound applies to work only.
    if (call.Judge(workBound, totalBound, growthBound, 0)) {
        m_passedBound.store(call.passed, std::memory_order_relaxed);
        m_lateGeneration.store(generation, std::memory_order_release);
    }
    if (call.expired) return;  // once a call
    // The script bound is not handled by Judge: 2000 ms becomes 2,000,000 µs, and expiry needs the
    // script time to pass that plus the grace.
    if (scriptBound > 0 && scriptTime > scriptBound + grace) {
        Expire(generation, ScriptPassedNone);
        call.expired = true;
    } else if (call.passed && call.total / (1000 * QZ_TIME_SCALE) - call.passedAt > grace) {
        Expire(generation, call.passed);
        call.expired = true;
    }
}

void nScriptWatchdog::FormatReason(nScriptPassedBound bound, char* out, size_t size) const
{
    switch (bound) {
        // The reason quotes the bound that was passed, with the label of the call that runs.
        case ScriptPassedWork: return ScriptFormatTimeReason(out, size, m_workMilliseconds, GetLabel());
        case ScriptPassedTotal: return ScriptFormatTimeReason(out, size, m_totalMilliseconds, GetLabel());
        case ScriptPassedGrowth: return ScriptFormatGrowthReason(out, size, m_growthBytes, GetLabel());
        default: return ScriptFormatTimeReason(out, size, m_milliseconds, GetLabel());
    }
}

void nScriptWatchdog::Expire(uint64_t generation, nScriptPassedBound bound)
{
    // The action is called on the polling thread, and the reason lives on its stack only for the
    // duration of the call.
    if (m_generation.load(std::memory_order_relaxed) != generation) return;  // it has just ended
    char reason[1024];
    FormatReason(bound, reason, sizeof(reason));
    m_action(reason, m_context);
}

void nScriptWatchdog::ExpireWork(uint64_t generation, nScriptPassedBound bound)
{
    if (m_work.load(std::memory_order_relaxed) != generation) return;  // it has just ended
    char reason[1024];
    FormatWorkReason(bound, reason, sizeof(reason));
    m_action(reason, m_context);
}
