// NML form of a geometry: the "Geometry" root tag with one chunk per kind of data. Bulk data is
// binary (little-endian int32 and float); the older one-tag-per-element chunks are still read.
//
// Every count and block length read from a file is checked against what is already known
// before anything is allocated or indexed: a malformed structure (vertices, polygons) gives one
// error line and an empty geometry; a malformed attribute chunk is dropped with one error line.
#include "resources/nGeometry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nTimer.h"
#include "resources/nMaterial.h"
#include "resources/nResourceLoader.h"

namespace {
// Names (normalised) of the geometries whose files are being read, outermost first.
std::vector<nString>& LoadingNames()
{
    // One list shared by every geometry being read, created on first use; LoadingGuard pushes and
    // pops it around each read, and LoadProxy searches it so that a proxy cannot lead back into a
    // file whose reading has not finished.
    static std::vector<nString> names;
    return names;
}

// Pushes a name for as long as the guard lives, so the list stays balanced on every early return
// of Deserialize. Nested loads stack up: while A reads its proxy B, the list is A then B, and B is
// popped before A. An empty name is neither pushed nor popped.
struct LoadingGuard
{
    bool pushed;
    explicit LoadingGuard(const nString& name) : pushed(!name.IsEmpty())
    {
        if (pushed) LoadingNames().push_back(name);
    }
    ~LoadingGuard()
    {
        if (pushed) LoadingNames().pop_back();
    }
};

// A null name counts every child; otherwise only children with that exact name are counted, which
// ReadMaterials and ReadOlderPolygons use to size their arrays before reading.
int32_t CountChildren(nMetaTag* tag, const char* name)
{
    int32_t n = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = tag->NextChild(it))
        if (!name || c->GetName() == name) ++n;
    return n;
}

// A null tag gives false, so a FirstChildNamed result that found nothing can be passed straight
// in; callers preset the value they want when the tag is missing.
bool IntOf(const nMetaTag* tag, int32_t* out)
{
    return tag && tag->GetValue().GetInt(out);
}

// A row of the proxy table: a true value sets the flag bit, any other value clears it.
template<uint32_t Bit>
void ReadProxyFlag(nGeometry& geometry, nMetaFile*, nMetaTag* tag)
{
    // The unnamed nMetaFile parameter gives this the reader shape that a kTags row expects.
    if (nMLReadTruth(tag)) geometry.proxyFlags |= Bit;
    else geometry.proxyFlags &= ~Bit;
}

// A float value is taken first, then an integer one converted, so both "1" and "1.0" read as 1;
// def is used for a missing tag or a value that is neither.
float FloatOf(const nMetaTag* tag, float def)
{
    float f;
    int32_t i;
    if (!tag) return def;
    if (tag->GetValue().GetFloat(&f)) return f;
    if (tag->GetValue().GetInt(&i)) return (float)i;
    return def;
}

