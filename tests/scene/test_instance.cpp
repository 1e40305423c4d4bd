// Instances: template scenes copied under an instance's node at set-up, evaluated with the
// host, reached by "instance/item" paths, refused when a template would instantiate itself,
// and kept by scene files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nMLReader.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nItem.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptUnit.h"
#include "tests/scene/kit/nKitScene.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Names;

Names GroupNames(nScene* scene)
{
    Names out;
    for (auto* n = scene->GetGroups().GetHead(); n; n = n->next) out.push_back(n->value->GetName().GetCStr());
    return out;
}

// Only the warnings and errors of a log.
Names Complaints(const nLogCapture& capture)
{
    Names out;
    for (const std::string& line : capture.Lines())
        if (line.compare(0, 4, "[*] ") == 0 || line.compare(0, 4, "[!] ") == 0) out.push_back(line);
    return out;
}

nInstance* InstanceNamed(nScene* scene, const char* name)
{
    return nInstance::FromItem(scene->FindInstance(name));
}

nMItem* ParentOf(nMItem* item)
{
    nItem* parent = item && item->GetItem() ? item->GetItem()->GetParent() : nullptr;
    return parent ? parent->GetManagedItem() : nullptr;
}

nVector WorldPosition(nMItem* item)
{
    return item->GetItem()->GetWorldMatrix().GetColumn(3, true);
}

// An item tag of a scene file.
std::string Instance(const char* name, int uid, const char* templatePath, float x = 0.0f, bool active = true)
{
    return std::string("<Instance= <MItem= <Id=\"") + name + "\"> <UId=" + std::to_string(uid) + ">" +
           (active ? " <Active>" : "") + " > <Item= <Position= <X=" + std::to_string(x) +
           "> <Y=0.0> <Z=0.0> > > <Template=\"" + templatePath + "\"> >\n";
}

std::string Object(const char* name, int uid, float y, const char* extra = "")
{
    return std::string("<MObject= <MItem= <Id=\"") + name + "\"> <UId=" + std::to_string(uid) + "> <Active> " + extra +
           " > <Object= <Item= <Position= <X=0.0> <Y=" + std::to_string(y) + "> <Z=0.0> > > > >\n";
}

std::string Scene(const std::string& items, const std::string& rest = "")
{
    return "<NML=1.0>\n<Scene= <Items=\n" + items + "> " + rest + " >\n";
}

// The template: a crate with its lid, a camera of its own, the template scene's script, look
// settings a host must not take, and a path.
const std::string kTemplate = Scene(
    Object("crate", 0, 1.0f, "<TriggerDetected>") + Object("lid", 1, 0.5f) +
        "<MCamera= <MItem= <Id=\"spy\"> <UId=2> <Active> > <Camera= > >\n",
    "<Links= <Link= <Item=1> <Link=0> > >\n"
    "<ScriptedObject= <ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\"> > >\n"
    "<Globals= <BackgroundColor= <X=1.0> <Y=1.0> <Z=1.0> > <FogFar=9.0> >\n"
    "<CurrentCamera=\"spy\">\n"
    "<Paths= <Motion= <Id=\"lane\">"
    " <Channel= <Id=\"PositionX\"> <Curve= <Knot= <Count=2> <Knot=\"0:0\"> <Knot=\"1:4\"> > > >"
    " <Channel= <Id=\"PositionY\"> <Curve= <Knot= <Count=1> <Knot=\"0:0\"> > > >"
    " <Channel= <Id=\"PositionZ\"> <Curve= <Knot= <Count=1> <Knot=\"0:0\"> > > > > >\n");

// The host: two copies of the template, one of a template that holds an instance of itself,
// an inactive instance, a trigger around the left copy's crate and the host's own camera.
const std::string kHost = Scene(
    "<MCamera= <MItem= <Id=\"eye\"> <UId=0> <Active> > <Camera= > >\n" + Instance("left", 1, "tpl.nms", -5.0f) +
        Instance("right", 2, "tpl.nms", 5.0f) + Instance("loop", 3, "loop.nms") +
        Instance("idle", 4, "tpl.nms", 0.0f, false) +
        "<Trigger= <MItem= <Id=\"gate\"> <UId=5> <Active> > <Item= <Position= <X=-5.0> <Y=1.0> <Z=0.0> > "
        "<Scale= <X=2.0> <Y=2.0> <Z=2.0> > > >\n",
    "<Globals= <BackgroundColor= <X=0.25> <Y=0.5> <Z=0.75> > >\n<CurrentCamera=\"eye\">\n");

