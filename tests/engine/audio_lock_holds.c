/* Loaded before the player (LD_PRELOAD) by the cases that time the sound device's lock: the
   player's main thread's holds of it (from SDL_LockAudioDevice to the matching
   SDL_UnlockAudioDevice) in that thread's processor time, which a starved process does not
   lengthen, and on the clock, and the longest time between two calls of the device's callback,
   which a hold delays. At exit one line goes into the file QZ_LOCK_HOLDS names. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int64_t Now(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int IsMainThread(void)
{
    return syscall(SYS_gettid) == getpid();
}

static void* Next(const char* name)
{
    void* next = dlsym(RTLD_NEXT, name);
    if (!next) {
        fprintf(stderr, "audio_lock_holds: no %s\n", name);
        abort();
    }
    return next;
}

/* The main thread's alone. */
static int g_depth;
static int64_t g_cpuStart, g_clockStart, g_longestCpu, g_longestClock, g_holds;
/* The device's thread's, read at exit once the device has closed. */
static SDL_AudioCallback g_callback;
static void* g_userdata;
static int64_t g_lastCall, g_longestGap, g_calls;

static void SDLCALL Relay(void* userdata, Uint8* stream, int length)
{
    const int64_t now = Now(CLOCK_MONOTONIC);
    if (g_lastCall && now - g_lastCall > g_longestGap) g_longestGap = now - g_lastCall;
    g_lastCall = now;
    ++g_calls;
    (void)userdata;
    g_callback(g_userdata, stream, length);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed)
{
    SDL_AudioSpec relayed = *desired;
    if (relayed.callback) {
        g_callback = relayed.callback;
        g_userdata = relayed.userdata;
        relayed.callback = Relay;
    }
    return ((SDL_AudioDeviceID(*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int))Next("SDL_OpenAudioDevice"))(
        device, iscapture, &relayed, obtained, allowed);
}

void SDL_LockAudioDevice(SDL_AudioDeviceID device)
{
    ((void (*)(SDL_AudioDeviceID))Next("SDL_LockAudioDevice"))(device);
    if (!IsMainThread() || g_depth++ > 0) return;
    g_cpuStart = Now(CLOCK_THREAD_CPUTIME_ID);
    g_clockStart = Now(CLOCK_MONOTONIC);
}

void SDL_UnlockAudioDevice(SDL_AudioDeviceID device)
{
    if (IsMainThread() && g_depth > 0 && --g_depth == 0) {
        const int64_t cpu = Now(CLOCK_THREAD_CPUTIME_ID) - g_cpuStart, clock = Now(CLOCK_MONOTONIC) - g_clockStart;
        if (cpu > g_longestCpu) g_longestCpu = cpu;
        if (clock > g_longestClock) g_longestClock = clock;
        ++g_holds;
    }
    ((void (*)(SDL_AudioDeviceID))Next("SDL_UnlockAudioDevice"))(device);
}

__attribute__((destructor)) static void Report(void)
{
    const char* path = getenv("QZ_LOCK_HOLDS");
    if (!g_holds && !g_calls) return; /* a process that opened no device: the tools around the player */
    FILE* f = path ? fopen(path, "w") : 0;
    if (!f) return;
    fprintf(f, "%lld holds of the sound device's lock by the main thread, the longest %.3f ms of its processor time, %.3f ms on the clock; %lld calls of the device's callback, at most %.1f ms apart\n",
            (long long)g_holds, g_longestCpu / 1e6, g_longestClock / 1e6, (long long)g_calls, g_longestGap / 1e6);
    fclose(f);
}
