/*
 * Decodes baseline, extended sequential and progressive Huffman-coded JPEG streams into rows of
 * one grey byte or four colour bytes per pixel. The constructor reads up to the frame header,
 * begin lays out the component planes and reads the first scan, and decode then hands out one
 * picture row per call. Fail keeps only the first error, and each later step checks m_status.
 * Bytes pass through GetByte (a push-back stack first, then made-up end markers once input runs
 * out) into a 64-bit bit buffer that the Huffman decoding reads. A single scan holding every
 * component is decoded one MCU row at a time as rows are asked for; any other image is decoded
 * whole into per-component coefficient stores first.
 */
#include "pictures/nJPEGDecoder.h"

#include <cstdlib>
#include <cstring>

#include "core/nIOFile.h"
#include "pictures/nJPEGSteps.h"

// Once the end has been seen, every later call returns 0 with the end flag set. A short read marks
// the end, and a failed file read returns -1.
int jpeg_decoder_file_stream::Read(uint8_t* buffer, int size, bool* endOfStream)
{
    if (m_endOfStream) {
        *endOfStream = true;
        return 0;
    }
    int32_t got = m_file.Read(buffer, size);
    if (got < 0) return -1;
    if (got < size) {
        m_endOfStream = true;
        *endOfStream = true;
    }
    return got;
}

