/*
 * Implements a scene light: its settings are read and written through one table of NML tag rules
 * that also supplies their defaults, and its world matrix is kept free of scale, with the spot
 * shadow frustum rebuilt on every update. It can also give a spot projection matrix and diffuse
 * and specular factors at a surface point, computed here rather than by the renderer. nMLight
 * wraps an nLight as a managed scene item. It passes evaluation and setup to the engine's current
 * renderer, and does nothing when there is none.
 */
#include "scene/nLight.h"

#include <cmath>
#include <cstring>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nResourceLoader.h"
#include "resources/nTexture.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

namespace {

const float kDefaultAngle = 0.5235988f;  // 30 degrees
// A ZNear that is read below this is raised to it, although the table's own default of 0.02 lies
// below it.
const float kLightMinimumReadNear = 0.1f;
// A VolumeRange that is read as zero or negative becomes this value, which is also the table
// default.
const float kDefaultVolumeRange = 500.0f;
const float kLightMinimumDepthRange = 0.001f;     // far stays this far beyond near in the spot projection
const float kMaximumCotangent = 229.18168f;  // 1 / tan(0.25 degrees): the narrowest usable spot
// IsActive treats a light as off when both of its intensities are at or below this.
const float kInactiveIntensity = 0.001f;

// Indexes match nLightType, so the index FindName returns is stored directly; the same holds for
// the next two tables and their enums.
const char* const kTypeNames[] = {"None", "Point", "Parallel", "Spot", "Area"};
const char* const kShadowNames[] = {"None", "PMap", "Map"};
const char* const kFalloffNames[] = {"Linear", "InvDist", "InvDist2"};

// Index of text among names, or -1.
int32_t FindName(const char* text, const char* const* names, int32_t count)
{
    // A tag with no text gives -1, so ReadNamedSetting keeps the old value and logs an empty name.
    if (!text) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(text, names[i]) == 0) return i;
    return -1;
}

// Reads a named setting; an unknown text keeps the value and warns "Bogus light <what> '<text>'.".
void ReadNamedSetting(const nMetaTag* tag, const char* const* names, int32_t count, const char* what, int32_t& out)
{
    const char* text = ReadTagString(tag);
    int32_t index = FindName(text, names, count);
    if (index >= 0) out = index;
    else *g_log << "[*] Bogus light " << what << " '" << (text ? text : "") << "'.\n";
}

// cos(a) / sin(a) of the spot extent, kept finite for a zero or straight extent.
float SpotCotangent(float extent)
{
    // The negated test also catches the infinity from sin 0 and any NaN, and both become the cap.
    // With the default cone plus edge of 60 degrees, this gives about 0.577.
    float c = std::cos(extent) / std::sin(extent);
    if (!(c <= kMaximumCotangent)) c = kMaximumCotangent;
    return c;
}

// This adapter is passed to DeserializeManagedTag and assumes that item is an nMLight.
bool ReadLightTag(nMItem* item, nMetaFile* document, nMetaTag* tag)
{
    return static_cast<nMLight*>(item)->GetLight().Deserialize(document, tag);
}

nRenderer* CurrentRenderer(nOrvex* engine)
{
    // Without an engine there is no renderer, and every caller then skips its renderer call.
    return engine ? engine->GetRenderer() : 0;
}

}

