// The material NML form: round trips of every field, the older spellings the reader accepts,
// bad material files with their exact log lines, embedded alpha in diffuse textures, and
// textures the reader loads itself.
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nMaterial.h"
#include "resources/nResourceCache.h"
#include "resources/nRenderMap.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/support/nIOTestSupport.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using Lines = std::vector<std::string>;

// A 2 x 2 true-colour TGA file whose last pixel has the given alpha.
std::string TgaOfAlpha(int alpha)
{
    // Eighteen zero bytes form the header, and each pixel appended after it takes four bytes, so
    // the result is 18 + 4 × 4 = 34 bytes long.
    std::string tga(18, '\0');
    tga[2] = 2;   // uncompressed true colour
    tga[12] = 2;  // 2 x 2
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;  // top-left origin, 8 alpha bits
    // Pixels 0 to 2 get alpha 255 and pixel 3 gets the argument. TgaOfAlpha(255) is therefore
    // fully opaque, and TgaOfAlpha(128) has exactly one translucent pixel. char(alpha) narrows the
    // int, so callers pass values in 0..255.
    for (int i = 0; i < 4; ++i) tga += std::string("\x10\x20\x30", 3) + char(i == 3 ? alpha : 255);
    return tga;
}

// A texture of the given name with no content, as tests hand materials directly.
nTexture* EmptyTexture(const char* name)
{
    // The texture has no pixels and zero width and height. Tests that only serialize need nothing
    // but its name, which the writer emits as the stage's Texture value.
    nTexture* texture = new nTexture(nullptr, 0, 0);
    texture->SetName(name);
    return texture;
}

// The fixture registers in its constructor every texture file that the material texts below name,
// so stages that reference them find readable content. Read, WriteAndRead and Dump are the three
// routes the tests take a material through NML.
class MaterialNML : public nIOTest
{
protected:
    // The texture files the materials name: "glass.tga" is translucent, the others opaque.
    MaterialNML()
    {
        // These six files are opaque, so a diffuse stage naming any of them never triggers the
        // embedded-alpha Opacity stage.
        for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga", "e.tga", "solid.tga"})
            nMLPutMemoryFile(name, TgaOfAlpha(255));
        // This is the only fixture file with a translucent pixel, which makes it the trigger in
        // the embedded-alpha cases.
        nMLPutMemoryFile("glass.tga", TgaOfAlpha(128));
    }

    // Parses text and reads its first root into m; the reader's answer.
    static bool Read(const std::string& text, nMaterial& m)
    {
        nMetaFile document;
        // The version header line is prepended here, so callers pass only the root tags.
        const std::string file = "<NML=1.0>\n" + text;
        // A text that fails to parse is reported as a test error together with the text. It is
        // kept apart from a false Deserialize result, which some bad-file cases expect as their
        // answer.
        if (!document.Parse(file.data(), int32_t(file.size()))) {
            ADD_FAILURE() << "text does not parse: " << text;
            return false;
        }
        // A fresh iterator makes NextRoot yield the first root, so only that root is read.
        nMetaTagIterator it;
        return m.Deserialize(&document, document.NextRoot(it));
    }

    // Writes m to an NML file and reads it back into out, as a game's files would go.
    static void WriteAndRead(const nMaterial& m, nMaterial& out)
    {
        nMetaFile written;
        // The tag is added as a root here and not deleted, whereas Dump deletes the tag it gets
        // from Serialize.
        nMetaTag* tag = m.Serialize(&written);
        // ASSERT_* in a void helper only returns from the helper. Callers that must stop on
        // failure wrap the call, as TruncatedFilesAreSafe does with ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(tag, nullptr);
        written.AddRoot(tag);
        // Saving by file name and loading it back exercises the written text form and the parser,
        // not just the tag tree.
        ASSERT_TRUE(written.Save("material.nml"));
        nMetaFile document;
        ASSERT_TRUE(document.Load("material.nml"));
        nMetaTagIterator it;
        ASSERT_TRUE(out.Deserialize(&document, document.NextRoot(it)));
    }

    // Renders the serialized tag as nMLDumpTag's compact text, Tag{Child=value} with a letter
    // before each value naming its kind, so whole materials can be compared as strings.
    static std::string Dump(const nMaterial& m)
    {
        nMetaFile document;
        nMetaTag* tag = m.Serialize(&document);
        std::string text = nMLDumpTag(tag);
        // This tag was never added to the document as a root, so the helper deletes it itself.
        delete tag;
        return text;
    }
};

// EXPECT_EQ on floats compares exactly, so a round trip must reproduce each component bit for bit.
// The what text names the colour that differs.
void ExpectSameColour(const nVector& a, const nVector& b, const char* what)
{
    EXPECT_EQ(a.x, b.x) << what;
    EXPECT_EQ(a.y, b.y) << what;
    EXPECT_EQ(a.z, b.z) << what;
    EXPECT_EQ(a.w, b.w) << what;
}

