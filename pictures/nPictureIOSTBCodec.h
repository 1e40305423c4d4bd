#ifndef N_PICTUREIOSTBCODEC_H
#define N_PICTUREIOSTBCODEC_H

#include "pictures/nPictureIOCodec.h"

// "STB": PNG, BMP, TGA, PSD and HDR through the stb_image library, decoded from memory to BGRA8
// (HDR pictures are mapped to 8 bits per channel). The library is handed only files that its
// format check takes, whose declared size is within the limits and, for the kinds whose ends it
// does not check itself (PNG, BMP, TGA, PSD), whose data is all there. JPEG files are the
// engine's own decoder's ("Small").
class nPictureIOSTBCodec : public nPictureIOCodec
{
public:
    nPictureIOSTBCodec();

    nPictureVerdict Decode(nIOFile& file, nPictureDecoding& out) override;
    void FreePixels(uint8_t*& pixels) override;
};

#endif