// Bytes are put together from least to most significant, so the result does not depend on the
// host's byte order or on p's alignment; bytes 2C 01 00 00 give 300.
inline int32_t ReadInt(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

// The 32 bits are copied into the float with memcpy rather than by a pointer cast, which keeps the
// read well defined under aliasing rules.
inline float ReadFloat(const uint8_t* p)
{
    uint32_t u = (uint32_t)ReadInt(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The inverse of ReadInt: WriteInt(p, 300) stores 2C 01 00 00, lowest byte first.
inline void WriteInt(uint8_t* p, int32_t v)
{
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

// The float's bit pattern is copied out unchanged and written as a little-endian int, so ReadFloat
// gives back the same bits, NaN and infinities included.
inline void WriteFloat(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    WriteInt(p, (int32_t)u);
}

// The binary block of a Data tag when it holds exactly size bytes; NULL otherwise.
const uint8_t* Block(const nMetaTag* data, uint64_t size)
{
    // Only a binary tag is accepted; any other value type gives NULL, which every caller reports
    // as a size mismatch.
    if (!data || data->GetType() != TagType_Binary) return 0;
    // size is computed by callers in 64 bits, so count * stride cannot wrap before the comparison.
    // A size of 0 is refused, so a zero count never yields a pointer to read from.
    if ((uint64_t)data->GetValue().GetBinaryLength() != size || size == 0) return 0;
    return data->GetValue().GetBinaryData();
}

// 1 / sqrt(x^2 + y^2 + z^2) for every squared length three signed bytes can have (0 gives 0):
// a normal stored as bytes b, read as b / 127 and normalised, is b times this.
struct InverseLengthTable
{
    // The largest squared length is 3 * 128 * 128 = 49152, reached when all three bytes are -128,
    // so the table needs 49153 entries to index it directly.
    static const int kSize = 3 * 128 * 128 + 1;
    float value[kSize];
    InverseLengthTable()
    {
        value[0] = 0.0f;
        // Computed in double and then rounded, so each entry is the float nearest the true value.
        for (int i = 1; i < kSize; ++i) value[i] = (float)(1.0 / std::sqrt((double)i));
    }
};

// count normals of three signed bytes, each read as value / 127 and normalised.
void DecodeNormals(const uint8_t* p, nVector* out, int32_t count)
{
    // Built once, on the first call, and then shared by every later call.
    static const InverseLengthTable table;
    for (int32_t i = 0; i < count; ++i, p += 3) {
        // The casts through int8_t read bytes 128 to 255 as -128 to -1.
        const int x = (int8_t)p[0], y = (int8_t)p[1], z = (int8_t)p[2];
        // The 1/127 scale cancels out in the normalisation, so bytes times the inverse length is
        // the unit vector: bytes (127, 0, 0) give 16129, inverse 1/127, and x = 1. Bytes (0, 0, 0)
        // hit the 0 entry and give a zero normal, not NaN.
        const float inv = table.value[x * x + y * y + z * z];
        out[i] = nVector(x * inv, y * inv, z * inv, 1.0f);
    }
}

void EncodeNormal(uint8_t* p, const nVector& n)
{
    const float c[3] = {n.x, n.y, n.z};
    for (int i = 0; i < 3; ++i) {
        // Clamped into [-1, 1] and scaled to [-127, 127]; the int conversion truncates toward
        // zero, so 0.5 becomes 63.5 and then 63.
        float v = nClamp(c[i], -1.0f, 1.0f) * 127.0f;
        // v == v is false only for NaN, which is written as 0 instead of being converted.
        p[i] = (uint8_t)(int8_t)(v == v ? (int)v : 0);
    }
}

// The binary Data child tag of a new chunk, owning buffer.
nMetaTag* DataTag(uint8_t* buffer, size_t length)
{
    // When the tag cannot be made, the buffer is freed here, so a caller that hands a buffer over
    // never has to free it itself.
    nMetaTag* tag = new (std::nothrow) nMetaTag("Data");
    if (!tag) {
        delete[] buffer;
        return 0;
    }
    // From here the tag owns the buffer; the length is narrowed to int32.
    tag->GetValue().AttachBinary(buffer, (int32_t)length);
    return tag;
}

// Whitespace and every printable ASCII character that is neither a digit nor a letter; ParseWeight
// steps over one of these between numbers.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
           (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// "b0,b1,b2,b3:w0,w1,w2,w3": bone indices clamped to the skin, weights in 0..255 normalised to a
// sum of 1; no weight at all gives bone 0 alone.
void ParseWeight(const char* text, int32_t boneCount, nSkinWeight& out)
{
    // Eight numbers: four bone indices, then four weights. Any the text does not give stay 0.
    int32_t values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const char* p = text ? text : "";
    // Stops after eight numbers or at the end of the text, whichever comes first.
    for (int i = 0; i < 8 && *p; ++i) {
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = *p == '-';
            ++p;
        }
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            // Digits past the cap are consumed but ignored, so v stays below 10^9 and the int32
            // conversion cannot overflow.
            if (v < 100000000) v = v * 10 + (*p - '0');
            ++p;
        }
        values[i] = (int32_t)(negative ? -v : v);
        while (*p && !IsSeparator(*p)) ++p;
        if (*p) ++p;
    }
    float sum = 0.0f;
    // With boneCount 2, "3,1,0,0:128,64,0,0" gives bones 1 (3 clamped), 1, 0, 0 and weights
    // 128/255 and 64/255, summing to 192/255. Dividing by the sum below gives about 0.667 and
    // 0.333.
    for (int i = 0; i < 4; ++i) {
        int32_t bone = values[i];
        if (bone < 0) bone = 0;
        if (bone >= boneCount) bone = boneCount > 0 ? boneCount - 1 : 0;
        out.bone[i] = (uint16_t)bone;
        int32_t w = values[4 + i];
        out.weight[i] = (w < 0 ? 0 : (w > 255 ? 255 : w)) / 255.0f;
        sum += out.weight[i];
    }
    // A sum that is zero or NaN falls back to bone 0 with full weight; the other three bones keep
    // their clamped indices but weigh nothing.
    if (!(sum > 0.0f)) {
        out.weight[0] = 1.0f;
        out.weight[1] = out.weight[2] = out.weight[3] = 0.0f;
        out.bone[0] = 0;
        return;
    }
    for (int i = 0; i < 4; ++i) out.weight[i] /= sum;
}
// ---- Writing: one step a chunk, in the order the table below lists them.

// A chunk tag named tag holding a "Count" and, when its buffer of length bytes could be
// made, a "Data" block that fill writes; failure names what could not be allocated.
template<class Fill>
nMetaTag* BlockChunk(const char* tag, int32_t count, size_t length, const char* failure, Fill fill)
{
    // A chunk is returned even when its buffer cannot be made. It then holds only "Count", and the
    // matching reader finds no Data in it.
    nMetaTag* chunk = new (std::nothrow) nMetaTag(tag);
    if (!chunk) return 0;
    AppendTag(chunk, new (std::nothrow) nMetaTag("Count", count));
    if (uint8_t* buffer = new (std::nothrow) uint8_t[length]) {
        fill(buffer);
        AppendTag(chunk, DataTag(buffer, length));
    } else
        *g_log << "[!] " << failure << "\n";
    return chunk;
}

void WriteRenderWord(const nGeometry& g, const nMLWrite& out)
{
    nMetaTag* word = new (std::nothrow) nMetaTag(out.tag);
    // The two known bits are the only ones written, matching the two names ReadRenderWord sets
    // bits for; any other bit of renderWord is not saved.
    if (!out.Add(word)) return;
    if (g.renderWord & GeometryRenderLit) AppendTag(word, new (std::nothrow) nMetaTag("Lit"));
    if (g.renderWord & GeometryRenderUseNormal) AppendTag(word, new (std::nothrow) nMetaTag("UseNormal"));
}

void WriteVertices(const nGeometry& g, const nMLWrite& out)
{
    // Twelve bytes a vertex: x, y and z as floats. w is not stored, and ReadVertices sets it back
    // to 1.
    out.Add(BlockChunk(out.tag, (int32_t)g.vertexCount, (size_t)g.vertexCount * 12, "Failed to allocate raw vertice buffer.",
                       [&g](uint8_t* buffer) {
                           for (uint32_t i = 0; i < g.vertexCount; ++i) {
                               WriteFloat(buffer + 12 * i, g.vertices[i].x);
                               WriteFloat(buffer + 12 * i + 4, g.vertices[i].y);
                               WriteFloat(buffer + 12 * i + 8, g.vertices[i].z);
                           }
                       }));
}

void WritePolygons(const nGeometry& g, const nMLWrite& out)
{
    // Corners are summed from the polygons themselves rather than taken from bindingCount, so
    // "BindingCount" always describes the Data that follows.
    uint32_t corners = 0;
    for (uint32_t i = 0; i < g.polygonCount; ++i) corners += g.polygons[i].count;
    nMetaTag* chunk = new (std::nothrow) nMetaTag(out.tag);
    if (!out.Add(chunk)) return;
    AppendTag(chunk, new (std::nothrow) nMetaTag("Count", (int32_t)g.polygonCount));
    AppendTag(chunk, new (std::nothrow) nMetaTag("BindingCount", (int32_t)corners));
    // Each polygon takes 8 bytes for its count and material plus 4 bytes a corner: a triangle and
    // a quad give 7 * 4 + 2 * 8 = 44 bytes, the exact size ReadPolygons asks Block for.
    size_t polygonBytes = (size_t)corners * 4 + (size_t)g.polygonCount * 8;
    if (uint8_t* buffer = new (std::nothrow) uint8_t[polygonBytes]) {
        uint8_t* p = buffer;
        for (uint32_t i = 0; i < g.polygonCount; ++i) {
            WriteInt(p, g.polygons[i].count);
            p += 4;
            for (uint32_t k = 0; k < g.polygons[i].count; ++k, p += 4) WriteInt(p, g.polygons[i].bindings[k]);
            WriteInt(p, g.polygons[i].material);
            p += 4;
        }
        AppendTag(chunk, DataTag(buffer, polygonBytes));
    } else
        *g_log << "[!] Failed to allocate raw polygon buffer.\n";
}

// Normals of three signed bytes each, when there are any.
void WriteNormals(const nVector* normals, uint32_t count, const nMLWrite& out)
{
    // An absent or empty array writes no chunk at all, so a reread geometry has no array of that
    // kind.
    if (!normals || count == 0) return;
    out.Add(BlockChunk(out.tag, (int32_t)count, (size_t)count * 3, "Failed to allocate raw normal buffer.", [&](uint8_t* buffer) {
        for (uint32_t i = 0; i < count; ++i) EncodeNormal(buffer + 3 * i, normals[i]);
    }));
}

void WritePolygonNormals(const nGeometry& g, const nMLWrite& out)
{
    // One normal per polygon, the count ReadPolygonNormals compares with polygonCount.
    WriteNormals(g.polygonNormals, g.polygonCount, out);
}

void WriteVertexNormals(const nGeometry& g, const nMLWrite& out)
{
    // One normal per binding (polygon corner), the count ReadVertexNormals compares with
    // bindingCount.
    WriteNormals(g.vertexNormals, g.bindingCount, out);
}

// Four floats a binding when any alpha is below 1, else three.
void WriteColours(const nGeometry& g, const nMLWrite& out)
{
    if (!g.colors || !g.bindingCount) return;
    bool alpha = false;
    // The scan stops at the first alpha below 1, and a single such value gives every binding four
    // floats.
    for (uint32_t i = 0; i < g.bindingCount && !alpha; ++i) alpha = g.colors[i].a < 1.0f;
    // ReadColours tells the two layouts apart by the exact block length, bindingCount * 12 or
    // bindingCount * 16, which can never both match for a nonzero count.
    size_t stride = alpha ? 16 : 12;
    nMetaTag* chunk = new (std::nothrow) nMetaTag(out.tag);
    if (!out.Add(chunk)) return;
    if (uint8_t* buffer = new (std::nothrow) uint8_t[stride * g.bindingCount]) {
        for (uint32_t i = 0; i < g.bindingCount; ++i) {
            uint8_t* p = buffer + stride * i;
            WriteFloat(p, g.colors[i].r);
            WriteFloat(p + 4, g.colors[i].g);
            WriteFloat(p + 8, g.colors[i].b);
            if (alpha) WriteFloat(p + 12, g.colors[i].a);
        }
        AppendTag(chunk, DataTag(buffer, stride * g.bindingCount));
    } else
        *g_log << "[!] Failed to allocate raw normal buffer.\n";
}

void WriteUVSets(const nGeometry& g, const nMLWrite& out)
{
    if (g.uvSetCount == 0) return;
    nMetaTag* chunk = new (std::nothrow) nMetaTag(out.tag);
    if (!out.Add(chunk)) return;
    AppendTag(chunk, new (std::nothrow) nMetaTag("Count", (int32_t)g.uvSetCount));
    // Only slots below both uvSetCount and the array's size are visited; a null slot gets a log
    // line and no Data tag.
    for (uint32_t s = 0; s < g.uvSetCount && s < (uint32_t)kGeometryUVSetCount; ++s) {
        const nVector2* set = g.uvSets[s];
        if (!set) {
            *g_log << "[!] Cannot serialize UV channel as it does not exist.\n";
            continue;
        }
        // Eight bytes a binding, u then v, the layout ReadUVSets checks for in binary sets.
        if (uint8_t* buffer = new (std::nothrow) uint8_t[(size_t)g.bindingCount * 8]) {
            for (uint32_t i = 0; i < g.bindingCount; ++i) {
                WriteFloat(buffer + 8 * i, set[i].x);
                WriteFloat(buffer + 8 * i + 4, set[i].y);
            }
            AppendTag(chunk, DataTag(buffer, (size_t)g.bindingCount * 8));
        } else
            *g_log << "[!] Failed to allocate raw UVs buffer.\n";
    }
}

void WriteSkin(const nGeometry& g, const nMLWrite& out)
{
    // Without bones no Skin chunk is written, and any weights or bind matrices are not saved.
    if (g.boneCount <= 0) return;
    nMetaTag* skin = new (std::nothrow) nMetaTag(out.tag);
    if (!out.Add(skin)) return;
    nMetaTag* bones = new (std::nothrow) nMetaTag("Bones");
    if (!bones) *g_log << "[!] Failed to allocate bone id tag.\n";
    else {
        // One Id for every bone, an empty one when there are no names, because the reader takes
        // the bone count from the number of Bones children.
        for (int32_t b = 0; b < g.boneCount; ++b)
            AppendTag(bones, new (std::nothrow) nMetaTag("Id", g.boneNames ? g.boneNames[b].GetCStr() : ""));
        AppendTag(skin, bones);
    }
    if (g.bindMatrices) {
        nMetaTag* binds = new (std::nothrow) nMetaTag("Binds");
        if (!binds) *g_log << "[!] Failed to allocate bone binding tag.\n";
        else {
            // One matrix for every bone; ReadSkin reads Binds only when its child count equals the
            // bone count.
            for (int32_t b = 0; b < g.boneCount; ++b) AppendTag(binds, g.bindMatrices[b].ToMetaTag("Matrix"));
            AppendTag(skin, binds);
        }
    }
    if (g.skinWeights) {
        nMetaTag* weights = new (std::nothrow) nMetaTag("Weights");
        // When the Weights tag cannot be added, the weights are not written at all.
        if (!AppendTag(skin, weights)) return;
        char text[96];
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            const nSkinWeight& w = g.skinWeights[v];
            // Weights are stored as 0 to 255 and truncated, and ParseWeight divides by their sum,
            // so rounding losses are spread back over the weights: 0.667 and 0.333 become 170 and
            // 84, and read back as 170/254 and 84/254.
            std::snprintf(text, sizeof text, "%d,%d,%d,%d:%d,%d,%d,%d", w.bone[0], w.bone[1], w.bone[2], w.bone[3],
                          (int)(w.weight[0] * 255.0f), (int)(w.weight[1] * 255.0f), (int)(w.weight[2] * 255.0f),
                          (int)(w.weight[3] * 255.0f));
            AppendTag(weights, new (std::nothrow) nMetaTag("W", text));
        }
    }
}

template<nSharedPtr<nGeometry> nGeometry::*Proxy>
void WriteProxy(const nGeometry& g, const nMLWrite& out)
{
    // Only the proxy's name is written; reading it back loads the proxy again through LoadProxy.
    if ((g.*Proxy).IsValid()) out.Value((g.*Proxy)->GetName());
}

// A set flag is written true.
template<uint32_t Bit>
void WriteProxyFlag(const nGeometry& g, const nMLWrite& out)
{
    // A clear bit writes nothing.
    if (g.proxyFlags & Bit) out.Value(true);
}

void WriteMaterials(const nGeometry& g, const nMLWrite& out)
{
    nMetaTag* chunk = new (std::nothrow) nMetaTag(out.tag);
    if (!out.Add(chunk)) return;
    // Each valid material writes its own tag through its Serialize; an invalid slot writes
    // nothing.
    for (uint32_t i = 0; i < g.materialCount; ++i)
        if (g.materials[i].IsValid()) AppendTag(chunk, g.materials[i]->Serialize(out.document));
}

// The root's children in writing order, then the older chunks, only read. The chunks are read by
// nGeometry::ReadChunks, in an order of their own; the values after them by this table, from
// any child of the root, which says any child it does not know.
const nMLTagRule<nGeometry> kTags[] = {
    {"RenderWord", 0, WriteRenderWord},
    {"Vertex", 0, WriteVertices},
    {"Polygon", 0, WritePolygons},
    {"PNormal", 0, WritePolygonNormals},
    {"VNormal", 0, WriteVertexNormals},
    {"RGB", 0, WriteColours},
    {"UV", 0, WriteUVSets},
    {"Skin", 0, WriteSkin},
    {"LodProxy", 0, WriteProxy<&nGeometry::lodProxy>},
    {"LodDistance", nMLField<&nGeometry::lodDistance>, 100.0f},
    {"LodNull", ReadProxyFlag<GeometryLodNull>, WriteProxyFlag<GeometryLodNull>},
    {"ShadowProxy", 0, WriteProxy<&nGeometry::shadowProxy>},
    {"ShadowNull", ReadProxyFlag<GeometryShadowNull>, WriteProxyFlag<GeometryShadowNull>},
    {"ZFar", nMLField<&nGeometry::zFar>,
     [](const nGeometry& g, const nMLWrite& out) {
         // A negative zFar is not written.
         if (g.zFar >= 0.0f) out.Value(g.zFar);
     }},
    {"Materials", 0, WriteMaterials},
    {"AVertex", 0},
    {"APolygon", 0},
    {"ARGB", 0},
    {"AUV", 0},
};
}

nGeometry* nGeometry::LoadProxy(const char* name)
{
    // A null or empty name gives no proxy and no log line.
    if (!name || !*name) return 0;
    // Compared by the files the names find, whatever their spelling.
    nString wanted;
    // Identify reduces a name to the identity of the file it finds, so two spellings of one file
    // compare equal.
    nIO::Identify(name, wanted);
    // A cycle is refused here. While A is read, its LodProxy B is loaded, which pushes B; if B's
    // proxy names A again, A is found in the list and 0 is returned instead of reading A a second
    // time.
    for (const nString& loading : LoadingNames()) {
        nString identity;
        nIO::Identify(loading.GetCStr(), identity);
        if (identity != wanted) continue;
        *g_log << "[!] Proxy '" << name << "' of geometry '" << m_name.GetCStr()
               << "' leads back to a geometry being loaded; ignored.\n";
        return 0;
    }
    // The engine's loader, cached like every geometry when the engine has a cache.
    return LoadGeometry(m_engine, name, false, false);
}

bool nGeometry::Deserialize(nMetaFile* document, nMetaTag* root)
{
    // The timer covers the whole read, proxies included, for the closing log line.
    nTimer timer;
    timer.Start();
    const char* fileName = document ? document->GetFileName().GetCStr() : 0;
    *g_log << "Loading geometry '" << fileName << "'.\n";
    // Bounds are zeroed before anything is checked, so every failure leaves a zero box behind.
    bounds = nMinMax(nVector(0.0f, 0.0f, 0.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f));
    // The root is checked before Clear, so a file with the wrong root leaves the geometry's data
    // as it was.
    if (!root || root->GetName() != "Geometry") {
        *g_log << "[!] Expected <Geometry> root tag, found <" << (root ? root->GetName().GetCStr() : "")
               << "> in '" << fileName << "'.\n";
        return false;
    }
    // Every earlier array is released first; the readers count on starting from an empty geometry.
    Clear();
    // The file name is preferred and m_name used without one. The guard lives until Deserialize
    // returns, so every proxy loaded by ReadChunks sees this geometry as being loaded.
    LoadingGuard guard(document && !document->GetFileName().IsEmpty() ? document->GetFileName() : m_name);
    // A malformed structure leaves no partly read arrays behind.
    if (!ReadChunks(document, root)) {
        Clear();
        return false;
    }
    if (vertexCount == 0) {
        *g_log << "[!] No vertice in geometry '" << m_name.GetCStr() << "'.\n";
        Clear();
        return false;
    }
    if (polygonCount == 0) {
        *g_log << "[!] No polygon in geometry '" << m_name.GetCStr() << "'.\n";
        Clear();
        return false;
    }
    // A geometry without materials gets one, so material index 0, which every polygon may use,
    // exists.
    if (materialCount == 0) {
        AllocateMaterials(1, true);
        *g_log << "[*] Expected at least one material in geometry '" << m_name.GetCStr() << "'.\n";
    }
    // Bounds are computed once the vertices are final.
    ComputeBounds(bounds, 0);
    timer.Stop();
    char ms[32];
    // Milliseconds with three decimals for the summary line.
    std::snprintf(ms, sizeof ms, "%.3f", timer.GetLastMs());
    *g_log << "Done in " << ms << "ms. " << (int32_t)vertexCount << " vertice, " << (int32_t)polygonCount
           << " polygon(s), " << (int32_t)materialCount << " material(s).\n";
    return true;
}

// The chunks in their reading order, each read when present; an older form is read only
// without its newer one. A step gives false when the geometry is malformed (reported).
bool nGeometry::ReadChunks(nMetaFile* document, nMetaTag* root)
{
    typedef bool (nGeometry::*Read)(nMetaFile*, nMetaTag*);
    // One chunk kind: its current name and reader, and an optional older name with the reader for
    // that form.
    struct Step
    {
        const char* chunk;
        Read read;
        const char* olderChunk;
        Read readOlder;
    };
    // The order matters. Vertex comes before Polygon so that polygon corners can be checked
    // against vertexCount. Polygon comes before the normals, colours and UVs, whose counts are
    // compared with polygonCount or bindingCount. Skin comes after Vertex, since weights are one
    // per vertex.
    static const Step kSteps[] = {
        {"Materials", &nGeometry::ReadMaterials, 0, 0},
        {"RenderWord", &nGeometry::ReadRenderWord, 0, 0},
        {"Vertex", &nGeometry::ReadVertices, "AVertex", &nGeometry::ReadOlderVertices},
        {"Polygon", &nGeometry::ReadPolygons, "APolygon", &nGeometry::ReadOlderPolygons},
        {"PNormal", &nGeometry::ReadPolygonNormals, 0, 0},
        {"VNormal", &nGeometry::ReadVertexNormals, 0, 0},
        {"Skin", &nGeometry::ReadSkin, 0, 0},
        {"RGB", &nGeometry::ReadColours, "ARGB", &nGeometry::ReadOlderColours},
        {"UV", &nGeometry::ReadUVSets, "AUV", &nGeometry::ReadUVSets},
        {"LodProxy", &nGeometry::ReadLodProxy, 0, 0},
        {"ShadowProxy", &nGeometry::ReadShadowProxy, 0, 0},
    };
    for (const Step& step : kSteps) {
        Read read = step.read;
        nMetaTag* chunk = FirstChildNamed(root, step.chunk);
        // The older chunk is looked up only when the current one is missing, so a file with both
        // is read in the current form alone.
        if (!chunk && step.olderChunk && (chunk = FirstChildNamed(root, step.olderChunk))) read = step.readOlder;
        // Only a false from a step stops the read; a dropped attribute chunk still returns true.
        if (chunk && !(this->*read)(document, chunk)) return false;
    }
    // The values after the chunks: every one of the root's children is looked at, the last counts.
    nMLReadChildren(*this, document, root, kTags, "Geometry");
    return true;
}

// One material per "Material" child, in order.
bool nGeometry::ReadMaterials(nMetaFile* document, nMetaTag* chunk)
{
    // One slot for each Material child; the index check below keeps the writes inside however many
    // slots were allocated.
    int32_t count = CountChildren(chunk, "Material");
    if (AllocateMaterials((uint32_t)count, true)) {
        uint32_t i = 0;
        nMetaTagIterator it;
        while (nMetaTag* c = chunk->NextChild(it))
            if (c->GetName() == "Material" && i < materialCount) {
                if (materials[i].IsValid()) materials[i]->Deserialize(document, c);
                ++i;
            }
    }
    return true;
}

// The bits of the known children; "RGB" is accepted and ignored.
bool nGeometry::ReadRenderWord(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    // Cleared first, so only the children present set bits.
    renderWord = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        if (c->GetName() == "Lit") renderWord |= GeometryRenderLit;
        else if (c->GetName() == "UseNormal") renderWord |= GeometryRenderUseNormal;
        else if (c->GetName() != "RGB")
            nMLWarningStart(c) << "Unknown tag '" << c->GetName().GetCStr() << "' in geometry '" << name << "'.\n";
    }
    return true;
}

