#ifndef N_GLVIEW_H
#define N_GLVIEW_H

#include <cstdint>

#include "core/nMatrix.h"
#include "core/nVector.h"

class nRenderer;
class nGLStateCache;
class nGLTargets;

// The view the renderer draws with: view, projection and model-view matrices, the viewport
// with the ratios the programs read, the clip plane in view space, and the screen quads and
// clearing the passes share.
class nGLView
{
public:
    // renderer: the bound camera. outputSize: the renderer's output size, read when there are
    // no render targets.
    nGLView(nRenderer& renderer, nGLStateCache& state, const nGLTargets& targets, const nVector2& outputSize);

    void SetViewMatrix(const nMatrix4& m);  // sent with the next model matrix
    void SetProjectionMatrix(const nMatrix4& m);
    void SetModelMatrix(const nMatrix4& m);  // model-view := view x model
    // The matrices a pass replaced, put back without loading the projection.
    void RestoreMatrices(const nMatrix4& projection, const nMatrix4& view, const nMatrix4& modelView);
    const nMatrix4& GetViewMatrix() const { return m_view; }
    const nMatrix4& GetModelViewMatrix() const { return m_modelView; }
    const nMatrix4& GetProjectionMatrix() const { return m_projection; }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) const;
    const int32_t* GetViewportBox() const { return m_viewport; }              // x, y, width, height
    void ApplyViewport(int32_t x, int32_t y, int32_t width, int32_t height);  // viewport, scissor and the derived ratios
    void ApplyScaledViewport(float scale);                                    // the stored viewport times scale
    void SetInverseViewportSize(float x, float y);
    const float* GetInverseViewportSize() const { return m_inverseViewportSize; }  // two floats
    const float* GetBufferToViewport() const { return m_bufferToViewport; }        // display-buffer ratio, two floats

    void ClearClipPlane();                                           // normal (0, 0, 0): no plane; distance kept
    void SetClipPlane(const nVector& point, const nVector& normal);  // in view space; nothing without a camera
    void SetClipPlaneRaw(const nVector& normal, float distance);     // as stored, in view space
    const nVector& GetClipPlaneNormal() const { return m_clipNormal; }
    float GetClipPlaneDistance() const { return m_clipDistance; }

    // Quads the passes share. A full-screen quad covers clip space from -1 to 2 x extent - 1;
    // the near-plane quad lies just past the camera's near plane; the buffer quad is a
    // textured full-screen quad of the display-buffer ratio's extents.
    void DrawFullScreenQuad(bool textured, float uMax, float vMax, float extentX, float extentY);
    void DrawNearPlaneQuad(bool textured, float uMax, float vMax);
    void DrawBufferQuad();
    void ClearTarget(float r, float g, float b, float a, float depth, uint32_t mask);
    float CameraNear() const;  // the bound camera's near plane; 0.1 without one

private:
    nRenderer& m_renderer;
    nGLStateCache& m_state;
    const nGLTargets& m_targets;
    const nVector2& m_outputSize;
    nMatrix4 m_view;
    nMatrix4 m_modelView;
    nMatrix4 m_projection;
    int32_t m_viewport[4];
    float m_inverseViewportSize[2];
    float m_bufferToViewport[2];
    nVector m_clipNormal;
    float m_clipDistance;
};

#endif
