// The Item functions of identity, state, casts, hierarchy, transform, matrices and bounds,
// called from scripts on a scene of managed items made by the scene's own factories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nBounds.h"
#include "core/nMatrix.h"
#include "resources/nGeometry.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nMathExpect.h"

namespace {

// A managed item of a kind the scene has no factory for yet (emitter, instance), built and
// listed the way the factories do it.
class PlainKindItem : public nMItem
{
public:
    // m_node is a member, so it is fully constructed before the body runs, and the pointer SetNode
    // receives stays valid for exactly as long as this item exists.
    PlainKindItem(nScene* scene, int32_t kind) : nMItem(scene), m_node(scene->GetEngine()) { SetNode(&m_node, kind); }
    // RaiseOnDelete runs in the destructor body, before m_node is destroyed, so whatever it does
    // through the node still sees a live node.
    ~PlainKindItem() override { RaiseOnDelete(); }
    // Both overrides are empty, so evaluating the scene does nothing for these kinds beyond what
    // the base class does.
    void Evaluate() override {}
    void UpdateTransform() override {}

private:
    nItem m_node;
};

// Each test starts with one item of every kind, plus "bare", an object without geometry. Each item
// is bound to a script global of the same name as an Item, and "nullItem" is an Item with no
// native, so script text can refer to items by name.
class ItemTransformAPI : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        // A script class with Vector members min and max. It exists before any bounds call runs,
        // and Box reads back its two members.
        Exec("class MinMax { min = null; max = null; constructor() { min = Vector(); max = Vector(); } }");

        CreateScene();
        cube = new nGeometry(&engine);
        // These extents are the local bounds that BoundsAsMinMax expects for "object". Its world
        // box is derived from them.
        cube->bounds = nMinMax(nVector(-1.0f, -2.0f, -3.0f), nVector(1.0f, 2.0f, 3.0f));
        camera = scene->CreateCamera("camera");
        object = scene->CreateObject("object", cube.Get());
        // A null geometry makes "bare" the case where ItemGetGeometry gives a null Geometry
        // instead of an error, and where its local bounds collapse to the origin.
        bare = scene->CreateObject("bare", 0);
        light = scene->CreateLight("light", LightTypePoint, 1.0f);
        trigger = scene->CreateTrigger("trigger");
        // Emitter and instance come from Add, which registers them with the scene the same way the
        // factories' items are.
        emitter = Add("emitter", ManagedItemEmitter);
        instance = Add("instance", ManagedItemInstance);
        // bare is in this list as well, so it too gets a script global.
        nMItem* items[] = {camera, object, bare, light, trigger, emitter, instance};
        for (nMItem* item : items) {
            // If a factory returns null, ASSERT_NE returns from SetUp at once, so no global is
            // bound to a null native.
            ASSERT_NE(item, nullptr);
            // The global takes the item's scene name, so later script text and the scene's own
            // lookups use the same name.
            Hold(item->GetName().GetCStr(), item, objectTypeItem);
        }
        // Refusals that need a null Item argument use this global.
        Hold("nullItem", 0, objectTypeItem);
    }

    void TearDown() override
    {
        // The fixture's reference keeps the geometry alive through the base teardown. cube is
        // released only after that.
        nScriptAPITest::TearDown();
        cube.Release();
    }

    nMItem* Add(const char* name, int32_t kind)
    {
        // The kind given here is what GetKind reports and what the cast functions test against.
        nMItem* item = new PlainKindItem(scene, kind);
        scene->AddCreatedItem(item, name);
        return item;
    }

    // The kind and native of a CObject result.
    struct Object
    {
        // -1 means the expression gave no CObject, or its kind could not be read.
        int32_t type;
        // Null both when the CObject itself is null and when no native could be read.
        void* native;
    };
    Object ObjectOf(const std::string& expression)
    {
        // The stack top is saved so that the value pushed by Push is dropped again, whatever
        // happens in between.
        SQInteger top = sq_gettop(v);
        Object out = {-1, 0};
        // The conditions short-circuit. The native is read only once a value was pushed and its
        // kind was read, so any failure returns {-1, 0}.
        if (Push(expression) && ScriptGetNativeObjectType(v, -1, &out.type)) ScriptGetNativeObject(v, -1, &out.native, 0);
        sq_settop(v, top);
        return out;
    }

    nMinMax Box(const std::string& expression)
    {
        // The result goes into the root global "box" so that its min and max can be read as two
        // separate vector expressions.
        Exec("box <- " + expression);
        return nMinMax(Vec("box.min"), Vec("box.max"));
    }

    // Shared ownership of the geometry that "object" is created with. TearDown releases it last.
    nSharedPtr<nGeometry> cube;
    nMItem* camera = 0;
    nMItem* object = 0;
    nMItem* bare = 0;
    nMItem* light = 0;
    nMItem* trigger = 0;
    nMItem* emitter = 0;
    nMItem* instance = 0;
};

