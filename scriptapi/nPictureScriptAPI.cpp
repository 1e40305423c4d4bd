/*
 * Binds picture creation, loading, saving, drawing, blitting, filtering and text rendering to
 * Squirrel, keeping the pixels that scripts hold within the script VM's memory budget. Each
 * function that can grow a picture first asks MayAllocate for the bytes it would need, and after
 * changing the pixels calls Recount so the VM's tally follows GetByteSize. Sizes and modes are
 * checked here before the nPicture call; a refusal logs a "[!]" line and returns false or nothing
 * instead of a script error, which is kept for arguments that cannot be read.
 * ScriptPictureLoadLimit and ScriptPictureFits are exported so that loading elsewhere applies the
 * same budget. The convolution filter is also held to the running call's time limit through
 * FilterTime and InTime.
 */
#include "scriptapi/nPictureScriptAPI.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "pictures/nPicture.h"
#include "pictures/nPictureFormat.h"
#include "pictures/nPictureOps.h"
#include "pictures/nPictureTGA.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nScriptObjectKinds.h"
#include "scriptapi/nWidgetScriptAPI.h"
#include "ui/nTextLayout.h"
#include "ui/nUIDevices.h"
#include "ui/nWindowSystemFont.h"

// Picture objects hold a reference on their picture (the Engine family registers that
// lifetime for every shared resource), so a picture made by PictureNew dies with the last
// script object that holds it, and a cached or texture picture outlives its cache entry while
// a script holds it. Every drawing operation is cut to the picture: a script cannot write
// outside its pixels whatever rectangle, point or line it gives.

namespace {

// A Rect argument: its members sx, sy, ex, ey as whole numbers; a missing member reads 0.
struct RectArg
{
    // A reference, so reading the argument fills the caller's own nRect.
    nRect& out;
};
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, RectArg r)
{
    int32_t members[4] = {0, 0, 0, 0};
    ScriptGetRect(s.GetVM(), arg + 1, members);
    r.out = nRect{members[0], members[1], members[2], members[3]};
    // Always true, so a Rect argument never makes Args fail: a bad or incomplete object simply
    // gives zeros.
    return true;
}

std::string SizeText(SQInteger width, SQInteger height)
{
    // The casts to long long pick one std::to_string overload whatever SQInteger's width is.
    // Example: SizeText(640, 480) gives "640x480".
    return std::to_string((long long)width) + "x" + std::to_string((long long)height);
}

// Memory a picture function would take for a picture of width x height, asked of the script
// machine's budget: "[!] <what> of WxH needs ..." and false when it would pass it.
bool MayAllocate(HSQUIRRELVM v, uint64_t bytes, const char* what, SQInteger width, SQInteger height)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    const std::string text = std::string(what) + " of " + SizeText(width, height);
    // Without a VM behind the handle there is no budget, and the allocation is allowed. The text
    // passed on reads, for example, "Picture of 640x480".
    return !vm || vm->MayAllocate(bytes, text.c_str());
}

// A picture's pixels count in the scripts' memory while a script object holds it: counted
// again after every function that gives it new ones.
void Recount(HSQUIRRELVM v, nPicture* picture)
{
    // Runs even after a failed operation, so the tally follows whatever pixels the picture ends up
    // with, including none.
    if (nSquirrelVM* vm = nSquirrelVM::FromHandle(v)) vm->GetMemory().Set(picture, picture->GetByteSize());
}

// The running call's time bound, asked between the rows of a filter.
struct FilterTime
{
    // The VM whose IsPastCallTime is polled.
    const nSquirrelVM* vm;  // NULL: none
    // Set once and never cleared, so after the deadline every later row check also stops, and the
    // caller can tell afterwards why the filter ended.
    bool late;
};

bool InTime(void* context)
{
    FilterTime* time = static_cast<FilterTime*>(context);
    if (time->vm && time->vm->IsPastCallTime()) time->late = true;
    return !time->late;
}

// Sizes of PictureAlloc (positive) and PictureResize (a negative side follows the other).
bool SideInRange(SQInteger side, bool negativeAllowed)
{
    // Example: 0 is always refused; -100 passes only when negativeAllowed is set; anything above
    // kScriptPictureMaxSide, or below its negative, is refused.
    return side <= kScriptPictureMaxSide && (side >= 1 || (negativeAllowed && side < 0 && side >= -kScriptPictureMaxSide));
}

}  // namespace

