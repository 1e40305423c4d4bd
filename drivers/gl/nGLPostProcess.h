#ifndef N_GLPOSTPROCESS_H
#define N_GLPOSTPROCESS_H

#include <cstdint>

#include "drivers/gl/nGLRecords.h"

class nRenderer;
class nShader;
class nTexture;
class nGLPrograms;
class nGLStateCache;
class nGLTargets;
class nGLView;
struct nGLEntryPoints;

// Post-processing: the bound camera's effects over the composed picture, in a fixed order,
// each taking (source, destination) render targets and saying whether it wrote the
// destination (the chain then swaps the two); then the presentation of the source at the
// render scale. Effects skipped: excluded in the renderer registry, a zero strength, or their
// program missing.
class nGLPostProcess : public nGLRecords
{
public:
    // renderer: the bound camera, the registry and the output texture.
    nGLPostProcess(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view, nGLTargets& targets,
                   nGLPrograms& programs);

    struct PostEffect
    {
        const char* name;  // the child of "PostProcess" asking for it
        bool (nGLPostProcess::*run)(int32_t source, int32_t destination);
    };
    static constexpr int32_t kPostEffectCount = 8;
    static const PostEffect kPostEffects[kPostEffectCount];
    void RenderPostProcess();
    bool PostEffectExcluded(const char* effect);                     // "PostProcess:Exclusion:<effect>" true in the renderer registry
    uint32_t GetPostEffectsRun() const { return m_postEffectsRun; }  // bit i: effect i wrote its destination last frame
    // source drawn at scale into target (NULL: fx0_map) of the bound frame buffer, through
    // program when it has one.
    void CopyToTarget(nTexture* source, float scale, nShader* program, nTexture* target);

    bool RenderMotionBlur(int32_t source, int32_t destination);
    bool RenderDepthOfField(int32_t source, int32_t destination);  // the result ends in the source: false
    bool RenderRadialBlur(int32_t source, int32_t destination);
    bool RenderBloom(int32_t source, int32_t destination);
    bool RenderChromaticDispersion(int32_t source, int32_t destination);
    bool RenderHueSaturation(int32_t source, int32_t destination);
    bool RenderSharpen(int32_t source, int32_t destination);
    bool RenderNoise(int32_t source, int32_t destination);

private:
    int32_t BeginPostPass(nShader* program, int32_t target);  // post frame buffer, target, program, inverse_buffer_size
    void EndPostPass();
    void RenderFastDepthOfField(int32_t source, float fStop, float focalDistance);
    void RenderFullDepthOfField(int32_t source, int32_t destination, float fStop, float focalDistance);
    int32_t RenderBloomStreaks();  // the target holding the streaks
    void DrawStreak(nShader* streak, float x, float y, float attenuation, int32_t result);
    void PresentPostSource(int32_t source, int32_t destination);
    // One presentation blit: the source holding the viewport at fromScale drawn at toScale
    // into target (-1: the output texture or the window).
    void PresentStep(int32_t source, float fromScale, float toScale, nShader* program, int32_t target = -1);
    void BindTargetSampler(nShader* program, int32_t unit, int32_t target, const char* uniform);

    nRenderer& m_renderer;
    const nGLEntryPoints* m_gl;
    nGLStateCache& m_state;
    nGLView& m_view;
    nGLTargets& m_targets;
    nGLPrograms& m_programs;
    uint32_t m_postEffectsRun;
};

#endif
