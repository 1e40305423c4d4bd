#include "script/nScriptStack.h"

#include <cstring>
#include <exception>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QZ_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_STACK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QZ_STACK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QZ_STACK_TSAN 1
#endif
#endif

#ifdef QZ_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#define QZ_NO_ASAN __attribute__((no_sanitize_address))
#else
#define QZ_NO_ASAN
#endif

#if defined(__x86_64__) && !defined(QZ_STACK_TSAN)
// A run is a plain call made on another stack: qz_script_stack_call(context, fn, top) keeps
// the caller's stack pointer in rbp, calls fn(context) with the stack pointer at top, and takes
// the caller's stack back when fn returns. fn keeps rbp and the other callee-saved registers as
// every function does, so nothing more is saved (ucontext's switches ask the system for the
// signal mask, which was most of the cost of a call into the scripts). The frame chain and the
// unwind table lead from the script stack back to the caller.
// The floating-point controls (MXCSR's control bits, the x87 control word) are not switched
// either: a run is entered and left on the same thread and ends before its caller goes on, so
// fn starts with the caller's controls and its caller finds what fn leaves, as for any call. The
// ABI has every function that changes them (a native setting a rounding mode) restore them
// before it returns; scripts themselves change none (the math library only reads them).
#define QZ_STACK_SWITCH 1
extern "C" void qz_script_stack_call(void* context, void (*fn)(void*), void* top);
asm(R"(
    .text
    .p2align 4
    .type qz_script_stack_call, @function
qz_script_stack_call:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size qz_script_stack_call, .-qz_script_stack_call
)");
#endif

namespace {

// Native stack one link of a chain takes when the library releases or marks it, for each byte
// of script memory the link holds: measured at most about 0.8 (a class instance holding the
// next: 80 bytes of stack for 104 of memory; an array of one value, the smallest link, 48 for
// 88), the same in sanitized builds (the library is not instrumented).
const uint64_t kStackPerHeapByte = 2;
// Room beyond the chains: the engine's own calls from the scripts, the compiler.
const uint64_t kBaseBytes = uint64_t(256) << 20;
const uint64_t kLeastBytes = uint64_t(64) << 20;
const uint64_t kMostBytes = uint64_t(16) << 40;
const size_t kGuardBytes = size_t(1) << 16;
// Pages kept resident after a run: a run that went deeper gives the pages below back.
const size_t kKeptBytes = size_t(8) << 20;
const uint64_t kCanary = 0x5354414b43414e59ull;

struct ScriptStack
{
    char* region = 0;  // the guard at its bottom
    size_t size = 0;
#ifndef QZ_STACK_SWITCH
    ucontext_t fiber;
    ucontext_t caller;
#endif
    void (*fn)(void*) = 0;
    void* context = 0;
    std::exception_ptr thrown;  // what left fn, thrown again on the caller's stack
    bool running = false;
    void* fakeStack = 0;
    const void* callerBottom = 0;
    size_t callerSize = 0;
    char* threadStackLow = 0;  // the thread's own stack, read once
    uint64_t wanted = 0;       // bytes asked for, 0: the default

    ~ScriptStack()
    {
        if (region) munmap(region, size);
    }
    char* Low() const { return region + kGuardBytes; }
    char* High() const { return region + size; }
    uint64_t* Canary() const { return size > kKeptBytes * 2 ? reinterpret_cast<uint64_t*>(High() - kKeptBytes) : 0; }
};

thread_local ScriptStack t_stack;

QZ_NO_ASAN void SetCanary(ScriptStack& s)
{
    if (uint64_t* canary = s.Canary()) *canary = kCanary;
}

// After a deep run: the pages below the kept ones go back (they read as zeros when touched again).
QZ_NO_ASAN void TrimAfterRun(ScriptStack& s)
{
    uint64_t* canary = s.Canary();
    if (!canary || *canary == kCanary) return;
    char* const end = reinterpret_cast<char*>(canary);
    madvise(s.Low(), size_t(end - s.Low()), MADV_DONTNEED);
    *canary = kCanary;
}

uint64_t AddressSpaceLeft()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostBytes;
    return uint64_t(limit.rlim_cur) / 4;  // the rest for the scripts' memory and the engine's
}

