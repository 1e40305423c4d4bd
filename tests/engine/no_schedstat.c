/* Loaded before the player (LD_PRELOAD) by the cases of a system that does not say how long a
   thread waits to run (a kernel without scheduler statistics, a sandbox without /proc): opening
   a thread's "schedstat" fails as it would there, and every other open goes on as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

#define NO_FOLDER (-1000) /* the open function takes no folder */

/* The open function called name, for path (in the folder dir), unless path is a schedstat. */
static int Open(const char* name, int dir, const char* path, int flags, mode_t mode)
{
    const size_t length = path ? strlen(path) : 0;
    if (length >= 10 && strcmp(path + length - 10, "/schedstat") == 0) return errno = ENOENT, -1;
    void* next = dlsym(RTLD_NEXT, name);
    if (!next) return errno = ENOSYS, -1;
    if (dir == NO_FOLDER) return ((int (*)(const char*, int, ...))next)(path, flags, mode);
    return ((int (*)(int, const char*, int, ...))next)(dir, path, flags, mode);
}

/* The mode that follows the flags when they create a file. */
#define MODE(flags, mode)                                                       \
    do {                                                                        \
        va_list args;                                                           \
        va_start(args, flags);                                                  \
        mode = (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(args, int) : 0; \
        va_end(args);                                                           \
    } while (0)

int open(const char* path, int flags, ...)
{
    mode_t mode;
    MODE(flags, mode);
    return Open("open", NO_FOLDER, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode;
    MODE(flags, mode);
    return Open("open64", NO_FOLDER, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    mode_t mode;
    MODE(flags, mode);
    return Open("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    mode_t mode;
    MODE(flags, mode);
    return Open("openat64", dir, path, flags, mode);
}
