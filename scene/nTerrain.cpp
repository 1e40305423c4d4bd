// Terrains: the height grid and its side files, normals, smoothing, the quadtree with distance
// detail, heights, the NML forms and the managed terrain.
#include "scene/nTerrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/nIO.h"
#include "core/nIOMemoryFS.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "pictures/nPicture.h"
#include "render/nRenderer.h"
#include "resources/nResourceLoader.h"
#include "scene/nCamera.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

namespace {

// GetHeight divides a sample by this, LoadFromPicture multiplies by it, and ComputeNormals divides
// sample differences by it: a sample of 200 reads as height 10.
const float kHeightUnit = 20.0f;  // samples per unit of height
// LoadBlendMap logs an error for a blend texture of any other width, but keeps that texture.
const int32_t kBlendMapWidth = 1024;

// Maps NML text to nTerrainUVAxis values in both directions: ReadLayerTag leaves the axis
// unchanged for text not in the table, and SerializeLayer writes no UVAxis tag for a value not in
// it.
struct UVAxisName
{
    const char* name;
    int32_t axis;
};
const UVAxisName kUVAxes[] = {{"XZ", TerrainUVAxisXZ}, {"XY", TerrainUVAxisXY}, {"ZY", TerrainUVAxisZY}};

// Callback for DeserializeManagedTag; the static_cast requires the item to be an nMTerrain.
bool ReadTerrainTag(nMItem* item, nMetaFile* document, nMetaTag* tag)
{
    return static_cast<nMTerrain*>(item)->GetTerrain().Deserialize(document, tag);
}

// The value of a named child; false when the child is missing or of another kind (said).
bool ReadChildInt(nMetaTag* tag, const char* name, int32_t& out)
{
    nMetaTag* child = FirstChildNamed(tag, name);
    return child && nMLReadValue(child, out);
}

bool ReadChildFloat(nMetaTag* tag, const char* name, float& out)
{
    nMetaTag* child = FirstChildNamed(tag, name);
    return child && nMLReadValue(child, out);
}

// NULL when the child is missing; otherwise whatever ReadTagString gives.
const char* ReadChildString(nMetaTag* tag, const char* name)
{
    nMetaTag* child = FirstChildNamed(tag, name);
    return child ? ReadTagString(child) : 0;
}

// Low byte first: the bytes 0x34, 0x12 give 0x1234, and values from 0x8000 up come out negative
// through the unsigned cast.
int16_t ReadLittleEndian16(const unsigned char* bytes)
{
    return (int16_t)(uint16_t)(bytes[0] | (bytes[1] << 8));
}

}

nTerrainNode::nTerrainNode()
    : terrain(0), column(0), row(0), width(0), height(0), step(0),
      bounds(nVector(0.0f, 0.0f, 0.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f)), children{0, 0, 0, 0}
{
}

// Deleting a node deletes its subtree, so deleting the root frees the whole quadtree; NULL
// children are no-ops.
nTerrainNode::~nTerrainNode()
{
    for (nTerrainNode* child : children) delete child;
}

nTerrain::nTerrain(nOrvex* engine)
    : nItem(engine), m_worldWidth(0.0f), m_worldDepth(0.0f), m_samples(0), m_normals(0), m_gridWidth(0),
      m_gridHeight(0), m_spacing(0.0f), m_root(0), m_material(engine)
{
}

nTerrain::~nTerrain()
{
    delete m_root;
    delete[] m_samples;
    delete[] m_normals;
}

// Grid.

