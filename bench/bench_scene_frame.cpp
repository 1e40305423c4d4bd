// A player frame on the null renderer (what `-r none` runs: the scene's evaluation, its render
// passes queueing every active object, the queue drawn and reset) of a scene of 10,000 objects,
// 1,000 of them dynamic boxes on a static floor, the rest standing still, each with a body of
// mode none as every item of a scene with a physics world has. The boxes either fall in ten
// layers of 10 x 10 and pile up, or stand apart and come to rest. Beside it, the lean loop the
// frame is measured against: the same boxes and floor on Bullet alone, set up as the engine's
// world sets up its simulation, stepped by the same time, each box's matrix copied out after
// the step. The frame should take at most 1.5 times the lean loop.
//
// Both start anew each repetition and run 240 frames of 1/60 s, a frame of one beside a frame
// of the other, each going first every other frame, so that both see the same machine; the
// counters give the milliseconds per frame of each and their ratio.
//
// The evaluation per item of a scene of 10,000 items beside one of 100,000, a tenth of them
// moved by a looping command list, the rest standing still: the time per item at 100,000 should
// stay within 1.2 times the time at 10,000. Ten 10,000-item scenes are evaluated in turn, each
// once, beside one evaluation of the large one, so that neither side finds its items in a
// core's cache because it has just evaluated them; each evaluation is timed by the time its
// thread ran. Measured so (Dec 2026, 1 MB of L2 a core, pinned to one core, seven runs
// alternating with the code before, load average 20 to 29 on 8 cores): 0.87 (0.82 to 1.12), 15
// ns an item at 100,000 and 18 at 10,000; the code before 0.97 (0.93 to 1.22), 39 and 38 ns.
// Ten frames of one small scene in a row, as the pair was first written, gave 1.8 to 4.2 before
// and 1.9 to 3.3 after: the small scene's moved items, about 1 MB, stay in a core's L2 from one
// frame to the next. What the frames read of a moved item is walked more than once a frame (the
// previous matrices, the command lists, the animations), so a scene whose moved items outgrow a
// cache level pays the next one in each walk; the walks ask the cache for the items a few steps
// ahead (nSceneWalkAhead.h): BM_EvaluateAheadOverPlain, 0.55 to 0.75.
//
// A motionless item's evaluation, counted in instructions: BM_EvaluateStill runs 100 frames of
// a scene of still objects with a physics world; bench/still_item_instructions.sh runs it under
// callgrind at two sizes and divides the difference of the instructions in Evaluate by the
// items and frames between them (at most 50 a frame).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "hub/nOrvex.h"
#include "drivers/bullet/nBulletPhysicWorld.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "render/nRenderer.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "tests/scene/kit/nKitClock.h"
#include "tests/scene/kit/nKitItem.h"
#include "nBenchClock.h"

namespace {

const int kObjects = 10000;
const int kSide = 10;
const int kLayers = 10;
const int kBoxes = kSide * kSide * kLayers;
const int kFrames = 240;
const int kSettleFrames = 300;  // 5 s: the spread boxes sleep after 2 s at rest
const int32_t kFrameTicks = 166;
const float kFrameSeconds = kFrameTicks / 10000.0f;
const float kFloorHalf = 40.0f;

// Piled: ten layers of 10 x 10 that fall and pile up. Spread: one layer of 32 x 32 standing
// apart on the floor, where they come to rest and sleep.
btVector3 BoxPosition(int i, bool spread)
{
    if (spread) return btVector3((i % 32 - 16) * 2.0f, 0.5f, (i / 32 - 16) * 2.0f);
    int x = i % kSide, z = (i / kSide) % kSide, layer = i / (kSide * kSide);
    return btVector3((x - kSide / 2) * 1.5f + 0.1f * layer, 2.0f + layer * 1.5f, (z - kSide / 2) * 1.5f);
}

nOrvexParts BulletParts()
{
    nOrvexParts parts;
    parts.physicWorlds = nBulletPhysicWorld::Make;
    return parts;
}

// The player's frame on the scene, with the engine's null renderer.
struct SceneFrame
{
    nOrvex engine{BulletParts()};
    nScene scene{&engine, 0};

