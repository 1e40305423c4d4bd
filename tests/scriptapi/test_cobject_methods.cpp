// The methods of CObject over the kinds of object: what each gives on the kinds it serves and
// the exact error text on the others, null objects, the kind-free methods, and the argument
// faults (a non-geometry handed to addObject, bad physics numbers).

#include <gtest/gtest.h>

#include <string>

#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nMathExpect.h"

namespace {

class CObjectMethods : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        // The base set-up must finish first. A fatal failure inside a helper only leaves that
        // helper, so this wrapper is what stops SetUp here.
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        // The scene has to exist before any item below is made in it. Its name "level" is what
        // scene().name() reads back later.
        ASSERT_NO_FATAL_FAILURE(CreateScene(true));
        scene->SetName("level");
        box = scene->CreateObject("box", 0);
        // Box must carry a physics item. Without one, AddShape on the next line would run on a
        // null pointer, so SetUp stops here instead.
        ASSERT_TRUE(box && box->GetPhysicItem());
        // This is box's first and only collision shape. PhysicsOfTheItemAndTheScene relies on that
        // when it expects a count of 1 and index 0 to be this shape.
        shape = box->GetPhysicItem()->AddShape();
        Hold("sc", scene, objectTypeScene);
        // Box is held twice, as an object and as an item. The identity test can then compare two
        // records of one native.
        Hold("box", box, objectTypeObject);
        Hold("boxItem", box, objectTypeItem);
        Hold("shape", shape, objectTypeColShape);
        Hold("ui", &scene->GetUI(), objectTypeWindowSystem);
        Hold("engine", &engine, objectTypeEngine);
        // The null records are held under a kind so their refusals name it: "Item is null" and
        // "Scene is null". position() on nullItem answers "Object is null" instead.
        Hold("nullItem", 0, objectTypeItem);
        Hold("nullScene", 0, objectTypeScene);
        Hold("mixer", &engine, objectTypeMixer);  // a kind no method serves
    }

    // ShapeObjectsDieWithTheirItem sets this back to 0 once the scene content is deleted, so the
    // fixture never keeps a pointer to the freed item.
    nMItem* box = 0;
    nPhysicShape* shape = 0;
};

// Every method on a kind it serves and on kinds it does not, with the texts of both.
TEST_F(CObjectMethods, ResultsAndRefusalsOverKinds)
{
    // Each row pairs a script expression with its printed result. A refusal comes back as a value
    // starting "error: ", not as a C++ failure. setCurrentCamera shows the order of the checks:
    // the receiver is tested first (box gives "not a scene"), then the argument (nullItem gives
    // "Item is null", shape gives "not an item").
    const Expected cases[] = {
        {"sc.name()", "level"},
        {"box.name()", "box"},
        {"boxItem.name()", "box"},
        {"shape.name()", "error: Object has no name"},
        {"engine.name()", "error: Object has no name"},
        {"nullItem.name()", "error: Item is null"},
        {"nullScene.name()", "error: Scene is null"},
        {"sc.setName(\"x\")", "error: Cannot set object name"},
        {"ui.setName(\"x\")", "error: Cannot set object name"},
        {"box.position()", "0 0 0"},
        {"sc.position()", "error: Object has no position"},
        {"nullItem.position()", "error: Object is null"},
        {"sc.setRotation(Vector(0, 0, 0))", "error: Object has no rotation"},
        {"ui.rotation()", "error: Object has no rotation"},
        {"sc.scene()", "error: Object is not an item"},
        {"shape.matrix()", "error: Object is not an item"},
        {"engine.setNoTarget()", "error: Object is not an item"},
        {"box.ui()", "error: Object is not a scene"},
        {"nullScene.ui()", "error: Scene is null"},
        {"box.physicsFrequency()", "error: Object is not a scene"},
        {"box.load(\"x.nms\")", "error: Object cannot be loaded"},
        {"shape.isCommandListDone()", "error: Object cannot execute command lists"},
        {"sc.setCommandList(\"\")", "error: Object cannot execute command lists"},
        {"box.isCommandListDone()", "true"},
        {"ui.isCommandListDone()", "true"},
        {"sc.findGroup(\"g\").isNull()", "true"},
        {"box.findGroup(\"g\")", "error: Object does not manage groups"},
        {"boxItem.findGroup(\"g\")", "error: Object does not manage groups"},
        {"engine.findGroup(\"g\")", "error: Object does not manage groups"},
        {"boxItem.findItem(\"box\").isNull()", "true"},
        {"box.findItem(\"box\")", "error: Object does not manage items"},
        {"ui.findItem(1)", "error: Object does not manage items"},
        {"box.mass()", "error: Invalid type"},
        {"sc.setSphere(1)", "error: Invalid type"},
        {"sc.loadGeometry(\"g.ngm\")", "error: Invalid type"},
        {"box.globalFade()", "error: Object is not a scene 2d"},
        {"mixer.physicsMode()", "error: Object is not an item"},
        {"mixer.position()", "error: Object has no position"},
        {"box.addObject()", "error: Object is not a scene"},
        {"box.setCurrentCamera(box)", "error: Object is not a scene"},
        {"sc.setCurrentCamera(nullItem)", "error: Item is null"},
        {"sc.setCurrentCamera(shape)", "error: Object is not an item"},
        {"box.setParent(shape)", "error: Object is not an item"},
    };
    ExpectEvals(cases);
}