bool nTerrain::SetSize(int32_t w, int32_t h, float p)
{
    // The old grid and tree go before any check, so a refused size still leaves the terrain
    // without samples.
    FreeHeightmap();
    // Sizes beyond the cap, and points per unit whose world size or spacing would not be a
    // finite number, are refused before anything is computed from them.
    const bool sizes = w >= 1 && h >= 1 && w <= kMaxGridSide && h <= kMaxGridSide;
    // The divisions are checked too: a tiny positive p can make 4096 / p or 1 / p infinite, and
    // such a p is refused.
    const bool scale = std::isfinite(p) && p > 0.0f && std::isfinite((float)kMaxGridSide / p) && std::isfinite(1.0f / p);
    if (!sizes || !scale) {
        *g_log << "[!] Terrain size " << w << " x " << h << " at " << p
               << " points per unit is out of range (1 to " << kMaxGridSide << " samples a side, a positive number of points).\n";
        return false;
    }
    // One extra column and row hold the edge copies; a 4096 side gives 4097 x 4097 = 16,785,409
    // samples, counted in size_t so the product cannot overflow int.
    const size_t count = (size_t)(w + 1) * (size_t)(h + 1);
    m_samples = new (std::nothrow) int16_t[count];
    // Three signed bytes per sample, x, y and z.
    m_normals = new (std::nothrow) int8_t[count * 3];
    if (!m_samples || !m_normals) {
        FreeHeightmap();
        *g_log << "[!] Failed to allocate terrain heightmap.\n";
        return false;
    }
    std::memset(m_samples, 0, count * sizeof(int16_t));
    std::memset(m_normals, 0, count * 3);
    m_gridWidth = w;
    m_gridHeight = h;
    // For example w = 512 and p = 2 give a world width of 256 units and a spacing of 0.5.
    m_worldWidth = (float)w / p;
    m_worldDepth = (float)h / p;
    m_spacing = 1.0f / p;
    // Called once all members are set, so the body's height-field shapes get the new pointer and
    // sizes.
    SamplesChanged();
    return true;
}

void nTerrain::FreeHeightmap()
{
    // The tree goes with the samples because its bounds were read from them.
    delete m_root;
    delete[] m_samples;
    delete[] m_normals;
    m_root = 0;
    m_samples = 0;
    m_normals = 0;
    m_worldWidth = m_worldDepth = 0.0f;
    m_gridWidth = m_gridHeight = 0;
    // With the samples now NULL, the body's shapes are handed NULL and sizes of 0 instead of the
    // freed grid.
    SamplesChanged();
}

void nTerrain::SamplesChanged()
{
    nMItem* item = GetManagedItem();
    // Only a managed item of the terrain kind has a body to hand the grid to.
    if (item && item->GetKind() == ManagedItemTerrain) static_cast<nMTerrain*>(item)->HandSamplesToBody();
}

// Height file load: the stored rows into the grid, then the edge copies.
bool nTerrain::LoadHeightFile(const char* path)
{
    char* buffer = 0;
    // A NULL path, or a load giving 0 bytes or fewer, takes the failure path; the buffer is
    // deleted in case the load set it.
    const int32_t size = path ? nIO::LoadFile(path, &buffer) : 0;
    if (size <= 0) {
        delete[] buffer;
        *g_log << "[!] Failed to allocate heightmap load buffer.\n";
        return false;
    }
    // The file holds only the stored w x h samples at 2 bytes each: a 512 x 512 grid needs exactly
    // 524,288 bytes. Without a grid every file is refused.
    const size_t expected = (size_t)m_gridWidth * (size_t)m_gridHeight * 2;
    if (!m_samples || (size_t)size != expected) {
        delete[] buffer;
        *g_log << "[*] Corrupt heightmap data in " << path << ", incorrect data size.\n";
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer);
    // Source rows are w samples long and target rows w + 1, so each row is copied on its own.
    const size_t stride = (size_t)m_gridWidth + 1;
    for (int32_t row = 0; row < m_gridHeight; ++row) {
        int16_t* target = m_samples + (size_t)row * stride;
        const unsigned char* source = bytes + (size_t)row * (size_t)m_gridWidth * 2;
        for (int32_t column = 0; column < m_gridWidth; ++column) target[column] = ReadLittleEndian16(source + 2 * column);
        // The edge column repeats the last stored sample of its row.
        target[m_gridWidth] = target[m_gridWidth - 1];
    }
    // The edge row copies the last stored row whole, edge column included. The load recomputes
    // neither normals nor the quadtree; ReadHeightmapTag follows it with both.
    std::memcpy(m_samples + (size_t)m_gridHeight * stride, m_samples + (size_t)(m_gridHeight - 1) * stride,
                stride * sizeof(int16_t));
    delete[] buffer;
    return true;
}

