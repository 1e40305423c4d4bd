#ifndef N_THREADTIME_H
#define N_THREADTIME_H

#include <cstdint>

// The time one thread has had, read from any thread: its processor time, and the time it was
// blocked (asleep, waiting for a file, a pipe or a child process) besides, but never the time it
// waited for a processor while other threads or programs had them. A loaded machine draws out
// its work on the clock, not here. Where the system does not tell how long the thread waited to
// run (Linux's schedstat), its time is the clock's: a wait it cannot tell apart counts whole,
// so that a thread blocked in a wait still has time pass.
//
// The system adds a wait for a processor to the thread's count only when the wait ends: a
// reading taken while the thread waits (on a loaded machine, a reading from another thread
// usually is) does not hold the wait so far. Such a reading is not settled, and counts no more
// than the thread's processor time since the last settled one (SettledHad).
class nThreadTime
{
public:
    struct Reading
    {
        int64_t processor;  // nanoseconds the thread ran
        int64_t clock;      // nanoseconds on the steady clock
        int64_t waited;     // nanoseconds it waited to run; -1 when not known
        // The thread was running or blocked, not waiting for a processor, so that every wait
        // up to it is counted; false when it may have been waiting. True where waits are not
        // known (the clock counts them whole).
        bool settled = true;
    };

    nThreadTime();  // of the calling thread
    ~nThreadTime();
    void OfCallingThread();  // reads the calling thread's time from now on
    nThreadTime(const nThreadTime&) = delete;
    nThreadTime& operator=(const nThreadTime&) = delete;

    Reading Read() const;                             // now; from any thread while the thread lives
    bool CountsWaits() const { return m_file >= 0; }  // false: the system does not tell (readings carry waited -1)
    // The time had between two readings, in nanoseconds: the processor time, or the time on the
    // clock less the wait to run when that is longer (the thread was blocked meanwhile); the
    // time on the clock when either reading does not know the wait.
    static int64_t Had(const Reading& from, const Reading& to);
    // The time had from a reading to another, with settled the last settled reading between
    // them (or from itself): what Had counts up to it, and only the processor time after it
    // when to is not settled.
    static int64_t SettledHad(const Reading& from, const Reading& settled, const Reading& to);

private:
    void Close();

    int m_clock;    // the thread's processor clock (a clockid_t)
    int m_file;     // its schedstat, -1 when it cannot be read
    int m_stat;     // its stat (its state), -1 when it cannot be read
    long m_thread;  // its id
};

#endif
