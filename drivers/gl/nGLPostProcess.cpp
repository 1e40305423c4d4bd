// Post-processing: the camera's chain of effects over the composed picture, ping-ponging
// between two full-size targets, and the presentation of the result at the render scale.
#include "drivers/gl/nGLPostProcess.h"

#include <cmath>

#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "render/nRenderer.h"
#include "drivers/gl/nGL3Shader.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "drivers/gl/nGLPrograms.h"
#include "drivers/gl/nGLStateCache.h"
#include "drivers/gl/nGLTargets.h"
#include "drivers/gl/nGLView.h"
#include "resources/nTexture.h"
#include "scene/nItem.h"

namespace {

// The value is π/4 radians, 45°, so the default streak direction (cos, sin) is about (0.707,
// 0.707).
const float kQuarterTurn = 0.78539816339745f;  // the streak's default angle

// camera is dereferenced, so it must not be null; the effects reach this only through the chain,
// which runs only with a camera. A missing tag leaves the fallback.
float CameraFloat(nItem* camera, const char* path, float fallback)
{
    nMetaTag* tag = camera->GetRegistry().FindPath(path);
    float value = fallback;
    if (tag) ReadTagFloat(tag, value);  // a float, or a whole number written for one
    return value;
}

// A missing tag, or one whose value does not read as a boolean, gives the fallback.
bool CameraBool(nItem* camera, const char* path, bool fallback)
{
    nMetaTag* tag = camera->GetRegistry().FindPath(path);
    bool value = fallback;
    if (tag && !tag->GetValue().GetBool(&value)) value = fallback;
    return value;
}

// Performs the same lookup in a registry other than the camera's; every caller here passes the
// renderer's registry.
bool RegistryBool(nLinkedListId& registry, const char* path, bool fallback)
{
    nMetaTag* tag = FindMetaTagByPath(&registry, path, false);
    bool value = fallback;
    if (tag && !tag->GetValue().GetBool(&value)) value = fallback;
    return value;
}

// True for 2, 4, 8, ... (a scale presented by halving steps).
bool IsPowerOfTwoScale(float scale)
{
    // Halving by 0.5 is exact in float, so only a power of two ends on exactly 1. For example, 8
    // gives 4, 2, 1 (true) and 6 gives 3, 1.5, 0.75 (false). Anything below 2, including 1, is
    // false.
    if (scale < 2.0f) return false;
    float a = scale;
    while (a > 1.0f) a *= 0.5f;
    return a == 1.0f;
}

}

// ---------------------------------------------------------------------------------------------
// The chain

nGLPostProcess::nGLPostProcess(nRenderer& renderer, const nGLEntryPoints* gl, nGLStateCache& state, nGLView& view,
                               nGLTargets& targets, nGLPrograms& programs)
    : m_renderer(renderer), m_gl(gl), m_state(state), m_view(view), m_targets(targets), m_programs(programs), m_postEffectsRun(0)
{
}

// The effects run in the table's order, whatever order the camera's tags are in; bit i of
// m_postEffectsRun stands for entry i.
const nGLPostProcess::PostEffect nGLPostProcess::kPostEffects[nGLPostProcess::kPostEffectCount] = {
    {"MotionBlur", &nGLPostProcess::RenderMotionBlur},
    {"Dof", &nGLPostProcess::RenderDepthOfField},
    {"RadialBlur", &nGLPostProcess::RenderRadialBlur},
    {"Bloom", &nGLPostProcess::RenderBloom},
    {"ChromDisp", &nGLPostProcess::RenderChromaticDispersion},
    {"HueSaturation", &nGLPostProcess::RenderHueSaturation},
    {"Sharpen", &nGLPostProcess::RenderSharpen},
    {"Noise", &nGLPostProcess::RenderNoise}};

