// The state cache: default GL state, texture-unit flags, cached setters and program uniforms.
#include "drivers/gl/nGLStateCache.h"

#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nTexture.h"

// Starts the cache with the same values ResetState later writes to GL: modelview matrix mode, no
// arrays, opaque black materials, zero shininess and no unit flags. The constructor makes no GL
// call, so the cached values match the context only once ResetState has run.
nGLStateCache::nGLStateCache(const nGLEntryPoints* gl)
    : m_gl(gl),
      m_matrixMode(GL_MODELVIEW),
      m_vertexArray(0),
      m_normalArray(0),
      m_colourArray(0),
      m_materialAmbient(0.0f, 0.0f, 0.0f, 1.0f),
      m_materialDiffuse(0.0f, 0.0f, 0.0f, 1.0f),
      m_materialSpecular(0.0f, 0.0f, 0.0f, 1.0f),
      m_materialEmission(0.0f, 0.0f, 0.0f, 1.0f),
      m_materialShininess(0.0f),
      m_unitFlags{}
{
}

// ---------------------------------------------------------------------------------------------
// State cache

void nGLStateCache::ResetState()
{
    // These fixed-function defaults go straight to GL and are not cached. Counter-clockwise front
    // faces with front-face culling discard counter-clockwise triangles and draw clockwise ones.
    // The alpha reference 0.1 with GL_GREATER rejects fragments of alpha 0.1 or less whenever
    // alpha testing is enabled; this call does not enable it. GL_LEQUAL lets a second pass at the
    // same depth pass the depth test.
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_LIGHTING);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_NORMALIZE);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glAlphaFunc(GL_GREATER, 0.1f);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);

    // The cached defaults go through the setters so the members and the context hold the same
    // values; assigning the members alone would leave GL unchanged.
    SetVertexArray(0);
    SetNormalArray(0);
    SetColourArray(0);
    SetMatrixMode(GL_MODELVIEW);
    nVector black(0.0f, 0.0f, 0.0f, 1.0f);
    SetMaterialAmbient(black);
    SetMaterialDiffuse(black);
    SetMaterialSpecular(black);
    SetMaterialEmission(black);
    SetMaterialShininess(0.0f);

    // With this setting, GL adds the specular colour after texturing instead of letting the
    // texture modulate it.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
}

void nGLStateCache::BindTextureUnit(int32_t unit, uint32_t name)
{
    // A negative unit, or a context without the multitexture entry point, does nothing: no bind
    // and no flag.
    if (unit < 0 || !m_gl || !m_gl->ActiveTextureARB) return;
    // For example, unit 3 selects GL_TEXTURE0_ARB + 3. The unit stays active after return, so
    // later texture calls from the caller apply to it.
    m_gl->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glBindTexture(GL_TEXTURE_2D, name);
    // Units past the fixed-function ones serve programs only: nothing there to enable.
    if (unit < kFixedTextureUnits) glEnable(GL_TEXTURE_2D);
    // Flags are ORed and never cleared here; ResetTextureUnits reads UnitTexture2D to unbind the
    // texture and, on a fixed unit, disable texturing.
    SetTextureUnitFlags(unit, UnitTexture2D);
}

nGLStateCache::GL_TextureData* nGLStateCache::BindTextureData(int32_t unit, GL_TextureData* data)
{
    // The data is returned unchanged so callers can chain the call. Null data binds nothing and
    // leaves the active unit as it was.
    if (data) BindTextureUnit(unit, data->name);
    return data;
}

void nGLStateCache::BindSampler(uint32_t program, int32_t unit, GL_TextureData* data, const char* uniform)
{
    // The texture is bound and flagged before the uniform checks. A missing uniform name therefore
    // still leaves the texture bound on the unit.
    BindTextureData(unit, data);
    if (!m_gl || !m_gl->GetUniformLocationARB || !m_gl->Uniform1iARB || !uniform) return;
    GLint location = m_gl->GetUniformLocationARB(program, uniform);
    // The sampler uniform receives the unit index, not the texture name. A name the program lacks
    // gives location -1, which GL ignores.
    m_gl->Uniform1iARB(location, unit);
}

