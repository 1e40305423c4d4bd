#ifndef N_WORKDOOR_H
#define N_WORKDOOR_H

#include <cstdint>

// The doors of the engine's work on this thread. A door stands where the engine's work is
// entered from outside its own code: the player's start-up, frames and teardown, and the script
// library calling a native function, a handler or a hook (script/nScriptHeap.h: ScriptRunGuarded
// opens one and says what ends the work behind it). Inside a door the work notes memory the
// system refused it and went on without (failing with its line and false or NULL), so that the
// door ends the work once it is done; and long work (a level's set-up copying its instances, a
// file's items read one by one) asks between its steps whether to give up: after memory refused
// (what follows would only be refused again), or when the check of the door around says so (the
// bounds of a level's set-up passed, a stop signal).
struct nWorkDoors
{
    int32_t open;  // doors open on this thread
    bool refused;  // memory was refused to the innermost door's work
    // Asked between steps of long work: true when the work is to give up. NULL: nothing but
    // refused memory stops work. Set by the opener of a door for the doors inside it.
    bool (*stop)(void* context);
    void* stopContext;
};
inline thread_local nWorkDoors t_workDoors = {0, false, 0, 0};  // seen inline: read without a call

// A door opens: the note of the door around, cleared for this one.
inline bool WorkEnterDoor()
{
    ++t_workDoors.open;
    const bool outer = t_workDoors.refused;
    t_workDoors.refused = false;
    return outer;
}
// The door closes: whether its work had memory refused; the note of the door around back as it was.
inline bool WorkLeaveDoor(bool outer)
{
    --t_workDoors.open;
    const bool refused = t_workDoors.refused;
    t_workDoors.refused = outer;
    return refused;
}

// The doors as they stand, kept by what may leave doors without closing them (a stop of the
// scripts leaves by longjmp) and put back once it has.
inline nWorkDoors WorkDoorsNow() { return t_workDoors; }
inline void WorkRestoreDoors(const nWorkDoors& doors) { t_workDoors = doors; }

// Work that went on without memory the system refused it notes it: true when it was noted
// already since the door opened (its line written once); false outside every door, where
// nothing is noted.
bool WorkNoteMemoryRefused();
// Every allocation of C++ (operator new, either form) the system refuses from now on is noted
// for the door of the work that asked, as if the work had noted it, and fails as before
// (std::bad_alloc, or NULL from a nothrow allocation): the process's new handler, which main
// sets once before anything starts.
void WorkNoteRefusedAllocations();
// The innermost door's work had memory refused.
bool WorkMemoryRefused();
// Long work gives up here: memory was refused, or the check of the door around says stop.
bool WorkShouldStop();

// Memory refused to work that cannot go on without it, where no script call can be stopped for
// it (the player's own work, a thread of the engine): what a save left half written goes, one
// line ("[!] Memory could not be had: the system refused it. The run ends.") and the process
// ends with exit code 3.
[[noreturn]] void WorkEndForRefusedMemory();

// The check of the doors opened from now on (and of this one), for the work behind them; the
// previous check, to be set back when the work is done.
struct nWorkStopCheck
{
    bool (*stop)(void* context);
    void* context;
};
nWorkStopCheck WorkSetStopCheck(nWorkStopCheck check);

#endif
