/*
 * Ties a picture to the engine's current renderer and to the engine's picture-byte total. Setup
 * hands the texture to the renderer's SetupTexture and Free to its FreeTexture, and each then
 * recounts, because either can change the pixels held in memory and the renderer data's size.
 * RecountPicture reports the new byte count together with the one it counted last, then keeps the
 * new one for the next report. An optional owned stream interface feeds video frames: OpenStream
 * builds it and its mvx_Stream, UpdateStream advances or loops it, and CloseStream or the
 * destructor deletes it.
 */
#include "resources/nTexture.h"

#include <new>

#include "audio/mivox/mvx_Stream.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "hub/nCoreListener.h"
#include "hub/nOrvex.h"
#include "render/nRenderData.h"
#include "render/nRenderer.h"
#include "resources/nTextureStreamInterface.h"

nTexture::nTexture(nOrvex* engine, int32_t usage, int32_t storageKind)
    : m_flags(0), m_storageKind(storageKind), m_usage(usage), m_engine(engine), m_stream(0),
      m_renderData(0), m_translucent(false)
{
}

nTexture::~nTexture()
{
    // Both notifications get the same record, so listeners see this texture both before and after
    // its renderer part is freed.
    nCoreEventRecord record;
    record.texture = this;
    if (m_engine)
        m_engine->NotifyCoreListeners(CoreEventResourceDestroying, &record);
    // Free runs here, while the object is still a whole nTexture and between the destroying and
    // destroyed events.
    Free();
    if (m_engine)
        m_engine->NotifyCoreListeners(CoreEventResourceDestroyed, &record);
    // Deleting the interface also closes and deletes its stream.
    delete m_stream;
    m_stream = 0;
    // With counting switched off, the recount reports 0 against the last counted bytes, which
    // takes this texture's share back out of the engine total.
    CountInPictureTotal(false);
}

void nTexture::CountInPictureTotal(bool on)
{
    m_countsInPictureTotal = on;
    RecountPicture();
}

uint64_t nTexture::GetHeldPictureBytes() const
{
    // The pixels in memory plus the renderer data's own size. A texture that has not been set up
    // adds only its pixel bytes.
    return (uint64_t)GetByteSize() + (m_renderData ? m_renderData->GetByteSize() : 0);
}

void nTexture::RecountPicture()
{
    // The count is 0 while counting is off. Example: last counted 4096 and now holding 1024, the
    // engine receives 1024 as the new count and 4096 as the old one.
    const uint64_t bytes = m_countsInPictureTotal ? GetHeldPictureBytes() : 0;
    if (m_engine) m_engine->CountPictureBytes(bytes, m_countedPictureBytes);
    // The count is stored even without an engine, so GetCountedPictureBytes matches the last
    // recount.
    m_countedPictureBytes = bytes;
}

bool nTexture::Setup()
{
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    if (!renderer) {
        *g_log << "[!] No renderer to set up texture '" << GetName().GetCStr() << "'.\n";
        return false;
    }
    // The renderer may turn the picture into a size-only one; keep what readers of the
    // content still need to know.
    if (GetPixels())
        m_translucent = HasTranslucentPixels();
    if (nOrvex::EventInterface* progress = m_engine->GetEventInterface())
        progress->OnMessage("Texture Setup");
    const bool setUp = renderer->SetupTexture(this);
    RecountPicture();  // the renderer keeps its upload and may have let the pixels go
    return setUp;
}

void nTexture::Free()
{
    nRenderer* renderer = m_engine ? m_engine->GetRenderer() : 0;
    // Without a renderer nothing is freed, but the recount still runs.
    if (renderer)
        renderer->FreeTexture(this);
    RecountPicture();
}

void nTexture::SetRenderTarget(bool on)
{
    SetFlag(TextureRenderTarget, on);
}

bool nTexture::HasTranslucentContent() const
{
    return GetPixels() ? HasTranslucentPixels() : m_translucent;
}

void nTexture::SetStreamInterface(nTextureStreamInterface* stream)
{
    // Setting the same pointer again must not delete the interface that is still in use.
    if (stream == m_stream)
        return;
    delete m_stream;
    m_stream = stream;
}

bool nTexture::OpenStream(const char* name, const nMetaTag* askedBy)
{
    // Any previous interface and its stream are deleted first, so the texture has at most one
    // stream.
    CloseStream();
    nTextureStreamInterface* output = new (std::nothrow) nTextureStreamInterface(this);
    if (!output) {
        *g_log << "[!] Failed to allocate texture stream interface.\n";
        return false;
    }
    // The interface is stored before its stream opens, so on failure it stays held until
    // CloseStream, OpenStream or the destructor deletes it.
    m_stream = output;
    mvx_Stream* stream = new (std::nothrow) mvx_Stream(output, 0);
    // A failed allocation still hands a null stream to the interface, and the check below then
    // reports failure.
    output->SetStream(stream);
    *g_log << "Open texture stream interface: '" << (name ? name : "") << "'\n";
    if (!stream || !stream->Open(name, false)) {
        nMLLineStart("[!] ", askedBy) << "Failed to open content stream '" << (name ? name : "") << "'.\n";
        return false;
    }
    return true;
}

void nTexture::UpdateStream(int32_t ticks)
{
    mvx_Stream* stream = m_stream ? m_stream->GetStream() : 0;
    // A paused interface leaves the stream where it is.
    if (!stream || m_stream->GetStreamState() == StreamPaused) return;
    // An ended stream restarts from the beginning, unless its video cannot be decoded, in which
    // case it stays ended.
    if (stream->GetState() == StreamEnded) {
        if (stream->IsVideoUndecodable()) return;
        stream->Rewind();
    }
    stream->Decode(ticks);
}

void nTexture::CloseStream()
{
    delete m_stream;
    m_stream = 0;
}

void nTexture::SetStreamState(int32_t state)
{
    if (m_stream) m_stream->SetStreamState(state);
}
