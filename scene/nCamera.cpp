/*
 * Implements a scene camera and its managed-item wrapper. The camera keeps near and far planes, a
 * zoom (the cotangent of half the field of view), an orthographic box and an aspect reference
 * axis. The projection matrix, the frustum and both screen mappings are derived from these,
 * together with an aspect factor taken from a fixed ratio or from the renderer's viewport. Values
 * are clamped as they are read and set, so no projection divides by zero. NML goes through the
 * kTags rule table. nMCamera binds a camera to a scene, recomputes its frustum on transform
 * updates and detaches it from the scene and renderer when destroyed.
 */
#include "scene/nCamera.h"

#include <cmath>
#include <string>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "scene/nItemTags.h"
#include "scene/nLight.h"
#include "scene/nScene.h"

namespace {

const float kDefaultNear = 0.1f;
const float kDefaultFar = 50000.0f;
const float kWrittenFar = 100000.0f;  // the writer's reference: a default far plane is written
const float kDefaultZoom = 3.2f;
const float kMinimumZoom = 0.1f;
const float kMinimumFov = 0.008726647f;  // 0.5 degrees
const float kMaximumFov = 3.14072f;      // 179.95 degrees
const float kMinimumReadNear = 0.2f;
const float kMinimumDepthRange = 0.001f;  // far stays this far beyond near in every projection
const float kMinimumBoxSize = 0.001f;     // smallest orthographic box edge the projection divides by

// The far plane used by projections and frusta: at least kMinimumDepthRange beyond near.
float UsableFar(float nearZ, float farZ)
{
    // Example: near 0.1 and far 0.1 give a far plane of 0.101.
    return farZ >= nearZ + kMinimumDepthRange ? farZ : nearZ + kMinimumDepthRange;
}

float UsableBoxSize(float size)
{
    // A NaN size fails the comparison and also becomes the minimum.
    return size >= kMinimumBoxSize ? size : kMinimumBoxSize;
}

// Zoom brought into the range that SetFov can produce (a spot extent of 0 gives infinity).
float UsableZoom(float zoom)
{
    // The maximum is cot(0.25 degrees), the zoom SetFov gives at the smallest field of view, about
    // 229.
    const float maximum = 1.0f / std::tan(kMinimumFov * 0.5f);
    // The negated comparison sends NaN to the minimum as well.
    if (!(zoom >= kMinimumZoom)) return kMinimumZoom;
    return zoom > maximum ? maximum : zoom;
}

void NormaliseAxes(nMatrix4& m)
{
    // Each of the first three columns (elements i, 4+i and 8+i) is scaled to unit length. The
    // fourth column is left untouched.
    for (int i = 0; i < 3; ++i) {
        nVector axis = nVector(m.m[i], m.m[4 + i], m.m[8 + i]).Normalize();
        m.m[i] = axis.x;
        m.m[4 + i] = axis.y;
        m.m[8 + i] = axis.z;
    }
}

bool ReadCameraTag(nMItem* item, nMetaFile* document, nMetaTag* tag)
{
    // The item passed in must be an nMCamera.
    return static_cast<nMCamera*>(item)->GetCamera().Deserialize(document, tag);
}

}

