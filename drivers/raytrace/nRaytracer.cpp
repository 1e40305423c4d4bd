// The CPU raytracer: settings and spread tables, binding a scene, the two passes of a trace
// with their threads, interlaced fields, and the shading of one hit.
#include "drivers/raytrace/nRaytracer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/nList.h"
#include "core/nLog.h"
#include "core/nRandom.h"
#include "pictures/nPictureFormat.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nRenderMap.h"
#include "scene/nCamera.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"

namespace {
// Offsetting secondary rays by this amount keeps them from hitting, through rounding, the surface
// they start on. The same offset is added back to the distance a transparent shadow ray has
// travelled.
const float kSurfaceOffset = 0.001f;  // secondary rays start this far off the surface
const float kPi = 3.14159265358979f;

inline nRaytraceColor Color(float r, float g, float b, float a)
{
    nRaytraceColor c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}
inline nRaytraceColor Color(const nVector& v) { return Color(v.x, v.y, v.z, v.w); }
// These operators act on all four channels, alpha included. A sum of light colours therefore adds
// their alphas too.
inline nRaytraceColor operator+(const nRaytraceColor& p, const nRaytraceColor& q) { return Color(p.r + q.r, p.g + q.g, p.b + q.b, p.a + q.a); }
inline nRaytraceColor operator*(const nRaytraceColor& p, const nRaytraceColor& q) { return Color(p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a); }
inline nRaytraceColor operator*(const nRaytraceColor& p, float s) { return Color(p.r * s, p.g * s, p.b * s, p.a * s); }
inline nRaytraceColor Clamped(const nRaytraceColor& c) { return Color(RaytraceClamp01(c.r), RaytraceClamp01(c.g), RaytraceClamp01(c.b), RaytraceClamp01(c.a)); }
// This is the squared distance over red, green and blue only, with alpha left out. AntialiasPass
// compares it with its threshold unrooted: (1,0,0) against (0,0,0) gives 1, and (0.1,0,0) against
// black gives 0.01.
inline float DistanceRGB(const nRaytraceColor& p, const nRaytraceColor& q)
{
    const float r = p.r - q.r, g = p.g - q.g, b = p.b - q.b;
    return r * r + g * g + b * b;
}
inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A direction through the 3x3 part of a 4x4 matrix, or through its transpose.
inline nVector Rotate(const nMatrix4& m, const nVector& v)
{
    // Only the upper-left 3x3 of the matrix is used, so the translation (elements 3, 7 and 11)
    // never moves a direction. Rotate multiplies by rows; RotateTransposed multiplies by columns.
    // TraceRayWith passes the inverse world matrix to RotateTransposed so that normals go through
    // the inverse transpose.
    const float* a = m.m;
    return nVector(a[0] * v.x + a[1] * v.y + a[2] * v.z, a[4] * v.x + a[5] * v.y + a[6] * v.z, a[8] * v.x + a[9] * v.y + a[10] * v.z);
}
inline nVector RotateTransposed(const nMatrix4& m, const nVector& v)
{
    const float* a = m.m;
    return nVector(a[0] * v.x + a[4] * v.y + a[8] * v.z, a[1] * v.x + a[5] * v.y + a[9] * v.z, a[2] * v.x + a[6] * v.y + a[10] * v.z);
}

// A small generator of its own per pixel, so that a pixel's random choices do not depend on
// which thread traces it or in what order.
struct PixelRandom
{
    uint64_t state;
    void Seed(uint64_t seed, uint64_t pixel, uint64_t pass)
    {
        // The pixel index is scrambled by a multiply, and the pass number (1 primary, 2
        // supersampling, 3 lone rays) lands in the top byte. As a result, the same pixel draws a
        // different stream in each pass. One draw is discarded so that the first value returned is
        // already mixed.
        state = seed ^ (pixel * 0x9E3779B97F4A7C15ull) ^ (pass << 56);
        Next();
    }
    uint64_t Next()
    {
        // Each call advances the state by a fixed step and returns a mixed copy of it, so the
        // sequence depends only on the seed and on how many draws came before.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 24 bits are scaled by 1/2^24 into [0, 1) and then by x. For example, Float(0.125f)
    // gives a value from 0 up to just under 0.125.
    float Float(float x) { return (float)(Next() >> 40) * (1.0f / 16777216.0f) * x; }  // [0, x)
    // A count of zero or below returns 0 without drawing, which leaves the state unchanged.
    int32_t Int(int32_t n) { return n > 0 ? (int32_t)(Next() % (uint64_t)n) : 0; }
};
}

// What one thread of a trace keeps for itself, on cache lines of its own: its counters change
// at every ray.
struct alignas(64) nRaytracer::Worker
{
    PixelRandom random;
    nRaytraceStatistics statistics;
    // Pixels this worker supersampled; AntialiasPass adds them into m_supersampled after the join.
    uint64_t supersampled = 0;
    // Shadow rays are counted apart from statistics.rays because they go to the shadow tree's
    // count, not the camera tree's.
    uint64_t shadowRays = 0;
};

namespace {
// Runs run(worker) for every worker: the first on the calling thread, each other on a thread of
// its own. A thread the system does not give (no memory or no thread left for it) leaves its
// share of the rows to those running, which take rows until none is left; the threads started
// are joined whatever happened.
template<typename Run, typename Worker>
void RunWorkers(Run& run, std::vector<Worker>& workers)
{
    std::vector<std::thread> pool;
    try {
        // Reserving can throw for lack of memory, and starting a thread throws when the system
        // refuses one. Both exceptions are caught, so the trace continues with the threads that
        // did start. A worker whose thread never started keeps zero counters.
        pool.reserve(workers.size());
        for (size_t t = 1; t < workers.size(); ++t) pool.emplace_back(run, std::ref(workers[t]));
    } catch (const std::exception&) {
    }
    // Worker 0 runs here after the others are started, so at least one worker always takes rows,
    // even when no thread could be started.
    run(workers[0]);
    // The pool holds only threads that actually started, so each is joined before the workers'
    // counters are read.
    for (std::thread& t : pool) t.join();
}
}  // namespace

nRaytracer::nRaytracer(nOrvex* engine)
    : m_engine(engine), m_stop(0), m_scene(0), m_lights(0), m_lightCount(0), m_fieldToggle(1), m_shading(engine),
      m_progress(0), m_progressContext(0), m_threadCount(0), m_supersampled(0), m_stale(false), m_width(0), m_height(0), m_seed(0)
{
    // The settings are clamped and the spread tables are built before any trace. m_fieldToggle is
    // then taken from the clamped settings' start field.
    SetSettings(nRaytracerSettings());
    m_fieldToggle = m_settings.startField;
}

nRaytracer::~nRaytracer()
{
    // This unregisters from the scene and frees the light array.
    ReleaseScene();
}

// ---------------------------------------------------------------------------------------------
// Binding

bool nRaytracer::SetScene(nScene* scene)
{
    // Rebinding first drops the previous scene's trees, lights and listener. Trace relies on this
    // when it rebinds the same scene after it went stale; the pointer survives because it arrives
    // as the argument.
    ReleaseScene();
    if (!scene) return false;
    m_scene = scene;
    // Both trees must grab the scene; if either fails, everything is released and the raytracer is
    // left unbound.
    if (!m_trees[SceneBIHCamera].GrabScene(scene, SceneBIHCamera) || !m_trees[SceneBIHShadow].GrabScene(scene, SceneBIHShadow)) {
        ReleaseScene();
        return false;
    }
    const nList<nMItem*>& lights = scene->GetLights();
    // The array is sized to every light in the scene, with at least one element, but it is filled
    // only with the active ones. m_lightCount therefore never exceeds the allocation.
    m_lights = new (std::nothrow) Light[lights.GetCount() > 0 ? lights.GetCount() : 1];
    if (!m_lights) {
        *g_log << "[!] Failed to allocate raytracer light array.\n";
        ReleaseScene();
        return false;
    }
    for (nListNode<nMItem*>* n = lights.GetHead(); n; n = n->next)
        if (n->value->IsActive()) m_lights[m_lightCount++].light = &static_cast<nMLight*>(n->value)->GetLight();
    // Once registered, item deletions reach OnSceneEvent and can mark the copy stale.
    scene->AddListener(this);
    PrepareScene();
    return true;
}

// What rays read of the scene, brought up to date on the calling thread so that tracing only
// reads: the clear and ambient colours, the lights' matrices and the items' matrices.
void nRaytracer::PrepareScene()
{
    if (!m_scene) return;
    m_clearColour = m_scene->GetBackgroundColour();
    m_ambient = m_scene->GetAmbientColour() * m_scene->GetAmbientIntensity();
    // The w component is set on a line of its own, so the ambient alpha is also the colour's w
    // scaled by the intensity.
    m_ambient.w = m_scene->GetAmbientColour().w * m_scene->GetAmbientIntensity();
    for (int32_t i = 0; i < m_lightCount; ++i) m_lights[i].world = m_lights[i].light->GetWorldMatrix();
    for (int32_t variant = 0; variant < 2; ++variant)
        for (int32_t i = 0; i < m_trees[variant].GetEntryCount(); ++i) {
            nItem* item = m_trees[variant].GetEntries()[i].object;
            // These results are discarded; the calls are made so each item's world, inverse and
            // rotation matrices are current before the worker threads start reading them.
            item->GetWorldMatrix();
            item->GetInverseWorldMatrix();
            item->GetRotationMatrix();
        }
}

// The shading reads again the textures of traced materials whose pixels the renderer let go.
void nRaytracer::PrepareTextures()
{
    std::vector<nGeometry*> geometries;
    // Entries of both trees are collected, so a geometry used in both may appear twice in the
    // array.
    for (int32_t variant = 0; variant < 2; ++variant)
        for (int32_t i = 0; i < m_trees[variant].GetEntryCount(); ++i) geometries.push_back(m_trees[variant].GetEntries()[i].geometry);
    m_shading.PrepareTextures(geometries.data(), (int32_t)geometries.size());
}

void nRaytracer::OnSceneEvent(int32_t code, void* data)
{
    // Content deletion releases everything at once. Item deletion only marks the copy stale, and
    // Trace rebinds on its next call.
    if (code == SceneEventContentDeleting) {
        ReleaseScene();
        return;
    }
    // Once the copy is stale, further deletions are not examined; the next rebinding covers them
    // all.
    if (code != SceneEventItemDeleting || !data || m_stale) return;
    // The event data points to the deleted item's pointer; it is compared with each light's
    // managed item and each tree entry's item.
    const nMItem* item = *static_cast<nMItem**>(data);
    for (int32_t i = 0; i < m_lightCount; ++i)
        if (m_lights[i].light->GetManagedItem() == item) m_stale = true;
    for (int32_t variant = 0; variant < 2; ++variant)
        for (int32_t i = 0; i < m_trees[variant].GetEntryCount(); ++i)
            if (m_trees[variant].GetEntries()[i].item == item) m_stale = true;
}

void nRaytracer::ReleaseScene()
{
    if (m_scene) m_scene->RemoveListener(this);
    // Releasing clears the stale mark, because there is no longer a copy to be stale.
    m_stale = false;
    m_trees[SceneBIHCamera].Release();
    m_trees[SceneBIHShadow].Release();
    delete[] m_lights;
    m_lights = 0;
    m_lightCount = 0;
    m_scene = 0;
}

// ---------------------------------------------------------------------------------------------
// Settings

void nRaytracer::SetSettings(const nRaytracerSettings& settings)
{
    m_settings = settings;
    // Out-of-range values are clamped rather than rejected: a spread size of 0 becomes 1, and
    // sample counts beyond the maximum become the maximum.
    m_settings.spreadSize = ClampInt(m_settings.spreadSize, 1, kRaytraceMaxSpreadSize);
    m_settings.antialiasSamples = ClampInt(m_settings.antialiasSamples, 1, kRaytraceMaxSamples);
    // The negated test also catches NaN, so a zero, negative or NaN occlusion length becomes 1.
    if (!(m_settings.occlusionLength > 0.0f)) m_settings.occlusionLength = 1.0f;
    // Degrees become radians here: 90 gives about 1.571.
    const float angle = m_settings.spreadAngle / 180.0f * kPi;
    // Every table gets the same size and angle. Shade picks one of them at random for each hit,
    // using the pixel's generator.
    for (nVectorSpread& table : m_spread) BuildSpreadVectors(table, m_settings.spreadSize, m_settings.spreadSize, angle);
}

void nRaytracer::StartInterlacedSequence()
{
    // The sequence restarts at the configured field. The kept field is dropped, so the next trace
    // begins a new pair.
    m_fieldToggle = m_settings.startField;
    m_accumulation.FreePixels();
    m_accumulation.Reset();
}

// ---------------------------------------------------------------------------------------------
// Tracing a picture

int32_t nRaytracer::ImageRow(int32_t renderedRow) const
{
    if (!m_settings.interlaced) return renderedRow;
    // In an interlaced trace, rendered row k is image row 2k + 1 when the toggle is 0 and 2k when
    // it is 1. For example, with the toggle at 0, row 3 is image row 7.
    return 2 * renderedRow + (m_fieldToggle == 0 ? 1 : 0);
}

nVector nRaytracer::PixelPoint(float x, float imageRow) const
{
    // The row is divided by the full height, so a field's rows fall at their real places on the
    // plane. A pixel's point is its top-left corner: x = width / 2 on image row 0 is the middle of
    // the top edge.
    const float u = x / (float)m_width, v = imageRow / (float)m_height;
    return m_topLeft + (m_topRight - m_topLeft) * u + (m_bottomLeft - m_topLeft) * v;
}

void nRaytracer::ReportProgress(const char* stage, float done, int32_t row, bool finished)
{
    m_progressRecord.stage = stage;
    m_progressRecord.done = done;
    m_progressRecord.row = row;
    m_progressRecord.finished = finished;
    // The callback also sees whether a stop was requested. The passes call this under their own
    // mutex, because the record is shared.
    m_progressRecord.stop = m_stop != 0;
    if (m_progress) m_progress(m_progressRecord, m_progressContext);
}

bool nRaytracer::Trace(nPicture& picture, int32_t width, int32_t height)
{
    // 1. The sizes; interlaced fields are half as high.
    if (width < 1 || height < 1 || width > kRaytraceMaxSize || height > kRaytraceMaxSize) {
        *g_log << "[!] Raytrace size " << width << " x " << height << " is outside 1 to " << kRaytraceMaxSize << ".\n";
        return false;
    }
    // Interlaced traces render only half the rows: height 480 gives 240 rows.
    int32_t rows = height;
    if (m_settings.interlaced) {
        if (height % 2 != 0) {
            *g_log << "[!] Interlaced frame height must be a multiple of 2.\n";
            return false;
        }
        rows = height / 2;
    }

    // 2. The camera, and the scene taken again when an item of the copy has gone since.
    if (m_stale && m_scene && !SetScene(m_scene)) return false;
    // The scene's current camera must be an nCamera; otherwise nothing is traced.
    nCamera* camera = m_scene ? dynamic_cast<nCamera*>(m_scene->GetCurrentCamera()) : 0;
    if (!camera) return false;

    // 3. The picture and the float frame buffer.
    if (!picture.Allocate((uint32_t)width, (uint32_t)rows, PixelFormatRGBA8)) return false;
    nRaytraceColor* frame = new (std::nothrow) nRaytraceColor[(size_t)width * (size_t)rows];
    if (!frame) {
        *g_log << "[!] Failed to allocate floating point frame buffer.\n";
        return false;
    }

    // 4. Statistics, clock, counters.
    m_statistics = nRaytraceStatistics();
    m_supersampled = 0;
    m_stop = 0;
    m_trees[SceneBIHCamera].ClearRayCount();
    const auto start = std::chrono::steady_clock::now();
    m_progressRecord = nRaytraceProgress();
    m_progressRecord.raytracer = this;
    m_progressRecord.width = width;
    // The steady clock's reading in microseconds is divided by 100, giving ticks of 100
    // microseconds.
    m_progressRecord.startTicks = (int64_t)std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count() / 100;

    // 5. The image plane, and everything the workers read brought up to date here, so that
    //    they only read.
    float aspect = camera->GetAspectRatio();
    // A zero, negative or NaN aspect ratio is treated as 1.
    if (!(aspect > 0.0f)) aspect = 1.0f;
    // With the Y reference, the vertical half-extent is 1 and the horizontal one follows. For 640
    // x 480 with aspect 1, halfX is about 1.333. Otherwise halfX is 1 and halfY is 480 / 640 =
    // 0.75.
    const float halfX = camera->GetAspectReferenceY() ? (float)width / (float)height / aspect : 1.0f;
    const float halfY = camera->GetAspectReferenceY() ? 1.0f : (float)height / aspect / (float)width;
    const nMatrix4& view = camera->GetWorldMatrix();
    // The result is unused; the call brings the inverse up to date before SetView and the workers
    // read the camera.
    camera->GetInverseWorldMatrix();
    const float zoom = camera->GetZoom();
    // The plane's corners lie at the zoom distance along camera Z and are taken to world space. A
    // larger zoom narrows the view.
    m_topLeft = nVector(-halfX, halfY, zoom).Transform(view);
    m_topRight = nVector(halfX, halfY, zoom).Transform(view);
    m_bottomLeft = nVector(-halfX, -halfY, zoom).Transform(view);
    m_eye = view.GetColumn(3, true);
    m_width = width;
    m_height = height;
    // Two 31-bit draws fill the high and low halves of a new seed for each trace. Noise therefore
    // changes from frame to frame, but within one trace it does not depend on the thread count.
    m_seed = ((uint64_t)(uint32_t)nRandInt(0x7fffffff) << 32) | (uint32_t)nRandInt(0x7fffffff);
    PrepareScene();
    m_shading.SetView(camera, width, height);
    PrepareTextures();

    // hardware_concurrency may return 0, so the count falls back to 1. It is capped at the row
    // count because a thread beyond that would find no row to take.
    int32_t threads = m_threadCount > 0 ? m_threadCount : (int32_t)std::thread::hardware_concurrency();
    if (threads < 1) threads = 1;
    if (threads > rows) threads = rows;

    // 6. One ray a pixel.
    ReportProgress("[1/2] - Rendering", 0.0f, 0, false);
    PrimaryPass(frame, width, rows, threads);

    // 7. Supersampling where neighbours differ.
    ReportProgress("[2/2] - Antialiasing", 0.0f, 0, false);
    // When antialiasing is off, the stage is still reported, then completed at once.
    if (m_settings.antialias) AntialiasPass(frame, width, rows, threads);

    // 8. Completion.
    ReportProgress("[2/2] - Antialiasing", 1.0f, rows, true);
    const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    const float rays = (float)m_trees[SceneBIHCamera].GetRayCount();
    *g_log << "Raytracing done. Took " << ms << " ms. Ray/s = " << rays * 1000.0f / (ms > 0.001f ? ms : 0.001f) << "\n";

    // 9. To bytes.
    uint8_t* out = picture.GetPixels();
    for (size_t i = 0, n = (size_t)width * (size_t)rows; i < n; ++i) {
        const nRaytraceColor c = Clamped(frame[i]);
        // Each channel is clamped and truncated, not rounded: 0.999 gives 254, and only 1.0 gives
        // 255.
        out[4 * i + 0] = (uint8_t)(c.r * 255.0f);
        out[4 * i + 1] = (uint8_t)(c.g * 255.0f);
        out[4 * i + 2] = (uint8_t)(c.b * 255.0f);
        out[4 * i + 3] = (uint8_t)(c.a * 255.0f);
    }
    delete[] frame;

    // 10. Interlaced fields merge with the one kept from the previous trace.
    if (m_settings.interlaced) {
        // The first field of a pair is kept and the picture is freed and reset, so this call
        // returns true with no pixels to show.
        if (!m_accumulation.GetPixels()) {
            m_accumulation.CopyFrom(picture);
            picture.FreePixels();
            picture.Reset();
        } else if (m_accumulation.GetWidth() != picture.GetWidth() || m_accumulation.GetHeight() != picture.GetHeight()) {
            *g_log << "[!] Unexpected frame dimension change during interlaced sequence rendering.\n";
            // A size change in the middle of a pair drops both fields, and the next trace starts a
            // new pair.
            m_accumulation.FreePixels();
            m_accumulation.Reset();
            picture.FreePixels();
            picture.Reset();
        } else {
            // The field holds the current field's pixels while the picture is allocated again at
            // the full height.
            nPicture field(picture);
            picture.Allocate((uint32_t)width, (uint32_t)height, PixelFormatRGBA8);
            const size_t rowBytes = (size_t)width * 4;
            for (int32_t k = 0; k < rows; ++k) {
                // When the toggle is 0, the current field rendered the odd rows (see ImageRow), so
                // the kept field supplies the even ones; when it is 1, the roles swap.
                const uint8_t* even = m_fieldToggle == 0 ? m_accumulation.GetPixels() : field.GetPixels();
                const uint8_t* odd = m_fieldToggle == 0 ? field.GetPixels() : m_accumulation.GetPixels();
                std::memcpy(picture.GetPixels() + (size_t)(2 * k) * rowBytes, even + (size_t)k * rowBytes, rowBytes);
                std::memcpy(picture.GetPixels() + (size_t)(2 * k + 1) * rowBytes, odd + (size_t)k * rowBytes, rowBytes);
            }
            // Dropping the kept field makes the next trace the first of a new pair.
            m_accumulation.FreePixels();
            m_accumulation.Reset();
        }
    }

    // 11. The next field.
    m_fieldToggle = m_fieldToggle ? 0 : 1;
    return true;
}

// Rows are handed out one at a time; every pixel's ray and random choices are its own, so the
// frame is the same however many threads share it.
void nRaytracer::PrimaryPass(nRaytraceColor* frame, int32_t width, int32_t rows, int32_t threads)
{
    // fetch_add gives each row to exactly one worker, whatever the number of threads.
    std::atomic<int32_t> nextRow(0);
    std::atomic<int32_t> rowsDone(0);
    std::mutex progress;
    std::vector<Worker> workers((size_t)threads);
    const nRaytraceBudget budget = {m_settings.giBounces, m_settings.reflectionBudget, m_settings.refractionBudget};
    auto run = [&](Worker& worker) {
        for (;;) {
            const int32_t row = nextRow.fetch_add(1);
            // A stop is checked for each row and for each pixel, so workers return soon after it
            // is set and the rest of the frame is not traced.
            if (row >= rows || m_stop) return;
            const int32_t imageRow = ImageRow(row);
            for (int32_t x = 0; x < width && !m_stop; ++x) {
                // The seed uses the pixel's index in the full image. For example, width 640, image
                // row 7 and x 10 give pixel 4490 in pass 1.
                worker.random.Seed(m_seed, (uint64_t)imageRow * (uint64_t)width + (uint64_t)x, 1);
                nRaytraceRay ray;
                ray.origin = m_eye;
                ray.direction = (PixelPoint((float)x, (float)imageRow) - m_eye).Normalize();
                // The frame is indexed by the rendered row, while the ray goes through the image
                // row.
                TraceRayWith(ray, frame[(size_t)row * width + x], budget, 0, worker);
            }
            const int32_t done = rowsDone.fetch_add(1) + 1;
            if (m_progress) {
                std::lock_guard<std::mutex> lock(progress);
                ReportProgress("[1/2] - Rendering", (float)done / (float)rows, row, false);
            }
        }
    };
    RunWorkers(run, workers);
    // The counters are summed only after every thread has joined, so no lock is needed.
    for (const Worker& w : workers) {
        m_statistics.rays += w.statistics.rays;
        m_statistics.nodeTests += w.statistics.nodeTests;
        m_trees[SceneBIHCamera].AddRayCount(w.statistics.rays);
        m_trees[SceneBIHShadow].AddRayCount(w.shadowRays);
    }
}

// A pixel compares itself with its left and upper neighbours as this pass left them and with
// its right and lower ones as the first pass left them. Rows run in order on every thread, each
// a column behind the row above it, which keeps exactly the comparisons of one thread walking
// row by row.
void nRaytracer::AntialiasPass(nRaytraceColor* frame, int32_t width, int32_t rows, int32_t threads)
{
    // Border pixels are never supersampled, so fewer than 3 rows or columns leave no pixel to
    // test.
    if (rows < 3 || width < 3) return;
    const float threshold = m_settings.antialiasThreshold;
    // Each entry counts how many leading pixels of its row are final. Row 0 starts complete; the
    // last row is never taken, and no row waits on it.
    std::vector<std::atomic<int32_t>> progress((size_t)rows);
    for (std::atomic<int32_t>& p : progress) p.store(width);  // row 0 is never changed: done
    for (int32_t y = 1; y < rows; ++y) progress[(size_t)y].store(0);
    // Rows are taken from 1 to rows - 2: for 240 rows, that is rows 1 to 238.
    std::atomic<int32_t> nextRow(1);
    std::mutex reporting;
    std::vector<Worker> workers((size_t)threads);
    auto run = [&](Worker& worker) {
        for (;;) {
            const int32_t y = nextRow.fetch_add(1);
            if (y > rows - 2 || m_stop) return;
            std::atomic<int32_t>& above = progress[(size_t)y - 1];
            std::atomic<int32_t>& mine = progress[(size_t)y];
            const int32_t imageRow = ImageRow(y);
            for (int32_t x = 1; x < width - 1; ++x) {
                // The pixel above must be final; the right one above too, so that the row
                // above never reads a pixel of this row that is already replaced.
                while (above.load(std::memory_order_acquire) <= x + 1 && !m_stop) std::this_thread::yield();
                if (m_stop) break;
                nRaytraceColor& p = frame[(size_t)y * width + x];
                // The squared distance is compared without a root: with a threshold of 0.01, a
                // neighbour that differs by 0.1 in red alone triggers supersampling. Evaluation
                // stops at the first neighbour that differs.
                const bool differs = DistanceRGB(p, frame[(size_t)y * width + x - 1]) >= threshold ||
                                     DistanceRGB(p, frame[(size_t)(y - 1) * width + x]) >= threshold ||
                                     DistanceRGB(p, frame[(size_t)y * width + x + 1]) >= threshold ||
                                     DistanceRGB(p, frame[(size_t)(y + 1) * width + x]) >= threshold;
                if (differs) {
                    // Pass 2 gives supersampling random choices of its own, separate from that
                    // pixel's primary ray.
                    worker.random.Seed(m_seed, (uint64_t)imageRow * (uint64_t)width + (uint64_t)x, 2);
                    // The pixel is replaced in place. The next pixel in the row therefore compares
                    // against the supersampled value on its left.
                    Supersample(worker, x, imageRow, p);
                    ++worker.supersampled;
                }
                // The release store publishes the pixel to the acquire load of the row below.
                mine.store(x + 1, std::memory_order_release);
            }
            // Setting the count to the full width covers the untouched last column. With width
            // 640, the last store inside the loop is 639, and the row below at x = 638 waits until
            // the count reaches 640.
            mine.store(width, std::memory_order_release);
            if (m_progress) {
                std::lock_guard<std::mutex> lock(reporting);
                ReportProgress("[2/2] - Antialiasing", (float)y / (float)rows, y, false);
            }
        }
    };
    RunWorkers(run, workers);
    for (const Worker& w : workers) {
        m_statistics.rays += w.statistics.rays;
        m_statistics.nodeTests += w.statistics.nodeTests;
        m_supersampled += w.supersampled;
        m_trees[SceneBIHCamera].AddRayCount(w.statistics.rays);
        m_trees[SceneBIHShadow].AddRayCount(w.shadowRays);
    }
}

// n x n rays spread over the pixel's own area, a row of the picture high and a column wide.
void nRaytracer::Supersample(Worker& worker, int32_t x, int32_t imageRow, nRaytraceColor& out) const
{
    // The sample count is already clamped to at least 1. With n = 3, the step is 1/3 and the
    // samples start at offsets 0, 1/3 and 2/3 from the pixel's corner.
    const int32_t n = m_settings.antialiasSamples;
    const float step = 1.0f / (float)n;
    const nRaytraceBudget budget = {m_settings.giBounces, m_settings.reflectionBudget, m_settings.refractionBudget};
    nRaytraceColor sum;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            // Jitter moves each sample by up to an eighth of a step, so a sample never crosses
            // into its neighbour's cell.
            const float jx = m_settings.jitter ? worker.random.Float(0.125f * step) : 0.0f;
            const float jy = m_settings.jitter ? worker.random.Float(0.125f * step) : 0.0f;
            nRaytraceRay ray;
            ray.origin = m_eye;
            ray.direction = (PixelPoint((float)x + (float)j * step + jx, (float)imageRow + (float)i * step + jy) - m_eye).Normalize();
            nRaytraceColor c;
            TraceRayWith(ray, c, budget, 0, worker);
            sum = sum + c;
        }
    // The average divides by n squared: 9 rays when n = 3.
    out = sum * (1.0f / (float)(n * n));
}