nPictureLoadLimit ScriptPictureLoadLimit(HSQUIRRELVM v, uint64_t heldBefore)
{
    nPictureLoadLimit limit;
    // Adds the bytes the picture already holds, because loading replaces them: with 10 MB free and
    // a picture holding 4 MB, a 14 MB result is still allowed. Without a VM the limit keeps its
    // default.
    if (nSquirrelVM* vm = nSquirrelVM::FromHandle(v)) limit.mostBytes = vm->GetMemory().GetFreeBytes() + heldBefore;
    return limit;
}

bool ScriptPictureFits(HSQUIRRELVM v, const nPictureLoadLimit& limit, const char* path)
{
    // When overTotal is set, MayAllocate is called only to log the "needs ... MB" line. Its answer
    // is ignored and the file is reported as not fitting. Width is widened to 64 bits before the
    // product, so 40000 x 40000 x 4 does not overflow.
    if (!limit.overTotal) return true;
    const std::string what = std::string("Picture '") + path + "'";
    MayAllocate(v, (uint64_t)limit.width * limit.height * 4, what.c_str(), limit.width, limit.height);
    return false;
}

namespace {

SQInteger PictureNew(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    // The nothrow form gives null instead of throwing, and ReturnObject wraps that null as a null
    // Picture.
    return s.ReturnObject(static_cast<void*>(new (std::nothrow) nPicture()), objectTypePicture, false);  // out of memory: a null Picture
}

// New zero-filled RGBA8 pixels; the old ones stay when the new block cannot be had.
SQInteger PictureAlloc(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    SQInteger width, height;
    if (!s.Args(picture, width, height)) return SQ_ERROR;
    // Both sides are bounded before they are multiplied, so the 64-bit byte count below stays
    // small.
    if (!SideInRange(width, false) || !SideInRange(height, false)) {
        *g_log << "[!] Invalid picture size (" << SizeText(width, height).c_str() << ").\n";
        return s.Return(false);
    }
    // The budget is asked before any memory is taken, so a refused size allocates nothing.
    if (!MayAllocate(v, (uint64_t)width * (uint64_t)height * 4, "Picture", width, height)) return s.Return(false);
    void* block = nPictureAllocPixels(nPictureByteSize((uint32_t)width, (uint32_t)height, PixelFormatRGBA8));
    if (!block) {
        *g_log << "[!] Failed to allocate picture buffer (" << SizeText(width, height).c_str() << "@32bpp).\n";
        return s.Return(false);
    }
    const bool allocated = picture->Allocate((uint32_t)width, (uint32_t)height, PixelFormatRGBA8, block);
    // The block is treated as the picture's only when Allocate succeeds; otherwise it is freed
    // here, and the old pixels stay.
    if (!allocated) nPictureFreePixels(block);
    Recount(v, picture);
    return s.Return(allocated);
}

// A file past what the budget leaves (beside the picture's own pixels, which it replaces) is
// refused before it is decoded, and the picture is left empty (0 x 0). Reading it is the
// engine's loading (nOrvexLoad).
SQInteger PictureLoadContent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    const char* path;
    if (!s.Args(picture, path)) return SQ_ERROR;
    // Taken from the current byte size before loading, since the loaded pixels replace these.
    nPictureLoadLimit limit = ScriptPictureLoadLimit(v, picture->GetByteSize());
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    // A local, so it stays alive for the whole LoadContent call below. With no VM it is given a
    // null engine.
    nOrvexLoad load(vm ? vm->GetEngine() : 0);
    const bool loaded = nPicture::LoadContent(picture, path, 0, &limit);
    // Checked after LoadContent because the load fills the limit's overTotal, width and height. A
    // refused file leaves the picture freed and reset to empty, and the function still returns
    // LoadContent's own result.
    if (!ScriptPictureFits(v, limit, path)) {
        picture->FreePixels();
        picture->Reset();
    }
    Recount(v, picture);
    return s.Return(loaded);
}

SQInteger PictureSaveTGA(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    const char* path;
    if (!s.Args(picture, path)) return SQ_ERROR;
    // Only the picture and the path are passed; the bool comes from SavePictureTGA.
    return s.Return(SavePictureTGA(path, *picture));
}

SQInteger PictureGetRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    if (!s.Args(picture)) return SQ_ERROR;
    // ScriptPushRect leaves the new Rect on the stack. Returning 1 tells Squirrel that the call
    // gives back one value, the top of the stack.
    if (!ScriptPushRect(v, 0, 0, (int32_t)picture->GetWidth(), (int32_t)picture->GetHeight()))
        return s.Error("Failed to create Rect instance.");
    return 1;
}

