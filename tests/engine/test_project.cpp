// The project: a project file of our own with includes, a script unit and two 3D layers run
// over several frames; layer clearing and order; the busy guard; unloading, activation and
// the environment NML.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <squirrel.h>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "hub/nOrvex.h"
#include "engine/nProject.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "tests/engine/nScriptNotes.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/scene/kit/nFakePhysicWorld.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

typedef std::vector<std::string> Lines;

// Try(operation): a script asks the project for one of its guarded operations.
nProject* g_project = 0;
// Script native functions receive only the VM, so Try reaches the project, the scene path and the
// target instance through these globals. Each test sets them before the script runs, and TearDown
// clears the pointers.
std::string g_scenePath;
nProjectSceneInstance* g_target = 0;

// Try reads the operation name at stack index 2, after the implicit this, calls the matching
// project method and pushes one bool, returning 1 so the script sees one value. Operations that
// return nothing push true once they are called, whether or not the project refused them, so
// refusal is judged from the log. An unknown name pushes false. "Active" is false when no target
// is set.
SQInteger Try(HSQUIRRELVM v)
{
    // If argument 2 is not a string, sq_getstring leaves op empty, no branch matches and the
    // script gets false.
    const SQChar* op = "";
    sq_getstring(v, 2, &op);
    std::string o = op;
    bool done = false;
    if (o == "Open") done = g_project->Open(true);
    else if (o == "Setup") done = g_project->Setup();
    else if (o == "Close") {
        g_project->Close(false);
        done = true;
    } else if (o == "Instantiate") done = g_project->Instantiate(g_scenePath.c_str()) != 0;
    else if (o == "Unload") {
        g_project->Unload(g_target);
        done = true;
    } else if (o == "Render") {
        g_project->Render(0);
        done = true;
    } else if (o == "Evaluate") {
        g_project->Evaluate(63);
        done = true;
    } else if (o == "Active") done = g_target && g_target->IsActive();
    else if (o == "NewLayer") done = g_project->NewLayer(g_target, 3.0f) != 0;
    else if (o == "Activate") {
        g_project->ActivateScene(g_target, true);
        done = true;
    }
    sq_pushbool(v, done ? SQTrue : SQFalse);
    return 1;
}

// The engine builds its physic worlds through the fake factory, so scenes loaded here get a world
// without a real physics back end.
nOrvexParts FakeWorldParts()
{
    nOrvexParts parts;
    parts.physicWorlds = nFakePhysicWorld::Make;
    return parts;
}

