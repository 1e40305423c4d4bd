// Script units under a scene evaluation against raw Squirrel calls, in the same run:
// - a scene of 1,000 items (10,000 for a big level's frame), each with a unit whose class has
//   OnUpdate, evaluated once per iteration with the script stage on (the items themselves do
//   nothing else);
// - the same number of raw calls: the same methods on the same instances with the same owner
//   objects (those the units hand their calls), from plain handles, through the bare API.
// UnitsAgainstRawCalls times both alternately in the thread's processor time (the slices
// other processes take on a shared machine fall on neither) and reports their ratio ("ratio",
// wanted at most 1.35: the scene's script stage enters the script machine's stack once a
// frame, not once a call). UnitsAheadOverPlain times a big level's frame with and without
// asking the cache ahead.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <squirrel.h>

#include "bench/nBenchClock.h"
#include "hub/nOrvex.h"
#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptUnit.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scene/kit/nKitItem.h"
#include "tests/support/nTempDir.h"

namespace {

// Every unit runs the file again; the class is declared by the first run only, so that all
// units share it as the raw instances do.
const char* const kUnitScript =
    "if (!(\"Spinner\" in getroottable())) ::Spinner <- class {\n"
    "  turns = 0;\n"
    "  function OnUpdate(owner) { turns++; }\n"
    "};\n";

// Items with a set-up unit each, on their own machine.
struct UnitScene
{
    explicit UnitScene(int items)
    {
        dir.Write("spinner.nut", kUnitScript);
        vm.Open();
        scene = new nScene(&engine, &vm);
        std::string path = dir.Path("spinner.nut");
        for (int i = 0; i < items; ++i) {
            nKitItem* item = CreateKitItem(scene, "spinner");
            nScriptUnit* unit = item->CreateScriptUnit();
            unit->SetScriptPath(path.c_str());
            unit->SetClassName("Spinner");
            item->SetupScript();
        }
        SetEngineFrameTime(&engine, 166);
    }
    ~UnitScene()
    {
        delete scene;
        vm.Close();
    }
    void Frame() { scene->Evaluate(SceneEvaluateScript); }

    nOrvex engine;
    nTempDir dir;
    nSquirrelVM vm{&engine};
    nScene* scene = 0;
};

// The same calls made raw: for every unit of the scene, its instance, its cached OnUpdate and
// the script object of its owner that the unit hands its calls, held as plain handles in one
// array and called with the bare API on the same machine. (Owner objects made here instead
// would be other objects, allocated side by side.)
struct RawCalls
{
    explicit RawCalls(UnitScene& s) : v(s.vm.GetHandle())
    {
        for (nListNode<nMItem*>* n = s.scene->GetAllItems().GetHead(); n; n = n->next) {
            nManagerScriptUnit* unit = static_cast<nManagerScriptUnit*>(n->value->GetScriptUnits().GetHead()->value);
            Call call;
            call.method = Handle(unit->GetCached(nManagerScriptUnit::CachedOnUpdate));
            call.instance = Handle(unit->GetInstance());
            call.owner = Handle(unit->GetOwnerObject());
            calls.push_back(call);
        }
    }
    static HSQOBJECT Handle(nScriptObject* o) { return static_cast<nSquirrelObject*>(o)->GetHandle(); }
    void Frame()
    {
        for (const Call& c : calls) {
            SQInteger top = sq_gettop(v);
            sq_pushobject(v, c.method);
            sq_pushobject(v, c.instance);
            sq_pushobject(v, c.owner);
            sq_call(v, 2, SQFalse, SQTrue);
            sq_settop(v, top);
        }
    }

    struct Call
    {
        HSQOBJECT method, instance, owner;
    };
    HSQUIRRELVM v;
    std::vector<Call> calls;
};

void SceneUnitsOnUpdate(benchmark::State& state)
{
    UnitScene s((int)state.range(0));
    for (auto _ : state) s.Frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SceneUnitsOnUpdate)->ArgName("items")->Arg(1000)->Arg(10000);

void RawSquirrelCalls(benchmark::State& state)
{
    UnitScene s((int)state.range(0));
    RawCalls r(s);
    for (auto _ : state) r.Frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RawSquirrelCalls)->ArgName("items")->Arg(1000)->Arg(10000);

void UnitsAgainstRawCalls(benchmark::State& state)
{
    UnitScene s(1000);
    RawCalls r(s);
    double scene = 0, raw = 0;
    for (auto _ : state) {
        scene += ThreadSeconds([&] { s.Frame(); });
        raw += ThreadSeconds([&] { r.Frame(); });
    }
    double iterations = (double)state.iterations();
    state.counters["scene_us"] = scene * 1e6 / iterations;
    state.counters["raw_us"] = raw * 1e6 / iterations;
    state.counters["ratio"] = raw > 0 ? scene / raw : 0.0;
}
BENCHMARK(UnitsAgainstRawCalls);

// A big level's frame asking the cache ahead for what each item's update reads (nScene's walk
// ahead, from 4,096 items on) against the same frame not asking, in the same run: two scenes of
// 10,000 items, one frame of each in turn, in the thread's processor time; "ratio" is the time
// asking ahead over the time without (a third less on a quiet machine, more on a busy one).
void UnitsAheadOverPlain(benchmark::State& state)
{
    UnitScene ahead(10000), plain(10000);
    plain.scene->SetWalkAhead(false);
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        seconds[0] += ThreadSeconds([&] { ahead.Frame(); });
        seconds[1] += ThreadSeconds([&] { plain.Frame(); });
    }
    state.counters["ratio"] = seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0;
}
BENCHMARK(UnitsAheadOverPlain);

}