// The kind-free methods: typeof keeps the language's answer, comparison (_cmp) orders by
// native, equal for two values of one native while == compares the instances;
// a script-made CObject is an empty record.
TEST_F(CObjectMethods, IdentityMethodsServeEveryKind)
{
    // <=> compares the natives behind two records. Box and boxItem wrap one nMItem, so they give
    // 0, while == compares the script instances and gives false. A record made in script with
    // CObject() has type 0 and reads as null.
    const Expected cases[] = {
        {"box._SCypeof()", "CObject"},
        {"typeof box", "instance"},
        {"box.isValid()", "true"},
        {"nullItem.isValid()", "false"},
        {"nullItem.isNull()", "true"},
        {"box.type()", "26"},
        {"shape.type()", "37"},
        {"(box <=> boxItem) == 0", "true"},
        {"box == boxItem", "false"},
        {"(box <=> shape) == 0", "false"},
        {"(box <=> shape) == -(shape <=> box)", "true"},
        {"box <=> Vector(0, 0, 0)", "error: Invalid instance type"},
        {"CObject().type()", "0"},
        {"CObject().isNull()", "true"},
        {"box.name.call(Vector(0, 0, 0))", "error: Invalid instance type"},
    };
    ExpectEvals(cases);
}

TEST_F(CObjectMethods, ItemTransformAndHierarchy)
{
    Exec("box.setPosition(Vector(1, 2, 3)); box.setRotation(Vector(0, 0.5, 0));");
    // Only x, y and z are set from script; the native position comes back with a w of 1.
    EXPECT_TRUE(Vector4Near(Node(box)->GetPosition(), nVector(1, 2, 3, 1), 1e-6f));
    EXPECT_NEAR(Node(box)->GetRotation().y, 0.5f, 1e-6f);
    EXPECT_EQ(Eval("box.worldPosition()"), "1 2 3");
    // The script matrix must match the native world matrix built from the position and rotation
    // set just above.
    EXPECT_TRUE(MatrixNear(Mat4("box.matrix()"), Node(box)->GetWorldMatrix(), 1e-6f));

    // Parent is made after SetUp and held with the object kind, so it can be passed to setParent.
    nMItem* parent = scene->CreateObject("parent", 0);
    Hold("parent", parent, objectTypeObject);
    Exec("box.setParent(parent)");
    EXPECT_EQ(Node(box)->GetParent(), Node(parent));
    // A null item is not refused here. It detaches box, and the native parent becomes nullptr.
    Exec("box.setParent(nullItem)");
    EXPECT_EQ(Node(box)->GetParent(), nullptr);

    // On an item, setName is served, while the scene and the ui refuse it in the first test.
    Exec("box.setName(\"crate\")");
    EXPECT_STREQ(box->GetName().GetCStr(), "crate");
    // scene() goes from the item back to its owning scene, named in SetUp.
    EXPECT_EQ(Eval("box.scene().name()"), "level");
    EXPECT_EQ(Eval("sc.ui().type()"), "12");
}

// findItem: a string searches by name, an integer by unique id; findGroup names a group.
TEST_F(CObjectMethods, SceneSearchesByNameAndByUid)
{
    // An item named "12" shows that the string "12" searches by name. The integer form searches by
    // unique id instead.
    nMItem* twelve = scene->CreateObject("12", 0);
    EXPECT_EQ(Eval("sc.findItem(\"box\").name()"), "box");
    EXPECT_EQ(Eval("sc.findItem(\"12\").name()"), "12");
    // The uid is written into the script as an integer literal, so the call takes the uid path and
    // not the name path.
    const std::string byUid = "sc.findItem(" + std::to_string(box->GetUid()) + ").name()";
    EXPECT_EQ(Eval(byUid), "box");
    // The two items must have different uids, so the name search and the uid search point at
    // different items.
    EXPECT_NE(twelve->GetUid(), box->GetUid());
    // A name that matches nothing gives a null record, not an error.
    EXPECT_EQ(Eval("sc.findItem(\"missing\").isNull()"), "true");
}

