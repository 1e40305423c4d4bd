// The whole picture chain on arbitrary bytes: nPicture::LoadContent with every codec the player
// registers (the TGA reader, the engine's JPEG decoder, then stb_image for PNG, BMP, TGA, PSD, HDR
// and JPEG), under the decoders' own limits on declared sizes. A picture that loads is whole,
// within the limits, and wrote no line; a file refused leaves no pixels and writes exactly one
// line. Pictures that load are converted as the loaders convert them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pictures/nPicture.h"
#include "pictures/nPictureIOCodec.h"
#include "tests/fuzz/nFuzzSupport.h"

namespace {

// Counts the lines written, and writes nothing.
class nCountingLog : public nLog
{
public:
    int lines = 0;

protected:
    void Write(const char* text, size_t length) override
    {
        for (size_t i = 0; i < length; ++i) lines += text[i] == '\n';
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static nCountingLog* log = [] {
        nCountingLog* counting = new nCountingLog();
        g_log = counting;
        nIO::SetCurrentFS(reinterpret_cast<nIOBaseFS*>(nIO::GetMemoryFS()));
        RegisterPictureCodecs(false);
        return counting;
    }();
    if (size > (1u << 20)) return 0;
    nFuzzStore("in.pic", data, size);
    log->lines = 0;
    nPicture picture;
    const bool loaded = nPicture::LoadContent(&picture, "in.pic");
    if (!loaded) {
        if (picture.GetPixels() || log->lines != 1) abort();
        return 0;
    }
    const uint32_t w = picture.GetWidth(), h = picture.GetHeight();
    if (log->lines != 0 || !picture.GetPixels() || picture.GetFormat() != PixelFormatBGRA8 ||
        !nPictureSizeAllowed(w, h) || picture.GetByteSize() != size_t(w) * h * 4)
        abort();
    volatile uint8_t last = picture.GetPixels()[picture.GetByteSize() - 1];  // every byte is there
    (void)last;
    if (!picture.Convert(PixelFormatRGBA8)) abort();
    return 0;
}
