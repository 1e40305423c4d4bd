// The scene's trigger test: 100,000 triggers and 100 detected items, one test a frame, against
// its floor: a plain loop over the very pairs of triggers and items that overlap, known in
// advance (for each trigger holding one: begin, the volume test and the record of each item
// inside, end). The test must find the
// pairs as well: it should stay within 3x of the floor.
//
// The triggers are boxes of 1.2 units in a lattice of 100 x 100 x 10 places one unit apart,
// every third one turned, so that neighbours overlap and an item sits in one to eight of them;
// the items are spread over the lattice by a fixed sequence and move back and forth by 0.01 each
// frame, in both loops. Events go through the scene's own senders to items and triggers without
// scripts, as in a scene whose items have no handler for them.
//
// Figures (RelWithDebInfo, one core of the shared 8-core machine, December 2026): see the
// report of the change that made the broad phase; the ratio is TestScene over Floor.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "hub/nOrvex.h"
#include "scene/nItem.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "tests/scene/kit/nKitItem.h"

namespace {

struct Field
{
    nOrvex engine;
    nScene scene{&engine, 0};
    std::vector<nTrigger*> triggers;
    std::vector<nKitItem*> items;
    std::vector<nVector> places;
    int32_t frame = 0;

    // Every item moves a little each frame, as falling bodies do: the test finds its pairs anew.
    void Move()
    {
        const float d = (++frame & 1) ? 0.01f : -0.01f;
        for (size_t i = 0; i < items.size(); ++i) items[i]->Node().SetPosition(places[i] + nVector(d, d, d));
    }

    Field()
    {
        for (int x = 0; x < 100; ++x)
            for (int z = 0; z < 100; ++z)
                for (int y = 0; y < 10; ++y) {
                    nTrigger* t = static_cast<nTrigger*>(scene.CreateTrigger("zone"));
                    t->GetNode().SetPosition(nVector((float)x, (float)y, (float)z));
                    t->GetNode().SetScale(nVector(1.2f, 1.2f, 1.2f));
                    if ((x + y + z) % 3 == 0) t->GetNode().SetRotation(nVector(0.0f, 0.5f, 0.0f));
                    triggers.push_back(t);
                }
        uint32_t seed = 7;
        auto next = [&seed](float range) {
            seed = seed * 1664525u + 1013904223u;
            return range * (float)(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < 100; ++i) {
            nKitItem* item = CreateKitItem(&scene, "body", ManagedItemObject, 0);
            item->SetFlags(MItemFlagTriggerDetected);
            places.push_back(nVector(next(99.0f), next(9.0f), next(99.0f)));
            item->Node().SetPosition(places.back());
            items.push_back(item);
        }
    }
};

void BM_TriggerTest(benchmark::State& state)
{
    Field field;
    nTrigger::TestScene(&field.scene);
    const nTriggerBroadPhase& phase = field.scene.GetTriggerPhase();
    const int64_t boxes = phase.GetBoxTests(), volumes = phase.GetVolumeTests();
    for (auto _ : state) {
        field.Move();
        nTrigger::TestScene(&field.scene);
    }
    const double frames = (double)state.iterations();
    state.counters["boxes a frame"] = benchmark::Counter((double)(phase.GetBoxTests() - boxes) / frames);
    state.counters["volumes a frame"] = benchmark::Counter((double)(phase.GetVolumeTests() - volumes) / frames);
}
BENCHMARK(BM_TriggerTest)->Unit(benchmark::kMicrosecond);

void BM_TriggerFloor(benchmark::State& state)
{
    Field field;
    // The overlapping pairs, by the trigger, in the order of the test.
    std::vector<std::pair<nTrigger*, std::vector<nMItem*>>> pairs;
    size_t count = 0;
    for (nTrigger* t : field.triggers) {
        std::vector<nMItem*> inside;
        for (nMItem* item : field.items)
            if (t->ContainsPoint(item->GetItem()->GetWorldMatrix().GetColumn(3, true))) inside.push_back(item);
        // The pair stays while the item moves back and forth.
        if (!inside.empty()) {
            count += inside.size();
            pairs.emplace_back(t, inside);
        }
    }
    for (auto _ : state) {
        field.Move();
        for (auto& p : pairs) {
            p.first->BeginTest();
            for (nMItem* item : p.second)
                if (p.first->ContainsPoint(item->GetItem()->GetWorldMatrix().GetColumn(3, true))) p.first->AddItemInside(item);
            p.first->EndTest();
        }
    }
    state.counters["pairs"] = benchmark::Counter((double)count);
}
BENCHMARK(BM_TriggerFloor)->Unit(benchmark::kMicrosecond);

}
