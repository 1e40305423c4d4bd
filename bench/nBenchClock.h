#pragma once

#include <time.h>

// The processor time of the calling thread in seconds, system time included: on a shared
// machine, the slices other processes take meanwhile are not the measured code's.
inline double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// The thread's processor time while f ran.
template<class F>
double ThreadSeconds(F f)
{
    const double start = ThreadSeconds();
    f();
    return ThreadSeconds() - start;
}
