// The debug overlay drawn after the frame when the system word has EnableDebug: the visible
// lights' volumes in wireframe and thumbnails of the attribute targets and shadow maps.
#include "drivers/gl/nGL3Renderer.h"

#include <cmath>

#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nRasterFont.h"
#include "resources/nTexture.h"
#include "scene/nItem.h"
#include "scene/nLight.h"

namespace {
const float kPi = 3.14159265358979f;
}

// True only when a font is given and its page 0 texture exists.
bool nGL3Renderer::CanWriteWith(nRasterFont* font)
{
    return font && font->GetPageTexture(0);
}

// Draws the texture over the frame in clip-space units, since both matrices are identity. z -1, an
// always-passing depth test and no depth writes leave depth untouched, and the caller's depth,
// culling and matrices are restored afterwards. Does nothing when closed, when shaders are
// disabled, or when the texture has no render data.
void nGL3Renderer::DrawScreenQuad(nTexture* texture, float x, float y, float width, float height, bool full)
{
    if (!m_open || TestSystemFlag(RendererSystemDisableShader) || !texture) return;
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data) return;
    // Unless full, v is the share of the buffer that the viewport covers: a 1024-high target
    // behind a 768-high viewport gives a ratio of 4/3 and v = 0.75. A ratio of 0 or less keeps v
    // at 1.
    const float v = full || m_bufferToViewport[1] <= 0.0f ? 1.0f : 1.0f / m_bufferToViewport[1];
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    m_gl->UseProgramObjectARB(0);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_ALWAYS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    BindTextureData(0, data);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x, y, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x + width, y, -1.0f);
    glTexCoord2f(1.0f, v);
    glVertex3f(x + width, y + height, -1.0f);
    glTexCoord2f(0.0f, v);
    glVertex3f(x, y + height, -1.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    ResetTextureUnits(0);
}

void nGL3Renderer::DrawDebugOverlay(bool thumbnails)
{
    DrawLightVolumesWireframe();
    if (!thumbnails) return;
    // A 2x2 grid on the left, with columns at x -0.9 and -0.3 and rows at y 0.4 and -0.2, each 0.5
    // square.
    DrawScreenQuad(m_targets[TargetAttr0].Get(), -0.9f, 0.4f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets[TargetAttr1].Get(), -0.9f, -0.2f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets[TargetAttr2].Get(), -0.3f, 0.4f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets[TargetAttr3].Get(), -0.3f, -0.2f, 0.5f, 0.5f, false);
}

// The maps show their depths: their comparison (which a light's lookup needs) is off while they
// are drawn, else every texel would read as the comparison's answer.
void nGL3Renderer::DrawShadowMapThumbnails()
{
    // Sets a map's comparison mode on unit 0; a missing map or one without render data is skipped.
    auto compare = [this](nTexture* map, GLint mode) {
        GL_TextureData* data = map ? static_cast<GL_TextureData*>(map->GetRenderData()) : 0;
        if (!data) return;
        BindTextureUnit(0, data->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, mode);
        ResetTextureUnits(0);
    };
    for (int32_t i = 0; i < kShadowMapCount; ++i) {
        nTexture* map = m_shadowMaps[i].Get();
        compare(map, GL_NONE);
        // Map i starts at x = -0.9 + 0.45 i, so 0.4-wide maps leave 0.05 gaps; each map is shown
        // whole.
        DrawScreenQuad(map, -0.9f + 0.45f * i, -0.9f, 0.4f, 0.4f, true);
        compare(map, GL_COMPARE_R_TO_TEXTURE);
    }
}

float nGL3Renderer::DebugPointVolumeRadius(float range)
{
    // The factor is 1 + (1 - cos(pi/8)) / cos(pi/4), about 1.108, so a range of 10 gives a radius
    // of about 11.08.
    return range * (1.0f + (1.0f - std::cos(kPi / 8.0f)) / std::cos(kPi / 4.0f));
}

float nGL3Renderer::DebugSpotVolumeHalfSize(float range, float coneAngle, float edgeAngle)
{
    // Range times tan(cone + edge) times sqrt 2, with angles in radians: a range of 10 with cone +
    // edge = pi/4 gives about 14.14.
    return range * std::tan(coneAngle + edgeAngle) / std::cos(kPi / 4.0f);
}

void nGL3Renderer::DrawLightVolumesWireframe()
{
    // Nothing is drawn without a property callback and a camera.
    if (!m_propertyCallback || !m_camera) return;
    glPushAttrib(GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT);
    m_gl->UseProgramObjectARB(0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    nPropertyRequest request;
    // The request is posed from the camera's world translation column, against the current
    // frustum.
    const nVector eye = m_camera->GetWorldMatrix().GetColumn(3, true);
    request.point[0] = eye.x, request.point[1] = eye.y, request.point[2] = eye.z;
    request.frustum = &m_frustum;
    // Repeats while an answer leaves a nonzero cursor; a failed or unanswered request ends the
    // loop.
    do {
        if (!RequestProperty(PropertyRequestVisibleLights, &request) || !request.answered) break;
        for (uint32_t i = 0; i < request.count; ++i) {
            // Items that aren't lights, and lights other than point and spot, draw nothing.
            nLight* light = dynamic_cast<nLight*>(request.items[i]);
            if (!light) continue;
            if (light->GetType() == LightTypePoint) {
                SetModelMatrix(light->GetWorldMatrix());
                DrawSphereVolume(DebugPointVolumeRadius(light->GetRange()));
            } else if (light->GetType() == LightTypeSpot) {
                SetModelMatrix(light->GetWorldMatrix());
                DrawPyramidVolume(light->GetRange(),
                                  DebugSpotVolumeHalfSize(light->GetRange(), light->GetConeAngle(), light->GetEdgeAngle()));
            }
        }
    } while (request.cursor);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopAttrib();
}