SQInteger PictureResize(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    SQInteger width, height;
    if (!s.Args(picture, width, height)) return SQ_ERROR;
    // Both sides negative are refused because neither side then has a size for the other to
    // follow. The function gives no value, not false.
    if (!SideInRange(width, true) || !SideInRange(height, true) || (width < 0 && height < 0)) {
        *g_log << "[!] Invalid picture size (" << SizeText(width, height).c_str() << ").\n";
        return s.Return();
    }
    // The new pixels, of the size the resampling comes to (a negative side follows the other).
    const int64_t pw = picture->GetWidth(), ph = picture->GetHeight();
    int64_t w = width, h = height;
    if (pw > 0 && ph > 0) {
        // Example: a 200x100 picture resized with (-1, 50) gets w = 50 * 200 / 100 = 100. With no
        // pixels (a side of 0), a negative side stays negative, and the budget check below is
        // skipped.
        if (w < 0) w = h * pw / ph;
        if (h < 0) h = w * ph / pw;
    }
    // Float pictures are budgeted at 12 bytes per pixel, all others at 4.
    const uint64_t bytesPerPixel = picture->GetFormat().isFloat ? 12 : 4;
    if (w > 0 && h > 0 && !MayAllocate(v, (uint64_t)w * (uint64_t)h * bytesPerPixel, "Picture", w, h)) return s.Return();
    // Resize receives the script's own width and height, negative side included, and works out the
    // other side itself; w and h above only size the budget request.
    if (!picture->Resize((int32_t)width, (int32_t)height))
        *g_log << "[!] Could not resize picture to " << SizeText(width, height).c_str() << ".\n";
    Recount(v, picture);
    return s.Return();
}

SQInteger PictureFill(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    nVector colour;
    if (!s.Args(picture, ScriptColourArg{colour})) return SQ_ERROR;
    // Without a rectangle the fill covers the whole picture.
    picture->FillRect(colour.x, colour.y, colour.z, colour.w);
    return s.Return();
}

SQInteger PictureFillRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    nVector colour;
    nRect rect;
    if (!s.Args(picture, ScriptColourArg{colour}, RectArg{rect})) return SQ_ERROR;
    picture->FillRect(colour.x, colour.y, colour.z, colour.w, &rect);
    return s.Return();
}

SQInteger PictureSetPixel(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    float x, y;
    nVector colour;
    if (!s.Args(picture, x, y, ScriptColourArg{colour})) return SQ_ERROR;
    // x and y stay floats, and the colour's four components are passed as red, green, blue and
    // alpha.
    picture->PlotPixel(x, y, colour.x, colour.y, colour.z, colour.w);
    return s.Return();
}

// The bilinear sample at (x / width, y / height); a picture without pixels reads (0, 0, 0, 0).
SQInteger PictureGetPixel(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    float x, y;
    if (!s.Args(picture, x, y)) return SQ_ERROR;
    // Also keeps the divisions below from dividing by a zero side.
    if (!picture->GetPixels() || !picture->GetWidth() || !picture->GetHeight()) return s.Return(nVector(0, 0, 0, 0));
    // The coordinates are scaled to 0..1 before sampling: x = 32 in a 64-wide picture samples at
    // 0.5.
    const uint32_t packed = picture->SamplePacked(x / (float)picture->GetWidth(), y / (float)picture->GetHeight());
    // The lowest byte is red, then green, blue and alpha, each mapped to 0..1. Example: a packed
    // value with 0x80 in the top byte gives alpha 128 / 255, about 0.502.
    auto channel = [packed](int shift) { return (float)((packed >> shift) & 0xFF) / 255.0f; };
    return s.Return(nVector(channel(0), channel(8), channel(16), channel(24)));
}

// Anti-aliased, kept one pixel inside the right and bottom edges for the smooth points' spread.
SQInteger PictureLine(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    float x0, y0, x1, y1;
    nVector colour;
    if (!s.Args(picture, x0, y0, x1, y1, ScriptColourArg{colour})) return SQ_ERROR;
    // Computed in 64 bits, so a 0- or 1-pixel side gives a negative number rather than wrapping. A
    // 10x10 picture clips to 0..8 on both axes.
    const int64_t right = (int64_t)picture->GetWidth() - 2, bottom = (int64_t)picture->GetHeight() - 2;
    // A width of 2 or less draws nothing. A height of 2 gives bottom 0 and still draws along row
    // 0.
    if (right <= 0 || bottom < 0) return s.Return();
    const nRectF clip = {0.0f, 0.0f, (float)right, (float)bottom};
    picture->DrawLineAntialiased(x0, y0, x1, y1, colour.x, colour.y, colour.z, colour.w, &clip);
    return s.Return();
}

