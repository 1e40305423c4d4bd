/*
 * A scene node that shows a shared geometry, can deform it with other items as bones, and queues
 * it for drawing, plus its NML form and a pooled managed wrapper. SetGeometry frees the old skin
 * and can call SetupSkinning, which sizes the bone table, bone matrices and bind-pose bone boxes
 * to the geometry's bone count and fills the boxes from the vertex weights. UpdateSkinning then
 * rebuilds the bone matrices from the bound items, and GetWorldMinMax, GetBoneVolume and
 * SkinVertices read them. Enqueue picks an LOD or shadow substitute, culls with the camera frustum
 * and appends primitives. A process-wide count of skinned objects lets ReleaseBone skip its scene
 * walk.
 */
#include "scene/nObject.h"

#include <new>

#include "core/nFrustum.h"
#include "core/nMLReader.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "resources/nOctreeNode.h"
#include "resources/nResourceLoader.h"
#include "scene/nCamera.h"
#include "scene/nItemBlockPool.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

namespace {

// Tested after the LOD or shadow substitute is chosen, so it applies to whichever geometry would
// be drawn.
const uint32_t kGeometryHidden = 0x1;  // proxy flag: the geometry is not drawn

// Raised in SetupSkinning once all three skin arrays exist and lowered in FreeSkinning under the
// same condition, so it counts live skins across every scene.
int32_t g_skinnedObjects = 0;

// Appends one geometry primitive of the object at the tail of the list.
void QueueGeometry(nRenderablePrimitiveList* list, nObject* object, nGeometry* g, const nMatrix4& cameraWorld,
                   const nMatrix4& world)
{
    // Depth is computed per geometry, so each octree leaf queued by Enqueue gets the depth of its
    // own centre rather than the whole mesh's.
    list->Append(RenderablePrimitiveGeometry, object, nObject::ViewDepth(cameraWorld, g, world), g);
}

bool ReadObjectTag(nMItem* item, nMetaFile* document, nMetaTag* tag)
{
    // Only nMObject::Deserialize passes this reader, so the item is always an nMObject.
    return static_cast<nMObject*>(item)->GetObject().Deserialize(document, tag);
}

}

nObject::nObject(nOrvex* engine)
    : nItem(engine), m_boneMatrices(0), m_boneVolumes(0), m_cacheGeometry(true)
{
}

nObject::~nObject()
{
    // The skin goes first; FreeSkinning reads the bone table to decide whether to lower the
    // skinned count.
    FreeSkinning();
    m_occluder.Release();
    m_geometry.Release();
}

int32_t nObject::GetSkinnedCount()
{
    return g_skinnedObjects;
}

void nObject::SetGeometry(nGeometry* geometry, bool setupSkinning)
{
    // An early return keeps the current bone bindings when the geometry does not change.
    if (m_geometry == geometry) return;
    // The old arrays were sized for the previous geometry's bone count, so they cannot outlive the
    // swap.
    FreeSkinning();
    m_geometry = geometry;
    if (setupSkinning) SetupSkinning();
}

// Skin.

void nObject::FreeSkinning()
{
    // The test matches the increment: after a partial allocation failure the arrays are NULL, the
    // count was never raised, and nothing is lowered.
    if (m_bones.GetCount() > 0 && m_boneMatrices && m_boneVolumes) --g_skinnedObjects;
    delete[] m_boneMatrices;
    m_boneMatrices = 0;
    delete[] m_boneVolumes;
    m_boneVolumes = 0;
    m_bones.Free();
}

bool nObject::SetupSkinning()
{
    FreeSkinning();
    nGeometry* g = m_geometry.Get();
    // No geometry or no bones is success with no skin, not a failure.
    if (!g || g->boneCount <= 0) return true;
    const int32_t count = g->boneCount;
    bool ok = m_bones.Alloc(count);
    if (ok) {
        m_boneMatrices = new (std::nothrow) nMatrix4[(size_t)count];
        const nVector origin(0.0f, 0.0f, 0.0f, 1.0f);
        // Each box starts as a point at the origin; a bone that no vertex weights keeps that
        // zero-size box.
        m_boneVolumes = new (std::nothrow) nMinMax[(size_t)count];
        if (m_boneVolumes)
            for (int32_t i = 0; i < count; ++i) m_boneVolumes[i] = nMinMax(origin, origin);
        ok = m_boneMatrices && m_boneVolumes;
    }
    // Counted as soon as all three arrays exist, so the FreeSkinning below undoes it when
    // ComputeBoneVolumes fails.
    if (ok) ++g_skinnedObjects;
    if (ok && ComputeBoneVolumes()) {
        if (m_managedItem) m_managedItem->WorkChanged();  // its bones now follow their items every frame
        return true;
    }
    FreeSkinning();
    *g_log << "[!] Failed to allocate skinning structure.\n";
    return false;
}

