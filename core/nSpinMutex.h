#ifndef N_SPINMUTEX_H
#define N_SPINMUTEX_H

#include <atomic>
#include <chrono>
#include <thread>

// Re-entrant mutex for short sections taken very often, as nMutex is used: the owning thread may
// lock it again and must unlock it as often as it locked it. Taking it when free is one atomic
// compare-and-swap and giving it back one plain store, where nMutex pays two atomic operations and
// the system mutex's bookkeeping each time (the native-object registry takes it twice for every
// event a script handles). A thread that finds it held spins a little, then yields, then sleeps a
// few microseconds at a time, so a long hold (a scene destroyed under it) costs its waiters little
// processor time. Takes no other lock and logs nothing.
class nSpinMutex
{
public:
    nSpinMutex() = default;
    nSpinMutex(const nSpinMutex&) = delete;
    nSpinMutex& operator=(const nSpinMutex&) = delete;

    void Lock()  // waits until this thread owns it
    {
        if (Reenter()) return;
        for (int tries = 1; !Take(); ++tries) {
            if (tries < 64) Pause();
            else if (tries < 1024) std::this_thread::yield();
            else std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    void Unlock()  // releases one level; caller must own it
    {
        if (--m_depth == 0) m_owner.store(nullptr, std::memory_order_release);
    }
    bool TryLock() { return Reenter() || Take(); }  // true when now owned (one more level)

private:
    // The calling thread, as the address of a byte of its own.
    static const void* Self()
    {
        static thread_local char tag;
        return &tag;
    }
    bool Reenter()
    {
        if (m_owner.load(std::memory_order_relaxed) != Self()) return false;
        ++m_depth;
        return true;
    }
    bool Take()
    {
        const void* none = nullptr;
        if (!m_owner.compare_exchange_weak(none, Self(), std::memory_order_acquire, std::memory_order_relaxed)) return false;
        m_depth = 1;
        return true;
    }
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<const void*> m_owner{nullptr};  // the owning thread's Self(), NULL when free
    int m_depth = 0;                            // levels the owner holds; only the owner touches it
};

// Scope guard, as nMutexScope.
class nSpinMutexScope
{
public:
    explicit nSpinMutexScope(nSpinMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~nSpinMutexScope() { m_mutex.Unlock(); }
    nSpinMutexScope(const nSpinMutexScope&) = delete;
    nSpinMutexScope& operator=(const nSpinMutexScope&) = delete;

private:
    nSpinMutex& m_mutex;
};

#endif
