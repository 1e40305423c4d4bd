/*
 * Implements a window sprite whose texture is a CPU-side cache picture. Setters only mark the
 * window compose-needed. The next Render then composes the background (a picture, the scene's
 * skin, or a plain colour), writes the title, composes the base widget tree, uploads the picture
 * and draws a quad. Shading fades the title bar's last rows in place and uploads at once. The
 * window holds one reference to its base widget and hands it over when another window takes it.
 * The nWindowPixels helpers do the clipped RGBA8 pixel work, and kTags drives reading and writing
 * the "Window" tag.
 */
#include "ui/nWindow.h"

#include <cstring>
#include <new>

#include "core/nCategory.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nResourceLoader.h"
#include "ui/nScene2D.h"
#include "ui/nWidget.h"

namespace {

// Rows the shading fades, ending at the title bar's last row.
const int32_t kShadeRows = 10;

// Truncates the size, raises zero or negative results to 1 so the cache never gets an empty edge,
// and lets ComputeTextureSize pick the edge; 0.4 becomes 1.
int32_t EdgeFor(float size)
{
    int32_t edge = (int32_t)size;
    if (edge < 1) edge = 1;
    return ComputeTextureSize(edge, true);
}

}

nWindow::nWindow(nScene2D* scene, nSprite2D* parent, const char* id, const char* title, const nVector2* position,
                 const nVector2* size)
    : nSprite2D(scene, true, 0, parent, id, position, 0),
      m_title(title ? title : "Window"),
      m_titleSize(scene ? scene->GetTitleSize() : 28),
      m_titleColor(scene ? scene->GetTitleColor() : 0xFFFFFFFFu),
      m_titleFont(scene ? scene->GetTitleFont().GetCStr() : "Default"),
      m_backgroundColor(0.0f, 0.0f, 0.0f, 0.0f),
      m_composeCount(0),
      m_baseWidget(0)
{
    nCategoryScope category(CategoryScene2D);
    // Allocated without throwing: on failure the window has no texture, and SetSize, Compose and
    // Render skip all cache work.
    nTexture* cache = new (std::nothrow) nTexture(scene ? scene->GetEngine() : 0, 0, 0);
    if (cache) {
        // Compose writes into these pixels and UploadCache reads them, so they must outlive the
        // upload.
        cache->SetFlag(TextureKeepPixels, true);
        cache->SetName(nString::Format("window cache %d", m_uid).GetCStr());
        m_texture = cache;
    } else {
        *g_log << "[!] Failed to allocate the cache texture of window " << m_uid << ".\n";
    }
    nVector2 wanted = size ? *size : nVector2(320.0f, 200.0f);
    // SetSize is what allocates the cache pixels, so it must follow the texture's creation.
    SetSize(wanted.x, wanted.y);
}

nWindow::~nWindow()
{
    // Releases this window's reference to its base widget and clears the widget's owner before the
    // texture goes.
    SetBaseWidget(0);
    if (m_texture.IsValid()) m_texture->Free();
}

void nWindow::SetSize(float width, float height)
{
    // Each edge is clamped on its own: 5000 x 300 becomes 4096 x 300, with one log line.
    if (width > (float)kMaxEdge || height > (float)kMaxEdge) {
        *g_log << "[*] Window '" << (m_id.GetCStr() ? m_id.GetCStr() : "") << "' is larger than "
               << kMaxEdge << " pixels: its size is limited to that.\n";
        width = width > (float)kMaxEdge ? (float)kMaxEdge : width;
        height = height > (float)kMaxEdge ? (float)kMaxEdge : height;
    }
    StoreSize(width, height);
    nTexture* cache = m_texture.Get();
    if (cache) {
        const uint32_t w = (uint32_t)EdgeFor(m_size.x), h = (uint32_t)EdgeFor(m_size.y);
        // Reallocates only when there are no pixels or an edge is too small. A shrinking window
        // keeps its larger cache, which Compose still fills completely.
        if (!cache->GetPixels() || cache->GetWidth() < w || cache->GetHeight() < h) {
            cache->Free();
            cache->FreePixels();
            if (cache->Allocate(w, h, PixelFormatRGBA8)) cache->Setup();
        }
    }
    Invalidate();
}

