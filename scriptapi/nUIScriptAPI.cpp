/*
 * Exposes the 2D scene (window system), its sprites, windows and widgets to Squirrel scripts. The
 * Act and IfPresent adapters take a plain native function and derive the argument reading from its
 * signature: first the object, then a tuple of values. IfPresent also turns a null object, or a
 * plain sprite passed to a window function, into a quiet null result. ScriptReadArg overloads
 * teach the binding to read nWindow (a sprite that must be a window) and any widget kind.
 * Hand-written handlers cover nullable objects, scene-membership checks and returned objects.
 * Every sprite and window leaves as an nSprite2D address under the Window kind. The declaration
 * tables are then installed by RegisterUIScriptAPI.
 */
#include "scriptapi/nUIScriptAPI.h"

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "core/nString.h"
#include "hub/nOrvex.h"
#include "resources/nResourceLoader.h"
#include "resources/nTexture.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAPI.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"
#include "ui/nScene2D.h"
#include "ui/nSprite2D.h"
#include "ui/nUIDevices.h"
#include "ui/nWidget.h"
#include "ui/nWindow.h"
#include "ui/nWindowSystemFont.h"

// Sprites and windows are both read as Window objects (always pushed as the nSprite2D, the
// address their destructor invalidates).
template<> struct ScriptObjectKind<nSprite2D>
{
    // This specialization makes the binding read and push nSprite2D under the Window kind. nWindow
    // has no kind of its own: it is reached by narrowing a sprite in the ScriptReadArg overload
    // below.
    static const int32_t value = objectTypeWindow;
};

namespace {

// These are the exact texts scripts see as errors; the help strings in the function table quote
// the same words.
const char kNotAWindow[] = "Sprite is not a window";
const char kOtherScene[] = "Window belongs to another window system";
const char kOtherSceneWidget[] = "Widget belongs to another window system";

}

// Follows handle, then nSquirrelVM, then engine, then UI devices. Any missing link yields null,
// which UILoadFont and UIGetFont turn into a null Font object instead of an error.
nWindowSystemFonts* ScriptWindowSystemFonts(HSQUIRRELVM v)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    nOrvex* engine = vm ? vm->GetEngine() : 0;
    const nUIDevices* devices = engine ? engine->GetUIDevices() : 0;
    return devices ? devices->fonts : 0;
}

// A Window object that must be a real window: a plain sprite raises "Sprite is not a window".
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nWindow*& out)
{
    nSprite2D* sprite;
    // The value is read as a sprite first, so a null or wrong-kind argument fails with the sprite
    // reader's error. Only a live sprite reaches the IsWindow test.
    if (!ScriptReadArg(s, arg, sprite)) return false;
    if (!sprite->IsWindow()) {
        s.Error(kNotAWindow);
        return false;
    }
    // The downcast is valid only because IsWindow was checked just above.
    out = static_cast<nWindow*>(sprite);
    return true;
}

namespace {

// A widget of any widget kind (Widget to Check Widget), which may be null: widgets are pushed
// as the nWidget itself, whatever their kind. Any other kind raises the Widget kind's error.
struct AnyWidgetArg
{
    // A reference member lets a temporary AnyWidgetArg, built inside an Args call, write straight
    // into the caller's pointer.
    nWidget*& out;
};

bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, AnyWidgetArg widget)
{
    // Peeks at the native kind in stack slot arg + 1. Any kind from objectTypeWidget through
    // objectTypeCheckWidget is kept so GetObjectOrNull accepts it. Anything else, or a failed
    // peek, falls back to objectTypeWidget, so the error names the Widget kind. This depends on
    // the widget kinds being numbered as one unbroken range.
    int32_t kind = objectTypeWidget;
    if (ScriptGetNativeObjectType(s.GetVM(), arg + 1, &kind) && (kind < objectTypeWidget || kind > objectTypeCheckWidget))
        kind = objectTypeWidget;
    return s.GetObjectOrNull(arg, kind, &widget.out);
}

// The value of an argument as a script object of this machine (closures and contexts).
nScriptObject* HeldValue(ScriptStackHandler& s, SQInteger arg)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(s.GetVM());
    HSQOBJECT object;
    // Returns null when the handle has no nSquirrelVM or the slot cannot be fetched. Otherwise the
    // caller gets a new nSquirrelObject that refers to the stack value.
    if (!vm || SQ_FAILED(sq_getstackobj(s.GetVM(), arg + 1, &object))) return 0;
    return new nSquirrelObject(vm, object);
}

// The shape of a function of (object, values...): its object class and its values.
template<class F> struct Shape;
// Matches only plain function pointers whose first parameter is a pointer. Values stores each
// remaining parameter decayed. For example, void (*)(nSprite2D*, const char*, float) gives Self
// nSprite2D, Result void and Values tuple<const char*, float>.
template<class R, class C, class... A> struct Shape<R (*)(C*, A...)>
{
    typedef R Result;
    typedef C Self;
    typedef std::tuple<typename std::decay<A>::type...> Values;
};

template<class R, class Self, class Values, class F>
SQInteger CallWith(ScriptStackHandler& s, F&& call, Self* self, Values& values)
{
    // A void function gives the script no value through s.Return(). Any other result is pushed
    // through the Return overload for its type.
    if constexpr (std::is_void<R>::value) {
        std::apply([&](auto&... a) { call(self, a...); }, values);
        return s.Return();
    } else {
        return s.Return(std::apply([&](auto&... a) { return call(self, a...); }, values));
    }
}

// (object, values...) -> F(object, values...): the object must be live and of its kind
// ("CObject is null" for null); the values read as their types.
template<auto F>
SQInteger Act(HSQUIRRELVM v)
{
    typedef Shape<decltype(F)> S;
    ScriptStackHandler s(v);
    typename S::Self* self;
    typename S::Values values;
    // The object and every tuple element are read in one Args call, in parameter order. A bad
    // argument anywhere returns SQ_ERROR before F runs, and self is then never used.
    if (!std::apply([&](auto&... a) { return s.Args(self, a...); }, values)) return SQ_ERROR;
    return CallWith<typename S::Result>(s, F, self, values);
}

