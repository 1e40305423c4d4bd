/*
 * Implements the 2D sprite: a textured quad placed by its own transform under a chain of parent
 * sprites, animated by the 2D commands and read from and written to "Sprite2d" NML. Construction
 * hangs the sprite under its parent and then appends it to its scene's draw list. Render calls
 * UpdateTransforms, which takes the parent's cached Chain for the scene's current pass and builds
 * the world, inverse and final transforms; DrawQuad then sends two triangles to the renderer.
 * SetParent keeps parent links free of loops, and kTags maps each NML child to a field or to a
 * reader and writer pair.
 */
#include "ui/nSprite2D.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/nCategory.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nMaterial.h"
#include "resources/nResourceLoader.h"
#include "scriptiface/nScriptVM.h"
#include "ui/nScene2D.h"

// The style bits in the order they are written; kTags passes the count 10 as a literal, so it must
// change with this table.
const nSprite2DBitName kSprite2DStyleNames[10] = {
    {Sprite2DStyleAdditive, "Additive"},
    {Sprite2DStyleAlwaysOnTop, "AlwaysOnTop"},
    {Sprite2DStyleAlwaysBehind, "AlwaysBehind"},
    {Sprite2DStyleNonSensitive, "NonSensitive"},
    {Sprite2DStyleResolutionInvariant, "ResolutionInvariant"},
    {Sprite2DStyleLockUV, "LockUV"},
    {Sprite2DStyleNoDecoration, "NoDecoration"},
    {Sprite2DStyleLocked, "Locked"},
    {Sprite2DStyleNoTitle, "NoTitle"},
    {Sprite2DStyleMovable, "Movable"},
};

// Only these four state bits are read or written; ComposeNeeded and Shaded never reach a file.
const nSprite2DBitName kSprite2DStateNames[4] = {
    {Sprite2DStateActive, "Active"},
    {Sprite2DStateVisible, "Visible"},
    {Sprite2DStateFlipU, "FlipU"},
    {Sprite2DStateFlipV, "FlipV"},
};

namespace {

// The same z for every sprite vertex; quads are drawn without a depth test, so only the draw list
// decides what covers what.
const float kSpriteDepth = 0.75f;
const float kPi = 3.14159265358979f;

// A screen coordinate as an int: held within the int range (NaN gives 0), so that a sprite
// placed far off the screen gives far-off corners rather than undefined ones.
int32_t ToScreen(float value)
{
    // NaN is the only value not equal to itself; converting NaN or anything at or beyond 2^31 to
    // int is undefined behaviour, hence the clamps. For example, 3e9 gives INT32_MAX.
    if (!(value == value)) return 0;
    if (value <= -2147483648.0f) return INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return (int32_t)value;
}

nVector2 Apply(const nMatrix3& m, float x, float y)
{
    // The matrix is row-major with the translation in m[2] and m[5], so only its top two rows are
    // used.
    return nVector2(m.m[0] * x + m.m[1] * y + m.m[2], m.m[3] * x + m.m[4] * y + m.m[5]);
}

// The bits of the children of tag named in names; a child of another name warns.
uint32_t ReadBitNames(const nMetaTag* tag, const nSprite2DBitName* names, int32_t count, const char* record)
{
    uint32_t bits = 0;
    nMetaTagIterator it;
    nMetaTag* parent = const_cast<nMetaTag*>(tag);
    // Duplicate names just set the same bit again; an unknown name is warned about and reading
    // goes on with the next child.
    while (nMetaTag* child = parent->NextChild(it)) {
        bool known = false;
        for (int32_t i = 0; i < count && !known; ++i)
            if (IsTagNamed(child, names[i].name)) {
                bits |= names[i].bit;
                known = true;
            }
        if (!known) nMLWarnUnknownTag(child, record);
    }
    return bits;
}

// Children follow the table's order, not the order in which the bits were set; the result is NULL
// only when the tag itself cannot be allocated.
nMetaTag* WriteBitNames(const char* name, uint32_t bits, const nSprite2DBitName* names, int32_t count)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag(name);
    if (!tag) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (bits & names[i].bit) AppendTag(tag, new (std::nothrow) nMetaTag(names[i].name));
    return tag;
}

}

