// Preloaded (LD_PRELOAD) into a process that startup_time times: the process ends right after
// its first presented frame, and the moment the frame was presented is handed to the timer.
//
// The first presented frame is the first SDL_GL_SwapWindow of the process once the X server
// holds its picture: SDL's swap, then a round trip to the server (XSync), so that a picture
// still queued in the client counts only once it has reached the display. In the player that is
// the first frame of the frame loop: the scene loaded, set up and reset, evaluated, drawn
// through the renderer's queue with its 2D layer, then presented; nothing swaps before it.
//
// QZ_FIRST_FRAME_FILE names the file the moment is written to: one line, the CLOCK_MONOTONIC
// nanoseconds after the swap. The process then leaves with _exit(0) at once: what it would do
// after its first frame (and its shutdown) is not part of the time measured. With
// QZ_FIRST_FRAME_MAPS set, the process's /proc/self/maps is copied there first (the files it
// mapped: libraries and drivers, for the timer to drop from the page cache).

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

typedef void (*SwapFunction)(SDL_Window*);

void WaitForServer(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        XSync(info.info.x11.display, False);
}

void WriteMoment(const char* path)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    const int file = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    if (file < 0) return;
    char line[32];
    const int length = std::snprintf(line, sizeof(line), "%lld\n", nanoseconds);
    if (length > 0 && write(file, line, (size_t)length) != length) {}
    close(file);
}

void CopyMaps(const char* path)
{
    if (!path) return;
    const int from = open("/proc/self/maps", O_RDONLY);
    const int to = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char block[65536];
    ssize_t got = 0;
    while (from >= 0 && to >= 0 && (got = read(from, block, sizeof(block))) > 0)
        if (write(to, block, (size_t)got) != got) break;
    if (from >= 0) close(from);
    if (to >= 0) close(to);
}

}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    static SwapFunction swap = (SwapFunction)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (swap) swap(window);
    WaitForServer(window);
    WriteMoment(std::getenv("QZ_FIRST_FRAME_FILE"));
    CopyMaps(std::getenv("QZ_FIRST_FRAME_MAPS"));
    _exit(0);
}
