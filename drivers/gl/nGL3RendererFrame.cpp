// The front's frame: the render-queue operation, the dispatch of a pass's primitives to the
// drawers, the bound camera, clearing and reading back the output.
#include "drivers/gl/nGL3Renderer.h"

#include <cstring>
#include <new>

#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nRasterFont.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nEmitter.h"
#include "scene/nItem.h"

// ---------------------------------------------------------------------------------------------
// The render-queue operation

void nGL3Renderer::RenderQueue()
{
    // Returns without a camera or an open output. The list is built after the state reset and is
    // drawn by the fixed-function path when shaders are disabled. Otherwise it is drawn by the
    // deferred path, but only when a G-buffer frame buffer exists; without one nothing is drawn.
    // The list is then deleted.
    if (!m_camera || !m_open) return;
    FollowRegistrySettings();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_renderQueueTimer.Start(true);
    m_state.ResetState();
    nRenderablePrimitiveList list;
    BuildPrimitiveList(&list, 0);
    m_fixedFrame.SetAmbientLight();
    if (TestSystemFlag(RendererSystemDisableShader)) m_fixedFrame.RenderFixedFunctionFrame(&list);
    else if (m_targets.GetGBufferFramebuffer()) m_deferredFrame.RenderDeferredFrame(&list);
    DeletePrimitiveList(&list);
    m_currentPrimitive = 0;
    // Returns to the window before the lines and the debug overlay; the entry may be null without
    // frame buffer support.
    if (m_gl->BindFramebufferEXT) m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Queued lines are drawn every frame; the overlay is drawn only with EnableDebug.
    m_overlay.FlushLines();
    if (TestSystemFlag(RendererSystemEnableDebug)) {
        m_overlay.DrawDebugOverlay(true);
        m_overlay.DrawShadowMapThumbnails();
    }
    m_renderQueueTimer.Stop();
}

void nGL3Renderer::DrawPrimitiveList(nRenderablePrimitiveList* list, int32_t pass)
{
    // Pass 1 walks the list from tail to head; every other pass walks it from head to tail.
    ++m_statistics.queuePasses;
    const bool backwards = pass == 1;
    m_drawers.BeginListDraws();
    for (nRenderablePrimitiveList::Node* n = backwards ? list->GetTail() : list->GetHead(); n;
         n = backwards ? n->prev : n->next) {
        // Kept current so that DrawGeometry can pass the primitive's owner; cleared after the
        // loop.
        m_currentPrimitive = n->value;
        // Any non-geometry primitive ends the current shader run before it is drawn.
        if (n->value->kind != RenderablePrimitiveGeometry) m_drawers.EndShaderRun();
        switch (n->value->kind) {
            case RenderablePrimitiveGeometry:
                DrawGeometry(pass, static_cast<nGeometry*>(n->value->payload));
                break;
            case RenderablePrimitiveEmitter:
                DrawEmitter(pass, static_cast<nEmitter*>(n->value->payload));
                break;
            case RenderablePrimitiveTerrain:
                DrawTerrainPatch(static_cast<nTerrainNode*>(n->value->payload), pass);
                break;
            // Unknown kinds are skipped.
            default:
                break;
        }
    }
    m_drawers.EndListDraws();
    m_currentPrimitive = 0;
}

void nGL3Renderer::DrawGeometry(int32_t pass, nGeometry* geometry)
{
    // The owner is null when no primitive is current, as for a call made outside
    // DrawPrimitiveList.
    m_drawers.DrawGeometry(pass, geometry, m_currentPrimitive ? m_currentPrimitive->owner : 0);
}

void nGL3Renderer::DrawEmitter(int32_t pass, nEmitter* emitter)
{
    m_drawers.DrawEmitter(pass, emitter);
}

void nGL3Renderer::DrawTerrainPatch(nTerrainNode* patch, int32_t pass)
{
    m_drawers.DrawTerrainPatch(patch, pass);
}

// ---------------------------------------------------------------------------------------------
// The bound camera

