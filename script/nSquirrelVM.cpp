#include "script/nSquirrelVM.h"

#include <cctype>
#include <chrono>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include <unistd.h>

#include <squirrel.h>
#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include "core/nIO.h"
#include "core/nIOReplacingFile.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nPrefetch.h"
#include "core/nScriptValue.h"
#include "core/nString.h"
#include "core/nWorkDoor.h"
#include "hub/nOrvex.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nScriptCompile.h"
#include "script/nScriptStack.h"
#include "script/nSquirrelObject.h"

struct nSquirrelVM::ClassCache
{
    enum
    {
        Capacity = 8
    };
    const ScriptClassDecl* decls[Capacity] = {};
    HSQOBJECT classes[Capacity];
    int count = 0;

    // Script files compiled on this opening, by resolved path, with the text they came from:
    // a file run again with the same text runs the closure already compiled.
    struct CompiledFile
    {
        nString path;
        std::string text;
        HSQOBJECT closure;
    };
    std::vector<CompiledFile> files;
    // The text of a file compiled again, in its entry (a new one at the end when index is past
    // them, its closure null): false, the entries as they were, when the system refuses the
    // memory (the file then runs without being kept).
    bool KeepText(size_t index, const nString& path, const char* text, size_t size)
    {
        try {
            std::string kept(text, size);
            if (index == files.size()) {
                files.emplace_back();
                files.back().path = path;
                sq_resetobject(&files.back().closure);
            }
            files[index].text.swap(kept);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // The script thread of each nesting level of calls from the engine from 1 on (null when
    // not made); level 0 runs on the machine's own stack.
    std::vector<HSQOBJECT> threads;
};

// One call from the engine while it runs: where a stopped script returns to.
struct nSquirrelVM::Entry
{
    jmp_buf jump;
    HSQUIRRELVM thread;
    Entry* outer;
    long long framesBelow;  // frames on the thread when the call began (a raw caller's)
    volatile bool abandoned;
};

// The frames on a stack, innermost at level 0.
static long long ScriptFrameCount(HSQUIRRELVM v)
{
    SQStackInfos si;
    long long count = 0;
    while (SQ_SUCCEEDED(sq_stackinfos(v, count, &si)))
        ++count;
    return count;
}

// A run-time error noted by the error handler, reported when it ends the call from the engine.
struct nSquirrelVM::PendingError
{
    HSQOBJECT error;                  // held: an error of the same value is the same error only when its frames say so
    std::vector<std::string> frames;  // the call stack when it was raised, innermost first
    std::vector<std::string> lines;   // its "Exception: " texts
    nString first;                    // the first of them: the kill reason
    nString source;                   // the innermost script function's place
    int32_t line = 0;
};

void ScriptDebugHook(HSQUIRRELVM v, long long type, const char* source, long long line, const char* function);
static void CollectFrames(HSQUIRRELVM v, SQInteger firstLevel, std::vector<std::string>* frames);
static void LogCallStack(const char* title, const std::vector<std::string>& frames, nString* out);
static void DumpCallStack(HSQUIRRELVM v, SQInteger firstLevel, const char* title, nString* out);
static SQInteger ScriptNewThread(HSQUIRRELVM v);

namespace {

// Slots the root table starts with: the libraries, the type constants and the whole script API
// (some 1,200 names) fit, so registering them never regrows and rehashes the table on the way.
const SQInteger kRootTableSlots = 2048;

// The machine running a call from the engine on this thread: its debug hook events.
thread_local nSquirrelVM* t_running = 0;

// Stack slots one script call may take: its registers (the compiler allows a function 255)
// and the library's overhead above them.
const SQInteger kSlotsPerScriptCall = 272;
// Native calls between script calls (the library allows 100 nested) with what they push.
const SQInteger kSlotsForNatives = 100 * 64;
// Values the machine's own stack may hold below an outermost call (calls the engine prepared).
const SQInteger kSlotsAtRest = 1024;
// The stack a thread starts with: a nesting level's grows before each call, one a script
// makes as it runs, which fails inside a metamethod (a script error: those threads run without
// the debug hook). This is room for a hundred nested calls and more before it grows.
const SQInteger kScriptThreadSlots = 4096;

// Machines given up after a call stopped inside the script library: their memory stays
// reachable until the process ends (the table is never freed), since tearing them down would
// walk the stopped frames. Kept without throwing: the stop may be for memory the system refused,
// and a machine the table has no room for is only left alone.
HSQUIRRELVM* s_keptMachines = 0;
size_t s_keptCount = 0;

void KeepMachine(HSQUIRRELVM v)
{
    void* grown = std::realloc(s_keptMachines, (s_keptCount + 1) * sizeof(HSQUIRRELVM));
    if (!grown)
        return;
    s_keptMachines = static_cast<HSQUIRRELVM*>(grown);
    s_keptMachines[s_keptCount++] = v;
}

}

// ---------------------------------------------------------------------------------------------
// nSquirrelObject

nSquirrelObject::nSquirrelObject(nSquirrelVM* vm, const HSQOBJECT& object)
    : m_object(object), m_vm(vm), m_prev(0), m_next(0)
{
    sq_addref(vm->GetHandle(), &m_object);
    vm->Attach(this);
}

nSquirrelObject::~nSquirrelObject()
{
    Detach();
}

void nSquirrelObject::Detach()
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack([&] { Detach(); });
    if (!m_vm)
        return;
    nSquirrelVM* vm = m_vm;
    vm->Detach(this);
    // A machine whose call stopped inside the library is never entered again: the library may
    // have been left half way through a change (a table growing when memory ran out).
    if (vm->GetHandle() && !vm->IsStopped())
        sq_release(vm->GetHandle(), &m_object);
    sq_resetobject(&m_object);
    m_vm = 0;
}

void nSquirrelVM::Attach(nSquirrelObject* object)
{
    object->m_prev = 0;
    object->m_next = m_objects;
    if (m_objects)
        m_objects->m_prev = object;
    m_objects = object;
}

void nSquirrelVM::Detach(nSquirrelObject* object)
{
    if (object->m_prev) object->m_prev->m_next = object->m_next;
    else if (m_objects == object) m_objects = object->m_next;
    if (object->m_next) object->m_next->m_prev = object->m_prev;
    object->m_prev = 0;
    object->m_next = 0;
}

// The script object behind scope when it belongs to this machine, else NULL.
static nSquirrelObject* OwnObject(nSquirrelVM* vm, nScriptObject* object)
{
    // The exact type test is cheaper than a cast search and enough for a final class.
    if (!object || typeid(*object) != typeid(nSquirrelObject))
        return 0;
    nSquirrelObject* o = static_cast<nSquirrelObject*>(object);
    return o->GetVM() == vm ? o : 0;
}

// ---------------------------------------------------------------------------------------------
// Machine

nSquirrelVM::nSquirrelVM(nOrvex* engine)
    : nScriptVM(engine), m_vm(0), m_argCount(0), m_callTop(0), m_callPending(false), m_closing(false), m_session(0), m_objects(0),
      m_classes(0), m_entry(0), m_entryDepth(0), m_abandoned(false), m_closeAfterCall(false), m_stackReserved(false), m_pending(0)
{
}

nSquirrelVM::~nSquirrelVM()
{
    Close();
}

int32_t nSquirrelVM::GetFrameTime() const
{
    return GetEngine() ? GetEngine()->GetFrameTime() : 0;
}

nSquirrelVM* nSquirrelVM::FromHandle(HSQUIRRELVM v)
{
    return v ? static_cast<nSquirrelVM*>(sq_getforeignptr(v)) : 0;
}

const void* nSquirrelVM::FindClass(const ScriptClassDecl* decl)
{
    if (!Usable() || !m_classes)
        return 0;
    for (int i = 0; i < m_classes->count; ++i)
        if (m_classes->decls[i] == decl)
            return &m_classes->classes[i];
    if (m_classes->count == ClassCache::Capacity)
        return 0;
    SQInteger top = sq_gettop(m_vm);
    sq_pushroottable(m_vm);
    sq_pushstring(m_vm, decl->name, -1);
    const void* found = 0;
    if (SQ_SUCCEEDED(sq_rawget(m_vm, -2)) && sq_gettype(m_vm, -1) == OT_CLASS) {
        SQUserPointer tag = 0;
        sq_gettypetag(m_vm, -1, &tag);
        if (tag == (SQUserPointer)decl) {
            HSQOBJECT& slot = m_classes->classes[m_classes->count];
            sq_getstackobj(m_vm, -1, &slot);
            sq_addref(m_vm, &slot);
            m_classes->decls[m_classes->count++] = decl;
            found = &slot;
        }
    }
    sq_settop(m_vm, top);
    return found;
}

bool nSquirrelVM::Open()
{
    Close();
    m_vm = sq_open(1024);
    if (!m_vm)
        return false;
    // Nothing holds the root table of a new machine yet, which has only the base library in it:
    // a table of full size takes its place with the same slots.
    sq_newtableex(m_vm, kRootTableSlots);
    sq_pushroottable(m_vm);
    sq_pushnull(m_vm);
    while (SQ_SUCCEEDED(sq_next(m_vm, -2)))
        sq_newslot(m_vm, -5, SQFalse);  // new table, old root, iterator, key, value
    sq_pop(m_vm, 2);
    sq_setroottable(m_vm);
    sq_setforeignptr(m_vm, this);
    static uint32_t s_sessions = 0;
    if (++s_sessions == 0) ++s_sessions;
    m_session = s_sessions;
    sq_setcompilererrorhandler(m_vm, ScriptCompileErrorHandler);
    sq_setprintfunc(m_vm, ScriptPrint, ScriptPrint);
    // Line events for the bounds: the compiler marks each new source line of what it compiles
    // from now on; the script threads take the hook over from this machine.
    sq_enabledebuginfo(m_vm, SQTrue);
    sq_setnativedebughook(m_vm, ScriptDebugHook);
    sq_newclosure(m_vm, ScriptRuntimeErrorHandler, 0);
    sq_seterrorhandler(m_vm);

    sq_pushroottable(m_vm);
    sqstd_register_bloblib(m_vm);
    sqstd_register_iolib(m_vm);
    sqstd_register_systemlib(m_vm);
    sqstd_register_mathlib(m_vm);
    sqstd_register_stringlib(m_vm);
    ScriptRegisterCompiling(m_vm);
    sq_pushstring(m_vm, "newthread", -1);
    sq_newclosure(m_vm, ScriptNewThread, 0);
    sq_setparamscheck(m_vm, 2, ".c");
    sq_setnativeclosurename(m_vm, -1, "newthread");
    sq_newslot(m_vm, -3, SQFalse);
    sq_pop(m_vm, 1);

    sq_pushroottable(m_vm);
    for (int32_t type = 0; type < objectTypeCount; ++type) {
        const char* name = GetObjectTypeConstantName(type);
        if (!name)
            continue;
        sq_pushstring(m_vm, name, -1);
        sq_pushinteger(m_vm, type);
        sq_newslot(m_vm, -3, SQTrue);
    }
    sq_pop(m_vm, 1);

    m_classes = new (std::nothrow) ClassCache;  // without it, files compile at every run and nested calls are refused
    ScriptRegisterClass(m_vm, &g_CObjectClassDecl);
    sq_settop(m_vm, 0);
    m_stackReserved = false;
    nScriptStack::Reserve(nScriptStack::BytesForHeap(GetLimits().heapBytes));
    m_bounds.Open(GetEngine());
    return true;
}

void nSquirrelVM::SetLimits(const nScriptLimits& limits)
{
    m_bounds.SetLimits(limits);
    m_stackReserved = false;  // the depth may have changed
    nScriptStack::Reserve(nScriptStack::BytesForHeap(limits.heapBytes));
}

void nSquirrelVM::Close()
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack([&] { Close(); });
    if (m_entry) {
        m_closeAfterCall = true;  // a script of this machine is running: closed when the call ends
        return;
    }
    m_closeAfterCall = false;
    m_bounds.Close();
    if (m_vm) {
        m_closing = true;
        if (!m_abandoned) ClearPendingError();
        while (m_objects)
            m_objects->Detach();
        if (m_classes && !m_abandoned) {
            for (int i = 0; i < m_classes->count; ++i)
                sq_release(m_vm, &m_classes->classes[i]);
            for (size_t i = 0; i < m_classes->files.size(); ++i)
                sq_release(m_vm, &m_classes->files[i].closure);
            for (size_t i = 0; i < m_classes->threads.size(); ++i)
                sq_release(m_vm, &m_classes->threads[i]);
        }
        delete m_classes;
        m_classes = 0;
        if (m_abandoned) {
            // A stopped call's frames still hold references the library cannot account for.
            KeepMachine(m_vm);
        } else {
            // Frees every instance: release hooks may destroy script-owned natives, whose
            // events are refused while m_closing is set.
            sq_close(m_vm);
        }
        m_vm = 0;
        m_closing = false;
    }
    delete m_pending;  // an abandoned machine's reference goes with it
    m_pending = 0;
    m_abandoned = false;
    m_session = 0;
    m_callPending = false;
    m_argCount = 0;
    ClearKilled();
}

