// The Input family: running and testing files, the global mouse and keyboard, and game
// controllers. Devices reach scripts as HID objects of the device itself (nInterfaceDevice*);
// a handle is checked against the live devices before any use, so a deleted controller reads
// as deleted, never as memory.

#include <cstdint>
#include <vector>

#include "core/nIO.h"
#include "core/nLog.h"
#include "input/nInterfaceDevice.h"
#include "input/nInterfaceInstance.h"
#include "input/nInterfaceKeyboard.h"
#include "input/nInterfaceMouse.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nInputScriptAPI.h"

// Argument forms of this family, for ScriptStackHandler::Args. A device argument reads a live
// device: "CObject is null" for a null one, "Expected 'HID' got 'Deleted native'" for one
// destroyed outside the scripts.
static bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, nInterfaceDevice*& out)
{
    // GetObject fails for a wrong type or a null object; a non-null pointer is then checked with
    // IsLive before anything dereferences it, since the script object can outlive the device it
    // points to.
    if (!s.GetObject(arg, objectTypeHidDevice, &out)) return false;
    if (nInterfaceDevice::IsLive(out)) return true;
    s.Error("Expected 'HID' got 'Deleted native'");
    return false;
}

namespace {

// A device that may be null (NULL then), for the functions that do nothing with a null one.
struct DeviceOrNull
{
    // A reference member, so the wrapper can be built inside the Args call as a temporary and
    // still write the read pointer into the caller's variable.
    nInterfaceDevice*& out;
};

bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, DeviceOrNull d)
{
    // Unlike the plain device reader, a null argument is accepted and leaves out null.
    if (!s.GetObjectOrNull(arg, objectTypeHidDevice, &d.out)) return false;
    // The null test comes first, so IsLive is only asked about a real pointer; a dangling non-null
    // one still fails as deleted.
    if (!d.out || nInterfaceDevice::IsLive(d.out)) return true;
    s.Error("Expected 'HID' got 'Deleted native'");
    return false;
}

// A function number or key code saturated to 32 bits: a huge script integer stays out of
// range instead of wrapping onto a valid function or key.
struct Number
{
    // Same reference trick as DeviceOrNull: the temporary writes straight into the caller's
    // int32_t.
    int32_t& out;
};

bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, Number n)
{
    SQInteger value;
    // The value is read as a full 64-bit script integer, so the range test below sees it before
    // any narrowing.
    if (!s.GetInt64(arg, value)) return false;
    // Clamping, not casting: 5000000000 becomes 2147483647, whereas a plain cast would keep its
    // low 32 bits, 705032704, which could land on a real function or key.
    n.out = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN
                                                              : (int32_t)value;
    return true;
}

SQInteger ReturnDevice(ScriptStackHandler& s, nInterfaceDevice* device)
{
    // The device is handed over as an untyped pointer tagged with the HID type, which is the type
    // the device readers above check for.
    return s.ReturnObject(static_cast<void*>(device), objectTypeHidDevice, false);
}

// The controller of the enumerated device at index: the live one already made for that
// attachment, else a new one (so a script asking every frame makes one controller, not one
// per frame). NULL for an index out of range.
nInterfaceInstance* OpenController(const std::vector<nInterfaceDesc>& list, int64_t index)
{
    // The index is compared as a signed 64-bit value, so the -1 of a failed name search and any
    // index at or past the list's size both give NULL instead of reading past the vector.
    if (index < 0 || index >= (int64_t)list.size()) return 0;
    const nInterfaceDesc& desc = list[(size_t)index];
    // FindLive looks for a device already opened for this attachment, keyed by the descriptor's
    // instance field.
    nInterfaceInstance* live = nInterfaceInstance::FindLive(desc.instance);
    // A newly made controller lives on the heap and is freed by DeviceDelete; without the lookup
    // above, each call would allocate another.
    return live ? live : new nInterfaceInstance(desc);
}

// Files.

