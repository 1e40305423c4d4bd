#pragma once
// How far the process's resident memory rose while a piece of code ran: the kernel's peak
// (VmHWM) is brought down to the present use first. Linux only; -1 where /proc does not allow it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

inline int64_t nStatusKilobytes(const char* key)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    int64_t value = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') value = std::strtoll(line + length + 1, nullptr, 10);
    std::fclose(status);
    return value;
}

inline int64_t nPeakMemoryGrowth(const std::function<void()>& run)
{
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (!clear) return -1;
    const bool reset = std::fputs("5", clear) >= 0;
    std::fclose(clear);
    const int64_t before = nStatusKilobytes("VmRSS");
    if (!reset || before < 0) return -1;
    run();
    const int64_t peak = nStatusKilobytes("VmHWM");
    return peak < 0 ? -1 : (peak - before) * 1024;
}
