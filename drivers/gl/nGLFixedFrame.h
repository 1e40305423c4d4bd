#ifndef N_GLFIXEDFRAME_H
#define N_GLFIXEDFRAME_H

#include <cstdint>

#include "render/nRenderQueue.h"

class nLight;
class nRenderer;
class nGLFrameHost;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// The fixed-function frame (with DisableShader, and the forward passes of the deferred frame):
// fog, alpha test, the scene's ambient light and up to eight of the visible lights as GL lights.
class nGLFixedFrame
{
public:
    // renderer: the bound camera, fog, render target and the visible lights; host: the
    // dispatch of primitive lists.
    nGLFixedFrame(nRenderer& renderer, const nGLEntryPoints* gl, nGLView& view, const nGLTargets& targets, nGLFrameHost& host);

    void RenderFixedFunctionFrame(nRenderablePrimitiveList* list);  // passes 0 and 1 into the window or the render target
    void BeginFixedFunctionFrame();                                 // state and lights of the forward passes
    void EndFixedFunctionFrame();
    void SetAmbientLight();                                            // light-model ambient from the scene
    static int32_t FixedSpotCutoff(float coneAngle, float edgeAngle);  // degrees, at most 90

private:
    void SetupFixedLights();
    void SetupFixedLight(int32_t index, nLight* light);

    nRenderer& m_renderer;
    const nGLEntryPoints* m_gl;
    nGLView& m_view;
    const nGLTargets& m_targets;
    nGLFrameHost& m_host;
    int32_t m_fixedLightCount;
    nLight* m_fixedLights[8];
};

#endif
