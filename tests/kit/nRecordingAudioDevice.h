#ifndef N_RECORDINGAUDIODEVICE_H
#define N_RECORDINGAUDIODEVICE_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/nAudioDevice.h"

class nCallLog;

// A sound device that plays only when the test says so and writes its calls into a call log, when
// given one: "device.Open(48000)", "device.Close". It opens unless made with opens false (GetError
// then says "no audio device here"). Play is the device's thread: the test calls it, on a thread
// of its own or not, to hear what the device would play next, the source's sound.
class nRecordingAudioDevice : public nAudioDevice
{
public:
    explicit nRecordingAudioDevice(nCallLog* log = 0, bool opens = true);
    ~nRecordingAudioDevice() override;  // closes without a call logged

    bool Open(int32_t rate, Source* source = 0) override;
    void Close() override;  // logged only when open
    uint64_t GetPlayedFrames() const override;
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }

    // The next frames the device plays: silence with the source's sound added; appended to
    // `heard`. Nothing when closed.
    void Play(int32_t frames);

    std::vector<int16_t> Heard();  // everything played, as 16-bit samples
    void ClearHeard();             // forgets what was played

    int32_t opens = 0;  // Open calls, failed ones included
    int32_t rate = 0;   // of the last Open

private:
    mutable std::recursive_mutex m_lock;  // the device's lock: Play holds it
    Source* m_source = 0;
    uint64_t m_clock = 0;  // frames played
    std::vector<int16_t> m_heard;
    nCallLog* m_log;
    bool m_opens;
};

#endif
