#include "tools/pack/nGamePacker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <vector>

#include "core/nArchive.h"
#include "core/nArchiveIndex.h"
#include "core/nIOPath.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"

namespace fs = std::filesystem;

namespace {

const char* const kBootstrap = "bootstrap.txt";
const uint64_t kLargestEntry = 0x7fffffffu;  // an archive counts its bytes in signed 32 bits

struct PackedFile
{
    fs::path path;
    std::string name;  // inside the folder, with '/'
};

// Every regular file below the folder but the archive itself, in name order.
bool ListFiles(const fs::path& folder, const fs::path& archive, std::vector<PackedFile>& files)
{
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        *g_log << "[!] '" << folder.string().c_str() << "' is not a folder.\n";
        return false;
    }
    const fs::path part = archive.string() + ".part";
    // The archive and its part may not exist yet: their own error codes, which say so.
    auto isOutput = [&](const fs::path& path) {
        std::error_code missing;
        return fs::equivalent(path, archive, missing) || fs::equivalent(path, part, missing);
    };
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || isOutput(it->path())) continue;
        files.push_back({it->path(), fs::relative(it->path(), folder).generic_string()});
    }
    if (error) {
        *g_log << "[!] Could not read the folder '" << folder.string().c_str() << "' (" << error.message().c_str() << ").\n";
        return false;
    }
    std::sort(files.begin(), files.end(), [](const PackedFile& a, const PackedFile& b) { return a.name < b.name; });
    return true;
}

// The files' names as the player finds them in the archive, whatever their letter case.
bool IndexNames(const std::vector<PackedFile>& files, nArchiveIndex& index)
{
    for (const PackedFile& file : files) {
        nArchiveEntry* entry = new (std::nothrow) nArchiveEntry;
        if (entry) entry->name.Set(file.name.c_str());
        if (!entry || !index.Add(entry)) {
            delete entry;
            *g_log << "[!] Out of memory while listing the folder's files.\n";
            return false;
        }
    }
    return true;
}

// The names of a group, for its line: all of them up to four, else the first three and how many
// more ("'a', 'b', 'c' and 5 others").
std::string ListedNames(const std::set<std::string>& names)
{
    std::string list;
    size_t listed = 0;
    const size_t shown = names.size() <= 4 ? names.size() : 3;
    for (const std::string& name : names) {
        if (listed == shown) break;
        if (listed > 0) list += listed + 1 == names.size() ? " and " : ", ";
        list += "'" + name + "'";
        ++listed;
    }
    if (shown < names.size()) list += " and " + std::to_string(names.size() - shown) + " others";
    return list;
}

// Files, or folders, of one folder whose names differ only in letter case: all are packed, and a
// path spelt as none of them finds the one the letter-case rule chooses, as it would in the
// folder. One line a group.
void ReportCaseTwins(const std::vector<PackedFile>& files)
{
    // Every folder and file, by its folder as spelt and its own name's key (nIOPath::FoldedKey).
    std::map<std::pair<std::string, std::string>, std::set<std::string>> groups;
    std::set<std::string> folders;
    for (const PackedFile& file : files) {
        for (size_t end = file.name.find('/');; end = file.name.find('/', end + 1)) {
            const std::string path = file.name.substr(0, end);
            const size_t slash = path.rfind('/');
            const size_t own = slash == std::string::npos ? 0 : slash + 1;
            groups[{path.substr(0, own), nIOPath::FoldedKey(path.c_str() + own, path.size() - own)}].insert(path);
            if (end == std::string::npos) break;
            folders.insert(path);
        }
    }
    for (const auto& group : groups) {
        const std::set<std::string>& names = group.second;
        if (names.size() < 2) continue;
        // The names are in byte order: the first is the one the rule finds.
        const std::string& found = *names.begin();
        const bool two = names.size() == 2;
        const std::string all = two ? "both" : "all " + std::to_string(names.size());
        const std::string none = two ? "neither" : "none of them";
        if (folders.count(found))
            *g_log << "[*] The folders " << ListedNames(names).c_str() << " differ only in letter case: " << all.c_str() << " are packed, and a path spelt as "
                   << none.c_str() << " looks in '" << found.c_str() << "'; where letter case does not matter they are one folder.\n";
        else
            *g_log << "[*] " << ListedNames(names).c_str() << " differ only in letter case: " << all.c_str() << " are packed, and a path spelt as " << none.c_str()
                   << " finds '" << found.c_str() << "'; where letter case does not matter they cannot " << (two ? "both" : "all") << " be.\n";
    }
}