// Finds a script through the search paths (resolved becomes its path) and reads it whole into a
// new buffer the caller deletes. False, with nothing to delete, when it cannot be found (one line
// here, naming the file and line that asked when known) or read (the IO layer says why).
static bool LoadScriptText(const char* path, nString& resolved, char** buffer, int32_t* size, const char* askingFile = 0,
                           int32_t askingLine = 0)
{
    if (!nIO::FindFile(resolved)) {
        nMLPlaceStart("[!] ", askingFile, askingLine) << "Failed to locate script '" << path << "'.\n";
        return false;
    }
    *buffer = 0;
    *size = nIO::LoadFile(resolved.GetCStr(), buffer);
    if (*size <= 0) {
        delete[] * buffer;
        *buffer = 0;
        return false;
    }
    // Editors may start a UTF-8 file with a byte-order mark, which the compiler does not read.
    static const char kByteOrderMark[] = "\xEF\xBB\xBF";
    if (*size >= 3 && std::memcmp(*buffer, kByteOrderMark, 3) == 0) {
        *size -= 3;
        std::memmove(*buffer, *buffer + 3, size_t(*size) + 1);  // the terminator too
    }
    return true;
}

bool nSquirrelVM::RunFile(const char* path, int32_t ignored)
{
    return RunFileAskedBy(path, 0, 0);
}