// Members are built in declaration order: the renderer needs the engine and the log, and the
// project needs the engine. They are destroyed in reverse, so the project goes first, after
// TearDown has already closed it.
class Project : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Try works on whichever fixture is current.
        g_project = &project;
        // Script notes and renderer calls go to the same log, which is what lets Drawn(true) check
        // their interleaved order.
        notes.sink = &log;
    }
    void TearDown() override
    {
        // Some tests have already closed the project; TearDown closes it again regardless.
        project.Close(true);
        g_project = 0;
        // Cleared so a later test never reaches a freed instance through Try.
        g_target = 0;
    }

    std::string Write(const std::string& name, const std::string& text)
    {
        dir.Write(name, text);
        return dir.Path(name);
    }

    // A scene file with a background colour and one script unit of class Layer in layer.nut.
    std::string SceneFile(const std::string& name, const char* colour)
    {
        // The name is both the file name and the Layer label, so Load("sky", kSky) writes sky.nms
        // and its OnSetup notes "sky". The colour shows up as the first three arguments of that
        // scene's render.Clear.
        return Write(name + ".nms",
                     "<NML=1.0>\n<Scene=\n"
                     "\t<ScriptedObject= <ScriptUnit= <Script=\"" +
                         dir.Path("layer.nut") + "\"> <Class=\"Layer\">\n"
                                                 "\t\t<ParmList= <Parm= <Id=\"label\"> <Value=\"" +
                         name + "\"> > > > >\n"
                                "\t<Globals= <BackgroundColor= " +
                         colour + " > >\n>\n");
    }

    // The calls that clear or draw the queue, with the script notes when asked, in order.
    Lines Drawn(bool withScripts = false) const
    {
        Lines out;
        // rfind(prefix, 0) == 0 is a starts-with test. Clear calls carry arguments and are matched
        // by prefix, while RenderQueue is matched exactly.
        for (const std::string& call : log.Calls())
            if (call.rfind("render.Clear", 0) == 0 || call == "render.RenderQueue" ||
                (withScripts && call.rfind("script.", 0) == 0))
                out.push_back(call);
        return out;
    }

    // Opens the project with a script class Game and notes registered.
    void OpenWith(const std::string& game, const std::string& layer)
    {
        // layer.nut must exist before any scene is loaded, because every scene file written by
        // SceneFile points at it.
        Write("layer.nut", layer);
        project.SetScriptPath(Write("game.nut", game).c_str());
        project.SetClassName("Game");
        ASSERT_TRUE(project.Open(true));
        // Notes and Try are registered after Open, into the VM that Open opened. Setup is not run
        // here.
        notes.Register(project.GetScriptVM());
        nScriptNotes::Register(project.GetScriptVM(), "Try", Try);
        notes.Name(static_cast<void*>(&project), "project");
    }

    // A loaded scene is named after its file; the notes call it by the short name from the
    // moment it is loaded (its set-up events come before and show "?").
    nProjectSceneInstance* Load(const std::string& name, const char* colour)
    {
        nProjectSceneInstance* instance = project.Instantiate(SceneFile(name, colour).c_str());
        EXPECT_NE(instance, nullptr);
        // The name is given only after Instantiate returns, which is why set-up notes fired during
        // loading show "?". 2D instances have no 3D scene and are left unnamed.
        if (instance && instance->GetScene3D()) notes.Name(instance->GetScene3D(), name);
        return instance;
    }

    nProjectLayer* Layer(nProjectSceneInstance* instance, float depth, const char* name)
    {
        nProjectLayer* layer = project.NewLayer(instance, depth);
        notes.Name(layer, name);
        return layer;
    }

    void Frame()
    {
        // The clock is ticked first so that Evaluate sees the new frame time. Render(0) runs the
        // script handlers, and Render(1) skips them.
        engine.TickClock();
        project.Evaluate(63);
        project.Render(0);
    }

    nOrvex engine{FakeWorldParts()};
    nCallLog log;
    nRecordingRenderer renderer{&engine, &log};
    nTempDir dir;
    nScriptNotes notes;
    nProject project{&engine};
};

// The render.Clear calls read these back as red, green and blue with alpha 1, e.g. kSky gives
// Clear(0.25,0.5,0.75,1,...).
const char* kSky = "<x=0.25> <y=0.5> <z=0.75>";
const char* kGround = "<x=0.1> <y=0.2> <z=0.3>";

// OnUpdate notes ::g_scene beside its argument; the expected lines show both naming the scene
// being updated.
const char* kLayerScript =
    "class Layer {\n"
    "  label = \"\";\n"
    "  function OnSetup(scene) { Note(\"Layer.OnSetup\", scene, label); }\n"
    "  function OnUpdate(scene) { Note(\"Layer.OnUpdate\", scene, ::g_scene); }\n"
    "}\n";

