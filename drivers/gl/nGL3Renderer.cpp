/*
 * Brings up, resizes, presents and tears down the OpenGL renderer's one window and context, and
 * hands device work to the parts it owns. Open makes the window first. Startup then makes the
 * context current, fetches entry points, loads shaders and builds render targets. Any failure on
 * that path ends in Close, so a failed open leaves no half-made device. Close frees GL objects
 * through the context only when that context can still be made current; otherwise the parts only
 * forget their handles. It then destroys the window and zeroes the entry-point table, after which
 * the renderer can be opened again. Present swaps buffers, then compares the window's drawable
 * with the output size and calls Resize when they differ.
 */
#include "drivers/gl/nGL3Renderer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/nLog.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "platform/nGLWindow.h"
#include "platform/nPlatformInput.h"
#include "drivers/gl/nGLEntryPoints.h"
#include "resources/nTexture.h"
#include "scene/nCamera.h"

namespace {
const char* const kWindowTitle = "Quazel (www.quazel.com)";
}

// Members initialise in declaration order, so m_gl exists before m_state and each part receives
// only parts built before it. m_gl comes from a nothrow new, so it is NULL if that allocation
// fails, and Close checks for that.
nGL3Renderer::nGL3Renderer(nOrvex* engine, bool makeCurrent)
    : nRenderer(engine, makeCurrent),
      m_engine(engine),
      m_window(0),
      m_presentReady(false),
      m_externalWindow(false),
      m_windowMode(0),
      m_windowWidth(0),
      m_windowHeight(0),
      m_bitsPerPixel(0),
      m_gl(new (std::nothrow) nGLEntryPoints()),
      m_lookup(0),
      m_lookupContext(0),
      m_drawBufferCount(0),
      m_occlusionQuery(0),
      m_currentPrimitive(0),
      m_state(m_gl),
      m_targets(*this, engine, m_gl, m_state),
      m_view(*this, m_state, m_targets, m_outputSize),
      m_programs(*this, engine, m_gl, m_state, m_targets, m_view),
      m_shadows(*this, engine, m_gl, m_state, m_view, m_targets, *this),
      m_post(*this, m_gl, m_state, m_view, m_targets, m_programs),
      m_fixedFrame(*this, m_gl, m_view, m_targets, *this),
      m_deferredFrame(*this, m_gl, m_state, m_view, m_targets, m_programs, m_shadows, m_post, m_fixedFrame, *this),
      m_drawers(*this, m_gl, m_state, m_view, m_targets, m_programs, m_shadows),
      m_overlay(*this, m_gl, m_state, m_view, m_targets, m_shadows)
{
    SetControlFlag(RendererControlAmbientOcclusion, false);
}

// The parts' device objects go while the entry points they are freed through are still there.
nGL3Renderer::~nGL3Renderer()
{
    m_targets.FreeStaging();
    // Runs even when not marked open if a window object remains, so the window and context go
    // before m_gl is deleted below.
    if (m_open || m_window) Close();
    FreeRenderTargets();
    m_shadows.FreeShadowMaps();
    m_programs.Free();
    delete m_gl;
}

nVector2& nGL3Renderer::GetOutputSize(nVector2& out)
{
    if (m_renderTarget) out = nVector2((float)m_renderTarget->GetWidth(), (float)m_renderTarget->GetHeight());
    else out = m_outputSize;
    return out;
}

const char* nGL3Renderer::GetDescription()
{
    return TestSystemFlag(RendererSystemDisableShader) ? "OpenGL Fixed-function" : "OpenGL Deferred";
}

bool nGL3Renderer::Open(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode)
{
    // Opening twice returns false here, while OpenOnWindow answers true for the same case.
    if (m_open) {
        *g_log << "[*] Renderer is already open, will not reopen without closing first.\n";
        return false;
    }
    // Cleared so that Close destroys the system window this call creates instead of leaving it to
    // a host.
    m_externalWindow = false;
    if (!CreateOutputWindow(width, height, bitsPerPixel, mode)) return false;
    return Startup(width, height, bitsPerPixel, mode);
}

bool nGL3Renderer::OpenOnWindow(void* window, int32_t width, int32_t height, bool createContext)
{
    if (m_open) {
        *g_log << "[*] Renderer is already open, will not reopen without closing first.\n";
        // An already open renderer counts as success here, so a caller keeps the existing output.
        return true;
    }
    *g_log << "[!] Rendering into a window of the host is not supported.\n";
    return false;
}

