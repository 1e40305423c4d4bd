#include "drivers/soft/nSMixMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "audio/mivox/mvx_AudioOutput.h"
#include "audio/mivox/mvx_Stream.h"
#include "audio/mixer/nMixerStreamInterface.h"
#include "core/nLog.h"
#include "platform/nAudioDevice.h"
#include "resources/nSound.h"

namespace {

const int32_t kChunkFrames = 1024;                       // frames mixed per pass over the channels
const int32_t kVolumeLimit = 65536;                      // 128 x unity: products and 64-channel sums stay inside 32 bits
const uint64_t kOne = (uint64_t)1 << kSMixPositionBits;  // one frame as a position or a step
const uint64_t kSampleStepLimit = kOne << 16;            // frames per output frame, at most
const uint64_t kStreamStepLimit = kOne << 8;             // a stream is read, never skipped, at any pitch
const uint64_t kStreamReadFrames = 4096;                 // frames read from a stream at most at once
const int32_t kCaptureDecodeTries = 16;                  // decoding steps that bring nothing before a capture gives up

// The device's lock for the life of a scope; nothing without a device.
class OutputLock
{
public:
    explicit OutputLock(nAudioDevice* output) : m_output(output)
    {
        if (m_output) m_output->Lock();
    }
    ~OutputLock()
    {
        if (m_output) m_output->Unlock();
    }
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    nAudioDevice* m_output;
};

float Clamp01(float x)
{
    if (!(x > 0.0f)) return 0.0f;  // NaN too
    return x > 1.0f ? 1.0f : x;
}

int32_t Volume(float v)
{
    if (!(v > -kVolumeLimit)) return v != v ? 0 : -kVolumeLimit;
    return v > kVolumeLimit ? kVolumeLimit : (int32_t)v;
}

// The step of pitch x rate / 48000 frames per output frame, rounded to the position's precision
// and at most limit; a pitch below 0 (or NaN) stands still.
uint64_t Step(float pitch, int32_t rate, uint64_t limit)
{
    if (!(pitch > 0.0f) || rate <= 0) return 0;
    const double step = (double)pitch * rate / kSMixRate * (double)kOne;
    return step >= (double)limit ? limit : (uint64_t)std::llround(step);
}

// The interpolation weight of the frame after the position: the top 7 bits of its fraction.
inline int32_t Weight(uint64_t position)
{
    return (int32_t)(position >> (kSMixPositionBits - 7)) & 127;
}

// Layouts the mixer plays: mono or stereo, 8-bit unsigned, 16-, 24-, 32-bit integers, 32-bit floats.
bool CanPlay(const nSampleFormat& f)
{
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.floating) return f.bits == 32;
    return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
}

bool IsSixteenBit(const nSampleFormat& f)
{
    return CanPlay(f) && f.bits == 16 && !f.floating;
}

int16_t FloatTo16(float x)
{
    if (x != x) return 0;
    const float scaled = x * 32768.0f;
    if (!(scaled < 32767.0f)) return 32767;
    if (!(scaled > -32768.0f)) return -32768;
    return (int16_t)std::lrint(scaled);
}

// One channel's sound for a span of output frames: C interleaved channels (1 or 2) of frames
// frames from pcm, the step, the volumes of both sides and whether it loops.
struct ChannelMix
{
    const int16_t* pcm;
    uint64_t frames;
    uint64_t step;
    int64_t left, right;
    bool loop;
};

ChannelMix Levels(float master, const nMixerChannel& channel)
{
    ChannelMix m = {};
    const int32_t vol = Volume(master * channel.gain * 255.0f * 2.0f);
    m.left = (int32_t)(vol * Clamp01(1.0f - channel.panning));
    m.right = (int32_t)(vol * Clamp01(channel.panning));
    return m;
}