bool nObject::ComputeBoneVolumes()
{
    const nGeometry* g = m_geometry.Get();
    const int32_t count = m_bones.GetCount();
    // One byte per bone records whether its box has taken a first vertex, so that vertex replaces
    // the origin point instead of merging with it. A bone weighted only by vertices at x = 2..5
    // gets a box of 2..5, not 0..5.
    nCountedByteArray seen = AllocateByteArray(count);
    if (seen.count != count) {
        *g_log << "[!] Failed to allocate the bone bounding volume array.\n";
        return false;
    }
    // Without weights or vertices the origin boxes stay and skinning still succeeds.
    if (!g->skinWeights || !g->vertices) return true;
    for (uint32_t v = 0; v < g->vertexCount; ++v) {
        const nSkinWeight& w = g->skinWeights[v];
        for (int k = 0; k < 4; ++k) {
            // The negated test also skips zero and NaN weights.
            if (!(w.weight[k] > 0.0f)) continue;
            const int32_t b = w.bone[k];
            if (b >= count) continue;
            if (!seen.data[b]) {
                m_boneVolumes[b] = nMinMax(g->vertices[v], g->vertices[v]);
                seen.data[b] = 1;
            } else {
                m_boneVolumes[b].Include(g->vertices[v]);
            }
        }
    }
    return true;
}

bool nObject::SetBone(int32_t index, nItem* item)
{
    if (index < 0 || index >= m_bones.GetCount()) return false;
    m_bones.Set(index, item);
    // Binding NULL just empties the slot; no flag is touched.
    if (item) item->SetFlag(ItemFlagBone, true);
    return true;
}

nMatrix4 nObject::GetBindMatrix(int32_t index) const
{
    const nGeometry* g = m_geometry.Get();
    // This also gives identity when the geometry has no bind matrices or fewer bones than the
    // table.
    if (!g || index < 0 || index >= m_bones.GetCount() || index >= g->boneCount || !g->bindMatrices) return nMatrix4();
    return g->bindMatrices[index];
}

bool nObject::GetBoneVolume(int32_t index, nOBB& out) const
{
    if (index < 0 || index >= m_bones.GetCount()) return false;
    // The axis-aligned bind-pose box becomes an oriented box under the current bone matrix, still
    // in the object's own space.
    out.FromMinMax(m_boneVolumes[index]);
    out.Transform(m_boneMatrices[index]);
    return true;
}

void nObject::UpdateSkinning()
{
    const int32_t count = m_bones.GetCount();
    if (count <= 0) return;
    // Bone matrix = object inverse × bone world × bind matrix. If a bone shares the object's world
    // matrix and its bind matrix is identity, the product is identity and its vertices stay put.
    const nMatrix4& inverse = GetInverseWorldMatrix();
    for (int32_t i = 0; i < count; ++i) {
        nItem* bone = GetBone(i);
        m_boneMatrices[i] = bone ? inverse * bone->GetWorldMatrix() * GetBindMatrix(i) : nMatrix4();
    }
}

bool nObject::SkinVertices(nVector* out) const
{
    const nGeometry* g = m_geometry.Get();
    if (!out || !g || !g->vertices || g->vertexCount == 0) return false;
    const uint32_t vertexCount = g->vertexCount;
    const nVector* in = g->vertices;
    const nSkinWeight* weights = g->skinWeights;
    const uint32_t count = (uint32_t)m_bones.GetCount();
    // No bones or no weights: the vertices are copied with w forced to 1.
    if (count == 0 || !weights) {
        for (uint32_t v = 0; v < vertexCount; ++v) out[v] = nVector(in[v].x, in[v].y, in[v].z, 1.0f);
        return true;
    }
    // The weighted sum of each vertex's bone matrices' top three rows, applied once. An
    // influence outside the bone range takes weight 0 on bone 0 instead of a branch, which
    // keeps the loop straight.
    const float* matrices = m_boneMatrices[0].m;
    // Each matrix is 16 floats with translation in elements 3, 7 and 11. With weights 0.5 and 0.5
    // on bones that translate x by +2 and +4, a vertex moves by +3. Weights are used as stored,
    // without renormalising.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const nSkinWeight& w = weights[v];
        float m[12];
        {
            // The first influence assigns and the other three add, so m needs no zeroing.
            const bool valid = w.bone[0] < count;
            const float* s = matrices + 16 * (valid ? w.bone[0] : 0u);
            const float weight = valid ? w.weight[0] : 0.0f;
            for (int j = 0; j < 12; ++j) m[j] = weight * s[j];
        }
        for (int k = 1; k < 4; ++k) {
            const bool valid = w.bone[k] < count;
            const float* s = matrices + 16 * (valid ? w.bone[k] : 0u);
            const float weight = valid ? w.weight[k] : 0.0f;
            for (int j = 0; j < 12; ++j) m[j] += weight * s[j];
        }
        const float x = in[v].x, y = in[v].y, z = in[v].z;
        nVector& o = out[v];
        o.x = m[0] * x + m[1] * y + m[2] * z + m[3];
        o.y = m[4] * x + m[5] * y + m[6] * z + m[7];
        o.z = m[8] * x + m[9] * y + m[10] * z + m[11];
        o.w = 1.0f;
    }
    return true;
}

