#ifndef N_GLRECORDS_H
#define N_GLRECORDS_H

// The vocabulary the OpenGL renderer's parts share: the device records hung on resources
// (textures, geometries, lights), the render targets' names and the texture-unit flags. The
// front and its parts derive from nGLRecords to name them unqualified.

#include <cstdint>

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "render/nRenderData.h"

class nShader;
struct nTangentFrame;
struct nGeometryColor;

struct nGLRecords
{
    // Texture-unit flag bits: what a drawer changed on a unit, undone by ResetTextureUnits.
    enum TextureUnitFlag
    {
        UnitTexture2D = 0x1,   // a 2D texture bound and GL_TEXTURE_2D enabled
        UnitTexMatrix = 0x2,   // the unit's texture matrix changed
        UnitTexGen = 0x4,      // texture-coordinate generation for S and T on
        UnitTexEnv = 0x8,      // the texture environment changed
        UnitCoordArray = 0x10  // the texture-coordinate client array enabled
    };
    // Units 0..7 serve fixed-function drawing and programs alike; units 8..15 only programs
    // (the point-light shadow maps reach unit 8). The cache tracks all sixteen.
    static constexpr int32_t kFixedTextureUnits = 8;
    static constexpr int32_t kTextureUnits = 16;
    static constexpr int32_t kMaxBatchTriangles = 16384;  // a batch holds fewer triangles than this
    static constexpr int32_t kMaxBatchVertices = 16384;
    static constexpr int32_t kMaxBatchBones = 32;  // a list takes no further polygon at 28 (the skinning palette's size)

    // Device copy of a texture.
    struct GL_TextureData : nRenderData
    {
        uint32_t name;      // GL texture name, 0 none
        uint32_t byteSize;  // what was added to the texture bytes
        GL_TextureData() : name(0), byteSize(0) {}
        uint64_t GetByteSize() const override { return byteSize; }
    };

    // One batch of a geometry on the device: a static vertex buffer holding every attribute
    // as one block after the other, and a 16-bit index buffer. Offsets in bytes, -1 absent.
    struct GL_Batch
    {
        int32_t indexCount;
        uint32_t indexBuffer;
        uint32_t vertexBuffer;
        int32_t normalOffset;
        int32_t tangentOffset;
        int32_t bitangentOffset;
        int32_t boneIndexOffset;
        int32_t boneWeightOffset;  // weights stored as weight x 255
        int32_t colourOffset;
        int32_t uvOffset[3];
        int32_t vertexBytes;
        int32_t boneCount;
        uint16_t* bonePalette;   // owned, NULL without bones
        nMatrix4* boneMatrices;  // owned, filled when drawing skinned geometry
        int32_t materialIndex;   // every triangle of the batch uses this material

        GL_Batch();
        ~GL_Batch();  // frees palette and matrices, never the GL buffers
        GL_Batch(const GL_Batch&) = delete;
        GL_Batch& operator=(const GL_Batch&) = delete;
    };

    // Device copy of a geometry.
    struct GL_GeometryData : nRenderData
    {
        int32_t batchCount;
        GL_Batch* batches;  // owned
        GL_GeometryData() : batchCount(0), batches(0) {}
        ~GL_GeometryData() override { delete[] batches; }
    };

    // Skin record of one batch vertex.
    struct GL_SkinRecord
    {
        float weight[4];
        uint8_t bone[4];
    };

    // One batch in the triangle-list form of a geometry: what SetupBatch uploads. Every
    // attribute array but positions and indices may be NULL.
    struct GL_BatchSource
    {
        int32_t vertexCount;  // at most kMaxBatchVertices
        const nVector* positions;
        int32_t triangleCount;
        const int32_t* indices;  // 3 per triangle, each below vertexCount
        int32_t boneCount;
        const uint16_t* bonePalette;
        const GL_SkinRecord* skin;
        const nVector* normals;
        const nTangentFrame* tangentFrames;
        const nGeometryColor* colours;
        const nVector2* uvSets[3];
        int32_t materialIndex;

        GL_BatchSource();  // empty: no vertices, every array NULL
    };

    // The render targets of the deferred frame.
    enum RenderTarget
    {
        TargetDepth = 0,
        TargetAttr0,
        TargetAttr1,
        TargetAttr2,
        TargetAttr3,
        TargetCompose,
        TargetVelocity,
        TargetFx0,
        TargetFx1,
        TargetFx2,
        TargetHdr,
        TargetCount
    };

    // Six S x S depth maps shared by every light. Point lights use maps 0-5 (cube faces),
    // parallel lights 0-3 (nested splits of the view), spot lights 0.
    static constexpr int32_t kShadowMapCount = 6;
    static constexpr int32_t kShadowSplits = 4;

    // Shadow-map records of a light, made the first time its maps are drawn: the matrices its
    // maps were drawn with, for the light programs to find a surface in them.
    struct GL_PointShadow
    {
        nMatrix4 view[6];  // face camera i's inverse world matrix
        nMatrix4 projection[6];
    };
    struct GL_ShadowSplit
    {
        float distance;  // the split reaches this far along the main camera's view
        nMatrix4 view;
        nMatrix4 projection;
    };
    struct GL_SplitShadow
    {
        GL_ShadowSplit splits[4];
    };
    // Device record of a light: the programs UpdateLight chose and its shadow records.
    struct GL_LightData : nRenderData
    {
        nShader* lightShader;         // NULL: the light is not drawn
        nShader* unshadowedShader;    // drawn instead while the light's maps do not hold its shadow
        nShader* volumeShader;        // volumetric lights only
        bool usesShadowMaps;          // lightShader reads the shadow maps
        bool shadowReady;             // the shared maps hold this light's shadow (set while it is drawn)
        GL_PointShadow* pointShadow;  // owned, NULL until first needed
        GL_SplitShadow* splitShadow;  // owned, NULL until first needed
        GL_LightData() : lightShader(0), unshadowedShader(0), volumeShader(0), usesShadowMaps(false),
                         shadowReady(false), pointShadow(0), splitShadow(0) {}
        ~GL_LightData() override;
        GL_LightData(const GL_LightData&) = delete;
        GL_LightData& operator=(const GL_LightData&) = delete;
    };
};

#endif
