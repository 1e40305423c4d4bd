/* Loaded before the player (LD_PRELOAD) by the cases of a system that does not say how long a
   thread waits to run (a kernel without scheduler statistics, a sandbox without /proc): opening
   a thread's "schedstat" fails as it would there, and every other open goes on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

static int Refused(const char* path)
{
    const size_t length = path ? strlen(path) : 0;
    return length >= 10 && strcmp(path + length - 10, "/schedstat") == 0;
}

static mode_t ModeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0;
}

#define PASS_ON(name, ...)                                      \
    do {                                                        \
        typedef int (*Next)();                                  \
        static Next next;                                       \
        if (!next) next = (Next)dlsym(RTLD_NEXT, name);         \
        return next ? next(__VA_ARGS__) : (errno = ENOSYS, -1); \
    } while (0)

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(path)) return errno = ENOENT, -1;
    PASS_ON("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(path)) return errno = ENOENT, -1;
    PASS_ON("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(path)) return errno = ENOENT, -1;
    PASS_ON("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (Refused(path)) return errno = ENOENT, -1;
    PASS_ON("openat64", dir, path, flags, mode);
}