    explicit SceneFrame(bool spread)
    {
        SetEngineFrameTime(&engine, kFrameTicks);
        scene.CreatePhysicWorld();
        nMItem* floor = scene.CreateObject("floor", 0);
        nPhysicShape* slab = floor->GetPhysicItem()->AddShape();
        slab->SetTypeAndSize(PhysicShapeBox, nVector(2 * kFloorHalf, 1.0f, 2 * kFloorHalf));
        floor->GetItem()->SetPosition(nVector(0.0f, -0.5f, 0.0f));
        floor->GetPhysicItem()->SetMode(PhysicItemStatic);
        for (int i = 0; i < kBoxes; ++i) {
            nMItem* box = scene.CreateObject("box", 0);
            nPhysicShape* shape = box->GetPhysicItem()->AddShape();
            shape->SetTypeAndSize(PhysicShapeBox, nVector(1, 1, 1));
            shape->mass = 1.0f;
            box->GetPhysicItem()->SetMode(PhysicItemDynamic);
            btVector3 p = BoxPosition(i, spread);
            box->GetItem()->SetPosition(nVector(p.x(), p.y(), p.z()));
        }
        for (int i = kBoxes + 1; i < kObjects; ++i) {
            nMItem* still = scene.CreateObject("still", 0);
            still->GetItem()->SetPosition(nVector((float)(i % 100) * 2.0f - 100.0f, 0.5f, (float)(i / 100) * 2.0f + 50.0f));
        }
        scene.Setup(false, 0);
        scene.Reset();
    }
    void Frame()
    {
        engine.BeginDraw(true, true);
        scene.Evaluate(SceneEvaluateAll);
        scene.RenderSetup(SceneRenderFlagClearViewport);
        scene.RenderToQueue(SceneRenderFlagClearViewport);
        if (nRenderer* renderer = engine.GetRenderer()) renderer->RenderQueue();
        scene.RenderUI(SceneRenderFlagNone);
        engine.EndDraw(false, false, true);
    }
};

// The same boxes and floor on Bullet alone; each step copies every box's matrix out.
struct LeanLoop
{
    btDefaultCollisionConfiguration* configuration;
    btCollisionDispatcher* dispatcher;
    btDbvtBroadphase* broadphase;
    btSequentialImpulseConstraintSolver* solver;
    btDiscreteDynamicsWorld* world;
    btBoxShape* floorShape;
    btBoxShape* boxShape;
    std::vector<btRigidBody*> bodies;
    std::vector<float> matrices;

    explicit LeanLoop(bool spread) : matrices(16 * kBoxes)
    {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 64;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
        info.m_useEpaPenetrationAlgorithm = 1;
        configuration = new btDefaultCollisionConfiguration(info);
        dispatcher = new btCollisionDispatcher(configuration);
        broadphase = new btDbvtBroadphase();
        solver = new btSequentialImpulseConstraintSolver();
        world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
        world->getSolverInfo().m_solverMode = SOLVER_USE_WARMSTARTING | SOLVER_SIMD;
        world->setGravity(btVector3(0, -9.8f, 0));

        floorShape = new btBoxShape(btVector3(kFloorHalf, 0.5f, kFloorHalf));
        btTransform floorPlace(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f, 0.0f));
        bodies.push_back(new btRigidBody(0.0f, new btDefaultMotionState(floorPlace), floorShape));
        world->addRigidBody(bodies.back());

        boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
        btVector3 inertia;
        boxShape->calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kBoxes; ++i) {
            btTransform start(btQuaternion::getIdentity(), BoxPosition(i, spread));
            btRigidBody* body = new btRigidBody(1.0f, new btDefaultMotionState(start), boxShape, inertia);
            body->setFriction(0.5f);
            body->setRestitution(0.5f);
            world->addRigidBody(body);
            bodies.push_back(body);
        }
    }
    ~LeanLoop()
    {
        for (btRigidBody* body : bodies) {
            world->removeRigidBody(body);
            delete body->getMotionState();
            delete body;
        }
        delete boxShape;
        delete floorShape;
        delete world;
        delete solver;
        delete broadphase;
        delete dispatcher;
        delete configuration;
    }
    void Frame()
    {
        world->stepSimulation(kFrameSeconds, 4, 1.0f / 60.0f);
        for (int i = 0; i < kBoxes; ++i) {
            btTransform t;
            bodies[i + 1]->getMotionState()->getWorldTransform(t);
            t.getOpenGLMatrix(&matrices[16 * i]);
        }
        benchmark::DoNotOptimize(matrices.data());
    }
};

template<class F>
double Seconds(F f)
{
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 the boxes pile up, timed from the start; 1 they stand apart, timed once they
// have come to rest and sleep, so that the simulation costs little and the frame's own work
// shows.
void BM_FrameBesideLeanLoop(benchmark::State& state)
{
    const bool spread = state.range(0) != 0;
    double frame = 0.0, lean = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        SceneFrame* scene = new SceneFrame(spread);
        LeanLoop* loop = new LeanLoop(spread);
        for (int i = 0; spread && i < kSettleFrames; ++i) {
            scene->Frame();
            loop->Frame();
        }
        state.ResumeTiming();
        for (int i = 0; i < kFrames; ++i) {
            if (i % 2 == 0) {
                frame += Seconds([&] { scene->Frame(); });
                lean += Seconds([&] { loop->Frame(); });
            } else {
                lean += Seconds([&] { loop->Frame(); });
                frame += Seconds([&] { scene->Frame(); });
            }
        }
        state.PauseTiming();
        delete loop;
        delete scene;
        state.ResumeTiming();
    }
    const double frames = (double)state.iterations() * kFrames;
    state.counters["frame_ms"] = 1000.0 * frame / frames;
    state.counters["lean_ms"] = 1000.0 * lean / frames;
    state.counters["ratio"] = frame / lean;
}

