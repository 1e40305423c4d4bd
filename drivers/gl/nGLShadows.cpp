// Shadow maps: six depth maps shared by every light, drawn from the light just before the
// light's own pass. Point lights draw six cube faces, spot lights one perspective view, parallel
// lights four orthographic views around nested slices of the main camera's view; the light
// programs find a surface in them through the matrices kept in the light's records.
#include "drivers/gl/nGLShadows.h"

#include <cmath>
#include <new>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLFrameHost.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nLight.h"

namespace {

// The cube faces of a point light: Euler angles on top of the light's world matrix.
const float kPointFaces[nGLRecords::kShadowMapCount][3] = {
    {0.0f, 0.0f, 0.0f}, {0.0f, kGLPi / 2.0f, 0.0f}, {0.0f, kGLPi, 0.0f}, {0.0f, 1.5f * kGLPi, 0.0f}, {kGLPi / 2.0f, 0.0f, 0.0f}, {1.5f * kGLPi, 0.0f, 0.0f}};

// The attribute groups a shadow pass changes, saved around it.
const GLbitfield kShadowPassAttributes = GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT |
                                         GL_DEPTH_BUFFER_BIT | GL_FOG_BIT | GL_POLYGON_BIT;

// Upper bound on a map's edge, whatever the driver allows.
const int32_t kLargestShadowMapSize = 4096;

// Matrices are kept row-major, so they are loaded through the transposing call.
void LoadModelView(const nMatrix4& m)
{
    glLoadTransposeMatrixf(m.m);
}

}

// Starts at 1024 texels a side with no GL objects. The framebuffer comes from CreateFramebuffer,
// and each map comes at its first GetShadowMap.
nGLShadows::nGLShadows(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
                       nGLTargets& targets, nGLFrameHost& host)
    : m_renderer(renderer),
      m_engine(engine),
      m_gl(gl),
      m_state(state),
      m_view(view),
      m_targets(targets),
      m_host(host),
      m_shadowFramebuffer(0),
      m_shadowMapSize(1024),
      m_shadowMapInverse(1.0f / 1024.0f),
      m_shadowCamera(0),
      m_shadowViewCamera(0)
{
}

// Releases the maps and deletes the owned view camera. The framebuffer name is left to
// FreeFramebuffer.
nGLShadows::~nGLShadows()
{
    FreeShadowMaps();
    delete m_shadowViewCamera;
}

// ---------------------------------------------------------------------------------------------
// The maps

int32_t nGLShadows::ShadowMapSizeSetting(int32_t* asked)
{
    // Stays 1024 when the registry key is missing.
    int32_t size = 1024;
    if (nMetaTag* tag = FindMetaTagByPath(&m_renderer.GetRegistry(), "ShadowMapping:Size;", false)) tag->GetValue().GetInt(&size);
    *asked = size;
    // Six maps are made at once: past 4096 texels a side they would take gigabytes.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // A driver answer below 16 or above 4096 is replaced by 4096. Example: setting 8192 with a
    // driver limit of 16384 gives 4096; setting 8 gives 16.
    if (largest < 16 || largest > kLargestShadowMapSize) largest = kLargestShadowMapSize;
    const int32_t held = size < 16 ? 16 : size;
    return held > largest ? largest : held;
}

void nGLShadows::ReadShadowMapSize()
{
    int32_t size = 0;
    const int32_t held = ShadowMapSizeSetting(&size);
    // The log shows the asked value and the one used only when they differ.
    if (held != size)
        *g_log << "[*] Shadow map size " << size << " is out of range, using " << held << ".\n";
    m_shadowMapSize = held;
    m_shadowMapInverse = 1.0f / (float)held;
}

void nGLShadows::FollowSizeSetting()
{
    int32_t size = 0;
    // Compares the clamped setting, not the raw one. An out-of-range setting that clamps to the
    // current size therefore remakes nothing; otherwise only maps already made are remade at the
    // new size.
    if (ShadowMapSizeSetting(&size) != m_shadowMapSize) {
        ReadShadowMapSize();
        CreateShadowMaps();
    }
}

void nGLShadows::CreateFramebuffer()
{
    m_gl->GenFramebuffersEXT(1, &m_shadowFramebuffer);
}

void nGLShadows::FreeFramebuffer(bool withContext)
{
    // The GL name is deleted only with a live context, shaders enabled, a non-zero name and a
    // loaded entry point. The name is zeroed in every case, so GetShadowMap stops making maps.
    if (withContext && !m_renderer.TestSystemFlag(RendererSystemDisableShader) && m_shadowFramebuffer && m_gl && m_gl->DeleteFramebuffersEXT)
        m_gl->DeleteFramebuffersEXT(1, &m_shadowFramebuffer);
    m_shadowFramebuffer = 0;
}

