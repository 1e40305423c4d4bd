#ifndef N_GLDRAWERS_H
#define N_GLDRAWERS_H

#include <cstdint>

#include "drivers/gl/nGLRecords.h"

class nEmitter;
class nGeometry;
class nItem;
class nMaterial;
class nRenderer;
class nTerrain;
struct nTerrainNode;
struct nMaterialStage;
class nGLPrograms;
class nGLShadows;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// The drawers of the primitives of a pass: geometry (each batch by the fixed-function drawer
// or by the shader drawer with its material's program), emitters (live particles as quads
// facing the viewer) and terrain patches (through shared buffers), with the fixed-function
// material path they share (colours, blending, a chain of texture units reproducing the
// material's stages).
class nGLDrawers : public nGLRecords
{
public:
    // renderer: the system flags, fog, bound camera and statistics; shadows: the viewer of
    // the shadow-map pass.
    nGLDrawers(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view, const nGLTargets& targets,
               nGLPrograms& programs, const nGLShadows& shadows);
    ~nGLDrawers();

    // Geometry drawer: which drawer draws a primitive of a material in a pass, and the
    // drawing of a geometry placed by item (NULL: at the origin).
    enum GeometryDrawer
    {
        DrawerNone = 0,
        DrawerFixedFunction,
        DrawerShader
    };
    static int32_t SelectGeometryDrawer(int32_t pass, uint32_t renderFlags, bool alpha, bool fixedFunctionRenderer);
    void DrawGeometry(int32_t pass, nGeometry* geometry, nItem* item);
    // Emitter drawer: whether an emitter of a material draws in a pass (the blended forward
    // pass 1 for fixed-function materials or renderer; passes 2, 3 and 5 otherwise), and the
    // drawing of its live particles as camera-facing quads, far to near.
    static bool EmitterDrawsInPass(int32_t pass, uint32_t renderFlags, bool fixedFunctionRenderer);
    void DrawEmitter(int32_t pass, nEmitter* emitter);
    // Terrain drawer: one quadtree node as a 64 x 64-quad patch in passes 2 (material program),
    // 3 (the layers blended by the blend map, else the material program) and 5 (depth only).
    void DrawTerrainPatch(nTerrainNode* patch, int32_t pass);
    // A patch's staging block: kTerrainFloats floats, positions (patch steps), then normals and
    // texture coordinates unless positionsOnly. Vertices past the grid are drawn onto its edge
    // with the edge's samples, so no sample outside the grid is read.
    static const int32_t kTerrainNormalFloats = 65 * 65 * 3;
    static const int32_t kTerrainUVFloats = 65 * 65 * 6;
    static const int32_t kTerrainFloats = 65 * 65 * 8;
    static void FillTerrainPatch(const nTerrain& terrain, const nTerrainNode& node, bool positionsOnly, float* staging);
    void FreeDeviceObjects(bool withContext);  // the terrain buffers and (with the context) the white texture

    // Fixed-function material path: what a material sets before a draw without a program.
    void ApplyMaterialBlending(nMaterial* material);
    void ApplyMaterialState(nMaterial* material);
    void ApplyMaterialColours(nMaterial* material);  // the colours a material's programs read as material parameters
    bool ApplyMaterialTextures(nMaterial* material, const GL_Batch* batch, float alphaFactor);
    void BindStageTexture(const nMaterialStage* stage, int32_t unit);
    void SetupStageTexCoords(const nMaterialStage* stage, int32_t unit, const GL_Batch* batch);
    uint32_t GetWhiteTexture();                     // 1x1 white, made on first use
    static float FixedShininess(float glossiness);  // glossiness x 256, at most 128

private:
    void DrawBatchFixedFunction(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item);
    void DrawBatchShader(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item);
    void BindBatchArrays(int32_t pass, const GL_Batch& batch, bool colours);
    void UnbindBatchArrays();
    bool CreateTerrainBuffers();                                           // false (logged) without memory or buffer objects
    bool BindTerrainLayers(nTerrain& terrain, const nTerrainNode& patch);  // false without the layers program

    nRenderer& m_renderer;
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLView& m_view;
    const nGLTargets& m_targets;
    nGLPrograms& m_programs;
    const nGLShadows& m_shadows;
    uint32_t m_whiteTexture;  // untextured materials
    // Terrain patches: shared quad indices and vertex buffer with its staging block, made on
    // first use and kept until the renderer closes.
    uint32_t m_terrainIndexBuffer;
    uint32_t m_terrainVertexBuffer;
    float* m_terrainStaging;
};

#endif
