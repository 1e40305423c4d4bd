/*
 * A renderer over the null one that logs each drawing, state and resource call and keeps the
 * lines, triangles and writes for tests to inspect. Resource calls log and attach fake device data
 * only while recordResources is set; otherwise they fall through to the null renderer. GetViewport
 * answers what SetViewportAnswer stored, not what SetViewport was given. Shaders it makes count
 * themselves in liveShaders while they are alive.
 */
#include "tests/kit/nRecordingRenderer.h"

#include "render/nRenderData.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nTexture.h"
#include "tests/kit/nCallLog.h"

namespace {

// All four components, w included, each through FormatFloat: "(x,y,z,w)".
std::string V(const nVector& v)
{
    return "(" + FormatFloat(v.x) + "," + FormatFloat(v.y) + "," + FormatFloat(v.z) + "," + FormatFloat(v.w) + ")";
}

template<class T>
std::string Name(const T* resource)
{
    // A null name is printed as empty.
    const char* text = resource->GetName().GetCStr();
    return text ? text : "";
}

std::string Ptr(const void* p)
{
    char text[32];
    snprintf(text, sizeof(text), "%p", p);
    // A null pointer prints as "NULL" rather than as the C library's own %p text for it, which
    // differs from one library to another.
    return p ? text : "NULL";
}

}

// The viewport answer is 0,0,640,480 until a test sets another one.
nRecordingRenderer::nRecordingRenderer(nRendererSlot* slot, nCallLog* log, bool makeCurrent)
    : nNull_Renderer(slot, makeCurrent), m_log(log), m_viewport{0, 0, 640, 480}
{
}

void nRecordingRenderer::BeginFrame() { m_log->Add("render.BeginFrame"); }
void nRecordingRenderer::EndFrame() { m_log->Add("render.EndFrame"); }
void nRecordingRenderer::Present() { m_log->Add("render.Present"); }
void nRecordingRenderer::ApplyCamera() { m_log->Add("render.ApplyCamera"); }
void nRecordingRenderer::RenderQueue() { m_log->Add("render.RenderQueue"); }

void nRecordingRenderer::Clear(float red, float green, float blue, float depth, bool depthOnly)
{
    m_log->Add("render.Clear(" + FormatFloat(red) + "," + FormatFloat(green) + "," + FormatFloat(blue) + "," + FormatFloat(depth) + "," + (depthOnly ? "1" : "0") + ")");
}

void nRecordingRenderer::DrawLine(const nVector& from, const nVector& to, const nVector* colour)
{
    m_log->Add("render.DrawLine" + V(from) + V(to) + (colour ? V(*colour) : "NULL"));
    // A missing colour is logged as "NULL" and kept as -1 in all four components.
    m_lines.push_back({from, to, colour ? *colour : nVector(-1, -1, -1, -1)});
}

void nRecordingRenderer::DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour,
                                      const nVector2* uvs, nTexture* texture, uint32_t renderFlags)
{
    std::string line = "render.DrawTriangle" + V(a) + V(b) + V(c) + (colour ? V(*colour) : "NULL") + " flags " + std::to_string(renderFlags);
    // Given uvs add " uv (u0,v0)(u1,v1)(u2,v2)"; only the first pair carries the " uv " prefix.
    if (uvs)
        for (int i = 0; i < 3; ++i) line += (i ? "(" : " uv (") + FormatFloat(uvs[i].x) + "," + FormatFloat(uvs[i].y) + ")";
    m_log->Add(line);
    // The third field tells whether uvs were passed; the uv slots are filled only then and are
    // otherwise left value-initialised.
    Triangle t{{a, b, c}, colour ? *colour : nVector(-1, -1, -1, -1), uvs != 0, {}, texture, renderFlags};
    if (uvs)
        for (int i = 0; i < 3; ++i) t.uvs[i] = uvs[i];
    m_triangles.push_back(t);
}

void nRecordingRenderer::UpdateTexture(nTexture* texture, const uint8_t* rgba, int32_t width, int32_t height,
                                       int32_t x, int32_t y)
{
    // Only the size and position are logged; the texture and pixel bytes are not read.
    m_log->Add("render.UpdateTexture(" + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," + std::to_string(y) + ")");
}

void nRecordingRenderer::Write(nRasterFont* font, const char* text, float x, float y, float size, bool keepAspect,
                               int32_t alignment, const nVector* colour)
{
    m_log->Add(std::string("render.Write(") + (text ? text : "") + ")");
    // A null text is kept as empty. The colour is kept together with a flag saying whether one was
    // passed, and is default-made when none was.
    writes.push_back({text ? text : "", x, y, size, keepAspect, alignment, colour != 0, colour ? *colour : nVector()});
}

bool nRecordingRenderer::SetupLight(nLight* light)
{
    m_log->Add("render.SetupLight(" + Ptr(light) + ")");
    return true;
}
void nRecordingRenderer::FreeLight(nLight* light) { m_log->Add("render.FreeLight(" + Ptr(light) + ")"); }
void nRecordingRenderer::UpdateLight(nLight* light) { m_log->Add("render.UpdateLight(" + Ptr(light) + ")"); }

void nRecordingRenderer::SetViewMatrix(const nMatrix4& m)
{
    m_lastView = m;
    m_log->Add("render.SetViewMatrix");
}

