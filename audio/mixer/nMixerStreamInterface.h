#ifndef N_MIXERSTREAMINTERFACE_H
#define N_MIXERSTREAMINTERFACE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mivox/mvx_AudioOutput.h"
#include "audio/mixer/nRingBuffer.h"
#include "core/nMutex.h"
#include "core/nThread.h"

class mvx_Stream;
class nMixer;
class nMixerStreamInterface;

// The ring holds 512 KB, 2.7 s of 16-bit stereo at 48 kHz: the decoder keeps it more than half
// full, so well over a second is decoded ahead of what the output has taken, whatever the main
// loop does meanwhile.
const int32_t kStreamRingBlockBytes = 4096;
const int32_t kStreamRingBlocks = 128;
const int32_t kStreamDecodeSleepMs = 5;

// Decodes its interface's stream ahead and feeds the mixer's output from it: a decoding step
// (Decode(1), then the mixer's ChannelUpdateStream) under the stream lock, then 5 ms of sleep,
// while the run flag is set.
class nMixerStreamDecoderThread : public nThread
{
public:
    explicit nMixerStreamDecoderThread(nMixerStreamInterface* owner) : m_run(true), m_owner(owner) {}
    ~nMixerStreamDecoderThread() override;  // stops and waits

    void Stop() { m_run.store(false); }
    bool IsRunFlagSet() const { return m_run.load(); }

protected:
    bool Run() override;

private:
    std::atomic<bool> m_run;
    nMixerStreamInterface* m_owner;
};

// A mixer channel's stream: owns the mvx_Stream and is its audio output. The decoder thread
// writes 16-bit stereo PCM into the ring (128 blocks of 4096 bytes) under the ring lock, inside
// a decoding step under the stream lock; at the stream's end the same step loops it (seeks to the
// loop position) or marks it finished, and at the end of each step the mixer moves what the
// output can take (ChannelUpdateStream), so neither the music nor its loop ever waits for the
// main loop's frames. An output with a thread of its own reads the ring there, holding only the
// ring lock. The main thread takes the stream lock to release the stream (a capture also to run
// a decoding step itself), and the mixer's output lock or the ring lock inside it: every thread
// takes them in that order, stream, output, ring. Sound that does not fit the ring is kept and
// written first at the next step, and the stream demuxes no further until it is written, so
// nothing decoded is dropped.
//
// A loop that brings no sound never runs again at once: a pass from a loop position that ends
// without a sample means the position lies past the stream's end, and the stream loops from its
// start from then on (one line says so, once); a pass from the start without a sample (a stream
// with no sound it can decode) finishes the stream.
class nMixerStreamInterface : public mvx_AudioOutput
{
public:
    nMixerStreamInterface(nMixer* mixer, int32_t channel);
    // Stops the thread and waits for it (one Decode step and 5 ms at most), logs "Stream
    // interface decoder thread joined.", then closes the stream.
    ~nMixerStreamInterface() override;
    nMixerStreamInterface(const nMixerStreamInterface&) = delete;
    nMixerStreamInterface& operator=(const nMixerStreamInterface&) = delete;

    // Makes the stream (no video output, this audio output), opens name on it and opens the
    // mixer's side of the channel with the stream's format. False (stream deleted) on failure;
    // when the mixer refused, it said why and IsRefusedByMixer answers true.
    bool OpenContent(const char* name);
    // The channel's loop mode (nMixerLoopMode) and loop position in milliseconds, as the decoding
    // step reads them at the stream's end; any thread.
    void SetLoop(int32_t mode, int32_t ms);
    bool IsRefusedByMixer() const { return m_refusedByMixer; }
    bool StartThread();  // creates the decoder thread suspended, then resumes it
    void StopThread();   // the decoder thread ends (after its step) and is joined; no more feeding

    mvx_Stream* LockStream();  // takes the stream lock; the stream (NULL before OpenContent)
    void UnlockStream();
    nRingBuffer* LockRing(bool alreadyLocked = false);
    void UnlockRing(bool alreadyLocked = false);

    // The audio output, on the decoder thread.
    void WritePCM(const uint8_t* data, int32_t bytes, int32_t time) override;
    bool IsBufferHalfFull() override;  // more than half the ring used, or sound still kept back
    bool SupportsGapless() override { return false; }

    // The output's side, under the ring lock: up to bytes of decoded sound into destination
    // (NULL discards), from the ring's whole blocks and, once the stream is finished and nothing
    // is kept back, from its last block too, so a stream plays to its last sample. The bytes moved.
    int32_t ReadSound(uint8_t* destination, int32_t bytes);
    bool HasSoundLeft();  // decoded sound not read yet, in the ring or kept back

    // One step of the decoder thread, under the stream lock: kept-back sound into the ring,
    // Decode(1), at the stream's end its loop or finish, then the mixer's ChannelUpdateStream
    // feeds its output.
    void DecodeStep();

    int32_t GetChannel() const { return m_channel; }
    bool IsFinished() const { return m_finished.load(); }  // read by outputs on threads of their own
    void SetFinished(bool on) { m_finished.store(on); }    // under the stream lock
    int32_t GetLoops() const { return m_loops.load(); }    // loops made since it opened
    // The mixer's Update saw the stream: from then on an end without looping finishes it. Until
    // then the stream waits at its end, so that a loop mode set in the frame that started it
    // (after the start, as scripts do) is heeded, however short the stream.
    void Settle() { m_settled.store(true); }
    bool IsReleased() const { return m_released; }  // under the stream lock
    void SetReleased() { m_released = true; }
    int32_t GetKeptBytes() const { return (int32_t)m_kept.size(); }
    nMixerStreamDecoderThread& GetThread() { return m_thread; }

private:
    void FlushKept();     // under the ring lock
    void LoopOrFinish();  // under the stream lock, at the stream's end

    nMixer* m_mixer;       // not owned
    mvx_Stream* m_stream;  // owned
    nMutex m_streamLock;
    nRingBuffer m_ring;
    nMutex m_ringLock;
    int32_t m_channel;
    std::atomic<bool> m_finished;  // the stream ended and does not loop
    bool m_released;               // the mixer's side was closed once
    bool m_refusedByMixer;         // OpenContent failed on the mixer's side
    std::vector<uint8_t> m_kept;   // under the ring lock
    std::string m_name;            // the content's name, for its lines
    std::atomic<int32_t> m_loopMode;
    std::atomic<int32_t> m_loopPosition;  // milliseconds
    std::atomic<int32_t> m_loops;
    std::atomic<bool> m_settled;
    // Under the stream lock: the position the current pass started from, whether it wrote any
    // sound, and a loop position found past the end (-1 none), looped from the start instead.
    int32_t m_passFrom;
    bool m_passSounded;
    int32_t m_pastEnd;
    nMixerStreamDecoderThread m_thread;
};

#endif
