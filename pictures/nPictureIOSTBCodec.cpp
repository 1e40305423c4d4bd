#include "pictures/nPictureIOSTBCodec.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/nIOFile.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureBytes.h"
#include "pictures/nPictureRows.h"

namespace {

// Each block the library asks for is at most the decoded-size limit (and a little more).
const size_t kStbMostBytes = kMaxDecodedPictureBytes + ((size_t)1 << 20);

void* StbAlloc(size_t bytes) { return bytes <= kStbMostBytes ? nPictureAllocPixels(bytes) : 0; }
[[maybe_unused]] void* StbRealloc(void* block, size_t bytes) { return bytes <= kStbMostBytes ? nPictureReallocPixels(block, bytes) : 0; }

}

// The library is compiled here with the picture allocator, so its result block can become a
// picture's own pixels, with only the formats the codec hands it, and with its side limit. JPEG
// is the engine's decoder's alone: the library's reads past its bit buffer on corrupt data. PNG
// and HDR are decoded row by row into the result (nPictureRows.h): the library holds a PNG's
// whole inflated data, and an HDR picture as floats, beside its result.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PSD
#define STBI_MAX_DIMENSIONS       kMaxDecodedPictureSide
#define STBI_MALLOC(size)         StbAlloc(size)
#define STBI_REALLOC(block, size) StbRealloc(block, size)
#define STBI_FREE(block)          nPictureFreePixels(block)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// What the checks below read of a file's header: the declared size and the bytes a pixel takes
// in the library's widest buffer. Size 0: not read.
struct Declared
{
    uint32_t width = 0, height = 0, bytesPerPixel = 4;
};

// The checks the library does not make, each for files of its kind: Decoded when they find
// nothing against the file (files of other kinds pass untouched).
// A BMP's rows (uncompressed: the only kind the library reads) must be in the file.
nPictureVerdict CheckBMP(const uint8_t* data, size_t size, Declared& declared)
{
    if (size < 2 || data[0] != 'B' || data[1] != 'M') return nPictureVerdict::Decoded;
    if (size < 26) return nPictureVerdict::CutShort;
    const uint32_t offset = U32LE(data + 10), header = U32LE(data + 14);
    int64_t width, height;
    uint32_t bits;
    if (header == 12) {
        width = U16LE(data + 18);
        height = U16LE(data + 20);
        bits = U16LE(data + 24);
    } else {
        if (size < 30) return nPictureVerdict::CutShort;
        width = (int32_t)U32LE(data + 18);
        height = (int32_t)U32LE(data + 22);
        bits = U16LE(data + 28);
    }
    height = height < 0 ? -height : height;
    if (width <= 0 || width > UINT32_MAX || height > UINT32_MAX) return nPictureVerdict::Decoded;  // the library refuses it
    declared.width = (uint32_t)width;
    declared.height = (uint32_t)height;
    const uint64_t stride = ((uint64_t)width * bits + 31) / 32 * 4;
    return (uint64_t)offset + stride * (uint64_t)height > size ? nPictureVerdict::CutShort : nPictureVerdict::Decoded;
}

// A TGA's pixels (the ones the engine's reader left: the library's test of the header, which reads
// a header cut short as if zeros followed) must fit in the file: as raw pixels, or as run-length
// packets of at most 128 pixels.
nPictureVerdict CheckTGA(const uint8_t* data, size_t size, Declared& declared)
{
    uint8_t h[18] = {0};
    std::memcpy(h, data, size < sizeof(h) ? size : sizeof(h));
    const uint32_t mapped = h[1], type = h[2], bits = h[16];
    if (mapped > 1 || (mapped ? (type != 1 && type != 9) : (type != 2 && type != 3 && type != 10 && type != 11)))
        return nPictureVerdict::Decoded;
    declared.width = U16LE(h + 12);
    declared.height = U16LE(h + 14);
    if (!declared.width || !declared.height || (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32))
        return nPictureVerdict::Decoded;  // the library's test refuses it
    const uint64_t pixels = (uint64_t)declared.width * declared.height, bytes = (bits + 7) / 8;
    const uint64_t map = mapped ? (uint64_t)U16LE(h + 5) * ((h[7] + 7) / 8) : 0;
    const uint64_t least = type >= 9 ? (pixels + 127) / 128 * (1 + bytes) : pixels * bytes;
    return 18 + h[0] + map + least > size ? nPictureVerdict::CutShort : nPictureVerdict::Decoded;
}

// A PSD's channels (the first four, which the library reads) must fit in the file: raw, or as
// the table of row lengths and run-length rows of at most 128 samples a packet.
nPictureVerdict CheckPSD(const uint8_t* data, size_t size, Declared& declared)
{
    if (size < 4 || std::memcmp(data, "8BPS", 4) != 0) return nPictureVerdict::Decoded;
    if (size < 26) return nPictureVerdict::CutShort;
    const uint64_t channels = U16BE(data + 12), depth = U16BE(data + 22);
    declared.height = U32BE(data + 14);
    declared.width = U32BE(data + 18);
    declared.bytesPerPixel = depth == 16 ? 8 : 4;
    uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {  // colour mode data, image resources, layers
        if (at + 4 > size) return nPictureVerdict::CutShort;
        at += 4 + (uint64_t)U32BE(data + at);
    }
    if (at + 2 > size) return nPictureVerdict::CutShort;
    const bool runLength = U16BE(data + at) == 1;
    const uint64_t planes = channels < 4 ? channels : 4, rows = (uint64_t)declared.height * planes;
    const uint64_t least = runLength ? (uint64_t)declared.height * channels * 2 + rows * ((declared.width + 127) / 128) * 2
                                     : rows * declared.width * (depth == 16 ? 2 : 1);
    return at + 2 + least > size ? nPictureVerdict::CutShort : nPictureVerdict::Decoded;
}

