#ifndef N_MLYDECODEBLOCKS_H
#define N_MLYDECODEBLOCKS_H

#include <cstdint>

// Decodes the yEnc text at p sixteen characters at a time, escapes and line feeds included, where
// a block of sixteen holds them apart from each other (one as its last character ends the block
// before it): a block of a writer's text mostly does (a line feed every 64 characters, an escape
// every 64 bytes of random data). It stops before a block it cannot decode that way, and where
// fewer than seventeen characters or 32 bytes of room are left, for the plain decoding to go on
// from there. Returns the characters it read; *written is the bytes it wrote, *feeds the line
// feeds it read. Without SSE2 it reads nothing.
int32_t nMLYDecodeBlocks(const uint8_t* p, const uint8_t* end, uint8_t* out, int32_t room, int32_t* written,
                         int32_t* feeds);

#endif
