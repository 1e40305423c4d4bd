#include "core/nProcFile.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// The file's text from its start, ended; false when nothing could be read.
bool ReadText(int file, char* text, size_t size)
{
    const ssize_t got = file >= 0 ? pread(file, text, size - 1, 0) : -1;
    if (got <= 0) return false;
    text[got] = '\0';
    return true;
}

}  // namespace

bool nReadNumbers(int file, long long* out, int count)
{
    char text[128];
    if (!ReadText(file, text, sizeof(text))) return false;
    const char* at = text;
    for (int i = 0; i < count; ++i) {
        char* end = 0;
        const long long number = std::strtoll(at, &end, 10);
        if (end == at) return false;
        out[i] = number;
        at = end;
    }
    return true;
}

bool nReadSecondNumber(int file, long long* out)
{
    long long numbers[2];
    if (!nReadNumbers(file, numbers, 2)) return false;
    *out = numbers[1];
    return true;
}

char nReadTaskState(int file)
{
    // The name may hold spaces and parentheses: the state follows the last ") ".
    char text[512];
    if (!ReadText(file, text, sizeof(text))) return '\0';
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ' || !close[2]) return '\0';
    return close[2];
}
