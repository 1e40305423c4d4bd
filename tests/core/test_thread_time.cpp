// The time a thread has had: its processor time and its time blocked in a wait, never its wait
// for a processor that another thread holds; and the small system files it is read from.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "core/nProcFile.h"
#include "core/nThread.h"
#include "core/nThreadTime.h"
#include "tests/support/nTempDir.h"

namespace {

const int64_t kMs = 1000000;  // nanoseconds

// Runs on the calling thread until it has had ms milliseconds of processor time.
void Spin(int64_t ms)
{
    nThreadTime time;
    const nThreadTime::Reading start = time.Read();
    volatile uint64_t sum = 0;
    while (time.Read().processor - start.processor < ms * kMs)
        for (int i = 0; i < 10000; ++i) sum = sum + i;
}

// Keeps the calling thread on one processor, the first this process may use.
void KeepToOneProcessor()
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(one), &one), 0);
}

TEST(ThreadTimeTest, CountsWorkAndBlockedWaits)
{
    nThreadTime time;
    const nThreadTime::Reading start = time.Read();
    Spin(200);
    const nThreadTime::Reading worked = time.Read();
    EXPECT_GE(nThreadTime::Had(start, worked), 200 * kMs);
    // Asleep, the thread waits for no processor: the time counts.
    nSleep(300);
    const nThreadTime::Reading slept = time.Read();
    EXPECT_GE(nThreadTime::Had(worked, slept), 250 * kMs);
    EXPECT_LE(nThreadTime::Had(start, worked), nThreadTime::Had(start, slept));
}

// A thread sharing its one processor with a busy one gets about half of it: the clock runs on
// while it waits, but what it has had is its processor time.
TEST(ThreadTimeTest, LeavesOutTheWaitForAProcessor)
{
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    KeepToOneProcessor();
    std::atomic<bool> stop(false);
    std::thread busy([&] {
        KeepToOneProcessor();
        volatile uint64_t sum = 0;
        while (!stop.load())
            for (int i = 0; i < 10000; ++i) sum = sum + i;
    });
    nThreadTime time;
    const nThreadTime::Reading start = time.Read();
    Spin(300);
    const nThreadTime::Reading end = time.Read();
    stop.store(true);
    busy.join();
    pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    const int64_t processor = end.processor - start.processor;
    const int64_t had = nThreadTime::Had(start, end);
    EXPECT_GE(had, processor);
    EXPECT_LE(had, processor + processor / 5) << "on the clock " << (end.clock - start.clock) / kMs << " ms";
}

// Had from two readings: the processor time, or the clock less the wait to run when the
// thread was blocked meanwhile; where the system does not tell the wait (waited -1), the clock,
// so that a thread blocked in a wait still has its time pass.
TEST(ThreadTimeTest, HadFromReadingsWithAndWithoutTheWait)
{
    struct Case
    {
        nThreadTime::Reading from, to;
        int64_t had;
    };
    const Case cases[] = {
        {{0, 0, 0}, {100, 100, 0}, 100},    // ran the whole time
        {{0, 0, 0}, {50, 100, 50}, 50},     // waited half the time for a processor
        {{0, 0, 0}, {10, 100, 0}, 100},     // blocked 90: it counts
        {{0, 0, -1}, {10, 100, -1}, 100},   // the wait not known: the clock
        {{0, 0, 0}, {10, 100, -1}, 100},    // known at one end only: the clock
        {{0, 0, -1}, {120, 100, -1}, 120},  // more processor than clock (several readings of a loaded clock)
    };
    for (const Case& c : cases) EXPECT_EQ(nThreadTime::Had(c.from, c.to), c.had) << c.to.processor << " " << c.to.waited;
}

// The time is read from another thread, as the script machine's watchdog reads the main one.
TEST(ThreadTimeTest, IsReadFromAnotherThread)
{
    nThreadTime time;
    const nThreadTime::Reading start = time.Read();
    std::atomic<bool> done(false);
    int64_t seen = 0;
    std::thread reader([&] {
        while (!done.load()) nSleep(5);
        seen = nThreadTime::Had(start, time.Read());
    });
    Spin(150);
    done.store(true);
    reader.join();
    EXPECT_GE(seen, 150 * kMs);
}

