/*
 * Holds a script unit: the script path, class name and named parameters read from a "ScriptUnit"
 * NML tag, and the instance of that class made in a script machine. Setup runs the script, calls
 * the class to make the instance, sets its members from the parameters, wraps the owner as a
 * native object and prepares a call site; Release drops these again. The manager, scene and
 * 2D-scene subclasses add tables of event methods that are looked up after Setup and freed on
 * Release and destruction. Every change to a unit's set of cached events is reported through
 * nScriptedObject::NoteCachedEventsChanged. File and line places from the reading are kept so log
 * lines can point at the tags they concern.
 */
#include "scriptiface/nScriptUnit.h"

#include <new>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nPrefetch.h"
#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "core/nVariant.h"
#include "scriptiface/nScriptVM.h"
#include "scriptiface/nScriptedObject.h"

namespace {

// Position i is the event's index in m_cached and its bit in m_cachedEvents, since LookUpCached
// sets bit i when names[i] is found.
const char* const kManagerEvents[nManagerScriptUnit::CachedEventCount] = {
    "OnLogicUpdate",
    "OnUpdate",
    "OnActivate",
    "OnPhysicStep",
    "OnPhysicSleepStep",
    "OnCollision",
    "OnCollisionEx",
};

// Same indexing as kManagerEvents, for the scene unit's m_cached and bits.
const char* const kSceneEvents[nSceneScriptUnit::CachedEventCount] = {
    "OnRenderDone",
    "OnRenderUI",
    "OnPhysicStep",
    "OnUpdate",
};

// A copy of a parameter as an NML value tag; NULL for a type a parameter cannot have.
nMetaTag* ValueTag(const nVariant& v)
{
    float f;
    bool b;
    int32_t i;
    const char* s;
    // The order of the tests picks the tag type: float first, bool only when the stored type is
    // bool, then integer, then string.
    if (v.GetFloat(&f)) return new (std::nothrow) nMetaTag("Value", f);
    if (v.GetType() == TagType_Bool && v.GetBool(&b)) return new (std::nothrow) nMetaTag("Value", b);
    if (v.GetInt(&i)) return new (std::nothrow) nMetaTag("Value", i);
    if (v.GetString(&s)) return new (std::nothrow) nMetaTag("Value", s);
    return 0;
}

}

nScriptUnit::nScriptUnit(nScriptVM* vm)
    : m_vm(vm), m_site(), m_cachedEvents(0), m_ownerType(0), m_owner(0), m_instance(0), m_ownerObject(0), m_places(0)
{
}

void nScriptUnit::SetOwner(void* owner, int32_t ownerType)
{
    // A unit that moves takes its cached events to its new owner's list.
    if (m_cachedEvents) nScriptedObject::NoteCachedEventsChanged();
    m_owner = owner;
    m_ownerType = ownerType;
    m_site.session = 0;  // its first argument was the old owner's object
    // The wrapped owner belongs to the old owner; the next Setup wraps the new one.
    delete m_ownerObject;
    m_ownerObject = 0;
}

nScriptUnit::~nScriptUnit()
{
    // The unit owns every parameter variant in the list.
    for (nList<nVariant*>::Node* n = m_parameters.GetHead(); n; n = n->next) delete n->value;
    m_parameters.Clear();
    m_site.session = 0;
    if (m_cachedEvents) nScriptedObject::NoteCachedEventsChanged();
    m_cachedEvents = 0;
    delete m_ownerObject;
    m_ownerObject = 0;
    delete m_instance;
    m_instance = 0;
    delete m_places;
    m_places = 0;
}

void nScriptUnit::GetOwner(void** owner, int32_t* ownerType) const
{
    if (owner) *owner = m_owner;
    if (ownerType) *ownerType = m_ownerType;
}

