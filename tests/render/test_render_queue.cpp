#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/nRandom.h"
#include "hub/nOrvex.h"
#include "render/nNull_Renderer.h"
#include "render/nRenderQueue.h"
#include "render/nRenderQueueSort.h"

namespace {

// A drawable that appends one record per depth it was given, in order.
class DepthRenderable : public nRenderable
{
public:
    DepthRenderable(std::vector<float> depths, int tag) : m_depths(depths), m_tag(tag) {}

    void Enqueue(nItem* camera, nRenderablePrimitiveList* list, int32_t pass) override
    {
        lastCamera = camera;
        lastPass = pass;
        for (float d : m_depths)
            list->Append(RenderablePrimitiveGeometry, nullptr, d, (void*)(intptr_t)m_tag);
        ++calls;
    }

    nItem* lastCamera = nullptr;
    int32_t lastPass = -1;
    int calls = 0;

private:
    std::vector<float> m_depths;
    int m_tag;
};

// (depth, tag) pairs of a list, read forwards; the backward walk must agree.
std::vector<std::pair<float, int>> Read(const nRenderablePrimitiveList& list)
{
    std::vector<std::pair<float, int>> forward, backward;
    for (auto* n = list.GetHead(); n; n = n->next)
        forward.push_back({n->value->depth, (int)(intptr_t)n->value->payload});
    for (auto* n = list.GetTail(); n; n = n->prev)
        backward.push_back({n->value->depth, (int)(intptr_t)n->value->payload});
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    EXPECT_EQ((int32_t)forward.size(), list.GetCount());
    return forward;
}

nItem* const kCamera = reinterpret_cast<nItem*>(0x10);

TEST(RenderQueue, EqualDepthsComeOutMostRecentlyQueuedFirst)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    DepthRenderable a({5.0f}, 1), b({5.0f}, 2), c({5.0f}, 3);
    r->QueueRenderable(&a);
    r->QueueRenderable(&b);
    r->QueueRenderable(&c);
    r->SetCamera(kCamera);
    nRenderablePrimitiveList list;
    r->BuildPrimitiveList(&list, 1);
    std::vector<std::pair<float, int>> want = {{5, 3}, {5, 2}, {5, 1}};
    EXPECT_EQ(Read(list), want);
    EXPECT_EQ(a.lastCamera, kCamera);
    EXPECT_EQ(a.lastPass, 1);
    DeletePrimitiveList(&list);
}

TEST(RenderQueue, SortIsAscendingAndStable)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    DepthRenderable a({3.0f, -1.0f}, 1), b({3.0f, 0.0f}, 2);
    r->QueueRenderable(&b);
    r->QueueRenderable(&a);  // a is visited first: records 3(a) -1(a) 3(b) 0(b)
    r->SetCamera(kCamera);
    nRenderablePrimitiveList list;
    r->BuildPrimitiveList(&list, 0);
    std::vector<std::pair<float, int>> want = {{-1, 1}, {0, 2}, {3, 1}, {3, 2}};
    EXPECT_EQ(Read(list), want);
    DeletePrimitiveList(&list);
}

TEST(RenderQueue, WithoutCameraTheListIsEmptiedAndStaysEmpty)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    DepthRenderable a({1.0f, 2.0f}, 1);
    r->QueueRenderable(&a);
    r->SetCamera(kCamera);
    nRenderablePrimitiveList list;
    r->BuildPrimitiveList(&list, 0);
    EXPECT_EQ(list.GetCount(), 2);
    r->SetCamera(nullptr);
    r->BuildPrimitiveList(&list, 0);  // the previous records are freed (checked by the sanitizer build)
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a.calls, 1);
}

TEST(RenderQueue, QueueingTwiceVisitsTwiceAndResetEmptiesTheQueue)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    DepthRenderable a({1.0f}, 1);
    ASSERT_TRUE(r->QueueRenderable(&a));
    ASSERT_TRUE(r->QueueRenderable(&a));
    r->SetCamera(kCamera);
    nRenderablePrimitiveList list;
    r->BuildPrimitiveList(&list, 0);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(list.GetCount(), 2);
    r->ResetRenderQueue();
    r->BuildPrimitiveList(&list, 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a.calls, 2);
}

// Random lists of every small size and a few large ones against std::stable_sort, with
// many equal depths, the head and tail nodes taking part in every position.
TEST(RenderQueue, SortAgreesWithAStableSortOnRandomLists)
{
    nRandSeed(3);
    std::vector<int> sizes;
    for (int n = 0; n <= 40; ++n) sizes.push_back(n);
    sizes.push_back(1000);
    sizes.push_back(10000);
    for (int n : sizes) {
        for (int round = 0; round < (n < 100 ? 20 : 1); ++round) {
            nRenderablePrimitiveList list;
            std::vector<std::pair<float, int>> model;
            for (int i = 0; i < n; ++i) {
                float d = (float)nRandInt(n / 3 + 2) - 2.0f;
                list.Append(0, nullptr, d, (void*)(intptr_t)i);
                model.push_back({d, i});
            }
            SortPrimitiveList(&list);
            std::stable_sort(model.begin(), model.end(),
                             [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });
            ASSERT_EQ(Read(list), model) << "size " << n;
            DeletePrimitiveList(&list);
        }
    }
}

