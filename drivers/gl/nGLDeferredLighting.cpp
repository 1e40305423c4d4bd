// Deferred lighting: lights with their programs and volumes, the ambient, fog and
// ambient-occlusion passes.
#include "drivers/gl/nGLDeferredFrame.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLShadows.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "drivers/gl/nGLVisibleLights.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nItem.h"
#include "scene/nLight.h"

namespace {

// Picks each light's programs by name from its type, shadow mode and the renderer's control word,
// and keeps them in the light's GL_LightData, where UpdateLight refreshes them. RenderLights walks
// the visible lights and draws each one's shadow maps, then the light itself, then its volumetric
// shaft. Every light adds into the compose target with alpha masked, either as a volume shape
// (point and spot) or as a near-plane quad. The ambient, fog and ambient-occlusion passes are
// full-screen quads reading the g-buffer targets, and each pass resets its texture units when
// done. A light's shadowReady flag holds only while that light is being drawn, because all lights
// share one set of shadow maps.
bool ShadowMapped(int32_t shadow, uint32_t controlWord)
{
    return shadow == LightShadowMap && (controlWord & RendererControlShadowMapping);
}

nVector TransformPoint(const nMatrix4& m, const nVector& p)
{
    // The matrix is read with its translation in elements 3, 7 and 11, so this applies rotation
    // and translation; the result's w is 1.
    return nVector(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                   m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                   m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11], 1.0f);
}

nVector TransformDirection(const nMatrix4& m, const nVector& d)
{
    // This is the same product without the translation, so directions are only rotated; w is 0.
    return nVector(m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z, m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z,
                   m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z, 0.0f);
}

float CameraRegistryFloat(nItem* camera, const char* path, float fallback)
{
    nMetaTag* tag = camera->GetRegistry().FindPath(path);
    // When the path is absent the fallback is returned unchanged.
    float value = fallback;
    if (tag) ReadTagFloat(tag, value);  // a float, or a whole number written for one
    return value;
}

}

// ---------------------------------------------------------------------------------------------
// Lights and their programs

const char* nGLDeferredFrame::ChooseLightProgram(int32_t type, int32_t shadow, uint32_t controlWord,
                                                 float specularIntensity, bool projectionTexture)
{
    // For example, a spot light with LightShadowMap, the ShadowMapping control bit set and a
    // projection texture gives core::projective_spotlight_shadowmap. Without the control bit it
    // gives core::projective_spotlight.
    switch (type) {
        case LightTypePoint:
            // A point light with LightShadowMap gets its shadow-map program whatever the control
            // word holds; parallel and spot lights also need the ShadowMapping bit.
            if (shadow == LightShadowMap) return "core::pointlight_shadowmap";
            return specularIntensity > 0.0f ? "core::pointlight_specular" : "core::pointlight";
        case LightTypeParallel:
            // A shadowed parallel light without LinearShadow uses the plain program, so it lights
            // without shadow.
            if (ShadowMapped(shadow, controlWord) && (controlWord & RendererControlLinearShadow))
                return "core::linearlight_pssm";
            return "core::linearlight";
        case LightTypeSpot:
            if (ShadowMapped(shadow, controlWord))
                return projectionTexture ? "core::projective_spotlight_shadowmap" : "core::spotlight_shadowmap";
            if (projectionTexture)
                return shadow == LightShadowProjectedMap ? "core::projective_spotlight_shadow" : "core::projective_spotlight";
            return specularIntensity > 0.0f ? "core::spotlight_specular" : "core::spotlight";
        default:
            // An unknown type gives NULL; UpdateLight then stores no program and the light is
            // never drawn.
            return 0;
    }
}

const char* nGLDeferredFrame::ChooseVolumeProgram(int32_t type, int32_t shadow, uint32_t controlWord)
{
    const bool mapped = ShadowMapped(shadow, controlWord);
    switch (type) {
        case LightTypePoint: return mapped ? "core::volumetric_sphere_shadowmap" : "core::volumetric_sphere";
        case LightTypeSpot: return mapped ? "core::volumetric_cone_shadowmap" : "core::volumetric_cone";
        // A parallel light gets a volumetric program only when shadow-mapped; otherwise it has
        // none.
        case LightTypeParallel: return mapped ? "core::shader_volumetric_fog_pssm" : 0;
        default: return 0;
    }
}

