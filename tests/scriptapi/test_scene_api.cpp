// The Scene, Camera, Object, Light, Group, Instance, Trigger and AIPath families through real Squirrel on a
// fixture scene with a Bullet world and every item kind the scene builds (camera, objects
// with and without geometry and bodies, lights, a trigger, a group): their names and
// constants against the manifests, tables of calls and results with the exact error texts,
// and a sweep of every function with wrong kinds, null and deleted objects and boundary
// numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/nBounds.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWorld.h"
#include "resources/nGeometry.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"
#include "scene/nAIPath.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "script/nCObject.h"
#include "scriptapi/nAIPathScriptAPI.h"
#include "scriptapi/nSceneScriptAPI.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nMathExpect.h"
#include "tests/support/nTempDir.h"

namespace {

// Every test starts from one scene named yard. It has a shared cube geometry and six items: a
// camera, two box bodies, an object without geometry, a light and a trigger. A group holds the two
// bodies. Each item is held in script under its own name as a plain Item, and null handles of each
// kind stand in for missing arguments.
class SceneAPI : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        // Wrapped so that a failed assertion in the base setup stops here, before any scene call
        // is made.
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        // Each update later takes 167 ticks off a script suspension.
        // GlobalsPosesAndSuspendedUpdates counts on this exact figure: 400 ticks outlast two
        // updates (334 ticks), and only one of the next two updates runs the script.
        SetEngineFrameTime(&engine, 167);
        // Wrapped for the same reason as the base setup: nothing below may run on a scene that
        // failed to come up.
        ASSERT_NO_FATAL_FAILURE(CreateScene(true));
        // The name shows up in the expected texts, as in "yard/yard" and "scene 'yard'" in the log
        // lines.
        scene->SetName("yard");
        // Bounds of -1 to 1 on each axis give the objects that use this geometry a box of size 2.
        // The culling test needs that box: at z 100 it spans 99 to 101, which is across the far
        // plane.
        cube = new nGeometry(&engine);
        cube->bounds = nMinMax(nVector(-1.0f, -1.0f, -1.0f), nVector(1.0f, 1.0f, 1.0f));

        // Because the camera sits at the origin, a point straight ahead at (0, 0, 10) maps to the
        // screen centre 0.5 0.5.
        camera = scene->CreateCamera("cam");  // at the origin, looking along +z
        scene->SetCurrentCamera(camera->GetItem());
        // The crate is a dynamic body ten units in front of the camera. The floor is a static body
        // whose box spans y -6 to -4. A ray cast down from y 20 therefore meets its top at y -4, a
        // distance of 24.
        crate = Body(scene->CreateObject("crate", cube.Get()), PhysicItemDynamic, nVector(0, 0, 10));
        floor = Body(scene->CreateObject("floor", cube.Get()), PhysicItemStatic, nVector(0, -5, 0));
        // Built with no geometry, so ObjectGetGeometry reads null for it and culling reports it as
        // outside.
        bare = scene->CreateObject("bare", 0);
        sun = scene->CreateLight("sun", LightTypeParallel, 1.0f);
        zone = scene->CreateTrigger("zone");
        // The trigger sits at x 20 and is scaled by 4. A ray along +x from the origin reaches it
        // within a range of 100 but not within 5. Items moved to (20, 1, 0) or (19, 0, 0) count as
        // inside it.
        zone->GetItem()->SetPosition(nVector(20, 0, 0));
        zone->GetItem()->SetScale(nVector(4, 4, 4));
        group = scene->CreateGroup("boxes");
        // The group holds only the two bodies, so group calls must never touch the camera, the
        // light or the trigger.
        group->AddItem(crate, true);
        group->AddItem(floor, true);
        // Each item is set up and then reset, in that order, before any script sees it. Held as
        // objectTypeItem, the globals cam, crate and the rest are plain Items, which is why a
        // kind-specific function given one reports "got 'Item'".
        for (nMItem* item : {camera, crate, floor, bare, sun, zone}) {
            item->Setup();
            item->Reset();
            Hold(item->GetName().GetCStr(), item, objectTypeItem);
        }
        Hold("yard", scene, objectTypeScene);
        Hold("boxes", group, objectTypeGroup);
        // Null handles of each kind. They check which calls return quietly on null and which raise
        // "CObject is null".
        Hold("noScene", 0, objectTypeScene);
        Hold("noGroup", 0, objectTypeGroup);
        Hold("noObject", 0, objectTypeObject);
        // Kind-specific handles come from the cast functions. The cases below pass both kinds to
        // show which one each function takes.
        Exec("::camera <- ItemCastToCamera(cam); ::crateObject <- ItemCastToObject(crate);"
             "::bareObject <- ItemCastToObject(bare); ::sunLight <- ItemCastToLight(sun);"
             "::zoneTrigger <- ItemCastToTrigger(zone);");
    }

    void TearDown() override
    {
        // The base teardown runs first. The shared cube reference is let go only after it.
        nScriptAPITest::TearDown();
        cube.Release();
    }

    // A box body of size 2 in the mode, placed at position.
    nMItem* Body(nMItem* item, int32_t mode, const nVector& position)
    {
        item->GetItem()->SetPosition(position);
        nPhysicShape* shape = item->GetPhysicItem()->AddShape();
        shape->SetTypeAndSize(PhysicShapeBox, nVector(2, 2, 2));
        shape->mass = 1.0f;
        item->GetPhysicItem()->SetMode(mode);
        return item;
    }

    std::string Names(const std::string& array)
    {
        // Joins the ItemGetName of each element of any script array expression, in array order,
        // with commas. The function is called at once. An empty array gives "". For example,
        // "SceneGetItemChildrenList(yard, crate)" gives "bare" once bare is parented to the crate.
        return Eval("(function() { local s = \"\"; foreach (i in " + array +
                    ") s += (s.len() ? \",\" : \"\") + ItemGetName(i); return s; })()");
    }

    // The call log that the recording renderer writes into. RenderingDrivesTheCurrentRenderer
    // reads it by prefix and by count.
    nCallLog calls;
    // Stays empty except in the test that drives a renderer.
    std::unique_ptr<nRecordingRenderer> renderer;  // outlives the scene when made
    nSharedPtr<nGeometry> cube;
    nMItem* camera = 0;
    nMItem* crate = 0;
    nMItem* floor = 0;
    nMItem* bare = 0;
    nMItem* sun = 0;
    nMItem* zone = 0;
    nGroup* group = 0;
};

// The names each registrar adds are exactly the manifest's, with their parameter counts, and
// the constants have the manifest's values.
TEST_F(SceneAPI, CensusOfNamesMasksAndConstantsAgainstTheManifests)
{
    // One family: its function and constant manifests, the registrars whose additions together
    // must match them, and the row counts each manifest must have.
    struct Family
    {
        const char* functions;
        const char* constants;
        std::vector<void (*)(HSQUIRRELVM)> registrars;
        size_t functionCount, constantCount;
    };
    // The fixed counts pin the size of each manifest, so a row dropped from or added to a manifest
    // fails the ASSERT even when names and registrars still agree.
    const Family families[] = {
        {"scene_functions.tsv", "scene_constants.tsv", {RegisterSceneScriptAPI}, 74, 29},
        {"scene_item_functions.tsv", "scene_item_constants.tsv", {RegisterCameraScriptAPI, RegisterObjectScriptAPI, RegisterLightScriptAPI, RegisterGroupScriptAPI, RegisterInstanceScriptAPI, RegisterTriggerScriptAPI}, 52, 7},
        {"aipath_functions.tsv", "aipath_constants.tsv", {RegisterAIPathScriptAPI}, 10, 1},
    };
    // For each family, the sorted names from both manifests must equal the sorted names the
    // registrars add. Sorting removes the order, but a name added twice still makes the lists
    // differ.
    for (const Family& family : families) {
        std::vector<ManifestFunction> functions = ReadFunctionManifest(family.functions);
        std::vector<ManifestConstant> constants = ReadConstantManifest(family.constants);
        ASSERT_EQ(functions.size(), family.functionCount) << family.functions;
        ASSERT_EQ(constants.size(), family.constantCount) << family.constants;
        std::vector<std::string> expected, added;
        for (const ManifestFunction& f : functions) expected.push_back(f.name);
        for (const ManifestConstant& c : constants) expected.push_back(c.name);
        // The item family has six registrars. Their additions are pooled and compared against a
        // single manifest, so a function may move between these registrars without failing.
        for (auto registrar : family.registrars)
            for (const std::string& name : NamesAddedBy(registrar)) added.push_back(name);
        std::sort(expected.begin(), expected.end());
        std::sort(added.begin(), added.end());
        EXPECT_EQ(added, expected) << family.functions;
        std::vector<Function> registered;
        // The c_str pointers stay valid because the functions vector is not changed while the
        // registered entries are in use.
        for (const ManifestFunction& f : functions) registered.push_back({f.name.c_str(), MaskEntries(f.mask)});
        ExpectFunctions(registered.data(), registered.size());
        for (const ManifestConstant& c : constants) {
            // A negative nullKind marks a plain number constant, compared as decimal text. Any
            // other value marks a null object whose type() must equal that kind.
            if (c.nullKind < 0) EXPECT_EQ(Eval(c.name), std::to_string(c.value)) << c.name;
            else EXPECT_EQ(Eval(c.name + ".isNull() && " + c.name + ".type() == " + std::to_string(c.nullKind)), "true") << c.name;
        }
    }
}

