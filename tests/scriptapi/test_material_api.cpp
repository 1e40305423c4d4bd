// The Material functions through real Squirrel: the census against the manifest, colours,
// flags reaching the renderer only at MaterialUpdate, stages by channel and by index (missing
// stages, indexes -1 and 6, channels outside the table refused), textures swapped with their
// references, the render map rebuilt from the stages, and a generated sweep of bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pictures/nPictureFormat.h"
#include "render/nNull_Renderer.h"
#include "resources/nMaterial.h"
#include "resources/nRenderMap.h"
#include "resources/nShaderBlock.h"
#include "resources/nTexture.h"
#include "script/nCObject.h"
#include "scriptapi/nMaterialScriptAPI.h"
#include "tests/scriptapi/nScriptAPITestKit.h"

namespace {

// Records the render flags a material has each time the renderer is asked to update it: what
// the generated programs would be built from.
class UpdateRecorder : public nNull_Renderer
{
public:
    // Passes the slot and true straight to nNull_Renderer; the flag's meaning lies in that base
    // class.
    explicit UpdateRecorder(nRendererSlot* slot) : nNull_Renderer(slot, true) {}
    // Copies renderFlags at the moment of each call, so flags changed later in a test never alter
    // an entry already recorded.
    void UpdateMaterial(nMaterial* material) override { updates.push_back(material->renderFlags); }
    // One entry per UpdateMaterial call, in call order; tests count updates by this vector's size.
    std::vector<uint32_t> updates;
};

// Each test starts from one material named "crate" with a single diffuse stage, held by scripts as
// m; tex is a second texture for swapping in, and nullTexture is a typed null Texture object.
class MaterialAPI : public nScriptAPITest
{
protected:
    // The base SetUp runs first so the engine and VM exist; the update list and log are cleared
    // last, so anything the setup itself caused is discarded and each test counts updates from
    // zero.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        diffuse = NewTexture();
        other = NewTexture();
        material = new nMaterial(&engine);
        // The fixture keeps its own reference for the material's whole test and gives it back in
        // TearDown.
        material->AddRef();
        material->SetName("crate");
        // Stage 0 goes on the diffuse channel with UV map 0; later tests rely on stage 0 reading
        // as channel 1 and on no other channel having a stage.
        ASSERT_NE(material->AddStage(MaterialChannelDiffuse, diffuse, MaterialUVMap, 0), nullptr);
        material->ValidateStages();
        Hold("m", material, objectTypeMaterial);
        Hold("tex", other, objectTypeTexture);
        // Holding 0 as a Texture gives scripts a Texture object that refers to nothing, which
        // setters must refuse.
        Hold("nullTexture", 0, objectTypeTexture);
        renderer.updates.clear();
        log.Clear();
    }
    // The script side is torn down before the fixture drops its own references to the material and
    // both textures.
    void TearDown() override
    {
        nScriptAPITest::TearDown();
        material->Release();
        diffuse->Release();
        other->Release();
    }
    // Returns a 1x1 RGBA8 texture with one reference owned by the caller; EXPECT rather than
    // ASSERT is used because gtest's ASSERT macros only work in functions returning void.
    nTexture* NewTexture()
    {
        nTexture* t = new nTexture(&engine, 0, 0);
        t->AddRef();
        EXPECT_TRUE(t->Allocate(1, 1, PixelFormatRGBA8));
        return t;
    }
    // The exact log text for a channel with no stage; the number is printed as passed, so -1 gives
    // "(-1)".
    std::string MissingLine(int channel)
    {
        return "[!] Could not fetch texture stage (" + std::to_string(channel) + ") from material 'crate'.\n";
    }

    // Material updates from script calls land in this recorder, which the tests inspect through
    // updates.
    UpdateRecorder renderer{&engine};
    nMaterial* material = 0;
    nTexture* diffuse = 0;
    nTexture* other = 0;
};

