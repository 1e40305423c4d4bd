// Device copies: geometry batches in vertex and index buffers, textures, render targets and
// the frame buffers the frame draws into.
#include "drivers/gl/nGLTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLMipmaps.h"
#include "drivers/gl/nGLStateCache.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nTexture.h"
#include "resources/nTrilist.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// Declared here when the GL headers lack it, so the anisotropy call in UploadTexture compiles.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

namespace {

// RenderScaleSetting clamps the scale it reads to this value. The scale applies to each axis.
const float kLargestRenderScale = 4.0f;  // targets of 16 times the output's pixels

// Each row describes one render target: its name, texture kind, size class, filter, and whether it
// is made lazily.
struct TargetShape
{
    const char* name;
    // The kind is the storage kind handed to CreateRenderTargetTexture; MakeTarget replaces -1
    // with m_colourKind.
    int32_t kind;  // texture kind; -1: as attr1_map
    bool effect;   // at the effect divisor's size
    // MakeTarget sets GL_LINEAR filtering when this is true and GL_NEAREST when it is false.
    bool linear;
    bool firstUse;  // made when a pass first asks for it (Prepare), not with the set
};

// The velocities are read only by motion blur and the full depth of field: a frame without
// them never needs the target.
const TargetShape kTargets[nGLRecords::TargetCount] = {
    {"depth_map", 3, false, false, false}, {"attr0_map", 5, false, false, false}, {"attr1_map", -1, false, false, false}, {"attr2_map", -1, false, false, false}, {"attr3_map", -1, false, false, false}, {"compose_map", -1, false, false, false}, {"velocity_map", 2, false, true, true}, {"fx0_map", -1, true, true, false}, {"fx1_map", -1, true, true, false}, {"fx2_map", -1, true, true, false}, {"hdr_map", -1, true, true, false}};

// Returns the smallest power of two not below n, and 1 for n of 1 or less. For example, 1664 steps
// through 1, 2, …, 1024 to 2048.
int32_t NextPowerOfTwo(int32_t n)
{
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}

// No GL call is made here. Buffer sizes read 1x1 until CreateRenderTargets runs, and effect
// targets use a divisor of 4.
nGLTargets::nGLTargets(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state)
    : m_renderer(renderer),
      m_engine(engine),
      m_gl(gl),
      m_state(state),
      m_staging(0),
      m_stagingBytes(0),
      m_textureBytes(0),
      m_geometryBytes(0),
      m_textureAnisotropy(1.0f),
      m_mipmapsOnProcessor(false),
      m_noDepth32Target(false),
      m_postFramebuffer(0),
      m_gbufferFramebuffer(0),
      m_bufferSize{1.0f, 1.0f},
      m_inverseBufferSize{1.0f, 1.0f},
      m_renderScale(1.0f),
      m_effectDivisor(4),
      m_colourKind(0),
      m_waiting{}
{
}

// Framebuffers are not deleted here; that is done by FreeFramebuffers.
nGLTargets::~nGLTargets()
{
    FreeStaging();
    FreeRenderTargets();
}

// ---------------------------------------------------------------------------------------------
// Buffers and geometries

void* nGLTargets::BeginBuffer(uint32_t* name, uint32_t bytes)
{
    // Any earlier staging block is freed first, so only one buffer is staged at a time: each
    // BeginBuffer must be followed by its EndBuffer before the next begins.
    FreeStaging();
    if (!name || bytes == 0 || !m_gl || !m_gl->GenBuffersARB || !m_gl->BindBufferARB) return 0;
    // The caller fills this CPU block, and EndBuffer copies it to GL.
    m_staging = std::malloc(bytes);
    if (!m_staging) return 0;
    m_stagingBytes = bytes;
    GLuint buffer = 0;
    m_gl->GenBuffersARB(1, &buffer);
    *name = buffer;
    // Index and vertex data both go through the array-buffer target. EndBuffer uploads to whatever
    // buffer is bound there, so nothing else may rebind it in between.
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    return m_staging;
}

void nGLTargets::EndBuffer()
{
    // m_stagingBytes bytes are uploaded for static drawing.
    if (m_staging && m_gl && m_gl->BufferDataARB)
        m_gl->BufferDataARB(GL_ARRAY_BUFFER_ARB, m_stagingBytes, m_staging, GL_STATIC_DRAW_ARB);
    // Unbinding makes later client-side pointer calls, such as SetVertexArray, read from memory
    // instead of being taken as offsets into a buffer.
    if (m_gl && m_gl->BindBufferARB) m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    // The block can go as soon as BufferData returns, because GL has copied it.
    FreeStaging();
}

void nGLTargets::FreeStaging()
{
    // free(0) does nothing, so repeated calls are harmless.
    std::free(m_staging);
    m_staging = 0;
    m_stagingBytes = 0;
}

bool nGLTargets::SetupBatch(GL_Batch& batch, const GL_BatchSource& source)
{
    int32_t n = source.vertexCount;
    // Empty, oversized or pointerless sources fail with a log line before any buffer is made.
    if (n <= 0 || n > kMaxBatchVertices || source.triangleCount <= 0 || !source.positions || !source.indices) {
        *g_log << "[!] index VBO creation error.\n";
        return false;
    }
    if (source.boneCount > kMaxBatchBones) {
        *g_log << "[!] Batch of " << source.boneCount << " bones exceeds the skinning palette (" << kMaxBatchBones << ").\n";
        return false;
    }
    // Three indices per triangle: for example, 100 triangles give 300 indices and 600 bytes of
    // 16-bit data.
    batch.indexCount = 3 * source.triangleCount;
    batch.materialIndex = source.materialIndex;

    uint16_t* indices = static_cast<uint16_t*>(BeginBuffer(&batch.indexBuffer, (uint32_t)batch.indexCount * 2u));
    if (!indices) {
        *g_log << "[!] index VBO creation error.\n";
        return false;
    }
    // Only the low 16 bits of each source index are kept.
    for (int32_t i = 0; i < batch.indexCount; ++i) indices[i] = (uint16_t)(source.indices[i] & 0xffff);
    EndBuffer();

    // The bone palette is copied. The matrices are allocated here but not filled.
    if (source.boneCount > 0 && source.bonePalette) {
        batch.bonePalette = new (std::nothrow) uint16_t[source.boneCount];
        batch.boneMatrices = new (std::nothrow) nMatrix4[source.boneCount];
        if (!batch.bonePalette || !batch.boneMatrices) {
            *g_log << "[!] Vertex VBO creation error.\n";
            return false;
        }
        batch.boneCount = source.boneCount;
        std::memcpy(batch.bonePalette, source.bonePalette, sizeof(uint16_t) * source.boneCount);
    }

    // Blocks one after the other, positions first.
    int32_t offset = 12 * n;
    if (source.normals) {
        batch.normalOffset = offset;
        offset += 12 * n;
    }
    if (source.tangentFrames) {
        batch.tangentOffset = offset;
        offset += 12 * n;
        batch.bitangentOffset = offset;
        offset += 12 * n;
    }
    // Each vertex gets 4 bytes of bone indices, one byte per bone, followed separately by 16 bytes
    // of four float weights.
    if (source.skin) {
        batch.boneIndexOffset = offset;
        offset += 4 * n;
        batch.boneWeightOffset = offset;
        offset += 16 * n;
    }
    // Colours take four floats, 16 bytes, per vertex.
    if (source.colours) {
        batch.colourOffset = offset;
        offset += 16 * n;
    }
    // Up to three UV sets of two floats each. An absent set keeps its uvOffset as it was.
    for (int32_t set = 0; set < 3; ++set)
        if (source.uvSets[set]) {
            batch.uvOffset[set] = offset;
            offset += 8 * n;
        }
    batch.vertexBytes = offset;
    // This total is counted before the upload and subtracted again in FreeBatch.
    m_geometryBytes += (uint32_t)offset;

    uint8_t* block = static_cast<uint8_t*>(BeginBuffer(&batch.vertexBuffer, (uint32_t)offset));
    if (!block) {
        *g_log << "[!] Vertex VBO creation error.\n";
        return false;
    }
    float* p = reinterpret_cast<float*>(block);
    for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = source.positions[i].x;
        p[1] = source.positions[i].y;
        p[2] = source.positions[i].z;
    }
    if (source.normals) {
        p = reinterpret_cast<float*>(block + batch.normalOffset);
        for (int32_t i = 0; i < n; ++i, p += 3) {
            p[0] = source.normals[i].x;
            p[1] = source.normals[i].y;
            p[2] = source.normals[i].z;
        }
    }
    if (source.tangentFrames) {
        float* t = reinterpret_cast<float*>(block + batch.tangentOffset);
        float* b = reinterpret_cast<float*>(block + batch.bitangentOffset);
        for (int32_t i = 0; i < n; ++i, t += 3, b += 3) {
            const nTangentFrame& f = source.tangentFrames[i];
            t[0] = f.tangent.x;
            t[1] = f.tangent.y;
            t[2] = f.tangent.z;
            b[0] = f.bitangent.x;
            b[1] = f.bitangent.y;
            b[2] = f.bitangent.z;
        }
    }
    if (source.skin) {
        uint8_t* bones = block + batch.boneIndexOffset;
        float* w = reinterpret_cast<float*>(block + batch.boneWeightOffset);
        for (int32_t i = 0; i < n; ++i, bones += 4, w += 4)
            for (int32_t k = 0; k < 4; ++k) {
                // Each bone index is narrowed to one byte.
                bones[k] = source.skin[i].bone[k];
                // Weights are stored scaled: a weight of 0.5 becomes 127.5.
                w[k] = source.skin[i].weight[k] * 255.0f;
            }
    }
    if (source.colours) {
        p = reinterpret_cast<float*>(block + batch.colourOffset);
        for (int32_t i = 0; i < n; ++i, p += 4) {
            const nGeometryColor& c = source.colours[i];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    for (int32_t set = 0; set < 3; ++set) {
        if (!source.uvSets[set]) continue;
        p = reinterpret_cast<float*>(block + batch.uvOffset[set]);
        for (int32_t i = 0; i < n; ++i, p += 2) {
            p[0] = source.uvSets[set][i].x;
            p[1] = source.uvSets[set][i].y;
        }
    }
    EndBuffer();
    return true;
}

void nGLTargets::FreeBatch(GL_Batch& batch)
{
    // vertexBytes is zeroed after it is subtracted, so a second FreeBatch on the same record
    // subtracts nothing.
    m_geometryBytes -= (uint32_t)batch.vertexBytes;
    batch.vertexBytes = 0;
    // The names are zeroed even when the delete entry point is missing.
    if (m_gl && m_gl->DeleteBuffersARB) {
        if (batch.indexBuffer) m_gl->DeleteBuffersARB(1, &batch.indexBuffer);
        if (batch.vertexBuffer) m_gl->DeleteBuffersARB(1, &batch.vertexBuffer);
    }
    batch.indexBuffer = 0;
    batch.vertexBuffer = 0;
}

bool nGLTargets::SetupGeometry(nGeometry* geometry)
{
    if (!geometry) return false;
    // A geometry that already has device data counts as set up and is not uploaded again.
    if (geometry->GetRenderData()) return true;
    const char* name = geometry->GetName().GetCStr();
    // A closed renderer, or a geometry with no vertices, polygons or materials, fails with a log
    // line.
    if (m_renderer.IsClosed()) {
        *g_log << "[!] cannot setup geometry '" << name << "', system not ready.\n";
        FreeGeometry(geometry);
        return false;
    }
    if (geometry->vertexCount == 0 || geometry->polygonCount == 0 || geometry->materialCount == 0) {
        *g_log << "[!] cannot setup geometry '" << name << "', geometry is empty.\n";
        FreeGeometry(geometry);
        return false;
    }
    geometry->UpdateMaterialFlags();
    geometry->BuildPolygonOffsets();
    // A failed conversion leaves no device data: the geometry must not count as set up.
    nLinkedList* lists = ConvertGeometryToTrilist(geometry, kMaxBatchTriangles, kMaxBatchVertices, kMaxBatchBones);
    // A null result from the conversion fails without a log line here.
    if (!lists) return false;
    int32_t count = lists->GetCount();
    if (count == 0) {
        *g_log << "[!] cannot setup geometry '" << name << "', geometry is empty.\n";
        delete lists;
        return false;
    }

    // The batch sources point into the lists; skin records are copied into the device layout.
    GL_BatchSource* sources = new (std::nothrow) GL_BatchSource[count];
    // The zeroed pointer array lets the cleanup below delete exactly the skin arrays that were
    // made, since delete[] of null does nothing.
    GL_SkinRecord** skins = new (std::nothrow) GL_SkinRecord*[count]();
    bool ok = sources && skins;
    nLinkedListIterator it;
    // The loop stops at the first allocation failure. Batch i takes the i-th trilist in list
    // order.
    for (int32_t i = 0; ok && i < count; ++i) {
        const nTrilist* list = static_cast<const nTrilist*>(lists->Iterate(it));
        GL_BatchSource& source = sources[i];
        source.vertexCount = (int32_t)list->vertexCount;
        source.positions = list->positions;
        source.triangleCount = (int32_t)list->triangleCount;
        source.indices = list->indices;
        source.boneCount = (int32_t)list->boneCount;
        source.bonePalette = list->bones;
        source.normals = list->normals;
        source.tangentFrames = list->tangentFrames;
        source.colours = list->colours;
        for (int32_t s = 0; s < 3; ++s) source.uvSets[s] = list->uvSets[s];
        source.materialIndex = list->material;
        if (list->skin) {
            skins[i] = new (std::nothrow) GL_SkinRecord[list->vertexCount];
            ok = skins[i] != 0;
            for (uint32_t v = 0; ok && v < list->vertexCount; ++v)
                for (int32_t k = 0; k < 4; ++k) {
                    skins[i][v].weight[k] = list->skin[v].weight[k];
                    // Each trilist slot value is copied into the device record's bone field, one
                    // to one with its weight.
                    skins[i][v].bone[k] = list->skin[v].slot[k];
                }
            source.skin = skins[i];
        }
    }
    if (!ok) *g_log << "[!] cannot setup geometry '" << name << "', out of memory.\n";
    // SetupBatch copies everything it needs into GL buffers and its own palette, so the sources
    // can be freed right after.
    bool done = ok && SetupGeometryBatches(geometry, sources, count);
    if (skins)
        for (int32_t i = 0; i < count; ++i) delete[] skins[i];
    delete[] skins;
    delete[] sources;
    // The lists are deleted last because the sources pointed into them.
    delete lists;
    return done;
}

bool nGLTargets::SetupGeometryBatches(nGeometry* geometry, const GL_BatchSource* batches, int32_t count)
{
    if (!geometry || !batches || count <= 0) return false;
    if (geometry->GetRenderData()) return true;
    GL_GeometryData* data = new (std::nothrow) GL_GeometryData();
    GL_Batch* records = data ? new (std::nothrow) GL_Batch[count] : 0;
    if (!records) {
        *g_log << "[!] cannot setup geometry '" << geometry->GetName().GetCStr() << "', out of memory.\n";
        delete data;
        return false;
    }
    data->batches = records;
    data->batchCount = count;
    // Render data is attached before any batch uploads, so FreeGeometry finds and frees the
    // batches already made when a later one fails.
    geometry->SetRenderData(data);
    for (int32_t i = 0; i < count; ++i) {
        if (!SetupBatch(records[i], batches[i])) {
            FreeGeometry(geometry);
            return false;
        }
    }
    if (m_renderer.GetCleanResourceOnSetup()) {
        // Cleaning is for the CPU copy: the device copy just made stays whatever the mask says.
        // The mesh and its attributes stay too: the CPU raytracer, ray casts and scripts read
        // them after the upload, and without them the object would vanish from their view.
        uint32_t mask = geometry->GetKeepMask();
        // The keep mask is widened only for this Free call and then restored.
        geometry->SetKeepMask(mask | GeometryKeepRenderData | GeometryKeepMesh | GeometryKeepAttributes);
        geometry->Free();
        geometry->SetKeepMask(mask);
    }
    return true;
}

void nGLTargets::FreeGeometry(nGeometry* geometry)
{
    if (!geometry) return;
    GL_GeometryData* data = static_cast<GL_GeometryData*>(geometry->GetRenderData());
    if (!data) return;
    for (int32_t i = 0; i < data->batchCount; ++i) FreeBatch(data->batches[i]);
    delete data;
    geometry->SetRenderData(0);
}

void nGLTargets::UpdateGeometry(nGeometry* geometry, int32_t first, int32_t count)
{
    // This only warns about a static geometry; no device data changes here.
    if (geometry && geometry->staticFlag)
        *g_log << "[*] !! Warning, you are trying to update a static geometry, make it dynamic first.\n";
}

// ---------------------------------------------------------------------------------------------
// Textures

bool nGLTargets::SetupTexture(nTexture* texture)
{
    // A closed renderer or a null texture fails; a texture that already has device data counts as
    // set up.
    if (!m_renderer.IsOpen() || !texture) return false;
    if (texture->GetRenderData()) return true;
    // Pixels are released after upload when cleaning on setup is on and the texture does not ask
    // to keep them.
    bool releaseAfterwards = m_renderer.GetCleanResourceOnSetup() && !texture->TestFlag(TextureKeepPixels);

    GL_TextureData* data = new (std::nothrow) GL_TextureData();
    if (!data) {
        *g_log << "[!] Failed to allocate texture data structure.\n";
        return false;
    }
    // The data is attached before the upload, which fills in its name and byte count.
    texture->SetRenderData(data);

    // A texture that keeps its pixels is uploaded from a copy, so that its own pixels stay
    // in their format.
    nTexture* source = texture;
    nTexture* temporary = 0;
    if (texture->TestFlag(TextureKeepPixels) && !texture->TestFlag(TextureRenderTarget)) {
        temporary = new (std::nothrow) nTexture(0, texture->GetUsage(), texture->GetStorageKind());
        if (!temporary) {
            *g_log << "[!] Failed to allocate texture data structure.\n";
            texture->SetRenderData(0);
            delete data;
            return false;
        }
        temporary->CopyFrom(*texture);
        temporary->SetFlags(texture->GetFlags());
        temporary->SetName(texture->GetName().GetCStr());
        source = temporary;
    }
    // Float pixels force storage kind 2 on both texture and source. Other pixels are converted to
    // RGBA8, so the kind-0 path reads four bytes per texel.
    if (source->GetFormat().isFloat) {
        source->SetStorageKind(2);
        texture->SetStorageKind(2);
    } else if (source->GetPixels()) {
        source->Convert(PixelFormatRGBA8);
    }

    // letGo is also true when a temporary copy exists, since the copy is deleted right after
    // anyway.
    UploadTexture(texture, source, data, MayCompress(texture), releaseAfterwards || temporary);
    delete temporary;

    // The dimensions are kept after the pixels are released.
    if (releaseAfterwards) texture->SetSizeOnly(texture->GetWidth(), texture->GetHeight());
    return true;
}

// Render targets, depth kinds, pictures that must stay exact and pictures kept on the CPU to be
// updated later are stored as they are: a lossy format would show in them (or refuse updates).
bool nGLTargets::MayCompress(const nTexture* texture) const
{
    // The system flag turns compression off everywhere. Kinds 3 and 4 are the kinds UploadTexture
    // stores as depth components.
    const int32_t kind = texture->GetStorageKind();
    return !m_renderer.TestSystemFlag(RendererSystemTextureNoCompression) &&
           !texture->TestFlag(TextureRenderTarget | TextureKeepPixels | TextureExact) && kind != 3 && kind != 4;
}

void nGLTargets::UploadTexture(nTexture* texture, nTexture* source, GL_TextureData* data, bool compressed, bool letGo)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    data->name = name;
    // The texture is bound on unit 0 and unbound at the end, so unit 0 is left without a 2D
    // texture.
    if (m_gl && m_gl->ActiveTextureARB) m_gl->ActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D, name);
    // These defaults are overridden below for exact and mipmapped textures.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    uint32_t width = source->GetWidth();
    uint32_t height = source->GetHeight();
    const char* textureName = texture->GetName().GetCStr();
    // A zero-sized picture, such as a render target set up with a negative size clamped to 0, gets
    // a single-texel error image counted as 4 bytes.
    if (width == 0 || height == 0) {
        *g_log << "[*] Invalid texture '" << textureName << "'. Uploading error bitmap.\n";
        const uint8_t texel[4] = {127, 0, 255, 127};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_ARB, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        data->byteSize = 4;
    } else {
        int32_t kind = source->GetStorageKind();
        const void* pixels = source->GetPixels();
        // Mipmaps require: not exact, GenerateMipmapEXT available, usage other than 1, neither
        // kept pixels nor render target, and not a depth kind.
        const bool mipmapped = !texture->TestFlag(TextureExact) && m_gl && m_gl->GenerateMipmapEXT && texture->GetUsage() != 1 &&
                               !texture->TestFlag(TextureKeepPixels | TextureRenderTarget) && kind != 3 && kind != 4;
        // Colour pictures get their levels made here once level 0 is stored (nGLMipmaps.h).
        const bool levelsHere = mipmapped && m_mipmapsOnProcessor && kind == 0 && pixels;
        if (texture->TestFlag(TextureExact)) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        } else if (mipmapped) {
            if (m_textureAnisotropy > 1.0f)
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, m_textureAnisotropy);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            // Automatic generation is turned on before level 0 is stored so GL builds the levels
            // during the upload. When the levels are made here, it is turned on only afterwards.
            if (!levelsHere) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        }
        // byteSize is estimated from the requested internal format. For example, 256x128 gives
        // 32768 texels, which is 131072 bytes as RGBA8.
        uint32_t texels = width * height;
        GLint given = GL_RGBA8;  // the internal format level 0 of a colour picture is given
        switch (kind) {
            default:
                *g_log << "[!] Unsupported texture format.\n";
                [[fallthrough]];  // stored as a colour texture
            case 0:
                // The generic compressed format is requested, and the stored size is queried,
                // because GL may keep the level uncompressed; four bytes per texel are counted
                // then.
                if (compressed && m_renderer.TestSystemFlag(RendererSystemTextureForceTrueColor)) {
                    given = GL_COMPRESSED_RGBA_ARB;
                    glTexImage2D(GL_TEXTURE_2D, 0, given, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                    GLint size = 0;
                    GLint isCompressed = GL_FALSE;
                    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &isCompressed);
                    if (isCompressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
                    data->byteSize = isCompressed ? (uint32_t)size : texels * 4;
                } else if (compressed) {
                    // Plain compression here means RGBA4, counted as two bytes per texel.
                    given = GL_RGBA4;
                    glTexImage2D(GL_TEXTURE_2D, 0, given, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                    data->byteSize = texels * 2;
                } else {
                    glTexImage2D(GL_TEXTURE_2D, 0, given, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                    data->byteSize = texels * 4;
                }
                break;
            case 1:
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                data->byteSize = texels * 8;
                break;
            case 2:
                // Float pixels become RGB16F, counted as 6 bytes per texel. Otherwise RGBA16F is
                // made from byte data and counted as 8 bytes.
                if (source->GetFormat().isFloat) {
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16F_ARB, width, height, 0, GL_RGB, GL_FLOAT, pixels);
                    data->byteSize = texels * 6;
                } else {
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F_ARB, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
                    data->byteSize = texels * 8;
                }
                break;
            case 5:  // depth and normals read back as they were drawn
                // No pixels are supplied: the storage is allocated for drawing into.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, width, height, 0, GL_RGBA, GL_FLOAT, 0);
                data->byteSize = texels * 16;
                break;
            case 3:
                // Depth kind 3 uses nearest filtering and reads as luminance. The byte count uses
                // 2 or 3 bytes per texel depending on m_noDepth32Target.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE_ARB, GL_LUMINANCE);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0);
                data->byteSize = texels * (m_noDepth32Target ? 2 : 3);
                break;
            case 4:
                glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, pixels);
                data->byteSize = texels * 2;
                break;
        }
        if (levelsHere) {
            // This callback is handed to nGLMipmaps::Upload; it frees the source pixels only when
            // letGo is set.
            auto topDone = [source, letGo] {
                if (letGo) source->FreePixels();
            };
            // If the levels cannot be made on the processor, GL's generator builds them instead.
            if (!nGLMipmaps::Upload(m_gl, static_cast<const uint8_t*>(pixels), (int32_t)width, (int32_t)height, given, topDone))
                m_gl->GenerateMipmapEXT(GL_TEXTURE_2D);
            // Later changes to level 0 regenerate the levels, as for every mipmapped texture.
            glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        }
        if (letGo) source->FreePixels();
        // Both axes clamp to the edge, so lookups never wrap around.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // A running total over all uploads: for example, 2097152 bytes logs as 2.00mo.
    m_textureBytes += data->byteSize;
    char vram[48];
    std::snprintf(vram, sizeof(vram), "VRAM: %.02fmo", m_textureBytes / 1048576.0);
    *g_log << "Setup " << textureName << " (" << (int32_t)width << "x" << (int32_t)height << "), " << vram << "\n";
}

