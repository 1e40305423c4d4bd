/*
 * Runs a 2D scene layer: a draw list of sprites and windows kept ordered by block and z, a cursor
 * window, a window skin with title settings, and a vector of the widgets noted with it. Each
 * Render lets the script events update, advances the timed commands of the scene and of every
 * sprite, sorts, routes input, then draws the sprites, the cursor and a full-screen fade.
 * Deletions asked for while m_router is routing are deferred to it. Every removal of a sprite goes
 * through Forget, so that the cursor, drag and router pointers never keep it.
 */
#include "ui/nScene2D.h"

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/nCategory.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nMaterial.h"
#include "resources/nResourceCache.h"
#include "resources/nResourceLoader.h"
#include "scriptiface/nScriptEventDispatcher.h"
#include "scriptiface/nScriptVM.h"
#include "ui/nUIDevices.h"
#include "ui/nWidget.h"

namespace {

typedef nListNode<nSprite2D*> SpriteNode;

// The children of a "Skin" tag naming its pictures, in slot order.
const char* const kSkinSlotNames[SkinSlotCount] = {"Top", "Left", "Right", "Bottom",
                                                   "TopLeft", "TopRight", "BottomLeft", "BottomRight"};

// The block of the draw order a sprite belongs to: AlwaysOnTop first, AlwaysBehind last.
int32_t Block(const nSprite2D* sprite)
{
    // AlwaysOnTop is tested first, so a sprite with both styles counts as on top.
    if (sprite->TestStyle(Sprite2DStyleAlwaysOnTop)) return 0;
    if (sprite->TestStyle(Sprite2DStyleAlwaysBehind)) return 2;
    return 1;
}

// Whether a goes strictly before b: an earlier block, or in the same block a larger z.
bool GoesBefore(const nSprite2D* a, const nSprite2D* b)
{
    // In the same block a z of 5 goes before a z of 2. Equal blocks with equal z give false, which
    // keeps the insertion sort stable.
    const int32_t ba = Block(a), bb = Block(b);
    if (ba != bb) return ba < bb;
    return a->GetZOrder() > b->GetZOrder();
}

}

// m_titleWriter starts at the built-in null writer, and SetTitleWriter maps NULL back to it, so
// the pointer is never NULL.
nScene2D::nScene2D(nOrvex* engine, nScriptVM* vm)
    : nScene2DScriptUnit(vm),
      m_engine(engine),
      m_useRawClock(false),
      m_nextSpriteUid(0),
      m_internalWidth(1280.0f),
      m_internalHeight(960.0f),
      m_globalFade(0.0f),
      m_fadeColour(0.0f, 0.0f, 0.0f, 1.0f),
      m_cursor(0),
      m_dragged(0),
      m_skinLoaded(false),
      m_skinFillColor(0),
      m_titleFont("Default"),
      m_titleTop(12),
      m_titleBottom(0),
      m_titleSize(28),
      m_titleColor(0xFFFFFFFFu),
      m_titleWriter(&m_nullTitleWriter),
      m_router(this)
{
    nCategoryScope category(CategoryScene2D);
    // The destructor removes this listener again, before anything else is torn down.
    if (m_engine) m_engine->AddCoreListener(this);
    // The pointer and the title writer the program lends every 2D scene of its engine.
    if (const nUIDevices* devices = m_engine ? m_engine->GetUIDevices() : 0) {
        SetPointer(devices->pointer);
        SetTitleWriter(devices->titleWriter);
    }
    SetOwner(this, ScriptUnitOwnerScene2D);
    SetEvents(nScene2DScriptEventDispatcher::GetDefault());
    // Each name is registered with its command code and its parameter count. ACE2DGlobalFade is
    // the only code this class runs itself, in ExecuteCommand; the others fall through to
    // nACEUnit::ExecuteCommand.
    Define("toalpha", ACE2DToAlpha, 1);
    Define("toposition", ACE2DToPosition, 2);
    Define("toscale", ACE2DToScale, 2);
    Define("toangle", ACE2DToAngle, 1);
    Define("show", ACE2DShow, 0);
    Define("hide", ACE2DHide, 0);
    Define("globalfade", ACE2DGlobalFade, 1);
}