bool nGL3Renderer::CreateOutputWindow(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode)
{
    // Any value outside the window-mode range, for example 5 or -1, becomes windowed.
    if (mode < GLWindowModeWindowed || mode > GLWindowModeHidden) {
        *g_log << "[*] Unsupported mode (" << mode << "), defaulting to windowed.\n";
        mode = GLWindowModeWindowed;
    }
    m_windowWidth = width;
    m_windowHeight = height;
    // Stored in a byte: 32 stays 32, but values above 255 would wrap.
    m_bitsPerPixel = (uint8_t)bitsPerPixel;
    m_windowMode = mode;

    // A window object left from before is reused. If the nothrow allocation fails, the result
    // becomes GLWindowFailed and is reported as no compatible mode.
    if (!m_window) m_window = new (std::nothrow) nGLWindow();
    nGLWindowResult result = m_window
                                 ? m_window->CreateWindow(kWindowTitle, width, height, mode, TestSystemFlag(RendererSystemAntialiasing))
                                 : GLWindowFailed;
    // Every failure branch calls Close, which frees anything made so far and deletes the window
    // object.
    if (result == GLWindowFullScreenFailed) {
        *g_log << "[!] failed to switch to fullscreen.\n";
        Close();
        return false;
    }
    if (result == GLWindowNoDisplay) {
        *g_log << "[!] No display to open the game's window on: " << nGLWindow::NoDisplayReason() << ".\n";
        Close();
        return false;
    }
    if (result != GLWindowCreated && result != GLWindowFullScreenDesktop) {
        *g_log << "[!] no compatible display mode found.\n";
        Close();
        return false;
    }
    // The desktop-size fallback is accepted. The size actually made is read back, and
    // CreateContext and Startup later give it to the output.
    if (result == GLWindowFullScreenDesktop) {
        int32_t w = 0, h = 0;
        m_window->GetDrawableSize(&w, &h);
        *g_log << "[*] The display offers no " << width << " x " << height << " mode: full screen at the desktop's " << w
               << " x " << h << ", the frame drawn to fill it.\n";
    }
    // Also true for the desktop-size fallback, since only the requested mode is tested.
    m_fullScreen = mode == GLWindowModeFullScreen;
    return true;
}

bool nGL3Renderer::CreateContext(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode)
{
    // Each failure here closes the renderer itself, so Startup just returns.
    if (!m_window || !m_window->HasWindow()) {
        *g_log << "[!] Couldn't get a device context for rendering window.\n";
        Close();
        return false;
    }
    if (!m_window->CreateContext()) {
        *g_log << "[!] could not create rendering context.\n";
        Close();
        return false;
    }
    // A NULL output means the renderer's own window; this call also sets m_presentReady from
    // whether a context exists.
    MakeCurrent(0);
    // The window was made with the multisample format when one was asked for and offered.
    if (m_window->IsMultisampled()) glEnable(GL_MULTISAMPLE);
    // An interval of 0 lets swaps go out without waiting for vertical sync.
    m_window->SetSwapInterval(0);
    int32_t w = width, h = height;
    m_window->GetDrawableSize(&w, &h);
    SetOutputSize((float)w, (float)h);
    return true;
}