// NML: the children of "Light", read and written, with the light's defaults.
const nMLTagRule<nLight> nLight::kTags[] = {
    {"Item", [](nLight& l, nMetaFile* d, nMetaTag* t) { l.nItem::Deserialize(d, t); },
     [](const nLight& l, const nMLWrite& out) { out.Add(l.nItem::Serialize(out.document)); }},
    {"Type", [](nLight& l, nMetaFile*, nMetaTag* t) { ReadNamedSetting(t, kTypeNames, 5, "type", l.m_type); },
     [](const nLight& l, const nMLWrite& out) { out.Value(l.m_type >= 1 && l.m_type <= 4 ? kTypeNames[l.m_type] : "None"); }},
    {"Shadow", [](nLight& l, nMetaFile*, nMetaTag* t) { ReadNamedSetting(t, kShadowNames, 3, "shadow", l.m_shadow); },
     [](const nLight& l, const nMLWrite& out) {
         // Nothing is written for None, and an out-of-range value is written as "None".
         if (l.m_shadow != LightShadowNone) out.Value(l.m_shadow == 1 || l.m_shadow == 2 ? kShadowNames[l.m_shadow] : "None");
     }},
    {"ShadowRange", nMLField<&nLight::m_shadowRange>, 100.0f},
    {"ShadowBias", nMLField<&nLight::m_shadowBias>, 0.01f},
    {"ShadowDistribution", nMLField<&nLight::m_shadowDistribution>, 0.9f},
    {"ShadowColor", nMLField<&nLight::m_shadowColour>, 0.0f},
    {"Volumetric", nMLPresence<&nLight::m_volumetric>},
    {"VolumetricSampleStep", nMLField<&nLight::m_volumetricSampleStep>, nMLAlways(0.5f)},
    {"VolumetricThick", nMLField<&nLight::m_volumetricThickness>, nMLAlways(1.0f)},
    {"VolumetricRange", nMLField<&nLight::m_volumetricRange>, nMLAlways(8.0f)},
    {"VolumetricThickness", nMLField<&nLight::m_volumetricRange>},  // the older key filled the range
    {"ZNear",
     [](nLight& l, nMetaFile*, nMetaTag* t) {
         // Starting from the current value means a failed read leaves m_near unchanged.
         float value = l.m_near;
         if (nMLReadValue(t, value)) l.m_near = value < kLightMinimumReadNear ? kLightMinimumReadNear : value;
     },
     nMLField<&nLight::m_near>, 0.02f},
    {"Falloff", [](nLight& l, nMetaFile*, nMetaTag* t) { ReadNamedSetting(t, kFalloffNames, 3, "falloff", l.m_falloff); },
     [](const nLight& l, const nMLWrite& out) {
         if (l.m_falloff != LightFalloffLinear) out.Value(l.m_falloff == 1 || l.m_falloff == 2 ? kFalloffNames[l.m_falloff] : "Linear");
     }},
    {"Range", nMLField<&nLight::m_range>, 0.0f},
    {"VolumeRange",
     [](nLight& l, nMetaFile*, nMetaTag* t) {
         float value = l.m_volumeRange;
         // A nonpositive value read from the file falls back to kDefaultVolumeRange instead of
         // being kept.
         if (nMLReadValue(t, value)) l.m_volumeRange = value > 0.0f ? value : kDefaultVolumeRange;
     },
     nMLField<&nLight::m_volumeRange>, kDefaultVolumeRange},
    {"ClipDistance", nMLField<&nLight::m_clipDistance>, 300.0f},
    {"ProjectionMap",
     [](nLight& l, nMetaFile*, nMetaTag* t) {
         // A tag with no text leaves the current map in place.
         if (const char* text = ReadTagString(t)) l.SetProjectionMap(LoadTexture(l.m_engine, text, false, false, t));
     },
     [](const nLight& l, const nMLWrite& out) {
         if (l.m_projectionMap.IsValid() && !l.m_projectionMap->GetName().IsEmpty()) out.Value(l.m_projectionMap->GetName());
     }},
    {"Diffuse", nMLField<&nLight::m_diffuse>, 1.0f},
    {"Specular", nMLField<&nLight::m_specular>, 1.0f},
    {"DiffuseIntensity", nMLField<&nLight::m_diffuseIntensity>, 1.0f},
    {"SpecularIntensity", nMLField<&nLight::m_specularIntensity>, 0.0f},
    {"ConeAngle", nMLField<&nLight::m_coneAngle>, kDefaultAngle},
    {"EdgeAngle", nMLField<&nLight::m_edgeAngle>, kDefaultAngle},
    {"Shader", nMLField<&nLight::m_shader>, ""},
};

nLight::nLight(nOrvex* engine)
    : nItem(engine), m_renderData(0)
{
    m_flags |= ItemFlagOwnUpdate;
    // Runs after nItem is built, so the table defaults overwrite every setting the table covers.
    SetDefaults();
}

nLight::~nLight()
{
    // The renderer frees its data before the projection map reference is dropped.
    if (nRenderer* renderer = CurrentRenderer(m_engine)) renderer->FreeLight(this);
    m_projectionMap.Release();
}