namespace {

// Natural (row-major) position of each zigzag position.
const uint8_t kZigzag[64] = {
    0,
    1,
    8,
    16,
    9,
    2,
    3,
    10,
    17,
    24,
    32,
    25,
    18,
    11,
    4,
    5,
    12,
    19,
    26,
    33,
    40,
    48,
    41,
    34,
    27,
    20,
    13,
    6,
    7,
    14,
    21,
    28,
    35,
    42,
    49,
    56,
    57,
    50,
    43,
    36,
    29,
    22,
    15,
    23,
    30,
    37,
    44,
    51,
    58,
    59,
    52,
    45,
    38,
    31,
    39,
    46,
    53,
    60,
    61,
    54,
    47,
    55,
    62,
    63,
};

// Codes of the second marker byte that follows 0xFF, as named by the JPEG standard.
enum Marker
{
    M_SOF0 = 0xC0,
    M_SOF1 = 0xC1,
    M_SOF2 = 0xC2,
    M_SOF3 = 0xC3,
    M_DHT = 0xC4,
    M_SOF5 = 0xC5,
    M_SOF6 = 0xC6,
    M_SOF7 = 0xC7,
    M_JPG = 0xC8,
    M_SOF9 = 0xC9,
    M_SOF10 = 0xCA,
    M_SOF11 = 0xCB,
    M_DAC = 0xCC,
    M_SOF13 = 0xCD,
    M_SOF14 = 0xCE,
    M_SOF15 = 0xCF,
    M_RST0 = 0xD0,
    M_RST7 = 0xD7,
    M_SOI = 0xD8,
    M_EOI = 0xD9,
    M_SOS = 0xDA,
    M_DQT = 0xDB,
    M_DRI = 0xDD,
    M_APP0 = 0xE0,
    M_APP14 = 0xEE,
    M_TEM = 0x01
};

// How many bytes ProcessRestart reads while looking for the 0xFF of a restart marker before it
// gives up.
const int kRestartSearch = 1536;
const int kFastBits = 11;  // the bits of a code and its value looked up at once
// Multiplying by these leaves DecodeBlock's coefficients quantised for the stores; StoredMCURow
// dequantises them later with the real table.
const uint16_t kUnscaled[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const int kMaxPrediction = 1 << 16;  // far beyond any real DC value; keeps sums in range

// A block of one value: the inverse DCT of a DC coefficient alone.
void FlatBlock(int16_t dc, uint8_t* out, int stride)
{
    // A block holding only a DC coefficient has every sample equal to that coefficient over 8,
    // rounded, plus the 128 level shift. For dc = 80: (320 + 16) >> 5 = 10, which gives 138.
    const uint8_t v = JpegClampByte(((dc * 4 + 16) >> 5) + 128);
    for (int row = 0; row < 8; ++row) std::memset(out + row * stride, v, 8);
}

}

// ---------------------------------------------------------------------------------------------
// Life

jpeg_decoder::jpeg_decoder(jpeg_decoder_stream* stream)
    : jpeg_decoder(stream, JpegFastSteps())
{
}

// Every field starts in a known state, so Release and the destructor work whatever point the
// constructor fails at.
jpeg_decoder::jpeg_decoder(jpeg_decoder_stream* stream, const nJPEGSteps& steps)
    : m_steps(steps), m_stream(stream), m_status(0), m_ready(false), m_progressive(false), m_storedScans(false),
      m_released(false), m_inPos(0), m_inLeft(0), m_endOfStream(false), m_started(false), m_pastEnd(false),
      m_madeUpBytes(0), m_fakeToggle(false), m_pushCount(0), m_bitBuffer(0), m_bitCount(0), m_fakeBits(0),
      m_markerHit(false), m_dataShort(false), m_width(0), m_height(0), m_frameCount(0), m_sawJFIF(false),
      m_adobeTransform(-1), m_colourSpace(JPEG_GREY), m_scanCount(0), m_spectralStart(0),
      m_spectralEnd(0), m_approxHigh(0), m_approxLow(0), m_restartInterval(0), m_restartsLeft(0),
      m_nextRestart(0), m_eobRun(0), m_halfChroma(false), m_maxH(1), m_maxV(1), m_mcuWide(8),
      m_mcuHigh(8), m_mcusPerRow(0), m_mcusPerColumn(0), m_bytesPerPixel(0), m_linesLeft(0), m_row(0),
      m_blockCount(0), m_storeBytes(0)
{
    std::memset(m_components, 0, sizeof(m_components));
    std::memset(m_quant, 0, sizeof(m_quant));
    std::memset(m_quantDefined, 0, sizeof(m_quantDefined));
    std::memset(m_huff, 0, sizeof(m_huff));
    std::memset(m_scanComponents, 0, sizeof(m_scanComponents));
    std::memset(m_blocks, 0, sizeof(m_blocks));
    // With no stream, the decoder is marked released, so Release never dereferences the null
    // stream.
    if (!m_stream) {
        m_status = JPEG_STREAM_READ;
        m_released = true;
        return;
    }
    // Paired with the Detach in Release, which runs once.
    m_stream->Attach();

    int marker = 0;
    if (LocateStartOfImage() && ReadMarkers(&marker)) {
        // Only SOF0, SOF1 and SOF2 frames are decoded. A scan, start or end marker arriving before
        // any frame counts as unexpected.
        if (marker == M_SOF0 || marker == M_SOF1 || marker == M_SOF2) ReadFrame(marker);
        else Fail(JPEG_UNEXPECTED_MARKER);
    }
    // On failure, memory and the stream are released at once; begin then returns -1.
    if (m_status) Release();
}

jpeg_decoder::~jpeg_decoder()
{
    Release();
}

// Once the image has started, an error met after the input ran out is the input's end.
void jpeg_decoder::Fail(int status)
{
    // Only the first error is kept. Once the start of image has been found, any error met after
    // made-up bytes were read is reported as JPEG_CUT_SHORT, because the fake end marker is what
    // broke the read.
    if (!m_status) m_status = m_started && m_pastEnd ? JPEG_CUT_SHORT : status;
}

void* jpeg_decoder::Alloc(size_t bytes)
{
    // Nothing is allocated after a failure. Blocks are zeroed by calloc, which the progressive
    // scans rely on because they add and OR into coefficient stores that start at zero. A request
    // for 0 bytes fails as out of memory.
    if (m_status) return 0;
    if (m_blockCount >= kMaxAllocations) {
        Fail(JPEG_TOO_MANY_BLOCKS);
        return 0;
    }
    void* block = bytes ? std::calloc(1, bytes) : 0;
    if (!block) {
        Fail(JPEG_NOTENOUGHMEM);
        return 0;
    }
    m_blocks[m_blockCount++] = block;
    return block;
}

void jpeg_decoder::Release()
{
    // Safe to call repeatedly: the destructor, begin, decode and the constructor all call it.
    if (m_released) return;
    m_released = true;
    m_ready = false;
    m_stream->Detach();
    for (int i = 0; i < m_blockCount; ++i) std::free(m_blocks[i]);
    m_blockCount = 0;
    for (Component& c : m_components) {
        c.store = 0;
        c.plane = 0;
    }
    m_row = 0;
}

// ---------------------------------------------------------------------------------------------
// Input

void jpeg_decoder::FillInput()
{
    // Always refills from the start of the buffer, reading until it is full or the stream ends.
    m_inPos = 0;
    m_inLeft = 0;
    while (!m_endOfStream && m_inLeft < (int)sizeof(m_inBuffer)) {
        bool end = false;
        int got = m_stream->Read(m_inBuffer + m_inLeft, (int)sizeof(m_inBuffer) - m_inLeft, &end);
        // A negative count, or more bytes than were asked for, is a read failure, and the input is
        // treated as ended.
        if (got < 0 || got > (int)sizeof(m_inBuffer) - m_inLeft) {
            Fail(JPEG_STREAM_READ);
            m_endOfStream = true;
            m_inLeft = 0;
            return;
        }
        m_inLeft += got;
        // A zero-byte read also ends the input, so a stream that keeps returning nothing cannot
        // loop forever.
        if (end || got == 0) m_endOfStream = true;
    }
}

inline uint32_t jpeg_decoder::GetByte()
{
    // Pushed-back bytes come back first, last pushed first.
    if (m_pushCount) return m_pushBack[--m_pushCount];
    if (!m_inLeft) {
        FillInput();
        if (!m_inLeft) {  // past the end: end-of-image markers for ever
            m_pastEnd = true;
            // The count is capped so it cannot overflow; DecodeStoredScans checks it to tell a
            // real end from a made-up one.
            if (m_madeUpBytes < (1 << 30)) ++m_madeUpBytes;
            m_fakeToggle = !m_fakeToggle;
            // Alternating 0xFF and EOI lets every marker search past the end find an end-of-image
            // marker.
            return m_fakeToggle ? 0xFF : M_EOI;
        }
    }
    --m_inLeft;
    return m_inBuffer[m_inPos++];
}

void jpeg_decoder::PushBack(uint8_t byte)
{
    // Once the stack is full, further pushed bytes are dropped.
    if (m_pushCount < (int)sizeof(m_pushBack)) m_pushBack[m_pushCount++] = byte;
}

uint32_t jpeg_decoder::GetWord()
{
    // Two statements fix the order of the reads, which a single expression with two GetByte calls
    // would leave unspecified; the high byte comes first.
    uint32_t high = GetByte();
    return (high << 8) | GetByte();
}

void jpeg_decoder::ResetBits()
{
    // Dropping buffered bits and the marker flag lets the next scan or restart interval start on a
    // byte boundary; marker bytes already pushed back stay for the marker reader.
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_fakeBits = 0;
    m_markerHit = false;
}

void jpeg_decoder::NoteFakeBitsUsed()
{
    // Fed 1-bits sit at the bottom of the buffer. Once fewer bits remain than were fed, the
    // decoder has consumed made-up bits: the data is short, and the count is cut to what remains.
    if (m_fakeBits > m_bitCount) {
        m_fakeBits = m_bitCount;
        m_dataShort = true;
    }
}

// Fills the bit buffer with entropy-coded bytes, undoing byte stuffing. A marker stops the data:
// its two bytes go back to the input and 1-bits are fed in their place.
void jpeg_decoder::RefillBits()
{
    NoteFakeBitsUsed();
    // Eight buffered bytes with no FF among them go in whole, as many as fit, at once.
    if (!m_markerHit && !m_pushCount && m_inLeft >= 8) {
        uint64_t word;
        std::memcpy(&word, m_inBuffer + m_inPos, 8);
        const uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
        // That is, no byte of the eight is 0xFF, so none of them can start stuffing or a marker.
        if (!((~word - ones) & word & tops)) {  // no byte of ~word is zero
            // Only whole bytes that fit are taken. With 13 bits held, 6 bytes go in (count 61);
            // keep clears the bits below them, and the other 2 bytes stay in the input.
            const int bytes = (64 - m_bitCount) >> 3;
            const int count = m_bitCount + 8 * bytes;
            const uint64_t keep = ~(uint64_t)0 << (64 - count);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            word = __builtin_bswap64(word);  // the first byte on top
#endif
            m_bitBuffer |= (word >> m_bitCount) & keep;
            m_bitCount = count;
            m_inPos += bytes;
            m_inLeft -= bytes;
            return;
        }
    }
    // Byte-at-a-time path, which keeps going until more than 56 bits are held.
    while (m_bitCount <= 56) {
        // An ordinary byte with no 0xFF goes in directly, without GetByte.
        if (!m_markerHit && !m_pushCount && m_inLeft > 0 && m_inBuffer[m_inPos] != 0xFF) {
            --m_inLeft;
            m_bitBuffer |= (uint64_t)m_inBuffer[m_inPos++] << (56 - m_bitCount);
            m_bitCount += 8;
            continue;
        }
        uint32_t byte = 0xFF;
        if (m_markerHit) {
            // After a marker, 0xFF is fed as eight 1-bits, and they are counted as fake.
            m_fakeBits += 8;
        } else {
            byte = GetByte();
            // 0xFF followed by 0 is a stuffed data byte 0xFF, and the 0 is dropped. Any other
            // follower is a marker: both bytes are pushed back in reverse, so GetByte returns 0xFF
            // and then the code, and 1-bits are fed instead.
            if (byte == 0xFF) {
                uint32_t next = GetByte();
                if (next != 0) {
                    PushBack((uint8_t)next);
                    PushBack(0xFF);
                    m_markerHit = true;
                    m_fakeBits += 8;
                }
            }
        }
        m_bitBuffer |= (uint64_t)byte << (56 - m_bitCount);
        m_bitCount += 8;
    }
}

inline uint32_t jpeg_decoder::GetBits(int count)
{
    // A zero count takes nothing from the buffer; Extend(0) and a zero-length run rely on this.
    if (count <= 0) return 0;
    if (m_bitCount < count) RefillBits();
    // After a refill at least 57 bits are held, so any count up to 16 is available from the top of
    // the buffer.
    uint32_t bits = (uint32_t)(m_bitBuffer >> (64 - count));
    m_bitBuffer <<= count;
    m_bitCount -= count;
    NoteFakeBitsUsed();
    return bits;
}

inline int jpeg_decoder::Extend(int count)
{
    if (count <= 0) return 0;
    int v = (int)GetBits(count);
    // JPEG's sign extension of a size-count value. For count 3, bits 010 = 2 < 4, which gives 2 +
    // 1 − 8 = −5; bits 110 = 6 stays 6.
    return v < (1 << (count - 1)) ? v + 1 - (1 << count) : v;
}

bool jpeg_decoder::OutOfData() const
{
    // True when every bit left in the buffer is a made-up 1-bit fed after a marker.
    return m_markerHit && m_bitCount <= m_fakeBits;
}

bool jpeg_decoder::CheckDataWhole()
{
    if (m_dataShort) Fail(JPEG_CUT_SHORT);
    return !m_status;
}

inline int jpeg_decoder::DecodeSymbol(const HuffTable& table)
{
    if (m_bitCount < 16) RefillBits();
    // The top 9 bits index the look-up table. An entry is length << 8 | value, and zero means the
    // code is longer than 9 bits.
    const uint16_t entry = table.look[m_bitBuffer >> 55];
    if (entry) {
        const int length = entry >> 8;
        m_bitBuffer <<= length;
        m_bitCount -= length;
        NoteFakeBitsUsed();
        return entry & 0xFF;
    }
    const uint32_t code16 = (uint32_t)(m_bitBuffer >> 48);
    // Canonical search for codes of 10 to 16 bits. The first length whose largest code is not
    // below the read bits gives the code.
    for (int length = 10; length <= 16; ++length) {
        const int32_t code = (int32_t)(code16 >> (16 - length));
        if (code <= table.maxCode[length]) {
            m_bitBuffer <<= length;
            m_bitCount -= length;
            NoteFakeBitsUsed();
            // valueOffset turns the code into its index in values, and the mask keeps that index
            // inside the 256 entries.
            return table.values[(code + table.valueOffset[length]) & 0xFF];
        }
    }
    // No code of the table: the data ended at a marker (the 1-bits fed after it), or is corrupt.
    if (m_markerHit) {
        m_fakeBits = m_bitCount;
        m_dataShort = true;
    } else {
        Fail(JPEG_DECODE_ERROR);
    }
    // Returning 0 lets callers carry on as if they had read a zero difference or an end of block,
    // while the status or m_dataShort records what happened.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Markers

int jpeg_decoder::NextMarker()
{
    for (;;) {
        uint32_t c;
        // Skips to a 0xFF, then past any fill 0xFF bytes; a following 0 is stuffed data and the
        // search goes on.
        do c = GetByte();
        while (c != 0xFF && !m_status);
        do c = GetByte();
        while (c == 0xFF && !m_status);
        // After an error, EOI is returned, so callers' loops stop.
        if (m_status) return M_EOI;
        if (c != 0) return (int)c;
    }
}

bool jpeg_decoder::LocateStartOfImage()
{
    uint32_t last = GetByte();
    uint32_t c = GetByte();
    if (!(last == 0xFF && c == M_SOI)) {
        bool found = false;
        // The start-of-image pair FF D8 must appear within the first 512 bytes.
        for (int i = 2; i < 512 && !found; ++i) {
            last = c;
            c = GetByte();
            found = last == 0xFF && c == M_SOI;
        }
        if (!found) {
            Fail(JPEG_NOT_JPEG);
            return false;
        }
    }
    // The byte after SOI must be the 0xFF of the next marker. It is pushed back so that NextMarker
    // sees it.
    c = GetByte();
    if (c != 0xFF) {
        Fail(JPEG_NOT_JPEG);
        return false;
    }
    PushBack(0xFF);
    // From here on, errors met past the end of input become JPEG_CUT_SHORT.
    m_started = true;
    return true;
}

// Reads tables and skips other segments up to a frame, scan, start or end marker, which it gives.
bool jpeg_decoder::ReadMarkers(int* marker)
{
    while (!m_status) {
        const int m = NextMarker();
        if (m_status) break;
        switch (m) {
            case M_SOF0:
            case M_SOF1:
            case M_SOF2:
            case M_SOI:
            case M_EOI:
            case M_SOS:
                *marker = m;
                return true;
            // Arithmetic-coded frames and conditioning tables cannot be decoded.
            case M_SOF9:
            case M_DAC:
                Fail(JPEG_NO_ARITHMETIC_SUPPORT);
                break;
            // Lossless, hierarchical and other non-Huffman frame kinds are refused.
            case M_SOF3:
            case M_SOF5:
            case M_SOF6:
            case M_SOF7:
            case M_SOF10:
            case M_SOF11:
            case M_SOF13:
            case M_SOF14:
            case M_SOF15:
                Fail(JPEG_UNSUPPORTED_MARKER);
                break;
            case M_APP0:
            case M_APP14: ReadApplication(m); break;
            case M_DHT: ReadDHT(); break;
            case M_DQT: ReadDQT(); break;
            case M_DRI: ReadDRI(); break;
            case M_JPG:
            case M_TEM:
                Fail(JPEG_UNEXPECTED_MARKER);
                break;
            default:
                // A restart marker outside scan data is out of place.
                if (m >= M_RST0 && m <= M_RST7) Fail(JPEG_UNEXPECTED_MARKER);
                else SkipSegment();  // APPn, COM, DNL and the rest
                break;
        }
    }
    return false;
}

// APP0 "JFIF" says YCbCr; APP14 "Adobe" gives the colour transform in its twelfth byte.
bool jpeg_decoder::ReadApplication(int marker)
{
    // The length includes its own two bytes, so anything below 2 is malformed.
    uint32_t length = GetWord();
    if (length < 2) {
        Fail(JPEG_BAD_VARIABLE_MARKER);
        return false;
    }
    length -= 2;
    uint8_t head[12] = {0};
    // At most 12 bytes are kept to check the identifier; the rest of the segment is skipped.
    const uint32_t headBytes = length < sizeof(head) ? length : (uint32_t)sizeof(head);
    for (uint32_t i = 0; i < headBytes; ++i) head[i] = (uint8_t)GetByte();
    for (length -= headBytes; length && !m_status; --length) GetByte();
    // The 5-byte compare includes the terminating NUL of the literal.
    if (marker == M_APP0 && headBytes >= 5 && std::memcmp(head, "JFIF", 5) == 0) m_sawJFIF = true;
    if (marker == M_APP14 && headBytes >= 12 && std::memcmp(head, "Adobe", 5) == 0) m_adobeTransform = head[11];
    return !m_status;
}

bool jpeg_decoder::SkipSegment()
{
    uint32_t length = GetWord();
    if (length < 2) {
        Fail(JPEG_BAD_VARIABLE_MARKER);
        return false;
    }
    for (length -= 2; length && !m_status; --length) GetByte();
    return !m_status;
}

bool jpeg_decoder::ReadDHT()
{
    // left counts the segment's bytes. Each table needs 17 bytes (its kind byte and 16 counts)
    // plus its values.
    int32_t left = (int32_t)GetWord();
    if (left < 2) {
        Fail(JPEG_BAD_DHT_MARKER);
        return false;
    }
    left -= 2;
    while (left > 0 && !m_status) {
        if (left < 17) {
            Fail(JPEG_BAD_DHT_MARKER);
            return false;
        }
        const uint32_t kind = GetByte();
        // Class 0 uses slots 0–3 and class 1 uses slots 4–7, which is why ReadScan adds 4 to an AC
        // table index.
        const uint32_t index = kind & 15, tableClass = kind >> 4;
        if (index > 3 || index + 4 * tableClass > 7) {
            Fail(JPEG_BAD_DHT_INDEX);
            return false;
        }
        HuffTable& table = m_huff[index + 4 * tableClass];
        int total = 0;
        table.counts[0] = 0;
        for (int i = 1; i <= 16; ++i) total += table.counts[i] = (uint8_t)GetByte();
        // A table may hold at most 255 values.
        if (total > 255) {
            Fail(JPEG_BAD_DHT_COUNTS);
            return false;
        }
        left -= 17;
        if (left < total) {
            Fail(JPEG_BAD_DHT_MARKER);
            return false;
        }
        // Unused values are zeroed, so a masked index never reads stale symbols.
        std::memset(table.values, 0, sizeof(table.values));
        for (int i = 0; i < total; ++i) table.values[i] = (uint8_t)GetByte();
        left -= total;
        if (!BuildHuffTable(table)) return false;
    }
    return !m_status;
}

// Canonical codes from the counts, shortest first. A table with more codes than its lengths can
// hold would index past the look-up table: refused.
bool jpeg_decoder::BuildHuffTable(HuffTable& table)
{
    // The table is undefined until it is fully built, so a refused table cannot be used by
    // SetupScanTables.
    table.defined = false;
    std::memset(table.look, 0, sizeof(table.look));
    std::memset(table.fastAC, 0, sizeof(table.fastAC));
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = table.counts[length];
        // A code's value index is code + valueOffset[length]. maxCode is −1 for lengths with no
        // codes, so the search skips them.
        table.valueOffset[length] = index - (int32_t)code;
        // Example: with 3 codes of length 2 they are 00, 01 and 10, so maxCode[2] is 2, and the
        // next length starts from (3) << 1 = 6.
        table.maxCode[length] = count ? (int32_t)(code + count - 1) : -1;
        for (int i = 0; i < count; ++i, ++code, ++index) {
            // A code that needs more bits than its length means the counts are over-full.
            if (code >= (1u << length)) {
                Fail(JPEG_BAD_DHT_COUNTS);
                return false;
            }
            if (length <= 9) {
                // A short code fills every 9-bit index that starts with it. A 2-bit code 01 fills
                // entries 128 to 255.
                const uint32_t first = code << (9 - length), n = 1u << (9 - length);
                for (uint32_t j = 0; j < n; ++j)
                    table.look[first + j] = (uint16_t)((length << 8) | table.values[index]);
            }
        }
        code <<= 1;
    }
    // Above any 16-bit code.
    table.maxCode[17] = 0x7FFFFFFF;
    // Run, size and value at once for the codes whose value bits fit beside them in 11 bits.
    code = 0;
    index = 0;
    for (int length = 1; length <= kFastBits; ++length, code <<= 1)
        for (int i = 0; i < table.counts[length]; ++i, ++code, ++index) {
            const int symbol = table.values[index], run = symbol >> 4, size = symbol & 15;
            // Symbols with size 0 (end of block and the run of 16 zeros) are not in the fast
            // table, and neither are codes whose value bits do not fit in 11 bits.
            if (!size || length + size > kFastBits) continue;
            const uint32_t first = code << (kFastBits - length), n = 1u << (kFastBits - length);
            for (uint32_t j = 0; j < n; ++j) {
                // Takes the size value bits that follow the code and sign-extends them. For length
                // 3 and size 2, j >> 6 gives 0–3, which map to −3, −2, 2 and 3.
                int value = (int)(j >> (kFastBits - length - size));
                if (value < (1 << (size - 1))) value += 1 - (1 << size);
                // The value must fit the entry's high byte.
                if (value < -128 || value > 127) continue;
                // Low 4 bits hold the total bits used (2 to 11, never 0, so an entry is never
                // zero), then the run, with the signed value above them.
                table.fastAC[first + j] = (int16_t)(value * 256 + run * 16 + length + size);
            }
        }
    table.defined = true;
    return true;
}

bool jpeg_decoder::ReadDQT()
{
    int32_t left = (int32_t)GetWord();
    if (left < 2) {
        Fail(JPEG_BAD_DQT_MARKER);
        return false;
    }
    left -= 2;
    while (left > 0 && !m_status) {
        const uint32_t kind = GetByte();
        // A non-zero high nibble means 16-bit entries.
        const bool wide = (kind >> 4) != 0;
        const uint32_t index = kind & 15;
        if (index > 3) {
            Fail(JPEG_BAD_DQT_TABLE);
            return false;
        }
        // 65 bytes for an 8-bit table and 129 for a 16-bit one, the kind byte included.
        const int32_t need = 1 + 64 * (wide ? 2 : 1);
        if (left < need) {
            Fail(JPEG_BAD_DQT_LENGTH);
            return false;
        }
        for (int k = 0; k < 64; ++k)
            m_quant[index][kZigzag[k]] = (uint16_t)(wide ? GetWord() : GetByte());
        m_quantDefined[index] = true;
        left -= need;
    }
    return !m_status;
}

bool jpeg_decoder::ReadDRI()
{
    // The segment length must be exactly 4.
    if (GetWord() != 4) {
        Fail(JPEG_BAD_DRI_LENGTH);
        return false;
    }
    // An interval of 0 turns off restart handling.
    m_restartInterval = (int)GetWord();
    return true;
}

bool jpeg_decoder::ReadFrame(int marker)
{
    // Only SOF2 is progressive; SOF0 and SOF1 decode as sequential.
    m_progressive = marker == M_SOF2;
    const uint32_t length = GetWord();
    if (GetByte() != 8) {
        Fail(JPEG_BAD_PRECISION);
        return false;
    }
    m_height = (int)GetWord();
    // Height and width are read first, so a refused size is reported with both values read.
    m_width = (int)GetWord();  // both read first: a size refused is reported whole
    if (m_height < 1 || m_height > kMaxSide) {
        Fail(JPEG_BAD_HEIGHT);
        return false;
    }
    if (m_width < 1 || m_width > kMaxSide) {
        Fail(JPEG_BAD_WIDTH);
        return false;
    }
    m_frameCount = (int)GetByte();
    // Counts of 0 or 2 pass here and are refused by SetupColourSpace.
    if (m_frameCount > 4) {
        Fail(JPEG_TOO_MANY_COMPONENTS);
        return false;
    }
    // The header is 8 bytes plus 3 per component: 17 bytes for 3 components.
    if (length != 8 + 3 * (uint32_t)m_frameCount) {
        Fail(JPEG_BAD_SOF_LENGTH);
        return false;
    }
    for (int i = 0; i < m_frameCount; ++i) {
        Component& c = m_components[i];
        c.id = (int)GetByte();
        const uint32_t sampling = GetByte();
        // The high nibble is the horizontal sampling factor and the low nibble the vertical one.
        c.h = (int)(sampling >> 4);
        c.v = (int)(sampling & 15);
        c.quant = (int)GetByte();
        if (c.quant > 3) {
            Fail(JPEG_BAD_DQT_TABLE);
            return false;
        }
    }
    return !m_status;
}

bool jpeg_decoder::ReadScan()
{
    const uint32_t length = GetWord();
    m_scanCount = (int)GetByte();
    // The header is 6 bytes plus 2 per scan component.
    if (m_scanCount < 1 || m_scanCount > 4 || length != 6 + 2 * (uint32_t)m_scanCount) {
        Fail(JPEG_BAD_SOS_LENGTH);
        return false;
    }
    for (int i = 0; i < m_scanCount; ++i) {
        const int id = (int)GetByte();
        const uint32_t tables = GetByte();
        int found = -1;
        // Scan components are matched to frame components by id, not by position.
        for (int c = 0; c < m_frameCount && found < 0; ++c)
            if (m_components[c].id == id) found = c;
        if (found < 0) {
            Fail(JPEG_BAD_SOS_COMPONENT_ID);
            return false;
        }
        m_scanComponents[i] = found;
        m_components[found].dcTable = (int)(tables >> 4);
        m_components[found].acTable = (int)(tables & 15) + 4;
    }
    m_spectralStart = (int)GetByte();
    m_spectralEnd = (int)GetByte();
    const uint32_t approximation = GetByte();
    m_approxHigh = (int)(approximation >> 4);
    m_approxLow = (int)(approximation & 15);
    // A sequential scan always covers the full spectrum at full precision, whatever the header
    // says.
    if (!m_progressive) {
        m_spectralStart = 0;
        m_spectralEnd = 63;
        m_approxHigh = m_approxLow = 0;
    }
    return !m_status;
}

// ---------------------------------------------------------------------------------------------
// Set-up

// Every component's factors must divide the largest ones, so that each of its samples stands for
// a whole number of picture samples across and down. One component is grey whatever its factors.
bool jpeg_decoder::SetupLayout()
{
    if (!SetupColourSpace()) return false;
    // A single component is always sampled 1×1.
    if (m_frameCount == 1) m_components[0].h = m_components[0].v = 1;
    m_maxH = m_maxV = 1;
    int blocksPerMCU = 0;
    for (int i = 0; i < m_frameCount; ++i) {
        const Component& c = m_components[i];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
            Fail(JPEG_UNSUPPORTED_SAMP_FACTORS);
            return false;
        }
        m_maxH = c.h > m_maxH ? c.h : m_maxH;
        m_maxV = c.v > m_maxV ? c.v : m_maxV;
        blocksPerMCU += c.h * c.v;
    }
    for (int i = 0; i < m_frameCount; ++i)
        if (m_maxH % m_components[i].h || m_maxV % m_components[i].v) {
            Fail(JPEG_UNSUPPORTED_SAMP_FACTORS);
            return false;
        }
    // Example 4:2:0: Y is 2×2 and Cb and Cr are 1×1, so the MCU is 16×16 with 6 blocks. A width of
    // 100 gives 7 MCUs per row.
    m_mcuWide = 8 * m_maxH;
    m_mcuHigh = 8 * m_maxV;
    m_mcusPerRow = (m_width + m_mcuWide - 1) / m_mcuWide;
    m_mcusPerColumn = (m_height + m_mcuHigh - 1) / m_mcuHigh;
    // The per-row block count is capped.
    if (m_mcusPerRow * blocksPerMCU > kMaxBlocksPerRow) {
        Fail(JPEG_ASSERTION_ERROR);
        return false;
    }
    const size_t rowBytes = (size_t)m_mcusPerRow * m_mcuWide;
    for (int i = 0; i < m_frameCount; ++i) {
        Component& c = m_components[i];
        // Rounded up. In the 4:2:0 example, Cb is (100 + 1) / 2 = 50 samples across, which is 7
        // blocks.
        c.samplesWide = (m_width * c.h + m_maxH - 1) / m_maxH;
        c.samplesHigh = (m_height * c.v + m_maxV - 1) / m_maxV;
        c.blocksWide = (c.samplesWide + 7) / 8;
        c.blocksHigh = (c.samplesHigh + 7) / 8;
        // The store is padded to whole MCUs, so interleaved scans never index past it.
        c.storeWide = m_mcusPerRow * c.h;
        c.storeHigh = m_mcusPerColumn * c.v;
        c.upH = m_maxH / c.h;
        c.upV = m_maxV / c.v;
        // Where libjpeg filters: halves down, and halves across in rows of more than two samples.
        c.smooth = (c.upH == 1 && c.upV == 2) || (c.upH == 2 && c.upV <= 2 && c.samplesWide > 2);
        c.planeWide = c.storeWide * 8;
        // The plane holds three MCU rows of samples, used in rotation: previous, current and next.
        c.planeHigh = c.v * 8;
        c.plane = (uint8_t*)Alloc((size_t)c.planeWide * c.planeHigh * 3);
        // Only a subsampled component needs a row buffer for its upsampled samples.
        if (c.upH > 1 || c.upV > 1) c.upsampled = (uint8_t*)Alloc(rowBytes);
    }
    m_row = (uint8_t*)Alloc(rowBytes * m_bytesPerPixel);
    const Component* c = m_components;
    // Components 1 and 2 are read only when the colour space is YCbCr, which means there are three
    // components.
    m_halfChroma = m_colourSpace == JPEG_YCBCR && c[0].upH == 1 && c[0].upV == 1 && c[1].smooth && c[2].smooth &&
                   c[1].upH == 2 && c[1].upV == 2 && c[2].upH == 2 && c[2].upV == 2;
    return !m_status;
}

