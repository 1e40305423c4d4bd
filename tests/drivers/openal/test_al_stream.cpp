// Streamed channels on the OpenAL mixer, on OpenAL Soft's null back-end: an Ogg stream queued
// in 8192-byte buffers plays to its end and is released once; the buffer stack and the queue
// always account for all 16 buffers; the decoder thread feeds the source without the main
// thread's updates; a source that ran dry plays again on the next refill;
// looping goes on past the end; a streaming channel never loops its source; a stream paused as
// it starts stays silent until resumed; a failed OpenAL call is one line and a failed start, or
// the end of the stream.
#include "drivers/openal/nALMixer.h"

#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer/nMixerStreamInterface.h"
#include "tests/support/nLogCapture.h"

namespace {

const std::string kMono = std::string(QZ_STREAM_DATA) + "/mono22k.ogg";  // 2 s at 22050 Hz

class ALStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        ASSERT_TRUE(mixer.Open()) << log.Text();
        log.Clear();
    }
    ALint Queued(int32_t channel)
    {
        ALint v = -1;
        alGetSourcei(mixer.GetSource(channel), AL_BUFFERS_QUEUED, &v);
        return v;
    }
    int Count(const std::string& line)
    {
        int n = 0;
        for (const std::string& l : log.Lines()) n += l == line;
        return n;
    }
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& l : log.Lines())
            if (l.compare(0, 4, "[!] ") == 0) errors.push_back(l);
        return errors;
    }
    // Whether done comes true within 10 s, checked every 5 ms, without Update.
    bool WaitUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    ALint SourceState(int32_t channel)
    {
        ALint v = -1;
        alGetSourcei(mixer.GetSource(channel), AL_SOURCE_STATE, &v);
        return v;
    }
    // The channel's source goes behind the mixer's back: every call on it fails.
    void BreakSource(int32_t channel)
    {
        const ALuint source = mixer.GetSource(channel);
        alDeleteSources(1, &source);
        ASSERT_EQ(alGetError(), AL_NO_ERROR);
    }

    nLogCapture log;
    nALMixer mixer{0, false};
};

TEST_F(ALStreamTest, AStreamPlaysToItsEndAndIsReleasedOnce)
{
    const int32_t channel = mixer.StreamStart(kMono.c_str());
    ASSERT_EQ(channel, 0) << log.Text();
    ASSERT_TRUE(mixer.IsStreaming(channel));
    bool played = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Count("[|] Release stream interface.\n") == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stream never ended";
        mixer.Update();
        nMixerStreamInterface* s = mixer.GetChannel(channel)->stream;
        s->LockStream();  // the decoder thread refills under it
        if (mixer.IsStreaming(channel)) {
            const nALStreamRecord* r = mixer.GetStreamRecord(channel);
            EXPECT_EQ(r->freeCount + Queued(channel), kALStreamBuffers);
            EXPECT_GE(r->stackIndex, 0);
            EXPECT_LT(r->stackIndex, kALStreamBuffers);
        }
        s->UnlockStream();
        played |= mixer.ChannelGetState(channel) == MixerChannelPlaying;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(played);
    EXPECT_FALSE(mixer.IsStreaming(channel));
    for (int i = 0; i < 10; ++i) mixer.Update();
    EXPECT_EQ(Count("[|] Release stream interface.\n"), 1);
    EXPECT_NE(mixer.GetChannel(channel)->stream, nullptr);  // occupied until stopped
    EXPECT_NE(mixer.FindFreeChannel(), channel);
    EXPECT_TRUE(mixer.ChannelStop(channel));
    EXPECT_EQ(mixer.GetChannel(channel)->stream, nullptr);
    EXPECT_EQ(mixer.FindFreeChannel(), channel);
}

// The decoder thread feeds the source: the music plays on while the main thread makes no Update
// for longer than the 16 buffers hold (1.5 s at 22050 Hz).
TEST_F(ALStreamTest, AStreamPlaysOnWithoutUpdates)
{
    const int32_t channel = mixer.StreamStart(kMono.c_str());
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(WaitUntil([&] { return mixer.ChannelGetState(channel) == MixerChannelPlaying; }));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1800);
    while (std::chrono::steady_clock::now() < end) {
        ASSERT_EQ(mixer.ChannelGetState(channel), MixerChannelPlaying);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mixer.ChannelStop(channel);
}

