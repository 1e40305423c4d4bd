// Materials on the OpenGL renderer: compiled render maps per pass, the program cache, and the
// binding of a compiled map before a draw.
#include "drivers/gl/nGLMaterial.h"

#include <new>
#include <string>

#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLView.h"
#include "resources/nMaterial.h"
#include "resources/nRenderMap.h"
#include "resources/nShaderBlock.h"
#include "resources/nTexture.h"
#include "scene/nItem.h"

GL3_CompiledRenderMap::GL3_CompiledRenderMap() : program(0), material(0), uvSets{0, 0, 0}
{
    // A location of -1 marks a slot as unused, and wrap flags of 1 repeat in both directions.
    for (TextureSlot& slot : slots) slot = TextureSlot{0, -1, 1, 1, SlotMaterialTexture};
}

int32_t GL3_CompiledRenderMap::UsedSlots() const
{
    int32_t used = 0;
    while (used < kTextureSlots && slots[used].location != -1) ++used;
    return used;
}

GL_MaterialData::~GL_MaterialData()
{
    Clear();
}

void GL_MaterialData::Clear()
{
    // Each map is deleted and nulled, so a material can be recompiled without dangling pointers.
    for (GL3_CompiledRenderMap*& map : maps) {
        delete map;
        map = 0;
    }
}

int32_t GL_MaterialData::ProgramOfPass(int32_t pass)
{
    // The index into maps is 0, 1, 3 or 4 for the four passes. Any other pass gives -1, and
    // ForPass returns NULL for it.
    switch (pass) {
        case GL3PassNormalDepth: return 0;
        case GL3PassAttributes: return 1;
        case GL3PassForward: return 3;
        case GL3PassShadowDepth: return 4;
        default: return -1;
    }
}

GL3_CompiledRenderMap* GL_MaterialData::ForPass(int32_t pass) const
{
    const int32_t index = ProgramOfPass(pass);
    return index < 0 ? 0 : maps[index];
}

nGL3MaterialPrograms::~nGL3MaterialPrograms()
{
    ReleaseDevice();
    // After the device objects are freed, each program drops the reference taken in
    // FindOrBuildProgram.
    for (nGL3Shader* program : owned) program->Release();  // the reference taken when made
}

void nGL3MaterialPrograms::ReleaseDevice()
{
    // The cache is emptied first, so no lookup can return a program whose device objects are gone.
    cache.Clear(0);
    for (nGL3Shader* program : owned) program->ReleaseDevice();
    generator.Reset();
    ditherMap.Release();
    normalDepthMap.Release();
}

// ---------------------------------------------------------------------------------------------

bool nGLPrograms::SetupMaterial(nMaterial* material)
{
    // Returns false both for a null material and for one already set up, so existing render data
    // is never replaced.
    if (!material || material->GetRenderData()) return false;
    GL_MaterialData* data = new (std::nothrow) GL_MaterialData;
    if (!data) {
        *g_log << "[!] Failed to allocate material render data.\n";
        return false;
    }
    // The data is attached before UpdateMaterial, which reads it back through GetRenderData.
    material->SetRenderData(data);
    UpdateMaterial(material);
    return true;
}

void nGLPrograms::FreeMaterial(nMaterial* material)
{
    if (!material) return;
    delete material->GetRenderData();
    // The pointer is cleared, so a later SetupMaterial can attach new data.
    material->SetRenderData(0);
}