void nGLShadows::ForgetDeviceCopies()
{
    // Only the device data goes. The texture objects stay valid, so GetShadowMap does not remake
    // them; CreateShadowMaps, which remakes each valid map, gives them device copies again.
    for (nSharedPtr<nTexture>& map : m_shadowMaps)
        if (map.IsValid()) {
            delete map->GetRenderData();
            map->SetRenderData(0);
        }
}

bool nGLShadows::CreateShadowMaps()
{
    // Maps never made are left for GetShadowMap. The loop stops at the first map that fails.
    for (int32_t i = 0; i < kShadowMapCount; ++i)
        if (m_shadowMaps[i].IsValid() && !MakeShadowMap(i)) return false;
    return true;
}

bool nGLShadows::MakeShadowMap(int32_t index)
{
    nSharedPtr<nTexture>& map = m_shadowMaps[index];
    // The same shared pointer is filled again, so an existing map is replaced at the current size.
    m_targets.CreateRenderTargetTexture(map, m_engine, "shadow_map", m_shadowMapSize, m_shadowMapSize, 3);
    GL_TextureData* data = map.IsValid() ? static_cast<GL_TextureData*>(map->GetRenderData()) : 0;
    if (!data) {
        *g_log << "[!] Cannot make the render target 'shadow_map'.\n";
        return false;
    }
    // Filtered depth comparison: a lookup answers how much of the texel footprint is lit.
    m_state.BindTextureUnit(0, data->name);
    // Linear filtering with compare mode on makes each lookup return a filtered pass/fail depth
    // test instead of a depth value.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Unit 0 is reset so the map is not left bound for later draws.
    m_state.ResetTextureUnits(0);
    return true;
}

void nGLShadows::FreeShadowMaps()
{
    for (nSharedPtr<nTexture>& map : m_shadowMaps) map.Release();
}

nTexture* nGLShadows::GetShadowMap(int32_t index)
{
    if (index < 0 || index >= kShadowMapCount) return 0;
    // A map is made only while the framebuffer exists. A failed make returns whatever the pointer
    // holds, which RenderShadowMapView checks through its render data.
    if (!m_shadowMaps[index].IsValid() && m_shadowFramebuffer) MakeShadowMap(index);
    return m_shadowMaps[index].Get();
}

// ---------------------------------------------------------------------------------------------
// Drawing a light's maps

bool nGLShadows::RenderShadowMaps(nLight* light)
{
    // Without the framebuffer, shadows were never set up or were freed, and nothing is drawn.
    if (!light || !m_shadowFramebuffer) return false;

    // 1. Program off; the state the pass changes saved; depth-only drawing from the light.
    m_gl->UseProgramObjectARB(0);
    // The active texture unit is saved here and restored on the way out, since the pass's draws
    // may change it.
    GLint activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    // The matrix mode is saved before switching, and the projection stack is pushed so the light
    // views can overwrite it.
    const uint32_t matrixMode = m_state.GetMatrixMode();
    m_state.SetMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Scissor, viewport, depth, fog, polygon and colour-buffer state return with one pop at the
    // end.
    glPushAttrib(kShadowPassAttributes);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Faces turned away from the light are left out, with the camera's own winding rule.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_FRONT);
    glDisable(GL_BLEND);
    // Alpha test stays on for the depth draws.
    glEnable(GL_ALPHA_TEST);
    glDisable(GL_FOG);

    // 2. What the light's views replace, kept to be put back.
    const nMatrix4 projection = m_view.GetProjectionMatrix(), view = m_view.GetViewMatrix(), modelView = m_view.GetModelViewMatrix();
    nGLBoundCamera bound;
    m_host.SaveBoundCamera(&bound);
    const nVector clipNormal = m_view.GetClipPlaneNormal();
    const float clipDistance = m_view.GetClipPlaneDistance(), aspect = m_renderer.GetGlobalAspectRatio();
    // RenderSplitShadowMaps slices this main camera's view after the bound camera has been swapped
    // for the light's.
    m_shadowCamera = bound.camera;
    // The main camera's clip plane is in its own view space, which the light's views do not share.
    m_view.ClearClipPlane();

    // 3. Depth only, into the shadow frame buffer.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_shadowFramebuffer);
    // The framebuffer carries only a depth attachment. With no draw or read buffer it needs no
    // colour attachment to be complete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);

    // 4. By type.
    bool drawn = false;
    switch (light->GetType()) {
        case LightTypePoint:
            drawn = RenderPointShadowMaps(light);
            break;
        case LightTypeParallel:
            // Parallel lights draw only with RendererControlLinearShadow set. Otherwise this
            // returns false and the maps are untouched.
            drawn = m_renderer.TestControlFlag(RendererControlLinearShadow) && RenderSplitShadowMaps(light);
            break;
        case LightTypeSpot:
            // A spot light uses map 0 alone, with the same owned camera that point and parallel
            // lights reuse.
            if (!m_shadowViewCamera) m_shadowViewCamera = new (std::nothrow) nCamera(m_engine);
            if (m_shadowViewCamera) {
                m_shadowViewCamera->SetOrthographic(false);
                m_shadowViewCamera->SetupFromSpotLight(light);
                RenderShadowMapView(m_shadowViewCamera, 0);
                drawn = true;
            }
            break;
        default:
            break;
    }

    // 5. Back to the frame as it was.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetGBufferFramebuffer());
    // The attributes are popped before the matrices. The projection stack is popped in projection
    // mode, then the view's saved matrices and the model-view are loaded, and the caller's matrix
    // mode comes back last.
    glPopAttrib();
    m_state.SetMatrixMode(GL_PROJECTION);
    glPopMatrix();
    m_view.RestoreMatrices(projection, view, modelView);
    m_state.SetMatrixMode(GL_MODELVIEW);
    LoadModelView(modelView);
    m_state.SetMatrixMode(matrixMode);
    m_host.RestoreBoundCamera(bound);
    m_view.SetClipPlaneRaw(clipNormal, clipDistance);
    m_renderer.SetGlobalAspectRatio(aspect);
    // Cleared so GetShadowCamera is null outside the pass.
    m_shadowCamera = 0;
    m_gl->ActiveTextureARB((GLenum)activeUnit);
    return drawn;
}