nRect2D nWindow::GetRect() const
{
    nRect2D r = nSprite2D::GetRect();
    // Only the bottom edge changes, so hit tests and the client rect see just the title bar.
    if (TestState(Sprite2DStateShaded)) r.y1 = (int32_t)ShadedHeight();
    return r;
}

float nWindow::ShadedHeight() const
{
    // A window lower than its title bar keeps its own height.
    const float titleBar = (float)GetTitleBarHeight();
    // A title bar of 24 rows on a window 18 high gives 18.
    return titleBar < m_size.y ? titleBar : m_size.y;
}

int32_t nWindow::GetTitleBarHeight() const
{
    nPicture* top = m_scene ? m_scene->GetSkinPicture(SkinTop) : 0;
    // Zero without a top skin picture, which makes Shade refuse to shade.
    return top ? (int32_t)top->GetHeight() : 0;
}

nRect2D nWindow::GetClientRect() const
{
    nRect2D r = GetRect();
    // Without a loaded skin the client area is the whole window; with one, every skin picture is
    // dereferenced.
    if (!m_scene || !m_scene->IsSkinLoaded()) return r;
    const nPicture* left = m_scene->GetSkinPicture(SkinLeft);
    const nPicture* right = m_scene->GetSkinPicture(SkinRight);
    const nPicture* bottomRight = m_scene->GetSkinPicture(SkinBottomRight);
    const nPicture* topLeft = m_scene->GetSkinPicture(SkinTopLeft);
    // Example: left 4 wide, top-left 24 high, right 4 wide, bottom-right 6 high, window 320 x 200
    // gives (4, 24, 316, 194). While shaded the bottom is 0, so the rect is empty.
    return nRect2D{(int32_t)left->GetWidth(), (int32_t)topLeft->GetHeight(), r.x1 - (int32_t)right->GetWidth(),
                   TestState(Sprite2DStateShaded) ? 0 : r.y1 - (int32_t)bottomRight->GetHeight()};
}

void nWindow::Invalidate()
{
    // Only the flag: all pixel work waits for Render, so many changes in one frame cost one
    // compose.
    SetState(Sprite2DStateComposeNeeded, true);
}

void nWindow::SetBackgroundColor(const nVector& rgba)
{
    m_backgroundColor = rgba;
    Invalidate();
}

bool nWindow::SetBackgroundPicture(const char* name)
{
    // Held while it is judged: an engine without a resource cache hands over a picture no one
    // else holds, and one that is not kept goes with this reference.
    nSharedPtr<nPicture> picture(name && m_scene ? LoadPicture(m_scene->GetEngine(), name, false) : 0);
    // Requires RGBA8 pixels with a size, so a picture of another format is refused like a missing
    // one.
    const bool loaded = nWindowPixels::IsUsable(picture.Get());
    if (loaded) {
        m_backgroundPicture = picture;
        m_backgroundPictureName.Set(name);
    } else {
        *g_log << "[!] Could not load the background picture '" << (name ? name : "") << "' of window '"
               << (m_id.GetCStr() ? m_id.GetCStr() : "") << "'.\n";
    }
    // The style follows the outcome either way, and a failed load leaves the previous picture and
    // name in place.
    SetStyle(Sprite2DStyleNoDecoration, loaded);
    Invalidate();
    return loaded;
}

void nWindow::SetTitle(const char* text)
{
    m_title.Set(text);
    Invalidate();
}

void nWindow::Compose()
{
    nPicture* cache = m_texture.Get();
    // An unusable cache returns before counting, so m_composeCount counts only composes that reach
    // the pixels.
    if (!nWindowPixels::IsUsable(cache)) return;
    ++m_composeCount;
    const nRect2D r = GetRect();
    // A background picture wins over skin and colour. The cache is cleared first because the
    // picture may be smaller than it; Blit clips one that is larger.
    if (m_backgroundPicture.IsValid()) {
        nWindowPixels::FillRect(*cache, 0, 0, (int32_t)cache->GetWidth(), (int32_t)cache->GetHeight(), 0);
        nWindowPixels::Blit(*cache, *m_backgroundPicture, 0, 0);
        return;
    }
    // ComposeSkin dereferences all eight skin pictures, so it runs only while the scene reports
    // its skin loaded.
    if (!TestStyle(Sprite2DStyleNoDecoration) && m_scene && m_scene->IsSkinLoaded()) {
        ComposeSkin(*cache, r.x1, r.y1);
        return;
    }
    // Fills the whole cache, including any part beyond the window's size.
    nWindowPixels::FillRect(*cache, 0, 0, (int32_t)cache->GetWidth(), (int32_t)cache->GetHeight(),
                            m_backgroundColor.PackColor());
}