nScene2D::~nScene2D()
{
    if (m_engine) m_engine->RemoveCoreListener(this);
    Clear();
    // This runs after Clear, once the sprites are gone, so that the widgets nothing holds are
    // deleted last.
    DeleteUnheldWidgets();
    // Script objects of this layer read as a deleted native from now on.
    if (GetVM()) GetVM()->InvalidateNativeObject(static_cast<void*>(this));
}

bool nScene2D::ExecuteCommand(nACECommand* record, float slice)
{
    if (record && record->code == ACE2DGlobalFade && slice != 0.0f) {
        // The share of the remaining time this slice takes; the fade lands on the target
        // exactly when the time runs out.
        float f = record->remaining > 0.0f ? slice / record->remaining : 1.0f;
        // Unlike SetGlobalFade, this path does not clamp the result to 0..1.
        m_globalFade += f * (record->parameters[0] - m_globalFade);
        return true;
    }
    return nACEUnit::ExecuteCommand(record, slice);
}

bool nScene2D::Setup()
{
    // OnSetup is raised only after the unit's own Setup has succeeded.
    if (!nScene2DScriptUnit::Setup()) return false;
    if (GetEvents()) GetEvents()->OnSetup(this);
    return true;
}

void nScene2D::Reset()
{
    if (GetEvents()) GetEvents()->OnReset(this);
}

void nScene2D::Clear()
{
    // OnDelete is raised while the sprites and the skin still exist.
    if (GetEvents()) GetEvents()->OnDelete(this);
    ReleaseSkin();
    // The head is read again on each turn. The list node is freed and the sprite is forgotten
    // before the sprite itself is deleted.
    while (SpriteNode* n = m_sprites.GetHead()) {
        nSprite2D* sprite = n->value;
        delete m_sprites.Unlink(n);
        Forget(sprite);
        delete sprite;
    }
    // With the list already empty, the old cursor is no longer found, so nothing is deleted here;
    // the call only runs its path for a NULL name.
    SetCursor(0);
    m_dragged = 0;
    m_globalFade = 0.0f;
    m_fadeColour = nVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void nScene2D::Render(bool skipScript)
{
    nCategoryScope category(CategoryScene2D);
    if (!skipScript && GetEvents()) GetEvents()->OnUpdate(this);

    float dt = 0.0f;
    // Without an engine, dt stays 0 and the commands advance by nothing. The scene advances before
    // its sprites.
    if (m_engine) dt = (float)(m_useRawClock ? m_engine->GetRawFrameTime() : m_engine->GetFrameTime()) / 10000.0f;
    nACEManager::Advance(this, dt);
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next) nACEManager::Advance(n->value, dt);

    // The sort runs after the commands have moved things, so this frame's z changes take effect.
    // Input is then routed over the sorted list.
    SortSprites();
    RouteInput();

    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    // Without a renderer the update, commands and input still run, but nothing is drawn.
    if (!renderer) return;
    renderer->SetViewMatrix(nMatrix4());
    nVector2 output;
    renderer->GetOutputSize(output);
    nMatrix4 projection;
    if (output.x != 0.0f && m_internalHeight != 0.0f)
        projection.m[0] = (m_internalWidth / m_internalHeight) * (output.y / output.x) * renderer->GetGlobalAspectRatio();
    renderer->SetProjectionMatrix(projection);
    NewPass();
    m_drawing = true;
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next) n->value->Render(renderer);
    // The cursor is drawn after every listed sprite.
    if (m_cursor) m_cursor->Render(renderer);
    m_drawing = false;
    // The identity projection makes the two fade triangles cover clip space from -1 to 1 exactly.
    renderer->SetProjectionMatrix(nMatrix4());

    // A fade of 0.01 or less draws nothing. The fade colour's own alpha is replaced by
    // m_globalFade.
    if (m_globalFade > 0.01f) {
        nVector colour(m_fadeColour.x, m_fadeColour.y, m_fadeColour.z, m_globalFade);
        renderer->DrawTriangle(nVector(-1.0f, 1.0f, 1.0f), nVector(1.0f, 1.0f, 1.0f), nVector(-1.0f, -1.0f, 1.0f),
                               &colour, 0, 0, MaterialRenderNoDepthTest);
        renderer->DrawTriangle(nVector(1.0f, 1.0f, 1.0f), nVector(1.0f, -1.0f, 1.0f), nVector(-1.0f, -1.0f, 1.0f),
                               &colour, 0, 0, MaterialRenderNoDepthTest);
    }
}