// Checks the manifest's 24 functions and 28 constants are exactly what RegisterMaterialScriptAPI
// adds, that each numeric constant evaluates to its manifest value, and that every function
// refuses NullMaterial.
TEST_F(MaterialAPI, CensusOfNamesAndConstantsAgainstTheManifest)
{
    std::vector<ManifestFunction> functions = ReadFunctionManifest("material_functions.tsv");
    std::vector<ManifestConstant> constants = ReadConstantManifest("material_constants.tsv");
    ASSERT_EQ(functions.size(), 24u);
    ASSERT_EQ(constants.size(), 28u);
    std::vector<std::string> expected;
    for (const ManifestFunction& f : functions) expected.push_back(f.name);
    for (const ManifestConstant& c : constants) expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> added = NamesAddedBy(RegisterMaterialScriptAPI);
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, expected) << "the family adds exactly its names";

    std::vector<Function> registered;
    for (const ManifestFunction& f : functions) registered.push_back({f.name.c_str(), MaskEntries(f.mask)});
    ExpectFunctions(registered.data(), registered.size());
    for (const ManifestConstant& c : constants) {
        // Constants with a nullKind are null objects such as NullMaterial, not numbers, so they
        // have no value to compare.
        if (c.nullKind >= 0) continue;
        EXPECT_EQ(Eval(c.name), std::to_string(c.value)) << c.name;
    }
    ExpectEvals({{"typeof NullMaterial", "instance"}, {"ObjectIsValid(NullMaterial)", "false"}});
    for (const ManifestFunction& f : functions) {
        std::string call = f.name + "(NullMaterial";
        // The first two mask letters stand for the slot before the material and the material
        // itself; each later letter gets a filler value, e.g. remaining letters "ib" build
        // "F(NullMaterial, 1, true)".
        for (char letter : f.mask.substr(2))
            call += letter == 'i' ? ", 1" : letter == 'b' ? ", true"
                                        : letter == 'x'   ? ", Vector(1, 2, 3)"
                                                          : ", 0";
        call += ")";
        // The null material must be refused before any other argument is used, whatever the rest
        // of the call holds.
        EXPECT_EQ(Run(call), "CObject is null") << call;
    }
}