void nWindow::ComposeSkin(nPicture& cache, int32_t w, int32_t h)
{
    using namespace nWindowPixels;
    // Each reference assumes a loaded skin; Compose checks that before calling here.
    const nPicture& top = *m_scene->GetSkinPicture(SkinTop);
    const nPicture& left = *m_scene->GetSkinPicture(SkinLeft);
    const nPicture& right = *m_scene->GetSkinPicture(SkinRight);
    const nPicture& bottom = *m_scene->GetSkinPicture(SkinBottom);
    const nPicture& topLeft = *m_scene->GetSkinPicture(SkinTopLeft);
    const nPicture& topRight = *m_scene->GetSkinPicture(SkinTopRight);
    const nPicture& bottomLeft = *m_scene->GetSkinPicture(SkinBottomLeft);
    const nPicture& bottomRight = *m_scene->GetSkinPicture(SkinBottomRight);
    const int32_t tlw = (int32_t)topLeft.GetWidth(), tlh = (int32_t)topLeft.GetHeight();
    const int32_t trw = (int32_t)topRight.GetWidth(), trh = (int32_t)topRight.GetHeight();
    const int32_t blw = (int32_t)bottomLeft.GetWidth(), blh = (int32_t)bottomLeft.GetHeight();
    const int32_t brw = (int32_t)bottomRight.GetWidth(), brh = (int32_t)bottomRight.GetHeight();

    // Cleared to zero first, so cache area beyond w x h and skin pixels with alpha do not keep an
    // older compose.
    FillRect(cache, 0, 0, (int32_t)cache.GetWidth(), (int32_t)cache.GetHeight(), 0);
    // The fill spans from the top-left corner's end to the bottom-right corner's start, and the
    // edges drawn next cover its borders.
    FillRect(cache, tlw, tlh, w - brw, h - brh, m_scene->GetSkinFillColor());
    Blit(cache, topLeft, 0, 0);
    Blit(cache, topRight, w - trw, 0);
    Blit(cache, bottomLeft, 0, h - blh);
    Blit(cache, bottomRight, w - brw, h - brh);
    // Edges tile only between their corners, so they never overwrite the corner pieces.
    TileRows(cache, left, 0, tlh, h - blh);
    TileRows(cache, right, w - (int32_t)right.GetWidth(), trh, h - brh);
    TileColumns(cache, top, tlw, w - trw, 0);
    TileColumns(cache, bottom, blw, w - brw, h - (int32_t)bottom.GetHeight());
    // Rows between the top-left corner and the bottom-right corner: with h 200, tlh 24 and brh 6,
    // that is rows 24 to 193 (count 170).
    Gradient(cache, tlh, h - tlh - brh, w);
}

void nWindow::ComposeTitle(nPicture& cache)
{
    // Without a writer no title is drawn; the scene's default writer draws nothing either.
    if (!m_scene || !m_scene->GetTitleWriter()) return;
    const nPicture* topLeft = m_scene->GetSkinPicture(SkinTopLeft);
    const nPicture* topRight = m_scene->GetSkinPicture(SkinTopRight);
    if (!topLeft || !topRight) return;
    const nRect2D r = GetRect();
    // Horizontally between the two top corners; vertically the scene's title band.
    const nRect2D area{(int32_t)topLeft->GetWidth(), m_scene->GetTitleTop(), r.x1 - (int32_t)topRight->GetWidth(),
                       m_scene->GetTitleBottom()};
    m_scene->GetTitleWriter()->WriteTitle(*this, cache, area);
}

void nWindow::UploadCache(nRenderer* renderer)
{
    nPicture* cache = m_texture.Get();
    // Uploads only with a renderer and a non-empty pixel buffer, but clears the flag in every
    // case, including Shade with a null renderer.
    if (renderer && cache && cache->GetPixels() && cache->GetWidth() && cache->GetHeight())
        renderer->UpdateTexture(m_texture.Get(), cache->GetPixels(), (int32_t)cache->GetWidth(),
                                (int32_t)cache->GetHeight(), 0, 0);
    SetState(Sprite2DStateComposeNeeded, false);
}

