/*
 * Builds native classes in the root table, makes their instances without script constructors,
 * holds script values by reference and reads and writes the arguments and results of native
 * functions. A registered class is tagged with its declaration's address, and the readers pass
 * that same address to sq_getinstanceup to recognise its instances. Instance creation finds the
 * class (held by an nSquirrelVM, or looked up by name), creates an instance without a constructor,
 * then sets its user pointer and release hook. Each pushing helper records the stack top first and
 * restores it on failure, so the caller sees either one new value or an unchanged stack.
 */
#include "script/nScriptBinding.h"

#include "core/nMatrix.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "script/nCObject.h"
#include "script/nScriptMath.h"
#include "script/nSquirrelVM.h"

bool ScriptRegisterClass(HSQUIRRELVM v, const ScriptClassDecl* decl)
{
    // Every exit, successful or not, returns the stack to this height.
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, decl->name, -1);
    bool has_base = decl->base != 0;
    // With a base the stack is root, name, base name; sq_rawget at -3 reads the root table and
    // leaves root, name, base class, which sq_newclass(SQTrue) pops as the parent, so root sits at
    // -3 in both cases.
    if (has_base) {
        sq_pushstring(v, decl->base, -1);
        if (SQ_FAILED(sq_rawget(v, -3))) {
            sq_settop(v, top);
            return false;
        }
    }
    if (SQ_FAILED(sq_newclass(v, has_base ? SQTrue : SQFalse))) {
        sq_settop(v, top);
        return false;
    }
    // This address is what ScriptCObjectThis and GetMathValue compare against when they accept an
    // instance.
    sq_settypetag(v, -1, (SQUserPointer)decl);
    for (const ScriptMemberDecl* m = decl->members; m && m->name; ++m) {
        sq_pushstring(v, m->name, -1);
        sq_newclosure(v, m->function.Get(), 0);
        // A mask that does not compile would leave a closure nobody can call: refuse the class.
        if (SQ_FAILED(sq_setparamscheck(v, m->params, m->mask))) {
            sq_settop(v, top);
            return false;
        }
        sq_setnativeclosurename(v, -1, m->name);
        // Stack is root, name, class, key, closure: the slot goes into the class at -3 and pops
        // key and closure.
        sq_newslot(v, -3, SQFalse);
    }
    // Stack is root, name, class: this binds the finished class under decl->name in the root
    // table.
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    return true;
}

bool ScriptAddClassMembers(HSQUIRRELVM v, const char* class_name, const ScriptMemberDecl* members)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, class_name, -1);
    if (SQ_FAILED(sq_rawget(v, -2)) || sq_gettype(v, -1) != OT_CLASS) {
        sq_settop(v, top);
        return false;
    }
    bool all = true;
    for (const ScriptMemberDecl* m = members; m && m->name; ++m) {
        // Each member rolls back only to its own mark, so one failing member leaves the others in
        // place and only the result reports it.
        SQInteger mark = sq_gettop(v);
        sq_pushstring(v, m->name, -1);
        sq_newclosure(v, m->function.Get(), 0);
        if (SQ_FAILED(sq_setparamscheck(v, m->params, m->mask))) {
            all = false;
            sq_settop(v, mark);
            continue;
        }
        sq_setnativeclosurename(v, -1, m->name);
        // A slot the class refuses is counted as a failure without stopping the loop.
        if (SQ_FAILED(sq_newslot(v, -3, SQFalse))) {
            all = false;
            sq_settop(v, mark);
        }
    }
    sq_settop(v, top);
    return all;
}

// Stack: ... class. Replaces the class with a new instance of it; false, stack at top, on failure.
static bool InstanceOnTop(HSQUIRRELVM v, SQInteger top)
{
    // Creates the instance without calling any constructor; removing the class below it leaves
    // exactly one new value above the caller's top.
    if (SQ_FAILED(sq_createinstance(v, -1))) {
        sq_settop(v, top);
        return false;
    }
    sq_remove(v, -2);
    return true;
}

