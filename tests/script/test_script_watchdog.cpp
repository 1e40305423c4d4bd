// The watchdog of calls into the scripts: the reasons it and the machine give, a call that runs
// past its bound (and only such a call) expiring, with the polls and the clocks driven by the
// test, and, through the machine, one-line loops and a script waiting in a native call ending
// the process with exit code 3.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <squirrel.h>

#include "core/nThread.h"
#include "core/nThreadTime.h"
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

// The thread a watchdog started by hand watches, as a test drives it: each step is one poll
// after the thread computed, was blocked in a wait (asleep, reading a file) or waited for a
// processor, for milliseconds as the watchdog counts them (a sanitized build counts a thread's
// time at 1 / its time scale). The readings are the system's: one taken while the thread
// computes or waits for a processor finds it running or waiting ('R', not settled), and its
// wait for a processor is told once the wait ends. Resident is the process's memory.
class DrivenThread
{
public:
    explicit DrivenThread(nScriptWatchdog& dog) : m_dog(dog), m_now{0, 0, 0} {}

    void Computes(int64_t ms)
    {
        m_now.processor += Ns(ms);
        m_now.clock += Ns(ms);
        m_now.waited += m_waiting;  // it ran: the wait before is told
        m_waiting = 0;
        Poll(false);
    }
    void Blocked(int64_t ms)
    {
        m_now.clock += Ns(ms);
        m_now.waited += m_waiting;
        m_waiting = 0;
        Poll(true);
    }
    void WaitsForAProcessor(int64_t ms)
    {
        m_now.clock += Ns(ms);
        m_waiting += Ns(ms);
        Poll(false);
    }
    int64_t resident = 0;  // bytes

private:
    static int64_t Ns(int64_t ms) { return ms * 1000000 * nScriptWatchdog::GetTimeScale(); }
    void Poll(bool settled)
    {
        m_now.settled = settled;
        m_dog.Poll(m_now, resident);
    }

    nScriptWatchdog& m_dog;
    nThreadTime::Reading m_now;
    int64_t m_waiting = 0;  // nanoseconds of a wait for a processor not told yet
};

// The next call starts afresh: it has passed no bound, neither before the watchdog's first look
// at it nor after.
void ExpectTheNextCallStartsAfresh(nScriptWatchdog& dog, DrivenThread& thread)
{
    dog.Enter();
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.Computes(0);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.Leave();
}

