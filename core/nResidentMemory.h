#ifndef N_RESIDENTMEMORY_H
#define N_RESIDENTMEMORY_H

#include <cstdint>

// The memory the process holds now (its resident set), read from any thread. Where the system
// does not say it (no /proc/self/statm), the most it has held so far, which grows with it.
class nResidentMemory
{
public:
    nResidentMemory();
    ~nResidentMemory();
    nResidentMemory(const nResidentMemory&) = delete;
    nResidentMemory& operator=(const nResidentMemory&) = delete;

    int64_t Read() const;                           // bytes
    bool IsCurrent() const { return m_file >= 0; }  // false: Read gives the peak

private:
    int m_file;  // /proc/self/statm, -1 when it cannot be read
    int64_t m_pageBytes;
};

#endif
