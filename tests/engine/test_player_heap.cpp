// The player's heap after PlayerPrepareHeap: blocks of megabytes (the GL driver's render targets
// and shadow maps, the script machine's stack) come from the span marked for huge pages and hold
// what is written to them, and preparing the span makes nothing resident.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/player/nPlayerHeap.h"

namespace {

// The VmFlags of the mapping of this process that holds address, empty when none does.
std::string MappingFlags(const void* address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const uintptr_t at = (uintptr_t)address;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') inside = from <= at && at < to;
        else if (inside && line.compare(0, 8, "VmFlags:") == 0) return line.substr(8);
    }
    return std::string();
}

bool HugePages(const void* address)
{
    return MappingFlags(address).find(" hg") != std::string::npos;
}

long ResidentKB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}

TEST(PlayerHeap, BlocksOfMegabytesComeFromTheHugePageSpan)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    EXPECT_FALSE(PlayerPrepareHeap()) << "a sanitizer's allocator has no such settings";
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    const long residentBefore = ResidentKB();
    ASSERT_TRUE(PlayerPrepareHeap());
    EXPECT_LT(ResidentKB() - residentBefore, 4096L) << "the span was made resident";
    const struct
    {
        const char* label;
        size_t bytes;
    } cases[] = {
        {"an 800 x 600 colour target", 800u * 600u * 4u},
        {"an 800 x 600 float target", 800u * 600u * 16u},
        {"a 2048 x 2048 shadow map", 2048u * 2048u * 4u},
        {"32 MB", 32u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t* block = static_cast<uint8_t*>(std::malloc(c.bytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5a, c.bytes);
        EXPECT_TRUE(HugePages(block)) << "flags:" << MappingFlags(block);
        EXPECT_TRUE(HugePages(block + c.bytes - 1)) << "flags:" << MappingFlags(block + c.bytes - 1);
        EXPECT_EQ(block[c.bytes / 2], 0x5a);
        std::free(block);
    }
}