// Files in a temporary folder that is the current one, so that templates are found by their
// relative names; a kit scene whose items all report to the recording sender, which also
// hands the events on to their script units.
struct InstanceScene : ::testing::Test
{
    struct Recorder : nSceneListener
    {
        nKitScene* k = nullptr;
        void OnSceneEvent(int32_t code, void* data) override
        {
            if (code == SceneEventItemCreated) (*static_cast<nMItem**>(data))->SetEvents(&k->items);  // data: the item's address
        }
    };

    InstanceScene() : into(dir)
    {
        recorder.k = &k;
        k.scene->AddListener(&recorder);
        k.items.forward = true;
        k.vm.DefineClass("Crate", {"OnSetup", "OnUpdate"});
        dir.Write("tpl.nms", kTemplate);
        dir.Write("loop.nms", Scene(Object("ring", 0, 0.0f) + Instance("again", 1, "loop.nms")));
        dir.Write("host.nms", kHost);
    }
    ~InstanceScene() override { k.scene->RemoveListener(&recorder); }

    nTempDir dir;
    nTempDir::ChangeInto into;
    nKitScene k;
    Recorder recorder;
};

TEST_F(InstanceScene, AHostWithTwoCopiesAndASelfInstantiatingTemplateSetsUpAndEvaluates)
{
    nScene* scene = k.scene;
    ASSERT_TRUE(scene->LoadFile("host.nms", nullptr, FlagLoadAll, 0));
    nLogCapture capture;
    scene->Setup(false, 1024);
    // The template that instantiates itself is copied once; its inner instance is refused.
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] Instance 'again' refused: template 'loop.nms' would instantiate itself (host.nms > loop.nms > loop.nms).\n"}));
    EXPECT_EQ(GroupNames(scene), (Names{"tpl.nms", "tpl.nms", "loop.nms"}));
    EXPECT_EQ(KitNames(scene->GetInstances()), (Names{"left", "right", "loop", "idle", "again"}));
    EXPECT_EQ(InstanceNamed(scene, "idle")->GetGroup(), nullptr);
    EXPECT_EQ(InstanceNamed(scene, "again")->GetGroup(), nullptr);

    // Each copy hangs under its own instance; the lid stays under its crate.
    nInstance* left = InstanceNamed(scene, "left");
    nInstance* right = InstanceNamed(scene, "right");
    nMItem* leftCrate = scene->FindItem("left/crate", nullptr);
    nMItem* rightLid = scene->FindItem("right/lid", nullptr);
    ASSERT_TRUE(leftCrate && rightLid);
    EXPECT_NE(leftCrate, scene->FindItem("right/crate", nullptr));
    EXPECT_EQ(ParentOf(leftCrate), left);
    EXPECT_EQ(ParentOf(rightLid), scene->FindItem("right/crate", nullptr));
    EXPECT_EQ(KitNames(left->GetGroup()->GetItems()), (Names{"crate", "lid", "spy"}));
    EXPECT_EQ(WorldPosition(leftCrate).x, -5.0f);
    EXPECT_EQ(WorldPosition(rightLid).x, 5.0f);
    EXPECT_EQ(WorldPosition(rightLid).y, 1.5f);
    EXPECT_EQ(scene->FindItem("loop/ring", nullptr)->GetName(), "ring");

    // The template's scripts are the instances' own; the host's look and camera are kept; the
    // template's paths come along with every copy.
    ASSERT_EQ(left->GetScriptUnits().GetCount(), 1);
    EXPECT_TRUE(left->GetScriptUnits().GetHead()->value->GetClassName() == "Crate");
    EXPECT_EQ(right->GetScriptUnits().GetCount(), 1);
    EXPECT_EQ(scene->GetScriptUnits().GetCount(), 0);
    EXPECT_EQ(scene->GetBackgroundColour().x, 0.25f);
    EXPECT_EQ(scene->GetFogFar(), 0.0f);
    EXPECT_EQ(scene->GetCurrentCamera(), scene->FindCamera("eye")->GetItem());
    EXPECT_EQ(scene->GetAIPaths().GetCount(), 2);
    EXPECT_EQ(k.log.Count("left.OnSetup"), 1u);
    EXPECT_EQ(k.log.Count("crate.OnSetupDone"), 2u);

    // Moving an instance moves its copy.
    left->GetNode().SetPosition(nVector(-5.5f, 0.0f, 0.0f));
    EXPECT_EQ(WorldPosition(leftCrate).x, -5.5f);

    // Three frames: the copies update with the host, each template script as its instance's;
    // the left crate, still inside the gate, enters once and stays.
    k.vm.NameNative(static_cast<nMItem*>(left), "left");
    k.vm.NameNative(static_cast<nMItem*>(right), "right");
    k.log.Clear();
    k.SetFrameTicks(100);
    for (int frame = 0; frame < 3; ++frame) scene->Evaluate(SceneEvaluateAll);
    EXPECT_EQ(k.log.Containing("Trigger"), (Names{"crate.OnTrigger(gate)", "crate.OnEnterTrigger(gate)",
                                                  "crate.OnTrigger(gate)", "crate.OnTrigger(gate)"}));
    EXPECT_EQ(k.log.Count("gate.OnItemEnter(crate)"), 1u);
    EXPECT_EQ(k.log.Count("crate.OnUpdate"), 6u);
    EXPECT_EQ(k.log.Count("left.OnUpdate"), 3u);
    EXPECT_EQ(k.log.Containing("script.OnUpdate"),
              (Names{"script.OnUpdate(native(24,left))", "script.OnUpdate(native(24,right))",
                     "script.OnUpdate(native(24,left))", "script.OnUpdate(native(24,right))",
                     "script.OnUpdate(native(24,left))", "script.OnUpdate(native(24,right))"}));
}

