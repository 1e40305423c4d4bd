// Emitters: the pool, spawning in a cone, ageing along the model's curves, the depth sort, the
// bounds and the queueing; their NML forms and the managed emitter.
#include "scene/nEmitter.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "core/nFrustum.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "hub/nOrvex.h"
#include "scene/nCamera.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

namespace {

const float kQuarterPi = 0.7853982f;
const uint32_t kReadPoolSize = 100;  // the pool size an emitter read without one gets
const float kCurveRangeStart = 1.1754944e-38f;
const float kCurveRangeEnd = 3.4028235e38f;
const int32_t kCurveLoopConstant = 1;

// The value starts at zero before the curve evaluates the given age, using the fixed loop and
// range constants above.
float CurveAt(nCurve& curve, float age)
{
    float value = 0.0f;
    curve.Evaluate(age, value, kCurveLoopConstant, kCurveRangeStart, kCurveRangeEnd);
    return value;
}

bool ReadEmitterTag(nMItem* item, nMetaFile* document, nMetaTag* tag)
{
    // The item must be an nMEmitter; its embedded emitter reads the "Emitter" tag.
    return static_cast<nMEmitter*>(item)->GetEmitter().Deserialize(document, tag);
}

}

nEmitter::nEmitter(nOrvex* engine)
    : nItem(engine), m_type(EmitterTypeSpray), m_birthRate(100.0f), m_speedMin(1.0f), m_speedMax(1.5f),
      m_sprayAngle(kQuarterPi), m_birthRateScale(1.0f), m_birthOpacityScale(1.0f), m_birthSpeedScale(1.0f),
      m_birthSizeScale(1.0f), m_poolSize(500), m_pool(0), m_sortedCount(0), m_drawn(0), m_clock(0.0f),
      m_accumulator(0.0f), m_sorted(0)
{
}

nEmitter::~nEmitter()
{
    FreePool();
}

void nEmitter::SetParticleModel(nParticleModel* model)
{
    m_model = model;
}

bool nEmitter::SetPoolSize(int64_t size)
{
    // The size is taken as 64-bit, so negative or very large values are refused before being
    // narrowed. The pool itself only changes size at the next AllocatePool.
    if (size < 1 || size > (int64_t)kMaxPoolSize) {
        *g_log << "[*] Emitter pool size " << nString::Format("%lld", (long long)size).GetCStr()
               << " is out of range (1 to " << (int32_t)kMaxPoolSize << "); keeping " << (int32_t)m_poolSize << ".\n";
        return false;
    }
    m_poolSize = (uint32_t)size;
    return true;
}

void nEmitter::FreePool()
{
    delete[] m_pool;
    delete[] m_sorted;
    m_pool = 0;
    m_sorted = 0;
    m_sortedCount = 0;
}

// Pool allocation.
bool nEmitter::AllocatePool()
{
    // The old pool and sort array are freed first, so every particle is dropped and the sorted
    // count returns to zero.
    FreePool();
    if (!m_model.IsValid()) return false;
    m_pool = new (std::nothrow) nParticle[m_poolSize];
    m_sorted = new (std::nothrow) nKeyValuePair[m_poolSize];
    // If either allocation fails, both arrays are freed, so the pool and the sort array always
    // exist together or not at all.
    if (!m_pool || !m_sorted) {
        FreePool();
        *g_log << "[!] Failed to allocate emitter particle pool (size " << (int32_t)m_poolSize << ").\n";
        return false;
    }
    // The emitter is marked drawn so that the first Update runs before any Enqueue.
    m_drawn = 1;
    m_clock = 0.0f;
    m_accumulator = 0.0f;
    return true;
}

// One step: spawn what is owed into free slots, then age every live particle.
void nEmitter::Update(float dt)
{
    if (!m_pool || !m_drawn || !m_model.IsValid()) return;
    nParticleModel& model = *m_model;

    // Fractional births carry over from step to step. For example, rate 100, scale 1 and dt 0.05
    // add 5; the loop spawns while the total is above 1, giving 4 particles (5 to 1), and 1
    // carries over.
    m_accumulator += m_birthRateScale * m_birthRate * dt;
    // The slot search resumes where it stopped, so one step scans the pool at most once.
    uint32_t slot = 0;
    while (m_accumulator > 1.0f) {
        while (slot < m_poolSize && m_pool[slot].IsAlive()) ++slot;
        if (slot == m_poolSize) break;  // full: spawning waits for a free slot
        nParticle& p = m_pool[slot];
        p.age = m_accumulator / m_birthRate;
        // The curve values are zeroed because they are only computed when the particle is next
        // aged.
        p.size = p.angle = p.red = p.green = p.blue = p.opacity = 0.0f;
        SpawnParticle(p);
        m_accumulator -= 1.0f;
    }
    // What a full pool owes is bounded by what it can hold.
    if (m_accumulator > (float)m_poolSize) m_accumulator = (float)m_poolSize;

    // Damping is applied per second as damping to the power dt, so the result does not depend on
    // how the time is split: damping 0.5 over two steps of 0.5 s scales velocity by 0.5 in total.
    const float damping = std::pow(model.m_damping, dt);
    for (uint32_t i = 0; i < m_poolSize; ++i)
        if (m_pool[i].IsAlive()) AgeParticle(m_pool[i], dt, damping);

    // Clearing the drawn flag freezes the emitter until Enqueue finds it visible again. Sorting
    // must therefore happen between Enqueue and the next Update.
    m_drawn = 0;
    m_clock += dt;
}

