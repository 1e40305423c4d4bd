#include "engine/player/nPlayerSignals.h"

#include <csignal>

#include <unistd.h>

#include "core/nIOReplacingFile.h"

namespace {

volatile sig_atomic_t s_waiting = 0;  // the first stop signal, until the frame loop takes it
volatile sig_atomic_t s_taken = 0;    // the frame loop took one: the run is closing

// Only what a signal handler may call: the line is written straight to the log's stream.
void Append(char* line, unsigned& length, const char* text)
{
    while (*text && length < 255) line[length++] = *text++;
}

void AppendNumber(char* line, unsigned& length, int value)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 11);
    while (count > 0 && length < 255) line[length++] = digits[--count];
}

// "[!] Stop signal 15 came again: the run ends at once." or "[!] Stop signal 15 was not taken
// within 5 seconds (the frame did not end): the run ends at once."; exit code 128 + signal.
[[noreturn]] void EndAtOnce(int signal, bool again)
{
    char line[256];
    unsigned length = 0;
    Append(line, length, "[!] Stop signal ");
    AppendNumber(line, length, signal);
    if (again) {
        Append(line, length, " came again");
    } else {
        Append(line, length, " was not taken within ");
        AppendNumber(line, length, (int)kPlayerStopSignalSeconds);
        Append(line, length, " seconds (the frame did not end)");
    }
    Append(line, length, ": the run ends at once.\n");
    nIOReplacingFile::RemoveUnfinished();  // a save the held frame was writing
    ssize_t written = write(STDOUT_FILENO, line, length);
    (void)written;
    _exit(128 + signal);
}

void OnStopSignal(int signal)
{
    if (s_waiting || s_taken) EndAtOnce(signal, true);
    s_waiting = signal;
    alarm(kPlayerStopSignalSeconds);
}

void OnAlarm(int)
{
    if (s_waiting) EndAtOnce(s_waiting, false);
}

void Catch(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, 0);
}

}

void PlayerCatchStopSignals()
{
    Catch(SIGTERM, OnStopSignal);
    Catch(SIGINT, OnStopSignal);
    Catch(SIGALRM, OnAlarm);
}

int PlayerTakeStopSignal()
{
    const int signal = s_waiting;
    if (!signal) return 0;
    alarm(0);
    s_taken = 1;
    s_waiting = 0;
    return signal;
}

bool PlayerStopSignalWaiting()
{
    return s_waiting != 0;
}
