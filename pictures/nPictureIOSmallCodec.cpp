#include "pictures/nPictureIOSmallCodec.h"

#include <cstring>

#include "core/nIOFile.h"
#include "pictures/nJPEGDecoder.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureConvertKernels.h"

nPictureIOSmallCodec::nPictureIOSmallCodec()
    : nPictureIOCodec("Small", "JPEG Small read-only codec.", PictureCodecRead)
{
}

nPictureVerdict nPictureIOSmallCodec::Decode(nIOFile& file, nPictureDecoding& out)
{
    return DecodeSmallJPEG(file, out);
}

void nPictureIOSmallCodec::FreePixels(uint8_t*& pixels)
{
    nPictureFreePixels(pixels);
    pixels = 0;
}

namespace {

// Why a file the decoder refused cannot be read, in an author's words: a coding the decoder
// lacks, or damaged data (with the decoder's status, for whoever looks into the file).
nString ReasonOf(int32_t status)
{
    const char* lacking = 0;
    switch (status) {
        case JPEG_NO_ARITHMETIC_SUPPORT: lacking = "arithmetic coding, which the JPEG decoder lacks"; break;
        case JPEG_UNSUPPORTED_MARKER: lacking = "a lossless or hierarchical JPEG, which the JPEG decoder lacks"; break;
        case JPEG_BAD_PRECISION: lacking = "samples of more than 8 bits, which the JPEG decoder lacks"; break;
        case JPEG_UNSUPPORTED_COLORSPACE: lacking = "a colour space the JPEG decoder lacks"; break;
        case JPEG_UNSUPPORTED_SAMP_FACTORS: lacking = "a chroma sampling the JPEG decoder lacks"; break;
        case JPEG_TOO_MANY_COMPONENTS: lacking = "more than four colour components"; break;
        default: return nString::Format("damaged JPEG data, decoder status %d", (int)status);
    }
    return nString(lacking);
}

// What a decoder status says about the file: cut short, too large for the decoder's side limit
// or for the memory it may take, or content it cannot decode.
nPictureVerdict Refusal(const jpeg_decoder& decoder, nPictureDecoding& out)
{
    out.width = decoder.GetWidth();
    out.height = decoder.GetHeight();
    const uint32_t most = (uint32_t)jpeg_decoder::kMaxSide;
    switch (decoder.GetStatus()) {
        case JPEG_CUT_SHORT: return nPictureVerdict::CutShort;
        case JPEG_NOTENOUGHMEM: return nPictureVerdict::TooLarge;
        case JPEG_BAD_WIDTH:
        case JPEG_BAD_HEIGHT:
            if (out.width > most || out.height > most) {
                out.why = nString::Format("at most %d a side for JPEG", (int)most);
                return nPictureVerdict::TooLarge;
            }
            [[fallthrough]];
        default:
            out.why = ReasonOf(decoder.GetStatus());
            return nPictureVerdict::Unreadable;
    }
}

// One decoded row (red, green, blue, 255 or grey) as blue, green, red, alpha.
void StoreRow(const uint8_t* row, int bytesPerPixel, uint8_t* out, uint32_t width)
{
    if (bytesPerPixel == 1) {
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            out[0] = out[1] = out[2] = row[x];
            out[3] = 255;
        }
    } else if (!ConvertPixelsFast(row, PixelFormatRGBA8, out, PixelFormatBGRA8, width)) {
        ConvertPixelsPlain(row, PixelFormatRGBA8, out, PixelFormatBGRA8, width);
    }
}

}

nPictureVerdict DecodeSmallJPEG(nIOFile& file, nPictureDecoding& out)
{
    file.Rewind();
    uint8_t magic[2] = {0, 0};
    if (file.Read(magic, 2) != 2 || magic[0] != 0xFF || magic[1] != 0xD8) return nPictureVerdict::NotMine;

    file.Rewind();
    jpeg_decoder_file_stream stream(file);
    jpeg_decoder decoder(&stream);
    if (decoder.GetStatus() != JPEG_OK || decoder.begin() != 0) return Refusal(decoder, out);
    const uint32_t w = decoder.GetWidth(), h = decoder.GetHeight();
    const nPictureVerdict declared = CheckDeclaredSize(out, w, h);
    if (declared != nPictureVerdict::Decoded) return declared;
    const size_t rowBytesOut = (size_t)w * 4;
    uint8_t* block = (uint8_t*)nPictureAllocPixelsUncleared(rowBytesOut * h);
    if (!block) {
        out.why.Set("out of memory");
        return nPictureVerdict::Unreadable;
    }
    uint8_t* at = block;
    const uint8_t* row = 0;
    uint32_t rowBytes = 0;
    while (decoder.decode(&row, &rowBytes) == 0) {
        StoreRow(row, decoder.GetBytesPerPixel(), at, w);
        at += rowBytesOut;
    }
    if (decoder.GetStatus() == JPEG_CUT_SHORT) {
        nPictureFreePixels(block);
        return Refusal(decoder, out);
    }
    // Rows that corrupt data keeps decoding from reaching stay black.
    std::memset(at, 0, (size_t)(block + rowBytesOut * h - at));
    out.width = w;
    out.height = h;
    out.pixels = block;
    return nPictureVerdict::Decoded;
}