nSprite2D::nSprite2D(nScene2D* scene, nTexture* texture, nSprite2D* parent, const char* id, const nVector2* position,
                     const nVector2* size)
    : nSprite2D(scene, false, texture, parent, id, position, size)
{
}

nSprite2D::nSprite2D(nScene2D* scene, bool isWindow, nTexture* texture, nSprite2D* parent, const char* id,
                     const nVector2* position, const nVector2* size)
    : m_isWindow(isWindow),
      m_scene(scene),
      m_parent(0),
      m_link(0),
      m_chainPass(0),
      m_style(0),
      m_state(Sprite2DStateVisible | Sprite2DStateComposeNeeded),
      m_uid(scene ? scene->TakeSpriteUid() : 0),
      m_position(0.5f, 0.5f),
      m_pivot(0.0f, 0.0f),
      m_size(128.0f, 128.0f),
      m_scale(1.0f, 1.0f),
      m_zOrder(0.5f),
      m_angle(0.0f),
      m_opacity(1.0f),
      m_id(id)
{
    // Init and the scene's listeners run under the Scene2D category.
    nCategoryScope category(CategoryScene2D);
    Init(texture, parent, position, size);
}

void nSprite2D::Init(nTexture* texture, nSprite2D* parent, const nVector2* position, const nVector2* size)
{
    // The parent is joined before the scene's draw list, so listeners told by AppendSprite already
    // see the sprite's parent.
    m_texture = texture;
    if (position) m_position = *position;
    if (size) StoreSize(size->x, size->y);
    if (parent) SetParent(parent);
    if (m_scene) m_scene->AppendSprite(this);
}

nSprite2D::~nSprite2D()
{
    // Script objects that still point at this sprite read as deleted natives from here on.
    if (m_scene && m_scene->GetVM()) m_scene->GetVM()->InvalidateNativeObject(static_cast<void*>(this));
    // The children's back links are cleared before Clear frees their nodes, so no child keeps a
    // node that no longer exists.
    for (nListNode<nSprite2D*>* n = m_children.GetHead(); n; n = n->next) {
        n->value->m_parent = 0;
        n->value->m_link = 0;
    }
    m_children.Clear();
    // Unlink hands back this sprite's node in the parent's list, and that node is freed here.
    if (m_parent) delete m_parent->m_children.Unlink(m_link);
    m_parent = 0;
    m_link = 0;
    m_texture.Release();
    ResetCommandList();
}

bool nSprite2D::ExecuteCommand(nACECommand* record, float slice)
{
    if (!record || record->code < ACE2DToAlpha || record->code > ACE2DHide) return nACEUnit::ExecuteCommand(record, slice);
    if (record->code == ACE2DShow || record->code == ACE2DHide) {
        SetState(Sprite2DStateVisible, record->code == ACE2DShow);
        record->remaining = 0.0f;  // done at once
        return true;
    }
    // The share of the remaining time this slice takes: each value lands on its target
    // exactly when the command's time runs out, however the frames cut it.
    const float f = record->remaining > 0.0f && slice < record->remaining ? slice / record->remaining : 1.0f;
    const float* p = record->parameters;
    switch (record->code) {
        case ACE2DToAlpha:
            m_opacity += f * (p[0] - m_opacity);
            break;
        case ACE2DToPosition:
            m_position.x += f * (p[0] - m_position.x);
            m_position.y += f * (p[1] - m_position.y);
            break;
        case ACE2DToScale:
            m_scale.x += f * (p[0] - m_scale.x);
            m_scale.y += f * (p[1] - m_scale.y);
            break;
        case ACE2DToAngle:
            // The parameter is in degrees and the stored angle in radians: 90 becomes pi/2.
            m_angle += f * (p[0] * kPi / 180.0f - m_angle);
            break;
    }
    return true;
}