// A run that fails raises its error on in the including script, so a file that includes
// itself without end stops at the machine's own limit and kills it.
SQInteger Include(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* path;
    if (!s.Args(path)) return SQ_ERROR;
    // ScriptIncludeFile runs the file on this same VM; its outcome chooses between carrying on
    // quietly and passing a raised error up.
    switch (ScriptIncludeFile(v, path)) {
        case ScriptIncludeNotLoaded:
            *g_log << "[!] failed to include '" << path << "' in VM.\n";
            return s.Return();
        case ScriptIncludeFailed:
            // Returning SQ_ERROR keeps the error the included file raised as this call's error, so
            // it goes on in the caller.
            return SQ_ERROR;
        default:
            // Any other outcome is a successful run.
            return s.Return();
    }
}

SQInteger FileExists(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* path;
    if (!s.Args(path)) return SQ_ERROR;
    // Testing the size for > 0 makes a missing file and an empty one both read as false.
    return s.Return(nIO::GetFileSize(path) > 0);
}

// Devices.

SQInteger GetMouseDevice(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    // Always the same global object, so every call hands out a handle to one and the same mouse.
    return ReturnDevice(s, &GetGlobalMouse());
}

SQInteger GetKeyboardDevice(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    return ReturnDevice(s, &GetGlobalKeyboard());
}

// (class, ignored) -> [{id = name, caps = DeviceCaps*}, ...]
SQInteger GetDeviceList(HSQUIRRELVM v)
{
    // The script's kind argument is never read: there is no Args call, so any value passes.
    ScriptStackHandler s(v);
    std::vector<nInterfaceDesc> list;
    // The devices are enumerated afresh on every call.
    EnumerateInputDevices(list);
    s.NewArray();
    for (const nInterfaceDesc& desc : list) {
        s.NewTable();
        s.Slot("id", s.Return(desc.name.GetCStr()));
        // Masking the flags keeps only the force-feedback bit, so a controller without it reports
        // 0.
        s.Slot("caps", s.Return((int32_t)(desc.flags & InterfaceDescForceFeedback)));
        s.Append(1);
    }
    return 1;
}

// The last enumerated device of that name.
SQInteger DeviceNew(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* name;
    if (!s.Args(name)) return SQ_ERROR;
    std::vector<nInterfaceDesc> list;
    EnumerateInputDevices(list);
    int64_t found = -1;
    // The loop does not stop at a match, so when several devices share a name the last index wins;
    // with no match, found stays -1 and OpenController turns it into NULL.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) found = (int64_t)i;
    return ReturnDevice(s, OpenController(list, found));
}

SQInteger DeviceNewFromIndex(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SQInteger index;
    // The index is taken as a raw script integer; OpenController does the range check.
    if (!s.Args(index)) return SQ_ERROR;
    std::vector<nInterfaceDesc> list;
    EnumerateInputDevices(list);
    nInterfaceInstance* device = OpenController(list, index);
    // The device is read once at once, whether it was just made or found live, so its functions
    // hold values at the first query; a NULL result is not updated.
    if (device) device->Update();
    return ReturnDevice(s, device);
}

SQInteger DeviceAny(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    std::vector<nInterfaceDesc> list;
    EnumerateInputDevices(list);
    // Index 0 is the first device listed; an empty list gives NULL.
    return ReturnDevice(s, OpenController(list, 0));
}

SQInteger DeviceGetName(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    // Here a null or deleted device fails the call, unlike the DeviceOrNull functions below.
    if (!s.Args(device)) return SQ_ERROR;
    return s.Return(device->GetName().GetCStr());
}

SQInteger DeviceSetEffect(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    float magnitude;
    if (!s.Args(DeviceOrNull{device}, magnitude)) return SQ_ERROR;
    // dynamic_cast yields null both for a null device and for one that is not a controller, so
    // those calls do nothing and still succeed.
    if (nInterfaceInstance* controller = dynamic_cast<nInterfaceInstance*>(device)) controller->SetEffect(magnitude);
    return s.Return();
}

SQInteger DeviceSetFunctionBounceFilter(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    int32_t function;
    bool on;
    if (!s.Args(DeviceOrNull{device}, Number{function}, on)) return SQ_ERROR;
    // A null device is skipped, and CheckFunction screens the clamped number first, so an
    // out-of-range function is ignored instead of reaching the device.
    if (device && nInterfaceDevice::CheckFunction(function)) device->SetFunctionBounceFilter(function, on);
    return s.Return();
}