// bootstrap.txt must read and start a file of the folder; a folder without one is packed anyway.
// Both are found as the player finds them, whatever their letter case.
bool CheckBootstrap(const fs::path& folder, const nArchiveIndex& names, nGamePack& pack)
{
    const nArchiveEntry* bootstrap = names.FindAnyCase(kBootstrap);
    if (!bootstrap) {
        *g_log << "[*] '" << folder.string().c_str() << "' has no bootstrap.txt: the player runs this archive only when named on its command line (-A).\n";
        return true;
    }
    nMetaFile document;
    const std::string path = (folder / bootstrap->name.GetCStr()).string();
    if (!document.Load(path.c_str())) {
        *g_log << "[!] Could not read '" << path.c_str() << "' as NML.\n";
        return false;
    }
    pack.bootstrap = true;
    pack.start = document.GetString("Input;", "scene.nms");
    if (!names.FindAnyCase(pack.start.c_str())) {
        *g_log << "[!] bootstrap.txt starts '" << pack.start.c_str() << "', which is not in '" << folder.string().c_str() << "'.\n";
        return false;
    }
    return true;
}

bool ReadWhole(const PackedFile& file, std::string& data)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(file.path, error);
    if (!error && size > kLargestEntry) {
        *g_log << "[!] '" << file.name.c_str() << "' is larger than an archive entry can be (2 GB).\n";
        return false;
    }
    std::ifstream in(file.path, std::ios::binary);
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (error || !in || data.size() != size) {
        *g_log << "[!] Could not read '" << file.path.string().c_str() << "'.\n";
        return false;
    }
    return true;
}

bool WriteArchive(const std::vector<PackedFile>& files, const std::string& part, nGamePack& pack)
{
    nArchive archive;
    if (!archive.OpenWrite(part.c_str(), nullptr)) return false;
    std::string data;
    for (const PackedFile& file : files) {
        if (!ReadWhole(file, data)) return false;
        if (!archive.AddFile(file.name.c_str(), data.data(), uint32_t(data.size()), 6)) return false;
        pack.files++;
        pack.bytes += data.size();
    }
    archive.Close();
    // Read back: a write that failed at the end (a full disk) leaves fewer entries.
    nArchive written;
    const bool complete = written.OpenRead(part.c_str(), nullptr, nullptr) && written.GetIndex().GetCount() == pack.files;
    if (!complete) *g_log << "[!] The archive '" << part.c_str() << "' did not read back whole.\n";
    return complete;
}

}

bool nPackGame(const char* folderPath, const char* archivePath, nGamePack& pack)
{
    pack = nGamePack();
    const fs::path folder(folderPath);
    const fs::path archive(archivePath);
    std::vector<PackedFile> files;
    if (!ListFiles(folder, archive, files)) return false;
    ReportCaseTwins(files);
    nArchiveIndex names;
    if (!IndexNames(files, names)) return false;
    if (!CheckBootstrap(folder, names, pack)) return false;
    const std::string part = archive.string() + ".part";
    std::error_code error;
    if (archive.has_parent_path() && !fs::is_directory(archive.parent_path(), error) && !fs::create_directories(archive.parent_path(), error)) {
        *g_log << "[!] Could not make the folder '" << archive.parent_path().string().c_str() << "' (" << error.message().c_str() << ").\n";
        return false;
    }
    if (!WriteArchive(files, part, pack)) {
        fs::remove(part, error);
        return false;
    }
    fs::rename(part, archive, error);
    if (error) {
        *g_log << "[!] Could not write '" << archive.string().c_str() << "' (" << error.message().c_str() << ").\n";
        fs::remove(part, error);
        return false;
    }
    return true;
}
