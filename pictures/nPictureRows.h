#ifndef N_PICTUREROWS_H
#define N_PICTUREROWS_H

#include "pictures/nPictureIOCodec.h"

class nIOFile;

// Decoders that write their rows straight into the result: besides the BGRA8 block they hold a
// few rows and a buffer of the file, whatever the picture's size. Each gives NotMine for a file
// of another kind and otherwise follows nPictureIOCodec::Decode.
//   PNG: every colour type and bit depth, interlaced or not, inflated a piece at a time and each
//   row unfiltered into the result; 16-bit samples keep their high byte, grey and palette
//   pictures are expanded, and a transparent colour (tRNS) gives alpha 0 where it matches.
//   Radiance HDR ("#?RADIANCE" or "#?RGBE", 32-bit RGBE, "-Y h +X w", flat or run-length
//   scanlines): each channel mantissa x 2^(exponent - 136) raised to 1/2.2, x 255, rounded and
//   clamped; alpha 255.
nPictureVerdict DecodePNG(nIOFile& file, nPictureDecoding& out);
nPictureVerdict DecodeHDR(nIOFile& file, nPictureDecoding& out);

#endif
