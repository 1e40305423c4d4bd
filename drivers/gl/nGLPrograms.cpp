// The renderer's programs: the shader library and its core programs, the pictures they sample,
// and the materials' programs.
#include "drivers/gl/nGLPrograms.h"

#include <cstring>
#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLMaterial.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "resources/nResourceLoader.h"
#include "resources/nTexture.h"

namespace {

// The shader library's file, looked up beside the running program through BesideProgram rather
// than among the game's own files.
const char* const kShaderLibraryFile = "default_shaders.nml";
const char* const kShaderLibraryProfile = "GLSL_Deferred;";

// Every core program the renderer looks up; each is looked up (and compiled) at its first use.
const char* const kCoreShaderNames[] = {
    "core::fog", "core::hdr_no_ldr", "core::tone_mapping", "core::h_gaussian_blur", "core::v_gaussian_blur",
    "core::h_dof", "core::v_dof", "core::light_streak", "core::exposure", "core::exposure_bloom",
    "core::motionblur", "core::ambient", "core::velocity", "core::ssao", "core::ati_glclear_workaround_shadowmap",
    "core::pointlight", "core::pointlight_specular", "core::pointlight_shadowmap", "core::spotlight",
    "core::spotlight_shadowmap", "core::spotlight_specular", "core::projective_spotlight",
    "core::projective_spotlight_shadow", "core::projective_spotlight_shadowmap", "core::linearlight",
    "core::linearlight_pssm", "core::shader_volumetric_fog_pssm", "core::volumetric_sphere",
    "core::volumetric_sphere_shadowmap", "core::volumetric_cone", "core::volumetric_cone_shadowmap",
    "core::shadow_map", "core::shadow_map_alphatest", "core::blit_layer_alpha", "core::chromatic_dispersion", "core::normal_depth_blur", "core::sharpen", "core::hsl",
    "core::dof_radius", "core::dof_spread", "core::dof_blur", "core::radial_blur", "core::noise",
    "core::terrain_layers"};
// Number of names in the table; LoadCoreShaders allocates one CoreShader slot per name and
// GetCoreShader scans this many, so a name added to the table needs no other change.
const int32_t kCoreShaderCount = (int32_t)(sizeof(kCoreShaderNames) / sizeof(kCoreShaderNames[0]));

// The programs the frame cannot do without: looked up at start-up, where the renderer does not
// open without them.
const char* const kRequiredCoreShaders[] = {
    "core::fog", "core::ambient", "core::pointlight", "core::pointlight_specular", "core::ssao", "core::spotlight",
    "core::projective_spotlight_shadow", "core::spotlight_specular", "core::projective_spotlight"};

}

// Both owned pointers start NULL; nothing is loaded until LoadShaderLibrary and then
// LoadCoreShaders are called.
nGLPrograms::nGLPrograms(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state,
                         nGLTargets& targets, const nGLView& view)
    : m_renderer(renderer),
      m_engine(engine),
      m_gl(gl),
      m_state(state),
      m_targets(targets),
      m_view(view),
      m_coreShaders(0),
      m_materialPrograms(0)
{
}

nGLPrograms::~nGLPrograms()
{
    Free();
}

// May run more than once, as the destructor does after an explicit call: the core table and the
// material programs are set to NULL after being freed.
void nGLPrograms::Free()
{
    ReleaseCoreShaders();
    m_shaderLibrary.Release();
    delete m_materialPrograms;
    m_materialPrograms = 0;
}

// A file installed beside the running program.
nString nGLPrograms::BesideProgram(const char* file)
{
    return nIO::BesideProgram(file);
}

nShader* nGLPrograms::NewShader()
{
    // NULL when shaders are switched off by the system flag or when the program-object entry point
    // was not fetched; the nothrow allocation also gives NULL on failure.
    if (m_renderer.TestSystemFlag(RendererSystemDisableShader) || !m_gl || !m_gl->CreateProgramObjectARB) return 0;
    return new (std::nothrow) nGL3Shader(&m_renderer, m_gl);
}

bool nGLPrograms::LoadShaderLibrary()
{
    nShaderLibrary* library = new (std::nothrow) nShaderLibrary(&m_renderer);
    if (!library) {
        *g_log << "[!] Failed to allocate the shader library.\n";
        return false;
    }
    // Stored before loading so the shared pointer owns it; a failed load releases it again,
    // leaving GetShaderLibrary NULL and making LoadCoreShaders fail.
    m_shaderLibrary = library;
    // Without an engine the library gets no hooks for a missing or read file.
    if (m_engine)
        library->SetFileHooks(m_engine->GetHook(OrvexHookShaderLibraryMissing), m_engine->GetHook(OrvexHookShaderLibraryRead));
    const nString path = BesideProgram(kShaderLibraryFile);
    if (!library->Load(path.GetCStr(), kShaderLibraryProfile)) {
        m_shaderLibrary.Release();
        return false;
    }
    return true;
}

