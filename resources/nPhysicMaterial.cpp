#include "resources/nPhysicMaterial.h"

#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"

namespace {

// A float field read from a float or an integer; another value type warns.
template<float nPhysicMaterial::*Field>
struct WarnedField : nMLFieldRow<Field>
{
    template<class T>
    static void Read(T& material, nMetaFile*, nMetaTag* tag)
    {
        if (!ReadTagFloat(tag, material.*Field))
            *g_log << "[*] Illegal value type of tag '" << tag->GetName().GetCStr() << "' in physic material.\n";
    }
};

typedef nPhysicMaterial P;

// The children of "PhysicMaterial", read and written, with the defaults; unknown children are
// passed over.
const nMLTagRule<P> kTags[] = {
    {"Mass", WarnedField<&P::mass>(), 1.0f},
    {"StaticFriction", WarnedField<&P::staticFriction>(), nMLAlways(0.75f)},
    {"DynamicFriction", WarnedField<&P::dynamicFriction>(), nMLAlways(0.5f)},
    {"Restitution", WarnedField<&P::restitution>(), nMLAlways(0.1f)},
    {"Damping", WarnedField<&P::damping>(), 0.99f},
    {"Stiffness", WarnedField<&P::stiffness>(), 1.0f},
    // A flag: true reads 1, anything else 0.
    {"Torsion", [](P& p, nMetaFile*, nMetaTag* t) { p.torsion = t->GetBoolValue() ? 1.0f : 0.0f; }, nMLField<&P::torsion>, 1.0f},
};

}

nPhysicMaterial::nPhysicMaterial()
{
    nMLSetDefaults(*this, kTags);
}

bool nPhysicMaterial::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "PhysicMaterial", "physic material")) return false;
    nMLReadChildren(*this, document, tag, kTags, 0);
    return true;
}

nMetaTag* nPhysicMaterial::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "PhysicMaterial", kTags, "[!] Could not serialize physic material. Failed to create root tag.\n");
}
