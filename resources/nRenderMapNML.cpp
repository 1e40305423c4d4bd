// The "ShaderMap" NML tag: reading and writing of nRenderMap. The blocks are a flat list of
// "Entry" tags in "Map"; each root is a tree of "Block" tags that name entries by index and give
// their inputs, so a block reached from several places is one entry and one object.
#include "resources/nRenderMap.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "resources/nMaterial.h"

namespace {

// Graph levels a branch may nest; deeper Block tags are refused with a line.
const int kMaxBranchDepth = 256;

// Each character of a swizzle mask is stored as its position in this string, so "xyzw" reads as
// codes 1, 2, 3, 4. NewParams turns codes back into these letters, so the two must keep the same
// order.
const char kSwizzleLetters[] = "nxyzw";  // codes 0 to 4
// Each character of a build mask is stored as its position in this string, so "x01w" reads as
// codes 2, 0, 1, 5.
const char kBuildLetters[] = "01xyzw";   // modes 0 to 5

// Returns false when there is no child of that name or its value cannot be read as an integer.
// Only a successful read is meant to fill *out, and callers test the result before using it.
bool ReadInt(nMetaTag* tag, const char* name, int32_t* out)
{
    nMetaTag* child = FirstChildNamed(tag, name);
    return child && ReadTagInt(child, *out);
}

// Characters of text read as codes through letters, up to four; a character not among the
// letters (the end of a shorter text included) logs message and stops.
void ReadMask(nMetaTag* tag, const char* letters, int32_t* codes, const char* message)
{
    // A tag that is not a string, or that has no text, falls back to the empty string. The first
    // character then fails, the message is logged and codes are left untouched.
    const char* text = "";
    if (tag->GetType() == TagType_String && tag->GetValue().GetText().GetCStr())
        text = tag->GetValue().GetText().GetCStr();
    for (int i = 0; i < 4; ++i) {
        // The zero test comes first because strchr would find the terminator of letters for a zero
        // character and return a match. Codes filled before a failing character keep their new
        // values.
        const char* found = text[i] ? strchr(letters, text[i]) : 0;
        if (!found) {
            *g_log << "[!] " << message;
            return;
        }
        // The pointer difference is the letter's position, e.g. 'z' in "nxyzw" gives 3.
        codes[i] = (int32_t)(found - letters);
    }
}

// How each kind reads the children of its "Param" tag: one row per parameter, read when the
// child is there.
struct ParamRule
{
    // Compared with GetKind() of the block being read.
    int32_t kind;
    // Name of the child of "Param" that this row reads, and the same name NewParams writes.
    const char* tag;
    // Called only with the first child of that name; the row does nothing when the child is
    // absent.
    void (*read)(nOrvex* engine, nShaderBlock& block, nMetaTag* child);
};

void ReadWrap(nMetaTag* child, uint8_t& wrap)
{
    // A Real tag, or one that does not read as a bool, leaves wrap unchanged.
    bool flag = false;
    if (child->GetType() != TagType_Real && ReadTagBool(child, flag))
        wrap = flag ? 1 : 0;
}

// Four values in the Vector form; a missing W keeps the one given.
void ReadValues(nMetaTag* child, float* values, float w)
{
    // Seeding v with the current x, y and z and the given w means any component the read leaves
    // unset goes back unchanged.
    nVector v(values[0], values[1], values[2], w);
    ReadTagVector(child, v);
    values[0] = v.x, values[1] = v.y, values[2] = v.z, values[3] = v.w;
}

// A kind may have several rows, such as Sampler2D and Constant. To add a parameter, add a row here
// and the matching case in NewParams, with the same tag name, so files read back what they wrote.
const ParamRule kParamRules[] = {
    {ShaderBlockUV, "Channel", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadTagInt(t, b.index); }},
    {ShaderBlockRenderBuffer, "Buffer", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadTagInt(t, b.index); }},
    {ShaderBlockMaterialParam, "Param", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadTagInt(t, b.index); }},
    {ShaderBlockTexture, "Texture", [](nOrvex* e, nShaderBlock& b, nMetaTag* t) {
         // If the tag gives no string, the block keeps its current texture.
         if (const char* name = ReadTagString(t))
             b.texture = LoadMaterialTexture(e, name, t);
     }},
    {ShaderBlockSampler2D, "WrapU", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadWrap(t, b.wrapU); }},
    {ShaderBlockSampler2D, "WrapV", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadWrap(t, b.wrapV); }},
    {ShaderBlockConstant, "Type", [](nOrvex*, nShaderBlock& b, nMetaTag* t) {
         // The constant type changes only when the integer reads.
         int32_t type = 0;
         if (ReadTagInt(t, type))
             b.constantType = (uint32_t)type;
     }},
    {ShaderBlockConstant, "Value", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadValues(t, b.values, 1.0f); }},
    {ShaderBlockColor, "Color", [](nOrvex*, nShaderBlock& b, nMetaTag* t) { ReadValues(t, b.values, 1.0f); }},
    {ShaderBlockSwizzle, "Swizzle", [](nOrvex*, nShaderBlock& b, nMetaTag* t) {
         ReadMask(t, kSwizzleLetters, b.codes, "Unexpected end of swizzle mask.\n");
     }},
    {ShaderBlockBuild, "Build", [](nOrvex*, nShaderBlock& b, nMetaTag* t) {
         ReadMask(t, kBuildLetters, b.codes, "Unexpected end of build mask.\n");
     }},
};