// The same for a function whose null object is ignored: nothing happens and the script gets
// null. A function of windows ignores a plain sprite in the same way.
template<auto F>
SQInteger IfPresent(HSQUIRRELVM v)
{
    typedef Shape<decltype(F)> S;
    typedef typename S::Self Self;
    // For window functions the object is read as a sprite, so that a plain sprite is skipped below
    // instead of raising "Sprite is not a window".
    typedef typename std::conditional<std::is_same<Self, nWindow>::value, nSprite2D, Self>::type Read;
    ScriptStackHandler s(v);
    Read* object;
    typename S::Values values;
    // ScriptOrNull lets a null object through. The remaining values are still read and
    // type-checked even when the object turns out null.
    if (!std::apply([&](auto&... a) { return s.Args(ScriptOrNull(object), a...); }, values)) return SQ_ERROR;
    if (!object) return s.Return();
    if constexpr (std::is_same<Self, nWindow>::value) {
        // A plain sprite given to a window function returns null just as a null object does; F is
        // never called with a non-window.
        if (!object->IsWindow()) return s.Return();
        return CallWith<typename S::Result>(s, F, static_cast<nWindow*>(object), values);
    } else {
        return CallWith<typename S::Result>(s, F, object, values);
    }
}

SQInteger PushSprite(ScriptStackHandler& s, nSprite2D* sprite)
{
    // All sprites and windows are pushed as the nSprite2D address under the Window kind, even when
    // they are windows. A null sprite therefore becomes a null Window, and one native always maps
    // to one address.
    return s.ReturnObject(static_cast<void*>(sprite), objectTypeWindow, false);
}

// A Vector (x, y, -1) of a sprite's pair of numbers; (-1, -1, -1) for null.
template<const nVector2& (nSprite2D::*Get)() const>
SQInteger SpritePair(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(ScriptOrNull(sprite))) return SQ_ERROR;
    // A null sprite gives (-1, -1, -1). A live sprite's third component is also -1, so only x and
    // y tell them apart.
    if (!sprite) return s.Return(nVector(-1.0f, -1.0f, -1.0f));
    const nVector2& p = (sprite->*Get)();
    return s.Return(nVector(p.x, p.y, -1.0f));
}

SQInteger ReturnRect(ScriptStackHandler& s, HSQUIRRELVM v, const nRect2D& r)
{
    // A failed push raises the error text. Otherwise 1 tells Squirrel that one value, the Rect, is
    // returned.
    if (!ScriptPushRect(v, r.x0, r.y0, r.x1, r.y1)) return s.Error("Failed to create Rect instance.");
    return 1;
}

// 2D scene functions.

SQInteger SceneGetUI(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene* scene;
    if (!s.Args(scene)) return SQ_ERROR;
    // Pushes the address of the scene's own 2D layer, with the same final false argument every
    // other object push in this file uses.
    return s.ReturnObject(static_cast<void*>(&scene->GetUI()), objectTypeWindowSystem, false);
}

void SetInternalResolution(nScene2D* ui, float width, float height) { ui->SetInternalResolution(width, height); }

nVector InternalResolution(nScene2D* ui)
{
    float width = 0.0f, height = 0.0f;
    // Both start at 0 before the getter writes them; z is always 0.
    ui->GetInternalResolution(&width, &height);
    return nVector(width, height, 0.0f);
}

SQInteger UILoadBitmap(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    const char* name;
    if (!s.Args(ui, name)) return SQ_ERROR;
    // Into the current resource cache; without one the picture has no holder and goes again.
    nSharedPtr<nPicture> picture(LoadPicture(ui->GetEngine(), name, false));
    // True only when the picture loaded with pixels and someone besides this local pointer still
    // holds it. A reference count of 1 means only this pointer holds it, and the picture goes when
    // the handler returns.
    return s.Return(picture.IsValid() && picture->GetPixels() && picture->GetRefCount() > 1);
}

SQInteger UIUnloadBitmap(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    const char* name;
    if (!s.Args(ui, name)) return SQ_ERROR;
    return s.Return(ui->UnloadBitmap(name));
}

SQInteger UISetSkin(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    const char* names[SkinSlotCount];
    int32_t fill, title, top, bottom, size;
    const char* font;
    // The eight picture names fill names[0] to names[7] in the script's order (top, left, right,
    // bottom, then the four corners). Then come the two colours, title top, title bottom, title
    // size and font.
    if (!s.Args(ScriptOrNull(ui), names[0], names[1], names[2], names[3], names[4], names[5], names[6], names[7],
                fill, title, top, bottom, size, font))
        return SQ_ERROR;
    // A null scene gives false rather than an error, matching the help text.
    if (!ui) return s.Return(false);
    // Both colours are cast to uint32_t so that a packed value with its high alpha bit set,
    // negative as int32_t, keeps all 32 bits.
    return s.Return(ui->SetSkin(names, (uint32_t)fill, (uint32_t)title, top, bottom, size, font));
}

SQInteger UISetCursor(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    const char* name;
    if (!s.Args(ScriptOrNull(ui), name)) return SQ_ERROR;
    // A null scene is accepted and changes nothing.
    if (ui) ui->SetCursor(name);
    return s.Return();
}

SQInteger UIGetCursorWindow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    if (!s.Args(ui)) return SQ_ERROR;
    // With no cursor window, GetCursor's null becomes a null Window through PushSprite.
    return PushSprite(s, ui->GetCursor());
}

void SetSceneCommandList(nScene2D* ui, const char* text) { ui->SetCommandText(text); }
bool SceneCommandListDone(nScene2D* ui) { return ui->IsCommandListDone(); }
void RenderScene(nScene2D* ui) { ui->Render(true); }