// A call expires once its script time passes the bound by the grace time, with its label, and
// only such a call: not while no call runs, not a short call, not the engine's work inside a call,
// not the call's waits for a processor; its blocked waits count. Each call is timed afresh from
// the first poll that sees it.
TEST(ScriptWatchdogTest, OnlyACallPastItsBoundExpires)
{
    const int32_t bound = 100;
    const int32_t expiry = bound + nScriptWatchdog::kGraceMilliseconds;  // a call's script time passes it
    Expiries e;
    nScriptWatchdog dog;
    dog.StartPolledByHand(bound, Record, &e);
    DrivenThread thread(dog);

    // No call, and many short calls: nothing.
    for (int i = 0; i < 20; ++i) thread.Computes(100);
    for (int i = 0; i < 100; ++i) {
        dog.Enter();
        dog.SetLabel("short.nut", "OnUpdate", 1);
        thread.Computes(30);
        dog.Leave();
        thread.Blocked(30);
    }
    EXPECT_EQ(e.count.load(), 0);

    // A call that goes on: it expires once past the bound and the grace, with its label.
    dog.Enter();
    dog.SetLabel("scripts/loop.nut", "OnUpdate", 4);
    thread.Computes(0);  // the first poll to see it
    for (int32_t ms = 0; ms < expiry; ms += 50) thread.Computes(50);
    EXPECT_EQ(e.count.load(), 0);
    thread.Computes(1);
    EXPECT_EQ(e.count.load(), 1);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/loop.nut, event OnUpdate).");
    for (int i = 0; i < 20; ++i) thread.Computes(100);
    EXPECT_EQ(e.count.load(), 1);
    dog.Leave();  // the action returned: the call goes on and ends

    // The next long call is timed afresh; a wait in a file read counts.
    dog.Enter();
    dog.SetLabel("scripts/menu.nut", 0, 9);
    thread.Computes(0);
    thread.Blocked(expiry);
    EXPECT_EQ(e.count.load(), 1);
    thread.Blocked(1);
    EXPECT_EQ(e.count.load(), 2);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/menu.nut, event function of line 9).");
    dog.Leave();

    // The engine's work inside a call is not counted: a call that spends long there goes on,
    // and expires once its scripts have run past the bound.
    dog.Enter();
    dog.SetLabel("scripts/load.nut", "OnSetup", 2);
    thread.Computes(0);
    dog.SetEngineWork(true);
    for (int i = 0; i < 40; ++i) thread.Computes(50);
    thread.Blocked(5000);
    EXPECT_EQ(e.count.load(), 2);
    dog.SetEngineWork(false);
    thread.Computes(expiry);
    EXPECT_EQ(e.count.load(), 2);
    thread.Computes(1);
    EXPECT_EQ(e.count.load(), 3);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds (unit scripts/load.nut, event OnSetup).");
    dog.Leave();

    // Waits for a processor are not counted, those seen as they go on included (a loaded
    // machine): the call expires once it has had the time, and then without its label (a call
    // that was never labelled carries no earlier one).
    dog.Enter();
    thread.Computes(0);
    for (int32_t ms = 0; ms < expiry - 50; ms += 50) {
        thread.WaitsForAProcessor(1000);
        thread.Computes(50);
        thread.WaitsForAProcessor(1000);
    }
    thread.Blocked(0);  // the waits told
    thread.Computes(40);
    EXPECT_EQ(e.count.load(), 3);
    thread.Computes(20);
    EXPECT_EQ(e.count.load(), 4);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.1 seconds.");
    dog.Leave();

    // Started with its thread, it watches until stopped; no bound: no thread.
    ASSERT_TRUE(dog.Start(bound, Record, &e));
    EXPECT_TRUE(dog.IsWatching());
    dog.Stop();
    EXPECT_FALSE(dog.IsWatching());
    dog.Enter();
    nSleep(expiry + 4 * nScriptWatchdog::kPollMilliseconds);
    EXPECT_EQ(e.count.load(), 4);
    dog.Leave();
    ASSERT_TRUE(dog.Start(0, Record, &e));
    EXPECT_FALSE(dog.IsWatching());
    EXPECT_EQ(e.count.load(), 4);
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
    const int32_t grace = nScriptWatchdog::kGraceMilliseconds;
    Expiries e;
    nScriptWatchdog dog;
    dog.StartPolledByHand(bound, Record, &e, work, total);
    DrivenThread thread(dog);

    // Many short calls inside the engine's work, over more than the work bound: nothing.
    for (int i = 0; i < 100; ++i) {
        dog.Enter();
        dog.SetEngineWork(true);
        thread.Blocked(20);
        EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
        dog.SetEngineWork(false);
        dog.Leave();
        thread.Computes(20);
    }
    EXPECT_EQ(e.count.load(), 0);

    // One call inside the engine's work: past the work bound, then expired with its reason the
    // grace time later (the script bound, shorter, never passed).
    dog.Enter();
    dog.SetLabel("scripts/work.nut", "OnUpdate", 3);
    dog.SetEngineWork(true);
    thread.Blocked(0);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.Computes(work);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.Blocked(1);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedWork);
    thread.Blocked(grace);
    EXPECT_EQ(e.count.load(), 0);
    thread.Blocked(1);
    ASSERT_EQ(e.count.load(), 1);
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
    thread.Blocked(0);
    thread.Computes(work + grace + 100);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.Blocked(total - (work + grace + 100));
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.Blocked(1);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedTotal);
    thread.Computes(grace);
    EXPECT_EQ(e.count.load(), 1);
    thread.Computes(1);
    ASSERT_EQ(e.count.load(), 2);
    EXPECT_EQ(e.reason, "Script call ran longer than 0.9 seconds (unit scripts/load.nut, event OnSetup).");
    dog.SetLoading(false);
    dog.SetEngineWork(false);
    dog.Leave();

    ExpectTheNextCallStartsAfresh(dog, thread);

    // Without those bounds, the engine's work is never past one.
    dog.StartPolledByHand(bound, Record, &e);
    dog.Enter();
    dog.SetEngineWork(true);
    thread.Computes(0);
    for (int i = 0; i < 100; ++i) thread.Computes(100);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    EXPECT_EQ(e.count.load(), 2);
    dog.SetEngineWork(false);
    dog.Leave();
}