// "Count", then a "Data" block of three floats a vertex.
bool nGeometry::ReadVertices(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    int32_t count = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        // Count must come before Data among the children: a Data seen first finds count still 0
        // and fails.
        if (c->GetName() == "Count") IntOf(c, &count);
        else if (c->GetName() == "Data") {
            if (count <= 0) {
                *g_log << "[!] Incomplete vertex chunk loading '" << name << "', expected vertex count integer tag.\n";
                return false;
            }
            // The block length is checked before anything is allocated, so a count that lies about
            // the data cannot lead to a large allocation.
            const uint8_t* block = Block(c, (uint64_t)count * 12);
            if (!block) {
                *g_log << "[!] Vertex data of geometry '" << name << "' does not hold " << count << " vertices.\n";
                return false;
            }
            if (!AllocateVertices((uint32_t)count)) {
                *g_log << "[!] Incomplete vertex chunk loading '" << name << "', expected vertex count integer tag.\n";
                return false;
            }
            for (int32_t i = 0; i < count; ++i, block += 12)
                vertices[i] = nVector(ReadFloat(block), ReadFloat(block + 4), ReadFloat(block + 8), 1.0f);
            // Only the first Data tag is read. A chunk without one returns true and leaves
            // vertexCount 0, which Deserialize then rejects.
            break;
        }
    }
    return true;
}