// Unlike Free, this keeps the material program object and the core table, only asking the material
// programs to free their device objects.
void nGLPrograms::ReleaseDevice()
{
    m_shaderLibrary.Release();
    if (m_materialPrograms) m_materialPrograms->ReleaseDevice();
}

// ---------------------------------------------------------------------------------------------
// Core programs

bool nGLPrograms::LoadCoreShaders()
{
    // A reload starts from an empty table, so each name is looked up again at its next use.
    ReleaseCoreShaders();
    m_coreShaders = new (std::nothrow) CoreShader[kCoreShaderCount];
    // An allocation failure and a library that did not load give the same log line and false.
    if (!m_coreShaders || !m_shaderLibrary.IsValid()) {
        *g_log << "[!] Failed to load one or more core shader.\n";
        return false;
    }
    // Each required name must also appear in kCoreShaderNames, since GetCoreShader returns NULL
    // for any other name; the loop stops at the first missing or unbuilt program.
    for (const char* required : kRequiredCoreShaders) {
        if (!GetCoreShader(required)) {
            *g_log << "[!] Failed to load one or more core shader.\n";
            return false;
        }
    }

    // Both pictures are optional: a NULL result is skipped below and start-up still succeeds.
    m_noiseTexture = LoadCorePicture("noise.tga");
    m_ditherTexture = LoadCorePicture("dither.tga");
    // Each picture is bound on unit 0 only to set repeat wrapping on S and T, a property of the
    // texture object that outlasts the binding; the unit is then reset so the state cache agrees
    // with GL.
    for (nTexture* texture : {m_noiseTexture.Get(), m_ditherTexture.Get()}) {
        GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
        if (!data) continue;
        m_state.BindTextureUnit(0, data->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        m_state.ResetTextureUnits(0);
    }
    // Created once and kept across reloads; each load points its dither map at the newly loaded
    // picture, NULL if it failed.
    if (!m_materialPrograms) m_materialPrograms = new (std::nothrow) nGL3MaterialPrograms;
    if (m_materialPrograms) m_materialPrograms->ditherMap = m_ditherTexture.Get();
    return true;
}

nSharedPtr<nTexture> nGLPrograms::LoadCorePicture(const char* file)
{
    // Installed beside the program with the shader library, and read from the disk as it is
    // (the game's own files may be in an archive).
    nSharedPtr<nTexture> texture(new (std::nothrow) nTexture(m_engine, 1, 0));
    // Failing to allocate, to read the file or to make the device copy each gives an empty
    // pointer.
    if (texture.IsValid()) texture->SetFlag(TextureExact, true);
    if (!texture.IsValid() || !SetTextureContent(m_engine, texture.Get(), BesideProgram(file).GetCStr()) ||
        !m_targets.SetupTexture(texture.Get()))
        return nSharedPtr<nTexture>();
    return texture;
}

void nGLPrograms::ReleaseCoreShaders()
{
    delete[] m_coreShaders;
    m_coreShaders = 0;
    m_noiseTexture.Release();
    m_ditherTexture.Release();
}

// Const, yet fills the table behind m_coreShaders; entries are matched by name with a linear scan.
nShader* nGLPrograms::GetCoreShader(const char* name) const
{
    if (!m_coreShaders || !name) return 0;
    for (int32_t i = 0; i < kCoreShaderCount; ++i)
        if (std::strcmp(kCoreShaderNames[i], name) == 0) {
            CoreShader& entry = m_coreShaders[i];
            // Only the first call per name asks the library: a NULL result is remembered too, so a
            // program missing once stays missing until LoadCoreShaders rebuilds the table.
            if (!entry.looked) {
                entry.shader = m_shaderLibrary.IsValid() ? m_shaderLibrary->Find(name) : 0;  // compiled here
                entry.looked = true;
            }
            // A program found but not compiled is cached and reported as NULL.
            return entry.shader && entry.shader->IsCompiled() ? entry.shader : 0;
        }
    return 0;
}

void nGLPrograms::SetNormalDepthMap(nTexture* map)
{
    // Before LoadCoreShaders creates the material programs this does nothing, so an earlier map is
    // not kept.
    if (!m_materialPrograms) return;
    if (map) m_materialPrograms->normalDepthMap = map;
    else m_materialPrograms->normalDepthMap.Release();
}
