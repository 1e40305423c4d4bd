/*
 * Exposes texture and sound operations to a Squirrel VM. Small native helpers in the anonymous
 * namespace are either wrapped by the ScriptSet, ScriptCall and ScriptGet adapters or written as
 * raw handlers. They are listed with their parameter masks and help texts in declaration tables
 * that end with an all-zero entry. RegisterTextureScriptAPI installs the texture functions
 * together with the texture constants. RegisterSoundScriptAPI installs only the sound table.
 */
#include "scriptapi/nSoundTextureScriptAPI.h"

#include <cstdint>

#include "audio/mivox/mvx_Stream.h"
#include "core/nLog.h"
#include "hub/nOrvex.h"
#include "render/nRenderer.h"
#include "resources/nSound.h"
#include "resources/nTexture.h"
#include "resources/nTextureStreamInterface.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"

// Texture objects wrap the nTexture, Sound objects the nSound.

namespace {

// Does nothing unless the texture has a stream interface and that interface currently holds a
// stream; both links are checked before Rewind is called.
void RewindStream(nTexture* texture)
{
    nTextureStreamInterface* output = texture->GetStreamInterface();
    if (output && output->GetStream()) output->GetStream()->Rewind();
}

// The texture itself, as a Picture object (a texture is a picture).
SQInteger TextureGetPicture(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nTexture* texture;
    // A failed read of the texture argument has already raised its script error, so only SQ_ERROR
    // is passed back.
    if (!s.Args(texture)) return SQ_ERROR;
    // The texture is first upcast to its nPicture base and then erased to void*, so the address
    // pushed is that of the picture part. Picture functions reading this object see an nPicture.
    return s.ReturnObject(static_cast<void*>(static_cast<nPicture*>(texture)), objectTypePicture, false);
}

void UpdateTexture(nTexture* texture)
{
    // CPU-side pixels are checked first. Without them there is nothing to upload, so only the log
    // line is written.
    if (!texture->GetPixels()) {
        *g_log << "[!] Cannot update texture, CPU-side data missing.\n";
        return;
    }
    nOrvex* engine = texture->GetEngine();
    // A texture without an engine, or an engine without a renderer, is left unchanged and logs
    // nothing.
    if (nRenderer* renderer = engine ? engine->GetRenderer() : 0)
        renderer->UpdateTexture(texture, texture->GetPixels(), (int32_t)texture->GetWidth(), (int32_t)texture->GetHeight(), 0, 0);
}

// Whole milliseconds, in 64 bits: a long piece of music at 48 kHz passes 32 bits of
// frames x 1000. A sound without a rate has no duration.
int32_t SoundDuration(nSound* sound)
{
    const nSampleBuffer& samples = sound->GetSamples();
    const int64_t rate = samples.GetFormat().rate;
    // A zero or negative rate returns 0 before the division, so an unloaded sound never divides by
    // zero.
    if (rate <= 0) return 0;
    // The count is widened before multiplying. For example, three hours at 48000 Hz is 518400000
    // frames; times 1000 that is about 5.2e11, far past 32 bits, and divided by 48000 it gives
    // 10800000 ms.
    const int64_t ms = (int64_t)samples.GetCount() * 1000 / rate;
    // Longer results are clamped to INT32_MAX rather than wrapped.
    return ms > INT32_MAX ? INT32_MAX : (int32_t)ms;
}

}

// Each entry holds the script name, the native handler, a Squirrel parameter type mask ('.' for
// the receiver, 'x' instance, 'i' integer, 'n' number, 's' string) and the help text. The all-zero
// entry ends the table.
const ScriptFunctionDecl g_TextureScriptFunctions[] = {
    {"TextureSetStreamState", ScriptSet<&nTexture::SetStreamState>, ".xi", "(texture: Texture, state) | Plays (StreamPlaying) or pauses (StreamPaused) the video stream of a texture opened on a \".mpg\" file; nothing for another texture. The player recognises such streams but does not decode them."},
    {"TextureRewindStream", ScriptCall<RewindStream>, ".x", "(texture: Texture) | Starts the texture's video stream again from its beginning; nothing for a texture without a stream."},
    {"TextureGetPicture", TextureGetPicture, ".x", "(texture: Texture) -> Picture | The texture as a Picture (the same pixels), for the Picture functions; call TextureUpdate after drawing into it."},
    {"TextureUpdate", ScriptCall<UpdateTexture>, ".x", "(texture: Texture) | Sends the texture's whole picture to the renderer again, after a script changed its pixels. A texture loaded from a file lets its pixels go once the OpenGL renderer has it; then the line \"[!] Cannot update texture, CPU-side data missing.\" and nothing else. Textures made by EngineCreateCanvasTexture keep their pixels."},
    {0, 0, 0}};

// NullTexture carries the value 0 under the Texture object kind rather than the integer kind, so
// scripts get a null Texture object rather than the number 0.
const ScriptConstantDecl g_TextureScriptConstants[] = {
    {"StreamPlaying", StreamPlaying, ScriptConstantInteger, "TextureSetStreamState: the video plays."},
    {"StreamPaused", StreamPaused, ScriptConstantInteger, "TextureSetStreamState: the video is paused."},
    {"NullTexture", 0, objectTypeTexture, "A null Texture."},
    {0, 0, 0}};

const ScriptFunctionDecl g_SoundScriptFunctions[] = {
    {"SoundGetDuration", ScriptGet<SoundDuration>, ".x", "(sound: Sound) -> integer | The sound's length in whole milliseconds (0 for a sound that did not load)."},
    {0, 0, 0}};

// Functions and constants are registered together, so scripts never see TextureSetStreamState
// without StreamPlaying and StreamPaused.
void RegisterTextureScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_TextureScriptFunctions);
    ScriptRegisterConstants(v, g_TextureScriptConstants);
}

void RegisterSoundScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_SoundScriptFunctions);
}