// The material's name, its shader name, all twenty float, colour and flag fields, and each stage
// are compared.
void ExpectSameMaterial(const nMaterial& a, const nMaterial& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetShaderName(), b.GetShaderName());
    ExpectSameColour(a.diffuse, b.diffuse, "diffuse");
    ExpectSameColour(a.specular, b.specular, "specular");
    ExpectSameColour(a.self, b.self, "self");
    ExpectSameColour(a.ambient, b.ambient, "ambient");
    EXPECT_EQ(a.glossiness, b.glossiness);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.reflection, b.reflection);
    EXPECT_EQ(a.ior, b.ior);
    EXPECT_EQ(a.alphaThreshold, b.alphaThreshold);
    EXPECT_EQ(a.maxSmoothingAngle, b.maxSmoothingAngle);
    EXPECT_EQ(a.renderFlags, b.renderFlags);
    EXPECT_EQ(a.mass, b.mass);
    EXPECT_EQ(a.dynamicFriction, b.dynamicFriction);
    EXPECT_EQ(a.staticFriction, b.staticFriction);
    EXPECT_EQ(a.restitution, b.restitution);
    EXPECT_EQ(a.damping, b.damping);
    EXPECT_EQ(a.stiffness, b.stiffness);
    EXPECT_EQ(a.torsion, b.torsion);
    for (int i = 0; i < nMaterial::kStageCount; ++i) {
        SCOPED_TRACE("stage " + std::to_string(i));
        const nMaterialStage& s = a.GetStageAt(i);
        const nMaterialStage& t = b.GetStageAt(i);
        // This ASSERT returns from ExpectSameMaterial, so a mismatch in texture presence skips the
        // stages after it. A default material's dump has no TextureStage, so stage fields are
        // compared only where a texture exists.
        ASSERT_EQ(s.texture.IsValid(), t.texture.IsValid());
        if (!s.texture.IsValid())
            continue;
        EXPECT_EQ(s.texture->GetName(), t.texture->GetName());
        EXPECT_EQ(s.active, t.active);
        EXPECT_EQ(s.channel, t.channel);
        EXPECT_EQ(s.uvSource, t.uvSource);
        EXPECT_EQ(s.uvIndex, t.uvIndex);
        EXPECT_EQ(s.wrapU, t.wrapU);
        EXPECT_EQ(s.wrapV, t.wrapV);
        EXPECT_EQ(s.op, t.op);
    }
}

// These are the flags the round-trip test expects to survive writing and reading.
// MaterialRenderSkinned is left out: on its own it dumps as an empty RenderMask in the defaults
// test.
const uint32_t kAllStoredFlags = MaterialRenderShadeless | MaterialRenderSmooth | MaterialRenderAdd |
                                 MaterialRenderDoubleSided | MaterialRenderWire | MaterialRenderVertexColor | SoftBody | MaterialRenderSub |
                                 MaterialRenderVertexNormal | MaterialRenderNormalMapTangent | ParralaxDisp | MaterialRenderNoDepthWrite |
                                 MaterialRenderNoDepthTest | MaterialRenderNoFog | MaterialRenderFixedFunction | AlphaToFrame |
                                 MaterialRenderToonShading | AlphaSoftZ;