TEST_F(SceneAPI, GlobalsStoreWhatTheyAreGivenAndColourSettersRefuseOtherValues)
{
    // ExpectEvals runs the cases in order and state carries from one to the next. Each getter
    // therefore reads back the setter just before it, and the refused colours are followed by
    // getters showing the earlier values (0.5 0.25 1 and 0 1 0) still in place.
    const Expected cases[] = {
        {"SceneGetName(yard) + \"/\" + SceneGetPath(yard)", "yard/yard"},
        {"SceneSetAmbientIntensity(yard, 0.25)", "null"},
        {"SceneGetAmbientIntensity(yard)", "0.25"},
        {"SceneSetAmbientColor(yard, Vector(0.5, 0.25, 1, 0.5))", "null"},
        {"SceneGetAmbientColor(yard).w", "0.5"},
        {"SceneSetBackgroundColor(yard, Vector(0.1, 0.2, 0.3, 0))", "null"},
        {"SceneGetBackgroundColor(yard)", "0.1 0.2 0.3"},
        {"SceneSetFog(yard, true, Vector(1, 0, 0), 10, 20)", "null"},
        {"SceneGetFogNear(yard) + \" \" + SceneGetFogFar(yard)", "10 20"},
        // Disabled fog: both distances 0, the colour kept.
        {"SceneSetFog(yard, false, Vector(0, 1, 0), 10, 20)", "null"},
        {"SceneGetFogNear(yard) + \" \" + SceneGetFogFar(yard)", "0 0"},
        {"SceneGetFogColor(yard)", "0 1 0"},
        // Anything but a Vector is refused and the colour stays.
        {"SceneSetAmbientColor(yard, cam)", "error: Invalid instance type"},
        {"SceneSetBackgroundColor(yard, Matrix3())", "error: Invalid instance type"},
        {"SceneSetFog(yard, true, boxes, 1, 2)", "error: Invalid instance type"},
        {"SceneGetAmbientColor(yard)", "0.5 0.25 1"},
        {"SceneGetFogColor(yard)", "0 1 0"},
        {"SceneSetAmbientColor(yard, 1)", "error: SceneSetAmbientColor: parameter 2 (colour) is an integer, not a Vector"},
        {"SceneGetAmbientIntensity(noScene)", "error: CObject is null"},
        {"SceneGetAmbientIntensity(cam)", "error: Expected 'Scene' got 'Item'"},
        {"SceneSetRenderless(yard, true)", "null"},
    };
    // Beyond the script results, the flag set by SceneSetRenderless must be present on the native
    // scene.
    ExpectEvals(cases);
    EXPECT_EQ(scene->GetFlags() & SceneFlagRenderless, (uint32_t)SceneFlagRenderless);
    // SceneEnd only sets the quit flag. It is checked on the native scene.
    Exec("SceneEnd(yard);");
    EXPECT_EQ(scene->GetFlags() & SceneFlagQuit, (uint32_t)SceneFlagQuit);
}

TEST_F(SceneAPI, FindingListingAndAddingItems)
{
    // Parented first, so that the crate has a child for SceneFindItemChild and
    // SceneGetItemChildrenList.
    Exec("ItemSetParent(bare, crate);");
    // Six is the count of fixture items; the group is not an item. SceneFindItem has its own error
    // texts: "Expected scene or instance" for the wrong kind and "Null object" for null, in place
    // of the usual ones. SceneGetCurrentCamera returns a Camera, so ItemGetName refuses it until
    // CameraGetItem is applied.
    const Expected cases[] = {
        {"SceneGetItemList(yard).len()", "6"},
        {"SceneFindItem(yard, \"floor\").type() == EngineTypeItem", "true"},
        {"ItemGetName(SceneFindItem(yard, \"floor\"))", "floor"},
        {"SceneFindItem(yard, \"nothing\").isNull()", "true"},
        {"ItemGetName(SceneFindItemChild(yard, crate, \"bare\"))", "bare"},
        {"SceneFindItem(cam, \"floor\")", "error: Expected scene or instance"},
        {"SceneFindItem(boxes, \"floor\")", "error: Expected scene or instance"},
        {"SceneFindItem(noScene, \"floor\")", "error: Null object"},
        {"SceneFindItem(NullItem, \"floor\")", "error: Null object"},
        {"SceneFindGroup(yard, \"boxes\").type() == EngineTypeSceneGroup", "true"},
        {"SceneFindGroup(yard, \"none\").isNull()", "true"},
        {"ItemGetName(SceneGetCurrentCamera(yard))", "error: Expected 'Item' got 'Camera'"},
        {"ItemGetName(CameraGetItem(SceneGetCurrentCamera(yard)))", "cam"},
        {"SceneFindConstraint(yard, \"hinge\").isNull()", "true"},
    };
    ExpectEvals(cases);
    // The list keeps creation order, and parenting bare under the crate leaves bare in the
    // top-level list.
    EXPECT_EQ(Names("SceneGetItemList(yard)"), "cam,crate,floor,bare,sun,zone");
    EXPECT_EQ(Names("SceneGetItemChildrenList(yard, crate)"), "bare");
    EXPECT_EQ(Names("SceneGetItemChildrenList(yard, floor)"), "");

    // New items come set up and reset, under their kind.
    Exec("::added <- [SceneAddObject(yard, \"o\"), SceneAddCamera(yard, \"c\"), SceneAddLight(yard, \"l\")];");
    // Each Add call returns a handle of its own kind, not a plain Item.
    EXPECT_EQ(Eval("added[0].type() == EngineTypeObject && added[1].type() == EngineTypeCamera &&"
                   " added[2].type() == EngineTypeLight"),
              "true");
    // A new light reads as type 1, the same value LightSetType(…, LightTypePoint) reads back in
    // LightsOfEveryType.
    EXPECT_EQ(Eval("LightGetType(added[2])"), "1");
    // Two lights: the fixture's sun and the new "l". The newest is the tail, and it carries a
    // priority of 0.5.
    EXPECT_EQ(scene->GetLights().GetCount(), 2);
    EXPECT_FLOAT_EQ(scene->GetLights().GetTail()->value->GetPriority(), 0.5f);
    Exec("SceneSetCurrentCamera(yard, added[1]);");
    EXPECT_EQ(Eval("ItemGetName(CameraGetItem(SceneGetCurrentCamera(yard)))"), "c");
    // A current camera that is not a camera's node reads as none.
    scene->SetCurrentCamera(crate->GetItem());
    // The crate's node is not a camera's node, so no Camera handle can be made from it.
    EXPECT_EQ(Eval("SceneGetCurrentCamera(yard).isNull()"), "true");

    // The duplicate keeps the name "floor". The object count of 5 is crate, floor and bare, plus
    // "o" added above, plus this duplicate.
    EXPECT_EQ(Eval("ItemGetName(SceneDuplicateItem(yard, floor))"), "floor");
    EXPECT_EQ(scene->GetObjects().GetCount(), 5);

    // A camera of another scene does not become this one's.
    nScene other(&engine, &vm);
    // The other scene lives on the stack of this test, and its name appears in no expected line
    // here.
    other.SetName("other");
    Hold("other", &other, objectTypeScene);
    Exec("::otherEye <- SceneAddCamera(other, \"e\");");
    log.Clear();
    // The current camera is set back to cam first, because the step above left it on the crate's
    // node. The check below can then see that the refused camera did not replace it.
    scene->SetCurrentCamera(camera->GetItem());
    Exec("SceneSetCurrentCamera(yard, otherEye);");
    // The refusal is a single log line. The call itself returns without a script error.
    EXPECT_EQ(log.Lines(), (Lines{"[*] Camera 'e' is not an item of scene 'yard': the current camera is kept.\n"}));
    EXPECT_EQ(scene->GetCurrentCamera(), camera->GetItem());
}