// Each number is the parameter count the closure checks. In Squirrel this count includes the
// implicit this, so one-argument ItemGetName lists 2 and three-argument ItemSetFlags lists 4.
TEST_F(ItemTransformAPI, NamesAreNativeClosuresWithTheirMasksAndConstantsHaveTheirValues)
{
    const Function functions[] = {
        {"ItemDerivedCastToItem", 2},
        {"ItemCastToTrigger", 2},
        {"ItemCastToLight", 2},
        {"ItemCastToInstance", 2},
        {"ItemCastToEmitter", 2},
        {"ItemGetType", 2},
        {"ItemCompare", 3},
        {"ItemGetName", 2},
        {"ItemSetName", 3},
        {"ItemGetScene", 2},
        {"ItemGetEngine", 2},
        {"ItemGetGeometry", 2},
        {"ItemPrint", 2},
        {"ItemActivate", 3},
        {"ItemActivateHierarchy", 3},
        {"ItemIsActive", 2},
        {"ItemIsInvisible", 2},
        {"ItemSetInvisible", 3},
        {"ItemHierarchySetInvisible", 3},
        {"ItemSetup", 2},
        {"ItemReset", 2},
        {"ItemRecordLocation", 2},
        {"ItemSetPriority", 3},
        {"ItemGetFlags", 2},
        {"ItemSetFlags", 4},
        {"ItemGetOpacity", 2},
        {"ItemGetAlpha", 2},
        {"ItemSetOpacity", 3},
        {"ItemSetAlpha", 3},
        {"ItemGetParent", 2},
        {"ItemSetParent", 3},
        {"ItemSetLink", 3},
        {"ItemGetChildList", 2},
        {"ItemSetLinkInheritsPositionOnly", 3},
        {"ItemSetTarget", 3},
        {"ItemSetNoTarget", 2},
        {"ItemGetTarget", 2},
        {"ItemHasTarget", 2},
        {"ItemGetPosition", 2},
        {"ItemSetPosition", 3},
        {"ItemGetScale", 2},
        {"ItemSetScale", 3},
        {"ItemGetRotation", 2},
        {"ItemSetRotation", 3},
        {"ItemSetRotationQuaternion", 3},
        {"ItemGetRotationOrder", 2},
        {"ItemSetRotationOrder", 3},
        {"ItemGetPivot", 2},
        {"ItemSetPivot", 3},
        {"ItemGetWorldPosition", 2},
        {"ItemGetPreviousWorldPosition", 2},
        {"ItemSetOrientationMethod", 3},
        {"ItemGetMatrix", 2},
        {"ItemGetInverseMatrix", 2},
        {"ItemGetLocalMatrix", 2},
        {"ItemSetMatrix", 3},
        {"ItemGetRotationMatrix", 2},
        {"ItemSetRotationMatrix", 3},
        {"ItemSnapshotTransformation", 2},
        {"ItemSnapshotMatrix", 3},
        {"ItemSetLogicTransformation", 3},
        {"ItemComputeMatrix", 2},
        {"ItemComputeLocalMatrix", 2},
        {"ItemGetMinMax", 2},
        {"ItemComputeMinMax", 2},
        {"ItemGetLocalMinMax", 2},
        {"ItemGetWorldMinMax", 2},
    };
    ExpectFunctions(functions);

    // RotationOrderDefault has the same value as RotationOrderYXZ, 4, so the two names cannot be
    // told apart by value.
    const Expected constants[] = {
        {"OrientationEuler", "0"},
        {"OrientationMatrix", "1"},
        {"OrientationQuaternion", "2"},
        {"OrientationExternal", "3"},
        {"RotationOrderDefault", "4"},
        {"RotationOrderZYX", "0"},
        {"RotationOrderYZX", "1"},
        {"RotationOrderZXY", "2"},
        {"RotationOrderXZY", "3"},
        {"RotationOrderYXZ", "4"},
        {"RotationOrderXYZ", "5"},
        {"RotationOrderXY", "6"},
        {"ItemTypeNone", "0"},
        {"ItemTypeCamera", "1"},
        {"ItemTypeObject", "2"},
        {"ItemTypeLight", "3"},
        {"ItemTypeTrigger", "4"},
        {"ItemTypeEmitter", "5"},
        {"ItemTypeInstance", "6"},
        {"ItemFlagNone", "0"},
        {"ItemFlagBillboard", "1"},
        {"ItemFlagSolveOverlap", "2"},
    };
    ExpectEvals(constants);
    // NullGeometry is a CObject of Geometry kind with no native, the same result ItemGetGeometry
    // gives for "bare".
    Object nullGeometry = ObjectOf("NullGeometry");
    EXPECT_EQ(nullGeometry.type, objectTypeGeometry);
    EXPECT_EQ(nullGeometry.native, nullptr);
}