// Modes past RgbToAlpha change nothing, as BlendAdd to BlendAlphaMultiply2x do.
bool IsBlendMode(SQInteger mode) { return mode >= BlendReplace && mode <= RgbToAlpha; }

SQInteger PictureBlit(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* source;
    nPicture* destination;
    SQInteger mode;
    if (!s.Args(source, destination, mode)) return SQ_ERROR;
    // A mode outside the range is dropped without a line, and the cast to int32_t happens only
    // after the range check.
    if (IsBlendMode(mode)) BlitPicture(*source, *destination, 0, 0, (int32_t)mode);
    return s.Return();
}

SQInteger PictureBlitRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* source;
    nPicture* destination;
    nRect from, to;
    SQInteger mode;
    if (!s.Args(source, destination, RectArg{from}, RectArg{to}, mode)) return SQ_ERROR;
    if (IsBlendMode(mode)) BlitPicture(*source, *destination, &from, &to, (int32_t)mode);
    return s.Return();
}

// One kernel value: an integer held to 32 bits, a float truncated the same way (NaN 0), any
// other value 0.
int32_t KernelValue(HSQUIRRELVM v)
{
    // Reads the value on top of the stack, which ReadKernel has just fetched from the array.
    if (sq_gettype(v, -1) == OT_INTEGER) {
        SQInteger i = 0;
        sq_getinteger(v, -1, &i);
        return i < INT32_MIN ? INT32_MIN : (i > INT32_MAX ? INT32_MAX : (int32_t)i);
    }
    if (sq_gettype(v, -1) == OT_FLOAT) {
        SQFloat f = 0;
        sq_getfloat(v, -1, &f);
        // NaN is the only value not equal to itself, so it maps to 0.
        if (!(f == f)) return 0;
        // The cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2. Example: 3e9 is held to
        // INT32_MAX.
        return f <= -2147483648.0 ? INT32_MIN : (f >= 2147483647.0 ? INT32_MAX : (int32_t)f);
    }
    return 0;
}

// The first count values of the array at the stack index, row by row; missing ones are 0.
std::vector<int32_t> ReadKernel(HSQUIRRELVM v, SQInteger index, size_t count)
{
    // Preset to zeros, so a short array or an element that cannot be read leaves 0 in its place.
    // Elements past count are never read.
    std::vector<int32_t> kernel(count, 0);
    const size_t available = (size_t)sq_getsize(v, index);
    for (size_t i = 0; i < count && i < available; ++i) {
        // sq_get pops the pushed index and pushes the element only on success. Resetting to the
        // saved top leaves the stack as it was in both cases.
        const SQInteger top = sq_gettop(v);
        sq_pushinteger(v, (SQInteger)i);
        if (SQ_SUCCEEDED(sq_get(v, index))) kernel[i] = KernelValue(v);
        sq_settop(v, top);
    }
    return kernel;
}

// Integer kernel of 1 to 1024 values (each side checked once more by the filter itself).
SQInteger PictureApplyConvolution(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    SQInteger width, height;
    if (!s.Args(ScriptOrNull(picture), width, height, ScriptSkip)) return SQ_ERROR;
    // Checked before the products below, so a zero or negative side never reaches them.
    if (width < 1 || height < 1) {
        *g_log << "[!] Invalid kernel size (" << SizeText(width, height).c_str() << ").\n";
        return s.Return(false);
    }
    // The single-side checks come first, so width * height cannot overflow. Example: 40x20 (800
    // values) passes, while 40x30 (1200) is refused.
    if (width > kScriptKernelMaxValues || height > kScriptKernelMaxValues || width * height > kScriptKernelMaxValues) {
        *g_log << "[!] Convolution kernel too big (" << SizeText(width, height).c_str() << "), max 32x32.\n";
        return s.Return(false);
    }
    // Stack slot 5 is the kernel array, after the 'this' slot, the picture, width and height. It
    // is read even when the picture is null.
    const std::vector<int32_t> kernel = ReadKernel(v, 5, (size_t)(width * height));
    if (!picture) return s.Return(false);
    const uint64_t copy = (uint64_t)picture->GetWidth() * picture->GetHeight() * 4;  // the filter reads a copy
    // The budget is checked against the copy the filter reads, the size of the picture at 4 bytes
    // per pixel.
    if (!MayAllocate(v, copy, "Convolution of the picture", picture->GetWidth(), picture->GetHeight())) return s.Return(false);
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    FilterTime time = {vm, false};
    const bool filtered = picture->ApplyConvolution((int32_t)width, (int32_t)height, kernel.data(), 0, InTime, &time);
    Recount(v, picture);
    // Recount has already run, so the tally is right before the call is stopped. vm is never null
    // here, because late is only set when FilterTime holds a VM.
    if (time.late) return vm->StopForTime(v);
    return s.Return(filtered);
}

