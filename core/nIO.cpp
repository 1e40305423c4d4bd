#include "core/nIO.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/nIOBaseFS.h"
#include "core/nIODiskFS.h"
#include "core/nIOMemoryFS.h"
#include "core/nIOPath.h"
#include "core/nLog.h"
#include "core/nMutex.h"
#include "core/nString.h"

namespace {
// Every process-wide object of the layer lives in this one record, built on first use, so
// that no global of another translation unit can see it half built. Members are built in
// declaration order and destroyed in reverse: the file systems close their handles after
// the lists that point at them are gone and before the mutex goes.
struct nIOState
{
    nIODiskFS disk;
    nMutex mutex;
    nIOMemoryFS memory;
    nList<nIOBaseFS*> fallbacks;
    nList<nString> searchPaths;
    nIOBaseFS* current;
    // The files the memory cache holds copies of: each one's identity (nIO::Identify), to the name
    // of its copy, so that every path naming a cached file reads the copy.
    std::unordered_map<std::string, std::string> cachedFrom;

    nIOState() : current(&disk) {}
};

nIOState& State()
{
    static nIOState state;
    return state;
}

void LogInvalidArgument()
{
    *g_log << "[!] Invalid argument.\n";
}

// Where a read of a path goes: the file system, the name to open there (the path, or the path
// joined under a search path) and the file's identity there.
struct Located
{
    nIOBaseFS* fs = 0;
    std::string name;
    nString identity;
};

// The file systems a read of a path asks: the chosen one, then, unless the path is forced to it,
// each fallback in queue order.
std::vector<nIOBaseFS*> Chain(nIOState& state, nIOBaseFS* chosen, bool forced)
{
    std::vector<nIOBaseFS*> chain(1, chosen);
    nListIterator<nIOBaseFS*> it;
    while (nIOBaseFS* fallback = forced ? 0 : state.fallbacks.Iterate(it))
        if (fallback != chosen) chain.push_back(fallback);
    return chain;
}

// The file path (normal form) names on the file systems of chain: on each in turn, the path as
// it is, then (searchPaths) joined under each search path in list order; first every one of those
// written exactly, then every one by the letter-case rule, so that a file spelt as asked is found
// wherever it is before one in another case. False when none holds it.
bool LocateOnChain(nIOState& state, const std::vector<nIOBaseFS*>& chain, const std::string& path, bool searchPaths, Located* out)
{
    if (path.empty())
        return false;
    std::vector<std::string> names(1, path);
    for (nListNode<nString>* node = searchPaths ? state.searchPaths.GetHead() : 0; node; node = node->next) {
        // An empty search path would turn the name into an absolute one; it names nothing.
        if (node->value.IsEmpty())
            continue;
        const std::string joined = std::string(node->value.GetCStr()) + "/" + path;
        std::string name = nIOPath::Normalize(joined.c_str());
        // "./" and the like name the path itself, which is asked already.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    for (const bool exactly : {true, false})
        for (nIOBaseFS* fs : chain)
            for (const std::string& name : names)
                if (fs->Locate(name.c_str(), exactly, &out->identity)) {
                    out->fs = fs;
                    out->name = name;
                    return true;
                }
    return false;
}

std::string IdentityOf(const Located& where)
{
    return std::string(where.fs->GetName()) + "|" + (where.identity.GetCStr() ? where.identity.GetCStr() : "");
}

// The memory cache's copy of the file found, or NULL (also when the cache has let it go).
const std::string* CachedCopy(nIOState& state, const Located& where)
{
    if (state.cachedFrom.empty())
        return 0;
    const auto it = state.cachedFrom.find(IdentityOf(where));
    return it != state.cachedFrom.end() && state.memory.Exists(it->second.c_str()) ? &it->second : 0;
}

// True when searchPath (normalised) is a whole leading directory of path; cut receives the
// number of characters to remove, the separating '/' included.
bool MatchesSearchPath(const nString& path, const nString& searchPath, int32_t* cut)
{
    const int32_t length = searchPath.GetLength();
    if (length == 0 || length >= path.GetLength())
        return false;
    if (strncmp(path.GetCStr(), searchPath.GetCStr(), length) != 0)
        return false;
    if (searchPath.GetCStr()[length - 1] == '/') {
        *cut = length;
        return true;
    }
    if (path.GetCStr()[length] != '/' || path.GetCStr()[length + 1] == 0)
        return false;
    *cut = length + 1;
    return true;
}
}

nIODiskFS* nIO::GetDiskFS()
{
    return &State().disk;
}

nMutex& nIO::GetMutex()
{
    return State().mutex;
}

nIOMemoryFS* nIO::GetMemoryFS()
{
    return &State().memory;
}

nIOBaseFS* nIO::SetCurrentFS(nIOBaseFS* fs)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    nIOBaseFS* previous = state.current;
    state.current = fs ? fs : &state.disk;
    return previous;
}