bool jpeg_decoder::SetupColourSpace()
{
    switch (m_frameCount) {
        case 1:
            m_colourSpace = JPEG_GREY;
            m_bytesPerPixel = 1;
            return true;
        case 3: {
            const bool namedRGB = m_components[0].id == 'R' && m_components[1].id == 'G' && m_components[2].id == 'B';
            // A JFIF header wins, then an Adobe transform (0 means RGB), then component ids 'R',
            // 'G' and 'B'.
            if (m_sawJFIF) m_colourSpace = JPEG_YCBCR;
            else if (m_adobeTransform >= 0) m_colourSpace = m_adobeTransform == 0 ? JPEG_RGB : JPEG_YCBCR;
            else m_colourSpace = namedRGB ? JPEG_RGB : JPEG_YCBCR;
            m_bytesPerPixel = 4;
            return true;
        }
        case 4:
            // With no Adobe marker (−1) or transform 0, the data is treated as CMYK.
            m_colourSpace = m_adobeTransform > 0 ? JPEG_YCCK : JPEG_CMYK;
            m_bytesPerPixel = 4;
            return true;
        default:
            Fail(JPEG_UNSUPPORTED_COLORSPACE);
            return false;
    }
}

// The tables the current scan needs must be defined.
bool jpeg_decoder::SetupScanTables()
{
    const bool dcScan = m_spectralStart == 0;
    for (int i = 0; i < m_scanCount; ++i) {
        Component& c = m_components[m_scanComponents[i]];
        if (!m_quantDefined[c.quant]) {
            Fail(JPEG_UNDEFINED_QUANT_TABLE);
            return false;
        }
        // DC refinement scans read bare bits and need no DC table; progressive DC scans need no AC
        // table.
        const bool needDC = dcScan && m_approxHigh == 0;
        const bool needAC = !m_progressive || !dcScan;
        if ((needDC && (c.dcTable > 3 || !m_huff[c.dcTable].defined)) ||
            (needAC && (c.acTable > 7 || !m_huff[c.acTable].defined))) {
            Fail(JPEG_UNDEFINED_HUFF_TABLE);
            return false;
        }
        // Predictions restart at zero for each scan.
        c.dcPrediction = 0;
    }
    m_restartsLeft = m_restartInterval;
    m_nextRestart = 0;
    m_eobRun = 0;
    ResetBits();
    return true;
}