void nEmitter::AgeParticle(nParticle& p, float dt, float damping)
{
    nParticleModel& model = *m_model;
    p.age += dt;
    // A particle that reaches its time to live is freed at once, and its curves are not evaluated.
    if (p.age >= model.m_timeToLive) {
        p.age = -1.0f;
        return;
    }
    const nVector v = p.velocity;
    // The position moves with the velocity from before this step, and gravity only changes the
    // velocity that the next step uses.
    p.position = p.position + v * dt;
    p.position.w = 1.0f;
    p.velocity = (v + model.m_gravity * dt) * damping;
    p.velocity.w = 1.0f;
    p.size = CurveAt(model.m_size, p.age) * p.birthSizeScale;
    p.angle = CurveAt(model.m_angle, p.age);
    p.red = CurveAt(model.m_red, p.age);
    p.green = CurveAt(model.m_green, p.age);
    p.blue = CurveAt(model.m_blue, p.age);
    p.opacity = CurveAt(model.m_opacity, p.age) * p.birthOpacityScale;
}

// Spray: a direction within the spray angle of the emitter's Z axis, turned at random about
// it, at a random speed, placed by the emitter's world matrix as last computed.
void nEmitter::SpawnParticle(nParticle& p)
{
    p.position = m_world.GetColumn(3, true);
    // The deviation scales the spray angle; a deviation of 0 gives the direction (0,0,1), straight
    // along the emitter's Z axis.
    const float deviation = (nRandFloat(2.0f) - 1.0f) * m_sprayAngle;
    const float turn = nRandFloat(6.2831855f);
    const float speed = nRandRange(m_speedMin, m_speedMax);
    nVector direction(std::sin(deviation), 0.0f, std::cos(deviation), 1.0f);
    direction = direction.Rotate(nMatrix3::RotationZ(turn));
    // The direction is normalised before scaling, so the speed alone sets its length. The 3x3 part
    // of the world matrix then turns it into world space.
    nVector velocity = direction.Normalize() * (speed * m_birthSpeedScale);
    p.velocity = velocity.Rotate(nMatrix3::FromMatrix4(m_world));
    p.velocity.w = 1.0f;
    p.birthSizeScale = m_birthSizeScale;
    p.birthOpacityScale = m_birthOpacityScale;
}

// Depth sort.
void nEmitter::SortParticlesByDepth(const nMatrix4& cameraWorld)
{
    if (!m_pool || !m_drawn) return;
    // The sort key is the distance along the camera's unit Z from the camera position. For
    // example, a camera at the origin looking along (0,0,1) gives a particle at (0,0,5) the key 5.
    const nVector z = cameraWorld.GetColumn(2, true).Normalize();
    const nVector c = cameraWorld.GetColumn(3, true);
    m_sortedCount = 0;
    for (uint32_t i = 0; i < m_poolSize; ++i) {
        if (!m_pool[i].IsAlive()) continue;
        m_sorted[m_sortedCount].key = z.Dot(m_pool[i].position - c);
        // Each entry stores the pool index, so later reads go back to the particle in the pool.
        m_sorted[m_sortedCount].value = (int32_t)i;
        ++m_sortedCount;
    }
    if (m_sortedCount > 1) SortPairsByKey(m_sorted, 0, (int)m_sortedCount - 1);
}

const nParticle* nEmitter::GetSortedParticle(uint32_t k) const
{
    if (!m_pool || k >= m_sortedCount) return 0;
    // The sorted array is read from its end: with a count of 3, k 0 reads entry 2 and k 2 reads
    // entry 0.
    return &m_pool[m_sorted[m_sortedCount - 1 - k].value];
}

void nEmitter::GetWorldMinMax(nMinMax& out) const
{
    const nVector origin = m_world.GetColumn(3, true);
    out = nMinMax(origin, origin);
    // The box starts as the emitter's own position, so with no pool or no sorted particles it is a
    // single point.
    if (!m_pool) return;
    // Only the particles from the last sort are included, each grown by its size on every axis.
    for (uint32_t k = 0; k < m_sortedCount; ++k) {
        const nParticle& p = m_pool[m_sorted[k].value];
        const nVector extent(p.size, p.size, p.size, 0.0f);
        out.Merge(nMinMax(p.position - extent, p.position + extent));
    }
}

