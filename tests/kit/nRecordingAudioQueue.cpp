/*
 * A queue-style sound output that records its calls and keeps every byte queued. It reports as
 * waiting what was queued less the test's played count. It opens unless made not to, and with
 * drains set it always reads empty.
 */
#include "tests/kit/nRecordingAudioQueue.h"

#include <cstring>
#include <string>

#include "tests/kit/nCallLog.h"

nRecordingAudioQueue::nRecordingAudioQueue(nCallLog* log, bool opens, bool drains)
    : m_log(log), m_opens(opens), m_drains(drains)
{
}

nRecordingAudioQueue::~nRecordingAudioQueue()
{
    m_device = 0;  // the base would close a device of its own
}

bool nRecordingAudioQueue::Open(int32_t rateValue)
{
    if (m_log) m_log->Add("queue.Open(" + std::to_string(rateValue) + ")");
    ++opens;
    rate = rateValue;
    if (!m_opens) {
        m_error = "no audio device here";
        return false;
    }
    m_device = 1;
    return true;
}

void nRecordingAudioQueue::Close()
{
    if (m_device == 0) return;
    if (m_log) m_log->Add("queue.Close");
    m_device = 0;
}

bool nRecordingAudioQueue::Queue(const void* data, uint32_t bytes)
{
    if (m_log) m_log->Add("queue.Queue(" + std::to_string(bytes) + ")");
    // The call is logged even when closed; a closed queue then refuses the data without storing
    // it.
    if (m_device == 0) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    queued.insert(queued.end(), p, p + bytes);
    ++buffers;
    return true;
}

uint32_t nRecordingAudioQueue::GetQueuedBytes() const
{
    // 4096 bytes queued with played at 1024 gives 3072; a closed or draining queue gives 0.
    if (m_device == 0 || m_drains) return 0;
    return (uint32_t)queued.size() - played;
}

std::vector<int16_t> nRecordingAudioQueue::Samples() const
{
    // The bytes are read back as native-order 16-bit samples; an odd trailing byte is left out.
    std::vector<int16_t> samples(queued.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), queued.data(), samples.size() * 2);
    return samples;
}
