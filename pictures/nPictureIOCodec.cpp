/*
 * Decoder registry and the loading path. CheckDeclaredSize gives decoders one verdict on a
 * declared size, and codecs join a process-wide list where a repeated name keeps the first.
 * LoadContent tries the TGA reader, then each codec in registry order, and hands a decoded block
 * to the picture. When nothing decodes the file, it fills the caller's limit or logs a line.
 */
#include "pictures/nPictureIOCodec.h"

#include "core/nIOFile.h"
#include "core/nLog.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureIOSTBCodec.h"
#include "pictures/nPictureIOSmallCodec.h"
#include "pictures/nPictureTGA.h"

nPictureVerdict CheckDeclaredSize(nPictureDecoding& out, uint32_t width, uint32_t height, uint32_t bytesPerPixel)
{
    // The size is recorded before any check, so a TooLarge or OverTotal verdict still reports what
    // the file declared.
    out.width = width;
    out.height = height;
    if (!nPictureSizeAllowed(width, height, bytesPerPixel)) return nPictureVerdict::TooLarge;
    // The product is taken in 64 bits at 4 bytes a pixel whatever bytesPerPixel is, because the
    // total limits the BGRA8 result: 65536 x 65536 gives 2^34, which would wrap in 32 bits.
    return (uint64_t)width * height * 4 > out.mostBytes ? nPictureVerdict::OverTotal : nPictureVerdict::Decoded;
}

nPictureIOCodec::nPictureIOCodec(const char* name, const char* description, uint32_t flags)
    : nLinkedListEntryId(name), m_flags(flags)
{
    m_description.Set(description);
}

nLinkedListId& GetPictureCodecs()
{
    static nLinkedListId registry;  // built on first use, destroyed (with its codecs) at exit
    return registry;
}

nPictureIOCodec* FindPictureCodec(const char* name)
{
    return static_cast<nPictureIOCodec*>(GetPictureCodecs().FindById(name, false));
}

bool RegisterPictureCodec(nPictureIOCodec* codec, bool verbose)
{
    if (!codec) return true;
    if (FindPictureCodec(codec->GetName().GetCStr())) {
        // The registry does not take this codec, so it is deleted here.
        delete codec;
        return true;
    }
    GetPictureCodecs().Add(codec, true, true);
    if (verbose)
        *g_log << "Codec ('" << codec->GetName().GetCStr() << "') registered successfully.\n";
    return true;
}

void RegisterPictureCodecs(bool verbose)
{
    if (verbose) *g_log << "Beginning picture I/O codec registration sequence...\n";
    // Registry order is decoding order, so the small codec gets each file before the stb_image
    // one.
    RegisterPictureCodec(new nPictureIOSmallCodec(), verbose);
    RegisterPictureCodec(new nPictureIOSTBCodec(), verbose);
    if (verbose) *g_log << "All codec registered.\n\n";
}

namespace {

// The one line of a file no decoder took.
void LogRefusal(const char* path, nPictureVerdict verdict, const nPictureDecoding& result, bool known, const nString& why)
{
    switch (verdict) {
        case nPictureVerdict::TooLarge:
            *g_log << "[!] Picture '" << path << "' is too large (" << (int32_t)result.width << " x " << (int32_t)result.height << ", ";
            if (result.why.IsEmpty())
                *g_log << "at most " << (int32_t)kMaxDecodedPictureSide << " a side and " << (int32_t)(kMaxDecodedPictureBytes >> 20) << " MB decoded).\n";
            else
                *g_log << result.why.GetCStr() << ").\n";
            return;
        case nPictureVerdict::CutShort:
            *g_log << "[!] Picture '" << path << "' is cut short.\n";
            return;
        default:
            if (known && !why.IsEmpty()) *g_log << "[!] '" << path << "' is not a picture the player reads (" << why.GetCStr() << ").\n";
            else *g_log << "[!] '" << path << "' is not a picture.\n";
            return;
    }
}

}

bool nPicture::LoadContent(nPicture* picture, const char* path, bool* refused, nPictureLoadLimit* limit)
{
    if (refused) *refused = false;
    if (limit) limit->overTotal = false;
    if (!picture || !path) return false;
    nIOFile file;
    // A file that cannot be opened gives false with refused left false.
    if (!file.Open(path, true, false, false)) return false;
    picture->SetName(path);

    // The TGA reader, then the codecs in order, while each leaves the file to the next. The first
    // that knew the file's kind but not its content gives the reason when none decodes it.
    nPictureDecoding result;
    // With no limit the largest value stands in, so the total check hardly ever refuses.
    const uint64_t most = limit ? limit->mostBytes : UINT64_MAX;
    result.mostBytes = most;
    nPictureVerdict verdict = LoadPictureTGA(file, *picture, &result);
    bool known = false;
    nString why;
    nLinkedListIterator it;
    while (verdict == nPictureVerdict::NotMine || verdict == nPictureVerdict::Unreadable) {
        // Only the first Unreadable reason is kept; later decoders' reasons are ignored.
        if (verdict == nPictureVerdict::Unreadable && !known) {
            known = true;
            why = result.why;
        }
        nPictureIOCodec* codec = static_cast<nPictureIOCodec*>(GetPictureCodecs().Iterate(it));
        // When the codecs run out, the verdict stays NotMine or Unreadable and is logged below.
        if (!codec) break;
        // Reset so one decoder's size, reason or block does not carry over to the next.
        result = nPictureDecoding();
        result.mostBytes = most;
        verdict = codec->Decode(file, result);
        if (verdict != nPictureVerdict::Decoded) continue;
        const nPictureFormat& format = (codec->GetFlags() & PictureCodecFloat) ? PixelFormatRGBFloat : PixelFormatBGRA8;
        if (picture->Allocate(result.width, result.height, format, result.pixels)) return true;
        nPictureFreePixels(result.pixels);  // not taken: a picture adopts a block only when it fits
        // A block the picture refused counts as NotMine, so the loop moves on to the next codec.
        verdict = nPictureVerdict::NotMine;
    }
    // Reached when the TGA reader decoded the file itself, without the loop.
    if (verdict == nPictureVerdict::Decoded) return true;
    // OverTotal is reported to the caller through the limit with no line, but with no limit it is
    // logged as "not a picture".
    if (verdict == nPictureVerdict::OverTotal && limit) {
        limit->overTotal = true;
        limit->width = result.width;
        limit->height = result.height;
    } else {
        LogRefusal(path, verdict, result, known, why);
    }
    if (refused) *refused = true;
    return false;
}