// Adds output frames to acc (left, right interleaved) from position pos on, while the frame
// after the position lies inside the sound: it stops, at the latest, on its last frame. Returns
// the frames added; pos has moved on by as many steps.
template<int C>
int32_t MixSpan(const ChannelMix& m, uint64_t& pos, int32_t* acc, int32_t count)
{
    int32_t done = 0;
    const uint64_t safeEnd = (m.frames - 1) << kSMixPositionBits;
    if (m.step == kOne && (pos & (kOne - 1)) == 0) {
        // Whole-frame steps at pitch 1 and the output rate: the weights are (127, 0).
        const int16_t* s = m.pcm + (pos >> kSMixPositionBits) * C;
        int32_t n = (int32_t)std::min<uint64_t>((uint64_t)count, pos < safeEnd ? (safeEnd - pos) >> kSMixPositionBits : 0);
        for (int32_t k = 0; k < n; ++k, s += C) {
            const int64_t l = (int64_t)s[0] * 127;
            const int64_t r = C == 2 ? (int64_t)s[1] * 127 : l;
            acc[2 * k] += (int32_t)((l * m.left) >> 15);
            acc[2 * k + 1] += (int32_t)((r * m.right) >> 15);
        }
        pos += (uint64_t)n << kSMixPositionBits;
        done = n;
    } else {
        while (done < count && pos < safeEnd) {
            const uint64_t i = pos >> kSMixPositionBits;
            const int32_t f = Weight(pos);
            const int16_t* s = m.pcm + i * C;
            const int64_t l = (int64_t)s[0] * (127 - f) + (int64_t)s[C] * f;
            const int64_t r = C == 2 ? (int64_t)s[1] * (127 - f) + (int64_t)s[3] * f : l;
            acc[2 * done] += (int32_t)((l * m.left) >> 15);
            acc[2 * done + 1] += (int32_t)((r * m.right) >> 15);
            pos += m.step;
            ++done;
        }
    }
    return done;
}

// One frame on the last frame of the sound: its partner is the first frame when looping, else
// the last frame itself.
template<int C>
void MixEdgeFrame(const ChannelMix& m, uint64_t pos, int32_t* acc)
{
    const uint64_t i = pos >> kSMixPositionBits;
    const uint64_t next = i + 1 < m.frames ? i + 1 : (m.loop ? 0 : i);
    const int32_t f = Weight(pos);
    const int16_t* s = m.pcm + i * C;
    const int16_t* t = m.pcm + next * C;
    const int64_t l = (int64_t)s[0] * (127 - f) + (int64_t)t[0] * f;
    const int64_t r = C == 2 ? (int64_t)s[1] * (127 - f) + (int64_t)t[1] * f : l;
    acc[0] += (int32_t)((l * m.left) >> 15);
    acc[1] += (int32_t)((r * m.right) >> 15);
}

}

bool ConvertSamplesTo16(const nSampleBuffer& samples, std::vector<int16_t>& out)
{
    out.clear();
    const nSampleFormat& f = samples.GetFormat();
    if (!CanPlay(f)) return false;
    const uint8_t* in = samples.GetData();
    if (!in) return true;
    const size_t count = (size_t)samples.GetCount() * (size_t)f.channels;
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (f.floating) {
            float x;
            std::memcpy(&x, in + 4 * i, 4);
            out[i] = FloatTo16(x);
            continue;
        }
        switch (f.bits) {
            case 8: out[i] = (int16_t)((in[i] - 128) * 256); break;
            case 16: out[i] = (int16_t)(in[2 * i] | in[2 * i + 1] << 8); break;
            case 24: out[i] = (int16_t)(in[3 * i + 1] | in[3 * i + 2] << 8); break;
            default: out[i] = (int16_t)(in[4 * i + 2] | in[4 * i + 3] << 8); break;
        }
    }
    return true;
}

nSMixMixer::nSMixMixer(nMixerSlot* slot, bool makeCurrent, nAudioDevice* output)
    : nMixer(slot, makeCurrent),
      m_gain(1.0f),
      m_fixedStep(-1),
      m_stepLogged(false),
      m_riffSizePosition(0),
      m_dataSizePosition(0),
      m_wavDataBytes(0),
      m_output(output ? output : new (std::nothrow) nAudioDevice())
{
    for (nSMixPlayRecord& p : m_play) {
        p.position = 0;
        p.state = MixerChannelStopped;
        p.pcm = 0;
        p.frames = 0;
        p.channels = 0;
        p.rate = 0;
    }
    for (nSMixStreamRecord& r : m_streams) {
        r.open = false;
        r.rate = 0;
        r.stream = 0;
        r.startFrame = 0;
    }
}

nSMixMixer::~nSMixMixer()
{
    if (m_open) Close();
    DeleteStreams();
    FinishWav();
    delete m_output;
}

