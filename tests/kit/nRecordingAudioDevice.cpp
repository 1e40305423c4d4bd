/*
 * Stands in for a sound device. Open and Close record their calls and set a device flag. Play,
 * under the device lock, mixes the source into silence, advances the frame clock and keeps every
 * sample for Heard.
 */
#include "tests/kit/nRecordingAudioDevice.h"

#include <string>

#include "tests/kit/nCallLog.h"

nRecordingAudioDevice::nRecordingAudioDevice(nCallLog* log, bool opens) : m_log(log), m_opens(opens)
{
}

nRecordingAudioDevice::~nRecordingAudioDevice()
{
    m_device = 0;  // the base would close a device of its own
}

bool nRecordingAudioDevice::Open(int32_t rateValue, Source* source)
{
    if (m_log) m_log->Add("device.Open(" + std::to_string(rateValue) + ")");
    ++opens;
    rate = rateValue;
    // A refused open still counts and keeps the rate, and leaves the device closed.
    if (!m_opens) {
        m_error = "no audio device here";
        return false;
    }
    // Source and clock change under the lock, so a Play on another thread sees either the old
    // state or the new one, never half of each.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_device = 1;
    m_source = source;
    m_clock = 0;
    return true;
}

void nRecordingAudioDevice::Close()
{
    if (m_device == 0) return;
    if (m_log) m_log->Add("device.Close");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_device = 0;
    m_source = 0;
}

uint64_t nRecordingAudioDevice::GetPlayedFrames() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // A closed device reports 0, even though the clock keeps its count until the next Open resets
    // it.
    return m_device ? m_clock : 0;
}

void nRecordingAudioDevice::Play(int32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_device == 0 || frames <= 0) return;
    // Two 16-bit samples per frame, starting at zero; with no source, Play hears silence, e.g. 3
    // frames give 6 zeros.
    std::vector<int16_t> out(2 * (size_t)frames, 0);
    if (m_source) m_source->AddSound(out.data(), frames, m_clock);
    m_clock += (uint64_t)frames;
    m_heard.insert(m_heard.end(), out.begin(), out.end());
}

std::vector<int16_t> nRecordingAudioDevice::Heard()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_heard;
}

void nRecordingAudioDevice::ClearHeard()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_heard.clear();
}
