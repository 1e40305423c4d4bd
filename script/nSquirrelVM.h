#ifndef N_SQUIRRELVM_H
#define N_SQUIRRELVM_H

#include <csetjmp>
#include <cstdint>

#include "script/nScriptBounds.h"
#include "script/nScriptHeap.h"
#include "scriptiface/nScriptVM.h"

typedef struct SQVM* HSQUIRRELVM;
class nString;
class nSquirrelObject;
struct ScriptClassDecl;

// The script machine on Squirrel 3. The machine's foreign pointer is this object, so the
// handlers and the binding code find it from the raw handle.
//
// Kill policy: a compile error, an uncaught run-time error, a failed class instantiation and
// a failed assertion kill the machine; the error handler does not suspend the machine, the
// killed flag alone makes every later call fail. A call's frame (stack top, argument count)
// is taken at ExecuteCall, so scripts may make engine calls of their own while it runs.
// Run-time errors: the error handler notes an error where it is raised (its message, the call
// stack, the place), and the error is reported (its lines, the kill) when it ends the call from
// the engine: an error a script's try catches kills nothing, also one raised inside a function
// the library runs for the script (acall, call, dofile, a sort's comparison, a thread's call).
// Scripts run directly on the raw handle (sq_call) are not calls from the engine: their
// uncaught errors kill nothing.
// Prepared calls hold plain handles without references of their own: they are good while
// the script objects they were copied from live, and a site is refused once the machine
// that prepared it closed (its session ends).
// Stack policy: every operation leaves the machine's stack as it found it, on success and
// on every failure.
// Closing: while Close tears the machine down (release hooks destroy script-owned natives),
// calls and value changes are refused, and script objects still held by the engine are
// detached so deleting them later touches no freed machine.
// Stacks: the outermost call from the engine runs on the machine's own stack, calls from the
// engine inside it on a script thread of their nesting level. Before a call starts, its stack
// is made large enough for every script call the depth bound allows, so that it never grows
// while a script runs: inside a metamethod the library cannot grow it, and its failure there
// is one the debug hook does not survive. Threads a script makes run without the hook.
// Bounds (nScriptLimits, kept and judged by nScriptBounds): calls are watched through the
// machine's debug hook (calls, returns and source lines) and the script library's allocator; the
// memory bound holds for all the library's memory at once. A stopped call leaves its stack
// unusable, so a machine that stopped one is refused every operation until it closes, and its
// closing keeps the library's memory as it is instead of tearing it down (the process ends soon
// after). A call the hook
// cannot stop (a loop on one source line, a script waiting in a function of the script library)
// is ended by the watchdog (nScriptWatchdog, started at Open): by default the process ends with
// exit code 3. The watchdog also bounds a call's work, the engine's included but loading
// resources left out, its whole time, and what the engine's work grows the process by: a call past
// one is stopped at its next native function (ScriptBeginEngineWork) or line event, and one that
// stays inside the engine is ended with the process as above. The bounds hear the engine's
// loading (nLoadWatch) and tell the watchdog; the time of a call from the engine inside a load
// (an event a loaded scene raises) is its scripts' and its work again, not loading.
// A stop cannot be caught: once a bound is passed, every native function the scripts call, every
// line event and every run-time error raised (the library's error handler is then told of caught
// errors too) ends the call again, so a script's try around a bounded native function or a
// loop runs no further.
class nSquirrelVM final : public nScriptVM, private nScriptHeapWatch
{
public:
    explicit nSquirrelVM(nOrvex* engine);
    ~nSquirrelVM() override;  // closes an open machine

    nScriptObject* GetObject(const char* name, nScriptObject* scope) override;
    bool RunFile(const char* path, int32_t ignored) override;
    bool RunFileAskedBy(const char* path, const char* askingFile, int32_t askingLine) override;
    nScriptObject* NewTable() override;
    bool SetValue(const char* name, const nScriptValue& value, nScriptObject* scope) override;
    bool GetValue(const char* name, nScriptValue& out, nScriptObject* scope) override;
    nScriptObject* NewArray() override;
    bool AppendToArray(const nScriptValue& value, nScriptObject* array) override;
    bool BeginCall(const char* name, nScriptObject* function, nScriptObject* self) override;
    bool PushArgument(const nScriptValue& value) override;
    bool ExecuteCall(nScriptValue* result) override;
    void NameCall(const char* event, int32_t line) override;
    int32_t InvalidateNativeObject(void* native) override;
    int32_t CountNativeObjects(void* native) override;
    void Kill(int32_t code, const char* reason, bool with_location) override;
    bool IsOpen() const override { return m_vm != 0; }
    int32_t GetFrameTime() const override;
    bool Open() override;
    void Close() override;
    nScriptObject* NewNativeObject(int32_t type, void* native) override;
    bool GetHandle(nScriptObject* object, nScriptHandle* out) override;
    bool PrepareCallSite(nScriptObject* self, nScriptObject* first, nScriptCallSite* site) override;
    bool CallSite(const nScriptCallSite& site, const nScriptHandle& function,
                  const nScriptValue* const* args, int32_t count) override;
    void RunBatch(void (*calls)(void*), void* context) override;      // on the script stack (nScriptStack)
    void AskForCallSite(const nScriptCallSite& site) const override;  // the 'this' and the first argument

