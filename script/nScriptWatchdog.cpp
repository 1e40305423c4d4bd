#include "script/nScriptWatchdog.h"

#include <chrono>
#include <cstdio>

namespace {

// "(unit scripts/loop.nut, event OnUpdate)", or for a function without a name
// "(unit scripts/menu.nut, event function of line 12)"; empty when nothing is known.
void FormatLabel(char* out, size_t size, const nScriptCallLabel& label)
{
    if (!label.source && !label.function) {
        if (size) out[0] = '\0';
        return;
    }
    const char* source = label.source ? label.source : "?";
    if (label.function)
        snprintf(out, size, " (unit %s, event %s)", source, label.function);
    else
        snprintf(out, size, " (unit %s, event function of line %d)", source, (int)label.line);
}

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
    : m_generation(0), m_firing(false), m_source(0), m_function(0), m_line(0), m_milliseconds(0), m_action(0),
      m_context(0), m_stop(false)
{
}

nScriptWatchdog::~nScriptWatchdog()
{
    Stop();
}

bool nScriptWatchdog::Start(int32_t milliseconds, ExpiryAction action, void* context)
{
    Stop();
    if (milliseconds <= 0 || !action) return true;
    m_milliseconds = milliseconds;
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

nScriptCallLabel nScriptWatchdog::GetLabel() const
{
    nScriptCallLabel label;
    label.source = m_source.load(std::memory_order_relaxed);
    label.function = m_function.load(std::memory_order_relaxed);
    label.line = m_line.load(std::memory_order_relaxed);
    return label;
}

bool nScriptWatchdog::Run()
{
    typedef std::chrono::steady_clock Clock;
    const Clock::duration limit = std::chrono::milliseconds(m_milliseconds + kGraceMilliseconds);
    uint64_t seen = 0;  // the generation of the call seen running, 0: none
    bool expired = false;
    Clock::time_point since;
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
            since = now;
            expired = false;
        } else if (!expired && now - since > limit) {
            Expire(generation);
            expired = true;  // once a call
        }
    }
    return false;
}

void nScriptWatchdog::Expire(uint64_t generation)
{
    // Either the call's Leave sees the flag (and waits) or this sees its generation move on.
    m_firing.store(true, std::memory_order_seq_cst);
    if (m_generation.load(std::memory_order_seq_cst) == generation) {
        char reason[1024];
        ScriptFormatTimeReason(reason, sizeof(reason), m_milliseconds, GetLabel());
        m_action(reason, m_context);
    }
    m_firing.store(false, std::memory_order_seq_cst);
}

void nScriptWatchdog::WaitForTheEnd() const
{
    while (m_firing.load(std::memory_order_seq_cst)) nSleep(1);
}
