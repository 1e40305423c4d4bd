// The geometry drawer: each primitive of an object drawn in a pass by the fixed-function
// drawer or by the shader drawer with its material's program, or not at all.
#include "drivers/gl/nGLDrawers.h"

#include <cstdint>

#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLMaterial.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLShadows.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "scene/nItem.h"
#include "scene/nObject.h"

namespace {

// The attribute groups a drawer may change: depth, blending and culling.
const GLbitfield kDrawerAttributes = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT;

// Whether drawing a batch changes state of those groups, which must then be saved and put back.
// Most batches change none: saving the groups for each of them costs more than the draw.
bool BatchChangesAttributes(bool fixedFunction, int32_t pass, uint32_t flags)
{
    // A fixed-function batch always saves the groups, because its drawer sets the depth mask, fog
    // and the material's state. A double-sided material saves them in either drawer.
    if (fixedFunction || (flags & MaterialRenderDoubleSided)) return true;
    // The shader drawer changes depth state only in pass 2, and only for these two flags. The same
    // flags in pass 3 leave nothing to save, so no push is made.
    return pass == 2 && (flags & (MaterialRenderNoDepthWrite | MaterialRenderNoDepthTest)) != 0;
}

}

// Zero marks the white texture, both terrain buffers and the staging block as not made yet.
nGLDrawers::nGLDrawers(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
                       const nGLTargets& targets, nGLPrograms& programs, const nGLShadows& shadows)
    : m_renderer(renderer),
      m_gl(gl),
      m_state(state),
      m_view(view),
      m_targets(targets),
      m_programs(programs),
      m_shadows(shadows),
      m_whiteTexture(0),
      m_terrainIndexBuffer(0),
      m_terrainVertexBuffer(0),
      m_terrainStaging(0)
{
}

nGLDrawers::~nGLDrawers()
{
    // Deleting a null pointer does nothing, so a drawer that never filled a terrain patch needs no
    // check here.
    delete[] m_terrainStaging;
}

int32_t nGLDrawers::SelectGeometryDrawer(int32_t pass, uint32_t renderFlags, bool alpha, bool fixedFunctionRenderer)
{
    // With the fixed-function renderer, a material's flags are ignored: opaque materials draw in
    // pass 0 and alpha materials in pass 1. For example, an alpha material in pass 0 returns
    // DrawerNone.
    if (fixedFunctionRenderer) {
        if ((pass == 0 && !alpha) || (pass == 1 && alpha)) return DrawerFixedFunction;
        return DrawerNone;
    }
    // With shaders on, materials flagged fixed-function keep passes 0 and 1, and passes 2 to 4 use
    // the shader drawer for all other materials. Pass 5 uses the shader drawer for every material,
    // so a fixed-flagged one gets DrawerNone in pass 3 but DrawerShader in pass 5.
    const bool fixed = (renderFlags & MaterialRenderFixedFunction) != 0;
    switch (pass) {
        case 0: return fixed && !alpha ? DrawerFixedFunction : DrawerNone;
        case 1: return fixed && alpha ? DrawerFixedFunction : DrawerNone;
        case 2:
        case 3:
        case 4: return fixed ? DrawerNone : DrawerShader;
        case 5: return DrawerShader;
        default: return DrawerNone;
    }
}

