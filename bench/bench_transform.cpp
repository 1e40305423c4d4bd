// World-matrix update of a 10,000-node hierarchy (depths 1 to 8 below one root) where a
// setter moves the root every frame and every node's world matrix is then read, as the scene
// step and the renderer do. Beside it, a flat-array loop computes the same matrices from
// precomputed local matrices in parent-before-child order: the bound the lazy caches,
// dirty marking and virtual calls of the node graph are measured against.
//
// Both sides compute the same sixteen floats of every matrix (checked before the flat loop is
// timed) and both store all of them; neither is given the other's order or skips work the
// other does: the flat loop reads its parents by index in creation order, the hierarchy its
// items in the same order through their own parent links.
//
// Figures, BM_HierarchyOverFlat pinned to one core, three repetitions of 0.3 s a run, the forms
// alternating run by run, ten runs each, load average 3 on 8 cores (Dec 2026): 2.27x the flat
// loop (runs from 2.15x to 2.32x; target at most 2.5), of which marking 0.6x to 0.75x; the code
// before in the same runs 2.59x (2.44x to 2.71x), marking 0.9x to 1.1x. At a load of 12: 2.44x
// (2.31x to 2.56x), marking 0.7x; the code before 2.72x (2.45x to 2.91x), marking 1.0x. Before
// that, marking depth first (load 10 to 12, 200 repetitions each): 2.94x (quartiles 2.81x to
// 3.08x), marking 1.16x; load 13 to 14: 2.81x; load 6 to 7: 2.74x, marking 0.93x; children in
// linked lists only and the rebuild in one function, 3.47x and 1.36x.
//
// Where the time goes (perf, cpu-clock, the hierarchy alone): the rebuild, then marking. Marking
// is bound by the memory of one item line per node, in no order of memory in this tree: it goes
// breadth first, each child asked for as it joins the queue and marked once the nodes before it
// are done, so that the loads of a level overlap (depth first, with each family asked for
// before the walk went down, the loads overlapped only within a family). The rebuild reads three
// lines of the item's own (flags, local, world) where the flat loop reads two dense ones, and
// the parent's world matrix line: without the test of the parent's flags the ratio is the same
// (that line is asked for beside the world matrix); with no line of the parent read at all, 0.2
// lower. A clean read tests the dirty bits inline; the product is written straight into the
// world matrix, row by row through four floats the compiler keeps in one vector register.
//
// Tried and measured no better: the product written straight into the world matrix through a
// parent copy, or by a restrict loop the compiler no longer vectorizes; children linked through
// first-child and next-sibling fields walked depth first (marking 2.5x, one item waiting for
// the next); marking breadth first from a queue linked through the items, or from an array
// without asking for each child as it joins (marking no faster); a queue of fixed room on the stack
// whose overflow is walked depth first (below the width of this tree's widest levels, about
// 3,400 nodes, the ratio is that of the depth-first walk); marking a family of siblings
// together before going down into any, its children's children asked for one family ahead
// (0.78x against 0.80x, within the noise); asking for the parent's world matrix line beside its
// flags in a rebuild; items aligned to 128 bytes so that the flags and the world matrix share a
// pair of lines; no test of the parent's flags (a probe, not correct: the same ratio); leaves
// that marking passes by, each stale while a generation its parent moves on at every marking
// differs from its copy (marking 0.5x, but each leaf's own line, no longer asked for by
// marking, is then waited for in the rebuild: 2.72x against 2.62x); the same with marking asking
// for the leaves' lines (2.74x against 2.55x); the world and local matrices in dense blocks in
// creation order, the item holding references to them (3.3x: a rebuild waits for the item's
// line, then for the block's, and for the parent's two); a rebuilt item asking for its
// children's lines, or marking for each node's local matrix line (no better, or worse). Left:
// each of the three own lines a rebuild reads is needed as long as the local and world matrices
// are full 4x4 matrices read by reference.

#include <benchmark/benchmark.h>

#include <chrono>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/nMatrix.h"
#include "scene/nItem.h"