// (device, function) -> the newest value, removed when remove; 0 when none.
template<bool Remove>
SQInteger DevicePool(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    int32_t function;
    // Remove is fixed per table entry: DeviceGetFunction uses false, DevicePoolFunction true. The
    // device is not nullable here, so a null one fails the call.
    if (!s.Args(device, Number{function})) return SQ_ERROR;
    int32_t value = 0;
    // A failed read forces 0 whatever PoolFunction left in value, so having no value and a stored
    // 0 look the same to the script.
    if (!device->PoolFunction(function, &value, 0, Remove)) value = 0;
    return s.Return(value);
}

SQInteger DeviceSeekFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    int32_t function;
    SQInteger value;
    if (!s.Args(DeviceOrNull{device}, Number{function}, value)) return SQ_ERROR;
    // The range test runs before the cast, so a value past 32 bits gives false instead of
    // wrapping: 4294967297 would otherwise be sought as 1. The && chain also stops at a null
    // device before any call on it.
    return s.Return(device && value >= INT32_MIN && value <= INT32_MAX && device->SeekFunction(function, (int32_t)value));
}

// Deletes a controller the script made; every script object of it then reads as deleted.
// The global mouse and keyboard are never deleted.
SQInteger DeviceDelete(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    // Read as nullable, so deleting a null handle returns quietly, while a handle to a device
    // already deleted still fails as deleted.
    if (!s.Args(DeviceOrNull{device})) return SQ_ERROR;
    // Only a controller is deleted; any other HID returns without effect.
    nInterfaceInstance* controller = dynamic_cast<nInterfaceInstance*>(device);
    if (!controller) return s.Return();
    // The script objects are marked as deleted before the device's memory is freed, which is what
    // later makes them read as deleted instead of pointing at freed memory.
    nCObject::Invalidate(static_cast<void*>(device));
    delete controller;
    return s.Return();
}

SQInteger DeviceUpdate(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    if (!s.Args(DeviceOrNull{device})) return SQ_ERROR;
    if (device) device->Update();
    // Returns false only for a null device; any live one gives true after its update.
    return s.Return(device != 0);
}

SQInteger DeviceIsAvailable(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nInterfaceDevice* device;
    if (!s.Args(DeviceOrNull{device})) return SQ_ERROR;
    // The null test short-circuits, so IsAvailable is only called on a live device.
    return s.Return(device != 0 && device->IsAvailable());
}

// The global mouse and keyboard.

SQInteger MouseUpdate(HSQUIRRELVM v)
{
    // No arguments are read; returning 0 pushes no value, so the script gets null.
    GetGlobalMouse().Update();
    return 0;
}

SQInteger MousePoolFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    int32_t function;
    if (!s.Args(Number{function})) return SQ_ERROR;
    int32_t value = 0;
    // Always pooled with removal, so a second call after the same update gives the next older
    // value, or 0 once none is left.
    if (!GetGlobalMouse().PoolFunction(function, &value, 0, true)) value = 0;
    return s.Return(value);
}

SQInteger KeyboardUpdate(HSQUIRRELVM v)
{
    // Like MouseUpdate, it reads no arguments and returns no value.
    GetGlobalKeyboard().Update();
    return 0;
}

SQInteger KeyboardPoolFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    int32_t function;
    if (!s.Args(Number{function})) return SQ_ERROR;
    int32_t value = 0;
    // Same removal as MousePoolFunction, applied to the global keyboard.
    if (!GetGlobalKeyboard().PoolFunction(function, &value, 0, true)) value = 0;
    return s.Return(value);
}

SQInteger KeyboardSeekFunction(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    int32_t function;
    SQInteger value;
    if (!s.Args(Number{function}, value)) return SQ_ERROR;
    // The same range guard as DeviceSeekFunction, applied before narrowing the value.
    return s.Return(value >= INT32_MIN && value <= INT32_MAX && GetGlobalKeyboard().SeekFunction(function, (int32_t)value));
}

