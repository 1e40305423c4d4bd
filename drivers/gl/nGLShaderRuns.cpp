// Shader runs: the set-up of a batch drawn with its material's program, kept bound while the
// next draws of the list use the same batch and material, so that each of them costs its
// matrix, the uniforms read from its object and the draw.
#include "drivers/gl/nGLDrawers.h"

#include <cstdint>

#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLMaterial.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "render/nRenderer.h"
#include "resources/nMaterial.h"
#include "scene/nItem.h"
#include "scene/nObject.h"

namespace {

// A matrix inverse for rigid and scaled transforms (the camera's previous world matrix).
nMatrix4 AffineInverse(const nMatrix4& m)
{
    // Treats m as row-major, with the translation in elements 3, 7 and 11 and a bottom row of 0 0
    // 0 1. det is the determinant of the upper 3x3 block, expanded along its first row.
    const float* a = m.m;
    const float det = a[0] * (a[5] * a[10] - a[6] * a[9]) - a[1] * (a[4] * a[10] - a[6] * a[8]) +
                      a[2] * (a[4] * a[9] - a[5] * a[8]);
    nMatrix4 r;
    // A singular block is not divided by: r comes back as a default-constructed matrix.
    if (det == 0.0f) return r;
    const float k = 1.0f / det;
    float* b = r.m;
    // The inverse 3x3 block is the transposed cofactor block scaled by 1/det.
    b[0] = (a[5] * a[10] - a[6] * a[9]) * k;
    b[1] = (a[2] * a[9] - a[1] * a[10]) * k;
    b[2] = (a[1] * a[6] - a[2] * a[5]) * k;
    b[4] = (a[6] * a[8] - a[4] * a[10]) * k;
    b[5] = (a[0] * a[10] - a[2] * a[8]) * k;
    b[6] = (a[2] * a[4] - a[0] * a[6]) * k;
    b[8] = (a[4] * a[9] - a[5] * a[8]) * k;
    b[9] = (a[1] * a[8] - a[0] * a[9]) * k;
    b[10] = (a[0] * a[5] - a[1] * a[4]) * k;
    // The new translation is -R⁻¹·t. For a pure translation t = (1, 2, 3), R⁻¹ is the identity and
    // the column comes out (-1, -2, -3).
    for (int row = 0; row < 3; ++row)
        b[row * 4 + 3] = -(b[row * 4] * a[3] + b[row * 4 + 1] * a[7] + b[row * 4 + 2] * a[11]);
    b[12] = b[13] = b[14] = 0.0f;
    b[15] = 1.0f;
    return r;
}

}

// A run continues only while it is open and all three match: the pass, the batch's address and the
// material pointer. A distinct batch object with equal contents starts a new run.
bool nGLDrawers::ContinuesShaderRun(int32_t pass, const GL_Batch& batch, const nMaterial* material) const
{
    return m_runOpen && m_run.pass == pass && m_run.batch == &batch && m_run.material == material;
}

