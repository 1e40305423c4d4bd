/*
 * Implements the part every renderer shares: registering with the slot at construction and handing
 * it back at destruction, the render queue, per-pass primitive list building, fog and flag state,
 * the property callback relay, and the NML registry with its settings save and load. Queue and
 * renderable point at each other (m_queue, m_queueIndex, m_queueEntries), so either side can cut
 * the link. ForgetQueued nulls the renderable's slots, ResetRenderQueue clears every back-pointer,
 * and a renderable's destructor calls ForgetQueued. BuildPrimitiveList walks the queue newest
 * first and then sorts the list by depth.
 */
#include "render/nRenderer.h"

#include <new>
#include <string>

#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "render/nNull_Renderer.h"

nRenderer::nRenderer(nRendererSlot* slot, bool makeCurrent)
    : m_slot(slot),
      m_cleanResourceOnSetup(true),
      m_queued(0),
      m_queuedCount(0),
      m_queuedCapacity(0),
      m_textureBytes(0),
      m_geometryBytes(0),
      m_open(false),
      m_closed(true),
      m_fullScreen(false),
      m_outputSize(1.0f, 1.0f),
      m_camera(0),
      m_viewCamera(0),
      m_cameraRecord(0),
      m_renderTarget(0),
      m_controlWord(0),
      m_systemWord(0),
      m_fogEnabled(false),
      m_fogNear(0.0f),
      m_fogFar(0.0f),
      m_fogColour(0.0f, 0.0f, 0.0f, 1.0f),
      m_targetExposure(0.0f),
      m_globalAspectRatio(1.0f),
      m_propertyCallback(0),
      m_propertyContext(0)
{
    // The body runs after every field is initialised, so the slot is handed a fully set up base.
    if (makeCurrent && m_slot) m_slot->SetRenderer(this);
}

nRenderer::~nRenderer()
{
    if (m_slot) {
        nRenderer* fallback = m_slot->GetNullRenderer();
        // The null renderer is the slot's fallback, so it cannot hand the slot to itself and
        // leaves it empty instead. A renderer that is not current leaves the slot untouched.
        if (fallback == this) {
            if (m_slot->GetRenderer() == this) m_slot->SetRenderer(0);
        } else if (m_slot->GetRenderer() == this) {
            m_slot->SetRenderer(fallback);
        }
    }
    // The back-pointers are cleared before the array goes. Otherwise a queued renderable deleted
    // later would call ForgetQueued on this deleted renderer.
    ResetRenderQueue();
    delete[] m_queued;
    m_registry.Clear(true);
}

int32_t nRenderer::GetConstant()
{
    return 8192;
}

nVector2& nRenderer::GetOutputSize(nVector2& out)
{
    // The render target's own size needs the picture type of the resource library, which
    // renderers drawing into textures bring with them; the base answers for the window.
    out = m_outputSize;
    return out;
}

void nRenderer::SetRenderTarget(nTexture* target)
{
    m_renderTarget = target;
}

void nRenderer::ApplyCamera()
{
    // Without a bound camera there is nothing to apply. The camera's own projection and view
    // volume come from the camera class of the scene library, above this one.
}

bool nRenderer::LoadTextureContent(nTexture* texture, const char* path)
{
    // The base reads no texture files, and the arguments are ignored.
    return false;
}

void nRenderer::SetCamera(nItem* camera)
{
    m_camera = camera;
    m_cameraRecord = camera;
    // A new camera drops the frame's view camera, so later passes cannot refine with the old one.
    m_viewCamera = 0;
}

void nRenderer::SetFog(bool enabled, const nVector* colour, float nearZ, float farZ)
{
    m_fogEnabled = enabled;
    if (colour) m_fogColour = *colour;
    // For example, with near 10 already set, SetFog(true, 0, 0.0f, 5.0f) keeps near 10, raises far
    // to 10.001 and keeps the colour.
    if (nearZ >= 0.001f) m_fogNear = nearZ;
    float minimumFar = m_fogNear + 0.001f;
    m_fogFar = farZ > minimumFar ? farZ : minimumFar;
}