void nWindow::SetBaseWidget(nWidget* widget)
{
    // Setting the current widget again is a no-op, so its reference is neither dropped nor
    // doubled.
    if (widget == m_baseWidget) return;
    // A part lives in its whole and a widget of another scene would outlive it here.
    if (widget && (widget->IsPart() || widget->GetScene() != GetScene())) {
        *g_log << "[!] Widget " << widget->GetId() << " cannot be the base widget of window '" << GetId().GetCStr() << "'.\n";
        return;
    }
    nWidget* previous = m_baseWidget;
    if (widget) {
        widget->AddRef();  // this window's reference, taken before the widget leaves where it was
        // A widget has one place: it leaves its parent, or the window whose base it was, which
        // would otherwise keep it as well and lose it when it is deleted.
        widget->Detach();
        // The other window's SetBaseWidget(0) releases its own reference. The AddRef above keeps
        // the widget alive through that.
        nWindow* other = widget->GetOwnerWindow();
        if (other && other != this && other->GetBaseWidget() == widget) other->SetBaseWidget(0);
        widget->SetOwnerWindow(this);
        widget->Invalidate();
    }
    m_baseWidget = widget;
    // The previous widget is released only after the new one is installed, so its release cannot
    // reach back into a half-changed window.
    if (previous) {
        previous->SetOwnerWindow(0);
        previous->Release();
    }
    Invalidate();
}

void nWindow::ForgetWidget(nWidget* widget)
{
    if (widget == m_baseWidget) m_baseWidget = 0;  // it is being deleted: no reference to drop
    Invalidate();
}

void nWindow::ComposeWidgets(nPicture& cache)
{
    // A shaded window composes no widgets; its client rect is empty then anyway.
    if (!m_baseWidget || TestState(Sprite2DStateShaded)) return;
    const nRect2D client = GetClientRect();
    // The whole tree is invalidated because Compose has just redrawn the background under it.
    m_baseWidget->Invalidate();
    m_baseWidget->Refresh();
    // The tree draws straight into the cache, clipped to the client rect in window pixels.
    m_baseWidget->Compose(&cache, client.x0, client.y0, client.x1, client.y1);
}

void nWindow::Render(nRenderer* renderer)
{
    // A hidden window neither composes nor uploads, so its flag stays set until it is shown.
    if (!TestState(Sprite2DStateVisible)) return;
    if (m_baseWidget) {
        // Refresh runs before the layout check, so a tree that changed this frame recomposes this
        // frame.
        m_baseWidget->Refresh();
        if (m_baseWidget->NeedsLayout()) Invalidate();
    }
    // A background picture suppresses the title as well as the skin.
    const bool decorated = !TestStyle(Sprite2DStyleNoTitle) && !m_backgroundPicture.IsValid();
    if (TestState(Sprite2DStateComposeNeeded)) {
        Compose();
        // The title goes over a background composed just now, never over one that already
        // holds it: written again every frame, its soft edges would thicken at each upload.
        if (decorated && m_scene && m_scene->GetSkinPicture(SkinTopLeft) && m_texture.IsValid())
            ComposeTitle(*m_texture);
        if (m_texture.IsValid()) ComposeWidgets(*m_texture);
    }
    // A null renderer leaves the flag set, so the next Render with a renderer composes and uploads
    // again.
    if (!renderer) return;
    if (TestState(Sprite2DStateComposeNeeded)) UploadCache(renderer);
    // A fully transparent window is still uploaded but not drawn.
    if (m_opacity == 0.0f) return;
    float alpha = 1.0f;
    const bool shown = UpdateTransforms(renderer, &alpha);
    if (!m_texture.IsValid() || !shown) return;
    const bool shaded = TestState(Sprite2DStateShaded);
    // A shaded window draws only the title bar's height, at half its alpha.
    DrawQuad(renderer, shaded ? ShadedHeight() : m_size.y, shaded ? alpha * 0.5f : alpha);
}