// What the process grows by in the engine's work for a call, loading included, is bounded: growth
// while the scripts run (their memory has a bound of its own), growth given back (by the engine
// or by the scripts), and growth before the first poll that sees the call do not count; growth kept past the bound is said (for
// the main thread to stop the call), and a call still there the grace time later expires with its
// reason.
TEST(ScriptWatchdogTest, TheGrowthBoundHoldsForWhatTheEnginesWorkKeeps)
{
    const int64_t MB = int64_t(1) << 20;
    Expiries e;
    nScriptWatchdog dog;
    dog.StartPolledByHand(60000, Record, &e, 0, 0, uint64_t(16) << 20);
    DrivenThread thread(dog);
    thread.resident = 100 * MB;
    thread.Computes(50);
    dog.Enter();
    dog.SetLabel("scripts/load.nut", "OnUpdate", 4);
    dog.SetEngineWork(true);
    thread.resident += 40 * MB;  // before the first look
    thread.Computes(0);
    dog.SetEngineWork(false);
    thread.resident += 32 * MB;  // the scripts' own
    thread.Computes(50);
    thread.resident -= 32 * MB;
    thread.Computes(50);
    dog.SetLoading(true);
    for (int i = 0; i < 4; ++i) {
        thread.resident += 12 * MB;  // given back
        thread.Blocked(50);
        thread.resident -= 12 * MB;
        thread.Blocked(50);
    }
    dog.SetLoading(false);
    for (int i = 0; i < 8; ++i) {
        dog.SetEngineWork(true);
        thread.resident += 12 * MB;  // taken by the engine's work, given back by the scripts
        thread.Blocked(50);
        dog.SetEngineWork(false);
        thread.resident -= 12 * MB;
        thread.Computes(50);
    }
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.SetEngineWork(true);
    thread.Blocked(50);
    thread.resident += 12 * MB;
    thread.Blocked(50);
    thread.Blocked(50);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.SetLoading(true);
    thread.resident += 4 * MB;
    thread.Blocked(50);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);  // 16 MB: not more
    thread.resident += 1;
    thread.Blocked(50);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedGrowth);
    thread.Blocked(nScriptWatchdog::kGraceMilliseconds);
    EXPECT_EQ(e.count.load(), 0);
    thread.Blocked(1);
    ASSERT_EQ(e.count.load(), 1);
    EXPECT_EQ(e.reason, "Script call grew the player by more than 16 MB (unit scripts/load.nut, event OnUpdate).");
    dog.SetLoading(false);
    dog.SetEngineWork(false);
    dog.Leave();
    ExpectTheNextCallStartsAfresh(dog, thread);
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

