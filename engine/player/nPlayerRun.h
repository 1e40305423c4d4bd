#ifndef N_PLAYERRUN_H
#define N_PLAYERRUN_H

// One run of the player, as main makes it: the heap and the stop signals set, the application
// made, its command line (or "bootstrap.txt") and "engine.cfg" read, its start-up, its frames
// until one ends the loop, and its shutdown. The exit code: 0 a normal end, 1 a bad command line
// or no start file, 2 start-up failed, 3 the scripts were stopped or a resource was missing
// (nPlayerApp.h).
//
// Every step runs behind the door for memory the system refuses (ScriptRunGuarded), and every
// allocation refused is noted for the door of the work that asked (WorkNoteRefusedAllocations):
// the step gives up its long work and ends once the work at hand is done. Refused to the
// player's own work, outside every script call, that ends the run with one line ("[!] Memory
// could not be had: the system refused it. The run ends.") and exit code 3; inside a script
// call, it stops the scripts (and so the run, with 3) with the line of memory refused. Never an
// abort.

// The stages of a run, told as each begins to whoever watches the run (NULL: nobody), such as a
// test that refuses memory stage by stage.
enum nPlayerRunStage
{
    PlayerRunStartUp = 0,  // the application made, the command line, "engine.cfg", the start-up and the level's set-up
    PlayerRunFrames,       // the first frame
    PlayerRunShutdown      // the last events, the scene and scripts closed, the devices and the application gone
};
typedef void (*nPlayerRunWatch)(nPlayerRunStage stage);

int PlayerRun(int argc, char** argv, nPlayerRunWatch watch = 0);

#endif
