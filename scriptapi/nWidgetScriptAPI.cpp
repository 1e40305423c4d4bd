// The widget and text functions of the UI family: widgets made in a 2D scene, trees built from
// sizers and containers, text, check-box, bitmap and canvas operations, event handlers, the
// kind conversions, and the widget alignment and text constants.
#include "scriptapi/nWidgetScriptAPI.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "ui/nScene2D.h"
#include "ui/nTextLayout.h"
#include "ui/nUIDevices.h"
#include "ui/nWidget.h"
#include "ui/nWindow.h"
#include "ui/nWindowSystemFont.h"

namespace {

const char kWidgetIsNull[] = "Widget is null";
const char kNotAWidget[] = "Object is not a widget";
const char kNotInContainer[] = "Widget not in container";
const char kOtherWindowSystem[] = "Widget belongs to another window system";

const int32_t kTextSizeMax = 4096;  // no glyph is seen beyond a window's largest edge

// Widget kinds are treated as one contiguous range from objectTypeWidget to objectTypeCheckWidget.
// A kind placed outside that range is rejected by the nWidget* reader below as not a widget.
bool IsWidgetKind(int32_t type) { return type >= objectTypeWidget && type <= objectTypeCheckWidget; }

// The object kind scripts see a widget as, by its class.
int32_t ObjectKindOf(const nWidget& widget)
{
    // All three sizer classes map to one script kind, so vertical and horizontal sizers are both
    // SizerWidget objects. Any class not listed, including a plain widget, maps to the generic
    // Widget kind. This mapping is what ties each script kind to a C++ class for the casts below.
    switch (widget.GetKind()) {
        case WidgetKindSizer:
        case WidgetKindVSizer:
        case WidgetKindHSizer: return objectTypeSizerWidget;
        case WidgetKindContainer: return objectTypeContainerWidget;
        case WidgetKindSpacer: return objectTypeSpacerWidget;
        case WidgetKindText: return objectTypeTextWidget;
        case WidgetKindCanvas: return objectTypeCanvasWidget;
        case WidgetKindBitmap: return objectTypeBitmapWidget;
        case WidgetKindCheck: return objectTypeCheckWidget;
        default: return objectTypeWidget;
    }
}

// Whether a widget is of the class W reads it as.
template<class W> bool IsOfClass(const nWidget& widget) { return ObjectKindOf(widget) == ScriptObjectKind<W>::value; }

// A widget of exactly the kind of W: the object's kind, then its native's class.
template<class W>
bool ReadExact(ScriptStackHandler& s, SQInteger arg, W*& out, bool orNull)
{
    // The native is read under W's own kind. A false answer from GetObjectOrNull is passed up
    // unchanged. A script null leaves widget at 0, which is handled next according to orNull.
    nWidget* widget = 0;
    if (!s.GetObjectOrNull(arg, ScriptObjectKind<W>::value, &widget)) return false;
    // With orNull (the ScriptOrNullArg overloads), null is a valid answer and out becomes 0.
    // Without it, null is an error, so such a caller never receives a null W*.
    if (!widget) {
        if (orNull) {
            out = 0;
            return true;
        }
        s.Error("CObject is null");
        return false;
    }
    // The script-side kind alone is not enough: the native's class must also map to W's kind. The
    // message names the expected kind and the kind ObjectKindOf gives for the native.
    if (!IsOfClass<W>(*widget)) {
        s.Error(nString::Format("Expected '%s' got '%s'", GetObjectTypeName(ScriptObjectKind<W>::value),
                                GetObjectTypeName(ObjectKindOf(*widget)))
                    .GetCStr());
        return false;
    }
    // This downcast is valid only because of the class check above.
    out = static_cast<W*>(widget);
    return true;
}

}

bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nWidget*& out)
{
    // Kind 0 reads the native of any object. The kind is then read separately from VM stack index
    // arg + 1, the same offset by which the event-handler code turns an argument number into a
    // stack index.
    void* native = 0;
    if (!s.GetObjectOrNull(arg, 0, &native)) return false;
    int32_t type = objectTypeUndefined;
    // If this call fails, type stays objectTypeUndefined, which IsWidgetKind rejects.
    ScriptGetNativeObjectType(s.GetVM(), arg + 1, &type);
    // A deleted object gets the frame's words; every answer below that is not an error sets out.
    if (type == objectTypeDeleted && !s.GetObject(arg, objectTypeWidget, &native)) return false;
    if (!IsWidgetKind(type)) {
        s.Error(kNotAWidget);
        return false;
    }
    // This overload has no or-null form, so a widget object with a null native is an error.
    if (!native) {
        s.Error(kWidgetIsNull);
        return false;
    }
    // out is written only on success, so a caller must not read it after false.
    out = static_cast<nWidget*>(native);
    return true;
}

// These plain class readers reject null. The ScriptOrNullArg overloads that follow accept null and
// hand back 0.
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nSizerWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nContainerWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nCanvasWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nTextWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nBitmapWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nCheckWidget*& out) { return ReadExact(s, arg, out, false); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nSizerWidget> o) { return ReadExact(s, arg, o.out, true); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nContainerWidget> o) { return ReadExact(s, arg, o.out, true); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nCanvasWidget> o) { return ReadExact(s, arg, o.out, true); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nTextWidget> o) { return ReadExact(s, arg, o.out, true); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nBitmapWidget> o) { return ReadExact(s, arg, o.out, true); }
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, ScriptOrNullArg<nCheckWidget> o) { return ReadExact(s, arg, o.out, true); }