// Walks every row of the table and applies those whose kind matches the block, each to its own
// named child of param.
void ReadParams(nOrvex* engine, nShaderBlock* block, nMetaTag* param)
{
    // A Constant given parameters starts from (0, 0, 0, 1).
    if (block->GetKind() == ShaderBlockConstant)
        block->values[3] = 1.0f;
    for (const ParamRule& rule : kParamRules)
        if (rule.kind == block->GetKind())
            if (nMetaTag* child = FirstChildNamed(param, rule.tag))
                rule.read(engine, *block, child);
}

// The entries of a "Map" tag, one slot per Entry (NULL where the entry could not be read).
// Every block made is also recorded in made, whatever becomes of it.
bool ParseShaderBlockMap(nOrvex* engine, nMetaTag* map, std::vector<nShaderBlock*>& blocks,
                         std::vector<nShaderBlock*>& made)
{
    // Returns before clearing, so blocks is left as it came when the root tag has the wrong name.
    if (!IsTagNamed(map, "Map")) {
        nMLLogWrongRoot(map, "Could not parse map. Root tag id is incorrect (");
        return false;
    }
    // Clearing makes slot numbers start at 0 and follow Entry order, which is what the Index of a
    // Block tag counts.
    blocks.clear();
    nMetaTagIterator it;
    while (nMetaTag* entry = map->NextChild(it)) {
        if (!IsTagNamed(entry, "Entry")) {
            *g_log << "[*] Unexpected tag '" << entry->GetName().GetCStr() << "' in shader map.\n";
            continue;
        }
        // The slot is reserved before any check, so an unreadable Entry still takes an index and
        // stays NULL. Entries [Color, bad, Swizzle] give [C, NULL, S], and Index 2 still means the
        // Swizzle. Tags that are not "Entry" take no slot.
        const int32_t slot = (int32_t)blocks.size();
        blocks.push_back(0);
        nMetaTag* type = FirstChildNamed(entry, "Type");
        if (!type) {
            *g_log << "[*] Shader map entry " << slot << " has no type.\n";
            continue;
        }
        const char* name = ReadTagString(type);
        const int32_t kind = FindShaderBlockKind(name ? name : "");
        if (kind == ShaderBlockNone) {
            *g_log << "[!] Invalid block type '" << (name ? name : "") << "'.\n";
            continue;
        }
        nShaderBlock* block = nShaderBlock::New(kind);
        if (!block) {
            *g_log << "[!] Failed to allocate shader block.\n";
            continue;
        }
        // Recorded before the parameters are read, so Parse can delete this block later if no root
        // reaches it.
        made.push_back(block);
        if (nMetaTag* param = FirstChildNamed(entry, "Param"))
            ReadParams(engine, block, param);
        // The block's position changes only when Pos is present and reads as a vector.
        nVector2 pos;
        if (nMetaTag* posTag = FirstChildNamed(entry, "Pos"))
            if (ReadTagVector(posTag, pos))
                block->posX = pos.x, block->posY = pos.y;
        blocks[slot] = block;
    }
    // Returns true even when no entry could be read; the failures are NULL slots.
    return true;
}

