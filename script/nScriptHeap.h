#ifndef N_SCRIPTHEAP_H
#define N_SCRIPTHEAP_H

#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "core/nWorkDoor.h"

// The script library's memory. Every block it allocates passes through this program's
// sq_vm_malloc, sq_vm_realloc and sq_vm_free (they take the place of the library's own when
// the program links), so the bytes it holds are known at any time, for every machine of the
// process together.

// Told of an allocation that would take the script library past its limit, or that the
// system refused; installed on the calling thread while a script runs under a bound.
class nScriptHeapWatch
{
public:
    virtual ~nScriptHeapWatch() {}
    virtual uint64_t GetHeapLimit() const = 0;          // bytes the script library may hold
    virtual void OnHeapLimit(uint64_t wanted) = 0;      // may not return (it stops the script)
    virtual void OnHeapExhausted(uint64_t wanted) = 0;  // the system gave no memory; must not return
};

uint64_t ScriptHeapInUse();  // bytes the script library holds now

// This thread's watch (NULL: none); the previous one. Set around every call into the scripts.
extern thread_local nScriptHeapWatch* t_scriptHeapWatch;
inline nScriptHeapWatch* SetScriptHeapWatch(nScriptHeapWatch* watch)
{
    nScriptHeapWatch* previous = t_scriptHeapWatch;
    t_scriptHeapWatch = watch;
    return previous;
}

// The library cannot go on without a block it asked for: the reserve goes back to the system,
// then with a watch on this thread, the watch stops the script; without one, one line and the
// process ends with exit code 3. Never returns.
[[noreturn]] void ScriptHeapExhausted(uint64_t wanted);

// The same for memory the system refused to engine work the script library runs (a native
// function, a handler, a release hook), of a size not known: the reserve goes back, then the
// watch stops the script ("Script memory could not be had: the system refused it."); without
// a watch (the engine's own work, outside every call into the scripts), what a save left half
// written goes, one line ("[!] Memory could not be had: the system refused it. The run ends.")
// and exit code 3. Never returns. Call it outside every catch block: the stop leaves by longjmp.
[[noreturn]] void ScriptNativeMemoryRefused();

// Memory the system refused to engine work for the scripts that went on without it, failing
// with its line and false or NULL (the native-object registry does): noted on this thread inside
// a door (WorkNoteMemoryRefused, core/nWorkDoor.h), which stops the script once the work is done.
// True when it was noted already since the door opened (its line written once); false outside
// every door, where nothing is noted. While it is noted, work that would only be refused again
// gives up at once (ScriptMemoryRefusedInDoor): a function making a million objects makes none
// after the first refused.
inline bool ScriptNoteMemoryRefused() { return WorkNoteMemoryRefused(); }
inline bool ScriptMemoryRefusedInDoor() { return WorkMemoryRefused(); }

// A door of the script library opens and closes (the engine's work doors, core/nWorkDoor.h): the
// stop when this door's work had memory refused. A stop leaves the doors it passes by longjmp:
// the call from the engine it ends puts the doors back as they stood when it began.
inline bool ScriptEnterDoor() { return WorkEnterDoor(); }
inline void ScriptLeaveDoor(bool outer)
{
    if (WorkLeaveDoor(outer)) ScriptNativeMemoryRefused();
}

// The door between the script library and engine work it runs: work()'s result, and memory
// the system refuses inside the work (std::bad_alloc, the length_error of a standard container
// asked to grow past what it can hold, or a refusal the work noted and went on from) ends the
// catch here and then the script, as ScriptNativeMemoryRefused does. An exception thrown
// through the library's frames would end the process (std::terminate): every native function,
// handler and hook the library calls runs inside one. The player runs its start-up, each frame
// and its teardown inside one too, where the refusal ends the run (no script call runs there).
template<class Work>
auto ScriptRunGuarded(Work&& work) -> decltype(work())
{
    const bool outer = ScriptEnterDoor();
    try {
        if constexpr (std::is_void<decltype(work())>::value) {
            work();
            ScriptLeaveDoor(outer);
            return;
        } else {
            auto result = work();
            ScriptLeaveDoor(outer);
            return result;
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ScriptNativeMemoryRefused();
}

// Memory held back for the end of a run (kScriptHeapReserveBytes, mapped but never touched):
// when the system refuses the script library a block, the reserve is given back before the
// stop is reported, so the report and the engine's orderly end find memory the scripts could
// not take, under an address-space limit or a system that overcommits nothing. Made by every
// opening of a script machine (nothing when it is there), on any thread.
const uint64_t kScriptHeapReserveBytes = uint64_t(16) << 20;
void ScriptHeapKeepReserve();

#endif
