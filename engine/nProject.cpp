/*
 * Runs a project: one script machine, the project's own script unit, the scene instances it loads
 * and a stack of layers drawn each frame. Open opens the machine, registers the script APIs and
 * globals, runs the includes and makes the script instance, caching OnSetup and OnUpdate. Setup
 * raises OnSetup. Each frame calls Evaluate and then Render, and Close tears everything down in
 * reverse. m_busy refuses re-entry while scenes evaluate or a layer draws. m_layerWalks counts
 * draw walks, so layers deleted during a walk are only marked and are freed once the outermost
 * walk ends.
 */
#include "engine/nProject.h"

#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "core/nVector.h"
#include "engine/nProjectScriptAPI.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nRasterFont.h"
#include "scene/nScene.h"
#include "script/nCObject.h"
#include "scriptapi/nScriptAPI.h"
#include "ui/nScene2D.h"

namespace {

typedef nListNode<nProjectLayer*> LayerNode;
typedef nListNode<nProjectSceneInstance*> InstanceNode;

// Every child of tag whose value is a string, appended at the tail (duplicates kept).
void ReadStrings(nMetaTag* tag, const char* childName, nList<nString>& out)
{
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        const char* text = 0;
        // A null childName takes every child, as the SearchPaths rule asks; Include keeps only
        // "URI" children.
        if (childName && !IsTagNamed(child, childName)) continue;
        // Children whose value is not a string are skipped silently.
        if (child->GetValue().GetString(&text)) out.InsertAfter(nString(text), 0);
    }
}

// Builds a tag called name with one childName child per string, in list order; the reader of the
// same rule turns it back into the list.
nMetaTag* StringList(const char* name, const char* childName, const nList<nString>& list)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag(name);
    // Null when the root tag cannot be allocated; no children are built then.
    if (!tag) return 0;
    for (const nListNode<nString>* n = list.GetHead(); n; n = n->next)
        AppendTag(tag, new (std::nothrow) nMetaTag(childName, n->value.GetCStr()));
    return tag;
}

}

// ---------------------------------------------------------------------------------------------
// Instances

void nProjectSceneInstance::Release()
{
    if (nScene* scene = GetScene3D()) {
        scene->SetScriptGlobals(0);
        delete scene;
    } else if (nScene2D* scene = GetScene2D()) {
        delete scene;
    }
    // With the type reset, both scene getters return null, so a later Release, such as the one in
    // the destructor, deletes nothing and GetName gives "Empty".
    m_type = ProjectSceneTypeNone;
    m_scene = 0;
}

nString nProjectSceneInstance::GetName() const
{
    if (nScene* scene = GetScene3D()) return scene->GetName();
    if (nScene2D* scene = GetScene2D()) return scene->GetName();
    return nString("Empty");
}

// ---------------------------------------------------------------------------------------------
// Project

nProject::nProject(nOrvex* engine)
    : nScriptUnit(&m_machine),
      m_engine(engine),
      m_machine(engine),
      m_busy(false),
      m_name("New Project"),
      m_authors("Authors"),
      m_description("New project"),
      m_copyright("Empty Notice"),
      m_quit(0),
      m_onSetup(0),
      m_onUpdate(0),
      m_layerWalks(0),
      m_font(0)
{
    // Marks the unit as owned by a project, so code that reads the owner back can cast it to
    // nProject.
    SetOwner(static_cast<void*>(this), ScriptUnitOwnerProject);
}

nProject::~nProject()
{
    // Cleared so that CheckIdle in Close cannot refuse and leave layers, instances and the machine
    // alive.
    m_busy = false;
    Close(true);
}

bool nProject::CheckIdle(const char* operation) const
{
    // One log line per refused call; callers just return with no other effect.
    if (!m_busy) return true;
    *g_log << "[!] Cannot call '" << operation << "' while rendering or evaluating the project scene stack.\n";
    return false;
}

// NML.

// The children of "Environment", read and written; the script unit is read only, any other
// child is said.
const nMLTagRule<nProject> nProject::kTags[] = {
    {"Name", nMLField<&nProject::m_name>, nMLAlways()},
    {"Authors", nMLField<&nProject::m_authors>, nMLAlways()},
    {"Description", nMLField<&nProject::m_description>, nMLAlways()},
    {"Copyright", nMLField<&nProject::m_copyright>, nMLAlways()},
    {"Include", [](nProject& p, nMetaFile*, nMetaTag* t) { ReadStrings(t, "URI", p.m_includes); },
     [](const nProject& p, const nMLWrite& out) { out.Add(StringList(out.tag, "URI", p.m_includes)); }},
    {"SearchPaths", [](nProject& p, nMetaFile*, nMetaTag* t) { ReadStrings(t, 0, p.m_searchPaths); },
     [](const nProject& p, const nMLWrite& out) { out.Add(StringList(out.tag, "Path", p.m_searchPaths)); }},
    {"ScriptUnit", [](nProject& p, nMetaFile* d, nMetaTag* t) { p.nScriptUnit::Deserialize(d, t); }},
};