// An instance item (kind 6) is searched as an instance: it keeps no group here and finds
// nothing; cast to an Instance object it is refused.
TEST_F(SceneAPI, FindingInAnInstance)
{
    // A minimal managed item whose node is registered as an instance, with no template behind it.
    // The node member is built after the nMItem base and before the constructor body, so SetNode
    // gets a live node. The destructor calls RaiseOnDelete before the node goes.
    struct InstanceItem : nMItem
    {
        explicit InstanceItem(nScene* scene) : nMItem(scene), node(scene->GetEngine()) { SetNode(&node, ManagedItemInstance); }
        ~InstanceItem() override { RaiseOnDelete(); }
        void Evaluate() override {}
        void UpdateTransform() override {}
        nItem node;
    };
    nMItem* instance = new InstanceItem(scene);
    // Handed to the scene under the name "houses", so it takes part in lookups like any created
    // item.
    scene->AddCreatedItem(instance, "houses");
    Hold("houses", instance, objectTypeItem);
    // With no template copy, every lookup through the instance item comes back null. Once cast to
    // an Instance object, it is no longer taken as a place to search.
    const Expected cases[] = {
        {"SceneFindItem(houses, \"crate\").isNull()", "true"},
        {"SceneFindItemChild(houses, crate, \"bare\").isNull()", "true"},
        {"SceneFindGroup(houses, \"boxes\").isNull()", "true"},
        {"SceneFindItem(ItemCastToInstance(houses), \"crate\")", "error: Expected scene or instance"},
        {"SceneFindItem(Vector(1, 2, 3), \"crate\")", "error: Expected scene or instance"},
    };
    ExpectEvals(cases);
}

// A real instance is searched through the copy of its template: its items listed (as an
// Instance object), found by name and by path, its groups found.
TEST_F(SceneAPI, AnInstanceListsAndFindsTheItemsOfItsTemplateCopy)
{
    nTempDir dir;
    // Two objects, box with UId 0 and tool with UId 1, and a group kit that names item 1. The
    // group therefore lists a single item.
    dir.Write("shed.nms", "<NML=1.0>\n<Scene= <Items=\n"
                          "<MObject= <MItem= <Id=\"box\"> <UId=0> <Active> > <Object= > >\n"
                          "<MObject= <MItem= <Id=\"tool\"> <UId=1> <Active> > <Object= > > >\n"
                          "<Groups= <Group= <Id=\"kit\"> <Item=1> > > >\n");
    // One instance is built from the file and one with no path. The empty one must list nothing
    // and find no group.
    nMItem* shed = scene->CreateInstance("shed", dir.Path("shed.nms").c_str());
    nMItem* empty = scene->CreateInstance("empty", 0);
    Hold("shed", shed, objectTypeItem);
    Hold("empty", empty, objectTypeItem);
    // Before SetupTemplate no copy exists, so the instance lists nothing and finds nothing.
    const Expected before[] = {
        {"InstanceGetItemList(ItemCastToInstance(shed)).len()", "0"},
        {"SceneFindItem(shed, \"box\").isNull()", "true"},
    };
    ExpectEvals(before);
    // Makes the copy that every case below searches.
    ASSERT_TRUE(nInstance::FromItem(shed)->SetupTemplate());
    // Items of the copy are reached through the instance, through the scene by the path
    // "shed/box", and through the methods on the handle. The copied items are parented to the
    // instance item. InstanceGetItemList needs an Instance handle: a plain Item is refused by
    // kind, and a cast from a non-instance is refused by the cast.
    const Expected cases[] = {
        {"(function() { local s = \"\"; foreach (i in InstanceGetItemList(ItemCastToInstance(shed))) s += ItemGetName(i) + \" \"; return s; })()",
         "box tool "},
        {"InstanceGetItemList(ItemCastToInstance(empty)).len()", "0"},
        {"InstanceGetItemList(shed)", "error: Expected 'Instance' got 'Item'"},
        {"InstanceGetItemList(ItemCastToInstance(crate))", "error: Cannot cast item to instance"},
        {"ItemGetName(SceneFindItem(shed, \"tool\"))", "tool"},
        {"ItemGetName(SceneFindItem(yard, \"shed/box\"))", "box"},
        {"GroupGetItemList(SceneFindGroup(shed, \"kit\")).len()", "1"},
        {"SceneFindGroup(empty, \"kit\").isNull()", "true"},
        {"ItemGetName(shed.findItem(\"box\"))", "box"},
        {"shed.findGroup(\"kit\").isNull()", "false"},
        {"ItemGetName(ItemGetParent(SceneFindItem(shed, \"box\")))", "shed"},
    };
    ExpectEvals(cases);
}

// A scene's paths found by name and queried; a path of a deleted content reads as deleted.
TEST_F(SceneAPI, PathsAreFoundAndQueriedAndReadAsDeletedWithTheirScene)
{
    nTempDir dir;
    // The lane has X knots at times 0, 1 and 2 with values 0, 10 and 10, while Y stays 0 and Z
    // stays 2. At time 0.5 it reads (5, 0, 2). The closest point to (10, 4, 2) is (10, 0, 2), at
    // time 1.
    dir.Write("paths.nml",
              "<NML=1.0>\n<Scene= <Paths= <Motion= <Id=\"lane\">"
              " <Channel= <Id=\"PositionX\"> <Curve= <Knot= <Count=3> <Knot=\"0:0\"> <Knot=\"1:10\"> <Knot=\"2:10\"> > > >"
              " <Channel= <Id=\"PositionY\"> <Curve= <Knot= <Count=1> <Knot=\"0:0\"> > > >"
              " <Channel= <Id=\"PositionZ\"> <Curve= <Knot= <Count=1> <Knot=\"0:2\"> > > > > > >\n");
    // The load through noScene runs in the same chunk as the lookup that sets ::lane, which every
    // case below uses.
    Exec("SceneLoadAIPath(yard, \"" + dir.Path("paths.nml") + "\"); SceneLoadAIPath(noScene, \"x\");"
                                                              "::lane <- SceneFindAIPath(yard, \"lane\");");
    // Time 2.5 reads as time 0.5 does. After the matrix with m13 set to 1, the same time reads 1
    // higher in y, so the matrix applies to positions read afterwards.
    const Expected cases[] = {
        {"SceneAIPathFind(yard, \"lane\").isNull()", "false"},
        {"SceneFindAIPath(yard, \"none\").isNull()", "true"},
        {"SceneFindAIPath(noScene, \"lane\").isNull()", "true"},
        {"AIPathGetPosition(lane, 0.5)", "5 0 2"},
        {"AIPathGetPosition(lane, 2.5)", "5 0 2"},
        {"AIPathGetClosestPoint(lane, Vector(10, 4, 2))", "10 0 2"},
        {"AIPathGetClosestPosition(lane, Vector(-3, 0, 2))", "0 0 2"},
        {"AIPathGetClosestTime(lane, Vector(10, 4, 2))", "1"},
        {"(function() { local m = Matrix4(); m.m13 = 1; return AIPathSetMatrix(lane, m); })()", "null"},
        {"AIPathGetMatrix(lane).m13", "1"},
        {"AIPathGetPosition(lane, 0.5)", "5 1 2"},
        {"AIPathGetMotion(lane).isNull()", "false"},
        {"AIPathGetPosition(NullPath, 0)", "error: CObject is null"},
        {"AIPathGetClosestTime(lane, cam)", "error: Invalid instance type"},
        {"AIPathIsValid(lane)", "true"},
    };
    ExpectEvals(cases);
    // Deleting the content invalidates the lane that was looked up before it.
    scene->DeleteContent(false);
    EXPECT_EQ(Eval("AIPathIsValid(lane)"), "false");
}

