#ifndef N_GL3RENDERER_H
#define N_GL3RENDERER_H

#include <cstdint>

#include "render/nRenderer.h"
#include "drivers/gl/nGLDeferredFrame.h"
#include "drivers/gl/nGLDrawers.h"
#include "drivers/gl/nGLFixedFrame.h"
#include "drivers/gl/nGLFrameHost.h"
#include "drivers/gl/nGLOverlay.h"
#include "drivers/gl/nGLPostProcess.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLRecords.h"
#include "drivers/gl/nGLShadows.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"

class nGLWindow;
class nOrvex;
class nEmitter;
class nTerrain;
struct nTerrainNode;
struct nGLEntryPoints;

// An output window record: the system window and its drawing surface. The OpenGL renderer
// draws only into its own window, whose surface is the window itself.
struct nRenderOutput
{
    void* window;
    void* deviceContext;
};

// Looks an OpenGL entry point up by name: NULL when the driver does not offer it.
typedef void* (*nGLEntryPointLookup)(const char* name, void* context);

// The OpenGL renderer (id "gl2"): one window with one compatibility-profile context, and the
// parts that own the rest, each handed at construction what it may reach:
//   nGLStateCache     default GL state, texture units, cached setters, program uniforms
//   nGLTargets        device copies of textures and geometries, render targets, frame buffers
//   nGLView           matrices, viewport, clip plane, the passes' quads
//   nGLPrograms       the shader library, core programs, the material programs
//   nGLShadows        the shared shadow maps, drawn from each light
//   nGLPostProcess    the camera's effects and the presentation at the render scale
//   nGLDeferredFrame  attribute passes, lighting (lights' records, fog, occlusion, volumetric)
//   nGLFixedFrame     the fixed-function frame (with DisableShader) and the forward passes
//   nGLDrawers        geometry, emitter and terrain drawers, the fixed-function material path
//   nGLOverlay        lines, immediate triangles, text and the debug overlay
// The front opens and closes the device, answers the renderer interface by handing each call
// to its part, and dispatches the queued primitives of a pass to the drawers.
class nGL3Renderer : public nRenderer, public nGLRecords, private nGLFrameHost
{
public:
    // Builds the base part closed and current when asked, without window or context, and
    // clears AmbientOcclusion in the control word.
    nGL3Renderer(nOrvex* engine, bool makeCurrent);
    ~nGL3Renderer() override;  // closes when open

    nVector2& GetOutputSize(nVector2& out) override;  // the render target's picture size when one is set
    // With a bound camera: view := its inverse world matrix, projection := its projection,
    // frustum := its recomputed view volume. A bound item that is no camera sets the view only.
    void ApplyCamera() override;
    const char* GetName() override { return "OpenGL"; }
    const char* GetDescription() override;  // "OpenGL Deferred", "OpenGL Fixed-function" with DisableShader
    const char* GetVersion() override { return "0.97"; }

    // Output: window, context and presentation.
    // Refused with a warning when already open. Modes: 0 windowed, 1 full screen, 2 hidden,
    // anything else windowed with a warning. False, with the renderer fully closed and one
    // error line, when the window, the context or the entry points cannot be had.
    bool Open(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode) override;
    void Close() override;                                                 // frees every device resource, destroys the window; reusable
    bool Resize(int32_t width, int32_t height) override;                   // false for a 0 edge or when not open
    void UpdateOutputSize() override;                                      // output size := the window's drawable size
    void* GetWindowHandle() override;                                      // the system window, NULL when none
    bool SetupOutputWindow(void* window, nRenderOutput* output) override;  // only the renderer's own window
    void MakeCurrent(nRenderOutput* output) override;                      // makes the context current on the window
    void ReleaseOutput(nRenderOutput* output) override;
    void Present() override;  // pumps messages, then swaps; nothing in tool mode 1
    // Windows of a host are not supported: logs and refuses.
    bool OpenOnWindow(void* window, int32_t width, int32_t height, bool createContext);
    void FollowWindowSize();  // Resize to the window's drawable when it changed
    // The render scale and shadow-map size the registry asks for now (a game's engine.cfg, a
    // script's RendererRegistrySetKey): targets or maps of other sizes are made again.
    void FollowRegistrySettings();
    nGLWindow* GetWindow() const { return m_window; }
    // The render targets for an output of width x height (nGLTargets), with the view's ratios
    // and the material programs' normal-depth map. False when a target cannot be made.
    bool CreateRenderTargets(int32_t width, int32_t height);

