/*
 * Plays ready-made PCM bytes that the owner hands over through Queue, with an optional source
 * mixing on top. Queue appends under the device lock. On its own thread, Play copies what waits
 * from m_queueRead onward, pads with silence when the queue runs short, then lets the source add
 * to the whole buffer. m_queueRead marks the bytes already played, and Queue drops that prefix
 * once it reaches half the vector, so erasing happens only now and then. GetQueuedBytes tells the
 * owner how much is still waiting.
 */
#include "platform/nAudioQueue.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

const uint32_t kFrameBytes = 4;  // 16-bit stereo

}

nAudioQueue::nAudioQueue() : m_device(0), m_source(0), m_queueRead(0), m_played(0)
{
}

nAudioQueue::~nAudioQueue()
{
    Close();
}

// The audio system starts with the first device and stays up for the process, like video.
bool nAudioQueue::Open(int32_t rate, Source* source)
{
    Close();
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_error = SDL_GetError();
        return false;
    }
    m_source = source;
    m_queue.clear();
    m_queueRead = 0;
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

void nAudioQueue::Close()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_source = 0;
    // Swapping with an empty vector releases the queue's memory, where clear would keep its
    // capacity.
    std::vector<uint8_t>().swap(m_queue);
    m_queueRead = 0;
    m_played = 0;
}

bool nAudioQueue::Queue(const void* data, uint32_t bytes)
{
    // When closed the bytes are dropped, and a later Open clears the queue anyway.
    if (m_device == 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Lock();
    // What was played goes once it is most of the queue, so the queue stays about as long as
    // what waits in it.
    if (m_queueRead > 0 && m_queueRead >= m_queue.size() / 2) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + (std::ptrdiff_t)m_queueRead);
        m_queueRead = 0;
    }
    m_queue.insert(m_queue.end(), p, p + bytes);
    Unlock();
    return true;
}

uint32_t nAudioQueue::GetQueuedBytes() const
{
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    // Read under the lock because Play moves m_queueRead forward on the device's thread.
    const uint32_t bytes = (uint32_t)(m_queue.size() - m_queueRead);
    SDL_UnlockAudioDevice(m_device);
    return bytes;
}

uint64_t nAudioQueue::GetPlayedFrames() const
{
    if (m_device == 0) return 0;
    SDL_LockAudioDevice(m_device);
    const uint64_t frames = m_played;
    SDL_UnlockAudioDevice(m_device);
    return frames;
}

void nAudioQueue::Lock()
{
    if (m_device) SDL_LockAudioDevice(m_device);
}

void nAudioQueue::Unlock()
{
    if (m_device) SDL_UnlockAudioDevice(m_device);
}

void nAudioQueue::Callback(void* self, uint8_t* stream, int bytes)
{
    static_cast<nAudioQueue*>(self)->Play(stream, bytes > 0 ? (uint32_t)bytes : 0);
}

void nAudioQueue::Play(uint8_t* out, uint32_t bytes)
{
    // Example: the device asks for 4096 bytes with 1000 waiting, so 1000 are copied, 3096 are
    // zeroed and m_queueRead advances 1000. The source then adds over all 4096.
    const uint32_t queued = (uint32_t)std::min<size_t>(bytes, m_queue.size() - m_queueRead);
    if (queued > 0) std::memcpy(out, m_queue.data() + m_queueRead, queued);
    std::memset(out + queued, 0, bytes - queued);
    m_queueRead += queued;
    const uint32_t frames = bytes / kFrameBytes;
    if (m_source) m_source->AddSound(reinterpret_cast<int16_t*>(out), (int32_t)frames, m_played);
    m_played += frames;
}