// A scene file that instances itself, directly or through a template, is refused before the
// file is read again: nothing of it is copied.
TEST_F(InstanceScene, AFileThatInstancesItselfIsRefusedBeforeItIsReadAgain)
{
    dir.Write("self.nms", Scene(Object("floor", 0, 0.0f) + Instance("again", 1, "self.nms") + Instance("shed", 2, "shed.nms")));
    dir.Write("shed.nms", Scene(Object("wall", 0, 0.0f) + Instance("back", 1, "self.nms")));
    nScene* scene = k.scene;
    nLogCapture capture;
    ASSERT_TRUE(scene->LoadFile("self.nms", nullptr, FlagLoadAll, 0));
    scene->Setup(false, 1024);
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] Instance 'again' refused: template 'self.nms' would instantiate itself (self.nms > self.nms).\n",
                     "[!] Instance 'back' refused: template 'self.nms' would instantiate itself (self.nms > shed.nms > self.nms).\n"}));
    Names read;
    for (const std::string& line : capture.Lines())
        if (line.compare(0, 22, "[H] Parsing metascene ") == 0) read.push_back(line);
    EXPECT_EQ(read, (Names{"[H] Parsing metascene 'self.nms'\n", "[H] Parsing metascene 'shed.nms'\n"}));
    EXPECT_EQ(KitNames(scene->GetObjects()), (Names{"floor", "wall"}));
}

