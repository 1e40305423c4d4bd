#ifndef N_GLDEFERREDFRAME_H
#define N_GLDEFERREDFRAME_H

#include <cstdint>

#include "render/nRenderQueue.h"
#include "drivers/gl/nGLRecords.h"

class nLight;
class nShader;
class nRenderer;
class nGLFixedFrame;
class nGLFrameHost;
class nGLPostProcess;
class nGLPrograms;
class nGLShadows;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// The deferred frame: attribute targets, lighting through light volumes (each light's shadow
// maps drawn just before it, volumetric lights adding their shaft after it), fog and ambient
// occlusion, the forward passes of fixed-function materials, then post-processing. Keeps the
// lights' device records (GL_LightData) with the programs they are drawn with.
class nGLDeferredFrame : public nGLRecords
{
public:
    // renderer: the bound camera, fog, control flags, registry, statistics and the visible
    // lights; host: the dispatch of primitive lists.
    nGLDeferredFrame(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view, nGLTargets& targets,
                     nGLPrograms& programs, nGLShadows& shadows, nGLPostProcess& post, nGLFixedFrame& fixedFrame,
                     nGLFrameHost& host);

    void RenderDeferredFrame(nRenderablePrimitiveList* list);
    void SetDepthClamp(bool on) { m_depthClamp = on; }  // light volumes drawn unclipped by the near and far planes

    // Lights: GL_LightData with the light program and the volumetric program chosen by
    // UpdateLight (nothing with DisableShader).
    bool SetupLight(nLight* light);  // false when it has data already
    void FreeLight(nLight* light);
    void UpdateLight(nLight* light);
    // The core program a light is drawn with, by its type, shadow mode, the control word's
    // ShadowMapping and LinearShadow, its specular intensity and projection texture: the name,
    // or NULL for a type that is not drawn. A light naming its own shader is not asked here.
    static const char* ChooseLightProgram(int32_t type, int32_t shadow, uint32_t controlWord, float specularIntensity,
                                          bool projectionTexture);
    static const char* ChooseVolumeProgram(int32_t type, int32_t shadow, uint32_t controlWord);  // NULL: none

    // 1 within clip + range - 50 of the camera, falling to 0 at clip + range; 1 for range 0.
    static float LightDistanceFade(float distance, float clipDistance, float range);
    // How far a light's volume reaches: its range when it has one (and the volume range is not
    // smaller), else the volume range.
    static float LightVolumeReach(float range, float volumeRange);
    // The drawn radius of a point light's sphere: its facets enclose reach + 0.5.
    static float LightVolumeRadius(float reach);
    // A light's volume shapes in the model matrix's space: a sphere of eight segments and
    // four rings around the origin, and a four-sided pyramid from the origin to depth a.
    static void DrawSphereVolume(float radius);
    static void DrawPyramidVolume(float depth, float halfSize);

private:
    bool VelocityPassWanted();  // the camera asks for motion blur, not excluded
    void RenderVelocityPass(nRenderablePrimitiveList* list);
    void RenderDepthNormalPass(nRenderablePrimitiveList* list);
    void RenderGBufferPass(nRenderablePrimitiveList* list);
    void RenderAmbientPass();
    void RenderLights();
    void RenderLight(nLight* light);
    bool SetupLightUniforms(nLight* light);
    void DrawLightVolume(nLight* light);
    void RenderFogPass();
    void RenderAmbientOcclusion();
    // Volumetric light (nGLVolumetric.cpp): the light's shaft gathered at a quarter of the
    // resolution, then blended over the composed picture.
    bool SetupVolumetricUniforms(nLight* light);
    void RenderVolumetricLight(nLight* light);
    void BindTargetSampler(nShader* program, int32_t unit, int32_t target, const char* uniform);

    nRenderer& m_renderer;
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLView& m_view;
    nGLTargets& m_targets;
    nGLPrograms& m_programs;
    nGLShadows& m_shadows;
    nGLPostProcess& m_post;
    nGLFixedFrame& m_fixedFrame;
    nGLFrameHost& m_host;
    bool m_depthClamp;
};

#endif
