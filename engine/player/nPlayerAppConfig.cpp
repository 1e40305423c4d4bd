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
    nSquirrelVM& vm = m_project.GetScriptVM();
    nScriptLimits limits = vm.GetLimits();
    const nScriptLimits defaults;
    const double seconds = ConfigBound(m_config, m_configRead, "ScriptCallSeconds", 0.1, 86400.0,
                                       defaults.callMilliseconds / 1000.0, "seconds a call");
    const double megabytes = ConfigBound(m_config, m_configRead, "ScriptMemoryMB", 16.0, 1048576.0,
                                         (double)(defaults.heapBytes >> 20), "MB of memory");
    // The work bound, the engine's work included and loading left out, is four times the script
    // bound unless set ("ScriptCallWallSeconds" is its older name); the whole bound, loading
    // included, 300 seconds or the work bound when that is longer.
    const double olderWorkSeconds = ConfigBound(m_config, m_configRead, "ScriptCallWallSeconds", 0.1, 4 * 86400.0, seconds * 4,
                                                "seconds of work a call");
    const double workSeconds = ConfigBound(m_config, m_configRead, "ScriptCallWorkSeconds", 0.1, 4 * 86400.0, olderWorkSeconds,
                                           "seconds of work a call");
    const double totalSeconds = ConfigBound(m_config, m_configRead, "ScriptCallTotalSeconds", 0.1, 4 * 86400.0,
                                            std::max(workSeconds, nScriptLimits::kDefaultTotalMilliseconds / 1000.0), "seconds a call in all");
    limits.callMilliseconds = (int32_t)std::lround(seconds * 1000.0);
    limits.callWorkMilliseconds = (int32_t)std::lround(workSeconds * 1000.0);
    limits.callTotalMilliseconds = (int32_t)std::lround(totalSeconds * 1000.0);
    limits.heapBytes = (uint64_t)std::llround(megabytes) << 20;
    vm.SetLimits(limits);
}

void nPlayerApp::ApplyPictureTotal()
{
    const double megabytes = ConfigBound(m_config, m_configRead, "PictureTotalMB", 16.0, 1048576.0,
                                         (double)(nOrvex::kDefaultPictureTotal >> 20), "MB", "textures' pictures");
    m_engine.SetPictureTotal((uint64_t)std::llround(megabytes) << 20);
}