TEST_F(MaterialNML, RoundTripKeepsEveryFieldOfEveryChannelAndStage)
{
    // Ten channels over two materials of six stages; every UV source, operator, UV set and wrap.
    const int32_t groups[2][6] = {
        {MaterialChannelDiffuse, MaterialChannelDecal, MaterialChannelOpacity, MaterialChannelSpecular,
         MaterialChannelGlossiness, MaterialChannelNormal},
        {MaterialChannelReflection, MaterialChannelSelfIllum, MaterialChannelLightmap, MaterialChannelBlendRGB,
         MaterialChannelDiffuse, MaterialChannelDecal},
    };
    // Each group builds one material whose six stages take the six channels of groups[g]. Between
    // the two groups, all ten channels are covered.
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE("group " + std::to_string(g));
        nMaterial m(nullptr);
        m.SetName(g ? "second" : "first");
        m.SetShaderName("toon_shader");
        m.diffuse = nVector(0.2f, 0.4f, 0.6f, 0.5f);
        m.specular = nVector(0.1f, 0.2f, 0.3f, 1.0f);
        m.self = nVector(0.5f, 0.25f, 0.125f, 1.0f);
        m.ambient = nVector(0.3f, 0.3f, 0.3f, 0.25f);
        m.glossiness = 2.5f;
        m.opacity = 0.5f;
        m.reflection = 0.3f;
        m.ior = 1.33f;
        m.alphaThreshold = 0.2f;
        m.maxSmoothingAngle = 0.7f;
        m.mass = 3.0f;
        m.dynamicFriction = 0.2f;
        m.staticFriction = 0.4f;
        m.restitution = 0.6f;
        m.damping = 0.5f;
        m.stiffness = 2.0f;
        // Torsion becomes 0 in group 0 and 1 in group 1. The reader turns any non-zero torsion
        // into 1.0, so only these two values can survive a round trip.
        m.torsion = float(g);
        // Group 0 stores two flags and group 1 stores every flag in kAllStoredFlags.
        m.renderFlags = g ? kAllStoredFlags : MaterialRenderSmooth | MaterialRenderNoFog;
        for (int i = 0; i < nMaterial::kStageCount; ++i) {
            nMaterialStage& s = m.GetStageAt(i);
            std::string name = "tex/" + std::to_string(g) + "_" + std::to_string(i) + ".tga";
            nMLPutMemoryFile(name.c_str(), TgaOfAlpha(255));  // read back through the engine's loader
            // The stage gets an empty texture. The texture that comes back is loaded from the
            // memory file put just above.
            s.texture = EmptyTexture(name.c_str());
            s.channel = groups[g][i];
            // For g = 0, stages 0, 2, 4 and 5 are active. For g = 1, stages 1, 3 and 5 are active.
            // Both states therefore appear in each group.
            s.active = uint8_t((i + g) % 2 == 0 || i == 5);
            // This cycles UV sources 1, 2 and 3. For example, g = 1 and i = 4 give 1 + 5 % 3 = 3.
            s.uvSource = 1 + (i + g) % 3;
            s.uvIndex = uint8_t(i % 3);
            s.wrapU = uint8_t(i % 2);
            // wrapV is 0 for stages 0 to 2 and 1 for stages 3 to 5. Together with wrapU
            // alternating, all four wrap pairs occur.
            s.wrapV = uint8_t(i / 3);
            // Operators cycle 0, 1, 2 over the six stages, so each appears twice per material.
            s.op = i % 3;
        }
        nMetaFile shaderDocument;
        // The entry's Param and the map's Pos are both given, so the dump check below can see each
        // of them written back.
        const std::string shaderText = "<NML=1.0>\n<ShaderMap=<Pos=<X=1.5><Y=-2.0>><Map=<Entry=<Type=\"Geometry UV\">"
                                       "<Param=<Channel=1>>>><Diffuse=<Block=<Index=0>>>>";
        ASSERT_TRUE(shaderDocument.Parse(shaderText.data(), int32_t(shaderText.size())));
        nMetaTagIterator it;
        nRenderMap* map = new nRenderMap();
        // The map is parsed without an engine: the first argument is nullptr.
        ASSERT_TRUE(map->Parse(nullptr, &shaderDocument, shaderDocument.NextRoot(it)));
        m.SetRenderMap(map);

        // The capture starts before the round trip, so any warning from writing or reading fails
        // the Lines{} check.
        nLogCapture log;
        nMaterial back(nullptr);
        WriteAndRead(m, back);
        EXPECT_EQ(log.Lines(), Lines{});
        ExpectSameMaterial(m, back);
        // Comparing dumps also covers what ExpectSameMaterial does not inspect, such as the render
        // map.
        EXPECT_EQ(Dump(back), Dump(m));
        // The source text gave the entry no Pos, yet the writer emits Pos{X=f0,Y=f0} for it.
        // Y=-2.0 is printed as f-2.
        EXPECT_NE(Dump(m).find("ShaderMap{Pos{X=f1.5,Y=f-2},Map{Entry{Type=s\"Geometry UV\",Pos{X=f0,Y=f0},"
                               "Param{Channel=i1}}},Diffuse{Block{Index=i0}}}"),
                  std::string::npos);
        // A texture read back comes with TextureNormalMap set exactly when its stage's channel is
        // Normal. That is stage 5 in group 0 and no stage in group 1.
        for (int i = 0; i < nMaterial::kStageCount; ++i)
            EXPECT_EQ(back.GetStageAt(i).texture->TestFlag(TextureNormalMap), groups[g][i] == MaterialChannelNormal);
    }
}

TEST_F(MaterialNML, DefaultsWriteOnlyWhatTheReaderNeeds)
{
    // The Restitution value is the float nearest 0.1, printed with nine significant digits.
    nMaterial m(nullptr);
    m.SetName("plain");
    EXPECT_EQ(Dump(m), "Material{Id=s\"plain\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,"
                       "Restitution=f0.100000001}}");
    // Stage 4 is written with Index, Texture and UV only. Channel is not written for Diffuse, and
    // Active is not written for an inactive stage.
    m.GetStageAt(4).texture = EmptyTexture("d.tga");
    m.GetStageAt(4).channel = MaterialChannelDiffuse;
    // MaterialRenderSkinned alone still produces a RenderMask tag, but one with no children.
    m.renderFlags = MaterialRenderSkinned;
    EXPECT_EQ(Dump(m), "Material{Id=s\"plain\",PhysicMaterial{StaticFriction=f0.75,DynamicFriction=f0.5,"
                       "Restitution=f0.100000001},RenderMask,TextureStage{Index=i4,Texture=s\"d.tga\",UV=i0}}");
}

TEST_F(MaterialNML, PhysicFieldsAwayFromTheirDefaultsAreWrittenInReadingOrder)
{
    nMaterial m(nullptr);
    m.SetName("rubber");
    m.mass = 2.0f;
    m.damping = 0.5f;
    m.stiffness = 3.0f;
    // Torsion 0 is written while the defaults test above writes no Torsion, so the default torsion
    // is not 0.
    m.torsion = 0.0f;
    // Mass comes before the friction values and Damping, Stiffness and Torsion come after
    // Restitution, matching the order the reader takes them in.
    EXPECT_EQ(Dump(m), "Material{Id=s\"rubber\",PhysicMaterial{Mass=f2,StaticFriction=f0.75,DynamicFriction=f0.5,"
                       "Restitution=f0.100000001,Damping=f0.5,Stiffness=f3,Torsion=f0}}");
}

