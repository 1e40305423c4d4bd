// The watchdog of calls into the scripts: the reasons it and the machine give, a call that runs
// past its bound (and only such a call) expiring, and, through the machine, one-line loops and a
// script waiting in a native call ending the process with exit code 3.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <squirrel.h>

#include "core/nThread.h"
#include "hub/nOrvex.h"
#include "script/nScriptBinding.h"
#include "script/nScriptWatchdog.h"
#include "script/nSquirrelVM.h"
#include "tests/support/nTempDir.h"

namespace {

TEST(ScriptWatchdogTest, ReasonsNameTheBoundTheUnitAndTheEvent)
{
    struct Case
    {
        nScriptCallLabel label;
        int32_t milliseconds;
        const char* time;
        const char* memory;  // with a budget of 1024 MB
        const char* load;    // with a bound of 2048 MB
    };
    const Case cases[] = {
        {nScriptCallLabel("scripts/loop.nut", "OnUpdate", 3), 5000, "Script call ran longer than 5 seconds (unit scripts/loop.nut, event OnUpdate).", "Script memory passed its budget of 1024 MB (unit scripts/loop.nut, event OnUpdate).", "Script call grew the player by more than 2048 MB (unit scripts/loop.nut, event OnUpdate)."},
        {nScriptCallLabel("scripts/menu.nut", 0, 12), 1000, "Script call ran longer than 1 second (unit scripts/menu.nut, event function of line 12).", "Script memory passed its budget of 1024 MB (unit scripts/menu.nut, event function of line 12).", "Script call grew the player by more than 2048 MB (unit scripts/menu.nut, event function of line 12)."},
        {nScriptCallLabel(), 2500, "Script call ran longer than 2.5 seconds.", "Script memory passed its budget of 1024 MB.", "Script call grew the player by more than 2048 MB."},
    };
    for (const Case& c : cases) {
        char text[512];
        ScriptFormatTimeReason(text, sizeof(text), c.milliseconds, c.label);
        EXPECT_STREQ(text, c.time);
        ScriptFormatMemoryReason(text, sizeof(text), uint64_t(1024) << 20, c.label);
        EXPECT_STREQ(text, c.memory);
        ScriptFormatGrowthReason(text, sizeof(text), uint64_t(2048) << 20, c.label);
        EXPECT_STREQ(text, c.load);
    }
}

// What the action was called with, as a test sees it.
struct Expiries
{
    std::atomic<int> count{0};
    std::string reason;  // the last, written before count moves
};

void Record(const char* reason, void* context)
{
    Expiries* e = static_cast<Expiries*>(context);
    e->reason = reason;
    e->count.fetch_add(1);
}

// Waits up to ten seconds for the count to reach n.
bool WaitForCount(const Expiries& e, int n)
{
    for (int i = 0; i < 1000 && e.count.load() < n; ++i) nSleep(10);
    return e.count.load() >= n;
}

TEST(ScriptWatchdogTest, OnlyACallPastItsBoundExpires)
{
    const int32_t bound = 100;
    const int32_t window = bound + nScriptWatchdog::kGraceMilliseconds + 4 * nScriptWatchdog::kPollMilliseconds;
    Expiries e;
    nScriptWatchdog dog;
    ASSERT_TRUE(dog.Start(bound, Record, &e));
    EXPECT_TRUE(dog.IsWatching());

    // No call, and many short calls over the whole window: nothing.
    nSleep(window);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(window);
    while (std::chrono::steady_clock::now() < end) {
        dog.Enter();
        dog.SetLabel("short.nut", "OnUpdate", 1);
        nSleep(5);
        dog.Leave();
    }
    EXPECT_EQ(e.count.load(), 0);

    // A call that goes on: it expires once, with its label.
    dog.Enter();
    dog.SetLabel("scripts/loop.nut", "OnUpdate", 4);
    ASSERT_TRUE(WaitForCount(e, 1));
    nSleep(window);
    EXPECT_EQ(e.count.load(), 1);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/loop.nut, event OnUpdate).");
    dog.Leave();  // the action returned: the call goes on and ends