// Engine work no call runs (the set-up a level's file asks for) is bounded as a call is, across
// the calls it makes: its growth (not what the scripts of those calls grow by), its whole time,
// and its work (loading left out) by the run's time; past a bound the watchdog says which (for the
// work to give up), and work still running the grace time later expires with its reason. The
// calls inside keep bounds of their own, and the next work starts afresh.
TEST(ScriptWatchdogTest, EngineWorkIsBoundedAsACallIsAcrossTheCallsItMakes)
{
    const int64_t MB = int64_t(1) << 20;
    const int32_t grace = nScriptWatchdog::kGraceMilliseconds;
    Expiries e;
    nScriptWatchdog dog;
    dog.StartPolledByHand(60000, Record, &e, 0, 60000, uint64_t(16) << 20);
    DrivenThread thread(dog);
    thread.resident = 100 * MB;

    // Growth: 10 MB kept by the work around a call, whose scripts keep 32 MB meanwhile and whose
    // engine work keeps 2 MB more, and 4 MB more kept by the work reach the bound; a byte more
    // passes it.
    dog.EnterWork("The set-up of 'level.nms'", 0);
    thread.Computes(0);  // the first poll to see the work
    thread.resident += 10 * MB;
    thread.Computes(50);
    dog.Enter();
    dog.SetLabel("scripts/level.nut", "OnSetup", 3);
    thread.resident += 32 * MB;  // the scripts' own
    thread.Computes(50);
    dog.SetEngineWork(true);
    thread.Computes(50);
    thread.resident += 2 * MB;
    thread.Computes(50);
    dog.SetEngineWork(false);
    dog.Leave();
    thread.Computes(50);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    thread.resident += 4 * MB;
    thread.Computes(50);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);  // 16 MB: not more
    thread.resident += 1;
    thread.Computes(50);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedGrowth);
    thread.Computes(grace);
    EXPECT_EQ(e.count.load(), 0);
    thread.Computes(1);
    ASSERT_EQ(e.count.load(), 1);
    EXPECT_EQ(e.reason, "The set-up of 'level.nms' grew the player by more than 16 MB.");
    dog.LeaveWork();
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);

    // The run's time counts the work, loading left out; over short calls the work passes it, the
    // calls pass nothing.
    dog.StartPolledByHand(60000, Record, &e, 0, 60000);
    dog.EnterWork("The set-up of 'game.ngp'", 300);
    dog.SetLoading(true);
    thread.Computes(0);
    thread.Computes(300 + grace + 200);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    dog.SetLoading(false);
    for (int i = 0; i < 30; ++i) {
        dog.Enter();
        thread.Computes(5);
        EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
        dog.Leave();
        thread.Computes(5);
    }
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);  // 0.3 s: not more
    dog.Enter();
    thread.Computes(1);
    EXPECT_EQ(dog.GetPassedBound(), ScriptPassedNone);
    dog.Leave();
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedRun);
    thread.Computes(grace);
    EXPECT_EQ(e.count.load(), 1);
    thread.Computes(1);
    ASSERT_EQ(e.count.load(), 2);
    EXPECT_EQ(e.reason, "The set-up of 'game.ngp' ran longer than the run's time of 0.3 seconds.");
    dog.LeaveWork();

    // The whole bound, loading included, without a run's time: the next work starts afresh.
    dog.StartPolledByHand(60000, Record, &e, 0, 600);
    dog.EnterWork("The set-up of 'level.nms'", 0);
    dog.SetLoading(true);
    thread.Computes(0);
    thread.Blocked(600);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedNone);
    thread.Blocked(1);
    EXPECT_EQ(dog.GetWorkPassedBound(), ScriptPassedTotal);
    thread.Blocked(grace);
    EXPECT_EQ(e.count.load(), 2);
    thread.Blocked(1);
    ASSERT_EQ(e.count.load(), 3);
    EXPECT_EQ(e.reason, "The set-up of 'level.nms' ran longer than 0.6 seconds.");
    dog.SetLoading(false);
    dog.LeaveWork();
    dog.EnterWork("The set-up of 'level.nms'", 0);
    thread.Computes(0);
    thread.Computes(50);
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
// is no load: its work counts. Each loop has one bound within its reach, whichever way the
// watchdog's polls fall: the others are far, none, one it must not pass (the work bound of a loop
// that loads) or one it cannot pass first (the whole bound, longer, of a loop that does not load).
TEST(ScriptWatchdogTest, NativeLoopsEndAtTheWorkOrWholeBoundAndATryCatchesNoStop)
{
    const int32_t far = 600000;  // milliseconds: a bound out of reach
    struct Case
    {
        const char* script;
        int32_t work, total;  // the bounds in milliseconds
        int growthMB;         // 0: none
        const char* passed;   // in the reason
        bool once;            // the native runs once only
    };
    const Case cases[] = {
        {"function Run() { while (true) { try { Late(); } catch (e) {} } }\n", 300, 900, 16, "ran longer than 60 seconds", true},
        {"function Run() {\n  while (true) {\n    try {\n      Late();\n    } catch (e) {\n      print(e);\n    }\n  }\n}\n", 300, 900, 16, "ran longer than 60 seconds", true},
        {"function Run() { try { Late(); } catch (e) { while (true) {} } }\n", 300, 900, 16, "ran longer than 60 seconds", true},
        {"function Run() { while (true) Busy(); }\n", 300, 900, 0, "ran longer than 0.3 seconds", false},
        {"function Run() { while (true) { try { Busy(); } catch (e) {} } }\n", 300, 900, 0, "ran longer than 0.3 seconds", false},
        {"function Run() { while (true) Load(); }\n", 300, 900, 0, "ran longer than 0.9 seconds", false},
        {"function Run() { while (true) LoadAndKeep(); }\n", far, far, 16, "grew the player by more than 16 MB", false},
        {"function Run() { while (true) Keep(); }\n", far, far, 16, "grew the player by more than 16 MB", false},
        {"function Run() { LoadWithEvent(); }\nfunction Event() { while (true) Busy(); }\n", 300, 900, 0, "ran longer than 0.3 seconds", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        nTempDir dir;
        dir.Write("loop.nut", c.script);
        nOrvex engine;
        nSquirrelVM vm(&engine);
        nScriptLimits limits;
        limits.callMilliseconds = 60000;
        limits.callWorkMilliseconds = c.work;
        limits.callTotalMilliseconds = c.total;
        limits.callGrowthBytes = uint64_t(c.growthMB) << 20;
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
// sees nothing: loops on one source line, and a script waiting in a native call. The bound and
// the grace (half a second, two in a sanitized build) end the wait of three seconds well before
// it returns.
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
                limits.callMilliseconds = 100;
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
