// Runs a command and measures it, for the end-to-end cases of the player that bound time or
// memory:
//   run_measured [--from <text>] <command> [arguments...]
// The command's standard output is passed through line by line. At the end one line goes to
// standard error: "measured: peak <kilobytes> KB, <milliseconds> ms" (the peak resident memory of
// the command, and the time from the first output line holding <text>, or from the start when
// no --from is given; -1 when that line never came). The exit code is the command's, or 128 +
// the signal that ended it.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
            }
            line.clear();
        }
    };
    char buffer[4096];
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof(usage));
    Clock::time_point end;
    for (;;) {
        struct pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t got = read(out[0], buffer, sizeof(buffer));
            if (got > 0) pass(buffer, got);
        }
        if (wait4(child, &status, WNOHANG, &usage) == child) {
            end = Clock::now();
            break;
        }
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof(buffer))) > 0) pass(buffer, got);
    close(out[0]);
    if (since > end) since = end;  // the line came with the last output
    const long long ms = seen ? (long long)std::chrono::duration_cast<std::chrono::milliseconds>(end - since).count() : -1;
    std::fprintf(stderr, "measured: peak %ld KB, %lld ms\n", usage.ru_maxrss, ms);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
