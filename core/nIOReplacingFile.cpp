#include "core/nIOReplacingFile.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "core/nIO.h"
#include "core/nIODiskFS.h"
#include "core/nIOPath.h"
#include "core/nMutex.h"

const char* const nIOReplacingFile::kTemporarySuffix = ".saving";

namespace {

// The name on disk of an open disk handle (the disk file system may have matched another case).
bool DiskNameOf(nIOHandle* handle, std::string& name)
{
    FILE* stream = static_cast<nIODiskHandle*>(handle)->m_stream;
    if (!stream)
        return false;
    char link[64];
    char target[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fileno(stream));
    ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    name.assign(target, static_cast<size_t>(length));
    return true;
}

// The temporary files being written, for RemoveUnfinished: a slot is free (0), being filled (1)
// or names one (2). Fixed, so that ending the process reads them without a lock or an allocation;
// a save finding no free slot (more than so many at once) is not removed that way.
struct UnfinishedSave
{
    std::atomic<int> state;
    char name[4096];
};
UnfinishedSave s_unfinished[8];

int NoteUnfinished(const std::string& name)
{
    if (name.size() >= sizeof(s_unfinished[0].name)) return -1;
    for (int slot = 0; slot < (int)(sizeof(s_unfinished) / sizeof(s_unfinished[0])); ++slot) {
        int free = 0;
        if (!s_unfinished[slot].state.compare_exchange_strong(free, 1)) continue;
        std::memcpy(s_unfinished[slot].name, name.c_str(), name.size() + 1);
        s_unfinished[slot].state.store(2);
        return slot;
    }
    return -1;
}

std::string SlashedPath(const std::string& path)
{
    std::string slashed(path);
    for (char& c : slashed) {
        if (c == '\\')
            c = '/';
    }
    return slashed;
}

}  // namespace

nIOReplacingFile::~nIOReplacingFile()
{
    if (m_handle)
        Discard();
}

bool nIOReplacingFile::Open(const char* path)
{
    if (m_handle)
        Discard();
    m_failure = FailureOpen;
    if (!path)
        return false;
    nMutexScope lock(nIO::GetMutex());
    // The path a later read of it finds (the IO layer reads every path so).
    const std::string normal = nIOPath::Normalize(path);
    const char* rest = nullptr;
    nIO::SplitPath(normal.c_str(), &m_fs, &rest);
    if (!m_fs || !rest)
        return false;
    m_rest = rest;
    m_onDisk = m_fs == static_cast<nIOBaseFS*>(nIO::GetDiskFS());
    if (!m_onDisk) {
        m_handle = m_fs->Open(rest, false, true, false);
    } else {
        const std::string temp_path = m_rest + kTemporarySuffix;
        m_handle = m_fs->Open(temp_path.c_str(), false, true, false);
        if (m_handle && !DiskNameOf(m_handle, m_tempName))
            m_tempName = SlashedPath(temp_path);
        if (m_handle) m_unfinished = NoteUnfinished(m_tempName);
    }
    if (!m_handle)
        return false;
    m_failure = FailureNone;
    return true;
}

bool nIOReplacingFile::Write(const void* data, int32_t length)
{
    if (!m_handle || m_failure != FailureNone)
        return false;
    if (length <= 0)
        return true;
    if (m_fs->Write(m_handle, data, length) != length)
        m_failure = FailureWrite;
    return m_failure == FailureNone;
}

void nIOReplacingFile::Discard()
{
    nMutexScope lock(nIO::GetMutex());
    m_fs->Close(m_handle);
    m_handle = nullptr;
    if (m_onDisk)
        remove(m_tempName.c_str());
    Finished();
}

void nIOReplacingFile::Finished()
{
    if (m_unfinished >= 0) s_unfinished[m_unfinished].state.store(0);
    m_unfinished = -1;
}

void nIOReplacingFile::RemoveUnfinished()
{
    for (UnfinishedSave& save : s_unfinished)
        if (save.state.load() == 2) unlink(save.name);
}

bool nIOReplacingFile::Commit()
{
    if (!m_handle) {
        if (m_failure == FailureNone)
            m_failure = FailureOpen;
        return false;
    }
    if (m_failure != FailureNone) {
        Discard();
        return false;
    }
    nMutexScope lock(nIO::GetMutex());
    nIOHandle* handle = m_handle;
    m_handle = nullptr;
    if (!m_fs->Close(handle)) {  // the bytes still buffered may not fit
        m_failure = FailureWrite;
        if (m_onDisk)
            remove(m_tempName.c_str());
        Finished();
        return false;
    }
    if (!m_onDisk)
        return true;

    // The file to replace: the one the disk file system finds for the path, or a new one of the
    // path's name in the directory where the temporary file went.
    std::string target_name;
    nIOHandle* existing = m_fs->Exists(m_rest.c_str()) ? m_fs->Open(m_rest.c_str(), true, false, false) : nullptr;
    if (existing) {
        if (!DiskNameOf(existing, target_name))
            target_name = SlashedPath(m_rest);
        m_fs->Close(existing);
        struct stat info;
        if (stat(target_name.c_str(), &info) == 0)
            chmod(m_tempName.c_str(), info.st_mode & 07777);
    } else {
        const std::string slashed = SlashedPath(m_rest);
        const size_t leaf = slashed.rfind('/');
        const size_t dir = m_tempName.rfind('/');
        target_name = dir == std::string::npos ? std::string() : m_tempName.substr(0, dir + 1);
        target_name += leaf == std::string::npos ? slashed : slashed.substr(leaf + 1);
    }
    // Forgotten only once renamed: a process ended on the way removes the name, found or not.
    const bool renamed = rename(m_tempName.c_str(), target_name.c_str()) == 0;
    if (!renamed) remove(m_tempName.c_str());
    Finished();
    if (!renamed) m_failure = FailureReplace;
    return renamed;
}