// NML: the children of "Camera", read and written.
const nMLTagRule<nCamera> nCamera::kTags[] = {
    {"Item", [](nCamera& c, nMetaFile* d, nMetaTag* t) { c.nItem::Deserialize(d, t); },
     [](const nCamera& c, const nMLWrite& out) { out.Add(c.nItem::Serialize(out.document)); }},
    {"ZNear",
     [](nCamera& c, nMetaFile*, nMetaTag* t) {
         // Reading starts from the current value, so a tag that does not parse changes nothing. A
         // parsed near below 0.2 is raised to 0.2.
         float value = c.m_near;
         if (nMLReadValue(t, value)) c.m_near = value < kMinimumReadNear ? kMinimumReadNear : value;
     },
     nMLField<&nCamera::m_near>, kDefaultNear},
    {"ZFar", nMLField<&nCamera::m_far>, kWrittenFar},
    // A zoom of 0 (or below) would divide the screen mapping by zero.
    {"ZoomFactor",
     [](nCamera& c, nMetaFile*, nMetaTag* t) {
         float value = c.m_zoom;
         // Values below 0.1, and NaN, become 0.1.
         if (nMLReadValue(t, value)) c.m_zoom = value >= kMinimumZoom ? value : kMinimumZoom;
     },
     nMLField<&nCamera::m_zoom>, kDefaultZoom},
    {"ViewportOrigin", nMLField<&nCamera::m_viewportOrigin>, 0.0f},
    {"ViewportSize", nMLField<&nCamera::m_viewportSize>, 1.0f},
    {"Orthographic", nMLPresence<&nCamera::m_orthographic>},
    {"OrthographicWidth", nMLField<&nCamera::m_orthographicWidth>, 1.0f},
    {"OrthographicHeight", nMLField<&nCamera::m_orthographicHeight>, 1.0f},
    // The depth of field travels in the node's registry (written with the "Item" tag).
    {"FStop", [](nCamera& c, nMetaFile*, nMetaTag* t) { c.ReadRegistryValue(t, "PostProcess:Dof:FStop"); }},
    {"FocalDistance", [](nCamera& c, nMetaFile*, nMetaTag* t) { c.ReadRegistryValue(t, "PostProcess:Dof:FDist"); }},
    {"AspectRatioRefYAxis", nMLField<&nCamera::m_aspectReferenceY>, nMLAlways(true)},
};

// A value of another kind keeps the registry's (0 when it has none, as the renderer reads it).
void nCamera::ReadRegistryValue(const nMetaTag* tag, const char* key)
{
    // The lookup uses the key with a trailing semicolon, while SetPathValue takes the bare key.
    std::string path = std::string(key) + ";";
    float value = 0.0f;
    // An existing registry value stays as the fallback when the tag does not parse.
    if (const nMetaTag* held = m_registry.FindPath(path.c_str(), false)) ReadTagFloat(held, value);
    if (nMLReadValue(tag, value)) m_registry.SetPathValue(key, nVariant(value));
}

nCamera::nCamera(nOrvex* engine) : nItem(engine), m_aspectRatio(-1.0f)
{
    m_flags |= ItemFlagOwnUpdate;
    // The rule table's defaults come first, and the far plane is then overridden.
    nMLSetDefaults(*this, kTags);
    m_far = kDefaultFar;  // nearer than the far plane a writer leaves out: a default far plane is written
}

nCamera::~nCamera()
{
}

void nCamera::UpdateWorldMatrix()
{
    // Read before the base update, which may clear the flag.
    bool dirty = (m_flags & ItemFlagWorldDirty) != 0;
    nItem::UpdateWorldMatrix();
    // Only a matrix that was just recomputed gets normalised.
    if (dirty) NormaliseAxes(m_world);
}

float nCamera::ViewportRatio(bool widthOverHeight) const
{
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    // Without a renderer the ratio is 1.
    if (!renderer) return 1.0f;
    // A renderer without a viewport (the null renderer) writes nothing: it counts as square.
    int32_t x = 0, y = 0, width = 0, height = 0;
    renderer->GetViewport(&x, &y, &width, &height);
    if (width <= 0 || height <= 0) return 1.0f;
    // Example: 1920 by 1080 gives 1.78 as width over height, and 0.5625 the other way.
    return widthOverHeight ? (float)width / (float)height : (float)height / (float)width;
}

float nCamera::GetAspectFactor() const
{
    // A fixed ratio above 0 wins. The constructor's -1 means the viewport's height over width is
    // used.
    float e = m_aspectRatio > 0.0f ? m_aspectRatio : ViewportRatio(false);
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    // The renderer's global aspect ratio multiplies either ratio.
    if (renderer) e *= renderer->GetGlobalAspectRatio();
    // A zero, negative, infinite or NaN result falls back to 1.
    return e > 0.0f && std::isfinite(e) ? e : 1.0f;
}

