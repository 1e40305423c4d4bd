// The Renderer functions through real Squirrel on a recording renderer held as g_render: the
// census against the manifest, the registry, the control and system words, viewport, camera,
// fog, clearing, lines and crosses, statistics; the Scene functions that draw the debug view
// and write the reports; and the sweep of wrong kinds, null objects and odd numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/nPicture.h"
#include "resources/nTexture.h"
#include "scene/nLight.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "scriptapi/nRendererScriptAPI.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/scriptapi/nScriptAPITestKit.h"

namespace {

// Tests the Renderer script functions by running Squirrel text against a recording renderer and
// comparing the results with the renderer's own state, the recorded call list and the message log.
// SetUp opens the renderer at 800 by 600, builds a scene with the camera "eye" and the point light
// "lamp", and holds these, a texture, a picture and a null object of each kind under script names.
// Each test drives the functions through Exec, Eval or Run and reads the answers back. The last
// test builds its argument lists from the manifest masks and sweeps every function with plausible
// and wrong values.
class RendererAPI : public nScriptAPITest
{
protected:
    // The base SetUp must run first because it provides the engine and the script machine. The
    // renderer must be the engine's renderer so that the Scene functions reach it. The log is
    // cleared last, so tests that compare log.Lines() see only their own lines.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        // The 800 by 600 output is the size the viewport fractions scale against. For example, 0.5
        // gives 400 by 300.
        ASSERT_TRUE(renderer.Open(800, 600, 32, 0));
        ASSERT_EQ(engine.GetRenderer(), &renderer);
        CreateScene();
        eye = scene->CreateCamera("eye");
        lamp = scene->CreateLight("lamp", LightTypePoint, 0.0f);
        Hold("g_render", &renderer, objectTypeRenderer);
        Hold("nullRenderer", 0, objectTypeRenderer);
        Hold("yard", scene, objectTypeScene);
        Hold("eye", eye, objectTypeItem);
        Hold("lamp", lamp, objectTypeItem);
        Hold("nullItem", 0, objectTypeItem);
        Hold("target", texture.Get(), objectTypeTexture);
        Hold("nullTexture", 0, objectTypeTexture);
        Hold("picture", picture.Get(), objectTypePicture);
        Hold("nullPicture", 0, objectTypePicture);
        log.Clear();
    }
    // Camera and output target are cleared before the base teardown, so the renderer no longer
    // points at the scene's camera or the fixture's texture while the base teardown runs.
    void TearDown() override
    {
        renderer.SetCamera(0);
        renderer.SetRenderTarget(0);
        nScriptAPITest::TearDown();
    }

    nCallLog calls;
    // Members are built in declaration order, so calls exists before the renderer records into it.
    nRecordingRenderer renderer{&engine, &calls};
    nSharedPtr<nTexture> texture{new nTexture(&engine, 1, 0)};  // script objects of these hold references
    nSharedPtr<nPicture> picture{new nPicture()};
    nMItem* eye = 0;
    nMItem* lamp = 0;
};

// Functions and constants share one name list, so the registered names must equal the union of
// both manifests.
TEST_F(RendererAPI, RegistersTheManifestsNamesMasksAndConstants)
{
    std::vector<std::string> expected, added = NamesAddedBy(RegisterRendererScriptAPI);
    const std::vector<ManifestFunction> functions = ReadFunctionManifest("renderer_functions.tsv");
    const std::vector<ManifestConstant> constants = ReadConstantManifest("renderer_constants.tsv");
    for (const ManifestFunction& f : functions) expected.push_back(f.name);
    for (const ManifestConstant& c : constants) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    // Both sides are sorted, so the comparison ignores the order of registration.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, expected);
    std::vector<Function> registered;
    for (const ManifestFunction& f : functions) registered.push_back({f.name.c_str(), MaskEntries(f.mask)});
    ExpectFunctions(registered.data(), registered.size());
    // Each constant must evaluate in script to the manifest's number, printed as a decimal
    // integer.
    for (const ManifestConstant& c : constants) EXPECT_EQ(Eval(c.name), std::to_string(c.value)) << c.name;
}