    HSQUIRRELVM GetHandle() const { return m_vm; }
    bool IsClosing() const { return m_closing; }
    bool IsStopped() const { return m_abandoned; }  // a call was stopped inside a script since the machine opened
    void SetLimits(const nScriptLimits& limits);    // the watchdog follows a new time or load bound
    const nScriptLimits& GetLimits() const { return m_bounds.GetLimits(); }
    // Engine work no call into the scripts runs, bounded as a call is (nScriptBounds::BeginWork):
    // the set-up a level's file asks for. While it runs, IsEngineWorkPastBound tells the work to
    // give up between its steps; EndEngineWork gives the reason of the bound it passed, or NULL.
    void BeginEngineWork(const char* what, int64_t runMilliseconds) { m_bounds.BeginWork(what, runMilliseconds); }
    bool IsEngineWorkPastBound() const { return m_bounds.IsWorkPastBound(); }
    const char* EndEngineWork() { return m_bounds.EndWork(); }
    // What the watchdog does when a call runs past its bound; by default nScriptBounds::EndRunawayProcess.
    void SetWatchdogAction(nScriptWatchdog::ExpiryAction action, void* context) { m_bounds.SetWatchdogAction(action, context); }

    // For native work a script asks for (inside a call from the engine). MayAllocate: true
    // when bytes more fit in the memory bound beside what the script library and the native
    // objects the scripts keep hold (GetMemory); else one line, "[!] <what> needs N MB, more
    // than the scripts' memory budget of M MB leaves.", and false. GetMemory: the count of
    // the native objects, under the bound of the limits; functions that make or grow them
    // count them there. StopForMemory: the memory bound's script error, raised on v as
    // StopForTime raises the time's (for memory a native object took past the bound).
    // IsPastCallTime: the running call has had more than its script bound of work, the scripts'
    // and the engine's (loading left out); long native work (a filter, a raytrace) asks it
    // between steps, on any thread, and then ends with StopForTime: the running call's time
    // error, raised on v (the machine is killed; its scripts end at their next line); the native
    // returns its result.
    bool MayAllocate(uint64_t bytes, const char* what) const { return m_bounds.GetMemory().MayAllocate(bytes, what); }
    nScriptMemory& GetMemory() { return m_bounds.GetMemory(); }
    long long StopForMemory(HSQUIRRELVM v) { return StopFor(v, m_bounds.MemoryReason()); }
    bool IsPastCallTime() const { return m_bounds.IsPastCallTime(); }
    long long StopForTime(HSQUIRRELVM v) { return StopFor(v, m_bounds.TimeReason()); }
    HSQUIRRELVM GetOuterThread(HSQUIRRELVM v) const;                              // the script thread of the call from the engine around the one running on v, or NULL
    bool GetEngineCall(HSQUIRRELVM v, nString* function, nString* source) const;  // the function the engine called that v runs in
    static nSquirrelVM* FromHandle(HSQUIRRELVM v);                                // the machine behind a raw handle, NULL when none

    // The root-table class of a native class declaration, looked up once and then held for
    // fast pushes (a const HSQOBJECT*); NULL while closed or when the class is not registered.
    const void* FindClass(const ScriptClassDecl* decl);

    // Script objects register here so Close can detach them.
    void Attach(nSquirrelObject* object);
    void Detach(nSquirrelObject* object);

private:
    struct Entry;

    bool Usable() const { return m_vm && !m_closing && !m_abandoned; }
    bool PushValue(const nScriptValue& value);  // false (nothing pushed) for kinds it cannot push
    void ReadValue(HSQUIRRELVM v, long long index, nScriptValue& out);
    bool PushScope(nScriptObject* scope);  // the scope's value or the root table
    void CallScriptErrorHook(nString& report);
    void KillAt(HSQUIRRELVM v, long long level, int32_t code, const char* reason);  // with the location of v's frame at that level