void nGLDrawers::DrawGeometry(int32_t pass, nGeometry* geometry, nItem* item)
{
    GL_GeometryData* data = geometry ? static_cast<GL_GeometryData*>(geometry->GetRenderData()) : 0;
    // A geometry without render data draws nothing and is not counted.
    if (!data) return;
    const bool fixedRenderer = m_renderer.TestSystemFlag(RendererSystemDisableShader);
    bool placed = false;  // the model matrix is loaded for the first batch the pass draws
    for (int32_t b = 0; b < data->batchCount; ++b) {
        GL_Batch& batch = data->batches[b];
        nMaterial* material = geometry->GetMaterial((uint32_t)batch.materialIndex);
        if (!material) continue;
        const uint32_t flags = material->renderFlags;
        const int32_t drawer = SelectGeometryDrawer(pass, flags, material->GetAlphaFlag(), fixedRenderer);
        if (drawer == DrawerNone) continue;
        // The model matrix is loaded lazily, so a geometry none of whose batches draw in this pass
        // leaves the current matrix untouched.
        if (!placed) {
            m_view.SetModelMatrix(item ? item->GetWorldMatrix() : nMatrix4());
            placed = true;
        }
        const bool saved = BatchChangesAttributes(drawer == DrawerFixedFunction, pass, flags);
        if (saved) glPushAttrib(kDrawerAttributes);
        if (drawer == DrawerFixedFunction) {
            // The open shader run is closed first, so its program and arrays are not left bound
            // under fixed-function drawing.
            EndShaderRun();
            if (flags & MaterialRenderNoFog) glDisable(GL_FOG);
            glDepthMask((flags & MaterialRenderNoDepthWrite) ? GL_FALSE : GL_TRUE);
            DrawBatchFixedFunction(pass, batch, material, item);
            // Fog is turned back on only when the renderer's fog is on, which undoes a NoFog
            // material's glDisable for the next batch.
            if (m_renderer.IsFogEnabled()) glEnable(GL_FOG);
            // Texture units are reset from unit 0, so the next batch starts from a clean unit
            // chain.
            m_state.ResetTextureUnits(0);
        } else {
            // These depth changes are made inside the push, because BatchChangesAttributes
            // returned true for the same pass and flags. The pop below then undoes them.
            if (pass == 2 && (flags & MaterialRenderNoDepthWrite)) glDepthMask(GL_FALSE);
            if (pass == 2 && (flags & MaterialRenderNoDepthTest)) glDepthFunc(GL_ALWAYS);
            // A batch that saves state draws alone: its changes are put back after it.
            DrawBatchShader(pass, batch, material, item, m_drawingList && m_shaderRuns && !saved);
        }
        if (saved) glPopAttrib();
        ++m_renderer.GetStatistics().listsDrawn;
        // Triangles are derived from the index count: for example, 300 indices count as 100
        // triangles.
        m_renderer.GetStatistics().trianglesDrawn += (uint32_t)(batch.indexCount / 3);
    }
    // The object is counted once for each geometry with render data, even when no batch drew in
    // this pass.
    ++m_renderer.GetStatistics().objectsDrawn;
}

// Offsets are bytes into the batch's own vertex buffer: positions start at 0, and a negative
// offset marks an array the batch lacks. Passes 4 and 5 bind positions only.
void nGLDrawers::BindBatchArrays(int32_t pass, const GL_Batch& batch, bool colours)
{
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, batch.vertexBuffer);
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, batch.indexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    m_state.SetVertexArray(static_cast<const float*>(GLBufferOffset(0)));
    if (pass == 4 || pass == 5) return;
    if (colours && batch.colourOffset >= 0) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, GLBufferOffset(batch.colourOffset));
    }
    if (batch.normalOffset >= 0) {
        glEnableClientState(GL_NORMAL_ARRAY);
        m_state.SetNormalArray(static_cast<const float*>(GLBufferOffset(batch.normalOffset)));
    }
}

// All three client arrays are disabled whether or not they were enabled. The state cache is told,
// so its remembered pointers match the GL after the unbind.
void nGLDrawers::UnbindBatchArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    m_state.SetVertexArray(0);
    m_state.SetNormalArray(0);
    m_state.ForgetColourArray();
}

void nGLDrawers::DrawBatchFixedFunction(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item)
{
    // The item's opacity scales the material's textures; with no item the scale is 1.
    const float alphaFactor = item ? item->GetOpacity() : 1.0f;
    BindBatchArrays(pass, batch, (material->renderFlags & MaterialRenderVertexColor) != 0);
    if (material->GetAlphaFlag()) ApplyMaterialBlending(material);
    ApplyMaterialState(material);
    ApplyMaterialTextures(material, &batch, alphaFactor);
    if (material->renderFlags & MaterialRenderShadeless) glDisable(GL_LIGHTING);
    // Indices are 16-bit and read from offset 0 of the element buffer bound in BindBatchArrays.
    glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT, GLBufferOffset(0));
    if (material->renderFlags & MaterialRenderShadeless) glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    UnbindBatchArrays();
}

void nGLDrawers::DrawBatchShader(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item, bool keepBound)
{
    // A draw that continues the open run reuses its set-up. Otherwise the old run is closed and a
    // new one opened. If BeginShaderRun fails, nothing is drawn and no run stays open.
    const bool continues = ContinuesShaderRun(pass, batch, material);
    if (!continues) {
        EndShaderRun();
        if (!BeginShaderRun(pass, batch, material, item)) return;
    }
    // Only the first draw of a run does the full set-up; the ones after it set the per-object
    // state only.
    DrawShaderRunObject(batch, item, !continues);
    // Without keepBound, the run is undone right after its single draw.
    if (!keepBound) EndShaderRun();
}
