// The renderer's programs: GLSL shaders made on request, and the shader library of core
// programs loaded at start-up from the file beside the program.
#include "drivers/gl/nGL3Renderer.h"

#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nString.h"
#include "hub/nOrvex.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"

namespace {

const char* const kShaderLibraryFile = "default_shaders.nml";
const char* const kShaderLibraryProfile = "GLSL_Deferred;";

}

// A file installed beside the running program.
nString nGL3Renderer::BesideProgram(const char* file)
{
    return nIO::BesideProgram(file);
}

nShader* nGL3Renderer::NewShader()
{
    if (TestSystemFlag(RendererSystemDisableShader) || !m_gl || !m_gl->CreateProgramObjectARB) return 0;
    return new (std::nothrow) nGL3Shader(this);
}

bool nGL3Renderer::LoadShaderLibrary()
{
    nShaderLibrary* library = new (std::nothrow) nShaderLibrary(this);
    if (!library) {
        *g_log << "[!] Failed to allocate the shader library.\n";
        return false;
    }
    m_shaderLibrary = library;
    if (m_engine)
        library->SetFileHooks(m_engine->GetHook(OrvexHookShaderLibraryMissing), m_engine->GetHook(OrvexHookShaderLibraryRead));
    const nString path = BesideProgram(kShaderLibraryFile);
    if (!library->Load(path.GetCStr(), kShaderLibraryProfile)) {
        m_shaderLibrary.Release();
        return false;
    }
    return true;
}