// Deleting only queues; the queue is flushed by the next update unless held.
TEST_F(SceneAPI, TheDeletionQueueHeldAndFlushed)
{
    // With the queue on, one object and one item are queued and stay alive through an update until
    // the explicit flush.
    Exec("SceneEnableItemDeletionQueue(yard, true); SceneDeleteObject(yard, bareObject); SceneDeleteItem(yard, sun);");
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 2);
    Exec("SceneUpdate(yard);");
    // ObjectIsValid takes Item handles as well as Object handles.
    EXPECT_EQ(Eval("ObjectIsValid(bare) && ObjectIsValid(sun)"), "true");
    Exec("SceneFlushDeletionQueue(yard);");
    // The flush invalidates every handle to the deleted items, including the Object handle cast
    // from bare.
    EXPECT_EQ(Eval("ObjectIsValid(bare) || ObjectIsValid(sun) || ObjectIsValid(bareObject)"), "false");
    // A handle whose native is gone reports the kind 'Deleted native'.
    EXPECT_EQ(Eval("ItemGetName(bare)"), "error: Expected 'Item' got 'Deleted native'");

    // With the queue off, deleting light b still leaves one entry in the queue. Deleting a name
    // that matches nothing adds none.
    Exec("SceneEnableItemDeletionQueue(yard, false); SceneAddLight(yard, \"a\"); SceneAddLight(yard, \"b\");"
         "SceneAddLight(yard, \"c\"); SceneDeleteLight(yard, \"b\"); SceneDeleteLight(yard, \"none\");");
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 1);
    // The first call queues a and c, for a total of 1 + 2 = 3. The second call adds nothing, and
    // b, already queued, is not queued again.
    Exec("SceneDeleteAllLights(yard); SceneDeleteAllLights(yard);");
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 3);
    Exec("SceneUpdate(yard);");
    EXPECT_EQ(scene->GetLights().GetCount(), 0);
    // Four items remain: cam, crate, floor and zone, since bare and sun went in the flush above.
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "4");

    log.Clear();
    // The deprecated call still returns null and logs its one deprecation line.
    EXPECT_EQ(Eval("SceneSetItemDeletionDelay(yard, 2)"), "null");
    EXPECT_EQ(log.Lines(), (Lines{"[|] SceneSetItemDeletionDelay() is deprecated, please use SceneEnableItemDeletionQueue() instead.\n"}));
}

// Through another scene the item is still queued on its own (and the call says so).
TEST_F(SceneAPI, DeletingThroughTheWrongSceneQueuesOnTheOwner)
{
    nScene other(&engine, &vm);
    other.SetName("other");
    Hold("other", &other, objectTypeScene);
    log.Clear();
    // The item is queued on the scene that owns it, and the log line names both scenes.
    Exec("SceneDeleteItem(other, crate);");
    EXPECT_EQ(log.Lines(), (Lines{"[*] Deleting item 'crate' (uid=1) using the wrong owner scene 'other' "
                                  "(current owner is scene 'yard').\n"}));
    EXPECT_EQ(other.GetDeletionQueue().GetCount(), 0);
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 1);
    Exec("SceneFlushDeletionQueue(yard);");
    EXPECT_EQ(Eval("ObjectIsValid(crate)"), "false");
}

// A deleted group queues its members, and its script objects read as deleted at once.
TEST_F(SceneAPI, DeletingAGroupLeavesNoDanglingGroupObject)
{
    // A second handle to the same group, obtained by lookup. It shows that every handle to a
    // deleted group is invalidated, not only the one passed in.
    Exec("::again <- SceneFindGroup(yard, \"boxes\");");
    // A null scene or a null group returns null with no error. Only a non-group argument is a
    // script error.
    const Expected cases[] = {
        {"SceneDeleteGroup(noScene, boxes)", "null"},
        {"SceneDeleteGroup(yard, noGroup)", "null"},
        {"SceneDeleteGroup(yard, cam)", "error: Expected 'Scene Group' got 'Item'"},
        {"SceneDeleteGroup(yard, boxes)", "null"},
        {"ObjectIsValid(boxes) || ObjectIsValid(again)", "false"},
        {"GroupGetItemList(again)", "error: Expected 'Scene Group' got 'Deleted native'"},
        {"SceneFindGroup(yard, \"boxes\").isNull()", "true"},
    };
    ExpectEvals(cases);
    // The two members of the deleted group, crate and floor, are queued.
    EXPECT_EQ(scene->GetDeletionQueue().GetCount(), 2);
    // Groups that go with the content leave no dangling object either.
    nGroup* kept = scene->CreateGroup("kept");
    Hold("kept", kept, objectTypeGroup);
    Exec("SceneDeleteContent(yard);");
    EXPECT_EQ(Eval("ObjectIsValid(kept)"), "false");
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "0");
}

// Rays against the bodies and against the triggers.
TEST_F(SceneAPI, RaysAgainstBodiesAndTriggers)
{
    Exec("SceneUpdate(yard);");
    // A ray from (0, 10, -10) going up meets nothing. The result table then holds the single key
    // hit, and it is false.
    EXPECT_EQ(Eval("(function() { local r = SceneCollisionRaytrace(yard, Vector(0, 10, -10), Vector(0, 1, 0), -1, 0, 100);"
                   " local k = []; foreach (key, value in r) k.append(key); return k.len() + \" \" + r.hit; })()"),
              "1 false");
    Exec("::ray <- SceneCollisionRaytrace(yard, Vector(0, 20, 0), Vector(0, -1, 0), -1, 0, 0);");
    // A hit fills item, point, normal and distance. The floor's top is at y -4, so the ray from y
    // 20 stops at distance 24 with the normal pointing up. The trigger ray returns the first
    // trigger it meets, or null when the direction or the range misses: the zone starts beyond 5
    // units along +x and lies nowhere along -x.
    const Expected cases[] = {
        {"ray.hit", "true"},
        {"ItemGetName(ray.item)", "floor"},
        {"ray.p", "0 -4 0"},
        {"ray.n", "0 1 0"},
        {"ray.d", "24"},
        {"ray.shape.isNull() && ray.material.isNull()", "true"},
        {"SceneCollisionRaytrace(yard, cam, Vector(0, -1, 0), -1, 0, 0)", "error: Invalid instance type"},
        {"ItemGetName(SceneRaytraceTriggerList(yard, Vector(0, 0, 0), Vector(1, 0, 0), 100))", "zone"},
        {"SceneRaytraceTriggerList(yard, Vector(0, 0, 0), Vector(-1, 0, 0), 100).isNull()", "true"},
        {"SceneRaytraceTriggerList(yard, Vector(0, 0, 0), Vector(1, 0, 0), 5).isNull()", "true"},
        {"SceneRaytraceTriggerList(noScene, Vector(0, 0, 0), Vector(1, 0, 0), 100).isNull()", "true"},
    };
    ExpectEvals(cases);
    // A scene constructed directly rather than through CreateScene. Raytracing through it returns
    // null and its physics frequency reads 0.
    nScene bare2(&engine, &vm);
    Hold("worldless", &bare2, objectTypeScene);
    EXPECT_EQ(Eval("SceneCollisionRaytrace(worldless, Vector(0, 20, 0), Vector(0, -1, 0), -1, 0, 0)"), "null");
    EXPECT_EQ(Eval("SceneGetPhysicFrequency(worldless)"), "0");
}

TEST_F(SceneAPI, PhysicsRateAndGravity)
{
    log.Clear();
    // 0 and -5 are refused and logged, each with three decimals, and the frequency stays 120.
    const Expected cases[] = {
        {"SceneGetPhysicFrequency(yard)", "60"},
        {"SceneSetPhysicFrequency(yard, 120)", "null"},
        {"SceneGetPhysicFrequency(yard)", "120"},
        {"SceneSetPhysicFrequency(yard, 0)", "null"},
        {"SceneSetPhysicFrequency(yard, -5)", "null"},
        {"SceneGetPhysicFrequency(yard)", "120"},
        {"SceneSetGravity(yard, Vector(0, -1, 0))", "null"},
    };
    ExpectEvals(cases);
    EXPECT_EQ(log.Lines(), (Lines{"[!] Ignored physics frequency 0.000: expected a positive number of steps per second.\n",
                                  "[!] Ignored physics frequency -5.000: expected a positive number of steps per second.\n"}));
    // Gravity is stored as given, and its w reads back as 1.
    EXPECT_TRUE(VectorNear(scene->GetPhysicWorld()->GetGravity(), nVector(0, -1, 0), 0.0f));
    EXPECT_EQ(scene->GetPhysicWorld()->GetGravity().w, 1.0f);
    log.Clear();
    // Only the allocate call logs. Enabling deactivation adds no line.
    Exec("ScenePhysicAllocateCollisionNode(yard, 1, 2); ScenePhysicEnableDeactivation(yard, true);");
    EXPECT_EQ(log.Lines(), (Lines{"ScenePhysicAllocateCollisionNode is obsolete.\n"}));
}