// Text for the refusal warning in Build; any other check value gives an empty string.
const char* RefusalText(ShaderInputCheck check)
{
    switch (check) {
        case ShaderInputNoSlot: return "it has no such input";
        case ShaderInputWrongType: return "the types do not match";
        case ShaderInputCycle: return "the link would close a cycle";
        default: return "";
    }
}

// Shared across all channel roots in one Parse, so made and warned cover the whole document.
struct BranchReader
{
    nOrvex* engine;
    std::vector<nShaderBlock*> made;  // every block read, reachable or not
    // Lines already written by Warn.
    std::unordered_set<std::string> warned;

    nShaderBlock* Build(nMetaTag* tag, const std::vector<nShaderBlock*>* blocks, int depth);
    // A fault of the branches, written once however many Block tags repeat it (a block nested in
    // itself level after level).
    void Warn(const std::string& line)
    {
        // insert().second is true only the first time a line is seen.
        if (warned.insert(line).second) *g_log << line.c_str();
    }
};

// With blocks NULL (the ShaderMap had no Map), the branch must carry its own Map. That map is read
// into own and passed down the recursion, and every block from it is still recorded in made.
nShaderBlock* BranchReader::Build(nMetaTag* tag, const std::vector<nShaderBlock*>* blocks, int depth)
{
    std::vector<nShaderBlock*> own;
    if (!blocks) {
        nMetaTag* map = FirstChildNamed(tag, "Map");
        if (!map) {
            Warn("[!] No map to build shader branch.\n");
            return 0;
        }
        if (!ParseShaderBlockMap(engine, map, own, made))
            return 0;
        blocks = &own;
    }
    // Roots start at depth 0 and each Input level adds one. A Block at depth 257 yields NULL,
    // which its parent then checks like any other input.
    if (depth > kMaxBranchDepth) {
        Warn("[!] Shader branch nested deeper than " + std::to_string(kMaxBranchDepth) + " blocks.\n");
        return 0;
    }
    int32_t index = 0;
    if (!ReadInt(tag, "Index", &index)) {
        Warn("[!] No block index found.\n");
        return 0;
    }
    // A negative index and one at or past the end are refused alike.
    if (index < 0 || index >= (int32_t)blocks->size()) {
        Warn("[*] Block index " + std::to_string(index) + " is past the end of the shader map.\n");
        return 0;
    }
    nShaderBlock* block = (*blocks)[index];
    // An unreadable entry comes back as NULL. A block with no inputs ignores any Input tag.
    if (!block || block->GetInputCount() == 0)
        return block;
    // Without an Input tag, the block keeps the inputs an earlier Block tag for the same index
    // gave it. The writer relies on this when it writes a shared block a second time as its index
    // alone.
    nMetaTag* inputs = FirstChildNamed(tag, "Input");
    if (!inputs)
        return block;
    // slot advances for every child, refused ones included, so the n-th child of Input always
    // targets input n. A refused input leaves that slot as it was.
    unsigned slot = 0;
    nMetaTagIterator it;
    while (nMetaTag* child = inputs->NextChild(it)) {
        if (IsTagNamed(child, "None")) {
            block->SetInput(slot, 0);
        } else {
            // The input is built before the check, so CheckInput sees it with its own inputs
            // already connected. A refused input is not deleted here; it stays in made.
            nShaderBlock* input = Build(child, blocks, depth + 1);
            const ShaderInputCheck check = block->CheckInput(slot, input);
            if (check == ShaderInputAccepted)
                block->SetInput(slot, input);
            else
                Warn("[*] Shader map block " + std::to_string(index) + " ('" + GetShaderBlockKindName(block->GetKind()) +
                     "') refuses input " + std::to_string(slot) + ": " + RefusalText(check) + ".\n");
        }
        ++slot;
    }
    return block;
}

