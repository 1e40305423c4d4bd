// The terrain drawer: one quadtree node of a terrain as a patch of 64 x 64 quads through shared
// buffers, its heights (and normals and texture coordinates) refilled per draw; the material's
// programs draw depth, normals and shadows, and the layers blended by the blend map give the
// attribute colours.
#include "drivers/gl/nGLDrawers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/nLog.h"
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
#include "resources/nTexture.h"
#include "scene/nTerrain.h"

namespace {

const int32_t kCells = nTerrain::kPatchCells;
const int32_t kSide = kCells + 1;  // vertices a side
const int32_t kVertices = kSide * kSide;
const int32_t kIndexCount = kCells * kCells * 4;
const float kHeightUnit = 20.0f;

const void* Offset(size_t bytes)
{
    return reinterpret_cast<const void*>((uintptr_t)bytes);
}

bool HasLayers(nTerrain& terrain)
{
    for (int32_t i = 0; i < 4; ++i)
        if (terrain.GetLayer(i).diffuse.IsValid() && terrain.GetLayer(i).diffuse->GetRenderData()) return true;
    return false;
}

}

void nGLDrawers::FillTerrainPatch(const nTerrain& terrain, const nTerrainNode& node, bool positionsOnly, float* staging)
{
    float* positions = staging;
    float* normals = staging + kTerrainNormalFloats;
    float* uvs = staging + kTerrainUVFloats;
    // A step of zero or less is read as 1, so the divisions by step below never divide by zero.
    const int32_t step = node.step > 0 ? node.step : 1;
    const int32_t gridWidth = terrain.GetGridWidth(), gridHeight = terrain.GetGridHeight();
    const float spacing = terrain.GetSpacing();
    const float width = terrain.GetWorldWidth(), depth = terrain.GetWorldDepth();
    // Normal y is scaled by the stored 127 and also by the patch's cell size; x and z are scaled
    // by 127 only. For example, with spacing 1 and step 2, a stored y of 127 becomes 0.5.
    const float normalY = 1.0f / (127.0f * spacing * (float)step);
    const int8_t* normalMap = terrain.GetNormals();
    // A row holds gridWidth + 1 samples, because column and row may reach gridWidth and gridHeight
    // themselves (see the clamps below).
    const size_t stride = (size_t)gridWidth + 1;
    for (int32_t j = 0; j < kSide; ++j) {
        // Vertices beyond the grid are drawn onto its edge, with the edge's samples.
        int32_t row = node.row + step * j;
        if (row > gridHeight) row = gridHeight;
        for (int32_t k = 0; k < kSide; ++k) {
            int32_t column = node.column + step * k;
            if (column > gridWidth) column = gridWidth;
            // Positions are in patch steps with z negated. For example, with node.column 128 and
            // step 2, k = 3 reads column 134 and gives x = 3; with gridWidth 130, that column
            // clamps to 130 and x becomes 1, folding the vertex onto the edge.
            const size_t v = (size_t)(j * kSide + k);
            positions[v * 3 + 0] = (float)(column - node.column) / (float)step;
            positions[v * 3 + 1] = terrain.GetSample(column, row) / kHeightUnit;
            positions[v * 3 + 2] = -(float)(row - node.row) / (float)step;
            // Depth-only fills leave the normal and texture-coordinate blocks as the last full
            // fill left them; DrawTerrainPatch then uploads only the position block.
            if (positionsOnly) continue;
            // The normal map holds three signed bytes per sample, row by row. Without one, every
            // normal points straight up.
            const int8_t* n = normalMap ? normalMap + ((size_t)row * stride + (size_t)column) * 3 : 0;
            normals[v * 3 + 0] = n ? n[0] / 127.0f : 0.0f;
            normals[v * 3 + 1] = n ? n[1] * normalY : 1.0f;
            normals[v * 3 + 2] = n ? n[2] / 127.0f : 0.0f;
            // Texture coordinates are world position over world size, with v negated like z. A
            // terrain of zero width or depth gets 0.
            uvs[v * 2 + 0] = width > 0.0f ? (float)column * spacing / width : 0.0f;
            uvs[v * 2 + 1] = depth > 0.0f ? -(float)row * spacing / depth : 0.0f;
        }
    }
}