bool nTerrain::SaveHeightFile(const char* path)
{
    if (!m_samples || !path) return false;
    const size_t count = (size_t)m_gridWidth * (size_t)m_gridHeight;
    unsigned char* bytes = new (std::nothrow) unsigned char[count * 2];
    if (!bytes) return false;
    const size_t stride = (size_t)m_gridWidth + 1;
    for (int32_t row = 0; row < m_gridHeight; ++row)
        for (int32_t column = 0; column < m_gridWidth; ++column) {
            // Split low byte first, the order LoadHeightFile reads back.
            const uint16_t v = (uint16_t)m_samples[(size_t)row * stride + (size_t)column];
            unsigned char* out = bytes + ((size_t)row * (size_t)m_gridWidth + (size_t)column) * 2;
            out[0] = (unsigned char)(v & 0xff);
            out[1] = (unsigned char)(v >> 8);
        }
    // At most 4096 x 4096 x 2 = 33,554,432 bytes, within int32_t.
    const int32_t written = nIO::SaveFile(path, bytes, (int32_t)(count * 2));
    delete[] bytes;
    return written > 0;
}

bool nTerrain::LoadFromPicture(const char* path, int32_t passes)
{
    if (!m_samples) {
        *g_log << "[*] Terrain has no grid to load the picture " << (path ? path : "") << " into.\n";
        return false;
    }
    nPicture picture;
    if (!path || !nPicture::LoadContent(&picture, path) || picture.GetWidth() == 0 || picture.GetHeight() == 0) {
        *g_log << "[*] Terrain could not read the picture " << (path ? path : "") << ".\n";
        return false;
    }
    const size_t stride = (size_t)m_gridWidth + 1;
    // The loops run to w and h inclusive, so the edge copies are sampled too, at coordinates from
    // 0 to 1.
    for (int32_t row = 0; row <= m_gridHeight; ++row)
        for (int32_t column = 0; column <= m_gridWidth; ++column) {
            // For example w = 4 and column 2 sample the picture at u = 0.5.
            const nVector c = picture.SampleBilinear((float)column / (float)m_gridWidth, (float)row / (float)m_gridHeight);
            // A red value of 0.5 gives 0.5 x 256 x 20 = 2560, a height of 128. The result is
            // clamped to the int16_t range before truncation.
            float v = c.x * 256.0f * kHeightUnit;
            v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
            m_samples[(size_t)row * stride + (size_t)column] = (int16_t)v;
        }
    // Normals and the quadtree are left as they were; Refresh rebuilds both.
    Smooth(passes);
    return true;
}

// Normals: per sample from its right and lower neighbours, in sample steps.
void nTerrain::ComputeNormals(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Normals exist only with samples, so this also guards the sample reads.
    if (!m_normals) return;
    // All four zero select the whole grid.
    if (x == 0 && y == 0 && width == 0 && height == 0) {
        width = m_gridWidth;
        height = m_gridHeight;
    } else {
        // Columns stop before w and rows before h, because each sample reads its right and lower
        // neighbour. The edge column and row keep the normals they had, which are zero after
        // SetSize. A negative width or height runs no loop.
        x = x < 0 ? 0 : (x > m_gridWidth ? m_gridWidth : x);
        y = y < 0 ? 0 : (y > m_gridHeight ? m_gridHeight : y);
        if (width > m_gridWidth - x) width = m_gridWidth - x;
        if (height > m_gridHeight - y) height = m_gridHeight - y;
    }
    const size_t stride = (size_t)m_gridWidth + 1;
    for (int32_t row = y; row < y + height; ++row)
        for (int32_t column = x; column < x + width; ++column) {
            const size_t at = (size_t)row * stride + (size_t)column;
            const float h0 = m_samples[at];
            // For example a right neighbour 40 higher gives dx = 2, and the normal (-2, 1, 0)
            // normalised is about (-0.894, 0.447, 0).
            const float dx = (m_samples[at + 1] - h0) / kHeightUnit;
            // Rows run towards -Z, so a height rising with the row tilts the normal towards +Z,
            // hence +dz.
            const float dz = (m_samples[at + stride] - h0) / kHeightUnit;
            const nVector n = nVector(-dx, 1.0f, dz).Normalize();
            // Components in -1..1 become -127..127, truncated.
            m_normals[at * 3 + 0] = (int8_t)(n.x * 127.0f);
            m_normals[at * 3 + 1] = (int8_t)(n.y * 127.0f);
            m_normals[at * 3 + 2] = (int8_t)(n.z * 127.0f);
        }
}

