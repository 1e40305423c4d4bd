// The view: matrices, viewport, clip plane, and the quads and clearing the passes share.
#include "drivers/gl/nGLView.h"

#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "scene/nCamera.h"
#include "scene/nItem.h"

namespace {
// Engine matrices are row-major with column vectors; GL reads columns first.
void LoadTransposed(const nMatrix4& m)
{
    // For example, row-major m[3] (row 0, column 3) lands in t[12], where GL reads the x
    // translation.
    float t[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) t[col * 4 + row] = m.m[row * 4 + col];
    glLoadMatrixf(t);
}
}

// A clip normal of (0, 0, 0, 1) with distance 0 is the same cleared state that ClearClipPlane
// sets.
nGLView::nGLView(nRenderer& renderer, nGLStateCache& state, const nGLTargets& targets, const nVector2& outputSize)
    : m_renderer(renderer),
      m_state(state),
      m_targets(targets),
      m_outputSize(outputSize),
      m_viewport{0, 0, 0, 0},
      m_inverseViewportSize{0.0f, 0.0f},
      m_bufferToViewport{1.0f, 1.0f},
      m_clipNormal(0.0f, 0.0f, 0.0f, 1.0f),
      m_clipDistance(0.0f)
{
}

void nGLView::SetViewMatrix(const nMatrix4& m)
{
    // The view matrix is only stored; it reaches GL on the next SetModelMatrix.
    m_view = m;
}

void nGLView::SetProjectionMatrix(const nMatrix4& m)
{
    m_state.SetMatrixMode(GL_PROJECTION);
    LoadTransposed(m);
    m_projection = m;
}

void nGLView::SetModelMatrix(const nMatrix4& m)
{
    // With column vectors, the model matrix applies first and the view second.
    m_modelView = m_view * m;
    m_state.SetMatrixMode(GL_MODELVIEW);
    LoadTransposed(m_modelView);
}

void nGLView::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    ApplyViewport(x, y, width, height);
}

void nGLView::GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const
{
    if (x) *x = m_viewport[0];
    if (y) *y = m_viewport[1];
    if (width) *width = m_viewport[2];
    if (height) *height = m_viewport[3];
}

void nGLView::ApplyViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Negative sizes are clamped to zero. The scissor box matches the viewport, so ClearTarget
    // clears only inside it.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    // Display-buffer ratio: the render targets' size over the viewport's (the output's size
    // while there are no targets).
    const bool targets = m_targets.HasTargets();
    m_inverseViewportSize[0] = width ? 1.0f / width : 0.0f;
    m_inverseViewportSize[1] = height ? 1.0f / height : 0.0f;
    // For example, 1600 x 1600 targets over an 800 x 600 viewport give (2, 2.667), which
    // DrawBufferQuad uses as its extents.
    m_bufferToViewport[0] = width ? (targets ? m_targets.GetBufferWidth() : m_outputSize.x) / width : 0.0f;
    m_bufferToViewport[1] = height ? (targets ? m_targets.GetBufferHeight() : m_outputSize.y) / height : 0.0f;
}

