// The camera's post-processing chain and the presentation at the render scale, drawn on the
// driver: a grey band on black, each effect asked for through the camera's registry, read back
// where the effect must change the picture and where it must leave it alone.
#include "nGLFrameKit.h"

#include <functional>
#include <string>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "render/nShader.h"
#include "tests/support/nLogCapture.h"

namespace {

const float kBandZ = 20.0f;
const float kGrey = 0.6f;
// The band covers these output columns (all rows); the middle row is kMidRow.
const int kBandLeft = 40, kBandRight = 88, kMidRow = 48;

struct nKey
{
    const char* path;
    float value;
};

}

class GLPost : public nGLFrameTest
{
protected:
    void SetUp() override
    {
        nGLFrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 1.0f;
        const nVector low = PointAt(kBandLeft, -20, kBandZ), high = PointAt(kBandRight - 1, kHeight + 20, kBandZ);
        const float x0 = low.x - 0.5f * (high.x - low.x) / (kBandRight - 1 - kBandLeft);
        const float x1 = high.x + 0.5f * (high.x - low.x) / (kBandRight - 1 - kBandLeft);
        band = Show(MakeQuads({Rect(x0, low.y, x1, high.y)}, kBandZ, ConstantMaterial(kGrey, kGrey, kGrey)), kBandZ);
    }

    // A camera key under "PostProcess" (the group and the effect's own tag made on the way).
    void CameraKey(const char* path, float value)
    {
        const nVariant v(value);
        ASSERT_NE(camera->GetRegistry().CreatePath(path, &v), nullptr) << path;
    }

    void AskFor(const char* effect, const std::vector<nKey>& keys)
    {
        ASSERT_NE(camera->GetRegistry().CreatePath((std::string("PostProcess:") + effect + ";").c_str(), nullptr), nullptr);
        for (const nKey& key : keys) CameraKey(key.path, key.value);
    }

    void ClearCamera() { camera->GetRegistry().DeletePath("PostProcess;"); }

    // "PostProcess:Exclusion:<effect>" in the renderer registry, as a script sets it.
    void Exclude(const char* effect, bool value)
    {
        nLinkedListId& registry = renderer->GetRegistry();
        nMetaTag* group = FindMetaTagByPath(&registry, "PostProcess:Exclusion;", false);
        if (!group) {
            nMetaTag* root = new nMetaTag("PostProcess");
            group = root->AddChild(new nMetaTag("Exclusion"));
            registry.Add(root, true, true);
        }
        nMetaTag* tag = group->FindPath((std::string(effect) + ";").c_str());
        if (tag) tag->GetValue().SetBool(value);
        else group->AddChild(new nMetaTag(effect, value));
    }

    void SetRenderScale(float scale)
    {
        nMetaTag* root = new nMetaTag("Antialising");
        root->AddChild(new nMetaTag("Enable", scale != 1.0f));
        root->AddChild(new nMetaTag("Sample", scale));
        nLinkedListId& registry = renderer->GetRegistry();
        if (nMetaTag* old = FindMetaTagByPath(&registry, "Antialising;", false)) {
            registry.Remove(old);
            delete old;
        }
        registry.Add(root, true, true);
        ASSERT_TRUE(renderer->CreateRenderTargets(kWidth, kHeight));
        ASSERT_EQ(renderer->GetTargets().GetRenderScale(), scale);
    }

    static int Difference(const nRGBA& a, const nRGBA& b)
    {
        int most = 0;
        for (int d : {a.r - b.r, a.g - b.g, a.b - b.b}) most = std::max(most, std::abs(d));
        return most;
    }

    nObject* band = 0;
};

// ---------------------------------------------------------------------------------------------
// Each effect, against the frame without it and with it excluded.

struct nPixel
{
    const char* label;
    int x, y;
};

