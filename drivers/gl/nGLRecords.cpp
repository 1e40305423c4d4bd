// The records the renderer's parts share.
#include "drivers/gl/nGLRecords.h"

#include "drivers/glsl/GL3_ShaderEmitters.h"
#include "resources/nTrilist.h"

// A batch's bone slots index the skinning palette of its programs.
static_assert(nGLRecords::kMaxBatchBones == (int32_t)kTrilistMaxBones && nGLRecords::kMaxBatchBones <= kGLSLSkinMatrices,
              "the triangle lists' bone tables fit the skinning palette");

// Every attribute offset starts at -1 (absent) and both buffer names at 0, so a batch shows only
// what its upload filled in.
nGLRecords::GL_Batch::GL_Batch()
    : indexCount(0), indexBuffer(0), vertexBuffer(0), normalOffset(-1), tangentOffset(-1),
      bitangentOffset(-1), boneIndexOffset(-1), boneWeightOffset(-1), colourOffset(-1),
      uvOffset{-1, -1, -1}, vertexBytes(0), boneCount(0), bonePalette(0), boneMatrices(0),
      materialIndex(0)
{
}

nGLRecords::GL_Batch::~GL_Batch()
{
    delete[] bonePalette;
    delete[] boneMatrices;
}

nGLRecords::GL_BatchSource::GL_BatchSource()
    : vertexCount(0), positions(0), triangleCount(0), indices(0), boneCount(0), bonePalette(0),
      skin(0), normals(0), tangentFrames(0), colours(0), uvSets{0, 0, 0}, materialIndex(0)
{
}

// Either record may still be NULL, which delete allows; the shader pointers are not deleted here.
nGLRecords::GL_LightData::~GL_LightData()
{
    delete pointShadow;
    delete splitShadow;
}