void nGLPostProcess::RenderPostProcess()
{
    // Without the post framebuffer nothing happens, not even presentation.
    if (!m_targets.GetPostFramebuffer()) return;
    // 1. The pair: the composed picture and the free attribute target.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    // The pair ping-pongs: each effect reads source and writes destination, then the two swap.
    int32_t source = TargetCompose, destination = TargetAttr3;
    // The mask is cleared each call, so it records only this frame's effects.
    m_postEffectsRun = 0;
    // 2. The camera's effects, in order, skipping the excluded ones.
    if (m_renderer.GetCamera() && m_renderer.GetCamera()->GetRegistry().FindPath("PostProcess;")) {
        for (int32_t i = 0; i < kPostEffectCount; ++i) {
            const PostEffect& effect = kPostEffects[i];
            nString path("PostProcess:");
            path += effect.name;
            path += ";";
            if (!m_renderer.GetCamera()->GetRegistry().FindPath(path.GetCStr())) continue;
            // The renderer's registry can switch an effect off for every camera with
            // "PostProcess:Exclusion:<name>;" set true.
            if (PostEffectExcluded(effect.name)) continue;
            m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
            // false means the destination holds nothing new: the effect was off, a program was
            // missing, or, for depth of field, the result was written back into the source. Then
            // no swap happens and the effect's bit stays clear.
            if (!(this->*effect.run)(source, destination)) continue;
            m_postEffectsRun |= 1u << i;
            const int32_t swap = source;
            // After one effect the picture is in TargetAttr3 and TargetCompose becomes the scratch
            // target; after two effects it is back in TargetCompose.
            source = destination, destination = swap;
        }
    }
    // 3. Presentation; 4. a clean state.
    PresentPostSource(source, destination);
    glDisable(GL_BLEND);
    m_gl->UseProgramObjectARB(0);
    m_state.ResetTextureUnits(0);
}

bool nGLPostProcess::PostEffectExcluded(const char* effect)
{
    nString path("PostProcess:Exclusion:");
    path += effect;
    path += ";";
    return RegistryBool(m_renderer.GetRegistry(), path.GetCStr(), false);
}

