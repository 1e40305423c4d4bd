// Materials on the OpenGL renderer: programs shared by signature with each material's own values
// read back from the frame, a program that fails to build skipped when drawing (and not built
// again), and no program at all without shaders.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nGLRendererFixture.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLMaterial.h"
#include "resources/nMaterial.h"
#include "pictures/nPictureFormat.h"
#include "resources/nTexture.h"
#include "resources/nRenderMap.h"
#include "resources/nShaderBlock.h"
#include "tests/support/nLogCapture.h"

namespace {

// A material whose diffuse colour is one constant of the graph.
std::unique_ptr<nMaterial> ConstantMaterial(const char* name, float r, float g, float b)
{
    // The map and the constant block are made with new and handed to the material through SetRoot
    // and SetRenderMap; they are not deleted here.
    std::unique_ptr<nMaterial> material(new nMaterial(nullptr));
    material->SetName(name);
    nRenderMap* map = new nRenderMap;
    nShaderBlock* constant = new nShaderBlock(ShaderBlockConstant);
    constant->constantType = ShaderValueVec4;
    // The comma operator sets all four components in one statement; alpha is 1 so the drawn pixel
    // is opaque.
    constant->values[0] = r, constant->values[1] = g, constant->values[2] = b, constant->values[3] = 1.0f;
    map->SetRoot(RenderMapDiffuse, constant);
    material->SetRenderMap(map);
    return material;
}

// Keeps the materials alive in owned and lists the set-up ones in materials, so TearDown can free
// their render data while the renderer is still open; owned itself is destroyed only with the
// fixture, after TearDown.
class GLMaterials : public nGLRendererTest
{
protected:
    void TearDown() override
    {
        // Render data is freed for each listed material before the base TearDown closes the
        // renderer.
        for (nMaterial* m : materials) renderer->FreeMaterial(m);
        nGLRendererTest::TearDown();
    }

    nMaterial* Setup(std::unique_ptr<nMaterial> material)
    {
        owned.push_back(std::move(material));
        // EXPECT rather than ASSERT, so a refused setup still records the material and TearDown
        // still frees it.
        EXPECT_TRUE(renderer->SetupMaterial(owned.back().get()));
        materials.push_back(owned.back().get());
        return owned.back().get();
    }

    // The render data of a set-up material is read as GL_MaterialData; it is null until
    // SetupMaterial has run.
    static GL_MaterialData* Data(nMaterial* m) { return static_cast<GL_MaterialData*>(m->GetRenderData()); }

    // Draws a pixel-space rectangle with the material's forward program; false when skipped.
    bool DrawRect(nMaterial* m, float x0, float y0, float x1, float y1)
    {
        // When BindCompiledRenderMap refuses the forward map, the rectangle is not drawn and no
        // state is touched.
        if (!renderer->GetPrograms().BindCompiledRenderMap(Data(m)->ForPass(GL3PassForward), 0, 0)) return false;
        glBegin(GL_QUADS);
        glVertex3f(x0, y0, 0.0f);
        glVertex3f(x1, y0, 0.0f);
        glVertex3f(x1, y1, 0.0f);
        glVertex3f(x0, y1, 0.0f);
        glEnd();
        // Unbinding the program and resetting texture unit 0 in the state cache lets the next
        // draw, and the flag checks, start from nothing.
        renderer->GetEntryPoints()->UseProgramObjectARB(0);
        renderer->GetStateCache().ResetTextureUnits(0);
        return true;
    }