TEST_F(Project, AProjectFileRunsIncludesScriptAndLayersFrameByFrame)
{
    Write("lib.nut", "function Label(s) { return \"<\" + s + \">\"; }\n");
    Write("util.nut", "::g_included <- Label(\"util\");\n");
    // The render handlers are added to the class after it is declared, so only this test's layers
    // note them.
    Write("layer.nut", std::string(kLayerScript) +
                           "Layer.OnRenderDone <- function(scene) { Note(\"Layer.OnRenderDone\", scene); };\n"
                           "Layer.OnRenderUI <- function(scene) { Note(\"Layer.OnRenderUI\", scene); };\n");
    Write("game.nut",
          "class Game {\n"
          "  title = \"\";\n"
          "  function OnSetup(project) { Note(\"Game.OnSetup\", project, title, ::g_context_project, ::g_included); }\n"
          "  function OnUpdate(project) { Note(\"Game.OnUpdate\", project, ::g_dt_frame); }\n"
          "  function OnRender(project) { Note(\"Game.OnRender\", project); }\n"
          "  function OnRenderScene(project, scene, layer) { Note(\"Game.OnRenderScene\", project, scene, layer); }\n"
          "  function OnClose(project) { Note(\"Game.OnClose\", project); }\n"
          "}\n");
    // lib.nut is listed before util.nut because util.nut calls Label, which lib.nut defines.
    std::string file = Write("game.ngp",
                             "<NML=1.0>\n"
                             "<Environment=\n"
                             "\t<Name=\"Two Layers\">\n"
                             "\t<Include= <URI=\"" +
                                 dir.Path("lib.nut") + "\"> <URI=\"" + dir.Path("util.nut") + "\"> >\n"
                                                                                              "\t<ScriptUnit= <Script=\"" +
                                 dir.Path("game.nut") + "\"> <Class=\"Game\">\n"
                                                        "\t\t<ParmList= <Parm= <Id=\"title\"> <Value=\"demo\"> > > >\n"
                                                        ">\n");

    // Load reads the NML only; the VM is opened by the next call.
    ASSERT_TRUE(project.Load(file.c_str()));
    EXPECT_TRUE(project.GetName() == "Two Layers");
    EXPECT_TRUE(project.GetFileName() == file.c_str());
    ASSERT_TRUE(project.Open(true));
    notes.Register(project.GetScriptVM());
    notes.Name(static_cast<void*>(&project), "project");
    // Setup runs Game.OnSetup. "demo" comes from the ParmList, and "<util>" shows that both
    // includes ran in their listed order before the unit.
    ASSERT_TRUE(project.Setup());

    // Drawn deepest first whatever the order of creation.
    nProjectSceneInstance* ground = Load("ground", kGround);
    nProjectSceneInstance* sky = Load("sky", kSky);
    Layer(ground, 5.0f, "layer5");
    Layer(sky, 10.0f, "layer10");
    EXPECT_EQ(log.Calls(), (Lines{"script.Game.OnSetup,project:5,demo,true,<util>",
                                  "script.Layer.OnSetup,?:9,ground", "script.Layer.OnSetup,?:9,sky"}));

    // A frame time of 166 reaches the script as ::g_dt_frame 0.0166.
    SetEngineFrameTime(&engine, 166);
    // The same lines over three frames show that nothing builds up from one frame to the next.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        log.Clear();
        Frame();
        // For each layer the order is OnRenderScene, Clear, OnRenderDone, RenderQueue, then
        // OnRenderUI. The first clear carries 0 as its last argument and later ones 1.
        Lines want = {
            "script.Game.OnUpdate,project:5,0.0166",
            "script.Layer.OnUpdate,ground:9,ground:9",
            "script.Layer.OnUpdate,sky:9,sky:9",
            "script.Game.OnRender,project:5",
            "script.Game.OnRenderScene,project:5,sky:9,layer10:45",
            "render.Clear(0.25,0.5,0.75,1,0)",
            "script.Layer.OnRenderDone,sky:9",
            "render.RenderQueue",
            "script.Layer.OnRenderUI,sky:9",
            "script.Game.OnRenderScene,project:5,ground:9,layer5:45",
            "render.Clear(0.1,0.2,0.3,1,1)",
            "script.Layer.OnRenderDone,ground:9",
            "render.RenderQueue",
            "script.Layer.OnRenderUI,ground:9",
        };
        EXPECT_EQ(Drawn(true), want);
        // Each 3D layer also draws its scene's own 2D layer after the queue.
        EXPECT_EQ(log.Count("render.SetViewMatrix"), 2u);
    }
    // No script error or runaway call ended the VM during the frames.
    EXPECT_FALSE(project.GetScriptVM().IsKilled());

    log.Clear();
    // Close(true) runs OnClose, then empties instances and layers and closes the VM.
    project.Close(true);
    EXPECT_EQ(log.Calls(), (Lines{"script.Game.OnClose,project:5"}));
    EXPECT_EQ(project.GetInstances().GetCount(), 0);
    EXPECT_EQ(project.GetLayers().GetCount(), 0);
    EXPECT_FALSE(project.GetScriptVM().IsOpen());
}