TEST_F(RendererAPI, RegistryKeysKeepTheirTypeAndAnythingElseIsMinusOne)
{
    // A key ending in ';' holds a value; a key never set reads -1. A stored value keeps its script
    // type, so 1.5 reads back as a float, and a later 2 replaces it as an integer. A value set
    // under "Antialising:Enable" reads back under "Antialising:Enable;". "Antialising;" is a node,
    // so it also reads -1.
    ExpectEvals({
        {"RendererRegistryGetKey(g_render, \"Antialising:Sample;\")", "-1"},
        {"RendererRegistrySetKey(g_render, \"Antialising:Sample;\", 1.5)", "null"},
        {"RendererRegistryGetKey(g_render, \"Antialising:Sample;\")", "1.5"},
        {"typeof RendererRegistryGetKey(g_render, \"Antialising:Sample;\")", "float"},
        {"RendererRegistrySetKey(g_render, \"Antialising:Enable\", true)", "null"},
        {"RendererRegistryGetKey(g_render, \"Antialising:Enable;\")", "true"},
        {"RendererRegistrySetKey(g_render, \"ShadowMapping:Size;\", 512)", "null"},
        {"RendererRegistryGetKey(g_render, \"ShadowMapping:Size;\")", "512"},
        {"RendererRegistrySetKey(g_render, \"Name;\", \"deferred\")", "null"},
        {"RendererRegistryGetKey(g_render, \"Name;\")", "deferred"},
        {"RendererRegistryGetKey(g_render, \"Antialising;\")", "-1"},  // a node, not a value
        {"RendererRegistrySetKey(g_render, \"Antialising:Sample;\", 2)", "null"},
        {"RendererRegistryGetKey(g_render, \"Antialising:Sample;\")", "2"},
    });
    // None of the calls above may write a warning.
    EXPECT_TRUE(log.Lines().empty());
    // The renderer itself reads what scripts store.
    ASSERT_NE(renderer.FindRegistryKey("ShadowMapping:Size;"), nullptr);
    int32_t size = 0;
    EXPECT_TRUE(renderer.FindRegistryKey("ShadowMapping:Size;")->GetValue().GetInt(&size));
    EXPECT_EQ(size, 512);

    // An array is refused without a script error, only a log line, yet it also removes the 2
    // stored before, so the key reads -1 afterwards.
    EXPECT_EQ(Run("RendererRegistrySetKey(g_render, \"Antialising:Sample;\", [1, 2])"), "");
    EXPECT_EQ(log.Lines(), (Lines{"[*] Incorrect binding argument count.\n"}));
    EXPECT_EQ(Eval("RendererRegistryGetKey(g_render, \"Antialising:Sample;\")"), "-1");
    // A null value likewise leaves the key unset.
    EXPECT_EQ(Run("RendererRegistrySetKey(g_render, \"Empty;\", null)"), "");
    EXPECT_EQ(Eval("RendererRegistryGetKey(g_render, \"Empty;\")"), "-1");
}

TEST_F(RendererAPI, ControlAndSystemWordsSetClearAndTestAnyBit)
{
    // Setting with true ORs the mask into the word, and setting with false clears only the mask's
    // bits. Bloom, depth of field and motion blur are set, then clearing the first two leaves
    // motion blur alone.
    Exec("RendererSetControlWord(g_render, RenderBloom | RenderDepthOfField | RenderMotionBlur, true)");
    EXPECT_EQ(renderer.GetControlWord(), (uint32_t)(RendererControlBloom | RendererControlDepthOfField | RendererControlMotionBlur));
    Exec("RendererSetControlWord(g_render, RenderBloom | RenderDepthOfField, false)");
    EXPECT_EQ(renderer.GetControlWord(), (uint32_t)RendererControlMotionBlur);
    Exec("RendererSetControlFlag(g_render, RenderMotionBlur, false); RendererSetControlFlag(g_render, RenderShadowMapping, true)");
    // The getters test whether any bit of the mask is set. A mask of 0 has no bits, so it is
    // false.
    ExpectEvals({
        {"RendererGetControlFlag(g_render, 3)", "true"},
        {"RendererGetControlWord(g_render, RenderShadowMapping)", "true"},
        {"RendererGetControlFlag(g_render, RenderMotionBlur)", "false"},
        {"RendererGetControlFlag(g_render, 0)", "false"},
        {"RendererGetSystemWord(g_render, RenderVSync)", "false"},
    });
    Exec("RendererSetSystemWord(g_render, RenderVSync | 1, true)");
    EXPECT_EQ(renderer.GetSystemWord(), (uint32_t)(RendererSystemVSync | RendererSystemEnableDebug));
    Exec("RendererSetSystemWord(g_render, 1, false)");
    EXPECT_EQ(renderer.GetSystemWord(), (uint32_t)RendererSystemVSync);
    // A mask of -1 has every bit, so it matches the VSync bit still set.
    EXPECT_EQ(Eval("RendererGetSystemWord(g_render, -1)"), "true");
}