// Each pass averages a sample with its four neighbours in place. Left and upper neighbours were
// already updated in the same pass. The border rows and columns, edge copies included, never
// change, and passes of 0 or less do nothing.
void nTerrain::Smooth(int32_t passes)
{
    if (!m_samples) return;
    const size_t stride = (size_t)m_gridWidth + 1;
    for (int32_t pass = 0; pass < passes; ++pass)
        for (int32_t row = 1; row < m_gridHeight; ++row)
            for (int32_t column = 1; column < m_gridWidth; ++column) {
                int16_t* s = m_samples + (size_t)row * stride + (size_t)column;
                // For example a centre of 10 with neighbours 0, 0, 0 and 20 becomes 30 / 5 = 6;
                // the integer division truncates towards zero.
                const int32_t sum = (int32_t)s[-(ptrdiff_t)stride] + s[stride] + s[-1] + s[1] + s[0];
                *s = (int16_t)(sum / 5);
            }
}

void nTerrain::Refresh()
{
    // Normals and tree come after the material, both built from the current samples.
    m_material.Setup();
    ComputeNormals(0, 0, 0, 0);
    BuildQuadtree();
}

// Quadtree.

void nTerrain::BuildQuadtree()
{
    delete m_root;
    m_root = 0;
    if (!m_samples) return;
    const int32_t side = std::max(m_gridWidth, m_gridHeight);
    // For example a 512 x 256 grid gives a root step of 512 / 64 = 8, while a 40-sample side gives
    // 0, raised to 1.
    m_root = BuildNode(0, 0, m_gridWidth, m_gridHeight, std::max(1, side / kPatchCells), 0);
}

nTerrainNode* nTerrain::BuildNode(int32_t column, int32_t row, int32_t width, int32_t height, int32_t step, int32_t depth)
{
    // Halving the step ends the recursion: below step 1 the step becomes 0 and no node is made. An
    // empty half or the depth cap also stops it.
    if (step == 0 || depth == kMaxDepth || width == 0 || height == 0) return 0;
    // A failed allocation leaves that child NULL and its subtree unbuilt.
    nTerrainNode* node = new (std::nothrow) nTerrainNode;
    if (!node) return 0;
    node->terrain = this;
    node->column = column;
    node->row = row;
    node->width = width;
    node->height = height;
    node->step = step;

    // The bounds hold every sample the node's patch or its children draw: the area and the
    // patch's own reach, far row and column included, within the grid.
    const int32_t reach = kPatchCells * step;
    // The patch spans reach samples from its corner even when the area is smaller. For example the
    // root of a 40-wide grid has step 1 and reach 64, so lastColumn is min(64, 40) = 40, the edge
    // column.
    const int32_t lastColumn = std::min(column + std::max(width, reach), m_gridWidth);
    const int32_t lastRow = std::min(row + std::max(height, reach), m_gridHeight);
    const size_t stride = (size_t)m_gridWidth + 1;
    // Seeded with the corner sample, which lies in the scanned range.
    int16_t lowest = m_samples[(size_t)row * stride + (size_t)column], highest = lowest;
    for (int32_t r = row; r <= lastRow; ++r) {
        const int16_t* line = m_samples + (size_t)r * stride;
        for (int32_t c = column; c <= lastColumn; ++c) {
            if (line[c] < lowest) lowest = line[c];
            if (line[c] > highest) highest = line[c];
        }
    }
    // Rows map to -Z, so the far row lastRow gives the minimum z; heights are samples / 20.
    node->bounds.min = nVector(column * m_spacing, lowest / kHeightUnit, -lastRow * m_spacing, 1.0f);
    node->bounds.max = nVector(lastColumn * m_spacing, highest / kHeightUnit, -row * m_spacing, 1.0f);

    // An odd size gives the extra sample to the right or lower half: a width of 5 splits into 2
    // and 3.
    const int32_t hw = width / 2, hh = height / 2;
    node->children[0] = BuildNode(column, row, hw, hh, step / 2, depth + 1);
    node->children[1] = BuildNode(column + hw, row, width - hw, hh, step / 2, depth + 1);
    node->children[2] = BuildNode(column, row + hh, hw, height - hh, step / 2, depth + 1);
    node->children[3] = BuildNode(column + hw, row + hh, width - hw, height - hh, step / 2, depth + 1);
    return node;
}