// Only node values move and the nodes stay put. Example, all in one block with z [5,3,7]: 7 goes
// before 3, so 3 shifts into the third node; 7 goes before 5, so 5 shifts into the second node; m
// becomes NULL and the head takes 7, giving [7,5,3].
void nScene2D::SortSprites()
{
    // An insertion sort of the node values: stable, and one pass over a list that is already
    // in order, as it is from one frame to the next.
    for (SpriteNode* n = m_sprites.GetHead() ? m_sprites.GetHead()->next : 0; n; n = n->next) {
        nSprite2D* sprite = n->value;
        SpriteNode* m = n->prev;
        // A sprite already in place after its predecessor costs one comparison.
        if (!GoesBefore(sprite, m->value)) continue;
        while (m && GoesBefore(sprite, m->value)) {
            m->next->value = m->value;
            m = m->prev;
        }
        (m ? m->next : m_sprites.GetHead())->value = sprite;
    }
}

void nScene2D::MoveToFront(nSprite2D* sprite, nSprite2D* reference)
{
    SpriteNode* node = sprite ? m_sprites.Find(sprite) : 0;
    // A NULL sprite, or one that is not in the draw list, is ignored.
    if (!node) return;
    delete m_sprites.Unlink(node);
    SpriteNode* at = reference ? m_sprites.Find(reference) : 0;
    // A missing or unlisted reference passes NULL as the position. SortSprites keeps the new place
    // only among sprites of the same block and z.
    m_sprites.InsertBefore(sprite, at);
}

void nScene2D::MoveToBack(nSprite2D* sprite, nSprite2D* reference)
{
    SpriteNode* node = sprite ? m_sprites.Find(sprite) : 0;
    if (!node) return;
    delete m_sprites.Unlink(node);
    SpriteNode* at = reference ? m_sprites.Find(reference) : 0;
    m_sprites.InsertAfter(sprite, at);
}

void nScene2D::AppendSprite(nSprite2D* sprite)
{
    // Listeners get code 1 before the insertion and code 2 after it, both with the same record.
    // The second call runs even when the insertion failed.
    nScene2DListenerRecord record{sprite};
    for (nListNode<nScene2DListener*>* n = m_listeners.GetHead(); n; n = n->next) n->value->OnScene2DEvent(1, &record);
    if (!m_sprites.InsertAfter(sprite, 0)) *g_log << "[!] Failed to add a sprite to the 2d scene.\n";
    for (nListNode<nScene2DListener*>* n = m_listeners.GetHead(); n; n = n->next) n->value->OnScene2DEvent(2, &record);
}

void nScene2D::AddListener(nScene2DListener* listener)
{
    // A NULL listener is ignored.
    if (listener) m_listeners.Add(listener, true, false);
}

void nScene2D::RemoveListener(nScene2DListener* listener)
{
    m_listeners.Remove(listener);
}

void nScene2D::Forget(nSprite2D* sprite)
{
    // Forget runs for every sprite that leaves the scene, so no stale pointer remains in the
    // cursor, the drag or the router.
    if (m_cursor == sprite) m_cursor = 0;
    if (m_dragged == sprite) m_dragged = 0;
    m_router.ForgetSprite(sprite);
}

void nScene2D::DeleteWindow(nSprite2D* sprite)
{
    if (!sprite) return;
    // While input is being routed, the router deletes the window later instead of now.
    if (m_router.IsRouting()) {
        m_router.DeferDeleteWindow(sprite);
        return;
    }
    while (const nListNode<nSprite2D*>* child = sprite->GetChildren().GetHead()) child->value->SetParent(0);
    // A sprite that is not in the list is still forgotten and deleted.
    if (SpriteNode* node = m_sprites.Find(sprite)) delete m_sprites.Unlink(node);
    Forget(sprite);
    delete sprite;
}

void nScene2D::DeleteWidget(nWidget* widget)
{
    if (!widget) return;
    // A part is refused with a log line and is not deleted.
    if (widget->IsPart()) {  // lives and dies with its whole
        *g_log << "[!] Widget " << widget->GetId() << " is part of another widget and is not deleted on its own.\n";
        return;
    }
    if (m_router.IsRouting()) {
        m_router.DeferDeleteWidget(widget);
        return;
    }
    delete widget;  // its parent, cells, window and the input states forget it
}