    // The next long call is timed afresh.
    dog.Enter();
    dog.SetLabel("scripts/menu.nut", 0, 9);
    ASSERT_TRUE(WaitForCount(e, 2));
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/menu.nut, event function of line 9).");
    dog.Leave();

    // The engine's work inside a call is not counted: a call that spends the window there
    // goes on, and expires once its scripts run again.
    dog.Enter();
    dog.SetLabel("scripts/load.nut", "OnSetup", 2);
    dog.SetEngineWork(true);
    nSleep(window);
    EXPECT_EQ(e.count.load(), 2);
    dog.SetEngineWork(false);
    ASSERT_TRUE(WaitForCount(e, 3));
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/load.nut, event OnSetup).");
    dog.Leave();

    // A call that was never labelled (no script function ran yet) carries no earlier label.
    dog.Enter();
    ASSERT_TRUE(WaitForCount(e, 4));
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds.");
    dog.Leave();

    dog.Stop();
    EXPECT_FALSE(dog.IsWatching());
    dog.Enter();
    nSleep(window);
    EXPECT_EQ(e.count.load(), 4);
    dog.Leave();
    // No bound: no thread.
    ASSERT_TRUE(dog.Start(0, Record, &e));
    EXPECT_FALSE(dog.IsWatching());
}

// A call's work is bounded too, the engine's included, and its whole time, loading included:
// past either the watchdog says which (for the main thread to stop the call), and a call still
// there after the grace time expires with that bound's reason. Loading counts against the whole
// bound only. Each call is timed afresh.
TEST(ScriptWatchdogTest, TheWorkAndWholeBoundsHoldForTheEnginesWork)
{
    const int32_t bound = 100;
    const int32_t work = 300;
    const int32_t total = 900;
    Expiries e;
    nScriptWatchdog dog;
    ASSERT_TRUE(dog.Start(bound, Record, &e, work, total));

    // Many short calls inside the engine's work, over more than the work bound: nothing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * (work + nScriptWatchdog::kGraceMilliseconds));
    while (std::chrono::steady_clock::now() < end) {
        dog.Enter();
        dog.SetEngineWork(true);
        nSleep(5);
        EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
        dog.SetEngineWork(false);
        dog.Leave();
    }
    EXPECT_EQ(e.count.load(), 0);

    // One call inside the engine's work: past the work bound, then expired with its reason (the
    // script bound, shorter, never passed).
    dog.Enter();
    dog.SetLabel("scripts/work.nut", "OnUpdate", 3);
    dog.SetEngineWork(true);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    for (int i = 0; i < 1000 && !dog.GetPassedBound(); ++i) nSleep(10);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedWork);
    ASSERT_TRUE(WaitForCount(e, 1));
    EXPECT_EQ(e.reason, "Script call ran longer than 0.3 seconds (unit scripts/work.nut, event OnUpdate).");
    dog.SetEngineWork(false);
    dog.Leave();
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);

    // One call loading, inside the engine's work: the work bound passes by, the whole bound
    // does not.
    dog.Enter();
    dog.SetLabel("scripts/load.nut", "OnSetup", 2);
    dog.SetEngineWork(true);
    dog.SetLoading(true);
    nSleep(work + nScriptWatchdog::kGraceMilliseconds + 4 * nScriptWatchdog::kPollMilliseconds);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    EXPECT_EQ(e.count.load(), 1);
    for (int i = 0; i < 1000 && !dog.GetPassedBound(); ++i) nSleep(10);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedTotal);
    ASSERT_TRUE(WaitForCount(e, 2));
    EXPECT_EQ(e.reason, "Script call ran longer than 0.9 seconds (unit scripts/load.nut, event OnSetup).");
    dog.SetLoading(false);
    dog.SetEngineWork(false);
    dog.Leave();

    // The next call starts afresh.
    dog.Enter();
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.Leave();

    // Without those bounds, the engine's work is never past one.
    ASSERT_TRUE(dog.Start(bound, Record, &e));
    dog.Enter();
    dog.SetEngineWork(true);
    nSleep(work + nScriptWatchdog::kGraceMilliseconds + 4 * nScriptWatchdog::kPollMilliseconds);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    EXPECT_EQ(e.count.load(), 2);
    dog.SetEngineWork(false);
    dog.Leave();
}

