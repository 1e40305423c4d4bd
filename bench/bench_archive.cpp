// Reading every entry of an archive of 1000 zlib entries through the IO layer, against zlib's
// uncompress of the same stored data; and lookups by name in a big archive's index. Target: the archive path takes at most 1.2 times as long;
// BM_ArchiveReadAll reports that ratio as its "vs_uncompress" counter, both measured in thread CPU
// time in the same iterations.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/nArchive.h"
#include "core/nArchiveIndex.h"
#include "core/nIO.h"
#include "core/nIOArchiveFS.h"
#include "core/nIOFile.h"
#include "core/nLog.h"
#include "nBenchClock.h"

namespace {

const int kEntries = 1000;

class nQuietLog : public nLog
{
protected:
    void Write(const char*, size_t) override {}
};

// Text-like entries of 2 to 32 KB written to a temporary archive that the archive file system
// serves as the current file system; the stored (deflated) bytes are kept for the baseline.
struct ArchiveFixture
{
    std::vector<std::string> names;
    std::vector<std::string> packed;
    std::vector<uint32_t> lengths;
    std::string directory;
    std::string path;
    nIOArchiveFS fs;
    std::vector<char> out;

    ArchiveFixture()
    {
        static nQuietLog quiet;
        g_log = &quiet;
        char pattern[] = "/tmp/qz-bench-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        directory = pattern;
        path = directory + "/bench.qza";

        static const char* const words[] = {"scene ", "item ", "geometry ", "material ", "<Position=",
                                            "1.000000> ", "\n\t", "texture.tga ", "0.25 ", "Light "};
        uint32_t seed = 12345;
        nArchive writer;
        if (!writer.OpenWrite(path.c_str(), nullptr))
            abort();
        for (int i = 0; i < kEntries; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const size_t length = 2048 + (seed >> 8) % (30 * 1024);
            std::string data;
            while (data.size() < length) {
                seed = seed * 1664525u + 1013904223u;
                data += words[(seed >> 16) % 10];
                if ((seed >> 8) % 7 == 0)
                    data += std::to_string(seed % 100000);
            }
            data.resize(length);
            names.push_back("data/entry" + std::to_string(i) + ".nml");
            lengths.push_back(uint32_t(length));
            if (!writer.AddFile(names.back().c_str(), data.data(), uint32_t(length), 6))
                abort();
            uLongf size = compressBound(length);
            std::string stored(size, '\0');
            compress2(reinterpret_cast<Bytef*>(&stored[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                      length, 6);
            stored.resize(size);
            packed.push_back(stored);
        }
        writer.Close();
        if (!fs.Connect(path.c_str(), nullptr, false, nullptr, false))
            abort();
        nIO::SetCurrentFS(&fs);
        out.resize(64 * 1024);
    }

    ~ArchiveFixture()
    {
        nIO::SetCurrentFS(nullptr);
        fs.Disconnect();
        remove(path.c_str());
        rmdir(directory.c_str());
    }

    // Every entry opened, read whole and closed through a stream.
    void ReadAll()
    {
        for (int i = 0; i < kEntries; ++i) {
            nIOFile file(1);
            if (!file.Open(names[size_t(i)].c_str(), true, false, false))
                abort();
            if (file.Read(out.data(), file.GetSize()) != int32_t(lengths[size_t(i)]))
                abort();
            file.Close();
        }
        benchmark::DoNotOptimize(out.data());
    }

    void UncompressAll()
    {
        for (int i = 0; i < kEntries; ++i) {
            uLongf length = uLongf(out.size());
            const std::string& stored = packed[size_t(i)];
            if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                           reinterpret_cast<const Bytef*>(stored.data()), stored.size()) != Z_OK ||
                length != lengths[size_t(i)])
                abort();
        }
        benchmark::DoNotOptimize(out.data());
    }
};

ArchiveFixture& Fixture()
{
    static ArchiveFixture fixture;
    return fixture;
}

void BM_ArchiveReadAll(benchmark::State& state)
{
    ArchiveFixture& f = Fixture();
    double archive = 0, zlib = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        f.ReadAll();
        const double t1 = ThreadSeconds();
        f.UncompressAll();
        const double t2 = ThreadSeconds();
        archive += t1 - t0;
        zlib += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    state.counters["vs_uncompress"] = zlib > 0 ? archive / zlib : 0;
    state.counters["entries/s"] = benchmark::Counter(double(kEntries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ArchiveReadAll)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ZlibUncompress(benchmark::State& state)
{
    ArchiveFixture& f = Fixture();
    for (auto _ : state)
        f.UncompressAll();
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

// Lookups by name in the index of a big archive (100,000 entries in 1,000 folders of two levels):
// a name as written, the same in another letter case (found by the folded table, folder by
// folder), and a name in no case at all, as the search paths and fallbacks ask. Target: a name as
// written costs what it did before the folded table (one probe), and one in another case or
// missing stays under a microsecond, one probe a folder of the path, whatever the number of
// entries.
struct IndexFixture
{
    nArchiveIndex index;
    std::vector<std::string> exact, folded, missing;

    IndexFixture()
    {
        for (int i = 0; i < 100000; ++i) {
            const std::string name = "Data" + std::to_string(i % 10) + "/Models" + std::to_string(i % 1000) + "/Crate" + std::to_string(i) + ".nml";
            nArchiveEntry* entry = new nArchiveEntry;
            entry->name.Set(name.c_str());
            if (!index.Add(entry))
                abort();
            if (i % 97 != 0)
                continue;
            exact.push_back(name);
            std::string lower = name;
            for (char& c : lower)
                c = char(tolower(c));
            folded.push_back(lower);
            missing.push_back(lower + "x");
        }
    }
};

void BM_ArchiveIndexFind(benchmark::State& state)
{
    static IndexFixture f;
    const std::vector<std::string>& names = state.range(0) == 0 ? f.exact : state.range(0) == 1 ? f.folded
                                                                                                : f.missing;
    const bool found = state.range(0) != 2;
    for (auto _ : state)
        for (const std::string& name : names)
            if ((f.index.FindAnyCase(name.c_str()) != nullptr) != found)
                abort();
    state.SetLabel(state.range(0) == 0 ? "as written" : state.range(0) == 1 ? "other case"
                                                                            : "missing");
    state.counters["lookups/s"] = benchmark::Counter(double(names.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ArchiveIndexFind)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Opening an archive whose one folder holds 2^k - 1 names that differ only in letter case (every
// spelling of a k-letter word but one), against one of as many names that differ otherwise, and
// a lookup there of a spelling the archive lacks. Target: opening costs the same a name whatever
// the number of spellings (linear: "us/name" the same at every size, "vs_distinct" about 1), and
// the 131,071 names of k = 17 (a 3.8 MB archive) open well under a second; a spelling the archive
// lacks ("absent_us": found through its group) and a name of which it holds no spelling
// ("missing_us") are answered in under a microsecond.
struct SpellingsArchive
{
    std::string directory;
    std::string alike, distinct;
    std::string absent, missing;

    explicit SpellingsArchive(int letters)
    {
        char pattern[] = "/tmp/qz-bench-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        directory = pattern;
        alike = directory + "/alike.qza";
        distinct = directory + "/distinct.qza";
        const std::string word = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, size_t(letters));
        nArchive a, d;
        if (!a.OpenWrite(alike.c_str(), nullptr) || !d.OpenWrite(distinct.c_str(), nullptr))
            abort();
        for (uint32_t bits = 1; bits < (1u << letters); ++bits) {
            std::string spelling = word;
            for (int i = 0; i < letters; ++i)
                if (bits >> i & 1)
                    spelling[size_t(i)] = char(toupper(spelling[size_t(i)]));
            if (!a.AddFile(("many/" + spelling).c_str(), "x", 1, -1) || !d.AddFile(("many/" + word + std::to_string(bits)).c_str(), "x", 1, -1))
                abort();
        }
        a.Close();
        d.Close();
        absent = "many/" + word;
        missing = "many/" + word.substr(0, word.size() - 1) + "Z";
    }
    ~SpellingsArchive()
    {
        unlink(alike.c_str());
        unlink(distinct.c_str());
        rmdir(directory.c_str());
    }
};

void BM_ArchiveOpenSpellings(benchmark::State& state)
{
    static nQuietLog quiet;
    g_log = &quiet;
    const int letters = int(state.range(0));
    SpellingsArchive files(letters);
    const double names = double((1u << letters) - 1);
    double alikeSeconds = 0, distinctSeconds = 0, absentSeconds = 0, missingSeconds = 0;
    for (auto _ : state) {
        nArchive archive;
        const double start = ThreadSeconds();
        if (!archive.OpenRead(files.alike.c_str(), nullptr, nullptr))
            abort();
        const double opened = ThreadSeconds();
        for (int i = 0; i < 1000; ++i)
            if (!archive.GetIndex().FindAnyCase(files.absent.c_str()))
                abort();
        const double found = ThreadSeconds();
        for (int i = 0; i < 1000; ++i)
            if (archive.GetIndex().FindAnyCase(files.missing.c_str()))
                abort();
        const double looked = ThreadSeconds();
        archive.Close();
        nArchive other;
        const double before = ThreadSeconds();
        if (!other.OpenRead(files.distinct.c_str(), nullptr, nullptr))
            abort();
        const double after = ThreadSeconds();
        state.SetIterationTime(opened - start);
        alikeSeconds += opened - start;
        absentSeconds += found - opened;
        missingSeconds += looked - found;
        distinctSeconds += after - before;
    }
    state.counters["names"] = names;
    state.counters["us/name"] = alikeSeconds / double(state.iterations()) / names * 1e6;
    state.counters["vs_distinct"] = alikeSeconds / distinctSeconds;
    state.counters["absent_us"] = absentSeconds / double(state.iterations()) / 1000 * 1e6;
    state.counters["missing_us"] = missingSeconds / double(state.iterations()) / 1000 * 1e6;
}
BENCHMARK(BM_ArchiveOpenSpellings)->DenseRange(13, 17, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