const nPixel kCentre = {"band centre", (kBandLeft + kBandRight) / 2, kMidRow};
const nPixel kInsideLeft = {"inside the left edge", kBandLeft + 1, kMidRow};
const nPixel kLeftEdge = {"the band's first column", kBandLeft, kMidRow};
const nPixel kInsideRight = {"inside the right edge", kBandRight - 2, kMidRow};
const nPixel kOutsideLeft = {"outside the left edge", kBandLeft - 2, kMidRow};
const nPixel kFar = {"far on the black", 3, kMidRow};

TEST_F(GLPost, EachEffectChangesTheFrameWhereItShouldAndItsExclusionTurnsItOff)
{
    const struct
    {
        const char* effect;
        std::vector<nKey> keys;
        bool moves;                   // the band moved since the previous frame
        std::vector<nPixel> changed;  // at least one of these changes
        std::vector<nPixel> kept;     // every one of these stays
    } cases[] = {
        // The band came from the left: its left edge trails over the black, where nothing moved.
        {"MotionBlur", {{"PostProcess:MotionBlur:Strength;", 1.0f}}, true, {kInsideLeft}, {kFar, kOutsideLeft}},
        {"Dof", {{"PostProcess:Dof:FStop;", 4.0f}, {"PostProcess:Dof:FDist;", 200.0f}}, false, {kInsideLeft}, {kCentre, kFar}},
        {"RadialBlur", {{"PostProcess:RadialBlur:Strength;", 4.0f}}, false, {kOutsideLeft}, {kCentre}},
        {"Bloom", {{"PostProcess:Bloom:Threshold;", 0.5f}, {"PostProcess:Bloom:Exponent;", 1.0f}, {"PostProcess:Bloom:Radius;", 2.0f}}, false, {kOutsideLeft}, {kFar}},
        {"ChromDisp", {{"PostProcess:ChromDisp:Width;", 3.0f}}, false, {kOutsideLeft}, {kCentre, kFar}},
        {"HueSaturation", {{"PostProcess:HueSaturation:L;", 0.5f}}, false, {kCentre}, {kFar}},
        {"Sharpen", {{"PostProcess:Sharpen:Strength;", 1.0f}}, false, {kLeftEdge}, {kCentre, kFar}},
        {"Noise", {{"PostProcess:Noise:Strength;", 0.5f}, {"PostProcess:Noise:LumaBias;", 1.0f}}, false, {kCentre, kInsideLeft, kInsideRight, {"above the centre", kCentre.x, kMidRow + 7}}, {kFar}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        const nMatrix4 moved = nMatrix4::Translation(nVector(c.moves ? -1.0f : 0.0f, 0.0f, 0.0f, 0.0f));
        auto draw = [&]() {
            band->SetPreviousWorldMatrix(moved);
            DrawFrame();
        };
        ClearCamera();
        draw();
        std::vector<nRGBA> before;
        for (const auto& list : {c.changed, c.kept})
            for (const nPixel& p : list) before.push_back(ReadPixel(p.x, p.y));
        const int32_t bit = [&]() {
            for (int32_t i = 0; i < nGLPostProcess::kPostEffectCount; ++i)
                if (std::string(nGLPostProcess::kPostEffects[i].name) == c.effect) return i;
            return -1;
        }();
        ASSERT_GE(bit, 0);

        for (bool excluded : {false, true}) {
            SCOPED_TRACE(excluded ? "excluded" : "exclusion set to false");
            AskFor(c.effect, c.keys);
            Exclude(c.effect, excluded);
            draw();
            size_t k = 0;
            int most = 0;
            for (const nPixel& p : c.changed) most = std::max(most, Difference(ReadPixel(p.x, p.y), before[k++]));
            if (excluded) EXPECT_LE(most, 1) << "an excluded effect changed the frame";
            else EXPECT_GE(most, 6) << "the effect did not change " << c.changed.front().label;
            for (const nPixel& p : c.kept)
                EXPECT_LE(Difference(ReadPixel(p.x, p.y), before[k++]), 2) << p.label;
            // Excluded effects run no pass at all (motion blur and depth of field write their
            // result elsewhere, so the bit is set only for those that wrote the destination).
            if (excluded) {
                EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 0u);
            } else if (std::string(c.effect) != "Dof") {
                EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 1u << bit);
            }
            Exclude(c.effect, false);
        }
    }
}

