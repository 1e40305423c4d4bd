/*
 * Base shader with no device. Compile only records the name and success, Defer stores the texts,
 * and Build compiles them once through the virtual Compile so that a renderer's override does the
 * real work.
 */
#include "render/nShader.h"

bool nShader::Compile(const char* name, const char* vertex, const char* pixel)
{
    m_name.Set(name);
    m_compiled = true;
    return true;
}

void nShader::Defer(const char* name, const char* vertex, const char* pixel)
{
    m_name.Set(name);
    m_deferredVertex.Set(vertex);
    m_deferredPixel.Set(pixel);
    m_compiled = false;
    m_deferred = true;
}

bool nShader::Build()
{
    if (!m_deferred) return m_compiled;
    // Cleared first, so Build calls Compile at most once even when it fails.
    m_deferred = false;
    // Copies are made because the members are cleared and m_name is reset inside Compile while the
    // pointers are still in use.
    const nString name(m_name), vertex(m_deferredVertex), pixel(m_deferredPixel);
    m_deferredVertex.Clear();
    m_deferredPixel.Clear();
    return Compile(name.GetCStr(), vertex.GetCStr(), pixel.GetCStr());
}