TEST_F(CObjectMethods, CamerasAndNewObjects)
{
    // With no camera set, currentCamera still returns a record. That record is null but still
    // reports a type.
    EXPECT_EQ(Eval("sc.currentCamera().isNull()"), "true");
    EXPECT_EQ(Eval("sc.currentCamera().type()"), "25");
    Exec("sc.setCurrentCamera(box)");
    // The native camera is box's node, the same one Node(box) gives.
    EXPECT_EQ(scene->GetCurrentCamera(), Node(box));
    EXPECT_EQ(Eval("sc.currentCamera().name()"), "box");

    // Called without arguments, addObject names the new object "New Object".
    EXPECT_EQ(Eval("sc.addObject().name()"), "New Object");
    EXPECT_EQ(Eval("sc.addObject(\"made\").type()"), "26");
    // The argument types are checked first, with the parser's own error text.
    EXPECT_EQ(Eval("sc.addObject(1)"), "error: parameter 1 has an invalid type 'integer' ; expected: 'string'");
    Hold("nullGeometry", 0, objectTypeGeometry);
    // A third argument is refused as too many before the null geometry is looked at.
    EXPECT_EQ(Eval("sc.addObject(\"a\", nullGeometry, 1)"), "error: Too many parameters");
    // Note the text "C Object is null", with a space. It differs from "CObject is null" used by
    // other families.
    EXPECT_EQ(Eval("sc.addObject(\"a\", nullGeometry)"), "error: C Object is null");
}

// A native of another kind is not taken as a geometry.
TEST_F(CObjectMethods, AddObjectRefusesNonGeometries)
{
    // The second argument must be a geometry. An item record and a scene record are both refused
    // with one text.
    EXPECT_EQ(Eval("sc.addObject(\"a\", box)"), "error: Expected 'Geometry' object");
    EXPECT_EQ(Eval("sc.addObject(\"a\", sc)"), "error: Expected 'Geometry' object");
    // Neither refused call leaves an object named "a" behind.
    EXPECT_EQ(scene->FindItem("a", 0), nullptr);
}

TEST_F(CObjectMethods, PhysicsOfTheItemAndTheScene)
{
    Exec("sc.setPhysicsFrequency(0.01)");
    EXPECT_NEAR(Number("sc.physicsFrequency()"), 0.01f, 1e-7f);
    // Zero, a negative, NaN and an overflowing product are each refused. The native fixed step
    // stays at the 0.01 stored just before.
    for (const char* bad : {"0", "-1", "(0.0/0.0)", "1e39*1e39"}) {
        Exec(std::string("sc.setPhysicsFrequency(") + bad + ")");
        // The native step is read directly rather than through the script getter. The streamed
        // value names the failing input.
        EXPECT_NEAR(scene->GetPhysicWorld()->GetFixedStep(), 0.01f, 1e-7f) << bad;
    }

    Exec("box.setPhysicsMode(3)");
    EXPECT_EQ(Eval("box.physicsMode()"), "3");
    // Mode 7 is not stored, and the earlier 3 remains.
    Exec("box.setPhysicsMode(7)");
    EXPECT_EQ(Eval("box.physicsMode()"), "3");
    Exec("box.setCollisionMask(6); box.setSelfMask(2);");
    EXPECT_EQ(Eval("box.collisionMask()"), "6");
    EXPECT_EQ(Eval("box.selfMask()"), "2");
    EXPECT_EQ(Eval("box.collisionShapeCount()"), "1");
    EXPECT_EQ(Eval("box.collisionShape(0).type()"), "37");
    // Indices past either end give a null record rather than an error.
    EXPECT_EQ(Eval("box.collisionShape(5).isNull()"), "true");
    EXPECT_EQ(Eval("box.collisionShape(-1).isNull()"), "true");
    EXPECT_EQ(Eval("box.addCollisionShape().type()"), "37");
    // addCollisionShape appends to the native list, so the shape from SetUp and the new one make
    // 2.
    EXPECT_EQ(box->GetPhysicItem()->GetShapes().GetCount(), 2);
}

