/*
 * Runs one channel's stream on its own decoder thread. Each DecodeStep holds the stream lock while
 * it writes kept-back bytes into the ring, decodes, loops or finishes at the stream's end, and
 * lets the mixer take what it can. Decoded PCM arrives through WritePCM, which writes what fits
 * the ring and keeps the rest in m_kept. The output drains the ring through ReadSound under the
 * ring lock. The destructor joins the thread before it deletes the stream that the thread's steps
 * use.
 */
#include "audio/mixer/nMixerStreamInterface.h"

#include <new>

#include "audio/mivox/mvx_Stream.h"
#include "audio/mixer/nMixer.h"
#include "core/nCategory.h"
#include "core/nLog.h"

nMixerStreamDecoderThread::~nMixerStreamDecoderThread()
{
    // Clearing the run flag lets Run leave its loop after its current step and sleep, so Wait
    // returns.
    Stop();
    Wait();
}

bool nMixerStreamDecoderThread::Run()
{
    while (m_run.load()) {
        m_owner->DecodeStep();
        nSleep(kStreamDecodeSleepMs);
    }
    return true;
}

nMixerStreamInterface::nMixerStreamInterface(nMixer* mixer, int32_t channel)
    : m_mixer(mixer), m_stream(0), m_channel(channel), m_finished(false), m_released(false),
      m_refusedByMixer(false), m_loopMode(MixerLoopNone), m_loopPosition(0), m_loops(0), m_settled(false), m_passFrom(0),
      m_passSounded(false), m_pastEnd(-1), m_thread(this)
{
    // With a failed allocation the ring has no blocks, and GetUsedPercent then reports 100.
    m_ring.Init(kStreamRingBlockBytes, kStreamRingBlocks, 0);
}

nMixerStreamInterface::~nMixerStreamInterface()
{
    // The thread is joined before the stream goes, because DecodeStep uses m_stream until then.
    StopThread();
    *g_log << "Stream interface decoder thread joined.\n";
    if (m_stream) {
        m_stream->StreamClose();
        delete m_stream;
    }
    m_stream = 0;
}

bool nMixerStreamInterface::OpenContent(const char* name)
{
    nCategoryScope category(CategoryMixer);
    mvx_Stream* stream = new (std::nothrow) mvx_Stream(0, this);
    if (!stream) {
        *g_log << "[!] Failed to allocate stream.\n";
        return false;
    }
    bool opened;
    {
        // Open runs under the stream lock, so a decoding step never sees a stream half opened; a
        // failed open leaves m_stream NULL.
        nMutexScope lock(m_streamLock);
        m_name = name ? name : "";
        m_stream = stream;
        opened = stream->Open(name, false);
        if (!opened) m_stream = 0;
    }
    // Only a stream that opened can be refused. When the content itself fails, m_refusedByMixer
    // stays false, which is how IsRefusedByMixer tells the two failures apart.
    m_refusedByMixer = opened && !m_mixer->ChannelOpenStream(m_channel, stream->GetAudioFormat());
    if (!opened || m_refusedByMixer) {
        nMutexScope lock(m_streamLock);
        m_stream = 0;
        delete stream;
        return false;
    }
    return true;
}

void nMixerStreamInterface::SetLoop(int32_t mode, int32_t ms)
{
    m_loopMode.store(mode);
    m_loopPosition.store(ms);
}

bool nMixerStreamInterface::StartThread()
{
    // A thread that fails to start is never resumed, and the caller gets false.
    if (!m_thread.Start()) return false;
    m_thread.Resume();
    return true;
}

void nMixerStreamInterface::StopThread()
{
    m_thread.Stop();
    m_thread.Wait();
}

mvx_Stream* nMixerStreamInterface::LockStream()
{
    // Returns with the lock held, so each LockStream needs its UnlockStream.
    m_streamLock.Lock();
    return m_stream;
}

void nMixerStreamInterface::UnlockStream()
{
    m_streamLock.Unlock();
}

nRingBuffer* nMixerStreamInterface::LockRing(bool alreadyLocked)
{
    // A caller that already holds the ring lock gets the ring without taking it again, and must
    // pass the same flag to UnlockRing.
    if (!alreadyLocked) m_ringLock.Lock();
    return &m_ring;
}

void nMixerStreamInterface::UnlockRing(bool alreadyLocked)
{
    if (!alreadyLocked) m_ringLock.Unlock();
}