// Queueing: the viewer that cuts and refines is this pass's camera in the frame's main view,
// and in any later pass the main view's camera the renderer keeps for the frame.
void nTerrain::Enqueue(nItem* camera, nRenderablePrimitiveList* list, int32_t pass)
{
    if (!camera || !list || !m_root) return;
    nItem* viewer = camera;
    // Only later passes look for the renderer's view camera; without one they keep the camera
    // passed in.
    if (pass != 0) {
        nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
        if (renderer && renderer->GetViewCamera()) viewer = renderer->GetViewCamera();
    }
    // A viewer that is no nCamera gives no frustum, and the nodes are then not culled.
    nCamera* view = dynamic_cast<nCamera*>(viewer);
    // The eye is the translation column of the viewer's world matrix.
    const nVector eye = viewer->GetWorldMatrix().GetColumn(3, true);
    DrawNode(eye, GetWorldMatrix(), view ? &view->GetFrustum() : 0, list, m_root);
}

void nTerrain::CollectNodes(const nVector& eye, nRenderablePrimitiveList* list)
{
    if (m_root && list) DrawNode(eye, GetWorldMatrix(), 0, list, m_root);
}

void nTerrain::DrawNode(const nVector& eye, const nMatrix4& world, const nFrustum* frustum,
                        nRenderablePrimitiveList* list, nTerrainNode* node)
{
    // Local bounds are tested together with the world matrix; a node wholly outside is skipped
    // with its subtree.
    if (frustum && frustum->TestMinMax(node->bounds, &world) == VisibilityOutside) return;
    // The centre is in world space, but s is the diagonal in local units. With a diagonal of 100,
    // an eye 250 away draws the node whole, and one 150 away descends.
    const nVector centre = ((node->bounds.min + node->bounds.max) * 0.5f).Transform(world);
    const float d = (nVector(centre.x, centre.y, centre.z, 1.0f) - eye).Length();
    const float s = (node->bounds.max - node->bounds.min).Length();
    // A missing first child counts as a leaf even when other children exist, as for a width or
    // height of 1, where the first half is empty.
    if (d > 2.0f * s || !node->children[0]) {
        // Each record carries a sort key of 0 and the node.
        list->Append(RenderablePrimitiveTerrain, this, 0.0f, node);
        return;
    }
    for (nTerrainNode* child : node->children)
        if (child) DrawNode(eye, world, frustum, list, child);
}

// Heights.

float nTerrain::GetHeight(const nVector& local) const
{
    if (!m_samples || !(m_worldWidth > 0.0f) || !(m_worldDepth > 0.0f)) return 0.0f;
    // x / worldWidth x w is x / spacing: w = 512, a world width of 256 and x = 10.3 give 20.6, so
    // column 20.
    const double fx = (double)local.x / m_worldWidth * m_gridWidth;
    // Rows run towards -Z, so the row comes from -z.
    const double fz = (double)-local.z / m_worldDepth * m_gridHeight;
    // Beyond the grid, and values that are no numbers, read as 0 (truncation towards zero).
    if (!(fx > -1.0 && fx < m_gridWidth) || !(fz > -1.0 && fz < m_gridHeight)) return 0.0f;
    // No interpolation. Since fx < w, the column is at most w - 1, so the edge column is never
    // read.
    const int32_t column = (int32_t)fx, row = (int32_t)fz;
    return m_samples[(size_t)row * (size_t)(m_gridWidth + 1) + (size_t)column] / kHeightUnit;
}

