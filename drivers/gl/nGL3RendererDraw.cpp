/*
 * Sets the transforms, viewport and clip plane, clears and reads back the output, and draws queued
 * lines and single triangles with fixed-function calls. The view matrix is only stored. Each
 * SetModelMatrix multiplies it by the model matrix and loads the product, so the view must be set
 * before the model matrices that use it. The viewport is stored unscaled. ApplyViewport derives
 * the inverse size and the buffer-to-viewport ratios that other drawing reads. DrawLine fills a
 * buffer that FlushLines draws and empties.
 */
#include "drivers/gl/nGL3Renderer.h"

#include <cstring>
#include <new>

#include "core/nLog.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nMaterial.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nItem.h"

namespace {
// Engine matrices are row-major with column vectors; GL reads columns first.
void LoadTransposed(const nMatrix4& m)
{
    // Element (row, col) moves to col * 4 + row, so the translation x at m[3] lands in t[12],
    // where GL reads it.
    float t[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t[col * 4 + row] = m.m[row * 4 + col];
    glLoadMatrixf(t);
}
}

void nGL3Renderer::ApplyCamera()
{
    // The view always comes from the camera's inverse world matrix; the projection and frustum are
    // set only when the camera is an nCamera.
    if (!m_camera) return;
    SetViewMatrix(m_camera->GetInverseWorldMatrix());
    nCamera* camera = dynamic_cast<nCamera*>(m_camera);
    if (!camera) return;
    nMatrix4 projection;
    camera->ComputeProjectionMatrix(projection);
    SetProjectionMatrix(projection);
    camera->ComputeFrustum(0, -1.0f, -1.0f);
    m_frustum = camera->GetFrustum();
}

void nGL3Renderer::SetViewMatrix(const nMatrix4& m)
{
    m_view = m;
}

void nGL3Renderer::SetProjectionMatrix(const nMatrix4& m)
{
    SetMatrixMode(GL_PROJECTION);
    LoadTransposed(m);
    m_projection = m;
}

void nGL3Renderer::SetModelMatrix(const nMatrix4& m)
{
    // Uses the view stored at the time of this call; a later SetViewMatrix changes nothing until
    // the next model matrix is set.
    m_modelView = m_view * m;
    SetMatrixMode(GL_MODELVIEW);
    LoadTransposed(m_modelView);
}

void nGL3Renderer::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The unscaled rectangle is kept for GetViewport and for Clear's scaling.
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    ApplyViewport(x, y, width, height);
}

void nGL3Renderer::GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    if (x) *x = m_viewport[0];
    if (y) *y = m_viewport[1];
    if (width) *width = m_viewport[2];
    if (height) *height = m_viewport[3];
}

void nGL3Renderer::ApplyViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Negative sizes clamp to 0. The scissor matches the viewport, so clears stay inside it.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    // Display-buffer ratio: the render targets' size over the viewport's (the output's size
    // while there are no targets).
    const bool targets = m_targets[TargetCompose].IsValid();
    // A zero size yields 0 rather than a division by zero. Example: 1024-high targets and a
    // 768-high viewport give a ratio of about 1.33.
    m_inverseViewportSize[0] = width ? 1.0f / width : 0.0f;
    m_inverseViewportSize[1] = height ? 1.0f / height : 0.0f;
    m_bufferToViewport[0] = width ? (targets ? m_bufferSize[0] : m_outputSize.x) / width : 0.0f;
    m_bufferToViewport[1] = height ? (targets ? m_bufferSize[1] : m_outputSize.y) / height : 0.0f;
}