// The class of the declaration on top: held by an nSquirrelVM, else looked up in the root table.
static bool PushClass(HSQUIRRELVM v, const ScriptClassDecl* decl)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    // Without an nSquirrelVM behind the handle, or with no class held for this declaration, the
    // name lookup below is the fallback.
    const HSQOBJECT* cls = vm ? static_cast<const HSQOBJECT*>(vm->FindClass(decl)) : 0;
    if (cls) {
        sq_pushobject(v, *cls);
        return true;
    }
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, decl->name, -1);
    if (SQ_FAILED(sq_rawget(v, -2)) || sq_gettype(v, -1) != OT_CLASS) {
        sq_settop(v, top);
        return false;
    }
    // Drops the root table so only the class remains for InstanceOnTop.
    sq_remove(v, -2);
    return true;
}

bool ScriptCreateNativeInstance(HSQUIRRELVM v, const char* class_name, void* value, SQRELEASEHOOK hook)
{
    SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, class_name, -1);
    if (SQ_FAILED(sq_rawget(v, -2)) || sq_gettype(v, -1) != OT_CLASS) {
        sq_settop(v, top);
        return false;
    }
    // The root table is removed first so that, on success, only the instance stays above top.
    sq_remove(v, -2);
    if (!InstanceOnTop(v, top))
        return false;
    // value is attached only after creation succeeded; on any earlier failure the caller still
    // owns it.
    sq_setinstanceup(v, -1, value);
    sq_setreleasehook(v, -1, hook);
    return true;
}

bool ScriptCreateNativeInstance(HSQUIRRELVM v, const ScriptClassDecl* decl, void* value, SQRELEASEHOOK hook)
{
    if (!ScriptCreateBareInstance(v, decl))
        return false;
    sq_setinstanceup(v, -1, value);
    sq_setreleasehook(v, -1, hook);
    return true;
}

bool ScriptReserveClassValue(HSQUIRRELVM v, const ScriptClassDecl* decl, SQInteger size)
{
    SQInteger top = sq_gettop(v);
    // The stack is restored whether the lookup or the size call failed.
    bool ok = PushClass(v, decl) && SQ_SUCCEEDED(sq_setclassudsize(v, -1, size));
    sq_settop(v, top);
    return ok;
}

bool ScriptCreateBareInstance(HSQUIRRELVM v, const ScriptClassDecl* decl)
{
    SQInteger top = sq_gettop(v);
    // Both steps restore the stack themselves on failure, so nothing more is needed here.
    return PushClass(v, decl) && InstanceOnTop(v, top);
}

SquirrelObject::SquirrelObject(HSQUIRRELVM v) : m_vm(v)
{
    // Starts null, so Reset and the destructor act on a defined value even when nothing was
    // attached.
    sq_resetobject(&m_object);
}

SquirrelObject::~SquirrelObject()
{
    Reset();
}

void SquirrelObject::AttachToStack(SQInteger index)
{
    HSQOBJECT o;
    sq_resetobject(&o);
    // A bad index leaves the currently held value untouched.
    if (SQ_FAILED(sq_getstackobj(m_vm, index, &o)))
        return;
    // The new reference is taken before the old one is released, so attaching the value already
    // held never drops it to zero.
    sq_addref(m_vm, &o);
    Reset();
    m_object = o;
}

void SquirrelObject::Reset()
{
    if (m_vm)
        sq_release(m_vm, &m_object);
    sq_resetobject(&m_object);
}

int32_t ScriptStackHandler::GetCallerLine() const
{
    const char* file;
    int32_t line;
    GetCallerPlace(file, line);
    return line;
}

bool ScriptStackHandler::GetCallerPlace(const char*& file, int32_t& line) const
{
    file = 0;
    line = 0;
    SQStackInfos si;
    // Level 0 is the running native function; levels above it with line -1 are native callers,
    // skipped until the nearest script frame.
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(m_vm, level, &si)); ++level) {
        if (si.line == -1) continue;  // natives have no line
        file = si.source;
        line = (int32_t)si.line;
        return true;
    }
    return false;
}