SQInteger UISetGlobalFadeColor(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    float red, green, blue;
    if (!s.Args(ScriptOrNull(ui), red, green, blue)) return SQ_ERROR;
    // Components 0 to 255 become 0 to 1 with alpha fixed at 1. For example, (255, 128, 0) becomes
    // about (1, 0.502, 0, 1).
    if (ui) ui->SetFadeColour(nVector(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f));
    return s.Return();
}

// Both objects must be of the same scene: a window of another scene is not in this one's
// lists, and moving it there would corrupt both.
bool SameScene(ScriptStackHandler& s, nScene2D* ui, nSprite2D* sprite)
{
    // Membership is decided by the sprite's scene pointer alone, compared with the scene given.
    if (sprite->GetScene() == ui) return true;
    s.Error(kOtherScene);
    return false;
}

SQInteger UIDeleteWindow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    nSprite2D* sprite;
    // Short-circuit order matters: SameScene runs only after both arguments were read
    // successfully, so it never sees an unread pointer.
    if (!s.Args(ui, sprite) || !SameScene(s, ui, sprite)) return SQ_ERROR;
    ui->DeleteWindow(sprite);  // every script object of it now reads as a deleted native
    return s.Return();
}

SQInteger UILockToWindow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    nWindow* window;
    // The window is read through the nWindow overload, so a plain sprite fails with "Sprite is not
    // a window" before the scene check.
    if (!s.Args(ui, window) || !SameScene(s, ui, window)) return SQ_ERROR;
    ui->LockToWindow(window);
    return s.Return();
}

// The id as its decimal text.
nString IdText(int32_t id) { return nString::Format("%d", (int)id); }

SQInteger UIAddSprite(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    nTexture* texture;
    float x, y, width, height;
    // The texture may be null; the scene itself may not be, since it has no ScriptOrNull.
    if (!s.Args(ui, id, ScriptOrNull(texture), x, y, width, height)) return SQ_ERROR;
    const nVector2 position(x, y), size(width, height);
    // The new sprite is handed to the scene in its constructor and pushed back to the script as a
    // Window.
    return PushSprite(s, new nSprite2D(ui, texture, 0, IdText(id).GetCStr(), &position, &size));
}

nWindow* AddWindow(nScene2D* ui, int32_t id, float x, float y, float width, float height)
{
    const nVector2 position(x, y), size(width, height);
    // Every window made here gets the fixed title "Window"; the script sets another one with
    // WindowSetTitle.
    return new nWindow(ui, 0, IdText(id).GetCStr(), "Window", &position, &size);
}

SQInteger UIAddWindow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    float x, y, width, height;
    if (!s.Args(ui, id, x, y, width, height)) return SQ_ERROR;
    return PushSprite(s, AddWindow(ui, id, x, y, width, height));
}

SQInteger UIAddBitmapWindow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    const char* picture;
    float x, y, width, height;
    if (!s.Args(ui, id, picture, x, y, width, height)) return SQ_ERROR;
    nWindow* window = AddWindow(ui, id, x, y, width, height);
    // The background is set after construction on the new window, before the script sees it.
    window->SetBackgroundPicture(picture);
    return PushSprite(s, window);
}

SQInteger SpriteSetTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    nTexture* texture;
    // Unlike UIAddSprite, a null texture is not accepted here.
    if (!s.Args(sprite, texture)) return SQ_ERROR;
    sprite->SetTexture(texture);
    return s.Return();
}

// Window functions.

SQInteger WindowCompare(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* a;
    nSprite2D* b;
    if (!s.Args(ScriptOrNull(a), ScriptOrNull(b))) return SQ_ERROR;
    // Plain pointer equality: two null Windows compare true, and a null against a live one
    // compares false.
    return s.Return(a == b);
}

SQInteger WindowGetRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(sprite)) return SQ_ERROR;
    return ReturnRect(s, v, sprite->GetRect());
}

// A position truncated toward zero; held inside the int range (NaN gives 0), as the corners
// it moves must stay ints too.
int32_t Truncate(float value)
{
    // Only NaN fails value == value; it maps to 0.
    if (!(value == value)) return 0;
    // The value is clamped to plus or minus 1e9, which fits in int32_t with room left for the
    // rectangle corners. The cast then truncates toward zero: 3.9 gives 3, -3.9 gives -3, and 5e12
    // gives 1000000000.
    const float limit = 1.0e9f;
    return (int32_t)(value < -limit ? -limit : (value > limit ? limit : value));
}

// The local rectangle moved by the position truncated to int: no parent, rotation or scale.
SQInteger WindowGetScreenRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(sprite)) return SQ_ERROR;
    // Starts from the local rectangle GetRect reports; only a translation by the truncated
    // position is applied.
    nRect2D r = sprite->GetRect();
    const int32_t dx = Truncate(sprite->GetPosition().x), dy = Truncate(sprite->GetPosition().y);
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
    return ReturnRect(s, v, r);
}

void SetCommandList(nSprite2D* sprite, const char* text) { sprite->SetCommandText(text); }
void ResetCommandList(nSprite2D* sprite) { sprite->ResetCommandList(); }

SQInteger WindowIsCommandListDone(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(ScriptOrNull(sprite))) return SQ_ERROR;
    // A null Window counts as done, so a script waiting for the list to finish does not wait
    // forever.
    return s.Return(!sprite || sprite->IsCommandListDone());
}

void Show(nSprite2D* sprite, bool shown) { sprite->SetState(Sprite2DStateVisible, shown); }
void SetTitle(nWindow* window, const char* title) { window->SetTitle(title); }
const char* GetTitle(nWindow* window) { return window->GetTitle().GetCStr(); }

SQInteger WindowGetParent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(sprite)) return SQ_ERROR;
    // A sprite without a parent yields a null Window.
    return PushSprite(s, sprite->GetParent());
}