bool nSMixMixer::Open()
{
    if (m_open) return true;
    // A capture never needs the audio device: it only writes the file.
    if (!m_wav.IsOpen()) {
        if (!m_output || !m_output->Open(kSMixRate, this)) {
            *g_log << "[!] Failed to open the audio output device ("
                   << (m_output ? m_output->GetError().c_str() : "out of memory") << ").\n";
            return false;
        }
    }
    m_open = true;
    return true;
}

void nSMixMixer::Close()
{
    ChannelStopAll();
    FinishWav();
    if (m_output) m_output->Close();
    m_open = false;
}

bool nSMixMixer::ChannelStart(int32_t channel, nSound* sound)
{
    if (!m_open || !sound || !IsValidChannel(channel)) return false;
    const nSampleFormat& format = sound->GetSamples().GetFormat();
    if (!CanPlay(format)) {
        *g_log << "[!] The software mixer cannot play sound '" << sound->GetName().GetCStr() << "' ("
               << (int32_t)format.bits << "-bit " << (format.floating ? "float" : "integer") << " samples, "
               << format.channels << " channel(s)).\n";
        return false;
    }
    ChannelStop(channel);
    const int16_t* pcm = PlayablePCM(sound);  // converted now, unless uploaded already
    OutputLock lock(m_output);
    m_channels[channel].sound = sound;
    nSMixPlayRecord& play = m_play[channel];
    play.pcm = pcm;
    play.frames = pcm ? sound->GetSamples().GetCount() : 0;
    play.channels = format.channels;
    play.rate = format.rate;
    play.position = 0;
    play.state = MixerChannelPlaying;
    return true;
}

bool nSMixMixer::ChannelStop(int32_t channel)
{
    if (!IsValidChannel(channel)) return true;
    ChannelCloseStream(channel);
    DeleteChannelStream(channel);
    StopPlayback(channel);
    return true;
}

void nSMixMixer::StopPlayback(int32_t channel)
{
    OutputLock lock(m_output);
    m_play[channel].state = MixerChannelStopped;
}

// A paused channel keeps its place in its sample or stream, and its channel: it is not free.
void nSMixMixer::ChannelPause(int32_t channel)
{
    if (!IsValidChannel(channel)) return;
    OutputLock lock(m_output);
    if (m_play[channel].state == MixerChannelPlaying) m_play[channel].state = MixerChannelPaused;
}

void nSMixMixer::ChannelResume(int32_t channel)
{
    if (!IsValidChannel(channel)) return;
    OutputLock lock(m_output);
    if (m_play[channel].state == MixerChannelPaused) m_play[channel].state = MixerChannelPlaying;
}

// A stream's channel stops on the device's thread, once it played the stream's last frame.
int32_t nSMixMixer::ChannelGetState(int32_t channel)
{
    if (!IsValidChannel(channel)) return MixerChannelInvalid;
    OutputLock lock(m_output);
    return m_play[channel].state;
}

nSound* nSMixMixer::ChannelGetSound(int32_t channel) const
{
    OutputLock lock(m_output);
    return nMixer::ChannelGetSound(channel);
}

// The device's thread reads no sound's data, only what a start handed to its channel: the
// conversion needs no lock.
bool nSMixMixer::UploadSample(nSound* sound)
{
    if (!m_open || !sound || sound->GetMixerData()) return false;
    const nSampleBuffer& samples = sound->GetSamples();
    if (IsSixteenBit(samples.GetFormat())) return true;
    nSMixMixerData* data = new (std::nothrow) nSMixMixerData();
    if (!data) return false;
    if (!ConvertSamplesTo16(samples, data->pcm)) {
        delete data;
        return false;
    }
    sound->SetMixerData(data);
    return true;
}

// A sound of another format plays from its converted PCM; samples read again since (of another
// length) are converted again.
const int16_t* nSMixMixer::PlayablePCM(nSound* sound)
{
    const nSampleBuffer& samples = sound->GetSamples();
    if (IsSixteenBit(samples.GetFormat())) return reinterpret_cast<const int16_t*>(samples.GetData());
    if (!sound->GetMixerData()) UploadSample(sound);
    nSMixMixerData* data = dynamic_cast<nSMixMixerData*>(sound->GetMixerData());
    if (!data) return 0;
    const size_t values = (size_t)samples.GetCount() * (size_t)samples.GetFormat().channels;
    if (data->pcm.size() != values) {
        std::vector<int16_t> pcm;
        ConvertSamplesTo16(samples, pcm);
        ReplacePCM(sound, data, pcm);
    }
    return values > 0 && data->pcm.size() == values ? data->pcm.data() : 0;
}