TEST_F(Project, ScenesEvaluatingAreRefusedEveryGuardedOperation)
{
    // Game.OnUpdate runs outside the guard and asks for the already loaded scene, so it is found
    // and true comes back. Layer.OnUpdate runs while the scenes evaluate and tries every
    // operation.
    OpenWith("class Game {\n"
             "  function OnUpdate(project) { Note(\"Game.OnUpdate\", Try(\"Instantiate\")); }\n"
             "}\n",
             "class Layer {\n"
             "  label = \"\";\n"
             "  function OnUpdate(scene) {\n"
             "    foreach (op in [\"Open\", \"Setup\", \"Close\", \"Instantiate\", \"Unload\", \"Render\", \"Evaluate\",\n"
             "                    \"NewLayer\", \"Activate\"])\n"
             "      Note(op, Try(op));\n"
             "  }\n"
             "}\n");
    nProjectSceneInstance* level = Load("level", kGround);
    g_target = level;
    // Instantiate looks a scene up by this full path, so the Game's request loads nothing.
    g_scenePath = dir.Path("level.nms");  // the loaded scene's name
    // This is the only layer from C++; the script's NewLayer adds the second one counted below.
    Layer(level, 1.0f, "layer");
    // The capture starts before Evaluate, so it holds only the refusals made during it.
    nLogCapture capture;
    project.Evaluate(63);

    Lines refused;
    for (const std::string& line : capture.Lines())
        if (line.find("Cannot call") != std::string::npos) refused.push_back(line);
    Lines want;
    // Only these seven operations are guarded. NewLayer and Activate are not refused.
    for (const char* op : {"Open", "Setup", "Close", "Instantiate", "Unload", "Render", "Evaluate"})
        want.push_back(std::string("[!] Cannot call 'nProject::") + op +
                       "' while rendering or evaluating the project scene stack.\n");
    EXPECT_EQ(refused, want);
    // The project's own OnUpdate runs before the scenes and may load (here: finds) a scene.
    EXPECT_EQ(notes.lines, (Lines{"Game.OnUpdate,true", "Open,false", "Setup,false", "Close,true",
                                  "Instantiate,false", "Unload,true", "Render,true", "Evaluate,true",
                                  "NewLayer,true", "Activate,true"}));
    // Nothing the guard covers changed; a layer may still be added and a scene activated.
    EXPECT_EQ(project.GetInstances().GetCount(), 1);
    EXPECT_EQ(project.GetLayers().GetCount(), 2);
    EXPECT_NE(project.GetScriptVM().GetHandle(), nullptr);
    // The busy guard is released once Evaluate returns.
    EXPECT_FALSE(project.IsBusy());
    EXPECT_FALSE(project.GetScriptVM().IsKilled());
}