void nObject::GetWorldMinMax(nMinMax& out) const
{
    const nGeometry* g = m_geometry.Get();
    if (!g) {
        // Callers place the box with the world matrix, so the node's own point is the origin
        // here, not its world position.
        const nVector origin(0.0f, 0.0f, 0.0f, 1.0f);
        out = nMinMax(origin, origin);
        return;
    }
    const int32_t count = m_bones.GetCount();
    if (count <= 0) {
        // Without a skin the geometry's stored bounds are used unchanged.
        out = g->bounds;
        return;
    }
    // The result is the union of every bone's posed box; the first assigns and the rest merge.
    for (int32_t i = 0; i < count; ++i) {
        nOBB box;
        GetBoneVolume(i, box);
        if (i == 0) out = box.GetMinMax();
        else out.Merge(box.GetMinMax());
    }
}

// Drawing.

float nObject::ViewDepth(const nMatrix4& cameraWorld, const nGeometry* geometry, const nMatrix4& objectWorld)
{
    // The world-space centre's offset from the camera position (column 3) is projected onto the
    // camera's third axis (column 2).
    nVector centre = geometry->centre.Transform(objectWorld);
    return (centre - cameraWorld.GetColumn(3, true)).Dot(cameraWorld.GetColumn(2, true));
}

void nObject::Enqueue(nItem* camera, nRenderablePrimitiveList* list, int32_t pass)
{
    nGeometry* g = m_geometry.Get();
    if (!g || !camera || !list) return;
    const nMatrix4& world = GetWorldMatrix();
    const nMatrix4& cameraWorld = camera->GetWorldMatrix();
    if (pass == 0) {
        // Squared distances avoid a square root. The negated test selects the substitute at or
        // beyond the LOD distance: with a distance of 10 and the object 12 away, 144 is not below
        // 100, so the proxy is used.
        const float d2 = world.GetColumn(3, true).DistanceSquared(cameraWorld.GetColumn(3, true));
        if (!(d2 < g->lodDistance * g->lodDistance)) {
            if (g->proxyFlags & GeometryLodNull) return;
            if (g->lodProxy.IsValid()) g = g->lodProxy.Get();
        }
    } else if (pass == 1) {
        // Pass 1 is the shadow pass; any other pass draws the geometry as is.
        if (g->proxyFlags & GeometryShadowNull) return;
        if (g->shadowProxy.IsValid()) g = g->shadowProxy.Get();
    }
    if (g->proxyFlags & kGeometryHidden) return;

    // Only culling and queueing are timed; the early returns above are not.
    nTimer* timer = m_engine ? &m_engine->GetQueueTimer() : 0;
    if (timer) timer->Start(true);
    nMinMax box;
    // The box is in object space, so the frustum test gets the world matrix to place it.
    GetWorldMinMax(box);
    const nCamera* view = dynamic_cast<const nCamera*>(camera);
    // An item that is not a camera gives no frustum, and nothing is culled.
    const nFrustum* frustum = view ? &const_cast<nCamera*>(view)->GetFrustum() : 0;
    if (!frustum || frustum->TestMinMax(box, &world) != VisibilityOutside) {
        // The octree comes from the chosen geometry, which may be the substitute.
        if (nOctreeNode* octree = g->GetOctree()) {
            // The visible leaves instead of the whole mesh; without a frustum every leaf.
            octree->MarkVisibility(frustum, &world);
            // The cursor starts NULL and is advanced by NextVisibleLeaf until it returns NULL.
            nOctreeNode* cursor = 0;
            while (nGeometry* leaf = octree->NextVisibleLeaf(cursor)) QueueGeometry(list, this, leaf, cameraWorld, world);
        } else {
            QueueGeometry(list, this, g, cameraWorld, world);
        }
    }
    if (timer) timer->Stop();
}

// NML.