SQInteger ScriptReturnWidget(ScriptStackHandler& s, nWidget* widget)
{
    // The object is tagged with the kind of the native's class. An nWidget* returned by
    // SizerAddWidget or ContainerAddWidget therefore reaches the script with its own kind. A null
    // pointer becomes a null object of kind Widget.
    return s.ReturnObject(static_cast<void*>(widget), widget ? ObjectKindOf(*widget) : objectTypeWidget, false);
}

namespace {

// A whole number of a table value: an integer, or a float truncated (NaN gives 0) and held in
// 32 bits. False for other types.
bool WholeValue(HSQUIRRELVM v, SQInteger index, int64_t& out)
{
    SQInteger i;
    SQFloat f;
    // The type is checked before reading. A bool or string is never coerced; it gives false, and
    // the caller then ignores the value.
    if (sq_gettype(v, index) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(v, index, &i))) {
        out = i;
        return true;
    }
    if (sq_gettype(v, index) == OT_FLOAT && SQ_SUCCEEDED(sq_getfloat(v, index, &f))) {
        // Floats are clamped to the int32 range before the cast, so the cast cannot overflow. For
        // example, 3.9 gives 3, -3.9 gives -3 and 1e12 gives 2147483647. NaN, the only value
        // unequal to itself, gives 0. Integers are passed through above without clamping.
        out = f == f ? (int64_t)std::max(-2147483648.0, std::min(2147483647.0, (double)f)) : 0;
        return true;
    }
    return false;
}

// Clamps to 1..kTextSizeMax: 0 or a negative size gives 1, and 10000 gives 4096.
int32_t TextSize(int64_t size) { return (int32_t)std::max<int64_t>(1, std::min<int64_t>(kTextSizeMax, size)); }
// Tracking and heading add value x size to every character and line: held to +-64, so that the
// 26.6 widths of lines stay within their ints at the largest size.
int32_t TextSpacing(int64_t value) { return (int32_t)std::max<int64_t>(-64, std::min<int64_t>(64, value)); }

// One word of a table: its index in words, or -1.
int32_t WordIndex(const char* word, const char* const* words, int32_t count)
{
    // This is a linear, case-sensitive search, so "Left" does not match "left". The index found is
    // stored directly as the alignment or format value, so the order of each word table defines
    // those numbers.
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(word, words[i]) == 0) return i;
    return -1;
}

}

// Walks every key of the table with sq_next and applies only the known keys. Fields whose keys are
// absent keep their incoming value, so callers pass in either a widget's current parameters or
// defaults.
void ScriptParseTextParameters(HSQUIRRELVM v, SQInteger index, nTextParameters& parameters)
{
    static const char* const kAlignments[] = {"left", "right", "center", "justify"};
    static const char* const kFormats[] = {"standard", "paragraph", "column"};
    const SQInteger top = sq_gettop(v);
    // A negative index is relative to the top, and each push would shift what it points to. It is
    // therefore made absolute before the iterator is pushed: with top 5, index -1 becomes 5.
    const SQInteger table = index < 0 ? top + 1 + index : index;
    // The null pushed here is sq_next's iterator. Each successful step pushes a key and a value
    // above it.
    sq_pushnull(v);
    while (SQ_SUCCEEDED(sq_next(v, table))) {
        const SQChar* key = 0;
        const SQChar* word = 0;
        int64_t number = 0;
        // Keys that are not strings are skipped silently; only unknown string keys are logged.
        if (sq_gettype(v, -2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -2, &key))) {
            // Both readings are tried on every value, and each key uses the one it needs. A value
            // of the wrong type for its key is ignored without a log line.
            const bool isWord = sq_gettype(v, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, -1, &word));
            const bool isNumber = WholeValue(v, -1, number);
            if (std::strcmp(key, "size") == 0) {
                if (isNumber) parameters.size = TextSize(number);
            } else if (std::strcmp(key, "color") == 0) {
                if (isNumber) {
                    const uint32_t c = (uint32_t)number;  // 0xRRGGBBAA
                    // Worked example: 0x336699FF gives red 0x33, green 0x66, blue 0x99 and alpha
                    // 0xFF.
                    parameters.red = (c >> 24) & 0xFF;
                    parameters.green = (c >> 16) & 0xFF;
                    parameters.blue = (c >> 8) & 0xFF;
                    parameters.alpha = c & 0xFF;
                }
            } else if (std::strcmp(key, "align") == 0) {
                // -2 marks a value that is not a string: nothing is set and nothing is logged. -1
                // means a string missing from the table, and only then is the word logged, so word
                // is printed only once it was read.
                const int32_t at = isWord ? WordIndex(word, kAlignments, 4) : -2;
                if (at >= 0) parameters.alignment = at;
                else if (at == -1) *g_log << "[*] unknown text alignment command '" << word << "'.\n";
            } else if (std::strcmp(key, "format") == 0) {
                const int32_t at = isWord ? WordIndex(word, kFormats, 3) : -2;
                if (at >= 0) parameters.format = at;
                else if (at == -1) *g_log << "[*] unknown text format command '" << word << "'.\n";
            } else if (std::strcmp(key, "tracking") == 0) {
                if (isNumber) parameters.tracking = TextSpacing(number);
            } else if (std::strcmp(key, "heading") == 0) {
                if (isNumber) parameters.heading = TextSpacing(number);
            } else {
                *g_log << "[*] unknown text attribute '" << key << "'.\n";
            }
        }
        // Pops the key and value, leaving the iterator in place for the next sq_next.
        sq_pop(v, 2);
    }
    // Restores the entry height, which also drops the iterator left after sq_next fails at the end
    // of the table.
    sq_settop(v, top);
}