// Shape setters change the description only; setBox keeps the fourth component.
TEST_F(CObjectMethods, ShapeDescriptions)
{
    // Mass is set natively first, to show that setSphere leaves it unchanged.
    shape->mass = 4.0f;
    Exec("shape.setSphere(0.5)");
    EXPECT_EQ(shape->type, PhysicShapeSphere);
    EXPECT_FLOAT_EQ(shape->size.x, 0.5f);
    EXPECT_FLOAT_EQ(shape->mass, 4.0f);
    Exec("local v = Vector(2, 1, 1); shape.setBox(v)");
    // The script vector sets x, y and z only; w stays 1.
    EXPECT_TRUE(Vector4Near(shape->size, nVector(2, 1, 1, 1), 1e-6f));
    Exec("shape.setCapsule(0.25, 2)");
    EXPECT_EQ(shape->type, PhysicShapeCapsule);
    // For radius 0.25 and height 2, x holds 0.25 and both y and z hold 2.
    EXPECT_TRUE(Vector4Near(shape->size, nVector(0.25f, 2, 2, 1), 1e-6f));
    Exec("shape.setMesh(\"rock.ngm\")");
    EXPECT_EQ(shape->type, PhysicShapeMesh);
    EXPECT_STREQ(shape->geometry.GetCStr(), "rock.ngm");
    // The values 0.25, 0.75 and 0.125 are exact in binary, so the printed texts can be compared as
    // strings.
    Exec("shape.setMass(2); shape.setStaticFriction(0.25); shape.setDynamicFriction(0.75); shape.setRestitution(0.125);");
    EXPECT_EQ(Eval("shape.mass()"), "2");
    EXPECT_EQ(Eval("shape.staticFriction()"), "0.25");
    EXPECT_EQ(Eval("shape.dynamicFriction()"), "0.75");
    EXPECT_EQ(Eval("shape.restitution()"), "0.125");
    // Shapes serve position() and setPosition() even though they refuse the item-only methods.
    Exec("shape.setPosition(Vector(0, 1, 0))");
    EXPECT_EQ(Eval("shape.position()"), "0 1 0");
}

// The methods make the capsules and cylinders the global functions make: the height goes into
// size z too, where the body reads it, so the shape is never flat.
TEST_F(CObjectMethods, CapsuleAndCylinderAsTheGlobalFunctionsMakeThem)
{
    struct Case
    {
        const char* method;
        const char* function;
        int32_t type;
    };
    const Case cases[] = {
        {"shape.setCapsule(0.25, 2)", "ShapeSetCapsule(shape, 0.25, 2)", PhysicShapeCapsule},
        {"shape.setCylinder(1.5, 3)", "ShapeSetCylinder(shape, 1.5, 3)", PhysicShapeCylinder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The shape is reset to a 9 x 9 x 9 box before each call, so the global function and the
        // method start from the same state.
        shape->SetTypeAndSize(PhysicShapeBox, nVector(9, 9, 9, 1));
        Exec(c.function);
        const nVector made = shape->size;
        shape->SetTypeAndSize(PhysicShapeBox, nVector(9, 9, 9, 1));
        Exec(c.method);
        EXPECT_EQ(shape->type, c.type);
        EXPECT_TRUE(Vector4Near(shape->size, made, 1e-6f));
        // The height is copied into z, as well as y.
        EXPECT_FLOAT_EQ(shape->size.z, shape->size.y);
    }
}

TEST_F(CObjectMethods, GlobalFadeIsClamped)
{
    Exec("ui.setGlobalFade(0.5)");
    EXPECT_EQ(Eval("ui.globalFade()"), "0.5");
    Exec("ui.setGlobalFade(7)");
    // 7 is above the range and is stored as 1; the 0.5 before it is kept as given.
    EXPECT_EQ(Eval("ui.globalFade()"), "1");
}

// A record invalidated by the engine answers as a null object, never with the freed object.
TEST_F(CObjectMethods, DeletedObjectsAnswerAsNull)
{
    nMItem* gone = scene->CreateObject("gone", 0);
    Hold("gone", gone, objectTypeObject);
    // Invalidate is called straight on the native pointer. Every record of gone then reads as
    // null: it has no name or position, and type 1.
    nCObject::Invalidate(gone);
    const Expected cases[] = {
        {"gone.isNull()", "true"},
        {"gone.name()", "error: Object has no name"},
        {"gone.position()", "error: Object has no position"},
        {"gone.type()", "1"},
    };
    ExpectEvals(cases);
}

}  // namespace

namespace {

// A shape's object dies with the item that owns the shape.
TEST_F(CObjectMethods, ShapeObjectsDieWithTheirItem)
{
    // The "::" slot in the root table keeps held alive across Exec calls, where a local would end
    // with the first script.
    Exec("::held <- box.collisionShape(0)");
    EXPECT_EQ(Eval("held.isValid()"), "true");
    // This deletes box, and with it its physics item and the shape that held points at.
    scene->DeleteContent(true);
    // Box is cleared so TearDown and later code never touch the freed item.
    box = 0;
    EXPECT_EQ(Eval("held.isNull()"), "true");
    // A method on the dead shape record gives the same refusal as a null one.
    EXPECT_EQ(Eval("held.setPosition(Vector(1, 1, 1))"), "error: Object has no position");
}

}  // namespace
