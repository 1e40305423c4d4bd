// "PhysicShape" and "PhysicItem" NML: reading, writing, older names and bad input.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"
#include "tests/support/nMathExpect.h"
#include "drivers/bullet/nBulletPhysicItem.h"
#include "drivers/bullet/nBulletPhysicWorld.h"
#include "physics/nPhysicShape.h"

namespace {

typedef std::vector<std::string> Lines;

nMetaTag* ParseRoot(nMetaFile& document, const std::string& body)
{
    // Adds the NML header line before parsing. Returns null if parsing fails, and otherwise the
    // first root tag of the document.
    std::string text = "<NML=1.0>\n" + body + "\n";
    if (!document.Parse(text.data(), (int32_t)text.size())) return 0;
    nMetaTagIterator it;
    return document.NextRoot(it);
}

// Returns the first direct child with the given name, or null when there is none.
nMetaTag* Child(nMetaTag* tag, const char* name)
{
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it))
        if (child->GetName() == name) return child;
    return 0;
}

// The text of the "Type" child; "" when there is none.
std::string TypeText(nMetaTag* shape)
{
    nMetaTag* type = Child(shape, "Type");
    const char* text = 0;
    if (type) type->GetValue().GetString(&text);
    return text ? text : "";
}

// One case: the type name as read, the type it must produce, and the name written back.
struct TypeCase
{
    const char* read;
    int32_t type;
    const char* written;  // "" when no Type tag is written
};

TEST(PhysicShapeNML, TypeNamesReadAndWriteBackInTheirCurrentForm)
{
    const TypeCase cases[] = {
        {"Box", PhysicShapeBox, "Box"},
        {"Cuboid", PhysicShapeBox, "Box"},
        {"Sphere", PhysicShapeSphere, "Sphere"},
        {"Convex", PhysicShapeConvex, "Convex"},
        {"Cylinder", PhysicShapeCylinder, "Cylinder"},
        {"Cone", PhysicShapeCone, "Cone"},
        {"Capsule", PhysicShapeCapsule, "Capsule"},
        {"Mesh", PhysicShapeMesh, "Mesh"},
        {"PolyMesh", PhysicShapeMesh, "Mesh"},
        {"Heightmap", PhysicShapeHeightfield, "Heightmap"},
        {"Teapot", PhysicShapeNone, ""},
        {"box", PhysicShapeNone, ""},
    };
    for (const TypeCase& c : cases) {
        nMetaFile document;
        nMetaTag* root = ParseRoot(document, std::string("<PhysicShape=<Type=\"") + c.read + "\">>");
        ASSERT_NE(root, nullptr);
        nPhysicShape shape;
        ASSERT_TRUE(shape.Deserialize(root)) << c.read;
        EXPECT_EQ(shape.type, c.type) << c.read;
        nMetaTag* written = shape.Serialize();
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(TypeText(written), c.written) << c.read;
        delete written;
    }
}