TEST_F(Project, LayerClearingFollowsTheActiveLayersInDepthOrder)
{
    struct Case
    {
        const char* name;
        bool skyActive;
        bool groundActive;
        bool withLayers;
        Lines want;
    };
    // The cases run in order on one project. Layers are made once, and "no layers" must come last
    // because its unloading is never undone.
    const Case cases[] = {
        {"both active", true, true, true, {"render.Clear(0.25,0.5,0.75,1,0)", "render.RenderQueue", "render.Clear(0.1,0.2,0.3,1,1)", "render.RenderQueue"}},
        {"inactive deepest layer passes the full clear on", false, true, true, {"render.Clear(0.1,0.2,0.3,1,0)", "render.RenderQueue"}},
        {"nothing active", false, false, true, {}},
        {"no layers", true, true, false, {}},
    };
    nProjectSceneInstance* sky = Load("sky", kSky);
    nProjectSceneInstance* ground = Load("ground", kGround);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sky gets depth 20 and ground depth 2, so sky is the deeper layer and is cleared and
        // drawn first.
        if (c.withLayers && project.GetLayers().GetCount() == 0) {
            Layer(ground, 2.0f, "near");
            Layer(sky, 20.0f, "far");
        }
        if (!c.withLayers) {
            // Unloading an instance removes its layers too, which leaves the count at 0.
            project.Unload(sky);
            project.Unload(ground);
            EXPECT_EQ(project.GetLayers().GetCount(), 0);
        } else {
            project.ActivateScene(sky, c.skyActive);
            project.ActivateScene(ground, c.groundActive);
        }
        log.Clear();
        project.Render(0);
        EXPECT_EQ(Drawn(), c.want);
    }
}

TEST_F(Project, UnloadTakesEveryLayerOfTheInstanceAlsoFromInsideTheDrawWalk)
{
    // OnActivateScene calls Try("Active") before the change is applied: deactivating notes true
    // and activating notes false.
    OpenWith("class Game {\n"
             "  function OnRenderScene(project, scene, layer) { Note(\"OnRenderScene\", scene, layer); Try(\"Unload\"); }\n"
             "  function OnActivateScene(project, instance) { Note(\"OnActivateScene\", instance, Try(\"Active\")); }\n"
             "}\n",
             kLayerScript);
    nProjectSceneInstance* sky = Load("sky", kSky);
    nProjectSceneInstance* ground = Load("ground", kGround);
    // This names the instance pointer, separately from its 3D scene named "ground" by Load.
    notes.Name(ground, "groundInstance");
    Layer(sky, 10.0f, "sky10");
    Layer(ground, 5.0f, "ground5");
    Layer(ground, 1.0f, "ground1");

    // Activation: the script sees the state before the change.
    notes.lines.clear();
    // g_target stays on ground through the Render below, so the first OnRenderScene unloads it.
    g_target = ground;
    project.ActivateScene(ground, false);
    project.ActivateScene(ground, true);
    EXPECT_EQ(notes.lines, (Lines{"OnActivateScene,groundInstance:44,true", "OnActivateScene,groundInstance:44,false"}));

    // The first layer's handler unloads the ground instance, which two later layers draw:
    // neither is drawn, and both are gone once the walk ends.
    notes.lines.clear();
    log.Clear();
    // sky10 is deepest and drawn first. Its handler unloads ground, so neither ground5 nor ground1
    // is drawn, and both are removed after the walk.
    project.Render(0);
    EXPECT_EQ(notes.lines, (Lines{"OnRenderScene,sky:9,sky10:45"}));
    EXPECT_EQ(Drawn(), (Lines{"render.Clear(0.25,0.5,0.75,1,0)", "render.RenderQueue"}));
    EXPECT_EQ(project.GetLayers().GetCount(), 1);
    EXPECT_EQ(project.GetInstances().GetCount(), 1);

    // Unloading an instance that is no longer loaded is reported.
    nLogCapture capture;
    // With no target, Load's later handlers unload nothing.
    g_target = 0;
    nProjectSceneInstance* other = Load("other", kGround);
    project.Unload(other);
    // The first call unloads; the second finds no such instance and logs the message checked
    // below.
    project.Unload(other);
    EXPECT_EQ(capture.Lines().back(), "[*] Trying to unload an invalid scene instance.\n");
}

