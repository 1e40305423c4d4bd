// The scene's render passes and its answers to the renderer's property requests.

#include "core/nFrustum.h"
#include "core/nLog.h"
#include "core/nPairSort.h"
#include "hub/nOrvex.h"
#include "render/nRenderQueue.h"
#include "render/nRenderer.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nScene.h"
#include "scriptiface/nScriptEventDispatcher.h"

namespace {

typedef nListNode<nMItem*> ItemNode;

const uint32_t kMaxSortedLights = 256;  // lights kind 1 sorts by distance at most
const uint32_t kVisibleLightBatch = 8;  // lights kind 2 returns per request

// Takes the translation column of the world matrix and forces w to 1 so it behaves as a point.
nVector WorldPosition(nItem* node)
{
    nVector p = node->GetWorldMatrix().GetColumn(3, true);
    p.w = 1.0f;
    return p;
}

}

// Does nothing without a renderer or when the scene is renderless; the viewport is only cleared
// when the flag asks, and the camera is only set when one is current.
void nScene::RenderSetup(uint32_t flags)
{
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    if (!renderer || (m_flags & SceneFlagRenderless)) return;
    if (flags & SceneRenderFlagClearViewport)
        renderer->Clear(m_backgroundColour.x, m_backgroundColour.y, m_backgroundColour.z, 1.0f, false);
    renderer->SetTargetExposure(m_targetExposure);
    // Fog is enabled only when the far distance is positive.
    renderer->SetFog(m_fogFar > 0.0f, &m_fogColour, m_fogNear, m_fogFar);
    if (m_currentCamera) {
        renderer->SetCamera(m_currentCamera);
        renderer->ApplyCamera();
    }
}

// The timer spans both queueing and the OnRenderDone handler; only objects, emitters and terrains
// are queued, yet the handler still runs when nothing could be queued, unless scripts are
// disabled.
void nScene::RenderToQueue(uint32_t flags)
{
    nTimer& timer = m_timers[SceneTimerSendToRender];
    timer.Start();
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    if (renderer && !(m_flags & SceneFlagRenderless)) {
        const bool editing = m_engine->GetToolMode() == ToolEdit;
        for (ItemNode* n = m_activeItems.GetHead(); n; n = n->next) {
            nMItem* item = n->value;
            int32_t kind = item->GetKind();
            if (kind != ManagedItemObject && kind != ManagedItemEmitter && kind != ManagedItemTerrain) continue;
            // In edit tool mode, items flagged to hide from tools are not drawn.
            if (editing && (item->GetFlags() & MItemFlagNoToolDraw)) continue;
            nItem* node = item->GetItem();
            if (nRenderable* drawable = node ? node->GetRenderable() : 0) renderer->QueueRenderable(drawable);
        }
    }
    if (!(flags & SceneRenderFlagDisableScript) && m_events) {
        m_rendering = true;
        m_events->OnRenderDone(this);
        m_rendering = false;
    }
    timer.Stop();
}

// The UI is drawn unless the scene is renderless, with the script-disable flag passed down;
// m_rendering stays true across both the UI drawing and the OnRenderUI handler.
void nScene::RenderUI(uint32_t flags)
{
    nTimer& timer = m_timers[SceneTimerUserInterface];
    timer.Start();
    m_rendering = true;
    if (!(m_flags & SceneFlagRenderless)) m_ui.Render((flags & SceneRenderFlagDisableScript) != 0);
    if (!(flags & SceneRenderFlagDisableScript) && m_events) m_events->OnRenderUI(this);
    m_rendering = false;
    timer.Stop();
    // The renderer has drawn the queue by now: what the drawing's handlers asked for.
    CarryOutAskedCalls();
}