TEST(PhysicShapeNML, EveryFieldSurvivesARoundTrip)
{
    nMetaFile document;
    nMetaTag* root = ParseRoot(document,
                               "<GColShape=<Type=\"Convex\"><Position=<X=1.5><Y=-2.0><Z=3.25>><Rotation=<X=0.1><Y=0.2><Z=0.3>>"
                               "<Scale=<X=2.0><Y=3.0><Z=4.0>><Dimensions=<X=5.0><Y=6.0><Z=7.0>><Polymesh=\"rock.nml\">"
                               "<Mass=2.5><StaticFriction=0.75><DynamicFriction=0.25><Restitution=0.125><Active=1>>");
    ASSERT_NE(root, nullptr);
    nLogCapture cap;
    nPhysicShape shape;
    ASSERT_TRUE(shape.Deserialize(root));
    EXPECT_TRUE(cap.Lines().empty());

    nMetaTag* written = shape.Serialize();
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::string(written->GetName().GetCStr()), "GColShape");
    ASSERT_NE(Child(written, "Mesh"), nullptr);
    nPhysicShape again;
    ASSERT_TRUE(again.Deserialize(written));
    EXPECT_EQ(again.type, PhysicShapeConvex);
    EXPECT_TRUE(VectorNear(again.position, nVector(1.5f, -2.0f, 3.25f), 1e-6f));
    EXPECT_TRUE(VectorNear(again.rotation, nVector(0.1f, 0.2f, 0.3f), 1e-6f));
    EXPECT_TRUE(VectorNear(again.scale, nVector(2.0f, 3.0f, 4.0f), 1e-6f));
    EXPECT_TRUE(VectorNear(again.size, nVector(5.0f, 6.0f, 7.0f), 1e-6f));
    EXPECT_STREQ(again.geometry.GetCStr(), "rock.nml");
    EXPECT_FLOAT_EQ(again.mass, 2.5f);
    EXPECT_FLOAT_EQ(again.staticFriction, 0.75f);
    EXPECT_FLOAT_EQ(again.dynamicFriction, 0.25f);
    EXPECT_FLOAT_EQ(again.restitution, 0.125f);
    // Both dumps agree: nothing is lost or added by a second trip.
    nMetaTag* second = again.Serialize();
    EXPECT_EQ(nMLDumpTag(second), nMLDumpTag(written));
    delete second;
    delete written;
}

TEST(PhysicShapeNML, MassDefaultsToOneWhenReadAndIsWrittenOnlyWhenNotOne)
{
    nPhysicShape fresh;
    // A new shape has mass 0, but reading sets 1 when no Mass tag is given.
    EXPECT_FLOAT_EQ(fresh.mass, 0.0f);

    nMetaFile document;
    nMetaTag* root = ParseRoot(document, "<PhysicShape=<Type=\"Sphere\"><Radius=0.75>>");
    nPhysicShape shape;
    shape.size = nVector(9.0f, 8.0f, 7.0f);
    ASSERT_TRUE(shape.Deserialize(root));
    EXPECT_FLOAT_EQ(shape.mass, 1.0f);
    // Only x is replaced by the radius (0.75). y and z keep the 8 and 7 set before the read.
    EXPECT_TRUE(VectorNear(shape.size, nVector(0.75f, 8.0f, 7.0f), 1e-6f)) << "Radius sets only x";
    nMetaTag* written = shape.Serialize();
    // A mass of 1 is left out when writing, while 3 is written.
    EXPECT_EQ(Child(written, "Mass"), nullptr);
    delete written;

    shape.mass = 3.0f;
    written = shape.Serialize();
    ASSERT_NE(Child(written, "Mass"), nullptr);
    delete written;
}

