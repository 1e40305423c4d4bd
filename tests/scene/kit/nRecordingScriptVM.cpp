/*
 * Fakes a script machine by bookkeeping alone. Declared classes with their method sets, and the
 * names of global functions, decide which lookups and calls succeed. Every call, value set, table
 * or array creation and invalidation becomes a text line in the call log. A call runs as
 * BeginCall, any number of PushArgument, then ExecuteCall, and these share m_pending,
 * m_pendingClass and m_arguments. BeginCall on a class name turns the call into an instantiation.
 * Describe renders every value, and both the log lines and native invalidation rely on it.
 */
#include "tests/scene/kit/nRecordingScriptVM.h"

#include <cstdio>

#include "core/nScriptValue.h"
#include "hub/nOrvex.h"
#include "tests/kit/nCallLog.h"

// Starts open with no pending call; after Close clears the open flag, BeginCall refuses every
// call.
nRecordingScriptVM::nRecordingScriptVM(nOrvex* engine, nCallLog* log)
    : nScriptVM(engine), m_log(log), m_open(true), m_arguments(0)
{
}

void nRecordingScriptVM::DefineClass(const std::string& className, const std::set<std::string>& methods)
{
    // Replaces any earlier method set of the class, unlike AddMethod, which adds to it.
    m_classes[className] = methods;
}

void nRecordingScriptVM::DefineFunction(const std::string& name)
{
    m_functions.insert(name);
}

void nRecordingScriptVM::AddMethod(const std::string& className, const std::string& method)
{
    // operator[] creates the class with just this method if it was never defined.
    m_classes[className].insert(method);
}

void nRecordingScriptVM::NameNative(const void* native, const std::string& name)
{
    // A later name for the same pointer overwrites the earlier one; Describe prints natives by
    // this name.
    m_names[native] = name;
}

int32_t nRecordingScriptVM::InvalidationCount(const void* native) const
{
    auto it = m_invalidations.find(native);
    // A native that was never invalidated counts 0.
    return it == m_invalidations.end() ? 0 : it->second;
}

std::string nRecordingScriptVM::Describe(const nScriptValue& value) const
{
    // Each kind maps to a text form; any kind other than plain, script object and native reads
    // "none".
    switch (value.GetKind()) {
        case ScriptValue_Plain: {
            const nVariant& v = value.GetValue();
            float f;
            bool b;
            int32_t i;
            const char* s;
            // The conversions are tried in the order float, bool (only for a bool-tagged variant),
            // int, string, and the first that succeeds picks the text; if none does, the value
            // reads "?".
            if (v.GetFloat(&f)) return FormatFloat(f);
            if (v.GetType() == TagType_Bool && v.GetBool(&b)) return b ? "true" : "false";
            if (v.GetInt(&i)) return std::to_string(i);
            if (v.GetString(&s)) return std::string("\"") + s + "\"";
            return "?";
        }
        case ScriptValue_ScriptObject: {
            // A script object prints as its name, e.g. "instance:<class>", "<class>.<method>" or
            // "result"; a null object prints "null".
            const nRecordingScriptObject* o = static_cast<const nRecordingScriptObject*>(value.GetScriptObject());
            return o ? o->name : "null";
        }
        case ScriptValue_Native: {
            // A native with no registered name falls back to its pointer printed with %p, so the
            // text is always "native(<type>,<name or address>)".
            auto it = m_names.find(value.GetNativeObject());
            std::string name;
            if (it != m_names.end()) {
                name = it->second;
            } else {
                char text[32];
                snprintf(text, sizeof(text), "%p", value.GetNativeObject());
                name = text;
            }
            return "native(" + std::to_string(value.GetObjectType()) + "," + name + ")";
        }
        default:
            return "none";
    }
}

nScriptObject* nRecordingScriptVM::GetObject(const char* name, nScriptObject* scope)
{
    // A null name resolves to nothing, with or without a scope.
    if (!name) return 0;
    // With a scope, only methods declared on the scope's class resolve, each time as a fresh
    // object named "<class>.<method>"; objects with no class name resolve nothing.
    if (scope) {
        const nRecordingScriptObject* o = static_cast<const nRecordingScriptObject*>(scope);
        auto c = m_classes.find(o->className);
        if (c == m_classes.end() || !c->second.count(name)) return 0;
        return new nRecordingScriptObject(o->className + "." + name);
    }
    // Without a scope, a declared global function or class name resolves to a fresh object of that
    // name; any other name gives 0.
    if (m_functions.count(name) || m_classes.count(name)) return new nRecordingScriptObject(name);
    return 0;
}

bool nRecordingScriptVM::RunFile(const char* path, int32_t ignored)
{
    // Nothing is run; only the path is logged, with "NULL" for a null path, and the run always
    // reports success.
    m_log->Add(std::string("script.run ") + (path ? path : "NULL"));
    return true;
}