// Mirrors kParamRules: each case writes the same tag names the reader looks for.
nMetaTag* NewParams(const nShaderBlock* block)
{
    nMetaTag* param = new (std::nothrow) nMetaTag("Param");
    if (!param)
        return 0;
    const nVector values(block->values[0], block->values[1], block->values[2], block->values[3]);
    // Zero-filled, so mask[4] ends the four-letter string.
    char mask[5] = {0, 0, 0, 0, 0};
    switch (block->GetKind()) {
        case ShaderBlockUV:
            AppendTag(param, new (std::nothrow) nMetaTag("Channel", block->index));
            break;
        case ShaderBlockRenderBuffer:
            AppendTag(param, new (std::nothrow) nMetaTag("Buffer", block->index));
            break;
        case ShaderBlockMaterialParam:
            AppendTag(param, new (std::nothrow) nMetaTag("Param", block->index));
            break;
        case ShaderBlockTexture:
            if (block->texture.IsValid() && !block->texture->GetName().IsEmpty())
                AppendTag(param, new (std::nothrow) nMetaTag("Texture", block->texture->GetName().GetCStr()));
            break;
        case ShaderBlockSampler2D:
            AppendTag(param, new (std::nothrow) nMetaTag("WrapU", block->wrapU != 0));
            AppendTag(param, new (std::nothrow) nMetaTag("WrapV", block->wrapV != 0));
            break;
        case ShaderBlockConstant:
            AppendTag(param, new (std::nothrow) nMetaTag("Type", (int32_t)block->constantType));
            AppendTag(param, values.ToMetaTag("Value", true));
            break;
        case ShaderBlockColor:
            AppendTag(param, values.ToMetaTag("Color", true));
            break;
        case ShaderBlockSwizzle:
        case ShaderBlockBuild: {
            const bool swizzle = block->GetKind() == ShaderBlockSwizzle;
            const char* letters = swizzle ? kSwizzleLetters : kBuildLetters;
            // Number of letters in the chosen table, i.e. the number of valid codes.
            const int32_t count = swizzle ? 5 : 6;
            for (int i = 0; i < 4; ++i)
                mask[i] = (block->codes[i] >= 0 && block->codes[i] < count) ? letters[block->codes[i]] : letters[0];
            AppendTag(param, new (std::nothrow) nMetaTag(swizzle ? "Swizzle" : "Build", mask));
            break;
        }
        default:
            break;
    }
    return param;
}

// Position of block in the list that Serialize also writes as Entries, so it is the Index the
// reader resolves. Returns -1 when the block is not there.
int32_t IndexOf(const std::vector<nShaderBlock*>& blocks, const nShaderBlock* block)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] == block)
            return (int32_t)i;
    return -1;
}

// The Block tag of block and, below it, of every connected input. A block already written
// elsewhere is written as its index alone: the reader keeps the inputs it read the first time,
// and a graph whose blocks share inputs level after level stays the size of the graph instead of
// doubling with every level.
nMetaTag* NewBranch(const std::vector<nShaderBlock*>& blocks, const nShaderBlock* block,
                    std::unordered_set<const nShaderBlock*>& written)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Block");
    if (!tag)
        return 0;
    AppendTag(tag, new (std::nothrow) nMetaTag("Index", IndexOf(blocks, block)));
    // The block is marked written only when it has inputs. The first Block tag for a block carries
    // its inputs, and later ones carry only Index. For example, with A feeding B and C, the second
    // tag for A is just its index.
    if (block->GetInputCount() == 0 || !written.insert(block).second)
        return tag;
    nMetaTag* inputs = new (std::nothrow) nMetaTag("Input");
    if (!AppendTag(tag, inputs))
        return tag;
    // Writes one child per input in slot order, with None for an empty slot, which matches the
    // reader's slot counting.
    for (unsigned i = 0; i < block->GetInputCount(); ++i) {
        const nShaderBlock* input = block->GetInput(i);
        AppendTag(inputs, input ? NewBranch(blocks, input, written) : new (std::nothrow) nMetaTag("None"));
    }
    return tag;
}

}