bool nProject::Deserialize(nMetaFile* document, nMetaTag* root)
{
    // A null root fails before any field is cleared, so the project keeps its current data.
    if (!root) return false;
    if (!nMLCheckRoot(root, "Environment", "environment")) return false;
    m_name.Clear();
    m_searchPaths.Clear();
    m_scriptPath.Clear();
    m_className.Clear();
    m_includes.Clear();
    *g_log << "Parsing NML environment...\n";
    nMLReadChildren(*this, document, root, kTags, "Environment");
    // A null document leaves the file name empty, so GetFileName then reports no source file.
    m_fileName = document ? document->GetFileName() : nString();
    return true;
}

nMetaTag* nProject::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Environment", kTags, "[!] Could not create environment root tag to serialize.\n");
}

// Script unit.

bool nProject::CreateScriptInstance()
{
    // When the unit's set-up fails, nothing is cached and both handlers stay null, so Setup and
    // Evaluate skip them.
    if (!nScriptUnit::Setup()) return false;
    // The cached handles belong to the project: Release deletes them before the unit releases the
    // instance they came from.
    m_onSetup = LookUp("OnSetup");
    m_onUpdate = LookUp("OnUpdate");
    return true;
}

void nProject::Release()
{
    delete m_onSetup;
    m_onSetup = 0;
    delete m_onUpdate;
    m_onUpdate = 0;
    nScriptUnit::Release();
}

void nProject::RaiseEvent(const char* name, nScriptObject* cached)
{
    // With a null cached handle the call is looked up by name; when BeginCall fails the event is
    // skipped without a call.
    if (BeginCall(name, cached)) ExecuteCall(0);
}

// Life cycle.

bool nProject::Open(bool isProject)
{
    if (!CheckIdle("nProject::Open")) return false;
    // Globals and includes come before the script instance, so functions the includes define
    // already exist when it is made.
    if (!SetScriptGlobals()) return false;
    // Its result is ignored: Open succeeds even when the instance cannot be made.
    CreateScriptInstance();
    m_machine.SetValue("g_context_project", nScriptValue(isProject), 0);
    return true;
}

bool nProject::SetScriptGlobals()
{
    if (!m_machine.Open()) return false;
    RegisterScriptAPI(m_machine.GetHandle());
    RegisterThreadedLoadScriptAPI(m_machine.GetHandle());
    RegisterProjectScriptAPI(m_machine.GetHandle());
    // With no engine or renderer, g_width and g_height are 0 and g_render holds a null pointer.
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    nVector2 size(0.0f, 0.0f);
    if (renderer) renderer->GetOutputSize(size);
    m_machine.SetValue("g_engine", nScriptValue((int32_t)objectTypeEngine, static_cast<void*>(m_engine)), 0);
    m_machine.SetValue("g_project", nScriptValue((int32_t)objectTypeProject, static_cast<void*>(this)), 0);
    m_machine.SetValue("g_mixer", nScriptValue((int32_t)objectTypeMixer, m_engine ? static_cast<void*>(m_engine->GetMixer()) : 0), 0);
    m_machine.SetValue("g_render", nScriptValue((int32_t)objectTypeRenderer, static_cast<void*>(renderer)), 0);
    m_machine.SetValue("g_width", nScriptValue(size.x), 0);
    m_machine.SetValue("g_height", nScriptValue(size.y), 0);
    // Fixed 1/60 placeholders until the first UpdateScriptClock overwrites them.
    m_machine.SetValue("g_dt_frame", nScriptValue(1.0f / 60.0f), 0);
    m_machine.SetValue("g_raw_dt_frame", nScriptValue(1.0f / 60.0f), 0);
    m_machine.SetValue("g_clock", nScriptValue(m_engine ? (float)m_engine->GetTotalClock() : 0.0f), 0);
    // Includes run in list order; a failing file does not stop the rest or fail the call.
    for (nListNode<nString>* n = m_includes.GetHead(); n; n = n->next) m_machine.RunFile(n->value.GetCStr(), 0);
    return true;
}