// The chain of templates compares the files the paths find, not their spelling: a level loaded
// as "vault.nms" whose file is "Vault.nms", naming itself in the file's own case or in any other
// spelling, is refused at once with one line and nothing of it is copied; so is a part doing the
// same, and a template naming itself in three spellings (each would otherwise copy it again).
TEST_F(InstanceScene, EverySpellingOfAFileInTheChainIsRefusedAtOnce)
{
    const char* spellings[] = {"Vault.nms", "./vault.nms", "x/../VAULT.NMS", "vault.nms"};
    std::string items = Object("floor", 0, 0.0f);
    for (int i = 0; i < 4; ++i) items += Instance(("self" + std::to_string(i)).c_str(), i + 1, spellings[i]);
    dir.Write("Vault.nms", Scene(items + Instance("echo", 5, "parts/Echo.nms")));
    dir.Write("parts/Echo.nms", Scene(Object("bell", 0, 0.0f) + Instance("e1", 1, "parts/Echo.nms") +
                                      Instance("e2", 2, "./parts/echo.nms") + Instance("e3", 3, "PARTS/x/../ECHO.nms")));
    dir.Write("Part.nms", Scene(Object("solo", 0, 0.0f) + Instance("selfie", 1, "Part.nms") + Instance("level", 2, "VAULT.nms")));
    nScene* scene = k.scene;
    nLogCapture capture;
    ASSERT_TRUE(scene->LoadFile("vault.nms", nullptr, FlagLoadAll, 0));
    scene->Setup(false, 1024);
    Names refused;
    for (int i = 0; i < 4; ++i)
        refused.push_back(std::string("[!] Instance 'self") + std::to_string(i) + "' refused: template '" + spellings[i] +
                          "' would instantiate itself (vault.nms > " + nString(spellings[i]).GetNormalizedPath().GetCStr() + ").\n");
    refused.push_back("[!] Instance 'e1' refused: template 'parts/Echo.nms' would instantiate itself (vault.nms > parts/Echo.nms > parts/Echo.nms).\n");
    refused.push_back("[!] Instance 'e2' refused: template './parts/echo.nms' would instantiate itself (vault.nms > parts/Echo.nms > ./parts/echo.nms).\n");
    refused.push_back("[!] Instance 'e3' refused: template 'PARTS/x/../ECHO.nms' would instantiate itself (vault.nms > parts/Echo.nms > PARTS/x/../ECHO.nms).\n");
    EXPECT_EQ(Complaints(capture), refused);
    EXPECT_EQ(KitNames(scene->GetObjects()), (Names{"floor", "bell"}));
    EXPECT_EQ(GroupNames(scene), (Names{"parts/Echo.nms"}));

    // A part loaded while the level plays, naming itself and the level in other spellings.
    nGroup* part = nullptr;
    ASSERT_TRUE(scene->LoadFile("part.nms", &part, FlagLoadAll & ~FlagLoadGlobals, 0));
    capture.Clear();
    part->Setup();
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] Instance 'selfie' refused: template 'Part.nms' would instantiate itself (vault.nms > part.nms > Part.nms).\n",
                     "[!] Instance 'level' refused: template 'VAULT.nms' would instantiate itself (vault.nms > part.nms > VAULT.nms).\n"}));
    EXPECT_EQ(KitNames(scene->GetObjects()), (Names{"floor", "bell", "solo"}));
}

// A template that cannot be read names itself and the file and line that asked for it, and the
// game goes on with the instance empty; one a script set names itself alone.
TEST_F(InstanceScene, AMissingTemplateIsNamedWithTheFileAndLineThatAskedForIt)
{
    dir.Write("statues.nms", Scene(Object("plinth", 0, 0.0f) + Instance("statue", 1, "parts/statue.nms") + Instance("box", 2, "tpl.nms")));
    dir.Write("parts/broken.nms", "<NML=1.0>\n<Scene= <Items= \n");
    nScene* scene = k.scene;
    ASSERT_TRUE(scene->LoadFile("statues.nms", nullptr, FlagLoadAll, 0));
    nInstance* scripted = nInstance::FromItem(scene->CreateInstance("late", "parts/gone.nms"));
    nLogCapture capture;
    scene->Setup(false, 1024);
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] In file 'statues.nms', line 4: Failed to load template 'parts/statue.nms': instance 'statue' stays empty.\n",
                     "[!] Failed to load template 'parts/gone.nms': instance 'late' stays empty.\n"}));
    EXPECT_EQ(InstanceNamed(scene, "statue")->GetGroup(), nullptr);
    EXPECT_EQ(scripted->GetGroup(), nullptr);
    EXPECT_NE(scene->FindItem("box/crate", nullptr), nullptr);
    // A file there that does not read: the reader's lines, then the instance's.
    nInstance* broken = nInstance::FromItem(scene->CreateInstance("broken", "parts/broken.nms"));
    capture.Clear();
    EXPECT_FALSE(broken->SetupTemplate());
    const Names lines = Complaints(capture);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[!] Failed to load template 'parts/broken.nms': instance 'broken' stays empty.\n");
}