// The system adds a wait for a processor to a thread's count only when the wait ends. A thread
// that only computes, at the lowest priority on the processor its reader keeps busy, waits for
// it most of the time, and every reading from the reader finds it waiting: what it had is its
// processor time, not the clock since its last time slice. Asleep, it has its sleep counted
// from the other thread too.
TEST(ThreadTimeTest, AReadingFromAnotherThreadCountsNoWaitInProgress)
{
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    KeepToOneProcessor();
    int wake[2];
    ASSERT_EQ(pipe(wake), 0);
    std::atomic<nThreadTime*> watched(nullptr);
    std::atomic<bool> stop(false);
    std::thread low([&] {
        KeepToOneProcessor();
        const sched_param none = {};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0) ADD_FAILURE() << "no idle priority";
        nThreadTime time;
        watched.store(&time);
        char byte;
        if (read(wake[0], &byte, 1) != 1) ADD_FAILURE() << "not woken";
        volatile uint64_t sum = 0;
        while (!stop.load())
            for (int i = 0; i < 1000; ++i) sum = sum + i;
    });
    while (!watched.load()) nSleep(1);
    const nThreadTime& time = *watched.load();

    // Blocked reading the pipe: the readings are settled and count the wait.
    nThreadTime::Reading asleep = time.Read();
    for (int i = 0; i < 3000 && !asleep.settled; ++i) {
        nSleep(10);
        asleep = time.Read();
    }
    EXPECT_TRUE(asleep.settled);
    nSleep(200);
    const nThreadTime::Reading slept = time.Read();
    EXPECT_TRUE(slept.settled);
    EXPECT_GE(nThreadTime::SettledHad(asleep, asleep, slept), 190 * kMs);

    // Computing: for a second of readings, nothing beyond its processor time.
    EXPECT_EQ(write(wake[1], "w", 1), 1);
    const nThreadTime::Reading start = time.Read();
    nThreadTime::Reading settled = start;
    int64_t most = 0;  // the most counted beyond the processor time
    int readings = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1); std::chrono::steady_clock::now() < end; ++readings) {
        const nThreadTime::Reading now = time.Read();
        if (now.settled) settled = now;
        most = std::max<int64_t>(most, nThreadTime::SettledHad(start, settled, now) - (now.processor - start.processor));
    }
    stop.store(true);
    low.join();
    close(wake[0]);
    close(wake[1]);
    pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    EXPECT_LE(most, 2 * kMs) << readings << " readings";
}

// The second number of a small system file (a thread's schedstat: what it waited to run; the
// process's statm: its resident pages), read from its start at each call.
TEST(ProcFileTest, ReadsTheSecondNumber)
{
    nTempDir dir;
    struct Case
    {
        const char* text;
        bool read;  // a second number is there
        long long second;
    };
    const Case cases[] = {
        {"4118 739016 12\n", true, 739016},             // a thread's schedstat
        {"123456 2048 1024 33 0 900 0\n", true, 2048},  // the process's statm
        {"-5 -7", true, -7},
        {"42\n", false, 0},
        {"", false, 0},
        {"none here", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(dir.Write("file", c.text));
        const int file = open(dir.Path("file").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        for (int i = 0; i < 2; ++i) {  // afresh each time
            long long second = 1;
            EXPECT_EQ(nReadSecondNumber(file, &second), c.read);
            EXPECT_EQ(second, c.read ? c.second : 1);  // untouched when not read
        }
        close(file);
    }
    long long number = 1;
    EXPECT_FALSE(nReadSecondNumber(-1, &number));
    EXPECT_EQ(number, 1);
}

// The first numbers of a small system file in order (a thread's schedstat: what it ran, waited
// to run, and its time slices), and a thread's state from its stat file, whose name may hold
// spaces and parentheses.
TEST(ProcFileTest, ReadsTheNumbersInOrderAndAThreadsState)
{
    nTempDir dir;
    ASSERT_TRUE(dir.Write("schedstat", "100 200 3\n"));
    int file = open(dir.Path("schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    long long three[3] = {0, 0, 0}, four[4];
    EXPECT_TRUE(nReadNumbers(file, three, 3));
    EXPECT_EQ(three[0], 100);
    EXPECT_EQ(three[1], 200);
    EXPECT_EQ(three[2], 3);
    EXPECT_FALSE(nReadNumbers(file, four, 4));
    close(file);
    EXPECT_FALSE(nReadNumbers(-1, three, 1));

    struct Case
    {
        const char* text;
        char state;  // '\0': none
    };
    const Case cases[] = {
        {"812 (quazel) S 1 812 812 0 -1", 'S'},
        {"813 (a (b) c) R 1 2", 'R'},
        {"814 (x) D", 'D'},
        {"815 (x)", '\0'},
        {"816 x R", '\0'},
        {"", '\0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(dir.Write("stat", c.text));
        file = open(dir.Path("stat").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(file, 0);
        EXPECT_EQ(nReadTaskState(file), c.state);
        close(file);
    }
    EXPECT_EQ(nReadTaskState(-1), '\0');
}

}  // namespace
