#ifndef N_SMIXMIXER_H
#define N_SMIXMIXER_H

#include <cstdint>
#include <vector>

#include "audio/mixer/nMixer.h"
#include "audio/mixer/nMixerData.h"
#include "core/nIOFile.h"
#include "platform/nAudioDevice.h"

class nSampleBuffer;

// The software mixer's per-sound record: the PCM of a sound of another sample format than 16-bit
// integers, converted once to 16 bits (same channels and rate). A 16-bit sound gets none: its
// own PCM is mixed.
class nSMixMixerData : public nMixerData
{
public:
    std::vector<int16_t> pcm;  // interleaved
};

// Output format of the software mixer, everywhere: interleaved left then right, 16-bit signed.
const int32_t kSMixRate = 48000;
const int32_t kSMixFrameBytes = 4;
const int32_t kSMixWavUpdateBytes = 16384;  // written to the WAV file per Update until a step is set
const int32_t kSMixPieceBytes = 1024;       // the WAV output is mixed and written in pieces of this size
const int32_t kSMixPositionBits = 32;       // fractional bits of a play position and of a step

// Per-channel playback of the software mixer. The sample is read from here, never from its sound:
// its 16-bit PCM is made on the main thread and only handed over under the device's lock.
struct nSMixPlayRecord
{
    uint64_t position;   // frames into the sample (or into a stream's frames at hand), 32 fractional bits
    int32_t state;       // MixerChannelStopped, MixerChannelPlaying or MixerChannelPaused
    const int16_t* pcm;  // the sample's 16-bit interleaved PCM (its own or its converted copy); NULL none
    uint64_t frames;     // of pcm
    int32_t channels;    // 1 or 2
    int32_t rate;
};

// A streamed channel's sound on its way into the mix: the 16-bit stereo frames read from its
// stream and not passed yet, at the stream's rate. On the device, the device's thread mixes it
// and the main thread changes it only under the device's lock.
struct nSMixStreamRecord
{
    bool open;
    int32_t rate;
    nMixerStreamInterface* stream;  // the channel's stream, once an Update found it there; not owned
    uint64_t startFrame;            // the device's frames played when it opened: it is heard after them
    std::vector<int16_t> frames;    // interleaved left, right
};

// The mixer that mixes every playing channel itself into 48000 Hz 16-bit stereo. Its output is
// the platform's sound device (mixer id "soft"), or, once OpenWavFile succeeded (mixer id
// "file"), a WAV file written in fixed steps on every Update, which never needs an audio device.
//
// On the device every channel, samples and streams alike, is mixed on the device's own thread as
// it plays (its callback, 1024 frames at a time), nothing ahead: a sound started, stopped,
// paused or changed in a frame (gain, pitch, panning, the master gain, a mute) is heard from
// the device's next frames on, and no frame of the main loop, however long, starves what plays.
// The main thread changes what that thread reads under the device's lock, and holds it only for
// that: a sample is converted before, and its old PCM freed after, so the hold never grows with a
// sound's length. The device and the capture play through one loop over the channels (AddSound).
//
// It plays samples of every format the WAV reader gives (8-bit unsigned, 16-, 24- and 32-bit
// integers, 32-bit floats; mono or stereo): 16-bit ones from their own PCM, the others converted
// to 16 bits once, when uploaded (or first started). A sample of another layout is refused at
// start with one line, holding no channel. Streams are mixed like samples, from their decoded
// sound (16-bit stereo at the stream's rate) to their last sample. A capture never waits for a
// stream's decoder thread: when a stream's sound runs short, it decodes on the spot, so the file
// holds all of it, without gaps, however fast the frames run. A paused channel, sample or
// stream, adds nothing and keeps its place until resumed.
//
// Mixing: each channel adds its sound, linearly interpolated (7-bit weights) at a step of
// pitch x rate / 48000 frames per output frame (32 fractional bits), scaled by master gain x
// channel gain x 510 and split by panning (0 left, 1 right), with products >> 15. The sum
// saturates at 16 bits. A one-shot sample that reaches its end clears the channel's sound and
// stops it; a looping one wraps by its length. A stream's end and loop are the base Update's.
class nSMixMixer : public nMixer, private nAudioDevice::Source
{
public:
    // output: the device; NULL makes the platform's own (owned either way).
    nSMixMixer(nMixerSlot* slot, bool makeCurrent, nAudioDevice* output = 0);
    ~nSMixMixer() override;  // Close when open; a capture's header is finished either way