void nGLShadows::RenderShadowMapView(nCamera* camera, int32_t index)
{
    // The first view into a map makes it.
    nTexture* texture = GetShadowMap(index);  // made at its first view
    GL_TextureData* map = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
    if (!camera || !map) return;
    // 1. The light's view, square whatever the pixels' aspect.
    nItem* remembered = m_renderer.GetCamera();
    const float aspect = m_renderer.GetGlobalAspectRatio();
    // The maps are square, so the light's projection is built at aspect 1 whatever the screen's.
    m_renderer.SetGlobalAspectRatio(1.0f);
    m_host.BindCameraItem(camera);
    // Applying the light camera sets the view's projection, which the callers read as the matrix
    // the map was drawn with.
    m_renderer.ApplyCamera();
    // 2. Into map index, cleared.
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, map->name, 0);
    glViewport(0, 0, m_shadowMapSize, m_shadowMapSize);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    // 3. What casts a shadow in this view, culled against it.
    nRenderablePrimitiveList list;
    // The primitive list is built against the bound light camera and drawn in pass 5, one of the
    // passes where BeginShaderRun feeds no tangents.
    m_renderer.BuildPrimitiveList(&list, 1);
    m_host.DrawPrimitiveList(&list, 5);
    DeletePrimitiveList(&list);
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
    // 4. The camera that was bound.
    m_renderer.SetGlobalAspectRatio(aspect);
    // Only the camera binding and aspect ratio are put back here. The view matrices stay the
    // light's until RenderShadowMaps restores them.
    m_host.BindCameraItem(remembered);
}

bool nGLShadows::RenderPointShadowMaps(nLight* light)
{
    GL_LightData* data = static_cast<GL_LightData*>(light->GetRenderData());
    if (!data) return false;
    // 1. The record.
    if (!data->pointShadow) data->pointShadow = new (std::nothrow) GL_PointShadow;
    if (!data->pointShadow) {
        *g_log << "[!] Failed to allocate point shadow map structure.\n";
        return false;
    }
    // 2. A square camera of a quarter turn.
    if (!m_shadowViewCamera) m_shadowViewCamera = new (std::nothrow) nCamera(m_engine);
    nCamera* camera = m_shadowViewCamera;
    if (!camera) return false;
    camera->SetOrthographic(false);
    camera->SetAspectRatio(1.0f);
    // Six 90-degree square frusta, one per cube face, cover every direction around the light.
    camera->SetFov(kGLPi / 2.0f);
    camera->SetNear(light->GetNear());
    // The far plane is the light's range when positive, otherwise its volume range.
    camera->SetFar(light->GetRange() > 0.0f ? light->GetRange() : light->GetVolumeRange());
    // 3. The six faces.
    const nMatrix4& world = light->GetWorldMatrix();
    for (int32_t face = 0; face < kShadowMapCount; ++face) {
        const float* angles = kPointFaces[face];
        const nMatrix3 turn = nMatrix3::FromEuler(angles[0], angles[1], angles[2], RotationOrderDefault);
        // Each face turn is applied in the light's own frame, on the right of its world matrix.
        camera->SetMatrix(world * nMatrix4::FromMatrix3(turn));
        RenderShadowMapView(camera, face);
        // A surface is carried into a face's map by this inverse world, then the projection below.
        data->pointShadow->view[face] = camera->GetInverseWorldMatrix();
        data->pointShadow->projection[face] = m_view.GetProjectionMatrix();  // as the face was drawn
    }
    return true;
}