bool nGLDrawers::CreateTerrainBuffers()
{
    // A nonzero vertex buffer marks the buffers as made, so later calls cost nothing.
    if (m_terrainVertexBuffer) return true;
    if (!m_gl || !m_gl->GenBuffersARB || !m_gl->BindBufferARB || !m_gl->BufferDataARB) return false;
    // nothrow allocation lets a failure be logged and reported as false instead of throwing.
    uint16_t* indices = new (std::nothrow) uint16_t[kIndexCount];
    m_terrainStaging = new (std::nothrow) float[kTerrainFloats];
    if (!indices || !m_terrainStaging) {
        delete[] indices;
        // The staging pointer is reset with its block, so the next call tries again from the
        // start.
        delete[] m_terrainStaging;
        m_terrainStaging = 0;
        *g_log << "[!] Failed to allocate the terrain patch buffers.\n";
        return false;
    }
    // Each quad lists its corners in the order (r, c), (r, c + 1), (r + 1, c + 1), (r + 1, c). For
    // example, with kSide 65 the first quad is 0, 1, 66, 65. The indices are 16-bit, so kSide *
    // kSide must stay at or below 65536.
    for (int32_t r = 0; r < kCells; ++r)
        for (int32_t c = 0; c < kCells; ++c) {
            uint16_t* quad = indices + (r * kCells + c) * 4;
            quad[0] = (uint16_t)(r * kSide + c);
            quad[1] = (uint16_t)(r * kSide + c + 1);
            quad[2] = (uint16_t)((r + 1) * kSide + c + 1);
            quad[3] = (uint16_t)((r + 1) * kSide + c);
        }
    GLuint buffers[2] = {0, 0};
    m_gl->GenBuffersARB(2, buffers);
    m_terrainIndexBuffer = buffers[0];
    m_terrainVertexBuffer = buffers[1];
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_terrainIndexBuffer);
    m_gl->BufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, kIndexCount * sizeof(uint16_t), indices, GL_STATIC_DRAW_ARB);
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, m_terrainVertexBuffer);
    // Null data only reserves the full vertex size; every draw replaces the contents.
    m_gl->BufferDataARB(GL_ARRAY_BUFFER_ARB, kTerrainFloats * sizeof(float), 0, GL_STREAM_DRAW_ARB);
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    delete[] indices;
    return true;
}

// The layers program: blend map on unit 0, the layers' diffuse textures on units 1 to 4.
bool nGLDrawers::BindTerrainLayers(nTerrain& terrain, const nTerrainNode& patch)
{
    nGL3Shader* program = static_cast<nGL3Shader*>(m_programs.GetCoreShader("core::terrain_layers"));
    // A missing or uncompiled layers program returns false, and DrawTerrainPatch then falls back
    // to the material's own program for the pass.
    if (!program || !program->IsCompiled()) return false;
    const uint32_t handle = program->GetProgram();
    m_gl->UseProgramObjectARB(handle);
    ApplyMaterialState(&terrain.GetMaterial());
    nTexture* blend = terrain.GetBlendMap();
    GL_TextureData* blendData = blend ? static_cast<GL_TextureData*>(blend->GetRenderData()) : 0;
    m_state.BindSampler(handle, 0, blendData, "blend_map");
    if (blendData) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    // blend_used tells the shader whether a blend map was bound on unit 0 at all.
    m_state.SetUniform1f((int32_t)handle, "blend_used", blendData ? 1.0f : 0.0f);
    static const char* const kSamplers[4] = {"layer0_map", "layer1_map", "layer2_map", "layer3_map"};
    // Each four-component uniform carries layer i in component i; used is 1 or 0 by whether that
    // layer's texture has device data.
    float used[4], tiling[4], angle[4], axis[4];
    for (int32_t i = 0; i < 4; ++i) {
        nTerrainLayer& layer = terrain.GetLayer(i);
        GL_TextureData* data = layer.diffuse.IsValid() ? static_cast<GL_TextureData*>(layer.diffuse->GetRenderData()) : 0;
        m_state.BindSampler(handle, 1 + i, data, kSamplers[i]);
        if (data) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        used[i] = data ? 1.0f : 0.0f;
        tiling[i] = layer.uvTiling;
        angle[i] = layer.uvAngle;
        axis[i] = (float)layer.uvAxis;
    }
    m_state.SetUniform4f((int32_t)handle, "layer_used", used);
    m_state.SetUniform4f((int32_t)handle, "layer_tiling", tiling);
    m_state.SetUniform4f((int32_t)handle, "layer_angle", angle);
    m_state.SetUniform4f((int32_t)handle, "layer_axis", axis);
    const float spacing = terrain.GetSpacing();
    // The patch corner and its step in terrain units, matching the model matrix DrawTerrainPatch
    // builds. For example, column 128, row 64, step 2 and spacing 0.5 give (64, -32, 1, 0).
    const float place[4] = {patch.column * spacing, -patch.row * spacing, patch.step * spacing, 0.0f};
    m_state.SetUniform4f((int32_t)handle, "patch_place", place);
    m_state.SetUniform2f((int32_t)handle, "terrain_size", terrain.GetWorldWidth(), terrain.GetWorldDepth());
    // A location of -1 means the program has no such uniform, so the value is not sent.
    if (program->clipDistanceUniform != -1) m_gl->Uniform1fARB(program->clipDistanceUniform, m_view.GetClipPlaneDistance());
    if (program->clipNormalUniform != -1)
        m_gl->Uniform3fARB(program->clipNormalUniform, m_view.GetClipPlaneNormal().x, m_view.GetClipPlaneNormal().y, m_view.GetClipPlaneNormal().z);
    return true;
}