void nLight::SetDefaults()
{
    // The table gives the numeric defaults; the three enum settings are then set here explicitly.
    nMLSetDefaults(*this, kTags);
    m_type = LightTypePoint;
    m_shadow = LightShadowNone;
    m_falloff = LightFalloffLinear;
}

void nLight::SetProjectionMap(nTexture* map)
{
    m_projectionMap = map;
}

void nLight::UpdateWorldMatrix()
{
    // The flag is read before the base call, so the axes are renormalised only when the matrix was
    // marked stale on entry.
    bool dirty = (m_flags & ItemFlagWorldDirty) != 0;
    nItem::UpdateWorldMatrix();
    if (dirty) {
        // Each basis column (m[i], m[4+i], m[8+i]) is scaled to unit length; a node scaled by 2
        // has columns of length 2, which become 1.
        for (int i = 0; i < 3; ++i) {
            nVector axis = nVector(m_world.m[i], m_world.m[4 + i], m_world.m[8 + i]).Normalize();
            m_world.m[i] = axis.x;
            m_world.m[4 + i] = axis.y;
            m_world.m[8 + i] = axis.z;
        }
    }
    // This runs on every call, dirty or not; the -1 arguments select the light's own near and
    // volume range.
    UpdateShadowFrustum(m_shadowFrustum, -1.0f, -1.0f);
}

void nLight::UpdateShadowFrustum(nFrustum& out, float nearZ, float farZ)
{
    // For a non-spot light the frustum is left exactly as it was.
    if (m_type != LightTypeSpot) return;
    if (nearZ == -1.0f) nearZ = m_near;
    if (farZ == -1.0f) farZ = m_volumeRange;
    // The field of view is the full spot extent; the defaults give 2 × 60 = 120 degrees.
    out.SetPerspective(2.0f * (m_coneAngle + m_edgeAngle), nearZ, farZ, &m_world, 1.0f, 1.0f);
}

void nLight::GetProjectionMatrix(nMatrix4& q) const
{
    q = nMatrix4();
    if (m_type != LightTypeSpot) return;
    const float n = m_near;
    // Far stays at least 0.001 past near, so f - n is never zero; near 0.02 with a volume range of
    // 0 gives f = 0.021.
    const float f = m_volumeRange >= n + kLightMinimumDepthRange ? m_volumeRange : n + kLightMinimumDepthRange;
    const float c = SpotCotangent(m_coneAngle + m_edgeAngle);
    // After the divide by w = z, depth n maps to (a·n - a·n)/n = 0 and depth f maps to a(f - n)/f
    // = 1.
    const float a = f / (f - n);
    for (float& v : q.m) v = 0.0f;
    q.m[0] = c;
    q.m[5] = c;
    q.m[10] = a;
    q.m[11] = -a * n;
    q.m[14] = 1.0f;
}

nVector nLight::Reflect(const nVector& v, const nVector& n)
{
    // This is the standard mirror of v about n and assumes n has unit length.
    nVector r = v - n * (2.0f * v.Dot(n));
    r.w = 1.0f;
    return r;
}

bool nLight::ComputeLighting(const nVector& point, const nVector& normal, float* diffuse, float* specular,
                             const nVector* view, float glossiness, bool halfVector, bool cookTorrance)
{
    // With no outputs the call returns before reading the world matrix.
    if (!diffuse && !specular) return false;
    return ComputeLightingAt(GetWorldMatrix(), point, normal, diffuse, specular, view, glossiness, halfVector, cookTorrance);
}