bool ScriptStackHandler::IsNumber(SQInteger arg) const
{
    SQObjectType t = GetType(arg);
    return t == OT_INTEGER || t == OT_FLOAT;
}

// arg is unused: every argument type failure raises the same text.
static SQInteger RaiseArgumentType(HSQUIRRELVM v, SQInteger arg)
{
    return sq_throwerror(v, "Invalid argument type");
}

bool ScriptStackHandler::GetInt(SQInteger arg, int32_t& out)
{
    SQInteger value;
    if (!GetInt64(arg, value)) return false;
    // Keeps only the low 32 bits; for example 4294967301 (2^32 + 5) reads as 5.
    out = (int32_t)value;
    return true;
}

bool ScriptStackHandler::GetInt64(SQInteger arg, SQInteger& out)
{
    // m_count includes 'this', so valid args run from 0 to m_count - 1; a call with two arguments
    // has m_count 3, and arg 2 is stack index 3.
    if (arg < 0 || arg >= m_count || SQ_FAILED(sq_getinteger(m_vm, arg + 1, &out))) {
        RaiseArgumentType(m_vm, arg);
        return false;
    }
    return true;
}

bool ScriptStackHandler::GetFloat(SQInteger arg, float& out)
{
    SQFloat value;
    if (arg < 0 || arg >= m_count || SQ_FAILED(sq_getfloat(m_vm, arg + 1, &value))) {
        RaiseArgumentType(m_vm, arg);
        return false;
    }
    // SQFloat may be wider than float; the value is narrowed here.
    out = value;
    return true;
}

bool ScriptStackHandler::GetBool(SQInteger arg, bool& out)
{
    SQBool value;
    if (arg < 0 || arg >= m_count || SQ_FAILED(sq_getbool(m_vm, arg + 1, &value))) {
        RaiseArgumentType(m_vm, arg);
        return false;
    }
    out = value != SQFalse;
    return true;
}

bool ScriptStackHandler::GetString(SQInteger arg, const char*& out)
{
    if (arg < 0 || arg >= m_count || SQ_FAILED(sq_getstring(m_vm, arg + 1, &out))) {
        RaiseArgumentType(m_vm, arg);
        return false;
    }
    return true;
}

bool ScriptStackHandler::GetObjectOrNull(SQInteger arg, int32_t type, void** out)
{
    if (arg < 0 || arg >= m_count) {
        RaiseArgumentType(m_vm, arg);
        return false;
    }
    // Only the range is checked here; the kind test and its error come from ScriptGetNativeObject.
    return ScriptGetNativeObject(m_vm, arg + 1, out, type);
}

bool ScriptStackHandler::GetObject(SQInteger arg, int32_t type, void** out)
{
    void* p = 0;
    if (!GetObjectOrNull(arg, type, &p))
        return false;
    // A CObject that points at nothing passes GetObjectOrNull but is refused here.
    if (!p) {
        sq_throwerror(m_vm, "CObject is null");
        return false;
    }
    *out = p;
    return true;
}

template<class T>
static bool GetMathValue(HSQUIRRELVM v, SQInteger count, SQInteger arg, const ScriptClassDecl& decl, T*& out)
{
    SQUserPointer p = 0;
    // Besides the tag and a non-null pointer, the instance must have a release hook, so a bare
    // instance whose hook was never set is refused.
    if (arg < 0 || arg >= count || SQ_FAILED(sq_getinstanceup(v, arg + 1, &p, (SQUserPointer)&decl)) || !p || !sq_getreleasehook(v, arg + 1)) {
        sq_throwerror(v, "Invalid instance type");
        return false;
    }
    out = static_cast<T*>(p);
    return true;
}

