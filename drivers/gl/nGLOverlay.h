#ifndef N_GLOVERLAY_H
#define N_GLOVERLAY_H

#include <cstdint>

#include "core/nVector.h"
#include "drivers/gl/nGLRecords.h"

class nRasterFont;
class nRenderer;
class nTexture;
class nGLShadows;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// What is drawn over the frame: the line list (kept until the next flush), immediate
// triangles, text of raster fonts, and the debug overlay drawn after the frame with
// EnableDebug (the visible lights' volumes in wireframe, thumbnails of the attribute targets
// and the shadow maps).
class nGLOverlay : public nGLRecords
{
public:
    // renderer: the open state, output size, aspect, bound camera and the visible lights.
    nGLOverlay(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view, const nGLTargets& targets,
               nGLShadows& shadows);
    ~nGLOverlay();

    static constexpr int32_t kLineCapacity = 32768;                                // lines kept between two flushes
    void DrawLine(const nVector& from, const nVector& to, const nVector* colour);  // NULL colour: yellow
    void FlushLines();                                                             // draws the line list through view and projection, then empties it
    int32_t GetLineCount() const { return m_lineCount; }
    void DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour, const nVector2* uvs,
                      nTexture* texture, uint32_t renderFlags);
    void Write(nRasterFont* font, const char* text, float x, float y, float size, bool keepAspect, int32_t alignment,
               const nVector* colour);  // over everything, blended; NULL colour: white

    // A textured quad in clip space, (x, y) its lower-left corner, at depth -1; full: the whole
    // texture, else its part the viewport used. Nothing with DisableShader.
    void DrawScreenQuad(nTexture* texture, float x, float y, float width, float height, bool full);
    // The visible lights' volumes in wireframe (with the scene's callback) and, with
    // thumbnails, the four attribute targets at the upper left.
    void DrawDebugOverlay(bool thumbnails);
    void DrawShadowMapThumbnails();  // the six shadow maps along the bottom
    void DrawLightVolumesWireframe();
    static float DebugPointVolumeRadius(float range);                                     // range x (1 + (1 - cos 22.5) / cos 45)
    static float DebugSpotVolumeHalfSize(float range, float coneAngle, float edgeAngle);  // range x tan(cone + edge) / cos 45

private:
    struct Line
    {
        nVector from, to, colour;
    };

    nRenderer& m_renderer;
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLView& m_view;
    const nGLTargets& m_targets;
    nGLShadows& m_shadows;  // its maps are made when shown first
    Line* m_lines;          // kLineCapacity entries, made on first use
    int32_t m_lineCount;
    bool m_lineListFull;  // the overflow warning was given
};

#endif