namespace {

// The shape of a function of (object, values...): its object class and its values.
template<class F> struct WidgetFunctionShape;
// Matches only function pointers whose first parameter is an object pointer. Values holds decayed
// copies of the other parameters, such as const char* and plain numbers, so they can be
// default-constructed and then filled by s.Args.
template<class R, class C, class... A> struct WidgetFunctionShape<R (*)(C*, A...)>
{
    typedef R Result;
    typedef C Self;
    typedef std::tuple<typename std::decay<A>::type...> Values;
};

// (object, values...) -> F(object, values...) when the object is there; a null object is
// ignored (nothing happens, the script gets null).
template<auto F>
SQInteger IfWidgetPresent(HSQUIRRELVM v)
{
    // The type of F's first parameter selects which ScriptReadArg reads the object, and
    // ScriptOrNull makes a script null acceptable. The other arguments are still read and checked
    // for a null object, so a bad argument is an error either way.
    typedef WidgetFunctionShape<decltype(F)> S;
    ScriptStackHandler s(v);
    typename S::Self* self;
    typename S::Values values;
    // std::apply expands the tuple in order: script argument 2 fills the first value, argument 3
    // the second, and so on.
    if (!std::apply([&](auto&... a) { return s.Args(ScriptOrNull(self), a...); }, values)) return SQ_ERROR;
    if (self) std::apply([&](auto&... a) { F(self, a...); }, values);
    // Any result of F is dropped; the script always gets null.
    return s.Return();
}

// The window-system font of that name, or the system font; NULL without fonts.
nWindowSystemFont* FindFont(nOrvex* engine, const char* name)
{
    // Any missing link gives null: no engine, no UI devices or no font list. FindWindowSystemFont
    // alone decides what an unknown name yields.
    const nUIDevices* devices = engine ? engine->GetUIDevices() : 0;
    nWindowSystemFonts* fonts = devices ? devices->fonts : 0;
    return fonts ? fonts->FindWindowSystemFont(name) : 0;
}

// A widget outside any scene gives a null engine, which FindFont turns into a null font.
nOrvex* EngineOf(const nWidget* widget) { return widget->GetScene() ? widget->GetScene()->GetEngine() : 0; }

SQInteger ReturnWidgetRect(ScriptStackHandler& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Returning 1 tells Squirrel the pushed Rect on top is the result. On failure the error is
    // returned instead.
    if (!ScriptPushRect(s.GetVM(), x0, y0, x1, y1)) return s.Error("Failed to create Rect instance.");
    return 1;
}

// Colour bytes from script numbers: held to 0..255, NaN gives 0.
int32_t ColourByte(float value) { return value == value ? (int32_t)std::max(0.0f, std::min(255.0f, value)) : 0; }

// Widget creation: a null ui gives a null object of the result's kind.

template<int32_t Kind, class Make>
SQInteger AddWidget(ScriptStackHandler& s, nScene2D* ui, Make make)
{
    // make() is skipped for a null ui, which matters because every lambda below dereferences ui.
    // The null object is still tagged with the result kind.
    if (!ui) return s.ReturnObject(0, Kind, false);
    // The kind returned is taken from the new widget's class and agrees with Kind for each lambda
    // below.
    return ScriptReturnWidget(s, make());
}

SQInteger UIAddCanvasWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id, width, height;
    // All arguments are read before the null check, so a bad width or height is an error even when
    // ui is null.
    if (!s.Args(ScriptOrNull(ui), id, width, height)) return SQ_ERROR;
    return AddWidget<objectTypeCanvasWidget>(s, ui, [&] { return new nCanvasWidget(ui, id, width, height); });
}

// One body serves both sizer entries; the Horizontal flag passed to nSizerWidget picks the
// direction.
template<bool Horizontal>
SQInteger UIAddSizerWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    if (!s.Args(ScriptOrNull(ui), id)) return SQ_ERROR;
    return AddWidget<objectTypeSizerWidget>(s, ui, [&] { return new nSizerWidget(ui, id, Horizontal); });
}

SQInteger UIAddContainerWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    if (!s.Args(ScriptOrNull(ui), id)) return SQ_ERROR;
    return AddWidget<objectTypeContainerWidget>(s, ui, [&] { return new nContainerWidget(ui, id); });
}

SQInteger UIAddSpacerWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    if (!s.Args(ScriptOrNull(ui), id)) return SQ_ERROR;
    return AddWidget<objectTypeSpacerWidget>(s, ui, [&] { return new nSpacerWidget(ui, id); });
}

SQInteger UIAddBitmapWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    const char* picture;
    if (!s.Args(ScriptOrNull(ui), id, picture)) return SQ_ERROR;
    // The picture is set inside make, so a null ui never loads a picture.
    return AddWidget<objectTypeBitmapWidget>(s, ui, [&] {
        nBitmapWidget* bitmap = new nBitmapWidget(ui, id);
        bitmap->SetPicture(picture);
        return bitmap;
    });
}

SQInteger UIAddStaticTextWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    const char* text;
    const char* font;
    if (!s.Args(ScriptOrNull(ui), id, text, font)) return SQ_ERROR;
    // Text widgets start at size 16. Whatever FindFont returns for the name, possibly null, is
    // passed to the constructor.
    return AddWidget<objectTypeTextWidget>(s, ui, [&] { return new nTextWidget(ui, id, text, FindFont(ui->GetEngine(), font), 16); });
}