// Channels may be playing the old PCM: they play on from the new one, handed to them under the
// device's lock, and the old one is freed after it.
void nSMixMixer::ReplacePCM(nSound* sound, nSMixMixerData* data, std::vector<int16_t>& pcm)
{
    const nSampleBuffer& samples = sound->GetSamples();
    {
        OutputLock lock(m_output);
        data->pcm.swap(pcm);
        for (int32_t c = 0; c < kMixerChannelCount; ++c) {
            if (m_channels[c].sound != sound) continue;
            m_play[c].pcm = data->pcm.empty() ? 0 : data->pcm.data();
            m_play[c].frames = data->pcm.empty() ? 0 : samples.GetCount();
            m_play[c].channels = samples.GetFormat().channels;
            m_play[c].rate = samples.GetFormat().rate;
        }
    }
    std::vector<int16_t>().swap(pcm);
}

// A sound about to go must not stay on a channel: the next mix would read its freed PCM. Its
// converted PCM is freed once no channel holds it, after the device's lock.
void nSMixMixer::FreeSample(nSound* sound)
{
    if (!sound) return;
    {
        OutputLock lock(m_output);
        for (int32_t i = 0; i < kMixerChannelCount; ++i) {
            if (m_channels[i].sound != sound) continue;
            m_channels[i].sound = 0;
            m_play[i].pcm = 0;
            m_play[i].frames = 0;
            StopPlayback(i);
        }
    }
    if (!m_open || !sound->GetMixerData()) return;
    delete sound->GetMixerData();
    sound->SetMixerData(0);
}

void nSMixMixer::SetGain(float gain)
{
    OutputLock lock(m_output);
    m_gain = gain;
}

void nSMixMixer::ChannelSetPitch(int32_t channel, float pitch)
{
    OutputLock lock(m_output);
    nMixer::ChannelSetPitch(channel, pitch);
}

void nSMixMixer::ChannelSetGain(int32_t channel, float gain)
{
    OutputLock lock(m_output);
    nMixer::ChannelSetGain(channel, gain);
}

void nSMixMixer::ChannelSetPanning(int32_t channel, float panning)
{
    OutputLock lock(m_output);
    nMixer::ChannelSetPanning(channel, panning);
}

void nSMixMixer::ChannelSetLoopMode(int32_t channel, int32_t mode)
{
    OutputLock lock(m_output);
    nMixer::ChannelSetLoopMode(channel, mode);
}

// A channel taken for a stream drops its sample. On the device the stream is heard from the
// device's next frames on, as a sample started now would be, once the next Update handed it to
// the mix.
bool nSMixMixer::ChannelOpenStream(int32_t channel, const mvx_AudioFormat& format)
{
    if (!IsValidChannel(channel)) return false;
    nSMixStreamRecord& r = m_streams[channel];
    OutputLock lock(m_output);
    m_channels[channel].sound = 0;
    r.open = true;
    r.rate = format.sampleRate;
    r.stream = 0;
    r.startFrame = StreamsOnDevice() ? m_output->GetPlayedFrames() : 0;
    r.frames.clear();
    m_play[channel].position = 0;
    m_play[channel].state = MixerChannelPlaying;
    return true;
}

void nSMixMixer::ChannelCloseStream(int32_t channel)
{
    if (!IsValidChannel(channel) || !m_streams[channel].open) return;
    nSMixStreamRecord& r = m_streams[channel];
    std::vector<int16_t> frames;  // freed after the device's lock
    OutputLock lock(m_output);
    r.open = false;
    r.stream = 0;
    frames.swap(r.frames);
    StopPlayback(channel);
}

// The channel's stream interface is set once the stream opened; the mix reads it from its own
// record, which the device's thread shares.
void nSMixMixer::AttachStreams()
{
    for (int32_t c = 0; c < kMixerChannelCount; ++c) {
        nSMixStreamRecord& r = m_streams[c];
        if (!r.open || r.stream == m_channels[c].stream) continue;
        OutputLock lock(m_output);
        r.stream = m_channels[c].stream;
    }
}

// On the device everything is mixed on the device's thread as it plays (AddSound): an Update
// only hands new streams to the mix and releases finished ones.
void nSMixMixer::Update()
{
    if (!m_open) return;
    AttachStreams();
    nMixer::Update();
    if (m_wav.IsOpen()) UpdateWav();
}

