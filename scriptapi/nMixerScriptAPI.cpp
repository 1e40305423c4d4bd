/*
 * Exposes the engine's audio mixer to Squirrel scripts as a table of native functions and integer
 * constants, both installed by RegisterMixerScriptAPI. Each wrapper builds a ScriptStackHandler on
 * the VM and reads its typed arguments with Args, returning SQ_ERROR when any of them cannot be
 * read. It then forwards to one nMixer method and hands the result back through Return or
 * ReturnObject. Channel arguments pass through the local Channel type, so an integer wider than 32
 * bits becomes INT32_MIN before it reaches the mixer. The templates MixerChannelCall and
 * MixerChannelSet cover the plain (mixer, channel) calls and the channel setters. The stream
 * starters also pass the calling script's file and line, so the mixer can name them when a stream
 * fails to open.
 */
#include "scriptapi/nMixerScriptAPI.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "audio/mixer/nMixer.h"
#include "hub/nOrvex.h"
#include "resources/nSound.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nItemScriptAccessors.h"
#include "scriptapi/nScriptObjectKinds.h"

// Mixer objects wrap the nMixer itself, Sound objects the nSound. Channel numbers reach the
// mixer unchanged, which ignores those outside 0..63; a number beyond 32 bits is no channel at
// all (never a wrapped one). The setters skip -1, the channel of a start that failed.

