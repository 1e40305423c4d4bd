/*
 * Decodes PNG and Radiance HDR files into a newly allocated block of 4-byte BGRA pixels, reading
 * each file once through a 64 KB buffer. DecodePNG walks the chunks in order and keeps PLTE and
 * tRNS data until the first IDAT. It then builds a PngDecoder, which inflates IDAT data piece by
 * piece, unfilters each finished row and writes it straight to its place in the block, pass by
 * pass for interlaced pictures. DecodeHDR parses the text header and size line, then reads flat or
 * run-length scanlines, turning each RGBE pixel into bytes through per-exponent tables built when
 * first needed. Both hand the block to out.pixels only on Decoded and free it otherwise.
 */
#include "pictures/nPictureRows.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/nIOFile.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureBytes.h"

namespace {

// The file read through a buffer of 64 KB, counting what is left of it.
class FileReader
{
public:
    // Rewinds around GetSize so reading starts at byte 0; a reported size of zero or less leaves
    // nothing to read, and Fill never asks for more than this size.
    explicit FileReader(nIOFile& file) : m_file(file)
    {
        file.Rewind();
        const int32_t size = file.GetSize();
        m_left = size > 0 ? (uint64_t)size : 0;
        file.Rewind();
    }

    // Bytes not yet handed out: those still in the file plus the buffered ones past m_at.
    uint64_t Left() const { return m_left + (m_end - m_at); }

    // n bytes into dst (NULL: skipped); false when the file ends first.
    bool Read(void* dst, size_t n)
    {
        uint8_t* out = static_cast<uint8_t*>(dst);
        while (n) {
            if (m_at == m_end && !Fill()) return false;
            // Copies at most what the buffer holds, then refills; a file that ends partway leaves
            // the bytes copied so far in dst and returns false.
            const size_t take = n < m_end - m_at ? n : m_end - m_at;
            if (out) {
                std::memcpy(out, m_buffer + m_at, take);
                out += take;
            }
            m_at += take;
            n -= take;
        }
        return true;
    }

    // The next byte; -1 at the end of the file.
    int Byte()
    {
        if (m_at == m_end && !Fill()) return -1;
        return m_buffer[m_at++];
    }

    // Up to n of the buffered bytes, in place (at least one while the file has any).
    const uint8_t* Peek(size_t n, size_t& got)
    {
        // Unlike Read, at most one buffer's worth comes back, so callers loop; got is 0 only when
        // Fill finds nothing more.
        if (m_at == m_end) Fill();
        got = n < m_end - m_at ? n : m_end - m_at;
        const uint8_t* at = m_buffer + m_at;
        m_at += got;
        return at;
    }

private:
    bool Fill()
    {
        if (!m_left) return false;
        const int32_t want = m_left < sizeof(m_buffer) ? (int32_t)m_left : (int32_t)sizeof(m_buffer);
        const int32_t got = m_file.Read(m_buffer, want);
        // A failed or empty read ends the file for good: m_left is zeroed so later calls return at
        // once.
        if (got <= 0) {
            m_left = 0;
            return false;
        }
        m_left -= (uint64_t)got;
        m_at = 0;
        m_end = (size_t)got;
        return true;
    }