// "Count", then a "Data" tag of one vector tag a vertex.
bool nGeometry::ReadOlderVertices(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    int32_t count = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        if (c->GetName() == "Count") IntOf(c, &count);
        else if (c->GetName() == "Data") {
            // The count may not exceed the number of children, so the allocation is bounded by the
            // data actually in the file.
            if (count <= 0 || count > c->GetChildCount() || !AllocateVertices((uint32_t)count)) {
                *g_log << "[!] Incomplete vertex chunk loading '" << name << "', expected vertex count integer tag.\n";
                return false;
            }
            int32_t i = 0;
            nMetaTagIterator vi;
            while (nMetaTag* v = c->NextChild(vi)) {
                if (i >= count) {
                    *g_log << "[!] Corrupter <AVertex> tag, more vertice than expected.\n";
                    break;
                }
                // Each vertex starts from the origin, with w forced to 1 after the tag is read.
                vertices[i] = nVector(0.0f, 0.0f, 0.0f, 1.0f);
                vertices[i].FromMetaTag(v);
                vertices[i].w = 1.0f;
                ++i;
            }
            break;
        }
    }
    return true;
}

// "Count" and "BindingCount", then a "Data" block: per polygon its corner count, its corners'
// vertex indices and its material.
bool nGeometry::ReadPolygons(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    int32_t count = 0, corners = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        if (c->GetName() == "Count") IntOf(c, &count);
        else if (c->GetName() == "BindingCount") IntOf(c, &corners);
        else if (c->GetName() == "Data") {
            if (count <= 0 || corners <= 0) {
                *g_log << "[!] Incomplete polygon chunk loading '" << name << "'.\n";
                return false;
            }
            // Computed in 64 bits; with the exact-length check, reading count polygons of at most
            // corners corners in total never leaves the block.
            const uint8_t* block = Block(c, (uint64_t)corners * 4 + (uint64_t)count * 8);
            if (!block) {
                *g_log << "[!] Polygon data of geometry '" << name << "' does not hold " << count
                       << " polygons of " << corners << " corners.\n";
                return false;
            }
            if (!AllocatePolygons((uint32_t)count)) {
                *g_log << "[!] Could not allocate polygon/binding memory.\n";
                return false;
            }
            // All corners share one array; each polygon's bindings pointer points into it at its
            // own offset.
            bindings = new (std::nothrow) int32_t[corners];
            if (!bindings) {
                *g_log << "[!] Could not allocate polygon/binding memory.\n";
                return false;
            }
            bindingCount = (uint32_t)corners;
            int32_t used = 0;
            for (int32_t i = 0; i < count; ++i) {
                int32_t n = ReadInt(block);
                block += 4;
                // n must fit the 16-bit corner count and the corners still free: with corners 7, a
                // first polygon of 3 leaves at most 4 for the rest.
                if (n < 0 || n > 65535 || n > corners - used) {
                    *g_log << "[!] Polygon " << i << " of geometry '" << name << "' has a bad corner count (" << n << ").\n";
                    return false;
                }
                nPolygon& p = polygons[i];
                p.count = (uint16_t)n;
                p.bindings = bindings + used;
                for (int32_t k = 0; k < n; ++k, block += 4) {
                    int32_t v = ReadInt(block);
                    // Without vertices the reading fails later with its own message.
                    if (v < 0 || (vertexCount && (uint32_t)v >= vertexCount)) {
                        *g_log << "[!] Polygon " << i << " of geometry '" << name << "' uses vertex " << v
                               << " of " << (int32_t)vertexCount << ".\n";
                        return false;
                    }
                    p.bindings[k] = v;
                }
                used += n;
                // The material index is truncated to 16 bits.
                p.material = (uint16_t)ReadInt(block);
                block += 4;
            }
            break;
        }
    }
    return true;
}

