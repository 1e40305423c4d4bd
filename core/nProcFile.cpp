#include "core/nProcFile.h"

#include <cstdlib>

#include <unistd.h>

bool nReadSecondNumber(int file, long long* out)
{
    char text[128];
    const ssize_t got = file >= 0 ? pread(file, text, sizeof(text) - 1, 0) : -1;
    if (got <= 0) return false;
    text[got] = '\0';
    char* end = 0;
    std::strtoll(text, &end, 10);
    if (!end || end == text) return false;
    char* after = 0;
    const long long second = std::strtoll(end, &after, 10);
    if (after == end) return false;
    *out = second;
    return true;
}