void nGL3Renderer::ApplyCamera()
{
    // The view comes from the inverse world matrix for any camera; the projection and frustum are
    // set only for an nCamera.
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

void nGL3Renderer::SetProjectionMatrix(const nMatrix4& m)
{
    // Handed to the view and kept for SaveBoundCamera.
    m_view.SetProjectionMatrix(m);
    m_projection = m;
}

void nGL3Renderer::SaveBoundCamera(nGLBoundCamera* bound)
{
    // Saves the camera, its record, the frustum and the projection; the view matrix is not saved.
    bound->camera = m_camera;
    bound->cameraRecord = m_cameraRecord;
    bound->frustum = m_frustum;
    bound->projection = m_projection;
}

void nGL3Renderer::RestoreBoundCamera(const nGLBoundCamera& bound)
{
    // Only the stored fields change; no matrix is sent to GL here.
    m_camera = bound.camera;
    m_cameraRecord = bound.cameraRecord;
    m_frustum = bound.frustum;
    m_projection = bound.projection;
}

// ---------------------------------------------------------------------------------------------
// Clearing, output and immediate drawing

void nGL3Renderer::Clear(float red, float green, float blue, float depth, bool depthOnly)
{
    // Returns when closed. The viewport is scaled by the targets' render scale for both clears,
    // and the unscaled one is restored at the end when the scale isn't 1.
    if (!m_open) return;
    // At scale 1 the scaled viewport is the stored one: applied once, for both steps.
    m_view.ApplyScaledViewport(m_targets.GetRenderScale());
    // The deferred path: the attribute targets take the colour with alpha 0, then the window.
    if (m_targets.GetGBufferFramebuffer() && !TestSystemFlag(RendererSystemDisableShader)) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetGBufferFramebuffer());
        glClearColor(red, green, blue, 0.0f);
        // Each attribute target in turn takes colour attachment 0 and is cleared by itself.
        for (int32_t target : {TargetAttr0, TargetAttr2, TargetAttr3, TargetAttr1}) {
            m_targets.AttachColour(0, target);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    // Binding the window gives the final clear alpha 1, and clears colour as well unless depthOnly
    // is set.
    BindTargetTexture(0);
    glClearColor(red, green, blue, 1.0f);
    glClearDepth(depth);
    glClear(depthOnly ? GL_DEPTH_BUFFER_BIT : (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    if (m_targets.GetRenderScale() != 1.0f) m_view.ApplyScaledViewport(1.0f);
}

void nGL3Renderer::BindTargetTexture(nTexture* texture)
{
    // A null texture binds the window. Otherwise the texture goes to colour attachment 0 of the
    // bound frame buffer object; nothing happens when the entries, the render data or a bound
    // frame buffer are missing.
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
    // Rows are packed at exactly width * 4 bytes; with height 4 the swap loop exchanges rows 0 and
    // 3, then 1 and 2.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, picture->GetPixels());
    if (!picture->Convert(PixelFormatBGRA8)) return false;
    // GL reads the bottom row first; the picture's first row is the top of the screen.
    size_t rowBytes = (size_t)width * 4;
    uint8_t* row = new (std::nothrow) uint8_t[rowBytes];
    if (!row) return false;
    uint8_t* pixels = picture->GetPixels();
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
    // lower left into level 0.
    if ((uint32_t)width > texture->GetWidth()) width = (int32_t)texture->GetWidth();
    if ((uint32_t)height > texture->GetHeight()) height = (int32_t)texture->GetHeight();
    m_state.BindTextureData(0, data);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void nGL3Renderer::DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour,
                                const nVector2* uvs, nTexture* texture, uint32_t renderFlags)
{
    m_overlay.DrawTriangle(a, b, c, colour, uvs, texture, renderFlags);
}

void nGL3Renderer::Write(nRasterFont* font, const char* text, float x, float y, float size, bool keepAspect,
                         int32_t alignment, const nVector* colour)
{
    m_overlay.Write(font, text, x, y, size, keepAspect, alignment, colour);
}

void nGL3Renderer::UpdateTexture(nTexture* texture, const uint8_t* rgba, int32_t width, int32_t height, int32_t x,
                                 int32_t y)
{
    m_targets.UpdateTexture(texture, rgba, width, height, x, y);
}

bool nGL3Renderer::CanWriteWith(nRasterFont* font)
{
    // True only when a font is given and its page 0 texture exists.
    return font && font->GetPageTexture(0);
}