// (depth, tag) pairs sorted as the queue sorts them: ascending, equal depths in list order.
std::vector<std::pair<float, int>> StableByDepth(std::vector<std::pair<float, int>> model)
{
    std::stable_sort(model.begin(), model.end(),
                     [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.first < b.first; });
    return model;
}

// A list of the depths in order, each record tagged with its index.
void Fill(nRenderablePrimitiveList& list, const std::vector<float>& depths)
{
    for (size_t i = 0; i < depths.size(); ++i)
        list.Append(0, nullptr, depths[i], (void*)(intptr_t)i);
}

// Depths over the whole float range, negative and positive, with every bit of them in play.
TEST(RenderQueue, SortAgreesWithAStableSortOnRandomFloatDepths)
{
    std::mt19937 random(11);
    for (float range : {1.0f, 500.0f, 1e30f}) {
        std::uniform_real_distribution<float> depth(-range, range);
        std::vector<float> depths(10000);
        for (float& d : depths) d = depth(random);
        for (size_t i = 0; i < depths.size(); i += 7) depths[i] = depths[i / 2];  // some equal depths
        nRenderablePrimitiveList list;
        Fill(list, depths);
        std::vector<std::pair<float, int>> model;
        for (size_t i = 0; i < depths.size(); ++i) model.push_back({depths[i], (int)i});
        SortPrimitiveList(&list);
        EXPECT_EQ(Read(list), StableByDepth(model)) << "range " << range;
        DeletePrimitiveList(&list);
    }
}

// Infinities of one sign are equal depths and keep their order; -0 equals +0; a depth that is
// not a number goes after every number, in list order.
TEST(RenderQueue, InfinitiesZeroesAndNaNSortToFixedPlaces)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> depths = {inf, 1.0f, -inf, inf, nan, 0.0f, -0.0f, -nan, -inf, 2.0f};
    nRenderablePrimitiveList list;
    Fill(list, depths);
    SortPrimitiveList(&list);
    std::vector<int> order, backward;
    for (auto* n = list.GetHead(); n; n = n->next) order.push_back((int)(intptr_t)n->value->payload);
    for (auto* n = list.GetTail(); n; n = n->prev) backward.insert(backward.begin(), (int)(intptr_t)n->value->payload);
    EXPECT_EQ(order, (std::vector<int>{2, 8, 5, 6, 1, 9, 0, 3, 4, 7}));
    EXPECT_EQ(backward, order);
    DeletePrimitiveList(&list);
}

// The records' tags from the head; the walk from the tail must give the same.
std::vector<int> Tags(const nRenderablePrimitiveList& list)
{
    std::vector<int> forward, backward;
    for (auto* n = list.GetHead(); n; n = n->next) forward.push_back((int)(intptr_t)n->value->payload);
    for (auto* n = list.GetTail(); n; n = n->prev) backward.insert(backward.begin(), (int)(intptr_t)n->value->payload);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ((int32_t)forward.size(), list.GetCount());
    return forward;
}

// The plain merge sort and the flat-key sort give the same order, record for record, on lists
// of every small size and some long ones, with equal depths, both zeroes, infinities and NaNs.
TEST(RenderQueue, FlatKeySortAgreesWithThePlainMergeSort)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {inf, -inf, nan, -nan, 0.0f, -0.0f, 1e-40f, -1e-40f};
    std::mt19937 random(5);
    std::vector<int> sizes;
    for (int n = 0; n <= 33; ++n) sizes.push_back(n);
    for (int n : {255, 256, 257, 4096, 70000}) sizes.push_back(n);
    for (int n : sizes) {
        std::vector<float> depths((size_t)n);
        std::uniform_int_distribution<int> pick(0, 15);
        std::uniform_real_distribution<float> any(-1e6f, 1e6f);
        for (float& d : depths) {
            int k = pick(random);
            d = k < 8 ? specials[k] : (k < 12 ? (float)(k - 10) : any(random));
        }
        nRenderablePrimitiveList flat, plain;
        Fill(flat, depths);
        Fill(plain, depths);
        SortPrimitiveList(&flat);
        SortPrimitiveListByMerging(&plain);
        EXPECT_EQ(Tags(flat), Tags(plain)) << "size " << n;
        DeletePrimitiveList(&flat);
        DeletePrimitiveList(&plain);
    }
}

}