bool nTerrain::LocalToPixel(const nVector& local, const nPicture* picture, int32_t* px, int32_t* py) const
{
    if (!picture || !(m_worldWidth > 0.0f) || !(m_worldDepth > 0.0f)) return false;
    const double fx = (double)local.x / m_worldWidth * picture->GetWidth();
    // Picture rows run the other way from sample rows: z = -depth maps to row 0, and z = 0 gives
    // fy = picture height, which the next check refuses. With a depth of 256 and 1024 rows, z =
    // -64 gives (-0.25 + 1) x 1024 = 768.
    const double fy = ((double)local.z / m_worldDepth + 1.0) * picture->GetHeight();
    if (!(fx > -1.0 && fx < picture->GetWidth()) || !(fy > -1.0 && fy < picture->GetHeight())) return false;
    if (px) *px = (int32_t)fx;
    if (py) *py = (int32_t)fy;
    return true;
}

nVector nTerrain::GetNormal(int32_t column, int32_t row) const
{
    // The accepted range includes the edge column and row.
    if (!m_normals || column < 0 || row < 0 || column > m_gridWidth || row > m_gridHeight) return nVector(0.0f, 0.0f, 0.0f, 1.0f);
    const int8_t* n = m_normals + ((size_t)row * (size_t)(m_gridWidth + 1) + (size_t)column) * 3;
    return nVector(n[0] / 127.0f, n[1] / 127.0f, n[2] / 127.0f, 1.0f);
}

// NML.

void nTerrain::ReadLayerTag(nMetaTag* tag)
{
    // A missing Index means layer 0, and GetLayer maps an index outside 0..3 to layer 0 as well.
    int32_t index = 0;
    ReadChildInt(tag, "Index", index);
    nTerrainLayer& layer = GetLayer(index);
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        if (IsTagNamed(child, "Diffuse")) {
            // A texture is replaced only when its tag has a string.
            if (const char* name = ReadTagString(child)) layer.diffuse = LoadTexture(m_engine, name, false, false, child);
        } else if (IsTagNamed(child, "Normal")) {
            if (const char* name = ReadTagString(child)) layer.normal = LoadTexture(m_engine, name, false, false, child);
        } else if (IsTagNamed(child, "UVAngle")) {
            nMLReadValue(child, layer.uvAngle);
        } else if (IsTagNamed(child, "UVTiling")) {
            nMLReadValue(child, layer.uvTiling);
        } else if (IsTagNamed(child, "UVAxis")) {
            // The match is exact and case-sensitive; text not in the table leaves the axis as it
            // was.
            if (const char* text = ReadTagString(child))
                for (const UVAxisName& axis : kUVAxes)
                    if (std::strcmp(text, axis.name) == 0) layer.uvAxis = axis.axis;
        }
    }
}

void nTerrain::ReadHeightmapTag(nMetaTag* tag)
{
    int32_t width = 0, height = 0;
    float ppm = 0.0f;
    const char* data = 0;
    // All four children are required; if any is missing the current grid is left untouched.
    if (!ReadChildInt(tag, "Width", width) || !ReadChildInt(tag, "Height", height) || !ReadChildFloat(tag, "Ppm", ppm) ||
        !(data = ReadChildString(tag, "Data")))
        return;
    // A refused size leaves no grid. A failed file after a good size leaves a zeroed grid with no
    // tree.
    if (!SetSize(width, height, ppm)) return;
    if (!LoadHeightFile(data)) return;
    ComputeNormals(0, 0, 0, 0);
    BuildQuadtree();
}