void nRecordingRenderer::SetProjectionMatrix(const nMatrix4& m)
{
    m_lastProjection = m;
    // Only the first element is logged; the whole matrix is kept in m_lastProjection.
    m_log->Add("render.SetProjectionMatrix(" + FormatFloat(m.m[0]) + ")");
}

void nRecordingRenderer::GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    // With viewportUnknown set, every output is left as the caller had it; null outputs are always
    // skipped.
    if (viewportUnknown) return;
    if (x) *x = m_viewport[0];
    if (y) *y = m_viewport[1];
    if (width) *width = m_viewport[2];
    if (height) *height = m_viewport[3];
}

void nRecordingRenderer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Only logged: after SetViewport(0,0,100,100), GetViewport still answers 640x480 unless
    // SetViewportAnswer changed it.
    m_log->Add("render.SetViewport(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + ")");
}

void nRecordingRenderer::SetViewportAnswer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
}

// Resources, as a device renderer: set-up attaches renderer data, free deletes it.

namespace {
// A texture's data on the fake device: the bytes it says it keeps.
struct KeptTexels : nRenderData
{
    uint64_t bytes;
    explicit KeptTexels(uint64_t kept) : bytes(kept) {}
    uint64_t GetByteSize() const override { return bytes; }
};
}

bool nRecordingRenderer::SetupTexture(nTexture* texture)
{
    if (!recordResources) return nNull_Renderer::SetupTexture(texture);
    m_log->Add("render.SetupTexture(" + Name(texture) + ")");
    // With setupAnswer false the call is logged and fails before any data is attached.
    if (!setupAnswer) return false;
    // Data already attached is kept; otherwise a 64x32 texture at 4 kept bytes per texel gets a
    // KeptTexels of 8192.
    if (!texture->GetRenderData())
        texture->SetRenderData(new KeptTexels((uint64_t)texture->GetWidth() * texture->GetHeight() * keptBytesPerTexel));
    // With dropPixels set, a texture without TextureKeepPixels keeps only its width and height
    // after set-up.
    if (dropPixels && !texture->TestFlag(TextureKeepPixels)) texture->SetSizeOnly(texture->GetWidth(), texture->GetHeight());
    return true;
}

void nRecordingRenderer::FreeTexture(nTexture* texture)
{
    if (!recordResources) return nNull_Renderer::FreeTexture(texture);
    m_log->Add("render.FreeTexture(" + Name(texture) + ")");
    // Whatever data is attached is deleted and the slot cleared, so a second free deletes nothing.
    delete texture->GetRenderData();
    texture->SetRenderData(0);
}

bool nRecordingRenderer::SetupMaterial(nMaterial* material)
{
    if (!recordResources) return nNull_Renderer::SetupMaterial(material);
    m_log->Add("render.SetupMaterial(" + Name(material) + ")");
    // A material that already has data is refused, so a second set-up without a free in between
    // fails.
    if (material->GetRenderData()) return false;
    material->SetRenderData(new nRenderData());
    return true;
}

void nRecordingRenderer::UpdateMaterial(nMaterial* material)
{
    if (!recordResources) return nNull_Renderer::UpdateMaterial(material);
    m_log->Add("render.UpdateMaterial(" + Name(material) + ")");
}

void nRecordingRenderer::FreeMaterial(nMaterial* material)
{
    if (!recordResources) return nNull_Renderer::FreeMaterial(material);
    m_log->Add("render.FreeMaterial(" + Name(material) + ")");
    delete material->GetRenderData();
    material->SetRenderData(0);
}

bool nRecordingRenderer::SetupGeometry(nGeometry* geometry)
{
    if (!recordResources) return nNull_Renderer::SetupGeometry(geometry);
    m_log->Add("render.SetupGeometry(" + Name(geometry) + ")");
    return true;
}

void nRecordingRenderer::FreeGeometry(nGeometry* geometry)
{
    if (!recordResources) return nNull_Renderer::FreeGeometry(geometry);
    m_log->Add("render.FreeGeometry(" + Name(geometry) + ")");
}

bool nRecordingRenderer::LoadTextureContent(nTexture* texture, const char* path)
{
    // Logged only while recording resources, but always loaded through the null renderer.
    if (recordResources) m_log->Add(std::string("render.LoadTextureContent(") + (path ? path : "") + ")");
    return nNull_Renderer::LoadTextureContent(texture, path);
}

nShader* nRecordingRenderer::NewShader()
{
    // Shaders made here add themselves to liveShaders on creation and remove themselves on
    // destruction.
    return makeShaders ? new nRecordingShader(this, &liveShaders, m_log) : nNull_Renderer::NewShader();
}

nRecordingShader::nRecordingShader(nRenderer* renderer, int* alive, nCallLog* log)
    : nShader(renderer), m_alive(alive), m_log(log)
{
    ++*m_alive;
}

nRecordingShader::~nRecordingShader()
{
    --*m_alive;
}

bool nRecordingShader::Compile(const char* name, const char* vertex, const char* pixel)
{
    // The base compile runs first, but its answer is replaced by this one.
    nShader::Compile(name, vertex, pixel);
    if (m_log) m_log->Add(std::string("render.CompileShader(") + name + ")");
    this->vertex = vertex;
    this->pixel = pixel;
    // Only a vertex text of exactly "broken" fails; the pixel text never affects the answer.
    m_compiled = this->vertex != "broken";
    return m_compiled;
}
