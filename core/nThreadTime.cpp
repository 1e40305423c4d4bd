#include "core/nThreadTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/nProcFile.h"

namespace {

int64_t Nanoseconds(clockid_t clock)
{
    timespec now;
    if (clock_gettime(clock, &now) != 0) return 0;
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

}  // namespace

nThreadTime::nThreadTime() : m_clock(CLOCK_THREAD_CPUTIME_ID), m_file(-1), m_stat(-1), m_thread(0)
{
    OfCallingThread();
}

void nThreadTime::OfCallingThread()
{
    Close();
    m_clock = CLOCK_THREAD_CPUTIME_ID;
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) m_clock = (int)clock;
    // "<ran> <waited to run> <time slices>", in nanoseconds, of this thread.
    m_thread = (long)syscall(SYS_gettid);
    const long id = m_thread;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%ld/schedstat", id);
    m_file = open(path, O_RDONLY | O_CLOEXEC);
    std::snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", id);
    m_stat = open(path, O_RDONLY | O_CLOEXEC);
    if (m_file >= 0 && Read().waited < 0) Close();  // there, but not in the form read here
}

void nThreadTime::Close()
{
    if (m_file >= 0) close(m_file);
    if (m_stat >= 0) close(m_stat);
    m_file = m_stat = -1;
}

nThreadTime::~nThreadTime()
{
    Close();
}

nThreadTime::Reading nThreadTime::Read() const
{
    Reading reading;
    reading.processor = Nanoseconds((clockid_t)m_clock);
    reading.clock = Nanoseconds(CLOCK_MONOTONIC);
    // "<ran> <waited to run> <time slices>", in nanoseconds.
    long long numbers[3];
    if (!nReadNumbers(m_file, numbers, 3)) {
        reading.waited = -1;
        return reading;
    }
    reading.waited = numbers[1];
    // Settled when the thread reads its own time (it runs), or when it was blocked after the
    // reading with no time slice begun since: it did not wait for a processor then (a wait ends
    // only in a slice). Running or waiting ('R'), it may have; a state that cannot be read
    // leaves the count as the numbers say.
    if ((long)syscall(SYS_gettid) == m_thread) return reading;
    const char state = nReadTaskState(m_stat);
    long long again[3];
    reading.settled = state == '\0' || (state != 'R' && nReadNumbers(m_file, again, 3) && again[2] == numbers[2]);
    return reading;
}

int64_t nThreadTime::Had(const Reading& from, const Reading& to)
{
    const int64_t processor = to.processor - from.processor;
    const int64_t clock = to.clock - from.clock;
    if (from.waited < 0 || to.waited < 0) return clock > processor ? clock : processor;
    const int64_t running = clock - (to.waited - from.waited);
    return running > processor ? running : processor;
}

int64_t nThreadTime::SettledHad(const Reading& from, const Reading& settled, const Reading& to)
{
    if (to.settled) return Had(from, to);
    const int64_t after = to.processor - settled.processor;
    return Had(from, settled) + (after > 0 ? after : 0);
}