// A part of a level loaded while it plays, as a script does (SceneFromFileStoreGroup without the
// globals, GroupSetup, GroupSetupScript): its instances copy their templates, nested ones too,
// and the copies are set up with the group, once. An instance of the part's own file or of the
// running level is refused with the set-up's line, before either is read again.
TEST_F(InstanceScene, AGroupLoadedWhilePlayingCopiesItsInstancesWhenSetUp)
{
    dir.Write("row.nms", Scene(Object("r1", 0, 0.0f) + Object("r2", 1, 2.0f) + Instance("inner", 2, "leaf.nms", 1.0f),
                               "<ScriptedObject= <ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\"> > >\n"));
    dir.Write("leaf.nms", Scene(Object("leaf", 0, 0.5f)));
    dir.Write("part.nms", Scene(Object("solo", 0, 0.0f) + Instance("rowcopy", 1, "row.nms", 4.0f) +
                                Instance("selfie", 2, "part.nms") + Instance("level", 3, "host.nms")));
    nScene* scene = k.scene;
    ASSERT_TRUE(scene->LoadFile("host.nms", nullptr, FlagLoadAll, 0));
    scene->Setup(false, 1024);
    const int32_t groupsBefore = scene->GetGroups().GetCount();
    nGroup* part = nullptr;
    ASSERT_TRUE(scene->LoadFile("part.nms", &part, FlagLoadAll & ~FlagLoadGlobals, 0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(scene->FindItem("rowcopy/r1", nullptr), nullptr) << "not before the group's set-up";
    k.log.Clear();
    nLogCapture capture;
    part->Setup();
    part->SetupScript();
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] Instance 'selfie' refused: template 'part.nms' would instantiate itself (host.nms > part.nms > part.nms).\n",
                     "[!] Instance 'level' refused: template 'host.nms' would instantiate itself (host.nms > part.nms > host.nms).\n"}));
    nInstance* row = InstanceNamed(scene, "rowcopy");
    ASSERT_NE(row->GetGroup(), nullptr);
    EXPECT_EQ(KitNames(row->GetGroup()->GetItems()), (Names{"r1", "r2", "inner"}));
    nMItem* r2 = scene->FindItem("rowcopy/r2", nullptr);
    nMItem* leaf = scene->FindItem("rowcopy/inner/leaf", nullptr);
    ASSERT_TRUE(r2 && leaf);
    EXPECT_EQ(ParentOf(r2), row);
    EXPECT_EQ(WorldPosition(r2).x, 4.0f);
    EXPECT_EQ(WorldPosition(leaf).x, 5.0f);
    EXPECT_EQ(scene->GetGroups().GetCount(), groupsBefore + 3);  // the part, row.nms and leaf.nms
    EXPECT_EQ(InstanceNamed(scene, "selfie")->GetGroup(), nullptr);
    EXPECT_EQ(InstanceNamed(scene, "level")->GetGroup(), nullptr);
    // Every item of the part and of its copies set up once, and its script too (GroupSetupScript
    // reaches the items the instances copied), the row's template script with its instance.
    for (const char* name : {"solo", "rowcopy", "r1", "r2", "inner", "leaf"}) {
        EXPECT_EQ(k.log.Count(std::string(name) + ".OnSetupDone"), 1u) << name;
        EXPECT_EQ(k.log.Count(std::string(name) + ".OnSetup"), 1u) << name;
    }
    EXPECT_EQ(k.log.Count("rowcopy.OnSetup"), 1u);
    EXPECT_EQ(k.log.Containing("script.OnSetup").size(), 1u);
    // Set up again: nothing is copied twice, and the copies are not set up again; the refused
    // instances, still empty, are refused again.
    const Names refused = Complaints(capture);
    capture.Clear();
    part->Setup();
    part->SetupScript();
    EXPECT_EQ(Complaints(capture), refused);
    EXPECT_EQ(scene->GetGroups().GetCount(), groupsBefore + 3);
    EXPECT_EQ(k.log.Count("r1.OnSetupDone"), 1u);
    EXPECT_EQ(k.log.Count("leaf.OnSetupDone"), 1u);
    EXPECT_EQ(k.log.Containing("script.OnSetup").size(), 1u);
}