SQInteger KeyboardSetKeyBounceFilter(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    int32_t code;
    bool on;
    if (!s.Args(Number{code}, on)) return SQ_ERROR;
    // The clamped code is passed on without CheckFunction; codes the keyboard lacks are left to
    // SetKeyBounceFilter, which the help text says logs them.
    GetGlobalKeyboard().SetKeyBounceFilter(code, on);
    return s.Return();
}

}  // namespace

// The help text in each entry is what scripts see; the type mask ('.' receiver, s string, i
// integer, n number, b bool, x instance) is checked by the VM before the native runs.
const ScriptFunctionDecl g_InputScriptFunctions[] = {
    {"Include", Include, ".s", "(path) | Runs the script file at `path` (found like every file: the game's folder or archive and the search paths) in the root table, as if its text stood here. A file that cannot be read logs \"[!] failed to include '<path>' in VM.\" and the script goes on; an error raised while the file runs goes on in the including script."},
    {"FileExists", FileExists, ".s", "(path) -> bool | True when the file layer finds the file (in the game's folder or archive, on the search paths) and it is not empty. A game run from an archive sees only the archive here: a file written beside it is found with the \"disc:\" prefix (\"disc:save.nml\")."},
    {"GetMouseDevice", GetMouseDevice, ".", "() -> HID | The mouse, as a device for the Device functions (the same device MouseUpdate and MousePoolFunction read)."},
    {"GetKeyboardDevice", GetKeyboardDevice, ".", "() -> HID | The keyboard, as a device for the Device functions."},
    {"GetDeviceList", GetDeviceList, ".i", "(kind) -> array of table | One table for each game controller attached, in the order the system lists them: \"id\", the controller's name, and \"caps\", DeviceCapsForceFeedback when it takes a force or DeviceCapsNone. `kind` is not looked at (DeviceTypeGame). Logs the devices found."},
    {"DeviceNew", DeviceNew, ".s", "(name) -> HID | A device for the attached controller of that name (the last one listed when several share it), or a null HID. Asking again for a controller already opened gives the same device."},
    {"DeviceNewFromIndex", DeviceNewFromIndex, ".i", "(index) -> HID | A device for the controller at that place of GetDeviceList (from 0), read once; a null HID when there is none there."},
    {"DeviceAny", DeviceAny, ".", "() -> HID | A device for the first controller attached, or a null HID."},
    {"DeviceGetName", DeviceGetName, ".x", "(device: HID) -> string | The device's name (\"Mouse\", \"Keyboard\", or the controller's). Errors: \"Expected 'HID' got 'Deleted native'\" for a device deleted meanwhile."},
    {"DeviceSetEffect", DeviceSetEffect, ".xn", "(device: HID?, magnitude) | Pushes a controller with a constant force along its X axis, -10000 to 10000 (clamped); nothing for a device without force feedback, the mouse, the keyboard or a null device."},
    {"DeviceSetFunctionBounceFilter", DeviceSetFunctionBounceFilter, ".xib", "(device: HID?, function, on) | With `on`, a button (DeviceButton0 to DeviceButton15) gives one value per press instead of one every update while held; for the keyboard's DeviceKeyPress, only the first key value of a press is taken, until every key is released. Nothing for a null device or a function the device has not."},
    {"DeviceGetFunction", DevicePool<false>, ".xi", "(device: HID, function) -> integer | The newest value of the function (an axis 0 to 65535, a button 128 on a controller or 1 on the mouse while down), or 0 when there is none. Controllers keep the value; the mouse and the keyboard remove it as DevicePoolFunction does."},
    {"DevicePoolFunction", DevicePool<true>, ".xi", "(device: HID, function) -> integer | Takes the newest value of the function and removes it, or 0 when there is none: called again, it gives the one before. Mouse and keyboard values are those of the device's last update."},
    {"DeviceSeekFunction", DeviceSeekFunction, ".xii", "(device: HID?, function, value) -> bool | True when `value` is among the values of the function still stored (not yet pooled), the newest eight; false for a null device."},
    {"DeviceDelete", DeviceDelete, ".x", "(device: HID?) | Closes a controller opened by DeviceNew, DeviceNewFromIndex or DeviceAny; its script objects become deleted objects. Nothing for the mouse, the keyboard or a null device."},
    {"DeviceUpdate", DeviceUpdate, ".x", "(device: HID?) -> bool | Reads the device now: its values of this frame join its functions (the mouse's and the keyboard's replace the previous ones). True, or false for a null device."},
    {"DeviceIsAvailable", DeviceIsAvailable, ".x", "(device: HID?) -> bool | True for a device, false for a null one."},
    {"MouseUpdate", MouseUpdate, ".", "() | Reads the mouse from this frame's input: the position (DeviceAxisX and DeviceAxisY, 0 to 65535 across the window's client area, beyond it outside) and the buttons held (DeviceButton0 left, DeviceButton1 right, DeviceButton2 middle, value 1), replacing the values of the last update."},
    {"MousePoolFunction", MousePoolFunction, ".i", "(function) -> integer | Takes the mouse's value of the function from its last update and removes it, or 0 when there is none (a button not held, a value already taken)."},
    {"KeyboardUpdate", KeyboardUpdate, ".", "() | Reads the keyboard from this frame's input: each key held gives its Key code, and each letter or digit held gives (character << 8) + KeyASCII, the letter in upper case while a Shift key is held. The values of the last update are dropped; at most the eight last of an update are kept. A held key gives its value at every update unless KeyboardSetKeyBounceFilter is on for it."},
    {"KeyboardPoolFunction", KeyboardPoolFunction, ".i", "(function) -> integer | With DeviceKeyPress, takes the newest key value of the last update and removes it: its Key code, or KeyASCII for a letter or digit (whose character is not given: seek it with KeyboardSeekFunction). 0 when none is left."},
    {"KeyboardSeekFunction", KeyboardSeekFunction, ".ii", "(function, value) -> bool | With DeviceKeyPress, true when the keyboard's last update holds that value and it was not pooled since: a Key constant, or (character << 8) + KeyASCII for a letter or digit, as ('q' << 8) + KeyASCII. Seek before pooling: a pooled value is gone."},
    {"KeyboardSetKeyBounceFilter", KeyboardSetKeyBounceFilter, ".ib", "(key, on) | With `on`, a held key gives its value only at the first update of each press; off (the default), at every update while it is held. Letters and digits have no filter. A code outside the Key constants logs \"[*] Keyboard has no key <n>.\"."},
    {0, 0, 0}};