// A capture has no device's thread: it plays the channels through the device's loop here, and
// decodes its streams on the spot under their stream lock.
void nSMixMixer::UpdateWav()
{
    int16_t piece[kSMixPieceBytes / 2];
    int32_t left = m_fixedStep >= 0 ? m_fixedStep : kSMixWavUpdateBytes;
    while (left > 0) {
        const int32_t bytes = std::min(left, kSMixPieceBytes);
        std::memset(piece, 0, sizeof piece);
        AddSound(piece, bytes / kSMixFrameBytes, 0);
        m_wavDataBytes += m_wav.Write(piece, bytes);
        left -= bytes;
    }
}

void nSMixMixer::MixSample(int32_t c, int32_t* acc, int32_t count)
{
    nMixerChannel& channel = m_channels[c];
    nSMixPlayRecord& play = m_play[c];
    if (!play.pcm || play.frames == 0) {
        channel.sound = 0;
        StopPlayback(c);
        return;
    }
    ChannelMix m = Levels(m_gain, channel);
    m.pcm = play.pcm;
    m.frames = play.frames;
    m.step = Step(channel.pitch, play.rate, kSampleStepLimit);
    m.loop = channel.loopMode == MixerLoopRepeat;
    const uint64_t length = m.frames << kSMixPositionBits;

    // The end rule after every output frame: the spans stop where the position leaves the
    // sample, and the rule runs before the next frame and after the last.
    bool playing = true;
    auto endRule = [&]() {
        if (play.position < length) return true;
        if (channel.loopMode == MixerLoopRepeat) {
            play.position %= length;
            return true;
        }
        if (channel.loopMode != MixerLoopNone)
            *g_log << "[*] Unimplemented SMix channel loop mode (" << channel.loopMode << ").\n";
        channel.sound = 0;
        StopPlayback(c);
        return false;
    };
    int32_t k = 0;
    while (k < count && (playing = endRule())) {
        k += play.channels == 2 ? MixSpan<2>(m, play.position, acc + 2 * k, count - k)
                                : MixSpan<1>(m, play.position, acc + 2 * k, count - k);
        if (k >= count || play.position >= length) continue;
        // A frame of the last one: its partner needs the loop.
        if (play.channels == 2) MixEdgeFrame<2>(m, play.position, acc + 2 * k);
        else MixEdgeFrame<1>(m, play.position, acc + 2 * k);
        ++k;
        play.position += m.step;
    }
    if (playing) endRule();
}

// The frames at hand start at the one the position is in. A stream that runs short, or is not
// handed to the mix yet, waits, silent, for its decoder (a capture decodes on the spot); one that
// finished plays its last frame with itself as partner and stops.
void nSMixMixer::MixStream(int32_t c, int32_t* acc, int32_t count)
{
    nSMixPlayRecord& play = m_play[c];
    nSMixStreamRecord& r = m_streams[c];
    if (!r.stream) return;
    ChannelMix m = Levels(m_gain, m_channels[c]);
    m.step = Step(m_channels[c].pitch, r.rate, kStreamStepLimit);
    m.loop = false;
    int32_t k = 0;
    while (k < count) {
        const uint64_t passed = std::min<uint64_t>(play.position >> kSMixPositionBits, r.frames.size() / 2);
        r.frames.erase(r.frames.begin(), r.frames.begin() + 2 * passed);
        play.position -= passed << kSMixPositionBits;
        const uint64_t wanted = ((play.position + m.step * (uint64_t)(count - k)) >> kSMixPositionBits) + 2;
        m.frames = FillStream(c, std::min(wanted, kStreamReadFrames));
        m.pcm = r.frames.data();
        const int32_t done = m.frames > 0 ? MixSpan<2>(m, play.position, acc + 2 * k, count - k) : 0;
        k += done;
        if (done > 0) continue;
        const bool ended = r.stream->IsFinished() && !r.stream->HasSoundLeft();
        if (!ended) return;
        if ((play.position >> kSMixPositionBits) >= m.frames) {
            StopPlayback(c);
            return;
        }
        MixEdgeFrame<2>(m, play.position, acc + 2 * k);
        ++k;
        play.position += m.step;
    }
}

