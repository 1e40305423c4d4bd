#ifndef N_SCRIPTUNIT_H
#define N_SCRIPTUNIT_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"
#include "scriptiface/nScriptVM.h"

class nLog;
class nMetaFile;
class nMetaTag;
class nScriptObject;
class nScriptValue;
class nVariant;
class nScene2DScriptEventDispatcher;
template<class T>
struct nMLTagRule;

// Object types of the owners of script units, as scripts see them.
enum nScriptUnitOwnerType
{
    ScriptUnitOwnerProject = 5,
    ScriptUnitOwnerScene = 9,
    ScriptUnitOwnerScene2D = 12,
    ScriptUnitOwnerManagedItem = 24
};

// A method a unit looked up at set-up, with the machine's handle for prepared calls.
struct nScriptCachedMethod
{
    nScriptObject* function;  // owned by the unit; NULL when the class has no such method
    nScriptHandle handle;
};

// One instance of a script class bound to one engine object, its owner. Set-up runs the
// unit's file, instantiates the class, copies the named parameters into the instance and
// (in the subclasses) caches the instance's event methods; every call then goes to the
// instance with the owner pushed first. The owner goes as one script object made at set-up,
// so an owner a script keeps from one event compares equal (==) to the owner of the next: a
// new object per call doubled the cost of the units' calls (bench_units: 1.4 times the raw
// calls with one object, 2.7 times with a new one per call). A unit whose set-up failed has
// no instance and refuses every call. The virtual operations are declared in their fixed order.
class nScriptUnit
{
public:
    explicit nScriptUnit(nScriptVM* vm);  // no owner (type 0), no instance, empty strings

    virtual bool Setup();                                                // true without instance when path or class is empty
    virtual void Release();                                              // deletes the instance (subclasses their cached functions first)
    virtual bool BeginCall(const char* event, nScriptObject* function);  // pushes the owner; false without instance or method
    virtual bool PushArgument(const nScriptValue& value);
    virtual bool ExecuteCall(nScriptValue* result);
    virtual ~nScriptUnit();  // deletes the parameters and the instance

    nScriptUnit(const nScriptUnit&) = delete;
    nScriptUnit& operator=(const nScriptUnit&) = delete;

    void SetOwner(void* owner, int32_t ownerType);
    void GetOwner(void** owner, int32_t* ownerType) const;  // either output may be NULL
    nScriptVM* GetVM() const { return m_vm; }
    nScriptObject* GetInstance() const { return m_instance; }
    nScriptObject* GetOwnerObject() const { return m_ownerObject; }  // made at set-up; NULL without
    const nString& GetScriptPath() const { return m_scriptPath; }
    void SetScriptPath(const char* path) { m_scriptPath.Set(path); }
    const nString& GetClassName() const { return m_className; }
    void SetClassName(const char* name) { m_className.Set(name); }
    nList<nVariant*>& GetParameters() { return m_parameters; }  // owned, named values

    // "ScriptUnit" NML: "Script", "Class" and a "ParmList" of "Parm" {"Id", "Value"}.
    // Reading clears path and class and appends to the parameters. A unit read from a file
    // keeps where its tags were: its set-up's lines name the file and the line (a script not
    // found, a class the script does not declare, a parameter the class has no member for).
    bool Deserialize(nMetaFile* document, nMetaTag* tag);
    nMetaTag* Serialize(nMetaFile* document) const;  // NULL (logged) when out of memory

    // Bit i set: the subclass's cached event i was found at set-up (in its own numbering).
    uint32_t GetCachedEvents() const { return m_cachedEvents; }

protected:
    nScriptObject* LookUp(const char* name) const;  // a method through the instance, or NULL
    // Cached methods of a subclass: each looked up, its handle taken for prepared calls (the
    // unit falls back to the three steps when the machine gives none), and the mask noted.
    void LookUpCached(const char* const* names, int32_t count, nScriptCachedMethod* methods);
    void ForgetCached(nScriptCachedMethod* methods, int32_t count);  // deletes them; clears the mask
    // One call of a cached method: the same as BeginCall (event, function), PushArgument of
    // each argument and ExecuteCall (NULL); through the prepared site when there is one.
    bool CallCached(const char* event, const nScriptCachedMethod& method, const nScriptValue* const* args, int32_t count)
    {
        if (m_site.session) return m_vm->CallSite(m_site, method.handle, args, count);
        return CallInSteps(event, method.function, args, count);
    }
    bool CallInSteps(const char* event, nScriptObject* function, const nScriptValue* const* args, int32_t count);
    void ReadParameters(nMetaTag* tag);  // the "Parm" tags of a "ParmList", appended

    // What every call reads comes first, on one cache line.
    nScriptVM* m_vm;
    nScriptCallSite m_site;  // calls on the instance with the owner first; session 0: none
    uint32_t m_cachedEvents;
    int32_t m_ownerType;
    void* m_owner;
    nScriptObject* m_instance;
    nScriptObject* m_ownerObject;  // the owner as scripts get it, made at set-up; NULL: pushed afresh per call
    nList<nVariant*> m_parameters;
    nString m_scriptPath;
    nString m_className;

private:
    static const nMLTagRule<nScriptUnit> kTags[];  // the children of "ScriptUnit", read and written

