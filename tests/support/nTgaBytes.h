#pragma once
// The 18-byte header of a 32-bit TGA that tests write by hand: image type 2 (uncompressed) or 10
// (run-length), width x height, first row at the top, 8 alpha bits. The pixels follow it.

#include <cstdint>
#include <string>

inline std::string nTgaHeader32(uint8_t imageType, uint16_t width, uint16_t height)
{
    std::string header(18, '\0');
    header[2] = char(imageType);
    header[12] = char(width & 0xff);
    header[13] = char(width >> 8);
    header[14] = char(height & 0xff);
    header[15] = char(height >> 8);
    header[16] = 32;
    header[17] = 0x28;
    return header;
}
