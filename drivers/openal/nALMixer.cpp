#include "drivers/openal/nALMixer.h"

#include <new>

#include <AL/al.h>
#include <AL/alc.h>

#include "audio/mixer/nMixerStreamInterface.h"
#include "core/nLog.h"
#include "core/nMutex.h"
#include "resources/nSound.h"

namespace {

const float kListenerScale = 0.8f;   // listener gain = master gain x 0.8
const float kListenerFloor = 0.01f;  // unless muted
const int32_t kStartTries = 4;

ALCdevice* Device(void* d) { return static_cast<ALCdevice*>(d); }
ALCcontext* Context(void* c) { return static_cast<ALCcontext*>(c); }

// The OpenAL format of a sample, or 0.
ALenum Format(const nSampleFormat& f)
{
    if (f.channels == 1 && f.bits == 8) return AL_FORMAT_MONO8;
    if (f.channels == 1 && f.bits == 16) return AL_FORMAT_MONO16;
    if (f.channels == 2 && f.bits == 8) return AL_FORMAT_STEREO8;
    if (f.channels == 2 && f.bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

}

nALMixer::nALMixer(nMixerSlot* slot, bool makeCurrent)
    : nMixer(slot, makeCurrent), m_device(0), m_context(0), m_eax(false), m_sourcesMade(false)
{
    for (uint32_t& s : m_sources) s = 0;
    for (nALStreamRecord& r : m_streams) {
        r.transfer = 0;
        r.format = {0, 0, 0};
        for (uint32_t& b : r.buffers) b = 0;
        r.stackIndex = 0;
        r.freeCount = kALStreamBuffers;
        r.started = false;
        r.paused = false;
    }
}

nALMixer::~nALMixer()
{
    if (m_open || m_device) Close();
    DeleteStreams();
}

bool nALMixer::Open()
{
    if (m_open) return true;
    *g_log << "Starting OpenAL1.1 mixer...\n";
    ALCdevice* device = alcOpenDevice("Generic Software");
    if (!device) {
        *g_log << "[*] Failed to open default device, performances might suffer.\n";
        device = alcOpenDevice(0);
        if (!device) {
            *g_log << "[!] Failed to open default OpenAL device.\n";
            return false;
        }
    }
    nMutexScope lock(m_lock);
    m_device = device;
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    *g_log << "Device: " << (name ? name : "") << "\n";

    ALCcontext* context = alcCreateContext(device, 0);
    if (!context || !alcMakeContextCurrent(context)) {
        *g_log << "[!] Failed to create OpenAL context.\n";
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        m_device = 0;
        return false;
    }
    m_context = context;

    m_eax = alIsExtensionPresent("EAX2.0") == AL_TRUE;
    if (m_eax) *g_log << "Audio device supports EAX2.0.\n";

    *g_log << kMixerChannelCount << " mixer channel.\n";
    alGetError();
    alGenSources(kMixerChannelCount, m_sources);
    if (alGetError() != AL_NO_ERROR) {
        *g_log << "[!] Failed to allocate OpenAL sources.\n";
        return false;
    }
    m_sourcesMade = true;
    m_open = true;
    ResetChannels();  // no stream plays yet: no decoder thread to wait for
    SetGain(1.0f);
    *g_log << "Done.\n"
           << "\n";
    return true;
}

void nALMixer::ResetChannels()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) {
        ChannelStop(i);
        ChannelSetLoopMode(i, MixerLoopNone);
        ChannelSetPitch(i, 1.0f);
        ChannelSetGain(i, 1.0f);
        ChannelSetPanning(i, 0.5f);
    }
}

void nALMixer::Close()
{
    ChannelStopAll();
    nMutexScope lock(m_lock);
    if (m_context) {
        if (m_sourcesMade) alDeleteSources(kMixerChannelCount, m_sources);
        alcMakeContextCurrent(0);
        alcDestroyContext(Context(m_context));
    }
    if (m_device) alcCloseDevice(Device(m_device));
    for (uint32_t& s : m_sources) s = 0;
    m_sourcesMade = false;
    m_device = 0;
    m_context = 0;
    m_eax = false;
    m_open = false;
}