namespace {

// MixerChannelSet compares against this value, and the constant table publishes the same -1 to
// scripts as MixerChannelInvalid, so both sides agree on it.
const int32_t kNoChannel = -1;

// A channel number as Args reads it (found beside its type).
struct Channel
{
    // Holds INT32_MIN when the script's integer did not fit in 32 bits; that value lies outside
    // 0..63 and differs from kNoChannel, so it neither names a channel nor is skipped as a failed
    // start.
    int32_t value;
    // The implicit conversion lets a Channel go straight into nMixer methods that take an int32_t,
    // and be compared with kNoChannel in MixerChannelSet.
    operator int32_t() const { return value; }
};

// Returns false only when GetInt64 cannot read the argument, which makes Args fail and the wrapper
// return SQ_ERROR.
bool ScriptReadArg(ScriptStackHandler& s, SQInteger arg, Channel& out)
{
    SQInteger value;
    if (!s.GetInt64(arg, value)) return false;
    // Example: 5 stays 5, but 4294967296 (2^32) becomes INT32_MIN rather than being cut to its low
    // bits, which would give 0 and name channel 0.
    out.value = (value < INT32_MIN || value > INT32_MAX) ? INT32_MIN : (int32_t)value;
    return true;
}

// (Mixer, channel) -> mixer->Do(channel); with Quiet the result is not handed on.
template<auto Do, bool Quiet = false>
SQInteger MixerChannelCall(HSQUIRRELVM v)
{
    // Do may be a pointer to a member function, so std::invoke calls it as mixer->*Do(channel).
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    if (!s.Args(mixer, channel)) return SQ_ERROR;
    // Decided at compile time. With Quiet or a void result, the call is made and the script
    // receives no value. ChannelStop is registered with Quiet = true, so anything it returns is
    // dropped, while the bool from ChannelTryLock is handed back.
    if constexpr (Quiet || std::is_void_v<std::invoke_result_t<decltype(Do), nMixer*, int32_t>>) {
        std::invoke(Do, mixer, channel.value);
        return s.Return();
    } else {
        return s.Return(std::invoke(Do, mixer, channel.value));
    }
}

// (Mixer, channel, value): mixer->Set(channel, value) unless the channel is -1.
template<auto Set, class T>
SQInteger MixerChannelSet(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    // T is chosen at registration: float for gain, pitch and panning, int32_t for loop mode and
    // loop position. Args reads the script value as that type.
    T value;
    if (!s.Args(mixer, channel, value)) return SQ_ERROR;
    // Only -1 is filtered here. Any other number, valid or not, is passed to Set unchanged.
    if (channel != kNoChannel) std::invoke(Set, mixer, channel.value, value);
    return s.Return();
}

SQInteger EngineGetMixer(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nOrvex* engine;
    if (!s.Args(engine)) return SQ_ERROR;
    // The engine comes from the script's own Engine argument. The mixer pointer it holds is
    // wrapped as a Mixer object, the kind the other functions read as nMixer*.
    return s.ReturnObject(static_cast<void*>(engine->GetMixer()), objectTypeMixer, false);
}

SQInteger MixerSoundStart(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    nSound* sound;
    if (!s.Args(mixer, sound)) return SQ_ERROR;
    // The channel number SoundStart picks is handed back unchanged. A failed start gives -1, which
    // the channel setters accept and skip.
    return s.Return(mixer->SoundStart(sound));
}

SQInteger MixerChannelStart(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    nSound* sound;
    if (!s.Args(mixer, channel, sound)) return SQ_ERROR;
    // channel converts to int32_t here through Channel's operator, so a too-wide number arrives as
    // INT32_MIN.
    return s.Return(mixer->ChannelStart(channel, sound));
}

SQInteger MixerChannelGetSound(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    if (!s.Args(mixer, channel)) return SQ_ERROR;
    // Whatever pointer ChannelGetSound returns is wrapped as a Sound object; a null pointer
    // becomes a null Sound.
    return s.ReturnObject(static_cast<void*>(mixer->ChannelGetSound(channel)), objectTypeSound, false);
}

// The script's file and line that asks for a stream, named by the line of a stream that does not open.
nMixerAsker Asker(const ScriptStackHandler& s)
{
    // GetCallerPlace fills the file and line of the script code that made the current native call.
    nMixerAsker asker;
    s.GetCallerPlace(asker.file, asker.line);
    return asker;
}

SQInteger MixerStreamStart(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    const char* name;
    if (!s.Args(mixer, name)) return SQ_ERROR;
    // The asker is taken from this call's stack handler, so it names the script line that called
    // MixerStreamStart rather than any deeper place.
    return s.Return(mixer->StreamStart(name, Asker(s)));
}

SQInteger MixerChannelStartStream(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    const char* name;
    if (!s.Args(mixer, channel, name)) return SQ_ERROR;
    return s.Return(mixer->ChannelStartStream(channel, name, Asker(s)));
}

// A stream that does not start gives its channel back: the script, told false, could not
// know whether the channel was locked by this call.
SQInteger MixerChannelLockAndStream(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMixer* mixer;
    Channel channel;
    const char* name;
    if (!s.Args(mixer, channel, name)) return SQ_ERROR;
    // A null name is refused before any lock is taken. When TryLock fails the channel was already
    // reserved, and it is left untouched because this call never locked it.
    if (!name || !mixer->ChannelTryLock(channel)) return s.Return(false);
    if (mixer->ChannelStartStream(channel, name, Asker(s))) return s.Return(true);
    // Reached only after this call's own TryLock succeeded, so a reservation that existed before
    // the call is never released here.
    mixer->ChannelUnlock(channel);
    return s.Return(false);
}

}

