#ifndef N_PICTUREIOCODEC_H
#define N_PICTUREIOCODEC_H

#include <cstdint>

#include "core/nLinkedList.h"
#include "core/nString.h"

class nIOFile;

// What a decoder made of a file. nPicture::LoadContent goes on to the next decoder after
// NotMine and Unreadable, and stops at the others.
enum class nPictureVerdict
{
    Decoded,     // the pixels are there
    NotMine,     // not a file of this decoder's kind
    Unreadable,  // of its kind, but with content it cannot decode (`why` says what)
    TooLarge,    // declares a size beyond nPictureSizeAllowed: refused before decoding
    CutShort,    // the data ends before the picture does
    OverTotal    // its BGRA8 result would take more than mostBytes: refused before decoding
};

// A decoder's results besides its verdict.
struct nPictureDecoding
{
    uint32_t width = 0, height = 0;   // of the picture; for TooLarge, as declared
    uint8_t* pixels = 0;              // Decoded: the block, from nPictureAllocPixels
    nString why;                      // Unreadable: what the decoder found, in a few words; TooLarge: its own limit when
                                      // smaller than the engine's ("at most 8192 a side for JPEG")
    uint64_t mostBytes = UINT64_MAX;  // given: the most bytes the BGRA8 result may take (what a total leaves)
};

// The verdict on a declared size, before anything of it is allocated: TooLarge beyond
// nPictureSizeAllowed (bytesPerPixel in the decoder's widest buffer), OverTotal when the BGRA8
// result passes out.mostBytes, else Decoded. Records the size in out.
nPictureVerdict CheckDeclaredSize(nPictureDecoding& out, uint32_t width, uint32_t height, uint32_t bytesPerPixel = 4);

// Codec flags.
enum nPictureIOCodecFlags
{
    PictureCodecRead = 0x1,   // decodes (set by every codec; informative)
    PictureCodecFloat = 0x40  // decodes to three floats per pixel (PixelFormatRGBFloat)
};

// A picture decoder plug-in, registered by name (the entry id) in the process-wide registry that
// nPicture::LoadContent walks after the TGA reader.
class nPictureIOCodec : public nLinkedListEntryId
{
public:
    nPictureIOCodec(const char* name, const char* description, uint32_t flags);
    virtual ~nPictureIOCodec() {}

    // Decodes the open file from its start into a new block of width x height pixels (BGRA8, or
    // three floats with PictureCodecFloat) allocated with nPictureAllocPixels, so that a picture
    // can own it. Any other verdict leaves no block and writes no line. The declared size is
    // checked with nPictureSizeAllowed before anything of its size is allocated.
    virtual nPictureVerdict Decode(nIOFile& file, nPictureDecoding& out) = 0;
    virtual bool Encode(nIOFile& file, uint32_t width, uint32_t height, const uint8_t* pixels) { return false; }
    virtual void FreePixels(uint8_t*& pixels) = 0;  // releases a block from Decode; pixels NULL

    const nString& GetName() const { return GetId(); }
    const nString& GetDescription() const { return m_description; }
    uint32_t GetFlags() const { return m_flags; }

private:
    nString m_description;
    uint32_t m_flags;
};

// Registers the codecs this build has, in decoding order. Verbose logs a line before and after.
void RegisterPictureCodecs(bool verbose);

// Appends the codec at the tail of the registry, which owns it from then on. A codec whose name is
// registered already is not added: it is deleted and the first one stays. Always true.
bool RegisterPictureCodec(nPictureIOCodec* codec, bool verbose);

nPictureIOCodec* FindPictureCodec(const char* name);  // NULL when none has that name
nLinkedListId& GetPictureCodecs();                    // the registry, in decoding order

#endif