bool nLight::ComputeLightingAt(const nMatrix4& world, const nVector& point, const nVector& normal, float* diffuse,
                               float* specular, const nVector* view, float glossiness, bool halfVector,
                               bool cookTorrance) const
{
    if (!diffuse && !specular) return false;
    float atten = 1.0f;
    nVector l;
    if (m_type == LightTypeParallel) {
        // A parallel light shines along +z, so the direction towards it is -z, and distance never
        // attenuates it.
        l = (-world.GetColumn(2, true)).Normalize();
    } else {
        nVector d = world.GetColumn(3, true) - point;
        float dist = d.Length();
        // A point at the light's position gets a zero direction, so ndotl is 0 and diffuse comes
        // out 0 with true.
        l = dist > 0.0f ? d / dist : nVector(0.0f, 0.0f, 0.0f);
        if (m_range != 0.0f) {
            // The falloff is linear whatever m_falloff holds: range 10 at distance 4 gives 0.6,
            // and any distance of 10 or more returns false.
            atten = 1.0f - dist / m_range;
            if (atten <= 0.0f) return false;
        }
        if (m_type == LightTypeSpot) {
            // This is the cosine between the spot axis and the direction from the light to the
            // point.
            float cosine = world.GetColumn(2, true).Normalize().Dot(-l);
            // Rounding may carry the cosine of an on-axis point just beyond 1.
            if (cosine > 1.0f) cosine = 1.0f;
            if (cosine < -1.0f) cosine = -1.0f;
            float angle = std::acos(cosine);
            if (angle > m_coneAngle + m_edgeAngle) return false;
            // The edge fades linearly: cone 30, edge 30 and angle 45 give 1 - 15/30 = 0.5. An edge
            // of 0 never reaches this division, because the test above has already returned.
            if (angle > m_coneAngle) atten *= 1.0f - (angle - m_coneAngle) / m_edgeAngle;
        }
    }
    float ndotl = normal.Dot(l);
    // When facing away, the outputs are left unwritten; an ndotl of exactly 0 still counts as lit.
    if (ndotl < 0.0f) return false;
    if (diffuse) *diffuse = ndotl * atten * m_diffuseIntensity;
    if (!specular) return true;
    *specular = 0.0f;
    if (!view) return true;

    nVector v = view->Normalize();
    float s = 0.0f;
    if (cookTorrance) {
        *g_log << "[*] Cook-Torrance specular model not implemented.\n";
    } else {
        float base = halfVector ? (l - v).Normalize().Dot(normal) : Reflect(v, normal).Dot(l);
        // Glossiness is scaled by 96 to make the exponent, so 0.5 gives base^48; a nonpositive
        // base gives no highlight.
        s = base > 0.0f ? std::pow(base, glossiness * 96.0f) : 0.0f;
    }
    *specular = s * atten * m_specularIntensity;
    return true;
}

// NML.

bool nLight::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "Light", "light")) return false;
    // Defaults come first, so any child the file omits takes its table default rather than its
    // earlier value.
    SetDefaults();
    nMLReadChildren(*this, document, tag, kTags, "Light");
    return true;
}

nMetaTag* nLight::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Light", kTags, "[!] Could not serialize light. Failed to create root tag.\n");
}

// Managed light.

nMLight::nMLight(nScene* scene)
    : nMItem(scene), m_light(scene ? scene->GetEngine() : 0)
{
    m_priority = 1.0f;
    // Registers the embedded light as this item's node, under the light kind.
    SetNode(&m_light, ManagedItemLight);
}

nMLight::~nMLight()
{
    // Raised in the body, before m_light's destructor frees the renderer data.
    RaiseOnDelete();
}

bool nMLight::IsActive() const
{
    // Both intensities must be at or below the threshold; one bright channel is enough to keep the
    // light active.
    if (m_light.GetDiffuseIntensity() <= kInactiveIntensity && m_light.GetSpecularIntensity() <= kInactiveIntensity)
        return false;
    return m_active;
}

void nMLight::Evaluate()
{
    if (nRenderer* renderer = CurrentRenderer(m_light.GetEngine())) renderer->UpdateLight(&m_light);
}

void nMLight::UpdateTransform()
{
    m_light.UpdateWorldMatrix();
}

void nMLight::Setup()
{
    if (nRenderer* renderer = CurrentRenderer(m_light.GetEngine())) renderer->SetupLight(&m_light);
    nMItem::Setup();
}

bool nMLight::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // ReadLightTag hands the inner "Light" tag on to m_light.Deserialize.
    return DeserializeManagedTag(this, document, tag, "MLight", "Light",
                                 "Could not parse managed light. Root tag id is incorrect (", ReadLightTag);
}

nMetaTag* nMLight::Serialize(nMetaFile* document)
{
    // The light is serialized first, and its tag is then wrapped in the "MLight" root.
    return SerializeManagedTag(this, document, "MLight", m_light.Serialize(document),
                               "could not create managed root tag to serialize.\n");
}