// The whole map is cleared before reading, so a failed or partial read never mixes with the old
// graph.
bool nRenderMap::Parse(nOrvex* engine, nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "ShaderMap", "shader map"))
        return false;
    Clear();
    BranchReader reader{engine, {}, {}};
    std::vector<nShaderBlock*> blocks;
    bool haveMap = false;
    // The top-level Map is optional. Without it, each channel's Block must carry its own Map.
    if (nMetaTag* map = FirstChildNamed(tag, "Map"))
        haveMap = ParseShaderBlockMap(engine, map, blocks, reader.made);
    nVector2 pos;
    if (nMetaTag* posTag = FirstChildNamed(tag, "Pos"))
        if (ReadTagVector(posTag, pos))
            posX = pos.x, posY = pos.y;
    // Each channel reads the first Block under the tag named after it; a channel with no branch
    // keeps the root Clear left.
    for (int32_t channel = 0; channel < RenderMapChannelCount; ++channel) {
        nMetaTag* root = FirstChildNamed(tag, GetRenderMapChannelName(channel));
        nMetaTag* branch = root ? FirstChildNamed(root, "Block") : 0;
        if (branch)
            m_roots[channel] = reader.Build(branch, haveMap ? &blocks : 0, 0);
    }
    // Only the blocks the roots reach belong to the map.
    const std::vector<nShaderBlock*> kept = CollectBlocks(true);
    const std::unordered_set<nShaderBlock*> reachable(kept.begin(), kept.end());
    // Each block appears in made once, so each unreached block is deleted exactly once, whichever
    // map it came from.
    for (nShaderBlock* block : reader.made)
        if (!reachable.count(block))
            delete block;
    // Returns true even if some entries or branches were refused; those faults are only logged.
    return true;
}

nMetaTag* nRenderMap::Serialize(nMetaFile* document) const
{
    nMetaTag* root = new (std::nothrow) nMetaTag("ShaderMap");
    if (!root) {
        *g_log << "[!] Could not serialize shader map. Failed to create root tag.\n";
        return 0;
    }
    AppendTag(root, nVector2(posX, posY).ToMetaTag("Pos"));
    // This order fixes both the Entry order and the indices NewBranch writes.
    const std::vector<nShaderBlock*> blocks = CollectBlocks(false);
    nMetaTag* map = new (std::nothrow) nMetaTag("Map");
    if (AppendTag(root, map)) {
        for (const nShaderBlock* block : blocks) {
            nMetaTag* entry = new (std::nothrow) nMetaTag("Entry");
            if (!AppendTag(map, entry))
                continue;
            AppendTag(entry, new (std::nothrow) nMetaTag("Type", GetShaderBlockKindName(block->GetKind())));
            AppendTag(entry, nVector2(block->posX, block->posY).ToMetaTag("Pos"));
            AppendTag(entry, NewParams(block));
        }
    } else {
        *g_log << "[!] Failed to allocate root tag.\n";
    }
    // Shared by all channels, so a block under two roots has its inputs written only under the
    // first channel that reaches it.
    std::unordered_set<const nShaderBlock*> written;
    for (int32_t channel = 0; channel < RenderMapChannelCount; ++channel) {
        if (!m_roots[channel])
            continue;
        nMetaTag* tag = new (std::nothrow) nMetaTag(GetRenderMapChannelName(channel));
        if (AppendTag(root, tag))
            AppendTag(tag, NewBranch(blocks, m_roots[channel], written));
    }
    return root;
}