// "Count" and "BindingCount", then a "Data" tag of one tag a polygon ("Count", "Material",
// one "Index" a corner).
bool nGeometry::ReadOlderPolygons(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    int32_t count = 0, corners = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        if (c->GetName() == "Count") IntOf(c, &count);
        else if (c->GetName() == "BindingCount") IntOf(c, &corners);
        else if (c->GetName() == "Data") {
            if (count <= 0 || corners <= 0) {
                *g_log << "[!] Incomplete polygon chunk loading '" << name << "'.\n";
                return false;
            }
            // Only corners actually present are allocated, whatever the counts claim.
            int32_t present = 0, polys = 0;
            nMetaTagIterator pi;
            while (nMetaTag* pt = c->NextChild(pi))
                if (++polys <= count) present += CountChildren(pt, "Index");
            // With Count 2 and BindingCount 7, a triangle child and a quad child pass; fewer
            // children than declared, or a different total of corners, fail.
            if (count > polys || corners != present) {
                *g_log << "[!] Polygon chunk of geometry '" << name << "' declares " << count << " polygons of "
                       << corners << " corners but holds " << polys << " of " << present << ".\n";
                return false;
            }
            if (!AllocatePolygons((uint32_t)count) || !(bindings = new (std::nothrow) int32_t[corners])) {
                *g_log << "[!] Could not allocate polygon/binding memory.\n";
                return false;
            }
            int32_t used = 0, i = 0;
            // The iterator is reset for the second pass over the same children.
            pi = nMetaTagIterator();
            while (nMetaTag* pt = c->NextChild(pi)) {
                // Children past count were allowed by the first pass and are skipped here with a
                // log line.
                if (i >= count) {
                    *g_log << "[!] Corrupted <APolygon> tag, too many polygons.\n";
                    break;
                }
                nPolygon& p = polygons[i++];
                p.bindings = bindings + used;
                p.count = 0;
                p.material = 0;
                int32_t n = 0, material = 0;
                // A polygon without a readable Count or Material keeps 0 corners and material 0,
                // and takes no bindings.
                if (!IntOf(FirstChildNamed(pt, "Count"), &n) || !IntOf(FirstChildNamed(pt, "Material"), &material)) {
                    *g_log << "[!] Corrupt <Polygon> tag in <APolygon>.\n";
                    continue;
                }
                // n must match the Index children actually present, so p.count++ never passes n
                // and the total never passes the corners counted in the first pass.
                if (n != CountChildren(pt, "Index") || n > 65535) {
                    *g_log << "[!] Polygon " << (i - 1) << " of geometry '" << name << "' has a bad corner count (" << n << ").\n";
                    return false;
                }
                nMetaTagIterator ii;
                while (nMetaTag* idx = pt->NextChild(ii)) {
                    if (idx->GetName() != "Index") continue;
                    int32_t v = -1;
                    IntOf(idx, &v);
                    if (v < 0 || (vertexCount && (uint32_t)v >= vertexCount)) {
                        *g_log << "[!] Polygon " << (i - 1) << " of geometry '" << name << "' uses vertex " << v
                               << " of " << (int32_t)vertexCount << ".\n";
                        return false;
                    }
                    p.bindings[p.count++] = v;
                }
                p.material = (uint16_t)material;
                used += n;
            }
            // Polygons without corners leave the tail unused: the count follows the corners.
            bindingCount = (uint32_t)used;
            break;
        }
    }
    return true;
}