TEST_F(Project, ATwoDimensionalLayerIsDrawnAsItsSceneOverTheDeeperLayers)
{
    OpenWith("class Game {\n"
             "  function OnRenderScene(project, scene, layer) { Note(\"OnRenderScene\", scene, layer); }\n"
             "}\n",
             kLayerScript);
    nProjectSceneInstance* world = Load("world", kSky);
    // A file whose root is Scene2d becomes a 2D instance with a 2D scene and no 3D one.
    nProjectSceneInstance* hud = project.Instantiate(Write("hud.nml", "<NML=1.0>\n<Scene2d=1>\n").c_str());
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->GetType(), (int32_t)ProjectSceneTypeScene2d);
    ASSERT_NE(hud->GetScene2D(), nullptr);
    EXPECT_EQ(hud->GetScene3D(), nullptr);
    notes.Name(static_cast<void*>(hud->GetScene2D()), "hud");
    // Depth 0 puts the hud in front, drawn after the world layer at depth 100.
    Layer(hud, 0.0f, "front");
    Layer(world, 100.0f, "back");

    notes.lines.clear();
    log.Clear();
    project.Render(0);
    EXPECT_EQ(notes.lines, (Lines{"OnRenderScene,world:9,back:45", "OnRenderScene,hud:12,front:45"}));
    // The 2D layer clears with black and last argument 1, and draws no render queue.
    EXPECT_EQ(Drawn(), (Lines{"render.Clear(0.25,0.5,0.75,1,0)", "render.RenderQueue", "render.Clear(0,0,0,1,1)"}));
    // The 2D layer draws itself after its clear: its view and projection, no queue (the
    // 3D layer's own 2D layer did the same once).
    Lines calls = log.Calls();
    EXPECT_EQ(calls.back(), "render.SetProjectionMatrix(1)");
    // One view matrix comes from the world layer's own 2D layer and one from the hud.
    EXPECT_EQ(log.Count("render.SetViewMatrix"), 2u);

    // With scripts off the handlers are skipped and the layers still drawn.
    notes.lines.clear();
    log.Clear();
    // Render(1) skips the handlers, yet one queue and both view matrices are still drawn.
    project.Render(1);
    EXPECT_TRUE(notes.lines.empty());
    EXPECT_EQ(log.Count("render.RenderQueue"), 1u);
    EXPECT_EQ(log.Count("render.SetViewMatrix"), 2u);
}