bool nSquirrelVM::RunFileAskedBy(const char* path, const char* askingFile, int32_t askingLine)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<bool>([&] { return RunFileAskedBy(path, askingFile, askingLine); });
    if (!Usable())
        return false;
    if (!path || !m_classes)
        return ScriptRunFile(m_vm, path);
    nString resolved(path);
    char* buffer = 0;
    int32_t size = 0;
    if (!LoadScriptText(path, resolved, &buffer, &size, askingFile, askingLine))
        return false;
    std::vector<ClassCache::CompiledFile>& files = m_classes->files;
    size_t index = 0;
    while (index < files.size() && !(files[index].path == resolved.GetCStr()))
        ++index;
    SQInteger top = sq_gettop(m_vm);
    bool ready = false;
    if (index < files.size() && files[index].text.size() == (size_t)size &&
        std::memcmp(files[index].text.data(), buffer, (size_t)size) == 0) {
        sq_pushobject(m_vm, files[index].closure);
        ready = true;
    } else if (ScriptCompileText(m_vm, buffer, size, resolved.GetCStr(), true)) {
        if (m_classes->KeepText(index, resolved, buffer, (size_t)size)) {
            HSQOBJECT closure;
            sq_resetobject(&closure);
            sq_getstackobj(m_vm, -1, &closure);
            sq_addref(m_vm, &closure);
            sq_release(m_vm, &files[index].closure);
            files[index].closure = closure;
        }
        ready = true;
    }
    delete[] buffer;
    if (ready) {
        sq_pushroottable(m_vm);
        Call(top, 1, 0, 0, CallName());
    }
    sq_settop(m_vm, top);
    return true;
}

bool nSquirrelVM::PushScope(nScriptObject* scope)
{
    if (!scope) {
        sq_pushroottable(m_vm);
        return true;
    }
    nSquirrelObject* o = OwnObject(this, scope);
    if (!o)
        return false;
    sq_pushobject(m_vm, o->GetHandle());
    return true;
}

nScriptObject* nSquirrelVM::GetObject(const char* name, nScriptObject* scope)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<nScriptObject*>([&] { return GetObject(name, scope); });
    if (!Usable() || !name)
        return 0;
    SQInteger top = sq_gettop(m_vm);
    nScriptObject* result = 0;
    if (PushScope(scope)) {
        sq_pushstring(m_vm, name, -1);
        if (SQ_SUCCEEDED(sq_get(m_vm, -2))) {
            HSQOBJECT o;
            sq_getstackobj(m_vm, -1, &o);
            result = new (std::nothrow) nSquirrelObject(this, o);
        }
    }
    sq_settop(m_vm, top);
    return result;
}

static nScriptObject* WrapNew(nSquirrelVM* vm, HSQUIRRELVM v, SQInteger top)
{
    HSQOBJECT o;
    sq_getstackobj(v, -1, &o);
    nScriptObject* result = new (std::nothrow) nSquirrelObject(vm, o);
    sq_settop(v, top);
    return result;
}

nScriptObject* nSquirrelVM::NewTable()
{
    if (!Usable())
        return 0;
    SQInteger top = sq_gettop(m_vm);
    sq_newtable(m_vm);
    return WrapNew(this, m_vm, top);
}

nScriptObject* nSquirrelVM::NewArray()
{
    if (!Usable())
        return 0;
    SQInteger top = sq_gettop(m_vm);
    sq_newarray(m_vm, 0);
    return WrapNew(this, m_vm, top);
}

nScriptObject* nSquirrelVM::NewNativeObject(int32_t type, void* native)
{
    if (!Usable())
        return 0;
    SQInteger top = sq_gettop(m_vm);
    if (!ScriptPushNativeObject(m_vm, native, type, false))
        return 0;
    return WrapNew(this, m_vm, top);
}

static_assert(sizeof(HSQOBJECT) <= sizeof(nScriptHandle), "a handle holds a Squirrel object");

static HSQOBJECT FromScriptHandle(const nScriptHandle& handle)
{
    HSQOBJECT o;
    memcpy(&o, &handle, sizeof(o));
    return o;
}

bool nSquirrelVM::GetHandle(nScriptObject* object, nScriptHandle* out)
{
    nSquirrelObject* o = Usable() ? OwnObject(this, object) : 0;
    if (!o || !out)
        return false;
    *out = nScriptHandle();
    memcpy(out, &o->GetHandle(), sizeof(HSQOBJECT));
    return true;
}

bool nSquirrelVM::PrepareCallSite(nScriptObject* self, nScriptObject* first, nScriptCallSite* site)
{
    if (!site)
        return false;
    site->session = 0;
    if (!GetHandle(self, &site->self) || !GetHandle(first, &site->first))
        return false;
    site->session = m_session;
    return true;
}

bool nSquirrelVM::CallSite(const nScriptCallSite& site, const nScriptHandle& function,
                           const nScriptValue* const* args, int32_t count)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<bool>([&] { return CallSite(site, function, args, count); });
    if (!Usable() || IsKilled() || site.session == 0 || site.session != m_session)
        return false;
    if (m_callPending) {
        // A call prepared but never executed: drop what it pushed, as BeginCall does.
        sq_settop(m_vm, m_callTop);
        m_callPending = false;
    }
    SQInteger top = sq_gettop(m_vm);
    const HSQOBJECT called = FromScriptHandle(function);
    sq_pushobject(m_vm, called);
    sq_pushobject(m_vm, FromScriptHandle(site.self));
    sq_pushobject(m_vm, FromScriptHandle(site.first));
    for (int32_t i = 0; i < count; ++i)
        if (!args[i] || !PushValue(*args[i]))
            sq_pushnull(m_vm);
    return Call(top, 2 + (count > 0 ? count : 0), 0, &called, CallName());  // which cuts the stack back to top
}