float nGLShadows::SplitDistance(float nearZ, float farZ, float lambda, int32_t split)
{
    // p is the fraction of the range this split ends at. Example: near 1, far 100, lambda 0.5,
    // split 1 gives p 0.5, logarithmic 10, uniform 50.5, result 30.25. The last split always ends
    // at far. nearZ must be above zero for the logarithmic term.
    const float p = (float)(split + 1) / (float)kShadowSplits;
    const float logarithmic = nearZ * std::pow(farZ / nearZ, p);
    const float uniform = nearZ + (farZ - nearZ) * p;
    return (1.0f - lambda) * uniform + lambda * logarithmic;
}

bool nGLShadows::RenderSplitShadowMaps(nLight* light)
{
    GL_LightData* data = static_cast<GL_LightData*>(light->GetRenderData());
    // The main camera recorded by RenderShadowMaps must be an nCamera, or no splits are drawn.
    nCamera* main = dynamic_cast<nCamera*>(m_shadowCamera);
    if (!data || !main) return false;
    // 1. The record.
    if (!data->splitShadow) data->splitShadow = new (std::nothrow) GL_SplitShadow;
    if (!data->splitShadow) {
        *g_log << "[!] Failed to allocate PSSM structure.\n";
        return false;
    }
    // 2. A square orthographic camera turned as the light.
    if (!m_shadowViewCamera) m_shadowViewCamera = new (std::nothrow) nCamera(m_engine);
    nCamera* camera = m_shadowViewCamera;
    if (!camera) return false;
    camera->SetOrthographic(true);
    camera->SetAspectRatio(1.0f);
    // Orientation comes from the light. FitSplitCamera then replaces the position and sets the far
    // plane and box per split.
    camera->SetNear(0.1f);
    camera->SetMatrix(light->GetWorldMatrix());
    // 3. Nested slices of the main view, each from the near plane to its split distance.
    const float n = main->GetNear(), f = light->GetShadowRange(), lambda = light->GetShadowDistribution();
    for (int32_t k = 0; k < kShadowSplits; ++k) {
        const float d = SplitDistance(n, f, lambda, k);
        nFrustum slice;
        // Each slice starts at the main camera's near plane, so split k also covers every earlier
        // split's range.
        main->ComputeFrustum(&slice, n, d);
        // The camera is placed four shadow ranges behind the slice's centre, so casters between
        // the light and the slice are drawn in front of its near plane.
        FitSplitCamera(slice.corners, camera, 4.0f * f);
        RenderShadowMapView(camera, k);
        GL_ShadowSplit& split = data->splitShadow->splits[k];
        split.distance = d;
        split.view = camera->GetInverseWorldMatrix();
        split.projection = m_view.GetProjectionMatrix();  // as the split was drawn
    }
    return true;
}