TEST_F(SceneAPI, CameraProjectionAndScreenMapping)
{
    // The update runs before any projection is read.
    Exec("SceneUpdate(yard);");
    // A field of view of 0 is clamped to a small positive value, not stored. With a field of view
    // of 1.5707963, the point (0, 10, 10) sits on the upper frustum edge and maps to screen y 0,
    // so y 0 is the top edge. Points behind the camera map to -1 in every component.
    const Expected cases[] = {
        {"CameraSetFov(camera, 0)", "null"},
        {"CameraGetFov(camera) > 0.008726 && CameraGetFov(camera) < 0.008727", "true"},
        {"CameraSetFov(camera, 1.5707963)", "null"},
        {"CameraGetFov(camera) > 1.57079 && CameraGetFov(camera) < 1.5708", "true"},
        {"CameraWorldToScreen(camera, Vector(0, 0, 10))", "0.5 0.5 0"},
        {"CameraWorldToScreen(camera, Vector(0, 0, -10)).w", "-1"},
        {"CameraWorldToScreen(camera, Vector(0, 0, -10))", "-1 -1 -1"},
        {"CameraWorldToScreen(camera, Vector(0, 10, 10)).x", "0.5"},
        {"fabs(CameraWorldToScreen(camera, Vector(0, 10, 10)).y) < 1e-6", "true"},
        {"CameraScreenToWorld(camera, 0.5, 0.5)", "0 0 1"},
        {"CameraScreenToWorldPlane(camera, 0.5, 0, 10)", "0 10 10"},
        {"CameraSetAspectRatio(camera, 0.75)", "null"},
        {"CameraGetAspectRatio(camera)", "0.75"},
        {"CameraGetFov(cam)", "error: Expected 'Camera' got 'Item'"},
        {"ItemCastToCamera(crate)", "error: Item cannot be cast to camera"},
        {"CameraGetFov(NullItem)", "error: Expected 'Camera' got 'Item'"},
    };
    ExpectEvals(cases);
    // Screen to world and back.
    nVector p = Vec("CameraScreenToWorldPlane(camera, 0.2, 0.7, 5)");
    EXPECT_TRUE(VectorNear(Vec("CameraWorldToScreen(camera, Vector(" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                               ", " + std::to_string(p.z) + "))"),
                           nVector(0.2f, 0.7f, 0, 1), 1e-4f));

    // Clipping planes that would make the projection singular are refused.
    nCamera& c = static_cast<nMCamera*>(camera)->GetCamera();
    // A valid pair is set first. Every refused pair below must then leave near 0.5 and far 100
    // untouched.
    Exec("CameraSetClipping(camera, 0.5, 100);");
    EXPECT_EQ(c.GetNear(), 0.5f);
    EXPECT_EQ(c.GetFar(), 100.0f);
    struct Refused
    {
        const char* args;
        const char* line;
    };
    // 1e30 * 1e30 overflows to infinity. The other pairs have a near that is zero or negative,
    // equal to the far, or greater than it. Each refusal logs one line and changes nothing.
    const Refused refused[] = {
        {"1, 1e30 * 1e30", "[!] Camera 'cam' keeps its clipping planes: near 1.000 and far inf are not 0 < near < far.\n"},
        {"0, 100", "[!] Camera 'cam' keeps its clipping planes: near 0.000 and far 100.000 are not 0 < near < far.\n"},
        {"-1, 100", "[!] Camera 'cam' keeps its clipping planes: near -1.000 and far 100.000 are not 0 < near < far.\n"},
        {"10, 10", "[!] Camera 'cam' keeps its clipping planes: near 10.000 and far 10.000 are not 0 < near < far.\n"},
        {"10, 5", "[!] Camera 'cam' keeps its clipping planes: near 10.000 and far 5.000 are not 0 < near < far.\n"},
    };
    for (const Refused& r : refused) {
        log.Clear();
        Exec(std::string("CameraSetClipping(camera, ") + r.args + ");");
        EXPECT_EQ(log.Lines(), (Lines{r.line})) << r.args;
        EXPECT_EQ(c.GetNear(), 0.5f) << r.args;
        EXPECT_EQ(c.GetFar(), 100.0f) << r.args;
    }

    // Depth of field keys in the camera's registry.
    Exec("CameraSetFStop(camera, 2.8); CameraSetFocalDistance(camera, 12);");
    // Only the first three characters are compared, since the stored text of 2.8 may carry more
    // digits.
    EXPECT_EQ(Eval("ItemRegistryGetKey(cam, \"PostProcess:Dof:FStop\")").substr(0, 3), "2.8");
    EXPECT_EQ(Eval("ItemRegistryGetKey(cam, \"PostProcess:Dof:FDist\")"), "12");
}

TEST_F(SceneAPI, CullingObjectsAgainstTheCameraFrustum)
{
    // Field of view 1 and clipping 0.1 to 100 fix the frustum for the four placements below.
    Exec("CameraSetFov(camera, 1.0); CameraSetClipping(camera, 0.1, 100); SceneUpdate(yard);");
    struct Case
    {
        nVector at;
        const char* visibility;
    };
    const Case cases[] = {
        {nVector(0, 0, 10), "1"},    // inside
        {nVector(0, 0, -10), "0"},   // behind
        {nVector(0, 0, 100), "2"},   // across the far plane
        {nVector(500, 0, 10), "0"},  // far to the side
    };
    for (const Case& c : cases) {
        // The crate's body is switched off before each move, so it is placed by hand rather than
        // by its body.
        crate->GetPhysicItem()->SetMode(PhysicItemNone);
        crate->GetItem()->SetPosition(c.at);
        EXPECT_EQ(Eval("CameraCullObject(camera, crateObject)"), c.visibility) << c.at.x << " " << c.at.z;
    }
    // An object with no geometry culls as outside.
    EXPECT_EQ(Eval("CameraCullObject(camera, bareObject) == VisibilityOutside"), "true");
    EXPECT_EQ(Eval("CameraCullObject(camera, crate)"), "error: Expected 'Object' got 'Item'");
}

TEST_F(SceneAPI, ObjectsAndTheirGeometry)
{
    log.Clear();
    // On a null object, the getters and ObjectSetGeometry, ObjectSetSkinMotionClockScale and
    // ObjectStopAllSkinMotion return null, while ObjectSetSkinMotion raises "CObject is null".
    // Bare takes the crate's geometry before NullGeometry clears the crate's.
    const Expected cases[] = {
        {"ItemGetName(ObjectGetItem(crateObject))", "crate"},
        {"ObjectGetItem(noObject).isNull()", "true"},
        {"ObjectGetGeometry(noObject).isNull()", "true"},
        {"ObjectGetGeometry(bareObject).isNull()", "true"},
        {"ObjectGetGeometry(crateObject).isNull()", "false"},
        {"ObjectSetGeometry(noObject, ObjectGetGeometry(crateObject))", "null"},
        {"ObjectSetGeometry(bareObject, ObjectGetGeometry(crateObject))", "null"},
        {"ObjectGetGeometry(bareObject).isNull()", "false"},
        {"ObjectSetGeometry(crateObject, NullGeometry)", "null"},
        {"ObjectGetGeometry(crateObject).isNull()", "true"},
        {"ObjectSetSkinMotion(crateObject, \"walk\")", "null"},
        {"ObjectSetSkinMotion(noObject, \"walk\")", "error: CObject is null"},
        {"ObjectSetSkinMotionClockScale(noObject, 1.0)", "null"},
        {"ObjectSetSkinMotionClockScale(crateObject, 1)",
         "error: ObjectSetSkinMotionClockScale: parameter 2 (scale) is an integer, not a float"},
        {"ObjectStopAllSkinMotion(noObject)", "null"},
        {"ItemCastToObject(sun).isNull()", "true"},
    };
    ExpectEvals(cases);
    // Bare now shares the exact cube the fixture made, not a copy of its pointer value.
    EXPECT_EQ(static_cast<nMObject*>(bare)->GetObject().GetGeometry().Get(), cube.Get());
    EXPECT_EQ(static_cast<nMObject*>(crate)->GetObject().GetGeometry().Get(), nullptr);
    // The failed cast of the light to an object is the only logged line among all the cases.
    EXPECT_EQ(log.Lines(), (Lines{"[!] Incorrect cast, item is not an object.\n"}));
}