// Each kind of argument is refused once with its error text, and the item is left alone.
TEST_F(ItemTransformAPI, ArgumentErrorsPerKindOfArgument)
{
    // The camera's own native, but held under the Camera kind, so only the kind check can refuse
    // it.
    Hold("asCamera", camera, objectTypeCamera);
    // Held as an Item before the trigger is deleted. The queued deletion takes effect at the
    // flush, after which the CObject refers to a deleted native.
    Hold("dead", trigger, objectTypeItem);
    scene->QueueDeletion(trigger);
    scene->FlushDeletionQueue();
    // Matrices of the wrong size for their setters: a 3x3 for ItemSetMatrix and a 4x4 for
    // ItemSetRotationMatrix.
    Hold("m3", nMatrix3());
    Hold("m4", nMatrix4());
    // There is one case per check: a null item, a wrong kind, a deleted native, each again as a
    // second argument, a wrong instance class, a float where an integer is wanted, and a wrong
    // argument count.
    const Expected cases[] = {
        {"ItemSetPosition(nullItem, Vector(1, 2, 3))", "CObject is null"},
        {"ItemComputeMatrix(nullItem)", "CObject is null"},
        {"ItemSetPosition(asCamera, Vector(1, 2, 3))", "Expected 'Item' got 'Camera'"},
        {"ItemSetPosition(dead, Vector(1, 2, 3))", "Expected 'Item' got 'Deleted native'"},
        {"ItemCompare(object, nullItem)", "CObject is null"},
        {"ItemSetParent(object, asCamera)", "Expected 'Item' got 'Camera'"},
        {"ItemSetPosition(object, object)", "Invalid instance type"},
        {"ItemSetMatrix(object, m3)", "Invalid instance type"},
        {"ItemSetRotationMatrix(object, m4)", "Invalid instance type"},
        {"ItemSetRotationOrder(object, 1.5)", "ItemSetRotationOrder: parameter 2 (order) is a float, not an integer"},
        {"ItemGetName()", "wrong number of parameters"},
    };
    ExpectRuns(cases);
    // Only the presence of an error is checked here. Its text is not.
    EXPECT_NE(Run("ItemGetName(Vector())"), "");
    // None of the refused calls touched "object": its position is still exactly the origin, and
    // its parent is still unset despite the refused ItemSetParent.
    EXPECT_TRUE(VectorNear(Node(object)->GetPosition(), nVector(0, 0, 0), 0.0f));
    EXPECT_EQ(Node(object)->GetParent(), nullptr);
}

TEST_F(ItemTransformAPI, CastsFollowTheManagedKind)
{
    struct Cast
    {
        const char* function;
        int32_t kind;
        int32_t type;
        const char* refusal;
    };
    const Cast casts[] = {
        {"ItemCastToTrigger", ManagedItemTrigger, objectTypeTrigger, "Cannot cast item to trigger"},
        {"ItemCastToLight", ManagedItemLight, objectTypeLight, "Cannot cast item to light"},
        {"ItemCastToInstance", ManagedItemInstance, objectTypeInstance, "Cannot cast item to instance"},
        {"ItemCastToEmitter", ManagedItemEmitter, objectTypeEmitter, "Cannot cast item to emitter"},
    };
    nMItem* items[] = {camera, object, light, trigger, emitter, instance};
    for (const Cast& c : casts) {
        for (nMItem* item : items) {
            // For example "ItemCastToLight(light)". Both the call and the refusal use the item's
            // scene name.
            std::string call = std::string(c.function) + "(" + item->GetName().GetCStr() + ")";
            // A cast succeeds only when the managed kind matches. Every other item must give that
            // cast's refusal text.
            if (item->GetKind() == c.kind) {
                Object result = ObjectOf(call);
                EXPECT_EQ(result.type, c.type) << call;
                // The derived CObject wraps the same pointer as the managed item.
                EXPECT_EQ(result.native, static_cast<void*>(item)) << call;
                // And back: the derived object is no Item until cast back.
                EXPECT_EQ(Run("ItemGetName(" + call + ")"), "Expected 'Item' got '" + std::string(GetObjectTypeName(c.type)) + "'");
                // An Instance does not cast back: the Item it gives is null.
                if (c.type == objectTypeInstance)
                    EXPECT_EQ(Run("ItemGetName(ItemDerivedCastToItem(" + call + "))"), "CObject is null");
                else
                    EXPECT_EQ(Eval("ItemGetName(ItemDerivedCastToItem(" + call + "))"), item->GetName().GetCStr()) << call;
            } else {
                // Run returns the error text of the failed call.
                EXPECT_EQ(Run(call), c.refusal) << call;
            }
        }
    }
}

TEST_F(ItemTransformAPI, DerivedCastToItemKeepsTheNativeOfItemKindsOnly)
{
    struct Case
    {
        int32_t type;
        bool kept;
    };
    const Case cases[] = {
        {objectTypeItem, true},
        {objectTypeCamera, true},
        {objectTypeObject, true},
        {objectTypeLight, true},
        {objectTypeEmitter, true},
        {objectTypeTrigger, true},
        {objectTypeInstance, false},
        {objectTypeMotion, false},
        {objectTypeScene, false},
    };
    // The same light native is held under each kind in turn. So the result depends only on the
    // kind the CObject carries, not on what the native really is.
    for (const Case& c : cases) {
        // Re-holding "wrapped" replaces the previous binding on each pass.
        Hold("wrapped", light, c.type);
        Object result = ObjectOf("ItemDerivedCastToItem(wrapped)");
        EXPECT_EQ(result.type, objectTypeItem) << c.type;
        // A kept native is passed through unchanged. Every other kind gives an Item CObject with a
        // null native.
        EXPECT_EQ(result.native, c.kept ? static_cast<void*>(light) : nullptr) << c.type;
    }
    // A real instance under its own kind behaves the same, so any Item function given the cast
    // result reports a null CObject.
    Hold("wrapped", instance, objectTypeInstance);
    EXPECT_EQ(Run("ItemGetType(ItemDerivedCastToItem(wrapped))"), "CObject is null");
}