bool ScriptStackHandler::GetVector(SQInteger arg, nVector& out)
{
    nVector* p;
    if (!GetMathValue(m_vm, m_count, arg, g_VectorClassDecl, p)) return false;
    // Only x, y and z are taken; w is forced to 1, while GetVector4 keeps the given w.
    out = nVector(p->x, p->y, p->z, 1.0f);
    return true;
}

bool ScriptStackHandler::GetVector4(SQInteger arg, nVector& out)
{
    nVector* p;
    if (!GetMathValue(m_vm, m_count, arg, g_VectorClassDecl, p)) return false;
    out = *p;
    return true;
}

bool ScriptStackHandler::GetMatrix3(SQInteger arg, nMatrix3& out)
{
    nMatrix3* p;
    if (!GetMathValue(m_vm, m_count, arg, g_Matrix3ClassDecl, p)) return false;
    out = *p;
    return true;
}

bool ScriptStackHandler::GetMatrix4(SQInteger arg, nMatrix4& out)
{
    nMatrix4* p;
    if (!GetMathValue(m_vm, m_count, arg, g_Matrix4ClassDecl, p)) return false;
    out = *p;
    return true;
}

SQInteger ScriptStackHandler::ReturnObject(void* native, int32_t type, bool owned)
{
    // A failed push still yields one value, null, so the result count stays 1.
    if (!ScriptPushNativeObject(m_vm, native, type, owned))
        sq_pushnull(m_vm);
    return 1;
}

SQInteger ScriptStackHandler::Return(const nVector& value)
{
    if (!ScriptPushVector(m_vm, value))
        sq_pushnull(m_vm);
    return 1;
}

SQInteger ScriptStackHandler::Return(const nMatrix3& value)
{
    if (!ScriptPushMatrix3(m_vm, value))
        sq_pushnull(m_vm);
    return 1;
}

SQInteger ScriptStackHandler::Return(const nMatrix4& value)
{
    if (!ScriptPushMatrix4(m_vm, value))
        sq_pushnull(m_vm);
    return 1;
}

void ScriptStackHandler::Append(SQInteger pushed)
{
    // pushed is a Return call's result: only a single pushed value is popped into the array at -2,
    // and Return(), which pushes nothing, leaves the array alone.
    if (pushed == 1)
        sq_arrayappend(m_vm, -2);
}

void ScriptStackHandler::Slot(const char* key, SQInteger pushed)
{
    if (pushed != 1)
        return;
    // Stack table, value becomes table, value, key, value; the slot goes into the table at -4,
    // then the leftover original value is popped.
    sq_pushstring(m_vm, key, -1);
    sq_push(m_vm, -2);
    sq_newslot(m_vm, -4, SQFalse);
    sq_pop(m_vm, 1);
}

SQInteger ScriptInternalFailure(HSQUIRRELVM v)
{
    return sq_throwerror(v, "Internal failure");
}

SQInteger ScriptFailQuietly(HSQUIRRELVM v)
{
    // A null error tells the machine "no such key" (its own message), not an error text of ours.
    sq_pushnull(v);
    return sq_throwobject(v);
}

SQInteger ScriptStackHandler::ReturnTagValue(const nMetaTag* tag)
{
    // A missing tag and a value of an unsupported kind both give -1, the same as an integer tag
    // holding -1.
    if (!tag) return Return(-1);
    const nVariant& value = tag->GetValue();
    switch (value.GetType()) {
        case TagType_Bool: {
            bool b = false;
            // The getter's result is not checked; on failure the default above is returned.
            value.GetBool(&b);
            return Return(b);
        }
        case TagType_Integer: {
            int32_t i = 0;
            value.GetInt(&i);
            return Return(i);
        }
        case TagType_Real: {
            float f = 0.0f;
            value.GetFloat(&f);
            return Return(f);
        }
        case TagType_String: {
            const char* text = "";
            value.GetString(&text);
            return Return(text);
        }
        default:
            return Return(-1);
    }
}