TEST_F(SceneAPI, LightsOfEveryType)
{
    // Colours given with w 0 read back with w 1, for both diffuse and specular. The light is held
    // through sunLight: its Item handle and the camera handle are refused by kind.
    const Expected cases[] = {
        {"LightGetType(sunLight) == LightTypeLinear", "true"},
        {"LightSetType(sunLight, LightTypeSpot)", "null"},
        {"LightGetType(sunLight)", "3"},
        {"LightSetType(sunLight, LightTypeNone)", "null"},
        {"LightGetType(sunLight)", "0"},
        {"LightSetType(sunLight, LightTypePoint)", "null"},
        {"LightGetType(sunLight)", "1"},
        {"LightSetDiffuseColor(sunLight, Vector(1, 0.5, 0.25, 0))", "null"},
        {"LightGetDiffuseColor(sunLight)", "1 0.5 0.25"},
        {"LightGetDiffuseColor(sunLight).w", "1"},
        {"LightSetSpecularColor(sunLight, Vector(0.5, 0.5, 0.5, 0))", "null"},
        {"LightGetSpecularColor(sunLight).w", "1"},
        {"LightSetDiffuseIntensity(sunLight, 2.5)", "null"},
        {"LightGetDiffuseIntensity(sunLight)", "2.5"},
        {"LightSetSpecularIntensity(sunLight, 0.75)", "null"},
        {"LightGetSpecularIntensity(sunLight)", "0.75"},
        {"LightSetConeAngle(sunLight, 0.5)", "null"},
        {"LightGetConeAngle(sunLight)", "0.5"},
        {"LightSetEdgeAngle(sunLight, 0.125)", "null"},
        {"LightGetEdgeAngle(sunLight)", "0.125"},
        {"ItemGetName(LightGetItem(sunLight))", "sun"},
        {"LightSetDiffuseColor(sunLight, 3)", "error: LightSetDiffuseColor: parameter 2 (colour) is an integer, not a Vector"},
        {"LightSetDiffuseColor(sunLight, cam)", "error: Invalid instance type"},
        {"LightGetType(sun)", "error: Expected 'Light' got 'Item'"},
        {"LightGetType(camera)", "error: Expected 'Light' got 'Camera'"},
    };
    ExpectEvals(cases);
    nLight& light = static_cast<nMLight*>(sun)->GetLight();
    EXPECT_EQ(light.GetSpecular().w, 1.0f);
}

// The projected texture comes from the engine; a new one takes the old one's place and the
// light gives its reference on the old one back.
TEST_F(SceneAPI, ProjectedTexturesSwapTheirReferences)
{
    nLight& light = static_cast<nMLight*>(sun)->GetLight();
    Exec("LightSetProjectionTexture(sunLight, \"spot.tga\");");
    ASSERT_NE(light.GetProjectionMap(), nullptr);
    // Holding the first texture here keeps it alive after the light lets go of it. Its count can
    // then be read: 2 while the light still uses it, 1 once the light has moved to the new one.
    nSharedPtr<nTexture> first(light.GetProjectionMap());
    EXPECT_EQ(first->GetRefCount(), 2);
    Exec("LightSetProjectionTexture(sunLight, \"stripes.tga\");");
    ASSERT_NE(light.GetProjectionMap(), nullptr);
    EXPECT_NE(light.GetProjectionMap(), first.Get());
    EXPECT_EQ(first->GetRefCount(), 1);
    // The new texture's only reference is the light's.
    EXPECT_EQ(light.GetProjectionMap()->GetRefCount(), 1);
}

TEST_F(SceneAPI, GroupMembershipRootAndOffsets)
{
    // A new group has no root item. GroupFindItem finds members only, so cam reads null.
    const Expected cases[] = {
        {"GroupItemIsMember(boxes, crate)", "true"},
        {"GroupItemIsMember(boxes, cam)", "false"},
        {"ItemGetName(GroupFindItem(boxes, \"floor\"))", "floor"},
        {"GroupFindItem(boxes, \"cam\").isNull()", "true"},
        {"GroupGetRootItem(boxes).isNull()", "true"},
        {"GroupGetItemList(noGroup)", "error: CObject is null"},
        {"GroupGetItemList(yard)", "error: Expected 'Scene Group' got 'Scene'"},
    };
    ExpectEvals(cases);
    // Members are listed in the order they were added.
    EXPECT_EQ(Names("GroupGetItemList(boxes)"), "crate,floor");

    // The root takes the unlinked members; a new root takes them over.
    Exec("GroupSetRootItem(boxes, cam);");
    EXPECT_EQ(crate->GetItem()->GetParent(), camera->GetItem());
    EXPECT_EQ(floor->GetItem()->GetParent(), camera->GetItem());
    EXPECT_EQ(Eval("ItemGetName(GroupGetRootItem(boxes))"), "cam");
    Exec("GroupSetRootItem(boxes, sun);");
    EXPECT_EQ(crate->GetItem()->GetParent(), sun->GetItem());
}

TEST_F(SceneAPI, GroupOffsetActivationAndVisibility)
{
    // Parenting the floor to cam first makes it a linked member. The offset then moves only the
    // crate, from (0, 0, 10) to (1, 2, 13), and the floor stays at (0, -5, 0).
    Exec("ItemSetParent(floor, cam);");
    // Held as a matrix value under the global name offset.
    Hold("offset", nMatrix4::Translation(nVector(1, 2, 3)));
    Exec("GroupOffsetMatrix(boxes, offset);");
    EXPECT_TRUE(VectorNear(crate->GetItem()->GetWorldMatrix().GetColumn(3, true), nVector(1, 2, 13), 1e-5f));
    EXPECT_TRUE(VectorNear(floor->GetItem()->GetWorldMatrix().GetColumn(3, true), nVector(0, -5, 0), 1e-5f));
    // Both members become invisible and the crate inactive. The camera, which is not a member,
    // stays active.
    Exec("GroupSetInvisible(boxes, true); GroupActivate(boxes, false);");
    EXPECT_TRUE(crate->GetItem()->GetFlags() & ItemFlagInvisible);
    EXPECT_TRUE(floor->GetItem()->GetFlags() & ItemFlagInvisible);
    EXPECT_FALSE(crate->IsActive());
    EXPECT_TRUE(camera->IsActive());
    Exec("GroupActivate(boxes, true); GroupSetup(boxes); GroupSetupScript(boxes); GroupReset(boxes);");
    EXPECT_TRUE(crate->IsActive());
    // Even a motion named "none" returns an animation source handle from both the group and the
    // scene.
    EXPECT_EQ(Eval("GroupSetMotion(boxes, \"none\", 0.5).type() == EngineTypeAnimationSource"), "true");
    EXPECT_EQ(Eval("SceneSetMotion(yard, \"none\", 0.5).type() == EngineTypeAnimationSource"), "true");
}

// The trigger lists what is inside after each update, and forgets what left or was deleted.
TEST_F(SceneAPI, TriggerListsFollowItemsInAndOut)
{
    // Both bodies are marked for detection. The crate's body is turned off so that ItemSetPosition
    // alone places it.
    crate->SetFlags(crate->GetFlags() | MItemFlagTriggerDetected);
    floor->SetFlags(floor->GetFlags() | MItemFlagTriggerDetected);
    crate->GetPhysicItem()->SetMode(PhysicItemNone);
    Exec("SceneUpdate(yard);");
    EXPECT_EQ(Eval("TriggerGetItemList(zoneTrigger).len()"), "0");
    EXPECT_EQ(Eval("TriggerTestItem(zoneTrigger, crate)"), "false");
    // (20, 1, 0) and later (19, 0, 0) lie inside the zone at x 20 with scale 4. Each list is read
    // after an update, and TriggerTestItem agrees with it.
    Exec("ItemSetPosition(crate, Vector(20, 1, 0)); SceneUpdate(yard);");
    EXPECT_EQ(Names("TriggerGetItemList(zoneTrigger)"), "crate");
    EXPECT_EQ(Eval("TriggerTestItem(zoneTrigger, crate)"), "true");
    EXPECT_EQ(Eval("TriggerTestItem(zoneTrigger, floor)"), "false");
    Exec("ItemSetPosition(floor, Vector(19, 0, 0)); SceneUpdate(yard);");
    EXPECT_EQ(Names("TriggerGetItemList(zoneTrigger)"), "crate,floor");
    Exec("ItemSetPosition(crate, Vector(0, 0, 0)); SceneUpdate(yard);");
    EXPECT_EQ(Names("TriggerGetItemList(zoneTrigger)"), "floor");
    // A deleted member drops out of the list at the next update.
    Exec("SceneDeleteItem(yard, floor); SceneUpdate(yard);");
    EXPECT_EQ(Eval("TriggerGetItemList(zoneTrigger).len()"), "0");
    EXPECT_EQ(Eval("TriggerGetItemList(zone)"), "error: Expected 'Trigger' got 'Item'");
}

