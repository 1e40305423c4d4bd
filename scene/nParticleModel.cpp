// Particle models: their NML form and their loader through the engine's resource cache.
#include "scene/nParticleModel.h"

#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "resources/nResourceCache.h"

namespace {

// One kind string keys both the name lookups and the file-identity notes in the cache.
const char kParticleModelKind[] = "ParticleModel";

// A row of one curve of the model: a tag holding the curve's own "Curve" tag.
template<nCurve nParticleModel::*Curve>
void ReadCurveTag(nParticleModel& model, nMetaFile* document, nMetaTag* tag)
{
    // With no "Curve" child the curve keeps its keys and default value.
    if (nMetaTag* child = FirstChildNamed(tag, "Curve")) (model.*Curve).Deserialize(document, child);
}

template<nCurve nParticleModel::*Curve>
void WriteCurveTag(const nParticleModel& model, const nMLWrite& out)
{
    // A wrapper tag for the row holds the curve's own "Curve" tag, the shape ReadCurveTag looks
    // for.
    nMetaTag* tag = new (std::nothrow) nMetaTag(out.tag);
    if (tag) AppendTag(tag, (model.*Curve).Serialize(out.document));
    out.Add(tag);
}

// The children of "ParticleModel", read and written.
typedef nParticleModel P;
const nMLTagRule<P> kTags[] = {
    {"Material", [](P& p, nMetaFile* d, nMetaTag* t) { p.m_material.Deserialize(d, t); },
     [](const P& p, const nMLWrite& out) { out.Add(p.m_material.Serialize(out.document)); }},
    {"TTL", nMLField<&P::m_timeToLive>, nMLAlways()},
    {"Damping", nMLField<&P::m_damping>, nMLAlways()},
    {"Gravity", nMLField<&P::m_gravity>, nMLAlways()},
    {"AngleCurve", ReadCurveTag<&P::m_angle>, WriteCurveTag<&P::m_angle>},
    {"SizeCurve", ReadCurveTag<&P::m_size>, WriteCurveTag<&P::m_size>},
    {"RedCurve", ReadCurveTag<&P::m_red>, WriteCurveTag<&P::m_red>},
    {"GreenCurve", ReadCurveTag<&P::m_green>, WriteCurveTag<&P::m_green>},
    {"BlueCurve", ReadCurveTag<&P::m_blue>, WriteCurveTag<&P::m_blue>},
    {"OpacityCurve", ReadCurveTag<&P::m_opacity>, WriteCurveTag<&P::m_opacity>},
};

// If allocation fails the key is dropped silently, so the four colour curves of AddColorKey can
// end up with different key counts.
void AddLinearKey(nCurve& curve, float time, float value)
{
    nCurvePoint* key = new (std::nothrow) nCurvePoint;
    if (!key) return;
    key->type = CurveKeyLinear;
    key->time = time;
    key->value = value;
    // Keys are inserted in time order whatever order the calls come in.
    curve.AddKeySorted(key);
}

}

nParticleModel::nParticleModel(nOrvex* engine)
    : m_material(engine), m_timeToLive(4.0f), m_damping(1.0f), m_gravity(0.0f, 0.0f, 0.0f, 1.0f)
{
    // Each curve is given a default value: 0 for angle and 1 for size, each colour channel and
    // opacity.
    m_angle.SetDefaultValue(0.0f);
    m_size.SetDefaultValue(1.0f);
    m_red.SetDefaultValue(1.0f);
    m_green.SetDefaultValue(1.0f);
    m_blue.SetDefaultValue(1.0f);
    m_opacity.SetDefaultValue(1.0f);
}

void nParticleModel::SetColor(const nVector& colour)
{
    // Colour x, y, z and w go to the red, green, blue and opacity curves.
    m_red.SetDefaultValue(colour.x);
    m_green.SetDefaultValue(colour.y);
    m_blue.SetDefaultValue(colour.z);
    m_opacity.SetDefaultValue(colour.w);
}

void nParticleModel::AddColorKey(float time, const nVector& colour)
{
    AddLinearKey(m_red, time, colour.x);
    AddLinearKey(m_green, time, colour.y);
    AddLinearKey(m_blue, time, colour.z);
    AddLinearKey(m_opacity, time, colour.w);
}

bool nParticleModel::Deserialize(nMetaFile* document, nMetaTag* root)
{
    if (!nMLCheckRoot(root, "ParticleModel", "particle model")) return false;
    // The model takes its name from the file it was read from.
    if (document) m_name = document->GetFileName();
    nMLReadChildren(*this, document, root, kTags, "ParticleModel");
    // w is forced to 1 after reading, whatever the file held, matching the constructor's gravity
    // vector.
    m_gravity.w = 1.0f;
    // The vertex colour flag is set after reading, even if the file's material lacks it.
    m_material.renderFlags |= MaterialRenderVertexColor;
    return true;
}

nMetaTag* nParticleModel::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "ParticleModel", kTags, "[!] Could not serialize particle model. Failed to create root tag.\n");
}

// The loader: a cache hit, else a new model loaded from the name as given, its material set
// up when it loaded, and cached under the normalised name.
nParticleModel* LoadParticleModel(nOrvex* engine, const char* name, bool bypass)
{
    if (!name) return 0;
    nString key(name);
    // A normalised key lets different spellings of one path share a cache entry.
    key.NormalizePath();
    // With no engine or with bypass there is no cache: the model is always loaded fresh and never
    // added.
    nResourceCache* cache = (engine && !bypass) ? engine->GetResourceCache() : 0;
    if (cache)
        if (nSharedObject* hit = cache->FindNamed(kParticleModelKind, key)) return static_cast<nParticleModel*>(hit);
    // A file already loaded under another spelling gives its model.
    nString identity;
    // File identity is only looked up when there is a cache to search.
    const bool found = cache && nIO::Identify(key.GetCStr(), identity);
    if (const nString* named = found ? cache->NameOfFile(kParticleModelKind, identity) : 0)
        if (nSharedObject* hit = cache->FindNamed(kParticleModelKind, *named)) return static_cast<nParticleModel*>(hit);

    nOrvexLoad load(engine);
    nOrvex::EventInterface* progress = engine ? engine->GetEventInterface() : 0;
    if (progress) progress->OnBegin();
    nParticleModel* model = new (std::nothrow) nParticleModel(engine);
    if (!model) {
        *g_log << "[!] Failed to allocate new particle model '" << key.GetCStr() << "'.\n";
        if (progress) progress->OnEnd();  // every begin is ended, so the progress display closes
        return 0;
    }
    // The material is set up only when Load succeeds; a model that failed to load is still
    // returned and cached.
    if (model->Load(name)) model->m_material.Setup();
    if (progress) progress->OnProgress(nString::Format("Loading particle model '%s'...", key.GetCStr()).GetCStr(), -1.0f);
    // The identity note is recorded only when the add succeeded and the file was identified, so
    // later spellings of the same file find this key.
    if (cache && cache->AddNamed(kParticleModelKind, key, model) && found) cache->NoteFile(kParticleModelKind, identity, key);
    if (progress) progress->OnEnd();
    return model;
}
