/*
 * Stands in for the physics backend in scene tests: items keep what they are told and write the
 * calls that change the simulation into an optional call log, and the world records which items
 * are alive. Each item holds a pointer back to the world that made it and reports its own
 * deletion, so `liveItems` and `items` always match. A world being destroyed first detaches its
 * remaining items. `Step` drives a fixed-step accumulator that fires the callback and the test's
 * `onSubStep` action. `Make` is the factory for nScene, configured through the static fields
 * before a scene is built.
 */
#include "tests/scene/kit/nFakePhysicWorld.h"

#include "scene/nMItem.h"
#include "tests/kit/nCallLog.h"

// Make reads s_log and s_initResult when it runs, so a test sets these before the scene creates
// its world; s_made, s_deleted and s_last let the test see what was made.
nCallLog* nFakePhysicWorld::s_log = 0;
bool nFakePhysicWorld::s_initResult = true;
nFakePhysicWorld* nFakePhysicWorld::s_last = 0;
int32_t nFakePhysicWorld::s_made = 0;
int32_t nFakePhysicWorld::s_deleted = 0;

// Masks start at 1 and gravity at -9.8 on y, so a test reading them back without setting them gets
// these values.
nFakePhysicItem::nFakePhysicItem(nFakePhysicWorld* world, nCallLog* log)
    : nPhysicItem(world), enabled(true), m_fakeWorld(world), m_log(log), m_selfMask(1), m_collisionMask(1),
      m_linearDamping(0.0f), m_angularDamping(0.0f), m_gravity(0.0f, -9.8f, 0.0f)
{
}

nFakePhysicItem::~nFakePhysicItem()
{
    // Logs before reporting to the world; a world that is already gone has called DetachWorld,
    // which nulls m_fakeWorld so nothing is written through it.
    if (m_log) m_log->Add("physics." + Name() + ".delete");
    if (m_fakeWorld) m_fakeWorld->ItemDeleted(this);
}

std::string nFakePhysicItem::Name() const
{
    // An owner whose name has a null C string gives an empty name, so the log line reads
    // "physics..delete"; "?" appears only when there is no owner at all.
    return m_owner ? std::string(m_owner->GetName().GetCStr() ? m_owner->GetName().GetCStr() : "") : "?";
}

// Only forwards to the base and writes no log line, unlike the calls below.
void nFakePhysicItem::SetMode(int32_t mode)
{
    nPhysicItem::SetMode(mode);
}

void nFakePhysicItem::SetMatrix(const nMatrix4* m)
{
    // A null matrix keeps the stored placement, yet the call is still logged.
    if (m) m_matrix = *m;
    if (m_log) m_log->Add("physics." + Name() + ".SetMatrix");
}

void nFakePhysicItem::ResetDynamics()
{
    if (m_log) m_log->Add("physics." + Name() + ".ResetDynamics");
}

void nFakePhysicItem::Enable(bool on)
{
    enabled = on;
    if (m_log) m_log->Add("physics." + Name() + ".Enable(" + (on ? "1" : "0") + ")");
}

bool nFakePhysicItem::Create()
{
    if (m_log) m_log->Add("physics." + Name() + ".Create");
    return true;
}

void nFakePhysicItem::Destroy()
{
    if (m_log) m_log->Add("physics." + Name() + ".Destroy");
}

nFakePhysicWorld::nFakePhysicWorld(nOrvex* engine, nCallLog* log)
    : nPhysicWorld(engine), initResult(true), liveItems(0), m_log(log), m_accumulator(0.0f)
{
}

// Detaching first means each item's later destructor neither decrements liveItems nor erases
// itself from this set.
nFakePhysicWorld::~nFakePhysicWorld()
{
    // Items outliving their world must not report to it.
    for (nFakePhysicItem* item : items) item->DetachWorld();
    ++s_deleted;
    // Cleared only when this world is the latest made, so s_last never points at a deleted world.
    if (s_last == this) s_last = 0;
    if (m_log) m_log->Add("physics.world.delete");
}

bool nFakePhysicWorld::Init()
{
    if (m_log) m_log->Add(std::string("physics.world.Init") + (initResult ? "" : " fails"));
    return initResult;
}

nPhysicItem* nFakePhysicWorld::NewItem()
{
    // Making an item is not logged; adding it to the simulation is logged separately by AddItem.
    nFakePhysicItem* item = new nFakePhysicItem(this, m_log);
    ++liveItems;
    items.insert(item);
    return item;
}

void nFakePhysicWorld::AddItem(nPhysicItem* item)
{
    // The cast holds only for items made by NewItem, which is the only kind this world makes.
    if (m_log) m_log->Add("physics." + static_cast<nFakePhysicItem*>(item)->Name() + ".AddItem");
}

void nFakePhysicWorld::RemoveItem(nPhysicItem* item)
{
    if (m_log) m_log->Add("physics." + static_cast<nFakePhysicItem*>(item)->Name() + ".RemoveItem");
}

void nFakePhysicWorld::ItemDeleted(nFakePhysicItem* item)
{
    // Called from the item's destructor, which keeps the count and the set in step.
    --liveItems;
    items.erase(item);
}

bool nFakePhysicWorld::GetContact(int32_t index, nPhysicContact* out)
{
    // Out-of-range indices and a null out are refused without writing anything.
    if (index < 0 || index >= (int32_t)contacts.size() || !out) return false;
    *out = contacts[(size_t)index];
    // A contact in range is still copied out but answers false when it has no points.
    return out->pointCount > 0;
}

void nFakePhysicWorld::Step(float dt)
{
    // With a fixed step f, dt = 2.5f runs two sub-steps and carries 0.5f, while dt = 5f runs four
    // and then, since f is still left, zeroes the accumulator instead of carrying it.
    if (m_log) m_log->Add("physics.world.Step(" + FormatFloat(dt) + ")");
    m_accumulator += dt;
    for (int i = 0; i < 4 && m_accumulator >= m_fixedStep; ++i) {
        m_accumulator -= m_fixedStep;
        if (m_callback) m_callback->OnSubStep(m_fixedStep, true);
        if (onSubStep) onSubStep();
        if (m_callback) m_callback->OnSubStep(m_fixedStep, false);
    }
    if (m_accumulator >= m_fixedStep) m_accumulator = 0.0f;  // sub-steps beyond 4 are dropped
}

// The new world takes the log and the Init answer from the statics at this moment; later changes
// to them do not reach it.
nPhysicWorld* nFakePhysicWorld::Make(nOrvex* engine)
{
    nFakePhysicWorld* world = new nFakePhysicWorld(engine, s_log);
    world->initResult = s_initResult;
    s_last = world;
    ++s_made;
    return world;
}