// What the library's reasons for a refusal say about the file.
nPictureVerdict Refusal(const char* reason, nPictureDecoding& out)
{
    if (!reason) reason = "";
    if (!std::strcmp(reason, "too large")) return nPictureVerdict::TooLarge;
    if (!std::strcmp(reason, "outofdata") || !std::strcmp(reason, "not enough pixels") || !std::strcmp(reason, "no IDAT"))
        return nPictureVerdict::CutShort;
    // The library may build its reason from the file's bytes (an unknown chunk's type): only
    // its printable characters go into the line.
    std::string printable;
    for (const char* c = reason; *c; ++c)
        if (*c >= 0x20 && *c < 0x7f) printable += *c;
    out.why.Set(printable.c_str());
    return nPictureVerdict::Unreadable;
}

}

nPictureIOSTBCodec::nPictureIOSTBCodec()
    : nPictureIOCodec("STB", "PNG, BMP, TGA, PSD and HDR reader on the stb_image library.",
                      PictureCodecRead)
{
}

namespace {

// The file's bytes, in a block of the C allocator.
struct FileBytes
{
    uint8_t* data = 0;
    size_t size = 0;
    ~FileBytes() { std::free(data); }

    bool Read(nIOFile& file)
    {
        file.Rewind();
        const int32_t fileSize = file.GetSize();
        if (fileSize <= 0 || !(data = (uint8_t*)std::malloc((size_t)fileSize))) return false;
        file.Rewind();
        size = (size_t)fileSize;
        return file.Read(data, fileSize) == fileSize;
    }
};

// The checks of the file's kind, then the library's own format check, which must take it, and the
// declared size against the limits: Decoded when the library may decode the file.
nPictureVerdict CheckFile(FileBytes& file, Declared& declared, nPictureDecoding& out)
{
    nPictureVerdict verdict = CheckBMP(file.data, file.size, declared);
    if (verdict == nPictureVerdict::Decoded) verdict = CheckTGA(file.data, file.size, declared);
    if (verdict == nPictureVerdict::Decoded) verdict = CheckPSD(file.data, file.size, declared);
    if (declared.width && !nPictureSizeAllowed(declared.width, declared.height, declared.bytesPerPixel))
        return nPictureVerdict::TooLarge;  // whatever else is wrong with it
    if (verdict != nPictureVerdict::Decoded) return verdict;

    int w = 0, h = 0, components = 0;
    if (!stbi_info_from_memory(file.data, (int)file.size, &w, &h, &components)) {
        const char* reason = stbi_failure_reason();
        return reason && !std::strcmp(reason, "too large") ? nPictureVerdict::TooLarge : nPictureVerdict::NotMine;
    }
    declared.width = (uint32_t)(w < 0 ? -(int64_t)w : w);  // a top-down BMP's height is negative here
    declared.height = (uint32_t)(h < 0 ? -(int64_t)h : h);
    const bool wide = stbi_is_16_bit_from_memory(file.data, (int)file.size) != 0;
    declared.bytesPerPixel = 4 * (wide ? 2 : 1);
    return CheckDeclaredSize(out, declared.width, declared.height, declared.bytesPerPixel);
}

}

nPictureVerdict nPictureIOSTBCodec::Decode(nIOFile& file, nPictureDecoding& out)
{
    nPictureVerdict rows = DecodePNG(file, out);
    if (rows == nPictureVerdict::NotMine) rows = DecodeHDR(file, out);
    if (rows != nPictureVerdict::NotMine) return rows;
    FileBytes bytes;
    if (!bytes.Read(file)) return nPictureVerdict::NotMine;
    Declared declared;
    const nPictureVerdict verdict = CheckFile(bytes, declared, out);
    out.width = declared.width;
    out.height = declared.height;
    if (verdict != nPictureVerdict::Decoded) return verdict;
    int w = 0, h = 0, components = 0;
    uint8_t* decoded = stbi_load_from_memory(bytes.data, (int)bytes.size, &w, &h, &components, 4);
    if (!decoded) return Refusal(stbi_failure_reason(), out);

    // stb_image gives red, green, blue, alpha; pictures from files are blue, green, red, alpha.
    size_t count = (size_t)w * (size_t)h;
    for (uint8_t* p = decoded; count; --count, p += 4) {
        uint8_t red = p[0];
        p[0] = p[2];
        p[2] = red;
    }
    out.width = (uint32_t)w;
    out.height = (uint32_t)h;
    out.pixels = decoded;
    return nPictureVerdict::Decoded;
}

void nPictureIOSTBCodec::FreePixels(uint8_t*& pixels)
{
    nPictureFreePixels(pixels);
    pixels = 0;
}