// Depth of field at full quality (the renderer's "PostProcess:Dof:Fast" set to false): with
// the grey band in focus, a brighter band near the camera and another far behind are blurred
// (their edges spread over the black and darken inside), while the band in focus keeps every
// pixel, its edges included, and so does the black beside it.
TEST_F(GLPost, FullQualityDepthOfFieldBlursNearAndFarAndKeepsTheFocus)
{
    const float kNearZ = 5.0f, kFarZ = 400.0f, kBright = 0.9f;
    auto addBand = [&](int left, int right, float z) {
        const nVector low = PointAt(left, -20, z), high = PointAt(right - 1, kHeight + 20, z);
        const float half = 0.5f * (high.x - low.x) / (right - 1 - left);
        Show(MakeQuads({Rect(low.x - half, low.y, high.x + half, high.y)}, z, ConstantMaterial(kBright, kBright, kBright)), z);
    };
    // Both farther from the band in focus than the largest circle (15 pixels here).
    addBand(4, 20, kNearZ);
    addBand(108, 124, kFarZ);
    nMetaTag* root = new nMetaTag("PostProcess");
    nMetaTag* dof = root->AddChild(new nMetaTag("Dof"));
    dof->AddChild(new nMetaTag("Fast", false));
    renderer->GetRegistry().Add(root, true, true);

    const struct
    {
        const char* label;
        int x;
        bool blurred;
    } pixels[] = {
        {"near band, outside its left edge", 2, true},
        {"near band, inside its left edge", 4, true},
        {"near band, inside its right edge", 19, true},
        {"far band, outside its left edge", 106, true},
        {"far band, inside its left edge", 108, true},
        {"far band, inside its right edge", 123, true},
        {"focus band, its first column", kBandLeft, false},
        {"focus band, its last column", kBandRight - 1, false},
        {"focus band, centre", kCentre.x, false},
        {"black left of the focus band", kBandLeft - 1, false},
        {"black right of the focus band", kBandRight, false},
    };
    DrawFrame();
    std::vector<nRGBA> sharp;
    for (const auto& p : pixels) sharp.push_back(ReadPixel(p.x, kMidRow));
    ASSERT_TRUE(PixelNear(sharp[0], nRGBA{0, 0, 0, 255}, 2)) << "the frame without the effect";
    ASSERT_TRUE(PixelNear(sharp[1], nRGBA{Byte(kBright), Byte(kBright), Byte(kBright), 255}, 2));

    AskFor("Dof", {{"PostProcess:Dof:FStop;", 2.0f}, {"PostProcess:Dof:FDist;", kBandZ}});
    DrawFrame();
    EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 0u) << "the result ends in the source: no swap";
    for (size_t i = 0; i < sizeof(pixels) / sizeof(pixels[0]); ++i) {
        const int change = Difference(ReadPixel(pixels[i].x, kMidRow), sharp[i]);
        if (pixels[i].blurred) EXPECT_GE(change, 10) << pixels[i].label;
        else EXPECT_LE(change, 1) << pixels[i].label;
    }
    // Twice over, and with the focus moved onto the far band: now the grey band's edges blur.
    DrawFrame();
    EXPECT_LE(Difference(ReadPixel(kBandLeft, kMidRow), sharp[6]), 1);
    ClearCamera();
    AskFor("Dof", {{"PostProcess:Dof:FStop;", 2.0f}, {"PostProcess:Dof:FDist;", kFarZ}});
    DrawFrame();
    EXPECT_GE(Difference(ReadPixel(kBandLeft, kMidRow), sharp[6]), 10);
    EXPECT_LE(Difference(ReadPixel(108, kMidRow), sharp[4]), 1) << "the far band's edge, in focus now";
}

