#ifndef N_AUDIODEVICE_H
#define N_AUDIODEVICE_H

#include <cstdint>
#include <string>

// The sound output device of the software mixer: 16-bit signed stereo PCM at a fixed rate. The
// device's own thread (SDL2's audio callback) asks its source for every buffer as it plays it,
// 1024 frames at a time, so nothing is mixed ahead of what the device needs. Lock keeps the
// device's thread out while the owner changes what the source reads. Every failure is returned,
// never logged: GetError tells why, and the owner writes its own log line. Virtual so that tests
// hand the mixer a device of their own.
class nAudioDevice
{
public:
    // Sound added on the device's thread, with the device locked.
    class Source
    {
    public:
        virtual ~Source() {}
        // frames: count interleaved stereo frames about to be played (silence until the source
        // adds to them); clock: the frames the device played before them since it opened.
        virtual void AddSound(int16_t* frames, int32_t count, uint64_t clock) = 0;
    };

    nAudioDevice();
    virtual ~nAudioDevice();  // Close
    nAudioDevice(const nAudioDevice&) = delete;
    nAudioDevice& operator=(const nAudioDevice&) = delete;

    // Opens the default output for rate frames per second of 16-bit stereo and starts it
    // playing, with source (may be NULL) adding its sound; false (GetError says why) when the
    // audio system or the device cannot start.
    virtual bool Open(int32_t rate, Source* source = 0);
    virtual void Close();                      // the device's thread has ended; nothing when closed
    virtual uint64_t GetPlayedFrames() const;  // frames played since Open; 0 when closed
    virtual void Lock();                       // the device's thread waits until Unlock; re-entrant
    virtual void Unlock();
    bool IsOpen() const { return m_device != 0; }
    const std::string& GetError() const { return m_error; }

protected:
    uint32_t m_device;  // SDL audio device id, 0 closed
    std::string m_error;

private:
    static void Callback(void* self, uint8_t* stream, int bytes);
    void Play(uint8_t* out, uint32_t bytes);  // the device's thread, locked

    Source* m_source;
    uint64_t m_played;  // frames
};

#endif