void nSprite2D::StoreSize(float width, float height)
{
    m_size.x = width >= 1.0f ? width : 1.0f;  // NaN too becomes 1
    m_size.y = height >= 1.0f ? height : 1.0f;
}

void nSprite2D::SetSize(float width, float height)
{
    StoreSize(width, height);
}

nRect2D nSprite2D::GetRect() const
{
    return nRect2D{0, 0, ToScreen(m_size.x), ToScreen(m_size.y)};
}

nRect2D nSprite2D::GetScreenRect() const
{
    // This is the axis-aligned box around all four corners, so under rotation it covers the whole
    // turned quad.
    const nVector2 c[4] = {Apply(m_world, 0.0f, 0.0f), Apply(m_world, m_size.x, 0.0f),
                           Apply(m_world, m_size.x, m_size.y), Apply(m_world, 0.0f, m_size.y)};
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const nVector2& p : c) {
        x0 = p.x < x0 ? p.x : x0;
        y0 = p.y < y0 ? p.y : y0;
        x1 = p.x > x1 ? p.x : x1;
        y1 = p.y > y1 ? p.y : y1;
    }
    return nRect2D{ToScreen(x0), ToScreen(y0), ToScreen(x1), ToScreen(y1)};
}

nRect2D nSprite2D::MapRect(const nRect2D& local) const
{
    // Only two corners are mapped and not reordered, so a negative scale or a rotation can give x0
    // > x1.
    nVector2 a = Apply(m_world, (float)local.x0, (float)local.y0);
    nVector2 b = Apply(m_world, (float)local.x1, (float)local.y1);
    return nRect2D{ToScreen(a.x), ToScreen(a.y), ToScreen(b.x), ToScreen(b.y)};
}

void nSprite2D::SetOpacity(float opacity)
{
    m_opacity = nClamp(opacity, 0.0f, 1.0f);
}

void nSprite2D::SetFlip(bool u, bool v)
{
    SetState(Sprite2DStateFlipU, u);
    SetState(Sprite2DStateFlipV, v);
}

void nSprite2D::SetTexture(nTexture* texture)
{
    m_texture = texture;
}

bool nSprite2D::IsDescendantOf(const nSprite2D* ancestor) const
{
    for (const nSprite2D* p = m_parent; p; p = p->m_parent)
        if (p == ancestor) return true;
    return false;
}

// Walked from both ends at once, up from other and down through this subtree (depth first,
// without recursion), so that the answer costs the shorter of the two walks.
bool nSprite2D::HasInSubtree(const nSprite2D* other) const
{
    // Each entry is the next sibling still to visit at one level; a NULL entry means that level is
    // done and is popped.
    std::vector<const nListNode<nSprite2D*>*> down;  // the next sibling to go on with, per level
    const nSprite2D* up = other;
    const nSprite2D* at = this;
    // Each turn takes one step up from other and one step down through the subtree. Meeting this
    // on the way up, or other on the way down, proves containment. Running out of either walk
    // proves the opposite, because the walk up then found no this, or the walk down found no
    // other.
    while (up && at) {
        if (up == this || at == other) return true;
        up = up->m_parent;
        if (const nListNode<nSprite2D*>* first = at->m_children.GetHead()) {
            down.push_back(first->next);
            at = first->value;
            continue;
        }
        at = 0;
        while (!down.empty() && !at) {
            if (const nListNode<nSprite2D*>* next = down.back()) {
                down.back() = next->next;
                at = next->value;
            } else {
                down.pop_back();
            }
        }
    }
    return false;
}