bool Map(ScriptStack& s, uint64_t bytes)
{
    if (s.region && s.size >= bytes + kGuardBytes) return true;
    uint64_t want = bytes;
    const uint64_t most = AddressSpaceLeft();
    if (want > most) want = most;
    if (s.region && s.size >= want + kGuardBytes) return true;
    for (; want >= kLeastBytes; want /= 2) {
        const size_t size = size_t(want) + kGuardBytes;
        void* region = mmap(0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (region == MAP_FAILED) continue;
        mprotect(region, kGuardBytes, PROT_NONE);
        if (s.region) munmap(s.region, s.size);
        s.region = static_cast<char*>(region);
        s.size = size;
        SetCanary(s);
#ifndef QZ_STACK_SWITCH
        if (getcontext(&s.fiber) != 0) {
            munmap(s.region, s.size);
            s.region = 0;
            s.size = 0;
            return false;
        }
#endif
        return true;
    }
    return s.region != 0;
}

// The run on the script stack, from its top.
void Entry(void* stack)
{
    ScriptStack& s = *static_cast<ScriptStack*>(stack);
#ifdef QZ_STACK_ASAN
    __sanitizer_finish_switch_fiber(0, &s.callerBottom, &s.callerSize);
#endif
    s.running = true;
    // An exception (memory the system refused) does not unwind across the switch of stacks: it
    // is caught here and thrown again on the caller's stack once the run has ended.
    try {
        s.fn(s.context);
    } catch (...) {
        s.thrown = std::current_exception();
    }
    s.running = false;
#ifdef QZ_STACK_ASAN
    __sanitizer_start_switch_fiber(0, s.callerBottom, s.callerSize);  // this run of the stack ends
#endif
    // Returning resumes the caller (uc_link where the system switches).
}

#ifndef QZ_STACK_SWITCH
void EntryOfContext()
{
    Entry(&t_stack);
}
#endif

// On the thread's own stack: where no script stack can be had, and in thread-sanitized builds,
// whose sanitizer follows no switch of stacks.
void RunHere(ScriptStack& s, void (*fn)(void*), void* context)
{
    s.running = true;
    try {
        fn(context);
    } catch (...) {
        s.running = false;
        throw;
    }
    s.running = false;
}

}  // namespace

namespace nScriptStack {

uint64_t BytesForHeap(uint64_t heapBytes)
{
    const uint64_t most = (kMostBytes - kBaseBytes) / kStackPerHeapByte;
    return (heapBytes < most ? heapBytes * kStackPerHeapByte : kMostBytes - kBaseBytes) + kBaseBytes;
}

void Reserve(uint64_t bytes)
{
    if (bytes > t_stack.wanted) t_stack.wanted = bytes;
}

bool IsRunning()
{
    return t_stack.running;
}

void Run(void (*fn)(void*), void* context)
{
    ScriptStack& s = t_stack;
    if (s.running) {
        fn(context);
        return;
    }
#ifdef QZ_STACK_TSAN
    RunHere(s, fn, context);
    return;
#endif
    if (!Map(s, s.wanted ? s.wanted : BytesForHeap(uint64_t(1) << 30))) {
        RunHere(s, fn, context);
        return;
    }
    s.fn = fn;
    s.context = context;
#ifdef QZ_STACK_ASAN
    __sanitizer_start_switch_fiber(&s.fakeStack, s.Low(), size_t(s.High() - s.Low()));
#endif
#ifdef QZ_STACK_SWITCH
    qz_script_stack_call(&s, &Entry, s.High() - 16);  // 16-byte aligned, 16 bytes spare at the top
#else
    s.fiber.uc_stack.ss_sp = s.Low();
    s.fiber.uc_stack.ss_size = size_t(s.High() - s.Low());
    s.fiber.uc_link = &s.caller;
    makecontext(&s.fiber, EntryOfContext, 0);
    swapcontext(&s.caller, &s.fiber);
#endif
#ifdef QZ_STACK_ASAN
    __sanitizer_finish_switch_fiber(s.fakeStack, 0, 0);
#endif
    TrimAfterRun(s);
    if (s.thrown) {
        std::exception_ptr thrown = s.thrown;
        s.thrown = nullptr;
        std::rethrow_exception(thrown);
    }
}

uint64_t Left()
{
    ScriptStack& s = t_stack;
    char* const here = static_cast<char*>(__builtin_frame_address(0));
    if (s.running && s.region && here > s.Low() && here <= s.High()) return uint64_t(here - s.Low());
    if (!s.threadStackLow) {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
        void* low = 0;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) s.threadStackLow = static_cast<char*>(low);
        pthread_attr_destroy(&attr);
        if (!s.threadStackLow) return 0;
    }
    // A guard page or so lies at the bottom of a thread's stack.
    const char* low = s.threadStackLow + 4 * kGuardBytes;
    return here > low ? uint64_t(here - low) : 0;
}

// Leaves room below the caller's frame for the calls it makes to measure.
const size_t kMeasureMargin = size_t(1) << 16;

void Drop()
{
    ScriptStack& s = t_stack;
    char* const here = static_cast<char*>(__builtin_frame_address(0)) - kMeasureMargin;
    if (!s.running || !s.region || here <= s.Low() || here > s.High()) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    char* const end = s.region + (size_t(here - s.region) / page) * page;
    madvise(s.Low(), size_t(end - s.Low()), MADV_DONTNEED);
}

uint64_t Touched()
{
    ScriptStack& s = t_stack;
    char* const here = static_cast<char*>(__builtin_frame_address(0));
    if (!s.running || !s.region || here <= s.Low() || here > s.High()) return 0;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = size_t(here - s.Low()) / page;
    unsigned char* resident = new unsigned char[pages + 1];
    uint64_t touched = 0;
    if (mincore(s.Low(), pages * page, resident) == 0) {
        size_t first = 0;
        while (first < pages && !(resident[first] & 1))
            ++first;
        touched = first < pages ? uint64_t(here - (s.Low() + first * page)) : 0;
    }
    delete[] resident;
    return touched;
}

}  // namespace nScriptStack