void nCamera::ComputeProjectionMatrix(nMatrix4& q)
{
    // Every entry is zeroed, and only the ones below are set.
    for (float& v : q.m) v = 0.0f;
    const float n = m_near, f = UsableFar(m_near, m_far);
    if (m_orthographic) {
        // Box sizes pass through the minimum, so 2/size never divides by zero.
        q.m[0] = 2.0f / UsableBoxSize(m_orthographicWidth);
        q.m[5] = 2.0f / UsableBoxSize(m_orthographicHeight);
        // Depth becomes z/(f-n) - n/(f-n): near maps to 0 and far to 1. Example: near 1, far 11, z
        // 11 gives 1.
        q.m[10] = 1.0f / (f - n);
        q.m[11] = -n / (f - n);
        q.m[15] = 1.0f;
    } else {
        // The result is z' = a*z - a*n with w = z. Example: near 1, far 11 gives a = 1.1, and z 11
        // gives (12.1-1.1)/11 = 1.
        const float a = f / (f - n);
        q.m[0] = m_zoom;
        q.m[5] = m_zoom;
        q.m[10] = a;
        q.m[11] = -a * n;
        q.m[14] = 1.0f;
    }
    const float e = GetAspectFactor();
    // With a Y reference the horizontal scale is multiplied by the factor; otherwise the vertical
    // scale is divided by it. Example: at 1920 by 1080 the factor is 0.5625, so zoom 3.2 gives
    // m[0] = 1.8.
    if (m_aspectReferenceY) q.m[0] *= e;
    else q.m[5] /= e;
}

void nCamera::ComputeFrustum(nFrustum* out, float nearZ, float farZ)
{
    // A null output fills the camera's own frustum.
    if (!out) out = &m_frustum;
    // -1 stands for the camera's own plane.
    if (nearZ == -1.0f) nearZ = m_near;
    if (farZ == -1.0f) farZ = m_far;
    // The camera's own far plane also goes through UsableFar here.
    farZ = UsableFar(nearZ, farZ);
    const float e = GetAspectFactor();
    // The axis choice is the same as in the projection.
    const float xFactor = m_aspectReferenceY ? e : 1.0f;
    const float yFactor = m_aspectReferenceY ? 1.0f : 1.0f / e;
    const nMatrix4& world = GetWorldMatrix();
    if (m_orthographic)
        out->SetOrthographic(m_orthographicWidth, m_orthographicHeight, nearZ, farZ, &world, xFactor, yFactor);
    else
        out->SetPerspective(GetFov(), nearZ, farZ, &world, xFactor, yFactor);
}

float nCamera::GetFov() const
{
    // The inverse of SetFov: zoom 1 gives 90 degrees, and the default 3.2 gives about 34.7
    // degrees.
    return 2.0f * std::atan(1.0f / m_zoom);
}

void nCamera::SetFov(float radians)
{
    // The negated comparison sends NaN to the minimum.
    if (!(radians >= kMinimumFov)) radians = kMinimumFov;
    if (radians > kMaximumFov) radians = kMaximumFov;
    m_zoom = 1.0f / std::tan(radians * 0.5f);
    // The zoom minimum applies to fields of view above 2*atan(10), about 168.6 degrees, so all of
    // them give zoom 0.1.
    if (m_zoom < kMinimumZoom) m_zoom = kMinimumZoom;
}

bool nCamera::WorldToScreen(const nVector& point, nVector& out, bool useViewport)
{
    nVector v = point.Transform(GetInverseWorldMatrix());
    // Points with a view depth of 0 or less, and NaN depths, have no screen position.
    if (!(v.z > 0.0f)) return false;
    // A perspective divide by view depth, scaled by the zoom.
    float x = v.x * m_zoom / v.z;
    float y = v.y * m_zoom / v.z;
    if (useViewport) {
        const float r = ViewportRatio(true);
        // The viewport's width over height divides x with a Y reference, and y otherwise.
        if (m_aspectReferenceY) x /= r;
        else y /= r;
    }
    // Maps -1..1 to 0..1 with y flipped, so y 1 gives 0. A point on the axis lands at (0.5, 0.5).
    out = nVector((x + 1.0f) * 0.5f, (1.0f - y) * 0.5f, 0.0f, 1.0f);
    return true;
}