void nGLStateCache::ResetTextureUnits(int32_t first)
{
    if (!m_gl || !m_gl->ActiveTextureARB || !m_gl->ClientActiveTextureARB) return;
    // A negative first is clamped to 0. A first at or past kTextureUnits runs the loop zero times.
    if (first < 0) first = 0;
    for (int32_t unit = first; unit < kTextureUnits; ++unit) {
        uint32_t flags = m_unitFlags[unit];
        // Units without flags are skipped without changing the active unit.
        if (!flags) continue;
        m_gl->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        // BindTextureUnit never enables GL_TEXTURE_2D on units from kFixedTextureUnits up, so
        // unbinding is the only thing to undo there.
        if (unit >= kFixedTextureUnits) {
            // A program's sampler unit: only a texture was bound there.
            glBindTexture(GL_TEXTURE_2D, 0);
            m_unitFlags[unit] = 0;
            continue;
        }
        // The client-side unit is selected as well because the texture-coordinate array state
        // below belongs to the client active unit.
        m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        if (flags & UnitTexEnv) {
            // This writes back the combine setup the cache treats as a unit's default: texture
            // times previous stage, for both colour and alpha.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
        }
        if (flags & UnitTexGen) {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
        if (flags & UnitCoordArray) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (flags & UnitTexMatrix) {
            // This goes through SetMatrixMode so the cached mode follows. The matrix mode is left
            // at GL_TEXTURE when the loop ends.
            SetMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
        if (flags & UnitTexture2D) {
            glBindTexture(GL_TEXTURE_2D, 0);
            glDisable(GL_TEXTURE_2D);
        }
        // A unit's flags are cleared only after its changes are undone.
        m_unitFlags[unit] = 0;
    }
}

void nGLStateCache::ForgetTextureUnits()
{
    // This clears the bookkeeping without any GL call, for when the calls that undo the changes
    // must not be made.
    for (int32_t i = 0; i < kTextureUnits; ++i) m_unitFlags[i] = 0;
}

int32_t nGLStateCache::FirstFreeTextureUnit() const
{
    // Only the fixed units are scanned. The result kFixedTextureUnits means every fixed unit has
    // flags, not that unit kFixedTextureUnits is free.
    for (int32_t unit = 0; unit < kFixedTextureUnits; ++unit)
        if (!m_unitFlags[unit]) return unit;
    return kFixedTextureUnits;
}

uint32_t nGLStateCache::GetTextureUnitFlags(int32_t unit) const
{
    // An out-of-range unit reads as 0, the same as an unused unit.
    return unit >= 0 && unit < kTextureUnits ? m_unitFlags[unit] : 0;
}

void nGLStateCache::SetTextureUnitFlags(int32_t unit, uint32_t bits)
{
    // Out-of-range units are dropped silently. Bits are only ever removed by ResetTextureUnits or
    // ForgetTextureUnits.
    if (unit >= 0 && unit < kTextureUnits) m_unitFlags[unit] |= bits;
}

void nGLStateCache::SetMatrixMode(uint32_t mode)
{
    m_matrixMode = mode;
    // There is no check for an unchanged mode, so every call reaches GL.
    glMatrixMode(mode);
}

void nGLStateCache::SetVertexArray(const float* xyz)
{
    m_vertexArray = xyz;
    // A stride of 0 means tightly packed elements 12 bytes apart.
    glVertexPointer(3, GL_FLOAT, 0, xyz);
}

void nGLStateCache::SetNormalArray(const float* xyz)
{
    m_normalArray = xyz;
    glNormalPointer(GL_FLOAT, 0, xyz);
}

void nGLStateCache::SetColourArray(const float* rgb)
{
    m_colourArray = rgb;
    // Three floats per colour: no alpha is supplied through this array.
    glColorPointer(3, GL_FLOAT, 0, rgb);
}

void nGLStateCache::SetMaterialAmbient(const nVector& c)
{
    m_materialAmbient = c;
    // GL reads four floats from c.x onward, so nVector's x, y, z, w must be stored in that order.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &c.x);
}

void nGLStateCache::SetMaterialDiffuse(const nVector& c)
{
    m_materialDiffuse = c;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &c.x);
}

void nGLStateCache::SetMaterialSpecular(const nVector& c)
{
    m_materialSpecular = c;
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &c.x);
}

void nGLStateCache::SetMaterialEmission(const nVector& c)
{
    m_materialEmission = c;
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &c.x);
}

void nGLStateCache::SetMaterialShininess(float s)
{
    m_materialShininess = s;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, s);
}

// ---------------------------------------------------------------------------------------------
// Programs

int32_t nGLStateCache::UseProgram(nShader* program)
{
    // No type check is made: any non-null program passed here must be an nGL3Shader.
    nGL3Shader* shader = static_cast<nGL3Shader*>(program);
    // A null or uncompiled program gives handle 0, which leaves no program current.
    const uint32_t handle = shader && shader->IsCompiled() ? shader->GetProgram() : 0;
    m_gl->UseProgramObjectARB(handle);
    // The handle returned is the one the SetUniform calls take as their program.
    return (int32_t)handle;
}

void nGLStateCache::SetUniform1f(int32_t program, const char* name, float x)
{
    // The location is looked up by name on every call with no caching. -1 means the program has no
    // active uniform of that name, and nothing is set.
    const GLint at = m_gl->GetUniformLocationARB(program, name);
    if (at != -1) m_gl->Uniform1fARB(at, x);
}

void nGLStateCache::SetUniform2f(int32_t program, const char* name, float x, float y)
{
    const GLint at = m_gl->GetUniformLocationARB(program, name);
    if (at != -1) m_gl->Uniform2fARB(at, x, y);
}

void nGLStateCache::SetUniform3f(int32_t program, const char* name, float x, float y, float z)
{
    const GLint at = m_gl->GetUniformLocationARB(program, name);
    if (at != -1) m_gl->Uniform3fARB(at, x, y, z);
}

void nGLStateCache::SetUniform4f(int32_t program, const char* name, const float* xyzw)
{
    const GLint at = m_gl->GetUniformLocationARB(program, name);
    // xyzw must point at four floats.
    if (at != -1) m_gl->Uniform4fARB(at, xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
}

void nGLStateCache::SetUniformMatrix4(int32_t program, const char* name, const nMatrix4& m)
{
    const GLint at = m_gl->GetUniformLocationARB(program, name);
    // GL_TRUE tells GL that m.m holds the matrix row by row, and GL transposes it on upload.
    if (at != -1) m_gl->UniformMatrix4fv(at, 1, GL_TRUE, m.m);
}

void nGLStateCache::BindTextureSampler(nShader* program, int32_t unit, nTexture* texture, const char* uniform)
{
    // The render data is read before the shader check. A texture without device data still reaches
    // BindSampler, which then only sets the uniform.
    GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
    nGL3Shader* shader = static_cast<nGL3Shader*>(program);
    if (!shader || !shader->IsCompiled()) return;
    BindSampler(shader->GetProgram(), unit, data, uniform);
}
