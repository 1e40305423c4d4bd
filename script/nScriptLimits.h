#ifndef N_SCRIPTLIMITS_H
#define N_SCRIPTLIMITS_H

#include <cstddef>
#include <cstdint>

// Bounds on what scripts may do, with their defaults: the one place that says them, for the
// script machine (nScriptBounds) and for the player's engine.cfg (kScriptLimitSettings). A
// script that passes one is stopped where it stands: a script error with its own reason (a
// "[|] Exception: " line, the call stack, and the machine killed with that reason), and every
// script call of the machine still running ends as well.
struct nScriptLimits
{
    int32_t callDepth = 2000;  // script functions called inside one another
    int32_t nestedCalls = 48;  // calls from the engine inside a script call (events a script's call raises)
    // The time of one call from the engine, with everything it runs (nScriptWatchdog counts it:
    // the time of the thread that runs the scripts, never its wait for a processor). Its script
    // time, the engine's work left out (0: no time bound at all):
    int32_t callMilliseconds = 5000;
    // Its work, the scripts' and the engine's, loading resources left out; 0: four times
    // callMilliseconds (the default).
    int32_t callWorkMilliseconds = 0;
    // Its whole time, loading included; 0: the default, 300 seconds, or the work bound when
    // that is longer.
    int32_t callTotalMilliseconds = 0;
    // The script library's memory, all scripts together, and what the native objects they
    // keep hold (nScriptMemory).
    uint64_t heapBytes = uint64_t(1024) << 20;
    // What the process may grow by in the engine's work for one call, loading resources
    // included (the growth of its resident memory while the engine works for the call, summed
    // over it; the scripts' own memory is heapBytes'): a call that loads over and over is ended
    // while the machine still has memory. 0: no such bound.
    uint64_t callGrowthBytes = uint64_t(2048) << 20;

    static const int32_t kDefaultTotalMilliseconds = 300000;
    int32_t GetWorkMilliseconds() const;   // the work bound in force (0 without a time bound)
    int32_t GetTotalMilliseconds() const;  // the whole bound in force (0 without a time bound)
};

// A bound that engine.cfg may set: its key, the range a value must lie in, the words that name
// its unit in the line refusing a value outside it ("... : scripts keep 5 seconds a call."), and
// how the value reads from and writes to the limits, in the key's unit. A row's default is what
// Get gives on limits that the rows before it have set (the work bound follows the script bound).
struct nScriptLimitSetting
{
    const char* key;
    double least;
    double most;
    const char* unit;
    double (*Get)(const nScriptLimits& limits);
    void (*Set)(nScriptLimits& limits, double value);
};
extern const nScriptLimitSetting kScriptLimitSettings[];  // in the order they are read
extern const size_t kScriptLimitSettingCount;

#endif