// Memory the process holds while it lives: mapped on its own and touched, given back whole.
class Block
{
public:
    explicit Block(size_t megabytes) : m_size(megabytes << 20)
    {
        m_data = mmap(0, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_data == MAP_FAILED) m_data = 0;
        if (m_data) memset(m_data, 1, m_size);
    }
    ~Block()
    {
        if (m_data) munmap(m_data, m_size);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

private:
    size_t m_size;
    void* m_data;
};

// What the process grows by in the engine's work for a call, loading included, is bounded: growth
// while the scripts run (their memory has a bound of its own), and growth given back, do not
// count; growth kept past the bound is said (for the main thread to stop the call), and a call
// still there the grace time later expires with its reason.
TEST(ScriptWatchdogTest, TheGrowthBoundHoldsForWhatTheEnginesWorkKeeps)
{
    const int32_t polls = 3 * nScriptWatchdog::kPollMilliseconds;
    Expiries e;
    nScriptWatchdog dog;
    ASSERT_TRUE(dog.Start(60000, Record, &e, 0, 0, uint64_t(16) << 20));
    dog.Enter();
    dog.SetLabel("scripts/load.nut", "OnUpdate", 4);
    {
        Block outside(32);
        nSleep(polls);
    }
    nSleep(polls);
    dog.SetLoading(true);
    for (int i = 0; i < 4; ++i) {
        Block given(12);
        nSleep(polls);
    }
    nSleep(polls);
    dog.SetLoading(false);
    dog.SetEngineWork(true);
    std::vector<std::unique_ptr<Block>> kept;
    kept.emplace_back(new Block(12));
    nSleep(2 * polls);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.SetLoading(true);
    kept.emplace_back(new Block(8));
    for (int i = 0; i < 1000 && !dog.GetPassedBound(); ++i) nSleep(10);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedGrowth);
    ASSERT_TRUE(WaitForCount(e, 1));
    EXPECT_EQ(e.reason, "Script call grew the player by more than 16 MB (unit scripts/load.nut, event OnUpdate).");
    dog.SetLoading(false);
    dog.SetEngineWork(false);
    dog.Leave();
    // The next call starts afresh.
    dog.Enter();
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.Leave();
}

// Engine work no call runs (the set-up a level's file asks for) is bounded as a call is, across
// the calls it makes: its growth (not what the scripts of those calls grow by), its whole time,
// and its work (loading left out) by the run's time; past a bound the watchdog says which (for the work to give up), and work
// still running the grace time later expires with its reason. The calls inside keep bounds of
// their own, and the next work starts afresh.
TEST(ScriptWatchdogTest, EngineWorkIsBoundedAsACallIsAcrossTheCallsItMakes)
{
    const int32_t polls = 3 * nScriptWatchdog::kPollMilliseconds;
    const int32_t total = 600;
    Expiries e;
    nScriptWatchdog dog;
    ASSERT_TRUE(dog.Start(60000, Record, &e, 0, 60000, uint64_t(16) << 20));

    // Growth: 10 MB kept by the work around a call, whose script keeps 32 MB meanwhile and whose
    // engine work keeps 2 MB more, are under the bound; 6 MB more in the work pass it.
    dog.EnterWork("The set-up of 'level.nms'", 0);
    std::vector<std::unique_ptr<Block>> kept;
    nSleep(polls);
    kept.emplace_back(new Block(10));
    nSleep(polls);
    dog.Enter();
    dog.SetLabel("scripts/level.nut", "OnSetup", 3);
    kept.emplace_back(new Block(32));
    nSleep(polls);
    dog.SetEngineWork(true);
    kept.emplace_back(new Block(2));
    nSleep(polls);
    dog.SetEngineWork(false);
    dog.Leave();
    nSleep(polls);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    kept.emplace_back(new Block(6));
    for (int i = 0; i < 1000 && !dog.GetWorkPassedBound(); ++i) nSleep(10);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedGrowth);
    ASSERT_TRUE(WaitForCount(e, 1));
    EXPECT_EQ(e.reason, "The set-up of 'level.nms' grew the player by more than 16 MB.");
    dog.LeaveWork();
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    kept.clear();

    // The run's time counts the work, loading left out; over short calls the work passes it, the
    // calls pass nothing.
    ASSERT_TRUE(dog.Start(60000, Record, &e, 0, 60000));
    dog.EnterWork("The set-up of 'game.ngp'", 300);
    dog.SetLoading(true);
    nSleep(300 + nScriptWatchdog::kGraceMilliseconds + 4 * nScriptWatchdog::kPollMilliseconds);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    dog.SetLoading(false);
    for (int i = 0; i < 2000 && !dog.GetWorkPassedBound(); ++i) {
        dog.Enter();
        nSleep(5);
        EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
        dog.Leave();
    }
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedRun);
    ASSERT_TRUE(WaitForCount(e, 2));
    EXPECT_EQ(e.reason, "The set-up of 'game.ngp' ran longer than the run's time of 0.3 seconds.");
    dog.LeaveWork();

    // The whole bound, without a run's time: the next work starts afresh.
    ASSERT_TRUE(dog.Start(60000, Record, &e, 0, total));
    dog.EnterWork("The set-up of 'level.nms'", 0);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    for (int i = 0; i < 1000 && !dog.GetWorkPassedBound(); ++i) nSleep(10);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedTotal);
    ASSERT_TRUE(WaitForCount(e, 3));
    EXPECT_EQ(e.reason, "The set-up of 'level.nms' ran longer than 0.6 seconds.");
    dog.LeaveWork();
    dog.EnterWork("The set-up of 'level.nms'", 0);
    nSleep(polls);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    dog.LeaveWork();
    EXPECT_EQ(e.count.load(), 3);
}