void nALMixer::SetListener(const nVector* position, const nVector* velocity, const nMatrix3* orientation)
{
    nMutexScope lock(m_lock);
    if (!m_open) return;
    if (position) {
        const ALfloat v[3] = {position->x, position->y, position->z};
        alListenerfv(AL_POSITION, v);
    }
    if (velocity) {
        const ALfloat v[3] = {velocity->x, velocity->y, velocity->z};
        alListenerfv(AL_VELOCITY, v);
    }
    if (orientation) {
        // At (column 2), then up (column 1).
        const nVector at = orientation->GetColumn(2);
        const nVector up = orientation->GetColumn(1);
        const ALfloat v[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
        alListenerfv(AL_ORIENTATION, v);
    }
}

bool nALMixer::ChannelStart(int32_t channel, nSound* sound)
{
    if (!m_open || !sound || !IsValidChannel(channel)) return false;
    nALMixerData* data = static_cast<nALMixerData*>(sound->GetMixerData());
    if (!data) return false;
    ChannelStop(channel);
    nMutexScope lock(m_lock);
    const ALuint source = m_sources[channel];
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcePause(source);
    alSourceStop(source);
    alGetError();
    for (int32_t attempt = 0; attempt < kStartTries; ++attempt) {
        alSourcei(source, AL_BUFFER, (ALint)data->buffer);
        if (alGetError() == AL_NO_ERROR) {
            alSourcePlay(source);
            const nMixerChannel& c = m_channels[channel];
            ChannelSetLoopMode(channel, c.loopMode);
            ChannelSetGain(channel, c.gain);
            ChannelSetPitch(channel, c.pitch);
            ChannelSetPanning(channel, c.panning);
            m_channels[channel].sound = sound;
            return true;
        }
        *g_log << "StartChannel() retrying.\n";
    }
    *g_log << "[*] Failed to attach sound '" << sound->GetName().GetCStr() << "' to channel " << channel << ".\n";
    return false;
}

// The stream's decoder thread, which feeds the source, ends before its buffers go.
bool nALMixer::ChannelStop(int32_t channel)
{
    if (!m_open || !IsValidChannel(channel)) return false;
    DeleteChannelStream(channel);
    nMutexScope lock(m_lock);
    alGetError();
    ChannelCloseStream(channel);
    alSourceStop(m_sources[channel]);
    return true;
}

// A source that has not played yet (its decoder thread queues its first buffers) ignores a pause:
// the stream's record holds it.
void nALMixer::ChannelPause(int32_t channel)
{
    nMutexScope lock(m_lock);
    if (!m_sourcesMade || !IsValidChannel(channel)) return;
    if (IsStreaming(channel)) m_streams[channel].paused = true;
    alSourcePause(m_sources[channel]);
}

// A paused source plays on where it was, and a playing one goes on; a stream paused before it
// played, or once its source ran dry, is fed and started here, as its decoder thread would.
void nALMixer::ChannelResume(int32_t channel)
{
    nMutexScope lock(m_lock);
    if (!m_sourcesMade || !IsValidChannel(channel)) return;
    if (!IsStreaming(channel)) {
        ALint state = 0;
        alGetSourcei(m_sources[channel], AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING) alSourcePlay(m_sources[channel]);  // a playing one would start again
        return;
    }
    nALStreamRecord& r = m_streams[channel];
    if (!r.paused) return;
    r.paused = false;
    ALint state = 0;
    alGetSourcei(m_sources[channel], AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        alSourcePlay(m_sources[channel]);
        return;
    }
    nMixerStreamInterface* stream = m_channels[channel].stream;
    if (stream && !RefillStream(channel, stream)) EndStream(channel, stream);
}

int32_t nALMixer::ChannelGetState(int32_t channel)
{
    if (!IsValidChannel(channel)) return MixerChannelInvalid;
    nMutexScope lock(m_lock);
    if (!m_sourcesMade) return MixerChannelStopped;
    if (IsStreaming(channel) && m_streams[channel].paused) return MixerChannelPaused;
    ALint state = 0;
    alGetSourcei(m_sources[channel], AL_SOURCE_STATE, &state);
    switch (state) {
        case AL_INITIAL:
        case AL_STOPPED: return MixerChannelStopped;
        case AL_PLAYING: return MixerChannelPlaying;
        case AL_PAUSED: return MixerChannelPaused;
        default: return MixerChannelInvalid;
    }
}

// The sound gets its data only once its buffer holds the PCM: a sound without data is one the
// device refused, and ChannelStart refuses it at once.
bool nALMixer::UploadSample(nSound* sound)
{
    nMutexScope lock(m_lock);
    if (!m_open || !sound || sound->GetMixerData()) return false;
    const nSampleBuffer& samples = sound->GetSamples();
    const ALenum format = Format(samples.GetFormat());
    if (!format) {
        *g_log << "[!] Unsupported PCM format in sample '" << sound->GetName().GetCStr() << "'.\n";
        return false;
    }
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        *g_log << "[!] Failed to generate sound buffer.\n";
        return false;
    }
    alBufferData(buffer, format, samples.GetData(), (ALsizei)samples.GetByteSize(), samples.GetFormat().rate);
    nALMixerData* data = alGetError() == AL_NO_ERROR ? new (std::nothrow) nALMixerData(buffer) : 0;
    if (!data) {
        *g_log << "[!] Failed to upload sample to OpenAL buffer ('" << sound->GetName().GetCStr() << "').\n";
        alDeleteBuffers(1, &buffer);
        return false;
    }
    sound->SetMixerData(data);
    return true;
}

