#ifndef N_PLAYERSIGNALS_H
#define N_PLAYERSIGNALS_H

// SIGTERM and SIGINT (Ctrl-C) end the run as Escape does: the frame loop takes the signal after
// the frame in progress (the start-up after the level's set-up, which gives up for it), the run
// closes normally and the exit code is 0 (3 when a script error or a missing resource ended it
// first). A second one, or the first still waiting after five
// seconds (a frame that does not end), ends the process at once with one line and the exit code
// 128 + the signal's number. The handlers are the process's: main installs them once, before
// anything starts (the window system then keeps its own away).

void PlayerCatchStopSignals();
int PlayerTakeStopSignal();  // the signal waiting for the frame loop (0: none); taken, so its five seconds stop
// A signal is waiting, not taken: the level's set-up gives up between its steps, and the run
// closes before its first frame (it takes the signal then).
bool PlayerStopSignalWaiting();

static const unsigned kPlayerStopSignalSeconds = 5;

#endif