void nGLPrograms::UpdateMaterial(nMaterial* material)
{
    GL_MaterialData* data = material ? static_cast<GL_MaterialData*>(material->GetRenderData()) : 0;
    if (!data) return;
    // A material without a render map gets its default one before any pass is generated.
    if (!material->GetRenderMap()) material->SetRenderMap(material->BuildDefaultRenderMap());
    // Old maps are cleared even when nothing is compiled after. With shaders disabled, every
    // ForPass then returns NULL.
    data->Clear();
    if (m_renderer.TestSystemFlag(RendererSystemDisableShader)) return;
    // Closed: nothing can be compiled, and a program cached as failed now would stay failed.
    if (!m_gl || !m_gl->CreateProgramObjectARB) return;
    // The program cache is made when the first material is compiled.
    if (!m_materialPrograms) m_materialPrograms = new (std::nothrow) nGL3MaterialPrograms;
    if (!m_materialPrograms) {
        *g_log << "[!] Failed to allocate the material program cache.\n";
        return;
    }
    GL3_ShaderGenerator& generator = m_materialPrograms->generator;
    for (int32_t pass : {GL3PassForward, GL3PassNormalDepth, GL3PassShadowDepth, GL3PassAttributes}) {
        // When the generator produces nothing for a pass, that pass's map stays NULL and the
        // drawers skip it.
        if (!generator.GenerateMaterialPass(*material, pass)) continue;
        data->maps[GL_MaterialData::ProgramOfPass(pass)] = CompilePass(material, pass);
    }
    // Resetting the generator keeps this material's records out of the next one.
    generator.Reset();
}

nGL3Shader* nGLPrograms::FindOrBuildProgram(int32_t pass)
{
    // m_materialPrograms must already exist; UpdateMaterial makes it before any CompilePass.
    nGL3MaterialPrograms& programs = *m_materialPrograms;
    const std::string& signature = programs.generator.GetSignature();
    // Programs are keyed by pass and generated signature, so materials that generate the same
    // source share one program.
    if (nGL3Shader* found = programs.cache.Find(pass, signature)) return found;

    // A program that fails to build is cached all the same, marked unusable: it is not built
    // again at every update, and the drawers skip it.
    nGL3Shader* program = new (std::nothrow) nGL3Shader(&m_renderer, m_gl);
    if (!program) return 0;
    // This reference is held by owned and dropped in ~nGL3MaterialPrograms.
    program->AddRef();
    std::string vertex, fragment;
    programs.generator.Assemble(&vertex, &fragment);
    program->Compile(signature.c_str(), vertex.c_str(), fragment.c_str());
    programs.owned.push_back(program);
    programs.cache.Add(pass, signature, program);
    return program;
}