// SetParent refuses the sprite itself, a descendant (a cycle) and a sprite of another scene.
SQInteger WindowSetParent(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    nSprite2D* parent;
    if (!s.Args(sprite, ScriptOrNull(parent))) return SQ_ERROR;
    // Only cross-scene parents are refused here; a null parent skips the test and is passed on as
    // none.
    if (parent && parent->GetScene() != sprite->GetScene()) return s.Error(kOtherScene);
    sprite->SetParent(parent);
    return s.Return();
}

void Compose(nWindow* window)
{
    // Composes first, then uploads the cached picture. Without a scene or engine, UploadCache is
    // called with a null renderer.
    window->Compose();
    nOrvex* engine = window->GetScene() ? window->GetScene()->GetEngine() : 0;
    window->UploadCache(engine ? engine->GetRenderer() : 0);
}

void SetPosition(nSprite2D* sprite, float x, float y) { sprite->SetPosition(x, y); }
void SetPivot(nSprite2D* sprite, float x, float y) { sprite->SetPivot(x, y); }
void SetScale(nSprite2D* sprite, float x, float y) { sprite->SetScale(x, y); }
void SetSize(nSprite2D* sprite, float w, float h) { sprite->SetSize(w, h); }
void SetFlip(nSprite2D* sprite, bool u, bool v) { sprite->SetFlip(u, v); }

SQInteger WindowGetOpacity(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(ScriptOrNull(sprite))) return SQ_ERROR;
    // A null Window reads as fully transparent, 0, rather than as an error.
    return s.Return(sprite ? sprite->GetOpacity() : 0.0f);
}

// The style bits; 0 for a null object.
SQInteger WindowGetStyle(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    if (!s.Args(ScriptOrNull(sprite))) return SQ_ERROR;
    return s.Return(sprite ? (int32_t)sprite->GetStyle() : 0);
}

void ReplaceStyle(nSprite2D* sprite, int32_t bits)
{
    // Every one of the 32 bits is cleared before the new bits are set. For example, 0x5 leaves
    // exactly bits 0 and 2, whatever was there before.
    sprite->SetStyle(0xFFFFFFFFu, false);
    sprite->SetStyle((uint32_t)bits, true);
}
void AddStyle(nSprite2D* sprite, int32_t bits) { sprite->SetStyle((uint32_t)bits, true); }
void RemoveStyle(nSprite2D* sprite, int32_t bits) { sprite->SetStyle((uint32_t)bits, false); }

SQInteger WindowGetBackgroundPicture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWindow* window;
    if (!s.Args(window)) return SQ_ERROR;
    // A window without a background picture pushes a null Picture.
    return s.ReturnObject(static_cast<void*>(window->GetBackgroundPicture()), objectTypePicture, false);
}

void SetBackgroundPicture(nWindow* window, const char* name) { window->SetBackgroundPicture(name); }

// A packed colour, red in the low byte.
void SetBackgroundColor(nWindow* window, int32_t packed)
{
    const uint32_t c = (uint32_t)packed;
    // Red sits in the low byte and alpha in the high byte. For example, 0xFF0000FF gives red 1,
    // green 0, blue 0 and alpha 1; 0x80FF0000 gives a half-transparent blue.
    window->SetBackgroundColor(nVector((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f,
                                       ((c >> 24) & 0xFF) / 255.0f));
}

void Centre(nSprite2D* sprite)
{
    float width = 0.0f, height = 0.0f;
    // Without a scene the resolution stays 0 x 0, so the result is minus half the size plus the
    // pivot.
    if (sprite->GetScene()) sprite->GetScene()->GetInternalResolution(&width, &height);
    // The window is centred in the resolution and offset by the pivot. For example, at 1280 wide a
    // 200-wide window gets x 540 with pivot 0, or 640 with pivot 100.
    sprite->SetPosition((width - sprite->GetSize().x) / 2.0f + sprite->GetPivot().x,
                        (height - sprite->GetSize().y) / 2.0f + sprite->GetPivot().y);
}

void MoveToBack(nSprite2D* sprite)
{
    // A reference of 0 sends the sprite to the end of the list; a sprite without a scene is left
    // alone.
    if (sprite->GetScene()) sprite->GetScene()->MoveToBack(sprite, 0);
}
void MoveToFront(nSprite2D* sprite)
{
    if (sprite->GetScene()) sprite->GetScene()->MoveToFront(sprite, 0);
}

// Moved beside a reference of the same scene, or to the list's end for a null reference.
template<bool Back>
SQInteger MoveBeside(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    nSprite2D* reference;
    if (!s.Args(sprite, ScriptOrNull(reference))) return SQ_ERROR;
    nScene2D* scene = sprite->GetScene();
    // A sprite without a scene is quietly left alone, even when the reference is set.
    if (!scene) return s.Return();
    if (reference && reference->GetScene() != scene) return s.Error(kOtherScene);
    // Back places the sprite just after the reference (drawn over it); Front places it just before
    // (drawn beneath). A null reference means the list's end or head respectively.
    if (Back) scene->MoveToBack(sprite, reference);
    else scene->MoveToFront(sprite, reference);
    return s.Return();
}

void ForceLayout(nSprite2D* sprite) { sprite->Render(0); }
void Invalidate(nWindow* window) { window->Invalidate(); }

SQInteger WindowGetCacheTexture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWindow* window;
    if (!s.Args(window)) return SQ_ERROR;
    // Pushes the window's cache texture under the Texture kind; the window is read as nWindow, so
    // a plain sprite errors.
    return s.ReturnObject(static_cast<void*>(window->GetTexture()), objectTypeTexture, false);
}

// Script instance, fonts, the cursor and the window under it.

// The instance of the scene's script unit; null when the scene runs no script.
SQInteger UIGetScriptInstance(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    if (!s.Args(ui)) return SQ_ERROR;
    // A scene running no script gives null. Otherwise ScriptReturnUnitInstance pushes the instance
    // of its script unit.
    if (!ui->GetInstance()) return s.Return();
    return ScriptReturnUnitInstance(s, ui);
}