nVector& nCamera::ScreenToWorld(nVector& out, float sx, float sy, float depth, float aspect)
{
    // The inverse of the mapping above at a given view depth: screen 0.5 lies on the axis, and
    // screen 1 lies depth/zoom off it.
    float x = (sx - 0.5f) * 2.0f * depth / m_zoom;
    float y = (sy - 0.5f) * -2.0f * depth / m_zoom;
    // An aspect of 0 or more scales x alone. A negative aspect applies the viewport ratio to the
    // axis that is not the reference.
    if (aspect >= 0.0f) {
        x *= aspect;
    } else {
        const float r = ViewportRatio(true);
        if (m_aspectReferenceY) x *= r;
        else y *= r;
    }
    out = nVector(x, y, depth, 1.0f).Transform(GetWorldMatrix());
    return out;
}

void nCamera::SetupFromSpotLight(nLight* light)
{
    if (!light) return;
    // The ratio is fixed at 1 instead of being taken from the viewport.
    m_aspectRatio = 1.0f;
    SetWorldMatrix(light->GetWorldMatrix(), false, false);
    m_near = light->GetNear();
    m_far = light->GetVolumeRange();
    const float a = light->GetConeAngle() + light->GetEdgeAngle();
    // cos/sin is cot(a), so a acts as half the field of view. Example: 45 degrees gives zoom 1, a
    // 90 degree field. An angle of 0 gives infinity, which UsableZoom caps.
    m_zoom = UsableZoom(std::cos(a) / std::sin(a));
}

// NML.

bool nCamera::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "Camera", "camera")) return false;
    // Depth-of-field values are cleared first, so values missing from this tag do not survive from
    // an earlier read.
    m_registry.DeletePath("PostProcess:Dof;");
    nMLReadChildren(*this, document, tag, kTags, "Camera");
    return true;
}

nMetaTag* nCamera::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Camera", kTags, "[!] Could not serialize camera. Failed to create root tag.\n");
}

// Managed camera.

nMCamera::nMCamera(nScene* scene)
    : nMItem(scene), m_camera(scene ? scene->GetEngine() : 0)
{
    // The camera member is handed to the managed item as its node.
    SetNode(&m_camera, ManagedItemCamera);
}

nMCamera::~nMCamera()
{
    // Raised before the camera is detached from the scene and renderer.
    RaiseOnDelete();
    bool current = m_scene && m_scene->GetCurrentCamera() == &m_camera;
    if (current) m_scene->SetCurrentCamera(0);
    // The deletion flush forgets the scene's current camera before the item is destroyed, so
    // the renderer is also asked directly whether it still holds this camera.
    nOrvex* engine = m_camera.GetEngine();
    nRenderer* renderer = engine ? engine->GetRenderer() : 0;
    if (renderer && (current || renderer->GetCamera() == &m_camera)) renderer->SetCamera(0);
}

void nMCamera::UpdateTransform()
{
    // -1 for both planes means the camera's own planes, written into its own frustum.
    m_camera.ComputeFrustum(0, -1.0f, -1.0f);
}

bool nMCamera::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // ReadCameraTag reads the inner Camera tag into this item's camera.
    return DeserializeManagedTag(this, document, tag, "MCamera", "Camera",
                                 "could not parse managed camera. Root tag id is incorrect (", ReadCameraTag);
}

nMetaTag* nMCamera::Serialize(nMetaFile* document)
{
    // The camera's tag is built first and then wrapped in an MCamera tag.
    return SerializeManagedTag(this, document, "MCamera", m_camera.Serialize(document),
                               "Could not create managed root tag to serialize.\n");
}
