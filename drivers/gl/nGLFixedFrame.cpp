// The fixed-function frame: fog, alpha test, the scene's ambient light and the visible lights as
// GL lights, around passes 0 and 1.
#include "drivers/gl/nGLFixedFrame.h"

#include "core/nLog.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLFrameHost.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "resources/nTexture.h"
#include "scene/nItem.h"
#include "scene/nLight.h"

namespace {
// Degrees per radian, that is 180 divided by pi.
const float kRadiansToDegrees = 57.29577951308232f;
}

// The light table is zero-filled, and the count is rebuilt at each BeginFixedFunctionFrame.
nGLFixedFrame::nGLFixedFrame(nRenderer& renderer, const nGLEntryPoints* gl, nGLView& view, const nGLTargets& targets,
                             nGLFrameHost& host)
    : m_renderer(renderer), m_gl(gl), m_view(view), m_targets(targets), m_host(host), m_fixedLightCount(0), m_fixedLights{}
{
}

void nGLFixedFrame::RenderFixedFunctionFrame(nRenderablePrimitiveList* list)
{
    nTexture* target = m_renderer.GetRenderTarget();
    nGLRecords::GL_TextureData* output = target ? static_cast<nGLRecords::GL_TextureData*>(target->GetRenderData()) : 0;
    // When there is a render target with render data and a post framebuffer, the target's texture
    // becomes colour attachment 0, so both passes draw into it. Otherwise they draw into whatever
    // framebuffer is bound.
    if (output && m_targets.GetPostFramebuffer()) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
        m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, output->name, 0);
    }
    BeginFixedFunctionFrame();
    // The opaque pass 0 is drawn before the blended pass 1, so blended primitives land over opaque
    // ones.
    m_host.DrawPrimitiveList(list, 0);
    m_host.DrawPrimitiveList(list, 1);
    EndFixedFunctionFrame();
}

void nGLFixedFrame::BeginFixedFunctionFrame()
{
    // The enables of lighting and fog belong to these pushed groups, so EndFixedFunctionFrame's
    // pop restores them.
    glPushAttrib(GL_FOG_BIT | GL_LIGHTING_BIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_ALPHA_TEST);
    if (m_renderer.IsFogEnabled()) {
        glFogfv(GL_FOG_COLOR, &m_renderer.GetFogColour().x);
        glFogf(GL_FOG_START, m_renderer.GetFogNear());
        glFogf(GL_FOG_END, m_renderer.GetFogFar());
        glEnable(GL_FOG);
    }
    m_fixedLightCount = 0;
    if (m_renderer.GetPropertyRequestCallback()) {
        nPropertyRequest request;
        // The camera is dereferenced without a check, so one must be bound before a fixed-function
        // frame.
        const nVector eye = m_renderer.GetCamera()->GetWorldMatrix().GetColumn(3, true);
        request.point[0] = eye.x, request.point[1] = eye.y, request.point[2] = eye.z;
        request.frustum = const_cast<nFrustum*>(&m_renderer.GetFrustum());  // read only
        // At most eight lights are kept, one per fixed GL light. Answered items that are not
        // lights are skipped.
        if (m_renderer.RequestProperty(PropertyRequestVisibleLights, &request) && request.answered)
            for (uint32_t i = 0; i < request.count && m_fixedLightCount < 8; ++i)
                if (nLight* light = dynamic_cast<nLight*>(request.items[i])) m_fixedLights[m_fixedLightCount++] = light;
        SetupFixedLights();
    } else {
        *g_log << "[*] No property request callback function.\n";
    }
    // All four channels are written, including alpha.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void nGLFixedFrame::EndFixedFunctionFrame()
{
    // The alpha test is not part of the fog and lighting groups, so it is turned off by hand
    // before the pop.
    glDisable(GL_ALPHA_TEST);
    glPopAttrib();
}

void nGLFixedFrame::SetAmbientLight()
{
    nPropertyRequest request;
    // When the request is refused or not answered, the light model's ambient keeps its current
    // value.
    if (!m_renderer.RequestProperty(PropertyRequestAmbient, &request) || !request.answered) return;
    const float ambient[4] = {request.ambient[0], request.ambient[1], request.ambient[2], 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void nGLFixedFrame::SetupFixedLights()
{
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // With an identity model matrix, the light positions given in world space are transformed by
    // the view matrix only.
    m_view.SetModelMatrix(nMatrix4());
    for (int32_t i = 0; i < m_fixedLightCount; ++i) SetupFixedLight(i, m_fixedLights[i]);
    // Lights past the count are disabled, so lights from an earlier frame do not linger.
    for (int32_t i = m_fixedLightCount; i < 8; ++i) glDisable(GL_LIGHT0 + i);
}

int32_t nGLFixedFrame::FixedSpotCutoff(float coneAngle, float edgeAngle)
{
    // Half the sum of cone and edge, truncated to whole degrees before the halving. For example,
    // 0.5 plus 0.3 radians gives 45.8 degrees, truncated to 45, halved by integer division to 22.
    const int32_t cutoff = (int32_t)((coneAngle + edgeAngle) * kRadiansToDegrees) / 2;
    // GL takes a spot cutoff of 0 to 90 (or 180, no spot at all).
    return cutoff < 0 ? 0 : (cutoff > 90 ? 90 : cutoff);
}

void nGLFixedFrame::SetupFixedLight(int32_t index, nLight* light)
{
    const GLenum id = GL_LIGHT0 + index;
    glEnable(id);
    const nMatrix4& world = light->GetWorldMatrix();
    nVector position = world.GetColumn(3, true);
    // A w of 1 makes a positional light.
    position.w = 1.0f;
    const nVector diffuse = light->GetDiffuse() * light->GetDiffuseIntensity();
    const nVector specular = light->GetSpecular() * light->GetSpecularIntensity();
    glLightfv(id, GL_DIFFUSE, &diffuse.x);
    glLightfv(id, GL_SPECULAR, &specular.x);
    const float down[3] = {0.0f, 0.0f, -1.0f};
    switch (light->GetType()) {
        case LightTypeParallel: {
            const nVector z = world.GetColumn(2, true);
            // A w of 0 makes a directional light, pointing along the negative local z axis.
            position = nVector(-z.x, -z.y, -z.z, 0.0f);
            glLightf(id, GL_SPOT_EXPONENT, 0.0f);
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightfv(id, GL_SPOT_DIRECTION, down);
            break;
        }
        case LightTypeSpot: {
            const nVector z = world.GetColumn(2, true);
            const float direction[3] = {z.x, z.y, z.z};
            glLightf(id, GL_SPOT_CUTOFF, (float)FixedSpotCutoff(light->GetConeAngle(), light->GetEdgeAngle()));
            glLightf(id, GL_SPOT_EXPONENT, 16.0f);
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            break;
        }
        case LightTypeNone:
        case LightTypePoint:
            glLightf(id, GL_SPOT_EXPONENT, 0.0f);
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightfv(id, GL_SPOT_DIRECTION, down);
            break;
        default:
            break;
    }
    glLightfv(id, GL_POSITION, &position.x);
    // With a constant term of 1 and no quadratic term, the intensity at a distance equal to the
    // range is 1/(1+7), one eighth. A range of 0 or less gives no falloff.
    glLightf(id, GL_LINEAR_ATTENUATION, light->GetRange() > 0.0f ? 7.0f / light->GetRange() : 0.0f);
}
