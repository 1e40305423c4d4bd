/*
 * Holds PCM samples in memory and ties them to the engine's mixer. LoadSample sniffs a file's
 * first bytes to choose a reader, and only RIFF/WAVE goes on to DecodeWAV, which fills the sound's
 * nSampleBuffer through Allocate. Setup then hands the sound to the current mixer, which attaches
 * its data. The destructor lets the mixer free it between the destroying and destroyed
 * notifications, then deletes whatever data remains.
 */
#include "resources/nSound.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/mixer/nMixer.h"
#include "audio/mixer/nMixerData.h"
#include "core/nIO.h"
#include "core/nIOFile.h"
#include "core/nLog.h"
#include "hub/nCoreListener.h"
#include "hub/nOrvex.h"

namespace {

enum SampleFileKind
{
    SampleFileWAV,
    SampleFileOggVorbis,
    SampleFileOther
};

// What the first bytes of a file say it is, whatever its name: RIFF/WAVE, or an Ogg page whose
// first packet is a Vorbis identification header.
SampleFileKind SniffSampleFile(const char* path)
{
    nIOFile file;
    if (!file.Open(path, true, false, false)) return SampleFileOther;
    // Room for the 27-byte Ogg page header, a segment table of up to 255 entries, and the 7 bytes
    // that open a Vorbis identification packet.
    uint8_t head[27 + 255 + 7];
    const int32_t got = file.Read(head, (int32_t)sizeof head);
    if (got >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return SampleFileWAV;
    if (got >= 27 && std::memcmp(head, "OggS", 4) == 0) {
        // The first packet starts after the segment table, whose entry count is byte 26: with one
        // entry it starts at 28, so at least 35 bytes must have been read.
        const int32_t packet = 27 + head[26];
        if (packet + 7 <= got && std::memcmp(head + packet, "\x01vorbis", 7) == 0) return SampleFileOggVorbis;
    }
    return SampleFileOther;
}

}

nSampleBuffer::nSampleBuffer()
    : m_count(0), m_data(0)
{
}

nSampleBuffer::~nSampleBuffer()
{
    Free();
}

void nSampleBuffer::Free()
{
    std::free(m_data);
    m_data = 0;
    m_count = 0;
}

uint32_t nSampleBuffer::GetFrameBytes() const
{
    if (m_format.channels <= 0) return 0;
    // For example, 2 channels at 16 bits give 4 bytes per frame, and mono at 24 bits gives 3.
    return (uint32_t)m_format.channels * m_format.bits / 8u;
}

size_t nSampleBuffer::GetByteSize() const
{
    return m_data ? (size_t)m_count * GetFrameBytes() : 0;
}

uint8_t* nSampleBuffer::Allocate(uint32_t count, const nSampleFormat& format)
{
    Free();
    m_format = format;
    uint64_t frameBytes = format.channels > 0 ? (uint64_t)format.channels * format.bits / 8u : 0;
    // An empty sample still gets a block, so that "has data" and "allocation failed" stay apart.
    if (frameBytes != 0 && (uint64_t)count <= kMaxSampleBytes / frameBytes) {
        size_t bytes = (size_t)(count * frameBytes);
        m_data = (uint8_t*)std::calloc(1, bytes ? bytes : 1);
    }
    if (!m_data) {
        *g_log << "[!] Failed to allocate raw PCM sample buffer.\n";
        return 0;
    }
    m_count = count;
    return m_data;
}

nSound::nSound(nOrvex* engine)
    : m_engine(engine), m_mixerData(0)
{
}

nSound::~nSound()
{
    if (m_engine) {
        nCoreEventRecord record;
        record.sound = this;
        m_engine->NotifyCoreListeners(CoreEventResourceDestroying, &record);
        if (nMixer* mixer = m_engine->GetMixer()) mixer->FreeSample(this);
        m_engine->NotifyCoreListeners(CoreEventResourceDestroyed, &record);
    }
    // Data a closed mixer could not take back is still the sound's own.
    delete m_mixerData;
    m_mixerData = 0;
}

bool nSound::LoadSample(nSound* sound, const char* path)
{
    if (!sound || !path || !nIO::Exists(path)) return false;
    switch (SniffSampleFile(path)) {
        case SampleFileWAV: return DecodeWAV(path, sound);  // its own line when it fails
        case SampleFileOggVorbis:
            *g_log << "[!] '" << path << "' is Ogg Vorbis: it plays as a stream (MixerStreamStart), not as a sample.\n";
            break;
        case SampleFileOther: *g_log << "[!] No sample decoder for '" << path << "'!\n"; break;
    }
    // Clears samples from any earlier load, so a refused file leaves the sound without samples.
    sound->GetSamples().Free();
    return false;
}

bool nSound::Setup()
{
    if (!m_engine) return false;
    if (nOrvex::EventInterface* events = m_engine->GetEventInterface()) events->OnMessage("Sound Setup");
    nMixer* mixer = m_engine->GetMixer();
    // The progress message goes out even when no mixer is current.
    return mixer ? mixer->UploadSample(this) : false;
}