// Every decimal of a shape takes a whole number as authors write it; a value of another kind
// keeps the field (the default read for that shape) with one line naming the key.
TEST(PhysicShapeNML, DecimalsTakeWholeNumbersAndOtherKindsAreSaid)
{
    struct Case
    {
        const char* body;
        // A null field means the radius, which is checked through size.x.
        float nPhysicShape::*field;
        float read;
        Lines log;
    };
    const Case cases[] = {
        {"<Radius=2>", nullptr, 2.0f, {}},
        {"<Mass=3>", &nPhysicShape::mass, 3.0f, {}},
        {"<Mass=0>", &nPhysicShape::mass, 0.0f, {}},
        {"<StaticFriction=1>", &nPhysicShape::staticFriction, 1.0f, {}},
        {"<DynamicFriction=0>", &nPhysicShape::dynamicFriction, 0.0f, {}},
        {"<Restitution=1>", &nPhysicShape::restitution, 1.0f, {}},
        {"<Radius=\"two\">", nullptr, 9.0f, {"[*] Radius \"two\" is not a number: 9.0 kept.\n"}},
        {"<Mass=\"heavy\">", &nPhysicShape::mass, 1.0f, {"[*] Mass \"heavy\" is not a number: 1.0 kept.\n"}},
        {"<Restitution=True>", &nPhysicShape::restitution, 0.25f, {"[*] Restitution True is not a number: 0.25 kept.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        nMetaFile document;
        nMetaTag* root = ParseRoot(document, std::string("<PhysicShape=<Type=\"Sphere\">") + c.body + ">");
        ASSERT_NE(root, nullptr);
        nPhysicShape shape;
        // Known values are set before each read so that a kept value can be seen: size 9 and
        // restitution 0.25. Mass is kept at 1.0, the default of a read, not the 0 of a new shape.
        shape.size = nVector(9.0f, 9.0f, 9.0f);
        shape.restitution = 0.25f;
        nLogCapture cap;
        ASSERT_TRUE(shape.Deserialize(root));
        // Exact float comparison is enough here, since every expected value is a whole number or a
        // short binary fraction.
        EXPECT_EQ(c.field ? shape.*c.field : shape.size.x, c.read);
        EXPECT_EQ(cap.Lines(), c.log);
    }
}

TEST(PhysicShapeNML, OrientationMatrixBecomesEulerAngles)
{
    nVector angles(0.3f, -0.4f, 0.5f);
    // The matrix is built from Euler angles in YXZ order. Reading it must give back the same
    // angles within 1e-5.
    nMatrix3 m = nMatrix3::FromEulerVector(angles, RotationOrderYXZ);
    nMetaTag* root = new nMetaTag("PhysicShape");
    root->AddChild(m.ToMetaTag("Orientation"));
    nPhysicShape shape;
    ASSERT_TRUE(shape.Deserialize(root));
    EXPECT_TRUE(VectorNear(shape.rotation, angles, 1e-5f));
    delete root;
}

TEST(PhysicShapeNML, WrongRootAndUnknownChildrenAreReported)
{
    nMetaFile document;
    nMetaTag* root = ParseRoot(document, "<CollisionShape=<Type=\"Box\">>");
    nLogCapture cap;
    nPhysicShape shape;
    // A wrong root returns false and leaves the type None, with one error line.
    EXPECT_FALSE(shape.Deserialize(root));
    EXPECT_EQ(shape.type, PhysicShapeNone);
    EXPECT_EQ(cap.Lines(), Lines{"[!] Could not parse physic shape. Root tag id is incorrect (CollisionShape).\n"});

    cap.Clear();
    nMetaFile older;
    // Unknown children of the older root are each logged once, but the read still succeeds with
    // the Box type.
    root = ParseRoot(older, "<GColShape=<Type=\"Box\"><Damping=0.5><AnisotropicFriction=1.0><VStaticFriction=1.0><VDynamicFriction=1.0>>");
    EXPECT_TRUE(shape.Deserialize(root));
    EXPECT_EQ(shape.type, PhysicShapeBox);
    EXPECT_EQ(cap.Lines(), (Lines{"[*] Unknown tag 'Damping' in <PhysicShape>.\n",
                                  "[*] Unknown tag 'AnisotropicFriction' in <PhysicShape>.\n",
                                  "[*] Unknown tag 'VStaticFriction' in <PhysicShape>.\n",
                                  "[*] Unknown tag 'VDynamicFriction' in <PhysicShape>.\n"}));
}

TEST(PhysicShapeMatrix, ComposedMatrixDecomposesToTheSameFields)
{
    nPhysicShape shape;
    shape.position = nVector(1.0f, 2.0f, 3.0f);
    shape.rotation = nVector(0.2f, -0.7f, 1.1f);
    shape.scale = nVector(2.0f, 0.5f, 3.0f);
    nPhysicShape copy;
    // GetMatrix composes position, rotation and scale. SetMatrix must split that matrix back into
    // the same three fields.
    copy.SetMatrix(shape.GetMatrix());
    EXPECT_TRUE(VectorNear(copy.position, shape.position, 1e-5f));
    EXPECT_TRUE(VectorNear(copy.rotation, shape.rotation, 1e-5f));
    EXPECT_TRUE(VectorNear(copy.scale, shape.scale, 1e-5f));
}

class PhysicItemNML : public ::testing::Test
{
protected:
    // The world has no engine and is never initialised. It is declared before item so that it
    // exists when item is bound to it.
    PhysicItemNML() : world(0), item(&world) {}
    bool Read(const std::string& body)
    {
        // Every read parses into the same member document. The result is false if parsing fails or
        // the item rejects the root.
        nMetaTag* root = ParseRoot(document, body);
        return root && item.Deserialize(0, &document, root);
    }
    nMetaFile document;
    nBulletPhysicWorld world;
    nBulletPhysicItem item;
};

TEST_F(PhysicItemNML, BodyFieldsAndShapesSurviveARoundTrip)
{
    ASSERT_TRUE(Read("<PhysicItem=<SelfMask=6><Mask=12><Mode=\"Kinematic\"><LinearDamping_v2=0.9><AngularDamping_v2=0.8>"
                     "<Flag=3><Active=1><Shapes=<GColShape=<Type=\"Box\"><Mass=2.0>><PhysicShape=<Type=\"Sphere\">>>>"));
    EXPECT_EQ(item.GetSelfMask(), 6);
    EXPECT_EQ(item.GetCollisionMask(), 12);
    EXPECT_EQ(item.GetMode(), PhysicItemKinematic);
    EXPECT_FLOAT_EQ(item.GetLinearDamping(), 0.9f);
    EXPECT_FLOAT_EQ(item.GetAngularDamping(), 0.8f);
    ASSERT_EQ(item.GetShapes().GetCount(), 2);
    // The Box carries mass 2, and the Sphere has no Mass tag so it reads as 1, giving a total of
    // 3.
    EXPECT_FLOAT_EQ(item.GetTotalMass(), 3.0f);

    nMetaTag* written = item.Serialize(&document);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::string(written->GetName().GetCStr()), "PhysicItem");
    nBulletPhysicItem copy(&world);
    ASSERT_TRUE(copy.Deserialize(0, &document, written));
    EXPECT_EQ(copy.GetSelfMask(), 6);
    EXPECT_EQ(copy.GetCollisionMask(), 12);
    EXPECT_EQ(copy.GetMode(), PhysicItemKinematic);
    EXPECT_FLOAT_EQ(copy.GetLinearDamping(), 0.9f);
    ASSERT_EQ(copy.GetShapes().GetCount(), 2);
    EXPECT_EQ(copy.GetShapes().GetAt(0)->type, PhysicShapeBox);
    EXPECT_EQ(copy.GetShapes().GetAt(1)->type, PhysicShapeSphere);
    nMetaTag* again = copy.Serialize(&document);
    // A second serialisation must dump exactly like the first, so the round trip loses nothing and
    // adds nothing.
    EXPECT_EQ(nMLDumpTag(again), nMLDumpTag(written));
    delete again;
    delete written;
}

TEST_F(PhysicItemNML, ModesReadAndWriteByName)
{
    const struct
    {
        const char* text;
        int32_t mode;
    } cases[] = {
        {"None", PhysicItemNone},
        {"Static", PhysicItemStatic},
        {"Kinematic", PhysicItemKinematic},
        {"Dynamic", PhysicItemDynamic},
    };
    for (const auto& c : cases) {
        // The mode is set to something other than the expected one, so a passing check shows the
        // read really changed it.
        item.SetMode(PhysicItemStatic == c.mode ? PhysicItemDynamic : PhysicItemStatic);
        ASSERT_TRUE(Read(std::string("<PhysicItem=<Mode=\"") + c.text + "\">>"));
        EXPECT_EQ(item.GetMode(), c.mode) << c.text;
        nMetaTag* written = item.Serialize(&document);
        nMetaTag* mode = Child(written, "Mode");
        ASSERT_NE(mode, nullptr);
        const char* text = 0;
        mode->GetValue().GetString(&text);
        EXPECT_STREQ(text, c.text);
        // An item with no shapes writes no Shapes tag at all.
        EXPECT_EQ(Child(written, "Shapes"), nullptr) << "no shapes, no Shapes tag";
        delete written;
    }
    item.SetMode(PhysicItemDynamic);
    ASSERT_TRUE(Read("<PhysicItem=<Mode=\"Floating\">>"));
    EXPECT_EQ(item.GetMode(), PhysicItemDynamic) << "an unknown mode keeps the previous one";
}

TEST_F(PhysicItemNML, OlderNamesAndDefaults)
{
    // Masks set to 8 come back as 1 after a read that names none, so reading starts from 1 for
    // both.
    item.SetSelfMask(8);
    item.SetCollisionMask(8);
    ASSERT_TRUE(Read("<TauItem=<LinearDamping=0.9><AngularDamping=0.7>>"));
    EXPECT_EQ(item.GetSelfMask(), 1);
    EXPECT_EQ(item.GetCollisionMask(), 1);
    EXPECT_FLOAT_EQ(item.GetLinearDamping(), 0.9f);
    EXPECT_FLOAT_EQ(item.GetAngularDamping(), 0.7f);
    ASSERT_TRUE(Read("<GColItem=<Shapes=<PhysicShape=<Type=\"Box\">>>>"));
    EXPECT_EQ(item.GetShapes().GetCount(), 1);
    // Reading again replaces the shapes.
    ASSERT_TRUE(Read("<PhysicItem=<Shapes=<PhysicShape=<Type=\"Cone\">><PhysicShape=<Type=\"Cone\">>>>"));
    EXPECT_EQ(item.GetShapes().GetCount(), 2);
}

// The dampings and masks as authors write them: a whole number is that number (0 keeps none of
// the velocity), a value of another kind keeps what the body had, with one line.
TEST_F(PhysicItemNML, WholeNumberDampingsReadAndOtherKindsAreSaid)
{
    nLogCapture cap;
    // Damping 0 and 1 are read as whole numbers with no log line.
    ASSERT_TRUE(Read("<PhysicItem=<LinearDamping=0><AngularDamping_v2=1><SelfMask=2><Mask=6>>"));
    EXPECT_EQ(item.GetLinearDamping(), 0.0f);
    EXPECT_EQ(item.GetAngularDamping(), 1.0f);
    EXPECT_EQ(item.GetSelfMask(), 2);
    EXPECT_EQ(item.GetCollisionMask(), 6);
    EXPECT_TRUE(cap.Lines().empty());
    ASSERT_TRUE(Read("<PhysicItem=<LinearDamping_v2=\"none\"><AngularDamping=True><Mask=1.0>>"));
    EXPECT_EQ(item.GetLinearDamping(), 0.0f);
    EXPECT_EQ(item.GetAngularDamping(), 1.0f);
    // The mask falls back to 1, not to the 6 of the previous read, and the log line names 1 as the
    // kept value.
    EXPECT_EQ(item.GetCollisionMask(), 1);
    EXPECT_EQ(cap.Lines(), (Lines{"[*] LinearDamping_v2 \"none\" is not a number: 0.0 kept.\n",
                                  "[*] AngularDamping True is not a number: 1.0 kept.\n",
                                  "[*] Mask 1.0 is not a whole number: 1 kept.\n"}));
}

TEST_F(PhysicItemNML, BadInputIsReportedAndBadShapesAreDropped)
{
    nLogCapture cap;
    // A wrong root returns false with one error line.
    EXPECT_FALSE(Read("<Body=<Mode=\"Static\">>"));
    EXPECT_EQ(cap.Lines(), Lines{"[!] Could not parse physic item. Root tag id is incorrect (Body).\n"});
    cap.Clear();
    // The unknown Gravity child and the Joint shape are each logged once. The Joint is dropped,
    // and the Box and Sphere shapes are kept in their order.
    ASSERT_TRUE(Read("<PhysicItem=<Gravity=1.0><Shapes=<PhysicShape=<Type=\"Box\">><Joint=<Type=\"Box\">><GColShape=<Type=\"Sphere\">>>>"));
    EXPECT_EQ(cap.Lines(), (Lines{"[*] Unknown tag 'Gravity' in <nPhysicItem>.\n",
                                  "[!] Could not parse physic shape. Root tag id is incorrect (Joint).\n"}));
    ASSERT_EQ(item.GetShapes().GetCount(), 2);
    EXPECT_EQ(item.GetShapes().GetAt(0)->type, PhysicShapeBox);
    EXPECT_EQ(item.GetShapes().GetAt(1)->type, PhysicShapeSphere);
}

}