void nScene2D::NoteWidget(nWidget* widget)
{
    // The stored index is the widget's position in m_widgets, which lets ForgetWidget remove it
    // without searching.
    widget->SetSceneIndex((int32_t)m_widgets.size());
    m_widgets.push_back(widget);
}

void nScene2D::ForgetWidget(nWidget* widget)
{
    m_router.ForgetWidget(widget);
    const int32_t at = widget->GetSceneIndex();
    // An index that does not point back at this widget means it is not in the vector; only the
    // router has forgotten it.
    if (at < 0 || at >= (int32_t)m_widgets.size() || m_widgets[(size_t)at] != widget) return;
    // Swap with the last entry: from [A,B,C], forgetting A moves C to index 0 and gives [C,B].
    // Forgetting the last entry writes it over itself and then pops it.
    m_widgets[(size_t)at] = m_widgets.back();
    m_widgets[(size_t)at]->SetSceneIndex(at);
    m_widgets.pop_back();
    widget->SetSceneIndex(-1);
}

// A widget nothing holds is the root of its own tree: deleting it releases the rest, until only
// parts (which go with their wholes) are left. Deleting one unheld widget deletes no other
// unheld one, so each round deletes every root it found.
void nScene2D::DeleteUnheldWidgets()
{
    for (;;) {
        // The roots are gathered before any deletion, so m_widgets is not being walked while
        // widgets are deleted.
        std::vector<nWidget*> roots;
        for (nWidget* widget : m_widgets)
            if (!widget->IsPart() && widget->GetRefCount() == 0) roots.push_back(widget);
        if (roots.empty()) return;
        for (nWidget* root : roots) delete root;
    }
}

void nScene2D::LockToWindow(nWindow* window)
{
    if (!window) {
        *g_log << "[*] Cannot lock UI to NULL window.\n";
        return;
    }
    // Unlocking first clears every lock left by an earlier call.
    Unlock();
    // Every sprite locked, then the window's tree unlocked again (depth first, no recursion).
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next) n->value->SetStyle(Sprite2DStyleLocked, true);
    // An explicit stack replaces recursion; children are pushed after their parent has been
    // unlocked.
    std::vector<nSprite2D*> tree(1, window);
    while (!tree.empty()) {
        nSprite2D* sprite = tree.back();
        tree.pop_back();
        sprite->SetStyle(Sprite2DStyleLocked, false);
        for (const nListNode<nSprite2D*>* c = sprite->GetChildren().GetHead(); c; c = c->next) tree.push_back(c->value);
    }
}

void nScene2D::Unlock()
{
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next) n->value->SetStyle(Sprite2DStyleLocked, false);
}

nSprite2D* nScene2D::FindSpriteByUid(int32_t uid) const
{
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next)
        if (n->value->GetUid() == uid) return n->value;
    return 0;
}

void nScene2D::NoteSpriteUid(int32_t uid)
{
    // Uids read from a file must not come back for sprites made later.
    if (uid >= m_nextSpriteUid && uid < INT32_MAX) m_nextSpriteUid = uid + 1;
}

// ---- Skin, cursor and pictures

bool nScene2D::SetSkin(const char* const names[SkinSlotCount], uint32_t fillColor, uint32_t titleColor,
                       int32_t titleTop, int32_t titleBottom, int32_t titleSize, const char* titleFont)
{
    // The old skin is released first, so a names array with any NULL entry leaves the scene with
    // no skin.
    ReleaseSkin();
    for (int32_t i = 0; i < SkinSlotCount; ++i)
        if (!names || !names[i]) return false;
    bool loaded = true;
    for (int32_t i = 0; i < SkinSlotCount; ++i) {
        // Every slot is loaded even after a failure, so each unusable picture gets its own log
        // line.
        nPicture* picture = LoadPicture(m_engine, names[i], false);
        m_skin[i] = picture;
        if (!nWindowPixels::IsUsable(picture)) {
            *g_log << "[!] Could not load the skin picture '" << names[i] << "'.\n";
            loaded = false;
        }
    }
    // One unusable picture makes GetSkinPicture return NULL for every slot.
    m_skinLoaded = loaded;
    // The names and the title settings are stored even when loading failed, but SerializeSkin
    // writes nothing for a skin that is not loaded.
    for (int32_t i = 0; i < SkinSlotCount; ++i) m_skinNames[i].Set(names[i]);
    m_skinFillColor = fillColor;
    m_titleColor = titleColor;
    m_titleTop = titleTop;
    m_titleBottom = titleBottom;
    m_titleSize = titleSize;
    m_titleFont.Set(titleFont ? titleFont : "Default");
    // Windows made earlier are decorated by the new skin at their next frame.
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next)
        if (n->value->IsWindow()) static_cast<nWindow*>(n->value)->Invalidate();
    return m_skinLoaded;
}