SQInteger UIAddCheckWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    int32_t id;
    const char* label;
    const char* font;
    bool state;
    if (!s.Args(ScriptOrNull(ui), id, label, font, state)) return SQ_ERROR;
    return AddWidget<objectTypeCheckWidget>(s, ui, [&] {
        // The state is applied after construction, inside make, so it is skipped for a null ui.
        nCheckWidget* check = new nCheckWidget(ui, id, label, FindFont(ui->GetEngine(), font), 16);
        check->SetState(state);
        return check;
    });
}

// Destroyed at once (after the routing pass when a handler asks): its parent, cells, window and
// the input states forget it, and every script object of it reads as a deleted native.
SQInteger UIDeleteWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nScene2D* ui;
    nWidget* widget;
    // Unlike the creation functions, ui has no or-null form here, so both a null ui and a null
    // widget are errors.
    if (!s.Args(ui, widget)) return SQ_ERROR;
    // Refuses widgets of another scene, so ui->DeleteWidget only sees its own widgets.
    if (widget->GetScene() != ui) return s.Error(kOtherWindowSystem);
    ui->DeleteWidget(widget);
    return s.Return();
}

// Tree building and layout.

SQInteger SizerAddWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nSizerWidget* sizer;
    nWidget* widget;
    // Only the sizer may be null; the widget is required. The result is whatever AddWidget
    // returns, re-tagged by its class.
    if (!s.Args(ScriptOrNull(sizer), widget)) return SQ_ERROR;
    return ScriptReturnWidget(s, sizer ? sizer->AddWidget(widget) : 0);
}

// This wrapper exists so that IfWidgetPresent derives four float arguments after the sizer.
void SetBorderSize(nSizerWidget* sizer, float left, float top, float right, float bottom)
{
    sizer->SetBorderSize(left, top, right, bottom);
}
// The bool parameter still makes IfWidgetPresent read and type-check a second argument.
void SetDrawDelimiter(nSizerWidget*, bool) {}

SQInteger ContainerAddWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nContainerWidget* container;
    nWidget* widget;
    float x, y, width, height;
    // The cell values are passed to AddWidget as read, with no range check here.
    if (!s.Args(ScriptOrNull(container), widget, x, y, width, height)) return SQ_ERROR;
    return ScriptReturnWidget(s, container ? container->AddWidget(widget, x, y, width, height) : 0);
}

// The widget's cell moves to (x, y), keeping its size.
SQInteger ContainerWidgetSetPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nContainerWidget* container;
    nWidget* widget;
    float x, y;
    // Both objects are required. MoveWidget answering false becomes the "Widget not in container"
    // script error.
    if (!s.Args(container, widget, x, y)) return SQ_ERROR;
    if (!container->MoveWidget(widget, x, y)) return s.Error(kNotInContainer);
    return s.Return();
}

// These thin wrappers give OnWidget a function type to derive its arguments from. Each takes
// nWidget*, so any widget kind is accepted.
void SetHAlign(nWidget* widget, int32_t align) { widget->SetHAlign(align); }
void SetVAlign(nWidget* widget, int32_t align) { widget->SetVAlign(align); }
void SetFormattingSize(nWidget* widget, float x, float y) { widget->SetFormattingSize(x, y); }
void SetHidden(nWidget* widget, bool hidden) { widget->SetHidden(hidden); }
bool IsHidden(nWidget* widget) { return widget->IsHidden(); }
// The script bool becomes 1 or 0 for SetSensitive.
void SetSensitive(nWidget* widget, bool sensitive) { widget->SetSensitive(sensitive ? 1 : 0); }

template<auto F>
SQInteger OnWidget(HSQUIRRELVM v)
{
    // Works like IfWidgetPresent, but the widget is required, and a non-void result of F (as with
    // IsHidden) is returned to the script.
    typedef WidgetFunctionShape<decltype(F)> S;
    ScriptStackHandler s(v);
    nWidget* widget;
    typename S::Values values;
    if (!std::apply([&](auto&... a) { return s.Args(widget, a...); }, values)) return SQ_ERROR;
    // if constexpr discards the branch not taken, so a void F never reaches s.Return(value).
    if constexpr (std::is_void<typename S::Result>::value) {
        std::apply([&](auto&... a) { F(widget, a...); }, values);
        return s.Return();
    } else {
        return s.Return(std::apply([&](auto&... a) { return F(widget, a...); }, values));
    }
}

SQInteger WidgetGetRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    if (!s.Args(widget)) return SQ_ERROR;
    // Reads the content rectangle as last stored; calling this does not lay the widget out.
    const nWidgetRect& r = widget->GetContentRect();
    return ReturnWidgetRect(s, r.x0, r.y0, r.x1, r.y1);
}

// The content rectangle's top-left corner through the owner window's world transform (kind
// Widget only).
SQInteger WidgetGetScreenPosition(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    // Reads argument 1 with the exact kind Widget rather than through ScriptReadArg, which accepts
    // every widget kind. This is why the table entry asks for CastToWidget first.
    if (!s.GetObject(1, objectTypeWidget, &widget)) return SQ_ERROR;
    float x = (float)widget->GetContentRect().x0, y = (float)widget->GetContentRect().y0;
    if (const nWindow* window = widget->GetOwnerWindow()) {
        const nMatrix3& m = window->GetWorldTransform();
        // Applies m as the top two rows of a row-major affine matrix. For example, with m[2] =
        // 100, m[5] = 50 and no turn or scale, (10, 20) becomes (110, 70). Without an owner window
        // the point stays window-local.
        const float wx = m.m[0] * x + m.m[1] * y + m.m[2], wy = m.m[3] * x + m.m[4] * y + m.m[5];
        x = wx;
        y = wy;
    }
    return s.Return(nVector(x, y, 0.0f));
}

