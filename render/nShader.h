#ifndef N_SHADER_H
#define N_SHADER_H

#include "core/nSharedObject.h"
#include "core/nString.h"

class nRenderer;

// A named program made by a renderer (nRenderer::NewShader) from a vertex and a pixel text.
// Reference counted: the shader library and the renderer's tables hold it.
//
// A shader remembers whether its last Compile succeeded: one that failed stays where it was
// put (the library still finds it by name) but answers IsCompiled() false, and drawers skip it.
//
// A shader may be compiled at its first use instead: Defer keeps its name and texts, and the
// first Build compiles them (the renderer's log lines come then); until then it answers
// IsCompiled() false like one not compiled yet.
class nShader : public nSharedObject
{
public:
    explicit nShader(nRenderer* renderer) : m_renderer(renderer), m_compiled(false), m_deferred(false) {}
    ~nShader() override {}

    // Keeps the name; the base has no device and succeeds. A renderer's program compiles and
    // links the texts and answers false (one log line) when either step fails.
    virtual bool Compile(const char* name, const char* vertex, const char* pixel);
    // Frees the device objects; the base has none. Not named Release: that name is the
    // reference count's, which holders (nSharedPtr) call to let the shader go.
    virtual void ReleaseDevice() {}

    // Keeps the name and the texts for the first Build; compiles nothing.
    void Defer(const char* name, const char* vertex, const char* pixel);
    // Compiles the texts kept by Defer, once, and lets them go; answers IsCompiled() (at once
    // when nothing is kept).
    bool Build();
    bool IsDeferred() const { return m_deferred; }  // texts kept, not compiled yet

    const nString& GetName() const { return m_name; }
    nRenderer* GetRenderer() const { return m_renderer; }
    bool IsCompiled() const { return m_compiled; }

protected:
    nRenderer* m_renderer;
    nString m_name;
    bool m_compiled;  // the last Compile succeeded

private:
    bool m_deferred;
    nString m_deferredVertex;
    nString m_deferredPixel;
};

#endif