bool nProject::Setup()
{
    if (!CheckIdle("nProject::Setup")) return false;
    if (m_onSetup) RaiseEvent("OnSetup", m_onSetup);
    return true;
}

void nProject::Close(bool closeMachine)
{
    // While busy, Close does nothing at all, including skipping OnClose.
    if (!CheckIdle("nProject::Close")) return;
    // OnClose runs before any layer or instance goes, so the handler can still reach them.
    RaiseEvent("OnClose", 0);
    m_fileName.Clear();
    // next is read first because DeleteLayer may free the node. When Close runs inside an
    // OnRenderScene handler, a walk is under way: layers are only marked and their instances
    // cleared, so the walk skips them and its sweep frees them.
    for (LayerNode* n = m_layers.GetHead(); n;) {
        LayerNode* next = n->next;
        if (!n->value->m_removed) DeleteLayer(n);
        n = next;
    }
    // Each instance leaves the list before it is freed; the machine is told about the pointer
    // first, so it does not keep it as a live native object.
    while (InstanceNode* n = m_instances.GetHead()) {
        nProjectSceneInstance* instance = n->value;
        delete m_instances.Unlink(n);
        m_machine.InvalidateNativeObject(instance);
        delete instance;
    }
    m_scriptPath.Clear();
    m_className.Clear();
    m_quit = 0;
    Release();
    // The font's page textures go before the renderer that holds them.
    delete m_font;
    m_font = 0;
    // With false the machine stays open for a later Open on the same project.
    if (closeMachine) m_machine.Close();
}

void nProject::UpdateScriptClock()
{
    if (!m_engine) return;
    // Engine frame times are divided by 10000: a value of 166 gives 0.0166. The total clock is
    // passed unscaled.
    m_machine.SetValue("g_dt_frame", nScriptValue((float)m_engine->GetFrameTime() / 10000.0f), 0);
    m_machine.SetValue("g_raw_dt_frame", nScriptValue((float)m_engine->GetRawFrameTime() / 10000.0f), 0);
    m_machine.SetValue("g_clock", nScriptValue((float)m_engine->GetTotalClock()), 0);
}

// Frames.

void nProject::Evaluate(uint32_t flags)
{
    if (!CheckIdle("nProject::Evaluate")) return;
    UpdateScriptClock();
    // OnUpdate runs before m_busy is set, so it may still load and unload scenes.
    if (m_onUpdate) RaiseEvent("OnUpdate", m_onUpdate);
    // Nothing can load or unload an instance while busy: the list stays as it is.
    m_busy = true;
    for (InstanceNode* n = m_instances.GetHead(); n; n = n->next) {
        // Inactive instances and 2D scenes are not evaluated here.
        nScene* scene = n->value->IsActive() ? n->value->GetScene3D() : 0;
        if (!scene) continue;
        scene->SetScriptGlobals(0);
        scene->Evaluate(flags);
    }
    m_busy = false;
}

void nProject::Render(uint32_t flags)
{
    if (!CheckIdle("nProject::Render")) return;
    // Sorting comes before the walk count rises, since SortLayers does nothing during a walk.
    SortLayers();
    RaiseEvent("OnRender", 0);

    // Layers dropped by OnRenderScene handlers stay in the list, marked, until the walk ends;
    // layers added meanwhile are drawn when the walk reaches them.
    ++m_layerWalks;
    // Only the first layer actually drawn clears colour; skipped layers leave first as true.
    bool first = true;
    for (LayerNode* n = m_layers.GetHead(); n; n = n->next) {
        nProjectLayer* layer = n->value;
        nProjectSceneInstance* instance = layer->m_instance;
        if (layer->m_removed || !instance || !instance->IsActive()) continue;
        // Bit 0 set means scripts are off: no OnRenderScene, and DrawLayer disables scene scripts.
        if (!(flags & 1)) {
            if (BeginCall("OnRenderScene", 0)) {
                // The handler gets the scene (3D) or its window system (2D) first, then the layer.
                if (nScene* scene = instance->GetScene3D())
                    PushArgument(nScriptValue((int32_t)objectTypeScene, static_cast<void*>(scene)));
                else
                    PushArgument(nScriptValue((int32_t)objectTypeWindowSystem, static_cast<void*>(instance->GetScene2D())));
                PushArgument(nScriptValue((int32_t)objectTypeProjectLayer, static_cast<void*>(layer)));
                ExecuteCall(0);
            }
            // The handler may have unloaded the instance or deactivated it.
            if (layer->m_removed || !layer->m_instance || !layer->m_instance->IsActive()) continue;
        }
        DrawLayer(layer, first, flags);
        first = false;
    }
    if (--m_layerWalks == 0) SweepLayers();
}

