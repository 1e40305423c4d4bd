#ifndef N_PICTURETGA_H
#define N_PICTURETGA_H

#include "pictures/nPictureIOCodec.h"

class nIOFile;
class nPicture;

// Reads a TGA picture (colour-mapped, true colour or grey, raw or run-length) from the start of an
// open file into picture as PixelFormatBGRA8, without a log line: NotMine when the header is not
// one the reader can decode (so other codecs may try the file), Unreadable for a colour map of
// entries it cannot read, TooLarge for a declared size beyond nPictureSizeAllowed, and CutShort
// for pixel data shorter than the pixels (told from the file's size before anything is
// allocated, or by run-length packets that end early). The picture is left as it was, or without
// pixels. info (when given) receives the declared size, and why the file is unreadable.
nPictureVerdict LoadPictureTGA(nIOFile& file, nPicture& picture, nPictureDecoding* info = 0);

// Writes an uncompressed top-left TGA of a BGRA8, RGBA8, BGR8, RGB24 or RGB555 picture, with the
// colours in the file's blue, green, red (, alpha) order whatever the picture's byte order.
// False with one error line for another format, a picture without pixels or wider or taller than
// 65535, a path that cannot be opened or a write that does not finish. The file is replaced whole
// or not at all (nIOReplacingFile): a failed save leaves the old file as it was.
bool SavePictureTGA(const char* path, const nPicture& picture);

#endif