int jpeg_decoder::begin()
{
    // −1 when the constructor already failed; a JPEG status code when setup or the first scan
    // fails.
    if (m_status) return -1;
    int marker = 0;
    if (SetupLayout() && ReadMarkers(&marker)) {
        if (marker != M_SOS) Fail(JPEG_UNEXPECTED_MARKER);
        else if (ReadScan()) {
            // True only when the scan holds every frame component, each once.
            bool interleavedWhole = m_scanCount == m_frameCount;
            for (int i = 0; i < m_scanCount; ++i)
                for (int j = 0; j < i; ++j)
                    if (m_scanComponents[i] == m_scanComponents[j]) interleavedWhole = false;
            // Progressive images, and sequential ones split over several scans, are decoded whole
            // now. Otherwise the first scan is decoded lazily by decode.
            m_storedScans = m_progressive || !interleavedWhole;
            if (m_storedScans) DecodeStoredScans();
            else SetupScanTables();
        }
    }
    if (m_status) {
        Release();
        return m_status;
    }
    // decode counts rows down from the height.
    m_linesLeft = m_height;
    m_ready = true;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Entropy-coded data

// Before an MCU whose interval is used up: the next restart marker, in sequence, resets the
// predictions. An end of image in its place ends the data before the picture.
bool jpeg_decoder::ProcessRestart()
{
    // Discards the padding bits and the marker flag. The marker bytes that RefillBits pushed back
    // are read next.
    ResetBits();
    int searched = 0;
    uint32_t c = GetByte();
    while (c != 0xFF) {
        if (++searched >= kRestartSearch) {
            Fail(JPEG_BAD_RESTART_MARKER);
            return false;
        }
        c = GetByte();
    }
    do c = GetByte();
    while (c == 0xFF && !m_status);
    // An end of image here means the data stopped before the picture was complete.
    if (c == M_EOI) {
        Fail(JPEG_CUT_SHORT);
        return false;
    }
    // Restart markers must arrive in order, RST0 to RST7 and round again.
    if (c != (uint32_t)(M_RST0 + m_nextRestart)) {
        Fail(JPEG_BAD_RESTART_MARKER);
        return false;
    }
    for (int i = 0; i < m_frameCount; ++i) m_components[i].dcPrediction = 0;
    m_eobRun = 0;
    m_restartsLeft = m_restartInterval;
    m_nextRestart = (m_nextRestart + 1) & 7;
    return true;
}

// One sequential block: DC difference and AC run/size symbols into coefficients in natural order,
// each multiplied by its quantisation value. False on corrupt data; hasAC tells whether any AC
// coefficient was coded.
bool jpeg_decoder::DecodeBlock(Component& c, int16_t* coefficients, const uint16_t* quant, bool* hasAC)
{
    *hasAC = false;
    // A DC difference size above 15 cannot be coded.
    const int s = DecodeSymbol(m_huff[c.dcTable]);
    if (s > 15) {
        Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
        return false;
    }
    // Each DC value is coded as the difference from the component's previous one.
    int prediction = c.dcPrediction + Extend(s);
    if (prediction > kMaxPrediction) prediction = kMaxPrediction;
    if (prediction < -kMaxPrediction) prediction = -kMaxPrediction;
    c.dcPrediction = prediction;
    // Stored dequantised, so the result can go straight to the inverse DCT.
    coefficients[0] = JpegClampCoefficient(prediction * (int32_t)quant[0]);
    // The codes of the fast table leave the count of fed 1-bits alone: it is brought down to the
    // bits left before the next refill and when the block ends.
    const HuffTable& ac = m_huff[c.acTable];
    bool coded = false, whole = true;
    for (int k = 1; k < 64;) {
        if (m_bitCount < 16) RefillBits();
        // The top 11 bits index the fast table. A hit gives the run, value and bit count at once.
        const int fast = ac.fastAC[m_bitBuffer >> (64 - kFastBits)];
        int run, value;
        if (fast) {
            const int bits = fast & 15;
            m_bitBuffer <<= bits;
            m_bitCount -= bits;
            // The arithmetic shift keeps the value's sign: for −3, (−768 + small) >> 8 is −3.
            run = (fast >> 4) & 15;
            value = fast >> 8;
        } else {
            const int rs = DecodeSymbol(ac);
            const int size = rs & 15;
            run = rs >> 4;
            if (!size) {
                // Size 0 with a run below 15 ends the block; run 15 skips 16 zeros.
                if (run != 15) break;
                k += 16;
                continue;
            }
            value = Extend(size);
        }
        k += run;
        // A run past the last coefficient is corrupt, or cut short if a marker has been hit.
        if (k > 63) {
            Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
            whole = false;
            break;
        }
        const int at = kZigzag[k++];
        coefficients[at] = JpegClampCoefficient(value * (int32_t)quant[at]);
        coded = true;
    }
    // Also accounts for fed 1-bits that the fast-table codes used.
    NoteFakeBitsUsed();
    if (m_dataShort) Fail(JPEG_CUT_SHORT);
    *hasAC = coded;
    return whole && !m_status;
}

// A block whose data is not there (the scan's data ended before it) cuts the picture short.
bool jpeg_decoder::DecodeMCURow(int mcuRow)
{
    int16_t block[64];
    for (int mx = 0; mx < m_mcusPerRow; ++mx) {
        // Every MCU of the interval uses one count; at zero, the next restart marker must come
        // first.
        if (m_restartInterval) {
            if (!m_restartsLeft && !ProcessRestart()) return false;
            --m_restartsLeft;
        }
        for (int i = 0; i < m_scanCount; ++i) {
            Component& c = m_components[m_scanComponents[i]];
            const uint16_t* quant = m_quant[c.quant];
            // MCU rows rotate through the three slots of the plane.
            uint8_t* slot = c.plane + (size_t)(mcuRow % 3) * c.planeHigh * c.planeWide;
            for (int by = 0; by < c.v; ++by)
                for (int bx = 0; bx < c.h; ++bx) {
                    uint8_t* out = slot + by * 8 * c.planeWide + (mx * c.h + bx) * 8;
                    std::memset(block, 0, sizeof(block));
                    bool hasAC = false;
                    // Data ending before a block cuts the picture short.
                    if (OutOfData()) Fail(JPEG_CUT_SHORT);
                    if (m_status || !DecodeBlock(c, block, quant, &hasAC)) return false;
                    // With no AC coefficients, FlatBlock gives the same flat block without running
                    // the inverse DCT.
                    if (hasAC) m_steps.inverseDCT(block, out, c.planeWide);
                    else FlatBlock(block[0], out, c.planeWide);
                }
        }
    }
    return true;
}

// One block of a scan decoded into the coefficient store: a whole sequential block, or the part
// a progressive scan codes (DC first or refinement, AC first or refinement).
// A block that needs data the scan no longer has (the data ended before it) cuts the picture short;
// inside an end-of-band run a first AC scan needs none.
bool jpeg_decoder::DecodeStoredBlock(Component& c, int16_t* block)
{
    // Inside an end-of-band run, a first AC scan reads no bits, so running out of data is not an
    // error there.
    if (OutOfData() && !(m_progressive && m_spectralStart != 0 && m_eobRun)) {
        Fail(JPEG_CUT_SHORT);
        return false;
    }
    const int low = m_approxLow;
    if (!m_progressive) {  // quantised values: the stores are scaled when rows are made
        int16_t coefficients[64] = {0};
        bool hasAC = false;
        if (!DecodeBlock(c, coefficients, kUnscaled, &hasAC)) return false;
        std::memcpy(block, coefficients, sizeof(coefficients));
        return true;
    }
    if (m_spectralStart == 0) {
        if (m_approxHigh == 0) {
            const int s = DecodeSymbol(m_huff[c.dcTable]);
            if (s > 15) {
                Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
                return false;
            }
            int prediction = c.dcPrediction + Extend(s);
            if (prediction > kMaxPrediction) prediction = kMaxPrediction;
            if (prediction < -kMaxPrediction) prediction = -kMaxPrediction;
            c.dcPrediction = prediction;
            // DC first scan: the value is scaled to its bit position, low.
            block[0] = (int16_t)(prediction * (1 << low));
        } else if (GetBits(1)) {
            block[0] = (int16_t)(block[0] | (1 << low));
        }
        return !m_status;
    }

    const HuffTable& ac = m_huff[c.acTable];
    if (m_approxHigh == 0) {  // AC first
        // A block inside an end-of-band run keeps its zeros.
        if (m_eobRun) {
            --m_eobRun;
            return true;
        }
        for (int k = m_spectralStart; k <= m_spectralEnd;) {
            const int rs = DecodeSymbol(ac);
            const int run = rs >> 4, size = rs & 15;
            if (size) {
                k += run;
                if (k > 63) {
                    Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
                    return false;
                }
                block[kZigzag[k++]] = (int16_t)(Extend(size) * (1 << low));
            } else if (run < 15) {
                // The run counts this block too, so one is taken off: run 2 with bits 01 leaves 4
                // more blocks to skip.
                m_eobRun = (1 << run) - 1;
                if (run) m_eobRun += (int)GetBits(run);
                break;
            } else {
                k += 16;
            }
        }
        return !m_status;
    }

    // AC refinement: a correction bit for every coefficient already non-zero in the band; new
    // coefficients of +-2^low placed after their run of zeros.
    const int plus = 1 << low, minus = -(1 << low);
    int k = m_spectralStart;
    if (!m_eobRun) {
        for (; k <= m_spectralEnd; ++k) {
            const int rs = DecodeSymbol(ac);
            int run = rs >> 4;
            int size = rs & 15;
            int value = 0;
            if (size) {
                // New coefficients in a refinement scan are always of size 1.
                if (size != 1) {
                    Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
                    return false;
                }
                value = GetBits(1) ? plus : minus;
            } else if (run != 15) {
                // Here the count includes this block; the tail below refines it and takes it off.
                m_eobRun = 1 << run;
                if (run) m_eobRun += (int)GetBits(run);
                break;
            }
            // Walks the band: coefficients already non-zero take a correction bit, and zeros count
            // down the run. The new value lands on the zero after the run.
            while (k <= m_spectralEnd) {
                int16_t& coefficient = block[kZigzag[k]];
                if (coefficient) {
                    // The correction is added only if that bit is not already set, so a repeated
                    // scan does not double it.
                    if (GetBits(1) && (coefficient & plus) == 0)
                        coefficient = (int16_t)(coefficient + (coefficient >= 0 ? plus : minus));
                } else if (--run < 0) {
                    break;
                }
                ++k;
            }
            if (value) {
                if (k > 63) {
                    Fail(m_markerHit ? JPEG_CUT_SHORT : JPEG_DECODE_ERROR);
                    return false;
                }
                block[kZigzag[k]] = (int16_t)value;
            }
        }
    }
    // Remaining non-zero coefficients of a block inside the run still take their correction bits.
    if (m_eobRun) {
        for (; k <= m_spectralEnd; ++k) {
            int16_t& coefficient = block[kZigzag[k]];
            if (coefficient && GetBits(1) && (coefficient & plus) == 0)
                coefficient = (int16_t)(coefficient + (coefficient >= 0 ? plus : minus));
        }
        --m_eobRun;
    }
    return !m_status;
}

bool jpeg_decoder::DecodeStoredScan()
{
    if (m_progressive) {
        const bool dcScan = m_spectralStart == 0;
        // DC scans must cover only coefficient 0, and AC scans must have exactly one component.
        if (m_spectralEnd < m_spectralStart || m_spectralEnd > 63 || (!dcScan && m_scanCount != 1) ||
            (dcScan && m_spectralEnd != 0)) {
            Fail(JPEG_BAD_SOS_SPECTRAL);
            return false;
        }
        // A refinement scan must lower the precision by exactly one bit.
        if ((m_approxHigh != 0 && m_approxHigh != m_approxLow + 1) || m_approxLow > 13) {
            Fail(JPEG_BAD_SOS_SUCCESSIVE);
            return false;
        }
    }
    if (!SetupScanTables()) return false;

    // A single-component scan covers only the component's own blocks, not the padding up to whole
    // MCUs.
    if (m_scanCount == 1) {  // one component: its own blocks in natural order
        Component& c = m_components[m_scanComponents[0]];
        for (int by = 0; by < c.blocksHigh; ++by)
            for (int bx = 0; bx < c.blocksWide; ++bx) {
                if (m_restartInterval) {
                    if (!m_restartsLeft && !ProcessRestart()) return false;
                    --m_restartsLeft;
                }
                if (!DecodeStoredBlock(c, c.store + ((size_t)by * c.storeWide + bx) * 64) || !CheckDataWhole()) return false;
            }
        return true;
    }
    // Interleaved scans go MCU by MCU, each component contributing h×v blocks.
    for (int my = 0; my < m_mcusPerColumn; ++my)
        for (int mx = 0; mx < m_mcusPerRow; ++mx) {
            if (m_restartInterval) {
                if (!m_restartsLeft && !ProcessRestart()) return false;
                --m_restartsLeft;
            }
            for (int i = 0; i < m_scanCount; ++i) {
                Component& c = m_components[m_scanComponents[i]];
                for (int v = 0; v < c.v; ++v)
                    for (int h = 0; h < c.h; ++h) {
                        const size_t index = (size_t)(my * c.v + v) * c.storeWide + (size_t)(mx * c.h + h);
                        if (!DecodeStoredBlock(c, c.store + index * 64) || !CheckDataWhole()) return false;
                    }
            }
        }
    return true;
}

// Every scan up to the end of the image, into one coefficient store per component.
bool jpeg_decoder::DecodeStoredScans()
{
    // Total store size is checked before anything is allocated.
    m_storeBytes = 0;
    for (int i = 0; i < m_frameCount; ++i)
        m_storeBytes += (size_t)m_components[i].storeWide * m_components[i].storeHigh * 64 * sizeof(int16_t);
    if (m_storeBytes > kMaxCoefficientBytes) {
        Fail(JPEG_NOTENOUGHMEM);
        return false;
    }
    for (int i = 0; i < m_frameCount; ++i) {
        Component& c = m_components[i];
        // Alloc zeroes the stores, which the progressive scans build on.
        c.store = (int16_t*)Alloc((size_t)c.storeWide * c.storeHigh * 64 * sizeof(int16_t));
    }
    while (!m_status) {
        if (!DecodeStoredScan()) return false;
        // Drops the scan's leftover bits, so the marker search starts from the pushed-back marker
        // bytes.
        ResetBits();
        int marker = 0;
        if (ReadMarkers(&marker) && marker == M_EOI) {
            // An end made up after the input ran out ends the picture only right after a scan's data.
            if (m_madeUpBytes > 2) Fail(JPEG_CUT_SHORT);
            return !m_status;
        }
        if (!m_status && marker != M_SOS) Fail(JPEG_UNEXPECTED_MARKER);
        if (!m_status) ReadScan();
    }
    return false;
}

void jpeg_decoder::StoredMCURow(int mcuRow)
{
    // Every component has all its coefficients stored, so the whole MCU row is rebuilt across the
    // padded store width.
    int16_t scaled[64];
    for (int i = 0; i < m_frameCount; ++i) {
        Component& c = m_components[i];
        const uint16_t* quant = m_quant[c.quant];
        uint8_t* slot = c.plane + (size_t)(mcuRow % 3) * c.planeHigh * c.planeWide;
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.storeWide; ++bx) {
                const int16_t* block = c.store + ((size_t)(mcuRow * c.v + by) * c.storeWide + bx) * 64;
                m_steps.dequantise(block, quant, scaled);
                m_steps.inverseDCT(scaled, slot + by * 8 * c.planeWide + bx * 8, c.planeWide);
            }
    }
}