TEST_F(ItemTransformAPI, IdentityNameSceneEngineAndGeometry)
{
    nMItem* items[] = {camera, object, light, trigger, emitter, instance};
    for (nMItem* item : items)
        EXPECT_EQ(Eval(std::string("ItemGetType(") + item->GetName().GetCStr() + ")"), std::to_string(item->GetKind()));
    // ItemCompare compares the natives, so an item equals its own cast back to Item.
    EXPECT_EQ(Eval("ItemCompare(object, ItemDerivedCastToItem(object))"), "true");
    EXPECT_EQ(Eval("ItemCompare(object, bare)"), "false");

    // In Squirrel, "lamp" + 2 concatenates to "lamp2".
    Exec("ItemSetName(light, \"lamp\" + 2)");
    EXPECT_EQ(Eval("ItemGetName(light)"), "lamp2");
    // The scene's light lookup finds the item under its new name, so the rename reaches the
    // scene's index as well as the item.
    EXPECT_EQ(scene->FindLight("lamp2"), light);

    Object s = ObjectOf("ItemGetScene(camera)");
    EXPECT_EQ(s.type, objectTypeScene);
    EXPECT_EQ(s.native, static_cast<void*>(scene));
    Object e = ObjectOf("ItemGetEngine(camera)");
    EXPECT_EQ(e.type, objectTypeEngine);
    EXPECT_EQ(e.native, static_cast<void*>(&engine));

    Object g = ObjectOf("ItemGetGeometry(object)");
    EXPECT_EQ(g.type, objectTypeGeometry);
    EXPECT_EQ(g.native, static_cast<void*>(cube.Get()));
    g = ObjectOf("ItemGetGeometry(bare)");
    EXPECT_EQ(g.type, objectTypeGeometry);
    EXPECT_EQ(g.native, nullptr);
    // Only non-object kinds are refused. An object with no geometry still succeeds, with a null
    // native.
    EXPECT_EQ(Run("ItemGetGeometry(light)"), "Item is not an object, cannot get geometry");

    log.Clear();
    Exec("ItemPrint(camera)");
    // The address is logged as a decimal integer taken from the pointer value.
    EXPECT_EQ(log.Lines(), (Lines{"Item at address @" + std::to_string((long long)(intptr_t) static_cast<void*>(camera)) + ".\n"}));
}

TEST_F(ItemTransformAPI, ActivationAndHidingAloneOrOverTheHierarchy)
{
    // The hierarchy is camera, then object below it, then bare below that. It is built on the
    // nodes directly, so only the functions under test change state.
    Node(object)->SetParent(Node(camera));
    Node(bare)->SetParent(Node(object));

    // ItemActivate affects the camera alone. Its child keeps its own state.
    Exec("ItemActivate(camera, false)");
    EXPECT_EQ(Eval("ItemIsActive(camera)"), "false");
    EXPECT_TRUE(object->IsActive());
    scene->Evaluate(0);
    // The scene's active list is rebuilt by Evaluate, and it then leaves out the deactivated
    // camera.
    EXPECT_FALSE(scene->GetActiveItems().Contains(camera));

    // The hierarchy form reaches every descendant but no unrelated item such as the light.
    Exec("ItemActivateHierarchy(camera, false)");
    EXPECT_FALSE(object->IsActive());
    EXPECT_FALSE(bare->IsActive());
    EXPECT_TRUE(light->IsActive());
    // Starting from object, only object and bare are switched back. The parent camera stays
    // inactive.
    Exec("ItemActivateHierarchy(object, true)");
    EXPECT_EQ(Eval("ItemIsActive(object) + \" \" + ItemIsActive(bare) + \" \" + ItemIsActive(camera)"), "true true false");

    Exec("ItemSetInvisible(object, true)");
    // ItemSetInvisible does not reach the child bare.
    EXPECT_EQ(Eval("ItemIsInvisible(object) + \" \" + ItemIsInvisible(bare)"), "true false");
    Exec("ItemSetInvisible(object, false)");

    // An item of another scene hung below is not in this scene's list and keeps its flag.
    nScene other(&engine, &vm);
    nMItem* stranger = other.CreateCamera("stranger");
    // A camera of another scene is hung below object to show that the hierarchy call works only on
    // this scene's items.
    Node(stranger)->SetParent(Node(object));
    Exec("ItemHierarchySetInvisible(camera, true)");
    EXPECT_EQ(Eval("ItemIsInvisible(camera) + \" \" + ItemIsInvisible(object) + \" \" + ItemIsInvisible(bare)"), "true true true");
    // The light is outside camera's hierarchy and stays visible.
    EXPECT_FALSE(Node(light)->GetFlags() & ItemFlagInvisible);
    EXPECT_FALSE(Node(stranger)->GetFlags() & ItemFlagInvisible);
    Exec("ItemHierarchySetInvisible(object, false)");
    // Clearing from object leaves the ancestor camera invisible.
    EXPECT_EQ(Eval("ItemIsInvisible(camera) + \" \" + ItemIsInvisible(object) + \" \" + ItemIsInvisible(bare)"), "true false false");
    // Unhooked before "other" is destroyed at the end of the test, so object's node is left with
    // no child from a destroyed scene.
    Node(stranger)->SetParent(0);
}