TEST_F(GLPost, EffectsRunByTheirKeysAndDefaults)
{
    const struct
    {
        const char* label;
        const char* effect;
        std::vector<nKey> keys;
        bool runs;
    } cases[] = {
        {"a bloom tag alone runs with its defaults", "Bloom", {}, true},
        {"a zero bloom strength", "Bloom", {{"PostProcess:Bloom:Strength;", 0.0f}}, false},
        {"hue a hair above 1 is no change", "HueSaturation", {{"PostProcess:HueSaturation:H;", 1.0000005f}}, false},
        {"hue turned", "HueSaturation", {{"PostProcess:HueSaturation:H;", 1.25f}}, true},
        {"sharpen at its default strength", "Sharpen", {}, true},
        {"noise of zero strength", "Noise", {{"PostProcess:Noise:Strength;", 0.0f}}, false},
        {"chromatic dispersion of zero width", "ChromDisp", {{"PostProcess:ChromDisp:Width;", 0.0f}}, false},
        {"radial blur of zero strength", "RadialBlur", {{"PostProcess:RadialBlur:Strength;", 0.0f}}, false},
        {"motion blur of zero strength", "MotionBlur", {{"PostProcess:MotionBlur:Strength;", 0.0f}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ClearCamera();
        AskFor(c.effect, c.keys);
        DrawFrame();
        EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun() != 0, c.runs);
    }
    // Depth of field with a focal distance of 0 leaves the frame as it is, whatever the f-stop.
    ClearCamera();
    DrawFrame();
    const nRGBA edge = ReadPixel(kInsideLeft.x, kInsideLeft.y);
    AskFor("Dof", {{"PostProcess:Dof:FStop;", 8.0f}, {"PostProcess:Dof:FDist;", 0.0f}});
    DrawFrame();
    EXPECT_LE(Difference(ReadPixel(kInsideLeft.x, kInsideLeft.y), edge), 1);
    // Several effects run in order, each on the last one's result.
    ClearCamera();
    AskFor("Sharpen", {});
    AskFor("HueSaturation", {{"PostProcess:HueSaturation:L;", 0.5f}});
    DrawFrame();
    EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), (1u << 5) | (1u << 6));
    EXPECT_TRUE(PixelNear(ReadPixel(kCentre.x, kCentre.y), nRGBA{Byte(kGrey * 0.5f), Byte(kGrey * 0.5f), Byte(kGrey * 0.5f), 255}, 3));
}

TEST_F(GLPost, AFrameWithoutPostProcessingIsPresentedAsComposed)
{
    DrawFrame();
    EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 0u);
    const int grey = Byte(kGrey);
    EXPECT_TRUE(PixelNear(ReadPixel(kCentre.x, kCentre.y), nRGBA{grey, grey, grey, 255}, 2));
    EXPECT_TRUE(PixelNear(ReadPixel(kFar.x, kFar.y), nRGBA{0, 0, 0, 255}, 2));
}

// ---------------------------------------------------------------------------------------------
// Bloom variants against the plain bloom of 8-bit targets: a white square, lit past full
// brightness by a light beside the ambient one, glows. Float targets keep its brightness past
// 1, yet give the 8-bit bloom pixel for pixel (unclamped, it would fill the blur's reach with
// white). Streaks spread the glow along their lines without brightening it: on the black
// background they add no more light than the plain bloom's halo holds, one streak or a cross.