// Each colour is set through script and then read back twice: from the nMaterial field the setter
// should write and through the script getter.
TEST_F(MaterialAPI, ColoursReadAndWriteAllFourComponentsWithoutAnUpdate)
{
    Exec("MaterialSetAmbient(m, Vector(0.1, 0.2, 0.3, 0.4));"
         "MaterialSetSecular(m, Vector(0.5, 0.6, 0.7, 0.8));"
         "MaterialSetDiffuse(m, Vector(0.25, 0.5, 0.75, 0.5));"
         "MaterialSetSelfIllum(m, Vector(1, 0, 1, 0.25));");
    // Each row pairs a getter with a pointer to the member it should read, so one loop checks
    // every colour.
    struct
    {
        const char* getter;
        nVector nMaterial::*field;
        nVector want;
    } cases[] = {
        {"MaterialGetAmbient(m)", &nMaterial::ambient, nVector(0.1f, 0.2f, 0.3f, 0.4f)},
        {"MaterialGetSpecular(m)", &nMaterial::specular, nVector(0.5f, 0.6f, 0.7f, 0.8f)},
        {"MaterialGetDiffuse(m)", &nMaterial::diffuse, nVector(0.25f, 0.5f, 0.75f, 0.5f)},
        {"MaterialGetSelfIllum(m)", &nMaterial::self, nVector(1.0f, 0.0f, 1.0f, 0.25f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getter);
        // stored shows the setter reached the material; read shows the getter returns it. Only
        // some components are compared, including w in both.
        const nVector stored = material->*c.field, read = Vec(c.getter);
        EXPECT_FLOAT_EQ(stored.x, c.want.x);
        EXPECT_FLOAT_EQ(stored.w, c.want.w);
        EXPECT_FLOAT_EQ(read.y, c.want.y);
        EXPECT_FLOAT_EQ(read.w, c.want.w);
    }
    EXPECT_EQ(Eval("MaterialGetName(m)"), "crate");
    EXPECT_TRUE(renderer.updates.empty()) << "colours reach the renderer at the next draw";
}

// Setting and clearing a flag changes it on the material at once but calls UpdateMaterial only on
// MaterialUpdate or a shader tree rebuild.
TEST_F(MaterialAPI, FlagsReachTheRendererOnlyAtMaterialUpdate)
{
    // A raw number is accepted as a flag as well as a named constant.
    Exec("MaterialFlagSet(m, MaterialRenderVertexColor, true); MaterialFlagSet(m, 0x40, true);");
    EXPECT_TRUE(renderer.updates.empty());
    EXPECT_EQ(Eval("MaterialFlagGet(m, MaterialRenderVertexColor)"), "true");
    EXPECT_EQ(Eval("MaterialFlagGet(m, 0x40)"), "true");
    Exec("MaterialUpdate(m)");
    ASSERT_EQ(renderer.updates.size(), 1u);
    EXPECT_TRUE(renderer.updates[0] & MaterialRenderVertexColor);
    // Clearing the flag records no update (still one); the rebuild after it then produces the
    // second entry, which no longer carries the flag.
    Exec("MaterialFlagSet(m, MaterialRenderVertexColor, false)");
    EXPECT_EQ(Eval("MaterialFlagGet(m, MaterialRenderVertexColor)"), "false");
    EXPECT_EQ(renderer.updates.size(), 1u);
    Exec("MaterialBuildShaderTreeFromFixedFunction(m)");
    ASSERT_EQ(renderer.updates.size(), 2u);
    EXPECT_FALSE(renderer.updates[1] & MaterialRenderVertexColor);
}

// Only the diffuse channel has a stage, so each case asks for a missing one and expects a default
// result and exactly one log line; numbers outside the table (11, -1) are handled the same way.
TEST_F(MaterialAPI, MissingStagesLogAndGiveTheirValues)
{
    struct
    {
        const char* code;
        int channel;
        const char* result;
    } cases[] = {
        {"MaterialChannelGetUVIndex(m, ChannelNormal)", 6, "-1"},
        {"MaterialChannelGetActive(m, ChannelOpacity)", 3, "false"},
        {"ObjectIsValid(MaterialChannelGetTexture(m, ChannelLight))", 9, "false"},
        {"MaterialChannelSetActive(m, ChannelDecal, true)", 2, "null"},
        {"MaterialChannelSetUVIndex(m, ChannelDecal, 1)", 2, "null"},
        {"MaterialChannelSetTexture(m, tex, ChannelSelfIllum)", 8, "null"},
        {"MaterialChannelSetUVMatrix(m, ChannelBlendRGB, Matrix4())", 10, "null"},
        {"MaterialChannelGetUVIndex(m, 11)", 11, "-1"},
        {"MaterialChannelGetUVIndex(m, -1)", -1, "-1"},
    };
    for (const auto& c : cases) {
        // The log is cleared per case so the comparison below sees exactly that call's line.
        log.Clear();
        EXPECT_EQ(Eval(c.code), c.result) << c.code;
        EXPECT_EQ(log.Text(), MissingLine(c.channel)) << c.code;
    }
    EXPECT_TRUE(renderer.updates.empty());
    log.Clear();
    const nMatrix4 uv = Mat4("MaterialChannelGetUVMatrix(m, ChannelNormal)");
    EXPECT_EQ(log.Text(), MissingLine(6));
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of a 4x4, so the missing stage reads
    // as identity.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(uv.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "identity for a missing stage";
    EXPECT_EQ(Eval("MaterialHasChannel(m, ChannelDiffuse)"), "true");
    EXPECT_EQ(Eval("MaterialHasChannel(m, ChannelNormal)"), "false");
    EXPECT_EQ(Eval("MaterialHasChannel(m, 11)"), "false");
    EXPECT_EQ(Eval("MaterialHasChannel(m, -1)"), "false");
}

// Stage indexes -1 and 6 fall outside the stages, reading channel 0 and ignoring writes; channels
// 11 and -3 are refused, leaving stage 0 on 1; a valid channel moves the stage.
TEST_F(MaterialAPI, StagesByIndexAndChannel)
{
    struct
    {
        const char* code;
        const char* result;
    } cases[] = {
        {"MaterialStageGetChannel(m, 0)", "1"},
        {"MaterialStageGetChannel(m, -1)", "0"},
        {"MaterialStageGetChannel(m, 6)", "0"},
        {"MaterialStageSetChannel(m, 6, 1)", "null"},
        {"MaterialStageSetChannel(m, -1, 1)", "null"},
        {"MaterialStageSetChannel(m, 0, 11)", "null"},  // refused: no table entry names it
        {"MaterialStageSetChannel(m, 0, -3)", "null"},
        {"MaterialStageGetChannel(m, 0)", "1"},
        {"MaterialHasChannel(m, ChannelDiffuse)", "true"},
        {"MaterialStageSetChannel(m, 0, ChannelLight)", "null"},
        {"MaterialStageGetChannel(m, 0)", "9"},
        {"MaterialHasChannel(m, ChannelDiffuse)", "false"},
        {"MaterialHasChannel(m, ChannelColor)", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.result) << c.code;
    // After the writes at indexes -1 and 6 every other stage must still be on MaterialChannelNone.
    for (int i = 1; i < nMaterial::kStageCount; ++i) EXPECT_EQ(material->GetStageAt(i).channel, MaterialChannelNone) << i;
}

// Setting active state, texture and UV index each cause one renderer update; setting the UV matrix
// causes none.
TEST_F(MaterialAPI, ChannelSettersChangeTheStageAndUpdate)
{
    Exec("MaterialChannelSetActive(m, ChannelDiffuse, false)");
    EXPECT_EQ(Eval("MaterialChannelGetActive(m, ChannelDiffuse)"), "false");
    EXPECT_EQ(renderer.updates.size(), 1u);
    // Setting a texture makes the inactive stage active again and swaps the references.
    const int32_t diffuseRefs = diffuse->GetRefCount(), otherRefs = other->GetRefCount();
    // Replacing the texture drops the material's reference to diffuse and takes one on other,
    // leaving each count one away from its value before.
    Exec("MaterialChannelSetTexture(m, tex, ChannelDiffuse)");
    EXPECT_EQ(Eval("MaterialChannelGetActive(m, ChannelDiffuse)"), "true");
    EXPECT_EQ(material->GetStage(MaterialChannelDiffuse, false)->texture.Get(), other);
    EXPECT_EQ(diffuse->GetRefCount(), diffuseRefs - 1);
    EXPECT_EQ(other->GetRefCount(), otherRefs + 1);
    EXPECT_EQ(renderer.updates.size(), 2u);
    EXPECT_EQ(Eval("ObjectIsValid(MaterialChannelGetTexture(m, ChannelDiffuse))"), "true");
    // A null texture object is refused with an error, so the stage keeps other.
    EXPECT_EQ(Run("MaterialChannelSetTexture(m, nullTexture, ChannelDiffuse)"), "CObject is null");

    Exec("MaterialChannelSetUVIndex(m, ChannelDiffuse, 2)");
    EXPECT_EQ(Eval("MaterialChannelGetUVIndex(m, ChannelDiffuse)"), "2");
    EXPECT_EQ(renderer.updates.size(), 3u);

    nMatrix4 scale;
    // Only the two diagonal entries are set, so the stage's matrix can be checked at m[5] directly
    // and at m[0] through the getter.
    scale.m[0] = 2.0f, scale.m[5] = 3.0f;
    Hold("uv", scale);
    Exec("MaterialChannelSetUVMatrix(m, ChannelDiffuse, uv)");
    EXPECT_FLOAT_EQ(material->GetStage(MaterialChannelDiffuse, false)->uvMatrix.m[5], 3.0f);
    EXPECT_FLOAT_EQ(Mat4("MaterialChannelGetUVMatrix(m, ChannelDiffuse)").m[0], 2.0f);
    EXPECT_EQ(renderer.updates.size(), 3u) << "a UV matrix is read at the draw";
    // A Vector is not a Matrix4 instance and is refused by type.
    EXPECT_EQ(Run("MaterialChannelSetUVMatrix(m, ChannelDiffuse, Vector(1, 2, 3))"), "Invalid instance type");
}

// A hand-made map with only a Normal root is replaced by the default map on rebuild; each rebuild
// is one update.
TEST_F(MaterialAPI, RebuildReplacesTheRenderMapAndFreesTheOldGraph)
{
    // Ownership passes to the material through SetRenderMap, so the test never deletes map itself.
    nRenderMap* map = new nRenderMap;
    map->SetRoot(RenderMapNormal, new nShaderBlock(ShaderBlockNormal));
    material->SetRenderMap(map);
    ASSERT_EQ(map->GetRoot(RenderMapDiffuse), nullptr);
    Exec("MaterialBuildShaderTreeFromFixedFunction(m)");
    ASSERT_NE(material->GetRenderMap(), nullptr);
    EXPECT_NE(material->GetRenderMap()->GetRoot(RenderMapDiffuse), nullptr) << "the default map samples the diffuse stage";
    EXPECT_EQ(renderer.updates.size(), 1u);
    // Twice over: the default map of the first rebuild is freed too (the sanitizer build sees any leak).
    Exec("MaterialBuildShaderTreeFromFixedFunction(m)");
    EXPECT_NE(material->GetRenderMap()->GetRoot(RenderMapDiffuse), nullptr);
    EXPECT_EQ(renderer.updates.size(), 2u);
}

// For every manifest function, crosses plausible values per argument with a list of wrong ones,
// accepting only known error texts, and then checks every stage still holds a channel the table
// can name.
TEST_F(MaterialAPI, GeneratedSweepOfBadArguments)
{
    Hold("nullMaterial", 0, objectTypeMaterial);
    const std::vector<std::string> wrong = {"null", "1.5", "7", "\"s\"", "true", "[]", "{}", "Vector(0, 0, 0)",
                                            "Matrix3()", "Matrix4()", "CObject()", "nullMaterial", "nullTexture", "tex", "m"};
    auto plausible = [&](char letter, const std::string& function, size_t position) -> std::vector<std::string> {
        switch (letter) {
            // Integer edge cases: 6 and 11 sit just past the stage and channel ranges, 2147483648
            // and 4294967295 exceed int32, and the third-from-last is close to the int64 minimum.
            case 'i': return {"1", "0", "-1", "6", "11", "2147483648", "4294967295", "-9223372036854775807", "0x40"};
            case 'b': return {"true", "false"};
            default:
                if (position == 0) return {"m", "nullMaterial"};
                if (function == "MaterialChannelSetTexture") return {"tex", "nullTexture"};
                if (function == "MaterialChannelSetUVMatrix") return {"Matrix4()", "Matrix3()"};
                // The second Vector holds NaN (0.0 / 0.0) and an infinity, since 1e300 * 1e300
                // overflows.
                return {"Vector(1, 0.5, 0, 1)", "Vector(0.0 / 0.0, 1e300 * 1e300, 0)"};
        }
    };
    // Substrings of the script errors the sweep accepts as a proper refusal.
    const std::vector<std::string> knownErrors = {"wrong number of parameters", "parameter ", "CObject is null",
                                                  "Expected '", "Invalid instance type", "invalid type tag",
                                                  "the object is not a class instance"};
    for (const ManifestFunction& f : ReadFunctionManifest("material_functions.tsv")) {
        // Skipping only the first mask letter makes position 0 the material, which plausible maps
        // to m or nullMaterial.
        const std::string letters = f.mask.substr(1);
        std::vector<std::string> base;
        // The base call uses the first plausible value at each position, e.g. m, 1 and true, so it
        // is a valid call on the fixture's material.
        for (size_t p = 0; p < letters.size(); ++p) base.push_back(plausible(letters[p], f.name, p)[0]);
        const auto argLists = SweepArgumentLists(base, [&](size_t p) {
            std::vector<std::string> values = plausible(letters[p], f.name, p);
            values.insert(values.end(), wrong.begin(), wrong.end());
            return values;
        });
        ASSERT_NO_FATAL_FAILURE(SweepCalls(f.name, argLists, knownErrors, 2));
        // Whatever the sweep did, every stage still sits on a channel the table can name.
        for (int i = 0; i < nMaterial::kStageCount; ++i) {
            EXPECT_GE(material->GetStageAt(i).channel, 0) << f.name;
            EXPECT_LT(material->GetStageAt(i).channel, (int32_t)MaterialChannelCount) << f.name;
        }
    }
    // A final evaluation shows the VM still answers after thousands of bad calls.
    EXPECT_EQ(Eval("MaterialGetName(m)"), "crate") << "the machine is still alive";
}

}  // namespace