// The entries reuse the templates with different arguments: MixerChannelCall serves the (mixer,
// channel) calls, with Quiet for ChannelStop, and MixerChannelSet serves the five setters with
// their value type. ScriptGet, ScriptCall and ScriptSet serve the calls that take only the mixer,
// or the mixer and one number.
const ScriptFunctionDecl g_MixerScriptFunctions[] = {
    {"EngineGetMixer", EngineGetMixer, ".x", "(engine: Engine) -> Mixer | The mixer the game plays on (the global g_mixer holds it too): OpenAL, the software mixer, or the null mixer of -m none."},
    {"MixerChannelGetState", MixerChannelCall<&nMixer::ChannelGetState>, ".xi", "(mixer: Mixer, channel) -> integer | What the channel does: ChannelStatePlaying, ChannelStatePaused or ChannelStateStopped (also a channel that never played)."},
    {"MixerChannelTryLock", MixerChannelCall<&nMixer::ChannelTryLock>, ".xi", "(mixer: Mixer, channel) -> bool | Reserves the channel for the script: MixerSoundStart and MixerStreamStart no longer pick it. False when it was already reserved."},
    {"MixerChannelLock", ScriptGet<&nMixer::ChannelLock>, ".x", "(mixer: Mixer) -> integer | Reserves a free channel (stopped, without stream, not reserved) and gives its number, or -1 with the line \"All channels in use.\"."},
    {"MixerChannelStop", MixerChannelCall<&nMixer::ChannelStop, true>, ".xi", "(mixer: Mixer, channel) | Stops what the channel plays, a stream included."},
    {"MixerChannelPause", MixerChannelCall<&nMixer::ChannelPause>, ".xi", "(mixer: Mixer, channel) | Pauses the channel's sound or stream where it is, on every mixer: it is silent and reads ChannelStatePaused until resumed, and keeps its channel (MixerSoundStart and MixerStreamStart do not pick it). A channel that is not playing stays as it is."},
    {"MixerChannelResume", MixerChannelCall<&nMixer::ChannelResume>, ".xi", "(mixer: Mixer, channel) | Resumes a paused channel where it was paused, also one paused in the frame that started it. A channel that is not paused is left as it is, except on OpenAL, which plays a stopped channel's sample again from its start."},
    {"MixerChannelStopAll", ScriptCall<&nMixer::ChannelStopAll>, ".x", "(mixer: Mixer) | Stops every channel. Sounds started by a scene's scripts keep playing when the scene is unloaded: stop them yourself."},
    {"MixerChannelUnlock", MixerChannelCall<&nMixer::ChannelUnlock>, ".xi", "(mixer: Mixer, channel) | Gives a reserved channel back to MixerSoundStart and MixerStreamStart."},
    {"MixerChannelUnlockAll", ScriptCall<&nMixer::ChannelUnlockAll>, ".x", "(mixer: Mixer) | Gives every reserved channel back."},
    {"MixerSetGain", ScriptSet<&nMixer::SetGain>, ".xn", "(mixer: Mixer, gain) | The master volume (1 normal, 0 silent)."},
    {"MixerChannelLockAndStream", MixerChannelLockAndStream, ".xis", "(mixer: Mixer, channel, path) -> bool | Reserves the channel and starts streaming the file at `path` on it (see MixerStreamStart); false, with the channel left free, when the channel was already reserved or the stream does not start."},
    {"MixerSoundStart", MixerSoundStart, ".xx", "(mixer: Mixer, sound: Sound) -> integer | Plays the sound on a free channel and gives the channel's number, or -1 with the line \"All channels in use.\" when the 64 are busy, or -1 when the mixer cannot play the sound (a line says why). A channel is free again once its sound has ended."},
    {"MixerStreamStart", MixerStreamStart, ".xs", "(mixer: Mixer, path) -> integer | Streams the sound file at `path` (Ogg Vorbis), decoded ahead on a thread of its own, on a free channel; the channel, or -1. A file that does not open logs \"[!] In file '<script>', line <n>: Failed to open content stream '<path>'.\", naming the script line that asked. With LoopRepeat the stream starts again from the channel's loop position as soon as its decoder reaches its end, whatever the frames do; a loop position past the end of the file loops from its start instead, with one line saying so. Every mixer but -m none plays it to its last sample, at the channel's gain and pitch (and panning, on the software mixers -m soft and -m file); a capture (-m file) holds all of it."},
    {"MixerMute", ScriptCall<&nMixer::Mute>, ".x", "(mixer: Mixer) | Silences the mixer, keeping its volume for MixerUnmute."},
    {"MixerUnmute", ScriptCall<&nMixer::Unmute>, ".x", "(mixer: Mixer) | Gives back the volume MixerMute kept."},
    {"MixerUpdate", ScriptCall<&nMixer::Update>, ".x", "(mixer: Mixer) | Releases the streams that ended and were played out (their decoder threads feed, loop and end them meanwhile); the player does it once every frame already."},
    {"MixerChannelGetSound", MixerChannelGetSound, ".xi", "(mixer: Mixer, channel) -> Sound | The sound last started on the channel, or a null Sound."},
    {"MixerChannelStart", MixerChannelStart, ".xix", "(mixer: Mixer, channel, sound: Sound) -> bool | Plays the sound on that channel (0 to 63), reserved or not; false when the mixer cannot."},
    {"MixerChannelStartStream", MixerChannelStartStream, ".xis", "(mixer: Mixer, channel, path) -> bool | Streams the sound file at `path` on that channel (see MixerStreamStart); false when it does not start."},
    {"MixerChannelSetGain", MixerChannelSet<&nMixer::ChannelSetGain, float>, ".xin", "(mixer: Mixer, channel, gain) | The channel's volume (1 normal); nothing for the channel -1, so a failed start's result can be passed on."},
    {"MixerChannelSetPitch", MixerChannelSet<&nMixer::ChannelSetPitch, float>, ".xin", "(mixer: Mixer, channel, pitch) | The channel's playback speed (1 normal, 2 an octave up); nothing for the channel -1."},
    {"MixerChannelSetPanning", MixerChannelSet<&nMixer::ChannelSetPanning, float>, ".xin", "(mixer: Mixer, channel, panning) | Where the channel sounds: 0 left, 0.5 centre, 1 right; nothing for the channel -1."},
    {"MixerChannelSetLoopMode", MixerChannelSet<&nMixer::ChannelSetLoopMode, int32_t>, ".xii", "(mixer: Mixer, channel, mode) | LoopRepeat plays the channel's sound or stream again each time it ends, LoopNone once; set it before or after the start. Nothing for the channel -1."},
    {"MixerChannelSetLoopPosition", MixerChannelSet<&nMixer::ChannelSetLoopPosition, int32_t>, ".xii", "(mixer: Mixer, channel, milliseconds) | Where a looping stream starts again, in milliseconds from its beginning; a position past the end of the stream loops from its start instead, with one line (\"[*] Loop position 5000 ms of stream '<path>' lies past its end: it loops from its start.\"). Nothing for the channel -1."},
    {0, 0, 0}};