// handler(id, event) for the event id, called with context as 'this' (null: the root table).
SQInteger SetWidgetEventHandler(ScriptStackHandler& s, nWidget* widget, int32_t id, SQInteger contextArg, SQInteger closureArg)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(s.GetVM());
    if (!vm) return s.Error("Internal failure");
    HSQOBJECT closure, context;
    // closureArg and contextArg are argument numbers; adding 1 gives their VM stack index.
    sq_getstackobj(s.GetVM(), closureArg + 1, &closure);
    nScriptObject* self = 0;
    // contextArg 0 means the variant without a context. A script null context also leaves self at
    // 0.
    if (contextArg > 0 && s.GetType(contextArg) != OT_NULL) {
        sq_getstackobj(s.GetVM(), contextArg + 1, &context);
        self = new nSquirrelObject(vm, context);
    }
    // The closure and the optional context are wrapped in new nSquirrelObject instances and handed
    // to the widget with the caller's line.
    widget->SetHandler(id, new nSquirrelObject(vm, closure), self, s.GetCallerLine());
    return s.Return();
}

SQInteger WidgetSetEventHandler(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    int32_t id;
    // s.Args skips the closure slot; SetWidgetEventHandler then takes the closure from argument 3
    // directly.
    if (!s.Args(widget, id, ScriptSkip)) return SQ_ERROR;
    return SetWidgetEventHandler(s, widget, id, 0, 3);
}

SQInteger WidgetSetEventHandlerWithContext(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    int32_t id;
    // Here the context sits at argument 3 and the closure at argument 4.
    if (!s.Args(widget, id, ScriptSkip, ScriptSkip)) return SQ_ERROR;
    return SetWidgetEventHandler(s, widget, id, 3, 4);
}

// Kind conversions: the same native under another kind. Converting to a class kind checks the
// widget's class: another class gives a null object of that kind and one line.

SQInteger CastToWidget(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    if (!s.Args(widget)) return SQ_ERROR;
    // Re-tags the same pointer as kind Widget without a class check, since every widget class is a
    // widget.
    return s.ReturnObject(static_cast<void*>(widget), objectTypeWidget, false);
}

template<class W>
SQInteger WidgetTo(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nWidget* widget;
    // Uses the same exact-kind read as WidgetGetScreenPosition, then checks the class separately.
    if (!s.GetObject(1, objectTypeWidget, &widget)) return SQ_ERROR;
    const int32_t kind = ScriptObjectKind<W>::value;
    if (!IsOfClass<W>(*widget)) {
        *g_log << "[*] Widget " << widget->GetId() << " is not a " << GetObjectTypeName(kind) << ".\n";
        // A class mismatch is not an error: it logs one line and returns a null object of the
        // requested kind.
        return s.ReturnObject(0, kind, false);
    }
    return s.ReturnObject(static_cast<void*>(widget), kind, false);
}

// Canvas, bitmap, text and check-box functions.

SQInteger CanvasWidgetLock(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCanvasWidget* canvas;
    if (!s.Args(canvas)) return SQ_ERROR;
    // A missing picture, or one without pixels, gives a null Picture object.
    nPicture* picture = canvas->GetPicture();
    return s.ReturnObject(picture && picture->GetPixels() ? picture : 0, objectTypePicture, false);
}

// Unlocking only invalidates the canvas; nothing here enforces pairing it with CanvasWidgetLock.
void UnlockCanvas(nCanvasWidget* canvas) { canvas->Invalidate(); }
void SetPicture(nBitmapWidget* bitmap, const char* n) { bitmap->SetPicture(n); }
void SetText(nTextWidget* text, const char* value) { text->SetText(value); }

// Text settings go through the parameter record, which invalidates the widget when one changed.
template<class Change>
void ChangeParameters(nTextWidget* text, Change change)
{
    // This is a read-modify-write, so fields the change leaves alone keep their values. Writing
    // the whole record back is what lets SetParameters see a change.
    nTextParameters parameters = text->GetParameters();
    change(parameters);
    text->SetParameters(parameters);
}

void SetTextSize(nTextWidget* text, int32_t size)
{
    // Applies the same 1..4096 clamp as the table key "size".
    ChangeParameters(text, [&](nTextParameters& p) { p.size = TextSize(size); });
}
void SetTextAlignment(nTextWidget* text, int32_t a)
{
    // The alignment and format numbers pass unchecked here, while the table form accepts only
    // known words.
    ChangeParameters(text, [&](nTextParameters& p) { p.alignment = a; });
}
void SetTextFormat(nTextWidget* text, int32_t f)
{
    ChangeParameters(text, [&](nTextParameters& p) { p.format = f; });
}

void SetTextColor(nTextWidget* text, float red, float green, float blue, float alpha)
{
    ChangeParameters(text, [&](nTextParameters& p) {
        // Each float is clamped by ColourByte, so 300 gives 255, -5 gives 0 and 127.9 gives 127.
        p.red = ColourByte(red);
        p.green = ColourByte(green);
        p.blue = ColourByte(blue);
        p.alpha = ColourByte(alpha);
    });
}

