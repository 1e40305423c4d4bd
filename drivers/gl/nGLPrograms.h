#ifndef N_GLPROGRAMS_H
#define N_GLPROGRAMS_H

#include <cstdint>

#include "core/nSharedObject.h"
#include "core/nString.h"
#include "render/nShaderLibrary.h"
#include "drivers/gl/nGLRecords.h"

class nOrvex;
class nItem;
class nMaterial;
class nRenderer;
class nShader;
class nTexture;
class nGL3Shader;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;
struct nGL3MaterialPrograms;
struct GL3_CompiledRenderMap;
struct GL3_ShaderUniform;

// The renderer's programs: the shader library of core programs (loaded at start-up from the
// file beside the program) with the pictures they sample, and the materials' programs compiled
// from their render maps per draw pass through a shared program cache (nGLMaterial.h).
class nGLPrograms : public nGLRecords
{
public:
    // renderer: the system flags and the bound camera; the library's programs belong to it.
    nGLPrograms(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state, nGLTargets& targets,
                const nGLView& view);
    ~nGLPrograms();  // Free

    // A GLSL program (nGL3Shader); NULL with DisableShader or before the entry points are fetched.
    nShader* NewShader();
    // "default_shaders.nml" beside the program, profile "GLSL_Deferred;". False (logged) when
    // it cannot be read.
    bool LoadShaderLibrary();
    nShaderLibrary* GetShaderLibrary() const { return m_shaderLibrary.Get(); }
    void ReleaseDevice();                            // the library released, the material programs' device objects freed
    void Free();                                     // the core programs and the library released, the material programs deleted
    static nString BesideProgram(const char* file);  // "disc:" path of a file beside the program

    // Core programs: those the frame cannot do without are looked up in the shader library (and
    // so compiled) at start-up, false with one log line when one is missing or does not build;
    // every other one at its first GetCoreShader, in the frame that first uses it.
    bool LoadCoreShaders();
    void ReleaseCoreShaders();
    // A picture the core programs sample, from beside the program; NULL (logged) when absent.
    nSharedPtr<nTexture> LoadCorePicture(const char* file);
    nShader* GetCoreShader(const char* name) const;  // NULL when the library has none or it did not build
    nTexture* GetNoiseTexture() const { return m_noiseTexture.Get(); }

    // Materials: GL_MaterialData with one compiled render map per pass.
    bool SetupMaterial(nMaterial* material);  // false when it has render data already
    void FreeMaterial(nMaterial* material);
    void UpdateMaterial(nMaterial* material);  // rebuilds every compiled map
    // Makes the map's program current with its textures, UV arrays of batch (NULL: none) and
    // uniforms. False, binding nothing, for a map without a usable program: skip the draw.
    bool BindCompiledRenderMap(const GL3_CompiledRenderMap* map, const GL_Batch* batch, nItem* item);
    // The map's uniforms whose value comes from the object drawn (its matrices, read from the
    // view's model-view matrix and the item): what a draw after the first of a shader run sends.
    void UploadObjectUniforms(const GL3_CompiledRenderMap& map, nItem* item);
    nGL3MaterialPrograms* GetMaterialPrograms() const { return m_materialPrograms; }
    void SetNormalDepthMap(nTexture* map);  // what the programs bind as "normal_depth_map"; NULL: none

private:
    GL3_CompiledRenderMap* CompilePass(nMaterial* material, int32_t pass);  // from the generator's current pass
    nGL3Shader* FindOrBuildProgram(int32_t pass);                           // the cached program of the signature, or a new one (failed ones kept)
    void UploadUniform(const GL3_CompiledRenderMap& map, const GL3_ShaderUniform& uniform, nItem* item);

    nRenderer& m_renderer;
    nOrvex* m_engine;  // not owned, may be NULL
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLTargets& m_targets;
    const nGLView& m_view;
    nSharedPtr<nShaderLibrary> m_shaderLibrary;  // the core programs; NULL when closed or without shaders
    struct CoreShader
    {
        nShader* shader = 0;  // the library's; NULL when it has none
        bool looked = false;  // looked up already
    };
    CoreShader* m_coreShaders;  // one per name of the core table, filled at each name's first lookup; owned array
    nSharedPtr<nTexture> m_noiseTexture;
    nSharedPtr<nTexture> m_ditherTexture;
    nGL3MaterialPrograms* m_materialPrograms;  // owned; made on the first material update
};

#endif