    // The frame: the queued primitives sorted and drawn through the deferred frame, or the
    // fixed-function frame with DisableShader; then the lines and, with EnableDebug, the
    // debug overlay.
    void RenderQueue() override;
    // Each primitive of the list to its drawer, the list walked backwards in pass 1.
    void DrawPrimitiveList(nRenderablePrimitiveList* list, int32_t pass) override;
    const nRenderablePrimitive* GetCurrentPrimitive() const { return m_currentPrimitive; }  // the one being drawn
    virtual void DrawGeometry(int32_t pass, nGeometry* geometry);                           // of the current primitive's item
    virtual void DrawEmitter(int32_t pass, nEmitter* emitter);
    virtual void DrawTerrainPatch(nTerrainNode* patch, int32_t pass);

    // Programs (nGLPrograms).
    nShader* NewShader() override { return m_programs.NewShader(); }
    nShaderLibrary* GetShaderLibrary() const { return m_programs.GetShaderLibrary(); }

    // Matrices, viewport, clearing and immediate drawing (nGLView, nGLOverlay).
    void Clear(float red, float green, float blue, float depth, bool depthOnly) override;
    bool GrabToPicture(nPicture* picture) override;  // RGBA of the read buffer as BGRA8, first row at the top
    void CopyToTexture(nTexture* texture) override;
    void BindTargetTexture(nTexture* texture) override;  // NULL: the window
    void DrawLine(const nVector& from, const nVector& to, const nVector* colour) override { m_overlay.DrawLine(from, to, colour); }
    void DrawTriangle(const nVector& a, const nVector& b, const nVector& c, const nVector* colour, const nVector2* uvs,
                      nTexture* texture, uint32_t renderFlags) override;
    void Write(nRasterFont* font, const char* text, float x, float y, float size, bool keepAspect, int32_t alignment,
               const nVector* colour) override;
    bool CanWriteWith(nRasterFont* font) override;  // a font whose first page has a texture
    void SetViewMatrix(const nMatrix4& m) override { m_view.SetViewMatrix(m); }
    void SetProjectionMatrix(const nMatrix4& m) override;
    void SetModelMatrix(const nMatrix4& m) override { m_view.SetModelMatrix(m); }
    void ClearClipPlane() override { m_view.ClearClipPlane(); }
    void SetClipPlane(const nVector& point, const nVector& normal) override { m_view.SetClipPlane(point, normal); }
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override { m_view.SetViewport(x, y, width, height); }
    void GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override { m_view.GetViewport(x, y, width, height); }

    // Device copies (nGLTargets), materials (nGLPrograms) and lights (nGLDeferredFrame).
    bool SetupGeometry(nGeometry* geometry) override { return m_targets.SetupGeometry(geometry); }
    void FreeGeometry(nGeometry* geometry) override { m_targets.FreeGeometry(geometry); }
    void UpdateGeometry(nGeometry* geometry, int32_t first, int32_t count) override { m_targets.UpdateGeometry(geometry, first, count); }
    bool SetupTexture(nTexture* texture) override { return m_targets.SetupTexture(texture); }
    void FreeTexture(nTexture* texture) override { m_targets.FreeTexture(texture); }
    void UpdateTexture(nTexture* texture, const uint8_t* rgba, int32_t width, int32_t height, int32_t x, int32_t y) override;
    uint32_t GetTextureBytes() const { return m_targets.GetTextureBytes(); }
    uint32_t GetGeometryBytes() const { return m_targets.GetGeometryBytes(); }
    bool SetupMaterial(nMaterial* material) override { return m_programs.SetupMaterial(material); }
    void FreeMaterial(nMaterial* material) override { m_programs.FreeMaterial(material); }
    void UpdateMaterial(nMaterial* material) override { m_programs.UpdateMaterial(material); }
    bool SetupLight(nLight* light) override { return m_deferredFrame.SetupLight(light); }
    void FreeLight(nLight* light) override { m_deferredFrame.FreeLight(light); }
    void UpdateLight(nLight* light) override { m_deferredFrame.UpdateLight(light); }

