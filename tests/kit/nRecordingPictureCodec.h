#ifndef N_RECORDINGPICTURECODEC_H
#define N_RECORDINGPICTURECODEC_H

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/nPictureIOCodec.h"

class nCallLog;

// A picture codec that decodes files beginning with its magic text into pixels of the given bytes
// (width x 1 of them), says NotMine to every other file, and counts the files it is asked about,
// writing each into the call log, when given one, as "codec.<name>.Decode". The registry keeps a
// registered codec for the process: so must its log.
class nRecordingPictureCodec : public nPictureIOCodec
{
public:
    nRecordingPictureCodec(const char* name, const char* magic, uint32_t flags, std::vector<uint8_t> pixel,
                           uint32_t width = 1, nCallLog* log = 0);

    nPictureVerdict Decode(nIOFile& file, nPictureDecoding& out) override;
    void FreePixels(uint8_t*& pixels) override;

    int calls = 0;

private:
    std::string m_magic;
    std::vector<uint8_t> m_pixel;
    uint32_t m_width;
    nCallLog* m_log;
};

#endif
