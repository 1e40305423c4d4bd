// Loading a scene file of 10,000 objects sharing 100 geometries, half of them linked into a
// hierarchy, beside parsing the same file as NML alone. The load should take at most twice
// the time of the parse: the reader's own work (items, uid remap, links, groups) must stay
// linear and cheap beside the text. The file is served from the memory file system and the
// geometries from the engine's resource cache; the scene has no physics world.
//
// Figures on the shared 8-core machine, medians of 15 repetitions of both sides randomly
// interleaved (--benchmark_enable_random_interleaving), nine runs beside nine of the code before,
// alternating, load average 0.7 to 3.6: parse 7.6 to 10.4 ms (median 8.2), load 13.8 to 18.2 ms
// (median 15.3), the load 1.66 to 2.07 times the parse, median 1.75; before, in the same runs,
// 1.86 to 2.55 times, median 1.98 (load median 16.8 ms). Runs of one binary differ by up to a
// third here, so the two were alternated and compared by median. What brought the load down:
// the scene's lists of all items, of the active ones and of each kind link nodes inside the
// items (no heap node per item and list: a node was a malloc when made and a free when deleted,
// and the heap merged the freed nodes at the next large allocation); the managed item's reader
// looks a child's row up among the rows of its name's length (the row search of its 24-row
// table was the reader's largest own cost); one-name root checks are inline; the deletion
// reads fewer lines of each item (the links after the name, the registry beside the child
// list); the object pool asks for the next block while one is built; content deletion asks
// for the items ahead as the deletion flush does. Earlier: 2.42 times before the reader's rows
// counted their names once and compared them word-wise.
//
// With the heap keeping what each parse and load gives back (Dec 2026, pinned, load average 20
// to 27, thread time, three repetitions): parse 5.2 ms, load 11.9 ms, 2.3 times the parse.
//
// Most of what is left beyond the parse is memory: the uid pre-scan is a chain of misses, one
// item tag after the other; building writes every line of each 1.3 KB object; deleting reads
// about ten of its twenty. The deletion's share also moves between a tenth and a sixth of the
// load from one build to the next with its own code unchanged (functions elsewhere placed 16
// bytes apart), so two builds can differ by that much. Tried and dropped: list nodes from a
// block pool (its free list is read from cold memory; no faster), prefetching in the item
// loop (next item's tags by sibling or by address range), in the uid pre-scan (its own walk
// ahead misses) and by an array of the items while deleting (no change); the pre-scan keeping
// every item's keys for the item loop (walking the rest of each "MItem" there costs more than
// the second walk); releasing the active and kind lists in one walk or from the tail (the
// first touch of a link line costs the same wherever it happens); each node's child-list node
// inside the node (64 bytes more per object, no gain seen); freeing each item's tags as soon
// as read (much slower: the tag pool then hands slots out of document order to the next parse).
//
// Beside them, the load of one chain of items, each the child of the next, at 20,000 and 40,000
// items with its links written leaf first or root first: the time per item must not grow with
// the length of the chain. Each length is loaded once untimed first (Dec 2026, pinned, load
// average 20 to 27 on 8 cores, thread time: 18 ms at 20,000 and 36 to 39 ms at 40,000 in either
// order, also randomly interleaved); without it the length that ran first paid the heap's growth
// (42 to 55 ms at 20,000 leaf first, which made 40,000 look cheaper per item), and after the
// other benchmarks 40,000 took up to 140 ms.
//
// A load of the 100,000-item scene raises the peak by 341 MB (BM_LoadScenePeak, run alone;
// Dec 2026): 339 MB before tags knew the line they were read at, 365 MB while each parsed tag
// kept its file and line itself (16 bytes a tag, 16 tags an item); a tag's place is now a byte
// beside it in the document's storage. In seven rounds beside those two builds (pinned, load
// average 35 to 40, medians of each round's time over the first build's), the 10,000-item load
// took 0.95 times the first build's time and its parse 0.96 times; the second build's 1.14 and
// 1.24 times.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <string>

#include "core/nIO.h"
#include "core/nIOMemoryFS.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "resources/nGeometry.h"
#include "resources/nResourceCache.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nDeepChain.h"
#include "tests/support/nMemoryPeak.h"

