#include "core/nResidentMemory.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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
    char text[128];
    const ssize_t got = m_file >= 0 ? pread(m_file, text, sizeof(text) - 1, 0) : -1;
    if (got > 0) {
        text[got] = '\0';
        char* end = 0;
        std::strtoll(text, &end, 10);
        char* after = 0;
        const long long pages = std::strtoll(end, &after, 10);
        if (after != end) return (int64_t)pages * m_pageBytes;
    }
    rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return (int64_t)usage.ru_maxrss * 1024;
}