// A template whose scene script is a plain root ScriptUnit (the older form a scene's own
// script also takes) gives it to each of its instances; a ScriptedObject list wins over it.
TEST_F(InstanceScene, ATemplatesRootScriptUnitBecomesTheInstancesScript)
{
    dir.Write("plain.nms", Scene(Object("box", 0, 0.0f), "<ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\"> >\n"));
    dir.Write("both.nms", Scene(Object("box", 0, 0.0f), "<ScriptUnit= <Script=\"old.nut\"> <Class=\"Old\"> >\n"
                                                        "<ScriptedObject= <ScriptUnit= <Script=\"crate.nut\"> <Class=\"Crate\"> > >\n"));
    nScene* scene = k.scene;
    ASSERT_NE(scene->CreateInstance("a", "plain.nms"), nullptr);
    ASSERT_NE(scene->CreateInstance("b", "both.nms"), nullptr);
    scene->Setup(false, 1024);
    for (const char* name : {"a", "b"}) {
        nInstance* instance = InstanceNamed(scene, name);
        ASSERT_EQ(instance->GetScriptUnits().GetCount(), 1) << name;
        EXPECT_TRUE(instance->GetScriptUnits().GetHead()->value->GetClassName() == "Crate") << name;
    }
    EXPECT_EQ(scene->GetScriptUnits().GetCount(), 0);
    EXPECT_EQ(k.log.Count("a.OnSetup"), 1u) << "the script runs as the instance's";
}

TEST_F(InstanceScene, TemplatesThatInstantiateEachOtherAreRefusedWhereTheCircleCloses)
{
    dir.Write("a.nms", Scene(Object("apple", 0, 0.0f) + Instance("toB", 1, "b.nms")));
    dir.Write("b.nms", Scene(Object("pear", 0, 0.0f) + Instance("toA", 1, "a.nms")));
    nScene* scene = k.scene;
    ASSERT_NE(scene->CreateInstance("first", "a.nms"), nullptr);
    nLogCapture capture;
    scene->Setup(false, 1024);
    EXPECT_EQ(Complaints(capture),
              (Names{"[!] Instance 'toA' refused: template 'a.nms' would instantiate itself (a.nms > b.nms > a.nms).\n"}));
    EXPECT_EQ(GroupNames(scene), (Names{"a.nms", "b.nms"}));
    EXPECT_EQ(scene->FindItem("first/toB/pear", nullptr)->GetName(), "pear");
    EXPECT_EQ(scene->FindItem("first/toB/toA/apple", nullptr), nullptr);
}

TEST_F(InstanceScene, NestingDeeperThanTheCapIsRefused)
{
    // t0 holds an instance of t1, t1 one of t2, and so on: every template differs.
    const int kChain = nInstance::kMaxNesting + 4;
    for (int i = 0; i < kChain; ++i) {
        const std::string next = "t" + std::to_string(i + 1) + ".nms";
        dir.Write("t" + std::to_string(i) + ".nms",
                  Scene(Instance(("to" + std::to_string(i + 1)).c_str(), 0, next.c_str())));
    }
    ASSERT_NE(k.scene->CreateInstance("to0", "t0.nms"), nullptr);
    nLogCapture capture;
    k.scene->Setup(false, 1024);
    std::string chain;
    for (int i = 0; i <= nInstance::kMaxNesting; ++i) chain += (i ? " > t" : "t") + std::to_string(i) + ".nms";
    EXPECT_EQ(Complaints(capture), (Names{"[!] Instance 'to16' refused: templates nested deeper than 16 (" + chain + ").\n"}));
    EXPECT_EQ(k.scene->GetGroups().GetCount(), nInstance::kMaxNesting);
}

struct EmptyCase
{
    const char* what;
    const char* templatePath;
    bool active;
    int32_t toolMode;
};