// Native functions for the machine's tests: one stopped for the call's time (as a filter past
// it is), one that works 20 ms inside the engine, one that loads for 20 ms (as the engine's
// loaders do), one that keeps 2 MB more each time it works or loads (the process's other
// growth, a sanitizer's own included, has room beside it under the 16 MB bound below), and one
// that raises the event Event while it loads (as a scene loading raises its items' events);
// each counts its calls.
std::atomic<int> g_nativeCalls{0};

SQInteger LateNative(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    g_nativeCalls.fetch_add(1);
    return nSquirrelVM::FromHandle(v)->StopForTime(v);
}

SQInteger BusyNative(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    g_nativeCalls.fetch_add(1);
    nSleep(20);
    return s.Return();
}

SQInteger LoadNative(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    g_nativeCalls.fetch_add(1);
    nOrvexLoad load(nSquirrelVM::FromHandle(v)->GetEngine());
    nSleep(20);
    return s.Return();
}

std::vector<std::unique_ptr<Block>> g_loaded;

SQInteger KeepNative(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    g_nativeCalls.fetch_add(1);
    g_loaded.emplace_back(new Block(2));
    nSleep(5);
    return s.Return();
}

SQInteger LoadAndKeepNative(HSQUIRRELVM v)
{
    nOrvexLoad load(nSquirrelVM::FromHandle(v)->GetEngine());
    return KeepNative(v);
}

SQInteger LoadWithEventNative(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    g_nativeCalls.fetch_add(1);
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    nOrvexLoad load(vm->GetEngine());
    if (vm->BeginCall("Event", 0, 0)) vm->ExecuteCall(0);
    return s.Return();
}