// A font loaded from its file, or the one of that name already loaded; a null object when the
// file is no font or the program has no window-system fonts.
SQInteger UILoadFont(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* path;
    if (!s.Args(path)) return SQ_ERROR;
    nWindowSystemFonts* fonts = ScriptWindowSystemFonts(v);
    // Without window-system fonts the push is a null Font; a failed load also comes back as a null
    // pointer.
    return s.ReturnObject(fonts ? static_cast<void*>(fonts->LoadWindowSystemFont(path)) : 0, objectTypeFont, false);
}

// The loaded font of that name, else the system font.
SQInteger UIGetFont(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* name;
    if (!s.Args(name)) return SQ_ERROR;
    nWindowSystemFonts* fonts = ScriptWindowSystemFonts(v);
    return s.ReturnObject(fonts ? static_cast<void*>(fonts->FindWindowSystemFont(name)) : 0, objectTypeFont, false);
}

// The delay is stored on the scene's input router, which tracks the cursor.
void SetCursorAutoHideDelay(nScene2D* ui, float seconds) { ui->GetRouter().SetCursorAutoHideDelay(seconds); }

SQInteger UIGetWindowBelowCursor(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    if (!s.Args(ui)) return SQ_ERROR;
    // This is the router's current window, recorded at the last frame; it may be null, giving a
    // null Window.
    return PushSprite(s, ui->GetRouter().GetCurrent().window);
}

// Widgets and event handlers of windows.

// The base widget of a window, taken out of wherever it was; a null window or widget, or a
// plain sprite, changes nothing. A widget of another scene is refused.
SQInteger WindowSetBaseWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    nWidget* widget;
    if (!s.Args(ScriptOrNull(sprite), AnyWidgetArg{widget})) return SQ_ERROR;
    // A null window, null widget or plain sprite ends here with null before the scene test, so
    // none of them can raise the other-scene error.
    if (!sprite || !widget || !sprite->IsWindow()) return s.Return();
    // The widget and window must share a scene, compared by pointer like SameScene but with the
    // widget's message.
    if (widget->GetScene() != sprite->GetScene()) return s.Error(kOtherSceneWidget);
    static_cast<nWindow*>(sprite)->SetBaseWidget(widget);
    return s.Return();
}

// The widget of that id in the window's tree; a null object when none, and for a null window
// or a plain sprite.
SQInteger WindowGetChild(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    int32_t id;
    if (!s.Args(ScriptOrNull(sprite), id)) return SQ_ERROR;
    // Only a live window has a base widget. No base gives a null Widget, and FindById may also
    // find nothing.
    nWidget* base = sprite && sprite->IsWindow() ? static_cast<nWindow*>(sprite)->GetBaseWidget() : 0;
    return s.ReturnObject(base ? static_cast<void*>(base->FindById(id)) : 0, objectTypeWidget, false);
}

// handler(event id, event) in the event table of a window or sprite, for that event id: with
// the context as 'this', or the root table. A null window is ignored.
SQInteger SetEventHandler(ScriptStackHandler& s, nSprite2D* sprite, int32_t id, SQInteger contextArg, SQInteger closureArg)
{
    // The closure is fetched only for a live sprite. A null sprite, or a slot that cannot be read,
    // returns null with nothing stored.
    nScriptObject* closure = sprite ? HeldValue(s, closureArg) : 0;
    if (!closure) return s.Return();
    // A contextArg of 0 means no context, and the handler then runs with the root table. Slot
    // numbers count script arguments, with the window first.
    nScriptObject* context = contextArg > 0 ? HeldValue(s, contextArg) : 0;
    // Replaces any handler already set for this event id; the caller's script line is stored with
    // it.
    sprite->GetEventTable().SetHandler(id, closure, context, s.GetCallerLine());
    return s.Return();
}

SQInteger WindowSetEventHandler(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    int32_t id;
    // ScriptSkip only steps over the handler slot. The type mask has already checked that it is a
    // closure, and SetEventHandler fetches it from slot 3.
    if (!s.Args(ScriptOrNull(sprite), id, ScriptSkip)) return SQ_ERROR;
    return SetEventHandler(s, sprite, id, 0, 3);
}

SQInteger WindowSetEventHandlerWithContext(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSprite2D* sprite;
    int32_t id;
    // The context (any type) sits at argument 3 and the handler at 4; both are skipped here and
    // fetched in SetEventHandler.
    if (!s.Args(ScriptOrNull(sprite), id, ScriptSkip, ScriptSkip)) return SQ_ERROR;
    return SetEventHandler(s, sprite, id, 3, 4);
}

void SetFade(nScene2D* ui, float fade) { ui->SetGlobalFade(fade); }
void SetRawClock(nScene2D* ui, bool raw) { ui->SetUseRawClock(raw); }
void Unlock(nScene2D* ui) { ui->Unlock(); }
float GetZOrder(nSprite2D* sprite) { return sprite->GetZOrder(); }
void SetZOrder(nSprite2D* sprite, float z) { sprite->SetZOrder(z); }
bool IsShown(nSprite2D* sprite) { return sprite->IsShown(); }
void SetRotation(nSprite2D* sprite, float a) { sprite->SetRotation(a); }
void SetOpacity(nSprite2D* sprite, float o) { sprite->SetOpacity(o); }

}