    // Entry points (nGL3RendererExtensions.cpp). The driver lookup offers a name only when the
    // driver's extension string (or its version, for core names) says it has it.
    bool FetchExtensions();
    void SetEntryPointLookup(nGLEntryPointLookup lookup, void* context);  // NULL: the driver's
    static void* LookupDriverEntryPoint(const char* name);
    const nGLEntryPoints* GetEntryPoints() const { return m_gl; }
    int32_t GetDrawBufferCount() const { return m_drawBufferCount; }
    void CheckGLError(const char* text, int32_t number);  // logs the pending GL error, if any
    // The maximum anisotropy given to mipmapped textures: 16 with the extension, 1 without it
    // or on Mesa's llvmpipe, whose anisotropic filter takes seconds a pixel on a face seen
    // almost edge-on (its footprint grows with the texture coordinates' slope, unbounded).
    static float TextureAnisotropy(bool extension, const char* rasteriser);
    // Whether mipmap levels are made on the processor (nGLMipmaps.h): on Mesa's llvmpipe, whose
    // own generation compiles a blit program once per process, and makes the same levels.
    static bool MipmapsOnProcessor(const char* rasteriser);

    // The parts.
    nGLStateCache& GetStateCache() { return m_state; }
    nGLTargets& GetTargets() { return m_targets; }
    nGLView& GetView() { return m_view; }
    nGLPrograms& GetPrograms() { return m_programs; }
    nGLShadows& GetShadows() { return m_shadows; }
    nGLPostProcess& GetPostProcess() { return m_post; }
    nGLDeferredFrame& GetDeferredFrame() { return m_deferredFrame; }
    nGLFixedFrame& GetFixedFrame() { return m_fixedFrame; }
    nGLDrawers& GetDrawers() { return m_drawers; }
    nGLOverlay& GetOverlay() { return m_overlay; }

private:
    bool CreateOutputWindow(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode);
    bool CreateContext(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode);
    bool Startup(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode);
    void FreeResources(bool withContext);  // every device resource; without the context only forgotten
    void FreeRenderTargets();
    void* LookupEntryPoint(const char* name);
    // The bound camera lent to the shadow passes (nGLFrameHost).
    void SaveBoundCamera(nGLBoundCamera* bound) override;
    void RestoreBoundCamera(const nGLBoundCamera& bound) override;
    void BindCameraItem(nItem* camera) override { m_camera = camera; }

    nOrvex* m_engine;     // the hub it was made for; not owned, may be NULL
    nGLWindow* m_window;  // owned, NULL when none
    bool m_presentReady;  // the context was made current on the window
    bool m_externalWindow;
    int32_t m_windowMode;
    int32_t m_windowWidth;
    int32_t m_windowHeight;
    uint8_t m_bitsPerPixel;
    nGLEntryPoints* m_gl;  // owned
    nGLEntryPointLookup m_lookup;
    void* m_lookupContext;
    int32_t m_drawBufferCount;
    uint32_t m_occlusionQuery;
    const nRenderablePrimitive* m_currentPrimitive;

    // The parts, in the order they are made: each is handed only parts made before it.
    nGLStateCache m_state;
    nGLTargets m_targets;
    nGLView m_view;
    nGLPrograms m_programs;
    nGLShadows m_shadows;
    nGLPostProcess m_post;
    nGLFixedFrame m_fixedFrame;
    nGLDeferredFrame m_deferredFrame;
    nGLDrawers m_drawers;
    nGLOverlay m_overlay;
};

#endif