// The children of "Terrain", read and written.
const nMLTagRule<nTerrain> nTerrain::kTags[] = {
    {"Item", [](nTerrain& t, nMetaFile* d, nMetaTag* c) { t.nItem::Deserialize(d, c); },
     [](const nTerrain& t, const nMLWrite& out) { out.Add(t.nItem::Serialize(out.document)); }},
    {"BasePath", nMLField<&nTerrain::m_basePath>, nMLAlways()},
    {"Width", nMLField<&nTerrain::m_worldWidth>, nMLAlways()},
    {"Height", nMLField<&nTerrain::m_worldDepth>, nMLAlways()},
    {"Material", [](nTerrain& t, nMetaFile* d, nMetaTag* c) { t.m_material.Deserialize(d, c); },
     [](const nTerrain& t, const nMLWrite& out) { out.Add(t.m_material.Serialize(out.document)); }},
    {"Layers",
     [](nTerrain& t, nMetaFile*, nMetaTag* c) {
         // Only children named "Layer" are read; others are skipped.
         nMetaTagIterator it;
         while (nMetaTag* layer = c->NextChild(it))
             if (IsTagNamed(layer, "Layer")) t.ReadLayerTag(layer);
     },
     [](const nTerrain& t, const nMLWrite& out) {
         // All four layers are offered; SerializeLayer gives NULL for a layer without textures.
         nMetaTag* layers = new (std::nothrow) nMetaTag(out.tag);
         if (layers)
             for (int32_t i = 0; i < 4; ++i) AppendTag(layers, t.SerializeLayer(i));
         out.Add(layers);
     }},
    {"Heightmap", [](nTerrain& t, nMetaFile*, nMetaTag* c) { t.ReadHeightmapTag(c); },
     [](const nTerrain& t, const nMLWrite& out) {
         // This writer records the file's path but writes no samples; SaveHeightFile writes that
         // format.
         nMetaTag* heightmap = new (std::nothrow) nMetaTag(out.tag);
         if (heightmap) {
             AppendTag(heightmap, new (std::nothrow) nMetaTag("Width", t.m_gridWidth));
             AppendTag(heightmap, new (std::nothrow) nMetaTag("Height", t.m_gridHeight));
             // Points per unit back from the spacing: a spacing of 0.5 writes 2.
             AppendTag(heightmap, new (std::nothrow) nMetaTag("Ppm", t.m_spacing > 0.0f ? 1.0f / t.m_spacing : 0.0f));
             nString data = t.m_basePath;
             data += "/height.u16";
             data.NormalizePath();
             AppendTag(heightmap, new (std::nothrow) nMetaTag("Data", data.GetCStr()));
         }
         out.Add(heightmap);
     }},
};

bool nTerrain::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Terrain", "terrain")) return false;
    nMLReadChildren(*this, document, tag, kTags, "Terrain");
    // Comes after the children are read, because the path is built from the BasePath they set.
    LoadBlendMap();
    return true;
}

void nTerrain::LoadBlendMap()
{
    nString path = m_basePath;
    path += "/blend.tga";
    // The blend map is optional: a terrain without one is no missing resource of the game. It
    // is read as any file: from the memory cache first, else through the file systems.
    nString found = path;
    // Looked up in the memory cache, then through the file systems; the load below still uses the
    // unsearched path.
    if (!nIO::GetMemoryFS()->Exists(path.GetCStr()) && !nIO::FindFile(found)) {
        // Clears any blend map from an earlier read.
        m_blendMap = nSharedPtr<nTexture>();
        nMItem* item = GetManagedItem();
        *g_log << "[*] Terrain '" << (item ? item->GetName().GetCStr() : "") << "' has no blend map '" << path.GetCStr()
               << "': its first layer alone is drawn, or its material when it has no layer.\n";
        return;
    }
    m_blendMap = LoadTexture(m_engine, path.GetCStr(), false, false);
    // A texture that failed or has the wrong width is logged, but the pointer is kept as loaded.
    if (!m_blendMap.IsValid() || m_blendMap->GetWidth() != (uint32_t)kBlendMapWidth)
        *g_log << "[!] Terrain blendmap corrupted.\n";
}