// The window-system font of that name, else the default one; NULL without fonts.
nWindowSystemFont* FindFont(HSQUIRRELVM v, const char* name)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    nOrvex* engine = vm ? vm->GetEngine() : 0;
    const nUIDevices* devices = engine ? engine->GetUIDevices() : 0;
    // Null when there is no VM, no engine, no UI devices or no font set; otherwise
    // FindWindowSystemFont decides.
    return devices && devices->fonts ? devices->fonts->FindWindowSystemFont(name) : 0;
}

SQInteger PictureTextRender(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nPicture* picture;
    nRect rect;
    const char* text;
    const char* font;
    if (!s.Args(ScriptOrNull(picture), RectArg{rect}, text, font, ScriptSkip)) return SQ_ERROR;
    nTextParameters parameters;
    // Stack slot 6 is the parameters table. It is parsed, and the font looked up, before the
    // null-picture and empty-text checks.
    ScriptParseTextParameters(v, 6, parameters);
    parameters.font = FindFont(v, font);
    if (!picture || !*text) return s.Return();
    nTextBox box;
    // The script's rectangle becomes the layout box, while whole spans the full picture from its
    // default origin.
    box.x0 = rect.left, box.y0 = rect.top, box.x1 = rect.right, box.y1 = rect.bottom;
    nTextBox whole;
    whole.x1 = (int32_t)picture->GetWidth(), whole.y1 = (int32_t)picture->GetHeight();
    nTextLayout layout;
    // The layout is measured within the script's box first, then drawn with both the box and the
    // whole-picture box.
    MeasureText(layout, text, parameters, box);
    RenderText(picture, layout, box, whole);
    return s.Return();
}

}