bool nGLDeferredFrame::SetupLight(nLight* light)
{
    // A light that already has data is left as it is, so calling this twice allocates once.
    if (!light || light->GetRenderData()) return false;
    GL_LightData* data = new (std::nothrow) GL_LightData;
    if (!data) {
        *g_log << "[!] Failed to allocate light render data.\n";
        return false;
    }
    // The data must be attached first, because UpdateLight reads it back from the light.
    light->SetRenderData(data);
    UpdateLight(light);
    return true;
}

void nGLDeferredFrame::FreeLight(nLight* light)
{
    if (!light) return;
    delete light->GetRenderData();
    // Clearing the pointer lets a later SetupLight allocate afresh instead of returning false.
    light->SetRenderData(0);
}

void nGLDeferredFrame::UpdateLight(nLight* light)
{
    GL_LightData* data = light ? static_cast<GL_LightData*>(light->GetRenderData()) : 0;
    // With shaders disabled the stored programs keep whatever they held before.
    if (!data || m_renderer.TestSystemFlag(RendererSystemDisableShader)) return;
    nShaderLibrary* library = m_programs.GetShaderLibrary();
    data->usesShadowMaps = false;
    if (!light->GetShader().IsEmpty()) {
        // With no library, or a name it lacks, both programs are NULL and SetupLightUniforms skips
        // the light.
        data->lightShader = library ? library->Find(light->GetShader().GetCStr()) : 0;
        data->unshadowedShader = data->lightShader;
    } else {
        const bool projection = light->GetProjectionMap() != 0;
        const char* name = ChooseLightProgram(light->GetType(), light->GetShadow(), m_renderer.GetControlWord(),
                                              light->GetSpecularIntensity(), projection);
        // The same choice with LightShadowNone gives the program used when the shadow maps are not
        // ready.
        const char* plain = ChooseLightProgram(light->GetType(), LightShadowNone, m_renderer.GetControlWord(),
                                               light->GetSpecularIntensity(), projection);
        data->lightShader = name ? m_programs.GetCoreShader(name) : 0;
        data->unshadowedShader = plain ? m_programs.GetCoreShader(plain) : 0;
        // A shadowed variant the library does not hold still lights, without its shadow.
        if (!data->lightShader && name && light->GetShadow() != LightShadowNone) data->lightShader = data->unshadowedShader;
        // Take a point light with LightShadowMap and specular 2: the program is
        // core::pointlight_shadowmap and the plain one is core::pointlight_specular. Both differ,
        // so usesShadowMaps is true. If the shadow-map program was missing and fell back, both are
        // the same and this is false.
        data->usesShadowMaps = light->GetShadow() == LightShadowMap && data->lightShader != data->unshadowedShader;
    }
    // A non-volumetric light gets no volume program.
    const char* volume = light->IsVolumetric() ? ChooseVolumeProgram(light->GetType(), light->GetShadow(), m_renderer.GetControlWord()) : 0;
    data->volumeShader = volume ? m_programs.GetCoreShader(volume) : 0;
}

// ---------------------------------------------------------------------------------------------
// Passes

