#ifndef N_PICTUREIOSMALLCODEC_H
#define N_PICTUREIOSMALLCODEC_H

#include "pictures/nPictureIOCodec.h"

// "Small": the engine's own JPEG decoder (nJPEGDecoder.h), decoded to BGRA8: the player's only
// JPEG reader.
class nPictureIOSmallCodec : public nPictureIOCodec
{
public:
    nPictureIOSmallCodec();

    nPictureVerdict Decode(nIOFile& file, nPictureDecoding& out) override;
    void FreePixels(uint8_t*& pixels) override;
};

// Decodes the file from its start, without a line: NotMine when it does not begin as a JPEG,
// Unreadable with the decoder's status when the decoder refuses it, CutShort when its data ends
// before the picture, TooLarge when it is wider or taller than the decoder goes (its `why` says
// so) or its coefficients or pixels would take more memory than the decoder may. Data that turns corrupt after the first rows gives the whole picture, the rows
// never reached black.
nPictureVerdict DecodeSmallJPEG(nIOFile& file, nPictureDecoding& out);

#endif