TEST_F(MaterialNML, TranslucentWhiteDiffuseKeepsItsAlpha)
{
    // A zero alpha is checked along with a half, so a fully transparent white diffuse also keeps
    // its w.
    for (float alpha : {0.5f, 0.0f}) {
        nMaterial m(nullptr);
        m.diffuse = nVector(1.0f, 1.0f, 1.0f, alpha);
        // The self colour's alpha is checked as well, since colours are written as X, Y, Z plus an
        // alpha.
        m.self = nVector(0.0f, 0.0f, 0.0f, 0.5f);
        nMaterial back(nullptr);
        WriteAndRead(m, back);
        EXPECT_EQ(back.diffuse.w, alpha);
        EXPECT_EQ(back.self.w, 0.5f);
    }
}

TEST_F(MaterialNML, OlderSpellingsAreRead)
{
    nLogCapture log;
    nMaterial m(nullptr);
    // Each tag here uses an older spelling: colour children without W or named R, G, B, A; RGB,
    // Substractive and Lit in RenderMask; stages without a Channel; and Channel values Detail,
    // VertexColor, Color and Light.
    ASSERT_TRUE(Read("<Material=<Id=\"old\">"
                     "<Diffuse=<X=0.5><Y=0.25><Z=0.125>>"
                     "<Specular=<R=0><G=1><B=0><A=0.5>>"
                     "<RenderMask=<RGB><Substractive><Lit>>"
                     "<Opacity=1><IOR=2>"
                     "<TextureStage=<Index=0><Texture=\"a.tga\"><Active>>"
                     "<TextureStage=<Index=1><Channel=\"Detail\"><Texture=\"b.tga\"><Active>>"
                     "<TextureStage=<Index=2><Channel=\"VertexColor\"><Texture=\"c.tga\"><Active>>"
                     "<TextureStage=<Index=3><Texture=\"d.tga\"><Channel=\"Color\"><Active>>"
                     "<TextureStage=<Index=4><Texture=\"e.tga\"><Channel=\"Light\"><Operator=\"Divide\"><UVSource=\"UVMap\">>"
                     "<PhysicMaterial=<Torsion=True><Mass=2><Colour=3>>>",
                     m));
    // None of the older spellings logs anything, not even the unknown Colour child inside
    // PhysicMaterial.
    EXPECT_EQ(log.Lines(), Lines{});
    // Diffuse read from X, Y and Z alone leaves w at 1.0.
    ExpectSameColour(m.diffuse, nVector(0.5f, 0.25f, 0.125f, 1.0f), "diffuse keeps its alpha");
    // R, G, B and A are taken as the four children in order.
    ExpectSameColour(m.specular, nVector(0.0f, 1.0f, 0.0f, 0.5f), "children by position");
    // RGB maps to MaterialRenderVertexColor and Substractive to MaterialRenderSub. Lit adds no
    // flag.
    EXPECT_EQ(m.renderFlags, uint32_t(MaterialRenderVertexColor | MaterialRenderSub));
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.ior, 2.0f);
    // A stage without a Channel tag reads as Diffuse. Detail becomes Decal, and VertexColor, Color
    // and Light all become Lightmap.
    EXPECT_EQ(m.GetStageAt(0).channel, MaterialChannelDiffuse);
    EXPECT_EQ(m.GetStageAt(1).channel, MaterialChannelDecal);
    EXPECT_EQ(m.GetStageAt(2).channel, MaterialChannelLightmap);
    EXPECT_EQ(m.GetStageAt(3).channel, MaterialChannelLightmap);
    EXPECT_EQ(m.GetStageAt(4).channel, MaterialChannelLightmap);
    // The operator Divide comes back as MaterialOperatorNone, and a stage with no Active tag stays
    // inactive.
    EXPECT_EQ(m.GetStageAt(4).op, MaterialOperatorNone);
    EXPECT_EQ(m.GetStageAt(4).active, 0);
    EXPECT_EQ(m.mass, 2.0f);
    EXPECT_EQ(m.torsion, 1.0f);
}

TEST_F(MaterialNML, GlossinessIsClampedAndTorsionIsAFlag)
{
    struct Gloss
    {
        const char* value;
        float expected;
    };
    // Glossiness is clamped to 0.01..16. For example, 100 becomes 16, while both 0 and -3 become
    // 0.01. The integer 5 is accepted as 5.0.
    for (const Gloss& c : {Gloss{"100.0", 16.0f}, Gloss{"0.0", 0.01f}, Gloss{"-3.0", 0.01f}, Gloss{"5", 5.0f},
                           Gloss{"16.0", 16.0f}}) {
        nMaterial m(nullptr);
        ASSERT_TRUE(Read(std::string("<Material=<Glossiness=") + c.value + ">>", m));
        EXPECT_EQ(m.glossiness, c.expected) << c.value;
    }
    struct Torsion
    {
        const char* value;
        float expected;
    };
    // Torsion is read as a flag. Any non-zero number, including 0.5 and -2, gives 1.0; True gives
    // 1.0; zero and False give 0.0. The quoted text "1" gives 0.0.
    for (const Torsion& c : {Torsion{"0.5", 1.0f}, Torsion{"0.0", 0.0f}, Torsion{"0", 0.0f}, Torsion{"True", 1.0f},
                             Torsion{"False", 0.0f}, Torsion{"\"1\"", 0.0f}, Torsion{"-2", 1.0f}}) {
        // The physic material is read as a root of its own, outside any Material tag.
        nPhysicMaterial p;
        nMetaFile document;
        const std::string text = std::string("<NML=1.0>\n<PhysicMaterial=<Torsion=") + c.value + ">>";
        ASSERT_TRUE(document.Parse(text.data(), int32_t(text.size())));
        nMetaTagIterator it;
        ASSERT_TRUE(p.Deserialize(&document, document.NextRoot(it)));
        EXPECT_EQ(p.torsion, c.expected) << c.value;
    }
}

