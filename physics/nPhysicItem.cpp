/*
 * Keeps a body's list of collision-shape descriptions, its mode and its flag bits, and reads and
 * writes them as a "PhysicItem" tag. AddShape and RemoveShape are the only places shapes enter or
 * leave the list. Every deletion goes through DeleteShape, so the world's callback hears of each
 * shape before it is freed. SetMode tells the same callback of a real change. Deserialize and
 * Serialize share one table of child-tag rules, kTags. Each row of kTags names a tag and gives a
 * reader, and optionally a writer, built on the body's virtual getters and setters.
 */
#include "physics/nPhysicItem.h"

#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"

namespace {

// Pairs the text of a "Mode" tag with its mode value, for both reading and writing.
struct ModeName
{
    const char* name;
    int32_t mode;
};

// Each mode appears once, so writing emits at most one name. Reading compares case-sensitively,
// and text that matches no row leaves the mode as it was.
const ModeName kModeNames[] = {
    {"None", PhysicItemNone},
    {"Static", PhysicItemStatic},
    {"Dynamic", PhysicItemDynamic},
    {"Kinematic", PhysicItemKinematic},
};

// A row handing a number to a setter; a value of another kind keeps the getter's.
template<float (nPhysicItem::*Get)(), void (nPhysicItem::*Set)(float)>
void SetNumber(nPhysicItem& item, nMetaFile*, nMetaTag* tag)
{
    // The setter runs only when the tag reads as a number, so a malformed value triggers no setter
    // side effects.
    float value = (item.*Get)();
    if (nMLReadValue(tag, value)) (item.*Set)(value);
}

// The same for a whole number.
template<int32_t (nPhysicItem::*Get)(), void (nPhysicItem::*Set)(int32_t)>
void SetWhole(nPhysicItem& item, nMetaFile*, nMetaTag* tag)
{
    int32_t value = (item.*Get)();
    if (nMLReadValue(tag, value)) (item.*Set)(value);
}

}

// The world may be null; DeleteShape and SetMode check it before asking for its callback.
nPhysicItem::nPhysicItem(nPhysicWorld* world)
    : m_flags(0), m_mode(PhysicItemNone), m_owner(0), m_world(world)
{
}

nPhysicItem::~nPhysicItem()
{
    // Deletes each shape, with the callback told of each one, and only then clears the nodes, so
    // no node is walked after being freed.
    for (nList<nPhysicShape*>::Node* n = m_shapes.GetHead(); n; n = n->next) DeleteShape(n->value);
    m_shapes.Clear();
}

void nPhysicItem::DeleteShape(nPhysicShape* shape)
{
    // The callback is told before the delete, while the shape pointer is still valid for it.
    nPhysicWorldCallback* callback = m_world ? m_world->GetCallback() : 0;
    if (callback) callback->OnShapeDeleted(shape);
    delete shape;
}

void nPhysicItem::SetMode(int32_t mode)
{
    // Setting the same mode again is a no-op and does not call the callback.
    if (mode == m_mode) return;
    m_mode = mode;
    nPhysicWorldCallback* callback = m_world ? m_world->GetCallback() : 0;
    if (callback) callback->OnModeChanged(this);
}

void nPhysicItem::SetFlag(int32_t bits, bool on)
{
    // bits may hold several flags at once: bits 6 sets or clears both the 2 and 4 bits together.
    if (on) m_flags |= (uint32_t)bits;
    else m_flags &= ~(uint32_t)bits;
}

nPhysicShape* nPhysicItem::AddShape()
{
    nPhysicShape* shape = new (std::nothrow) nPhysicShape();
    if (!shape) return 0;
    // If the shape cannot be linked into the list, it is freed here, so a NULL result never leaks
    // a shape.
    if (!m_shapes.InsertAfter(shape, 0)) {
        delete shape;
        return 0;
    }
    return shape;
}

void nPhysicItem::RemoveShape(nPhysicShape* shape)
{
    // A null shape is ignored.
    if (!shape) return;
    // A shape the body is built from holds part of it (a child shape or a reference on a
    // shared one): the body goes first, so that nothing of it is left without an owner.
    if (shape->simulationShape) Destroy();
    // The shape is deleted even if it was not in the list.
    m_shapes.Remove(shape);
    DeleteShape(shape);
}