TEST_F(InstanceScene, InstancesThatStayEmptyHaveNoGroupAndPathsThroughThemFindNothing)
{
    dir.Write("notascene.nms", "<NML=1.0>\n<Level= <Items= > >\n");
    const EmptyCase cases[] = {
        {"empty template", "", true, NoTool},
        {"inactive", "tpl.nms", false, NoTool},
        {"editing", "tpl.nms", true, ToolEdit},
        {"missing file", "gone.nms", true, NoTool},
        {"no Scene tag", "notascene.nms", true, NoTool},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.what);
        nKitScene s;
        s.engine.SetToolMode(c.toolMode);
        nInstance* instance = nInstance::FromItem(s.scene->CreateInstance("box", c.templatePath));
        ASSERT_NE(instance, nullptr);
        if (!c.active) instance->SetActive(false, false);
        nLogCapture capture;
        EXPECT_FALSE(instance->SetupTemplate());
        EXPECT_EQ(instance->GetGroup(), nullptr);
        EXPECT_EQ(s.scene->GetGroups().GetCount(), 0);
        capture.Clear();
        EXPECT_EQ(s.scene->FindItem("box/crate", nullptr), nullptr);
        EXPECT_EQ(capture.Lines(), Names{});
    }
}

TEST_F(InstanceScene, SettingUpTwiceMakesOneCopyAndANewTemplateStartsAfresh)
{
    nInstance* box = nInstance::FromItem(k.scene->CreateInstance("box", "tpl.nms"));
    ASSERT_TRUE(box->SetupTemplate());
    nGroup* first = box->GetGroup();
    EXPECT_FALSE(box->SetupTemplate());
    EXPECT_EQ(box->GetGroup(), first);
    EXPECT_EQ(k.scene->GetObjects().GetCount(), 2);
    // A new template empties the instance; the old copy stays in the scene, no longer its.
    box->SetTemplate("loop.nms");
    EXPECT_EQ(box->GetGroup(), nullptr);
    ASSERT_TRUE(box->SetupTemplate());
    EXPECT_EQ(GroupNames(k.scene), (Names{"tpl.nms", "loop.nms"}));
    EXPECT_EQ(ParentOf(k.scene->FindItem("box/ring", nullptr)), box);
    EXPECT_EQ(k.scene->FindItem("box/crate", nullptr), nullptr);
    EXPECT_EQ(ParentOf(first->FindItem("crate")), box);  // still hanging where it was
    // Deleting the instance leaves its copy.
    k.scene->QueueDeletion(box);
    k.scene->FlushDeletionQueue();
    EXPECT_NE(k.scene->FindObject("ring"), nullptr);
}

TEST_F(InstanceScene, ADeletedInstanceTakesItsGroupAlongOnceNothingElseHoldsIt)
{
    // Spawned and deleted with its items again and again, as a game spawning from a template
    // does: the groups do not pile up, and nothing deleted stays in one.
    nInstance* source = nInstance::FromItem(k.scene->CreateInstance("source", "tpl.nms"));
    ASSERT_TRUE(source->SetupTemplate());
    for (int round = 0; round < 20; ++round) {
        nInstance* copy = nInstance::FromItem(k.scene->DuplicateItem(source));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->GetGroup(), nullptr);
        for (auto* n = copy->GetGroup()->GetItems().GetHead(); n; n = n->next) k.scene->QueueDeletion(n->value);
        k.scene->QueueDeletion(copy);
        k.scene->Evaluate(0);
    }
    EXPECT_EQ(GroupNames(k.scene), (Names{"tpl.nms"}));
    EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), 0);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"source", "crate", "lid", "spy", "Default"}));
    // Deleted alone, the instance leaves its items in the scene, out of any group; a script
    // holding the group keeps it, whole, until it lets go.
    nGroup* group = source->GetGroup();
    k.vm.HoldNative(group, 1);
    k.scene->QueueDeletion(source);
    k.scene->Evaluate(0);
    EXPECT_EQ(GroupNames(k.scene), Names{});
    ASSERT_EQ(k.scene->GetRetiredGroups().GetCount(), 1);
    EXPECT_EQ(KitNames(group->GetItems()), (Names{"crate", "lid", "spy"}));
    EXPECT_EQ(group->GetRootItem(), nullptr);
    k.vm.HoldNative(group, 0);
    group->ScriptReleased();
    k.scene->Evaluate(0);
    EXPECT_EQ(k.scene->GetRetiredGroups().GetCount(), 0);
    EXPECT_EQ(KitNames(k.scene->GetAllItems()), (Names{"crate", "lid", "spy", "Default"}));
}