TEST_F(MaterialNML, BadMaterialFilesWarnAndGoOn)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool result;
        Lines lines;
    };
    // Only a wrong root makes the reader return false. Every other bad input logs a line and
    // reading carries on. The messages report the value kept, for example 1.0 for colours and
    // mass, and 0.4 for glossiness.
    const Case cases[] = {
        {"wrong root", "<Mat=<Id=\"m\">>", false, {"[!] Could not parse material. Root tag id is incorrect (Mat).\n"}},
        {"unknown child", "<Material=<Id=\"m\"><Colour=1><Glossiness=2.0>>", true, {"[*] Unknown tag 'Colour' in <Material>.\n"}},
        {"unknown render mask name", "<Material=<Id=\"m\"><RenderMask=<Shiny><Lit><Toon>>>", true, {"[*] Unknown tag 'Shiny' in material 'm'.\n"}},
        {"stage without index", "<Material=<Id=\"m\"><TextureStage=<Texture=\"a.tga\">>>", true, {"[*] Illegal index tag type in material 'm'.\n"}},
        {"float index", "<Material=<Id=\"m\"><TextureStage=<Index=2.0><Texture=\"a.tga\">>>", true, {"[*] Illegal index tag type in material 'm'.\n"}},
        {"string index", "<Material=<Id=\"m\"><TextureStage=<Index=\"1\"><Texture=\"a.tga\">>>", true, {"[*] Illegal index tag type in material 'm'.\n"}},
        {"index 6", "<Material=<Id=\"m\"><TextureStage=<Index=6><Texture=\"a.tga\"><Active>>>", true, {"[*] Illegal texture stage index 6 in material 'm'.\n"}},
        {"negative index", "<Material=<Id=\"m\"><TextureStage=<Index=-1><Texture=\"a.tga\">>>", true, {"[*] Illegal texture stage index -1 in material 'm'.\n"}},
        {"unknown channel", "<Material=<Id=\"m\"><TextureStage=<Index=1><Channel=\"Bump\"><Texture=\"a.tga\">>>", true, {"[*] Unknown channel for texture stage 1 of material 'm'.\n"}},
        {"numeric channel", "<Material=<Id=\"m\"><TextureStage=<Index=5><Channel=6><Texture=\"a.tga\">>>", true, {"[*] Unknown channel for texture stage 5 of material 'm'.\n"}},
        {"unknown UV source", "<Material=<Id=\"m\"><TextureStage=<Index=0><UVSource=\"Sphere\"><Texture=\"a.tga\">>>", true, {"[*] Unknown UV source for texture stage 0 of material 'm'.\n"}},
        {"numeric texture", "<Material=<Id=\"m\"><TextureStage=<Index=0><Texture=5><Active>>>", true, {"[*] Texture 5 is not a quoted text: \"\" kept.\n", "[*] No stage texture in material 'm', 'Diffuse' stage deactivated.\n"}},
        {"UV set out of range", "<Material=<Id=\"m\"><TextureStage=<Index=0><Texture=\"a.tga\"><UV=258><Active>>>", true, {}},
        {"UV set 9", "<Material=<Id=\"m\"><TextureStage=<Index=0><Texture=\"a.tga\"><UV=9><Active>>>", true, {"[*] Invalid UVmap index in material 'm', 'Diffuse' stage deactivated.\n"}},
        {"float UV set", "<Material=<Id=\"m\"><TextureStage=<Index=0><Texture=\"a.tga\"><UV=1.0>>>", true, {"[*] UV 1.0 is not a whole number: 0 kept.\n"}},
        {"short colour", "<Material=<Id=\"m\"><Diffuse=<X=0.5><Y=0.5>>>", true, {"[*] Diffuse is not three numbers (X, Y, Z): 1.0, 1.0, 1.0 kept.\n"}},
        {"colour as a number", "<Material=<Id=\"m\"><Ambient=0.5>>", true, {"[*] Ambient 0.5 is not three numbers (X, Y, Z): 1.0, 1.0, 1.0 kept.\n"}},
        {"text parameter", "<Material=<Id=\"m\"><Glossiness=\"high\">>", true, {"[*] Glossiness \"high\" is not a number: 0.4 kept.\n"}},
        {"numeric id", "<Material=<Id=3><Shader=<X>>>", true, {"[*] Id 3 is not a quoted text: \"\" kept.\n", "[*] Shader is not a quoted text: \"\" kept.\n"}},
        {"text physics", "<Material=<Id=\"m\"><PhysicMaterial=<Mass=\"heavy\"><Unknown=1>>>", true, {"[*] Mass \"heavy\" is not a number: 1.0 kept.\n"}},
        {"stage as a value", "<Material=<Id=\"m\"><TextureStage=3><RenderMask=1>>", true, {"[*] Illegal index tag type in material 'm'.\n"}},
    };
    // Every case gets a fresh log capture and a fresh material, so lines from one case cannot leak
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nLogCapture log;
        nMaterial m(nullptr);
        EXPECT_EQ(Read(c.text, m), c.result);
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