bool nSprite2D::SetParent(nSprite2D* parent)
{
    // HasInSubtree also covers parent == this, because the first turn compares this with other.
    if (parent && HasInSubtree(parent)) {
        *g_log << "[!] Sprite " << m_uid << " cannot be the child of sprite " << parent->m_uid
               << ": the parent chain would loop.\n";
        return false;
    }
    // Linked again to the same parent, it moves to the end of the children.
    if (m_parent) delete m_parent->m_children.Unlink(m_link);
    m_parent = 0;
    m_link = 0;
    if (!parent) return true;
    m_link = parent->m_children.InsertAfter(this, 0);
    if (!m_link) {
        *g_log << "[!] Sprite " << m_uid << " could not join sprite " << parent->m_uid << ": out of memory.\n";
        return false;
    }
    m_parent = parent;
    return true;
}

bool nSprite2D::IsShown() const
{
    for (const nSprite2D* p = this; p; p = p->m_parent)
        if (!p->TestState(Sprite2DStateVisible)) return false;
    return true;
}

bool nSprite2D::IsShownInPass(uint32_t pass)
{
    return ChainInPass(pass).visible;
}

const nSprite2D::Chain& nSprite2D::ChainInPass(uint32_t pass)
{
    // A sprite already taken in this pass returns its cache at once.
    if (m_chainPass == pass) return m_chain;
    // Up to the first ancestor taken in this pass, then down again: no recursion.
    std::vector<nSprite2D*> path;
    nSprite2D* top = this;
    // For example, if the grandparent was taken in pass 7 and the parent and this sprite were not,
    // the path is [this, parent]; the parent is taken first, then this sprite from it. Opacities
    // multiply: 0.5 above and 0.8 here give 0.4.
    while (top && top->m_chainPass != pass) {
        path.push_back(top);
        top = top->m_parent;
    }
    const Chain* above = top ? &top->m_chain : 0;
    for (size_t i = path.size(); i-- > 0;) {
        nSprite2D* s = path[i];
        const nMatrix3 own = s->OwnTransform();
        s->m_chain.world = above ? above->world * own : own;
        s->m_chain.opacity = above ? above->opacity * s->m_opacity : s->m_opacity;
        s->m_chain.visible = (!above || above->visible) && s->TestState(Sprite2DStateVisible);
        s->m_chainPass = pass;
        above = &s->m_chain;
    }
    return m_chain;
}

int32_t nSprite2D::SetCommandText(const char* text)
{
    m_commandText.Set(text);
    // The text is kept even when it cannot be compiled, so Serialize writes back what was given.
    if (!m_scene || !text) return -1;
    return m_scene->CompileCommandList(text, this);
}

nMatrix3 nSprite2D::OwnTransform() const
{
    nMatrix3 m = nMatrix3::RotationZ(m_angle);
    // R . diag(scale) . translate(-pivot), then + position.
    const float a = m.m[0], b = m.m[1], c = m.m[3], d = m.m[4];
    m.m[0] = a * m_scale.x;
    m.m[1] = b * m_scale.y;
    m.m[3] = c * m_scale.x;
    m.m[4] = d * m_scale.y;
    // With pivot (10, 5), scale (2, 1), angle 0 and position (100, 100), the translation is (80,
    // 95), so the pivot lands on the position.
    m.m[2] = m_position.x - (m.m[0] * m_pivot.x + m.m[1] * m_pivot.y);
    m.m[5] = m_position.y - (m.m[3] * m_pivot.x + m.m[4] * m_pivot.y);
    return m;
}

