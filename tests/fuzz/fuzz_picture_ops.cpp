// Arbitrary bytes as a list of picture operations: a picture of up to 40 x 40 pixels in one of
// the formats, then fills, plots, lines, blits, flips, samples, convolutions and resizes with
// numbers from the input, including infinite, NaN, huge and negative ones. Nothing may be touched
// outside the pictures and every operation must end.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "pictures/nPicture.h"
#include "pictures/nPictureOps.h"
#include "tests/fuzz/nFuzzSupport.h"

namespace {

// Hands out the input one byte at a time and yields 0 once it is used up, so a step that runs past
// the end still gets arguments.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The low three bits pick the kind: 0 gives INT32_MIN, 1 gives INT32_MAX, 2 gives 0 down to
    // -255 from the next byte, and 3 to 7 give -4 to 43. For example, bytes 5 and 50 give 50 % 48
    // - 4 = 2.
    int32_t Int()
    {
        switch (Byte() & 7) {
            case 0: return -2147483647 - 1;
            case 1: return 2147483647;
            case 2: return -int32_t(Byte());
            default: return int32_t(Byte() % 48) - 4;
        }
    }
    // Values 0 to 3 of the low four bits give NaN, infinity, -1e30 and 1e30. Otherwise the next
    // byte is read as signed and divided by 4, so 0xFE gives -0.5 and the range is -32 to 31.75.
    float Float()
    {
        switch (Byte() & 15) {
            case 0: return std::numeric_limits<float>::quiet_NaN();
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -1e30f;
            case 3: return 1e30f;
            default: return float(int8_t(Byte())) / 4.0f;
        }
    }
    nRect Rect() { return nRect{Int(), Int(), Int(), Int()}; }
    nRectF RectF() { return nRectF{Float(), Float(), Float(), Float()}; }

private:
    const uint8_t* m_data;
    size_t m_size, m_pos = 0;
};

const nPictureFormat* const kFormats[] = {&PixelFormatRGBA8, &PixelFormatBGRA8, &PixelFormatARGB8, &PixelFormatRGB24,
                                          &PixelFormatRGB565, &PixelFormatRGBFloat};

// Each side is 0 to 40. A zero side or a failed Allocate leaves the picture empty, so later steps
// also run on empty pictures.
void MakePicture(Reader& in, nPicture& p)
{
    const uint32_t w = in.Byte() % 41, h = in.Byte() % 41;
    const nPictureFormat& format = *kFormats[in.Byte() % 6];
    if (!w || !h || !p.Allocate(w, h, format)) return;
    // A byte pattern that depends on the width, so the contents are not all zero.
    for (size_t i = 0; i < p.GetByteSize(); ++i) p.GetPixels()[i] = uint8_t(i * 37 + w);
    // Float formats are refilled with finite values from 0 to 1 in sixths, because the byte
    // pattern could form NaN or infinite floats.
    if (format.isFloat)
        for (size_t i = 0; i < p.GetByteSize() / 4; ++i) ((float*)p.GetPixels())[i] = float(i % 7) / 6.0f;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static nQuietLog quiet;
    g_log = &quiet;
    if (size > 4096) return 0;
    Reader in(data, size);
    nPicture first, second;
    MakePicture(in, first);
    MakePicture(in, second);
    nPicture* a = &first;
    nPicture* b = &second;
    // All ones to start with; each convolution step changes only the first nine entries, so later
    // entries stay 1.
    int32_t kernel[64 * 64];
    for (int32_t& k : kernel) k = 1;
    // The rectangle, clip and flag are read before the opcode on every step, whichever operation
    // follows. There are at most 64 steps.
    for (int step = 0; in.More() && step < 64; ++step) {
        const nRect rect = in.Rect();
        const nRectF clip = in.RectF();
        const bool withRect = in.Byte() & 1;
        switch (in.Byte() % 11) {
            case 0: a->FillRect(in.Float(), in.Float(), in.Float(), in.Float(), withRect ? &rect : nullptr); break;
            case 1: a->PlotPixel(in.Float(), in.Float(), 1, 0.5f, 0, in.Float(), withRect ? &clip : nullptr); break;
            case 2: a->PlotPixelSmooth(in.Float(), in.Float(), 0, 1, 0.5f, in.Float(), withRect ? &clip : nullptr); break;
            case 3:
                a->DrawLine(in.Byte() & 1, in.Float(), in.Float(), in.Float(), in.Float(), 1, 1, 1, 1,
                            withRect ? &clip : nullptr);
                break;
            case 4: {
                const nRect to = in.Rect();
                // The source rectangle and the target rectangle are each used only when their
                // input bit is set.
                BlitPicture(*b, *a, withRect ? &rect : nullptr, (in.Byte() & 1) ? &to : nullptr, in.Int());
                break;
            }
            case 5: a->Flip(in.Byte() & 1, in.Byte() & 1); break;
            case 6: a->SamplePacked(in.Float(), in.Float()); break;
            case 7: {
                const int32_t kw = in.Int(), kh = in.Int();
                for (int i = 0; i < 9; ++i) kernel[i] = int32_t(int8_t(in.Byte()));
                a->ApplyConvolution(kw, kh, kernel, withRect ? &rect : nullptr);
                break;
            }
            case 8: {
                int32_t w = in.Int(), h = in.Int();
                // Negative sizes still pass through to Resize.
                if (w > 200 || h > 200) break;  // large pictures only cost time
                a->Resize(w, h);
                // Ends the run once the picture has more than 40,000 pixels; 200 by 200 is exactly
                // the limit and continues.
                if (a->GetWidth() * uint64_t(a->GetHeight()) > 40000) return 0;
                break;
            }
            case 9: a->Convert(*kFormats[in.Byte() % 6]); break;
            // Opcode 10 swaps the two pictures, so later steps work on the other one and blits run
            // the other way.
            default: std::swap(a, b); break;
        }
    }
    return 0;
}
