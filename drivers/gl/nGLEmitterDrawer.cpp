// The emitter drawer: the live particles of an emitter as quads facing the viewer, read far to
// near from the emitter's depth sort, with the particle model's material.
#include "drivers/gl/nGLDrawers.h"

#include <cmath>
#include <cstdint>

#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLMaterial.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLShadows.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "resources/nMaterial.h"
#include "scene/nEmitter.h"
#include "scene/nItem.h"
#include "scene/nParticleModel.h"

namespace {

const float kSkippedOpacity = 0.01f;  // fainter particles are not drawn
const float kShadowOffset = 0.1f;     // along the view axis in the shadow-map pass
const GLenum kParticleUnits = 4;      // units 0 to 3 get the billboard's texture coordinates

// One particle's quad: its corners turned by its angle in the billboard plane, placed by the
// billboard frame's axes around the particle. Every unit a material may use (diffuse, opacity,
// decal, ...) gets the corner's texture coordinates.
void EmitQuad(const nParticle& p, const nMatrix3& frame, float offset, nGLMultiTexCoord2fProc texCoord)
{
    const float angle = p.angle + 0.7853982f;
    const float k = p.size * 1.4142135f;
    const float c = k * std::cos(angle), s = k * std::sin(angle);
    const nVector corners[4] = {nVector(c, s, offset), nVector(s, -c, offset), nVector(-c, -s, offset),
                                nVector(-s, c, offset)};
    static const float kUV[4][2] = {{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}};
    glColor4f(p.red, p.green, p.blue, p.opacity);
    glNormal3f(0.0f, 0.0f, -1.0f);
    for (int i = 0; i < 4; ++i) {
        for (GLenum unit = GL_TEXTURE0; unit < GL_TEXTURE0 + kParticleUnits; ++unit) texCoord(unit, kUV[i][0], kUV[i][1]);
        const nVector v = p.position + corners[i].Rotate(frame);
        glVertex3f(v.x, v.y, v.z);
    }
}

}

// Particles drawn forward are blended with their own opacity: they are drawn once, in the
// pass of blended things (far to near, over everything opaque).
bool nGLDrawers::EmitterDrawsInPass(int32_t pass, uint32_t renderFlags, bool fixedFunctionRenderer)
{
    const bool forward = fixedFunctionRenderer || (renderFlags & MaterialRenderFixedFunction) != 0;
    if (forward) return pass == 1;
    return pass == 2 || pass == 3 || pass == 5;
}

void nGLDrawers::DrawEmitter(int32_t pass, nEmitter* emitter)
{
    nParticleModel* model = emitter ? emitter->GetParticleModel() : 0;
    nMaterial* material = model ? &model->GetMaterial() : 0;
    nItem* camera = m_renderer.GetCamera();
    if (!material || !material->GetRenderData() || !camera) return;
    const bool fixedRenderer = m_renderer.TestSystemFlag(RendererSystemDisableShader);
    if (!EmitterDrawsInPass(pass, material->renderFlags, fixedRenderer)) return;
    const bool forward = pass == 1;

    // The program of a deferred pass; without one nothing is drawn.
    nGL3Shader* program = 0;
    GL_MaterialData* data = static_cast<GL_MaterialData*>(material->GetRenderData());
    if (!forward) {
        const GL3_CompiledRenderMap* map = data->ForPass(pass);
        if (!map || !map->program || !map->program->IsCompiled()) return;
        program = map->program;
    }

    emitter->SortParticlesByDepth(camera->GetWorldMatrix());
    nItem* viewer = (pass == 5 && m_shadows.GetShadowCamera()) ? m_shadows.GetShadowCamera() : camera;
    const nMatrix3 frame = nMatrix3::FromMatrix4(viewer->GetWorldMatrix());
    const float offset = pass == 5 ? kShadowOffset : 0.0f;

    m_view.SetModelMatrix(nMatrix4());
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT | GL_ENABLE_BIT);
    m_state.ResetTextureUnits(0);
    if (!forward) ApplyMaterialColours(material);  // what the programs read as material parameters
    if (forward) {
        ApplyMaterialState(material);
        ApplyMaterialBlending(material);           // a particle's opacity is its alpha
        ApplyMaterialTextures(material, 0, 1.0f);  // the particle colours feed the diffuse colour
        if (material->renderFlags & MaterialRenderShadeless) glDisable(GL_LIGHTING);
        else glEnable(GL_LIGHTING);
    } else if (!m_programs.BindCompiledRenderMap(data->ForPass(pass), 0, emitter)) {
        glPopAttrib();
        m_state.ResetTextureUnits(0);
        return;
    } else if (program->inverseBufferSizeUniform != -1) {
        m_gl->Uniform2fARB(program->inverseBufferSizeUniform, m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    }
    // Billboards face the viewer whatever their winding; alpha stays as the frame left it.
    // They write depth where later passes test against it: the shadow maps, and the deferred
    // depth pass, whose depth the attribute pass tests (a billboard that left no depth there
    // would be overdrawn by anything behind it drawn after it).
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDepthMask(pass == 5 || pass == 2 ? GL_TRUE : GL_FALSE);

    const uint32_t count = emitter->GetSortedCount();
    glBegin(GL_QUADS);
    for (uint32_t k = 0; k < count; ++k) {
        const nParticle* p = emitter->GetSortedParticle(k);
        if (!p || !p->IsAlive() || p->opacity < kSkippedOpacity) continue;
        EmitQuad(*p, frame, offset, m_gl->MultiTexCoord2f);
    }
    glEnd();

    if (program) m_gl->UseProgramObjectARB(0);
    glDisable(GL_COLOR_MATERIAL);
    m_state.ResetTextureUnits(0);
    glPopAttrib();
    m_renderer.GetStatistics().trianglesDrawn += 2 * count;
    ++m_renderer.GetStatistics().objectsDrawn;
}
