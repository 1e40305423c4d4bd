#include "engine/player/nPlayerApp.h"

#include <algorithm>
#include <cmath>

#include "core/nIO.h"
#include "core/nIOArchiveFS.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nVariant.h"
#include "render/nRenderer.h"
#include "script/nSquirrelVM.h"

namespace {

const char* const kBootstrapFile = "bootstrap.txt";
const char* const kBootstrapArchive = "resource.qza";

// A bound of the configuration within [least, most]; outside, one line and def.
double ConfigBound(nMetaFile& config, const nString& file, const char* key, double least, double most, double def,
                   const char* unit, const char* keeper = "scripts")
{
    float read = (float)def;
    nMLReadSetting(config, key, read);
    const double value = read;
    if (value >= least && value <= most) return value;
    *g_log << "[*] " << key << " " << nString::Format("%g", value).GetCStr() << " in '"
           << (file.IsEmpty() ? "engine.cfg" : file.GetCStr()) << "' is outside " << nString::Format("%g", least).GetCStr()
           << " to " << nString::Format("%g", most).GetCStr() << ": " << keeper << " keep " << nString::Format("%g", def).GetCStr()
           << " " << unit << ".\n";
    return def;
}

// "bootstrap.txt" read from the archive: the archive is current only while the file is read.
bool LoadFromArchive(nMetaFile& document)
{
    nIOArchiveFS archive;
    if (!archive.Connect(kBootstrapArchive, 0, false, 0, false)) return false;
    nIOBaseFS* previous = nIO::SetCurrentFS(&archive);
    bool loaded = document.Load(kBootstrapFile);
    nIO::SetCurrentFS(previous);
    return loaded;
}

}

bool nPlayerApp::ReadBootstrap()
{
    nMetaFile document;
    if (document.Load(kBootstrapFile)) {
        m_dataSource = PlayerDataSourceFileSystem;
    } else {
        if (!LoadFromArchive(document)) return false;
        m_dataRoot.Set(kBootstrapArchive);
        m_dataSource = PlayerDataSourceArchive;
    }

    // Each key as its kind reads; a value of another kind is one line naming it, and counts as
    // absent.
    nString viewMode("Scene"), input("scene.nms");
    bool ignoreEscape = false, ignoreMissing = false;
    nMLReadSetting(document, "ViewMode", viewMode);
    nMLReadSetting(document, "Input", input);
    nMLReadSetting(document, "IgnoreEsc", ignoreEscape);
    nMLReadSetting(document, "IgnoreMissingResource", ignoreMissing);
    m_viewMode = viewMode == "Scene" ? PlayerViewModeScene : PlayerViewModeProject;
    if (document.FindPath("ViewScene;")) m_viewMode = PlayerViewModeScene;
    if (m_viewMode == PlayerViewModeProject && !(viewMode == "Project"))
        *g_log << "[*] ViewMode \"" << viewMode.GetCStr() << "\" in '" << kBootstrapFile
               << "' is neither \"Scene\" nor \"Project\": the input plays as a project.\n";
    m_inputFile.Set(input.GetCStr());
    m_ignoreEscape = ignoreEscape;
    m_ignoreMissing = ignoreMissing;
    return true;
}

bool nPlayerApp::ReadConfigFile(const char* path)
{
    // A failed load leaves the tree empty, so every key below keeps its value and every
    // renderer switch reads as off.
    m_config.Clear();
    m_configRead.Set(path ? path : "");
    bool loaded = m_config.Load(path);
    // Each key as its kind reads (AspectRatio also from a whole number); a value of another
    // kind is one line naming it, and the value before stays.
    nMLReadSetting(m_config, "Fullscreen", m_fullScreen);
    nMLReadSetting(m_config, "Width", m_width);
    nMLReadSetting(m_config, "Height", m_height);
    nMLReadSetting(m_config, "AspectRatio", m_aspectRatio);
    if (m_renderer) m_renderer->SetGlobalAspectRatio(m_aspectRatio);
    return loaded;
}

void nPlayerApp::ApplyScriptLimits()
{
    // Each bound the scripts keep, in the order the defaults follow one another (the work bound is
    // four times the script bound unless set, "ScriptCallWallSeconds" its older name; the whole
    // bound 300 seconds or the work bound when that is longer).
    nSquirrelVM& vm = m_project.GetScriptVM();
    nScriptLimits limits = vm.GetLimits();
    for (size_t i = 0; i < kScriptLimitSettingCount; ++i) {
        const nScriptLimitSetting& setting = kScriptLimitSettings[i];
        setting.Set(limits, ConfigBound(m_config, m_configRead, setting.key, setting.least, setting.most, setting.Get(limits), setting.unit));
    }
    vm.SetLimits(limits);
}

void nPlayerApp::ApplyPictureTotal()
{
    const double megabytes = ConfigBound(m_config, m_configRead, "PictureTotalMB", 16.0, 1048576.0,
                                         (double)(nOrvex::kDefaultPictureTotal >> 20), "MB", "textures' pictures");
    m_engine.SetPictureTotal((uint64_t)std::llround(megabytes) << 20);
}
