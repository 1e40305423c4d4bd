// Scene evaluation at 10,000 and 100,000 items and deletion at 1,000 and 10,000. The time per
// item should not grow with the scene: Evaluate(63) per item at 100,000 beside the time per item
// at 10,000 (BM_EvaluatePerItemScaling, "ratio"), and one flush of 10,000 deletions within 15x of
// one flush of 1,000.
//
// Flat scenes hold root items only; deep scenes hold chains of 16 items, each the child of
// the one before. In the evaluated scenes half of the items run a looping command list and a
// looping motion; the deletion is measured on plain items (the scene's own bookkeeping) and
// on the evaluated scenes (with what the items own). No item has scripts and the scene has
// no physics world.
//
// Both evaluated sizes outgrow a core's L2 cache, so that the ratio measures how the evaluation
// scales and not how much of the cache the neighbours on a shared machine leave it; 1,000 items
// mostly fit, and a ratio against them moved with the load. The earlier figures, against 1,000
// items (medians, December 2026): 1.13 flat and 1.16 deep
// on the machine of the earlier figures; on one with 1 MB of L2 a core, pinned to one core,
// nine repetitions interleaved, three runs each of the code before and after the scene's list
// nodes moved into the items: 1.32 to 1.64 flat and 1.07 to 1.51 deep after, 1.39 to 1.67 flat
// and 1.61 to 1.78 deep before. Runs of one binary differ by a third there. With shorter
// steps ahead for the command and animation walks (6 and 2 items, not 8 and 3), six runs
// alternating with the code before: 1.15 to 1.51 flat (median 1.43) and 1.38 to 1.68 deep
// (median 1.45), against 1.41 to 1.73 (1.47) and 1.44 to 1.66 (1.58); 10,000 items took about
// 2.0 ms against 2.5 ms, 1,000 about 0.15 ms against 0.17 ms.
//
// Against ten 10,000-item scenes evaluated in turn, timed by the time the thread ran (Dec 2026,
// seven runs alternating with the code before, load average 20 to 29 on 8 cores): 0.94 (0.82 to
// 1.04) flat and 1.05 (1.00 to 1.11) deep, against 1.04 (1.00 to 1.08) and 1.12 (0.85 to 1.21)
// before; a round of one large and ten small evaluations took 45 ms flat and 58 ms deep, against
// 51 and 71 ms. Ten evaluations of one small scene in a row, as the pair was first written, found
// it in the cache where the previous one left it: 2.04 deep before, about 1.1 to 2.6 in these runs.
// Asking ahead (BM_EvaluateAheadOverPlain): 0.87 to 0.92 flat, 0.80 to 0.82 deep.

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "hub/nOrvex.h"
#include "scene/nCurve.h"
#include "scene/nItem.h"
#include "scene/nMotion.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scene/kit/nKitItem.h"
#include "nBenchClock.h"

namespace {

const int32_t kChainLength = 16;

nMotion* MakeSwing()
{
    nMotion* motion = new nMotion("swing");
    motion->SetLoopMode(LoopRepeat);
    nMotionChannel* channel = motion->AddChannel(ChannelYPos);
    const float times[] = {0.0f, 0.5f, 1.0f};
    const float values[] = {0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        nCurvePoint* key = new nCurvePoint();
        key->time = times[i];
        key->value = values[i];
        channel->AddKeySorted(key);
    }
    return motion;
}

// A scene of count items; deep chains them in runs of kChainLength.
void Fill(nScene* scene, int32_t count, bool deep, bool animated)
{
    nKitItem* previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        nKitItem* item = CreateKitItem(scene, "item", ManagedItemObject, 0);
        item->Node().SetPosition(nVector((float)(i % 100), 0.0f, (float)(i / 100)));
        if (deep && previous && i % kChainLength != 0) item->Node().SetParent(&previous->Node());
        if (animated && i % 2 == 0) {
            scene->CompileCommandList("loop 0; toposition 0.5, 1, 0, 0; toposition 0.5, 0, 0, 0; next 0;", item);
            nMotion* swing = MakeSwing();
            item->GetMotions().InsertAfter(swing, 0);
            item->PlayMotion(swing, 0, 0.0f, false, 1.0f);
        }
        previous = item;
    }
}