// Draws one layer: a 3D scene is queued, rendered and its UI drawn; a 2D scene renders itself.
void nProject::DrawLayer(nProjectLayer* layer, bool first, uint32_t flags)
{
    nProjectSceneInstance* instance = layer->m_instance;
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    nScene* scene = instance->GetScene3D();
    nScene2D* scene2D = instance->GetScene2D();
    // No renderer or an empty instance draws nothing and does not clear.
    if (!renderer || (!scene && !scene2D)) return;

    // Opaque black is the clear colour for 2D scenes; a 3D scene's own background alpha is
    // ignored.
    nVector colour(0.0f, 0.0f, 0.0f, 1.0f);
    if (scene) colour = scene->GetBackgroundColour();
    // Later layers keep what the deeper ones drew and clear only the depth buffer.
    renderer->Clear(colour.x, colour.y, colour.z, 1.0f, !first);

    // Busy while drawing, so scripts run by the scene cannot open, close, load or unload.
    m_busy = true;
    if (scene) {
        scene->RegisterAsPropertyCallback(renderer);
        scene->RenderSetup(SceneRenderFlagNone);
        // With bit 0 clear, the scene publishes itself as g_scene before its scripts run during
        // queueing.
        if (!(flags & 1)) {
            scene->SetScriptGlobals(0);
            scene->RenderToQueue(SceneRenderFlagDefault);
        } else {
            scene->RenderToQueue(SceneRenderFlagDisableScript);
        }
        renderer->RenderQueue();
        renderer->ResetRenderQueue();
        scene->RenderUI(SceneRenderFlagNone);
    } else {
        scene2D->Render((flags & 1) != 0);
    }
    m_busy = false;
}

// Instances and layers.

nProjectSceneInstance* nProject::Instantiate(const char* path)
{
    if (!CheckIdle("nProject::Instantiate")) return 0;
    // A null path is treated as the empty string.
    if (!path) path = "";
    // Matches a loaded scene whose name equals the path, not its file path; such a scene is
    // returned without reading the file.
    if (nProjectSceneInstance* existing = FindInstanceByName(path)) return existing;

    // The scene's file read, its items and resources loaded and set up, its set-up events raised.
    nOrvexLoad load(m_engine);
    nMetaFile document;
    if (!document.Load(path)) {
        // A file that is there but does not parse has had its fault told by the parser.
        if (nIO::GetFileSize(path) > 0)
            *g_log << "[!] Could not instantiate scene '" << path << "', its file could not be read.\n";
        else
            *g_log << "[!] Could not instantiate scene '" << path << "', file not found.\n";
        return 0;
    }
    nProjectSceneInstance* instance = 0;
    // A "Scene" root is tried before "Scene2d"; a document with neither returns null without a log
    // line.
    if (document.FindPath("Scene;")) {
        nScene* scene = new (std::nothrow) nScene(m_engine, &m_machine);
        if (!scene) {
            *g_log << "[!] Failed to allocate scene object.\n";
            return 0;
        }
        instance = new (std::nothrow) nProjectSceneInstance(ProjectSceneTypeScene3d, scene);
        if (!instance) {
            *g_log << "[!] Failed to allocate project scene instance.\n";
            delete scene;
            return 0;
        }
        // The physics world exists and g_scene is set before the document is read, then the scene
        // is set up and reset.
        scene->CreatePhysicWorld();
        scene->SetScriptGlobals(0);
        scene->ReadDocument(&document, 0, FlagLoadAll, 0);
        scene->Setup(true, 1024);
        scene->Reset();
    } else if (nMetaTag* root = document.FindPath("Scene2d;")) {
        nScene2D* scene = new (std::nothrow) nScene2D(m_engine, &m_machine);
        if (!scene) {
            *g_log << "[!] Failed to allocate scene 2D object.\n";
            return 0;
        }
        instance = new (std::nothrow) nProjectSceneInstance(ProjectSceneTypeScene2d, scene);
        if (!instance) {
            *g_log << "[!] Failed to allocate project scene instance.\n";
            delete scene;
            return 0;
        }
        scene->Deserialize(&document, root);
        scene->Setup();
        scene->Reset();
    } else {
        return 0;
    }
    // If the list cannot grow, deleting the instance also deletes its scene through Release.
    if (!m_instances.InsertAfter(instance, 0)) {
        *g_log << "[!] Failed to allocate project scene instance.\n";
        delete instance;
        return 0;
    }
    return instance;
}