    bool Open() override;   // the device, unless a WAV file is open; logs why it failed
    void Close() override;  // stops every channel, finishes the WAV file, closes the device
    void SetListener(const nVector*, const nVector*, const nMatrix3*) override {}
    bool ChannelStart(int32_t channel, nSound* sound) override;  // a sound it cannot play: false and a line
    bool ChannelStop(int32_t channel) override;
    void ChannelPause(int32_t channel) override;              // a playing channel pauses where it is
    void ChannelResume(int32_t channel) override;             // a paused channel plays on from there
    int32_t ChannelGetState(int32_t channel) override;        // stopped, playing or paused; invalid outside 0..63
    nSound* ChannelGetSound(int32_t channel) const override;  // under the device's lock: its thread ends one-shots
    // Converts a sound of another format than 16-bit integers to 16 bits, without the device's
    // lock; false when closed, for NULL, a sound with mixer data already, or one of a layout it
    // cannot play.
    bool UploadSample(nSound* sound) override;
    void FreeSample(nSound* sound) override;  // stops the channels playing it, deletes its data
    void SetGain(float gain) override;
    float GetGain() override { return m_gain; }
    // The channel drops its sample and plays the stream from its first frame.
    bool ChannelOpenStream(int32_t channel, const mvx_AudioFormat& format) override;
    void ChannelUpdateStream(int32_t channel) override {}  // the mix reads the stream itself
    void ChannelCloseStream(int32_t channel) override;     // the stream's frames at hand go
    void ChannelSetPitch(int32_t channel, float pitch) override;
    void ChannelSetGain(int32_t channel, float gain) override;
    void ChannelSetPanning(int32_t channel, float panning) override;
    void ChannelSetLoopMode(int32_t channel, int32_t mode) override;
    // Hands the streams opened since to the mix and services the streamed channels (the base
    // Update), then, on a capture, mixes the step into the WAV file.
    void Update() override;

    // Creates the capture file on the disk (relative to the current folder, also when the game
    // runs from an archive) and writes its header; from then on Update writes the mix there.
    // False with "Failed to open WAV file '<path>'." when it cannot be created.
    bool OpenWavFile(const char* path);
    // Bytes mixed into the WAV file per Update from a frame time: ticks x 48000 / 10000 x 4.
    // Until it is set the WAV file gets 16 KB per Update; a frame of no time (a paused game) then
    // writes nothing. The device plays as it goes, whatever the step. Logs "Fixed mixer step: ..."
    // the first time a step is set, not at every change (a game in real time changes its frame
    // time on nearly every frame).
    void SetFixedStep(int32_t ticks);
    int32_t GetFixedStep() const { return m_fixedStep; }  // -1 none
    bool IsWritingWav() const { return m_wav.IsOpen(); }
    int32_t GetWavDataBytes() const { return m_wavDataBytes; }

    const nSMixPlayRecord& GetPlayRecord(int32_t channel) const { return m_play[IsValidChannel(channel) ? channel : 0]; }
    const nSMixStreamRecord& GetStreamRecord(int32_t channel) const { return m_streams[IsValidChannel(channel) ? channel : 0]; }

private:
    // The one loop over the channels: every playing channel's sound, samples and streams, added
    // to count stereo frames, advancing the channels. The device's thread calls it, with the
    // device locked, for what it is about to play; a capture for each piece of its file.
    void AddSound(int16_t* frames, int32_t count, uint64_t clock) override;
    bool StreamsOnDevice() const { return m_output && m_output->IsOpen(); }
    void AttachStreams();
    void UpdateWav();
    void FinishWav();
    void StopPlayback(int32_t channel);         // state stopped; the sound pointer stays
    const int16_t* PlayablePCM(nSound* sound);  // its 16-bit PCM, converted once; NULL when it cannot play
    // The sound's converted PCM becomes pcm, on the channels playing it too; the old one is freed
    // after the device's lock.
    void ReplacePCM(nSound* sound, nSMixMixerData* data, std::vector<int16_t>& pcm);
    void MixSample(int32_t channel, int32_t* acc, int32_t count);
    void MixStream(int32_t channel, int32_t* acc, int32_t count);
    uint64_t FillStream(int32_t channel, uint64_t frames);  // frames at hand after reading up to frames
    bool DecodeForCapture(int32_t channel);                 // one decoding step on this thread; false once finished

    float m_gain;
    int32_t m_fixedStep;  // bytes, -1 none
    bool m_stepLogged;
    nIOFile m_wav;
    int32_t m_riffSizePosition;
    int32_t m_dataSizePosition;
    int32_t m_wavDataBytes;
    nAudioDevice* m_output;  // owned
    nSMixPlayRecord m_play[kMixerChannelCount];
    nSMixStreamRecord m_streams[kMixerChannelCount];
};

// The samples' PCM as 16-bit integers into out (same channels and rate): 8-bit unsigned, 16-, 24-
// and 32-bit integers and 32-bit floats (clipped to -1..1), of 1 or 2 channels. False, with out
// empty, for any other layout.
bool ConvertSamplesTo16(const nSampleBuffer& samples, std::vector<int16_t>& out);

#endif