// A source whose decoder thread was held back until it ran dry plays again once refilled.
TEST_F(ALStreamTest, ASourceThatRanDryPlaysAgainOnTheNextRefill)
{
    const int32_t channel = mixer.StreamStart(kMono.c_str());
    ASSERT_GE(channel, 0);
    ASSERT_TRUE(WaitUntil([&] { return mixer.ChannelGetState(channel) == MixerChannelPlaying; }));
    nMixerStreamInterface* s = mixer.GetChannel(channel)->stream;
    s->LockStream();  // no refill meanwhile
    const bool ranDry = WaitUntil([&] { return mixer.ChannelGetState(channel) == MixerChannelStopped; });
    s->UnlockStream();
    ASSERT_TRUE(ranDry);
    EXPECT_TRUE(WaitUntil([&] { return mixer.ChannelGetState(channel) == MixerChannelPlaying; }));
    EXPECT_GT(Queued(channel), 0);
    mixer.ChannelStop(channel);
}

// A stream paused in the frame that started it (a script's MixerStreamStart, then
// MixerChannelPause) reads paused and its source never plays while its decoder thread decodes
// ahead; resumed, it plays at once, pauses and resumes again, and a resume of a playing stream
// leaves it playing.
TEST_F(ALStreamTest, AStreamPausedAsItStartsIsSilentUntilResumed)
{
    const int32_t channel = mixer.StreamStart(kMono.c_str());
    ASSERT_EQ(channel, 0) << log.Text();
    mixer.ChannelPause(channel);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelPaused);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < until) {
        mixer.Update();
        ASSERT_EQ(mixer.ChannelGetState(channel), MixerChannelPaused);
        ASSERT_NE(SourceState(channel), AL_PLAYING);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mixer.ChannelResume(channel);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelPlaying);
    EXPECT_EQ(SourceState(channel), AL_PLAYING);
    EXPECT_GT(Queued(channel), 0);
    mixer.ChannelPause(channel);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelPaused);
    EXPECT_EQ(SourceState(channel), AL_PAUSED);
    mixer.ChannelResume(channel);
    mixer.ChannelResume(channel);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelPlaying);
    EXPECT_EQ(Count("[|] Release stream interface.\n"), 0);
    mixer.ChannelStop(channel);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelStopped);
}

TEST_F(ALStreamTest, ALoopingStreamGoesOnAndItsSourceNeverLoops)
{
    const int32_t channel = mixer.StreamStart(kMono.c_str());
    ASSERT_GE(channel, 0);
    mixer.ChannelSetLoopMode(channel, MixerLoopRepeat);
    ALint looping = -1;
    alGetSourcei(mixer.GetSource(channel), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
    // Past the 2 s of the file.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (std::chrono::steady_clock::now() < until) {
        mixer.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(mixer.GetChannel(channel)->stream->IsFinished());
    EXPECT_EQ(Count("[|] Release stream interface.\n"), 0);
    EXPECT_EQ(mixer.ChannelGetState(channel), MixerChannelPlaying);
    mixer.Close();
    EXPECT_EQ(Count("Stream interface decoder thread joined.\n"), 1);
}

TEST_F(ALStreamTest, AFailedOpenALCallIsOneLineAndAFailedStart)
{
    BreakSource(0);
    log.Clear();
    EXPECT_FALSE(mixer.OpenStream(0, kMono.c_str()));
    EXPECT_EQ(Errors(), std::vector<std::string>{"[!] OpenAL stream on channel 0 failed: detaching the source's buffers (Invalid Name).\n"});
    EXPECT_EQ(mixer.GetChannel(0)->stream, nullptr);
    EXPECT_FALSE(mixer.IsStreaming(0));
}

TEST_F(ALStreamTest, AFailedOpenALCallEndsAPlayingStreamWithOneLine)
{
    ASSERT_TRUE(mixer.OpenStream(1, kMono.c_str()));
    ASSERT_TRUE(WaitUntil([&] { return mixer.ChannelGetState(1) == MixerChannelPlaying; }));
    nMixerStreamInterface* s = mixer.GetChannel(1)->stream;
    s->LockStream();  // between two refills
    BreakSource(1);
    log.Clear();
    s->UnlockStream();
    EXPECT_TRUE(WaitUntil([&] { return !Errors().empty(); }));
    for (int i = 0; i < 10; ++i) mixer.Update();
    EXPECT_EQ(Errors(), std::vector<std::string>{"[!] OpenAL stream on channel 1 failed: alGetSourcei(AL_BUFFERS_PROCESSED) (Invalid Name).\n"});
    EXPECT_FALSE(mixer.IsStreaming(1));
    ASSERT_NE(mixer.GetChannel(1)->stream, nullptr);
    EXPECT_TRUE(mixer.GetChannel(1)->stream->IsFinished());
    EXPECT_NE(mixer.ChannelGetState(1), MixerChannelPlaying);
    EXPECT_TRUE(mixer.ChannelStop(1));
    EXPECT_EQ(mixer.GetChannel(1)->stream, nullptr);
}

}