void nGLView::ClearClipPlane()
{
    m_clipNormal = nVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void nGLView::SetClipPlane(const nVector& point, const nVector& normal)
{
    nItem* camera = m_renderer.GetCamera();
    if (!camera) return;
    // The world point and normal are taken into camera space by the camera's inverse world matrix.
    // Only its 3x3 part turns the normal, which is not renormalised. Without a camera, the plane
    // stays as it was.
    const nMatrix4& inverse = camera->GetInverseWorldMatrix();
    const float* m = inverse.m;
    nVector n(m[0] * normal.x + m[1] * normal.y + m[2] * normal.z,
              m[4] * normal.x + m[5] * normal.y + m[6] * normal.z,
              m[8] * normal.x + m[9] * normal.y + m[10] * normal.z, 1.0f);
    nVector p(m[0] * point.x + m[1] * point.y + m[2] * point.z + m[3],
              m[4] * point.x + m[5] * point.y + m[6] * point.z + m[7],
              m[8] * point.x + m[9] * point.y + m[10] * point.z + m[11], 1.0f);
    m_clipNormal = n;
    // The distance makes n·x + d = 0 hold for the transformed point.
    m_clipDistance = -(n.x * p.x + n.y * p.y + n.z * p.z);
}

void nGLView::ApplyScaledViewport(float scale)
{
    // Scaled values truncate toward zero; for example, a width of 801 at scale 0.5 becomes 400.
    ApplyViewport((int32_t)(m_viewport[0] * scale), (int32_t)(m_viewport[1] * scale), (int32_t)(m_viewport[2] * scale),
                  (int32_t)(m_viewport[3] * scale));
}

void nGLView::SetInverseViewportSize(float x, float y)
{
    // This overrides the values ApplyViewport computed, until the next viewport is applied.
    m_inverseViewportSize[0] = x;
    m_inverseViewportSize[1] = y;
}

void nGLView::RestoreMatrices(const nMatrix4& projection, const nMatrix4& view, const nMatrix4& modelView)
{
    // Only the stored copies change; GL's matrices are not reloaded here.
    m_projection = projection;
    m_view = view;
    m_modelView = modelView;
}

void nGLView::SetClipPlaneRaw(const nVector& normal, float distance)
{
    m_clipNormal = normal;
    m_clipDistance = distance;
}

// ---------------------------------------------------------------------------------------------
// Shared quads and clearing

void nGLView::DrawFullScreenQuad(bool textured, float uMax, float vMax, float extentX, float extentY)
{
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    // The quad always passes the depth test and writes no depth, so it covers what is drawn
    // without changing the depth buffer.
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    m_state.SetMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    m_state.SetMatrixMode(GL_MODELVIEW);
    // The modelview is left as identity after the draw, so callers set their model matrix again
    // before drawing geometry.
    glLoadIdentity();
    // An extent of 1 reaches the right or top edge; 0.5 gives x1 = 0, stopping at the middle.
    const float x1 = 2.0f * extentX - 1.0f, y1 = 2.0f * extentY - 1.0f;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    if (textured) glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 1.0f);
    if (textured) glTexCoord2f(uMax, 0.0f);
    glVertex3f(x1, -1.0f, 1.0f);
    if (textured) glTexCoord2f(uMax, vMax);
    glVertex3f(x1, y1, 1.0f);
    if (textured) glTexCoord2f(0.0f, vMax);
    glVertex3f(-1.0f, y1, 1.0f);
    glEnd();
    m_state.SetMatrixMode(GL_PROJECTION);
    glPopMatrix();
    m_state.SetMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void nGLView::DrawNearPlaneQuad(bool textured, float uMax, float vMax)
{
    // Just beyond the near plane, with half-size 100 times its distance, the quad covers any field
    // whose half-angle tangent is below 100.
    const float d = CameraNear() + 0.01f;
    const float h = 100.0f * d;
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    // The quad faces the camera whatever its winding reads as.
    glDisable(GL_CULL_FACE);
    // With the camera's world matrix as the model, the vertices are given in camera space.
    SetModelMatrix(m_renderer.GetCamera()->GetWorldMatrix());
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    if (textured) glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-h, -h, d);
    if (textured) glTexCoord2f(uMax, 0.0f);
    glVertex3f(h, -h, d);
    if (textured) glTexCoord2f(uMax, vMax);
    glVertex3f(h, h, d);
    if (textured) glTexCoord2f(0.0f, vMax);
    glVertex3f(-h, h, d);
    glEnd();
    glPopAttrib();
}

void nGLView::DrawBufferQuad()
{
    // The quad's extents are the target-to-viewport ratio from ApplyViewport.
    DrawFullScreenQuad(true, 1.0f, 1.0f, m_bufferToViewport[0], m_bufferToViewport[1]);
}

void nGLView::ClearTarget(float r, float g, float b, float a, float depth, uint32_t mask)
{
    glClearDepth(depth);
    glClearColor(r, g, b, a);
    // The mask chooses which buffers are cleared; the scissor from ApplyViewport limits the clear
    // to the viewport.
    glClear(mask);
}

float nGLView::CameraNear() const
{
    nCamera* camera = dynamic_cast<nCamera*>(m_renderer.GetCamera());
    // Without a camera, or when the camera is not an nCamera, the near distance is 0.1.
    return camera ? camera->GetNear() : 0.1f;
}