// ---------------------------------------------------------------------------------------------
// Rays

void nRaytracer::TraceRay(nRaytraceRay& ray, nRaytraceColor& out, nRaytraceBudget budget, const nRaytraceRay* parent) const
{
    // A lone ray uses a local worker seeded at pixel 0 in pass 3, so repeated calls within one
    // trace make the same random choices.
    Worker worker;
    worker.random.Seed(m_seed, 0, 3);
    // A ray cast from another ray inherits that ray's medium, which Shade uses to choose the
    // refraction ratio.
    if (parent) ray.mediumIndex = parent->mediumIndex;
    TraceRayWith(ray, out, budget, parent, worker);
    // The local worker's counts reach the trees here, because no pass sums it.
    m_trees[SceneBIHCamera].AddRayCount(worker.statistics.rays);
    m_trees[SceneBIHShadow].AddRayCount(worker.shadowRays);
}

void nRaytracer::TraceRayWith(nRaytraceRay& ray, nRaytraceColor& out, nRaytraceBudget budget, const nRaytraceRay*,
                              Worker& worker) const
{
    nSceneRay query;
    // The camera tree is cast with -1 as the distance, unlike shadow casts, which pass the
    // distance to the light.
    m_trees[SceneBIHCamera].Cast(query, ray.origin, ray.direction, -1.0f);
    ++worker.statistics.rays;
    worker.statistics.nodeTests += (uint64_t)query.steps;
    ray.hit = query.hit != 0;
    ray.nodeTests = query.steps;
    if (!ray.hit) {
        // A miss takes the scene's clear colour, alpha included.
        out = Color(m_clearColour);
        return;
    }
    const nSceneBIHEntry* entry = query.Entry();
    ray.entry = entry;
    ray.distance = query.hitDistance;
    ray.backFace = query.backFace != 0;
    nRaytraceHit& s = ray.surface;
    s.geometry = entry->geometry;
    s.polygon = query.polygon;
    s.offset = query.triangle;
    // The cast's weights are reordered so that w0 belongs to the polygon's first corner and w1 and
    // w2 to corners offset + 1 and offset + 2.
    s.w0 = query.weights[2];
    s.w1 = query.weights[0];
    s.w2 = query.weights[1];
    s.point = ray.origin + ray.direction * ray.distance;
    s.eye = ray.origin;
    s.view = ray.direction;
    s.item = entry->object;
    // The polygon's material index selects the material from the geometry.
    s.material = entry->geometry->GetMaterial(entry->geometry->polygons[query.polygon].material);
    const nVector* faces = entry->geometry->polygonNormals;
    // The face normal is stored while GetHitNormal reads the hit; it is zero when the geometry has
    // no polygon normals. The shading normal replaces it below.
    s.normal = faces ? RotateTransposed(entry->inverseWorld, faces[query.polygon]).Normalize() : nVector(0, 0, 0);

    // The shading normal in world space: through the inverse transpose, so scaled items keep
    // their normals perpendicular; turned round on a back face.
    nVector normal = RotateTransposed(entry->inverseWorld, m_shading.GetHitNormal(s)).Normalize();
    // A back-face hit flips the normal, so lighting and offsets work from the side the ray came
    // from.
    if (ray.backFace) normal = -normal;
    s.normal = normal;
    Shade(ray, out, budget, worker);
}