TEST_F(GLPost, StreaksAndFloatTargetsBloomAsThePlainBloomAwayFromTheGlow)
{
    const nVector spot = PointAt(18, 60, 19.0f);
    Show(MakeQuads({Rect(spot.x - 1.6f, spot.y - 1.6f, spot.x + 1.6f, spot.y + 1.6f)}, 19.0f, ConstantMaterial(1, 1, 1)), 19.0f);
    nLight* light = AddLight(LightTypePoint, spot.x, spot.y, 18.0f);
    light->SetRange(1.8f);  // it reaches the square (one unit away), not the band behind it
    auto frame = [&](bool bloom, bool floatTargets, bool streak, bool cross) {
        renderer->SetSystemFlag(RendererSystemUseFloatTarget, floatTargets);
        EXPECT_TRUE(renderer->CreateRenderTargets(kWidth, kHeight));
        ClearCamera();
        if (bloom) AskFor("Bloom", {{"PostProcess:Bloom:Threshold;", 0.75f}, {"PostProcess:Bloom:Radius;", 4.0f}});
        if (streak) CameraKey("PostProcess:Bloom:Streak:Enabled;", 1.0f);
        if (cross) CameraKey("PostProcess:Bloom:Streak:CrossShaped;", 1.0f);
        DrawFrame();
        std::vector<int> red;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) red.push_back(ReadPixel(x, y).r);
        return red;
    };
    // The glow on the black background: the light the frame holds where it has none unbloomed.
    const std::vector<int> unbloomed = frame(false, false, false, false);
    auto glow = [&](const std::vector<int>& red) {
        long sum = 0;
        for (size_t i = 0; i < red.size(); ++i)
            if (unbloomed[i] == 0) sum += red[i];
        return sum;
    };
    const std::vector<int> plain = frame(true, false, false, false);
    const long halo = glow(plain);
    EXPECT_GT(halo, 2000) << "the plain bloom glows";
    EXPECT_GT(plain[60 * kWidth + 18], 250) << "the square is white";

    const struct
    {
        const char* label;
        bool streak, cross;
    } cases[] = {{"no streak", false, false}, {"one streak", true, false}, {"crossed streaks", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<int> bytes = frame(true, false, c.streak, c.cross), floats = frame(true, true, c.streak, c.cross);
        int worst = 0;
        for (size_t i = 0; i < bytes.size(); ++i) worst = std::max(worst, std::abs(floats[i] - bytes[i]));
        EXPECT_LE(worst, 4) << "float targets against 8-bit ones";
        if (c.streak) {
            EXPECT_LE(glow(bytes), halo * 3 / 2) << "the streaks' light on the black against the plain bloom's " << halo;
            EXPECT_GT(glow(bytes), halo / 4);
        }
    }
    renderer->SetSystemFlag(RendererSystemUseFloatTarget, false);
}

// ---------------------------------------------------------------------------------------------
// Presentation: whatever the render scale, the band lands on the same output pixels. A scale
// of 3 is neither below 2 nor a power of two: it is presented too, not left black.

TEST_F(GLPost, TheFrameIsPresentedAtEveryRenderScale)
{
    const int grey = Byte(kGrey);
    for (float scale : {1.0f, 1.3f, 2.0f, 4.0f, 3.0f}) {
        SCOPED_TRACE("render scale " + std::to_string(scale));
        SetRenderScale(scale);
        for (bool post : {false, true}) {
            SCOPED_TRACE(post ? "after an effect" : "no effect");
            ClearCamera();
            if (post) AskFor("HueSaturation", {{"PostProcess:HueSaturation:S;", 0.5f}});
            DrawFrame();
            for (const nPixel& p : {kCentre, nPixel{"inside, top", kBandLeft + 3, kHeight - 3},
                                    nPixel{"inside, bottom", kBandRight - 4, 2}})
                EXPECT_TRUE(PixelNear(ReadPixel(p.x, p.y), nRGBA{grey, grey, grey, 255}, 3)) << p.label;
            for (const nPixel& p : {kFar, nPixel{"right of the band", kBandRight + 2, kMidRow},
                                    nPixel{"left of the band, top", kBandLeft - 3, kHeight - 2},
                                    nPixel{"far right corner", kWidth - 1, kHeight - 1}})
                EXPECT_TRUE(PixelNear(ReadPixel(p.x, p.y), nRGBA{0, 0, 0, 255}, 3)) << p.label;
        }
    }
}

