/*
 * Keeps the channel table shared by mixers: each channel's sound, lock, loop settings, pitch,
 * gain, panning and owned stream interface, plus the mixer's registration in its slot. A sound or
 * stream starts on the first channel that is stopped, holds no stream and is unlocked. Playback
 * itself goes through ChannelStart, ChannelStop, ChannelGetState and ChannelCloseStream. A stream
 * is opened on a channel and fed by its own thread. Update releases it once it has played out, and
 * it is deleted only when replaced or when the mixer goes.
 */
#include "audio/mixer/nMixer.h"

#include <new>

#include "audio/mixer/nMixerStreamInterface.h"
#include "audio/mixer/nNull_Mixer.h"
#include "core/nCategory.h"
#include "core/nLog.h"
#include "core/nMLReader.h"

nMixerChannel::nMixerChannel()
    : sound(0), lock(false), loopMode(MixerLoopNone), loopPosition(0), stream(0),
      pitch(1.0f), gain(1.0f), panning(0.5f)
{
}

nMixer::nMixer(nMixerSlot* slot, bool makeCurrent)
    : m_slot(slot), m_open(false), m_muted(false), m_savedGain(1.0f)
{
    // Only with makeCurrent does the new mixer become the slot's current one; a NULL slot is never
    // touched.
    if (makeCurrent && m_slot) m_slot->SetMixer(this);
}

nMixer::~nMixer()
{
    // No decoder thread outlives its mixer, whatever the derived mixer did with its channels.
    DeleteStreams();
    if (!m_slot) return;
    // If this mixer is current, the slot falls back to its null mixer; the null mixer itself
    // leaves the slot with none. A mixer that is not current leaves the slot unchanged.
    nMixer* fallback = m_slot->GetNullMixer();
    if (fallback == this) {
        if (m_slot->GetMixer() == this) m_slot->SetMixer(0);
    } else if (m_slot->GetMixer() == this) {
        m_slot->SetMixer(fallback);
    }
}

nMixerChannel* nMixer::EditChannel(int32_t channel)
{
    // Out-of-range channels give NULL, so every per-channel setter ignores them.
    return IsValidChannel(channel) ? &m_channels[channel] : 0;
}

const nMixerChannel* nMixer::GetChannel(int32_t channel) const
{
    return IsValidChannel(channel) ? &m_channels[channel] : 0;
}

void nMixer::ChannelSetPitch(int32_t channel, float pitch)
{
    if (nMixerChannel* c = EditChannel(channel)) c->pitch = pitch;
}

void nMixer::ChannelSetGain(int32_t channel, float gain)
{
    if (nMixerChannel* c = EditChannel(channel)) c->gain = gain;
}

void nMixer::ChannelSetPanning(int32_t channel, float panning)
{
    if (nMixerChannel* c = EditChannel(channel)) c->panning = panning;
}

void nMixer::ChannelSetLoopMode(int32_t channel, int32_t mode)
{
    nMixerChannel* c = EditChannel(channel);
    if (!c) return;
    c->loopMode = mode;
    // Mode and position always go to the stream together, so its loop stays in step whichever one
    // changed.
    if (c->stream) c->stream->SetLoop(c->loopMode, c->loopPosition);
}

void nMixer::ChannelSetLoopPosition(int32_t channel, int32_t ms)
{
    nMixerChannel* c = EditChannel(channel);
    if (!c) return;
    c->loopPosition = ms;
    if (c->stream) c->stream->SetLoop(c->loopMode, c->loopPosition);
}

void nMixer::DeleteChannelStream(int32_t channel)
{
    nMixerChannel* c = EditChannel(channel);
    if (!c || !c->stream) return;
    delete c->stream;
    c->stream = 0;
}

void nMixer::DeleteStreams()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) DeleteChannelStream(i);
}

// A stream that ended is released once, when its channel has played out all of it; the channel
// stays occupied by it until ChannelStop. Its decoder thread feeds the output and loops the
// stream meanwhile.
void nMixer::Update()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) {
        nMixerStreamInterface* s = m_channels[i].stream;
        if (!s) continue;
        s->Settle();
        s->LockStream();
        // This is checked under the stream's lock, and SetReleased keeps a finished stream from
        // being closed twice.
        if (s->IsFinished() && !s->IsReleased()) {
            const int32_t state = ChannelGetState(i);
            if (state != MixerChannelPlaying && state != MixerChannelPaused && !s->HasSoundLeft()) {
                *g_log << "[|] "
                       << "Release stream interface.\n";
                ChannelCloseStream(i);
                s->SetReleased();
            }
        }
        s->UnlockStream();
    }
}