// "Count" (the polygon count), then a "Data" block of three signed bytes a polygon.
bool nGeometry::ReadPolygonNormals(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    int32_t count = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        if (c->GetName() == "Count") IntOf(c, &count);
        else if (c->GetName() == "Data") {
            if (count <= 0) {
                *g_log << "[!] Incomplete polygon normal chunk loading '" << name << "'.\n";
                break;
            }
            // Dropped with a log line when it does not fit; the read goes on, since normals are
            // not structure.
            const uint8_t* block = Block(c, (uint64_t)count * 3);
            if ((uint32_t)count != polygonCount || !block) {
                *g_log << "[!] Polygon normals of geometry '" << name << "' do not match its " << (int32_t)polygonCount
                       << " polygons; ignored.\n";
                break;
            }
            // Any earlier array is freed before it is replaced.
            delete[] polygonNormals;
            polygonNormals = AllocateArray<nVector>((size_t)count);
            if (!polygonNormals) {
                *g_log << "[!] Incomplete polygon normal chunk loading '" << name << "'.\n";
                break;
            }
            DecodeNormals(block, polygonNormals, count);
            break;
        }
    }
    return true;
}

// "Count" (the binding count) and a "Data" block of three signed bytes a binding.
bool nGeometry::ReadVertexNormals(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    nMetaTag* countTag = FirstChildNamed(chunk, "Count");
    nMetaTag* data = FirstChildNamed(chunk, "Data");
    int32_t count = 0;
    if (!countTag) *g_log << "[!] No count tag in <VNormal>.\n";
    else if (!data) *g_log << "[!] No data tag in <VNormal>.\n";
    else if (!IntOf(countTag, &count) || count <= 0)
        *g_log << "[!] Incomplete vertex normal chunk loading '" << name << "'.\n";
    else if ((uint32_t)count != bindingCount || !Block(data, (uint64_t)count * 3))
        *g_log << "[!] Vertex normals of geometry '" << name << "' do not match its " << (int32_t)bindingCount
               << " corners; ignored.\n";
    else {
        delete[] vertexNormals;
        vertexNormals = AllocateArray<nVector>((size_t)count);
        if (!vertexNormals) *g_log << "[!] Could not allocate vertex normal memory.\n";
        else {
            // Block is asked again for the same data, which the check above has already shown to
            // match.
            DecodeNormals(Block(data, (uint64_t)count * 3), vertexNormals, count);
        }
    }
    return true;
}