TEST_F(RendererAPI, ViewportIsInFractionsOfTheOutputAndReadsBackTheOutput)
{
    calls.Clear();
    Exec("RendererSetViewport(g_render, 0, 0, 0.5, 0.5)");
    Exec("RendererSetViewport(g_render, 0.25, 0.1, 0.999, 1)");
    // The fractions are scaled by the 800 by 600 output into position and size. For example, 0.25,
    // 0.1 and 1 give 200, 60 and 600, and 0.999 of 800 gives 799.
    EXPECT_EQ(calls.Calls(), (Lines{"render.SetViewport(0,0,400,300)", "render.SetViewport(200,60,799,600)"}));
    // The getter returns the output rectangle, not the last viewport. The printed text shows only
    // x, y and z, so the height w is checked through Vec.
    EXPECT_EQ(Eval("RendererGetViewport(g_render)"), "0 0 800");
    const nVector viewport = Vec("RendererGetViewport(g_render)");
    EXPECT_EQ(viewport.w, 600.0f);
}

TEST_F(RendererAPI, CameraAspectFogClippingClearingAndOutput)
{
    // Both refusals must leave the renderer without a camera.
    EXPECT_EQ(Run("RendererSetViewItemAndApplyView(g_render, lamp)"), "Item is not a camera");
    EXPECT_EQ(Run("RendererSetViewItemAndApplyView(g_render, nullItem)"), "CObject is null");
    EXPECT_EQ(renderer.GetCamera(), nullptr);
    calls.Clear();
    Exec("RendererSetViewItemAndApplyView(g_render, eye)");
    EXPECT_EQ(renderer.GetCamera(), eye->GetItem());
    // Applying a camera records exactly one ApplyCamera call.
    EXPECT_EQ(calls.Calls(), (Lines{"render.ApplyCamera"}));

    // The setter returns the previous ratio. It gives 1 when setting 1.25, then 1.25 when setting
    // 2.
    ExpectEvals({
        {"RendererGetGlobalAspectRatio(g_render)", "1"},
        {"RendererSetGlobalAspectRatio(g_render, 1.25)", "1"},
        {"RendererSetGlobalAspectRatio(g_render, 2)", "1.25"},
        {"RendererGetGlobalAspectRatio(g_render)", "2"},
    });

    Exec("RendererSetFog(g_render, true, Vector(0.25, 0.5, 0.75), 10, 100)");
    EXPECT_TRUE(renderer.IsFogEnabled());
    EXPECT_EQ(renderer.GetFogColour().x, 0.25f);
    EXPECT_EQ(renderer.GetFogColour().z, 0.75f);
    ExpectEvals({{"RendererGetFogNear(g_render)", "10"}, {"RendererGetFogFar(g_render)", "100"}});
    // A colour that is not a Vector is refused: the fog stays as it was.
    EXPECT_EQ(Run("RendererSetFog(g_render, false, Matrix3(), 1, 2)"), "Invalid instance type");
    // The refused call changes nothing, so fog stays enabled even though that call passed false.
    EXPECT_TRUE(renderer.IsFogEnabled());
    EXPECT_EQ(renderer.GetFogColour().y, 0.5f);
    EXPECT_EQ(renderer.GetFogNear(), 10.0f);

    calls.Clear();
    Exec("RendererClearFrame(g_render, 0.1, 0.2, 0.3)");
    Exec("RendererRenderQueue(g_render)");
    // The clear is recorded with alpha 1 after the three script colours, so scripts cannot choose
    // alpha.
    EXPECT_EQ(calls.Calls(), (Lines{"render.Clear(0.1,0.2,0.3,1,0)", "render.RenderQueue"}));

    Exec("RendererSetOutputTexture(g_render, target)");
    EXPECT_EQ(renderer.GetRenderTarget(), texture.Get());
    // A null texture clears the output target.
    Exec("RendererSetOutputTexture(g_render, nullTexture)");
    EXPECT_EQ(renderer.GetRenderTarget(), nullptr);

    Exec("RendererSetCleanResourceOnSetup(g_render, false)");
    EXPECT_FALSE(renderer.GetCleanResourceOnSetup());
    EXPECT_EQ(Run("RendererGrabDisplayToPicture(g_render, nullPicture)"), "CObject is null");
    EXPECT_EQ(Run("RendererGrabDisplayToPicture(g_render, picture)"), "");
}