// Every entry points to a local wrapper, since each reads Rects, colours, sizes or arrays in its
// own way, or checks them before the nPicture call.
const ScriptFunctionDecl g_PictureScriptFunctions[] = {
    {"PictureNew", PictureNew, ".", "() -> Picture | A new empty picture (no pixels yet: PictureAlloc or PictureLoadContent), freed when no script holds it."},
    {"PictureAlloc", PictureAlloc, ".xii", "(picture: Picture, width, height) -> bool | Gives the picture new pixels of width x height, 32 bits (red, green, blue, alpha), all zero. Sides outside 1 to 32768 are refused with the line \"[!] Invalid picture size (<w>x<h>).\" and false. The pixels of pictures scripts hold count in the scripts' memory budget (engine.cfg `ScriptMemoryMB`) until the last script object of the picture goes: pixels past what the budget leaves are refused with the line \"[!] Picture of <w>x<h> needs <n> MB, more than the scripts' memory budget of <m> MB leaves.\" and false."},
    {"PictureLoadContent", PictureLoadContent, ".xs", "(picture: Picture, path) -> bool | Replaces the picture by the picture file at `path` (TGA, JPEG, PNG, BMP, PSD or HDR), found like every game file; false with a line when it does not load. A file whose pixels would pass what the scripts' memory budget leaves is not decoded: the picture is left empty (0 x 0), with the line \"[!] Picture '<path>' of <w>x<h> needs <n> MB, more than the scripts' memory budget of <m> MB leaves.\", and gives false."},
    {"PictureSaveTGA", PictureSaveTGA, ".xs", "(picture: Picture, path) -> bool | Writes the picture as a TGA file. A game run from an archive writes to the disk only with the \"disc:\" prefix (\"disc:shot.tga\"). On the disk the file is replaced whole or not at all: a save that fails (a full disk) keeps the old file. False with a line when it has no pixels or cannot be written."},
    {"PictureGetRect", PictureGetRect, ".x", "(picture: Picture) -> Rect | (0, 0, width, height) as a Rect (members sx, sy, ex, ey), a script class the player's boot library declares. Errors: \"Failed to create Rect instance.\" when no class Rect is declared."},
    {"PictureResize", PictureResize, ".xii", "(picture: Picture, width, height) | Resamples the picture to width x height (smoothly, into 32-bit pixels); a negative side follows the other one by the aspect ratio. Sides beyond 32768, or both negative, are refused with a line."},
    {"PictureFill", PictureFill, ".xx", "(picture: Picture, colour: Vector) | Fills the whole picture with a colour (red, green, blue, alpha in x, y, z, w, 0 to 1)."},
    {"PictureFillRect", PictureFillRect, ".xxx", "(picture: Picture, colour: Vector, rect: Rect) | Fills the rectangle (cut to the picture) with a colour."},
    {"PictureSetPixel", PictureSetPixel, ".xnnx", "(picture: Picture, x, y, colour: Vector) | Draws one pixel over what is there, by the colour's alpha; nothing outside the picture."},
    {"PictureGetPixel", PictureGetPixel, ".xnn", "(picture: Picture, x, y) -> Vector | The colour at (x, y), blended between the four nearest pixels, as (red, green, blue, alpha) from 0 to 1; (0, 0, 0, 0) for a picture without pixels."},
    {"PictureLine", PictureLine, ".xnnnnx", "(picture: Picture, x0, y0, x1, y1, colour: Vector) | Draws a smooth line from (x0, y0) to (x1, y1), kept a pixel inside the right and bottom edges; nothing in a picture under 3 pixels wide."},
    {"PictureBlit", PictureBlit, ".xxi", "(source: Picture, destination: Picture, mode) | Draws the whole source onto the destination at (0, 0): BlendReplace copies, BlendCompose draws by the source's alpha, RgbToAlpha writes the source's mean of red, green and blue into the destination's alpha. The other Blend modes change nothing."},
    {"PictureBlitRect", PictureBlitRect, ".xxxxi", "(source: Picture, destination: Picture, from: Rect, to: Rect, mode) | As PictureBlit, from the source rectangle `from` into the destination rectangle `to` (both cut to their pictures)."},
    {"PictureApplyConvolution", PictureApplyConvolution, ".xiia", "(picture: Picture?, width, height, kernel) -> bool | Filters the picture (32-bit pixels) with a kernel of width x height whole numbers given row by row in the array (missing ones are 0). A kernel adding up to 0 is applied as a plain weighted sum, any other divided by its sum. Sizes of more than 1024 values are refused (\"[!] Convolution kernel too big (<w>x<h>), max 32x32.\") and false; a null picture gives false."},
    {"PictureTextRender", PictureTextRender, ".xxsst", "(picture: Picture?, rect: Rect, text, font, parameters) | Lays the text out in the rectangle and draws it into the picture with the window-system font of that name (or the default font \"default.ttf\"), by the text parameters of the table (size, color as 0xRRGGBBAA, align, format, tracking, heading: see TextSetParameters). Nothing for a null picture or an empty text."},
    {0, 0, 0}};

// Each name passes the engine's blend enumerator through unchanged; IsBlendMode accepts
// BlendReplace through RgbToAlpha.
const ScriptConstantDecl g_PictureScriptConstants[] = {
    {"BlendReplace", BlendReplace, ScriptConstantInteger, "Blit mode: the source replaces the destination."},
    {"BlendCompose", BlendCompose, ScriptConstantInteger, "Blit mode: the source is drawn over the destination by its alpha."},
    {"BlendAdd", BlendAdd, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"BlendMultiply", BlendMultiply, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"BlendMultiply2x", BlendMultiply2x, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"BlendAlphaAdd", BlendAlphaAdd, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"BlendAlphaMultiply", BlendAlphaMultiply, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"BlendAlphaMultiply2x", BlendAlphaMultiply2x, ScriptConstantInteger, "Blit mode kept for old scripts: changes nothing."},
    {"RgbToAlpha", RgbToAlpha, ScriptConstantInteger, "Blit mode: the mean of the source's red, green and blue becomes the destination's alpha."},
    {0, 0, 0}};

void RegisterPictureScriptAPI(HSQUIRRELVM v)
{
    // Functions first, then the blend constants, both into the same VM v.
    ScriptRegisterFunctions(v, g_PictureScriptFunctions);
    ScriptRegisterConstants(v, g_PictureScriptConstants);
}