void nScene2D::ReleaseSkin()
{
    m_skinLoaded = false;
    for (int32_t i = 0; i < SkinSlotCount; ++i) m_skin[i].Release();
}

nPicture* nScene2D::GetSkinPicture(int32_t slot) const
{
    if (!m_skinLoaded || slot < 0 || slot >= SkinSlotCount) return 0;
    return m_skin[slot].Get();
}

void nScene2D::SetTitleWriter(nWindowTitleWriter* writer)
{
    m_titleWriter = writer ? writer : &m_nullTitleWriter;
}

bool nScene2D::SetCursor(const char* pictureName)
{
    // The old cursor is deleted only if it is found in the draw list; m_cursor is cleared either
    // way.
    if (m_cursor) {
        nWindow* old = m_cursor;
        m_cursor = 0;
        if (SpriteNode* node = m_sprites.Find(static_cast<nSprite2D*>(old))) {
            delete m_sprites.Unlink(node);
            Forget(old);
            delete old;
        }
    }
    if (!pictureName) return false;
    nCategoryScope category(CategoryScene2D);
    nWindow* cursor = new (std::nothrow) nWindow(this, 0, "Cursor", "Cursor", 0, 0);
    if (!cursor) {
        *g_log << "[!] Failed to allocate new window.\n";
        return false;
    }
    m_cursor = cursor;
    cursor->SetBackgroundColor(nVector(0.0f, 0.0f, 0.0f, 0.0f));
    cursor->SetPivot(0.0f, 0.0f);
    cursor->SetStyle(Sprite2DStyleAlwaysOnTop | Sprite2DStyleResolutionInvariant, true);
    // When the picture fails, the cursor window stays set without a size and the call returns
    // false.
    if (!cursor->SetBackgroundPicture(pictureName)) return false;
    nPicture* picture = cursor->GetBackgroundPicture();
    cursor->SetSize((float)picture->GetWidth(), (float)picture->GetHeight());
    return true;
}

bool nScene2D::NoteMissingPicture(const char* name)
{
    // The search is linear. The result is true only the first time a name is given, so the caller
    // can report each missing picture once per scene.
    for (const nString& said : m_missingPictures)
        if (said == name) return false;
    m_missingPictures.push_back(nString(name));
    return true;
}

bool nScene2D::UnloadBitmap(const char* name)
{
    nResourceCache* cache = m_engine ? m_engine->GetResourceCache() : 0;
    nPicture* picture = cache && name ? cache->FindPicture(name) : 0;
    // The result is true only when there is a cache, the picture is in it and its removal from the
    // picture list succeeds.
    return picture && nResourceList::Remove(cache->GetPictureList(), picture);
}

// ---- NML