float nRaytracer::FresnelTerm(const nVector& d, const nVector& n, float eta)
{
    // Schlick's approximation: the reflectance at normal incidence is ((1 - eta) / (1 + eta))^2.
    // From air into glass (eta = 1/1.5) that is 0.04, rising to 1 at grazing angles.
    const float r = (1.0f - eta) / (1.0f + eta);
    const float r0 = r * r;
    const float c = 1.0f - std::fabs(d.Dot(n));
    return RaytraceClamp01(r0 + (1.0f - r0) * c * c * c * c * c);
}

bool nRaytracer::Refract(const nVector& d, const nVector& n, float eta, nVector& out)
{
    // The absolute cosine lets either orientation of the normal be passed. With eta 1.5 and a
    // cosine of 0.5, k = 1 - 2.25 x 0.75 is negative, so the ray is totally internally reflected
    // and the function returns false.
    const float c = std::fabs(n.Dot(d));
    const float k = 1.0f - eta * eta * (1.0f - c * c);
    if (k < 0.0f) return false;
    out = (d * eta + n * (eta * c - std::sqrt(k))).Normalize();
    return true;
}

float nRaytracer::TraceShadow(const nVector& origin, const nVector& direction, float distance, int32_t depth) const
{
    Worker worker;
    const float transmission = TraceShadowWith(origin, direction, distance, depth, worker);
    m_trees[SceneBIHShadow].AddRayCount(worker.shadowRays);
    return transmission;
}

