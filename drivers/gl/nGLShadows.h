#ifndef N_GLSHADOWS_H
#define N_GLSHADOWS_H

#include <cstdint>

#include "core/nSharedObject.h"
#include "drivers/gl/nGLRecords.h"

class nCamera;
class nItem;
class nLight;
class nOrvex;
class nRenderer;
class nShader;
class nTexture;
class nVector;
class nGLFrameHost;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// Shadow maps: six S x S depth maps shared by every light, each made at its first use, drawn
// from the light just before the light's own pass (point lights six cube faces, spot lights
// one perspective view, parallel lights four orthographic views around nested slices of the
// main camera's view),
// and the maps and matrices the shadowed programs read.
class nGLShadows : public nGLRecords
{
public:
    // renderer: the registry, control flags, aspect ratio and the primitive lists; host: the
    // dispatch and the bound camera borrowed for each view.
    nGLShadows(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
               nGLTargets& targets, nGLFrameHost& host);
    ~nGLShadows();

    // Edge of the maps: the registry key "ShadowMapping:Size;" (default 1024) read at start-up
    // with shaders, held to [16, the driver's largest texture].
    void ReadShadowMapSize();
    void FollowSizeSetting();  // the maps made again when the registry asks for another size
    int32_t GetShadowMapSize() const { return m_shadowMapSize; }
    float GetShadowMapInverseSize() const { return m_shadowMapInverse; }
    void CreateFramebuffer();
    void FreeFramebuffer(bool withContext);  // without the context, only forgotten
    bool CreateShadowMaps();                 // the maps made so far made again at the size read; false when one cannot be made
    void FreeShadowMaps();
    void ForgetDeviceCopies();              // the maps' device copies dropped: they went with the context
    nTexture* GetShadowMap(int32_t index);  // made at its first use; NULL outside 0..5, when closed or when it cannot be made

    // Draws the light's maps; true when they now hold this light's shadow. GL state, matrices,
    // bound camera, viewport and frame buffer are as they were before.
    bool RenderShadowMaps(nLight* light);
    nItem* GetShadowCamera() const { return m_shadowCamera; }  // the main camera while maps are drawn

    // The maps and matrices a shadowed program reads, the maps from texture unit first on.
    void BindSplitShadowUniforms(nShader* program, const GL_SplitShadow* record, int32_t first);
    void BindPointShadowUniforms(nShader* program, const GL_PointShadow* record, int32_t first, nLight* light);
    // Split k (0..3) of a parallel light: (1 - lambda) x uniform + lambda x logarithmic distance
    // between near and far at (k + 1) / 4.
    static float SplitDistance(float nearZ, float farZ, float lambda, int32_t split);
    // Places an orthographic camera looking along its own world Z around eight points: the
    // camera distance behind their centre, its box and far plane enclosing them all.
    static void FitSplitCamera(const nVector* corners, nCamera* camera, float distance);

private:
    int32_t ShadowMapSizeSetting(int32_t* asked);  // "ShadowMapping:Size;" held to what can be made
    bool RenderPointShadowMaps(nLight* light);
    bool RenderSplitShadowMaps(nLight* light);
    void RenderShadowMapView(nCamera* camera, int32_t index);
    bool MakeShadowMap(int32_t index);  // false (logged) when it cannot be made

    nRenderer& m_renderer;
    nOrvex* m_engine;  // not owned, may be NULL
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLView& m_view;
    nGLTargets& m_targets;
    nGLFrameHost& m_host;
    uint32_t m_shadowFramebuffer;
    int32_t m_shadowMapSize;
    float m_shadowMapInverse;
    nSharedPtr<nTexture> m_shadowMaps[kShadowMapCount];
    nItem* m_shadowCamera;        // the main camera while shadow maps are drawn
    nCamera* m_shadowViewCamera;  // owned, made on first use: the view each map is drawn from
};

#endif