// Queueing: culled by the camera's frustum; a visible emitter is marked drawn, which lets its
// next step run. The queue timer is stopped on every path.
void nEmitter::Enqueue(nItem* camera, nRenderablePrimitiveList* list, int32_t)
{
    if (!camera || !list) return;
    nTimer* timer = m_engine ? &m_engine->GetQueueTimer() : 0;
    if (timer) timer->Start(true);
    nMinMax box;
    GetWorldMinMax(box);
    nCamera* view = dynamic_cast<nCamera*>(camera);
    // With no camera view, or a frustum that does not report the box as outside, the emitter
    // counts as visible and is queued.
    if (!view || view->GetFrustum().TestMinMax(box, 0) != VisibilityOutside) {
        m_drawn = 1;
        const nMatrix4& cameraWorld = camera->GetWorldMatrix();
        const float depth = cameraWorld.GetColumn(2, false).Dot(m_world.GetColumn(3, true) - cameraWorld.GetColumn(3, true));
        list->Append(RenderablePrimitiveEmitter, this, depth, this);
    }
    if (timer) timer->Stop();
}

// NML.

// The children of "Emitter", read and written; a read starts from the defaults of the rows.
const nMLTagRule<nEmitter> nEmitter::kTags[] = {
    {"Item", [](nEmitter& e, nMetaFile* d, nMetaTag* t) { e.nItem::Deserialize(d, t); },
     [](const nEmitter& e, const nMLWrite& out) { out.Add(e.nItem::Serialize(out.document)); }},
    {"SpeedMin", nMLField<&nEmitter::m_speedMin>, 1.0f},
    {"SpeedMax", nMLField<&nEmitter::m_speedMax>, 1.0f},
    {"BirthRate", nMLField<&nEmitter::m_birthRate>, 1.0f},
    {"PoolSize",
     [](nEmitter& e, nMetaFile*, nMetaTag* t) {
         // The current size is the default, so a tag that cannot be read keeps it, and SetPoolSize
         // rejects out-of-range values.
         int32_t size = (int32_t)e.m_poolSize;
         if (nMLReadValue(t, size)) e.SetPoolSize(size);
     },
     [](const nEmitter& e, const nMLWrite& out) {
         // A size equal to the read default is not written, because a read that finds no tag
         // already restores it.
         if (e.m_poolSize != kReadPoolSize) out.Value((int32_t)e.m_poolSize);
     }},
    {"Type", [](nEmitter& e, nMetaFile*, nMetaTag*) { e.m_type = EmitterTypeSpray; }},  // spray is the only type
    {"SprayAngle", nMLField<&nEmitter::m_sprayAngle>, nMLAlways(kQuarterPi)},
    {"ParticleModel",
     [](nEmitter& e, nMetaFile*, nMetaTag* t) {
         // The model is looked up by its tag name; a tag with no string leaves the model that
         // Deserialize released, so there is none.
         if (const char* name = ReadTagString(t)) e.SetParticleModel(LoadParticleModel(e.m_engine, name, false));
     },
     [](const nEmitter& e, const nMLWrite& out) {
         if (e.m_model.IsValid()) out.Value(e.m_model->GetName());
     }},
};

bool nEmitter::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Emitter", "emitter")) return false;
    // Defaults are restored before the children are read, so any tag that is absent falls back to
    // them. The pool is not rebuilt here; AllocatePool does that.
    nMLSetDefaults(*this, kTags);
    m_poolSize = kReadPoolSize;
    m_type = EmitterTypeSpray;
    m_model.Release();
    nMLReadChildren(*this, document, tag, kTags, "Emitter");
    return true;
}

nMetaTag* nEmitter::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Emitter", kTags, "[!] Could not serialize emitter. Failed to create root tag.\n");
}

// Managed emitter.

nMEmitter::nMEmitter(nScene* scene)
    : nMItem(scene), m_emitter(scene ? scene->GetEngine() : 0)
{
    // The emitter is registered as this item's node after its priority is set.
    m_priority = 1.0f;
    SetNode(&m_emitter, ManagedItemEmitter);
}

nMEmitter::~nMEmitter()
{
    RaiseOnDelete();
}

void nMEmitter::Evaluate()
{
    nOrvex* engine = m_emitter.GetEngine();
    // Without an engine the step is zero, so particles do not move or age; the emitter still
    // clears its drawn flag.
    m_emitter.Update(engine ? (float)engine->GetFrameTime() / 10000.0f : 0.0f);
}

void nMEmitter::UpdateTransform()
{
    m_emitter.UpdateWorldMatrix();
}

void nMEmitter::Setup()
{
    // The pool is allocated before the base Setup, so it uses whatever model and pool size were
    // read before this call.
    m_emitter.AllocatePool();
    nMItem::Setup();
}

bool nMEmitter::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    return DeserializeManagedTag(this, document, tag, "MEmitter", "Emitter",
                                 "could not parse managed emitter. Root tag id is incorrect (", ReadEmitterTag);
}

nMetaTag* nMEmitter::Serialize(nMetaFile* document)
{
    return SerializeManagedTag(this, document, "MEmitter", m_emitter.Serialize(document),
                               "Could not create managed root tag to serialize.\n");
}
