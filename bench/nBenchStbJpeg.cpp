#include "bench/nBenchStbJpeg.h"

// Every function of this copy is static to this file: it never meets the engine's copy.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

uint8_t* BenchStbDecodeJpeg(const uint8_t* bytes, size_t size, int* width, int* height)
{
    int channels = 0;
    return stbi_load_from_memory(bytes, int(size), width, height, &channels, 4);
}

void BenchStbFree(uint8_t* pixels)
{
    stbi_image_free(pixels);
}