nIOBaseFS* nIO::GetCurrentFS()
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    return state.current;
}

bool nIO::SplitPath(const char* path, nIOBaseFS** fs, const char** rest)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    if (!path || !fs || !rest) {
        LogInvalidArgument();
        return false;
    }
    if (strncmp(path, "disc:", 5) == 0) {
        *fs = &state.disk;
        *rest = path + 5;
        return true;
    }
    *fs = state.current;
    *rest = path;
    return false;
}

nIOHandle* nIO::Open(const char* path, nIOBaseFS** fs, bool read, bool write, bool append)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    if (fs)
        *fs = 0;

    nIOBaseFS* chosen = 0;
    const char* rest = 0;
    if (!path) {
        SplitPath(path, &chosen, &rest);  // logs the refusal
        return 0;
    }
    const std::string normal = nIOPath::Normalize(path);

    if (read && state.memory.Exists(normal.c_str())) {
        nIOHandle* handle = state.memory.Open(normal.c_str(), true, false, false);
        if (handle) {
            if (fs)
                *fs = &state.memory;
            return handle;
        }
    }

    const bool forced = SplitPath(normal.c_str(), &chosen, &rest);
    nIOHandle* handle = 0;
    if (read) {
        Located where;
        if (!LocateOnChain(state, Chain(state, chosen, forced), rest, true, &where))
            return 0;
        // A file the memory cache holds a copy of is read from the copy, whatever path named it
        // (a path forced to the disk reads the disk).
        if (const std::string* copy = forced ? 0 : CachedCopy(state, where)) {
            chosen = &state.memory;
            handle = chosen->Open(copy->c_str(), true, false, false);
        } else {
            chosen = where.fs;
            handle = chosen->Open(where.name.c_str(), read, write, append);
        }
    } else {
        handle = chosen->Open(rest, read, write, append);
    }
    if (handle && fs)
        *fs = chosen;
    return handle;
}

bool nIO::Exists(const char* path)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    nIOBaseFS* chosen = 0;
    const char* rest = 0;
    if (!path) {
        SplitPath(path, &chosen, &rest);  // logs the refusal
        return false;
    }
    const std::string normal = nIOPath::Normalize(path);
    const bool forced = SplitPath(normal.c_str(), &chosen, &rest);
    for (nIOBaseFS* fs : Chain(state, chosen, forced))
        if (fs->Exists(rest))
            return true;
    return false;
}

bool nIO::FindFile(nString& path)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    if (!path.GetCStr())
        return false;
    const std::string normal = nIOPath::Normalize(path.GetCStr());
    path.Set(normal.c_str());
    nIOBaseFS* chosen = 0;
    const char* rest = 0;
    const bool forced = SplitPath(normal.c_str(), &chosen, &rest);
    Located where;
    if (!LocateOnChain(state, Chain(state, chosen, forced), rest, true, &where))
        return false;
    // Forced to the disk: the path keeps its prefix.
    path.Set(((forced ? "disc:" : "") + where.name).c_str());
    return true;
}

bool nIO::Identify(const char* path, nString& identity)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    const std::string normal = nIOPath::Normalize(path);
    if (state.memory.Exists(normal.c_str())) {
        identity.Set(("Memory|" + normal).c_str());
        return true;
    }
    nIOBaseFS* chosen = 0;
    const char* rest = 0;
    const bool forced = path && SplitPath(normal.c_str(), &chosen, &rest);
    Located where;
    if (path && LocateOnChain(state, Chain(state, chosen, forced), rest, true, &where)) {
        const std::string* copy = forced ? 0 : CachedCopy(state, where);
        identity.Set(copy ? ("Memory|" + *copy).c_str() : IdentityOf(where).c_str());
        return true;
    }
    identity.Set(("|" + normal).c_str());
    return false;
}

bool nIOBaseFS::ResolveSearchPath(nString& path)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    const std::string normal = nIOPath::Normalize(path.GetCStr());
    if (path.GetCStr())
        path.Set(normal.c_str());
    Located where;
    if (!LocateOnChain(state, std::vector<nIOBaseFS*>(1, this), normal, true, &where))
        return false;
    path.Set(where.name.c_str());
    return true;
}

bool nIO::StripSearchPath(nString& path)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    if (path.IsEmpty())
        return false;
    path.NormalizePath();
    for (nListNode<nString>* node = state.searchPaths.GetHead(); node; node = node->next) {
        // Compared in the same normalised form the resolver builds its names in.
        nString searchPath = node->value.GetNormalizedPath();
        int32_t cut = 0;
        if (MatchesSearchPath(path, searchPath, &cut)) {
            nString rest(path.GetCStr() + cut);
            path = rest;
            return true;
        }
    }
    return false;
}