// Wraps one integer constant as a ScriptConstantDecl initializer; it is undefined right after the
// table so the name does not leak into the rest of the file.
#define QZ_INT(name, value, doc)                \
    {                                           \
        name, value, ScriptConstantInteger, doc \
    }

// The all-zero entry ends the table. The function keys and numeric pad keys are formed by adding 0
// to 11 and 0 to 9 to the first code, so those key codes must run in sequence; the buttons are
// written as the literals 5 to 20.
const ScriptConstantDecl g_InputScriptConstants[] = {
    QZ_INT("DeviceTypeGame", 2, "The kind of device GetDeviceList lists: game controllers."),
    QZ_INT("DeviceCapsNone", 0, "\"caps\" of a controller without force feedback."),
    QZ_INT("DeviceCapsForceFeedback", 1, "\"caps\" of a controller that takes a constant force (DeviceSetEffect)."),
    QZ_INT("DeviceAxisX", DeviceFunctionAxisX, "Function: the X axis (mouse: across the window; controller: left stick, 0 to 65535, 32768 at rest)."),
    QZ_INT("DeviceAxisY", DeviceFunctionAxisY, "Function: the Y axis (mouse: down the window; controller: left stick, down growing)."),
    QZ_INT("DeviceAxisZ", DeviceFunctionAxisZ, "Function: a controller's Z axis (a pad's left trigger)."),
    QZ_INT("DeviceAxisU", DeviceFunctionAxisU, "Function: a controller's seventh axis (a slider), where it has one."),
    QZ_INT("DeviceAxisV", DeviceFunctionAxisV, "Function: a controller's eighth axis, where it has one."),
    QZ_INT("DeviceButton0", 5, "Function: button 0, the mouse's left button."),
    QZ_INT("DeviceButton1", 6, "Function: button 1, the mouse's right button."),
    QZ_INT("DeviceButton2", 7, "Function: button 2, the mouse's middle button."),
    QZ_INT("DeviceButton3", 8, "Function: button 3 of a controller."),
    QZ_INT("DeviceButton4", 9, "Function: button 4 of a controller."),
    QZ_INT("DeviceButton5", 10, "Function: button 5 of a controller."),
    QZ_INT("DeviceButton6", 11, "Function: button 6 of a controller."),
    QZ_INT("DeviceButton7", 12, "Function: button 7 of a controller."),
    QZ_INT("DeviceButton8", 13, "Function: button 8 of a controller."),
    QZ_INT("DeviceButton9", 14, "Function: button 9 of a controller."),
    QZ_INT("DeviceButton10", 15, "Function: button 10 of a controller."),
    QZ_INT("DeviceButton11", 16, "Function: button 11 of a controller."),
    QZ_INT("DeviceButton12", 17, "Function: button 12 of a controller."),
    QZ_INT("DeviceButton13", 18, "Function: button 13 of a controller."),
    QZ_INT("DeviceButton14", 19, "Function: button 14 of a controller."),
    QZ_INT("DeviceButton15", 20, "Function: button 15 of a controller."),
    QZ_INT("DeviceKeyPress", DeviceFunctionKeyPress, "Function: the keyboard's key values."),
    QZ_INT("DeviceLeft", DeviceFunctionLeft, "Function number kept for old scripts; no device gives it."),
    QZ_INT("DeviceRight", DeviceFunctionRight, "Function number kept for old scripts; no device gives it."),
    QZ_INT("DeviceUp", DeviceFunctionUp, "Function number kept for old scripts; no device gives it."),
    QZ_INT("DeviceDown", DeviceFunctionDown, "Function number kept for old scripts; no device gives it."),
    QZ_INT("DeviceAxisRX", DeviceFunctionAxisRX, "Function: a controller's rotation about X (a pad's right stick, across)."),
    QZ_INT("DeviceAxisRY", DeviceFunctionAxisRY, "Function: a controller's rotation about Y (a pad's right stick, down)."),
    QZ_INT("DeviceAxisRZ", DeviceFunctionAxisRZ, "Function: a controller's rotation about Z (a pad's right trigger)."),
    QZ_INT("KeyLShift", KeyCodeLShift, "Key code of the left Shift."),
    QZ_INT("KeyRShift", KeyCodeRShift, "Key code of the right Shift."),
    QZ_INT("KeyLCtrl", KeyCodeLCtrl, "Key code of the left Control."),
    QZ_INT("KeyRCtrl", KeyCodeRCtrl, "Key code of the right Control."),
    QZ_INT("KeyLAlt", KeyCodeLAlt, "Key code of the either Alt key (both Alt codes are given)."),
    QZ_INT("KeyRAlt", KeyCodeRAlt, "Key code of the either Alt key (both Alt codes are given)."),
    QZ_INT("KeyLWin", KeyCodeLWin, "Key code of the left Windows (Super) key."),
    QZ_INT("KeyRWin", KeyCodeRWin, "Key code of the right Windows (Super) key."),
    QZ_INT("KeyLMenu", KeyCodeLMenu, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyRMenu", KeyCodeRMenu, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyTab", KeyCodeTab, "Key code of the Tab."),
    QZ_INT("KeyTilde", KeyCodeTilde, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyCapsLock", KeyCodeCapsLock, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeySpace", KeyCodeSpace, "Key code of the space bar."),
    QZ_INT("KeyBackspace", KeyCodeBackspace, "Key code of the Backspace."),
    QZ_INT("KeyReturn", KeyCodeReturn, "Key code of the Return (Enter)."),
    QZ_INT("KeyInsert", KeyCodeInsert, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeySuppr", KeyCodeSuppr, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyStart", KeyCodeStart, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyEnd", KeyCodeEnd, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyPageUp", KeyCodePageUp, "Key code of the Page Up."),
    QZ_INT("KeyPageDown", KeyCodePageDown, "Key code of the Page Down."),
    QZ_INT("KeyUpArrow", KeyCodeUpArrow, "Key code of the up arrow."),
    QZ_INT("KeyDownArrow", KeyCodeDownArrow, "Key code of the down arrow."),
    QZ_INT("KeyLeftArrow", KeyCodeLeftArrow, "Key code of the left arrow."),
    QZ_INT("KeyRightArrow", KeyCodeRightArrow, "Key code of the right arrow."),
    QZ_INT("KeyEscape", KeyCodeEscape, "Key code of the Escape (holding it ends the run unless the player has -ignore_esc)."),
    QZ_INT("KeyF1", KeyCodeF1 + 0, "Key code of F1."),
    QZ_INT("KeyF2", KeyCodeF1 + 1, "Key code of F2."),
    QZ_INT("KeyF3", KeyCodeF1 + 2, "Key code of F3."),
    QZ_INT("KeyF4", KeyCodeF1 + 3, "Key code of F4."),
    QZ_INT("KeyF5", KeyCodeF1 + 4, "Key code of F5."),
    QZ_INT("KeyF6", KeyCodeF1 + 5, "Key code of F6."),
    QZ_INT("KeyF7", KeyCodeF1 + 6, "Key code of F7."),
    QZ_INT("KeyF8", KeyCodeF1 + 7, "Key code of F8."),
    QZ_INT("KeyF9", KeyCodeF1 + 8, "Key code of F9."),
    QZ_INT("KeyF10", KeyCodeF1 + 9, "Key code of F10."),
    QZ_INT("KeyF11", KeyCodeF1 + 10, "Key code of F11."),
    QZ_INT("KeyF12", KeyCodeF1 + 11, "Key code of F12."),
    QZ_INT("KeyPrintScreen", KeyCodePrintScreen, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyScrollLock", KeyCodeScrollLock, "Key code of the Scroll Lock."),
    QZ_INT("KeyPause", KeyCodePause, "Key code of the Pause."),
    QZ_INT("KeyNumLock", KeyCodeNumLock, "Key code of the Num Lock."),
    QZ_INT("KeyEnter", KeyCodeEnter, "Key code kept for old scripts; the keyboard never gives it."),
    QZ_INT("KeyNumpad0", KeyCodeNumpad0 + 0, "Key code of 0 on the numeric pad."),
    QZ_INT("KeyNumpad1", KeyCodeNumpad0 + 1, "Key code of 1 on the numeric pad."),
    QZ_INT("KeyNumpad2", KeyCodeNumpad0 + 2, "Key code of 2 on the numeric pad."),
    QZ_INT("KeyNumpad3", KeyCodeNumpad0 + 3, "Key code of 3 on the numeric pad."),
    QZ_INT("KeyNumpad4", KeyCodeNumpad0 + 4, "Key code of 4 on the numeric pad."),
    QZ_INT("KeyNumpad5", KeyCodeNumpad0 + 5, "Key code of 5 on the numeric pad."),
    QZ_INT("KeyNumpad6", KeyCodeNumpad0 + 6, "Key code of 6 on the numeric pad."),
    QZ_INT("KeyNumpad7", KeyCodeNumpad0 + 7, "Key code of 7 on the numeric pad."),
    QZ_INT("KeyNumpad8", KeyCodeNumpad0 + 8, "Key code of 8 on the numeric pad."),
    QZ_INT("KeyNumpad9", KeyCodeNumpad0 + 9, "Key code of 9 on the numeric pad."),
    QZ_INT("KeyASCII", KeyCodeASCII, "The code of a letter or digit: its value is (character << 8) + KeyASCII, and KeyboardPoolFunction gives KeyASCII alone."),
    {0, 0, 0}};

#undef QZ_INT

void RegisterInputScriptAPI(HSQUIRRELVM v)
{
    // The mouse is switched to absolute mode before the functions are registered, so the first
    // MouseUpdate a script can make already reads in that mode.
    GetGlobalMouse().SetMode(MouseModeAbsolute);
    ScriptRegisterFunctions(v, g_InputScriptFunctions);
    ScriptRegisterConstants(v, g_InputScriptConstants);
}
