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

nThreadTime::nThreadTime() : m_clock(CLOCK_THREAD_CPUTIME_ID), m_file(-1)
{
    OfCallingThread();
}

void nThreadTime::OfCallingThread()
{
    if (m_file >= 0) close(m_file);
    m_clock = CLOCK_THREAD_CPUTIME_ID;
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) m_clock = (int)clock;
    // "<ran> <waited to run> <time slices>", in nanoseconds, of this thread.
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%ld/schedstat", (long)syscall(SYS_gettid));
    m_file = open(path, O_RDONLY | O_CLOEXEC);
    if (m_file >= 0 && Read().waited < 0) {
        close(m_file);  // there, but not in the form read here
        m_file = -1;
    }
}

nThreadTime::~nThreadTime()
{
    if (m_file >= 0) close(m_file);
}

nThreadTime::Reading nThreadTime::Read() const
{
    Reading reading;
    reading.processor = Nanoseconds((clockid_t)m_clock);
    reading.clock = Nanoseconds(CLOCK_MONOTONIC);
    // "<ran> <waited to run> <time slices>", in nanoseconds.
    long long waited = -1;
    reading.waited = nReadSecondNumber(m_file, &waited) ? waited : -1;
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