    // The name of a call from the engine (NameCall), for the lines that may end it.
    struct CallName
    {
        const char* event = 0;
        int32_t line = 0;
    };
    // Calls the function above base on this machine's stack with params values ('this'
    // included): the outermost call on this stack, a nested one on the script thread of its
    // nesting level; the stack is cut back to base. function: what is called, when the caller
    // has it at hand (read from the stack otherwise); name: the call's own, not that of the calls
    // inside it.
    bool Call(long long base, long long params, nScriptValue* result, const struct tagSQObject* function, CallName name);
    HSQUIRRELVM EntryThread(int32_t level);  // made on first use; NULL when it cannot be made
    long long StackSlotsNeeded() const;      // for the script calls the depth bound still allows
    void OnDebugEvent(HSQUIRRELVM v, long long type, const char* source, long long line, const char* function);
    void BeginStopping();                                  // a bound was passed: from now on the scripts' try blocks catch no error
    long long StopFor(HSQUIRRELVM v, const char* reason);  // StopForMemory and StopForTime, their reason written
    void NoteError(HSQUIRRELVM v);                         // the run-time error being raised on v (from the error handler)
    void ReportError(HSQUIRRELVM v);                       // the error that ended a call from the engine: its lines and the kill
    void ClearPendingError();
    // A call the machine refused before the function started (a handler taking another number of
    // parameters): the pending error names the function, its file and its line.
    void DescribeRefusedCall(HSQUIRRELVM v, const struct tagSQObject& function, long long params, const CallName& given);
    void Stop(HSQUIRRELVM v, const char* reason);                               // reports, kills, and ends the running call (does not return)
    void Report(HSQUIRRELVM v, const char* reason);                             // the script error's lines, the kill and the error hook
    uint64_t GetHeapLimit() const override { return m_bounds.GetHeapLimit(); }  // the bound less what native objects hold
    void OnHeapLimit(uint64_t wanted) override;
    void OnHeapExhausted(uint64_t wanted) override;

    friend void ScriptDebugHook(HSQUIRRELVM v, long long type, const char* source, long long line, const char* function);
    friend long long ScriptRuntimeErrorHandler(HSQUIRRELVM v);
    friend void ScriptNoteEngineWork(bool working);
    friend void ScriptBeginEngineWork(HSQUIRRELVM v);
    friend void ScriptCompileErrorHandler(HSQUIRRELVM v, const char* description, const char* source, long long line, long long column);

    HSQUIRRELVM m_vm;
    int32_t m_argCount;       // values pushed for the call being prepared, 'this' included
    long long m_callTop;      // stack top before BeginCall
    bool m_callPending;       // BeginCall done, ExecuteCall not yet
    CallName m_preparedName;  // of the call being prepared, until ExecuteCall hands it to Call
    bool m_closing;
    uint32_t m_session;          // this opening, unique in the process; 0 while closed
    nSquirrelObject* m_objects;  // live script objects of this machine
    struct ClassCache;
    ClassCache* m_classes;
    nScriptBounds m_bounds;
    Entry* m_entry;         // the innermost call from the engine running, NULL when none
    int32_t m_entryDepth;   // calls from the engine running, one inside the other
    bool m_abandoned;       // a call was left inside the script library
    bool m_closeAfterCall;  // Close asked while a call ran
    bool m_stackReserved;   // the machine's own stack holds the deepest calls the limits allow
    struct PendingError;
    PendingError* m_pending;  // the error noted last, until reported or the call ends
};

// Free functions on the raw handle.
bool ScriptRunFile(HSQUIRRELVM v, const char* path);  // true whenever the file was loaded
// The same with the run's outcome: a run that failed leaves its error as the machine's last
// error, so a native function can raise it on (an error the handler never saw, such as the
// machine's "Native stack overflow", would otherwise be lost).
enum
{
    ScriptIncludeRan = 0,
    ScriptIncludeNotLoaded = -1,
    ScriptIncludeFailed = 1
};
int32_t ScriptIncludeFile(HSQUIRRELVM v, const char* path);
void ScriptDumpCallStack(HSQUIRRELVM v, const char* title, nString* out);  // "Requested" for a NULL title
// The script function the engine called that runs on v (an event handler, or the body of a file
// the engine ran), under whatever it called in turn: its name and source. False outside any.
bool ScriptGetEngineCall(HSQUIRRELVM v, nString* function, nString* source);
void ScriptPrint(HSQUIRRELVM v, const char* format, ...);                                                                      // "[S] " text
void ScriptCompileErrorHandler(HSQUIRRELVM v, const char* description, const char* source, long long line, long long column);  // kills with code 0
long long ScriptRuntimeErrorHandler(HSQUIRRELVM v);                                                                            // logs, dumps the call stack, kills with code 1; 0; nothing more once killed

#endif