bool nGL3Renderer::Startup(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t mode)
{
    m_targets.ResetDepthTargetFallback();
    *g_log << "[H] "
           << "Starting OpenGL 3 renderer...\n";
    if (TestSystemFlag(RendererSystemAntialiasing)) *g_log << "Using 4x supersampling.\n";
    else *g_log << "No supersampling.\n";
    if (TestSystemFlag(RendererSystemUseFloatTarget)) {
        *g_log << "Full HDR support.\n";
    } else {
        *g_log << "No HDR support.\n";
        // Without a float target, the exposure control is switched off for this session.
        SetControlFlag(RendererControlExposure, false);
    }

    if (!CreateContext(width, height, bitsPerPixel, mode)) return false;  // closed already
    // Entry points can only be looked up once a context is current, hence after CreateContext.
    if (!FetchExtensions()) {
        Close();
        return false;
    }
    if (!TestSystemFlag(RendererSystemDisableShader) && !m_programs.LoadShaderLibrary()) {
        Close();
        return false;
    }

    // Set before the remaining steps; if a later step fails, Close clears it again through
    // SetOpenState(false).
    m_open = true;
    *g_log << "Vendor: " << (const char*)glGetString(GL_VENDOR) << "\n";
    *g_log << "Renderer: " << (const char*)glGetString(GL_RENDERER) << "\n";
    *g_log << "Version: " << (const char*)glGetString(GL_VERSION) << "\n";
    *g_log << "\n";

    m_state.ResetState();
    // Only when the driver offers queries; otherwise m_occlusionQuery stays 0, and FreeResources
    // skips deleting it.
    if (m_gl->GenQueriesARB) m_gl->GenQueriesARB(1, &m_occlusionQuery);

    // The drawable may differ from the size asked for (a full-screen size the display
    // cannot show): the output is what was made.
    int32_t w = width, h = height;
    m_window->GetDrawableSize(&w, &h);
    SetOutputSize((float)w, (float)h);
    SetViewport(0, 0, w, h);

    if (!TestSystemFlag(RendererSystemDisableShader)) {
        m_targets.CreateFramebuffers();
        m_shadows.CreateFramebuffer();
        // Without its core programs the renderer cannot draw a frame: it closes rather than
        // stay open half made. The shadow maps are made at their first use.
        m_shadows.ReadShadowMapSize();
        if (!m_programs.LoadCoreShaders() || !CreateRenderTargets(w, h)) {
            Close();
            return false;
        }
    }

    // Binding no texture directs drawing to the window before reads are pointed at its back
    // buffer.
    BindTargetTexture(0);
    glReadBuffer(GL_BACK);
    // Cleared only after every step succeeded; UpdateOutputSize and FollowWindowSize do nothing
    // until then.
    m_closed = false;

    if (TestSystemFlag(RendererSystemDisableMultipleRenderTarget))
        *g_log << "[*] MRT support is disabled.\n";
    return true;
}

void nGL3Renderer::FreeResources(bool withContext)
{
    m_targets.FreeFramebuffers(withContext);
    m_shadows.FreeFramebuffer(withContext);
    // The query is deleted only with a current context and the entry point. It is zeroed either
    // way, so a later Close never deletes it twice.
    if (withContext && m_occlusionQuery && m_gl && m_gl->DeleteQueriesARB) m_gl->DeleteQueriesARB(1, &m_occlusionQuery);
    m_occlusionQuery = 0;
    if (!withContext) {
        // No context to free them in: the targets' device copies went with it.
        m_targets.ForgetDeviceCopies();
        m_shadows.ForgetDeviceCopies();
    }
    m_drawers.FreeDeviceObjects(withContext);
    FreeRenderTargets();
    m_shadows.FreeShadowMaps();
    m_programs.ReleaseCoreShaders();
    m_programs.ReleaseDevice();
    // Cleared so a later Startup begins without the restriction.
    SetSystemFlag(RendererSystemDisableMultipleRenderTarget, false);
}

void nGL3Renderer::Close()
{
    // False when there is no context or it cannot be made current; FreeResources then only forgets
    // device objects instead of calling GL.
    bool current = m_window && m_window->HasContext() && m_window->MakeCurrent();
    FreeResources(current);
    m_targets.FreeStaging();
    m_fullScreen = false;
    nPlatform::ShowCursor(true);
    SetOpenState(false);
    m_presentReady = false;
    if (m_window) {
        m_window->DestroyContext();
        // For a window not created here, only the wrapper object is deleted and the system window
        // is left to its owner.
        if (!m_externalWindow) m_window->DestroyWindow();
        delete m_window;
        m_window = 0;
    }
    // Every entry point belonged to the context just destroyed.
    if (m_gl) std::memset(m_gl, 0, sizeof(*m_gl));
    // The draw-buffer count and the texture-unit cache belonged to the destroyed context, so the
    // next context starts from empty state.
    m_drawBufferCount = 0;
    m_state.ForgetTextureUnits();
}

bool nGL3Renderer::Resize(int32_t width, int32_t height)
{
    // A zero edge, as a minimised window may report, leaves the targets and output as they were.
    if (width == 0 || height == 0 || !m_open) return false;
    // In fixed-function mode there are no render targets, so only the output size and viewport
    // follow.
    if (!TestSystemFlag(RendererSystemDisableShader)) CreateRenderTargets(width, height);
    SetOutputSize((float)width, (float)height);
    SetViewport(0, 0, width, height);
    return true;
}