// Script units of the scene; from inside the scene's own events the update and the drawing are
// refused, naming the event and script that asked, and the other calls wait for the scene.
TEST_F(SceneAPI, ScriptUnitsAndTheBusyGuard)
{
    nTempDir dir;
    // OnUpdate asks for the update and the two drawing calls, which are refused, and for reset and
    // setup, which run. OnRenderDone goes through a helper that asks for two drawing calls and for
    // the content to be deleted, then records the item count seen at that moment.
    dir.Write("yard.nut",
              "class Yard {\n"
              "  function OnUpdate(scene) {\n"
              "    SceneUpdate(scene); SceneRender(scene, 0); SceneRenderSetup(scene, 1);\n"
              "    SceneReset(scene); SceneSetup(scene);\n"
              "    ::updated <- true;\n"
              "  }\n"
              "  function OnRenderDone(scene) { Clear(scene); ::rendered <- true; }\n"
              "  function Clear(scene) {\n"
              "    SceneRenderToQueue(scene); SceneRenderUI(scene); SceneDeleteContent(scene);\n"
              "    ::during <- SceneGetItemList(scene).len();\n"
              "  }\n"
              "}\n");
    // Three separate errors: no script set, a script set but the scene not yet set up, and a class
    // name that does not match. The lookup is case-sensitive, so "yard" does not find Yard.
    EXPECT_EQ(Eval("SceneGetScriptInstance(yard)"), "error: No script unit");
    Exec("SceneSetScript(yard, \"" + dir.Path("yard.nut") + "\", \"Yard\");");
    EXPECT_EQ(Eval("SceneGetScriptInstance(yard)"), "error: Script unit is not open");
    Exec("SceneSetup(yard);");
    EXPECT_EQ(Eval("SceneGetScriptInstance(yard) instanceof Yard"), "true");
    EXPECT_EQ(Eval("SceneGetScriptInstanceFromClass(yard, \"Yard\") instanceof Yard"), "true");
    EXPECT_EQ(Eval("SceneGetScriptInstanceFromClass(yard, \"yard\")"), "error: Script unit not found");

    log.Clear();
    Exec("SceneUpdate(yard);");
    EXPECT_EQ(Eval("::updated"), "true");
    // Each refusal names the handler that asked and the script file it came from.
    const std::string askedByUpdate = " (asked by 'OnUpdate' of '" + dir.Path("yard.nut") + "').\n";
    EXPECT_EQ(log.Lines(), (Lines{"[!] Cannot call 'SceneUpdate' from inside the events of scene 'yard'" + askedByUpdate,
                                  "[!] Cannot call 'SceneRender' from inside the events of scene 'yard'" + askedByUpdate,
                                  "[!] Cannot call 'SceneRenderSetup' from inside the events of scene 'yard'" + askedByUpdate,
                                  "[H] Scene reset\n", "[H] Setup scene 'yard'\n"}));
    // Reset and setup from inside the event leave all six items in place.
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "6");

    // Asked from a helper of OnRenderDone: the event is named; the content goes once the
    // drawing is over.
    log.Clear();
    Exec("SceneRender(yard, SceneRenderFlagClearViewport);");
    EXPECT_EQ(Eval("::rendered"), "true");
    // The deletion waits until the drawing is over: the helper still sees 6 items, and 0 remain
    // once SceneRender returns.
    EXPECT_EQ(Eval("::during"), "6");
    const std::string askedByRender = " (asked by 'OnRenderDone' of '" + dir.Path("yard.nut") + "').\n";
    EXPECT_EQ(log.Lines(), (Lines{"[!] Cannot call 'SceneRenderToQueue' from inside the events of scene 'yard'" + askedByRender,
                                  "[!] Cannot call 'SceneRenderUI' from inside the events of scene 'yard'" + askedByRender}));
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "0");
    // Outside the events the calls run: only the handler's own calls are refused.
    log.Clear();
    // The log lines are matched exactly, so any other warning from these four calls, including the
    // very long suspension, fails the test.
    Exec("SceneRenderToQueue(yard); SceneRenderUI(yard); SceneRenderSetup(yard, 1); SceneSuspendScriptUpdate(yard, 1e12);");
    EXPECT_EQ(log.Lines(), (Lines{"[!] Cannot call 'SceneRenderToQueue' from inside the events of scene ''" + askedByRender,
                                  "[!] Cannot call 'SceneRenderUI' from inside the events of scene ''" + askedByRender}));
}

// SceneRender drives the engine's current renderer: the scene binds it, clears with its
// background colour when asked, applies its camera and draws the queue; a renderless scene
// only keeps its script hooks.
TEST_F(SceneAPI, RenderingDrivesTheCurrentRenderer)
{
    // Records each renderer call under a "render." name into calls.
    renderer.reset(new nRecordingRenderer(&engine, &calls));
    nTempDir dir;
    dir.Write("draw.nut", "class Draw {\n"
                          "  function OnRenderDone(scene) { ::done++; }\n"
                          "  function OnRenderUI(scene) { ::ui++; }\n"
                          "}\n");
    // OnRenderDone and OnRenderUI count into ::done and ::ui. The background colour is chosen so
    // it can be told apart in the Clear arguments.
    Exec("::done <- 0; ::ui <- 0; SceneSetScript(yard, \"" + dir.Path("draw.nut") + "\", \"Draw\"); SceneSetup(yard);"
                                                                                    "SceneSetBackgroundColor(yard, Vector(0.25, 0.5, 0.75, 1));");
    calls.Clear();
    // One clear with the background colour, one camera applied and one queue drawn. Each hook is
    // raised once, and the scene becomes the renderer's property request context.
    Exec("SceneRender(yard, SceneRenderFlagClearViewport);");
    EXPECT_EQ(renderer->GetPropertyRequestContext(), static_cast<void*>(scene));
    EXPECT_EQ(calls.With("render.Clear"), (std::vector<std::string>{"render.Clear(0.25,0.5,0.75,1,0)"}));
    EXPECT_EQ(calls.Count("render.ApplyCamera"), 1u);
    EXPECT_EQ(calls.Count("render.RenderQueue"), 1u);
    EXPECT_EQ(Eval("::done + \" \" + ::ui"), "1 1");

    // Scripts off: OnRenderDone is not raised, OnRenderUI still is; no clear without the flag.
    calls.Clear();
    // Without the clear flag there is no clear. With scripts disabled, only ::ui moves, from 1 to
    // 2.
    Exec("SceneRender(yard, SceneRenderFlagDisableScript);");
    EXPECT_EQ(calls.With("render.Clear").size(), 0u);
    EXPECT_EQ(Eval("::done + \" \" + ::ui"), "1 2");

    // Renderless: nothing drawn from the scene, the queue still asked for, the hooks raised.
    calls.Clear();
    // Renderless: no clear and no camera, but the queue is still drawn and both hooks run, taking
    // the counts to 2 and 3.
    Exec("SceneSetRenderless(yard, true); SceneRender(yard, SceneRenderFlagClearViewport);");
    EXPECT_EQ(calls.With("render.Clear").size(), 0u);
    EXPECT_EQ(calls.Count("render.ApplyCamera"), 0u);
    EXPECT_EQ(calls.Count("render.RenderQueue"), 1u);
    EXPECT_EQ(Eval("::done + \" \" + ::ui"), "2 3");

    // The parts one by one.
    calls.Clear();
    // The parts run one by one: the setup clears once, and together the calls raise each hook once
    // more, taking the counts to 3 and 4.
    Exec("SceneSetRenderless(yard, false); SceneRenderSetup(yard, SceneRenderFlagClearViewport);"
         "SceneRenderToQueue(yard); SceneRenderUI(yard);");
    EXPECT_EQ(calls.With("render.Clear").size(), 1u);
    EXPECT_EQ(Eval("::done + \" \" + ::ui"), "3 4");

    nScene other(&engine, &vm);
    Hold("other", &other, objectTypeScene);
    Hold("g_engine", &engine, objectTypeEngine);
    // Registering the other scene moves the renderer's property request context to it. A
    // non-renderer argument is refused by kind.
    Exec("SceneRegisterAsPropertyCallback(other, EngineGetRenderer(g_engine));");
    EXPECT_EQ(renderer->GetPropertyRequestContext(), static_cast<void*>(&other));
    EXPECT_EQ(Eval("SceneRegisterAsPropertyCallback(other, cam)"), "error: Expected 'Renderer' got 'Item'");
}

