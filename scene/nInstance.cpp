/*
 * Copies another scene file, the template, into the host scene as a group that the instance holds.
 * SetupTemplate first asks RefusesTemplate whether the template is the host file, one of the
 * ancestry or too deep. It then reads the document, takes its script units, has the scene read its
 * items into a new group, and passes the longer chain down to nested instances, so their own
 * setups see every file around them. SetReadFrom, SetHostFile and CopyChainOf fill in the host
 * file and ancestry that this check reads. Deserialize records where "Template" was written, so
 * that a failed load can point at it.
 */
#include "scene/nInstance.h"

#include <new>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "scene/nGroup.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

// The node gets an engine only when a scene is given; SetNode registers it under
// ManagedItemInstance, the kind FromItem tests.
nInstance::nInstance(nScene* scene)
    : nMItem(scene), m_node(scene ? scene->GetEngine() : 0), m_group(0)
{
    SetNode(&m_node, ManagedItemInstance);
}

nInstance::~nInstance()
{
    RaiseOnDelete();
    if (!m_group) return;
    // The group leaves the scene's list before the holder is dropped, which may free it.
    if (m_scene) m_scene->RemoveGroup(m_group);
    m_group->DropHolder();
    m_group = 0;
}

void nInstance::SetTemplate(const char* path)
{
    m_template.Set(path);
    // The recorded tag place belonged to the old path, so it is cleared with it.
    m_templateFile.Clear();
    m_templateLine = 0;
    if (m_group) m_group->DropHolder();
    m_group = 0;
}

bool nInstance::SetupTemplate()
{
    const bool editing = m_scene && m_scene->GetEngine() && m_scene->GetEngine()->GetToolMode() == ToolEdit;
    if (!m_scene || !IsActive() || editing || m_group || m_template.IsEmpty()) return false;
    ChainFile file = {m_template.GetNormalizedPath().GetCStr(), nString(), false};
    // Checked before any file is opened, so a cycle never reads anything.
    if (RefusesTemplate(file)) return false;

    // Only the first read of a template's file is loading: each later copy of it is work.
    nOrvexLoad load(m_scene->IsFirstTemplateRead(file.Identity().GetCStr()) ? m_scene->GetEngine() : 0);
    nMetaFile document;
    // A file not found says only its name; one found but not read has said why.
    if (!file.found || !document.Load(m_template.GetCStr())) {
        nMLPlaceStart("[!] ", m_templateFile.GetCStr(), m_templateLine)
            << "Failed to load template '" << m_template.GetCStr() << "': instance '" << GetName().GetCStr() << "' stays empty.\n";
        return false;
    }
    // The template scene's scripts become the instance's, in either form the scene reader takes.
    nScene::ReadSceneScriptUnits(&document, document.FindPath("Scene;"), this);
    nGroup* group = 0;
    m_scene->ReadDocument(&document, &group, kTemplateLoadFlags, 0);
    // No group means nothing was made; the instance stays empty and holds nothing.
    if (!group) return false;
    m_group = group;
    // This hold is released by DropHolder in the destructor or SetTemplate.
    group->AddHolder();
    group->SetName(m_template.GetCStr());
    group->SetRootItem(this);
    // Must follow the assignment to m_group, whose items it walks.
    HandDownAncestry(file);
    return true;
}

const nString& nInstance::ChainFile::Identity()
{
    // The identity is asked for lazily; while it stays empty, each call asks again.
    if (identity.IsEmpty()) found = nIO::Identify(path.c_str(), identity);
    return identity;
}

void nInstance::SetHostFile(const char* path)
{
    // A null or empty path leaves the host path empty, which RefusesTemplate treats as not hosted.
    m_hostFile = {path && *path ? nString(path).GetNormalizedPath().GetCStr() : "", nString(), false};
}

void nInstance::CopyChainOf(const nInstance& other)
{
    m_ancestry = other.m_ancestry;
    m_hostFile = other.m_hostFile;
    m_templateFile = other.m_templateFile;
    m_templateLine = other.m_templateLine;
}