// Loops that spend their time inside native functions are stopped at the work bound, loops that
// load at the whole bound, loops that keep what the engine's work or loading made at the growth
// bound, and a try catches no stop: the call ends, the machine is killed with
// the bound's reason, and no native function runs after the stop. An event raised inside a load
// is no load: its work counts.
TEST(ScriptWatchdogTest, NativeLoopsEndAtTheWorkOrWholeBoundAndATryCatchesNoStop)
{
    struct Case
    {
        const char* script;
        const char* passed;  // in the reason
        bool once;           // the native runs once only
    };
    const Case cases[] = {
        {"function Run() { while (true) { try { Late(); } catch (e) {} } }\n", "ran longer than 60 seconds", true},
        {"function Run() {\n  while (true) {\n    try {\n      Late();\n    } catch (e) {\n      print(e);\n    }\n  }\n}\n", "ran longer than 60 seconds", true},
        {"function Run() { try { Late(); } catch (e) { while (true) {} } }\n", "ran longer than 60 seconds", true},
        {"function Run() { while (true) Busy(); }\n", "ran longer than 0.3 seconds", false},
        {"function Run() { while (true) { try { Busy(); } catch (e) {} } }\n", "ran longer than 0.3 seconds", false},
        {"function Run() { while (true) Load(); }\n", "ran longer than 0.9 seconds", false},
        {"function Run() { while (true) LoadAndKeep(); }\n", "grew the player by more than 16 MB", false},
        {"function Run() { while (true) Keep(); }\n", "grew the player by more than 16 MB", false},
        {"function Run() { LoadWithEvent(); }\nfunction Event() { while (true) Busy(); }\n", "ran longer than 0.3 seconds", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        nTempDir dir;
        dir.Write("loop.nut", c.script);
        nOrvex engine;
        nSquirrelVM vm(&engine);
        nScriptLimits limits;
        limits.callMilliseconds = 60000;
        limits.callWorkMilliseconds = 300;
        limits.callTotalMilliseconds = 900;
        limits.callGrowthBytes = uint64_t(16) << 20;
        vm.SetLimits(limits);
        // The process stays: a loaded machine may hold the main thread past the grace.
        vm.SetWatchdogAction([](const char*, void*) {}, 0);
        ASSERT_TRUE(vm.Open());
        const std::pair<const char*, SQFUNCTION> natives[] = {
            {"Late", LateNative}, {"Busy", BusyNative}, {"Load", LoadNative}, {"Keep", KeepNative}, {"LoadAndKeep", LoadAndKeepNative}, {"LoadWithEvent", LoadWithEventNative}};
        for (const auto& native : natives) {
            HSQUIRRELVM v = vm.GetHandle();
            sq_pushroottable(v);
            sq_pushstring(v, native.first, -1);
            sq_newclosure(v, native.second, 0);
            sq_newslot(v, -3, SQFalse);
            sq_pop(v, 1);
        }
        ASSERT_TRUE(vm.RunFile(dir.Path("loop.nut").c_str(), 0));
        g_nativeCalls = 0;
        ASSERT_TRUE(vm.BeginCall("Run", 0, 0));
        EXPECT_FALSE(vm.ExecuteCall(0));
        EXPECT_TRUE(vm.IsKilled());
        EXPECT_TRUE(vm.IsStopped());
        EXPECT_EQ(std::string(vm.GetKillReason().GetCStr()),
                  std::string("Script call ") + c.passed + " (unit " + dir.Path("loop.nut") + ", event Run).");
        if (c.once) EXPECT_EQ(g_nativeCalls.load(), 1);
        else EXPECT_GE(g_nativeCalls.load(), 5);
        EXPECT_FALSE(vm.BeginCall("Run", 0, 0));  // the machine's calls are refused
        vm.Close();
        g_loaded.clear();
    }
}

// The machine's watchdog ends the process (exit code 3) when a call stays where its debug hook
// sees nothing: loops on one source line, and a script waiting in a native call.
class ScriptWatchdogDeathTest : public ::testing::Test
{
};

TEST_F(ScriptWatchdogDeathTest, RunawayCallsTheHookCannotSeeEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const loops[] = {
        "function Run() { while (true) {} }\n",
        "function Run() { for (;;); }\n",
        "function Run() { local x = 0; while (true) { x++; } }\n",
        "function Run() { system(\"sleep 3\"); }\n",
    };
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        EXPECT_EXIT(
            {
                nTempDir dir;
                dir.Write("loop.nut", loop);
                nSquirrelVM vm(0);
                nScriptLimits limits;
                limits.callMilliseconds = 300;
                vm.SetLimits(limits);
                vm.Open();
                vm.RunFile(dir.Path("loop.nut").c_str(), 0);
                if (vm.BeginCall("Run", 0, 0)) vm.ExecuteCall(0);
                _exit(0);  // not reached
            },
            ::testing::ExitedWithCode(3), "");
    }
}

}  // namespace
