#ifndef N_MLYDECODEBLOCKS_H
#define N_MLYDECODEBLOCKS_H

#include <cstdint>

// Decodes the yEnc text at p sixteen characters at a time, escapes and line feeds included, where
// they stand apart from each other: a writer's text mostly has them apart (a line feed every 64
// characters, an escape every 64 bytes of random data). It stops before two together, and where
// fewer than seventeen characters or sixteen bytes of room are left, and leaves an escape or a
// line feed it ends on to the plain decoding, which goes on from there. Returns the characters it
// read; *written is the bytes it wrote, *feeds the line feeds it read. Without SSE2 it reads
// nothing.
int32_t nMLYDecodeBlocks(const uint8_t* p, const uint8_t* end, uint8_t* out, int32_t room, int32_t* written,
                         int32_t* feeds);

#endif