namespace {

// The depths of a list's records, head first.
std::vector<float> Depths(const nRenderablePrimitiveList& list)
{
    std::vector<float> out;
    for (auto* n = list.GetHead(); n; n = n->next) out.push_back(n->value->depth);
    return out;
}

// A renderable deleted while queued leaves the queue: a later build visits the others only.
// The renderer deleted first leaves nothing for a queued renderable to reach when it goes.
// Under the sanitizers a read of either after it is freed fails the test.
TEST(RenderQueue, DeletedRenderablesLeaveTheQueueAndOutliveTheirRenderer)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    r->SetCamera(kCamera);
    auto* gone = new DepthRenderable({1.0f}, 1);
    auto* twice = new DepthRenderable({2.0f}, 2);
    DepthRenderable stays({3.0f}, 3);
    r->QueueRenderable(gone);
    r->QueueRenderable(twice);
    r->QueueRenderable(&stays);
    r->QueueRenderable(twice);
    delete gone;
    delete twice;
    EXPECT_EQ(r->GetQueuedCount(), 4u);
    EXPECT_EQ(r->GetQueued(0), nullptr);  // twice's second entry
    EXPECT_EQ(r->GetQueued(1), &stays);
    nRenderablePrimitiveList list;
    r->BuildPrimitiveList(&list, 0);
    EXPECT_EQ(Depths(list), std::vector<float>{3.0f});
    DeletePrimitiveList(&list);

    // Queued on another renderer, it leaves the first renderer's queue.
    nNull_Renderer other(nullptr, false);
    other.QueueRenderable(&stays);
    EXPECT_EQ(r->GetQueued(1), nullptr);
    EXPECT_EQ(other.GetQueued(0), &stays);
    {
        nNull_Renderer brief(nullptr, false);
        brief.QueueRenderable(&stays);
    }
    EXPECT_EQ(other.GetQueued(0), nullptr);
    other.QueueRenderable(&stays);
    r->ResetRenderQueue();
    EXPECT_EQ(r->GetQueuedCount(), 0u);
}

// The records of a frame come from the renderer's frame arena: a list built while another is
// held (the shadow lists inside the frame) takes fresh records and leaves the held list's
// alone; once every list is emptied the arena rewinds, and the next frame of the same size
// takes from the blocks already there, as one block.
TEST(RenderQueue, FrameRecordsComeFromOneArenaReusedEveryFrame)
{
    nOrvex engine;
    nRenderer* r = engine.GetRenderer();
    r->SetCamera(kCamera);
    std::vector<float> depths;
    for (int i = 0; i < 3000; ++i) depths.push_back((float)(i % 101));
    DepthRenderable many(depths, 1);
    DepthRenderable few({-1.0f, -2.0f, -3.0f}, 2);
    uint32_t capacity = 0;
    for (int frame = 0; frame < 3; ++frame) {
        r->QueueRenderable(&many);
        nRenderablePrimitiveList view;
        r->BuildPrimitiveList(&view, 0);
        const std::vector<float> seen = Depths(view);
        r->ResetRenderQueue();
        r->QueueRenderable(&few);
        for (int light = 0; light < 2; ++light) {
            nRenderablePrimitiveList shadow;
            r->BuildPrimitiveList(&shadow, 1);
            EXPECT_EQ(Depths(shadow), (std::vector<float>{-3.0f, -2.0f, -1.0f}));
            EXPECT_EQ(Depths(view), seen) << "a shadow list took the view's records";
        }
        EXPECT_EQ(r->GetFrameArena().GetLists(), 1u);
        std::vector<float> sorted = depths;
        std::stable_sort(sorted.begin(), sorted.end());
        EXPECT_EQ(seen, sorted);
        DeletePrimitiveList(&view);
        r->ResetRenderQueue();
        EXPECT_EQ(r->GetFrameArena().GetLists(), 0u);
        EXPECT_EQ(r->GetFrameArena().GetBlockCount(), 1u) << "frame " << frame;
        if (frame == 0) capacity = r->GetFrameArena().GetCapacity();
        EXPECT_GE(capacity, 3006u);
        EXPECT_EQ(r->GetFrameArena().GetCapacity(), capacity) << "frame " << frame;
    }
}

// A list standing alone takes from its own arena: emptied and filled again it holds what was
// appended last, and a record appended after a reset is a cleared one.
TEST(RenderQueue, AListOfItsOwnRefillsFromItsOwnArena)
{
    nRenderablePrimitiveList list;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 600; ++i) ASSERT_NE(list.Append(RenderablePrimitiveEmitter, kCamera, (float)(round * 1000 + i), &list), nullptr);
        EXPECT_EQ(list.GetCount(), 600);
        EXPECT_EQ(list.GetHead()->value->depth, (float)(round * 1000));
        EXPECT_EQ(list.GetTail()->value->depth, (float)(round * 1000 + 599));
        EXPECT_EQ(list.GetTail()->value->owner, kCamera);
        list.Reset();
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetHead(), nullptr);
    }
}

}
