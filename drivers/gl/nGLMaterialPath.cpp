// The fixed-function material path: material colours and lighting state, blending and alpha
// test, and a chain of texture units whose combiners reproduce the material's texture stages.
// The texture-unit cache (ResetTextureUnits) undoes the per-unit changes after the draw, led by
// the marks set here.
#include "drivers/gl/nGLDrawers.h"

#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLStateCache.h"
#include "resources/nMaterial.h"
#include "resources/nTexture.h"

namespace {

// A stage takes part when it exists, is active and has a texture.
const nMaterialStage* UsedStage(const nMaterial* material, int32_t channel)
{
    return material->GetStage(channel, true);
}

// Sets the RGB combiner to function(source0, source1) on plain source colours, leaving the third
// source as it was, so the interpolate step sets that one itself. glTexEnv acts on the active
// texture unit, so each caller runs this right after binding the unit it means.
void Combine(GLenum function, GLenum source0, GLenum source1)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, (GLint)function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, (GLint)source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, (GLint)source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

// The alpha counterpart of Combine; every caller passes GL_REPLACE of the previous alpha except
// the opacity step's GL_MODULATE, so only that step changes alpha.
void CombineAlpha(GLenum function, GLenum source0, GLenum source1)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, (GLint)function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, (GLint)source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, (GLint)source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
}

void EnvMode(GLenum mode)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)mode);
}

// The unit's constant colour, read by its combiner through GL_CONSTANT_ARB.
void EnvColour(float r, float g, float b, float a)
{
    const float colour[4] = {r, g, b, a};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

// Hands GL the address of x and GL reads four floats from it, so x, y, z and the following
// component must lie in that order in memory.
void Material(GLenum which, const nVector& colour)
{
    glMaterialfv(GL_FRONT_AND_BACK, which, &colour.x);
}

}

// Glossiness maps to 256 times itself, clamped to 0..128: 0.25 gives 64, 0.6 gives 153.6 and so
// 128, and -0.1 gives 0.
float nGLDrawers::FixedShininess(float glossiness)
{
    // GL refuses a shininess above 128 and keeps the last value it took.
    const float shininess = glossiness * 256.0f;
    if (shininess > 128.0f) return 128.0f;
    if (shininess < 0.0f) return 0.0f;
    return shininess;
}

// Made on first use and kept until FreeDeviceObjects deletes it with the context: a 1x1 opaque
// white texture, so a unit bound to it passes the previous colour through a modulate unchanged.
// The previous GL_TEXTURE_2D binding is put back, so creating it leaves the active unit's binding
// as it was.
uint32_t nGLDrawers::GetWhiteTexture()
{
    if (m_whiteTexture) return m_whiteTexture;
    const uint8_t white[4] = {255, 255, 255, 255};
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    return m_whiteTexture;
}

// Blending and alpha test are switched on for every material; only the blend factors differ.
// Additive materials add alpha-scaled colour onto the frame and turn fog off, while others mix by
// alpha. The alpha threshold comes from ApplyMaterialState.
void nGLDrawers::ApplyMaterialBlending(nMaterial* material)
{
    glEnable(GL_BLEND);
    if (material->renderFlags & MaterialRenderAdd) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_FOG);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glEnable(GL_ALPHA_TEST);
}

void nGLDrawers::ApplyMaterialState(nMaterial* material)
{
    const uint32_t flags = material->renderFlags;
    glShadeModel((flags & MaterialRenderSmooth) ? GL_SMOOTH : GL_FLAT);
    glPolygonMode(GL_FRONT_AND_BACK, (flags & MaterialRenderWire) ? GL_LINE : GL_FILL);
    // Opaque white is the primary colour whenever lighting and colour material are off.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (flags & MaterialRenderDoubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    // With GL_GREATER a fragment survives only when its alpha is strictly above alphaThreshold, so
    // a threshold of 0 still drops fully transparent fragments.
    glAlphaFunc(GL_GREATER, material->alphaThreshold);
    ApplyMaterialColours(material);
}