// A game sets the render scale and the shadow-map size while it runs (a script's
// RendererRegistrySetKey): the next frame makes the targets and maps again at their sizes; a
// setting out of range is held to what can be made, with one line.
TEST_F(GLPost, RenderScaleAndShadowMapSizeSetWhileRunningTakeEffectAtTheNextFrame)
{
    const int grey = Byte(kGrey);
    auto set = [&](const char* path, const nVariant& value) { ASSERT_NE(renderer->CreateRegistryKey(path, &value), nullptr); };
    auto width = [&](nTexture* texture) {
        renderer->GetStateCache().BindTextureData(0, static_cast<nGL3Renderer::GL_TextureData*>(texture->GetRenderData()));
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        renderer->GetStateCache().ResetTextureUnits(0);
        return (int)w;
    };
    DrawFrame();
    ASSERT_EQ(renderer->GetTargets().GetRenderScale(), 1.0f);
    ASSERT_EQ(width(renderer->GetShadows().GetShadowMap(0)), 1024);
    const struct
    {
        const char* label;
        float sample;
        int32_t mapSize;
        float scale;
        int32_t mapWidth;
        std::vector<std::string> lines;
    } steps[] = {
        {"twice the output, small maps", 2.0f, 256, 2.0f, 256, {}},
        {"beyond what is made", 9.0f, 8, 4.0f, 16, {"[*] Render scale 9.000 is out of range, using 4.000.\n", "[*] Shadow map size 8 is out of range, using 16.\n"}},
        {"back to the output's size", 1.0f, 1024, 1.0f, 1024, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        set("Antialising:Enable", nVariant(true));
        set("Antialising:Sample", nVariant(step.sample));
        set("ShadowMapping:Size", nVariant(step.mapSize));
        nLogCapture log;
        DrawFrame();
        DrawFrame();  // settled: nothing made again, nothing said again
        std::vector<std::string> said;
        for (const std::string& line : log.Lines())
            if (line.rfind("[*] ", 0) == 0 || line.rfind("[!] ", 0) == 0) said.push_back(line);
        EXPECT_EQ(said, step.lines);
        EXPECT_EQ(renderer->GetTargets().GetRenderScale(), step.scale);
        EXPECT_EQ(width(renderer->GetTargets().GetRenderTargetTexture(nGL3Renderer::TargetAttr1)), (int)(step.scale * kWidth));
        EXPECT_EQ(width(renderer->GetShadows().GetShadowMap(0)), step.mapWidth);
        EXPECT_EQ(renderer->GetShadows().GetShadowMapSize(), step.mapWidth);
        EXPECT_TRUE(PixelNear(ReadPixel(kCentre.x, kCentre.y), nRGBA{grey, grey, grey, 255}, 3));
        EXPECT_TRUE(PixelNear(ReadPixel(kFar.x, kFar.y), nRGBA{0, 0, 0, 255}, 3));
    }
}

// ---------------------------------------------------------------------------------------------
// An optional program the library could not build: its effect is skipped and the pair is not
// swapped, so the effects after it still read the picture.

TEST_F(GLPost, AnEffectWhoseProgramIsMissingIsSkippedWithoutSwappingThePair)
{
    nLogCapture log;
    for (const char* name : {"core::sharpen", "core::radial_blur"}) {
        nShader* program = renderer->GetShaderLibrary()->Find(name);
        ASSERT_NE(program, nullptr) << name;
        EXPECT_FALSE(program->Compile(name, 0, 0));  // refused: the program is there but unusable
    }
    AskFor("Sharpen", {});
    AskFor("RadialBlur", {});
    AskFor("HueSaturation", {{"PostProcess:HueSaturation:L;", 0.5f}});
    DrawFrame();
    EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 1u << 5);
    const int half = Byte(kGrey * 0.5f);
    EXPECT_TRUE(PixelNear(ReadPixel(kCentre.x, kCentre.y), nRGBA{half, half, half, 255}, 3));
    EXPECT_TRUE(PixelNear(ReadPixel(kFar.x, kFar.y), nRGBA{0, 0, 0, 255}, 2));
    // With nothing left that runs, the composed picture itself goes out.
    ClearCamera();
    AskFor("Sharpen", {});
    DrawFrame();
    EXPECT_EQ(renderer->GetPostProcess().GetPostEffectsRun(), 0u);
    const int grey = Byte(kGrey);
    EXPECT_TRUE(PixelNear(ReadPixel(kCentre.x, kCentre.y), nRGBA{grey, grey, grey, 255}, 2));
}