float nPhysicItem::GetTotalMass() const
{
    float total = 0.0f;
    // An empty list gives 0.
    for (nList<nPhysicShape*>::Node* n = m_shapes.GetHead(); n; n = n->next) total += n->value->mass;
    return total;
}

namespace {

typedef nPhysicItem P;

// The body's getters are not const: writing reads through them.
P& Body(const P& item)
{
    // Only the non-const getters are called through this reference; the writers below use it to
    // read values.
    return const_cast<P&>(item);
}

// The children of "PhysicItem", read and written.
const nMLTagRule<P> kTags[] = {
    {"SelfMask", SetWhole<&P::GetSelfMask, &P::SetSelfMask>, [](const P& p, const nMLWrite& out) { out.Value(Body(p).GetSelfMask()); }},
    {"Mask", SetWhole<&P::GetCollisionMask, &P::SetCollisionMask>,
     [](const P& p, const nMLWrite& out) { out.Value(Body(p).GetCollisionMask()); }},
    {"LinearDamping_v2", SetNumber<&P::GetLinearDamping, &P::SetLinearDamping>,
     [](const P& p, const nMLWrite& out) { out.Value(Body(p).GetLinearDamping()); }},
    {"AngularDamping_v2", SetNumber<&P::GetAngularDamping, &P::SetAngularDamping>,
     [](const P& p, const nMLWrite& out) { out.Value(Body(p).GetAngularDamping()); }},
    {"LinearDamping", SetNumber<&P::GetLinearDamping, &P::SetLinearDamping>},  // older names
    {"AngularDamping", SetNumber<&P::GetAngularDamping, &P::SetAngularDamping>},
    {"Mode",
     [](P& p, nMetaFile*, nMetaTag* t) {
         // A tag without text, or with an unknown name, leaves the mode unchanged.
         if (const char* text = ReadTagString(t))
             for (const ModeName& m : kModeNames)
                 if (strcmp(m.name, text) == 0) p.SetMode(m.mode);
     },
     [](const P& p, const nMLWrite& out) {
         int32_t mode = Body(p).GetMode();
         for (const ModeName& m : kModeNames)
             if (m.mode == mode) out.Value(m.name);
     }},
    {"Shapes",
     [](P& p, nMetaFile*, nMetaTag* t) {
         // Each child becomes a new shape. A child that fails to deserialize is removed again, and
         // a failed AddShape (out of memory) skips that child.
         nMetaTagIterator shapes;
         while (nMetaTag* shapeTag = t->NextChild(shapes)) {
             nPhysicShape* shape = p.AddShape();
             if (shape && !shape->Deserialize(shapeTag)) p.RemoveShape(shape);
         }
     },
     [](const P& p, const nMLWrite& out) {
         nList<nPhysicShape*>& list = Body(p).GetShapes();
         // An empty shape list writes no "Shapes" tag at all.
         if (list.GetCount() == 0) return;
         nMetaTag* shapes = new (std::nothrow) nMetaTag(out.tag);
         if (!shapes) return;
         // Shapes are written in list order, so reading the record back rebuilds them in the same
         // order.
         for (nList<nPhysicShape*>::Node* n = list.GetHead(); n; n = n->next) AppendTag(shapes, n->value->Serialize());
         out.Add(shapes);
     }},
    {"Flag", 0},
    {"Active", 0},
};

}

bool nPhysicItem::Deserialize(nOrvex* engine, nMetaFile* document, nMetaTag* tag)
{
    // A null tag is refused before any state changes.
    if (!tag) return false;
    if (!nMLCheckRoot(tag, {"PhysicItem", "TauItem", "GColItem"}, "physic item")) return false;
    while (m_shapes.GetHead()) RemoveShape(m_shapes.GetHead()->value);
    // The masks are reset before the children are read, so a record with no SelfMask or Mask tag
    // gets 1 and 1 rather than keeping old values.
    SetSelfMask(1);
    SetCollisionMask(1);
    nMLReadChildren(*this, document, tag, kTags, "nPhysicItem");
    return true;
}

nMetaTag* nPhysicItem::Serialize(nMetaFile* document)
{
    // Only rows that have a writer produce output, so the older damping names and the Flag and
    // Active rows are read but never written.
    return nMLWriteRecord(*this, document, "PhysicItem", kTags, "[!] Could not create collision item root tag to serialize.\n");
}