// A buffer still attached to a source cannot be deleted, and a channel must not keep a sound
// that goes: the channels playing it stop and let go of both first.
void nALMixer::FreeSample(nSound* sound)
{
    if (!sound) return;
    nMutexScope lock(m_lock);
    for (int32_t i = 0; i < kMixerChannelCount; ++i) {
        if (m_channels[i].sound != sound) continue;
        if (m_sourcesMade) {
            alSourceStop(m_sources[i]);
            alSourcei(m_sources[i], AL_BUFFER, 0);
        }
        m_channels[i].sound = 0;
    }
    nALMixerData* data = static_cast<nALMixerData*>(sound->GetMixerData());
    if (!m_open || !data) return;
    alGetError();
    alDeleteBuffers(1, &data->buffer);
    if (alGetError() != AL_NO_ERROR) *g_log << "[*] Failed to delete sound buffer ('" << sound->GetName().GetCStr() << "').\n";
    delete data;
    sound->SetMixerData(0);
}

// The floor keeps a quiet master gain audible; muting means silence.
void nALMixer::SetGain(float gain)
{
    nMutexScope lock(m_lock);
    if (!m_context) return;
    float g = gain * kListenerScale;
    if (!m_muted && !(g >= kListenerFloor)) g = kListenerFloor;
    if (m_muted && !(g >= 0.0f)) g = 0.0f;
    alListenerf(AL_GAIN, g);
}

float nALMixer::GetGain()
{
    nMutexScope lock(m_lock);
    if (!m_context) return 0.0f;
    ALfloat g = 0.0f;
    alGetListenerf(AL_GAIN, &g);
    return g / kListenerScale;
}

void nALMixer::ChannelSetPitch(int32_t channel, float pitch)
{
    nMutexScope lock(m_lock);
    nMixer::ChannelSetPitch(channel, pitch);
    if (m_sourcesMade && IsValidChannel(channel)) alSourcef(m_sources[channel], AL_PITCH, pitch);
}

void nALMixer::ChannelSetGain(int32_t channel, float gain)
{
    nMutexScope lock(m_lock);
    nMixer::ChannelSetGain(channel, gain);
    if (m_sourcesMade && IsValidChannel(channel)) alSourcef(m_sources[channel], AL_GAIN, gain);
}

void nALMixer::ChannelSetLoopMode(int32_t channel, int32_t mode)
{
    nMutexScope lock(m_lock);
    nMixer::ChannelSetLoopMode(channel, mode);
    if (m_sourcesMade && IsValidChannel(channel))
        alSourcei(m_sources[channel], AL_LOOPING, mode != 0 && !IsStreaming(channel) ? AL_TRUE : AL_FALSE);
}

bool nALMixer::IsStreaming(int32_t channel) const
{
    nMutexScope lock(m_lock);
    return IsValidChannel(channel) && m_streams[channel].transfer;
}

// One line for a failed OpenAL call of a streaming channel: true when the calls since the last
// check failed.
bool nALMixer::StreamCallFailed(int32_t channel, const char* call)
{
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    const ALchar* text = alGetString(error);
    *g_log << "[!] OpenAL stream on channel " << channel << " failed: " << call << " (" << (text ? text : "unknown error") << ").\n";
    return true;
}