void nMixer::ResumeStreamChannels()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i)
        if (m_channels[i].stream) ChannelResume(i);
}

int32_t nMixer::FindFreeChannel()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) {
        const nMixerChannel& c = m_channels[i];
        // A locked channel is skipped even when stopped, which is how ChannelLock reserves one.
        if (ChannelGetState(i) == MixerChannelStopped && !c.stream && !c.lock) return i;
    }
    *g_log << "[!] All channels in use.\n";
    return -1;
}

int32_t nMixer::SoundStart(nSound* sound)
{
    int32_t channel = FindFreeChannel();
    if (channel < 0) return -1;
    return ChannelStart(channel, sound) ? channel : -1;
}

int32_t nMixer::ChannelLock()
{
    int32_t channel = FindFreeChannel();
    // The reserved channel stays out of FindFreeChannel until ChannelUnlock or ChannelUnlockAll.
    if (channel >= 0) m_channels[channel].lock = true;
    return channel;
}

bool nMixer::ChannelTryLock(int32_t channel)
{
    nMixerChannel* c = EditChannel(channel);
    // Unlike ChannelLock, this takes the given channel whatever its state; it fails only for an
    // invalid or already locked channel.
    if (!c || c->lock) return false;
    c->lock = true;
    return true;
}

void nMixer::ChannelUnlock(int32_t channel)
{
    if (nMixerChannel* c = EditChannel(channel)) c->lock = false;
}

bool nMixer::ChannelIsLocked(int32_t channel) const
{
    const nMixerChannel* c = GetChannel(channel);
    return c && c->lock;
}

void nMixer::ChannelUnlockAll()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) m_channels[i].lock = false;
}

void nMixer::ChannelStopAll()
{
    for (int32_t i = 0; i < kMixerChannelCount; ++i) ChannelStop(i);
}

nSound* nMixer::ChannelGetSound(int32_t channel) const
{
    const nMixerChannel* c = GetChannel(channel);
    return c ? c->sound : 0;
}

int32_t nMixer::StreamStart(const char* name, const nMixerAsker& asker)
{
    int32_t channel = FindFreeChannel();
    if (channel < 0) return -1;
    return OpenStream(channel, name, asker) ? channel : -1;
}

bool nMixer::OpenStream(int32_t channel, const char* name, const nMixerAsker& asker)
{
    if (!IsValidChannel(channel) || !name) return false;
    nCategoryScope category(CategoryMixer);
    // The stream the channel plays stops feeding its output before the output closes.
    if (m_channels[channel].stream) m_channels[channel].stream->StopThread();
    // The old output is closed before the new stream opens, and the old stream is deleted on both
    // paths below. A failed open therefore leaves the channel with no stream at all.
    ChannelCloseStream(channel);
    nMixerStreamInterface* stream = new (std::nothrow) nMixerStreamInterface(this, channel);
    if (!stream) {
        *g_log << "[!] Failed to allocate chanel stream interface.\n";
        return false;
    }
    if (!stream->OpenContent(name)) {
        const bool said = stream->IsRefusedByMixer();  // the mixer's own line says why
        delete stream;
        DeleteChannelStream(channel);
        if (!said) nMLPlaceStart("[!] ", asker.file, asker.line) << "Failed to open content stream '" << name << "'.\n";
        return false;
    }
    DeleteChannelStream(channel);
    // The channel's loop settings carry over to the new stream before its thread starts.
    stream->SetLoop(m_channels[channel].loopMode, m_channels[channel].loopPosition);
    m_channels[channel].stream = stream;
    stream->StartThread();
    return true;
}

void nMixer::Mute()
{
    // The gain is saved only on the first Mute, so muting twice does not overwrite it with 0.
    if (!m_muted) m_savedGain = GetGain();
    m_muted = true;
    SetGain(0.0f);
}

void nMixer::Unmute()
{
    // The saved gain is restored even when not muted; it is 1 until a Mute.
    m_muted = false;
    SetGain(m_savedGain);
}
