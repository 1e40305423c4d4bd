// A save cut short by a way the player ends at once (the script watchdog's last resort, memory
// the system refused with no call to stop, a second stop signal): the file it was to replace is
// left as it was and nothing beside it, as a save that fails on the way does. Each case ends a
// process of its own in the middle of writing a picture over an old one.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/nIOReplacingFile.h"
#include "engine/player/nPlayerSignals.h"
#include "script/nScriptHeap.h"
#include "script/nSquirrelVM.h"
#include "tests/support/nTempDir.h"

namespace {

struct Ending
{
    const char* name;
    int code;
    void (*end)();
};

const Ending kEndings[] = {
    {"the watchdog's last resort", 3, [] { nScriptBounds::EndRunawayProcess("Script call ran longer than 5 seconds.", 0); }},
    {"memory refused outside a call", 3, [] { ScriptHeapExhausted(uint64_t(1) << 20); }},
    {"a second stop signal", 128 + SIGTERM, [] {
         PlayerCatchStopSignals();
         raise(SIGTERM);
         raise(SIGTERM);
     }},
};

TEST(PlayerSavesCutShort, LeaveTheOldFileWholeAndNothingBesideIt)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the parent's folder
    const std::string old = "the old picture";
    for (const Ending& ending : kEndings) {
        SCOPED_TRACE(ending.name);
        nTempDir dir;
        ASSERT_TRUE(dir.Write("shot.tga", old));
        const std::string path = dir.Path("shot.tga");
        EXPECT_EXIT(
            {
                nIOReplacingFile file;
                const std::string half(1 << 16, 'x');
                if (!file.Open(path.c_str()) || !file.Write(half.data(), (int32_t)half.size())) _exit(100);
                ending.end();
                _exit(101);  // not reached
            },
            ::testing::ExitedWithCode(ending.code), "");
        EXPECT_EQ(dir.Read("shot.tga"), old);
        EXPECT_EQ(dir.List(""), std::vector<std::string>{"shot.tga"});
    }
}

// A save that finishes is what the endings find no more: the file it wrote stays.
TEST(PlayerSavesCutShort, ASaveFinishedBeforeTheEndStays)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into the parent's folder
    nTempDir dir;
    ASSERT_TRUE(dir.Write("shot.tga", "the old picture"));
    const std::string path = dir.Path("shot.tga");
    EXPECT_EXIT(
        {
            nIOReplacingFile file;
            if (!file.Open(path.c_str()) || !file.Write("the new picture", 15) || !file.Commit()) _exit(100);
            nScriptBounds::EndRunawayProcess("Script call ran longer than 5 seconds.", 0);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(dir.Read("shot.tga"), "the new picture");
    EXPECT_EQ(dir.List(""), std::vector<std::string>{"shot.tga"});
}

}  // namespace