// Handlers are either hand-written or produced by Act, IfPresent, SpritePair or MoveBeside. The
// mask letters add 'b' bool and 'c' closure to those used for textures. Masks for functions that
// take a nullable object still say 'x', because null objects are instances of that kind.
const ScriptFunctionDecl g_UIScriptFunctions[] = {
    // 2D scene functions
    {"SceneGetUI", SceneGetUI, ".x", "(scene: Scene) -> WindowSystem | The 3D scene's own 2D layer, drawn over it."},
    {"UIGetScriptInstance", UIGetScriptInstance, ".x", "(ui: WindowSystem) -> instance | The instance of the 2D scene's script class (its ScriptUnit); null when it runs no script."},
    {"UISetInternalResolution", Act<SetInternalResolution>, ".xnn", "(ui: WindowSystem, width, height) | The 2D scene's resolution in pixels (1280 x 960 by default): every position and size of its sprites and windows counts in these pixels, and the whole is scaled to the window's height, centred (so a window narrower than 4:3 cuts the sides)."},
    {"UIGetInternalResolution", Act<InternalResolution>, ".x", "(ui: WindowSystem) -> Vector | The 2D scene's resolution as (width, height, 0)."},
    {"UILoadBitmap", UILoadBitmap, ".xs", "(ui: WindowSystem, picture) -> bool | Loads the picture file into the current resource cache, ready for windows, skins and bitmap widgets; true when it loaded."},
    {"UIUnloadBitmap", UIUnloadBitmap, ".xs", "(ui: WindowSystem, picture) -> bool | Removes the picture of that name from the current resource cache; true when it was there."},
    {"UILoadFont", UILoadFont, ".s", "(path) -> TruetypeFont | Loads a TrueType font file (\".ttf\") for the windows, widgets and texts, under its file name without folder and extension (\"fonts/Title.ttf\" is then the font \"Title\"); the font already loaded under that name when there is one. A null font when the file is no font."},
    {"UIGetFont", UIGetFont, ".s", "(name) -> TruetypeFont | The loaded font of that name, or the default font (\"default\", the player's DejaVu Sans)."},
    {"UISetSkin", UISetSkin, ".xssssssssnnnnns", "(ui: WindowSystem, top, left, right, bottom, topLeft, topRight, bottomLeft, bottomRight, fillColor, titleColor, titleTop, titleBottom, titleSize, titleFont) -> bool | The skin every window of the scene is framed with: eight picture files (edges and corners), the colour inside (one number 0xAABBGGRR, red in the low byte), the title's colour (the same layout), the title's top and bottom in pixels from the window's top, its size and its font. False, with a line, when a picture does not load; false for a null 2D scene."},
    {"UISetCursor", UISetCursor, ".xs", "(ui: WindowSystem?, picture) | Shows the picture as the mouse cursor of the 2D scene (a window that follows the mouse)."},
    {"UISetCursorAutoHideDelay", IfPresent<SetCursorAutoHideDelay>, ".xn", "(ui: WindowSystem?, seconds) | Fades the cursor out after it has not moved for that many seconds, and shows it again when it moves; 0 or less keeps it shown."},
    {"UIGetCursorWindow", UIGetCursorWindow, ".x", "(ui: WindowSystem) -> Window | The cursor's window, or a null Window."},
    {"UISetCommandList", Act<SetSceneCommandList>, ".xs", "(ui: WindowSystem, text) | Compiles a command list for the 2D scene itself (its \"globalfade\" command: fades of the whole layer)."},
    {"UIIsCommandListDone", Act<SceneCommandListDone>, ".x", "(ui: WindowSystem) -> bool | True when the 2D scene's own command list has nothing left to run."},
    {"UIRender", Act<RenderScene>, ".x", "(ui: WindowSystem) | Draws the 2D scene now (without running its script's OnRenderUI)."},
    {"UISetGlobalFadeEffect", Act<SetFade>, ".xn", "(ui: WindowSystem, fade) | Covers the picture drawn so far (the 3D frame beneath included) with the fade colour at this opacity, held to 0 to 1: 0 (the default) shows everything, 1 only the fade colour."},
    {"UISetGlobalFadeColor", UISetGlobalFadeColor, ".xnnn", "(ui: WindowSystem?, red, green, blue) | The colour the 2D scene fades to, each part 0 to 255 (black by default)."},
    {"UISetAceUseRawClock", Act<SetRawClock>, ".xb", "(ui: WindowSystem, raw) | With true, the 2D scene's command lists run on real time, unchanged by EngineSetClockScale."},
    {"UIGetWindowBelowCursor", UIGetWindowBelowCursor, ".x", "(ui: WindowSystem) -> Window | The window or sprite under the mouse cursor at the last frame, or a null Window."},
    {"UIDeleteWindow", UIDeleteWindow, ".xx", "(ui: WindowSystem, window: Window) | Deletes the window or sprite and its children; their script objects become deleted objects. Errors: \"Window belongs to another window system\"."},
    {"UILockToWindow", UILockToWindow, ".xx", "(ui: WindowSystem, window: Window) | Makes the window modal: every sprite and window outside its tree gets no more mouse events (but still hides what is under it) until UIUnlock."},
    {"UIUnlock", Act<Unlock>, ".x", "(ui: WindowSystem) | Ends UILockToWindow."},
    {"UIAddSprite", UIAddSprite, ".xnxnnnn", "(ui: WindowSystem?, id, texture: Texture, x, y, width, height) -> Window | A new sprite, a textured rectangle at (x, y) of width x height pixels of the 2D resolution, shown. A null 2D scene gives a null Window."},
    {"SpriteSetTexture", SpriteSetTexture, ".xx", "(sprite: Window, texture: Texture) | The texture a sprite shows (windows keep theirs)."},
    {"UIAddWindow", UIAddWindow, ".xnnnnn", "(ui: WindowSystem?, id, x, y, width, height) -> Window | A new window at (x, y) of width x height pixels (at most 4096 a side), titled \"Window\", framed by the scene's skin (UISetSkin). A window with neither skin, background colour nor background picture is invisible: give it one of them. A null 2D scene gives a null Window."},
    {"UIAddBitmapWindow", UIAddBitmapWindow, ".xnsnnnn", "(ui: WindowSystem?, id, picture, x, y, width, height) -> Window | A new window showing the picture file as its background (no skin). A null 2D scene gives a null Window."},
    // Window functions
    {"WindowCompare", WindowCompare, ".xx", "(a: Window?, b: Window?) -> bool | True when both are the same sprite or window (two null Windows are the same)."},
    {"WindowGetZOrder", Act<GetZOrder>, ".x", "(window: Window) -> float | The window's depth among the others."},
    {"WindowSetZOrder", Act<SetZOrder>, ".xn", "(window: Window, z) | The window's depth: windows of greater z are drawn first, beneath the others."},
    {"WindowGetRect", WindowGetRect, ".x", "(window: Window) -> Rect | (0, 0, width, height) of the window (only its title bar while it is shaded)."},
    {"WindowGetScreenRect", WindowGetScreenRect, ".x", "(window: Window) -> Rect | The window's rectangle moved to its position (its parent's place, turn and scale not applied)."},
    {"WindowSetCommandList", IfPresent<SetCommandList>, ".xs", "(window: Window?, text) | Compiles a command list for the window or sprite (\"toposition\", \"toalpha\", \"toscale\", \"toangle\", \"show\", \"hide\": see docs/making-a-game.md), replacing the one it had."},
    {"WindowResetCommandList", IfPresent<ResetCommandList>, ".x", "(window: Window?) | Removes the window's command list."},
    {"WindowIsCommandListDone", WindowIsCommandListDone, ".x", "(window: Window?) -> bool | True when the window's command list has nothing left to run (true for a null Window)."},
    {"WindowShow", IfPresent<Show>, ".xb", "(window: Window?, shown) | Shows or hides the window or sprite (and with it its children)."},
    {"WindowIsShown", Act<IsShown>, ".x", "(window: Window) -> bool | True when the window and all its parents are shown."},
    {"WindowSetTitle", IfPresent<SetTitle>, ".xs", "(window: Window?, title) | The window's title text (nothing for a plain sprite)."},
    {"WindowGetTitle", Act<GetTitle>, ".x", "(window: Window) -> string | The window's title text. Errors: \"Sprite is not a window\" for a plain sprite."},
    {"WindowSetBaseWidget", WindowSetBaseWidget, ".xx", "(window: Window?, widget: Widget?) | Makes the widget (with its children) the content of the window, laid out in it. Nothing for a null window or widget or a plain sprite. Errors: \"Widget belongs to another window system\"."},
    {"WindowGetChild", WindowGetChild, ".xn", "(window: Window?, id) -> Widget | The widget of that id in the window's tree, or a null Widget."},
    {"WindowGetParent", WindowGetParent, ".x", "(window: Window) -> Window | The window's parent, or a null Window."},
    {"WindowSetParent", WindowSetParent, ".xx", "(window: Window, parent: Window?) | Hangs the window under another one (NullWindow for none): it then moves, turns, scales and shows with it. A window cannot hang under itself or its own child. Errors: \"Window belongs to another window system\"."},
    {"WindowCompose", Act<Compose>, ".x", "(window: Window) | Lays out and draws the window's picture now (otherwise done when it is next drawn after a change). Errors: \"Sprite is not a window\"."},
    {"WindowGetPosition", SpritePair<&nSprite2D::GetPosition>, ".x", "(window: Window?) -> Vector | The window's position as (x, y, -1); (-1, -1, -1) for a null Window."},
    {"WindowSetPosition", IfPresent<SetPosition>, ".xnn", "(window: Window?, x, y) | Moves the window, in pixels of the 2D resolution (its parent's space when it has one)."},
    {"WindowSetRotation", IfPresent<SetRotation>, ".xn", "(window: Window?, angle) | Turns the window about its pivot, in radians."},
    {"WindowGetSize", SpritePair<&nSprite2D::GetSize>, ".x", "(window: Window?) -> Vector | The window's size as (width, height, -1); (-1, -1, -1) for a null Window."},
    {"WindowSetSize", IfPresent<SetSize>, ".xnn", "(window: Window?, width, height) | Resizes the window (a window's picture is made again, at most 4096 a side)."},
    {"WindowGetPivot", SpritePair<&nSprite2D::GetPivot>, ".x", "(window: Window?) -> Vector | The point the window turns and scales about, as (x, y, -1)."},
    {"WindowSetPivot", IfPresent<SetPivot>, ".xnn", "(window: Window?, x, y) | The point the window turns and scales about, in its own pixels."},
    {"WindowSetScale", IfPresent<SetScale>, ".xnn", "(window: Window?, x, y) | Scales the window across and down (1 is its size)."},
    {"WindowGetOpacity", WindowGetOpacity, ".x", "(window: Window?) -> float | The window's opacity, 0 to 1 (0 for a null Window)."},
    {"WindowSetOpacity", IfPresent<SetOpacity>, ".xn", "(window: Window?, opacity) | The window's opacity, held to 0 to 1."},
    {"WindowSetFlip", IfPresent<SetFlip>, ".xbb", "(window: Window?, u, v) | Mirrors the window's picture across (u) and up and down (v)."},
    {"WindowGetStyle", WindowGetStyle, ".x", "(window: Window?) -> integer | The window's Style bits (0 for a null Window)."},
    {"WindowSetStyle", IfPresent<ReplaceStyle>, ".xn", "(window: Window?, style) | Replaces the window's Style bits."},
    {"WindowAddStyle", IfPresent<AddStyle>, ".xn", "(window: Window?, style) | Sets the Style bits given."},
    {"WindowRemoveStyle", IfPresent<RemoveStyle>, ".xn", "(window: Window?, style) | Clears the Style bits given."},
    {"WindowGetBackgroundPicture", WindowGetBackgroundPicture, ".x", "(window: Window) -> Picture | The window's background picture, or a null Picture. Errors: \"Sprite is not a window\"."},
    {"WindowSetBackgroundPicture", IfPresent<SetBackgroundPicture>, ".xs", "(window: Window?, picture) | Shows the picture file as the window's background, without the skin. A picture that does not load logs a line and the window goes back to its skin."},
    {"WindowSetBackgroundColor", IfPresent<SetBackgroundColor>, ".xn", "(window: Window?, colour) | Fills the window with one colour, a number 0xAABBGGRR (red in the low byte: 0xFF0000FF is opaque red; text colours are written the other way round). The colour shows on a window without skin: one of StyleNoDecoration, or in a scene without UISetSkin."},
    {"WindowCentre", Act<Centre>, ".x", "(window: Window) | Puts the window in the middle of the 2D resolution."},
    {"WindowMoveToBack", Act<MoveToBack>, ".x", "(window: Window) | Moves the window to the end of the draw list, so it is drawn last: over the others, whatever the name says."},
    {"WindowMoveToFront", Act<MoveToFront>, ".x", "(window: Window) | Moves the window to the head of the draw list, so it is drawn first: beneath the others."},
    {"WindowMoveToBackOf", MoveBeside<true>, ".xx", "(window: Window, reference: Window?) | Moves the window just after `reference` in the draw list (drawn over it); to the end for a null Window. Errors: \"Window belongs to another window system\"."},
    {"WindowMoveToFrontOf", MoveBeside<false>, ".xx", "(window: Window, reference: Window?) | Moves the window just before `reference` in the draw list (drawn beneath it); to the head for a null Window."},
    {"WindowForceLayout", Act<ForceLayout>, ".x", "(window: Window) | Lays out and composes the window's picture now, without drawing it."},
    {"WindowInvalidate", Act<Invalidate>, ".x", "(window: Window) | Marks the window's picture to be composed again at its next drawing. Errors: \"Sprite is not a window\"."},
    {"WindowGetCacheTexture", WindowGetCacheTexture, ".x", "(window: Window) -> Texture | The texture the window's composed picture is drawn from. Errors: \"Sprite is not a window\"."},
    {"WindowSetEventHandler", WindowSetEventHandler, ".xnc", "(window: Window?, event, handler) | Calls `handler(event, table)` when the window or sprite gets that Event; for a window event the table holds \"window\", \"cursor_id\", and \"x\" and \"y\", the window's position. Replaces an earlier handler of that event."},
    {"WindowSetEventHandlerWithContext", WindowSetEventHandlerWithContext, ".xn.c", "(window: Window?, event, context: any, handler) | As WindowSetEventHandler, the handler running with `context` as this."},
    {0, 0, 0}};

