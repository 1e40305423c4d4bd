#ifndef N_BENCHSTBJPEG_H
#define N_BENCHSTBJPEG_H

#include <cstddef>
#include <cstdint>

// stb_image's own JPEG decoder, compiled here for the benchmark alone (the engine's copy of the
// library reads no JPEG): four channels, freed with BenchStbFree. NULL when it cannot decode.
uint8_t* BenchStbDecodeJpeg(const uint8_t* bytes, size_t size, int* width, int* height);
void BenchStbFree(uint8_t* pixels);

#endif