bool nScriptUnit::Setup()
{
    // Release comes first, so calling Setup again replaces the previous instance instead of
    // leaking it.
    Release();
    // A unit with no script or no class counts as set up but has no instance, so BeginCall refuses
    // every event for it.
    if (m_scriptPath.IsEmpty() || m_className.IsEmpty()) return true;
    if (!m_vm || !RunScript()) return false;
    if (!m_vm->BeginCall(m_className.GetCStr(), 0, 0)) {
        // Without its class the unit gets no event: the level shows and nothing of it moves. A
        // machine stopped by an error has said why already.
        if (m_vm->IsOpen() && !m_vm->IsKilled())
            LogStart("[!] ", m_places ? m_places->classLine : 0) << "Script '" << m_scriptPath.GetCStr() << "' declares no class '"
                                                                 << m_className.GetCStr() << "': the script unit does not run.\n";
        return false;
    }

    nScriptValue result;
    // A result that is not a non-null script object kills the machine with ScriptKillNoInstance.
    if (!m_vm->ExecuteCall(&result) || result.GetKind() != ScriptValue_ScriptObject || !result.GetScriptObject()) {
        m_vm->Kill(ScriptKillNoInstance, m_className.GetCStr(), true);
        return false;
    }
    m_instance = result.GetScriptObject();
    if (result.IsOwned()) result.SetScriptObject(m_instance, false);  // the unit takes it over

    // Members are set before the owner is wrapped and the call site is prepared, so the site only
    // exists for an instance with its parameters in place.
    SetParameters();
    m_ownerObject = m_vm->NewNativeObject(m_ownerType, m_owner);
    // A zero session marks the site as unprepared, so calls go through BeginCall, PushArgument and
    // ExecuteCall.
    if (!m_ownerObject || !m_vm->PrepareCallSite(m_instance, m_ownerObject, &m_site)) m_site.session = 0;
    return true;
}

bool nScriptUnit::RunScript()
{
    // A script not found is the machine's line, which names the file that asked for it.
    if (!m_places) return m_vm->RunFile(m_scriptPath.GetCStr(), 0);
    // m_places exists only when NotePlaces found a file, so that file and the Script child's line
    // go with the request.
    return m_vm->RunFileAskedBy(m_scriptPath.GetCStr(), m_places->file.GetCStr(), m_places->scriptLine);
}

void nScriptUnit::SetParameters()
{
    // An instance takes a value only for a member its class declares: another name would leave
    // the member it was meant for at its default without a word.
    for (nList<nVariant*>::Node* n = m_parameters.GetHead(); n; n = n->next) {
        const nString& name = n->value->GetName();
        // A failed set is not logged when the machine has been killed, since the kill has already
        // reported.
        if (m_vm->SetValue(name.GetCStr(), nScriptValue(*n->value), m_instance) || m_vm->IsKilled()) continue;
        LogStart("[*] ", ParameterLine(name)) << "Class '" << m_className.GetCStr() << "' of script '" << m_scriptPath.GetCStr()
                                              << "' has no member '" << name.GetCStr() << "': the parameter is not set.\n";
    }
}

nLog& nScriptUnit::LogStart(const char* prefix, int32_t line) const
{
    return nMLPlaceStart(prefix, m_places ? m_places->file.GetCStr() : 0, line);
}

void nScriptUnit::NotePlaces(nMetaTag* tag)
{
    const char* file = 0;
    int32_t line = 0;
    // A tag without a file place leaves m_places null, and later log lines then carry no file or
    // line.
    if (!tag->GetPlace(&file, &line) || !file || !*file) return;
    if (!m_places) m_places = new (std::nothrow) SourcePlaces();
    if (!m_places) return;
    m_places->file.Set(file);
    m_places->scriptLine = m_places->classLine = line;  // the "ScriptUnit" itself without its own
    nMetaTagIterator children;
    while (nMetaTag* child = tag->NextChild(children)) {
        int32_t* noted = IsTagNamed(child, "Script") ? &m_places->scriptLine : IsTagNamed(child, "Class") ? &m_places->classLine
                                                                                                          : 0;
        if (noted && child->GetPlace(&file, &line)) *noted = line;  // the last one read counts, as in the reading
    }
}

void nScriptUnit::NoteParameterPlace(nMetaTag* parm, const char* name)
{
    const char* file = 0;
    int32_t line = 0;
    // A line is recorded only when NotePlaces has made m_places. Repeated names add more entries,
    // and ParameterLine returns the first one.
    if (m_places && parm->GetPlace(&file, &line)) m_places->parameterLines.emplace_back(nString(name), line);
}

int32_t nScriptUnit::ParameterLine(const nString& name) const
{
    if (m_places)
        for (const std::pair<nString, int32_t>& p : m_places->parameterLines)
            if (p.first == name) return p.second;
    // 0 stands for "no line known", as LogStart's line argument.
    return 0;
}

void nScriptUnit::Release()
{
    m_site.session = 0;
    delete m_ownerObject;
    m_ownerObject = 0;
    delete m_instance;
    m_instance = 0;
}