void nGLDrawers::ApplyMaterialColours(nMaterial* material)
{
    // With a diffuse texture the lit diffuse colour is white, so the modulate in
    // ApplyMaterialTextures shows the texture lit but untinted; without one the material's own
    // diffuse colour goes into lighting.
    const bool textured = UsedStage(material, MaterialChannelDiffuse) != 0;
    Material(GL_DIFFUSE, textured ? nVector(1.0f, 1.0f, 1.0f, 1.0f) : material->diffuse);
    Material(GL_AMBIENT, material->ambient);
    Material(GL_SPECULAR, material->specular);
    Material(GL_EMISSION, material->self);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, FixedShininess(material->glossiness));
}

void nGLDrawers::BindStageTexture(const nMaterialStage* stage, int32_t unit)
{
    // A texture without GL render data binds name 0. The wrap modes land on the texture object now
    // bound, so they must follow the bind; UnitTexEnv marks the unit for ResetTextureUnits.
    const GL_TextureData* data = static_cast<const GL_TextureData*>(stage->texture->GetRenderData());
    m_state.BindTextureUnit(unit, data ? data->name : 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, stage->wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, stage->wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    m_state.SetTextureUnitFlags(unit, UnitTexEnv);
}

void nGLDrawers::SetupStageTexCoords(const nMaterialStage* stage, int32_t unit, const GL_Batch* batch)
{
    m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    switch (stage->uvSource) {
        case MaterialUVMap: {
            if (!batch) return;
            // A uvIndex of 3 or more falls back to set 0, and a negative offset means the batch
            // lacks that set, leaving the unit without a coordinate array.
            const int32_t set = stage->uvIndex < 3 ? stage->uvIndex : 0;
            if (batch->uvOffset[set] < 0) return;
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            // The offset is passed as a pointer, which GL reads as a byte offset in the bound
            // array buffer; the coordinates are tightly packed pairs of floats.
            glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>((intptr_t)batch->uvOffset[set]));
            m_state.SetTextureUnitFlags(unit, UnitCoordArray);
            // The stage's UV matrix goes on the texture matrix, and the mode is returned to
            // GL_MODELVIEW afterwards.
            m_state.SetMatrixMode(GL_TEXTURE);
            glLoadMatrixf(stage->uvMatrix.m);
            m_state.SetMatrixMode(GL_MODELVIEW);
            m_state.SetTextureUnitFlags(unit, UnitTexMatrix);
            return;
        }
        case 2:  // sphere map of the normal
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            m_state.SetTextureUnitFlags(unit, UnitTexGen);
            return;
        case 3: {  // front map
            // Object-space positions generate the coordinates, and the texture matrix then shifts
            // them by half in s and t, e.g. a generated -0.5 lands on 0.
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            m_state.SetTextureUnitFlags(unit, UnitTexGen);
            m_state.SetMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glTranslatef(0.5f, 0.5f, 0.0f);
            m_state.SetMatrixMode(GL_MODELVIEW);
            m_state.SetTextureUnitFlags(unit, UnitTexMatrix);
            return;
        }
        default:
            return;
    }
}