void nGL3Renderer::FollowRegistrySettings()
{
    if (!m_open || TestSystemFlag(RendererSystemDisableShader)) return;
    float scale = 1.0f;
    // Targets are remade at the current output size only when the scale the setting gives differs
    // from the scale in use.
    if (m_targets.RenderScaleSetting(&scale) != m_targets.GetRenderScale()) CreateRenderTargets((int32_t)m_outputSize.x, (int32_t)m_outputSize.y);
    m_shadows.FollowSizeSetting();
}

bool nGL3Renderer::CreateRenderTargets(int32_t width, int32_t height)
{
    const bool made = m_targets.CreateRenderTargets(width, height);
    // The view's inverse sizes are updated even when making the targets failed.
    m_view.SetInverseViewportSize(m_targets.GetInverseBufferSize()[0], m_targets.GetInverseBufferSize()[1]);
    // The material programs get the first attribute target as their normal-depth map only when the
    // targets were made.
    if (made && !TestSystemFlag(RendererSystemDisableShader)) m_programs.SetNormalDepthMap(m_targets.GetRenderTargetTexture(TargetAttr0));
    return made;
}

void nGL3Renderer::FreeRenderTargets()
{
    m_targets.FreeRenderTargets();
    // Cleared so the programs keep no reference to the texture just freed.
    m_programs.SetNormalDepthMap(0);
}

void nGL3Renderer::UpdateOutputSize()
{
    if (!m_open || m_closed || !m_window || !m_window->HasWindow()) return;
    int32_t w = 0, h = 0;
    m_window->GetDrawableSize(&w, &h);
    SetOutputSize((float)w, (float)h);
}

void* nGL3Renderer::GetWindowHandle()
{
    return m_window ? m_window->GetNativeHandle() : 0;
}

bool nGL3Renderer::SetupOutputWindow(void* window, nRenderOutput* output)
{
    // Only the renderer's own native window is accepted; any other handle, or a NULL one, fails
    // with the log line.
    if (!output || !window || window != GetWindowHandle()) {
        *g_log << "[!] Couldn't get a device context for rendering window.\n";
        return false;
    }
    output->window = window;
    // OpenGL draws straight into the window, so its surface is the window handle itself.
    output->deviceContext = window;
    return true;
}

void nGL3Renderer::MakeCurrent(nRenderOutput* output)
{
    // A NULL output, or one naming this window, is made current; any other output fails and is
    // logged.
    bool done = m_window && (!output || output->window == m_window->GetNativeHandle()) && m_window->MakeCurrent();
    if (!done) *g_log << "[!] could not set output.\n";
    // Follows whether a context exists, even when making it current failed above.
    m_presentReady = m_window && m_window->HasContext();
}

void nGL3Renderer::ReleaseOutput(nRenderOutput* output)
{
    // Only the surface is forgotten; the window itself stays.
    if (output) output->deviceContext = 0;
}

void nGL3Renderer::Present()
{
    // In edit tool mode the call also skips message pumping and size following.
    if (m_engine && m_engine->GetToolMode() == ToolEdit) return;
    // Messages are pumped first so a resize the system just delivered is seen by FollowWindowSize
    // in the same call.
    nPlatform::PumpMessages();
    if (m_presentReady && m_window) m_window->SwapBuffers();
    FollowWindowSize();
}

// The output follows the size the window really has (a resize, a full-screen window the system
// made at another size): the targets are made again at that size, so that what is drawn and
// what the mouse measures agree from the next frame on.
void nGL3Renderer::FollowWindowSize()
{
    if (!m_open || m_closed || !m_window || !m_window->HasWindow()) return;
    int32_t w = 0, h = 0;
    m_window->GetDrawableSize(&w, &h);
    // With the output at 1280 x 720 and the drawable at 1920 x 1080, Resize(1920, 1080) runs. An
    // equal size, or a zero edge from a minimised window, returns here.
    if (w <= 0 || h <= 0 || ((float)w == m_outputSize.x && (float)h == m_outputSize.y)) return;
    Resize(w, h);
}