TEST_F(MaterialNML, IllegalStageIndexChangesNothing)
{
    nMaterial m(nullptr);
    // Even with Active and a texture, an out-of-range index must leave all six stages without a
    // texture and with channel None.
    ASSERT_TRUE(Read("<Material=<Id=\"m\"><TextureStage=<Index=6><Texture=\"a.tga\"><Active>>>", m));
    for (int i = 0; i < nMaterial::kStageCount; ++i) {
        EXPECT_FALSE(m.GetStageAt(i).texture.IsValid());
        EXPECT_EQ(m.GetStageAt(i).channel, MaterialChannelNone);
    }
}

TEST_F(MaterialNML, ReadingResetsFirstAndTheLastRenderMaskWins)
{
    nMaterial m(nullptr);
    // The first read sets glossiness, a render flag and a textured stage. These are exactly the
    // values the second read must clear.
    ASSERT_TRUE(Read("<Material=<Id=\"a\"><Glossiness=3.0><RenderMask=<Additive>>"
                     "<TextureStage=<Index=0><Texture=\"a.tga\"><Active>>>",
                     m));
    // There are two RenderMask tags: the second replaces the first rather than adding to it.
    ASSERT_TRUE(Read("<Material=<Id=\"b\"><RenderMask=<Wireframe><NoFog>><RenderMask=<DoubleSided>>>", m));
    EXPECT_EQ(m.GetName(), "b");
    // 0.4 is the glossiness a read starts from when no Glossiness tag is given.
    EXPECT_EQ(m.glossiness, 0.4f);
    EXPECT_EQ(m.renderFlags, uint32_t(MaterialRenderDoubleSided));
    EXPECT_FALSE(m.GetStageAt(0).texture.IsValid());
    EXPECT_FALSE(m.GetAlphaFlag());
}

TEST_F(MaterialNML, LaterShaderMapReplacesTheEarlierOne)
{
    nMaterial m(nullptr);
    // Both ShaderMaps carry a Diffuse block, and only the second one's entry type may remain.
    ASSERT_TRUE(Read("<Material=<Id=\"m\"><ShaderMap=<Map=<Entry=<Type=\"Color\">>><Diffuse=<Block=<Index=0>>>>"
                     "<ShaderMap=<Map=<Entry=<Type=\"Clock\">>><Diffuse=<Block=<Index=0>>>>>",
                     m));
    ASSERT_NE(m.GetRenderMap(), nullptr);
    EXPECT_NE(Dump(m).find("Type=s\"Clock\""), std::string::npos);
    EXPECT_EQ(Dump(m).find("Type=s\"Color\""), std::string::npos);
}

TEST_F(MaterialNML, WritingAStageWithoutAChannelOrUVSourceWarns)
{
    nMaterial m(nullptr);
    m.SetName("m");
    m.GetStageAt(2).texture = EmptyTexture("a.tga");
    m.GetStageAt(3).texture = EmptyTexture("b.tga");
    m.GetStageAt(3).channel = MaterialChannelNormal;
    // uvSource 7 is outside the sources used elsewhere in these tests.
    m.GetStageAt(3).uvSource = 7;
    nLogCapture log;
    std::string dump = Dump(m);
    // Stage 2 has no channel and stage 3 has an unusual UV source, yet both produce the same
    // "Bogus channel" line.
    EXPECT_EQ(log.Lines(), (Lines{"[*] Bogus channel in texture stage 2 material 'm'.\n",
                                  "[*] Bogus channel in texture stage 3 material 'm'.\n"}));
    // Stage 3 is still written, with its Normal channel but without any UVSource.
    EXPECT_NE(dump.find("TextureStage{Index=i3,Texture=s\"b.tga\",UV=i0,Channel=s\"Normal\"}"), std::string::npos);
}

TEST_F(MaterialNML, ReadingUpdatesTheMaterialOnTheCurrentRenderer)
{
    nOrvex engine;
    nCallLog calls;
    nRecordingRenderer renderer(&engine, &calls);
    // With recordResources set, the call log also lists texture and material resource calls, which
    // the expected sequence below relies on.
    renderer.recordResources = true;
    nMaterial* m = new nMaterial(&engine);
    // Reading sets up the stage texture and then updates the material. Setup adds SetupMaterial
    // and another update. Deleting the material frees it before its texture.
    ASSERT_TRUE(Read("<Material=<Id=\"m\"><TextureStage=<Index=0><Texture=\"a.tga\"><Active>>>", *m));
    m->Setup();
    delete m;
    EXPECT_EQ(calls.Calls(), (Calls{"render.SetupTexture(a.tga)", "render.UpdateMaterial(m)", "render.SetupMaterial(m)", "render.UpdateMaterial(m)",
                                    "render.FreeMaterial(m)", "render.FreeTexture(a.tga)"}));
}

