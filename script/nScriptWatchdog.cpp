#include "script/nScriptWatchdog.h"

#include <chrono>
#include <cstdio>

namespace {

// "(unit scripts/loop.nut, event OnUpdate)", or for a function without a name
// "(unit scripts/menu.nut, event function of line 12)"; empty when nothing is known.
void FormatLabel(char* out, size_t size, const nScriptCallLabel& label)
{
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
    for (; text && text[i] && i + 1 < size; ++i) room[i] = text[i];
    room[i] = '\0';
}

void CopyText(std::atomic<char>* room, size_t size, const char* text)
{
    size_t i = 0;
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
    const double seconds = milliseconds / 1000.0;
    snprintf(out, size, "Script call ran longer than %g second%s%s.", seconds, seconds == 1.0 ? "" : "s", where);
}

void ScriptFormatMemoryReason(char* out, size_t size, uint64_t budget, const nScriptCallLabel& label)
{
    char where[512];
    FormatLabel(where, sizeof(where), label);
    snprintf(out, size, "Script memory passed its budget of %llu MB%s.", (unsigned long long)(budget >> 20), where);
}

nScriptWatchdog::nScriptWatchdog()
    : m_calls(0), m_generation(0), m_engineWork(false), m_timedGeneration(0), m_scriptMicroseconds(0), m_lateGeneration(0), m_lastSource(0), m_lastFunction(0), m_lastLine(0), m_line(0), m_labelled(0),
      m_milliseconds(0), m_wallMilliseconds(0), m_action(0), m_context(0), m_stop(false)
{
    m_source[0] = '\0';
    m_function[0] = '\0';
    m_source[sizeof(m_source) - 1] = '\0';
    m_function[sizeof(m_function) - 1] = '\0';
}

nScriptWatchdog::~nScriptWatchdog()
{
    Stop();
}

bool nScriptWatchdog::Start(int32_t milliseconds, ExpiryAction action, void* context, int32_t wallMilliseconds)
{
    Stop();
    if (milliseconds <= 0 || !action) return true;
    m_milliseconds = milliseconds;
    m_wallMilliseconds = wallMilliseconds > 0 ? wallMilliseconds : 0;
    m_lateGeneration.store(0, std::memory_order_relaxed);
    m_action = action;
    m_context = context;
    m_stop = false;
    if (!nThread::Start()) return false;
    Resume();
    return true;
}

void nScriptWatchdog::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    Wait();
}

void nScriptWatchdog::Copy(const char* source, const char* function, int32_t line)
{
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
    if ((generation & 1) == 0 || m_labelled.load(std::memory_order_relaxed) != (generation + 1) / 2) return label;
    // The last character of each room is never written: a copy read while it changes still ends.
    for (size_t i = 0; i < sizeof(label.source); ++i) label.source[i] = m_source[i].load(std::memory_order_relaxed);
    for (size_t i = 0; i < sizeof(label.function); ++i) label.function[i] = m_function[i].load(std::memory_order_relaxed);
    label.line = m_line.load(std::memory_order_relaxed);
    return label;
}

int64_t nScriptWatchdog::GetScriptMilliseconds() const
{
    const uint64_t generation = m_generation.load(std::memory_order_relaxed);
    if ((generation & 1) == 0 || m_timedGeneration.load(std::memory_order_acquire) != generation) return 0;
    return m_scriptMicroseconds.load(std::memory_order_relaxed) / 1000;
}

bool nScriptWatchdog::Run()
{
    typedef std::chrono::steady_clock Clock;
    const int64_t limit = int64_t(m_milliseconds + kGraceMilliseconds) * 1000;
    const int64_t wallBound = int64_t(m_wallMilliseconds) * 1000;
    const int64_t wallLimit = int64_t(m_wallMilliseconds + kGraceMilliseconds) * 1000;
    uint64_t seen = 0;  // the generation of the call seen running, 0: none
    bool expired = false;
    int64_t scriptTime = 0;  // microseconds of the call seen running
    int64_t wallTime = 0;    // the same, the engine's work included
    Clock::time_point last;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
        if (m_stop) break;
        const uint64_t generation = m_generation.load(std::memory_order_relaxed);
        if ((generation & 1) == 0) {
            seen = 0;
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (generation != seen) {
            seen = generation;
            scriptTime = 0;
            wallTime = 0;
            expired = false;
        } else {
            const int64_t step = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
            wallTime += step;
            if (!m_engineWork.load(std::memory_order_relaxed)) scriptTime += step;
        }
        last = now;
        m_scriptMicroseconds.store(scriptTime, std::memory_order_relaxed);
        m_timedGeneration.store(generation, std::memory_order_release);
        if (wallBound > 0 && wallTime > wallBound) m_lateGeneration.store(generation, std::memory_order_relaxed);
        if (expired) continue;  // once a call
        if (scriptTime > limit) {
            Expire(generation, m_milliseconds);
            expired = true;
        } else if (wallBound > 0 && wallTime > wallLimit) {
            Expire(generation, m_wallMilliseconds);
            expired = true;
        }
    }
    return false;
}

void nScriptWatchdog::Expire(uint64_t generation, int32_t milliseconds)
{
    if (m_generation.load(std::memory_order_relaxed) != generation) return;  // it has just ended
    char reason[1024];
    ScriptFormatTimeReason(reason, sizeof(reason), milliseconds, GetLabel());
    m_action(reason, m_context);
}