// "Bones" (names), "Binds" (one matrix a bone) and "Weights" (one text a vertex).
bool nGeometry::ReadSkin(nMetaFile*, nMetaTag* chunk)
{
    // Any earlier skin is freed first, so a chunk without Bones leaves the geometry with no skin.
    FreeSkin();
    if (nMetaTag* bones = FirstChildNamed(chunk, "Bones")) {
        int32_t n = bones->GetChildCount();
        // The bone count is the number of Bones children, whatever their names are.
        AllocateSkin(n);
        if (n <= 0)
            *g_log << "[*] Invalid bone count in skin (" << n << ").\n";
        else if (!boneNames) {
            *g_log << "[!] Failed to allocate bone id list.\n";
            FreeSkin();
        } else {
            int32_t i = 0;
            nMetaTagIterator it;
            while (nMetaTag* c = bones->NextChild(it)) {
                const char* text = 0;
                // A child whose value is not a string leaves that bone's name as allocated; i
                // still advances, so names stay aligned with bone indices.
                if (c->GetValue().GetString(&text)) boneNames[i].Set(text);
                ++i;
            }
            nMetaTag* binds = FirstChildNamed(chunk, "Binds");
            // Bind matrices are read only when there is exactly one for every bone, which keeps b
            // below boneCount.
            if (binds && bindMatrices && binds->GetChildCount() == boneCount) {
                int32_t b = 0;
                nMetaTagIterator bi;
                while (nMetaTag* c = binds->NextChild(bi)) bindMatrices[b++].FromMetaTag(c);
            }
        }
    }
    nMetaTag* weights = FirstChildNamed(chunk, "Weights");
    if (boneCount > 0 && weights) {
        int32_t n = weights->GetChildCount();
        // A mismatch is only a warning; the loop below fills at most vertexCount records.
        if ((uint32_t)n != vertexCount)
            *g_log << "[*] Incoherent weight count (" << n << " for " << (int32_t)vertexCount
                   << " vertice (is the skin being declared before the vertice?)).\n";
        // One record per vertex, whatever the file holds: readers index them by vertex.
        if (vertexCount > 0) {
            skinWeights = new (std::nothrow) nSkinWeight[vertexCount];
            if (!skinWeights) *g_log << "[!] Failed to allocate skin weights array.\n";
            else {
                // Bone 0 at full weight for every vertex, so records the file does not give are
                // still usable.
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    nSkinWeight& w = skinWeights[v];
                    w.weight[0] = 1.0f;
                    w.weight[1] = w.weight[2] = w.weight[3] = 0.0f;
                    w.bone[0] = w.bone[1] = w.bone[2] = w.bone[3] = 0;
                }
                uint32_t v = 0;
                nMetaTagIterator it;
                while (nMetaTag* c = weights->NextChild(it)) {
                    // Weight texts past the vertex count are ignored.
                    if (v >= vertexCount) break;
                    const char* text = 0;
                    c->GetValue().GetString(&text);
                    ParseWeight(text, boneCount, skinWeights[v++]);
                }
            }
        }
    }
    return true;
}

// A "Data" block of three floats a binding, or four with alpha.
bool nGeometry::ReadColours(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    nMetaTag* data = FirstChildNamed(chunk, "Data");
    if (!data) *g_log << "[!] Expected <Data> tag under <RGB> tag.\n";
    else {
        // Both lengths are tried, and the exact match picks the layout. A bindingCount of 0
        // matches neither, since Block refuses size 0.
        const uint8_t* rgb = Block(data, (uint64_t)bindingCount * 12);
        const uint8_t* rgba = Block(data, (uint64_t)bindingCount * 16);
        if (!rgb && !rgba)
            *g_log << "[!] Colours of geometry '" << name << "' do not match its " << (int32_t)bindingCount
                   << " corners; ignored.\n";
        else {
            delete[] colors;
            // Every entry is written below, three or four floats, with alpha 1 in the three-float
            // form.
            colors = new (std::nothrow) nGeometryColor[bindingCount];
            if (!colors) *g_log << "[!] Could not allocate RGB channel for geometry '" << name << "'.\n";
            else
                for (uint32_t i = 0; i < bindingCount; ++i) {
                    const uint8_t* p = rgba ? rgba + 16 * i : rgb + 12 * i;
                    colors[i].r = ReadFloat(p);
                    colors[i].g = ReadFloat(p + 4);
                    colors[i].b = ReadFloat(p + 8);
                    colors[i].a = rgba ? ReadFloat(p + 12) : 1.0f;
                }
        }
    }
    return true;
}