bool nSprite2D::UpdateTransforms(nRenderer* renderer, float* opacity)
{
    m_own = OwnTransform();
    m_world = m_own;
    float alpha = m_opacity;
    bool shown = true;
    if (m_parent) {
        // Without a scene, a pass one past the parent's last forces the parent's chain to be taken
        // again.
        const Chain& above = m_parent->ChainInPass(m_scene ? m_scene->GetPass() : m_parent->m_chainPass + 1u);
        m_world = above.world * m_own;
        alpha *= above.opacity;
        // Only the ancestors' visibility counts here; the sprite's own Visible bit is tested by
        // Render.
        shown = above.visible;
    }
    m_world.Inverse(m_inverseWorld);

    float width = 1280.0f, height = 960.0f;
    if (m_scene) m_scene->GetInternalResolution(&width, &height);
    nMatrix3 n;
    // Internal pixels to clip space, with y flipped: at width 1280, x = 640 maps to 0, and y = 0
    // maps to 1.
    n.m[0] = 2.0f / width;
    n.m[2] = -1.0f;
    n.m[4] = -2.0f / height;
    n.m[5] = 1.0f;
    if (TestStyle(Sprite2DStyleResolutionInvariant) && renderer) {
        // Output pixels: the scene's projection scales x by the internal aspect over the
        // output's, so the x row is scaled by its inverse here.
        nVector2 output;
        renderer->GetOutputSize(output);
        // For an internal 1280 x 960 drawn on 1920 x 1080 with a global aspect of 1, the ratio is
        // 1.333 x 0.5625 = 0.75 and v is 1.333.
        const float ratio = (width / height) * (output.y / output.x) * renderer->GetGlobalAspectRatio();
        const float v = ratio != 0.0f ? 1.0f / ratio : 1.0f;
        n.m[0] = v * 2.0f / output.x;
        n.m[2] = -v;
        n.m[4] = -2.0f / output.y;
    }
    // The scene's transform is applied last, after the clip-space mapping.
    m_final = (m_scene ? m_scene->GetTransform() : nMatrix3()) * n * m_world;
    if (opacity) *opacity = alpha;
    return shown;
}

void nSprite2D::DrawQuad(nRenderer* renderer, float height, float alpha)
{
    // Callers make sure the texture is valid before this is called.
    nTexture* texture = m_texture.Get();
    const float w = m_size.x;
    const nVector2 tl = Apply(m_final, 0.0f, 0.0f), tr = Apply(m_final, w, 0.0f);
    const nVector2 br = Apply(m_final, w, height), bl = Apply(m_final, 0.0f, height);
    const nVector a(tl.x, tl.y, kSpriteDepth), b(tr.x, tr.y, kSpriteDepth);
    const nVector c(br.x, br.y, kSpriteDepth), d(bl.x, bl.y, kSpriteDepth);

    // Not stretched: the quad shows the top-left width x height pixels of the texture.
    const float tw = texture->GetWidth() ? (float)texture->GetWidth() : w;
    const float th = texture->GetHeight() ? (float)texture->GetHeight() : height;
    float u0 = 0.0f, u1 = w / tw, v0 = 0.0f, v1 = height / th;
    if (TestState(Sprite2DStateFlipU)) {
        float t = u0;
        u0 = u1;
        u1 = t;
    }
    if (TestState(Sprite2DStateFlipV)) {
        float t = v0;
        v0 = v1;
        v1 = t;
    }

    const nVector colour(1.0f, 1.0f, 1.0f, alpha);
    const uint32_t flags = MaterialRenderNoDepthTest | (TestStyle(Sprite2DStyleAdditive) ? MaterialRenderAdd : 0);
    const nVector2 first[3] = {nVector2(u0, v0), nVector2(u1, v0), nVector2(u0, v1)};
    const nVector2 second[3] = {nVector2(u1, v0), nVector2(u1, v1), nVector2(u0, v1)};
    // Both triangles share the diagonal b-d and together cover a, b, c, d.
    renderer->DrawTriangle(a, b, d, &colour, first, texture, flags);
    renderer->DrawTriangle(b, c, d, &colour, second, texture, flags);
}

void nSprite2D::Render(nRenderer* renderer)
{
    // A hidden or fully transparent sprite returns before its transforms are updated, so the
    // previous frame's transforms remain.
    if (!TestState(Sprite2DStateVisible) || m_opacity == 0.0f) return;
    float alpha = 1.0f;
    const bool shown = UpdateTransforms(renderer, &alpha);
    // Transforms are updated before this check, so a sprite without a texture, or one with no
    // renderer, still gets this frame's transforms.
    if (!m_texture.IsValid() || !shown || !renderer) return;
    DrawQuad(renderer, m_size.y, alpha);
}

