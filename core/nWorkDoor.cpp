/*
 * Keeps, per thread, a note of memory refused to the work behind the innermost open door, and lets
 * long work ask whether to give up. Installing the new handler routes every refused C++ allocation
 * into that note, and WorkEndForRefusedMemory ends the process where nothing can stop for it. All
 * functions share the thread-local t_workDoors.
 */
#include "core/nWorkDoor.h"

#include <cstdio>
#include <new>

#include <unistd.h>

#include "core/nIOReplacingFile.h"
#include "core/nLog.h"

namespace {

void NoteRefusedAllocation()
{
    WorkNoteMemoryRefused();
    // A new handler that returned would make operator new try again; throwing makes the allocation
    // fail.
    throw std::bad_alloc();
}

}

bool WorkNoteMemoryRefused()
{
    if (t_workDoors.open <= 0) return false;
    const bool noted = t_workDoors.refused;
    // The earlier value is returned so that the caller writes its line only once.
    t_workDoors.refused = true;
    return noted;
}

void WorkNoteRefusedAllocations()
{
    std::set_new_handler(NoteRefusedAllocation);
}

void WorkEndForRefusedMemory()
{
    nIOReplacingFile::RemoveUnfinished();
    *g_log << "[!] Memory could not be had: the system refused it. The run ends.\n";
    // _exit does not flush stdio buffers, so the flush must come first.
    std::fflush(stdout);
    _exit(3);
}

bool WorkMemoryRefused()
{
    return t_workDoors.open > 0 && t_workDoors.refused;
}

bool WorkShouldStop()
{
    if (WorkMemoryRefused()) return true;
    return t_workDoors.stop && t_workDoors.stop(t_workDoors.stopContext);
}

nWorkStopCheck WorkSetStopCheck(nWorkStopCheck check)
{
    // The previous check is handed back so that the caller can set it again.
    const nWorkStopCheck previous = {t_workDoors.stop, t_workDoors.stopContext};
    t_workDoors.stop = check.stop;
    t_workDoors.stopContext = check.context;
    return previous;
}