void nWindow::Shade(bool shade)
{
    const bool shaded = TestState(Sprite2DStateShaded);
    if (!shade) {
        // Unshading recomposes at the next Render, which restores the faded rows.
        if (shaded) {
            SetState(Sprite2DStateShaded, false);
            Invalidate();
        }
        return;
    }
    // Already shaded: returning here keeps the fade from being applied twice.
    if (shaded) return;
    const int32_t titleBar = GetTitleBarHeight();
    if (TestStyle(Sprite2DStyleNoTitle) || !m_scene || !m_scene->IsSkinLoaded() || titleBar <= 0) return;
    nPicture* cache = m_texture.Get();
    if (nWindowPixels::IsUsable(cache)) {
        // Faded in place and uploaded now, because the compose flag may be clear and Render would
        // not upload otherwise.
        nWindowPixels::ShadeFade(*cache, titleBar);
        nRenderer* renderer = m_scene->GetEngine() ? m_scene->GetEngine()->GetRenderer() : 0;
        UploadCache(renderer);
    }
    SetState(Sprite2DStateShaded, true);
}

// The children of "Window", read and written: its sprite, title, background colour and picture.
const nMLTagRule<nWindow> nWindow::kTags[] = {
    {"Sprite2d", [](nWindow& w, nMetaFile* d, nMetaTag* t) { w.nSprite2D::Deserialize(d, t); },
     [](const nWindow& w, const nMLWrite& out) { out.Add(w.nSprite2D::Serialize(out.document)); }},
    {"Title",
     [](nWindow& w, nMetaFile*, nMetaTag* t) {
         // A tag without a string leaves the title as it is.
         if (const char* text = ReadTagString(t)) w.SetTitle(text);
     },
     nMLField<&nWindow::m_title>, "Window"},
    // Written with its alpha, when any component is not 0.
    {"BackgroundColor",
     [](nWindow& w, nMetaFile*, nMetaTag* t) {
         // Starts from the current colour, and only a successful read is applied.
         nVector colour = w.m_backgroundColor;
         if (ReadTagVector(t, colour)) w.SetBackgroundColor(colour);
     },
     [](const nWindow& w, const nMLWrite& out) {
         const nVector& c = w.m_backgroundColor;
         // An all-zero colour is not written, so reading a record back leaves the constructor's
         // zero colour.
         if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f || c.w != 0.0f) out.Add(c.ToMetaTag(out.tag, true));
     }},
    {"BackgroundPicture",
     [](nWindow& w, nMetaFile*, nMetaTag* t) {
         if (const char* name = ReadTagString(t)) w.SetBackgroundPicture(name);
     },
     [](const nWindow& w, const nMLWrite& out) {
         // The name is written only while a picture is held.
         if (w.m_backgroundPicture.IsValid()) out.Value(w.m_backgroundPictureName);
     }},
};

bool nWindow::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    // A null or wrongly named root is logged and returns false with the window unchanged.
    if (!tag || !IsTagNamed(tag, "Window")) {
        nMLLogWrongRoot(tag, "Could not parse window. Root tag id is incorrect (");
        return false;
    }
    // Children are applied through the setters, so each one invalidates the window.
    nMLReadChildren(*this, document, tag, kTags, "Window");
    return true;
}

nMetaTag* nWindow::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Window", kTags, "[!] Could not create managed root tag to serialize.\n");
}

// ---- Pixel steps