void nGLTargets::FreeTexture(nTexture* texture)
{
    if (!texture) return;
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data) return;
    if (data->name) {
        GLuint name = data->name;
        glDeleteTextures(1, &name);
    }
    // The same byteSize counted at upload is subtracted, keeping m_textureBytes equal to the
    // textures still set up.
    m_textureBytes -= data->byteSize;
    delete data;
    texture->SetRenderData(0);
}

void nGLTargets::UpdateTexture(nTexture* texture, const uint8_t* rgba, int32_t width, int32_t height,
                               int32_t x, int32_t y)
{
    if (!texture || !rgba || width <= 0 || height <= 0) return;
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data) return;
    // This binds on whichever unit is active and leaves the texture bound there.
    glBindTexture(GL_TEXTURE_2D, data->name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void nGLTargets::CreateRenderTargetTexture(nSharedPtr<nTexture>& target, nOrvex* engine, const char* name,
                                           int32_t width, int32_t height, int32_t kind)
{
    // An existing target keeps its nTexture, so other holders of the shared pointer see the remade
    // texture.
    if (target.IsValid()) {
        target->Free();
        target->SetStorageKind(kind);  // the texel format follows the settings it is made again for
    } else {
        // Usage 1 keeps the target out of the mipmap path in UploadTexture.
        nTexture* texture = new (std::nothrow) nTexture(engine, 1, kind);
        if (!texture) return;
        target = texture;
        texture->SetName(name);
        texture->SetRenderTarget(true);
    }
    // Non-positive sizes become 0, which UploadTexture turns into the 1x1 error texel.
    target->SetSizeOnly(width > 0 ? width : 0, height > 0 ? height : 0);
    // The pointer is released on failure, so callers test IsValid.
    if (!target->Setup()) target.Release();
}

// ---------------------------------------------------------------------------------------------
// Render targets and frame buffers

float nGLTargets::RenderScaleSetting(float* asked)
{
    *asked = RendererRegistryBool(m_renderer.GetRegistry(), "Antialising:Enable;", false) ? RendererRegistryFloat(m_renderer.GetRegistry(), "Antialising:Sample;", 1.3f)
                                                                                          : 1.0f;
    // Supersampling only, and targets of a size that can be made and presented.
    if (!(*asked >= 1.0f)) return 1.0f;
    // 1.3 passes unchanged, 6 gives 4, and values below 1 give 1. NaN also gives 1, since !(NaN >=
    // 1) is true.
    return *asked > kLargestRenderScale ? kLargestRenderScale : *asked;
}

bool nGLTargets::CreateRenderTargets(int32_t width, int32_t height)
{
    float asked = 1.0f;
    m_renderScale = RenderScaleSetting(&asked);
    if (m_renderScale != asked) *g_log << "[*] Render scale " << asked << " is out of range, using " << m_renderScale << ".\n";
    // Sizes are truncated: 1280x720 at 1.3 gives 1664x936. With square targets, both become
    // NextPowerOfTwo(1664) = 2048.
    int32_t w = (int32_t)(m_renderScale * width), h = (int32_t)(m_renderScale * height);
    if (m_renderer.TestSystemFlag(RendererSystemSquareTargets)) {
        // Square targets are made at the power of two their lookups are scaled by.
        w = h = NextPowerOfTwo(w > h ? w : h);
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    m_bufferSize[0] = (float)w, m_bufferSize[1] = (float)h;
    // The inverse sizes hold one texel step in lookup coordinates, such as 1/1664.
    m_inverseBufferSize[0] = 1.0f / w, m_inverseBufferSize[1] = 1.0f / h;
    // Without shaders only the sizes are recorded, and no target is made.
    if (m_renderer.TestSystemFlag(RendererSystemDisableShader)) return true;

    // m_colourKind replaces kind -1 in MakeTarget.
    m_colourKind = m_renderer.TestSystemFlag(RendererSystemUseFloatTarget) ? 2 : 0;
    bool made = true;
    for (int32_t t = 0; t < TargetCount; ++t) {
        // A target made at its first use is made again at the new size only once it was made.
        m_waiting[t] = kTargets[t].firstUse && !m_targets[t].IsValid();
        if (!m_waiting[t] && !MakeTarget(t)) made = false;
    }
    // CreateFramebuffers must have run first, or this returns false.
    if (!made || !m_gbufferFramebuffer) return false;

    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_gbufferFramebuffer);
    GL_TextureData* depth = static_cast<GL_TextureData*>(m_targets[TargetDepth]->GetRenderData());
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth->name, 0);
    AttachColour(0, TargetAttr0);
    // The depth target and attr0 are attached, then checked for completeness together.
    if (m_gl->CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        *g_log << "[*] Card does not appear to have support for 32 bit depth texture frame buffer.\n";
        // The flag stays set for later uploads, and the depth target is made again as kind 3 and
        // reattached.
        m_noDepth32Target = true;
        CreateRenderTargetTexture(m_targets[TargetDepth], m_engine, kTargets[TargetDepth].name, w, h, 3);
        depth = m_targets[TargetDepth].IsValid() ? static_cast<GL_TextureData*>(m_targets[TargetDepth]->GetRenderData()) : 0;
        if (depth) m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depth->name, 0);
    }
    // Unbinding sends later drawing to the default framebuffer.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return true;
}

