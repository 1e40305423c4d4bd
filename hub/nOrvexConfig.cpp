#include "hub/nOrvex.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "render/nRenderer.h"

namespace {

enum ConfigWord
{
    SystemWord,
    ControlWord
};

struct RendererSwitch
{
    const char* key;
    ConfigWord word;
    uint32_t bit;
};

// The renderer keys of "engine.cfg", in the order they are applied.
const RendererSwitch kRendererSwitches[] = {
    {"EnableDebug", SystemWord, RendererSystemEnableDebug},
    {"Antialiasing", SystemWord, RendererSystemAntialiasing},
    {"DisableShader", SystemWord, RendererSystemDisableShader},
    {"DisableMultipleRenderTarget", SystemWord, RendererSystemDisableMultipleRenderTarget},
    {"UseFloatTarget", SystemWord, RendererSystemUseFloatTarget},
    {"OptimizeVideoRam", SystemWord, RendererSystemOptimizeVideoRam},
    {"TextureForceTrueColor", SystemWord, RendererSystemTextureForceTrueColor},
    {"TextureNoCompression", SystemWord, RendererSystemTextureNoCompression},
    {"TextureNoDownscale", SystemWord, RendererSystemTextureNoDownscale},
    {"TextureForceSquare", SystemWord, RendererSystemTextureForceSquare},
    {"Bloom", ControlWord, RendererControlBloom},
    {"Exposure", ControlWord, RendererControlExposure},
    {"MotionBlur", ControlWord, RendererControlMotionBlur},
    {"LinearShadow", ControlWord, RendererControlLinearShadow},
    {"DepthOfField", ControlWord, RendererControlDepthOfField},
    {"AmbientOcclusion", ControlWord, RendererControlAmbientOcclusion},
    {"ShadowMapping", ControlWord, RendererControlShadowMapping},
    {"FramebufferAsTexture", ControlWord, RendererControlFramebufferAsTexture},
    {"LowResolutionFx", ControlWord, RendererControlLowResolutionFx},
};

// The registry keys the renderer reads and the kind each is read as; keys of other names are
// stored as they are.
struct RegistryKey
{
    const char* path;  // a trailing ':' names every key below that path
    nMLSettingKind kind;
    const char* fallback;  // what the renderer reads when the key is not there
};

const RegistryKey kRegistryKeys[] = {
    {"Antialising:Enable", nMLSettingTruth, "False"},
    {"Antialising:Sample", nMLSettingNumber, "1.3"},
    {"ShadowMapping:Size", nMLSettingInt, "1024"},
    {"PostProcess:Dof:Fast", nMLSettingTruth, "True"},
    {"PostProcess:SSAO:FastBlur", nMLSettingTruth, "True"},
    {"PostProcess:Exclusion:", nMLSettingTruth, "False"},
};

const RegistryKey* FindRegistryKey(const std::string& path)
{
    for (const RegistryKey& key : kRegistryKeys) {
        const size_t length = std::strlen(key.path);
        if (key.path[length - 1] == ':' ? path.compare(0, length, key.path) == 0 && path.size() > length : path == key.path)
            return &key;
    }
    return 0;
}

// Every valued tag below group stored in the renderer's registry at its path ("ShadowMapping:
// Size"), as a script's RendererRegistrySetKey stores it. A key the renderer reads whose value
// is not of its kind is left out, with one line naming it, its value and the file.
void CopyRegistryKeys(nRenderer* renderer, nMetaTag* group, const std::string& prefix, const char* file)
{
    nMetaTagIterator it;
    while (nMetaTag* tag = group->NextChild(it)) {
        const std::string path = prefix + tag->GetName().GetCStr();
        if (tag->GetType() == TagType_None && tag->GetChildCount() > 0) {
            CopyRegistryKeys(renderer, tag, path + ":", file);
            continue;
        }
        const RegistryKey* key = FindRegistryKey(path);
        if (key && !nMLSettingReads(tag, key->kind)) {
            nMLWarnSetting(tag, ("Registry:" + path).c_str(), file, key->kind, key->fallback);
            continue;
        }
        if (tag->GetType() == TagType_None) CopyRegistryKeys(renderer, tag, path + ":", file);
        else renderer->CreateRegistryKey(path.c_str(), &tag->GetValue());
    }
}

}

bool nOrvex::LoadConfig(const char* path, nMetaFile* tree)
{
    nMetaFile loaded;
    if (!tree) {
        if (!loaded.Load(path)) return false;
        tree = &loaded;
    }
    for (const RendererSwitch& s : kRendererSwitches) {
        bool on = false;
        nMLReadSetting(*tree, s.key, on);
        if (!m_renderer) continue;
        if (s.word == SystemWord) m_renderer->SetSystemFlag(s.bit, on);
        else m_renderer->SetControlFlag(s.bit, on);
    }
    int32_t channel = -1;
    nMLReadSetting(*tree, "DebugChannel", channel);
    g_debugChannel = channel;
    // The renderer's own settings (render scale, shadow-map size) under "Registry".
    nMetaTag* registry = tree->FindPath("Registry;");
    if (m_renderer && registry && registry->GetType() == TagType_None) CopyRegistryKeys(m_renderer, registry, "", tree->GetFileName().GetCStr());
    return true;
}