void nMixerStreamInterface::FlushKept()
{
    if (m_kept.empty()) return;
    const int32_t left = m_ring.Write(m_kept.data(), (int32_t)m_kept.size());
    // Write returns the count of trailing bytes that did not fit, so only the front is erased:
    // 10000 kept bytes with 8192 bytes of room leave 1808.
    m_kept.erase(m_kept.begin(), m_kept.end() - left);
}

void nMixerStreamInterface::WritePCM(const uint8_t* data, int32_t bytes, int32_t)
{
    if (!data || bytes <= 0) return;
    m_passSounded = true;  // inside a decoding step: under the stream lock
    nMutexScope lock(m_ringLock);
    // Kept sound is older, so it goes first. New data goes straight to the ring only when nothing
    // stays kept; otherwise all of it is appended, which keeps the order.
    FlushKept();
    int32_t left = bytes;
    if (m_kept.empty()) left = m_ring.Write(data, bytes);
    // For example, 5000 bytes with 4096 bytes of room leave 904, so bytes 4096 to 5000 of data are
    // kept.
    m_kept.insert(m_kept.end(), data + (bytes - left), data + bytes);
}

bool nMixerStreamInterface::IsBufferHalfFull()
{
    nMutexScope lock(m_ringLock);
    FlushKept();
    // Kept sound counts as full, so the stream decodes no further until it is written. More than
    // 50 percent means at least 65 of the 128 blocks, since 64 give exactly 50.
    return !m_kept.empty() || m_ring.GetUsedPercent() > 50;
}

int32_t nMixerStreamInterface::ReadSound(uint8_t* destination, int32_t bytes)
{
    nMutexScope lock(m_ringLock);
    int32_t done = m_ring.Read(destination, bytes);
    // The block being written is read only once the stream is finished and nothing kept can still
    // follow, because before that the writer may still add to it.
    if (done < bytes && m_finished && m_kept.empty())
        done += m_ring.ReadUnfinished(destination ? destination + done : 0, bytes - done);
    return done;
}

bool nMixerStreamInterface::HasSoundLeft()
{
    nMutexScope lock(m_ringLock);
    // The offsets count a partly written block, which the used bytes miss because they count only
    // whole blocks.
    return !m_kept.empty() || m_ring.GetUsedBytes() > 0 || m_ring.writeOffset > m_ring.readOffset;
}

void nMixerStreamInterface::DecodeStep()
{
    nMutexScope lock(m_streamLock);
    // Before OpenContent succeeds there is no stream, and the step does nothing.
    if (!m_stream) return;
    {
        nMutexScope ring(m_ringLock);
        FlushKept();
    }
    m_stream->Decode(1);
    LoopOrFinish();
    // This is called with the stream lock still held, which keeps the lock order stream, output,
    // ring.
    m_mixer->ChannelUpdateStream(m_channel);
}

// A stream that cannot seek (no decoder to find the time) ends rather than loops.
void nMixerStreamInterface::LoopOrFinish()
{
    // Nothing happens while the stream still decodes or once it is finished; each step checks
    // again until one of them changes.
    if (m_finished || m_stream->GetState() == StreamDecoding) return;
    if (m_loopMode.load() != MixerLoopRepeat) {
        // An unsettled stream waits at its end and the next step checks again, so a loop mode set
        // later in the same frame still loops it.
        if (m_settled.load()) SetFinished(true);
        return;
    }
    int32_t position = m_loopPosition.load();
    // A pass that started from 0 and wrote nothing means the stream has no sound it can decode.
    if (!m_passSounded && m_passFrom == 0) {
        SetFinished(true);  // nothing to hear from its start: looping would only spin
        return;
    }
    if (!m_passSounded) {
        *g_log << "[*] Loop position " << m_passFrom << " ms of stream '" << m_name.c_str()
               << "' lies past its end: it loops from its start.\n";
        m_pastEnd = m_passFrom;
    }
    // Example: with a loop position of 90000 ms in a 60 s stream, the pass from 90000 writes
    // nothing, so m_pastEnd becomes 90000 and every seek with the position still at 90000 goes to
    // 0. A new position such as 30000 is used as given.
    if (position == m_pastEnd || position < 0) position = 0;
    // A failed seek finishes the stream rather than leaving it waiting at its end.
    if (!m_stream->Seek(position)) {
        SetFinished(true);
        return;
    }
    m_passFrom = position;
    // A new pass begins, and WritePCM sets this flag again once the pass brings a sample.
    m_passSounded = false;
    m_loops.fetch_add(1);
}