TEST_F(ItemTransformAPI, FlagsOpacityPriorityAndLogicState)
{
    // Setting both bits and then clearing one leaves only the overlap bit. The script constant
    // ItemFlagSolveOverlap and the native MItemFlagSolveOverlap must be the same bit.
    Exec("ItemSetFlags(object, ItemFlagBillboard | ItemFlagSolveOverlap, true)");
    Exec("ItemSetFlags(object, ItemFlagBillboard, false)");
    EXPECT_EQ(Eval("ItemGetFlags(object)"), std::to_string(MItemFlagSolveOverlap));
    // Every bit is stored as given. No mask limits the flags to the named ones.
    Exec("ItemSetFlags(object, 0xFFFFFFFF, true)");
    EXPECT_EQ(object->GetFlags(), 0xFFFFFFFFu);

    struct Case
    {
        const char* set;
        const char* value;
        float stored;
    };
    // The setters clamp opacity to 0..1. For example, 1.5 is stored as 1 and -0.2 as 0. Values in
    // range are stored unchanged.
    const Case cases[] = {
        {"ItemSetOpacity", "1.5", 1.0f},
        {"ItemSetAlpha", "-0.2", 0.0f},
        {"ItemSetOpacity", "0.25", 0.25f},
        {"ItemSetAlpha", "1", 1.0f},
    };
    for (const Case& c : cases) {
        Exec(std::string(c.set) + "(light, " + c.value + ")");
        EXPECT_FLOAT_EQ(Node(light)->GetOpacity(), c.stored) << c.set << " " << c.value;
        // Both getters read the same stored value and return it as a float, even after an integer
        // argument such as 1.
        Exec("opacity <- ItemGetOpacity(light); alpha <- ItemGetAlpha(light)");
        EXPECT_EQ(Eval("opacity == alpha && typeof opacity == \"float\""), "true");
    }

    Exec("ItemSetPriority(light, 7)");
    // The integer 7 is stored as the float priority 7.
    EXPECT_FLOAT_EQ(light->GetPriority(), 7.0f);

    // ItemRecordLocation records the pose at (1, 2, 3). The later move to (9, 9, 9) must not
    // overwrite it.
    Exec("ItemSetPosition(object, Vector(1, 2, 3)); ItemRecordLocation(object); ItemSetPosition(object, Vector(9, 9, 9))");
    ASSERT_TRUE(object->HasInitialMatrix());
    // Restoring natively brings back the recorded pose, which the script getter then reads.
    object->RestoreInitialMatrix();
    EXPECT_TRUE(VectorNear(Vec("ItemGetPosition(object)"), nVector(1, 2, 3), 1e-5f));

    nMatrix4 logic = nMatrix4::Translation(nVector(4, 5, 6));
    Hold("logic", logic);
    // ItemSetLogicTransformation writes the same matrix into both the current and the previous
    // logic matrix, exactly.
    Exec("ItemSetLogicTransformation(object, logic)");
    EXPECT_TRUE(MatrixNear(object->GetLogicMatrix(), logic, 0.0f));
    EXPECT_TRUE(MatrixNear(object->GetPreviousLogicMatrix(), logic, 0.0f));
    Exec("ItemReset(object)");
    // ItemReset puts the node's local matrix back into the logic matrix.
    EXPECT_TRUE(MatrixNear(object->GetLogicMatrix(), Node(object)->GetLocalMatrix(), 0.0f));
    // No expectation follows these calls, so running them on a plain object is all that is
    // exercised.
    Exec("ItemSetup(object); ItemSetOrientationMethod(object, OrientationMatrix); ItemComputeMatrix(object); ItemComputeLocalMatrix(object)");
}