bool nGLDrawers::BeginShaderRun(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item)
{
    // Pass 4 draws with the core velocity program whatever the material. Every other pass needs
    // the material's render data to hold a compiled program for that pass; otherwise false is
    // returned before anything is bound.
    GL_MaterialData* data = static_cast<GL_MaterialData*>(material->GetRenderData());
    nGL3Shader* program = 0;
    const GL3_CompiledRenderMap* map = 0;
    if (pass == 4) {
        program = static_cast<nGL3Shader*>(m_programs.GetCoreShader("core::velocity"));
    } else {
        map = data ? data->ForPass(pass) : 0;
        if (map && map->program && map->program->IsCompiled()) program = map->program;
    }
    if (!program) return false;

    // Arrays are bound first. If the map cannot be bound later, they are unbound again, so a false
    // return leaves no run open.
    BindBatchArrays(pass, batch, true);
    if (material->renderFlags & MaterialRenderDoubleSided) glDisable(GL_CULL_FACE);
    if (pass != 4) ApplyMaterialColours(material);
    const uint32_t handle = program->GetProgram();
    // The velocity program takes its run-wide uniforms here: the buffer size and the inverse of
    // the camera's previous world matrix. Its per-object half, model_previous_matrix, is set in
    // DrawShaderRunObject.
    if (pass == 4) {
        m_gl->UseProgramObjectARB(handle);
        if (program->inverseBufferSizeUniform != -1)
            m_gl->Uniform2fARB(program->inverseBufferSizeUniform, m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
        m_state.SetUniformMatrix4((int32_t)handle, "view_previous_matrix", AffineInverse(m_renderer.GetCamera()->GetPreviousWorldMatrix()));
    } else if (!m_programs.BindCompiledRenderMap(map, &batch, item)) {
        UnbindBatchArrays();
        return false;
    }

    // A uniform the program lacks has location -1 and is skipped.
    if (program->clipDistanceUniform != -1) m_gl->Uniform1fARB(program->clipDistanceUniform, m_view.GetClipPlaneDistance());
    if (program->clipNormalUniform != -1)
        m_gl->Uniform3fARB(program->clipNormalUniform, m_view.GetClipPlaneNormal().x, m_view.GetClipPlaneNormal().y,
                           m_view.GetClipPlaneNormal().z);
    if (program->alphaThresholdUniform != -1) m_gl->Uniform1fARB(program->alphaThresholdUniform, material->alphaThreshold);
    if (program->inverseBufferSizeUniform != -1)
        m_gl->Uniform2fARB(program->inverseBufferSizeUniform, m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);

    // Slots: 0 tangent, 1 bitangent, 2 bone indices, 3 bone weights; -1 marks a slot left off.
    // EndShaderRun disables exactly the slots kept here.
    int32_t* enabled = m_run.enabled;
    for (int i = 0; i < 4; ++i) enabled[i] = -1;
    // Tangents are fed only outside passes 3 to 5. Bitangents are fed only once tangents are.
    if ((pass < 3 || pass > 5) && batch.tangentOffset >= 0 && program->tangentAttribute != -1) {
        enabled[0] = program->tangentAttribute;
        m_gl->VertexAttribPointer(enabled[0], 3, GL_FLOAT, GL_FALSE, 0, GLBufferOffset(batch.tangentOffset));
        if (batch.bitangentOffset >= 0 && program->bitangentAttribute != -1) {
            enabled[1] = program->bitangentAttribute;
            m_gl->VertexAttribPointer(enabled[1], 3, GL_FLOAT, GL_FALSE, 0, GLBufferOffset(batch.bitangentOffset));
        }
    }
    // A skinned primitive is posed in every pass that draws it, so that its depth, normals and
    // attributes land on the same pixels: its palette is sent with each draw.
    if (batch.boneIndexOffset >= 0 && program->skinIdAttribute != -1) {
        enabled[2] = program->skinIdAttribute;
        m_gl->VertexAttribPointer(enabled[2], 4, GL_UNSIGNED_BYTE, GL_FALSE, 0, GLBufferOffset(batch.boneIndexOffset));
        // Weights are fed only when bone indices are.
        if (batch.boneWeightOffset >= 0 && program->skinWeightAttribute != -1) {
            enabled[3] = program->skinWeightAttribute;
            m_gl->VertexAttribPointer(enabled[3], 4, GL_FLOAT, GL_FALSE, 0, GLBufferOffset(batch.boneWeightOffset));
        }
    }
    // Arrays are enabled only after every pointer is set.
    for (int i = 0; i < 4; ++i)
        if (enabled[i] != -1) m_gl->EnableVertexAttribArray(enabled[i]);
    // The run is recorded only on success, so ContinuesShaderRun stays false after a failed begin.
    m_run.pass = pass;
    m_run.batch = &batch;
    m_run.material = material;
    m_run.program = program;
    m_run.map = map;
    m_runOpen = true;
    return true;
}

void nGLDrawers::DrawShaderRunObject(GL_Batch& batch, nItem* item, bool first)
{
    nGL3Shader* program = m_run.program;
    const uint32_t handle = program->GetProgram();
    // Pass 4 needs each object's previous world matrix. A null item gets a default-constructed
    // matrix.
    if (m_run.pass == 4) {
        m_state.SetUniformMatrix4((int32_t)handle, "model_previous_matrix", item ? item->GetPreviousWorldMatrix() : nMatrix4());
    } else if (!first) {
        m_programs.UploadObjectUniforms(*m_run.map, item);
    }
    // Slot 2 set means the run skins. The batch palette maps each batch bone slot to a bone of the
    // object. Example: palette {7, 2} on an object with 5 bones gives slot 0 a default matrix and
    // slot 1 bone 2. A non-object item, or one without bone matrices, leaves every slot default.
    if (m_run.enabled[2] != -1) {
        nObject* object = dynamic_cast<nObject*>(item);
        const nMatrix4* bones = object ? object->GetBoneMatrices() : 0;
        const int32_t boneCount = bones ? object->GetBoneCount() : 0;
        for (int32_t i = 0; i < batch.boneCount && batch.boneMatrices; ++i) {
            const int32_t bone = batch.bonePalette[i];
            batch.boneMatrices[i] = bone < boneCount ? bones[bone] : nMatrix4();
        }
        // The matrices are stored row-major, so GL_TRUE has them transposed on upload.
        if (program->skinPaletteUniform != -1 && batch.boneCount > 0)
            m_gl->UniformMatrix4fv(program->skinPaletteUniform, batch.boneCount, GL_TRUE, batch.boneMatrices[0].m);
    }
    // Indices are 16-bit and read from the start of the bound element buffer.
    glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT, GLBufferOffset(0));
}

void nGLDrawers::EndShaderRun()
{
    // Does nothing when no run is open, so callers may close unconditionally. The flag is cleared
    // before the GL calls.
    if (!m_runOpen) return;
    m_runOpen = false;
    for (int32_t attribute : m_run.enabled)
        if (attribute != -1) m_gl->DisableVertexAttribArray(attribute);
    // The program is dropped and arrays unbound only after the attributes are disabled. Texture
    // units from 0 are then reset for whatever draws next.
    m_gl->UseProgramObjectARB(0);
    UnbindBatchArrays();
    m_state.ResetTextureUnits(0);
}

void nGLDrawers::EndListDraws()
{
    // Any open run is closed before the list is marked finished.
    EndShaderRun();
    m_drawingList = false;
}
