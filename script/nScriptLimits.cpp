/*
 * Resolves the call time bounds into the bounds in force and lists the engine.cfg settings as
 * rows. A zero in callWorkMilliseconds or callTotalMilliseconds means "use the default", so
 * readers go through the two getters rather than the raw fields. The work bound follows the script
 * bound, and the whole bound follows the work bound. Each row's Get and Set convert between the
 * limits' units (milliseconds, bytes) and the key's units (seconds, whole megabytes).
 */
#include "script/nScriptLimits.h"

#include <climits>
#include <cmath>

int32_t nScriptLimits::GetWorkMilliseconds() const
{
    if (callMilliseconds <= 0)
        return 0;
    if (callWorkMilliseconds > 0)
        return callWorkMilliseconds;
    // The default is four times the script bound, held at INT32_MAX once the product would
    // overflow: 5000 ms gives 20000 ms.
    return callMilliseconds > INT32_MAX / 4 ? INT32_MAX : callMilliseconds * 4;
}

int32_t nScriptLimits::GetTotalMilliseconds() const
{
    if (callMilliseconds <= 0)
        return 0;
    if (callTotalMilliseconds > 0)
        return callTotalMilliseconds;
    const int32_t work = GetWorkMilliseconds();
    // The whole bound is never below the work bound: with 5000 ms of script time this is
    // max(20000, 300000), so 300000 ms.
    return work > kDefaultTotalMilliseconds ? work : kDefaultTotalMilliseconds;
}

namespace {

int32_t Milliseconds(double seconds) { return (int32_t)std::lround(seconds * 1000.0); }
// Megabytes round to a whole number before the shift, so 16.4 MB becomes 16 << 20 bytes; Megabytes
// drops any part below one MB when reading back.
uint64_t Bytes(double megabytes) { return (uint64_t)std::llround(megabytes) << 20; }
double Megabytes(uint64_t bytes) { return (double)(bytes >> 20); }

}  // namespace

const nScriptLimitSetting kScriptLimitSettings[] = {
    {"ScriptCallSeconds", 0.1, 86400.0, "seconds a call",
     [](const nScriptLimits& l) { return l.callMilliseconds / 1000.0; },
     [](nScriptLimits& l, double v) { l.callMilliseconds = Milliseconds(v); }},
    {"ScriptMemoryMB", 16.0, 1048576.0, "MB of memory",
     [](const nScriptLimits& l) { return Megabytes(l.heapBytes); },
     [](nScriptLimits& l, double v) { l.heapBytes = Bytes(v); }},
    // The work bound's older name, read first: the newer one overrides it.
    {"ScriptCallWallSeconds", 0.1, 4 * 86400.0, "seconds of work a call",
     [](const nScriptLimits& l) { return l.GetWorkMilliseconds() / 1000.0; },
     [](nScriptLimits& l, double v) { l.callWorkMilliseconds = Milliseconds(v); }},
    {"ScriptCallWorkSeconds", 0.1, 4 * 86400.0, "seconds of work a call",
     [](const nScriptLimits& l) { return l.GetWorkMilliseconds() / 1000.0; },
     [](nScriptLimits& l, double v) { l.callWorkMilliseconds = Milliseconds(v); }},
    {"ScriptCallTotalSeconds", 0.1, 4 * 86400.0, "seconds a call in all",
     [](const nScriptLimits& l) { return l.GetTotalMilliseconds() / 1000.0; },
     [](nScriptLimits& l, double v) { l.callTotalMilliseconds = Milliseconds(v); }},
    {"ScriptCallGrowthMB", 16.0, 1048576.0, "MB of growth a call",
     [](const nScriptLimits& l) { return Megabytes(l.callGrowthBytes); },
     [](nScriptLimits& l, double v) { l.callGrowthBytes = Bytes(v); }},
};
const size_t kScriptLimitSettingCount = sizeof(kScriptLimitSettings) / sizeof(kScriptLimitSettings[0]);