// A diffuse texture with translucent pixels gains an Opacity stage, also when the renderer
// dropped the pixels at set-up, as a device renderer does.
TEST_F(MaterialNML, EmbeddedAlphaAddsAnOpacityStage)
{
    struct Case
    {
        const char* what;
        const char* stages;
        bool added;
        bool alpha;
        Lines lines;
    };
    // An Opacity stage is added only for an active diffuse stage with translucent pixels, when no
    // Opacity stage exists (active or not) and a stage is free.
    const Case cases[] = {
        {"translucent", "<TextureStage=<Index=3><Texture=\"glass.tga\"><Active><UV=1>>", true, true, {}},
        {"opaque", "<TextureStage=<Index=3><Texture=\"solid.tga\"><Active><UV=1>>", false, false, {}},
        {"inactive diffuse", "<TextureStage=<Index=3><Texture=\"glass.tga\"><UV=1>>", false, false, {}},
        {"an inactive opacity stage exists",
         "<TextureStage=<Index=3><Texture=\"glass.tga\"><Active><UV=1>>"
         "<TextureStage=<Index=5><Channel=\"Opacity\"><Texture=\"solid.tga\">>",
         false,
         false,
         {}},
        {"no free stage",
         "<TextureStage=<Index=0><Texture=\"glass.tga\"><Active><UV=1>>"
         "<TextureStage=<Index=1><Channel=\"Decal\"><Texture=\"solid.tga\">>"
         "<TextureStage=<Index=2><Channel=\"Decal\"><Texture=\"solid.tga\">>"
         "<TextureStage=<Index=3><Channel=\"Decal\"><Texture=\"solid.tga\">>"
         "<TextureStage=<Index=4><Channel=\"Decal\"><Texture=\"solid.tga\">>"
         "<TextureStage=<Index=5><Channel=\"Decal\"><Texture=\"solid.tga\">>",
         false,
         false,
         {"[*] No texture stage left to create a new stage.\n",
          "[*] Diffuse channel texture has embedded alpha but there is no texture stage left to enable "
          "opacity in material 'm'.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nOrvex engine;
        nCallLog calls;
        nRecordingRenderer renderer(&engine, &calls);
        renderer.recordResources = true;
        // With dropPixels set, the renderer drops the texture's pixels at set-up, so the alpha
        // must be detected while reading.
        renderer.dropPixels = true;
        nLogCapture log;
        nMaterial m(&engine);
        ASSERT_TRUE(Read(std::string("<Material=<Id=\"m\">") + c.stages + ">", m));
        EXPECT_EQ(log.Lines(), c.lines);
        const nMaterialStage& first = m.GetStageAt(0);
        // Every case that adds a stage leaves stage 0 free, and the new Opacity stage is expected
        // there.
        EXPECT_EQ(first.channel == MaterialChannelOpacity, c.added);
        if (c.added) {
            EXPECT_TRUE(first.active);
            // The new stage shares the diffuse stage's texture, UV map and UV set 1.
            EXPECT_EQ(first.texture, m.GetStageAt(3).texture);
            EXPECT_EQ(first.uvSource, MaterialUVMap);
            EXPECT_EQ(first.uvIndex, 1);
            EXPECT_EQ(first.texture->GetPixels(), nullptr);  // the renderer has them
        }
        m.Setup();
        // After Setup, the material's alpha flag is set only where the Opacity stage was added.
        EXPECT_EQ(m.GetAlphaFlag(), c.alpha);
    }
}

// The reader loads texture files through the engine's loader: a readable file gives its
// pixels, an unreadable one the loader's line and an empty texture of that name.
TEST_F(MaterialNML, ReaderLoadsTextureFilesThroughTheEnginesLoader)
{
    std::string tga(18, '\0');
    tga[2] = 2;   // uncompressed true colour
    tga[12] = 1;  // 1 x 1
    tga[14] = 1;
    tga[16] = 32;
    tga[17] = 0x28;  // top-left origin, 8 alpha bits
    tga += std::string("\x10\x20\x30\x40", 4);
    // The loader finds this file under the name tex/glass.tga. The material text below spells that
    // name with a backslash.
    ASSERT_TRUE(nMLPutMemoryFile("tex/glass.tga", tga));

    nOrvex engine;
    nCallLog calls;
    nRecordingRenderer renderer(&engine, &calls);
    renderer.recordResources = true;
    nLogCapture log;
    nMaterial m(&engine);
    // In the C++ literal, four backslashes become two in the NML text. The texture still comes
    // back named tex/glass.tga.
    ASSERT_TRUE(Read("<Material=<Id=\"m\">"
                     "<TextureStage=<Index=1><Texture=\"tex\\\\glass.tga\"><Active>>"
                     "<TextureStage=<Index=2><Channel=\"Normal\"><Texture=\"tex/none.tga\"><Active><UVSource=\"LSNormal\">>>",
                     m));
    // The readable file logs nothing. The missing one logs the loader's line, and the stage keeps
    // an empty texture of that name.
    EXPECT_EQ(log.Lines(), Lines{"[!] Failed to set texture content from 'tex/none.tga'.\n"});
    // Only the missing file shows a LoadTextureContent call, and each texture is set up before the
    // single UpdateMaterial at the end of the read.
    EXPECT_EQ(calls.Calls(), (Calls{"render.SetupTexture(tex/glass.tga)", "render.LoadTextureContent(tex/none.tga)",
                                    "render.SetupTexture(tex/none.tga)", "render.UpdateMaterial(m)"}));
    const nTexture* glass = m.GetStageAt(1).texture.Get();
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->GetName(), "tex/glass.tga");
    EXPECT_EQ(glass->GetWidth(), 1u);
    EXPECT_TRUE(glass->HasTranslucentContent());
    const nTexture* none = m.GetStageAt(2).texture.Get();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetName(), "tex/none.tga");
    EXPECT_EQ(none->GetPixels(), nullptr);
    EXPECT_EQ(none->GetWidth(), 0u);
    // The Normal channel flags the texture even though its content failed to load.
    EXPECT_TRUE(none->TestFlag(TextureNormalMap));
    // Stage 1 has no Channel, so it reads as Diffuse, and its translucent pixel adds an Opacity
    // stage at index 0.
    EXPECT_EQ(m.GetStageAt(0).channel, MaterialChannelOpacity);  // embedded alpha of the diffuse file
}