// A scene of count kit items standing still, every tenth on a looping command list.
struct EvaluatedScene
{
    nOrvex engine;
    nScene scene{&engine, 0};
    int32_t count;

    explicit EvaluatedScene(int32_t items) : count(items)
    {
        SetEngineFrameTime(&engine, kFrameTicks);
        for (int32_t i = 0; i < count; ++i) {
            nKitItem* item = CreateKitItem(&scene, "item", ManagedItemObject, 0);
            item->Node().SetPosition(nVector((float)(i % 100), 0.0f, (float)(i / 100)));
            if (i % 10 == 0) scene.CompileCommandList("loop 0; toposition 0.5, 1, 0, 0; toposition 0.5, 0, 0, 0; next 0;", item);
        }
        scene.Evaluate(SceneEvaluateAll);
    }
};

// A frame of each of ten 10,000-item scenes beside a frame of the 100,000-item scene, in turn:
// both sides evaluate as many items over as much memory, and each scene's frame finds its items
// where the other scenes' frames left the caches, as a player's frame finds them after the rest
// of the frame. Ten frames of one 10,000-item scene in a row would hand nine of them the items
// the frame before had just brought into a core's cache, which the 100,000 items never fit.
void BM_EvaluatePerItem10kBeside100k(benchmark::State& state)
{
    std::vector<std::unique_ptr<EvaluatedScene>> small;
    for (int i = 0; i < 10; ++i) small.emplace_back(new EvaluatedScene(10000));
    std::unique_ptr<EvaluatedScene> large(new EvaluatedScene(100000));
    double smallSeconds = 0.0, largeSeconds = 0.0;
    int64_t rounds = 0;
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round, ++rounds) {
            for (std::unique_ptr<EvaluatedScene>& scene : small)
                smallSeconds += ThreadSeconds([&] { scene->scene.Evaluate(SceneEvaluateAll); });
            largeSeconds += ThreadSeconds([&] { large->scene.Evaluate(SceneEvaluateAll); });
        }
    }
    const double smallPerItem = smallSeconds / ((double)rounds * 10 * small[0]->count);
    const double largePerItem = largeSeconds / ((double)rounds * large->count);
    state.counters["ns_per_item_10k"] = 1e9 * smallPerItem;
    state.counters["ns_per_item_100k"] = 1e9 * largePerItem;
    state.counters["ratio"] = largePerItem / smallPerItem;
}

// The same frames with and without asking the cache ahead (nScene::SetWalkAhead): ten
// 10,000-item scenes of each kind, a frame of each in turn; "ratio" is the time per item
// asking ahead over the time without.
void BM_EvaluateAheadOverPlain(benchmark::State& state)
{
    std::vector<std::unique_ptr<EvaluatedScene>> scenes[2];
    for (int i = 0; i < 10; ++i)
        for (int ahead = 0; ahead < 2; ++ahead) {
            scenes[ahead].emplace_back(new EvaluatedScene(10000));
            scenes[ahead].back()->scene.SetWalkAhead(ahead != 0);
        }
    double seconds[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round)
            for (int i = 0; i < 10; ++i)
                for (int ahead = 0; ahead < 2; ++ahead) {
                    EvaluatedScene& e = *scenes[(ahead + round) % 2][(size_t)i];
                    seconds[(ahead + round) % 2] += ThreadSeconds([&] { e.scene.Evaluate(SceneEvaluateAll); });
                }
    }
    const double items = (double)state.iterations() * 10 * 10 * 10000;
    state.counters["ns_per_item_ahead"] = 1e9 * seconds[1] / items;
    state.counters["ns_per_item_plain"] = 1e9 * seconds[0] / items;
    state.counters["ratio"] = seconds[0] > 0.0 ? seconds[1] / seconds[0] : 0.0;
}

// 100 frames of a scene of range(0) still objects with a physics world (each with a body of
// mode none), for the instruction count of bench/still_item_instructions.sh.
void BM_EvaluateStill(benchmark::State& state)
{
    nOrvex engine{BulletParts()};
    nScene scene{&engine, 0};
    SetEngineFrameTime(&engine, kFrameTicks);
    scene.CreatePhysicWorld();
    for (int64_t i = 0; i < state.range(0); ++i) {
        nMItem* still = scene.CreateObject("still", 0);
        still->GetItem()->SetPosition(nVector((float)(i % 100) * 2.0f, 0.5f, (float)(i / 100) * 2.0f));
    }
    scene.Setup(false, 0);
    scene.Reset();
    scene.Evaluate(SceneEvaluateAll);
    for (auto _ : state)
        for (int frame = 0; frame < 100; ++frame) scene.Evaluate(SceneEvaluateAll);
}

}

BENCHMARK(BM_FrameBesideLeanLoop)->ArgName("spread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvaluatePerItem10kBeside100k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EvaluateAheadOverPlain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EvaluateStill)->ArgName("items")->Arg(1000)->Arg(11000)->Unit(benchmark::kMillisecond)->Iterations(1);