void nGLShadows::FitSplitCamera(const nVector* corners, nCamera* camera, float distance)
{
    // 1. The centre of the corners' box.
    nVector lowest = corners[0], highest = corners[0];
    // Axis-aligned bounds of the eight corners, used only to find a centre.
    for (int i = 1; i < 8; ++i) {
        lowest = nVector(std::fmin(lowest.x, corners[i].x), std::fmin(lowest.y, corners[i].y), std::fmin(lowest.z, corners[i].z), 1.0f);
        highest = nVector(std::fmax(highest.x, corners[i].x), std::fmax(highest.y, corners[i].y), std::fmax(highest.z, corners[i].z), 1.0f);
    }
    const nVector centre((lowest.x + highest.x) * 0.5f, (lowest.y + highest.y) * 0.5f, (lowest.z + highest.z) * 0.5f, 1.0f);
    // 2. The camera distance behind it along its view.
    nMatrix4 world = camera->GetWorldMatrix();
    // Columns 0 to 2 are the camera's axes; column 3 is set to its position.
    const nVector x = world.GetColumn(0, false), y = world.GetColumn(1, false), z = world.GetColumn(2, false);
    const nVector position(centre.x - distance * z.x, centre.y - distance * z.y, centre.z - distance * z.z, 1.0f);
    world.SetColumn(3, position, true);
    camera->SetMatrix(world);
    // 3. The far plane and the box enclosing every corner.
    float farZ = 0.0f, halfWidth = 0.0f, halfHeight = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const nVector d(corners[i].x - position.x, corners[i].y - position.y, corners[i].z - position.z, 0.0f);
        // Each corner's offset from the camera is projected on the view axis for depth and on the
        // side axes for the half extents. Example: corners at ±3 along x from the centre give
        // halfWidth 3 and a box 6 wide.
        farZ = std::fmax(farZ, d.x * z.x + d.y * z.y + d.z * z.z);
        halfWidth = std::fmax(halfWidth, std::fabs(d.x * x.x + d.y * x.y + d.z * x.z));
        halfHeight = std::fmax(halfHeight, std::fabs(d.x * y.x + d.y * y.y + d.z * y.z));
    }
    camera->SetFar(farZ);
    camera->SetOrthographicSize(2.0f * halfWidth, 2.0f * halfHeight);
}

// ---------------------------------------------------------------------------------------------
// What the shadowed programs read

void nGLShadows::BindSplitShadowUniforms(nShader* program, const GL_SplitShadow* record, int32_t first)
{
    // A program that cannot be made current returns handle 0, and nothing is set.
    const int32_t handle = m_state.UseProgram(program);
    if (!handle || !record) return;
    static const char* const kMaps[kShadowSplits] = {"pssm_0", "pssm_1", "pssm_2", "pssm_3"};
    static const char* const kMatrices[kShadowSplits] = {"pssm_0_projection_matrix", "pssm_1_projection_matrix",
                                                         "pssm_2_projection_matrix", "pssm_3_projection_matrix"};
    static const char* const kDistances[kShadowSplits] = {"pssm_0_slice_distance", "pssm_1_slice_distance",
                                                          "pssm_2_slice_distance", "pssm_3_slice_distance"};
    m_state.SetUniform1f(handle, "inverse_shadowmap_size", m_shadowMapInverse);
    const nMatrix4& cameraWorld = m_renderer.GetCamera()->GetWorldMatrix();
    for (int32_t k = 0; k < kShadowSplits; ++k) {
        const GL_ShadowSplit& split = record->splits[k];
        // The four split maps take texture units first to first + 3.
        m_state.BindTextureSampler(program, first + k, GetShadowMap(k), kMaps[k]);
        // The product reads right to left: the camera's world matrix takes a main-view position to
        // world space, the split's view to the light, and its projection to the map.
        m_state.SetUniformMatrix4(handle, kMatrices[k], split.projection * split.view * cameraWorld);
        // The split distances let the program choose which map covers a surface.
        m_state.SetUniform1f(handle, kDistances[k], split.distance);
    }
}

void nGLShadows::BindPointShadowUniforms(nShader* program, const GL_PointShadow* record, int32_t first, nLight* light)
{
    const int32_t handle = m_state.UseProgram(program);
    if (!handle || !record) return;
    static const char* const kMaps[kShadowMapCount] = {"psm_0", "psm_1", "psm_2", "psm_3", "psm_4", "psm_5"};
    static const char* const kMatrices[kShadowMapCount] = {
        "psm_0_projection_matrix", "psm_1_projection_matrix", "psm_2_projection_matrix",
        "psm_3_projection_matrix", "psm_4_projection_matrix", "psm_5_projection_matrix"};
    m_state.SetUniform1f(handle, "inverse_shadowmap_size", m_shadowMapInverse);
    const nMatrix4& cameraWorld = m_renderer.GetCamera()->GetWorldMatrix();
    for (int32_t face = 0; face < kShadowMapCount; ++face) {
        // The six face maps take texture units first to first + 5, each with a matrix built from
        // the main view as for the splits.
        m_state.BindTextureSampler(program, first + face, GetShadowMap(face), kMaps[face]);
        m_state.SetUniformMatrix4(handle, kMatrices[face], record->projection[face] * record->view[face] * cameraWorld);
    }
    // Takes main-view positions into the light's own space.
    m_state.SetUniformMatrix4(handle, "view_to_light_matrix", light->GetInverseWorldMatrix() * cameraWorld);
}