// The children of "Scene2d", read and written: sprites and windows, their links once every
// sprite is read, the command list, the skin and the script unit.
const nMLTagRule<nScene2D> nScene2D::kTags[] = {
    {"Sprites",
     [](nScene2D& s, nMetaFile* d, nMetaTag* t) {
         nMetaTagIterator it;
         // Allocation failures are logged and the child is skipped; children with other tag names
         // are passed over without a warning.
         while (nMetaTag* child = t->NextChild(it)) {
             if (IsTagNamed(child, "Sprite2d")) {
                 nSprite2D* sprite = new (std::nothrow) nSprite2D(&s, 0, 0, 0, 0, 0);
                 if (!sprite) *g_log << "[!] Failed to allocate new sprite.\n";
                 else sprite->Deserialize(d, child);
             } else if (IsTagNamed(child, "Window")) {
                 nWindow* window = new (std::nothrow) nWindow(&s, 0, 0, 0, 0, 0);
                 if (!window) *g_log << "[!] Failed to allocate new window.\n";
                 else window->Deserialize(d, child);
             }
         }
     },
     [](const nScene2D& s, const nMLWrite& out) {
         nMetaTag* sprites = new (std::nothrow) nMetaTag(out.tag);
         // A false result from out.Add, read as a failed allocation, ends this tag's write with a
         // log line.
         if (!out.Add(sprites)) {
             *g_log << "[!] Failed to allocate <Sprites> root tag.\n";
             return;
         }
         // The cursor window is not written, so a saved file carries no cursor; SetCursor builds
         // one again.
         for (SpriteNode* n = s.m_sprites.GetHead(); n; n = n->next)
             if (n->value != s.m_cursor) AppendTag(sprites, n->value->Serialize(out.document));
     }},
    // Parent links are set once every sprite of the file exists.
    {"Links", [](nScene2D& s, nMetaFile*, nMetaTag* t) { s.m_pendingLinks.InsertAfter(t, 0); },
     [](const nScene2D& s, const nMLWrite& out) {
         nMetaTag* links = new (std::nothrow) nMetaTag(out.tag);
         if (!out.Add(links)) {
             *g_log << "[!] Failed to allocate <Links> root tag.\n";
             return;
         }
         for (SpriteNode* n = s.m_sprites.GetHead(); n; n = n->next)
             if (n->value != s.m_cursor) AppendTag(links, s.SerializeLink(n->value));
     }},
    {"CommandList",
     [](nScene2D& s, nMetaFile*, nMetaTag* t) {
         if (const char* text = ReadTagString(t)) s.SetCommandText(text);
     },
     [](const nScene2D& s, const nMLWrite& out) {
         // Empty command text writes no value.
         if (!s.m_commandText.IsEmpty()) out.Value(s.m_commandText);
     }},
    {"Skin", [](nScene2D& s, nMetaFile*, nMetaTag* t) { s.ReadSkin(t); },
     [](const nScene2D& s, const nMLWrite& out) { out.Add(s.SerializeSkin()); }},
    {"ScriptUnit", [](nScene2D& s, nMetaFile* d, nMetaTag* t) { s.nScriptUnit::Deserialize(d, t); },
     [](const nScene2D& s, const nMLWrite& out) { out.Add(s.nScriptUnit::Serialize(out.document)); }},
    {"Version", 0},
};

bool nScene2D::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!tag || !IsTagNamed(tag, "Scene2d")) {
        nMLLogWrongRoot(tag, "Could not parse 2d scene. Root tag id is incorrect (");
        return false;
    }
    // The scene takes the name of the file it was read from.
    if (document) m_name = document->GetFileName();
    nMLReadChildren(*this, document, tag, kTags, "Scene2d");
    // Links are applied only after every child tag has been read, so a Links tag may appear before
    // Sprites in the file.
    ReadLinks();
    return true;
}

int32_t nScene2D::SetCommandText(const char* text)
{
    m_commandText.Set(text);
    // Any non-NULL text is compiled. NULL stores nothing to compile and returns -1.
    return text ? CompileCommandList(text, this) : -1;
}

void nScene2D::ReadLinks()
{
    if (!m_pendingLinks.GetHead()) return;
    // The first sprite of the draw list with each uid, as FindSpriteByUid finds it.
    std::unordered_map<int32_t, nSprite2D*> byUid;
    byUid.reserve((size_t)m_sprites.GetCount());
    // emplace never overwrites, so the map keeps the first sprite with each uid, as the linear
    // search does.
    for (SpriteNode* n = m_sprites.GetHead(); n; n = n->next) byUid.emplace(n->value->GetUid(), n->value);
    auto find = [&byUid](int32_t uid) -> nSprite2D* {
        auto it = byUid.find(uid);
        return it == byUid.end() ? 0 : it->second;
    };
    for (nListNode<nMetaTag*>* n = m_pendingLinks.GetHead(); n; n = n->next) {
        nMetaTagIterator it;
        while (nMetaTag* link = n->value->NextChild(it)) {
            if (!IsTagNamed(link, "Link")) {
                nMLWarnUnknownTag(link, "Links");
                continue;
            }
            int32_t child = -1, parent = -1;
            nMetaTag* item = FirstChildNamed(link, "Item");
            nMetaTag* to = FirstChildNamed(link, "Link");
            // Both inner tags must be present and read as ints; otherwise this link is skipped
            // with a log line.
            if (!item || !to || !ReadTagInt(item, child) || !ReadTagInt(to, parent)) {
                *g_log << "[*] A <Link> needs the int tags <Item> and <Link>.\n";
                continue;
            }
            nSprite2D* childSprite = find(child);
            nSprite2D* parentSprite = find(parent);
            if (!childSprite || !parentSprite) {
                *g_log << "[*] Link of sprite " << child << " to sprite " << parent << ": no such sprite.\n";
                continue;
            }
            childSprite->SetParent(parentSprite);
        }
    }
    // The pending list is cleared so that a later Deserialize does not apply these links again.
    m_pendingLinks.Clear();
}

