// The deferred frame and its passes: velocities, depth and normals, the attributes, then
// lighting (nGLDeferredLighting.cpp), the forward passes and post-processing.
#include "drivers/gl/nGLDeferredFrame.h"

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLFixedFrame.h"
#include "drivers/gl/nGLFrameHost.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLPostProcess.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "scene/nItem.h"

namespace {

// Draws one deferred frame in a fixed order of passes on the g-buffer framebuffer at the scaled
// viewport. An optional velocity pass comes first, then depth and normals into attr0, then the
// surface attributes into attr1 to attr3, then optional ambient occlusion. The ambient, light and
// fog passes then compose into the compose target, followed by the forward lists 0 and 1,
// post-processing and a return to the full viewport. The attribute pass tests against the depth
// the depth/normal pass left, so that pass must run first. kEmptyDepth fills attr0 wherever
// nothing is drawn, so those pixels read as the farthest depth.
const float kEmptyDepth = 65504.0f;  // the largest half float: "nothing drawn here" in attr0_map

}

nGLDeferredFrame::nGLDeferredFrame(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
                                   nGLTargets& targets, nGLPrograms& programs, nGLShadows& shadows, nGLPostProcess& post,
                                   nGLFixedFrame& fixedFrame, nGLFrameHost& host)
    : m_renderer(renderer),
      m_gl(gl),
      m_state(state),
      m_view(view),
      m_targets(targets),
      m_programs(programs),
      m_shadows(shadows),
      m_post(post),
      m_fixedFrame(fixedFrame),
      m_host(host),
      m_depthClamp(false)
{
}

void nGLDeferredFrame::RenderDeferredFrame(nRenderablePrimitiveList* list)
{
    m_view.ApplyScaledViewport(m_targets.GetRenderScale());
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetGBufferFramebuffer());
    // The velocity pass clears depth too, but the depth/normal pass clears it again before laying
    // down the depth that the later passes test.
    if (VelocityPassWanted()) RenderVelocityPass(list);
    RenderDepthNormalPass(list);
    RenderGBufferPass(list);
    // Ambient occlusion runs after the attributes exist and before any lighting, so the darkening
    // it multiplies into attr1 to attr3 reaches the ambient and light passes that read them.
    if (m_renderer.GetCamera()->GetRegistry().FindPath("PostProcess:SSAO;")) RenderAmbientOcclusion();
    // From here the lighting passes accumulate into the compose target on attachment 0 of the
    // g-buffer framebuffer.
    m_targets.AttachColour(0, TargetCompose);
    RenderAmbientPass();
    RenderLights();
    if (m_renderer.IsFogEnabled()) RenderFogPass();
    if (m_renderer.TestControlFlag(RendererControlFramebufferAsTexture))
        m_post.CopyToTarget(m_targets.GetRenderTargetTexture(TargetCompose), 1.0f, 0, m_targets.GetRenderTargetTexture(TargetAttr3));
    // The fixed-function forward passes must not draw with the last light or fog program or with
    // its bound samplers still active.
    m_state.ResetTextureUnits(0);
    m_gl->UseProgramObjectARB(0);
    m_targets.AttachColour(0, TargetCompose);
    m_fixedFrame.BeginFixedFunctionFrame();
    // Lists 0 and 1 are drawn forward, on top of the composed and lit picture, before
    // post-processing.
    m_host.DrawPrimitiveList(list, 0);
    m_host.DrawPrimitiveList(list, 1);
    m_fixedFrame.EndFixedFunctionFrame();
    m_post.RenderPostProcess();
    m_view.ApplyScaledViewport(1.0f);
}

bool nGLDeferredFrame::VelocityPassWanted()
{
    // Motion blur reads the velocities: the pass follows its key and its exclusion.
    nItem* camera = m_renderer.GetCamera();
    // With no camera this answers false and no velocity pass is drawn.
    return camera && camera->GetRegistry().FindPath("PostProcess:MotionBlur;") &&
           !RendererRegistryBool(m_renderer.GetRegistry(), "PostProcess:Exclusion:MotionBlur;", false);
}

void nGLDeferredFrame::RenderVelocityPass(nRenderablePrimitiveList* list)
{
    m_targets.Prepare(TargetVelocity);
    m_targets.AttachColour(0, TargetVelocity);
    // Pixels no moving object covers read as still, not as last frame's motion.
    m_view.ClearTarget(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_host.DrawPrimitiveList(list, 4);
}

void nGLDeferredFrame::RenderDepthNormalPass(nRenderablePrimitiveList* list)
{
    m_targets.AttachColour(0, TargetAttr0);
    m_view.ClearTarget(0.0f, 0.0f, 0.0f, kEmptyDepth, 1.0f, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // List 2 writes depth and normals; its depth buffer stays attached and is what the attribute
    // pass compares against.
    m_host.DrawPrimitiveList(list, 2);
}

void nGLDeferredFrame::RenderGBufferPass(nRenderablePrimitiveList* list)
{
    m_targets.AttachColour(0, TargetAttr1);
    m_targets.AttachColour(1, TargetAttr2);
    m_targets.AttachColour(2, TargetAttr3);
    // An incomplete framebuffer is only logged; the pass still draws.
    if (m_gl->CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
        *g_log << "[!] FBO incomplete.\n";
    const GLenum buffers[3] = {GL_COLOR_ATTACHMENT0_EXT, GL_COLOR_ATTACHMENT1_EXT, GL_COLOR_ATTACHMENT2_EXT};
    // Without DrawBuffers only attachment 0 (attr1) receives output.
    if (m_gl->DrawBuffers) m_gl->DrawBuffers(3, buffers);
    // With depth writes off and LEQUAL, only fragments at the depth the depth/normal pass stored
    // (or nearer) write attributes, so each pixel gets the attributes of the surface its depth
    // belongs to.
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    m_host.DrawPrimitiveList(list, 3);
    glDepthMask(GL_TRUE);
    // Detaching 1 and 2 and going back to one draw buffer keeps the later single-target passes
    // from writing into attr2 and attr3.
    m_targets.AttachColour(1, -1);
    m_targets.AttachColour(2, -1);
    if (m_gl->DrawBuffers) m_gl->DrawBuffers(1, buffers);
}

void nGLDeferredFrame::BindTargetSampler(nShader* program, int32_t unit, int32_t target, const char* uniform)
{
    m_state.BindTextureSampler(program, unit, m_targets.GetRenderTargetTexture(target), uniform);
}