bool nGLDrawers::ApplyMaterialTextures(nMaterial* material, const GL_Batch* batch, float alphaFactor)
{
    // 1. Vertex colours feed the diffuse colour.
    if (material->renderFlags & MaterialRenderVertexColor) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }

    // 2. The diffuse texture, with the blend texture weighted by the primary colour.
    int32_t unit = 0;
    if (const nMaterialStage* diffuse = UsedStage(material, MaterialChannelDiffuse)) {
        BindStageTexture(diffuse, 0);
        SetupStageTexCoords(diffuse, 0, batch);
        EnvMode(GL_COMBINE_ARB);
        // With a blend texture, unit 0 replaces the colour with the diffuse texture and unit 1
        // computes blend * primary + diffuse * (1 - primary) per channel, so a vertex colour of 1
        // shows the blend texture and 0 the diffuse one. Alpha passes through both units from the
        // primary colour.
        if (const nMaterialStage* blend = UsedStage(material, MaterialChannelBlendRGB)) {
            Combine(GL_REPLACE, GL_TEXTURE, GL_PREVIOUS_ARB);
            CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
            BindStageTexture(blend, 1);
            SetupStageTexCoords(blend, 1, batch);
            EnvMode(GL_COMBINE_ARB);
            Combine(GL_INTERPOLATE_ARB, GL_TEXTURE, GL_PREVIOUS_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
            CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
            unit = 2;
        } else {
            // Without a blend texture the diffuse texture is multiplied by the primary colour,
            // that is, the lit or vertex colour.
            Combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
            CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
            unit = 1;
        }
    } else {
        // 3. No diffuse texture: the Diffuse colour through unit 0's constant. A white texture
        // of our own keeps the unit's combiner running, and the cache disables it afterwards.
        m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB);
        m_state.BindTextureUnit(0, GetWhiteTexture());
        m_state.SetTextureUnitFlags(0, UnitTexEnv);
        EnvMode(GL_COMBINE_ARB);
        EnvColour(material->diffuse.x, material->diffuse.y, material->diffuse.z, 1.0f);
        Combine(GL_MODULATE, GL_PRIMARY_COLOR_ARB, GL_CONSTANT_ARB);
        CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        unit = 1;
    }

    // 4. Decal, light map and self-illumination on the following units.
    if (const nMaterialStage* decal = UsedStage(material, MaterialChannelDecal)) {
        BindStageTexture(decal, unit);
        SetupStageTexCoords(decal, unit, batch);
        // GL_DECAL lays the decal over the colour so far by the decal's alpha and keeps the
        // incoming alpha.
        EnvMode(GL_DECAL);
        ++unit;
    }
    if (const nMaterialStage* light = UsedStage(material, MaterialChannelLightmap)) {
        BindStageTexture(light, unit);
        SetupStageTexCoords(light, unit, batch);
        EnvMode(GL_COMBINE_ARB);
        // The light map multiplies the colour so far.
        Combine(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
        CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        ++unit;
    }
    if (const nMaterialStage* self = UsedStage(material, MaterialChannelSelfIllum)) {
        BindStageTexture(self, unit);
        SetupStageTexCoords(self, unit, batch);
        EnvMode(GL_COMBINE_ARB);
        // Self-illumination adds its texture colour, the sum clamped at 1 by GL_ADD.
        Combine(GL_ADD, GL_TEXTURE, GL_PREVIOUS_ARB);
        CombineAlpha(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        ++unit;
    }

    // 5. Opacity: the opacity texture's alpha, times the effective opacity when below 1.
    const float e = material->opacity * alphaFactor;
    if (const nMaterialStage* opacity = UsedStage(material, MaterialChannelOpacity)) {
        BindStageTexture(opacity, unit);
        SetupStageTexCoords(opacity, unit, batch);
        EnvMode(GL_COMBINE_ARB);
        Combine(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        // Below 1 the constant e stands in for the incoming alpha, giving texture alpha * e (0.4
        // above); at 1 or more the result is texture alpha * incoming alpha.
        if (e < 1.0f) {
            EnvColour(e, e, e, e);
            CombineAlpha(GL_MODULATE, GL_TEXTURE, GL_CONSTANT_ARB);
        } else {
            CombineAlpha(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
        }
    } else if (e < 1.0f) {
        // No opacity texture: one more unit scales the incoming alpha by the effective opacity
        // (the last stage's unit may be a decal, whose alpha cannot be changed).
        m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        m_state.BindTextureUnit(unit, GetWhiteTexture());
        m_state.SetTextureUnitFlags(unit, UnitTexEnv);
        EnvMode(GL_COMBINE_ARB);
        EnvColour(e, e, e, e);
        Combine(GL_REPLACE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        CombineAlpha(GL_MODULATE, GL_PREVIOUS_ARB, GL_CONSTANT_ARB);
    }
    // Unit 0 is left active on both the server and the client side for whatever draws next.
    m_gl->ActiveTextureARB(GL_TEXTURE0_ARB);
    m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB);
    return true;
}

void nGLDrawers::FreeDeviceObjects(bool withContext)
{
    // Without a context the GL names are only forgotten, not deleted; the staging copy is freed
    // either way.
    if (withContext) {
        if (m_whiteTexture) glDeleteTextures(1, &m_whiteTexture);
        m_whiteTexture = 0;
    }
    // Deleting the buffers also needs the entry point, which may be absent.
    if (withContext && m_gl && m_gl->DeleteBuffersARB) {
        if (m_terrainIndexBuffer) m_gl->DeleteBuffersARB(1, &m_terrainIndexBuffer);
        if (m_terrainVertexBuffer) m_gl->DeleteBuffersARB(1, &m_terrainVertexBuffer);
    }
    m_terrainIndexBuffer = m_terrainVertexBuffer = 0;
    delete[] m_terrainStaging;
    m_terrainStaging = 0;
}