// A channel taken for a stream drops whatever it held: OpenAL refuses to queue buffers on a
// source that still has a sample's buffer attached, and would play that sample instead.
bool nALMixer::ChannelOpenStream(int32_t channel, const mvx_AudioFormat& format)
{
    nMutexScope lock(m_lock);
    if (!m_sourcesMade || !IsValidChannel(channel)) return false;
    nALStreamRecord& r = m_streams[channel];
    if (r.transfer) return true;
    const ALuint source = m_sources[channel];
    alGetError();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    if (StreamCallFailed(channel, "detaching the source's buffers")) return false;
    m_channels[channel].sound = 0;
    alGenBuffers(kALStreamBuffers, r.buffers);
    if (StreamCallFailed(channel, "alGenBuffers")) return false;
    r.transfer = new (std::nothrow) uint8_t[kALStreamTransferBytes];
    if (!r.transfer) {
        *g_log << "[!] OpenAL stream on channel " << channel << " failed: out of memory.\n";
        alDeleteBuffers(kALStreamBuffers, r.buffers);
        return false;
    }
    r.stackIndex = 0;
    r.freeCount = kALStreamBuffers;
    r.format = format;
    r.started = false;
    r.paused = false;
    return true;
}

// On the stream's decoder thread, after each decoding step.
void nALMixer::ChannelUpdateStream(int32_t channel)
{
    nMutexScope lock(m_lock);
    if (!IsStreaming(channel)) return;
    nMixerStreamInterface* stream = m_channels[channel].stream;
    if (!stream || RefillStream(channel, stream)) return;
    EndStream(channel, stream);
}

// A stream OpenAL refused ends here, after its one line: the channel never plays on with whatever
// its source still holds.
void nALMixer::EndStream(int32_t channel, nMixerStreamInterface* stream)
{
    ChannelCloseStream(channel);
    stream->SetFinished(true);
    stream->SetReleased();
}

// A paused stream's source is left as it is: a stopped source counts every buffer it holds as
// played, so feeding it would drop the sound it was paused on.
bool nALMixer::RefillStream(int32_t channel, nMixerStreamInterface* stream)
{
    nALStreamRecord& r = m_streams[channel];
    if (r.paused) return true;
    const ALuint source = m_sources[channel];
    alGetError();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (StreamCallFailed(channel, "alGetSourcei(AL_BUFFERS_PROCESSED)")) return false;
    for (ALint i = 0; i < processed && r.freeCount < kALStreamBuffers; ++i) {
        r.stackIndex = (r.stackIndex + kALStreamBuffers - 1) % kALStreamBuffers;
        alSourceUnqueueBuffers(source, 1, &r.buffers[r.stackIndex]);
        if (StreamCallFailed(channel, "alSourceUnqueueBuffers")) return false;
        ++r.freeCount;
    }

    int32_t bytes = 0;
    while (r.freeCount > 0 && (bytes = stream->ReadSound(r.transfer, kALStreamTransferBytes)) > 0) {
        const ALuint buffer = r.buffers[r.stackIndex];
        alBufferData(buffer, AL_FORMAT_STEREO16, r.transfer, bytes, r.format.sampleRate);
        if (StreamCallFailed(channel, "alBufferData")) return false;
        alSourceQueueBuffers(source, 1, &buffer);
        if (StreamCallFailed(channel, "alSourceQueueBuffers")) return false;
        --r.freeCount;
        r.stackIndex = (r.stackIndex + 1) % kALStreamBuffers;
        if (!r.started) {
            alSourcePlay(source);
            if (StreamCallFailed(channel, "alSourcePlay")) return false;
            r.started = true;
        }
    }

    // A source that ran dry stops; whatever was queued since must play, or the next update
    // would take it back unplayed.
    if (r.freeCount < kALStreamBuffers && ChannelGetState(channel) == MixerChannelStopped) {
        alSourcePlay(source);
        if (StreamCallFailed(channel, "alSourcePlay")) return false;
    }
    return true;
}

void nALMixer::ChannelCloseStream(int32_t channel)
{
    nMutexScope lock(m_lock);
    if (!IsStreaming(channel)) return;
    nALStreamRecord& r = m_streams[channel];
    delete[] r.transfer;
    r.transfer = 0;
    const ALuint source = m_sources[channel];
    alSourceStop(source);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
    }
    alDeleteBuffers(kALStreamBuffers, r.buffers);
    r.freeCount = kALStreamBuffers;
    r.paused = false;
    alGetError();  // a source OpenAL no longer knows has nothing left to free
}