void nInstance::SetReadFrom(const char* file, const char* sceneFile)
{
    const bool intoLevel = sceneFile && *sceneFile;
    SetHostFile(intoLevel ? sceneFile : file);
    m_ancestry.clear();
    // A part read into the level from the level's own file is the level: asked when compared.
    if (intoLevel && file && *file) m_ancestry.push_back({nString(file).GetNormalizedPath().GetCStr(), nString(), false});
}

bool nInstance::RefusesTemplate(ChainFile& file)
{
    const bool hosted = !m_hostFile.path.empty();
    std::string chain = hosted ? m_hostFile.path + " > " : "";
    // Example: host "level", ancestry [a], template b gives the chain "level > a > b" with depth
    // 1, and a cycle only if b identifies as level or a.
    bool cycle = hosted && m_hostFile.Identity() == file.Identity();
    int32_t depth = 0;
    for (ChainFile& outer : m_ancestry) {
        // A level's own file read into it as a part is the level, no step of the chain.
        if (&outer == &m_ancestry.front() && hosted && outer.Identity() == m_hostFile.Identity()) continue;
        chain += outer.path + " > ";
        cycle = cycle || outer.Identity() == file.Identity();
        ++depth;
    }
    chain += file.path;
    if (cycle) {
        *g_log << "[!] Instance '" << GetName().GetCStr() << "' refused: template '" << m_template.GetCStr()
               << "' would instantiate itself (" << chain.c_str() << ").\n";
        return true;
    }
    // With 16 counted outer templates, the next template is refused.
    if (depth >= kMaxNesting) {
        *g_log << "[!] Instance '" << GetName().GetCStr() << "' refused: templates nested deeper than "
               << kMaxNesting << " (" << chain.c_str() << ").\n";
        return true;
    }
    return false;
}

void nInstance::HandDownAncestry(const ChainFile& file)
{
    // The nested copies see this chain, outermost first, with this template last.
    std::vector<ChainFile> inner = m_ancestry;
    inner.push_back(file);
    for (nListNode<nMItem*>* n = m_group->GetItems().GetHead(); n; n = n->next)
        if (nInstance* nested = FromItem(n->value)) {
            nested->m_ancestry = inner;
            nested->m_hostFile = m_hostFile;
        }
}

nInstance* nInstance::FromItem(nMItem* item)
{
    if (!item || item->GetKind() != ManagedItemInstance) return 0;
    // The kind is tested first, so the cast runs only on items that claim to be instances.
    return dynamic_cast<nInstance*>(item);
}

// NML.

// The children of "Instance", read and written: its managed item, its node and its template.
const nMLTagRule<nInstance> nInstance::kTags[] = {
    {"MItem", [](nInstance& r, nMetaFile* d, nMetaTag* t) { r.nMItem::Deserialize(d, t); },
     [](const nInstance& r, const nMLWrite& out) { out.Add(r.nMItem::Serialize(out.document)); }},
    {"Item", [](nInstance& r, nMetaFile* d, nMetaTag* t) { r.m_node.Deserialize(d, t); },
     [](const nInstance& r, const nMLWrite& out) { out.Add(r.m_node.Serialize(out.document)); }},
    {"Template", nMLField<&nInstance::m_template>, nMLAlways()},
};

bool nInstance::Deserialize(nMetaFile* document, nMetaTag* tag)
{
    if (!nMLCheckRoot(tag, "Instance", "instance")) return false;
    nMLReadChildren(*this, document, tag, kTags, "Instance");
    const char* file = "";
    // The line is reset so that a tag without a recorded place leaves no stale line behind.
    m_templateLine = 0;
    const nMetaTag* named = FirstChildNamed(tag, "Template");
    m_templateFile.SetNonEmpty(named && named->GetPlace(&file, &m_templateLine) ? file : 0);
    return true;
}

nMetaTag* nInstance::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Instance", kTags, "[!] Could not create managed root tag to serialize.\n");
}