GL3_CompiledRenderMap* nGLPrograms::CompilePass(nMaterial* material, int32_t pass)
{
    GL3_CompiledRenderMap* map = new (std::nothrow) GL3_CompiledRenderMap;
    if (!map) {
        *g_log << "[!] Failed to allocate compiled GL3 render map.\n";
        return 0;
    }
    map->material = material;
    map->program = FindOrBuildProgram(pass);
    nGL3Shader* program = map->program;
    const GL3_ShaderGenerator& generator = m_materialPrograms->generator;
    auto location = [program](const GL3_ShaderBlock& record) {
        // With no program every location is -1, and uploads to -1 are ignored by GL.
        return program ? program->GetUniformLocation(record.name.c_str()) : -1;
    };

    // Textures and UV sets, in record order.
    int32_t slot = 0;
    auto takeSlot = [&](nTexture* texture, int32_t where, uint8_t wrapU, uint8_t wrapV, int32_t source) {
        // A slot is skipped when its sampler has no location, or when all kTextureSlots are taken.
        // No hole is left, so UsedSlots still sees a prefix.
        if (where == -1 || slot >= GL3_CompiledRenderMap::kTextureSlots) return;
        map->slots[slot++] = GL3_CompiledRenderMap::TextureSlot{texture, where, wrapU, wrapV, source};
    };
    for (size_t i = 0; i < generator.GetRecordCount(); ++i) {
        const GL3_ShaderBlock& record = generator.GetRecord(i);
        const nShaderBlock* block = record.block;
        if (!block) continue;
        if (block->GetKind() == ShaderBlockUV) {
            // Only UV sets 0 to 2 are flagged; other indices are ignored.
            if (block->index >= 0 && block->index < 3) map->uvSets[block->index] = 1;
        } else if (block->GetKind() == ShaderBlockRenderBuffer && block->index == 0) {
            takeSlot(0, location(record), 1, 1, GL3_CompiledRenderMap::SlotNormalDepth);
        } else if (block->GetKind() == ShaderBlockSampler2D) {
            // The sampler's first input names the texture record: the texture and uniform location
            // come from that record, and the wrap modes from the sampler block.
            const GL3_ShaderBlock* texture = generator.FindRecord(block->GetInput(0));
            if (texture)
                takeSlot(texture->block->texture.Get(), location(*texture), block->wrapU, block->wrapV,
                         GL3_CompiledRenderMap::SlotMaterialTexture);
        }
    }

    // Uniforms by block kind.
    for (size_t i = 0; i < generator.GetRecordCount(); ++i) {
        const GL3_ShaderBlock& record = generator.GetRecord(i);
        const nShaderBlock* block = record.block;
        if (!block) continue;
        GL3_ShaderUniform uniform;
        uniform.kind = block->GetKind();
        // Constants and colours copy their values at compile time, and material parameter 5 is
        // read at upload. The view, viewport, matrix and clock kinds are computed at each upload,
        // and no other kind gets a uniform.
        switch (uniform.kind) {
            case ShaderBlockConstant:
                uniform.valueType = block->constantType;
                for (int c = 0; c < 4; ++c) uniform.values[c] = block->values[c];
                break;
            case ShaderBlockColor:
                for (int c = 0; c < 4; ++c) uniform.values[c] = block->values[c];
                break;
            case ShaderBlockMaterialParam:
                // In a switch, continue moves to the next record, so this block adds no uniform.
                if (block->index != 5) continue;
                uniform.skip = false;
                break;
            case ShaderBlockViewVector:
            case ShaderBlockViewport:
            case ShaderBlockNormalViewMatrix:
            case ShaderBlockNormalMatrix:
            case ShaderBlockModelViewMatrix:
            case ShaderBlockModelMatrix:
            case ShaderBlockClock:
                break;
            default:
                continue;
        }
        uniform.location = location(record);
        map->uniforms.push_back(uniform);
    }

    // The screen-space pictures of the soft and dithered alpha.
    if (program && program->IsCompiled()) {
        takeSlot(0, program->GetUniformLocation("dither_map"), 1, 1, GL3_CompiledRenderMap::SlotDither);
        takeSlot(0, program->GetUniformLocation("normal_depth_map"), 1, 1, GL3_CompiledRenderMap::SlotNormalDepth);
    }
    return map;
}

bool nGLPrograms::BindCompiledRenderMap(const GL3_CompiledRenderMap* map, const GL_Batch* batch, nItem* item)
{
    // On false, nothing has been bound, not even the program.
    if (!map || !map->program || !map->program->IsCompiled() || !m_gl || !m_materialPrograms) return false;
    const nGLEntryPoints& gl = *m_gl;
    gl.UseProgramObjectARB(map->program->GetProgram());

    // Slot i uses texture unit i, and its sampler uniform is set to i.
    for (int32_t i = 0; i < map->UsedSlots(); ++i) {
        const GL3_CompiledRenderMap::TextureSlot& slot = map->slots[i];
        nTexture* texture = slot.texture;
        // The normal-depth and dither pictures come from the shared program cache, not from the
        // slot's own texture.
        if (slot.source == GL3_CompiledRenderMap::SlotNormalDepth) texture = m_materialPrograms->normalDepthMap.Get();
        else if (slot.source == GL3_CompiledRenderMap::SlotDither) texture = m_materialPrograms->ditherMap.Get();
        GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
        if (data) {
            gl.Uniform1iARB(slot.location, i);
            m_state.BindTextureUnit(i, data->name);
            // A nonzero wrap flag repeats, and zero clamps to the edge.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, slot.wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, slot.wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        } else {
            // A slot whose texture has no render data gets its unit's 2D texturing turned off.
            gl.ActiveTextureARB(GL_TEXTURE0_ARB + i);
            glDisable(GL_TEXTURE_2D);
        }
    }

    // With no batch, as for emitters, no texture-coordinate arrays are bound.
    if (batch) {
        gl.BindBufferARB(GL_ARRAY_BUFFER_ARB, batch->vertexBuffer);
        for (int32_t j = 0; j < 3; ++j) {
            // An array is bound only when the program reads that UV set and the batch has it. Set
            // j goes to client unit j, and the state cache records it.
            if (!map->uvSets[j] || batch->uvOffset[j] < 0) continue;
            gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + j);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>((uintptr_t)batch->uvOffset[j]));
            m_state.SetTextureUnitFlags(j, UnitCoordArray);
        }
    }

    // Every uniform is uploaded on each bind, including the ones that depend on the object.
    for (const GL3_ShaderUniform& u : map->uniforms) UploadUniform(*map, u, item);
    return true;
}