void nProject::Unload(nProjectSceneInstance* instance)
{
    // A null instance returns quietly; one not in the list is logged after any layers drawing it
    // were already deleted.
    if (!CheckIdle("nProject::Unload") || !instance) return;
    // Layers go first, saving next as Close does, so no live layer points at a freed instance.
    for (LayerNode* n = m_layers.GetHead(); n;) {
        LayerNode* next = n->next;
        if (!n->value->m_removed && n->value->m_instance == instance) DeleteLayer(n);
        n = next;
    }
    for (InstanceNode* n = m_instances.GetHead(); n; n = n->next) {
        if (n->value != instance) continue;
        delete m_instances.Unlink(n);
        m_machine.InvalidateNativeObject(instance);
        delete instance;
        return;
    }
    *g_log << "[*] Trying to unload an invalid scene instance.\n";
}

nProjectLayer* nProject::NewLayer(nProjectSceneInstance* instance, float depth)
{
    // The instance is neither checked against the list nor required; a layer with none is skipped
    // by Render. Its depth takes effect at the next Render's sort.
    nProjectLayer* layer = new (std::nothrow) nProjectLayer(instance, depth);
    if (!layer || !m_layers.InsertAfter(layer, 0)) {
        delete layer;
        *g_log << "[!] Failed to allocate a new project scene layer.\n";
        return 0;
    }
    return layer;
}

void nProject::DeleteLayer(nListNode<nProjectLayer*>* node)
{
    nProjectLayer* layer = node->value;
    // The machine is told at once, even when freeing waits for the walk.
    m_machine.InvalidateNativeObject(layer);
    // During a walk the node must stay linked because the loop holds it; clearing the instance
    // makes every check in Render skip the layer.
    if (m_layerWalks > 0) {
        layer->m_removed = true;
        layer->m_instance = 0;
        return;
    }
    delete m_layers.Unlink(node);
    delete layer;
}

void nProject::SweepLayers()
{
    // Runs only when no walk holds a node; next is saved before unlinking.
    for (LayerNode* n = m_layers.GetHead(); n;) {
        LayerNode* next = n->next;
        if (n->value->m_removed) {
            nProjectLayer* layer = n->value;
            delete m_layers.Unlink(n);
            delete layer;
        }
        n = next;
    }
}

// Bubble sort that swaps values, not nodes. Strict < keeps equal depths in their order. Depths
// 1,3,2: the first pass gives 3,1,2 then 3,2,1; the second pass swaps nothing.
void nProject::SortLayers()
{
    // A walk under way holds its place by node: the order stays until it ends.
    if (m_layerWalks > 0) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (LayerNode* n = m_layers.GetHead(); n && n->next; n = n->next) {
            if (n->value->m_depth < n->next->value->m_depth) {
                nProjectLayer* t = n->value;
                n->value = n->next->value;
                n->next->value = t;
                swapped = true;
            }
        }
    }
}

void nProject::ActivateScene(nProjectSceneInstance* instance, bool active)
{
    if (!instance) return;
    // When the class lacks OnActivateScene, the state changes without any check.
    if (BeginCall("OnActivateScene", 0)) {
        PushArgument(nScriptValue((int32_t)objectTypeProjectScene, static_cast<void*>(instance)));
        ExecuteCall(0);
        // The handler may have unloaded the instance.
        bool kept = false;
        // Linear search of the list; an instance the handler unloaded is freed and must not be
        // touched.
        for (InstanceNode* n = m_instances.GetHead(); n && !kept; n = n->next) kept = n->value == instance;
        if (!kept) return;
    }
    instance->SetActive(active);
}

nProjectSceneInstance* nProject::FindInstanceByName(const char* name) const
{
    // A null name finds nothing; a 3D scene is matched by its scene name, a 2D scene by its own
    // name, and empty instances never match.
    if (!name) return 0;
    for (const InstanceNode* n = m_instances.GetHead(); n; n = n->next) {
        const nProjectSceneInstance* instance = n->value;
        if (nScene* scene = instance->GetScene3D()) {
            if (scene->GetName() == name) return n->value;
        } else if (nScene2D* scene = instance->GetScene2D()) {
            if (scene->GetName() == name) return n->value;
        }
    }
    return 0;
}

int32_t nProject::CountActiveInstances() const
{
    // Counts both 3D and 2D instances, while Evaluate only runs the active 3D ones.
    int32_t count = 0;
    for (const InstanceNode* n = m_instances.GetHead(); n; n = n->next)
        if (n->value->IsActive()) ++count;
    return count;
}
