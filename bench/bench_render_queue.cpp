// Sorting the render queue by depth: SortPrimitiveList on a list of records beside std::sort of
// the same depths as a flat array of floats, at 1,000, 10,000 and 100,000 records, and the
// sort's cost per record at 100,000 beside its cost at 10,000. The list is built again before
// every sort, outside the timing, from records in a random depth order.
//
// The pairs time both sides round by round in one benchmark, so that both see the same load:
//   BM_SortOverStdSort/N   "ratio": SortPrimitiveList's time over std::sort's (target at most 1)
//   BM_PerRecordScaling    "ratio": the time per record of one 100,000-record sort over that of
//                          ten 10,000-record sorts (target at most 1.2)
// FIGURES
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "render/nRenderQueue.h"

namespace {

typedef std::chrono::steady_clock Clock;

std::vector<float> Depths(int64_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> depth(0.0f, 500.0f);
    std::vector<float> depths((size_t)count);
    for (float& d : depths) d = depth(random);
    return depths;
}

// Depths and a list of records of them; Fill lays the list again in depth order given.
struct Queue
{
    std::vector<float> depths;
    nRenderablePrimitiveList list;

    explicit Queue(const std::vector<float>& d) : depths(d) {}

    void Fill()
    {
        list.Reset();
        for (float d : depths) list.Append(0, 0, d, 0);
    }

    Clock::duration TimeSort()
    {
        Fill();
        Clock::time_point t0 = Clock::now();
        SortPrimitiveList(&list);
        Clock::duration spent = Clock::now() - t0;
        benchmark::DoNotOptimize(list.GetHead());
        return spent;
    }
};

void BM_SortPrimitiveList(benchmark::State& state)
{
    Queue queue(Depths(state.range(0), 7));
    for (auto _ : state) {
        state.PauseTiming();
        queue.Fill();
        state.ResumeTiming();
        SortPrimitiveList(&queue.list);
        benchmark::DoNotOptimize(queue.list.GetHead());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortPrimitiveList)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_StdSortDepths(benchmark::State& state)
{
    const std::vector<float> depths = Depths(state.range(0), 7);
    std::vector<float> keys;
    for (auto _ : state) {
        state.PauseTiming();
        keys = depths;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdSortDepths)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_SortOverStdSort(benchmark::State& state)
{
    const std::vector<float> depths = Depths(state.range(0), 7);
    Queue queue(depths);
    std::vector<float> keys;
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        ours += queue.TimeSort();
        keys = depths;
        Clock::time_point t0 = Clock::now();
        std::sort(keys.begin(), keys.end());
        theirs += Clock::now() - t0;
        benchmark::DoNotOptimize(keys.data());
    }
    state.counters["ratio"] = theirs.count() ? (double)ours.count() / (double)theirs.count() : 0.0;
}
BENCHMARK(BM_SortOverStdSort)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PerRecordScaling(benchmark::State& state)
{
    const int kSmall = 10000, kLarge = 100000, kSmallLists = kLarge / kSmall;
    Queue large(Depths(kLarge, 7));
    std::vector<Queue*> small;
    for (int i = 0; i < kSmallLists; ++i) small.push_back(new Queue(Depths(kSmall, 100 + i)));
    Clock::duration largeTime{}, smallTime{};
    for (auto _ : state) {
        largeTime += large.TimeSort();
        for (Queue* q : small) smallTime += q->TimeSort();
    }
    for (Queue* q : small) delete q;
    // Both sides sort the same number of records: the ratio is the one of the times per record.
    state.counters["ratio"] = smallTime.count() ? (double)largeTime.count() / (double)smallTime.count() : 0.0;
}
BENCHMARK(BM_PerRecordScaling)->Unit(benchmark::kMillisecond);

}