void nGLDeferredFrame::RenderAmbientPass()
{
    nShader* ambient = m_programs.GetCoreShader("core::ambient");
    const int32_t program = m_state.UseProgram(ambient);
    // Without the ambient program the compose target keeps whatever it held; nothing is drawn.
    if (!program) return;
    // Blending is off, so the ambient quad overwrites the compose target and starts each frame's
    // sum that the lights then add to.
    glDisable(GL_BLEND);
    BindTargetSampler(ambient, 0, TargetAttr1, "gbuffer1");
    BindTargetSampler(ambient, 1, TargetAttr3, "gbuffer3");
    m_state.SetUniform2f(program, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    m_state.ResetTextureUnits(0);
}

void nGLDeferredFrame::RenderLights()
{
    if (!m_renderer.GetPropertyRequestCallback()) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    // Lights add only into colour; the compose target's alpha keeps its value.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    // Additive blending sums every light's contribution.
    glBlendFunc(GL_ONE, GL_ONE);
    const nVector eye = m_renderer.GetCamera()->GetWorldMatrix().GetColumn(3, true);
    ForEachVisibleLight(m_renderer, eye, [this](nLight* light) {
        ++m_renderer.GetStatistics().lightsProcessed;
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        // A light with LightShadowProjectedMap blends by its alpha instead. The inner push and pop
        // keep that blend from reaching the next light.
        if (light->GetShadow() == LightShadowProjectedMap) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The maps are shared by every light: a light whose maps could not be drawn now is
        // drawn without its shadow, never with the maps of the light before it.
        GL_LightData* data = static_cast<GL_LightData*>(light->GetRenderData());
        // shadowReady is false whenever drawing the maps failed, and SetupLightUniforms then falls
        // back to the unshadowed program.
        if (data && ShadowMapped(light->GetShadow(), m_renderer.GetControlWord())) data->shadowReady = m_shadows.RenderShadowMaps(light);
        RenderLight(light);
        if (light->IsVolumetric()) RenderVolumetricLight(light);
        // Resetting the flag keeps the maps of this light from being used by any later drawing of
        // it once the maps have been redrawn for another light.
        if (data) data->shadowReady = false;
        glPopAttrib();
    });
    glPopAttrib();
    // No light program stays bound for the fog and forward passes.
    m_gl->UseProgramObjectARB(0);
}

void nGLDeferredFrame::RenderLight(nLight* light)
{
    if (SetupLightUniforms(light)) {
        // Point lights with a range and all spot lights draw a bounded volume. Parallel lights,
        // point lights with range 0 and any other type cover the whole view with a near-plane
        // quad.
        if ((light->GetType() == LightTypePoint && light->GetRange() != 0.0f) || light->GetType() == LightTypeSpot)
            DrawLightVolume(light);
        else
            m_view.DrawNearPlaneQuad(false, 1.0f, 1.0f);
    }
    // This runs even when setup failed, so the units bound so far are released.
    m_state.ResetTextureUnits(0);
}

float nGLDeferredFrame::LightDistanceFade(float distance, float clipDistance, float range)
{
    if (range == 0.0f) return 1.0f;
    // Take clip 1000 and range 200. At distance 1150 or less f is at least 1 and clamps to 1. At
    // 1175, f = 1 - 25/50 = 0.5. At 1200 or more it is 0.
    float f = 1.0f - (distance - (clipDistance + range - 50.0f)) / 50.0f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

float nGLDeferredFrame::LightVolumeReach(float range, float volumeRange)
{
    // With volume range 500: range 300 gives 300, range 0 gives 500, and range 600 gives 500.
    return range > 0.0f && range < volumeRange ? range : volumeRange;
}

float nGLDeferredFrame::LightVolumeRadius(float reach)
{
    const float r = reach + 0.5f;
    // The facets lie inside the sphere they are built on, so the radius grows until they contain
    // r. For reach 9.5, r is 10; r minus r times cos(pi/8) is about 0.761, divided by cos(pi/4)
    // about 1.076, so R is about 11.08.
    return r + (r - r * std::cos(kGLPi / 8.0f)) / std::cos(kGLPi / 4.0f);
}

bool nGLDeferredFrame::SetupLightUniforms(nLight* light)
{
    GL_LightData* data = static_cast<GL_LightData*>(light->GetRenderData());
    // A light that needs shadow maps but has none ready is drawn with its unshadowed program,
    // never with a shadow program that has stale maps.
    nShader* shader = data ? (data->usesShadowMaps && !data->shadowReady ? data->unshadowedShader : data->lightShader) : 0;
    if (!shader) return false;
    const bool shadowed = data->shadowReady;
    const int32_t program = m_state.UseProgram(shader);
    if (!program) return false;
    // Units 0 to 2 hold the g-buffer; the shadow and projection samplers start at unit 3.
    BindTargetSampler(shader, 0, TargetAttr0, "gbuffer0");
    BindTargetSampler(shader, 1, TargetAttr1, "gbuffer1");
    BindTargetSampler(shader, 2, TargetAttr2, "gbuffer2");
    m_state.SetUniform2f(program, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    m_state.SetUniform1f(program, "view_depth_offset", m_view.CameraNear());
    m_state.SetUniform1f(program, "shadow_bias", light->GetShadowBias());

    const nMatrix4& cameraInverse = m_renderer.GetCamera()->GetInverseWorldMatrix();
    const nMatrix4& lightWorld = light->GetWorldMatrix();
    const nVector lightPosition = lightWorld.GetColumn(3, true);
    const nVector lightAxis = lightWorld.GetColumn(2, true);
    if (light->GetType() != LightTypeParallel) {
        m_state.SetUniform1f(program, "range", light->GetRange());
        const nVector p = TransformPoint(cameraInverse, lightPosition);
        m_state.SetUniform3f(program, "position_view_space", p.x, p.y, p.z);
    } else {
        // The reciprocals of the projection's x and y scale let the shader rebuild view-space rays
        // from screen positions.
        m_state.SetUniform2f(program, "inverse_projection_2d", 1.0f / m_view.GetProjectionMatrix().m[0], 1.0f / m_view.GetProjectionMatrix().m[5]);
        m_state.SetUniform2f(program, "display_buffer_ratio", m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
        const nVector d = TransformDirection(cameraInverse, lightAxis);
        m_state.SetUniform3f(program, "direction_view_space", d.x, d.y, d.z);
        // Split shadow samplers also start at unit 3, after the g-buffer units.
        if (shadowed && data->splitShadow) m_shadows.BindSplitShadowUniforms(shader, data->splitShadow, 3);
    }
    if (light->GetType() == LightTypeSpot) {
        int32_t unit = 3;
        // The projection texture lands on unit 4 when the shadow map took unit 3, and on unit 3
        // otherwise.
        if (light->GetProjectionMap() || light->GetShadow() == LightShadowMap) {
            if (shadowed) {
                m_state.SetUniform1f(program, "inverse_shadowmap_size", m_shadows.GetShadowMapInverseSize());
                m_state.BindTextureSampler(shader, unit++, m_shadows.GetShadowMap(0), "light_view_depth_texture");
            }
            m_state.BindTextureSampler(shader, unit, light->GetProjectionMap(), "projection_texture");
            nMatrix4 projection;
            light->GetProjectionMatrix(projection);
            const nMatrix4& lightInverse = light->GetInverseWorldMatrix();
            // Points in camera space go to world space, then to the light's own space, then
            // through its projection, so the shader can look up the projection texture and the
            // shadow map from view-space positions.
            m_state.SetUniformMatrix4(program, "light_projection_matrix", projection * lightInverse * m_renderer.GetCamera()->GetWorldMatrix());
        }
        const nVector d = TransformDirection(cameraInverse, lightAxis);
        m_state.SetUniform3f(program, "direction_view_space", d.x, d.y, d.z);
        // Both angles are passed as cosines so the shader can compare them with a dot product. The
        // edge angle widens the cone, which makes spot_edge_angle the smaller cosine.
        m_state.SetUniform1f(program, "spot_cone_angle", std::cos(light->GetConeAngle()));
        m_state.SetUniform1f(program, "spot_edge_angle", std::cos(light->GetConeAngle() + light->GetEdgeAngle()));
    }
    if (light->GetType() == LightTypePoint && shadowed && data->pointShadow)
        m_shadows.BindPointShadowUniforms(shader, data->pointShadow, 3, light);

    const nVector eye = m_renderer.GetCamera()->GetWorldMatrix().GetColumn(3, true);
    const float distance = (lightPosition - eye).Length();
    // The fade dims diffuse and specular but not the shadow colour.
    const float f = LightDistanceFade(distance, light->GetClipDistance(), light->GetRange());
    const nVector diffuse = light->GetDiffuse() * (light->GetDiffuseIntensity() * f);
    const nVector specular = light->GetSpecular() * (light->GetSpecularIntensity() * f);
    const nVector& shadow = light->GetShadowColour();
    m_state.SetUniform3f(program, "diffuse_color", diffuse.x, diffuse.y, diffuse.z);
    m_state.SetUniform3f(program, "specular_color", specular.x, specular.y, specular.z);
    m_state.SetUniform3f(program, "shadow_color", shadow.x, shadow.y, shadow.z);
    return true;
}

void nGLDeferredFrame::DrawLightVolume(nLight* light)
{
    // Popping these attribute groups at the end restores depth writes, culling and clamping for
    // the next light.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // The volume lights what it encloses even where its faces lie beyond the camera's far
    // plane or before its near plane: they are drawn at the plane they cross.
    if (m_depthClamp) glEnable(GL_DEPTH_CLAMP);
    const nVector eye = m_renderer.GetCamera()->GetWorldMatrix().GetColumn(3, true);
    const float reach = LightVolumeReach(light->GetRange(), light->GetVolumeRange());
    if (light->GetType() == LightTypePoint) {
        m_view.SetModelMatrix(light->GetWorldMatrix());
        const float R = LightVolumeRadius(reach);
        const nVector d = light->GetWorldMatrix().GetColumn(3, true) - eye;
        // The 0.001 margin treats an eye exactly on the sphere as inside.
        const bool inside = !(d.x * d.x + d.y * d.y + d.z * d.z > R * R + 0.001f);
        // Outside: the faces toward the camera, in front of the scene. Inside: the faces away
        // from it, behind the scene.
        glDepthFunc(inside ? GL_GREATER : GL_LESS);
        glCullFace(inside ? GL_BACK : GL_FRONT);
        DrawSphereVolume(R);
    } else {
        nFrustum frustum;
        light->UpdateShadowFrustum(frustum, -1.0f, reach);
        // For a spot light the volume is the light's shadow frustum out to its reach, drawn from
        // its eight corners, and the inside test uses that frustum.
        const bool inside = frustum.TestPoints(1, &eye, 0.5f) != 0;
        // A volumetric spot light passes every depth test, so its light is drawn even where the
        // scene lies nearer than the volume's faces.
        if (light->IsVolumetric()) glDepthFunc(GL_ALWAYS);
        else glDepthFunc(inside ? GL_GREATER : GL_LESS);
        glCullFace(inside ? GL_BACK : GL_FRONT);
        m_view.SetModelMatrix(nMatrix4());
        const nVector* c = frustum.corners;
        // Six quads, one per side of the frustum, are built from its eight corners.
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};
        glBegin(GL_QUADS);
        for (const auto& face : kFaces)
            for (int k = 0; k < 4; ++k) glVertex3f(c[face[k]].x, c[face[k]].y, c[face[k]].z);
        glEnd();
    }
    glPopAttrib();
}

void nGLDeferredFrame::DrawSphereVolume(float R)
{
    const float step = kGLPi / 4.0f;
    auto point = [&](int ring, int segment) {
        // Rings run from 0 at the bottom pole (y = -R) to 4 at the top (y = R). Each segment step
        // is pi/4, so eight segments close the circle, with point(r, 8) landing at point(r, 0).
        const float y = -R * std::cos(ring * step), rho = R * std::sin(ring * step), l = segment * step;
        return nVector(rho * std::sin(l), y, rho * std::cos(l), 1.0f);
    };
    glBegin(GL_TRIANGLES);
    for (int s = 0; s < 8; ++s) {
        const nVector a = point(1, s + 1), b = point(1, s);
        // Rings 0 and 4 are single points, so the caps are triangle fans from each pole to rings 1
        // and 3, and the quads fill rings 1 to 3 between them.
        glVertex3f(0.0f, -R, 0.0f);
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
        const nVector c = point(3, s), d = point(3, s + 1);
        glVertex3f(c.x, c.y, c.z);
        glVertex3f(d.x, d.y, d.z);
        glVertex3f(0.0f, R, 0.0f);
    }
    glEnd();
    glBegin(GL_QUADS);
    for (int ring = 1; ring < 3; ++ring)
        for (int s = 0; s < 8; ++s) {
            // Wound as the caps are (clockwise seen from outside), so that one culling rule
            // keeps the faces toward the camera or away from it all round.
            const nVector p[4] = {point(ring, s), point(ring, s + 1), point(ring + 1, s + 1), point(ring + 1, s)};
            for (const nVector& v : p) glVertex3f(v.x, v.y, v.z);
        }
    glEnd();
}

void nGLDeferredFrame::DrawPyramidVolume(float a, float b)
{
    // The corners sit r from the axis at 0, 90, 180 and 270 degrees. That makes a square turned 45
    // degrees, whose sides lie halfSize from the axis.
    const float r = b * 1.4142135f;
    auto corner = [&](int k) { return nVector(r * std::cos(k * kGLPi / 2.0f), r * std::sin(k * kGLPi / 2.0f), a, 1.0f); };
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 4; ++k) {
        const nVector p = corner(k), q = corner(k + 1);
        glVertex3f(p.x, p.y, p.z);
        glVertex3f(q.x, q.y, q.z);
        // Each of the four sides gets two triangles: one against the point (0, 0, a) and one
        // against the origin, wound the opposite way.
        glVertex3f(0.0f, 0.0f, a);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glVertex3f(q.x, q.y, q.z);
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
}

void nGLDeferredFrame::RenderFogPass()
{
    nShader* fog = m_programs.GetCoreShader("core::fog");
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    // Colour becomes fog times (1 - alpha) plus scene times alpha, so the shader's alpha is the
    // share of the scene that remains. Alpha itself is masked and stays unchanged.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    const int32_t program = m_state.UseProgram(fog);
    if (program) {
        BindTargetSampler(fog, 0, TargetAttr0, "gbuffer0");
        m_state.SetUniform1f(program, "near", m_renderer.GetFogNear());
        // With near 100 and far 500 this is 1/400 = 0.0025, so the shader can scale depth into the
        // 0 to 1 fog range by multiplying.
        m_state.SetUniform1f(program, "inverse_range", 1.0f / (m_renderer.GetFogFar() - m_renderer.GetFogNear()));
        m_state.SetUniform3f(program, "color", m_renderer.GetFogColour().x, m_renderer.GetFogColour().y, m_renderer.GetFogColour().z);
        m_state.SetUniform2f(program, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
        m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    glPopAttrib();
    m_state.ResetTextureUnits(0);
}

void nGLDeferredFrame::RenderAmbientOcclusion()
{
    if (RendererRegistryBool(m_renderer.GetRegistry(), "PostProcess:Exclusion:SSAO;", false)) return;
    const float strength = CameraRegistryFloat(m_renderer.GetCamera(), "PostProcess:SSAO:Strength", 1.0f);
    // A strength of 0 skips all three steps, so the attributes are left undarkened.
    if (strength == 0.0f) return;
    const float distance = CameraRegistryFloat(m_renderer.GetCamera(), "PostProcess:SSAO:Distance", 100.0f);
    const float radius = CameraRegistryFloat(m_renderer.GetCamera(), "PostProcess:SSAO:Radius", 100.0f);
    const float blur = CameraRegistryFloat(m_renderer.GetCamera(), "PostProcess:SSAO:BlurRadius", 8.0f);
    const bool fastBlur = RendererRegistryBool(m_renderer.GetRegistry(), "PostProcess:SSAO:FastBlur;", true);
    const int32_t* viewport = m_view.GetViewportBox();
    // Blur radii are given in pixels of the scaled viewport and divided by these sizes to get
    // texture-coordinate steps.
    const float viewportWidth = viewport[2] * m_targets.GetRenderScale(), viewportHeight = viewport[3] * m_targets.GetRenderScale();

    // 1. Occlusion into fx0_map.
    nShader* ssao = m_programs.GetCoreShader("core::ssao");
    const int32_t program = m_state.UseProgram(ssao);
    // Without the program or the post framebuffer nothing is darkened, and the g-buffer
    // framebuffer stays bound.
    if (!program || !m_targets.GetPostFramebuffer()) return;
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    m_targets.AttachColour(0, TargetFx0);
    m_state.SetUniform2f(program, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
    m_state.SetUniform2f(program, "display_buffer_ratio", m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    m_state.SetUniform2f(program, "inverse_projection_2d", 1.0f / m_view.GetProjectionMatrix().m[0], 1.0f / m_view.GetProjectionMatrix().m[5]);
    m_state.SetUniform1f(program, "view_depth_offset", m_view.CameraNear());
    m_state.SetUniform1f(program, "distance", distance);
    m_state.SetUniform1f(program, "ao_radius", radius);
    m_state.SetUniform1f(program, "strength", strength);
    BindTargetSampler(ssao, 1, TargetAttr0, "nrm_dpth");
    m_state.BindTextureSampler(ssao, 2, m_programs.GetNoiseTexture(), "noise_texture");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    m_state.ResetTextureUnits(0);

    // 2. Blur, fx0 -> fx1 -> fx0.
    if (blur != 0.0f) {
        // The fast path is a separable blur: horizontal into fx1, then vertical back into fx0,
        // both at half size. The other path runs the normal-and-depth-aware blur twice, so that
        // edges between surfaces stay sharp.
        nShader* first = fastBlur ? m_programs.GetCoreShader("core::h_gaussian_blur") : m_programs.GetCoreShader("core::normal_depth_blur");
        nShader* second = fastBlur ? m_programs.GetCoreShader("core::v_gaussian_blur") : first;
        const float scale = fastBlur ? 0.5f : 1.0f;
        // The normal-aware blur takes normals and depth on unit 0, so its source moves to unit 1.
        const int32_t sourceUnit = fastBlur ? 0 : 1;
        // If either blur program is missing, no blur runs and the unblurred occlusion in fx0 is
        // applied.
        for (int step = 0; step < 2 && first && second; ++step) {
            nShader* shader = step == 0 ? first : second;
            const int32_t p = m_state.UseProgram(shader);
            m_targets.AttachColour(0, step == 0 ? TargetFx1 : TargetFx0);
            m_state.SetUniform2f(p, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
            m_state.SetUniform1f(p, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
            // For blur 8 on the fast path with a viewport 1280 wide: 8 * 0.5 / 1280 = 0.003125.
            m_state.SetUniform1f(p, "blur_size", blur * scale / (step == 0 ? viewportWidth : viewportHeight));
            if (!fastBlur) {
                m_state.SetUniform1f(p, "ao_radius", radius);
                BindTargetSampler(shader, 0, TargetAttr0, "nrm_dpth");
            }
            // Step 0 reads fx0 and writes fx1; step 1 reads fx1 and writes fx0, so the result
            // always ends in fx0 for step 3.
            BindTargetSampler(shader, sourceUnit, step == 0 ? TargetFx0 : TargetFx1, "source");
            m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
            m_state.ResetTextureUnits(0);
        }
    }

    // 3. Multiplied into the diffuse, specular and constant colours.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    // The destination is multiplied by the occlusion texture, darkening each attribute target in
    // place while alpha is masked off.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    // This step draws textured quads through the fixed-function path, so the blur program must not
    // stay bound.
    m_gl->UseProgramObjectARB(0);
    GL_TextureData* fx0 = m_targets.GetTargetData(TargetFx0);
    m_state.BindTextureUnit(0, fx0->name);
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetGBufferFramebuffer());
    glDisable(GL_LIGHTING);
    // Attr1 to attr3 are each darkened by the same occlusion, so every lighting input derived from
    // them carries it.
    for (int32_t target : {TargetAttr1, TargetAttr2, TargetAttr3}) {
        m_targets.AttachColour(0, target);
        m_view.DrawFullScreenQuad(true, 1.0f, 1.0f, m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    }
    glPopAttrib();
    m_state.ResetTextureUnits(0);
}