SQInteger TextSetParameters(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nTextWidget* text;
    // The table is skipped by s.Args and parsed from VM index 3, one above its argument number 2.
    // A null text widget leaves the table unread.
    if (!s.Args(ScriptOrNull(text), ScriptSkip)) return SQ_ERROR;
    if (text) ChangeParameters(text, [&](nTextParameters& p) { ScriptParseTextParameters(v, 3, p); });
    return s.Return();
}

// The size of a text laid out in a box with the default parameters changed by the table.
SQInteger TextComputeRect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* text;
    const char* font;
    // Argument 1 (the box) and argument 4 (the table) are skipped here and read directly: the box
    // from VM index 2 and the table from index 5.
    if (!s.Args(ScriptSkip, text, font, ScriptSkip)) return SQ_ERROR;
    // r starts at zero so the box has defined values before ScriptGetRect fills it.
    int32_t r[4] = {0, 0, 0, 0};
    ScriptGetRect(v, 2, r);
    // Default parameters are used instead of a widget's, so only the table's keys differ from the
    // defaults.
    nTextParameters parameters;
    ScriptParseTextParameters(v, 5, parameters);
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    // With no widget to ask, the font is looked up through the VM's engine. A missing VM or engine
    // gives a null font.
    parameters.font = FindFont(vm ? vm->GetEngine() : 0, font);
    nTextBox box;
    box.x0 = r[0];
    box.y0 = r[1];
    box.x1 = r[2];
    box.y1 = r[3];
    nTextLayout layout;
    // layout is local scratch, so measuring changes no widget.
    const nTextBox measured = MeasureText(layout, text, parameters, box);
    return ReturnWidgetRect(s, measured.x0, measured.y0, measured.x1, measured.y1);
}

void SetState(nCheckWidget* check, bool state) { check->SetState(state); }
void SetLabel(nCheckWidget* check, const char* label) { check->GetLabel().SetText(label); }
// Goes through SetTextSize, so the label gets the same 1..4096 clamp.
void SetLabelSize(nCheckWidget* check, int32_t size) { SetTextSize(&check->GetLabel(), size); }

void SetLabelFont(nCheckWidget* check, const char* name)
{
    // A check outside any scene resolves to a null font, which is still written into the label.
    nWindowSystemFont* font = FindFont(EngineOf(check), name);
    ChangeParameters(&check->GetLabel(), [&](nTextParameters& p) { p.font = font; });
}

SQInteger CheckWidgetGetState(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCheckWidget* check;
    if (!s.Args(ScriptOrNull(check))) return SQ_ERROR;
    // A null check box reads as false, not as an error.
    return s.Return(check && check->GetState());
}

SQInteger CheckWidgetGetText(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nCheckWidget* check;
    if (!s.Args(ScriptOrNull(check))) return SQ_ERROR;
    // The label is a text widget held inside the check box. Upcasting to nWidget* before void*
    // gives the same pointer form as other widget objects carry, which the readers cast back from
    // nWidget*.
    return s.ReturnObject(check ? static_cast<void*>(static_cast<nWidget*>(&check->GetLabel())) : 0, objectTypeTextWidget, false);
}

}