    std::vector<std::unique_ptr<nMaterial>> owned;
    std::vector<nMaterial*> materials;
};

TEST_F(GLMaterials, MaterialsDifferingOnlyInAConstantShareOneProgramAndShowTheirOwnValues)
{
    nMaterial* red = Setup(ConstantMaterial("red", 1.0f, 0.0f, 0.0f));
    nMaterial* teal = Setup(ConstantMaterial("teal", 0.0f, 0.5f, 0.75f));
    // Every pass except the velocity one is checked, each on its own.
    for (int32_t pass : {GL3PassForward, GL3PassNormalDepth, GL3PassAttributes, GL3PassShadowDepth}) {
        ASSERT_NE(Data(red)->ForPass(pass), nullptr) << pass;
        ASSERT_NE(Data(teal)->ForPass(pass), nullptr) << pass;
        // Each material gets its own compiled map, which holds its own constant, while the next
        // check demands that both maps point at one program.
        EXPECT_NE(Data(red)->ForPass(pass), Data(teal)->ForPass(pass)) << pass;
        EXPECT_EQ(Data(red)->ForPass(pass)->program, Data(teal)->ForPass(pass)->program) << pass;
        EXPECT_TRUE(Data(red)->ForPass(pass)->program->IsCompiled()) << pass;
        // One program in the cache for the pass, although two materials were set up.
        EXPECT_EQ(renderer->GetPrograms().GetMaterialPrograms()->cache.GetCount(pass), 1u) << pass;
    }
    EXPECT_EQ(Data(red)->maps[2], nullptr);  // the velocity pass draws with a core program

    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    // Depth test and culling are turned off so that neither quad is rejected whatever the winding
    // or the depth left by the clear.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    ASSERT_TRUE(DrawRect(red, 0, 0, 64, 96));
    ASSERT_TRUE(DrawRect(teal, 64, 0, 128, 96));
    EXPECT_TRUE(PixelNear(ReadPixel(20, 40), nRGBA{255, 0, 0, 255}));
    // Teal's 0.5 and 0.75 become 128 and 191 (0.75 * 255 = 191.25), within PixelNear's tolerance.
    EXPECT_TRUE(PixelNear(ReadPixel(100, 40), nRGBA{0, 128, 191, 255}));

    // An update after the value changed keeps the program and shows the new value.
    renderer->GetEntryPoints();
    // The shared program is kept so its identity can be compared after the update.
    nGL3Shader* shared = Data(red)->ForPass(GL3PassForward)->program;
    // Red's green channel is raised to 1, so the same program should now draw yellow (255, 255,
    // 0).
    red->GetRenderMap()->GetRoot(RenderMapDiffuse)->values[1] = 1.0f;
    renderer->UpdateMaterial(red);
    EXPECT_EQ(Data(red)->ForPass(GL3PassForward)->program, shared);
    ASSERT_TRUE(DrawRect(red, 0, 0, 64, 96));
    EXPECT_TRUE(PixelNear(ReadPixel(20, 40), nRGBA{255, 255, 0, 255}));
    // DrawRect's reset leaves texture unit 0 with no flags in the state cache.
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(0), 0u);
}

