// The demo's 2D overlay (demo/crates/hud.nml) on the OpenGL renderer: it fades in from black,
// its window slides in from above and carries its sprites, all by the command lists its file
// gives. Set QZ_SAVE_FRAME to a path to keep the last frame as a TGA picture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "pictures/nPictureTGA.h"
#include "tests/kit/nCallLog.h"
#include "tests/drivers/gl/nGLRendererFixture.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scene/kit/nRecordingScriptVM.h"
#include "ui/nScene2D.h"

namespace {

const int kHudWidth = 640;
const int kHudHeight = 480;
const nRGBA kHudBackground{51, 102, 153, 255};

// An internal pixel of the overlay (1280 x 960) on the output, y down.
nRGBA HudProbe(float x, float y)
{
    return ReadPixel((int)(x * kHudWidth / 1280.0f), kHudHeight - 1 - (int)(y * kHudHeight / 960.0f));
}

bool Differs(const nRGBA& a, const nRGBA& b) { return !PixelNear(a, b, 12); }

// The sprites' pictures stored compressed and not.
class DemoHudGL : public ::testing::TestWithParam<nTextureStorage>
{};
QZ_INSTANTIATE_TEXTURE_STORAGES(DemoHudGL);

TEST_P(DemoHudGL, FadesInAndSlidesItsWindowInWithItsSprites)
{
    QZ_REQUIRE_GL_DISPLAY();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(QZ_SOURCE_DIR "/demo/crates"), 0);
    {
        nOrvex engine;
        engine.SetResourceAutoSetup(true);
        nGL3Renderer renderer(&engine, true);
        ASSERT_TRUE(renderer.Open(kHudWidth, kHudHeight, 32, 2));
        UseTextureStorage(renderer, GetParam());
        nGLErrorRecorder errors;
        errors.Install();
        nCallLog log;
        nRecordingScriptVM vm(&engine, &log);
        {
            nScene2D hud(&engine, &vm);
            nMetaFile document;
            ASSERT_TRUE(document.Load("hud.nml"));
            ASSERT_TRUE(hud.Deserialize(&document, document.FindPath("Scene2d;")));
            ASSERT_EQ(hud.GetSprites().GetCount(), 4);
            SetEngineFrameTime(&engine, 500);
            auto frame = [&] {
                renderer.Clear(0.2f, 0.4f, 0.6f, 1.0f, false);
                hud.Render(true);
            };

            frame();  // the fade starts black
            EXPECT_TRUE(PixelNear(HudProbe(640, 480), nRGBA{0, 0, 0, 255}, 3));
            EXPECT_TRUE(PixelNear(HudProbe(200, 130), nRGBA{0, 0, 0, 255}, 3));
            for (int i = 0; i < 40; ++i) frame();  // two seconds
            // Faded in: the yard's frame shows around the window.
            EXPECT_TRUE(PixelNear(HudProbe(640, 600), kHudBackground, 3));
            EXPECT_TRUE(PixelNear(HudProbe(420, 100), kHudBackground, 3));
            // The window came down to (40, 40): its inside, below its title bar, and the title
            // bar itself, a lighter blue.
            const nRGBA inside = HudProbe(300, 150), title = HudProbe(300, 50);
            EXPECT_TRUE(Differs(inside, kHudBackground));
            EXPECT_TRUE(Differs(title, kHudBackground));
            EXPECT_GT(title.b, inside.b);
            EXPECT_LT(inside.r, kHudBackground.r);
            // The star at the window's (48, 72), around its pivot: yellow.
            const nRGBA star = HudProbe(40 + 48, 40 + 72);
            EXPECT_GT(star.r, 200);
            EXPECT_LT(star.b, 120);

            if (const char* path = std::getenv("QZ_SAVE_FRAME")) {
                nPicture picture;
                if (renderer.GrabToPicture(&picture)) SavePictureTGA(path, picture);
            }
        }
        EXPECT_TRUE(errors.Errors().empty()) << errors.Errors().front();
    }
    ASSERT_EQ(chdir(previous), 0);
}

}