// A call pushes both objects (their reference counts) and the handler reads its instance's
// members, which follow the instance's header.
void nSquirrelVM::AskForCallSite(const nScriptCallSite& site) const
{
    for (const nScriptHandle* h : {&site.self, &site.first}) {
        const HSQOBJECT o = FromScriptHandle(*h);
        if (ISREFCOUNTED(o._type)) nPrefetch(o._unVal.pRefCounted);
    }
}

void nSquirrelVM::RunBatch(void (*calls)(void*), void* context)
{
    if (!m_vm) return calls(context);
    nScriptStack::Run(calls, context);
}

bool nSquirrelVM::PushValue(const nScriptValue& value)
{
    switch (value.GetKind()) {
        case ScriptValue_Plain: {
            const nVariant& var = value.GetValue();
            switch (var.GetType()) {
                case TagType_Real: {
                    float f = 0;
                    var.GetFloat(&f);
                    sq_pushfloat(m_vm, f);
                    return true;
                }
                case TagType_Bool: {
                    bool b = false;
                    var.GetBool(&b);
                    sq_pushbool(m_vm, b ? SQTrue : SQFalse);
                    return true;
                }
                case TagType_Integer: {
                    int32_t i = 0;
                    var.GetInt(&i);
                    sq_pushinteger(m_vm, i);
                    return true;
                }
                case TagType_String: {
                    const char* s = "";
                    var.GetString(&s);
                    sq_pushstring(m_vm, s ? s : "", -1);
                    return true;
                }
                default: return false;
            }
        }
        case ScriptValue_ScriptObject: {
            nSquirrelObject* o = OwnObject(this, value.GetScriptObject());
            if (!o)
                return false;
            sq_pushobject(m_vm, o->GetHandle());
            return true;
        }
        case ScriptValue_Native:
            return ScriptPushNativeObject(m_vm, value.GetNativeObject(), value.GetObjectType(), false);
        default:
            return false;
    }
}

void nSquirrelVM::ReadValue(HSQUIRRELVM v, long long index, nScriptValue& out)
{
    switch (sq_gettype(v, index)) {
        case OT_NULL: return;  // no value: the result stays empty
        case OT_BOOL: {
            SQBool b;
            sq_getbool(v, index, &b);
            out.SetBool(b != SQFalse);
            return;
        }
        case OT_INTEGER: {
            SQInteger i;
            sq_getinteger(v, index, &i);
            out.SetInt((int32_t)i);
            return;
        }
        case OT_FLOAT: {
            SQFloat f;
            sq_getfloat(v, index, &f);
            out.SetFloat(f);
            return;
        }
        case OT_STRING: {
            const SQChar* s;
            sq_getstring(v, index, &s);
            out.SetString(s);
            return;
        }
        default: {
            HSQOBJECT o;
            sq_getstackobj(v, index, &o);
            out.SetScriptObject(new (std::nothrow) nSquirrelObject(this, o), true);
            return;
        }
    }
}

bool nSquirrelVM::SetValue(const char* name, const nScriptValue& value, nScriptObject* scope)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<bool>([&] { return SetValue(name, value, scope); });
    if (!Usable() || !name)
        return false;
    SQInteger top = sq_gettop(m_vm);
    if (!PushScope(scope))
        return false;
    sq_pushstring(m_vm, name, -1);
    if (!PushValue(value)) {
        sq_settop(m_vm, top);
        return false;
    }
    SQObjectType scope_type = sq_gettype(m_vm, -3);
    SQRESULT r;
    if (scope_type == OT_TABLE || scope_type == OT_CLASS)
        r = sq_newslot(m_vm, -3, SQFalse);
    else
        r = sq_set(m_vm, -3);  // a missing member fails and leaves key and value behind
    sq_settop(m_vm, top);
    return SQ_SUCCEEDED(r);
}

bool nSquirrelVM::GetValue(const char* name, nScriptValue& out, nScriptObject* scope)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<bool>([&] { return GetValue(name, out, scope); });
    if (!Usable() || !name)
        return false;
    SQInteger top = sq_gettop(m_vm);
    if (!PushScope(scope))
        return false;
    sq_pushstring(m_vm, name, -1);
    bool found = SQ_SUCCEEDED(sq_get(m_vm, -2));
    if (found)
        ReadValue(m_vm, -1, out);
    sq_settop(m_vm, top);
    return found;
}

bool nSquirrelVM::AppendToArray(const nScriptValue& value, nScriptObject* array)
{
    if (!Usable())
        return false;
    nSquirrelObject* o = OwnObject(this, array);
    if (!o)
        return false;
    SQInteger top = sq_gettop(m_vm);
    sq_pushobject(m_vm, o->GetHandle());
    bool ok = PushValue(value) && SQ_SUCCEEDED(sq_arrayappend(m_vm, -2));
    sq_settop(m_vm, top);
    return ok;
}

bool nSquirrelVM::BeginCall(const char* name, nScriptObject* function, nScriptObject* self)
{
    // With the function given and no call left pending, BeginCall only pushes values that
    // script objects hold: nothing runs and nothing is released, so it stays on the caller's
    // stack, and the event enters the script stack once, in ExecuteCall. A lookup by name may
    // run a metamethod, and a pending call dropped may release deep data.
    if (!nScriptStack::IsRunning() && (!function || m_callPending))
        return RunOnScriptStack<bool>([&] { return BeginCall(name, function, self); });
    if (!Usable() || IsKilled())
        return false;
    if (m_callPending) {
        // A call prepared but never executed: drop what it pushed.
        sq_settop(m_vm, m_callTop);
        m_callPending = false;
    }
    SQInteger top = sq_gettop(m_vm);
    if (function) {
        nSquirrelObject* f = OwnObject(this, function);
        if (!f)
            return false;
        sq_pushobject(m_vm, f->GetHandle());
    } else {
        if (!name || !PushScope(self))
            return false;
        sq_pushstring(m_vm, name, -1);
        if (SQ_FAILED(sq_get(m_vm, -2))) {
            sq_settop(m_vm, top);
            return false;
        }
        sq_remove(m_vm, -2);
    }
    if (!PushScope(self)) {
        sq_settop(m_vm, top);
        return false;
    }
    m_argCount = 1;
    m_callTop = top;
    m_callPending = true;
    m_preparedName = CallName();
    return true;
}