// "Count" (the binding count) and a "Data" tag of one "R", "G", "B", "A" tag a binding.
bool nGeometry::ReadOlderColours(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    nMetaTag* countTag = FirstChildNamed(chunk, "Count");
    nMetaTag* data = FirstChildNamed(chunk, "Data");
    int32_t count = 0;
    if (!countTag) *g_log << "[!] No count tag in <ARGB>.\n";
    else if (!data) *g_log << "[!] No data tag in <ARGB>.\n";
    else if (!IntOf(countTag, &count) || count <= 0 || (uint32_t)count != bindingCount)
        *g_log << "[!] Colours of geometry '" << name << "' do not match its " << (int32_t)bindingCount
               << " corners; ignored.\n";
    else {
        delete[] colors;
        colors = new (std::nothrow) nGeometryColor[bindingCount];
        if (!colors) *g_log << "[!] Could not allocate RGB for geometry '" << name << "'.\n";
        else {
            // Opaque black for every binding first, so bindings without a Value tag keep that
            // colour.
            for (uint32_t i = 0; i < bindingCount; ++i) colors[i] = nGeometryColor{0.0f, 0.0f, 0.0f, 1.0f};
            uint32_t i = 0;
            nMetaTagIterator it;
            while (nMetaTag* c = data->NextChild(it)) {
                if (i >= bindingCount) {
                    *g_log << "[!] Too many <Value> tags in RGB list of geometry '" << name << "'.\n";
                    break;
                }
                colors[i].r = FloatOf(FirstChildNamed(c, "R"), 0.0f);
                colors[i].g = FloatOf(FirstChildNamed(c, "G"), 0.0f);
                colors[i].b = FloatOf(FirstChildNamed(c, "B"), 0.0f);
                colors[i].a = FloatOf(FirstChildNamed(c, "A"), 1.0f);
                ++i;
            }
            if (i < bindingCount)
                *g_log << "[*] Not enough <Value> tags in RGB list of geometry '" << name << "'.\n";
        }
    }
    return true;
}

// "Count", then one "Data" a set: a block of two floats a binding ("UV"), or one tag a binding
// holding "U" and "V" ("AUV").
bool nGeometry::ReadUVSets(nMetaFile*, nMetaTag* chunk)
{
    const char* name = m_name.GetCStr();
    // The same reader serves "UV" and "AUV" and tells them apart by the chunk's own name.
    const bool binaryUV = IsTagNamed(chunk, "UV");
    int32_t count = 0;
    if (!IntOf(FirstChildNamed(chunk, "Count"), &count)) {
        *g_log << "[!] Could not locate Count tag in UV tag while loading '" << name << "'.\n";
        return true;
    }
    if (count > kGeometryUVSetCount) {
        *g_log << "[*] '" << name << "' requires more UV channels than this build can handle.\n";
        *g_log << "[*]    Please increase nUVMapCount and recompile nOrvex to fully import this object.\n";
        count = kGeometryUVSetCount;
    }
    if (count < 0) count = 0;
    // Every slot is freed, including those past the new count, so no set from earlier reading
    // survives.
    for (int s = 0; s < kGeometryUVSetCount; ++s) {
        delete[] uvSets[s];
        uvSets[s] = 0;
    }
    // The count is set before any set is read, so a set dropped below leaves a null slot that is
    // still counted.
    uvSetCount = (uint32_t)count;
    int32_t set = 0;
    nMetaTagIterator it;
    while (nMetaTag* c = chunk->NextChild(it)) {
        // Data tags past the count are ignored; other children, such as Count, are skipped.
        if (set >= count) break;
        if (c->GetName() != "Data") continue;
        const uint8_t* block = binaryUV ? Block(c, (uint64_t)bindingCount * 8) : 0;
        if (binaryUV && !block) {
            *g_log << "[!] UV set " << set << " of geometry '" << name << "' does not match its "
                   << (int32_t)bindingCount << " corners; ignored.\n";
            // The set index still moves on, so later sets keep their own slots.
            ++set;
            continue;
        }
        // Binary sets are written whole; older ones read zero where a value is missing.
        nVector2* uv = binaryUV ? AllocateArray<nVector2>(bindingCount)
                                : (bindingCount ? new (std::nothrow) nVector2[bindingCount] : 0);
        if (!uv) {
            *g_log << "[!] could not allocate UV channel for geometry '" << name << "'.\n";
            ++set;
            continue;
        }
        if (binaryUV)
            for (uint32_t i = 0; i < bindingCount; ++i, block += 8) uv[i] = nVector2(ReadFloat(block), ReadFloat(block + 4));
        else {
            uint32_t i = 0;
            nMetaTagIterator vi;
            while (nMetaTag* v = c->NextChild(vi)) {
                if (i >= bindingCount) {
                    *g_log << "[!] Too many <Value> tags in UV channel " << set << " of geometry '" << name << "'.\n";
                    break;
                }
                // A missing U or V reads as 0.
                uv[i++] = nVector2(FloatOf(FirstChildNamed(v, "U"), 0.0f), FloatOf(FirstChildNamed(v, "V"), 0.0f));
            }
        }
        uvSets[set++] = uv;
    }
    return true;
}

// The geometry named by the chunk's text, held as a substitute.
bool nGeometry::ReadLodProxy(nMetaFile*, nMetaTag* chunk)
{
    // A chunk without text clears the proxy; LoadProxy gives 0 for a cycle or a failed load, which
    // also leaves the proxy empty.
    const char* proxy = ReadTagString(chunk);
    lodProxy = proxy ? LoadProxy(proxy) : 0;
    return true;
}

bool nGeometry::ReadShadowProxy(nMetaFile*, nMetaTag* chunk)
{
    const char* proxy = ReadTagString(chunk);
    shadowProxy = proxy ? LoadProxy(proxy) : 0;
    return true;
}

nMetaTag* nGeometry::Serialize(nMetaFile* document)
{
    const char* name = m_name.GetCStr();
    // A geometry without vertices, polygons or materials writes nothing; the same three are
    // required when reading it back.
    if (vertexCount == 0 || !vertices || polygonCount == 0 || !polygons || materialCount == 0) {
        *g_log << "[!] Cannot serialize '" << name << "', geometry is empty.\n";
        return 0;
    }
    nMetaTag* root = nMLNewRecordTag("Geometry", 0);
    if (!root) {
        *g_log << "[!] Could not create root tag to serialize geometry '" << name << "'.\n";
        return 0;
    }
    // Rows are visited in kTags order, so the file's chunks come out in that order; the older
    // chunk rows have no writer.
    nMLWriteChildren(*this, document, root, kTags);
    return root;
}