void nRenderer::SetControlFlag(uint32_t bits, bool on)
{
    // bits may hold several flags; all of them are set or cleared together.
    if (on) m_controlWord |= bits;
    else m_controlWord &= ~bits;
}

void nRenderer::SetSystemFlag(uint32_t bits, bool on)
{
    if (on) m_systemWord |= bits;
    else m_systemWord &= ~bits;
}

void nRenderer::SetPropertyRequestCallback(RendererPropertyRequest callback, void* context)
{
    m_propertyCallback = callback;
    m_propertyContext = context;
}

bool nRenderer::RequestProperty(int32_t kind, nPropertyRequest* request)
{
    if (!m_propertyCallback || !request) return false;
    // answered is reset first, so a callback that ignores the request leaves it unanswered. The
    // result is whatever the callback returns.
    request->answered = false;
    request->context = m_propertyContext;
    return m_propertyCallback(kind, request);
}

bool nRenderer::QueueRenderable(nRenderable* renderable)
{
    if (!renderable) return false;
    if (m_queuedCount == m_queuedCapacity) {
        // The array starts at 256 entries and then doubles (256, 512, 1024). A failed allocation
        // leaves the queue as it was and returns false.
        const uint32_t capacity = m_queuedCapacity < 256 ? 256 : m_queuedCapacity * 2;
        nRenderable** grown = new (std::nothrow) nRenderable*[capacity];
        if (!grown) return false;
        for (uint32_t i = 0; i < m_queuedCount; ++i) grown[i] = m_queued[i];
        delete[] m_queued;
        m_queued = grown;
        m_queuedCapacity = capacity;
    }
    // Queuing the same renderable here twice keeps m_queue, counts the entries and overwrites
    // m_queueIndex with the newest position. That is why ForgetQueued scans when the count is
    // above one.
    if (renderable->m_queue && renderable->m_queue != this) renderable->m_queue->ForgetQueued(renderable);
    renderable->m_queue = this;
    renderable->m_queueIndex = m_queuedCount;
    ++renderable->m_queueEntries;
    m_queued[m_queuedCount++] = renderable;
    return true;
}

void nRenderer::ForgetQueued(nRenderable* renderable)
{
    if (!renderable || renderable->m_queue != this) return;
    // With one entry the stored index finds it directly; with several, every matching slot is
    // nulled.
    if (renderable->m_queueEntries == 1) {
        m_queued[renderable->m_queueIndex] = 0;
    } else {
        for (uint32_t i = 0; i < m_queuedCount; ++i)
            if (m_queued[i] == renderable) m_queued[i] = 0;
    }
    renderable->m_queue = 0;
    renderable->m_queueEntries = 0;
}

void nRenderer::ResetRenderQueue()
{
    for (uint32_t i = 0; i < m_queuedCount; ++i) {
        // Slots nulled by ForgetQueued are skipped. The array and its capacity are kept for the
        // next frame.
        if (nRenderable* renderable = m_queued[i]) {
            renderable->m_queue = 0;
            renderable->m_queueEntries = 0;
        }
    }
    m_queuedCount = 0;
    m_viewCamera = 0;
}

void nRenderer::BuildPrimitiveList(nRenderablePrimitiveList* list, int32_t pass)
{
    if (!list) return;
    // The list is emptied before the camera check, so with no camera bound it comes back empty.
    list->TakeFrom(&m_frameArena);
    if (!m_camera) return;
    if (pass == 0) m_viewCamera = m_camera;
    // Counting down with i-- > 0 visits the newest entry first and does nothing for an empty queue
    // without unsigned wrap-around.
    for (uint32_t i = m_queuedCount; i-- > 0;)
        if (nRenderable* renderable = m_queued[i]) renderable->Enqueue(m_camera, list, pass);
    SortPrimitiveList(list);
}

