// What is drawn over the frame: the line list, immediate triangles, raster-font text and the
// debug overlay drawn after the frame when the system word has EnableDebug (the visible lights'
// volumes in wireframe and thumbnails of the attribute targets and shadow maps).
#include "drivers/gl/nGLOverlay.h"

#include <cmath>
#include <new>
#include <vector>

#include "core/nLog.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGLDeferredFrame.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLHelpers.h"
#include "drivers/gl/nGLShadows.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "drivers/gl/nGLVisibleLights.h"
#include "resources/nMaterial.h"
#include "resources/nRasterFont.h"
#include "resources/nTexture.h"
#include "scene/nItem.h"
#include "scene/nLight.h"

// The line list starts unallocated and empty; DrawLine makes it on first use, so an overlay that
// never draws a line holds no line storage.
nGLOverlay::nGLOverlay(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
                       const nGLTargets& targets, nGLShadows& shadows)
    : m_renderer(renderer),
      m_gl(gl),
      m_state(state),
      m_view(view),
      m_targets(targets),
      m_shadows(shadows),
      m_lines(0),
      m_lineCount(0),
      m_lineListFull(false)
{
}

nGLOverlay::~nGLOverlay()
{
    // delete[] on a null pointer does nothing, so an overlay that never drew a line needs no
    // special case here.
    delete[] m_lines;
}

// ---------------------------------------------------------------------------------------------
// Lines, triangles and text

void nGLOverlay::DrawLine(const nVector& from, const nVector& to, const nVector* colour)
{
    // Allocated without throwing: if the allocation fails, m_lines stays null, this line is
    // dropped below, and the next call tries again.
    if (!m_lines) m_lines = new (std::nothrow) Line[kLineCapacity];
    // A line that does not fit, or finds no storage, is dropped rather than forcing a flush. The
    // warning is printed once per overlay, because nothing shown here clears m_lineListFull again,
    // not even FlushLines.
    if (!m_lines || m_lineCount >= kLineCapacity) {
        if (!m_lineListFull)
            *g_log << "[!] The line display list is full, please increase its capacity or flush it more frequently.\n";
        m_lineListFull = true;
        return;
    }
    // Entries 0 to m_lineCount - 1 hold the lines added since the last flush; the post-increment
    // claims the next free entry.
    Line& line = m_lines[m_lineCount++];
    line.from = from;
    line.to = to;
    line.colour = colour ? *colour : nVector(1.0f, 1.0f, 0.0f, 1.0f);
}

void nGLOverlay::FlushLines()
{
    // With the renderer closed, the list is neither drawn nor emptied, so its lines wait for the
    // next flush made while the renderer is open.
    if (!m_renderer.IsOpen()) return;
    // Line ends are world positions: an identity model matrix leaves only the view and projection
    // to place them.
    m_view.SetModelMatrix(nMatrix4());
    // Blend enable and blend function belong to the colour-buffer group, so the pop restores them;
    // the lighting switched off below is not in that group and stays off.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    // Texture units from 0 up are reset, so the lines are drawn untextured in their vertex
    // colours.
    m_state.ResetTextureUnits(0);
    glBegin(GL_LINES);
    for (int32_t i = 0; i < m_lineCount; ++i) {
        const Line& line = m_lines[i];
        glColor4f(line.colour.x, line.colour.y, line.colour.z, line.colour.w);
        glVertex3f(line.from.x, line.from.y, line.from.z);
        glColor4f(line.colour.x, line.colour.y, line.colour.z, line.colour.w);
        glVertex3f(line.to.x, line.to.y, line.to.z);
    }
    glEnd();
    // The list is emptied but keeps its allocation; the next DrawLine starts again at entry 0.
    m_lineCount = 0;
    glPopAttrib();
    glDisable(GL_COLOR_MATERIAL);
    m_state.SetMaterialDiffuse(nVector(1.0f, 1.0f, 1.0f, 1.0f));
}

void nGLOverlay::DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour,
                              const nVector2* uvs, nTexture* texture, uint32_t renderFlags)
{
    if (!m_renderer.IsOpen()) return;
    m_view.SetModelMatrix(nMatrix4());
    // A null colour gives opaque black, unlike DrawLine's yellow and Write's white.
    nVector tint = colour ? *colour : nVector(0.0f, 0.0f, 0.0f, 1.0f);
    // Blending, depth mask and function, culling and winding all lie inside the pushed groups, so
    // each flag set below lasts only for this triangle.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    if (texture) m_state.BindTextureData(0, static_cast<GL_TextureData*>(texture->GetRenderData()));

    glEnable(GL_BLEND);
    if (renderFlags & MaterialRenderAdd) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (renderFlags & MaterialRenderDoubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    // Depth writes and the depth test change only when their flag is set; otherwise the triangle
    // uses whatever depth state was current.
    if (renderFlags & MaterialRenderNoDepthWrite) glDepthMask(GL_FALSE);
    if (renderFlags & MaterialRenderNoDepthTest) glDepthFunc(GL_ALWAYS);
    glFrontFace(GL_CCW);
    // With counter-clockwise as the front face and front faces culled, a single-sided triangle
    // shows only when its corners run clockwise on screen.
    glCullFace(GL_FRONT);

    const nVector* corners[3] = {&a, &b, &c};
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
        // When uvs is given, it must hold one pair per corner, in the order a, b, c.
        if (uvs) glTexCoord2f(uvs[i].x, uvs[i].y);
        glColor4f(tint.x, tint.y, tint.z, tint.w);
        glVertex3f(corners[i]->x, corners[i]->y, corners[i]->z);
    }
    glEnd();

    glPopAttrib();
    m_state.ResetTextureUnits(0);
}