bool nScriptUnit::BeginCall(const char* event, nScriptObject* function)
{
    if (!m_instance || !m_vm) return false;
    if (!m_vm->BeginCall(event, function, m_instance)) return false;
    // The owner goes to the script as the native object Setup made, or else as the raw owner kind
    // and pointer.
    if (m_ownerObject) return m_vm->PushArgument(nScriptValue(m_ownerObject, false));
    return m_vm->PushArgument(nScriptValue(m_ownerType, m_owner));
}

bool nScriptUnit::PushArgument(const nScriptValue& value)
{
    return m_vm && m_vm->PushArgument(value);
}

bool nScriptUnit::ExecuteCall(nScriptValue* result)
{
    return m_vm && m_vm->ExecuteCall(result);
}

nScriptObject* nScriptUnit::LookUp(const char* name) const
{
    return m_instance && m_vm ? m_vm->GetObject(name, m_instance) : 0;
}

void nScriptUnit::LookUpCached(const char* const* names, int32_t count, nScriptCachedMethod* methods)
{
    // For example, finding names[0] and names[2] but not names[1] gives events = 0b101, which is
    // 5.
    uint32_t events = 0;
    for (int32_t i = 0; i < count; ++i) {
        methods[i].function = LookUp(names[i]);
        // The handle is reset for every entry, so an entry that was not found keeps no stale
        // handle.
        methods[i].handle = nScriptHandle();
        if (!methods[i].function) continue;
        events |= 1u << i;
        // A method without a handle is called in the three steps, and so are all the others.
        if (m_site.session && !m_vm->GetHandle(methods[i].function, &methods[i].handle)) m_site.session = 0;
    }
    // Only a real change in the set is reported, so a repeated Setup that finds the same methods
    // stays quiet.
    if (events != m_cachedEvents) nScriptedObject::NoteCachedEventsChanged();
    m_cachedEvents = events;
}

void nScriptUnit::ForgetCached(nScriptCachedMethod* methods, int32_t count)
{
    // The session is cleared before the methods are freed, since handles in the prepared site
    // refer to them.
    m_site.session = 0;
    if (m_cachedEvents) nScriptedObject::NoteCachedEventsChanged();
    m_cachedEvents = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The unit owns each looked-up method object.
        delete methods[i].function;
        methods[i].function = 0;
    }
}

// The three-step path used when no prepared site covers the call: owner first, then count
// arguments in order.
bool nScriptUnit::CallInSteps(const char* event, nScriptObject* function, const nScriptValue* const* args, int32_t count)
{
    if (!BeginCall(event, function)) return false;
    for (int32_t i = 0; i < count; ++i) PushArgument(*args[i]);
    return ExecuteCall(0);
}

// The children of "ScriptUnit", read and written: the script, its class and its parameters.
const nMLTagRule<nScriptUnit> nScriptUnit::kTags[] = {
    {"Script", nMLField<&nScriptUnit::m_scriptPath>, ""},
    {"Class", nMLField<&nScriptUnit::m_className>, ""},
    {"ParmList", [](nScriptUnit& u, nMetaFile*, nMetaTag* t) { u.ReadParameters(t); },
     [](const nScriptUnit& u, const nMLWrite& out) {
         // An empty parameter list writes no ParmList tag at all.
         if (u.m_parameters.GetCount() == 0) return;
         nMetaTag* list = new (std::nothrow) nMetaTag(out.tag);
         if (!list) return;
         for (nList<nVariant*>::Node* n = u.m_parameters.GetHead(); n; n = n->next) {
             const nVariant* v = n->value;
             nMetaTag* parm = new (std::nothrow) nMetaTag("Parm");
             nMetaTag* id = new (std::nothrow) nMetaTag("Id", v->GetName().GetCStr());
             nMetaTag* value = ValueTag(*v);
             // Each pointer is set to 0 once a parent tag holds it, so the failure branch deletes
             // only the tags that no parent took.
             bool added = parm && id && value && parm->AddChild(id);
             if (added) id = 0;
             added = added && parm->AddChild(value);
             if (added) value = 0;
             added = added && list->AddChild(parm);
             if (!added) {
                 delete parm;
                 delete id;
                 delete value;
                 *g_log << "[*] Failed to serialize instance parameter '" << v->GetName().GetCStr() << "'.\n";
             }
         }
         // The list is added even when some parameters failed, so only those parameters are
         // missing from the output.
         out.Add(list);
     }},
};