// Each entry holds a script name, its C function, a Squirrel type mask whose first character
// covers the 'this' slot, and the script-facing documentation. The list ends with a zero entry.
const ScriptFunctionDecl g_WidgetScriptFunctions[] = {
    // Widget creation
    {"UIAddCanvasWidget", UIAddCanvasWidget, ".xnnn", "(ui: WindowSystem?, id, width, height) -> CanvasWidget | A new canvas widget with its own picture of width x height pixels to draw into (CanvasWidgetLock). Widgets are shown once they are in a window's tree (WindowSetBaseWidget, SizerAddWidget, ContainerAddWidget). A null 2D scene gives a null object."},
    {"UIAddHorizontalSizerWidget", UIAddSizerWidget<true>, ".xn", "(ui: WindowSystem?, id) -> BaseSizer | A new sizer that lays its children out side by side, left to right (see WidgetSetFormattingSize). A null 2D scene gives a null object."},
    {"UIAddVerticalSizerWidget", UIAddSizerWidget<false>, ".xn", "(ui: WindowSystem?, id) -> BaseSizer | A new sizer that lays its children out one under the other. A null 2D scene gives a null object."},
    {"UIAddContainerWidget", UIAddContainerWidget, ".xn", "(ui: WindowSystem?, id) -> ContainerWidget | A new container whose children sit in cells at given places (ContainerAddWidget). A null 2D scene gives a null object."},
    {"UIAddSpacerWidget", UIAddSpacerWidget, ".xn", "(ui: WindowSystem?, id) -> SpacerWidget | A new empty widget that only takes room in a sizer. A null 2D scene gives a null object."},
    {"UIAddBitmapWidget", UIAddBitmapWidget, ".xns", "(ui: WindowSystem?, id, picture) -> BitmapWidget | A new widget showing the picture file of that name. A null 2D scene gives a null object."},
    {"UIAddStaticTextWidget", UIAddStaticTextWidget, ".xnss", "(ui: WindowSystem?, id, text, font) -> TextWidget | A new text widget in white at 16 pixels, with the window-system font of that name (\"default\" for the player's DejaVu Sans, or a font loaded by UILoadFont). The text may change colour and size inline: ~~Color(r, g, b, a) and ~~Size(n). A null 2D scene gives a null object."},
    {"UIAddCheckWidget", UIAddCheckWidget, ".xnssb", "(ui: WindowSystem?, id, label, font, state) -> CheckWidget | A new check box with its label (16 pixels, that font), ticked when `state` is true. A click does not turn it by itself: its handler turns it, `WidgetSetEventHandler(check, EventLeftMouseClick, function(event, table) { CheckWidgetSetState(check, !CheckWidgetGetState(check)); });`. Its pictures are ui/ui_check_true.tga and ui/ui_check_false.tga of the game. A null 2D scene gives a null object."},
    {"UIDeleteWidget", UIDeleteWidget, ".xx", "(ui: WindowSystem, widget: Widget) | Destroys the widget (and its children) at once, wherever it hangs; its script objects become deleted objects. Errors: \"Widget belongs to another window system\"."},
    // Tree building and layout
    {"SizerAddWidget", SizerAddWidget, ".xx", "(sizer: BaseSizer?, widget: Widget) -> Widget | Appends the widget to the sizer's children and gives it back with its own kind; a widget already there is not added twice. A null sizer adds nothing."},
    {"SizerSetBorderSize", IfWidgetPresent<SetBorderSize>, ".xnnnn", "(sizer: BaseSizer?, left, top, right, bottom) | The empty border (pixels) the sizer keeps inside its edges."},
    {"SizerSetDrawDelimiter", IfWidgetPresent<SetDrawDelimiter>, ".xb", "(sizer: BaseSizer?, draw) | Does nothing; kept for old scripts."},
    {"ContainerAddWidget", ContainerAddWidget, ".xxnnnn", "(container: ContainerWidget?, widget: Widget, x, y, width, height) -> Widget | Puts the widget in the container in a cell at (x, y) of width x height pixels and gives it back with its own kind. A null container adds nothing."},
    {"ContainerWidgetSetPosition", ContainerWidgetSetPosition, ".xxnn", "(container: ContainerWidget, widget: Widget, x, y) | Moves the widget's cell in the container to (x, y), keeping its size. Errors: \"Widget not in container\"."},
    {"WidgetSetHAlign", OnWidget<SetHAlign>, ".xn", "(widget: Widget, align) | Where the widget sits across the room it is given: a WidgetAlign constant."},
    {"WidgetSetVAlign", OnWidget<SetVAlign>, ".xn", "(widget: Widget, align) | Where the widget sits up and down the room it is given: a WidgetAlign constant."},
    {"WidgetSetFormattingSize", OnWidget<SetFormattingSize>, ".xnn", "(widget: Widget, x, y) | The widget's share of the room in a sizer: the room left is shared out in proportion to these numbers along the sizer's direction."},
    {"WidgetSetHidden", OnWidget<SetHidden>, ".xb", "(widget: Widget, hidden) | Hides or shows the widget (a hidden widget takes no room and gets no events)."},
    {"WidgetIsHidden", OnWidget<IsHidden>, ".x", "(widget: Widget) -> bool | Whether the widget is hidden."},
    {"WidgetGetRect", WidgetGetRect, ".x", "(widget: Widget) -> Rect | The widget's rectangle in its window at the last layout (pixels)."},
    {"WidgetGetScreenPosition", WidgetGetScreenPosition, ".x", "(widget: Widget) -> Vector | The top-left corner of the widget on the 2D layer (its window's place, turn and scale applied), as (x, y, 0). It takes an object of the kind Widget: CastToWidget first."},
    {"WidgetSetSensitive", OnWidget<SetSensitive>, ".xb", "(widget: Widget, sensitive) | Stores the flag; nothing reads it (events reach every widget shown)."},
    {"WidgetSetEventHandler", WidgetSetEventHandler, ".xnc", "(widget: Widget, event, handler) | Calls `handler(event, table)` when the widget gets that Event; the table holds \"window\", \"widget\" (the widget under the cursor), \"id\" (the id of the widget whose handler runs), \"x\" and \"y\" (the cursor in 2D pixels), \"left_down\", \"middle_down\", \"right_down\" and \"cursor_id\". A widget without a handler passes the event up to its parents and then its window. Replaces an earlier handler of that event."},
    {"WidgetSetEventHandlerWithContext", WidgetSetEventHandlerWithContext, ".xn.c", "(widget: Widget, event, context: any, handler) | As WidgetSetEventHandler, the handler running with `context` as this (a script instance whose members it uses)."},
    // Kind conversions
    {"CastToWidget", CastToWidget, ".x", "(widget: Widget) -> Widget | The same widget as an object of the kind Widget, which every widget function takes."},
    {"WidgetToBitmap", WidgetTo<nBitmapWidget>, ".x", "(widget: Widget) -> BitmapWidget | The widget as a BitmapWidget object; a null one, with a line, when it is not a bitmap widget."},
    {"WidgetToText", WidgetTo<nTextWidget>, ".x", "(widget: Widget) -> TextWidget | The widget as a TextWidget object; a null one, with a line, when it is not a text widget."},
    {"WidgetToCheck", WidgetTo<nCheckWidget>, ".x", "(widget: Widget) -> CheckWidget | The widget as a CheckWidget object; a null one, with a line, when it is not a check box."},
    // Canvas, bitmap, text and check box
    {"CanvasWidgetLock", CanvasWidgetLock, ".x", "(canvas: CanvasWidget) -> Picture | The canvas picture, to draw into with the Picture functions; call CanvasWidgetUnlock after drawing."},
    {"CanvasWidgetUnlock", IfWidgetPresent<UnlockCanvas>, ".x", "(canvas: CanvasWidget?) | Tells the window that the canvas changed, so it is drawn again."},
    {"BitmapSetPicture", IfWidgetPresent<SetPicture>, ".xs", "(bitmap: BitmapWidget?, picture) | Shows the picture file of that name."},
    {"TextSetText", ScriptSet<SetText>, ".xs", "(text: TextWidget, value) | The text the widget shows (inline ~~Color(r, g, b, a) and ~~Size(n) commands change colour and size)."},
    {"TextSetSize", IfWidgetPresent<SetTextSize>, ".xn", "(text: TextWidget?, size) | The text size in pixels (1 to 4096)."},
    {"TextSetColor", IfWidgetPresent<SetTextColor>, ".xnnnn", "(text: TextWidget?, red, green, blue, alpha) | The text colour, each part 0 to 255."},
    {"TextSetAlignment", IfWidgetPresent<SetTextAlignment>, ".xn", "(text: TextWidget?, align) | The alignment of the lines: a TextAlign constant."},
    {"TextSetFormat", IfWidgetPresent<SetTextFormat>, ".xn", "(text: TextWidget?, format) | How the text is broken into lines: a TextFormat constant."},
    {"TextSetParameters", TextSetParameters, ".xt", "(text: TextWidget?, parameters) | Changes the text settings given in the table: \"size\" (pixels), \"color\" (one number 0xRRGGBBAA, red in the high byte: 0xFF0000FF is opaque red), \"align\" (\"left\", \"right\", \"center\", \"justify\"), \"format\" (\"standard\", \"paragraph\", \"column\"), \"tracking\" and \"heading\" (extra space between letters and lines, -64 to 64). An unknown key or word logs a line and is skipped."},
    {"TextComputeRect", TextComputeRect, ".xsst", "(box: Rect, text, font, parameters) -> Rect | The rectangle the text takes when laid out in the box with that font and the settings of the table (as TextSetParameters)."},
    {"CheckWidgetSetState", IfWidgetPresent<SetState>, ".xb", "(check: CheckWidget?, state) | Ticks (true) or clears the check box: a click turns it only through a handler that calls this (see UIAddCheckWidget)."},
    {"CheckWidgetGetState", CheckWidgetGetState, ".x", "(check: CheckWidget?) -> bool | Whether the check box is ticked; false for a null one."},
    {"CheckWidgetSetLabel", IfWidgetPresent<SetLabel>, ".xs", "(check: CheckWidget?, label) | The check box's label text."},
    {"CheckWidgetSetLabelFont", IfWidgetPresent<SetLabelFont>, ".xs", "(check: CheckWidget?, font) | The window-system font of the label."},
    {"CheckWidgetSetLabelSize", IfWidgetPresent<SetLabelSize>, ".xn", "(check: CheckWidget?, size) | The label's size in pixels."},
    {"CheckWidgetGetText", CheckWidgetGetText, ".x", "(check: CheckWidget?) -> TextWidget | The label's text widget; a null one for a null check box."},
    {0, 0, 0}};

