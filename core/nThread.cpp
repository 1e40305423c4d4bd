#include "core/nThread.h"

#include "core/nLog.h"
#include "core/nWorkDoor.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>

nThread::nThread()
    : m_running(false), m_exitCode(0), m_resumed(false), m_cancelled(false)
{
}

nThread::~nThread()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        if (!m_resumed)
            m_cancelled = true;  // a suspended thread ends without calling Run
    }
    m_gate.notify_all();
    Join();
}

bool nThread::Start()
{
    if (m_thread.joinable()) {
        *g_log << "[!] Thread already started.\n";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_resumed = false;
        m_cancelled = false;
    }
    m_running = true;
    try {
        m_thread = std::thread(&nThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        m_running = false;
        *g_log << "[!] Failed to create thread: " << e.what() << "\n";
        return false;
    }
    return true;
}

void nThread::Resume()
{
    {
        std::lock_guard<std::mutex> lock(m_gateMutex);
        m_resumed = true;
    }
    m_gate.notify_all();
}

// A thread whose Run has returned is still joined: until then it counts as started, and a
// Start after such a Wait would be refused.
void nThread::Wait()
{
    Join();
}

void nThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void nThread::ThreadProc(nThread* self)
{
    bool run;
    {
        std::unique_lock<std::mutex> lock(self->m_gateMutex);
        self->m_gate.wait(lock, [self] { return self->m_resumed || self->m_cancelled; });
        run = self->m_resumed;
    }
    bool result = false;
    // Memory the system refuses a thread's work ends the run with its line, not an abort.
    try {
        result = run ? self->Run() : false;
    } catch (const std::bad_alloc&) {
        WorkEndForRefusedMemory();
    } catch (const std::length_error&) {
        WorkEndForRefusedMemory();
    }
    self->m_exitCode = result ? 1 : 0;
    self->m_running = false;
}

void nSleep(unsigned int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
