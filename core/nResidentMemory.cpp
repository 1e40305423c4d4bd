/*
 * Reports the process's resident memory in bytes from /proc/self/statm, opened once and reread on
 * each call, falling back to the peak resident size from getrusage when that file cannot be read.
 */
#include "core/nResidentMemory.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/nProcFile.h"

nResidentMemory::nResidentMemory() : m_file(open("/proc/self/statm", O_RDONLY | O_CLOEXEC)), m_pageBytes(sysconf(_SC_PAGESIZE))
{
    if (m_pageBytes <= 0) m_pageBytes = 4096;
}

nResidentMemory::~nResidentMemory()
{
    if (m_file >= 0) close(m_file);
}

int64_t nResidentMemory::Read() const
{
    // "<size> <resident> ...", in pages.
    long long pages = 0;
    if (nReadSecondNumber(m_file, &pages)) return (int64_t)pages * m_pageBytes;
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // On Linux, ru_maxrss is in kilobytes and is the peak size rather than the current one.
    return (int64_t)usage.ru_maxrss * 1024;
}