// Text written with a raster font straight onto the output: the font lays the text out as
// clip-space quads, drawn here over everything with alpha blending.
void nGLOverlay::Write(nRasterFont* font, const char* text, float x, float y, float size, bool keepAspect,
                       int32_t alignment, const nVector* colour)
{
    // Nothing is drawn for a closed renderer, a null font or null text.
    if (!m_renderer.IsOpen() || !font || !text) return;
    nVector2 output;
    m_renderer.GetOutputSize(output);
    nRasterTextPlacement placement;
    placement.x = x;
    placement.y = y;
    placement.size = size;
    // With keepAspect the aspect is the output's height over its width: 1920 x 1080 gives 0.5625.
    // A zero width falls back to 1, as does keepAspect false.
    placement.aspect = keepAspect && output.x > 0.0f ? output.y / output.x : 1.0f;
    placement.globalAspect = m_renderer.GetGlobalAspectRatio();
    placement.alignment = alignment;
    std::vector<nRasterQuad> quads;
    // Layout fills quads in clip-space coordinates, each quad naming the font page its texels come
    // from.
    font->Layout(text, placement, quads);

    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    m_gl->UseProgramObjectARB(0);
    // An always-passing depth test with depth writes off puts the glyphs over everything and
    // leaves the depth buffer untouched.
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Identity model-view and projection matrices make each quad's clip-space corners land on
    // screen as given. Both are pushed, so the scene's matrices come back afterwards.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const nVector tint = colour ? *colour : nVector(1.0f, 1.0f, 1.0f, 1.0f);
    // One colour applies to every glyph of the call.
    glColor4f(tint.x, tint.y, tint.z, tint.w);

    // A glyph whose page picture did not load is left out: drawn, it would show whatever
    // texture unit 0 held before. Its step still counts, so the rest of the line stays put.
    int32_t currentPage = -1;
    bool pageShown = false;
    for (const nRasterQuad& q : quads) {
        // The page texture is rebound only when the page changes, so a run of glyphs from one page
        // shares a single bind.
        if (q.page != currentPage) {
            nTexture* page = font->GetPageTexture(q.page);
            GL_TextureData* data = page ? static_cast<GL_TextureData*>(page->GetRenderData()) : 0;
            if (data) m_state.BindTextureData(0, data);
            pageShown = data != 0;
            currentPage = q.page;
        }
        if (!pageShown) continue;
        glBegin(GL_QUADS);
        glTexCoord2f(q.u, q.v);
        glVertex3f(q.left, q.top, 0.001f);
        glTexCoord2f(q.u + q.w, q.v);
        glVertex3f(q.left + q.width, q.top, 0.001f);
        glTexCoord2f(q.u + q.w, q.v + q.h);
        // Clip-space y grows upward, so the lower corners sit at top - height while v runs from
        // q.v to q.v + q.h.
        glVertex3f(q.left + q.width, q.top - q.height, 0.001f);
        glTexCoord2f(q.u, q.v + q.h);
        glVertex3f(q.left, q.top - q.height, 0.001f);
        glEnd();
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    m_state.ResetTextureUnits(0);
}

// ---------------------------------------------------------------------------------------------
// Debug overlay

void nGLOverlay::DrawScreenQuad(nTexture* texture, float x, float y, float width, float height, bool full)
{
    // Nothing is drawn with the renderer closed, the DisableShader system flag set, or a null
    // texture; a texture with no render data is skipped on the next line.
    if (!m_renderer.IsOpen() || m_renderer.TestSystemFlag(RendererSystemDisableShader) || !texture) return;
    GL_TextureData* data = static_cast<GL_TextureData*>(texture->GetRenderData());
    if (!data) return;
    // Only the vertical coordinate is trimmed. With a buffer-to-viewport ratio of 2, v = 0.5 and
    // the quad shows the lower half of the rows. full, or a ratio of 0 or less, shows all rows. u
    // always runs from 0 to 1.
    const float v = full || m_view.GetBufferToViewport()[1] <= 0.0f ? 1.0f : 1.0f / m_view.GetBufferToViewport()[1];
    // The colour-buffer group is not pushed, so blending stays as the caller left it. Depth writes
    // off and an always-passing test draw the quad at clip depth -1 without changing the depth
    // buffer.
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    m_gl->UseProgramObjectARB(0);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_ALWAYS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    m_state.BindTextureData(0, data);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x, y, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x + width, y, -1.0f);
    glTexCoord2f(1.0f, v);
    glVertex3f(x + width, y + height, -1.0f);
    glTexCoord2f(0.0f, v);
    glVertex3f(x, y + height, -1.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    m_state.ResetTextureUnits(0);
}

void nGLOverlay::DrawDebugOverlay(bool thumbnails)
{
    DrawLightVolumesWireframe();
    if (!thumbnails) return;
    // The four targets form a 2 x 2 grid of 0.5-wide squares. Columns start at x = -0.9 and -0.3
    // and rows at y = 0.4 and -0.2, with 0.1 between squares, spanning x -0.9 to 0.2 and y -0.2 to
    // 0.9.
    DrawScreenQuad(m_targets.GetRenderTargetTexture(TargetAttr0), -0.9f, 0.4f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets.GetRenderTargetTexture(TargetAttr1), -0.9f, -0.2f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets.GetRenderTargetTexture(TargetAttr2), -0.3f, 0.4f, 0.5f, 0.5f, false);
    DrawScreenQuad(m_targets.GetRenderTargetTexture(TargetAttr3), -0.3f, -0.2f, 0.5f, 0.5f, false);
}

// The maps show their depths: their comparison (which a light's lookup needs) is off while they
// are drawn, else every texel would read as the comparison's answer.
void nGLOverlay::DrawShadowMapThumbnails()
{
    // Sets the compare mode of a map's texture through unit 0, then clears the units. A null map,
    // or one without render data, is skipped, as DrawScreenQuad also skips it.
    auto compare = [this](nTexture* map, GLint mode) {
        GL_TextureData* data = map ? static_cast<GL_TextureData*>(map->GetRenderData()) : 0;
        if (!data) return;
        m_state.BindTextureUnit(0, data->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, mode);
        m_state.ResetTextureUnits(0);
    };
    for (int32_t i = 0; i < kShadowMapCount; ++i) {
        nTexture* map = m_shadows.GetShadowMap(i);
        compare(map, GL_NONE);
        // Each thumbnail is 0.4 square, placed every 0.45 from x = -0.9: map 0 spans -0.9 to -0.5
        // and map 1 spans -0.45 to -0.05. full shows the whole map.
        DrawScreenQuad(map, -0.9f + 0.45f * i, -0.9f, 0.4f, 0.4f, true);
        // Comparison is set to GL_COMPARE_R_TO_TEXTURE after drawing, whatever mode the map had
        // before.
        compare(map, GL_COMPARE_R_TO_TEXTURE);
    }
}

float nGLOverlay::DebugPointVolumeRadius(float range)
{
    // The factor is 1 + (1 - cos 22.5°) / cos 45° = 1 + 0.0761 / 0.7071, about 1.108, so a range
    // of 10 gives a radius of about 11.08.
    return range * (1.0f + (1.0f - std::cos(kGLPi / 8.0f)) / std::cos(kGLPi / 4.0f));
}

float nGLOverlay::DebugSpotVolumeHalfSize(float range, float coneAngle, float edgeAngle)
{
    // Angles are in radians. A cone plus edge of π/4 gives tan = 1, so a range of 10 gives a half
    // size of 10 / 0.7071, about 14.14.
    return range * std::tan(coneAngle + edgeAngle) / std::cos(kGLPi / 4.0f);
}

void nGLOverlay::DrawLightVolumesWireframe()
{
    nItem* camera = m_renderer.GetCamera();
    // Nothing is drawn without the scene's property request callback or without a bound camera.
    if (!m_renderer.GetPropertyRequestCallback() || !camera) return;
    // Polygon mode and culling are in the polygon group and the depth state in the depth group, so
    // the pop restores both.
    glPushAttrib(GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT);
    m_gl->UseProgramObjectARB(0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_CULL_FACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The camera's position, column 3 of its world matrix, is passed to the walk over visible
    // lights.
    ForEachVisibleLight(m_renderer, camera->GetWorldMatrix().GetColumn(3, true), [this](nLight* light) {
        // Point lights get a sphere and spot lights a pyramid as tall as their range; lights of
        // other types draw nothing.
        if (light->GetType() == LightTypePoint) {
            // The light's world matrix places the volume at the light and, for the pyramid, turns
            // it along the light.
            m_view.SetModelMatrix(light->GetWorldMatrix());
            nGLDeferredFrame::DrawSphereVolume(DebugPointVolumeRadius(light->GetRange()));
        } else if (light->GetType() == LightTypeSpot) {
            m_view.SetModelMatrix(light->GetWorldMatrix());
            nGLDeferredFrame::DrawPyramidVolume(light->GetRange(),
                                                DebugSpotVolumeHalfSize(light->GetRange(), light->GetConeAngle(), light->GetEdgeAngle()));
        }
    });
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopAttrib();
}