float nRaytracer::TraceShadowWith(const nVector& origin, const nVector& direction, float distance, int32_t depth,
                                  Worker& worker) const
{
    nSceneRay query;
    // Every call counts, so each surface a transparent shadow passes through adds one shadow ray.
    ++worker.shadowRays;
    if (!m_settings.transparentShadows) {
        query.nearest = 0;
        m_trees[SceneBIHShadow].Cast(query, origin, direction, distance);
        // In this mode any hit in (0, distance] blocks fully, and opacity is not read.
        return query.hit && query.hitDistance > 0.0f && query.hitDistance <= distance ? 0.0f : 1.0f;
    }
    // When the depth is used up, whatever lies further along is treated as letting all light
    // through.
    if (depth <= 0) return 1.0f;
    m_trees[SceneBIHShadow].Cast(query, origin, direction, distance);
    if (!query.hit || !(query.hitDistance > 0.0f)) return 1.0f;
    const nSceneBIHEntry* entry = query.Entry();
    nRaytraceHit s;
    s.geometry = entry->geometry;
    s.polygon = query.polygon;
    s.offset = query.triangle;
    s.w0 = query.weights[2];
    s.w1 = query.weights[0];
    s.w2 = query.weights[1];
    s.point = origin + direction * query.hitDistance;
    s.eye = origin;
    s.view = direction;
    s.item = entry->object;
    s.material = entry->geometry->GetMaterial(entry->geometry->polygons[query.polygon].material);
    const float o = m_shading.GetOpacity(s);
    // A fully opaque surface stops the light.
    if (o >= 1.0f) return 0.0f;
    // Light continues past the surface with its remaining distance reduced. Transmissions
    // multiply: two surfaces of opacity 0.5 let through 0.25.
    const float travelled = query.hitDistance + kSurfaceOffset;
    return (1.0f - RaytraceClamp01(o)) *
           TraceShadowWith(s.point + direction * kSurfaceOffset, direction, distance - travelled, depth - 1, worker);
}