void nScene2D::ReadSkin(nMetaTag* tag)
{
    nString names[SkinSlotCount];
    // Defaults are the current settings, so any tag left out keeps its present value. Picture
    // names start empty and must all be given.
    nVector fill = nVector::UnpackColor(m_skinFillColor), title = nVector::UnpackColor(m_titleColor);
    int32_t top = m_titleTop, bottom = m_titleBottom, size = m_titleSize;
    nString font = m_titleFont;
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) {
        bool known = false;
        // Slot names are matched before the other tags; the known flag ends the search at the
        // first match.
        for (int32_t i = 0; i < SkinSlotCount && !known; ++i)
            if (IsTagNamed(child, kSkinSlotNames[i])) {
                ReadTagString(child, names[i]);
                known = true;
            }
        if (known) continue;
        if (IsTagNamed(child, "FillColor")) ReadTagVector(child, fill);
        else if (IsTagNamed(child, "TitleColor")) ReadTagVector(child, title);
        else if (IsTagNamed(child, "TitleTop")) ReadTagInt(child, top);
        else if (IsTagNamed(child, "TitleBottom")) ReadTagInt(child, bottom);
        else if (IsTagNamed(child, "TitleSize")) ReadTagInt(child, size);
        else if (IsTagNamed(child, "TitleFont")) ReadTagString(child, font);
        else nMLWarnUnknownTag(child, "Skin");
    }
    const char* given[SkinSlotCount];
    // Any missing slot name aborts the whole read, leaving the current skin unchanged.
    for (int32_t i = 0; i < SkinSlotCount; ++i) {
        given[i] = names[i].IsEmpty() ? 0 : names[i].GetCStr();
        if (!given[i]) {
            *g_log << "[!] The skin lacks its <" << kSkinSlotNames[i] << "> picture.\n";
            return;
        }
    }
    SetSkin(given, fill.PackColor(), title.PackColor(), top, bottom, size, font.GetCStr());
}

nMetaTag* nScene2D::SerializeSkin() const
{
    // An unloaded skin writes no Skin tag at all.
    if (!m_skinLoaded) return 0;
    nMetaTag* skin = new (std::nothrow) nMetaTag("Skin");
    if (!skin) return 0;
    for (int32_t i = 0; i < SkinSlotCount; ++i)
        AppendTag(skin, new (std::nothrow) nMetaTag(kSkinSlotNames[i], m_skinNames[i].GetCStr()));
    AppendTag(skin, nVector::UnpackColor(m_skinFillColor).ToMetaTag("FillColor", true));
    AppendTag(skin, nVector::UnpackColor(m_titleColor).ToMetaTag("TitleColor", true));
    AppendTag(skin, new (std::nothrow) nMetaTag("TitleTop", m_titleTop));
    AppendTag(skin, new (std::nothrow) nMetaTag("TitleBottom", m_titleBottom));
    AppendTag(skin, new (std::nothrow) nMetaTag("TitleSize", m_titleSize));
    AppendTag(skin, new (std::nothrow) nMetaTag("TitleFont", m_titleFont.GetCStr()));
    return skin;
}

nMetaTag* nScene2D::SerializeLink(const nSprite2D* sprite) const
{
    // A sprite without a parent gives no Link tag.
    if (!sprite->GetParent()) return 0;
    nMetaTag* link = new (std::nothrow) nMetaTag("Link");
    if (!link) return 0;
    AppendTag(link, new (std::nothrow) nMetaTag("Item", sprite->GetUid()));
    AppendTag(link, new (std::nothrow) nMetaTag("Link", sprite->GetParent()->GetUid()));
    return link;
}

nMetaTag* nScene2D::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Scene2d", kTags, "[!] Could not create managed root tag to serialize.\n");
}

void nScene2D::SetGlobalFade(float fade)
{
    // Example: 1.5 becomes 1 and -0.2 becomes 0.
    m_globalFade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

void nScene2D::GetInternalResolution(float* width, float* height) const
{
    if (width) *width = m_internalWidth;
    if (height) *height = m_internalHeight;
}