void BM_Evaluate(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    const bool deep = state.range(1) != 0;
    nOrvex engine;
    SetEngineFrameTime(&engine, 166);
    nScene scene(&engine, 0);
    Fill(&scene, count, deep, true);
    scene.Evaluate(SceneEvaluateAll);
    for (auto _ : state) scene.Evaluate(SceneEvaluateAll);
    state.SetItemsProcessed(state.iterations() * count);
}

// One evaluation of a 100,000-item scene and one of each of ten 10,000-item scenes in turn,
// round by round, so that both see the same load and evaluate as many items over as much
// memory: "ratio" is the time per item at 100,000 over that at 10,000. Each scene's evaluation
// finds its items where the other scenes' evaluations left the caches, as a player's frame
// finds them after the rest of the frame; ten evaluations of one 10,000-item scene in a row
// would find theirs where the evaluation before had just brought them. Each evaluation is timed
// by the time its thread ran.
void BM_EvaluatePerItemScaling(benchmark::State& state)
{
    const bool deep = state.range(0) != 0;
    nOrvex engine;
    SetEngineFrameTime(&engine, 166);
    std::vector<std::unique_ptr<nScene>> small;
    for (int i = 0; i < 10; ++i) {
        small.emplace_back(new nScene(&engine, 0));
        Fill(small.back().get(), 10000, deep, true);
        small.back()->Evaluate(SceneEvaluateAll);
    }
    nScene large(&engine, 0);
    Fill(&large, 100000, deep, true);
    large.Evaluate(SceneEvaluateAll);
    double largeTime = 0.0, smallTime = 0.0;
    for (auto _ : state) {
        largeTime += ThreadSeconds([&] { large.Evaluate(SceneEvaluateAll); });
        for (std::unique_ptr<nScene>& scene : small) smallTime += ThreadSeconds([&] { scene->Evaluate(SceneEvaluateAll); });
    }
    state.counters["ratio"] = smallTime > 0.0 ? largeTime / smallTime : 0.0;
}

// The same evaluations with and without asking the cache ahead (nScene::SetWalkAhead): ten
// 10,000-item scenes of each kind, one evaluation of each in turn; "ratio" is the time asking
// ahead over the time without.
void BM_EvaluateAheadOverPlain(benchmark::State& state)
{
    const bool deep = state.range(0) != 0;
    nOrvex engine;
    SetEngineFrameTime(&engine, 166);
    std::vector<std::unique_ptr<nScene>> scenes[2];
    for (int i = 0; i < 10; ++i)
        for (int ahead = 0; ahead < 2; ++ahead) {
            scenes[ahead].emplace_back(new nScene(&engine, 0));
            scenes[ahead].back()->SetWalkAhead(ahead != 0);
            Fill(scenes[ahead].back().get(), 10000, deep, true);
            scenes[ahead].back()->Evaluate(SceneEvaluateAll);
        }
    double seconds[2] = {0.0, 0.0};
    int64_t round = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i)
            for (int ahead = 0; ahead < 2; ++ahead) {
                const int side = (int)((ahead + round) % 2);
                nScene* scene = scenes[side][(size_t)i].get();
                seconds[side] += ThreadSeconds([&] { scene->Evaluate(SceneEvaluateAll); });
            }
        ++round;
    }
    state.counters["ratio"] = seconds[0] > 0.0 ? seconds[1] / seconds[0] : 0.0;
}

void BM_DeleteInOneFlush(benchmark::State& state)
{
    const int32_t count = (int32_t)state.range(0);
    const bool deep = state.range(1) != 0;
    const bool animated = state.range(2) != 0;
    nOrvex engine;
    SetEngineFrameTime(&engine, 166);
    for (auto _ : state) {
        state.PauseTiming();
        nScene* scene = new nScene(&engine, 0);
        Fill(scene, count, deep, animated);
        scene->Evaluate(SceneEvaluateAll);
        for (nListNode<nMItem*>* n = scene->GetAllItems().GetHead(); n; n = n->next) scene->QueueDeletion(n->value);
        state.ResumeTiming();
        scene->FlushDeletionQueue();
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

}

BENCHMARK(BM_Evaluate)->ArgNames({"items", "deep"})->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EvaluatePerItemScaling)->ArgNames({"deep"})->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateAheadOverPlain)->ArgNames({"deep"})->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteInOneFlush)->ArgNames({"items", "deep", "animated"})->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
