#ifndef N_MLLINECOUNT_H
#define N_MLLINECOUNT_H

#include <cstdint>

// The line feeds in [p, end), for the line numbers of a text being parsed: sixteen characters
// at a time, each feed found counted in one step. No population count: the build's processor
// baseline has none in hardware, and the compiler's routine for it cost a call every sixteen
// characters.
int32_t nMLCountLineFeeds(const char* p, const char* end);

// The same, one character at a time: the reference the one above is tested against.
int32_t nMLCountLineFeedsPlain(const char* p, const char* end);

#endif