// Binds the post framebuffer with target as colour attachment 0 and makes program current. A zero
// handle skips the uniform, and the callers that check it give up the pass.
int32_t nGLPostProcess::BeginPostPass(nShader* program, int32_t target)
{
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    m_targets.AttachColour(0, target);
    const int32_t handle = m_state.UseProgram(program);
    if (handle) m_state.SetUniform2f(handle, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    return handle;
}

void nGLPostProcess::EndPostPass()
{
    // After each pass, fixed function is current and the units from 0 up are reset, so the next
    // pass starts with clean units.
    m_gl->UseProgramObjectARB(0);
    m_state.ResetTextureUnits(0);
}

// ---------------------------------------------------------------------------------------------
// Effects

bool nGLPostProcess::RenderMotionBlur(int32_t source, int32_t destination)
{
    // The exclusion is also read here; when set, the effect returns false and the picture stays in
    // source.
    if (RegistryBool(m_renderer.GetRegistry(), "PostProcess:Exclusion:MotionBlur;", false)) return false;
    const float strength = CameraFloat(m_renderer.GetCamera(), "PostProcess:MotionBlur:Strength;", 0.5f);
    // A strength of 0 turns the effect off; without a tag the strength is 0.5.
    if (strength == 0.0f) return false;
    nShader* shader = m_programs.GetCoreShader("core::motionblur");
    // The velocity target is prepared before the pass samples it on unit 1.
    m_targets.Prepare(TargetVelocity);
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    m_state.SetUniform2f(program, "inverse_display_size", m_view.GetInverseViewportSize()[0], m_view.GetInverseViewportSize()[1]);
    m_state.SetUniform1f(program, "strength", strength);
    // Samplers sit on units 0, 1 and 2: normal and depth, velocity, then the picture so far.
    BindTargetSampler(shader, 0, TargetAttr0, "nrm_dpth");
    BindTargetSampler(shader, 1, TargetVelocity, "velocity_map");
    BindTargetSampler(shader, 2, source, "pp_input");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

bool nGLPostProcess::RenderDepthOfField(int32_t source, int32_t destination)
{
    const float fStop = CameraFloat(m_renderer.GetCamera(), "PostProcess:Dof:FStop;", 0.0f);
    const float focalDistance = CameraFloat(m_renderer.GetCamera(), "PostProcess:Dof:FDist;", 0.0f);
    // Both tags default to 0, so depth of field runs only when the camera sets a non-zero f-stop
    // and a non-zero focal distance.
    if (fStop == 0.0f || focalDistance == 0.0f) return false;
    // The fast path runs unless the renderer's registry sets Fast to false.
    if (RegistryBool(m_renderer.GetRegistry(), "PostProcess:Dof:Fast;", true)) RenderFastDepthOfField(source, fStop, focalDistance);
    else RenderFullDepthOfField(source, destination, fStop, focalDistance);
    // The blurred picture always ends in the source.
    return false;
}

void nGLPostProcess::RenderFastDepthOfField(int32_t source, float fStop, float focalDistance)
{
    nShader* across = m_programs.GetCoreShader("core::h_dof");
    nShader* down = m_programs.GetCoreShader("core::v_dof");
    // Without both blur programs the source is left as it is.
    if (!across || !down) return;
    // 1. A quarter-size copy; 2, 3. blurred across and down by the distance from focus.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    // A copy of the source, scaled by the effect divisor, goes into Fx0 through no program.
    CopyToTarget(m_targets.GetRenderTargetTexture(source), (float)m_targets.GetEffectDivisor(), 0, m_targets.GetRenderTargetTexture(TargetFx0));
    const struct
    {
        nShader* shader;
        int32_t from, to;
    } steps[] = {{across, TargetFx0, TargetFx1}, {down, TargetFx1, TargetFx0}};
    for (const auto& step : steps) {
        const int32_t program = BeginPostPass(step.shader, step.to);
        m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
        m_state.SetUniform1f(program, "blur_size", 32.0f);
        m_state.SetUniform1f(program, "f_stop", fStop);
        m_state.SetUniform1f(program, "focal_distance", focalDistance);
        BindTargetSampler(step.shader, 0, step.from, "source");
        BindTargetSampler(step.shader, 1, TargetAttr0, "nrm_dpth");
        m_view.DrawBufferQuad();
        EndPostPass();
    }
    // 4. Over the source where it is out of focus (the blurred alpha is the sharpness).
    m_state.ResetTextureUnits(1);
    m_targets.AttachColour(0, source);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    // Alpha writes are masked, so the source keeps its own alpha, the opacity that presentation
    // relies on.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    // The blend gives blurred x (1 - a) + source x a, with a the blurred alpha: a = 1 keeps the
    // source as it is, and a = 0.25 gives 75% blurred and 25% source.
    glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
    // Fx0 is drawn through fixed function, since EndPostPass left program 0 current.
    m_state.BindTextureData(0, m_targets.GetTargetData(TargetFx0));
    m_view.DrawBufferQuad();
    glPopAttrib();
    m_state.ResetTextureUnits(0);
}

void nGLPostProcess::RenderFullDepthOfField(int32_t source, int32_t destination, float fStop, float focalDistance)
{
    nShader* radius = m_programs.GetCoreShader("core::dof_radius");
    nShader* spread = m_programs.GetCoreShader("core::dof_spread");
    nShader* blur = m_programs.GetCoreShader("core::dof_blur");
    // Optional programs: without all three the picture is left as it is.
    if (!radius || !spread || !blur) return;
    // TargetVelocity is reused to hold each pixel's circle of confusion, written by the first of
    // three passes.
    m_targets.Prepare(TargetVelocity);  // the circles of confusion
    // These are the viewport's width and height in buffer pixels: its size times the render scale.
    const float viewportWidth = m_view.GetViewportBox()[2] * m_targets.GetRenderScale(), viewportHeight = m_view.GetViewportBox()[3] * m_targets.GetRenderScale();
    int32_t program = BeginPostPass(radius, TargetVelocity);
    m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
    // The blur size is 20 x height / width, so a 1920 x 1080 viewport gives 11.25; a zero width
    // gives 0.
    m_state.SetUniform1f(program, "blur_size", viewportWidth > 0.0f ? 20.0f * viewportHeight / viewportWidth : 0.0f);
    m_state.SetUniform1f(program, "f_stop", fStop);
    m_state.SetUniform1f(program, "f_dist", focalDistance);
    BindTargetSampler(radius, 0, TargetAttr0, "nrm_dpth");
    m_view.DrawBufferQuad();
    EndPostPass();
    // The spread pass takes the source and the circles, with noise, into the destination. The blur
    // pass then writes the destination back into the source, which is why RenderDepthOfField
    // returns false.
    program = BeginPostPass(spread, destination);
    m_state.SetUniform2f(program, "display_buffer_ratio", m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
    BindTargetSampler(spread, 0, source, "source");
    BindTargetSampler(spread, 1, TargetVelocity, "coc_texture");
    m_state.BindTextureSampler(spread, 2, m_programs.GetNoiseTexture(), "noise_texture");
    m_view.DrawBufferQuad();
    EndPostPass();
    program = BeginPostPass(blur, source);
    m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
    BindTargetSampler(blur, 0, destination, "source");
    BindTargetSampler(blur, 1, TargetVelocity, "coc_texture");
    m_view.DrawBufferQuad();
    EndPostPass();
}

bool nGLPostProcess::RenderRadialBlur(int32_t source, int32_t destination)
{
    const float strength = CameraFloat(m_renderer.GetCamera(), "PostProcess:RadialBlur:Strength;", 0.25f);
    // A strength of 0 turns the effect off; the default is 0.25.
    if (strength == 0.0f) return false;
    nShader* shader = m_programs.GetCoreShader("core::radial_blur");
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    const float x = CameraFloat(m_renderer.GetCamera(), "PostProcess:RadialBlur:CenterX;", 0.5f);
    const float y = CameraFloat(m_renderer.GetCamera(), "PostProcess:RadialBlur:CenterY;", 0.5f);
    m_state.SetUniform2f(program, "display_buffer_ratio", m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    // The centre's viewport fractions become buffer coordinates: with a ratio of 2 across, x = 0.5
    // becomes 0.25.
    m_state.SetUniform2f(program, "center", x / m_view.GetBufferToViewport()[0], y / m_view.GetBufferToViewport()[1]);
    // The program receives a tenth of the strength: the default 0.25 arrives as 0.025.
    m_state.SetUniform1f(program, "strength", strength * 0.1f);
    BindTargetSampler(shader, 0, source, "source");
    m_state.BindTextureSampler(shader, 1, m_programs.GetNoiseTexture(), "noise_texture");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

bool nGLPostProcess::RenderBloom(int32_t source, int32_t destination)
{
    const float strength = CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Strength;", 1.0f);
    if (strength == 0.0f) return false;
    nShader* bright = m_programs.GetCoreShader("core::hdr_no_ldr");
    nShader* combine = m_programs.GetCoreShader("core::tone_mapping");
    if (!bright || !combine) return false;
    const float viewportWidth = m_view.GetViewportBox()[2] * m_targets.GetRenderScale(), viewportHeight = m_view.GetViewportBox()[3] * m_targets.GetRenderScale();

    // 1. Bright pass into hdr_map.
    int32_t program = m_state.UseProgram(bright);
    m_state.SetUniform1f(program, "strength", strength);
    m_state.SetUniform1f(program, "exponent", CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Exponent;", 4.0f));
    m_state.SetUniform1f(program, "threshold", CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Threshold;", 0.95f));
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    // The bright pass draws the source, at the effect divisor's scale, through the bright program
    // into TargetHdr.
    CopyToTarget(m_targets.GetRenderTargetTexture(source), (float)m_targets.GetEffectDivisor(), bright, m_targets.GetRenderTargetTexture(TargetHdr));

    // 2. Blurred both ways. The across pass takes its reach over the viewport's height and
    // the down pass over its width, as the effect has always been tuned.
    const float radius = CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Radius;", 12.0f);
    nShader* across = m_programs.GetCoreShader("core::h_gaussian_blur");
    nShader* down = m_programs.GetCoreShader("core::v_gaussian_blur");
    // A radius of 0.01 or less, or a missing blur program, leaves the bright pass unblurred. With
    // the default 12 on a 1080-pixel-high viewport, the across pass gets 12 / 1080, about 0.011.
    if (radius > 0.01f && across && down) {
        const struct
        {
            nShader* shader;
            int32_t from, to;
            float size;
        } steps[] = {
            {across, TargetHdr, TargetFx1, radius / viewportHeight}, {down, TargetFx1, TargetHdr, radius / viewportWidth}};
        for (const auto& step : steps) {
            program = BeginPostPass(step.shader, step.to);
            m_state.SetUniform1f(program, "blur_size", step.size);
            m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
            BindTargetSampler(step.shader, 0, step.from, "source");
            m_view.DrawBufferQuad();
            EndPostPass();
        }
    }

    // 3. Streaks.
    const int32_t glow = CameraBool(m_renderer.GetCamera(), "PostProcess:Bloom:Streak:Enabled;", false) ? RenderBloomStreaks() : TargetHdr;

    // 4. Combined with the source into the destination.
    program = BeginPostPass(combine, destination);
    m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
    m_state.SetUniform1f(program, "strength", strength);
    BindTargetSampler(combine, 0, source, "source");
    BindTargetSampler(combine, 1, glow, "bloom");
    m_view.DrawBufferQuad();
    EndPostPass();
    return true;
}

int32_t nGLPostProcess::RenderBloomStreaks()
{
    nShader* streak = m_programs.GetCoreShader("core::light_streak");
    if (!streak) return TargetHdr;
    const float angle = CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Streak:Angle;", kQuarterTurn);
    const float attenuation = CameraFloat(m_renderer.GetCamera(), "PostProcess:Bloom:Streak:Attenuation;", 0.9f);
    const bool cross = CameraBool(m_renderer.GetCamera(), "PostProcess:Bloom:Streak:CrossShaped;", false);
    // The first streak's direction is the unit vector at angle.
    const float c = std::cos(angle), s = std::sin(angle);
    DrawStreak(streak, c, s, attenuation, TargetFx1);
    if (!cross) return TargetFx1;
    // (-s, c) is the first direction turned by 90°, so 45° becomes 135°. Fx1 still holds the first
    // streak, because DrawStreak writes only Fx0 and its result.
    DrawStreak(streak, -s, c, attenuation, TargetFx2);
    // The two streaks averaged into the second: a cross spreads the glow along both its lines,
    // as brightly as one streak along one.
    m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
    m_targets.AttachColour(0, TargetFx2);
    m_gl->UseProgramObjectARB(0);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendColor(0.5f, 0.5f, 0.5f, 0.5f);
    // Both blend factors are 0.5, giving 0.5 x Fx1 + 0.5 x Fx2: texel values 0.8 and 0.2 give 0.5.
    glBlendFunc(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR);
    m_state.BindTextureData(0, m_targets.GetTargetData(TargetFx1));
    m_view.DrawFullScreenQuad(true, 4.0f, 4.0f, m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    glPopAttrib();
    m_state.ResetTextureUnits(0);
    return TargetFx2;
}

void nGLPostProcess::DrawStreak(nShader* streak, float x, float y, float attenuation, int32_t result)
{
    // The four passes alternate: TargetHdr into Fx0, Fx0 into result, result into Fx0, then Fx0
    // into result. The last pass therefore ends in result.
    const int32_t targets[4] = {TargetFx0, result, TargetFx0, result};
    int32_t from = TargetHdr;
    for (int32_t pass = 0; pass < 4; ++pass) {
        const int32_t program = BeginPostPass(streak, targets[pass]);
        m_state.SetUniform2f(program, "streak_direction", x, y);
        m_state.SetUniform1f(program, "streak_attenuation", attenuation);
        m_state.SetUniform1f(program, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
        // The program receives the pass number, 0 to 3, as a float.
        m_state.SetUniform1f(program, "pass", (float)pass);
        BindTargetSampler(streak, 0, from, "source");
        m_view.DrawBufferQuad();
        EndPostPass();
        // Each pass reads what the pass before it wrote.
        from = targets[pass];
    }
}

bool nGLPostProcess::RenderChromaticDispersion(int32_t source, int32_t destination)
{
    const float width = CameraFloat(m_renderer.GetCamera(), "PostProcess:ChromDisp:Width;", 2.0f);
    // A width of 0 turns the effect off; the default is 2.
    if (width == 0.0f) return false;
    nShader* shader = m_programs.GetCoreShader("core::chromatic_dispersion");
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    m_state.SetUniform1f(program, "width", width);
    BindTargetSampler(shader, 0, source, "compose_alpha");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

bool nGLPostProcess::RenderHueSaturation(int32_t source, int32_t destination)
{
    const float h = CameraFloat(m_renderer.GetCamera(), "PostProcess:HueSaturation:H;", 1.0f);
    const float s = CameraFloat(m_renderer.GetCamera(), "PostProcess:HueSaturation:S;", 1.0f);
    const float l = CameraFloat(m_renderer.GetCamera(), "PostProcess:HueSaturation:L;", 1.0f);
    const float least = 0.000001f;
    // The pass is skipped only when all three values are within 1e-6 of 1, where it would change
    // nothing; S = 1.2 alone is enough to run it.
    if (std::fabs(h - 1.0f) < least && std::fabs(s - 1.0f) < least && std::fabs(l - 1.0f) < least) return false;
    nShader* shader = m_programs.GetCoreShader("core::hsl");
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    m_state.SetUniform1f(program, "H", h);
    m_state.SetUniform1f(program, "S", s);
    m_state.SetUniform1f(program, "L", l);
    BindTargetSampler(shader, 0, source, "compose_alpha");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

bool nGLPostProcess::RenderSharpen(int32_t source, int32_t destination)
{
    const float strength = CameraFloat(m_renderer.GetCamera(), "PostProcess:Sharpen:Strength;", 1.0f);
    if (strength == 0.0f) return false;
    nShader* shader = m_programs.GetCoreShader("core::sharpen");
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    m_state.SetUniform1f(program, "strength", strength);
    BindTargetSampler(shader, 0, source, "source");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

bool nGLPostProcess::RenderNoise(int32_t source, int32_t destination)
{
    const float strength = CameraFloat(m_renderer.GetCamera(), "PostProcess:Noise:Strength;", 0.25f);
    // A strength of 0 turns the effect off; the default is 0.25.
    if (strength == 0.0f) return false;
    nShader* shader = m_programs.GetCoreShader("core::noise");
    const int32_t program = BeginPostPass(shader, destination);
    if (!program) return false;
    m_state.SetUniform1f(program, "strength", strength);
    m_state.SetUniform1f(program, "monochromatic", CameraFloat(m_renderer.GetCamera(), "PostProcess:Noise:Monochromatic;", 0.0f));
    m_state.SetUniform1f(program, "luma_bias", CameraFloat(m_renderer.GetCamera(), "PostProcess:Noise:LumaBias;", 0.5f));
    // Two new random numbers each call let the grain change from frame to frame.
    const float a = nRandFloat(1.0f);
    const float b = nRandFloat(1.0f);
    m_state.SetUniform1f(program, "random_a", a);
    m_state.SetUniform1f(program, "random_b", b);
    BindTargetSampler(shader, 0, source, "source");
    m_state.BindTextureSampler(shader, 1, m_programs.GetNoiseTexture(), "noise_texture");
    m_view.DrawFullScreenQuad(false, 1.0f, 1.0f, 1.0f, 1.0f);
    EndPostPass();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Presentation

void nGLPostProcess::PresentPostSource(int32_t source, int32_t destination)
{
    const float s = m_targets.GetRenderScale();
    nShader* blit = m_programs.GetCoreShader("core::blit_layer_alpha");
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_FOG);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (s == 1.0f || !blit) {
        // The source at its own size (without the blit program, whatever the scale, the
        // scaled part still lands on the whole output).
        PresentStep(source, s, 1.0f, 0);
    } else if (IsPowerOfTwoScale(s)) {
        // Halving steps between the pair, the last one onto the output.
        m_targets.SetTargetFiltering(source, true);
        m_targets.SetTargetFiltering(destination, true);
        // With s = 4, the first step goes from 4 to 2 into the destination; after the swap, a step
        // from 2 to 1 goes onto the output through the blit program. With s = 2, one step goes
        // straight onto the output.
        for (float a = s; a > 1.0f;) {
            const float from = a;
            a *= 0.5f;
            const bool last = a == 1.0f;
            // A target of -1 sends the step to the output.
            PresentStep(source, from, a, last ? blit : 0, last ? -1 : destination);
            const int32_t swap = source;
            source = destination, destination = swap;
        }
        m_targets.SetTargetFiltering(source, false);
        m_targets.SetTargetFiltering(destination, false);
    } else {
        // Between 1 and 2, and scales of 2 or more that halving never brings to 1: one blit.
        m_targets.SetTargetFiltering(source, true);
        PresentStep(source, s, 1.0f, blit);
        m_targets.SetTargetFiltering(source, false);
    }
    glPopAttrib();
}

void nGLPostProcess::PresentStep(int32_t source, float fromScale, float toScale, nShader* program, int32_t target)
{
    nTexture* texture = m_targets.GetRenderTargetTexture(source);
    GL_TextureData* data = texture ? static_cast<GL_TextureData*>(texture->GetRenderData()) : 0;
    if (!data) return;
    // A non-negative target is attached to the post framebuffer. -1 goes to the renderer's render
    // target texture when there is one, else to framebuffer 0.
    if (target >= 0) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
        m_targets.AttachColour(0, target);
    } else if (m_renderer.GetRenderTarget() && m_renderer.GetRenderTarget()->GetRenderData()) {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_targets.GetPostFramebuffer());
        GL_TextureData* output = static_cast<GL_TextureData*>(m_renderer.GetRenderTarget()->GetRenderData());
        m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, output->name, 0);
    } else {
        m_gl->BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    // The target receives the viewport at toScale; the source holds it at fromScale.
    m_view.ApplyViewport((int32_t)(m_view.GetViewportBox()[0] * toScale), (int32_t)(m_view.GetViewportBox()[1] * toScale),
                         (int32_t)(m_view.GetViewportBox()[2] * toScale), (int32_t)(m_view.GetViewportBox()[3] * toScale));
    const int32_t handle = m_state.UseProgram(program);
    if (handle) {
        // Texel offsets widen by fromScale / toScale, so a step from 4 to 2 uses twice the texel
        // size.
        const float step = fromScale / toScale;
        m_state.SetUniform2f(handle, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0] * step, m_targets.GetInverseBufferSize()[1] * step);
        const GLint at = m_gl->GetUniformLocationARB(handle, "source");
        // The program's source sampler, if it has one, reads unit 0.
        if (at != -1) m_gl->Uniform1iARB(at, 0);
    }
    // Opaque: the composed alpha is the surfaces' opacity, 0 on the lit or fogged background.
    glDisable(GL_BLEND);
    m_state.BindTextureUnit(0, data->name);
    // u and v give the part of the source the viewport fills: an 800-wide viewport at fromScale 2
    // in a 2048-wide buffer gives 1600 / 2048, about 0.78.
    const float u = m_view.GetViewportBox()[2] * fromScale * m_targets.GetInverseBufferSize()[0];
    const float v = m_view.GetViewportBox()[3] * fromScale * m_targets.GetInverseBufferSize()[1];
    m_view.DrawFullScreenQuad(true, u, v, 1.0f, 1.0f);
    m_gl->UseProgramObjectARB(0);
    m_state.ResetTextureUnits(0);
}

// ---------------------------------------------------------------------------------------------
// Helpers

void nGLPostProcess::CopyToTarget(nTexture* source, float scale, nShader* program, nTexture* target)
{
    // A null target means Fx0. The copy attaches to whatever framebuffer is bound, so callers bind
    // the post framebuffer first, as both callers here do.
    if (!target) target = m_targets.GetRenderTargetTexture(TargetFx0);
    GL_TextureData* to = target ? static_cast<GL_TextureData*>(target->GetRenderData()) : 0;
    GL_TextureData* from = source ? static_cast<GL_TextureData*>(source->GetRenderData()) : 0;
    // If either texture has no render data, nothing is drawn.
    if (!to || !from) return;
    m_gl->FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, to->name, 0);
    m_state.BindTextureUnit(0, from->name);
    const float u = scale / m_view.GetBufferToViewport()[0], v = scale / m_view.GetBufferToViewport()[1];
    // Program 0 gives a plain fixed-function copy; with a program, its uniforms and source sampler
    // are set below.
    const int32_t handle = m_state.UseProgram(program);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    if (handle) {
        m_state.SetUniform2f(handle, "inverse_buffer_size", m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
        m_state.SetUniform1f(handle, "framebuffer_fx_scaler", (float)m_targets.GetEffectDivisor());
        const GLint at = m_gl->GetUniformLocationARB(handle, "source");
        if (at != -1) m_gl->Uniform1iARB(at, 0);
        m_view.DrawFullScreenQuad(true, u, v, m_view.GetBufferToViewport()[0], m_view.GetBufferToViewport()[1]);
    } else {
        m_view.DrawFullScreenQuad(true, u, v, 1.0f, 1.0f);
    }
    glPopAttrib();
    m_gl->UseProgramObjectARB(0);
    m_state.ResetTextureUnits(0);
}

void nGLPostProcess::BindTargetSampler(nShader* program, int32_t unit, int32_t target, const char* uniform)
{
    // Resolves a target index to its texture and binds it on unit for the named sampler.
    m_state.BindTextureSampler(program, unit, m_targets.GetRenderTargetTexture(target), uniform);
}
