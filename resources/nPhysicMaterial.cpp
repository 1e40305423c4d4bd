/*
 * Reads, writes and sets the defaults of the physical properties through one row table that pairs
 * each "PhysicMaterial" child with its field and default; the constructor applies the defaults,
 * and the NML reader and writer walk the same rows.
 */
#include "resources/nPhysicMaterial.h"

#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"

namespace {

typedef nPhysicMaterial P;

// The children of "PhysicMaterial", read and written, with the defaults; unknown children are
// passed over.
const nMLTagRule<P> kPhysicMaterialTags[] = {
    {"Mass", nMLField<&P::mass>, 1.0f},
    {"StaticFriction", nMLField<&P::staticFriction>, nMLAlways(0.75f)},
    {"DynamicFriction", nMLField<&P::dynamicFriction>, nMLAlways(0.5f)},
    {"Restitution", nMLField<&P::restitution>, nMLAlways(0.1f)},
    {"Damping", nMLField<&P::damping>, 0.99f},
    {"Stiffness", nMLField<&P::stiffness>, 1.0f},
    // A flag: a truth reads 1, anything else 0.
    {"Torsion", [](P& p, nMetaFile*, nMetaTag* t) { p.torsion = nMLReadTruth(t) ? 1.0f : 0.0f; }, nMLField<&P::torsion>, 1.0f},
};

}

nPhysicMaterial::nPhysicMaterial()
{
    nMLSetDefaults(*this, kPhysicMaterialTags);
}

bool nPhysicMaterial::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "PhysicMaterial", "physic material")) return false;
    // No reset comes first, so children the tag leaves out keep their current values;
    // nMaterial::Reset does not restore them either.
    nMLReadChildren(*this, document, tag, kPhysicMaterialTags, 0);
    return true;
}

nMetaTag* nPhysicMaterial::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "PhysicMaterial", kPhysicMaterialTags, "[!] Could not serialize physic material. Failed to create root tag.\n");
}