TEST_F(ItemTransformAPI, ParentLinkAndChildList)
{
    // ItemSetParent and ItemSetLink both end with the camera as parent.
    Exec("ItemSetParent(object, camera); ItemSetLink(bare, camera)");
    EXPECT_EQ(Node(object)->GetParent(), Node(camera));
    EXPECT_EQ(Eval("ItemCompare(ItemGetParent(bare), camera)"), "true");
    // The camera has no parent, so ItemGetParent gives an Item that ItemIsValid rejects.
    EXPECT_EQ(Eval("ItemIsValid(ItemGetParent(camera))"), "false");

    // One Item per child node in child order; a node no managed item carries gives a null Item.
    nItem free(&engine);
    // A node that no managed item carries. It must show up in the child list as a null Item.
    free.SetParent(Node(camera));
    Exec("children <- ItemGetChildList(camera)");
    std::vector<std::string> names;
    for (int i = 0; i < Node(camera)->GetChildren().GetCount(); ++i)
        names.push_back(Eval("ItemIsValid(children[" + std::to_string(i) + "]) ? ItemGetName(children[" + std::to_string(i) + "]) : \"-\""));
    std::vector<std::string> expected;
    for (nList<nItem*>::Node* n = Node(camera)->GetChildren().GetHead(); n; n = n->next)
        expected.push_back(n->value->GetManagedItem() ? n->value->GetManagedItem()->GetName().GetCStr() : "-");
    EXPECT_EQ(names, expected);
    // The three children are object, bare and the free node.
    EXPECT_EQ(Eval("children.len()"), "3");
    // Unhooked before the local node is destroyed at the end of the test.
    free.SetParent(0);

    // Linking to a null Item removes the parent instead of being refused.
    Exec("ItemSetLink(object, nullItem)");
    EXPECT_EQ(Node(object)->GetParent(), nullptr);

    log.Clear();
    Exec("ItemSetParent(bare, bare)");
    EXPECT_EQ(log.Lines(), (Lines{"[!] Cannot parent item to itself.\n"}));
    EXPECT_EQ(Node(bare)->GetParent(), Node(camera));

    log.Clear();
    // Putting camera under its own child bare would make a loop. The loop is broken by moving
    // camera under bare and detaching bare from camera.
    Exec("ItemSetParent(camera, bare)");
    EXPECT_EQ(log.Lines(), (Lines{"[*] Deadlock detected, link chain has been corrected.\n"}));
    EXPECT_EQ(Node(camera)->GetParent(), Node(bare));
    EXPECT_EQ(Node(bare)->GetParent(), nullptr);
}

TEST_F(ItemTransformAPI, ComponentsRoundTripWithWForcedToOne)
{
    struct Case
    {
        const char* set;
        const char* get;
        // A pointer to the nItem getter that reads the stored component for each setter.
        const nVector& (nItem::*stored)() const;
    };
    const Case cases[] = {
        {"ItemSetPosition", "ItemGetPosition", &nItem::GetPosition},
        {"ItemSetScale", "ItemGetScale", &nItem::GetScale},
        {"ItemSetRotation", "ItemGetRotation", &nItem::GetRotation},
        {"ItemSetRotationQuaternion", "ItemGetRotation", &nItem::GetRotation},
        {"ItemSetTarget", "ItemGetTarget", &nItem::GetTarget},
    };
    for (const Case& c : cases) {
        // The fourth component is passed as 0. Each setter stores x, y and z, and always sets w to
        // 1.
        Exec(std::string(c.set) + "(light, Vector(0.5, -2, 3, 0))");
        EXPECT_TRUE(Vector4Near((Node(light)->*c.stored)(), nVector(0.5f, -2.0f, 3.0f, 1.0f), 0.0f)) << c.set;
        EXPECT_TRUE(Vector4Near(Vec(std::string(c.get) + "(light)"), nVector(0.5f, -2.0f, 3.0f, 1.0f), 0.0f)) << c.get;
    }

    EXPECT_EQ(Eval("ItemHasTarget(light)"), "true");
    // ItemSetNoTarget only clears the flag. The target vector stays in place for ItemGetTarget.
    Exec("ItemSetNoTarget(light)");
    EXPECT_EQ(Eval("ItemHasTarget(light)"), "false");
    EXPECT_TRUE(VectorNear(Vec("ItemGetTarget(light)"), nVector(0.5f, -2.0f, 3.0f), 0.0f));

    // The pivot acts first: scaled by 2, a pivot of (1, 2, 3) puts the origin at (2, 4, 6).
    Exec("ItemSetScale(bare, Vector(2, 2, 2)); ItemSetPivot(bare, Vector(1, 2, 3, 0))");
    EXPECT_TRUE(Vector4Near(Vec("ItemGetPivot(bare)"), nVector(1, 2, 3, 1), 0.0f));
    // The pivot is kept both as a vector with w 1 and as a translation matrix.
    EXPECT_TRUE(MatrixNear(Node(bare)->GetPivot(), nMatrix4::Translation(nVector(1, 2, 3)), 0.0f));
    EXPECT_TRUE(Vector4Near(Vec("ItemGetWorldPosition(bare)"), nVector(2, 4, 6, 1), 1e-6f));

    // The previous world matrix is set natively, so only the translation read by the getter is
    // tested.
    Node(bare)->SetPreviousWorldMatrix(nMatrix4::Translation(nVector(7, 8, 9)));
    EXPECT_TRUE(Vector4Near(Vec("ItemGetPreviousWorldPosition(bare)"), nVector(7, 8, 9, 1), 0.0f));
}