// The velocity target is read only by motion blur and the full-quality depth of field: it is
// made by the first frame that runs one of them, at the size the targets have then, with its
// line, and made again with the others once it exists.
TEST_F(GLPost, TheVelocityTargetIsMadeByTheFirstFrameThatReadsIt)
{
    nGLTargets& targets = renderer->GetTargets();
    auto velocityLines = [](const nLogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.find("velocity_map") != std::string::npos) lines.push_back(line.substr(0, line.find(',')));
        return lines;
    };
    auto madeSize = [&]() {
        nTexture* velocity = targets.GetRenderTargetTexture(nGLRecords::TargetVelocity);
        return velocity ? std::to_string(velocity->GetWidth()) + " x " + std::to_string(velocity->GetHeight()) : std::string("none");
    };
    nMetaTag* root = new nMetaTag("PostProcess");
    nMetaTag* dof = root->AddChild(new nMetaTag("Dof"));
    nMetaTag* fast = dof->AddChild(new nMetaTag("Fast", true));
    renderer->GetRegistry().Add(root, true, true);

    const struct
    {
        const char* label;
        std::function<void()> step;
        std::string size;                // the velocity target's afterwards
        std::vector<std::string> lines;  // its set-up lines during the step
    } steps[] = {
        {"opened", [] {}, "none", {}},
        {"a frame without effects", [&] { DrawFrame(); }, "none", {}},
        {"fast depth of field", [&] {
             AskFor("Dof", {{"PostProcess:Dof:FStop;", 2.0f}, {"PostProcess:Dof:FDist;", kBandZ}});
             DrawFrame();
         },
         "none",
         {}},
        {"resized while waiting", [&] { renderer->Resize(64, 48); }, "none", {}},
        {"full-quality depth of field", [&] {
             fast->GetValue().SetBool(false);
             DrawFrame();
         },
         "64 x 48",
         {"Setup velocity_map (64x48)"}},
        {"motion blur after it", [&] {
             ClearCamera();
             AskFor("MotionBlur", {{"PostProcess:MotionBlur:Strength;", 1.0f}});
             DrawFrame();
         },
         "64 x 48",
         {}},
        {"resized once made", [&] { renderer->Resize(kWidth, kHeight); }, "128 x 96", {"Setup velocity_map (128x96)"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        nLogCapture log;
        s.step();
        EXPECT_EQ(madeSize(), s.size);
        EXPECT_EQ(velocityLines(log), s.lines);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    }
}

// A frame with motion blur draws the same whether its velocity target was made at start-up or
// by that frame: the first frame that makes it leaves the passes' state as they expect.
TEST_F(GLPost, MotionBlurDrawsTheSameInTheFrameThatMakesItsTarget)
{
    AskFor("MotionBlur", {{"PostProcess:MotionBlur:Strength;", 1.0f}});
    const nMatrix4 moved = nMatrix4::Translation(nVector(-1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<nRGBA> frames[2];
    for (auto& frame : frames) {
        band->SetPreviousWorldMatrix(moved);
        DrawFrame();
        for (int x = 0; x < kWidth; ++x) frame.push_back(ReadPixel(x, kMidRow));
    }
    for (int x = 0; x < kWidth; ++x) EXPECT_TRUE(PixelNear(frames[0][x], frames[1][x], 0)) << "column " << x;
    const int grey = Byte(kGrey);
    EXPECT_GE(Difference(frames[0][kInsideLeft.x], nRGBA{grey, grey, grey, 255}), 6) << "the band's left edge is not blurred";
}
