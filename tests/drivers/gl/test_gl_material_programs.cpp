// Compile gate of the generated material programs: every pass of a table of materials that
// together use every block kind compiles and links on the driver, with the compiler's log and the
// source printed when one does not.
#include <gtest/gtest.h>

#include <string>

#include "nGLRendererFixture.h"
#include "drivers/glsl/GL3_ShaderGenerator.h"
#include "tests/drivers/glsl/nGLSLTestKit.h"
#include "tests/support/nLogCapture.h"

namespace {

// The GLSL entry points of OpenGL 2.0, fetched from the renderer's context.
struct GLSLCalls
{
    // The twelve pointers start unset; Fetch has to run after the fixture has opened the renderer
    // and before Compile or Build calls any of them.
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLDELETEPROGRAMPROC DeleteProgram;

    // Looks each OpenGL 2.0 entry point up by its core name through SDL_GL_GetProcAddress, so it
    // runs only once the base SetUp has made the renderer's context current.
    void Fetch()
    {
        CreateShader = (PFNGLCREATESHADERPROC)SDL_GL_GetProcAddress("glCreateShader");
        ShaderSource = (PFNGLSHADERSOURCEPROC)SDL_GL_GetProcAddress("glShaderSource");
        CompileShader = (PFNGLCOMPILESHADERPROC)SDL_GL_GetProcAddress("glCompileShader");
        GetShaderiv = (PFNGLGETSHADERIVPROC)SDL_GL_GetProcAddress("glGetShaderiv");
        GetShaderInfoLog = (PFNGLGETSHADERINFOLOGPROC)SDL_GL_GetProcAddress("glGetShaderInfoLog");
        CreateProgram = (PFNGLCREATEPROGRAMPROC)SDL_GL_GetProcAddress("glCreateProgram");
        AttachShader = (PFNGLATTACHSHADERPROC)SDL_GL_GetProcAddress("glAttachShader");
        LinkProgram = (PFNGLLINKPROGRAMPROC)SDL_GL_GetProcAddress("glLinkProgram");
        GetProgramiv = (PFNGLGETPROGRAMIVPROC)SDL_GL_GetProcAddress("glGetProgramiv");
        GetProgramInfoLog = (PFNGLGETPROGRAMINFOLOGPROC)SDL_GL_GetProcAddress("glGetProgramInfoLog");
        DeleteShader = (PFNGLDELETESHADERPROC)SDL_GL_GetProcAddress("glDeleteShader");
        DeleteProgram = (PFNGLDELETEPROGRAMPROC)SDL_GL_GetProcAddress("glDeleteProgram");
    }

    // Compiles one shader; "" on success, else the compiler's log.
    std::string Compile(GLenum kind, const std::string& source, GLuint* shader)
    {
        *shader = CreateShader(kind);
        const char* text = source.c_str();
        // A count of 1 and null lengths make the driver read the whole source as one
        // null-terminated string.
        ShaderSource(*shader, 1, &text, 0);
        CompileShader(*shader);
        GLint ok = 0;
        GetShaderiv(*shader, GL_COMPILE_STATUS, &ok);
        // Success gives an empty string, so Build can join both shaders' results and read an empty
        // join as "both compiled".
        if (ok)
            return "";
        // The log is cut to 4096 bytes with its terminator; the empty initializer keeps the text
        // terminated if the driver writes nothing.
        char log[4096] = "";
        GetShaderInfoLog(*shader, sizeof(log), 0, log);
        return std::string("compile failed: ") + log;
    }

    // Compiles and links both programs; "" on success, else the logs.
    std::string Build(const std::string& vertex, const std::string& fragment)
    {
        GLuint vs = 0, fs = 0;
        // Both shaders are compiled even when the vertex one fails, so one failure message can
        // carry both logs, e.g. "compile failed: ...compile failed: ...".
        std::string failure = Compile(GL_VERTEX_SHADER, vertex, &vs);
        failure += Compile(GL_FRAGMENT_SHADER, fragment, &fs);
        // A link is tried only when both shaders compiled; otherwise the compile logs are the
        // whole result.
        if (failure.empty()) {
            GLuint program = CreateProgram();
            AttachShader(program, vs);
            AttachShader(program, fs);
            LinkProgram(program);
            GLint ok = 0;
            GetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok) {
                char log[4096] = "";
                GetProgramInfoLog(program, sizeof(log), 0, log);
                failure = std::string("link failed: ") + log;
            }
            // The program is deleted as soon as its link status is read, so nothing made here
            // outlives the call.
            DeleteProgram(program);
        }
        // Both shaders are deleted on every path, because Compile wrote their names even when
        // compiling failed.
        DeleteShader(vs);
        DeleteShader(fs);
        return failure;
    }
};

class GLMaterialPrograms : public nGLRendererTest
{
protected:
    void SetUp() override
    {
        nGLRendererTest::SetUp();
        // When the base SetUp skipped or failed fatally there may be no context, so nothing is
        // fetched and the body does not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        calls.Fetch();
    }

    GLSLCalls calls;
};

TEST_F(GLMaterialPrograms, EveryPassOfTheMaterialTableCompilesAndLinks)
{
    nLogCapture log;
    GL3_ShaderGenerator generator;
    // Counts the passes actually built, so a table that yields no passes cannot pass silently.
    int built = 0;
    for (const std::unique_ptr<nMaterial>& m : MakeKitMaterialTable()) {
        for (const nGeneratedPass& p : GenerateMaterialPasses(generator, *m)) {
            const std::string failure = calls.Build(p.vertex, p.fragment);
            // A failure names the material and pass and prints both generated sources under their
            // own headings.
            EXPECT_EQ(failure, "") << "material '" << m->GetName().GetCStr() << "' pass " << p.pass << "\n-- vertex\n"
                                   << p.vertex << "-- fragment\n"
                                   << p.fragment;
            ++built;
        }
    }
    // Each material must yield four passes; the table is made a second time only to read its size.
    EXPECT_EQ(built, 4 * (int)MakeKitMaterialTable().size());
    // Generating and building every pass must log nothing at all.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

}