// Each order builds the rotation its own way; a rotation read back as a matrix and written
// into an item of the same order gives the same angles.
TEST_F(ItemTransformAPI, RotationOrdersAndRotationMatrices)
{
    const nVector angles(0.3f, -0.4f, 0.5f);
    for (int32_t order = RotationOrderZYX; order <= RotationOrderXY; ++order) {
        SCOPED_TRACE(order);
        const std::string o = std::to_string(order);
        // Both items get the same order, so the matrix read from bare is turned back into angles
        // under the order it was built with.
        Exec("ItemSetRotationOrder(bare, " + o + "); ItemSetRotationOrder(trigger, " + o + ")");
        EXPECT_EQ(Eval("ItemGetRotationOrder(bare)"), o);
        Exec("ItemSetRotation(bare, Vector(0.3, -0.4, 0.5)); ItemSetRotationMatrix(trigger, ItemGetRotationMatrix(bare))");
        // Under the XY order only two angles take part. The Z angle reads back as 0.
        nVector expected = order == RotationOrderXY ? nVector(0.3f, -0.4f, 0.0f) : angles;
        EXPECT_TRUE(VectorNear(Vec("ItemGetRotation(trigger)"), expected, 1e-5f));
        // bare has no scale yet, so its rotation matrix must equal the plain Euler matrix for that
        // order.
        EXPECT_TRUE(MatrixNear(Mat3("ItemGetRotationMatrix(bare)"), nMatrix3::FromEuler(0.3f, -0.4f, 0.5f, (nRotationOrder)order), 1e-6f));
    }
    // Orders differ: the same angles give another matrix under ZYX than under XYZ.
    Exec("ItemSetRotationOrder(trigger, RotationOrderXYZ); ItemSetRotation(trigger, Vector(0.3, -0.4, 0.5)); ItemSetRotationOrder(bare, RotationOrderZYX)");
    EXPECT_FALSE(MatrixNear(Mat3("ItemGetRotationMatrix(bare)"), Mat3("ItemGetRotationMatrix(trigger)"), 1e-3f));

    log.Clear();
    // Both out-of-range orders are logged and ignored, so bare keeps the ZYX order set just
    // before.
    Exec("ItemSetRotationOrder(bare, 7); ItemSetRotationOrder(bare, -1)");
    EXPECT_EQ(log.Lines(), (Lines{"[!] Rotation order 7 of item 'bare' is not one of 0 to 6; order kept.\n",
                                  "[!] Rotation order -1 of item 'bare' is not one of 0 to 6; order kept.\n"}));
    EXPECT_EQ(Node(bare)->GetRotationOrder(), RotationOrderZYX);

    // The rotation matrix carries the world scale: its columns have the scale's length.
    Exec("ItemSetScale(bare, Vector(2, 3, 4))");
    nMatrix3 scaled = Mat3("ItemGetRotationMatrix(bare)");
    const float lengths[3] = {2, 3, 4};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(scaled.GetColumn(c).Length(), lengths[c], 1e-5f) << c;
}