nMetaTag* nTerrain::SerializeLayer(int32_t index) const
{
    // Clamped the same way as GetLayer.
    const nTerrainLayer& layer = m_layers[index >= 0 && index < 4 ? index : 0];
    if (!layer.diffuse.IsValid() && !layer.normal.IsValid()) return 0;
    nMetaTag* tag = new (std::nothrow) nMetaTag("Layer");
    if (!tag) {
        *g_log << "[!] Failed to serialize terrain layer " << index << ".\n";
        return 0;
    }
    AppendTag(tag, new (std::nothrow) nMetaTag("Index", index));
    if (layer.diffuse.IsValid()) AppendTag(tag, new (std::nothrow) nMetaTag("Diffuse", layer.diffuse->GetName().GetCStr()));
    if (layer.normal.IsValid()) AppendTag(tag, new (std::nothrow) nMetaTag("Normal", layer.normal->GetName().GetCStr()));
    AppendTag(tag, new (std::nothrow) nMetaTag("UVAngle", layer.uvAngle));
    AppendTag(tag, new (std::nothrow) nMetaTag("UVTiling", layer.uvTiling));
    // A uvAxis value outside the table writes no UVAxis tag.
    for (const UVAxisName& axis : kUVAxes)
        if (axis.axis == layer.uvAxis) AppendTag(tag, new (std::nothrow) nMetaTag("UVAxis", axis.name));
    return tag;
}

nMetaTag* nTerrain::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Terrain", kTags, "[!] Could not serialize terrain. Failed to create root tag.\n");
}

// Managed terrain.

nMTerrain::nMTerrain(nScene* scene)
    : nMItem(scene), m_terrain(scene ? scene->GetEngine() : 0)
{
    // The scene's engine, or none without a scene, also builds the terrain.
    SetNode(&m_terrain, ManagedItemTerrain);
}

nMTerrain::~nMTerrain()
{
    RaiseOnDelete();
    // The body goes before the grid it was built from, and its shapes forget the grid.
    if (m_physicItem) m_physicItem->Destroy();
    // From here on the terrain's SamplesChanged finds no managed item to call back into.
    m_terrain.SetManagedItem(0);
    if (m_physicItem)
        for (nListNode<nPhysicShape*>* n = m_physicItem->GetShapes().GetHead(); n; n = n->next)
            if (n->value->type == PhysicShapeHeightfield) n->value->SetHeightfield(0, 0, 0, n->value->heightfieldScale);
}

void nMTerrain::HandSamplesToBody()
{
    if (!m_physicItem) return;
    // Sizes are sample counts with edge copies, w + 1 by h + 1, with the spacing as world step.
    const bool grid = m_terrain.GetSamples() != 0;
    for (nListNode<nPhysicShape*>* n = m_physicItem->GetShapes().GetHead(); n; n = n->next)
        if (n->value->type == PhysicShapeHeightfield)
            n->value->SetHeightfield(m_terrain.GetSamples(), grid ? m_terrain.GetGridWidth() + 1 : 0,
                                     grid ? m_terrain.GetGridHeight() + 1 : 0, m_terrain.GetSpacing());
}

void nMTerrain::Setup()
{
    // The terrain is set up before the grid is handed over and before the base set-up.
    m_terrain.Refresh();
    HandSamplesToBody();
    nMItem::Setup();
}

bool nMTerrain::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!DeserializeManagedTag(this, document, tag, "MTerrain", "Terrain",
                               "could not parse managed terrain. Root tag id is incorrect (", ReadTerrainTag))
        return false;
    // After the whole record is read, the grid that the heightmap tag may have replaced goes to
    // the body.
    HandSamplesToBody();
    return true;
}

nMetaTag* nMTerrain::Serialize(nMetaFile* document)
{
    return SerializeManagedTag(this, document, "MTerrain", m_terrain.Serialize(document),
                               "Could not create managed root tag to serialize.\n");
}