void nGLDrawers::DrawTerrainPatch(nTerrainNode* patch, int32_t pass)
{
    nTerrain* terrain = patch ? patch->terrain : 0;
    // The function returns without drawing for a missing terrain, a terrain without samples, or
    // shaders turned off. Only passes 2, 3 and 5 draw.
    if (!terrain || !terrain->GetSamples() || m_renderer.TestSystemFlag(RendererSystemDisableShader)) return;
    if (pass != 2 && pass != 3 && pass != 5) return;
    nMaterial& material = terrain->GetMaterial();
    GL_MaterialData* data = static_cast<GL_MaterialData*>(material.GetRenderData());
    if (!CreateTerrainBuffers()) return;

    // From here on, every exit pops the attributes pushed next and resets the texture units,
    // including the early return on a failed bind.
    m_state.ResetTextureUnits(0);
    glPushAttrib(GL_POLYGON_BIT | GL_LIGHTING_BIT);
    // The layers program is tried only on pass 3 with at least one usable layer; if binding it
    // fails, the material's pass-3 program draws instead.
    const bool layered = pass == 3 && HasLayers(*terrain) && BindTerrainLayers(*terrain, *patch);
    nGL3Shader* program = 0;
    if (!layered) {
        const GL3_CompiledRenderMap* map = data ? data->ForPass(pass) : 0;
        if (!map || !map->program || !map->program->IsCompiled() || !m_programs.BindCompiledRenderMap(map, 0, terrain)) {
            glPopAttrib();
            m_state.ResetTextureUnits(0);
            return;
        }
        program = map->program;
        ApplyMaterialColours(&material);  // what the program reads as material parameters
        if (program->clipDistanceUniform != -1) m_gl->Uniform1fARB(program->clipDistanceUniform, m_view.GetClipPlaneDistance());
        if (program->clipNormalUniform != -1)
            m_gl->Uniform3fARB(program->clipNormalUniform, m_view.GetClipPlaneNormal().x, m_view.GetClipPlaneNormal().y, m_view.GetClipPlaneNormal().z);
        if (program->alphaThresholdUniform != -1) m_gl->Uniform1fARB(program->alphaThresholdUniform, material.alphaThreshold);
        if (program->inverseBufferSizeUniform != -1)
            m_gl->Uniform2fARB(program->inverseBufferSizeUniform, m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    }

    // The patch's vertices (only the positions where only depth is drawn).
    const bool positionsOnly = pass == 5;
    // The staging block is refilled on every draw, because the vertex buffer is shared by all
    // patches.
    FillTerrainPatch(*terrain, *patch, positionsOnly, m_terrainStaging);
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, m_terrainVertexBuffer);
    // A depth-only draw uploads just the first kTerrainNormalFloats floats, which is the position
    // block ahead of the normals.
    m_gl->BufferDataARB(GL_ARRAY_BUFFER_ARB, (positionsOnly ? kTerrainNormalFloats : kTerrainFloats) * sizeof(float),
                        m_terrainStaging, GL_STREAM_DRAW_ARB);
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, m_terrainIndexBuffer);

    // Patch steps to terrain units, then the terrain's world matrix.
    const float spacing = terrain->GetSpacing();
    // Vertices in patch steps are scaled by spacing * step and moved to the patch corner. For
    // example, spacing 2, step 4, column 32 and vertex x 3 give 3 * 8 + 64 = 88, which is column
    // 44 times spacing 2.
    const float unit = spacing * (float)patch->step;
    nMatrix4 place;
    place.m[0] = unit;
    place.m[10] = unit;
    place.m[3] = patch->column * spacing;
    place.m[11] = -patch->row * spacing;
    m_view.SetModelMatrix(terrain->GetWorldMatrix() * place);

    glEnableClientState(GL_VERTEX_ARRAY);
    // While buffers are bound, array pointers are byte offsets into the vertex buffer: positions
    // at 0, normals and texture coordinates after their blocks.
    m_state.SetVertexArray(static_cast<const float*>(Offset(0)));
    if (!positionsOnly) {
        glEnableClientState(GL_NORMAL_ARRAY);
        m_state.SetNormalArray(static_cast<const float*>(Offset(kTerrainNormalFloats * sizeof(float))));
        m_gl->ClientActiveTextureARB(GL_TEXTURE0_ARB);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, Offset(kTerrainUVFloats * sizeof(float)));
    }
    // The quads are drawn from the bound index buffer, with kIndexCount 16-bit indices read from
    // offset 0.
    glDrawElements(GL_QUADS, kIndexCount, GL_UNSIGNED_SHORT, Offset(0));
    glDisableClientState(GL_VERTEX_ARRAY);
    // Disabling arrays that a depth-only draw never enabled has no effect in GL, so one shared
    // tail serves every pass.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    m_state.SetVertexArray(0);
    m_state.SetNormalArray(0);
    m_gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    m_gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    m_gl->UseProgramObjectARB(0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopAttrib();
    m_state.ResetTextureUnits(0);
    // Each quad is counted as two triangles: kCells * kCells * 2.
    m_renderer.GetStatistics().trianglesDrawn += kCells * kCells * 2;
    ++m_renderer.GetStatistics().objectsDrawn;
}
