/*
 * Holds a shader graph as one root block per render-map channel and owns every block reachable
 * from the roots, a block possibly feeding several others. CollectBlocks walks the graph
 * depth-first with an explicit stack, listing each reachable block once, and Clear deletes that
 * list so a shared block is freed once before the roots are nulled.
 */
#include "resources/nRenderMap.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>

namespace {

const char* const kRenderMapChannelNames[RenderMapChannelCount] = {
    "Normal", "Diffuse", "Modulate", "Specular", "Glossiness", "Constant", "Opacity"};

bool IsRenderMapChannel(int32_t channel)
{
    return channel >= 0 && channel < RenderMapChannelCount;
}

}

const char* GetRenderMapChannelName(int32_t channel)
{
    // Null, unlike the material channel names, for a channel outside 0 to 6.
    return IsRenderMapChannel(channel) ? kRenderMapChannelNames[channel] : 0;
}

nRenderMap::nRenderMap() : posX(0.0f), posY(0.0f), m_roots{0, 0, 0, 0, 0, 0, 0}
{
}

nRenderMap::~nRenderMap()
{
    Clear();
}

void nRenderMap::Clear()
{
    // Clearing is a destructor's work, which may not throw: blocks the system refuses the memory
    // to walk stay allocated until the process ends.
    std::vector<nShaderBlock*> blocks;
    try {
        blocks = CollectBlocks(true);
    } catch (const std::bad_alloc&) {
    }
    for (nShaderBlock* block : blocks)
        delete block;
    for (nShaderBlock*& root : m_roots)
        root = 0;
}

nShaderBlock* nRenderMap::GetRoot(int32_t channel) const
{
    return IsRenderMapChannel(channel) ? m_roots[channel] : 0;
}

void nRenderMap::SetRoot(int32_t channel, nShaderBlock* block)
{
    // A channel out of range is ignored.
    if (IsRenderMapChannel(channel))
        m_roots[channel] = block;
}

bool nRenderMap::IsEmpty() const
{
    return std::all_of(m_roots, m_roots + RenderMapChannelCount, [](const nShaderBlock* b) { return !b; });
}

std::vector<nShaderBlock*> nRenderMap::CollectBlocks(bool inputsFirst) const
{
    std::vector<nShaderBlock*> order;
    std::unordered_set<const nShaderBlock*> seen;
    // Each stack entry is a block and whether its inputs have been pushed already.
    std::vector<std::pair<nShaderBlock*, bool>> stack;
    for (nShaderBlock* root : m_roots) {
        if (!root)
            continue;
        stack.emplace_back(root, false);
        while (!stack.empty()) {
            std::pair<nShaderBlock*, bool> top = stack.back();
            stack.pop_back();
            nShaderBlock* block = top.first;
            if (top.second) {
                order.push_back(block);
                continue;
            }
            // A block reached through two parents is listed only once.
            if (!seen.insert(block).second)
                continue;
            // With inputsFirst the block goes back on the stack marked, under its inputs, so it is
            // listed after them: root A with input B gives B, A, and A, B without.
            if (inputsFirst)
                stack.emplace_back(block, true);
            else
                order.push_back(block);
            // Inputs are pushed in reverse so input 0 is visited first.
            for (unsigned i = block->GetInputCount(); i-- > 0;)
                if (nShaderBlock* input = block->GetInput(i))
                    if (!seen.count(input))
                        stack.emplace_back(input, false);
        }
    }
    return order;
}