bool nScriptUnit::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag) return false;
    if (!nMLCheckRoot(tag, "ScriptUnit", "script unit")) return false;
    // Script and class are cleared so a missing child leaves them empty. Parameters are not
    // cleared here; ReadParameters adds to the list.
    m_scriptPath.Clear();
    m_className.Clear();
    // Places are noted before the children are read, so NoteParameterPlace inside ReadParameters
    // finds m_places.
    NotePlaces(tag);
    nMLReadChildren(*this, document, tag, kTags, "ScriptUnit");
    return true;
}

void nScriptUnit::ReadParameters(nMetaTag* tag)
{
    nMetaTagIterator parms;
    while (nMetaTag* parm = tag->NextChild(parms)) {
        nMetaTag* id = parm->FindPath("Id;");
        nMetaTag* value = parm->FindPath("Value;");
        const char* name = 0;
        if (!id || !value || !id->GetValue().GetString(&name)) {
            *g_log << "[*] Incomplete script parameter declaration ignored.\n";
            continue;
        }
        int32_t type = value->GetType();
        // Only the four value types that ValueTag can write back are accepted.
        if (type != TagType_Real && type != TagType_Bool && type != TagType_Integer && type != TagType_String) {
            *g_log << "[*] parameter '" << name << "' type is invalid.\n";
            continue;
        }
        nVariant* parameter = new (std::nothrow) nVariant();
        if (!parameter) continue;
        parameter->Set(value->GetValue());
        parameter->SetName(name);
        // When the insert fails, the variant is freed here and no place is noted for it.
        if (!m_parameters.InsertAfter(parameter, 0)) {
            delete parameter;
            continue;
        }
        NoteParameterPlace(parm, name);
    }
}

nMetaTag* nScriptUnit::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "ScriptUnit", kTags, "[!] Could not serialize script unit. Failed to create root tag.\n");
}

nManagerScriptUnit::nManagerScriptUnit(nScriptVM* vm) : nScriptUnit(vm), m_cached{}
{
}

nManagerScriptUnit::~nManagerScriptUnit()
{
    // The derived destructor runs before the base one, so the cached methods are freed before the
    // base frees the instance.
    ForgetCached(m_cached, CachedEventCount);
}

bool nManagerScriptUnit::Setup()
{
    if (!nScriptUnit::Setup()) return false;
    LookUpCached(kManagerEvents, CachedEventCount, m_cached);
    return true;
}

void nManagerScriptUnit::AskForUnit(int32_t event) const
{
    nPrefetch(this);  // the machine and the prepared site
    // Out-of-range events prefetch only the unit itself.
    if (event >= 0 && event < CachedEventCount) nPrefetch(&m_cached[event]);
}

void nManagerScriptUnit::Release()
{
    // Cached methods are freed before the instance they were looked up on.
    ForgetCached(m_cached, CachedEventCount);
    nScriptUnit::Release();
}

nSceneScriptUnit::nSceneScriptUnit(nScriptVM* vm) : nScriptUnit(vm), m_updateDelay(0), m_cached{}
{
}

nSceneScriptUnit::~nSceneScriptUnit()
{
    ForgetCached(m_cached, CachedEventCount);
}

bool nSceneScriptUnit::Setup()
{
    if (!nScriptUnit::Setup()) return false;
    LookUpCached(kSceneEvents, CachedEventCount, m_cached);
    // The delay starts at 0, so OnUpdate is called from the first update after Setup.
    m_updateDelay = 0;
    return true;
}

void nSceneScriptUnit::Release()
{
    ForgetCached(m_cached, CachedEventCount);
    nScriptUnit::Release();
}

nScene2DScriptUnit::nScene2DScriptUnit(nScriptVM* vm) : nScriptUnit(vm), m_events(0), m_onUpdate()
{
}

nScene2DScriptUnit::~nScene2DScriptUnit()
{
    ForgetCached(&m_onUpdate, 1);
}

bool nScene2DScriptUnit::Setup()
{
    if (!nScriptUnit::Setup()) return false;
    // A one-name table for LookUpCached, so only bit 0 of the cached events can be set.
    static const char* const kUpdate = "OnUpdate";
    LookUpCached(&kUpdate, 1, &m_onUpdate);
    return true;
}

void nScene2DScriptUnit::Release()
{
    ForgetCached(&m_onUpdate, 1);
    nScriptUnit::Release();
}