void nSquirrelVM::NameCall(const char* event, int32_t line)
{
    if (!m_callPending)
        return;
    m_preparedName.event = event;
    m_preparedName.line = line;
}

bool nSquirrelVM::PushArgument(const nScriptValue& value)
{
    if (!m_callPending)
        return false;
    ++m_argCount;
    if (PushValue(value))
        return true;
    sq_pushnull(m_vm);  // keeps the argument count and the stack in step
    return false;
}

bool nSquirrelVM::ExecuteCall(nScriptValue* result)
{
    if (!nScriptStack::IsRunning())
        return RunOnScriptStack<bool>([&] { return ExecuteCall(result); });
    if (!m_callPending)
        return false;
    // The frame is local: the call may run scripts that prepare calls of their own.
    SQInteger top = m_callTop;
    SQInteger count = m_argCount;
    m_callPending = false;
    if (!Usable() || IsKilled()) {
        if (m_vm)
            sq_settop(m_vm, top);
        return false;
    }
    const CallName name = m_preparedName;
    m_preparedName = CallName();
    bool ok = Call(top, count, result, 0, name);
    sq_settop(m_vm, top);
    return ok;
}

HSQUIRRELVM nSquirrelVM::EntryThread(int32_t level)
{
    if (level == 0)
        return m_vm;
    std::vector<HSQOBJECT>& threads = m_classes->threads;
    if ((size_t)level < threads.size() && sq_isthread(threads[level]))
        return threads[level]._unVal.pThread;
    if ((size_t)level >= threads.size()) {
        HSQOBJECT none;
        sq_resetobject(&none);
        try {
            threads.resize(size_t(level) + 1, none);
        } catch (const std::bad_alloc&) {
            *g_log << "[!] A script call inside a script call could not be made: the system refused memory.\n";
            return 0;
        }
    }
    SQInteger top = sq_gettop(m_vm);
    HSQUIRRELVM thread = sq_newthread(m_vm, kScriptThreadSlots);
    if (!thread)
        return 0;
    HSQOBJECT o;
    sq_getstackobj(m_vm, -1, &o);
    sq_addref(m_vm, &o);
    sq_settop(m_vm, top);
    sq_setforeignptr(thread, this);
    threads[level] = o;
    return thread;
}

long long nSquirrelVM::StackSlotsNeeded() const
{
    const SQInteger calls = m_bounds.GetDepthLeft() + 1;
    return (calls > 0 ? calls : 1) * kSlotsPerScriptCall + kSlotsForNatives;
}

bool nSquirrelVM::Call(long long base, long long params, nScriptValue* result, const HSQOBJECT* called, CallName name)
{
    if (const char* reason = m_bounds.CheckNesting(m_entryDepth)) {
        sq_settop(m_vm, base);
        BeginStopping();
        Report(m_entry ? m_entry->thread : m_vm, reason);
        return false;
    }
    const int32_t level = m_entryDepth;
    HSQUIRRELVM thread = level == 0 ? m_vm : (m_classes ? EntryThread(level) : 0);
    if (!thread) {
        sq_settop(m_vm, base);
        return false;
    }
    if (thread != m_vm) {
        const SQInteger top = sq_gettop(m_vm);
        for (SQInteger i = base + 1; i <= top; ++i)
            sq_move(thread, m_vm, i);
        sq_settop(m_vm, base);
    }
    // The stack grows here, while nothing runs on it (no frame, no metamethod, no open
    // variable of a closure pointing into it), never while the script runs. The machine's own
    // grows once an opening (its calls start near its bottom); a thread for what is left of the
    // depth at each call.
    if (thread != m_vm || !m_stackReserved) {
        if (sq_getvmstate(thread) == SQ_VMSTATE_IDLE)
            sq_reservestack(thread, StackSlotsNeeded() + (thread == m_vm ? kSlotsAtRest : 0));
        m_stackReserved = m_stackReserved || thread == m_vm;
    }

    Entry entry;
    entry.thread = thread;
    entry.outer = m_entry;
    entry.framesBelow = thread == m_vm && sq_getvmstate(thread) != SQ_VMSTATE_IDLE ? ScriptFrameCount(thread) : 0;
    entry.abandoned = false;
    nSquirrelVM* const outerMachine = t_running;
    const bool outermost = !m_entry;
    // What the time went to before (the native function that called, if any, and the loads open
    // in it) waits: this call's time is its scripts' and its work.
    const nScriptBounds::Outer outer = m_bounds.EnterCall(outermost);
    m_entry = &entry;
    ++m_entryDepth;
    t_running = this;
    nScriptHeapWatch* const outerWatch = SetScriptHeapWatch(this);
    HSQOBJECT function;  // what is called, for a call the machine refuses
    if (called)
        function = *called;
    else
        sq_getstackobj(thread, -(SQInteger)(params + 1), &function);
    volatile bool ok = false;
    // A stop leaves the doors of the natives it passes by longjmp: they stand again as here.
    const nWorkDoors doors = WorkDoorsNow();
    if (setjmp(entry.jump) == 0)
        ok = SQ_SUCCEEDED(sq_call(thread, params, result ? SQTrue : SQFalse, SQTrue));
    WorkRestoreDoors(doors);
    SetScriptHeapWatch(outerWatch);
    t_running = outerMachine;
    m_entry = entry.outer;
    --m_entryDepth;
    m_bounds.LeaveCall(outer, outermost);
    if (entry.abandoned) {
        // The stack stopped inside the library: it stays as it is, held by the machine.
        if (level > 0)
            sq_resetobject(&m_classes->threads[level]);
        if (!m_entry && m_closeAfterCall)
            Close();
        return false;
    }
    if (!ok) {
        if (m_pending && m_pending->frames.empty())
            DescribeRefusedCall(thread, function, params, name);
        ReportError(thread);
    } else if (result)
        ReadValue(thread, -1, *result);
    if (m_pending)
        ClearPendingError();  // noted and caught inside this call
    sq_settop(thread, thread == m_vm ? base : 0);
    if (!m_entry && m_closeAfterCall)
        Close();
    return ok;
}

