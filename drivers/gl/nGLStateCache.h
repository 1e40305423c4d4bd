#ifndef N_GLSTATECACHE_H
#define N_GLSTATECACHE_H

#include <cstdint>

#include "core/nMatrix.h"
#include "core/nVector.h"
#include "drivers/gl/nGLRecords.h"

class nShader;
class nTexture;
struct nGLEntryPoints;

// The OpenGL renderer's state cache: the default GL state, the texture units' flags (what a
// drawer changed, undone by ResetTextureUnits), the cached array pointers and material
// colours, and the current program with its uniforms by name.
class nGLStateCache : public nGLRecords
{
public:
    explicit nGLStateCache(const nGLEntryPoints* gl);  // the renderer's entry points; may be NULL

    void ResetState();                                                    // the default GL state
    void BindTextureUnit(int32_t unit, uint32_t name);                    // active unit, texture bound and enabled, flag 0x1
    GL_TextureData* BindTextureData(int32_t unit, GL_TextureData* data);  // NULL: nothing
    void BindSampler(uint32_t program, int32_t unit, GL_TextureData* data, const char* uniform);
    void ResetTextureUnits(int32_t first);                  // undoes the flagged changes of units first..15
    void ForgetTextureUnits();                              // every flag cleared, nothing undone (the context is gone)
    int32_t FirstFreeTextureUnit() const;                   // first of units 0..7 without flags, 8 when none
    uint32_t GetTextureUnitFlags(int32_t unit) const;       // 0 outside 0..15
    void SetTextureUnitFlags(int32_t unit, uint32_t bits);  // ORs bits into a unit's flags
    void SetMatrixMode(uint32_t mode);
    uint32_t GetMatrixMode() const { return m_matrixMode; }
    void SetVertexArray(const float* xyz);  // 3 floats per element, tightly packed
    void SetNormalArray(const float* xyz);
    void SetColourArray(const float* rgb);
    void ForgetColourArray() { m_colourArray = 0; }  // the pointer GL holds is left as it is
    void SetMaterialAmbient(const nVector& c);       // both faces
    void SetMaterialDiffuse(const nVector& c);
    void SetMaterialSpecular(const nVector& c);
    void SetMaterialEmission(const nVector& c);
    void SetMaterialShininess(float s);

    // Programs: the handle made current (0 for none or a program that did not compile), and
    // uniforms of the current program by name (nothing for a name it does not have).
    int32_t UseProgram(nShader* program);
    void SetUniform1f(int32_t program, const char* name, float x);
    void SetUniform2f(int32_t program, const char* name, float x, float y);
    void SetUniform3f(int32_t program, const char* name, float x, float y, float z);
    void SetUniform4f(int32_t program, const char* name, const float* xyzw);
    void SetUniformMatrix4(int32_t program, const char* name, const nMatrix4& m);
    void BindTextureSampler(nShader* program, int32_t unit, nTexture* texture, const char* uniform);

private:
    const nGLEntryPoints* m_gl;
    uint32_t m_matrixMode;
    const float* m_vertexArray;
    const float* m_normalArray;
    const float* m_colourArray;
    nVector m_materialAmbient;
    nVector m_materialDiffuse;
    nVector m_materialSpecular;
    nVector m_materialEmission;
    float m_materialShininess;
    uint32_t m_unitFlags[kTextureUnits];
};

#endif