bool jpeg_decoder::ProduceMCURow(int mcuRow)
{
    // Sequential one-scan images decode their data here, on demand; stored images are already
    // decoded.
    if (!m_storedScans) return DecodeMCURow(mcuRow);
    StoredMCURow(mcuRow);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

const uint8_t* jpeg_decoder::SampleRow(const Component& c, int row) const
{
    // Example: with planeHigh 16, sample row 37 is in MCU row 2, so it is slot 2, row 5.
    const int mcuRow = row / c.planeHigh;
    return c.plane + ((size_t)(mcuRow % 3) * c.planeHigh + row % c.planeHigh) * c.planeWide;
}

// Halves are filtered where libjpeg filters them (the nearer sample row weighs three times the
// further one, which is the row above for even picture rows and the row below for odd ones, the
// edge rows standing in for the rows beyond them); other fractions repeat their samples.
const uint8_t* jpeg_decoder::FurtherRow(const Component& c, int y) const
{
    const int nearer = y / c.upV;
    // Example: for y = 5, nearer is 2 and further is 3; for y = 4, further is 1. Rows off the edge
    // are clamped.
    const int further = (y & 1) ? nearer + 1 : nearer - 1;
    return SampleRow(c, further < 0 ? 0 : (further >= c.samplesHigh ? c.samplesHigh - 1 : further));
}

const uint8_t* jpeg_decoder::ComponentRow(Component& c, int y)
{
    const uint8_t* in = SampleRow(c, y / c.upV);
    if (c.upH == 1 && c.upV == 1) return in;
    if (c.smooth && c.upV == 2) {
        const uint8_t* other = FurtherRow(c, y);
        if (c.upH == 2) {
            m_steps.upsampleH2V2(in, other, c.upsampled, c.samplesWide);
        } else {
            // Rounding bias: 1 for even rows and 2 for odd rows, (3 × nearer + further + bias) >>
            // 2.
            const int bias = (y & 1) ? 2 : 1;
            for (int x = 0; x < c.samplesWide; ++x) c.upsampled[x] = (uint8_t)((in[x] * 3 + other[x] + bias) >> 2);
        }
    } else if (c.smooth) {
        m_steps.upsampleH2V1(in, c.upsampled, c.samplesWide);
    } else if (c.upH == 1) {
        return in;
    } else {
        // Other fractions repeat each sample upH times.
        for (int x = 0; x < c.samplesWide; ++x) std::memset(c.upsampled + x * c.upH, in[x], (size_t)c.upH);
    }
    return c.upsampled;
}

namespace {

// a x k / 255, rounded: an ink amount scaled by the black of a CMYK sample as Adobe stores it.
inline uint8_t ScaleByBlack(int a, int k)
{
    const int t = a * k + 128;
    // Example: a = k = 255 gives t = 65153, then (65153 + 254) >> 8 = 255.
    return (uint8_t)((t + (t >> 8)) >> 8);
}

}

void jpeg_decoder::ConvertRow(int y, uint8_t* out)
{
    if (m_halfChroma) {  // the usual 4:2:0: its chroma upsampled and coloured in one step
        const Component &cb = m_components[1], &cr = m_components[2];
        m_steps.colourRowH2V2(SampleRow(m_components[0], y), SampleRow(cb, y / 2), FurtherRow(cb, y),
                              SampleRow(cr, y / 2), FurtherRow(cr, y), out, m_width);
        return;
    }
    const uint8_t* rows[4] = {0, 0, 0, 0};
    for (int i = 0; i < m_frameCount; ++i) rows[i] = ComponentRow(m_components[i], y);
    switch (m_colourSpace) {
        case JPEG_GREY:
            // Grey rows are one byte per pixel.
            std::memcpy(out, rows[0], (size_t)m_width);
            return;
        case JPEG_YCBCR:
            m_steps.colourRow(rows[0], rows[1], rows[2], out, m_width);
            return;
        case JPEG_RGB:
            // Colour rows are four bytes per pixel, with 255 in the fourth.
            for (int x = 0; x < m_width; ++x, out += 4) {
                out[0] = rows[0][x];
                out[1] = rows[1][x];
                out[2] = rows[2][x];
                out[3] = 255;
            }
            return;
        case JPEG_CMYK:
            for (int x = 0; x < m_width; ++x, out += 4) {
                out[0] = ScaleByBlack(rows[0][x], rows[3][x]);
                out[1] = ScaleByBlack(rows[1][x], rows[3][x]);
                out[2] = ScaleByBlack(rows[2][x], rows[3][x]);
                out[3] = 255;
            }
            return;
        case JPEG_YCCK:  // YCbCr to the inks' complements, then as CMYK
            m_steps.colourRow(rows[0], rows[1], rows[2], out, m_width);
            for (int x = 0; x < m_width; ++x, out += 4) {
                // The converted colour is inverted into ink amounts before the black scaling.
                out[0] = ScaleByBlack(255 - out[0], rows[3][x]);
                out[1] = ScaleByBlack(255 - out[1], rows[3][x]);
                out[2] = ScaleByBlack(255 - out[2], rows[3][x]);
            }
            return;
    }
}

// An MCU row is made when its first picture row is asked for, together with the next one, whose
// first samples the upsampling of its last rows reads.
int jpeg_decoder::decode(const uint8_t** row, uint32_t* rowBytes)
{
    // Returns 0 with a row, 1 once every row has been given, and −1 after a failure or before a
    // successful begin.
    if (m_status || !m_ready) return -1;
    if (!m_linesLeft) return 1;
    const int y = m_height - m_linesLeft;
    if (y % m_mcuHigh == 0) {
        const int mcuRow = y / m_mcuHigh;
        // The first call makes MCU rows 0 and 1; each later MCU row's first line makes the row
        // after it. The next row must exist before this row's last lines are upsampled.
        if ((mcuRow == 0 && !ProduceMCURow(0)) || (mcuRow + 1 < m_mcusPerColumn && !ProduceMCURow(mcuRow + 1))) {
            Release();
            return -1;
        }
    }
    // All rows share one buffer, so the returned pointer is valid only until the next call.
    ConvertRow(y, m_row);
    --m_linesLeft;
    if (row) *row = m_row;
    if (rowBytes) *rowBytes = (uint32_t)(m_width * m_bytesPerPixel);
    return 0;
}