TEST_F(RendererAPI, LinesAndCrossesTakeTheirColourWithAlphaOne)
{
    Exec("RendererDrawLine(g_render, Vector(0, 0, 0), Vector(1, 0, 0))");
    Exec("RendererDrawLineColored(g_render, Vector(0, 0, 0), Vector(0, 1, 0), Vector(1, 0, 0))");
    Exec("RendererDrawCross(g_render, Vector(5, 5, 5))");
    Exec("RendererDrawCrossColored(g_render, Vector(5, 5, 5), Vector(0, 0, 1))");
    const auto& lines = renderer.GetLines();
    // Each line call adds one line and each cross adds three, which makes eight in all.
    ASSERT_EQ(lines.size(), 1u + 1u + 3u + 3u);
    auto colour = [](const nVector& c) { return std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z) + " " + std::to_string(c.w); };
    // DrawLine without a colour uses yellow, and a cross without one uses white.
    EXPECT_EQ(colour(lines[0].colour), colour(nVector(1, 1, 0, 1)));
    EXPECT_EQ(colour(lines[1].colour), colour(nVector(1, 0, 0, 1)));
    EXPECT_EQ(colour(lines[2].colour), colour(nVector(1, 1, 1, 1)));
    // Index 7 is the last line of the coloured cross, so it shows that the script's blue keeps
    // alpha 1.
    EXPECT_EQ(colour(lines[7].colour), colour(nVector(0, 0, 1, 1)));
    // Each cross line spans two units around the point.
    EXPECT_NEAR((lines[2].to - lines[2].from).Length(), 2.0f, 1e-6f);  // half size 1
    EXPECT_EQ(Run("RendererDrawLine(g_render, Vector(0, 0, 0), Matrix3())"), "Invalid instance type");
    // lines is a reference, so this also shows that the refused call added no line.
    EXPECT_EQ(lines.size(), 8u);
}

TEST_F(RendererAPI, StatisticsReadThreeCountersAndResetToZero)
{
    RendererStatistics& s = renderer.GetStatistics();
    // queuePasses is not visible to scripts, but the reset below must zero it too.
    s.objectsSent = 7, s.objectsDrawn = 5, s.trianglesDrawn = 900, s.queuePasses = 2;
    Exec("g_stats <- RendererGetStatistics(g_render)");
    ExpectEvals({
        {"g_stats.object_sent", "7"},
        {"g_stats.object_drawn", "5"},
        {"g_stats.triangle_drawn", "900"},
        {"g_stats.len()", "3"},
    });
    Exec("RendererResetStatistics(g_render); g_stats = RendererGetStatistics(g_render)");
    ExpectEvals({{"g_stats.object_sent", "0"}, {"g_stats.object_drawn", "0"}, {"g_stats.triangle_drawn", "0"}});
    EXPECT_EQ(s.queuePasses, 0u);
}