    nIOFile& m_file;
    uint64_t m_left = 0;
    size_t m_at = 0, m_end = 0;
    uint8_t m_buffer[1 << 16];
};

// Records the reason in out.why and yields Unreadable, so a failure can be one return or
// assignment.
nPictureVerdict Unreadable(nPictureDecoding& out, const char* why)
{
    out.why.Set(why);
    return nPictureVerdict::Unreadable;
}

// The block of the result, from the picture allocator; NULL with the reason when it cannot be had.
uint8_t* ResultBlock(nPictureDecoding& out, uint32_t width, uint32_t height)
{
    // Four bytes per pixel for the BGRA result; 100 x 50 takes 20000 bytes.
    uint8_t* block = (uint8_t*)nPictureAllocPixels((size_t)width * height * 4);
    if (!block) out.why.Set("out of memory");
    return block;
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngHeader
{
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colour = 0, interlace = 0;
    // Samples per pixel, set from the colour type through kChannels in DecodePNG.
    uint32_t channels = 0;
};

// The seven passes of an interlaced picture (start and step across, then down); one pass of the
// whole picture otherwise.
struct Pass
{
    uint32_t x0, y0, dx, dy;
};
// Adam7: the first pass takes every eighth pixel of every eighth row from (0, 0); the last takes
// the odd rows whole.
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
const Pass kWhole = {0, 0, 1, 1};

class PngDecoder
{
public:
    PngDecoder(const PngHeader& h, uint8_t* result) : m_h(h), m_result(result)
    {
        // 8-bit RGB gives 24 bits and a filter step of 3 bytes; 2-bit grey gives 2 bits and a step
        // of 1, as filters work on whole bytes.
        m_bitsPerPixel = (uint32_t)h.channels * h.depth;
        m_filterStep = m_bitsPerPixel >= 8 ? m_bitsPerPixel / 8 : 1;
        // Palette entries the file never sets read as opaque black.
        for (int i = 0; i < 256; ++i) {
            m_palette[i][0] = m_palette[i][1] = m_palette[i][2] = 0;
            m_palette[i][3] = 255;
        }
        m_passCount = h.interlace ? 7 : 1;
    }
    ~PngDecoder()
    {
        // Only a stream that Begin initialised is ended.
        if (m_inflating) inflateEnd(&m_zip);
    }

    bool Begin()
    {
        std::memset(&m_zip, 0, sizeof(m_zip));
        if (inflateInit(&m_zip) != Z_OK) return false;
        m_inflating = true;
        // Both row buffers fit the widest pass, the full width, plus the filter byte: width 10 at
        // 24 bits gives (240 + 7) / 8 + 1 = 31 bytes.
        const size_t most = ((size_t)m_h.width * m_bitsPerPixel + 7) / 8 + 1;
        m_row.assign(most, 0);
        m_above.assign(most, 0);
        // m_pass starts at -1, so this selects the first non-empty pass.
        NextPass();
        return true;
    }

    void SetPalette(const uint8_t* rgb, uint32_t count)
    {
        // Entries past count keep the opaque black default; at most 256 are set.
        for (uint32_t i = 0; i < count && i < 256; ++i)
            for (int c = 0; c < 3; ++c) m_palette[i][c] = rgb[3 * i + c];
    }
    void SetPaletteAlpha(const uint8_t* alpha, uint32_t count)
    {
        for (uint32_t i = 0; i < count && i < 256; ++i) m_palette[i][3] = alpha[i];
    }
    void SetKey(const uint8_t* data, uint32_t length)
    {
        // Grey keys have one 2-byte sample, RGB keys three; shorter data leaves the picture
        // unkeyed.
        const uint32_t samples = m_h.colour == 0 ? 1 : 3;
        if (length < 2 * samples) return;
        m_keyed = true;
        for (uint32_t i = 0; i < samples; ++i) m_key[i] = (uint16_t)(data[2 * i] << 8 | data[2 * i + 1]);
        // For depths of 8 or less only the low byte is kept, so the key compares with raw samples
        // as Sample returns them.
        if (m_h.depth <= 8)
            for (uint32_t i = 0; i < samples; ++i) m_key[i] &= 0xff;
    }

    bool Done() const { return m_pass >= m_passCount; }

    // Inflates a piece of IDAT data into rows: Decoded while all is well (also once the picture
    // is whole), Unreadable for damaged data or a bad filter, CutShort when the stream ends early.
    nPictureVerdict Feed(const uint8_t* data, size_t size, nPictureDecoding& out)
    {
        m_zip.next_in = const_cast<uint8_t*>(data);
        m_zip.avail_in = (uInt)size;
        while (!Done()) {
            // Output goes to the unfilled tail of the current row, so a row can span several calls
            // and several IDAT chunks.
            m_zip.next_out = m_row.data() + m_filled;
            m_zip.avail_out = (uInt)(m_rowBytes - m_filled);
            const int z = inflate(&m_zip, Z_NO_FLUSH);
            m_filled = m_rowBytes - m_zip.avail_out;
            if (m_filled == m_rowBytes) {
                if (!Unfilter()) return Unreadable(out, "invalid filter");
                StoreRow();
                m_filled = 0;
                // The finished row becomes the row above for the next one; the old buffer takes
                // the new output.
                std::swap(m_row, m_above);
                if (++m_y == m_passHeight) NextPass();
                continue;
            }
            // A row not yet whole: the input is used up, the stream ended early or is damaged.
            if (z == Z_STREAM_END) return nPictureVerdict::CutShort;
            // A partial row with Z_OK or Z_BUF_ERROR means the input is spent; Decoded asks the
            // caller for the next piece.
            if (z == Z_OK || z == Z_BUF_ERROR) break;
            return Unreadable(out, "damaged compressed data");
        }
        // Reached also once the picture is whole; anything after the last row, such as the
        // stream's checksum, is not inflated.
        return nPictureVerdict::Decoded;
    }

private:
    void NextPass()
    {
        for (;;) {
            if (++m_pass >= m_passCount) return;
            const Pass& p = m_h.interlace ? kAdam7[m_pass] : kWhole;
            m_passPlace = p;
            // Pass width counts the columns x0, x0 + dx, ... below the width: width 10 in the
            // first pass gives (10 + 7) / 8 = 2, columns 0 and 8.
            m_passWidth = m_h.width > p.x0 ? (m_h.width - p.x0 + p.dx - 1) / p.dx : 0;
            m_passHeight = m_h.height > p.y0 ? (m_h.height - p.y0 + p.dy - 1) / p.dy : 0;
            // Empty passes carry no rows and are skipped: a 3 x 3 picture has no column 4, so the
            // second pass is empty.
            if (!m_passWidth || !m_passHeight) continue;
            m_rowBytes = ((size_t)m_passWidth * m_bitsPerPixel + 7) / 8 + 1;
            // The first row of each pass has no row above; the filters read zeros for it.
            std::fill(m_above.begin(), m_above.end(), 0);
            m_y = 0;
            m_filled = 0;
            return;
        }
    }

    bool Unfilter()
    {
        // r and a skip the filter type byte in front of each row.
        uint8_t* r = m_row.data() + 1;
        const uint8_t* a = m_above.data() + 1;
        const size_t n = m_rowBytes - 1, step = m_filterStep;
        switch (m_row[0]) {
            case 0: break;
            case 1:
                // Sub: the first step bytes have no left neighbour and stay as they are.
                for (size_t i = step; i < n; ++i) r[i] = (uint8_t)(r[i] + r[i - step]);
                break;
            case 2:
                for (size_t i = 0; i < n; ++i) r[i] = (uint8_t)(r[i] + a[i]);
                break;
            case 3:
                // The sum is taken in int before halving, so 200 and 100 average to 150 without
                // wrapping.
                for (size_t i = 0; i < n; ++i) r[i] = (uint8_t)(r[i] + ((i >= step ? r[i - step] : 0) + a[i]) / 2);
                break;
            case 4:
                for (size_t i = 0; i < n; ++i) {
                    const int left = i >= step ? r[i - step] : 0, up = a[i], corner = i >= step ? a[i - step] : 0;
                    const int p = left + up - corner;
                    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                    // Ties go to left, then up: left 10, up 20, corner 15 gives p 15 and distances
                    // 5, 5 and 0, so corner wins.
                    const int predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up
                                                                                 : corner;
                    r[i] = (uint8_t)(r[i] + predicted);
                }
                break;
            // A filter type above 4 makes the whole picture unreadable.
            default: return false;
        }
        return true;
    }

    // Sample i of the row: the raw value (for depths under 8 the packed bits, high first).
    uint32_t Sample(const uint8_t* r, size_t i) const
    {
        switch (m_h.depth) {
            // 16-bit samples are big-endian; i counts samples, not bytes.
            case 16: return (uint32_t)r[2 * i] << 8 | r[2 * i + 1];
            case 8: return r[i];
            default: {
                const size_t bit = i * m_h.depth;
                // Packed samples fill each byte from its high bits: depth 2, sample 5 is bit 10,
                // so byte 1 shifted right by 4 and masked with 3.
                return (uint32_t)(r[bit >> 3] >> (8 - m_h.depth - (bit & 7))) & ((1u << m_h.depth) - 1);
            }
        }
    }

    // A sample as a byte: the high byte of 16 bits, low depths of grey spread over 0..255.
    uint8_t Byte(uint32_t value) const
    {
        switch (m_h.depth) {
            case 16: return (uint8_t)(value >> 8);
            case 8: return (uint8_t)value;
            // Grey of depth 1, 2 and 4 is multiplied by 255, 85 and 17, so the top value of each
            // becomes 255.
            default: return (uint8_t)(value * (255 / ((1u << m_h.depth) - 1)));
        }
    }

    void StoreRow()
    {
        const uint8_t* r = m_row.data() + 1;
        const Pass& p = m_passPlace;
        // Row m_y of the pass is picture row y0 + m_y * dy; its first pixel is column x0, the next
        // ones dx pixels apart.
        uint8_t* out = m_result + 4 * ((size_t)(p.y0 + m_y * p.dy) * m_h.width + p.x0);
        const size_t stride = 4 * (size_t)p.dx;
        const uint32_t channels = m_h.channels;
        for (uint32_t x = 0; x < m_passWidth; ++x, out += stride) {
            const size_t s = (size_t)x * channels;
            switch (m_h.colour) {
                case 0: {  // grey
                    const uint32_t v = Sample(r, s);
                    out[0] = out[1] = out[2] = Byte(v);
                    // The key is compared with the raw sample, before Byte drops the low bits of
                    // 16-bit values.
                    out[3] = m_keyed && v == m_key[0] ? 0 : 255;
                    break;
                }
                case 2: {  // red, green, blue
                    const uint32_t red = Sample(r, s), green = Sample(r, s + 1), blue = Sample(r, s + 2);
                    out[0] = Byte(blue);
                    out[1] = Byte(green);
                    out[2] = Byte(red);
                    out[3] = m_keyed && red == m_key[0] && green == m_key[1] && blue == m_key[2] ? 0 : 255;
                    break;
                }
                case 3: {  // palette
                    // Palette indices are raw samples, never scaled; the mask keeps the lookup
                    // inside the table.
                    const uint8_t* c = m_palette[Sample(r, s) & 255];
                    // The result is blue, green, red, alpha, so the RGB entries are written
                    // reversed.
                    out[0] = c[2];
                    out[1] = c[1];
                    out[2] = c[0];
                    out[3] = c[3];
                    break;
                }
                case 4:  // grey, alpha
                    out[0] = out[1] = out[2] = Byte(Sample(r, s));
                    out[3] = Byte(Sample(r, s + 1));
                    break;
                default:  // red, green, blue, alpha
                    out[0] = Byte(Sample(r, s + 2));
                    out[1] = Byte(Sample(r, s + 1));
                    out[2] = Byte(Sample(r, s));
                    out[3] = Byte(Sample(r, s + 3));
                    break;
            }
        }
    }

    PngHeader m_h;
    uint8_t* m_result;
    uint32_t m_bitsPerPixel = 0, m_filterStep = 1;
    // RGBA entries, filled by SetPalette and SetPaletteAlpha before any row is stored.
    uint8_t m_palette[256][4];
    bool m_keyed = false;
    uint16_t m_key[3] = {0, 0, 0};
    z_stream m_zip;
    bool m_inflating = false;
    std::vector<uint8_t> m_row, m_above;  // the filter byte and the samples
    // m_pass is -1 until Begin; Done holds once it reaches m_passCount.
    int m_pass = -1, m_passCount = 1;
    Pass m_passPlace = kWhole;
    uint32_t m_passWidth = 0, m_passHeight = 0, m_y = 0;
    // m_filled counts the bytes of the current row inflated so far, m_rowBytes its full length
    // with the filter byte.
    size_t m_rowBytes = 0, m_filled = 0;
};

// The colour type and depth pairs accepted; colour types 1, 5 and above 6 fail.
bool ValidHeader(const PngHeader& h)
{
    switch (h.colour) {
        case 0: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16;
        case 3: return h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8;
        case 2:
        case 4:
        case 6: return h.depth == 8 || h.depth == 16;
        default: return false;
    }
}

// Chunk type bytes must be ASCII letters; anything else marks a damaged file.
bool IsLetters(const uint8_t* type)
{
    for (int i = 0; i < 4; ++i)
        if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
    return true;
}

}

nPictureVerdict DecodePNG(nIOFile& file, nPictureDecoding& out)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    FileReader in(file);
    uint8_t signature[8];
    // A wrong or short signature means another kind of file, not a damaged one.
    if (!in.Read(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return nPictureVerdict::NotMine;

    PngHeader h;
    PngDecoder* decoder = 0;
    uint8_t* result = 0;
    std::vector<uint8_t> palette, alphas, key;  // from PLTE and tRNS
    // CutShort stands whenever the chunks stop before IEND, and is restored after each chunk that
    // goes well.
    nPictureVerdict verdict = nPictureVerdict::CutShort;
    for (bool first = true;; first = false) {
        uint8_t head[8];
        // Length, type and CRC take 12 bytes, so fewer remaining ends the chunk list.
        if (in.Left() < 12 || !in.Read(head, 8)) break;
        const uint32_t length = U32BE(head);
        const uint8_t* type = head + 4;
        // Data and CRC must fit in what is left; a longer length ends the loop with the current
        // verdict.
        if ((uint64_t)length + 4 > in.Left()) break;
        // IHDR must come first and only first; either mismatch is unreadable.
        if (first != (std::memcmp(type, "IHDR", 4) == 0)) {
            verdict = Unreadable(out, first ? "first chunk is not IHDR" : "more than one IHDR");
            break;
        }
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (!decoder) {
                // Palette pictures need PLTE before the first IDAT; PLTE and tRNS take effect only
                // here, when the decoder is built.
                if (h.colour == 3 && palette.empty()) {
                    verdict = Unreadable(out, "no palette");
                    break;
                }
                if (!(result = ResultBlock(out, h.width, h.height))) {
                    verdict = nPictureVerdict::Unreadable;
                    break;
                }
                decoder = new (std::nothrow) PngDecoder(h, result);
                if (!decoder || !decoder->Begin()) {
                    verdict = Unreadable(out, "out of memory");
                    break;
                }
                decoder->SetPalette(palette.data(), (uint32_t)palette.size() / 3);
                if (h.colour == 3) decoder->SetPaletteAlpha(alphas.data(), (uint32_t)alphas.size());
                if (h.colour == 0 || h.colour == 2) decoder->SetKey(key.data(), (uint32_t)key.size());
            }
            verdict = nPictureVerdict::Decoded;
            // The chunk's data reaches the decoder in buffered pieces; once the picture is whole
            // the rest is passed over, not inflated.
            for (uint32_t left = length; left && verdict == nPictureVerdict::Decoded;) {
                size_t got = 0;
                const uint8_t* data = in.Peek(left, got);
                if (!got) break;
                if (!decoder->Done()) verdict = decoder->Feed(data, got, out);
                left -= (uint32_t)got;
            }
            // Unreadable or CutShort from Feed ends the file with that verdict.
            if (verdict != nPictureVerdict::Decoded) break;
            verdict = nPictureVerdict::CutShort;
            // Skipped, not checked.
            in.Read(0, 4);  // the CRC
            continue;
        }
        if (std::memcmp(type, "IEND", 4) == 0) {
            // Success needs every pass delivered; a file without IDAT, or with too little data, is
            // CutShort.
            verdict = decoder && decoder->Done() ? nPictureVerdict::Decoded : nPictureVerdict::CutShort;
            break;
        }
        const bool known = !std::memcmp(type, "IHDR", 4) || !std::memcmp(type, "PLTE", 4) || !std::memcmp(type, "tRNS", 4);
        if (!known) {
            if (!IsLetters(type)) {
                verdict = Unreadable(out, "");
                break;
            }
            if (!(type[0] & 0x20)) {  // a critical chunk the decoder lacks
                char name[5] = {(char)type[0], (char)type[1], (char)type[2], (char)type[3], 0};
                out.why = nString::Format("an unknown critical chunk '%s'", name);
                verdict = nPictureVerdict::Unreadable;
                break;
            }
            // Ancillary chunks, with a lowercase first letter, are skipped with their CRC.
            in.Read(0, (size_t)length + 4);
            continue;
        }
        // IHDR, PLTE and tRNS are small: at most 13, 768 and 256 bytes are used.
        if (length > 1024) {
            verdict = Unreadable(out, "chunk too long");
            break;
        }
        uint8_t data[1024];
        // A chunk cut by the end of the file leaves the verdict as it is.
        if (!in.Read(data, length) || !in.Read(0, 4)) break;
        if (!std::memcmp(type, "IHDR", 4)) {
            if (length < 13) {
                verdict = Unreadable(out, "bad IHDR");
                break;
            }
            h.width = U32BE(data);
            h.height = U32BE(data + 4);
            h.depth = data[8];
            h.colour = data[9];
            // out.width and out.height are set before validation, so they describe even a rejected
            // header.
            h.interlace = data[12];
            out.width = h.width;
            out.height = h.height;
            // Bytes 10 and 11, compression and filter method, must be 0; interlace is 0 or 1.
            if (!h.width || !h.height || !ValidHeader(h) || data[10] || data[11] || h.interlace > 1) {
                verdict = Unreadable(out, "bad IHDR");
                break;
            }
            // Samples per pixel for colour types 0 to 6: grey 1, RGB 3, palette 1, grey-alpha 2,
            // RGBA 4; types 1 and 5 never get here.
            static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            h.channels = kChannels[h.colour];
            // Any verdict but Decoded from CheckDeclaredSize ends decoding with that verdict.
            verdict = CheckDeclaredSize(out, h.width, h.height);
            if (verdict != nPictureVerdict::Decoded) break;
            verdict = nPictureVerdict::CutShort;
        } else if (decoder) {
            continue;  // after the data: not used
        } else if (!std::memcmp(type, "PLTE", 4)) {
            // At most 256 entries of 3 bytes; a trailing partial entry is dropped by the division
            // before SetPalette.
            palette.assign(data, data + (length < 768 ? length : 768));
        } else if (h.colour == 3) {
            // For palette pictures tRNS holds one alpha per entry.
            alphas.assign(data, data + (length < 256 ? length : 256));
        } else {
            // Otherwise tRNS holds a key of up to three 16-bit samples; only grey and RGB pictures
            // use it.
            key.assign(data, data + (length < 6 ? length : 6));
        }
    }
    delete decoder;
    // The block goes to out only on success.
    if (verdict == nPictureVerdict::Decoded) {
        out.pixels = result;
        return verdict;
    }
    nPictureFreePixels(result);
    return verdict;
}

// ---------------------------------------------------------------------------------------------
// Radiance HDR

namespace {

// A header line without its line end; false at the end of the file. Lines are cut at 1023 bytes.
bool HdrLine(FileReader& in, std::string& line)
{
    line.clear();
    for (;;) {
        const int c = in.Byte();
        // At the end of the file, a last line without '\n' still counts if it has bytes.
        if (c < 0) return !line.empty();
        if (c == '\n') return true;
        // A '\r' before the newline stays in the line, and bytes past 1023 are dropped.
        if (line.size() < 1023) line += (char)c;
    }
}

// One channel's byte for each mantissa at an exponent, made the first time the exponent comes.
class HdrBytes
{
public:
    HdrBytes() { std::memset(m_ready, 0, sizeof(m_ready)); }