nScriptObject* nRecordingScriptVM::NewTable()
{
    m_log->Add("script.NewTable");
    // Each call hands out a new object named "table", so values set into it are logged as
    // "table.<name>".
    return new nRecordingScriptObject("table");
}

bool nRecordingScriptVM::SetValue(const char* name, const nScriptValue& value, nScriptObject* scope)
{
    // A scoped set is written as "<scope name>.<name>"; a null name leaves the name part empty,
    // and every set reports success.
    std::string where = scope ? static_cast<nRecordingScriptObject*>(scope)->name + "." : "";
    m_log->Add("script.set " + where + (name ? name : "") + "=" + Describe(value));
    return true;
}

bool nRecordingScriptVM::GetValue(const char* name, nScriptValue& out, nScriptObject* scope)
{
    // Lookups never find a value, and out is left as it was.
    return false;
}

nScriptObject* nRecordingScriptVM::NewArray()
{
    m_log->Add("script.NewArray");
    return new nRecordingScriptObject("array");
}

bool nRecordingScriptVM::AppendToArray(const nScriptValue& value, nScriptObject* array)
{
    m_log->Add("script.append " + Describe(value));
    // The append is logged even for a null array, but only a non-null array reports success.
    return array != 0;
}

bool nRecordingScriptVM::BeginCall(const char* name, nScriptObject* function, nScriptObject* self)
{
    // The call is refused while the machine is killed or closed, or when there is no name; a
    // refusal returns before m_pending and m_pendingClass are touched.
    if (IsKilled() || !m_open || !name) return false;
    m_pendingClass.clear();
    // An explicit function object skips the name check. Otherwise, with self the name must be a
    // method of self's class; without self, a class name starts an instantiation and any other
    // name must be a declared function.
    if (!function) {
        if (self) {
            const nRecordingScriptObject* o = static_cast<const nRecordingScriptObject*>(self);
            auto c = m_classes.find(o->className);
            if (c == m_classes.end() || !c->second.count(name)) return false;
        } else if (m_classes.count(name)) {
            m_pendingClass = name;
        } else if (!m_functions.count(name)) {
            return false;
        }
    }
    // The log text starts as "script.<name>(" and each pushed argument is appended to it, so two
    // arguments a and b end up as "script.<name>(<a>,<b>)" once ExecuteCall closes it.
    m_pending = std::string("script.") + name + "(";
    m_arguments = 0;
    return true;
}

bool nRecordingScriptVM::PushArgument(const nScriptValue& value)
{
    // Only the first argument, with m_arguments at 0, goes in without a leading comma.
    m_pending += (m_arguments++ ? "," : "") + Describe(value);
    return true;
}

bool nRecordingScriptVM::ExecuteCall(nScriptValue* result)
{
    if (IsKilled()) return false;
    // A pending instantiation logs "script.new <class>" instead of the call text. Its result is an
    // instance that remembers its class, so a later BeginCall with that instance as self checks
    // the class's methods.
    if (!m_pendingClass.empty()) {
        m_log->Add("script.new " + m_pendingClass);
        if (result) result->SetScriptObject(new nRecordingScriptObject("instance:" + m_pendingClass, m_pendingClass), true);
        m_pendingClass.clear();
        return true;
    }
    // Any other call logs its accumulated text closed by ")" and, when a result is wanted, hands
    // back a new object named "result".
    m_log->Add(m_pending + ")");
    if (result) result->SetScriptObject(new nRecordingScriptObject("result"), true);
    return true;
}

void nRecordingScriptVM::RunBatch(void (*calls)(void*), void* context)
{
    // calls runs whether or not recording is on; the two bracket lines only frame whatever it
    // logs.
    if (recordBatches) m_log->Add("script.batch(");
    calls(context);
    if (recordBatches) m_log->Add("script.)");
}

int32_t nRecordingScriptVM::InvalidateNativeObject(void* native)
{
    // Invalidation forgets the held count, so CountNativeObjects answers 0 afterwards, and adds
    // one to the invalidation count.
    m_held.erase(native);
    ++m_invalidations[native];
    // A type-1 native value is described as "native(1,<name>)". The substring skips the
    // 9-character "native(1," and drops the final ")": "native(1,item)" has 14 characters, so
    // substr(9, 4) gives "item".
    nScriptValue v(1, native);
    std::string text = Describe(v);
    m_log->Add("script.invalidate " + text.substr(std::string("native(1,").size(), text.size() - 10));
    return 0;
}

int32_t nRecordingScriptVM::GetFrameTime() const
{
    // With no engine the frame time is 0.
    return GetEngine() ? GetEngine()->GetFrameTime() : 0;
}

int32_t nRecordingScriptVM::CountNativeObjects(void* native)
{
    auto it = m_held.find(native);
    // A native never given through HoldNative, or invalidated since, counts 0.
    return it == m_held.end() ? 0 : it->second;
}