TEST_F(RendererAPI, SceneFunctionsDrawTheDebugViewAndWriteTheReports)
{
    Exec("SceneDebug(yard)");
    // The camera's and the lamp's crosses on the current renderer.
    EXPECT_EQ(renderer.GetLines().size(), 6u);
    Exec("SceneDebugPath(yard)");
    EXPECT_EQ(renderer.GetLines().size(), 6u);  // no paths
    log.Clear();
    Exec("SceneAudit(yard)");
    EXPECT_EQ(log.Lines().back(), "\n");
    // Index 1 holds the audit header, and the report ends with a bare newline.
    EXPECT_EQ(log.Lines()[1], "Running scene audit:\n");
    log.Clear();
    Exec("ScenePrintItemList(yard)");
    ASSERT_GT(log.Lines().size(), 3u);
    // The list shows the scene's single camera by name.
    EXPECT_EQ(log.Lines()[2], "[|] Camera list follows (1 entries) :\n");
    EXPECT_EQ(log.Lines()[3], "[|]   - eye\n");
    // The null scene is held here, and each of the four functions must refuse it with the same
    // error.
    Hold("noScene", 0, objectTypeScene);
    for (const char* f : {"SceneDebug", "SceneDebugPath", "SceneAudit", "ScenePrintItemList"})
        EXPECT_EQ(Run(std::string(f) + "(noScene)"), "CObject is null") << f;
}

TEST_F(RendererAPI, SweepOfKindsNullsAndOddNumbers)
{
    // Good values by mask letter: i, n, s, b, x (by position: a Vector unless the row says).
    const std::vector<std::string> ints = {"0", "1", "-1", "2147483647", "-2147483648", "4294967296"};
    // Division by zero in script gives NaN, next to huge numbers of both signs.
    const std::vector<std::string> numbers = {"0.0", "-1.0", "(0.0 / 0.0)", "1e30", "-1e30", "7"};
    // The key strings include empty, separator-only and 300-character keys.
    const std::vector<std::string> strings = {"\"\"", "\"A:B;\"", "\";;::\"", "\":\"", "\"" + std::string(300, 'k') + "\""};
    const std::vector<std::string> wrong = {"null", "1.5", "7", "\"s\"", "true", "[]", "{}", "Vector(0, 0, 0)",
                                            "Matrix4()", "nullRenderer", "yard", "eye", "nullItem", "picture"};
    const std::vector<std::string> objects = {"g_render", "nullRenderer", "yard", "eye", "lamp", "nullItem", "target",
                                              "nullTexture", "picture", "nullPicture", "Vector(1, 2, 3)"};
    const std::vector<std::string> knownErrors = {"wrong number of parameters", "parameter ", "CObject is null",
                                                  "Expected '", "Invalid instance type", "Item is not a camera",
                                                  "invalid type tag"};
    size_t count = 0;
    for (const ManifestFunction& f : ReadFunctionManifest("renderer_functions.tsv")) {
        // The mask's first character is skipped, and each remaining letter gives the kind of one
        // argument.
        const std::string letters = f.mask.substr(1);
        std::vector<std::string> base;
        for (char l : letters) {
            if (l == 'i') base.push_back("1");
            else if (l == 'n') base.push_back("0.5");
            else if (l == 's') base.push_back("\"Key;\"");
            else if (l == 'b') base.push_back("true");
            else if (l == 'x') base.push_back(base.empty() ? "g_render" : "Vector(1, 2, 3)");
            else base.push_back("1");
        }
        const auto argLists = SweepArgumentLists(base, [&](size_t p) {
            const char l = letters[p];
            std::vector<std::string> values;
            // A 'b' argument gets no good values here, only the wrong list.
            if (l == 'i' || l == 'n' || l == 's' || l == 'x') values = l == 'i' ? ints : l == 'n' ? numbers
                                                                                     : l == 's'   ? strings
                                                                                                  : objects;
            values.insert(values.end(), wrong.begin(), wrong.end());
            return values;
        });
        // The count adds up the results SweepCalls returns for every function.
        ASSERT_NO_FATAL_FAILURE(count += SweepCalls(f.name, argLists, knownErrors).size());
        // Every manifest function takes the renderer first, so each must refuse a null renderer in
        // that place.
        EXPECT_EQ(Run(CallText(f.name, [&] { auto a = base; a[0] = "nullRenderer"; return a; }())), "CObject is null") << f.name;
    }
    // This checks that the sweep covered more than 500 results across the manifest.
    EXPECT_GT(count, 500u);
}

}
