// Window titles written with the window-system fonts: ink inside the title rectangle only, in
// the title colour, centred in it, and nothing from an empty title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hub/nOrvex.h"
#include "pictures/nPictureFormat.h"
#include "pictures/nPictureTGA.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/scene/kit/nRecordingScriptVM.h"
#include "tests/support/nTempDir.h"
#include "ui/nFontTitleWriter.h"
#include "ui/nScene2D.h"
#include "ui/nWindowSystemFont.h"

namespace {

// Indexed by skin slot, so the order of these names has to match the slot numbering. SaveSkin
// writes each file under its slot's name, and SetSkin reads the same array back.
const char* const kSkin[SkinSlotCount] = {"t.tga", "l.tga", "r.tga", "b.tga", "tl.tga", "tr.tga", "bl.tga", "br.tga"};

// Eight opaque black pieces 24 pixels high: the edges width wide, the corners cornerWidth.
void SaveSkin(int32_t width, int32_t cornerWidth)
{
    for (int32_t slot = 0; slot < SkinSlotCount; ++slot) {
        nPicture piece;
        // Only the slots from SkinTopLeft onwards get cornerWidth. This relies on the four corners
        // following the four edges in the slot order.
        piece.Allocate(slot >= SkinTopLeft ? cornerWidth : width, 24, PixelFormatRGBA8);
        // Zeroing first and then setting every fourth byte from index 3 (bytes 3, 7, 11, …) makes
        // each RGBA8 pixel opaque black.
        std::memset(piece.GetPixels(), 0, piece.GetByteSize());
        for (size_t i = 3; i < piece.GetByteSize(); i += 4) piece.GetPixels()[i] = 255;
        // The relative name lands in whatever folder is current, which the tests make the
        // temporary one.
        SavePictureTGA(kSkin[slot], piece);
    }
}

// The bounding box of the pixels where two window pictures differ.
struct Ink
{
    // The starting values lose to any real pixel, so the first difference sets all four bounds. x1
    // and y1 are exclusive ends, and an x1 still at -1 after a scan means no pixel differed.
    int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};

// Only the first width by height pixels are compared. Each picture's own width serves as its row
// stride, so a cache wider than the window is still indexed correctly.
Ink InkBetween(const nPicture& a, const nPicture& b, int32_t width, int32_t height)
{
    Ink ink;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = a.GetPixels() + ((size_t)y * a.GetWidth() + x) * 4;
            const uint8_t* q = b.GetPixels() + ((size_t)y * b.GetWidth() + x) * 4;
            if (std::memcmp(p, q, 4) == 0) continue;
            ink.x0 = std::min(ink.x0, x);
            ink.y0 = std::min(ink.y0, y);
            // The +1 keeps the end exclusive, so the ink's centre is (x0 + x1) / 2.
            ink.x1 = std::max(ink.x1, x + 1);
            ink.y1 = std::max(ink.y1, y + 1);
        }
    return ink;
}