// The children of "Object", read and written.
const nMLTagRule<nObject> nObject::kTags[] = {
    {"Item", [](nObject& o, nMetaFile* d, nMetaTag* t) { o.nItem::Deserialize(d, t); },
     [](const nObject& o, const nMLWrite& out) { out.Add(o.nItem::Serialize(out.document)); }},
    {"CacheGeometry", 0, nMLField<&nObject::m_cacheGeometry>, true},  // read first (Deserialize)
    {"Geometry",
     [](nObject& o, nMetaFile*, nMetaTag* t) {
         // The negated cache switch is passed to LoadGeometry, and a skin is set up for the new
         // geometry.
         if (const char* name = ReadTagString(t)) o.SetGeometry(LoadGeometry(o.m_engine, name, false, !o.m_cacheGeometry, t), true);
     },
     [](const nObject& o, const nMLWrite& out) {
         // Only the name is written, so reading reloads the geometry through the loader; with no
         // geometry nothing is written.
         if (o.m_geometry.IsValid()) out.Value(o.m_geometry->GetName());
     }},
    {"Occluder",
     [](nObject& o, nMetaFile*, nMetaTag* t) {
         // The occluder loads with both switches false whatever CacheGeometry says, and gets no
         // skin.
         if (const char* name = ReadTagString(t)) o.SetOccluder(LoadGeometry(o.m_engine, name, false, false, t));
     },
     [](const nObject& o, const nMLWrite& out) {
         if (o.m_occluder.IsValid()) out.Value(o.m_occluder->GetName());
     }},
};

bool nObject::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "Object", "object")) return false;
    // The switch decides how the geometry below loads, wherever it stands among the children.
    nMetaTag* cacheTag = FirstChildNamed(tag, "CacheGeometry");
    // A missing tag reads as true, matching the constructor's default.
    m_cacheGeometry = !cacheTag || nMLReadTruth(cacheTag);
    nMLReadChildren(*this, document, tag, kTags, "Object");
    return true;
}

nMetaTag* nObject::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Object", kTags, "[!] Could not serialize object. Failed to create root tag.\n");
}

// Managed object.

namespace {

// Reachable until the process ends, so that an object deleted by a static destructor still
// finds it: made in storage of its own, never destroyed, as the allocation functions that take
// from it may not throw.
nItemBlockPool& ObjectPool()
{
    alignas(nItemBlockPool) static unsigned char storage[sizeof(nItemBlockPool)];
    static nItemBlockPool* pool = new (storage) nItemBlockPool(sizeof(nMObject));
    return *pool;
}

bool Pooled(std::size_t size, std::align_val_t alignment)
{
    // Only requests of exactly nMObject's size, with an alignment the pool honours, use the pool;
    // larger derived objects go to the global heap.
    return size == sizeof(nMObject) && (std::size_t)alignment <= nItemBlockPool::kAlignment;
}

}

void* nMObject::operator new(std::size_t size, std::align_val_t alignment)
{
    // The throwing form is built on the nothrow one, so both forms make the same pool-or-heap
    // choice.
    void* block = operator new(size, alignment, std::nothrow);
    if (!block) throw std::bad_alloc();
    return block;
}

void* nMObject::operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Pooled(size, alignment) ? ObjectPool().Take() : ::operator new(size, alignment, std::nothrow);
}

void nMObject::operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept
{
    // Delete repeats the size test, so each block goes back to the store it came from.
    if (Pooled(size, alignment)) ObjectPool().Give(block);
    else ::operator delete(block, alignment);
}

nMObject::nMObject(nScene* scene)
    : nMItem(scene), m_object(scene ? scene->GetEngine() : 0)
{
    // The kind registered here is the one FromItem tests for.
    SetNode(&m_object, ManagedItemObject);
}

nMObject::~nMObject()
{
    RaiseOnDelete();
}

bool nMObject::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    return DeserializeManagedTag(this, document, tag, "MObject", "Object",
                                 "Could not parse managed object. Root tag id is incorrect (", ReadObjectTag);
}

nMetaTag* nMObject::Serialize(nMetaFile* document)
{
    return SerializeManagedTag(this, document, "MObject", m_object.Serialize(document),
                               "Could not create managed root tag to serialize.\n");
}

nObject* nMObject::FromItem(nMItem* item)
{
    // The kind check rejects other items before the dynamic_cast is tried.
    if (!item || item->GetKind() != ManagedItemObject) return 0;
    nMObject* object = dynamic_cast<nMObject*>(item);
    return object ? &object->m_object : 0;
}

void nMObject::ReleaseBone(nScene* scene, const nItem* node)
{
    // A zero count means no object anywhere has bone slots, so the walk is skipped.
    if (!scene || !node || g_skinnedObjects == 0) return;
    for (nListNode<nMItem*>* n = scene->GetObjects().GetHead(); n; n = n->next) {
        nObject* object = FromItem(n->value);
        if (!object) continue;
        // Every slot is checked, so a node bound to several slots or objects is cleared from all
        // of them.
        for (int32_t i = 0; i < object->GetBoneCount(); ++i)
            if (object->GetBone(i) == node) object->SetBone(i, 0);
    }
}
