// Runs a command and measures it, for the end-to-end cases of the player that bound time or
// memory:
//   run_measured [--from <text>] <command> [arguments...]
// The command's standard output is passed through line by line. At the end one line goes to
// standard error: "measured: peak <kilobytes> KB, <milliseconds> ms, processor <milliseconds> ms,
// main thread <milliseconds> ms": the peak resident memory of the command, the time on the clock
// from the first output line holding <text> (from the start when no --from is given; -1 when
// that line never came), the processor time of all its threads over the whole run, and the
// processor time of its main thread from that line (-1 likewise), which a loaded machine does
// not lengthen. The exit code is the command's, or 128 + the signal that ended it.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The processor time of the process's main thread so far, in nanoseconds (also of one that has
// ended and is not yet reaped); -1 when it cannot be read.
long long MainThreadNanoseconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/schedstat", (int)pid);
    FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    long long nanoseconds = -1;
    if (std::fscanf(file, "%lld", &nanoseconds) != 1) nanoseconds = -1;
    std::fclose(file);
    return nanoseconds;
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::string from;
    if (argc > 2 && std::strcmp(argv[1], "--from") == 0) {
        from = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: run_measured [--from <text>] <command> [arguments...]\n");
        return 2;
    }
    int out[2];
    if (pipe(out) != 0) return 2;
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(argv[first], argv + first);
        std::perror("run_measured: exec");
        _exit(127);
    }
    close(out[1]);
    bool seen = from.empty();
    Clock::time_point since = start;
    long long mainSince = 0;
    std::string line;
    // Output until the command ends (a program it started may keep the pipe open longer).
    auto pass = [&](const char* data, ssize_t count) {
        fwrite(data, 1, (size_t)count, stdout);
        fflush(stdout);
        for (ssize_t i = 0; i < count && !seen; ++i) {
            if (data[i] != '\n') {
                line += data[i];
                continue;
            }
            if (line.find(from) != std::string::npos) {
                seen = true;
                since = Clock::now();
                mainSince = MainThreadNanoseconds(child);
            }
            line.clear();
        }
    };
    char buffer[4096];
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof(usage));
    Clock::time_point end;
    long long mainEnd = -1;
    for (;;) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t got = read(out[0], buffer, sizeof(buffer));
            if (got > 0) pass(buffer, got);
        }
        // Ended: its main thread's time is read before it is reaped.
        siginfo_t info;
        std::memset(&info, 0, sizeof(info));
        if (waitid(P_PID, (id_t)child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
            end = Clock::now();
            mainEnd = MainThreadNanoseconds(child);
            wait4(child, &status, 0, &usage);
            break;
        }
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof(buffer))) > 0) pass(buffer, got);
    close(out[0]);
    if (since > end) since = end;  // the line came with the last output
    const long long ms = seen ? (long long)std::chrono::duration_cast<std::chrono::milliseconds>(end - since).count() : -1;
    const long long processor = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    const long long mainMs = seen && mainSince >= 0 && mainEnd >= 0 ? (mainEnd - mainSince) / 1000000 : -1;
    std::fprintf(stderr, "measured: peak %ld KB, %lld ms, processor %lld ms, main thread %lld ms\n", usage.ru_maxrss, ms,
                 processor, mainMs);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