namespace nWindowPixels {

namespace {

// No bounds check, so callers clip first. At width 64, (3, 2) is byte (2 x 64 + 3) x 4 = 524.
inline uint8_t* At(nPicture& p, int32_t x, int32_t y)
{
    return p.GetPixels() + ((size_t)y * p.GetWidth() + (size_t)x) * 4;
}

inline const uint8_t* At(const nPicture& p, int32_t x, int32_t y)
{
    return p.GetPixels() + ((size_t)y * p.GetWidth() + (size_t)x) * 4;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A pixel as one word: its bytes R, G, B, A in memory are the packed colour (red low).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are read little-endian");
// The identity, made correct by the little-endian assertion above.
inline uint32_t PixelWord(uint32_t packedColor) { return packedColor; }

// Every alpha of count pixels becomes alpha x k / 256 (divide false) or alpha x k / 255
// (divide true), colours unchanged. Two pixels a 64-bit word: their alphas sit 32 bits apart,
// so both products (at most 255 x 255) are made by one multiplication.
inline void ScaleAlpha(uint8_t* pixels, int32_t count, uint32_t k, bool divide)
{
    // Selects byte 3, the alpha, of each of the two pixels.
    const uint64_t alphas = 0xFF000000FF000000ull;
    int32_t x = 0;
    for (; x + 2 <= count; x += 2) {
        uint64_t v;
        std::memcpy(&v, pixels + (size_t)x * 4, 8);
        // After the shift the alphas sit at bits 0 and 32. Each product is at most 255 x 255 =
        // 65025, below 2^32, so the two lanes never carry into each other.
        uint64_t a = ((v & alphas) >> 24) * k;  // two products in their own 32-bit lanes
        if (divide) {
            // Each lane is divided on its own; dividing the whole word would mix the lanes.
            const uint64_t a0 = (a & 0xFFFFFFFFull) / 255u, a1 = (a >> 32) / 255u;
            a = a0 | (a1 << 32);
        } else {
            // Shifting drops 8 bits and the mask keeps each lane's low byte: alpha 200 with k 128
            // gives 25600 >> 8 = 100.
            a = (a >> 8) & 0x000000FF000000FFull;
        }
        v = (v & ~alphas) | (a << 24);
        std::memcpy(pixels + (size_t)x * 4, &v, 8);
    }
    // Handles the odd last pixel.
    for (; x < count; ++x) {
        uint8_t& alpha = pixels[(size_t)x * 4 + 3];
        // With divide set, k 255 keeps alpha unchanged; without it, 255 x 255 >> 8 gives 254.
        alpha = (uint8_t)(divide ? alpha * k / 255u : (alpha * k) >> 8);
    }
}

}

bool IsUsable(const nPicture* picture)
{
    return picture && picture->GetPixels() && picture->GetWidth() && picture->GetHeight() &&
           picture->GetFormat() == PixelFormatRGBA8;
}

void FillRect(nPicture& target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t packedColor)
{
    if (!IsUsable(&target)) return;
    // Coordinates are clamped to the picture, and an empty or inverted rect returns.
    x0 = Clamp(x0, 0, (int32_t)target.GetWidth());
    x1 = Clamp(x1, 0, (int32_t)target.GetWidth());
    y0 = Clamp(y0, 0, (int32_t)target.GetHeight());
    y1 = Clamp(y1, 0, (int32_t)target.GetHeight());
    if (x0 >= x1 || y0 >= y1) return;
    const size_t rowBytes = (size_t)(x1 - x0) * 4;
    // Zero across full rows is one contiguous block, so a single memset covers it.
    if (packedColor == 0 && x0 == 0 && x1 == (int32_t)target.GetWidth()) {
        std::memset(At(target, 0, y0), 0, rowBytes * (size_t)(y1 - y0));  // whole rows: one block
        return;
    }
    // One row of the colour, then copies of it.
    const uint32_t word = PixelWord(packedColor);
    uint8_t* first = At(target, x0, y0);
    for (int32_t x = 0; x < x1 - x0; ++x) std::memcpy(first + (size_t)x * 4, &word, 4);
    // Later rows copy the first row, so each pixel word is built only once.
    for (int32_t y = y0 + 1; y < y1; ++y) std::memcpy(At(target, x0, y), first, rowBytes);
}

void Blit(nPicture& target, const nPicture& source, int32_t x, int32_t y)
{
    if (!IsUsable(&target) || !IsUsable(&source)) return;
    // A negative position skips source pixels: x = -3 starts at source column 3.
    const int32_t sx0 = x < 0 ? -x : 0, sy0 = y < 0 ? -y : 0;
    // Example: a 64-wide target, x = 60 and an 8-wide source copy 4 columns.
    const int32_t sx1 = Clamp((int32_t)target.GetWidth() - x, 0, (int32_t)source.GetWidth());
    const int32_t sy1 = Clamp((int32_t)target.GetHeight() - y, 0, (int32_t)source.GetHeight());
    if (sx0 >= sx1) return;
    for (int32_t sy = sy0; sy < sy1; ++sy)
        std::memcpy(At(target, x + sx0, y + sy), At(source, sx0, sy), (size_t)(sx1 - sx0) * 4);
}

void TileRows(nPicture& target, const nPicture& source, int32_t x, int32_t y0, int32_t y1)
{
    if (!IsUsable(&target) || !IsUsable(&source)) return;
    const int32_t rows = (int32_t)source.GetHeight();
    // The source row is taken from y - y0, so clipping the top keeps the tiling's phase. IsUsable
    // rules out a zero height here.
    const int32_t first = y0 < 0 ? 0 : y0;
    const int32_t last = y1 < (int32_t)target.GetHeight() ? y1 : (int32_t)target.GetHeight();
    const int32_t sx0 = x < 0 ? -x : 0;
    const int32_t sx1 = Clamp((int32_t)target.GetWidth() - x, 0, (int32_t)source.GetWidth());
    if (sx0 >= sx1) return;
    for (int32_t y = first; y < last; ++y)
        std::memcpy(At(target, x + sx0, y), At(source, sx0, (y - y0) % rows), (size_t)(sx1 - sx0) * 4);
}

void TileColumns(nPicture& target, const nPicture& source, int32_t x0, int32_t x1, int32_t y)
{
    if (!IsUsable(&target) || !IsUsable(&source)) return;
    const int32_t columns = (int32_t)source.GetWidth();
    const int32_t first = x0 < 0 ? 0 : x0;
    const int32_t last = x1 < (int32_t)target.GetWidth() ? x1 : (int32_t)target.GetWidth();
    if (first >= last) return;
    // Example: x0 = -5 with a 4-wide source clips to 0 with phase 5 % 4 = 1.
    const int32_t phase = (first - x0) % columns;  // the source column the first pixel takes
    for (int32_t sy = 0; sy < (int32_t)source.GetHeight(); ++sy) {
        const int32_t ty = y + sy;
        if (ty < 0 || ty >= (int32_t)target.GetHeight()) continue;
        // One period from the phase on, then the row doubles what it already holds.
        uint8_t* row = At(target, first, ty);
        const size_t total = (size_t)(last - first) * 4;
        size_t done = 0;
        // Builds one period starting at the phase, then wraps to columns 0 through phase - 1,
        // stopping early if the span is shorter.
        for (int32_t x = phase; x < columns && done < total; ++x, done += 4) std::memcpy(row + done, At(source, x, sy), 4);
        for (int32_t x = 0; x < phase && done < total; ++x, done += 4) std::memcpy(row + done, At(source, x, sy), 4);
        const size_t period = done;
        while (done < total) {
            // Whole periods only, so that every copy starts at the phase.
            size_t chunk = done - done % period;
            if (chunk > total - done) chunk = total - done;
            std::memcpy(row + done, row, chunk);
            done += chunk;
        }
    }
}

void Gradient(nPicture& target, int32_t first, int32_t count, int32_t width)
{
    if (!IsUsable(&target) || count <= 0) return;
    // The first 70 percent of rows fall by 0.15 in all and the rest climb back to 1: count 170
    // gives 119 falling rows ending near 0.85.
    const int32_t falling = count * 70 / 100;
    const int32_t right = Clamp(width, 0, (int32_t)target.GetWidth());
    float factor = 1.0f;
    float step = falling > 0 ? -0.15f / (float)falling : 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        if (i == falling) step = (1.0f - factor) / (float)(count - falling);
        const int32_t y = first + i;
        // k is taken before the step, so the first row uses factor 1 (k 255).
        const uint32_t k = (uint32_t)(uint8_t)(factor * 255.0f);
        factor += step;
        // Clipped rows still advance the factor, so clipping does not shift the gradient.
        if (y < 0 || y >= (int32_t)target.GetHeight()) continue;
        ScaleAlpha(At(target, 0, y), right, k, false);
    }
}

void ShadeFade(nPicture& target, int32_t end)
{
    if (!IsUsable(&target)) return;
    for (int32_t i = 0; i < kShadeRows; ++i) {
        const int32_t y = end - kShadeRows + i;
        if (y < 0 || y >= (int32_t)target.GetHeight()) continue;
        // Rows end - 10 through end - 1 take k from 255 down to 30 in steps of 25. With end 24,
        // row 14 is unchanged and row 23 keeps 30/255 of its alpha.
        ScaleAlpha(At(target, 0, y), (int32_t)target.GetWidth(), 255u - 25u * (uint32_t)i, true);
    }
}

}