// MixerMaxChannel publishes kMixerChannelCount. MixerChannelInvalid repeats the -1 that kNoChannel
// holds, which a script can compare start results against.
const ScriptConstantDecl g_MixerScriptConstants[] = {
    {"LoopNone", MixerLoopNone, ScriptConstantInteger, "MixerChannelSetLoopMode: play once."},
    {"LoopRepeat", MixerLoopRepeat, ScriptConstantInteger, "MixerChannelSetLoopMode: play again each time the end is reached."},
    {"ChannelStateInvalid", MixerChannelInvalid, ScriptConstantInteger, "MixerChannelGetState: a channel number outside 0 to 63."},
    {"ChannelStateStopped", MixerChannelStopped, ScriptConstantInteger, "MixerChannelGetState: the channel plays nothing."},
    {"ChannelStatePlaying", MixerChannelPlaying, ScriptConstantInteger, "MixerChannelGetState: the channel plays."},
    {"ChannelStatePaused", MixerChannelPaused, ScriptConstantInteger, "MixerChannelGetState: the channel is paused."},
    {"MixerChannelInvalid", -1, ScriptConstantInteger, "No channel: what a start gives when it fails."},
    {"MixerMaxChannel", kMixerChannelCount, ScriptConstantInteger, "The number of channels, 0 to 63."},
    {0, 0, 0}};

// Functions are installed before constants, both into the same VM v.
void RegisterMixerScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_MixerScriptFunctions);
    ScriptRegisterConstants(v, g_MixerScriptConstants);
}