// Globals published, poses recorded and restored, updates suspended by ticks.
TEST_F(SceneAPI, GlobalsPosesAndSuspendedUpdates)
{
    Hold("g_engine", &engine, objectTypeEngine);
    // The global slot exists before SceneSetGlobal writes the scene into it.
    Exec("::g_scene <- null; SceneSetGlobal(yard);");
    EXPECT_EQ(Eval("SceneGetName(g_scene)"), "yard");

    crate->GetPhysicItem()->SetMode(PhysicItemNone);
    // The crate's body is off, so the recorded pose is (0, 0, 10). After the move to (7, 7, 7),
    // the reset restores it. A reset through noScene returns without an error.
    Exec("SceneRecordLocation(yard); ItemSetPosition(crate, Vector(7, 7, 7)); SceneReset(yard); SceneReset(noScene);");
    EXPECT_EQ(Eval("ItemGetPosition(crate)"), "0 0 10");

    nTempDir dir;
    dir.Write("count.nut", "class Count { function OnUpdate(scene) { ::updates++; } }\n");
    Exec("::updates <- 0; SceneSetScript(yard, \"" + dir.Path("count.nut") + "\", \"Count\"); SceneSetup(yard);"
                                                                             "SceneUpdate(yard);");
    EXPECT_EQ(Eval("::updates"), "1");
    // 10,000 ticks are one second; each update takes its frame time (167 ticks) off.
    Exec("SceneSuspendScriptUpdate(yard, 400); SceneUpdate(yard); SceneUpdate(yard);");
    EXPECT_EQ(Eval("::updates"), "1");
    Exec("SceneUpdate(yard); SceneUpdate(yard);");
    EXPECT_EQ(Eval("::updates"), "2");
    // A negative suspension does not hold back the next update.
    Exec("SceneSuspendScriptUpdate(yard, -5); SceneUpdate(yard);");
    EXPECT_EQ(Eval("::updates"), "3");
}

// Loading a file with a filter: only the kinds asked for, in a group named after the path.
TEST_F(SceneAPI, LoadingWithAFilterFillsAGroup)
{
    nTempDir dir;
    // The file holds a camera, eye, and a light, lamp.
    dir.Write("more.nms", "<NML=1.0>\n<Scene= <Items="
                          " <MCamera= <MItem= <Id=\"eye\"> <UId=0> <Active> > >"
                          " <MLight= <MItem= <Id=\"lamp\"> <UId=1> <Active> > > > >");
    const std::string path = dir.Path("more.nms");
    // With FlagLoadLight only the lamp is loaded. It is gathered into the returned group, and eye
    // is not created.
    Exec("::loaded <- SceneFromFileStoreGroup(yard, \"" + path + "\", FlagLoadLight);");
    EXPECT_EQ(Names("GroupGetItemList(loaded)"), "lamp");
    EXPECT_EQ(Eval("SceneFindItem(yard, \"eye\").isNull()"), "true");
    // A plain load of the same file creates eye. Loading a missing file returns false instead of
    // raising a script error.
    EXPECT_EQ(Eval("SceneFromFile(yard, \"" + path + "\")"), "true");
    EXPECT_EQ(Eval("ItemGetName(SceneFindItem(yard, \"eye\"))"), "eye");
    EXPECT_EQ(Eval("SceneFromNML(yard, \"" + dir.Path("none.nms") + "\")"), "false");
}

// Every function of the families with wrong kinds, null and deleted objects and boundary
// numbers in each position: a script error or a return, never a crash or a killed machine.
TEST_F(SceneAPI, SweepOfEveryFunctionWithBadArguments)
{
    nTempDir dir;
    // A valid but empty scene file. String arguments that name files then have one that loads.
    dir.Write("empty.nms", "<NML=1.0>\n<Scene= >\n");
    // g_long is 4096 characters. g_gone and g_goneItem are the Object and Item handles of bare,
    // kept after the flush so that they reach the calls as deleted natives.
    Exec("::g_long <- \"\"; for (local i = 0; i < 4096; i++) g_long += \"x\";"
         "::g_gone <- ItemCastToObject(bare); ::g_goneItem <- bare; SceneDeleteItem(yard, bare);"
         "SceneFlushDeletionQueue(yard);");
    // The good values of each kind, listed in the order of the letters "insbxf". The first value
    // of each list is the default in the base argument list. 2147483648 and -2147483649 lie just
    // outside the 32-bit range. The smallest 64-bit integer is written as a subtraction because
    // its literal alone would overflow.
    const std::vector<std::string> kinds[] = {
        /* i */ {"0", "-1", "2147483647", "2147483648", "-2147483649", "9223372036854775807", "(-9223372036854775807 - 1)"},
        /* n */ {"0", "-1.0", "1e30", "-1e30", "(0.0 / 0.0)", "(1e30 * 1e30)", "-(1e30 * 1e30)", "0.0001"},
        /* s */ {"\"\"", "\"crate\"", "\"../x\"", "g_long", "\"" + dir.Path("empty.nms") + "\"", "\"none.nms\""},
        /* b */ {"true", "false"},
        /* x */ {"yard", "cam", "camera", "crateObject", "sunLight", "zoneTrigger", "boxes", "noScene", "noGroup", "noObject", "NullItem", "g_gone", "g_goneItem", "Vector(1, 2, 3)", "Matrix4()", "g_engine"},
        /* f */ {"0.0", "-1.0", "(0.0 / 0.0)", "1e30"},
    };
    Hold("g_engine", &engine, objectTypeEngine);
    // Values of other kinds. Each is tried at every position alongside that position's good
    // values.
    const std::vector<std::string> wrong = {"null", "1.5", "7", "\"s\"", "true", "[]", "{}", "Vector(0, 0, 0)"};
    // Maps a mask letter to its list of good values. Every mask letter after the first must be one
    // of the six in "insbxf".
    auto good = [&](char letter) -> const std::vector<std::string>& { return kinds[std::string("insbxf").find(letter)]; };

    // The error texts given to SweepCalls as the expected refusals.
    const std::vector<std::string> knownErrors = {
        "wrong number of parameters", "parameter ", "CObject is null", "Expected '", "Invalid instance type",
        "Expected scene or instance", "Null object", "Item cannot be cast to camera", "Item is not a ",
        "No script unit", "Script unit is not open", "Script unit not found", "invalid type tag",
        "Only objects can be merged.", "Only objects with a geometry can be merged.", "Failed to load geometry to merge."};
    // The calls that would empty the fixture are swept last, each once on its own below.
    const std::set<std::string> last = {"SceneDeleteContent"};
    // The total is checked at the end: more than 2000 swept calls.
    size_t calls = 0;
    for (const char* manifest : {"scene_item_functions.tsv", "scene_functions.tsv"}) {
        for (const ManifestFunction& f : ReadFunctionManifest(manifest)) {
            if (last.count(f.name)) continue;
            // The first character of the mask does not become an argument. The remaining letters
            // each give one parameter.
            const std::string letters = f.mask.substr(1);
            std::vector<std::string> base;
            // The base list takes the first good value at each position, for example "0" for an
            // integer, "\"\"" for a string, or yard for an instance.
            for (char l : letters) base.push_back(good(l)[0]);
            // For position p, the candidates are all good values of that position's kind followed
            // by the eight wrong ones.
            const auto argLists = SweepArgumentLists(base, [&](size_t p) {
                std::vector<std::string> values = good(letters[p]);
                values.insert(values.end(), wrong.begin(), wrong.end());
                return values;
            });
            // Wrapped so that a fatal failure inside the sweep stops the test instead of running
            // on with a broken scene.
            ASSERT_NO_FATAL_FAILURE(calls += SweepCalls(f.name, argLists, knownErrors).size());
        }
    }
    // SceneDeleteContent was held back from the sweep and runs only here, once on the scene and
    // once on null. Run returns the error from the null call.
    EXPECT_EQ(Run("SceneDeleteContent(yard); SceneDeleteContent(noScene);"), "CObject is null");
    // The call on the scene itself ran and emptied it.
    EXPECT_EQ(Eval("SceneGetItemList(yard).len()"), "0");
    // Guards against a sweep that silently ran only a few calls.
    EXPECT_GT(calls, 2000u);
}

}  // namespace