TEST_F(GLMaterials, AProgramThatFailedToBuildIsCachedAsFailedAndItsMaterialIsSkipped)
{
    // Put a failed program in the cache under the signature the material will ask for.
    std::unique_ptr<nMaterial> probe = ConstantMaterial("probe", 0.0f, 1.0f, 0.0f);
    // Green and probe build the same graph, so their forward passes have one signature.
    nMaterial* green = Setup(ConstantMaterial("green", 0.0f, 1.0f, 0.0f));
    nGL3MaterialPrograms* programs = renderer->GetPrograms().GetMaterialPrograms();
    ASSERT_NE(programs, nullptr);
    // Generating probe's forward pass leaves in the generator the signature green's program was
    // cached under; Reset clears it so the renderer's next generation starts empty.
    ASSERT_TRUE(programs->generator.GenerateMaterialPass(*probe, GL3PassForward));
    const std::string signature = programs->generator.GetSignature();
    programs->generator.Reset();
    // Found by pass and signature, this must be the very program green's forward map already uses.
    nGL3Shader* good = programs->cache.Find(GL3PassForward, signature);
    ASSERT_EQ(good, Data(green)->ForPass(GL3PassForward)->program);

    // The same signature, built again from text the driver refuses.
    nLogCapture log;
    // Recompiling the cached program in place, from a vertex source that names an undeclared
    // variable, leaves a failed program under the same signature.
    good->Compile(signature.c_str(), "#version 120\nvoid main() { gl_Position = missing; }\n",
                  "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ASSERT_FALSE(good->IsCompiled());
    // The update finds the failed program by its signature and reuses it; the cache count stays at
    // one.
    renderer->UpdateMaterial(green);
    EXPECT_EQ(Data(green)->ForPass(GL3PassForward)->program, good);  // not built again
    EXPECT_EQ(programs->cache.GetCount(GL3PassForward), 1u);

    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    glDisable(GL_DEPTH_TEST);
    // The failed program is skipped, so nothing is drawn and the frame keeps the black of the
    // clear.
    EXPECT_FALSE(DrawRect(green, 0, 0, 128, 96));
    EXPECT_TRUE(PixelNear(ReadPixel(64, 48), nRGBA{0, 0, 0, 255}));
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // A current program of 0 shows that the refused bind left no program current.
    EXPECT_EQ(current, 0);
}

TEST_F(GLMaterials, SetupTwiceIsRefusedAndClosingLeavesOldMapsSafelySkipped)
{
    nMaterial* m = Setup(ConstantMaterial("m", 1.0f, 1.0f, 1.0f));
    // A second SetupMaterial on a material that already has render data is refused.
    EXPECT_FALSE(renderer->SetupMaterial(m));
    // The map is taken before Close, to show that a map outliving its renderer's open state is
    // skipped when bound.
    GL3_CompiledRenderMap* map = Data(m)->ForPass(GL3PassForward);
    renderer->Close();
    EXPECT_FALSE(renderer->GetPrograms().BindCompiledRenderMap(map, 0, 0));

    // Updated while closed: no map, and nothing cached that would stay failed after opening.
    renderer->UpdateMaterial(m);
    // An update while closed leaves every one of the material's maps null.
    for (GL3_CompiledRenderMap* empty : Data(m)->maps) EXPECT_EQ(empty, nullptr);
    ASSERT_TRUE(renderer->Open(kWidth, kHeight, 32, 2));
    errors.Install();
    renderer->UpdateMaterial(m);
    // After reopening, the update builds a working program, so the update made while closed cached
    // no failed one under that signature.
    EXPECT_TRUE(Data(m)->ForPass(GL3PassForward)->program->IsCompiled());
}

// Sampled textures with their pictures stored compressed and not.
class GLMaterialsTextures : public GLMaterials, public ::testing::WithParamInterface<nTextureStorage>
{};
// Each test of the class runs once for every texture storage the macro instantiates, which
// GetParam then returns.
QZ_INSTANTIATE_TEXTURE_STORAGES(GLMaterialsTextures);

TEST_P(GLMaterialsTextures, ASampledTextureBindsWithItsWrapFlagsAndOnlyTheUVSetItReads)
{
    // A 2 x 2 picture made as a loader makes it, blue on the left column and yellow on the right.
    nSharedPtr<nTexture> held(new nTexture(&engine, 0, 0));  // the graph holds it too
    nTexture& texture = *held;
    texture.SetName("two_columns");
    ASSERT_TRUE(texture.Allocate(2, 2, PixelFormatRGBA8));
    uint8_t* p = texture.GetPixels();
    // Texels are row-major in a picture two wide, so even i is the left column: texels 0 and 2 are
    // blue (0, 0, 255), texels 1 and 3 yellow (255, 255, 0).
    for (int i = 0; i < 4; ++i, p += 4) {
        const bool left = (i % 2) == 0;
        p[0] = left ? 0 : 255;
        p[1] = left ? 0 : 255;
        p[2] = left ? 255 : 0;
        p[3] = 255;
    }
    // The storage has to be chosen before SetupTexture, which stores the picture in it.
    UseTextureStorage(*renderer, GetParam());
    ASSERT_TRUE(renderer->SetupTexture(&texture));

    std::unique_ptr<nMaterial> material(new nMaterial(nullptr));
    material->SetName("sampled");
    nRenderMap* map = new nRenderMap;
    nShaderBlock* source = new nShaderBlock(ShaderBlockTexture);
    source->texture = &texture;
    nShaderBlock* uv = new nShaderBlock(ShaderBlockUV);
    // The UV block reads set 1, so only the second coordinate array should be enabled.
    uv->index = 1;
    nShaderBlock* sampler = new nShaderBlock(ShaderBlockSampler2D);
    // The sampler takes the texture on input 0 and the UV coordinates on input 1.
    ASSERT_TRUE(sampler->SetInput(0, source));
    ASSERT_TRUE(sampler->SetInput(1, uv));
    // Wrap 0 is expected to bind as GL_CLAMP_TO_EDGE and wrap 1 as GL_REPEAT, as the parameter
    // reads below check.
    sampler->wrapU = 0;
    sampler->wrapV = 1;
    map->SetRoot(RenderMapDiffuse, sampler);
    material->SetRenderMap(map);
    nMaterial* m = Setup(std::move(material));

    const GL3_CompiledRenderMap* forward = Data(m)->ForPass(GL3PassForward);
    ASSERT_NE(forward, nullptr);
    // One sampled texture gives exactly one slot.
    EXPECT_EQ(forward->UsedSlots(), 1);
    EXPECT_EQ(forward->slots[0].texture, &texture);
    EXPECT_EQ(forward->slots[0].wrapU, 0);
    EXPECT_EQ(forward->slots[0].wrapV, 1);
    // uvSets marks which coordinate sets the map reads: only set 1 here.
    EXPECT_EQ(forward->uvSets[0], 0);
    EXPECT_EQ(forward->uvSets[1], 1);
    EXPECT_EQ(forward->uvSets[2], 0);

    // A rectangle whose UV set 1 reads the right column everywhere (set 0 would read the left).
    const nVector positions[4] = {nVector(0, 0, 0), nVector(128, 0, 0), nVector(128, 96, 0), nVector(0, 96, 0)};
    // Every vertex of a set sits on one texel centre, 0.25 being the middle of the left column and
    // 0.75 of the right, so the whole quad takes one colour and that colour shows which set was
    // read.
    const nVector2 left[4] = {nVector2(0.25f, 0.5f), nVector2(0.25f, 0.5f), nVector2(0.25f, 0.5f), nVector2(0.25f, 0.5f)};
    const nVector2 right[4] = {nVector2(0.75f, 0.5f), nVector2(0.75f, 0.5f), nVector2(0.75f, 0.5f), nVector2(0.75f, 0.5f)};
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    nGL3Renderer::GL_BatchSource batchSource;
    batchSource.vertexCount = 4;
    batchSource.positions = positions;
    batchSource.triangleCount = 2;
    batchSource.indices = indices;
    batchSource.uvSets[0] = left;
    batchSource.uvSets[1] = right;
    nGL3Renderer::GL_Batch batch;
    // SetupBatch puts the source arrays into buffers; the draw below reads them through buffer
    // offsets.
    ASSERT_TRUE(renderer->GetTargets().SetupBatch(batch, batchSource));

    renderer->Clear(0.0f, 0.0f, 0.0f, 1.0f, false);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const nGLEntryPoints* gl = renderer->GetEntryPoints();
    // Binding with the batch binds the texture and its wrap modes on unit 0 and enables the
    // coordinate array of set 1 on unit 1.
    ASSERT_TRUE(renderer->GetPrograms().BindCompiledRenderMap(forward, &batch, 0));
    GLint wrap[2] = {0, 0};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
    EXPECT_EQ(wrap[0], GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrap[1], GL_REPEAT);
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(0), (uint32_t)nGL3Renderer::UnitTexture2D);
    EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(1), (uint32_t)nGL3Renderer::UnitCoordArray);
    // Only client unit 1 may have its texture coordinate array enabled; units 0 and 2 must not.
    for (int unit = 0; unit < 3; ++unit) {
        gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), unit == 1 ? GL_TRUE : GL_FALSE) << unit;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    // Positions are read from offset 0 of the array buffer bound at this point.
    glVertexPointer(3, GL_FLOAT, 0, (const void*)0);
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, batch.indexBuffer);
    // The batch's index buffer is read as 16-bit indices, batch.indexCount of them.
    glDrawElements(GL_TRIANGLES, batch.indexCount, GL_UNSIGNED_SHORT, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl->BindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    gl->BindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gl->UseProgramObjectARB(0);
    renderer->GetStateCache().ResetTextureUnits(0);
    // Yellow across the quad shows that set 1, the right column, was sampled.
    EXPECT_TRUE(PixelNear(ReadPixel(64, 48), nRGBA{255, 255, 0, 255}));

    // The state cache is left clean.
    for (int unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(renderer->GetStateCache().GetTextureUnitFlags(unit), 0u) << unit;
        gl->ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE) << unit;
    }
    renderer->GetTargets().FreeBatch(batch);
    // Freed here, and the list cleared, so TearDown does not free the material a second time; the
    // texture is freed after the material that samples it.
    renderer->FreeMaterial(m);
    materials.clear();
    renderer->FreeTexture(&texture);
}

class GLMaterialsWithoutShaders : public GLMaterials
{
    // Set before Open, so the renderer opens without shader support.
    void ConfigureBeforeOpen(nGL3Renderer& r) override { r.SetSystemFlag(RendererSystemDisableShader, true); }
};

TEST_F(GLMaterialsWithoutShaders, MaterialsGetFiveEmptyMaps)
{
    nMaterial* m = Setup(ConstantMaterial("m", 1.0f, 0.0f, 0.0f));
    ASSERT_NE(Data(m), nullptr);
    // With shaders disabled every map stays null and no material programs exist.
    for (GL3_CompiledRenderMap* map : Data(m)->maps) EXPECT_EQ(map, nullptr);
    EXPECT_EQ(renderer->GetPrograms().GetMaterialPrograms(), nullptr);
}

}