// One target of the set at the set's size: made, or made again at that size.
bool nGLTargets::MakeTarget(int32_t which)
{
    const TargetShape& shape = kTargets[which];
    const int32_t w = (int32_t)m_bufferSize[0], h = (int32_t)m_bufferSize[1];
    // Effect targets are divided: 1664/4 = 416. A result of 0 becomes 1 below.
    const int32_t tw = shape.effect ? w / m_effectDivisor : w, th = shape.effect ? h / m_effectDivisor : h;
    CreateRenderTargetTexture(m_targets[which], m_engine, shape.name, tw > 0 ? tw : 1, th > 0 ? th : 1,
                              shape.kind < 0 ? m_colourKind : shape.kind);
    GL_TextureData* data = m_targets[which].IsValid() ? static_cast<GL_TextureData*>(m_targets[which]->GetRenderData()) : 0;
    if (!data) {
        *g_log << "[!] Cannot make the render target '" << shape.name << "'.\n";
        return false;
    }
    // Bound only while its filter is set: unit 0 is left without a texture, as the upload left it.
    const GLint filter = shape.linear ? GL_LINEAR : GL_NEAREST;
    // This uses whichever unit is active and does not touch the state cache's flags.
    glBindTexture(GL_TEXTURE_2D, data->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool nGLTargets::Prepare(int32_t which)
{
    // Out-of-range indices fail.
    if (which < 0 || which >= TargetCount) return false;
    if (!m_waiting[which]) return m_targets[which].IsValid();
    // The wait is cleared even if making the target fails, so it is not retried until
    // CreateRenderTargets runs again.
    m_waiting[which] = false;
    return MakeTarget(which);
}

void nGLTargets::FreeRenderTargets()
{
    // Releasing the pointers frees the textures only when no other holder keeps them.
    for (nSharedPtr<nTexture>& target : m_targets) target.Release();
    for (bool& waiting : m_waiting) waiting = false;
}

nTexture* nGLTargets::GetRenderTargetTexture(int32_t which) const
{
    return which >= 0 && which < TargetCount ? m_targets[which].Get() : 0;
}

void nGLTargets::AttachColour(int32_t attachment, int32_t target)
{
    // A negative target attaches name 0, detaching the slot of the currently bound framebuffer.
    nTexture* texture = target >= 0 ? m_targets[target].Get() : 0;
    GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + attachment, GL_TEXTURE_2D,
                                  data ? data->name : 0, 0);
}

void nGLTargets::SetTargetFiltering(int32_t target, bool linear)
{
    nTexture* texture = m_targets[target].Get();
    GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
    if (!data) return;
    // ResetTextureUnits(0) undoes every flagged unit from 0 up, not just the one bound here.
    m_state.BindTextureUnit(0, data->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    m_state.ResetTextureUnits(0);
}

nGLTargets::GL_TextureData* nGLTargets::GetTargetData(int32_t which) const
{
    nTexture* texture = GetRenderTargetTexture(which);
    return texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
}

void nGLTargets::ForgetDeviceCopies()
{
    // Device data is dropped without GL calls. The textures stay, so SetupTexture will upload them
    // again.
    for (nSharedPtr<nTexture>& target : m_targets)
        if (target.IsValid()) {
            delete target->GetRenderData();
            target->SetRenderData(0);
        }
}

void nGLTargets::CreateFramebuffers()
{
    // CreateRenderTargets needs the g-buffer framebuffer made here.
    m_gl->GenFramebuffersEXT(1, &m_postFramebuffer);
    m_gl->GenFramebuffersEXT(1, &m_gbufferFramebuffer);
}

void nGLTargets::FreeFramebuffers(bool withContext)
{
    // Without a context only the names are cleared. The g-buffer is not deleted when shaders are
    // disabled.
    if (withContext && m_postFramebuffer && m_gl && m_gl->DeleteFramebuffersEXT) m_gl->DeleteFramebuffersEXT(1, &m_postFramebuffer);
    if (withContext && !m_renderer.TestSystemFlag(RendererSystemDisableShader) && m_gbufferFramebuffer && m_gl && m_gl->DeleteFramebuffersEXT)
        m_gl->DeleteFramebuffersEXT(1, &m_gbufferFramebuffer);
    m_postFramebuffer = 0;
    m_gbufferFramebuffer = 0;
}