// The children of "Sprite2d", read and written, with the defaults a read starts from.
const nMLTagRule<nSprite2D> nSprite2D::kTags[] = {
    {"Id", nMLField<&nSprite2D::m_id>, nMLAlways()},
    {"Uid",
     [](nSprite2D& s, nMetaFile*, nMetaTag* t) {
         // Telling the scene about a uid read from a file makes later uids come after it.
         if (ReadTagInt(t, s.m_uid) && s.m_scene) s.m_scene->NoteSpriteUid(s.m_uid);
     },
     [](const nSprite2D& s, const nMLWrite& out) { out.Value(s.m_uid); }},
    {"Position", nMLField<&nSprite2D::m_position>, nMLAlways()},
    {"Size",
     [](nSprite2D& s, nMetaFile*, nMetaTag* t) {
         nVector2 size;
         // Read through the virtual SetSize, so each side is at least 1.
         if (ReadTagVector(t, size)) s.SetSize(size.x, size.y);
     },
     [](const nSprite2D& s, const nMLWrite& out) { out.Value(s.m_size); }},
    {"Pivot", nMLField<&nSprite2D::m_pivot>, 0.0f},
    {"Scale", nMLField<&nSprite2D::m_scale>, 1.0f},
    {"ZOrder", nMLField<&nSprite2D::m_zOrder>, 0.5f},
    {"Angle", nMLField<&nSprite2D::m_angle>, 0.0f},
    {"Opacity", nMLField<&nSprite2D::m_opacity>, 1.0f},
    {"Texture",
     [](nSprite2D& s, nMetaFile*, nMetaTag* t) {
         // Windows reject a texture tag: their texture is not taken from files.
         if (s.m_isWindow) {
             *g_log << "[!] Unexpected <Texture> tag in sprite declaration.\n";
             return;
         }
         const char* name = ReadTagString(t);
         // Held here: without a resource cache an unused texture is freed on the way out.
         nSharedPtr<nTexture> texture(name && s.m_scene ? LoadTexture(s.m_scene->GetEngine(), name, false, false, t) : 0);
         // A file that could not be read gives an empty texture (its loader said so): the
         // sprite stays without one.
         if (texture.IsValid() && texture->GetWidth() && texture->GetHeight()) s.SetTexture(texture.Get());
     },
     [](const nSprite2D& s, const nMLWrite& out) {
         if (!s.m_isWindow && s.m_texture.IsValid()) out.Value(s.m_texture->GetName());
     }},
    {"Style", [](nSprite2D& s, nMetaFile*, nMetaTag* t) { s.m_style |= ReadBitNames(t, kSprite2DStyleNames, 10, "Style"); },
     [](const nSprite2D& s, const nMLWrite& out) { out.Add(WriteBitNames(out.tag, s.m_style, kSprite2DStyleNames, 10)); }},
    {"Flag", [](nSprite2D& s, nMetaFile*, nMetaTag* t) { s.m_state |= ReadBitNames(t, kSprite2DStateNames, 4, "Flag"); },
     [](const nSprite2D& s, const nMLWrite& out) { out.Add(WriteBitNames(out.tag, s.m_state, kSprite2DStateNames, 4)); }},
    {"CommandList",
     [](nSprite2D& s, nMetaFile*, nMetaTag* t) {
         if (const char* text = ReadTagString(t)) s.SetCommandText(text);
     },
     [](const nSprite2D& s, const nMLWrite& out) {
         if (!s.m_commandText.IsEmpty()) out.Value(s.m_commandText);
     }},
};

bool nSprite2D::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Sprite2d", "sprite")) return false;
    nMLSetDefaults(*this, kTags);
    // Bad children are logged and skipped, so true means only that the root tag matched.
    nMLReadChildren(*this, document, tag, kTags, "Sprite2d");
    return true;
}

nMetaTag* nSprite2D::Serialize(nMetaFile* document) const
{
    return nMLWriteRecord(*this, document, "Sprite2d", kTags, "[!] Could not create managed root tag to serialize.\n");
}
