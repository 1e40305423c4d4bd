#ifndef N_GLTARGETS_H
#define N_GLTARGETS_H

#include <cstdint>

#include "core/nSharedObject.h"
#include "drivers/gl/nGLRecords.h"

class nOrvex;
class nRenderer;
class nGeometry;
class nTexture;
class nGLStateCache;
struct nGLEntryPoints;

// Device copies and render targets: geometries as vertex and index buffers (filled through a
// staging block), textures, the deferred frame's render targets at the render scale, and the
// frame buffers the frame draws into (post-processing and attributes). Counts the bytes of
// textures and geometries on the device.
class nGLTargets : public nGLRecords
{
public:
    // renderer: the open state, the system flags, the clean-on-set-up setting and the registry.
    nGLTargets(nRenderer& renderer, nOrvex* engine, const nGLEntryPoints* gl, nGLStateCache& state);
    ~nGLTargets();  // frees the staging block

    // Geometries. Converts the geometry into triangle-list batches and uploads them
    // (SetupGeometryBatches). False with one error line when closed, empty, without any
    // triangle to draw, or on failure; a refused geometry is left without device data.
    bool SetupGeometry(nGeometry* geometry);
    void FreeGeometry(nGeometry* geometry);
    void UpdateGeometry(nGeometry* geometry, int32_t first, int32_t count);  // updates nothing
    // Fills one batch record from its source: buffers created and filled, layout offsets,
    // palette copied, vertex bytes added to the geometry bytes. False with a log line when a
    // buffer cannot be made; the record then holds whatever was made, for the caller to free.
    bool SetupBatch(GL_Batch& batch, const GL_BatchSource& source);
    void FreeBatch(GL_Batch& batch);  // deletes its buffers, subtracts its vertex bytes
    // Puts a geometry on the device from its triangle-list batches: one record per batch,
    // hung on the geometry, then the CPU copy cleaned as the clean flag says (never the
    // device copy just made). On any failure everything made is freed and the geometry is
    // left without device data.
    bool SetupGeometryBatches(nGeometry* geometry, const GL_BatchSource* batches, int32_t count);
    void FreeStaging();

    // Textures.
    bool SetupTexture(nTexture* texture);  // false when not open or nothing could be made
    void FreeTexture(nTexture* texture);
    void UpdateTexture(nTexture* texture, const uint8_t* rgba, int32_t width, int32_t height, int32_t x, int32_t y);
    // A render-target texture of the size and kind in target: made (mipmaps off, render-target
    // flag) or its device copy freed and set up again. target is released when set-up fails.
    void CreateRenderTargetTexture(nSharedPtr<nTexture>& target, nOrvex* engine, const char* name, int32_t width, int32_t height,
                                   int32_t kind);
    void SetTextureAnisotropy(float anisotropy) { m_textureAnisotropy = anisotropy; }  // of mipmapped textures; 1: none
    void SetMipmapsOnProcessor(bool on) { m_mipmapsOnProcessor = on; }                 // else the driver makes them
    uint32_t GetTextureBytes() const { return m_textureBytes; }
    uint32_t GetGeometryBytes() const { return m_geometryBytes; }

    // Frame buffers: made at start-up with shaders; freed with the context, or forgotten
    // without it.
    void CreateFramebuffers();
    void FreeFramebuffers(bool withContext);
    uint32_t GetPostFramebuffer() const { return m_postFramebuffer; }
    uint32_t GetGBufferFramebuffer() const { return m_gbufferFramebuffer; }

    // Render targets. The target set for an output of width x height (render scale, square
    // targets), made or resized; the attribute frame buffer gets its depth and first attribute
    // target. False when a target cannot be made. The velocity target waits for its first use:
    // the passes that read or draw it ask for it first (Prepare).
    bool CreateRenderTargets(int32_t width, int32_t height);
    bool Prepare(int32_t which);  // a waiting target made at the set's size; false when it is not there
    void FreeRenderTargets();
    void ForgetDeviceCopies();                              // the targets' device copies dropped: they went with the context
    float RenderScaleSetting(float* asked);                 // "Antialising:Sample;" when enabled, else 1; held to 1..4
    nTexture* GetRenderTargetTexture(int32_t which) const;  // NULL outside the set or when not made (yet)
    GL_TextureData* GetTargetData(int32_t which) const;     // its device copy; NULL when none
    bool HasTargets() const { return m_targets[TargetCompose].IsValid(); }
    void AttachColour(int32_t attachment, int32_t target);  // to the bound frame buffer; -1 target: detach
    void SetTargetFiltering(int32_t target, bool linear);
    float GetBufferWidth() const { return m_bufferSize[0]; }
    float GetBufferHeight() const { return m_bufferSize[1]; }
    const float* GetInverseBufferSize() const { return m_inverseBufferSize; }  // two floats
    float GetRenderScale() const { return m_renderScale; }
    int32_t GetEffectDivisor() const { return m_effectDivisor; }  // the effect targets' size divisor
    void ResetDepthTargetFallback() { m_noDepth32Target = false; }

private:
    // letGo: the source's pixels are freed as soon as the driver and the levels made here no
    // longer read them (a picture does not wait beside its texture for the end of the upload).
    void UploadTexture(nTexture* texture, nTexture* source, GL_TextureData* data, bool compressed, bool letGo);
    bool MayCompress(const nTexture* texture) const;
    bool MakeTarget(int32_t which);                     // false with its line when it cannot be made
    void* BeginBuffer(uint32_t* name, uint32_t bytes);  // staging block or NULL
    void EndBuffer();

    nRenderer& m_renderer;
    nOrvex* m_engine;  // not owned, may be NULL
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    void* m_staging;  // staging block of the buffer being filled
    uint32_t m_stagingBytes;
    uint32_t m_textureBytes;
    uint32_t m_geometryBytes;
    float m_textureAnisotropy;
    bool m_mipmapsOnProcessor;
    bool m_noDepth32Target;
    uint32_t m_postFramebuffer;
    uint32_t m_gbufferFramebuffer;
    nSharedPtr<nTexture> m_targets[TargetCount];
    float m_bufferSize[2];
    float m_inverseBufferSize[2];
    float m_renderScale;
    int32_t m_effectDivisor;
    int32_t m_colourKind;         // of the colour targets, as the set was made
    bool m_waiting[TargetCount];  // sized with the set, made at its first use
};

#endif
