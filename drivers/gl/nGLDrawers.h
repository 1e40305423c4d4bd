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
class nGL3Shader;
class nGLPrograms;
struct GL3_CompiledRenderMap;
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
    // Shader runs (nGLShaderRuns.cpp): between BeginListDraws and EndListDraws, consecutive
    // draws of one batch with one material share their set-up. The first draw binds the
    // arrays, program, textures and uniforms; the next ones set only what follows the object
    // (its matrix, the uniforms read from it, its skin palette) and draw; the set-up is undone
    // once, when a draw of another batch, material or drawer comes (EndShaderRun) or the list
    // ends. Off (SetShaderRuns), every draw binds and unbinds alone: the plain form.
    void BeginListDraws() { m_drawingList = true; }
    void EndListDraws();
    void EndShaderRun();  // undoes the open run's set-up; nothing when none is open
    void SetShaderRuns(bool on) { m_shaderRuns = on; }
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
    // Draws with the material's program of the pass; keepBound leaves the set-up bound for a
    // next draw of the same batch and material, else undoes it.
    void DrawBatchShader(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item, bool keepBound);
    struct ShaderRun
    {
        int32_t pass;
        const GL_Batch* batch;
        const nMaterial* material;
        nGL3Shader* program;
        const GL3_CompiledRenderMap* map;  // NULL in the velocity pass
        int32_t enabled[4];                // the attribute arrays the run enabled, -1 for none
    };
    bool ContinuesShaderRun(int32_t pass, const GL_Batch& batch, const nMaterial* material) const;
    bool BeginShaderRun(int32_t pass, GL_Batch& batch, nMaterial* material, nItem* item);  // false: nothing bound
    void DrawShaderRunObject(GL_Batch& batch, nItem* item, bool first);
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
    ShaderRun m_run;
    bool m_runOpen = false;
    bool m_shaderRuns = true;
    bool m_drawingList = false;
};

#endif