// With a resource cache on the engine, stage textures are cached like every texture: two
// materials naming one file, in either spelling, share one texture.
TEST_F(MaterialNML, StageTexturesAreSharedThroughTheEnginesCache)
{
    nMLPutMemoryFile("tex/glass.tga", TgaOfAlpha(128));
    nResourceCache cache;
    nOrvex engine;
    engine.SetResourceCache(&cache);
    {
        nMaterial a(&engine), b(&engine);
        ASSERT_TRUE(Read("<Material=<Id=\"a\"><TextureStage=<Index=0><Texture=\"tex/glass.tga\"><Active>>>", a));
        // Here the NML text has a single backslash, yet b's stage gets the very texture a loaded.
        ASSERT_TRUE(Read("<Material=<Id=\"b\"><TextureStage=<Index=1><Texture=\"tex\\glass.tga\"><Active>>>", b));
        ASSERT_NE(a.GetStageAt(0).texture.Get(), nullptr);
        EXPECT_EQ(a.GetStageAt(0).texture.Get(), b.GetStageAt(1).texture.Get());
        // The cached texture is found under the forward-slash name.
        EXPECT_EQ(cache.FindTexture("tex/glass.tga", false), a.GetStageAt(0).texture.Get());
    }
    // The inner block destroys both materials first, and only then is the cache detached from the
    // engine and cleared.
    engine.SetResourceCache(nullptr);
    cache.Clear();
}

// Every prefix of a full material file, read as far as it parses: no crash, no leak.
// Every prefix of a material file: one that parses is read into a material whose own file reads
// back to the same material, and the whole file gives every value it names.
TEST_F(MaterialNML, TruncatedFilesAreSafe)
{
    // The text carries its own header, because prefixes are parsed exactly as given.
    const std::string text =
        "<NML=1.0>\n<Material=<Id=\"cut\"><Diffuse=<X=0.5><Y=0.5><Z=0.5><W=0.5>><Glossiness=3.0>"
        "<RenderMask=<Additive><RGB>><Shader=\"s\"><ShaderMap=<Pos=<X=1.0>>>"
        "<PhysicMaterial=<Mass=2.0><Torsion=0>>"
        "<TextureStage=<Index=0><Texture=\"a.tga\"><Active><UV=1><NoWrapU><Operator=\"Add\">>"
        "<TextureStage=<Index=1><Channel=\"Normal\"><Texture=\"b.tga\"><UVSource=\"FrontMap\">>>";
    nLogCapture log;
    size_t parsed = 0;
    bool wholeRead = false;
    // n runs up to text.size(), so the last pass parses the whole file.
    for (size_t n = 0; n <= text.size(); ++n) {
        SCOPED_TRACE("first " + std::to_string(n) + " bytes");
        nMetaFile document;
        // Prefixes that do not parse are skipped, and parsed counts the rest.
        if (!document.Parse(text.data(), int32_t(n)))
            continue;
        ++parsed;
        nMetaTagIterator it;
        // Every root of a parsed prefix is read, not just the first.
        while (nMetaTag* root = document.NextRoot(it)) {
            nMaterial m(nullptr);
            // The read result matters only for the whole file. For prefixes, a material read only
            // in part must still round-trip to itself.
            const bool read = m.Deserialize(&document, root);
            nMaterial back(nullptr);
            ASSERT_NO_FATAL_FAILURE(WriteAndRead(m, back));
            ExpectSameMaterial(m, back);
            // Only the full text is checked against the values it names.
            if (n < text.size())
                continue;
            wholeRead = read;
            EXPECT_EQ(m.GetName(), "cut");
            EXPECT_EQ(m.GetShaderName(), "s");
            ExpectSameColour(m.diffuse, nVector(0.5f, 0.5f, 0.5f, 0.5f), "diffuse");
            EXPECT_EQ(m.glossiness, 3.0f);
            EXPECT_EQ(m.mass, 2.0f);
            EXPECT_TRUE(m.renderFlags & MaterialRenderAdd);
            ASSERT_TRUE(m.GetStageAt(0).texture.IsValid());
            EXPECT_EQ(m.GetStageAt(0).texture->GetName(), "a.tga");
            EXPECT_TRUE(m.GetStageAt(0).active);
            ASSERT_TRUE(m.GetStageAt(1).texture.IsValid());
            EXPECT_EQ(m.GetStageAt(1).texture->GetName(), "b.tga");
            EXPECT_EQ(m.GetStageAt(1).channel, MaterialChannelNormal);
        }
    }
    // The whole file must deserialize with true.
    EXPECT_TRUE(wholeRead);
    // At least one prefix besides the whole file must parse, so the per-prefix checks actually
    // run.
    EXPECT_GT(parsed, 1u) << "the whole file and some of its prefixes parse";
}

}