// NullWindow is 0 under the Window kind, so scripts compare it with WindowCompare. StyleNonSkinned
// repeats StyleNoDecoration's value. Event ids are fixed numbers: EventMove is 13, between
// EventMouseMove and EventShade.
const ScriptConstantDecl g_UIScriptConstants[] = {
    {"NullWindow", 0, objectTypeWindow, "A null Window."},
    {"StyleBlendAdditive", Sprite2DStyleAdditive, ScriptConstantInteger, "Style: the window is added to what is beneath it."},
    {"StyleAlwaysOnTop", Sprite2DStyleAlwaysOnTop, ScriptConstantInteger, "Style: the window stays at the head of the draw list, drawn first, so beneath the others (the name is as old scripts know it)."},
    {"StyleAlwaysBehind", Sprite2DStyleAlwaysBehind, ScriptConstantInteger, "Style: the window stays at the end of the draw list, drawn last, so over the others (the name is as old scripts know it)."},
    {"StyleNonSensitive", Sprite2DStyleNonSensitive, ScriptConstantInteger, "Style: the mouse goes through the window."},
    {"StyleResolutionInvariant", Sprite2DStyleResolutionInvariant, ScriptConstantInteger, "Style: the window's position and size count in the window's own pixels, not the 2D resolution."},
    {"StyleNoDecoration", Sprite2DStyleNoDecoration, ScriptConstantInteger, "Style: a window without the skin (the background colour or picture alone)."},
    {"StyleLockUV", Sprite2DStyleLockUV, ScriptConstantInteger, "Style kept with the window; nothing reads it."},
    {"StyleNoTitleBar", Sprite2DStyleNoTitle, ScriptConstantInteger, "Style: a window without title, title bar or shading."},
    {"StyleMovable", Sprite2DStyleMovable, ScriptConstantInteger, "Style: a left press on the window drags it (EventMove each frame)."},
    {"StyleNonSkinned", Sprite2DStyleNoDecoration, ScriptConstantInteger, "Another name of StyleNoDecoration."},
    {"EventLeftMouseClick", 1, ScriptConstantInteger, "Event: a left click, pressed and released over the same widget."},
    {"EventRightMouseClick", 2, ScriptConstantInteger, "Event: a right click."},
    {"EventMiddleMouseClick", 3, ScriptConstantInteger, "Event: a middle click."},
    {"EventLeftMouseDown", 4, ScriptConstantInteger, "Event: the left button went down over a widget."},
    {"EventRightMouseDown", 5, ScriptConstantInteger, "Event: the right button went down over a widget."},
    {"EventMiddleMouseDown", 6, ScriptConstantInteger, "Event: the middle button went down over a widget."},
    {"EventLeftMouseUp", 7, ScriptConstantInteger, "Event: the left button went up over another widget than it went down on."},
    {"EventRightMouseUp", 8, ScriptConstantInteger, "Event: the right button went up over another widget than it went down on."},
    {"EventMiddleMouseUp", 9, ScriptConstantInteger, "Event: the middle button went up over another widget than it went down on."},
    {"EventMouseEnter", 10, ScriptConstantInteger, "Event: the cursor came over the widget or window."},
    {"EventMouseLeave", 11, ScriptConstantInteger, "Event: the cursor left the widget or window."},
    {"EventMouseMove", 12, ScriptConstantInteger, "Event: the cursor moved over a widget."},
    {"EventShade", 14, ScriptConstantInteger, "Event: the window is about to be shaded (a right press on its title shows its title bar only)."},
    {"EventUnshade", 15, ScriptConstantInteger, "Event: the shaded window is about to be shown whole again."},
    {"EventMove", 13, ScriptConstantInteger, "Event: the window was dragged by the mouse."},
    {0, 0, 0}};

// Functions and constants are installed together, so the Style and Event names exist whenever the
// window functions do.
void RegisterUIScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_UIScriptFunctions);
    ScriptRegisterConstants(v, g_UIScriptConstants);
}