// ---------------------------------------------------------------------------------------------
// Shading

void nRaytracer::Shade(const nRaytraceRay& ray, nRaytraceColor& out, nRaytraceBudget budget, Worker& worker) const
{
    const nRaytraceHit& hit = ray.surface;
    const nMaterial* material = hit.material;
    // Fixed-function materials read their stage colours; the others read render-map channels.
    const bool fixed = material && (material->renderFlags & MaterialRenderFixedFunction);
    const nVector& normal = hit.normal;
    const nVector& d = ray.direction;

    // 1. Opacity.
    float alpha = (fixed ? m_shading.GetOpacity(hit) : m_shading.GetMaterialChannel(hit, RenderMapOpacity).x) * ray.entry->alpha;
    const float threshold = material ? material->alphaThreshold : 0.0f;
    // A point at or below the alpha threshold contributes opaque black, and only transmission and
    // reflection can colour it.
    nRaytraceColor colour = Color(0.0f, 0.0f, 0.0f, 1.0f);
    if (alpha > threshold) {
        // 2. Glossiness, the light sums, the lit point.
        const float glossiness = fixed ? material->glossiness : m_shading.GetMaterialChannel(hit, RenderMapGlossiness).x;
        nRaytraceColor diffuse = Color(0.0f, 0.0f, 0.0f, 1.0f), specular = Color(0.0f, 0.0f, 0.0f, 1.0f);
        // The lit point is lifted off the surface along the normal, so shadow rays do not hit the
        // surface they start on.
        const nVector lit = hit.point + normal * kSurfaceOffset;

        // 3. Each light, through what stands between.
        for (int32_t i = 0; i < m_lightCount; ++i) {
            const nLight& light = *m_lights[i].light;
            const nMatrix4& world = m_lights[i].world;
            float shadow = 1.0f;
            if (m_settings.shadows && light.GetShadow() != LightShadowNone) {
                // A parallel light is placed at its clip distance back along its Z axis; other
                // lights use their position.
                const nVector toLight = light.GetType() == LightTypeParallel
                                            ? -world.GetColumn(2, true) * light.GetClipDistance()
                                            : world.GetColumn(3, true) - lit;
                // Only lights in front of the surface cast a shadow ray. For a light behind it,
                // the shadow factor stays 1 and ComputeLightingAt decides.
                if (normal.Dot(toLight) > 0.0f) {
                    const float length = toLight.Length();
                    shadow = TraceShadowWith(lit, toLight / length, length, m_settings.shadowDepth, worker);
                    if (shadow == 0.0f) continue;
                }
            }
            float fd = 0.0f, fs = 0.0f;
            if (!light.ComputeLightingAt(world, hit.point, normal, &fd, &fs, &d, glossiness, false, false)) continue;
            // fd and fs carry the light's intensities already.
            diffuse = diffuse + Color(light.GetDiffuse()) * (fd * shadow);
            specular = specular + Color(light.GetSpecular()) * (fs * shadow);
        }

        // 4. Indirect light: gathered, or the scene's ambient light.
        nRaytraceColor gathered, ambient;
        // Each bounce lowers the GI budget. Gathered rays get no reflection or refraction budget,
        // so they neither transmit nor reflect.
        if (m_settings.globalIllumination && budget.gi > 0) {
            budget.gi -= 1;
            const nVectorSpread& table = m_spread[worker.random.Int(kRaytraceSpreadTables)];
            const nMatrix3 frame = nMatrix3::LookAt(normal, 0);
            const nRaytraceBudget gather = {budget.gi, 0, 0};
            for (int32_t k = 0; k < table.count; ++k) {
                nRaytraceRay sample;
                sample.origin = lit;
                sample.direction = table.vectors[k].Rotate(frame);
                sample.mediumIndex = ray.mediumIndex;
                nRaytraceColor c;
                TraceRayWith(sample, c, gather, &ray, worker);
                gathered = gathered + c;
            }
            if (table.count > 0) gathered = gathered * (1.0f / (float)table.count);
        } else if (!m_settings.globalIllumination || m_settings.ambientWhenGISpent)
            ambient = Color(m_ambient);

        // 5. Ambient occlusion.
        float occlusion = 1.0f;
        // Occlusion is computed only for fully opaque points. Each hit within the length darkens
        // by 1 - distance / length: with 4 rays and one hit at half the length, occlusion is 1 -
        // 0.5 / 4 = 0.875.
        if (m_settings.ambientOcclusion && alpha >= 1.0f) {
            const nVectorSpread& table = m_spread[worker.random.Int(kRaytraceSpreadTables)];
            const nMatrix3 frame = nMatrix3::LookAt(normal, 0);
            const float length = m_settings.occlusionLength;
            float sum = 0.0f;
            for (int32_t k = 0; k < table.count; ++k) {
                const nVector direction = table.vectors[k].Rotate(frame);
                nSceneRay query;
                m_trees[SceneBIHCamera].Cast(query, hit.point + direction * kSurfaceOffset, direction, length);
                ++worker.statistics.rays;
                if (query.hit && query.hitDistance > 0.0f) sum += 1.0f - RaytraceClamp01(query.hitDistance / length);
            }
            if (table.count > 0) occlusion = RaytraceClamp01(1.0f - sum / (float)table.count);
        }

        // 6. The surface colours.
        nRaytraceColor cd, cs, ce;
        if (fixed) {
            cd = Color(m_shading.GetStageColor(hit, MaterialChannelDiffuse));
            // Vertex colours tint the diffuse colour only when the material asks for them and the
            // geometry has them.
            if ((material->renderFlags & MaterialRenderVertexColor) && hit.geometry->colors)
                cd = cd * Color(m_shading.GetHitVertexColor(hit));
            cs = Color(m_shading.GetStageColor(hit, MaterialChannelSpecular));
            ce = Color(m_shading.GetStageColor(hit, MaterialChannelSelfIllum));
        } else {
            cd = Color(m_shading.GetMaterialChannel(hit, RenderMapDiffuse));
            cs = Color(m_shading.GetMaterialChannel(hit, RenderMapSpecular));
            ce = Color(m_shading.GetMaterialChannel(hit, RenderMapConstant));
        }

        // 7. Together.
        colour = (cd * (diffuse + gathered + ambient) + cs * specular + ce) * (alpha * occlusion);
    }

    // 8. Transmission.
    const nVector facing = normal.Dot(d) < 0.0f ? normal : -normal;
    const bool additive = material && (material->renderFlags & MaterialRenderAdd);
    if ((alpha < 1.0f || additive) && budget.reflection > 0 && budget.refraction > 0) {
        float next = material ? material->ior : 1.0f;
        // A ray whose medium already has the material's index is taken to be leaving into index 1.
        // Air into glass of index 1.5 gives eta 0.667; inside, the ray carries 1.5, so leaving
        // gives eta 1.5.
        if (ray.mediumIndex == next) next = 1.0f;
        const float eta = ray.mediumIndex / next;
        // With Fresnel on, the reflectance replaces the surface opacity as the blend weight.
        if (m_settings.fresnel) alpha = FresnelTerm(d, facing, eta);
        nVector transmitted;
        // Under total internal reflection, alpha becomes 1: no ray is transmitted and the full
        // weight goes to reflection.
        if (!Refract(d, facing, eta, transmitted)) alpha = 1.0f;
        if (1.0f - alpha > 0.0f) {
            nRaytraceBudget inner = budget;
            inner.refraction -= 1;
            nRaytraceRay through;
            through.origin = hit.point + transmitted * kSurfaceOffset;
            through.direction = transmitted;
            through.mediumIndex = next;
            nRaytraceColor c;
            TraceRayWith(through, c, inner, &ray, worker);
            // Additive materials add what lies behind them; others blend it in by 1 - alpha.
            colour = additive ? colour + c : colour * alpha + c * (1.0f - alpha);
        }
    }

    // 9. Reflection; the reflected ray stays in the medium it came through.
    const float reflection = material ? material->reflection : 0.0f;
    // Reflection is weighted by the final alpha, which may be the Fresnel term, and nothing is
    // reflected when alpha is 0.
    if (m_settings.reflections && reflection > 0.0f && budget.reflection > 0 && budget.refraction > 0 && alpha > 0.0f) {
        nRaytraceBudget inner = budget;
        inner.reflection -= 1;
        const nVector n = facing.Normalize();
        // Because the facing normal points against d, this gives the mirror direction: d =
        // (0,-1,0) with n = (0,1,0) gives (0,1,0).
        const nVector r = d + n * (2.0f * std::fabs(n.Dot(d)));
        nRaytraceRay mirrored;
        mirrored.origin = hit.point + r * kSurfaceOffset;
        mirrored.direction = r;
        mirrored.mediumIndex = ray.mediumIndex;
        nRaytraceColor c;
        TraceRayWith(mirrored, c, inner, &ray, worker);
        colour = colour + c * (reflection * alpha);
    }

    // 10. Within [0, 1].
    out = Clamped(colour);
}