// A world matrix set under a rotated, scaled parent is kept exactly; the local matrix and the
// components follow from the parent's inverse.
TEST_F(ItemTransformAPI, MatricesWorldAndLocalUnderAParent)
{
    // std::to_string gives kPi / 2 to six decimals, so the quarter turn is slightly short. The
    // world checks below therefore use 1e-5.
    Exec("ItemSetPosition(trigger, Vector(10, 0, 0)); ItemSetRotation(trigger, Vector(0, " + std::to_string(kPi / 2) + ", 0));"
                                                                                                                       "ItemSetScale(trigger, Vector(2, 2, 2)); ItemSetParent(object, trigger); ItemSetPosition(object, Vector(1, 0, 0))");
    // The parent's world matrix is kept to check the child's world matrix, and again later when
    // full inheritance is restored.
    nMatrix4 parent = Mat4("ItemGetMatrix(trigger)");
    // The local matrix holds only the child's own position, exactly.
    EXPECT_TRUE(MatrixNear(Mat4("ItemGetLocalMatrix(object)"), nMatrix4::Translation(nVector(1, 0, 0)), 0.0f));
    EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(object)"), parent * nMatrix4::Translation(nVector(1, 0, 0)), 1e-5f));
    // The child's origin is one unit along the parent's X, turned to -Z and doubled.
    EXPECT_TRUE(VectorNear(Vec("ItemGetWorldPosition(object)"), nVector(10, 0, -2), 1e-5f));

    nMatrix4 inverse = Mat4("ItemGetInverseMatrix(object)");
    // The inverse getter must undo the world matrix to within rounding.
    EXPECT_TRUE(MatrixNear(inverse * Mat4("ItemGetMatrix(object)"), nMatrix4(), 1e-5f));

    // A target pose with translation (3, 4, 5) and a rotation of 0.5 about X.
    nMatrix4 wanted = nMatrix4::Translation(nVector(3, 4, 5)) * nMatrix4::FromMatrix3(nMatrix3::RotationX(0.5f));
    Hold("wanted", wanted);
    struct Case
    {
        const char* call;
        bool exact;
    };
    // ItemSetMatrix keeps the matrix bit for bit. ItemSnapshotMatrix only comes within 1e-5.
    const Case cases[] = {{"ItemSetMatrix(object, wanted)", true}, {"ItemSnapshotMatrix(object, wanted)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Each case starts from the same pose, not from the result of the case before.
        Exec("ItemSetPosition(object, Vector(0, 0, 0))");
        Exec(c.call);
        EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(object)"), wanted, c.exact ? 0.0f : 1e-5f));
        // The local matrix that gives "wanted" under the parent. Its translation column is the
        // expected position.
        nMatrix4 local = Node(trigger)->GetInverseWorldMatrix() * wanted;
        EXPECT_TRUE(MatrixNear(Mat4("ItemGetLocalMatrix(object)"), local, 1e-5f));
        EXPECT_TRUE(VectorNear(Vec("ItemGetPosition(object)"), local.GetColumn(3, true), 1e-5f));
        // The parent scales by 2 and "wanted" has no scale, so the derived local scale is 0.5.
        EXPECT_TRUE(VectorNear(Vec("ItemGetScale(object)"), nVector(0.5f, 0.5f, 0.5f), 1e-5f));
        // A component setter rebuilds from the derived components: the pose does not jump.
        Exec("ItemSetScale(object, ItemGetScale(object))");
        // The tolerance is 1e-4, not 1e-5, because rebuilding from derived components adds
        // rounding.
        EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(object)"), wanted, 1e-4f));
    }

    // Only the position follows the parent: the child keeps its own rotation and no scale.
    Exec("ItemSetMatrix(object, Matrix4()); ItemSetPosition(object, Vector(1, 0, 0)); ItemSetRotation(object, Vector(0, 0, 0));"
         "ItemSetScale(object, Vector(1, 1, 1)); ItemSetLinkInheritsPositionOnly(object, true)");
    // The child here is at local (1, 0, 0), with no rotation and unit scale.
    nMatrix4 onlyPosition = Mat4("ItemGetMatrix(object)");
    // With position-only inheritance, the world matrix has no rotation or scale from the parent.
    EXPECT_TRUE(MatrixNear(nMatrix3::FromMatrix4(onlyPosition), nMatrix3(), 1e-5f));
    // The position itself still passes through the parent's full transform, giving (10, 0, -2) as
    // before, not (11, 0, 0).
    EXPECT_TRUE(VectorNear(onlyPosition.GetColumn(3, true), nVector(10, 0, -2), 1e-5f));
    Exec("ItemSetLinkInheritsPositionOnly(object, false)");
    // Turning it off restores the same world matrix as full inheritance.
    EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(object)"), parent * nMatrix4::Translation(nVector(1, 0, 0)), 1e-5f));
}

// A target turns the world matrix; a snapshot makes that pose the item's own components, so
// it stays when the target goes.
TEST_F(ItemTransformAPI, SnapshotTransformationKeepsATargetedPose)
{
    Exec("ItemSetPosition(trigger, Vector(0, 0, 0)); ItemSetTarget(trigger, Vector(5, 0, 0))");
    // A target at (5, 0, 0) from the origin turns the world matrix away from identity.
    nMatrix4 aimed = Mat4("ItemGetMatrix(trigger)");
    EXPECT_FALSE(MatrixNear(aimed, nMatrix4(), 1e-3f));
    Exec("ItemSetNoTarget(trigger)");
    // Without a target, the trigger's own components give identity again.
    EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(trigger)"), nMatrix4(), 1e-6f));
    // The snapshot is taken while the target still acts, so the aimed pose becomes the trigger's
    // own components.
    Exec("ItemSetTarget(trigger, Vector(5, 0, 0)); ItemSnapshotTransformation(trigger); ItemSetNoTarget(trigger)");
    EXPECT_TRUE(MatrixNear(Mat4("ItemGetMatrix(trigger)"), aimed, 1e-5f));
}

TEST_F(ItemTransformAPI, BoundsAsMinMax)
{
    // Rotated a quarter turn about Y, the box's z extent lies along x in the world.
    Exec("ItemSetPosition(object, Vector(10, 0, 0)); ItemSetScale(object, Vector(2, 2, 2));"
         "ItemSetRotation(object, Vector(0, " +
         std::to_string(kPi / 2) + ", 0)); ItemSetPosition(bare, Vector(1, 2, 3));"
                                   "ItemSetPosition(light, Vector(4, 5, 6)); ItemComputeMinMax(object)");
    const nVector o(0, 0, 0);
    struct Case
    {
        const char* call;
        nVector min;
        nVector max;
    };
    const Case cases[] = {
        {"ItemGetLocalMinMax(object)", nVector(-1, -2, -3), nVector(1, 2, 3)},
        {"ItemGetWorldMinMax(object)", nVector(4, -4, -2), nVector(16, 4, 2)},
        {"ItemGetMinMax(object)", nVector(-1, -2, -3), nVector(1, 2, 3)},
        {"ItemGetLocalMinMax(bare)", o, o},
        {"ItemGetWorldMinMax(bare)", nVector(1, 2, 3), nVector(1, 2, 3)},
        {"ItemGetLocalMinMax(light)", o, o},
        {"ItemGetWorldMinMax(light)", o, o},
    };
    for (const Case& c : cases) {
        nMinMax box = Box(c.call);
        EXPECT_TRUE(VectorNear(box.min, c.min, 1e-5f)) << c.call;
        EXPECT_TRUE(VectorNear(box.max, c.max, 1e-5f)) << c.call;
    }
    // A plain node's box is its world translation as last computed.
    Node(light)->GetWorldMatrix();
    // After the world matrix has been computed natively, the same light gives its position as a
    // point box, exactly.
    nMinMax point = Box("ItemGetMinMax(light)");
    EXPECT_TRUE(VectorNear(point.min, nVector(4, 5, 6), 0.0f));
    EXPECT_TRUE(VectorNear(point.max, nVector(4, 5, 6), 0.0f));
}

}  // namespace
