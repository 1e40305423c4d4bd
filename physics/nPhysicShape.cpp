/*
 * Describes one collision shape in plain fields and reads and writes it as a tag through the
 * kShapeTags rule table. Type names map to types through kTypeNames in both directions. Older
 * aliases are accepted when reading, and the first name listed for a type is the one written.
 * GetMatrix composes position, Euler rotation and scale in YXZ order, and SetMatrix splits a
 * matrix back into those fields. Deserialize resets the fields to the table's defaults before
 * reading, and records where the tag came from so that WarnLeftOut can point at it.
 */
#include "physics/nPhysicShape.h"

#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"

namespace {

struct ShapeTypeName
{
    // The table holds aliases, so two names can map to one type.
    const char* name;
    int32_t type;
};

// Reading accepts the older names too; the first name of each type is the one written.
const ShapeTypeName kTypeNames[] = {
    {"Box", PhysicShapeBox},
    {"Cuboid", PhysicShapeBox},
    {"Sphere", PhysicShapeSphere},
    {"Convex", PhysicShapeConvex},
    {"Cylinder", PhysicShapeCylinder},
    {"Cone", PhysicShapeCone},
    {"Capsule", PhysicShapeCapsule},
    {"Mesh", PhysicShapeMesh},
    {"PolyMesh", PhysicShapeMesh},
    {"Heightmap", PhysicShapeHeightfield},
};

// Null or unknown text gives PhysicShapeNone, so an unrecognised "Type" clears the shape's type.
int32_t TypeFromName(const char* text)
{
    if (!text) return PhysicShapeNone;
    for (const ShapeTypeName& t : kTypeNames)
        if (strcmp(t.name, text) == 0) return t.type;
    return PhysicShapeNone;
}

// The first matching row wins: Box writes "Box", not "Cuboid", and Mesh writes "Mesh", not
// "PolyMesh". Any type outside the table gives "None".
const char* NameFromType(int32_t type)
{
    for (const ShapeTypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "None";
}

}

// Points and scale vectors carry w = 1, and rotation is Euler angles starting at zero.
nPhysicShape::nPhysicShape()
    : type(PhysicShapeNone),
      mass(0.0f),
      position(0.0f, 0.0f, 0.0f, 1.0f),
      rotation(0.0f, 0.0f, 0.0f, 1.0f),
      scale(1.0f, 1.0f, 1.0f, 1.0f),
      restitution(0.5f),
      dynamicFriction(0.5f),
      staticFriction(0.5f),
      size(1.0f, 1.0f, 1.0f, 1.0f),
      heightfieldWidth(0),
      heightfieldLength(0),
      heightfieldSamples(0),
      heightfieldScale(1.0f),
      simulationShape(0),
      simulationType(PhysicShapeNone),
      sourceLine(0)
{
}

nMatrix4 nPhysicShape::GetMatrix() const
{
    // Uses the same YXZ order as SetMatrix's decomposition, so the two agree on how rotation is
    // laid out.
    return nMatrix4::Translation(position) * nMatrix4::FromMatrix3(nMatrix3::FromEulerVector(rotation, RotationOrderYXZ)) * nMatrix4::Scaling(scale);
}

void nPhysicShape::SetMatrix(const nMatrix4& m)
{
    m.DecomposeEuler(&position, &scale, &rotation, RotationOrderYXZ);
}

bool nPhysicShape::SetTypeAndGeometry(int32_t shapeType, const char* name)
{
    type = shapeType;
    // Only the type and the geometry name change; size keeps its previous value.
    geometry.Set(name);
    return true;
}

bool nPhysicShape::SetTypeAndSize(int32_t shapeType, const nVector& extents)
{
    type = shapeType;
    size = extents;
    return true;
}

void nPhysicShape::SetHeightfield(const int16_t* samples, int32_t width, int32_t length, float spacing)
{
    type = PhysicShapeHeightfield;
    // Only the pointer is kept; the samples must outlive the shape's use of them.
    heightfieldSamples = samples;
    heightfieldWidth = width;
    heightfieldLength = length;
    heightfieldScale = spacing;
}

namespace {

typedef nPhysicShape S;

// The children of "PhysicShape" (written "GColShape"), read and written.
const nMLTagRule<S> kShapeTags[] = {
    {"Type", [](S& s, nMetaFile*, nMetaTag* t) { s.type = TypeFromName(ReadTagString(t)); },
     [](const S& s, const nMLWrite& out) {
         // A shape of type none writes no "Type" child, so reading it back leaves the type at
         // none.
         if (s.type != PhysicShapeNone) out.Value(NameFromType(s.type));
     }},
    {"Position", nMLField<&S::position>, nMLAlways()},
    {"Rotation", nMLField<&S::rotation>, nMLAlways()},
    {"Scale", nMLField<&S::scale>, nMLAlways()},
    {"Dimensions", nMLField<&S::size>, nMLAlways()},
    {"Orientation", [](S& s, nMetaFile*, nMetaTag* t) {
         nMatrix3 m;
         // Rotation changes only when the tag parses as a 3×3 matrix; the matrix is converted to
         // YXZ Euler angles.
         if (m.FromMetaTag(t)) s.rotation = m.ToEuler(RotationOrderYXZ);
     }},
    {"Radius", [](S& s, nMetaFile*, nMetaTag* t) { nMLReadValue(t, s.size.x); }},
    // Written for the shapes made from a geometry.
    {"Mesh", nMLField<&S::geometry>, [](const S& s, const nMLWrite& out) {
         // Only convex and mesh shapes with a non-empty geometry name write "Mesh"; "Polymesh" is
         // an older read-only alias for the same field.
         if ((s.type == PhysicShapeConvex || s.type == PhysicShapeMesh) && !s.geometry.IsEmpty()) out.Value(s.geometry);
     }},
    {"Polymesh", nMLField<&S::geometry>},
    {"Mass", nMLField<&S::mass>, 1.0f},
    {"StaticFriction", nMLField<&S::staticFriction>, nMLAlways()},
    {"DynamicFriction", nMLField<&S::dynamicFriction>, nMLAlways()},
    {"Restitution", nMLField<&S::restitution>, nMLAlways()},
    {"Active", 0},
};

}

bool nPhysicShape::Deserialize(nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, {"PhysicShape", "GColShape"}, "physic shape")) return false;
    // Defaults come first, so any child the tag lacks gets its table default, mass 1 included,
    // rather than a value left from an earlier read.
    nMLSetDefaults(*this, kShapeTags);
    type = PhysicShapeNone;
    nMLReadChildren(*this, 0, tag, kShapeTags, "PhysicShape");
    // sourceLine is reset to 0 so that a tag with no known place does not keep the line of an
    // earlier read.
    const char* file = "";
    sourceLine = 0;
    sourceFile.SetNonEmpty(tag->GetPlace(&file, &sourceLine) ? file : 0);
    return true;
}

void nPhysicShape::WarnLeftOut(const char* why) const
{
    nMLPlaceStart("[*] ", sourceFile.GetCStr(), sourceLine) << why << " left out of the body.\n";
}

nMetaTag* nPhysicShape::Serialize() const
{
    // Written under the older root name "GColShape", which Deserialize still accepts.
    return nMLWriteRecord(*this, 0, "GColShape", kShapeTags, "[!] Could not create collision shape root tag to serialize.\n");
}