namespace {

const int kNodes = 10000;
const int kMaxDepth = 8;

struct Layout
{
    std::vector<int> parent;  // parent index, -1 for the root; always below the node's own index
    std::vector<nVector> position, rotation, scale;
};

const Layout& GetLayout()
{
    static Layout layout;
    if (!layout.parent.empty()) return layout;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> pos(-5.0f, 5.0f), angle(-3.0f, 3.0f), scale(0.5f, 1.5f);
    std::vector<int> depth;
    std::vector<int> open;  // nodes that may still take children
    for (int i = 0; i < kNodes; ++i) {
        int p = -1;
        if (i > 0) {
            // Spread the nodes over every depth from 1 to kMaxDepth.
            p = open[std::uniform_int_distribution<int>(0, (int)open.size() - 1)(rng)];
        }
        layout.parent.push_back(p);
        depth.push_back(p < 0 ? 0 : depth[p] + 1);
        if (depth.back() < kMaxDepth) open.push_back(i);
        layout.position.push_back(nVector(pos(rng), pos(rng), pos(rng)));
        layout.rotation.push_back(nVector(angle(rng), angle(rng), angle(rng)));
        layout.scale.push_back(nVector(scale(rng), scale(rng), scale(rng)));
    }
    return layout;
}

nVector RootPosition(int64_t frame)
{
    return nVector((float)(frame % 100) * 0.01f, 1.0f, -2.0f);
}

std::vector<std::unique_ptr<nItem>> BuildHierarchy(const Layout& layout)
{
    std::vector<std::unique_ptr<nItem>> items;
    for (int i = 0; i < kNodes; ++i) {
        items.emplace_back(new nItem(nullptr));
        nItem* item = items.back().get();
        if (layout.parent[i] >= 0) item->SetParent(items[layout.parent[i]].get());
        item->SetPosition(layout.position[i]);
        item->SetRotation(layout.rotation[i]);
        item->SetScale(layout.scale[i]);
    }
    return items;
}

nMatrix4 LocalMatrix(const nVector& position, const nVector& rotation, const nVector& scale)
{
    return nMatrix4::Translation(position) * nMatrix4::FromMatrix3(nMatrix3::FromEulerVector(rotation, RotationOrderYXZ)) *
           nMatrix4::Scaling(scale) * nMatrix4();
}

void BM_HierarchyWorldUpdate(benchmark::State& state)
{
    const Layout& layout = GetLayout();
    std::vector<std::unique_ptr<nItem>> items = BuildHierarchy(layout);
    int64_t frame = 0;
    for (auto _ : state) {
        items[0]->SetPosition(RootPosition(frame++));
        for (const std::unique_ptr<nItem>& item : items) benchmark::DoNotOptimize(item->GetWorldMatrix().m[3]);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_HierarchyWorldUpdate)->Unit(benchmark::kMicrosecond);

void BM_FlatWorldUpdate(benchmark::State& state)
{
    const Layout& layout = GetLayout();
    std::vector<nMatrix4> local(kNodes), world(kNodes);
    for (int i = 0; i < kNodes; ++i) local[i] = LocalMatrix(layout.position[i], layout.rotation[i], layout.scale[i]);

    // The flat loop must produce what the hierarchy produces.
    std::vector<std::unique_ptr<nItem>> items = BuildHierarchy(layout);
    items[0]->SetPosition(RootPosition(7));
    local[0] = LocalMatrix(RootPosition(7), layout.rotation[0], layout.scale[0]);
    world[0] = local[0];
    for (int i = 1; i < kNodes; ++i) world[i] = world[layout.parent[i]] * local[i];
    for (int i = 0; i < kNodes; ++i) {
        const nMatrix4& w = items[i]->GetWorldMatrix();
        for (int k = 0; k < 16; ++k) {
            if (std::fabs(w.m[k] - world[i].m[k]) > 1e-3f * (1.0f + std::fabs(world[i].m[k]))) {
                state.SkipWithError("the flat loop and the hierarchy disagree");
                return;
            }
        }
    }

    int64_t frame = 0;
    for (auto _ : state) {
        local[0] = LocalMatrix(RootPosition(frame++), layout.rotation[0], layout.scale[0]);
        world[0] = local[0];
        for (int i = 1; i < kNodes; ++i) world[i] = world[layout.parent[i]] * local[i];
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_FlatWorldUpdate)->Unit(benchmark::kMicrosecond);

// Both loops frame by frame in one benchmark, so that both see the same machine load; the
// "ratio" counter is the hierarchy's time over the flat loop's (the target is at most 2.5).
void BM_HierarchyOverFlat(benchmark::State& state)
{
    typedef std::chrono::steady_clock Clock;
    const Layout& layout = GetLayout();
    std::vector<std::unique_ptr<nItem>> items = BuildHierarchy(layout);
    std::vector<nMatrix4> local(kNodes), world(kNodes);
    for (int i = 0; i < kNodes; ++i) local[i] = LocalMatrix(layout.position[i], layout.rotation[i], layout.scale[i]);
    Clock::duration hierarchy{}, flat{}, marking{};
    int64_t frame = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        items[0]->SetPosition(RootPosition(frame));
        Clock::time_point marked = Clock::now();
        for (const std::unique_ptr<nItem>& item : items) benchmark::DoNotOptimize(item->GetWorldMatrix().m[3]);
        Clock::time_point t1 = Clock::now();
        marking += marked - t0;
        local[0] = LocalMatrix(RootPosition(frame++), layout.rotation[0], layout.scale[0]);
        world[0] = local[0];
        for (int i = 1; i < kNodes; ++i) world[i] = world[layout.parent[i]] * local[i];
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        hierarchy += t1 - t0;
        flat += t2 - t1;
    }
    state.counters["ratio"] = flat.count() ? (double)hierarchy.count() / (double)flat.count() : 0.0;
    // The part of the hierarchy's time spent marking the tree stale, against the same flat loop.
    state.counters["marking"] = flat.count() ? (double)marking.count() / (double)flat.count() : 0.0;
}
BENCHMARK(BM_HierarchyOverFlat)->Unit(benchmark::kMicrosecond);

}
