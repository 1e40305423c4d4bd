#ifndef N_PROCFILE_H
#define N_PROCFILE_H

// Small files of the system's (/proc files of numbers apart by spaces: a thread's schedstat, the
// process's statm), read afresh from their start at each call.

// The first count whole numbers of the file, in order: false when the file cannot be read or
// holds fewer.
bool nReadNumbers(int file, long long* out, int count);
// The second whole number of the file: false when the file cannot be read or holds no second
// number.
bool nReadSecondNumber(int file, long long* out);
// The state letter of a thread's or process's stat file ("<id> (<name>) <state> ..."): 'R'
// running or waiting to run, 'S' or 'D' blocked in a wait, and so on; '\0' when the file cannot
// be read.
char nReadTaskState(int file);

#endif