// On the device, its thread runs this with the device locked, so a change of the main thread is
// heard at its next frames; a capture runs it on the main thread.
void nSMixMixer::AddSound(int16_t* frames, int32_t count, uint64_t)
{
    int32_t acc[2 * kChunkFrames];
    while (count > 0) {
        const int32_t n = std::min(count, kChunkFrames);
        std::memset(acc, 0, sizeof(int32_t) * 2 * n);
        for (int32_t c = 0; c < kMixerChannelCount; ++c) {
            if (m_play[c].state != MixerChannelPlaying) continue;
            if (m_streams[c].open) MixStream(c, acc, n);
            else if (m_channels[c].sound) MixSample(c, acc, n);
        }
        for (int32_t i = 0; i < 2 * n; ++i)
            frames[i] = (int16_t)std::max(-32768, std::min(32767, frames[i] + acc[i]));
        frames += 2 * n;
        count -= n;
    }
}

uint64_t nSMixMixer::FillStream(int32_t c, uint64_t frames)
{
    nSMixStreamRecord& r = m_streams[c];
    nMixerStreamInterface* stream = r.stream;
    uint64_t have = r.frames.size() / 2;
    int32_t tries = 0;
    while (stream && have < frames) {
        const size_t at = r.frames.size();
        r.frames.resize(at + 2 * (size_t)(frames - have));
        const int32_t bytes = (int32_t)(frames - have) * kSMixFrameBytes;
        const int32_t got = stream->ReadSound(reinterpret_cast<uint8_t*>(r.frames.data() + at), bytes) / kSMixFrameBytes;
        r.frames.resize(at + 2 * (size_t)got);
        have += (uint64_t)got;
        if (got > 0) {
            tries = 0;
            continue;
        }
        if (StreamsOnDevice() || !m_wav.IsOpen() || ++tries > kCaptureDecodeTries || !DecodeForCapture(c)) break;
    }
    return have;
}

// The decoder thread's step on this thread (a step of decoding, or at the stream's end its loop
// or finish), so a capture never waits for the thread.
bool nSMixMixer::DecodeForCapture(int32_t c)
{
    nMixerStreamInterface* s = m_streams[c].stream;
    if (s->IsFinished()) return false;
    s->DecodeStep();
    return true;
}

bool nSMixMixer::OpenWavFile(const char* path)
{
    const std::string onDisk = !path || std::strncmp(path, "disc:", 5) == 0 ? std::string(path ? path : "") : "disc:" + std::string(path);
    if (!path || !m_wav.Open(onDisk.c_str(), false, true, false)) {
        *g_log << "[!] Failed to open WAV file '" << (path ? path : "") << "'.\n";
        return false;
    }
    m_wavDataBytes = 0;
    m_wav.Write("RIFF", 4);
    m_riffSizePosition = m_wav.Tell();
    m_wav.WriteU32(0);
    m_wav.Write("WAVEfmt ", 8);
    m_wav.WriteU32(16);
    m_wav.WriteU16(1);  // PCM
    m_wav.WriteU16(2);
    m_wav.WriteU32(kSMixRate);
    m_wav.WriteU32(kSMixRate * kSMixFrameBytes);
    m_wav.WriteU16(kSMixFrameBytes);
    m_wav.WriteU16(16);
    m_wav.Write("data", 4);
    m_dataSizePosition = m_wav.Tell();
    m_wav.WriteU32(0);
    return true;
}

void nSMixMixer::FinishWav()
{
    if (!m_wav.IsOpen()) return;
    m_wav.Seek(0, 2);
    const int32_t end = m_wav.Tell();
    m_wav.Seek(m_riffSizePosition, 0);
    m_wav.WriteU32((uint32_t)(end - 8));
    m_wav.Seek(m_dataSizePosition, 0);
    m_wav.WriteU32((uint32_t)m_wavDataBytes);
    m_wav.Close();
    m_riffSizePosition = 0;
    m_dataSizePosition = 0;
}

void nSMixMixer::SetFixedStep(int32_t ticks)
{
    const int64_t t = ticks > 0 ? ticks : 0;
    const int32_t step = (int32_t)std::min<int64_t>(t * kSMixRate / 10000 * kSMixFrameBytes, 1 << 30);
    m_fixedStep = step;
    if (m_stepLogged) return;
    m_stepLogged = true;
    *g_log << "Fixed mixer step: " << step << " bytes (step = " << ticks << ").\n";
}
