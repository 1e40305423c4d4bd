#ifndef N_IOREPLACINGFILE_H
#define N_IOREPLACINGFILE_H
// nIOReplacingFile: a file written whole or not at all, for every save the player makes for a
// script (documents, pictures, raytraced images).
//
// On the disk the bytes go to a temporary file beside the file named (its name and ".saving"),
// which takes the file's place (a rename, keeping the old file's permissions) only once every
// byte is written and the temporary file closed: a failure on the way (a full disk, a file-size
// limit, a missing directory) leaves the old file as it was, and the temporary file is removed.
// The file replaced is the one reading the same name would open (the disk file system matches
// names ignoring case and takes '\' as '/'); a new file goes into the directory found for its
// path, under its own name. On another file system (an archive) the bytes go to the file itself.
//
// The owner logs the failure in its own words (GetFailure tells the step). One thread at a time;
// Open and Commit take the IO mutex, writes do not.

#include <cstdint>
#include <string>

class nIOBaseFS;
class nIOHandle;

class nIOReplacingFile
{
public:
    static const char* const kTemporarySuffix;  // ".saving", beside the disk file being replaced

    enum Failure
    {
        FailureNone,
        FailureOpen,     // the file (or its temporary file) could not be created
        FailureWrite,    // a write or the close failed: nothing was replaced
        FailureReplace,  // the rename failed: nothing was replaced
    };

    nIOReplacingFile() = default;
    ~nIOReplacingFile();  // without a Commit: the temporary file goes, the old file stays
    nIOReplacingFile(const nIOReplacingFile&) = delete;
    nIOReplacingFile& operator=(const nIOReplacingFile&) = delete;

    bool Open(const char* path);                   // false (FailureOpen) when nothing can be written
    bool Write(const void* data, int32_t length);  // false once a write failed (later ones do nothing)
    bool Commit();                                 // closes and puts the file in place; false when any step failed
    Failure GetFailure() const { return m_failure; }

    // The temporary files of the saves still being written go: for the ways that end the process
    // at once (the script watchdog's last resort, a second stop signal, memory refused), so that
    // a save they cut short leaves the file it was to replace as it was and nothing beside it.
    // Takes no lock and allocates nothing: a signal handler may call it, on any thread.
    static void RemoveUnfinished();

private:
    void Discard();   // closes and removes the temporary file
    void Finished();  // the temporary file is no longer being written

    nIOBaseFS* m_fs = nullptr;
    nIOHandle* m_handle = nullptr;
    bool m_onDisk = false;
    std::string m_rest;      // the path on its file system (after a "disc:" prefix)
    std::string m_tempName;  // the temporary file's name on the disk
    int m_unfinished = -1;   // its slot among the saves being written (RemoveUnfinished), -1: none
    Failure m_failure = FailureNone;
};

#endif