    // Where the tags of a unit read from a file were: the lines of its "Script" and "Class" and
    // of each parameter's "Parm", by name in the order read (0: not in the file).
    struct SourcePlaces
    {
        nString file;
        int32_t scriptLine = 0;
        int32_t classLine = 0;
        std::vector<std::pair<nString, int32_t>> parameterLines;
    };
    void NotePlaces(nMetaTag* tag);                             // the file and the lines of "Script" and "Class"
    void NoteParameterPlace(nMetaTag* parm, const char* name);  // the line of one "Parm"
    int32_t ParameterLine(const nString& name) const;           // 0 when unknown
    nLog& LogStart(const char* prefix, int32_t line) const;     // prefix, then "In file '<file>', line <n>: " when known
    bool RunScript();                                           // the machine runs the script, told which file and line asked for it
    void SetParameters();                                       // into the instance; one line for each the class has no member for

    SourcePlaces* m_places;  // owned; NULL for a unit made otherwise (by a script)
};

// The unit of a managed scene item (owner type 24).
class nManagerScriptUnit : public nScriptUnit
{
public:
    // Event methods looked up once at set-up; a method added to the class later is not seen.
    enum CachedEvent
    {
        CachedOnLogicUpdate = 0,
        CachedOnUpdate,
        CachedOnActivate,
        CachedOnPhysicStep,
        CachedOnPhysicSleepStep,
        CachedOnCollision,
        CachedOnCollisionEx,
        CachedEventCount
    };

    explicit nManagerScriptUnit(nScriptVM* vm);
    bool Setup() override;
    void Release() override;
    ~nManagerScriptUnit() override;

    nScriptObject* GetCached(int32_t event) const  // NULL when the class has no such method
    {
        return event >= 0 && event < CachedEventCount ? m_cached[event].function : 0;
    }
    // Calls the cached method with the owner first and count further arguments; false when
    // the class has no such method or the call is refused or fails.
    bool CallCachedEvent(int32_t event, const char* name, const nScriptValue* const* args = 0, int32_t count = 0)
    {
        return GetCached(event) && CallCached(name, m_cached[event], args, count);
    }

    // For a walk over many items' units (tuning, nSceneWalkAhead): AskForUnit asks the cache
    // for what a call of the cached event reads of the unit; AskForCall, once those lines have
    // come, for what the machine reads of the script objects the call is made on. Neither
    // changes anything.
    void AskForUnit(int32_t event) const;
    void AskForCall() const
    {
        if (m_site.session) m_vm->AskForCallSite(m_site);
    }

private:
    nScriptCachedMethod m_cached[CachedEventCount];
};

// The unit of a 3D scene (owner type 9), with its update delay.
class nSceneScriptUnit : public nScriptUnit
{
public:
    enum CachedEvent
    {
        CachedOnRenderDone = 0,
        CachedOnRenderUI,
        CachedOnPhysicStep,
        CachedOnUpdate,
        CachedEventCount
    };

    explicit nSceneScriptUnit(nScriptVM* vm);
    bool Setup() override;  // also clears the update delay
    void Release() override;
    ~nSceneScriptUnit() override;

    nScriptObject* GetCached(int32_t event) const
    {
        return event >= 0 && event < CachedEventCount ? m_cached[event].function : 0;
    }
    bool CallCachedEvent(int32_t event, const char* name, const nScriptValue* const* args = 0, int32_t count = 0)
    {
        return GetCached(event) && CallCached(name, m_cached[event], args, count);
    }
    void SuspendUpdate(int32_t ticks) { m_updateDelay = ticks; }
    int32_t GetUpdateDelay() const { return m_updateDelay; }  // engine ticks
    void SetUpdateDelay(int32_t ticks) { m_updateDelay = ticks; }

private:
    int32_t m_updateDelay;
    nScriptCachedMethod m_cached[CachedEventCount];
};

// The unit a 2D scene is itself (owner type 12): the scene binds it with SetOwner.
class nScene2DScriptUnit : public nScriptUnit
{
public:
    explicit nScene2DScriptUnit(nScriptVM* vm);
    bool Setup() override;
    void Release() override;
    ~nScene2DScriptUnit() override;

    nScriptObject* GetCachedUpdate() const { return m_onUpdate.function; }
    bool CallCachedUpdate()  // the cached OnUpdate; false without it
    {
        return m_onUpdate.function && CallCached("OnUpdate", m_onUpdate, 0, 0);
    }
    nScene2DScriptEventDispatcher* GetEvents() const { return m_events; }
    void SetEvents(nScene2DScriptEventDispatcher* events) { m_events = events; }

private:
    nScene2DScriptEventDispatcher* m_events;
    nScriptCachedMethod m_onUpdate;
};

#endif
