#ifndef N_PICTUREBYTES_H
#define N_PICTUREBYTES_H

#include <cstdint>

// Whole numbers as picture files store them, read from their bytes: little-endian (BMP, TGA)
// and big-endian (PNG).
inline uint32_t U16LE(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t U32LE(const uint8_t* p) { return U16LE(p) | U16LE(p + 2) << 16; }
inline uint32_t U16BE(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }
inline uint32_t U32BE(const uint8_t* p) { return U16BE(p) << 16 | U16BE(p + 2); }

#endif
