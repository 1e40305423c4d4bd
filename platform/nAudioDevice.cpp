/*
 * Drives the sound output for the software mixer. Open starts SDL audio if it is not yet running
 * and opens the default device for 16-bit stereo; the device's own thread then calls Callback for
 * each buffer it needs. Play silences that buffer, lets the source add its sound stamped with the
 * frames already played, and advances m_played. GetPlayedFrames and Lock take the device's lock,
 * so the owner's thread never sees m_played or the source halfway through a buffer.
 */
#include "platform/nAudioDevice.h"

#include <SDL.h>

#include <cstring>

namespace {

const uint32_t kFrameBytes = 4;  // 16-bit stereo

}

nAudioDevice::nAudioDevice() : m_device(0), m_source(0), m_played(0)
{
}

nAudioDevice::~nAudioDevice()
{
    Close();
}

// The audio system starts with the first device and stays up for the process, like video.
bool nAudioDevice::Open(int32_t rate, Source* source)
{
    // Closing first means a second Open never leaves an earlier device's thread calling into this
    // object.
    Close();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_error = SDL_GetError();
        return false;
    }
    m_source = source;
    m_played = 0;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    m_device = SDL_OpenAudioDevice(0, 0, &want, &have, 0);
    if (m_device == 0) {
        m_error = SDL_GetError();
        m_source = 0;
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    m_error.clear();
    return true;
}

void nAudioDevice::Close()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_source = 0;
    m_played = 0;
}

uint64_t nAudioDevice::GetPlayedFrames() const
{
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    const uint64_t frames = m_played;
    SDL_UnlockAudioDevice(m_device);
    return frames;
}

void nAudioDevice::Lock()
{
    if (m_device) SDL_LockAudioDevice(m_device);
}

void nAudioDevice::Unlock()
{
    if (m_device) SDL_UnlockAudioDevice(m_device);
}

void nAudioDevice::Callback(void* self, uint8_t* stream, int bytes)
{
    static_cast<nAudioDevice*>(self)->Play(stream, bytes > 0 ? (uint32_t)bytes : 0);
}

void nAudioDevice::Play(uint8_t* out, uint32_t bytes)
{
    // Zeroed first because AddSound only adds into the frames; without this the device would play
    // whatever the buffer held before.
    std::memset(out, 0, bytes);
    // At 4 bytes a frame, a 4096-byte buffer is 1024 frames. A trailing partial frame would stay
    // silent and uncounted.
    const uint32_t frames = bytes / kFrameBytes;
    if (m_source) m_source->AddSound(reinterpret_cast<int16_t*>(out), (int32_t)frames, m_played);
    m_played += frames;
}