bool nSquirrelVM::GetEngineCall(HSQUIRRELVM v, nString* function, nString* source) const
{
    // Every call from the engine runs on a stack of its own (the machine's for the outermost, a
    // script thread for one inside it): its deepest script frame is the function the engine
    // called. Frames a raw caller left below it on the machine's stack are not the engine's.
    const Entry* entry = m_entry;
    while (entry && entry->thread != v)
        entry = entry->outer;
    const long long levels = ScriptFrameCount(v) - (entry ? entry->framesBelow : 0);
    SQStackInfos si;
    bool found = false;
    for (long long level = 0; level < levels && SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level) {
        if (!si.funcname || si.line == -1) continue;
        if (function) function->Set(si.funcname);
        if (source) source->Set(si.source ? si.source : "");
        found = true;
    }
    return found;
}

HSQUIRRELVM nSquirrelVM::GetOuterThread(HSQUIRRELVM v) const
{
    for (Entry* e = m_entry; e; e = e->outer)
        if (e->thread == v)
            return e->outer ? e->outer->thread : 0;
    return 0;
}

void ScriptDebugHook(HSQUIRRELVM v, long long type, const char* source, long long line, const char* function)
{
    if (nSquirrelVM* vm = t_running)
        vm->OnDebugEvent(v, type, source, line, function);
}

inline void nSquirrelVM::OnDebugEvent(HSQUIRRELVM v, long long type, const char* source, long long line, const char* function)
{
    if (!m_entry)
        return;
    if (m_bounds.IsStopping())
        Stop(v, 0);
    if (const char* reason = m_bounds.OnScriptEvent(type, source, line, function, m_entryDepth == 1))
        Stop(v, reason);
}

void nSquirrelVM::BeginStopping()
{
    m_bounds.BeginStopping();
    // The error handler hears of every error from now on, those a try would catch too, and ends
    // the call there (ScriptRuntimeErrorHandler).
    if (m_vm)
        sq_notifyallexceptions(m_vm, SQTrue);
}

void nSquirrelVM::OnHeapLimit(uint64_t wanted)
{
    if (!m_entry)
        return;
    HSQUIRRELVM v = m_entry->thread;
    if (m_bounds.IsStopping())
        Stop(v, 0);
    Stop(v, m_bounds.MemoryReason());
}

void nSquirrelVM::OnHeapExhausted(uint64_t wanted)
{
    if (!m_entry)
        return;  // the caller ends the process
    HSQUIRRELVM v = m_entry->thread;
    if (m_bounds.IsStopping())
        Stop(v, 0);
    Stop(v, "Script memory could not be had: the system refused it.");
}

// The first bound passed stops the scripts and is reported; the error is raised every time.
long long nSquirrelVM::StopFor(HSQUIRRELVM v, const char* reason)
{
    if (!m_bounds.IsStopping()) {
        BeginStopping();
        Report(v, reason);
    }
    return sq_throwerror(v, reason);
}

void nSquirrelVM::Report(HSQUIRRELVM v, const char* reason)
{
    ClearPendingError();
    *g_log << "[|] Exception: " << reason << "\n";
    nString report("Exception: ");
    report += reason;
    report += "\n";
    // From v's innermost frame: no error handler of the library stands on it.
    nString dump;
    DumpCallStack(v, 0, "CS", &dump);
    report += dump;
    KillAt(v, 0, ScriptKillRuntimeError, reason);
    CallScriptErrorHook(report);
}

// Nothing with a destructor may live in the frames this leaves: the reason is plain text.
void nSquirrelVM::Stop(HSQUIRRELVM v, const char* reason)
{
    // Abandoned first: the report enters the library no more (it may be inside the allocator).
    const bool first = !m_bounds.IsStopping();
    m_abandoned = true;
    m_entry->abandoned = true;
    if (first) {
        BeginStopping();
        Report(v, reason);
    }
    longjmp(m_entry->jump, 1);
}

// The source and line of the innermost script function of v from level on (natives have no
// source line; a function without a name has one); 0 and no source when there is none.
static int32_t ScriptFunctionPlace(HSQUIRRELVM v, SQInteger level, const char** source)
{
    SQStackInfos si;
    for (; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); ++level)
        if (si.line != -1 && si.source) {
            *source = si.source;
            return (int32_t)si.line;
        }
    *source = 0;
    return 0;
}

static bool SameObject(const HSQOBJECT& a, const HSQOBJECT& b)
{
    return a._type == b._type && a._unVal.raw == b._unVal.raw;
}

void nSquirrelVM::NoteError(HSQUIRRELVM v)
{
    HSQOBJECT error;
    sq_resetobject(&error);
    if (sq_gettop(v) >= 2)
        sq_getstackobj(v, 2, &error);
    std::vector<std::string> frames;
    CollectFrames(v, 1, &frames);
    // The handler runs again for the same error wherever it leaves a function the library ran
    // (acall, dofile, a comparison): then the frames are the outer ones of those noted.
    if (m_pending && SameObject(m_pending->error, error) && frames.size() < m_pending->frames.size() &&
        std::equal(frames.begin(), frames.end(), m_pending->frames.end() - frames.size()))
        return;
    ClearPendingError();
    PendingError* pending = new (std::nothrow) PendingError;
    if (!pending)
        return;
    pending->error = error;
    sq_addref(m_vm, &pending->error);
    pending->frames.swap(frames);
    const SQInteger top = sq_gettop(v);
    for (SQInteger i = 2; i <= top; ++i) {
        const SQChar* text;
        if (sq_gettype(v, i) != OT_STRING || SQ_FAILED(sq_getstring(v, i, &text)))
            continue;
        if (pending->first.GetCStr() == 0)
            pending->first.Set(text);
        pending->lines.push_back(text);
    }
    const char* source = 0;
    pending->line = ScriptFunctionPlace(v, 1, &source);
    pending->source.Set(source);
    m_pending = pending;
}

// The line of the declaration "function <name>(" in the script file source, the one of count
// parameters when there are several; 0 when the file or the declaration cannot be found (the
// library keeps no line of a function that has not run).
static int32_t FindDeclarationLine(const char* source, const char* name, SQInteger count)
{
    if (!source || !*source || !name || !*name)
        return 0;
    char* text = 0;
    const int32_t size = nIO::LoadFile(source, &text);
    if (!text)
        return 0;
    const size_t nameLength = strlen(name);
    int32_t found = 0;
    int32_t line = 1;
    bool comment = false;  // after "//" or "#" on this line
    for (const char* p = text; p < text + size; ++p) {
        if (*p == '\n') {
            ++line;
            comment = false;
            continue;
        }
        if (comment)
            continue;
        if (*p == '#' || (*p == '/' && p[1] == '/')) {
            comment = true;
            continue;
        }
        if (strncmp(p, "function", 8) != 0 || (p > text && (isalnum((unsigned char)p[-1]) || p[-1] == '_')))
            continue;
        const char* q = p + 8;
        if (*q != ' ' && *q != '\t')
            continue;
        while (*q == ' ' || *q == '\t')
            ++q;
        if (strncmp(q, name, nameLength) != 0)
            continue;
        q += nameLength;
        while (*q == ' ' || *q == '\t')
            ++q;
        if (*q != '(')
            continue;
        SQInteger declared = 0;
        for (const char* r = q + 1; *r && *r != ')'; ++r)
            if (*r == ',' || (declared == 0 && *r != ' ' && *r != '\t' && *r != '\r' && *r != '\n'))
                ++declared;
        if (!found || declared == count)
            found = line;
        if (declared == count)
            break;
    }
    delete[] text;
    return found;
}