namespace {

const int32_t kItems = 10000;
const int32_t kGeometries = 100;
const char* const kFileName = "bench.nms";

std::string GenerateScene(int32_t items = kItems)
{
    std::string text = "<NML=1.0>\n<Scene=\n<Items=\n";
    char line[512];
    for (int32_t i = 0; i < items; ++i) {
        std::snprintf(line, sizeof(line),
                      "<MObject= <MItem= <Id=\"object%d\"> <UId=%d> <Active> <Priority=0.5> <ScriptLogicFq=15.0> >"
                      " <Object= <Item= <Position= <X=%d.0> <Y=0.0> <Z=%d.0> > > <Geometry=\"geometry/g%d.nmo\"> > >\n",
                      i, i, i % 100, i / 100, i % kGeometries);
        text += line;
    }
    text += ">\n<Links=\n";
    // Items 1 to 5000 hang in a binary tree under item 0.
    for (int32_t i = 1; i <= items / 2; ++i) {
        std::snprintf(line, sizeof(line), "<Link= <Item=%d> <Link=%d> >\n", i, (i - 1) / 2);
        text += line;
    }
    text += ">\n<Groups= <Group= <Id=\"tree\">";
    for (int32_t i = 0; i <= items / 2; ++i) {
        std::snprintf(line, sizeof(line), " <Item=%d>", i);
        text += line;
    }
    text += " > >\n>\n";
    return text;
}

struct Fixture
{
    Fixture()
    {
        // What a parse or a load gives back stays in the heap for the next one: left to itself,
        // the heap handed a parse's memory back to the system after each document and the next
        // parse took it again page by page (the parse alone 110 to 130 ms, 5 ms after the other
        // benchmarks had grown the heap), while a load kept its own.
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        g_log->SetMask(0);
        nIO::SetCurrentFS(&memory);
        std::string text = GenerateScene();
        nIOHandle* handle = memory.Open(kFileName, false, true, false);
        memory.Write(handle, text.data(), (int32_t)text.size());
        memory.Close(handle);
        engine.SetResourceCache(&cache);
        for (int32_t i = 0; i < kGeometries; ++i) {
            nGeometry* g = new nGeometry(&engine);
            g->SetName(("geometry/g" + std::to_string(i) + ".nmo").c_str());
            nResourceCache::AddToList(cache.GetGeometryList(false), g);
        }
    }
    nIOMemoryFS memory;
    nOrvex engine;
    nResourceCache cache;
};

Fixture& Shared()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void BM_ParseSceneFileAsNML(benchmark::State& state)
{
    Shared();
    for (auto _ : state) {
        nMetaFile document;
        benchmark::DoNotOptimize(document.Load(kFileName));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The scene is released inside the timing, as the parse's document is.
void BM_LoadSceneFile(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        nScene* scene = new nScene(&f.engine, 0);
        scene->AddRef();
        benchmark::DoNotOptimize(scene->LoadFile(kFileName, 0, FlagLoadAll, 0));
        scene->Release();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_LoadDeepChain(benchmark::State& state)
{
    Fixture& f = Shared();
    nDeepChain chain;
    chain.count = (int32_t)state.range(0);
    chain.rootFirstLinks = state.range(1) != 0;
    const std::string text = chain.Text();
    nIOHandle* handle = f.memory.Open("chain.nms", false, true, false);
    f.memory.Write(handle, text.data(), (int32_t)text.size());
    f.memory.Close(handle);
    auto load = [&]() {
        nScene* scene = new nScene(&f.engine, 0);
        scene->AddRef();
        benchmark::DoNotOptimize(scene->LoadFile("chain.nms", 0, FlagLoadAll, 0));
        return scene;
    };
    // One load untimed first: the heap grows to the chain in it, so that the timed loads find
    // it grown whichever length, and whatever else, ran before them in the process.
    load()->Release();
    for (auto _ : state) {
        nScene* scene = load();
        state.PauseTiming();
        scene->Release();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * chain.count);
}

// How far one load of a scene of 100,000 items (the file above, ten times over) raises the
// process's peak memory: the parsed document and the items it makes, both alive at the end of
// the read. "peak_MB" in millions of bytes. Run it alone (--benchmark_filter=BM_LoadScenePeak):
// what the other benchmarks freed stays in the heap, and a load after them reuses it unseen.
void BM_LoadScenePeak(benchmark::State& state)
{
    Fixture& f = Shared();
    const int32_t items = (int32_t)state.range(0);
    {
        const std::string text = GenerateScene(items);
        nIOHandle* handle = f.memory.Open("peak.nms", false, true, false);
        f.memory.Write(handle, text.data(), (int32_t)text.size());
        f.memory.Close(handle);
    }
    malloc_trim(0);  // the generated text's growth given back, so that the load cannot reuse it unseen
    int64_t peak = 0;
    for (auto _ : state) {
        peak = nPeakMemoryGrowth([&] {
            nScene* scene = new nScene(&f.engine, 0);
            scene->AddRef();
            benchmark::DoNotOptimize(scene->LoadFile("peak.nms", 0, FlagLoadAll, 0));
            scene->Release();
        });
        malloc_trim(0);
    }
    if (peak < 0)
        state.SkipWithError("the peak memory cannot be read here");
    state.counters["peak_MB"] = (double)peak / 1e6;
}

}

// A fixed number of loads at each length, so that the lengths compared run alike.
BENCHMARK(BM_LoadDeepChain)
    ->ArgNames({"items", "root_first"})
    ->ArgsProduct({{20000, 40000}, {0, 1}})
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSceneFileAsNML)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScenePeak)->ArgName("items")->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