TEST(WindowTitle, TheFontWriterInksOnlyTheTitleRectangle)
{
    nWindowSystemFonts fonts;
    ASSERT_TRUE(fonts.OpenWindowSystemFonts());
    nTempDir dir;
    // Declared after dir, so it is built after the folder exists and destroyed before it.
    nTempDir::ChangeInto into{dir};
    nOrvex engine;
    nCallLog log;
    nRecordingRenderer renderer{&engine, &log};
    nRecordingScriptVM vm{&engine, &log};
    nScene2D ui{&engine, &vm};
    renderer.Open(640, 480, 32, 0);
    const char* const* names = kSkin;
    // With 4-pixel corners, the title area of the 200-wide window runs from column 4 to column
    // 196.
    SaveSkin(4, 4);
    // Title rows 2 to 20, 16 pixels, pure green (red in the low byte).
    ASSERT_TRUE(ui.SetSkin(names, 0xFF000000u, 0xFF00FF00u, 2, 20, 16, "Default"));
    nFontTitleWriter writer(&fonts);
    ui.SetTitleWriter(&writer);
    const nVector2 size(200.0f, 60.0f);
    // Both windows share a size and differ only in their title, so any pixel that differs between
    // their caches is title ink.
    nWindow* titled = new nWindow(&ui, 0, "titled", "Hello", 0, &size);
    nWindow* untitled = new nWindow(&ui, 0, "untitled", "", 0, &size);
    // One render composes both windows' cache pictures.
    ui.Render(true);
    const nPicture& a = *titled->GetCachePicture();
    const nPicture& b = *untitled->GetCachePicture();
    int32_t inkInside = 0, inkOutside = 0, notGreen = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const uint8_t* p = a.GetPixels() + ((size_t)y * a.GetWidth() + x) * 4;
            const uint8_t* q = b.GetPixels() + ((size_t)y * b.GetWidth() + x) * 4;
            if (std::memcmp(p, q, 4) == 0) continue;
            // The title rectangle runs between the corners across, and over title rows 2 to 20
            // down.
            const bool inside = x >= 4 && x < 196 && y >= 2 && y < 20;
            ++(inside ? inkInside : inkOutside);
            // Bytes 0 and 2 are red and blue. The title colour has neither, and the background is
            // black, so any nonzero value there is ink of another colour.
            if (p[0] != 0 || p[2] != 0) ++notGreen;
        }
    EXPECT_GT(inkInside, 30) << "the five letters leave ink";
    EXPECT_EQ(inkOutside, 0);
    EXPECT_EQ(notGreen, 0) << "green over black stays green";
    // Detaches the writer so that ui holds no pointer to it once writer, declared after ui, is
    // destroyed first.
    ui.SetTitleWriter(0);
}

// The title's ink is centred in the title area (between the top corners, down the title rows),
// whatever the title, the window's width or the corners' widths.
TEST(WindowTitle, TitlesAreCentredInTheirArea)
{
    nWindowSystemFonts fonts;
    ASSERT_TRUE(fonts.OpenWindowSystemFonts());
    nTempDir dir;
    nTempDir::ChangeInto into{dir};
    nOrvex engine;
    nCallLog log;
    nRecordingRenderer renderer{&engine, &log};
    nRecordingScriptVM vm{&engine, &log};
    renderer.Open(640, 480, 32, 0);
    const struct
    {
        const char* title;
        float width;
        int32_t corner, top, bottom, size;
    } cases[] = {
        {"Settings", 260.0f, 8, 4, 30, 18},
        {"Hello", 200.0f, 4, 2, 22, 14},
        {"W", 120.0f, 20, 6, 40, 24},
        {"A wide title in a window", 400.0f, 40, 0, 28, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh scene for each case, so no skin or window carries over from the previous case.
        nScene2D ui{&engine, &vm};
        // Rewrites the skin files with this case's corner width before SetSkin reads them.
        SaveSkin(4, c.corner);
        ASSERT_TRUE(ui.SetSkin(kSkin, 0xFF000000u, 0xFFFFFFFFu, c.top, c.bottom, c.size, "Default"));
        nFontTitleWriter writer(&fonts);
        ui.SetTitleWriter(&writer);
        const nVector2 size(c.width, 80.0f);
        nWindow* titled = new nWindow(&ui, 0, "titled", c.title, 0, &size);
        nWindow* untitled = new nWindow(&ui, 0, "untitled", "", 0, &size);
        ui.Render(true);
        const Ink ink = InkBetween(*titled->GetCachePicture(), *untitled->GetCachePicture(), (int32_t)c.width, 80);
        // x1 stays at -1 when no pixel differs, and the centring checks would be meaningless then.
        ASSERT_GE(ink.x1, 0) << "no ink";
        // Since both corners have the same width, areaX equals half the window's width. For
        // "Settings", (8 + 252) / 2 = 130 and (4 + 30) / 2 = 17.
        const float areaX = (c.corner + (c.width - c.corner)) / 2.0f, areaY = (c.top + c.bottom) / 2.0f;
        // Two pixels of slack absorb rounding in where the glyphs land.
        EXPECT_NEAR((ink.x0 + ink.x1) / 2.0f, areaX, 2.0f) << "ink across " << ink.x0 << " to " << ink.x1;
        EXPECT_NEAR((ink.y0 + ink.y1) / 2.0f, areaY, 2.0f) << "ink down " << ink.y0 << " to " << ink.y1;
        ui.SetTitleWriter(0);
    }
}

}  // namespace