void nSquirrelVM::DescribeRefusedCall(HSQUIRRELVM v, const HSQOBJECT& function, long long params, const CallName& given)
{
    // The machine refuses a call to a script function given a number of arguments it does not
    // take before the function starts: no frame of it names the place. The function does.
    if (!sq_isclosure(function) || m_pending->first != "wrong number of parameters")
        return;
    const SQInteger top = sq_gettop(v);
    SQUnsignedInteger declared = 0, freeVariables = 0;
    sq_pushobject(v, function);
    if (SQ_FAILED(sq_getclosureinfo(v, -1, &declared, &freeVariables))) {
        sq_settop(v, top);
        return;
    }
    // Its name, its file, its default values and whether it takes more ("getinfos").
    const SQChar* name = 0;
    const SQChar* source = 0;
    SQInteger defaults = 0;
    SQInteger varargs = 0;
    sq_pushstring(v, "getinfos", -1);
    if (SQ_SUCCEEDED(sq_get(v, -2))) {
        sq_pushobject(v, function);
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) {
            const SQInteger infos = sq_gettop(v);
            sq_pushstring(v, "name", -1);
            if (SQ_SUCCEEDED(sq_get(v, infos)) && SQ_FAILED(sq_getstring(v, -1, &name)))
                name = 0;
            sq_pushstring(v, "src", -1);
            if (SQ_SUCCEEDED(sq_get(v, infos)) && SQ_FAILED(sq_getstring(v, -1, &source)))
                source = 0;
            sq_pushstring(v, "defparams", -1);
            if (SQ_SUCCEEDED(sq_get(v, infos)))
                defaults = sq_getsize(v, -1);
            sq_pushstring(v, "varargs", -1);  // a number
            if (SQ_SUCCEEDED(sq_get(v, infos)) && SQ_FAILED(sq_getinteger(v, -1, &varargs)))
                varargs = 0;
        }
    }
    // The counts leave out "this", and "vargv" of a function taking more.
    const SQInteger most = (SQInteger)declared - 1 - (varargs ? 1 : 0);
    const SQInteger least = most - (defaults > 0 ? defaults : 0);
    nString takes = varargs        ? nString::Format("%d or more", (int)least)
                    : least < most ? nString::Format("%d to %d", (int)least, (int)most)
                                   : nString::Format("%d", (int)most);
    // A handler the engine named (a 2D event's) goes by its event, at the line of its
    // declaration when it has a name, else of the script that gave it.
    const char* event = given.event ? given.event : name ? name
                                                         : "function";
    int32_t line = FindDeclarationLine(source, name, most);
    if (line <= 0)
        line = given.line;
    nString reason = nString::Format("wrong number of parameters (unit %s, event %s", source ? source : "?", event);
    if (line > 0)
        reason += nString::Format(", line %d", (int)line);
    reason += nString::Format("): the handler takes %s, the event gives %d", takes.GetCStr(), (int)(params - 1));
    m_pending->first = reason;
    if (!m_pending->lines.empty())
        m_pending->lines[0] = reason.GetCStr();
    m_pending->source.Set(source);
    m_pending->line = line;
    sq_settop(v, top);
}

void nSquirrelVM::ClearPendingError()
{
    if (!m_pending)
        return;
    if (m_vm && !m_abandoned)
        sq_release(m_vm, &m_pending->error);
    delete m_pending;
    m_pending = 0;
}

void nSquirrelVM::ReportError(HSQUIRRELVM v)
{
    if (IsKilled())
        return;
    if (!m_pending) {
        // The handler never saw it (a native the engine called itself failed): its text only.
        const SQChar* text = 0;
        const SQInteger top = sq_gettop(v);
        sq_getlasterror(v);
        if (sq_gettype(v, -1) != OT_STRING || SQ_FAILED(sq_getstring(v, -1, &text)))
            text = 0;
        nString first(text ? text : "");
        sq_settop(v, top);
        *g_log << "[|] Exception: " << first.GetCStr() << "\n";
        nString report = nString::Format("Exception: %s\n", first.GetCStr() ? first.GetCStr() : "");
        SetErrorLocation(0, 0);
        nScriptVM::Kill(ScriptKillRuntimeError, first.GetCStr(), true);
        CallScriptErrorHook(report);
        return;
    }
    nString report;
    for (size_t i = 0; i < m_pending->lines.size(); ++i) {
        *g_log << "[|] Exception: " << m_pending->lines[i].c_str() << "\n";
        report += "Exception: ";
        report += m_pending->lines[i].c_str();
        report += "\n";
    }
    nString dump;
    LogCallStack("CS", m_pending->frames, &dump);
    report += dump;
    SetErrorLocation(m_pending->source.GetCStr(), m_pending->line);
    nScriptVM::Kill(ScriptKillRuntimeError, m_pending->first.GetCStr(), true);
    ClearPendingError();
    CallScriptErrorHook(report);
}

int32_t nSquirrelVM::InvalidateNativeObject(void* native)
{
    if (!m_vm)
        return 0;
    return nCObject::Invalidate(native);
}

int32_t nSquirrelVM::CountNativeObjects(void* native)
{
    if (!m_vm)
        return 0;
    return nCObject::Count(native);
}

void nSquirrelVM::Kill(int32_t code, const char* reason, bool with_location)
{
    if (IsKilled())
        return;
    if (with_location) {
        KillAt(m_entry ? m_entry->thread : m_vm, 1, code, reason);
        return;
    }
    nScriptVM::Kill(code, reason, with_location);
}

void nSquirrelVM::KillAt(HSQUIRRELVM v, long long level, int32_t code, const char* reason)
{
    if (IsKilled())
        return;
    const char* source = 0;
    const int32_t line = v ? ScriptFunctionPlace(v, level, &source) : 0;
    SetErrorLocation(source, line);
    nScriptVM::Kill(code, reason, true);
}

void nSquirrelVM::CallScriptErrorHook(nString& report)
{
    if (GetEngine())
        GetEngine()->CallHook(OrvexHookScriptError, &report);
}

// ---------------------------------------------------------------------------------------------
// Handlers and free functions