void nGLPrograms::UploadObjectUniforms(const GL3_CompiledRenderMap& map, nItem* item)
{
    // Only the four matrix kinds depend on the item or its model-view, so a continued run updates
    // just these.
    for (const GL3_ShaderUniform& u : map.uniforms)
        if (u.kind == ShaderBlockNormalViewMatrix || u.kind == ShaderBlockNormalMatrix || u.kind == ShaderBlockModelViewMatrix ||
            u.kind == ShaderBlockModelMatrix)
            UploadUniform(map, u, item);
}

void nGLPrograms::UploadUniform(const GL3_CompiledRenderMap& map, const GL3_ShaderUniform& u, nItem* item)
{
    const nGLEntryPoints& gl = *m_gl;
    const float* v = u.values;
    switch (u.kind) {
        case ShaderBlockConstant:
            if (u.valueType == ShaderValueFloat) gl.Uniform1fARB(u.location, v[0]);
            else if (u.valueType == ShaderValueVec2) gl.Uniform2fARB(u.location, v[0], v[1]);
            else if (u.valueType == ShaderValueVec3) gl.Uniform3fARB(u.location, v[0], v[1], v[2]);
            else if (u.valueType == ShaderValueVec4) gl.Uniform4fARB(u.location, v[0], v[1], v[2], v[3]);
            break;
        case ShaderBlockColor:
            gl.Uniform4fARB(u.location, v[0], v[1], v[2], v[3]);
            break;
        case ShaderBlockMaterialParam:
            if (!u.skip && map.material) gl.Uniform1fARB(u.location, map.material->opacity);
            break;
        case ShaderBlockViewVector:
            if (nItem* camera = m_renderer.GetCamera()) {
                const nMatrix4& w = camera->GetWorldMatrix();
                // These are elements 2, 6 and 10: the third column, when the matrix is stored by
                // rows, as the transposed uploads below take it.
                gl.Uniform3fARB(u.location, w.m[2], w.m[6], w.m[10]);
            }
            break;
        case ShaderBlockViewport: {
            const int32_t* viewport = m_view.GetViewportBox();
            gl.Uniform4fARB(u.location, (float)viewport[0], (float)viewport[1], (float)viewport[2], (float)viewport[3]);
            break;
        }
        case ShaderBlockNormalViewMatrix: {
            const float* m = m_view.GetModelViewMatrix().m;
            // The upper-left 3x3 of the row-stored 4x4 is taken and transposed on upload, like the
            // 4x4 matrices.
            const float upper[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            gl.UniformMatrix3fv(u.location, 1, GL_TRUE, upper);
            break;
        }
        case ShaderBlockNormalMatrix:
            // Without an item, the uniform keeps whatever value it last had.
            if (item) {
                const float* m = item->GetWorldMatrix().m;
                const float upper[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
                gl.UniformMatrix3fv(u.location, 1, GL_TRUE, upper);
            }
            break;
        case ShaderBlockModelViewMatrix:
            gl.UniformMatrix4fv(u.location, 1, GL_TRUE, m_view.GetModelViewMatrix().m);
            break;
        case ShaderBlockModelMatrix:
            if (item) gl.UniformMatrix4fv(u.location, 1, GL_TRUE, item->GetWorldMatrix().m);
            break;
        case ShaderBlockClock:
            // The engine's total clock is divided by 10000; for example, 25000 uploads 2.5. With
            // no engine the clock is 0.
            gl.Uniform1fARB(u.location, m_engine ? (float)m_engine->GetTotalClock() / 10000.0f : 0.0f);
            break;
        default:
            *g_log << "[*] Unsupported uniform type ('" << u.kind << "').\n";
            break;
    }
}