// Each constant is registered as an integer with its documentation. TextFormatLine shares
// TextFormatStandard's value. The list ends with a zero entry.
const ScriptConstantDecl g_WidgetScriptConstants[] = {
    {"WidgetAlignDefault", WidgetAlignDefault, ScriptConstantInteger, "Widget alignment: as the widget's kind places it."},
    {"WidgetAlignLeft", WidgetAlignLeft, ScriptConstantInteger, "Widget alignment: at the left."},
    {"WidgetAlignTop", WidgetAlignTop, ScriptConstantInteger, "Widget alignment: at the top."},
    {"WidgetAlignMiddle", WidgetAlignMiddle, ScriptConstantInteger, "Widget alignment: in the middle, across and up and down."},
    {"WidgetAlignRight", WidgetAlignRight, ScriptConstantInteger, "Widget alignment: at the right."},
    {"WidgetAlignBottom", WidgetAlignBottom, ScriptConstantInteger, "Widget alignment: at the bottom."},
    {"TextAlignLeft", TextAlignLeft, ScriptConstantInteger, "Text alignment: lines start at the left."},
    {"TextAlignRight", TextAlignRight, ScriptConstantInteger, "Text alignment: lines end at the right."},
    {"TextAlignCenter", TextAlignCenter, ScriptConstantInteger, "Text alignment: lines are centred."},
    {"TextAlignJustify", TextAlignJustify, ScriptConstantInteger, "Text alignment: lines fill the width."},
    {"TextFormatStandard", TextFormatStandard, ScriptConstantInteger, "Text format: lines end only at the line breaks of the text."},
    {"TextFormatLine", TextFormatStandard, ScriptConstantInteger, "Another name of TextFormatStandard."},
    {"TextFormatParagraph", TextFormatParagraph, ScriptConstantInteger, "Text format: words wrap at the width of the box."},
    {"TextFormatColumn", TextFormatColumn, ScriptConstantInteger, "Text format: words wrap at the width of the box, and a line holds at most 80 characters."},
    {0, 0, 0}};

void RegisterWidgetScriptAPI(HSQUIRRELVM v)
{
    // Registers the functions first and then the constants into the VM v.
    ScriptRegisterFunctions(v, g_WidgetScriptFunctions);
    ScriptRegisterConstants(v, g_WidgetScriptConstants);
}
