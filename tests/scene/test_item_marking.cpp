// Marking a tree far wider than the queue its walk starts with on the stack: moving the root
// reaches every descendant, whether the queue grows or, out of memory, the children it has no
// room for are walked depth first; a subtree already stale is left as it is.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/nMatrix.h"
#include "scene/nItem.h"
#include "tests/support/nAllocationFailure.h"
#include "tests/support/nMathExpect.h"

namespace {

struct WideTree
{
    std::vector<std::unique_ptr<nItem>> items;  // the root first, every parent before its children
    std::vector<int> parent;

    nItem* Add(int p)
    {
        items.emplace_back(new nItem(nullptr));
        parent.push_back(p);
        nItem* item = items.back().get();
        const float k = (float)items.size();
        item->SetPosition(nVector(0.001f * k, 1.0f, -0.002f * k));
        item->SetRotation(nVector(0.0f, 0.0001f * k, 0.0f));
        if (p >= 0) item->SetParent(items[p].get());
        return item;
    }
};

// The root, 1,500 children, two grandchildren each and one great-grandchild below each of those.
WideTree BuildWideTree()
{
    WideTree tree;
    tree.Add(-1);
    std::vector<int> children, grandchildren;
    for (int i = 0; i < 1500; ++i) {
        children.push_back((int)tree.items.size());
        tree.Add(0);
    }
    for (int c : children)
        for (int k = 0; k < 2; ++k) {
            grandchildren.push_back((int)tree.items.size());
            tree.Add(c);
        }
    for (int g : grandchildren) tree.Add(g);
    return tree;
}

TEST(ItemMarking, MovingTheRootOfATreeWiderThanTheQueueReachesEveryNode)
{
    struct Case
    {
        const char* name;
        bool failGrowth;  // the first growth of the queue finds no memory
    };
    const Case kCases[] = {{"the queue grows", false}, {"out of memory once", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WideTree tree = BuildWideTree();
        for (const std::unique_ptr<nItem>& item : tree.items) item->GetWorldMatrix();
        // Some children already stale: marking stops at them, their subtrees stale already.
        for (size_t i = 1; i <= 1500; i += 7) tree.items[i]->SetScale(nVector(1.5f, 1.5f, 1.5f));

        if (c.failGrowth) nFailNthNothrowAllocation(1);
        tree.items[0]->SetPosition(nVector(3.0f, -2.0f, 1.0f));
        if (c.failGrowth) {
            EXPECT_TRUE(nNothrowAllocationFailed());
            nFailNthNothrowAllocation(0);
        }

        for (size_t i = 1; i < tree.items.size(); ++i)
            ASSERT_EQ(tree.items[i]->GetFlags() & (ItemFlagWorldDirty | ItemFlagInverseDirty), (uint32_t)(ItemFlagWorldDirty | ItemFlagInverseDirty)) << "node " << i;
        // Read from the last node back, each through its stale ancestors.
        for (size_t i = tree.items.size() - 1; i > 0; --i) {
            nItem& item = *tree.items[i];
            const nMatrix4 expected = tree.items[tree.parent[i]]->GetWorldMatrix() * item.GetLocalMatrix();
            ASSERT_TRUE(MatrixNear(item.GetWorldMatrix(), expected, 1e-4f)) << "node " << i;
        }
        EXPECT_FLOAT_EQ(tree.items[0]->GetWorldMatrix().m[3], 3.0f);
    }
}

}