nRenderable::~nRenderable()
{
    // Unlinking here stops the renderer from reading a pointer to a deleted renderable.
    if (m_queue) m_queue->ForgetQueued(this);
}

nMetaTag* nRenderer::FindRegistryKey(const char* path)
{
    return path ? FindMetaTagByPath(&m_registry, path, false) : 0;
}

nMetaTag* nRenderer::CreateRegistryKey(const char* path, const nVariant* value)
{
    if (!path) return 0;
    std::string rest(path);
    // Everything from the first ';' on is dropped. For example, "Antialising:Sample;" gives the
    // components "Antialising" and "Sample", each looked up one level down as "Antialising;" and
    // "Sample;".
    const size_t end = rest.find(';');
    if (end != std::string::npos) rest.erase(end);
    nMetaTag* tag = 0;
    size_t start = 0;
    // For "a:b" the loop takes "a" (start becomes 2), then "b" (start becomes 4, past size 3), and
    // stops. Empty components from "::" or a leading ':' are skipped. An empty path makes no tag
    // and returns NULL.
    while (start <= rest.size()) {
        size_t colon = rest.find(':', start);
        if (colon == std::string::npos) colon = rest.size();
        const std::string name = rest.substr(start, colon - start);
        start = colon + 1;
        if (name.empty()) continue;
        const std::string key = name + ";";
        nMetaTag* next = tag ? tag->FindPath(key.c_str(), false) : FindMetaTagByPath(&m_registry, key.c_str(), false);
        if (!next) {
            next = new (std::nothrow) nMetaTag(name.c_str());
            if (!next) return 0;
            if (tag) {
                if (!tag->AddChild(next)) {
                    // Only the tag just made is deleted; tags created earlier in this call stay in
                    // the registry.
                    delete next;
                    return 0;
                }
            } else {
                m_registry.Add(next, true, true);
            }
        }
        tag = next;
    }
    // Only the last component receives the value.
    if (tag && value) tag->GetValue().Set(*value);
    return tag;
}

nMetaTag* nRenderer::SaveSettings()
{
    nMetaTag* root = new (std::nothrow) nMetaTag(GetName());
    if (!root) return 0;
    AppendTag(root, new (std::nothrow) nMetaTag("Version", GetVersion()));
    nMetaTag* registry = new (std::nothrow) nMetaTag("Registry");
    if (registry) {
        nLinkedListIterator it;
        while (nLinkedListEntry* e = m_registry.Iterate(it)) {
            // The caller receives clones, and the registry keeps its own tags.
            AppendTag(registry, static_cast<nMetaTag*>(e)->Clone(true));
        }
        AppendTag(root, registry);
    }
    return root;
}

bool nRenderer::LoadSettings(nMetaFile* document)
{
    if (!document) return false;
    nMetaTagIterator it;
    nMetaTag* root = document->NextRoot(it);
    if (!root || !IsTagNamed(root, GetName())) return false;
    // The registry is cleared only after the root's name matches, so a document for another
    // renderer leaves it intact. Every "Registry" child is merged in.
    m_registry.Clear(true);
    nMetaTagIterator child;
    while (nMetaTag* tag = root->NextChild(child)) {
        if (!IsTagNamed(tag, "Registry")) continue;
        nMetaTagIterator entry;
        while (nMetaTag* key = tag->NextChild(entry)) {
            nMetaTag* copy = key->Clone(true);
            if (copy) m_registry.Add(copy, true, true);
        }
    }
    return true;
}

int32_t ComputeTextureSize(int32_t edge, bool powerOfTwo)
{
    if (powerOfTwo) {
        int32_t c = 1;
        while (c < edge && c < (1 << 30)) c *= 2;
        return c;
    }
    if (edge <= 1) return 1;
    int32_t c = 2;
    while (c + c / 2 < edge && c < 4096) c *= 2;
    return c > 4096 ? 4096 : c;
}
