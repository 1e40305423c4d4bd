/*
 * Builds one GLSL program from a vertex source and a fragment source through the ARB entry points.
 * Compile drops any objects from a previous build, compiles both stages, links, writes the
 * driver's messages to the log and caches the attribute and uniform locations the renderer uses.
 * ReleaseDevice deletes the GL objects and sets every cached location back to −1, the value GL
 * returns for a name the program lacks. A failed or released shader therefore reads like one
 * without those inputs. The destructor releases too, and the GL calls are skipped when there is no
 * program or no delete entry point.
 */
#include "drivers/gl/nGL3Shader.h"

#include "core/nLog.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"

namespace {

// The driver's message about object, written unchanged when there is one.
void LogInfo(const nGLEntryPoints* gl, uint32_t object)
{
    // The driver cuts its log to fit these 512 bytes.
    char text[512];
    GLsizei length = 0;
    text[0] = 0;
    gl->GetInfoLogARB(object, sizeof(text), &length, text);
    if (length > 0 && text[0]) *g_log << text;
}

}

// Every location stays −1 until a successful Compile caches it.
nGL3Shader::nGL3Shader(nRenderer* renderer, const nGLEntryPoints* gl)
    : nShader(renderer),
      tangentAttribute(-1), bitangentAttribute(-1), skinIdAttribute(-1), skinWeightAttribute(-1),
      alphaThresholdUniform(-1), inverseBufferSizeUniform(-1), clipDistanceUniform(-1), clipNormalUniform(-1),
      skinPaletteUniform(-1),
      m_gl(gl), m_program(0), m_vertexShader(0), m_fragmentShader(0)
{
}

nGL3Shader::~nGL3Shader()
{
    ReleaseDevice();
}

bool nGL3Shader::Compile(const char* name, const char* vertex, const char* pixel)
{
    // Clearing the flag first means every early return leaves the shader marked as not built.
    m_compiled = false;
    if (!name || !vertex || !pixel) {
        *g_log << "[!] Cannot load shader '" << (name ? name : "") << "'.\n";
        return false;
    }
    // Releasing first means a recompile does not leave the previous program's objects behind.
    ReleaseDevice();
    m_name.Set(name);
    const nGLEntryPoints* gl = m_gl;
    if (!gl || !gl->CreateProgramObjectARB) {
        *g_log << "[!] Cannot load shader '" << name << "'.\n";
        return false;
    }

    m_program = gl->CreateProgramObjectARB();
    m_vertexShader = gl->CreateShaderObjectARB(GL_VERTEX_SHADER);
    m_fragmentShader = gl->CreateShaderObjectARB(GL_FRAGMENT_SHADER);
    bool built = CompileStage(m_vertexShader, vertex);
    gl->AttachObjectARB(m_program, m_vertexShader);
    // The stage compile is written before && built so it still runs, and logs its own errors, even
    // when the vertex stage has failed.
    built = CompileStage(m_fragmentShader, pixel) && built;
    gl->AttachObjectARB(m_program, m_fragmentShader);
    if (built) {
        gl->LinkProgramARB(m_program);
        // The link log is written even when linking succeeds.
        LogInfo(gl, m_program);
        GLint linked = 0;
        gl->GetObjectParameterivARB(m_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
        built = linked != 0;
    }
    if (!built) {
        *g_log << "[!] Shader '" << name << "' failed to build; it is not used.\n";
        // A failed build drops its objects, leaving m_program at 0 and the locations at −1.
        ReleaseDevice();
        return false;
    }
    // Locations exist only in a linked program, so they are cached only after the link succeeds.
    CacheLocations();
    m_compiled = true;
    return true;
}

bool nGL3Shader::CompileStage(uint32_t shader, const char* source)
{
    const nGLEntryPoints* gl = m_gl;
    gl->ShaderSourceARB(shader, 1, &source, 0);
    gl->CompileShaderARB(shader);
    LogInfo(gl, shader);
    GLint compiled = 0;
    gl->GetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    return compiled != 0;
}

void nGL3Shader::CacheLocations()
{
    const nGLEntryPoints* gl = m_gl;
    tangentAttribute = gl->GetAttribLocation(m_program, "attribute_tangent");
    bitangentAttribute = gl->GetAttribLocation(m_program, "attribute_bitangent");
    skinIdAttribute = gl->GetAttribLocation(m_program, "skin_id");
    skinWeightAttribute = gl->GetAttribLocation(m_program, "skin_w");
    alphaThresholdUniform = gl->GetUniformLocationARB(m_program, "alpha_threshold");
    inverseBufferSizeUniform = gl->GetUniformLocationARB(m_program, "inverse_buffer_size");
    clipDistanceUniform = gl->GetUniformLocationARB(m_program, "user_clip_d");
    clipNormalUniform = gl->GetUniformLocationARB(m_program, "user_clip_n");
    skinPaletteUniform = gl->GetUniformLocationARB(m_program, "skin_mtx");
}

int32_t nGL3Shader::GetUniformLocation(const char* name) const
{
    // Without a program or a name this returns −1, like any name the program does not have.
    if (!m_program || !name) return -1;
    return m_gl->GetUniformLocationARB(m_program, name);
}

void nGL3Shader::ReleaseDevice()
{
    const nGLEntryPoints* gl = m_gl;
    if (m_program && gl && gl->DeleteObjectARB) {  // nothing once the context is gone
        // Both shaders are detached from the program before the three objects are deleted.
        gl->DetachObjectARB(m_program, m_fragmentShader);
        gl->DetachObjectARB(m_program, m_vertexShader);
        gl->DeleteObjectARB(m_vertexShader);
        gl->DeleteObjectARB(m_fragmentShader);
        gl->DeleteObjectARB(m_program);
    }
    m_program = m_vertexShader = m_fragmentShader = 0;
    m_compiled = false;
    tangentAttribute = bitangentAttribute = skinIdAttribute = skinWeightAttribute = -1;
    alphaThresholdUniform = inverseBufferSizeUniform = -1;
    clipDistanceUniform = clipNormalUniform = skinPaletteUniform = -1;
}
