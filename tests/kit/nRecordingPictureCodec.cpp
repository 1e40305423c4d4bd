/*
 * Stands in for a picture codec. Decode checks the start of a file against the magic text and
 * hands back a fresh copy of the fixed pixel bytes as a single row. FreePixels returns them to the
 * picture allocator.
 */
#include "tests/kit/nRecordingPictureCodec.h"

#include <cstring>
#include <utility>

#include "core/nIOFile.h"
#include "pictures/nPicture.h"
#include "tests/kit/nCallLog.h"

nRecordingPictureCodec::nRecordingPictureCodec(const char* name, const char* magic, uint32_t flags, std::vector<uint8_t> pixel,
                                               uint32_t width, nCallLog* log)
    : nPictureIOCodec(name, "test codec", flags), m_magic(magic), m_pixel(std::move(pixel)), m_width(width), m_log(log)
{
}

nPictureVerdict nRecordingPictureCodec::Decode(nIOFile& file, nPictureDecoding& out)
{
    ++calls;
    if (m_log) m_log->Add("codec." + std::string(GetName().GetCStr()) + ".Decode");
    // The magic is read from the start, wherever earlier reads left the file.
    file.Rewind();
    // Zero-filled, so bytes a short file cannot supply are compared as zeros.
    char head[16] = {0};
    file.Read(head, int32_t(m_magic.size()));
    if (m_magic.compare(0, m_magic.size(), head, m_magic.size()) != 0) return nPictureVerdict::NotMine;
    // Each decode hands out its own copy, which is given back through FreePixels.
    out.pixels = static_cast<uint8_t*>(nPictureAllocPixels(m_pixel.size()));
    std::memcpy(out.pixels, m_pixel.data(), m_pixel.size());
    out.width = m_width;
    out.height = 1;
    return nPictureVerdict::Decoded;
}

void nRecordingPictureCodec::FreePixels(uint8_t*& pixels)
{
    nPictureFreePixels(pixels);
    // The caller's pointer is cleared so it cannot be freed twice.
    pixels = nullptr;
}