TEST_F(Project, InstantiateFindsByNameLoadsOrFails)
{
    nProjectSceneInstance* first = Load("level", kGround);
    ASSERT_NE(first, nullptr);
    std::string path = dir.Path("level.nms");
    EXPECT_TRUE(first->GetName() == path.c_str());
    // A scene's name starts as its file path, so this call returns the loaded instance.
    EXPECT_EQ(project.Instantiate(path.c_str()), first);  // found by its name: nothing is loaded
    EXPECT_EQ(project.GetInstances().GetCount(), 1);
    // Renamed, the scene no longer answers to the path: a second copy is loaded.
    first->GetScene3D()->SetName("renamed");
    nProjectSceneInstance* copy = project.Instantiate(path.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_EQ(project.FindInstanceByName("renamed"), first);
    EXPECT_EQ(project.FindInstanceByName(path.c_str()), copy);
    // The short file name is not a scene name; only full names match.
    EXPECT_EQ(project.FindInstanceByName("level"), nullptr);

    nLogCapture capture;
    std::string missing = dir.Path("none.nms");
    // A missing file logs two lines. The file with a Geometry root below returns null without
    // adding a line.
    EXPECT_EQ(project.Instantiate(missing.c_str()), nullptr);
    EXPECT_EQ(project.Instantiate(Write("other.nml", "<NML=1.0>\n<Geometry=1>\n").c_str()), nullptr);
    EXPECT_EQ(capture.Lines(), (Lines{"[*] Could not access file '" + missing + "'.\n",
                                      "[!] Could not instantiate scene '" + missing + "', file not found.\n"}));
    EXPECT_EQ(project.GetInstances().GetCount(), 2);
    // Instances are active once loaded, so both count until one is deactivated.
    EXPECT_EQ(project.CountActiveInstances(), 2);
    project.ActivateScene(copy, false);
    EXPECT_EQ(project.CountActiveInstances(), 1);

    // An instance with no scene answers to "Empty".
    nProjectSceneInstance empty(ProjectSceneTypeNone, 0);
    EXPECT_TRUE(empty.GetName() == "Empty");
}

TEST_F(Project, EnvironmentRoundTrip)
{
    // a.nut appears twice on purpose, and Dir and Path are both read as search paths. The misspelt
    // Nmae tag tests the unknown-tag path.
    const std::string text =
        "<NML=1.0>\n"
        "<Environment=\n"
        "\t<Name=\"Demo\">\n"
        "\t<Authors=\"A and B\">\n"
        "\t<Description=\"A test\">\n"
        "\t<Copyright=\"(c) us\">\n"
        "\t<Include= <URI=\"a.nut\"> <URI=\"b.nut\"> <URI=\"a.nut\"> >\n"
        "\t<SearchPaths= <Dir=\"data\"> <Path=\"more\"> >\n"
        "\t<ScriptUnit= <Script=\"game.nut\"> <Class=\"Game\"> >\n"
        "\t<Nmae=\"Demo 2\">\n"
        ">\n";
    nMetaFile source;
    ASSERT_TRUE(source.Parse(text.data(), (int32_t)text.size()));
    nLogCapture capture;
    ASSERT_TRUE(project.DeserializeFromMetaFile(&source));
    // A misspelt tag is said, and the project reads on.
    EXPECT_EQ(capture.Lines(), (Lines{"Parsing NML environment...\n", "[*] Unknown tag 'Nmae' in <Environment>.\n"}));
    EXPECT_TRUE(project.GetName() == "Demo");
    EXPECT_TRUE(project.GetScriptPath() == "game.nut");
    EXPECT_TRUE(project.GetClassName() == "Game");
    // Duplicate includes are kept, so there are 3.
    EXPECT_EQ(project.GetIncludes().GetCount(), 3);
    EXPECT_EQ(project.GetSearchPaths().GetCount(), 2);

    // Written back in its fixed order, search paths as "Path", without the script unit.
    nMetaFile written;
    ASSERT_TRUE(project.SerializeToMetaFile(&written));
    const std::string expected =
        "<NML=1.0>\n"
        "<Environment=\n"
        "\t<Name=\"Demo\">\n"
        "\t<Authors=\"A and B\">\n"
        "\t<Description=\"A test\">\n"
        "\t<Copyright=\"(c) us\">\n"
        "\t<Include= <URI=\"a.nut\"> <URI=\"b.nut\"> <URI=\"a.nut\"> >\n"
        "\t<SearchPaths= <Path=\"data\"> <Path=\"more\"> >\n"
        ">\n";
    nMetaFile want;
    ASSERT_TRUE(want.Parse(expected.data(), (int32_t)expected.size()));
    // Both files are saved through the same writer, so the comparison checks content rather than
    // formatting.
    ASSERT_TRUE(written.Save(dir.Path("written.nml").c_str()));
    ASSERT_TRUE(want.Save(dir.Path("want.nml").c_str()));
    EXPECT_EQ(dir.Read("written.nml"), dir.Read("want.nml"));

    // Reading again starts from empty lists.
    ASSERT_TRUE(project.DeserializeFromMetaFile(&source));
    EXPECT_EQ(project.GetIncludes().GetCount(), 3);

    capture.Clear();
    nMetaFile wrong;
    const std::string other = "<NML=1.0>\n<Project=1>\n";
    ASSERT_TRUE(wrong.Parse(other.data(), (int32_t)other.size()));
    // Any root other than Environment is refused, and the message names the root that was found.
    EXPECT_FALSE(project.DeserializeFromMetaFile(&wrong));
    EXPECT_EQ(capture.Lines(), (Lines{"[!] Could not parse environment. Root tag id is incorrect (Project).\n"}));
}

}