void nGL3Renderer::ClearClipPlane()
{
    m_clipNormal = nVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void nGL3Renderer::SetClipPlane(const nVector& point, const nVector& normal)
{
    if (!m_camera) return;
    // Point and normal are moved into view space. The normal goes through the rotation part only,
    // with no translation and no renormalising; the point also takes the translation m[3], m[7],
    // m[11]. Nothing changes without a camera.
    const nMatrix4& inverse = m_camera->GetInverseWorldMatrix();
    const float* m = inverse.m;
    nVector n(m[0] * normal.x + m[1] * normal.y + m[2] * normal.z,
              m[4] * normal.x + m[5] * normal.y + m[6] * normal.z,
              m[8] * normal.x + m[9] * normal.y + m[10] * normal.z, 1.0f);
    nVector p(m[0] * point.x + m[1] * point.y + m[2] * point.z + m[3],
              m[4] * point.x + m[5] * point.y + m[6] * point.z + m[7],
              m[8] * point.x + m[9] * point.y + m[10] * point.z + m[11], 1.0f);
    m_clipNormal = n;
    // d = -n·p, so n·x + d = 0 holds at the point: normal (0,1,0) through (0,5,0) gives d = -5.
    m_clipDistance = -(n.x * p.x + n.y * p.y + n.z * p.z);
}

void nGL3Renderer::Clear(float red, float green, float blue, float depth, bool depthOnly)
{
    // Returns when closed. The viewport is scaled by the render scale and truncated, so at 0.5 an
    // 800x600 viewport clears 400x300.
    if (!m_open) return;
    // At scale 1 the scaled viewport is the stored one: applied once, for both steps.
    ApplyViewport((int32_t)(m_viewport[0] * m_renderScale), (int32_t)(m_viewport[1] * m_renderScale),
                  (int32_t)(m_viewport[2] * m_renderScale), (int32_t)(m_viewport[3] * m_renderScale));
    // The deferred path: the attribute targets take the colour with alpha 0, then the window.
    if (m_gbufferFramebuffer && !TestSystemFlag(RendererSystemDisableShader)) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_gbufferFramebuffer);
        glClearColor(red, green, blue, 0.0f);
        // Each attribute target in turn takes colour attachment 0 and is cleared by itself.
        for (int32_t target : {TargetAttr0, TargetAttr2, TargetAttr3, TargetAttr1}) {
            AttachColour(0, target);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    // Binding the window gives the final clear alpha 1; the unscaled viewport is restored
    // afterwards when the scale isn't 1.
    BindTargetTexture(0);
    glClearColor(red, green, blue, 1.0f);
    glClearDepth(depth);
    glClear(depthOnly ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    if (m_renderScale != 1.0f) ApplyViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
}

void nGL3Renderer::BindTargetTexture(nTexture* texture)
{
    // A null texture binds the window. A texture is attached only when a frame buffer object is
    // bound and both entry points exist.
    if (!m_gl || !m_gl->BindFramebufferEXT) return;
    if (!texture) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return;
    }
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data || !m_gl->FramebufferTexture2DEXT) return;
    // The window itself has no attachments: a texture goes only to a frame buffer object.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    if (!bound) return;
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, data->name, 0);
}

bool nGL3Renderer::GrabToPicture(nPicture* picture)
{
    if (!picture || !m_open) return false;
    uint32_t width = (uint32_t)m_outputSize.x;
    uint32_t height = (uint32_t)m_outputSize.y;
    if (!picture->Allocate(width, height, PixelFormatRGBA8)) return false;
    // Packing 1 keeps each row at exactly width * 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, picture->GetPixels());
    if (!picture->Convert(PixelFormatBGRA8)) return false;
    // GL reads the bottom row first; the picture's first row is the top of the screen.
    size_t rowBytes = (size_t)width * 4;
    uint8_t* row = new (std::nothrow) uint8_t[rowBytes];
    if (!row) return false;
    uint8_t* pixels = picture->GetPixels();
    // Swaps rows from both ends inward: height 4 swaps row 0 with 3 and row 1 with 2, and an odd
    // middle row stays in place.
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row, pixels + top * rowBytes, rowBytes);
        std::memcpy(pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes);
        std::memcpy(pixels + bottom * rowBytes, row, rowBytes);
    }
    delete[] row;
    return true;
}