int32_t nIO::LoadFile(const char* path, char** buffer)
{
    if (!buffer || !path) {
        LogInvalidArgument();
        if (buffer)
            *buffer = 0;
        return 0;
    }
    *buffer = 0;

    nIOState& state = State();
    nMutexScope lock(state.mutex);
    nIOBaseFS* fs = 0;
    nIOHandle* handle = Open(path, &fs, true, false, false);
    if (!handle)
        return 0;

    int32_t size = fs->GetSize(handle);
    if (size < 0)
        size = 0;
    // One byte more than the contents: text readers may rely on the terminator.
    char* data = new (std::nothrow) char[static_cast<size_t>(size) + 1];
    if (!data) {
        fs->Close(handle);
        *g_log << "[!] Failed to allocate " << size << " bytes to load '" << path << "'.\n";
        return 0;
    }
    int32_t got = 0;
    while (got < size) {
        const int32_t n = fs->Read(handle, data + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    data[got] = 0;
    fs->Close(handle);
    if (got < size)
        *g_log << "[!] Failed to read '" << path << "': " << got << " of " << size << " bytes.\n";
    *buffer = data;
    return got;
}

int32_t nIO::SaveFile(const char* path, const void* data, int32_t length)
{
    if (!path || length < 0 || (!data && length > 0)) {
        LogInvalidArgument();
        return 0;
    }
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    nIOBaseFS* fs = 0;
    nIOHandle* handle = Open(path, &fs, false, true, false);
    if (!handle)
        return 0;
    // One write of the whole buffer, also when it is empty: a file system may create the file
    // on its first write.
    const int32_t written = fs->Write(handle, data ? data : "", length);
    if (!fs->Close(handle)) {
        *g_log << "[!] Failed to finish writing '" << path << "'.\n";
        return 0;
    }
    if (written < length)
        *g_log << "[!] Failed to write '" << path << "': " << written << " of " << length << " bytes.\n";
    return written;
}

int32_t nIO::GetFileSize(const char* path)
{
    if (!path) {
        LogInvalidArgument();
        return 0;
    }
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    nIOBaseFS* fs = 0;
    nIOHandle* handle = Open(path, &fs, true, false, false);
    if (!handle)
        return 0;
    const int32_t size = fs->GetSize(handle);
    fs->Close(handle);
    return size > 0 ? size : 0;
}

int32_t nIO::CopyFile(const char* source, const char* destination)
{
    if (!source || !destination) {
        LogInvalidArgument();
        return 0;
    }
    char* data = 0;
    const int32_t size = LoadFile(source, &data);
    if (!data)
        return 0;  // nothing to copy: the destination stays as it was
    const int32_t written = SaveFile(destination, data, size);
    delete[] data;
    return written;
}

bool nIO::CacheFile(const char* path)
{
    if (!path) {
        LogInvalidArgument();
        return false;
    }
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    const std::string normal = nIOPath::Normalize(path);
    nString identity;
    const bool found = Identify(normal.c_str(), identity);
    const bool cached = state.memory.CacheFile(normal.c_str());
    // Out of memory for the note: the copy is read by its own name only.
    try {
        if (cached && found) state.cachedFrom[identity.GetCStr()] = normal;
    } catch (const std::bad_alloc&) {
    }
    *g_log << "[|] Caching file " << path << ", memory consumption = "
           << state.memory.GetMemoryUsage() << "...\n";
    return cached;
}

bool nIO::QueueFallbackFS(nIOBaseFS* fs)
{
    if (!fs) {
        LogInvalidArgument();
        return false;
    }
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    if (state.fallbacks.Contains(fs)) {
        *g_log << "[*] Fallback file system already queued.\n";
        return true;
    }
    return state.fallbacks.InsertAfter(fs, 0) != 0;
}

void nIO::RemoveFallbackFS(nIOBaseFS* fs)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    state.fallbacks.Remove(fs);
}

void nIO::AddSearchPath(const char* path)
{
    if (!path) {
        LogInvalidArgument();
        return;
    }
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    state.searchPaths.InsertAfter(nString(path), 0);
}

int32_t nIO::SetSearchPaths(const nList<nString>& paths)
{
    nIOState& state = State();
    nMutexScope lock(state.mutex);
    state.searchPaths.Clear();
    for (nListNode<nString>* node = paths.GetHead(); node; node = node->next)
        state.searchPaths.InsertAfter(node->value, 0);
    return state.searchPaths.GetCount();
}

nString nIO::BesideProgram(const char* file)
{
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) return nString(file);
    program[length] = 0;
    const char* slash = std::strrchr(program, '/');
    if (!slash) return nString(file);
    const std::string path = "disc:" + std::string(program, (size_t)(slash + 1 - program)) + file;
    return nString(path.c_str());
}