// Answers three request kinds; any other logs and returns false, while a null request returns
// false silently.
bool nScene::ProcessPropertyRequest(int32_t kind, nPropertyRequest* request)
{
    if (!request) return false;
    nList<nMItem*>& lights = m_kindLists[ManagedItemLight];
    switch (kind) {
        case PropertyRequestLightsAtPoint: {
            // The caller's slots are bounded by the record's own array.
            uint32_t capacity = request->capacity < nPropertyRequest::kMaxItems ? request->capacity : nPropertyRequest::kMaxItems;
            request->count = 0;
            // The count includes inactive lights, so 6 lights with only 3 active and capacity 4
            // still take the sorting branch; when all fit, active lights with nodes go in list
            // order, unsorted.
            if ((uint32_t)lights.GetCount() <= capacity) {
                for (ItemNode* n = lights.GetHead(); n; n = n->next)
                    if (n->value->IsActive() && n->value->GetItem()) request->items[request->count++] = n->value->GetItem();
            } else {
                nKeyValuePair pairs[kMaxSortedLights];
                nItem* nodes[kMaxSortedLights];
                uint32_t count = 0;
                const nVector point(request->point[0], request->point[1], request->point[2], 1.0f);
                for (ItemNode* n = lights.GetHead(); n; n = n->next) {
                    nMItem* light = n->value;
                    if (!light->IsActive() || !light->GetItem()) continue;
                    if (count == kMaxSortedLights) {
                        *g_log << "[*] the light proximity query cannot sort more than 256 lights! CORRECT THE HACK!\n";
                        break;
                    }
                    nVector d = WorldPosition(light->GetItem()) - point;
                    // The key is squared distance times (1 - priority): a light at distance 4 with
                    // priority 0.5 keys 8 and ranks ahead of one at distance 3 with priority 0,
                    // keyed 9.
                    pairs[count].key = d.Dot(d) * (1.0f - light->GetPriority());
                    // value keeps the pre-sort index so each sorted pair can find its node.
                    pairs[count].value = (int32_t)count;
                    nodes[count] = light->GetItem();
                    ++count;
                }
                if (count > 1) SortPairsByKey(pairs, 0, (int)count - 1);
                // For example, 10 sorted lights and capacity 4 return the first 4 pairs.
                request->count = count < capacity ? count : capacity;
                for (uint32_t i = 0; i < request->count; ++i) request->items[i] = nodes[pairs[i].value];
            }
            // Each ambient channel, alpha included, is the colour scaled by the intensity.
            request->ambient[0] = m_ambientColour.x * m_ambientIntensity;
            request->ambient[1] = m_ambientColour.y * m_ambientIntensity;
            request->ambient[2] = m_ambientColour.z * m_ambientIntensity;
            request->ambient[3] = m_ambientColour.w * m_ambientIntensity;
            request->answered = true;
            return true;
        }
        // Lights are handed out in batches; cursor names the last light of the previous batch, and
        // the next call resumes after it. A cursor no longer in the list yields an empty answer
        // with cursor reset.
        case PropertyRequestVisibleLights: {
            request->count = 0;
            ItemNode* start = lights.GetHead();
            if (request->cursor) {
                ItemNode* at = lights.GetHead();
                while (at && at->value != static_cast<nMItem*>(request->cursor)) at = at->next;
                if (!at) {
                    request->cursor = 0;
                    request->answered = true;
                    return true;
                }
                start = at->next;
            }
            const nVector point(request->point[0], request->point[1], request->point[2], 1.0f);
            // Cleared first, so a batch that reaches the end of the list returns cursor 0.
            request->cursor = 0;
            for (ItemNode* n = start; n; n = n->next) {
                nMLight* managed = dynamic_cast<nMLight*>(n->value);
                if (!managed || !managed->IsActive()) continue;
                nLight& light = managed->GetLight();
                // Lights with a zero range skip distance and frustum tests and are taken whenever
                // active.
                if (light.GetRange() != 0.0f) {
                    nVector position = WorldPosition(&light);
                    nVector d = position - point;
                    // Kept only when range plus clip distance exceeds the distance; with range 10
                    // and clip 2, distance 11 passes and 12 fails.
                    if (!(light.GetRange() + light.GetClipDistance() > d.Length())) continue;
                    // Only point lights (by sphere) and spot lights (by shadow frustum) are
                    // culled; other types pass.
                    if (request->frustum) {
                        if (light.GetType() == LightTypePoint && request->frustum->TestSphere(position, light.GetRange()) == 0)
                            continue;
                        if (light.GetType() == LightTypeSpot && request->frustum->TestFrustum(light.GetShadowFrustum()) == 0)
                            continue;
                    }
                }
                request->items[request->count++] = &light;
                // A full batch records this light as cursor; if exactly 8 remained, the next call
                // finds nothing and returns cursor 0.
                if (request->count == kVisibleLightBatch) {
                    request->cursor = managed;
                    break;
                }
            }
            request->answered = true;
            return true;
        }
        // Same ambient scaling as the lights-at-point answer.
        case PropertyRequestAmbient:
            request->ambient[0] = m_ambientColour.x * m_ambientIntensity;
            request->ambient[1] = m_ambientColour.y * m_ambientIntensity;
            request->ambient[2] = m_ambientColour.z * m_ambientIntensity;
            request->ambient[3] = m_ambientColour.w * m_ambientIntensity;
            request->answered = true;
            return true;
    }
    *g_log << "** Scene could not process one of the property request (" << kind << ").\n";
    return false;
}
