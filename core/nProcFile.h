#ifndef N_PROCFILE_H
#define N_PROCFILE_H

// The second whole number of a small file of the system's (a /proc file of numbers apart by
// spaces: a thread's schedstat, the process's statm), read afresh from its start: false when the
// file cannot be read or holds no second number.
bool nReadSecondNumber(int file, long long* out);

#endif