void ScriptPrint(HSQUIRRELVM v, const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ScriptRunGuarded([&buffer] { *g_log << "[S] " << buffer << "\n"; });  // a log of the engine's may keep its lines
}

void ScriptCompileErrorHandler(HSQUIRRELVM v, const char* description, const char* source, long long line, long long column)
{
    // The kill tells the engine, whose listeners may ask for memory: inside the compiler's frames.
    ScriptRunGuarded([&] {
        if (ScriptCompileTakeError(description, line, column))
            return;  // reported by the compile that runs
        nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
        if (!vm || vm->IsKilled())
            return;
        vm->SetErrorLocation(source, (int32_t)line);
        nString reason = nString::Format("%s:%d: %s", source ? source : "", (int)line, description ? description : "");
        vm->Kill(ScriptKillCompileError, reason.GetCStr(), false);
    });
}

long long ScriptRuntimeErrorHandler(HSQUIRRELVM v)
{
    // A killed machine has reported its error; what unwinds its scripts after it is no new one.
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    if (!vm)
        vm = t_running;
    // Past a bound no script may catch the error: the call ends here (the error is one the
    // stop raised, or one raised while the scripts unwind after it).
    if (vm && vm == t_running && vm->m_bounds.IsStopping() && vm->m_entry)
        vm->Stop(v, 0);
    if (vm && !vm->IsKilled())
        ScriptRunGuarded([vm, v] { vm->NoteError(v); });  // its call stack, as texts
    // No suspension: the error ends the call from the engine unless a script catches it.
    return 0;
}

void ScriptNoteEngineWork(bool working)
{
    if (nSquirrelVM* vm = t_running)
        vm->m_bounds.SetEngineWork(working);
}

void ScriptBeginEngineWork(HSQUIRRELVM v)
{
    nSquirrelVM* vm = t_running;
    if (!vm)
        return;
    // A stopped call, or one past its work or whole bound, runs no native function more: it
    // ends here, before the function has made anything.
    if (vm->m_entry && vm->m_bounds.IsStopping())
        vm->Stop(v, 0);
    if (vm->m_entry)
        if (const char* reason = vm->m_bounds.OnEngineWork()) vm->Stop(v, reason);
    vm->m_bounds.SetEngineWork(true);
}

bool ScriptGetEngineCall(HSQUIRRELVM v, nString* function, nString* source)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    return vm && vm->GetEngineCall(v, function, source);
}

// A thread a script makes (the library's own newthread, without the debug hook): its stack
// grows as it runs, which the library cannot do inside a metamethod; failing there is a script
// error without the hook, and a crash with it.
static SQInteger ScriptNewThread(HSQUIRRELVM v)
{
    HSQUIRRELVM thread = sq_newthread(v, kScriptThreadSlots);  // the library's memory alone
    if (!thread)
        return sq_throwerror(v, "Could not create the thread.");
    sq_setnativedebughook(thread, 0);
    sq_setforeignptr(thread, sq_getforeignptr(v));
    sq_move(thread, v, 2);  // the function it runs
    return 1;
}

void ScriptDumpCallStack(HSQUIRRELVM v, const char* title, nString* out)
{
    // Level 0 is the native making the dump.
    DumpCallStack(v, 1, title, out);
}

// The frames from firstLevel of the script thread v, then those of the calls from the engine
// around it (their natives included), innermost first, each handed to visit as its call-stack
// line says it. Nothing is allocated: the stop for memory the system refused dumps them too.
template<class Visit>
static void ForEachFrame(HSQUIRRELVM v, SQInteger firstLevel, Visit visit)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    SQStackInfos si;
    char text[1024];
    for (HSQUIRRELVM at = v; at; at = vm ? vm->GetOuterThread(at) : 0, firstLevel = 0) {
        for (SQInteger frame = firstLevel; SQ_SUCCEEDED(sq_stackinfos(at, frame, &si)); ++frame) {
            if (si.funcname && si.line == -1)
                snprintf(text, sizeof(text), "%s() C/C++", si.funcname);
            else if (si.funcname)
                snprintf(text, sizeof(text), "%s() %s(%d)", si.funcname, si.source ? si.source : "", (int)si.line);
            else if (si.source)
                snprintf(text, sizeof(text), "NOINFO %s(%d)", si.source, (int)si.line);  // a function without a name
            else
                snprintf(text, sizeof(text), "NOINFO");
            visit(text);
        }
    }
}

static void CollectFrames(HSQUIRRELVM v, SQInteger firstLevel, std::vector<std::string>* frames)
{
    ForEachFrame(v, firstLevel, [frames](const char* text) { frames->push_back(text); });
}

// The call stack's lines: its title, then one line a frame (given by frames(line), which calls
// line for each); out (when given) receives them. Logged as they come, without allocating.
template<class Frames>
static void LogCallStackLines(const char* title, Frames frames, nString* out)
{
    char text[1100];
    *g_log << "[|] \n";
    snprintf(text, sizeof(text), "Call stack (%s):\n", title ? title : "Requested");
    *g_log << "[|] " << text;
    if (out)
        out->Set(text);
    int level = 0;
    frames([&](const char* frame) {
        snprintf(text, sizeof(text), "  %d: %s", ++level, frame);
        *g_log << "[|] " << text << "\n";
        if (out) {
            *out += text;
            *out += "\n";
        }
    });
    *g_log << "[|] \n";
}

static void LogCallStack(const char* title, const std::vector<std::string>& frames, nString* out)
{
    LogCallStackLines(
        title, [&](auto line) { for (const std::string& frame : frames) line(frame.c_str()); }, out);
}

static void DumpCallStack(HSQUIRRELVM v, SQInteger firstLevel, const char* title, nString* out)
{
    LogCallStackLines(
        title, [&](auto line) { ForEachFrame(v, firstLevel, line); }, out);
}

bool ScriptRunFile(HSQUIRRELVM v, const char* path)
{
    return ScriptIncludeFile(v, path) != ScriptIncludeNotLoaded;
}

int32_t ScriptIncludeFile(HSQUIRRELVM v, const char* path)
{
    if (!path)
        return ScriptIncludeRan;
    nString resolved(path);
    char* buffer = 0;
    int32_t size = 0;
    if (!LoadScriptText(path, resolved, &buffer, &size))
        return ScriptIncludeNotLoaded;
    SQInteger top = sq_gettop(v);
    int32_t result = ScriptIncludeRan;
    if (ScriptCompileText(v, buffer, size, resolved.GetCStr(), true)) {
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)))
            result = ScriptIncludeFailed;
    }
    sq_settop(v, top);
    delete[] buffer;
    return result;
}