    const uint8_t* Of(int exponent)
    {
        // exponent always comes from a pixel byte, so it indexes the 256 tables directly.
        uint8_t* t = m_table[exponent];
        if (!m_ready[exponent]) {
            m_ready[exponent] = true;
            // Exponent 0 means black; otherwise each mantissa step is worth 2^(exponent - 136).
            const float scale = exponent ? (float)std::ldexp(1.0f, exponent - (128 + 8)) : 0.0f;
            const float gamma = 1.0f / 2.2f;
            for (int m = 0; m < 256; ++m) {
                // Exponent 129 gives a scale of 1/128; mantissa 64 is 0.5, and 0.5^(1/2.2) =
                // 0.7297, x 255 + 0.5 = 186.6, stored as 186.
                float z = (float)std::pow((double)(m * scale), (double)gamma) * 255 + 0.5f;
                z = z < 0 ? 0 : z > 255 ? 255
                                        : z;
                t[m] = (uint8_t)(int)z;
            }
        }
        return t;
    }

private:
    bool m_ready[256];
    uint8_t m_table[256][256];
};

void StoreHdrPixel(HdrBytes& bytes, const uint8_t* rgbe, uint8_t* out)
{
    // One table serves all three channels, which share the exponent in byte 3.
    const uint8_t* t = bytes.Of(rgbe[3]);
    // RGBE bytes are red, green, blue, exponent; the result is written blue first.
    out[0] = t[rgbe[2]];
    out[1] = t[rgbe[1]];
    out[2] = t[rgbe[0]];
    out[3] = 255;
}

// The pixels from (row, column) on, four bytes each without runs, to the end of the picture.
bool HdrFlat(FileReader& in, HdrBytes& bytes, uint8_t* result, uint64_t from, uint64_t count)
{
    uint8_t rgbe[4];
    // i is row x width + column, so pixels fill the result in row order.
    for (uint64_t i = from; i < count; ++i) {
        if (!in.Read(rgbe, 4)) return false;
        StoreHdrPixel(bytes, rgbe, result + 4 * i);
    }
    return true;
}

}

nPictureVerdict DecodeHDR(nIOFile& file, nPictureDecoding& out)
{
    FileReader in(file);
    std::string line;
    // Only the two known magic lines make the file an HDR; anything else is NotMine.
    if (!HdrLine(in, line) || (line != "#?RADIANCE" && line != "#?RGBE")) return nPictureVerdict::NotMine;
    bool rgbe = false;
    for (;;) {
        // Header lines run until an empty one; the file ending first is CutShort.
        if (!HdrLine(in, line)) return nPictureVerdict::CutShort;
        if (line.empty()) break;
        if (line == "FORMAT=32-bit_rle_rgbe") rgbe = true;
    }
    if (!rgbe) return Unreadable(out, "unsupported HDR format");
    if (!HdrLine(in, line)) return nPictureVerdict::CutShort;
    long height = 0, width = 0;
    // Only the top-down, left-to-right layout is read; other orientations and sizes below 1 are
    // unreadable.
    if (std::sscanf(line.c_str(), "-Y %ld +X %ld", &height, &width) != 2 || height < 1 || width < 1)
        return Unreadable(out, "unsupported HDR data layout");
    const nPictureVerdict declared = CheckDeclaredSize(out, (uint32_t)std::min(width, 0x7fffffffL), (uint32_t)std::min(height, 0x7fffffffL));
    if (declared != nPictureVerdict::Decoded) return declared;
    // The size is read back from out. The check below expects at least 4 + 8 x ceil(w / 127) bytes
    // a run-length row, since runs hold at most 127 bytes in two bytes each: 28 bytes for w = 300.
    const uint32_t w = out.width, h = out.height;
    // A file of too few bytes for its pixels at the longest runs is cut short before anything
    // of its size is taken.
    if (in.Left() < (uint64_t)h * (w < 8 || w >= 32768 ? 4 * (uint64_t)w : 4 + 8 * (((uint64_t)w + 126) / 127)))
        return nPictureVerdict::CutShort;

    uint8_t* result = ResultBlock(out, w, h);
    // The tables are made only once the result block exists; either failing is out of memory.
    HdrBytes* bytes = result ? new (std::nothrow) HdrBytes() : 0;
    std::vector<uint8_t> scanline;
    nPictureVerdict verdict = nPictureVerdict::Decoded;
    if (!bytes) {
        verdict = Unreadable(out, "out of memory");
    } else if (w < 8 || w >= 32768) {
        if (!HdrFlat(in, *bytes, result, 0, (uint64_t)w * h)) verdict = nPictureVerdict::CutShort;
    } else {
        scanline.resize(4 * (size_t)w);
        for (uint32_t y = 0; y < h && verdict == nPictureVerdict::Decoded; ++y) {
            uint8_t start[4];
            if (!in.Read(start, 4)) {
                verdict = nPictureVerdict::CutShort;
                break;
            }
            if (start[0] != 2 || start[1] != 2 || (start[2] & 0x80)) {
                // Not run-length: the whole picture is flat from here, this its first pixel.
                StoreHdrPixel(*bytes, start, result);
                if (!HdrFlat(in, *bytes, result, 1, (uint64_t)w * h)) verdict = nPictureVerdict::CutShort;
                break;
            }
            // The start marker's last two bytes hold the width, big-endian, and must match it.
            if (((uint32_t)start[2] << 8 | start[3]) != w) {
                verdict = Unreadable(out, "invalid decoded scanline length");
                break;
            }
            // The four channels of the row come one after another, each in its own packets: red,
            // green, blue, then exponent.
            for (int k = 0; k < 4 && verdict == nPictureVerdict::Decoded; ++k) {
                for (uint32_t x = 0; x < w;) {
                    const int count = in.Byte();
                    if (count < 0) {
                        verdict = nPictureVerdict::CutShort;
                        break;
                    }
                    // A count over 128 is a run of count - 128 copies of one byte; otherwise count
                    // literal bytes follow. 130 then 7 gives two 7s.
                    const uint32_t n = count > 128 ? (uint32_t)count - 128 : (uint32_t)count;
                    // Zero-length packets and packets past the row's end are unreadable.
                    if (n == 0 || n > w - x) {
                        verdict = Unreadable(out, "bad RLE data in HDR");
                        break;
                    }
                    if (count > 128) {
                        const int value = in.Byte();
                        if (value < 0) {
                            verdict = nPictureVerdict::CutShort;
                            break;
                        }
                        for (uint32_t i = 0; i < n; ++i) scanline[4 * (size_t)(x + i) + k] = (uint8_t)value;
                    } else {
                        for (uint32_t i = 0; i < n; ++i) {
                            const int value = in.Byte();
                            if (value < 0) {
                                verdict = nPictureVerdict::CutShort;
                                break;
                            }
                            scanline[4 * (size_t)(x + i) + k] = (uint8_t)value;
                        }
                    }
                    x += n;
                }
            }
            if (verdict != nPictureVerdict::Decoded) break;
            uint8_t* row = result + 4 * (size_t)y * w;
            // Conversion waits until all four channels of the row are in, since each byte needs
            // its exponent.
            for (uint32_t x = 0; x < w; ++x) StoreHdrPixel(*bytes, &scanline[4 * (size_t)x], row + 4 * (size_t)x);
        }
    }
    delete bytes;
    if (verdict == nPictureVerdict::Decoded) {
        out.pixels = result;
        return verdict;
    }
    nPictureFreePixels(result);
    return verdict;
}