TEST_F(InstanceScene, ADuplicatedInstanceMakesItsOwnCopy)
{
    nInstance* box = nInstance::FromItem(k.scene->CreateInstance("box", "tpl.nms"));
    box->GetNode().SetPosition(nVector(3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(box->SetupTemplate());
    k.log.Clear();
    nInstance* copy = nInstance::FromItem(k.scene->DuplicateItem(box));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetName() == "box");
    EXPECT_TRUE(copy->GetTemplate() == "tpl.nms");
    ASSERT_NE(copy->GetGroup(), nullptr);
    EXPECT_NE(copy->GetGroup(), box->GetGroup());
    EXPECT_EQ(WorldPosition(copy->GetGroup()->FindItem("crate")).x, 3.0f);
    // The copy's items and the copy are set up, the copy's template script with it.
    EXPECT_EQ(k.log.Count("crate.OnSetupDone"), 1u);
    EXPECT_EQ(k.log.Count("box.OnSetup"), 1u);
    EXPECT_EQ(k.log.Count("box.OnSetupDone"), 1u);
}

TEST_F(InstanceScene, SceneFilesKeepInstancesThroughASaveAndALoad)
{
    {
        nKitScene first;
        ASSERT_TRUE(first.scene->LoadFile("host.nms", nullptr, FlagLoadAll, 0));
        nMetaFile document;
        nMetaTag* root = first.scene->Serialize(&document, nullptr, FlagLoadAll);
        ASSERT_NE(root, nullptr);
        document.AddRoot(root);
        ASSERT_TRUE(document.Save("saved.nms"));
        // Without the instance flag the writer leaves them out.
        nMetaFile bare;
        nMetaTag* none = first.scene->Serialize(&bare, nullptr, FlagLoadAll & ~FlagLoadInstance);
        EXPECT_EQ(none->FindPath("Items:Instance;"), nullptr);
        delete none;
    }
    nScene* scene = k.scene;
    ASSERT_TRUE(scene->LoadFile("saved.nms", nullptr, FlagLoadAll, 0));
    EXPECT_EQ(KitNames(scene->GetInstances()), (Names{"left", "right", "loop", "idle"}));
    EXPECT_TRUE(InstanceNamed(scene, "right")->GetTemplate() == "tpl.nms");
    EXPECT_FALSE(InstanceNamed(scene, "idle")->IsActive());
    EXPECT_EQ(InstanceNamed(scene, "right")->GetNode().GetPosition().x, 5.0f);
    EXPECT_EQ(InstanceNamed(scene, "left")->GetGroup(), nullptr);
    nLogCapture capture;
    scene->Setup(false, 1024);
    EXPECT_EQ(GroupNames(scene), (Names{"tpl.nms", "tpl.nms", "loop.nms"}));
    EXPECT_EQ(WorldPosition(scene->FindItem("right/crate", nullptr)).x, 5.0f);

    // The tag alone: an empty template is written too; a wrong root and a stranger are told.
    nInstance* empty = nInstance::FromItem(scene->CreateInstance("empty", nullptr));
    nMetaFile document;
    nMetaTag* tag = empty->Serialize(&document);
    ASSERT_NE(tag, nullptr);
    ASSERT_NE(tag->FindPath("Template;"), nullptr);
    EXPECT_STREQ(ReadTagString(tag->FindPath("Template;")), "");
    delete tag;
    capture.Clear();
    nMetaFile odd;
    EXPECT_FALSE(empty->Deserialize(&odd, nMLParseRoot(odd, "<Trigger= >")));
    EXPECT_TRUE(empty->Deserialize(&odd, nMLParseRoot(odd, "<Instance= <Template=\"tpl.nms\"> <Colour=1> >")));
    EXPECT_TRUE(empty->GetTemplate() == "tpl.nms");
    EXPECT_EQ(capture.Lines(), (Names{"[!] Could not parse instance. Root tag id is incorrect (Trigger).\n",
                                      "[*] Unknown tag 'Colour' in <Instance>.\n"}));
}

}  // namespace