void nGL3Renderer::CopyToTexture(nTexture* texture)
{
    if (!texture) return;
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data) return;
    int32_t width = (int32_t)m_outputSize.x;
    int32_t height = (int32_t)m_outputSize.y;
    // Clamped to the texture: a 1280x720 output into a 1024x1024 texture copies 1024x720 from the
    // lower-left corner into level 0.
    if ((uint32_t)width > texture->GetWidth()) width = (int32_t)texture->GetWidth();
    if ((uint32_t)height > texture->GetHeight()) height = (int32_t)texture->GetHeight();
    BindTextureData(0, data);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void nGL3Renderer::DrawLine(const nVector& from, const nVector& to, const nVector* colour)
{
    // The buffer is allocated on first use with kLineCapacity entries. When it is full or
    // unallocated, the line is dropped and the flag stops the warning from repeating; the default
    // colour is opaque yellow.
    if (!m_lines) m_lines = new (std::nothrow) Line[kLineCapacity];
    if (!m_lines || m_lineCount >= kLineCapacity) {
        if (!m_lineListFull)
            *g_log << "[!] The line display list is full, please increase its capacity or flush it more frequently.\n";
        m_lineListFull = true;
        return;
    }
    Line& line = m_lines[m_lineCount++];
    line.from = from;
    line.to = to;
    line.colour = colour ? *colour : nVector(1.0f, 1.0f, 0.0f, 1.0f);
}

void nGL3Renderer::FlushLines()
{
    if (!m_open) return;
    // With an identity model matrix, line ends are in world space. The buffer is kept and only its
    // count is reset after drawing.
    SetModelMatrix(nMatrix4());
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    ResetTextureUnits(0);
    glBegin(GL_LINES);
    for (int32_t i = 0; i < m_lineCount; ++i) {
        const Line& line = m_lines[i];
        glColor4f(line.colour.x, line.colour.y, line.colour.z, line.colour.w);
        glVertex3f(line.from.x, line.from.y, line.from.z);
        glColor4f(line.colour.x, line.colour.y, line.colour.z, line.colour.w);
        glVertex3f(line.to.x, line.to.y, line.to.z);
    }
    glEnd();
    m_lineCount = 0;
    glPopAttrib();
    // Colour material and the white diffuse are set outside the saved attributes, so they persist
    // after the call.
    glDisable(GL_COLOR_MATERIAL);
    SetMaterialDiffuse(nVector(1.0f, 1.0f, 1.0f, 1.0f));
}

void nGL3Renderer::DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour,
                                const nVector2* uvs, nTexture* texture, uint32_t renderFlags)
{
    if (!m_open) return;
    SetModelMatrix(nMatrix4());
    // Corners are in world space; the default tint is opaque black.
    nVector tint = colour ? *colour : nVector(0.0f, 0.0f, 0.0f, 1.0f);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    if (texture) BindTextureData(0, static_cast<GL_TextureData*>(texture->GetRenderData()));

    glEnable(GL_BLEND);
    // MaterialRenderAdd blends additively; the other flags turn off culling, depth writes or the
    // depth test.
    if (renderFlags & MaterialRenderAdd) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (renderFlags & MaterialRenderDoubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    if (renderFlags & MaterialRenderNoDepthWrite) glDepthMask(GL_FALSE);
    if (renderFlags & MaterialRenderNoDepthTest) glDepthFunc(GL_ALWAYS);
    glFrontFace(GL_CCW);
    // Fronts are counter-clockwise and fronts are culled, so a single-sided triangle shows only
    // when it is wound clockwise on screen.
    glCullFace(GL_FRONT);

    const nVector* corners[3] = {&a, &b, &c};
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
        if (uvs) glTexCoord2f(uvs[i].x, uvs[i].y);
        glColor4f(tint.x, tint.y, tint.z, tint.w);
        glVertex3f(corners[i]->x, corners[i]->y, corners[i]->z);
    }
    glEnd();

    glPopAttrib();
    ResetTextureUnits(0);
}
