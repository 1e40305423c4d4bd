#pragma once
// Picture files built in tests, byte by byte: TGA and BMP headers, PNG chunks and whole PNGs
// (deflated with zlib), and JPEG files with their frame's size patched.

#include "tests/support/nMemoryFSTest.h"

#include <zlib.h>

#include <cstdint>

// An 18-byte TGA header without image ID or colour map.
inline Bytes TgaHeader(uint8_t type, uint8_t bits, uint32_t width, uint32_t height, uint8_t descriptor = 0x20)
{
    Bytes b = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU16(b, width);
    PutU16(b, height);
    PutU8(b, bits);
    PutU8(b, descriptor);
    return b;
}

inline void PutU32BE(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

// A PNG chunk: length, type, data and the CRC of type and data.
inline void PutPngChunk(Bytes& png, const char* type, const Bytes& data)
{
    Bytes typed;
    PutText(typed, type);
    PutBytes(typed, data);
    PutU32BE(png, uint32_t(data.size()));
    PutBytes(png, typed);
    PutU32BE(png, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// The signature and IHDR of a width x height PNG of the bit depth and colour type (6: RGBA).
inline Bytes PngHead(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colourType = 6)
{
    Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    PutBytes(ihdr, {depth, colourType, 0, 0, 0});  // deflate, no filter set, no interlace
    PutPngChunk(png, "IHDR", ihdr);
    return png;
}

// A whole PNG whose one IDAT holds the raw rows (each a filter byte and its samples) deflated.
inline Bytes MakePng(uint32_t width, uint32_t height, const Bytes& raw, uint8_t depth = 8, uint8_t colourType = 6)
{
    Bytes png = PngHead(width, height, depth, colourType);
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", {});
    return png;
}

// The 54 header bytes of an uncompressed BMP (BITMAPINFOHEADER); its rows, bottom first and
// padded to 4 bytes, follow.
inline Bytes BmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t rowBytes)
{
    Bytes b;
    PutText(b, "BM");
    PutU32(b, 54 + rowBytes);
    PutU32(b, 0);
    PutU32(b, 54);
    PutU32(b, 40);
    PutU32(b, uint32_t(width));
    PutU32(b, uint32_t(height));
    PutU16(b, 1);
    PutU16(b, bits);
    PutU32(b, 0);  // no compression
    PutU32(b, rowBytes);
    PutU32(b, 2835);
    PutU32(b, 2835);
    PutU32(b, 0);
    PutU32(b, 0);
    return b;
}

// The offset of the first marker FF <code> of a JPEG, or its size.
inline size_t FindJpegMarker(const Bytes& file, uint8_t code)
{
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    return file.size();
}

// A JPEG whose frame header (SOF0 or SOF2) declares width x height instead of its own size.
inline Bytes WithJpegSize(Bytes jpeg, uint32_t width, uint32_t height)
{
    size_t sof = FindJpegMarker(jpeg, 0xC0);
    if (sof == jpeg.size()) sof = FindJpegMarker(jpeg, 0xC2);
    if (sof + 9 > jpeg.size()) return jpeg;
    jpeg[sof + 5] = uint8_t(height >> 8);
    jpeg[sof + 6] = uint8_t(height);
    jpeg[sof + 7] = uint8_t(width >> 8);
    jpeg[sof + 8] = uint8_t(width);
    return jpeg;
}
