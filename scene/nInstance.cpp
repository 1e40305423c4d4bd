#include "scene/nInstance.h"

#include <new>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "hub/nOrvex.h"
#include "scene/nGroup.h"
#include "scene/nItemTags.h"
#include "scene/nScene.h"

nInstance::nInstance(nScene* scene)
    : nMItem(scene), m_node(scene ? scene->GetEngine() : 0), m_group(0)
{
    SetNode(&m_node, ManagedItemInstance);
}

nInstance::~nInstance()
{
    RaiseOnDelete();
    if (!m_group) return;
    if (m_scene) m_scene->RemoveGroup(m_group);
    m_group->DropHolder();
    m_group = 0;
}

void nInstance::SetTemplate(const char* path)
{
    m_template.Set(path);
    if (m_group) m_group->DropHolder();
    m_group = 0;
}

bool nInstance::SetupTemplate()
{
    const bool editing = m_scene && m_scene->GetEngine() && m_scene->GetEngine()->GetToolMode() == ToolEdit;
    if (!m_scene || !IsActive() || editing || m_group || m_template.IsEmpty()) return false;
    const std::string path = m_template.GetNormalizedPath().GetCStr();
    if (RefusesTemplate(path)) return false;

    nOrvexLoad load(m_scene->IsFirstTemplateRead(path) ? m_scene->GetEngine() : 0);  // a copy read again is work
    nMetaFile document;
    if (!document.Load(m_template.GetCStr())) return false;  // the reader said why
    // The template scene's scripts become the instance's, in either form the scene reader takes.
    nScene::ReadSceneScriptUnits(&document, document.FindPath("Scene;"), this);
    nGroup* group = 0;
    m_scene->ReadDocument(&document, &group, kTemplateLoadFlags, 0);
    if (!group) return false;
    m_group = group;
    group->AddHolder();
    group->SetName(m_template.GetCStr());
    group->SetRootItem(this);
    HandDownAncestry(path);
    return true;
}

void nInstance::SetHostFile(const char* path)
{
    m_hostFile = path && *path ? nString(path).GetNormalizedPath().GetCStr() : "";
}

void nInstance::SetReadFrom(const char* file, const char* sceneFile)
{
    const bool intoLevel = sceneFile && *sceneFile;
    SetHostFile(intoLevel ? sceneFile : file);
    m_ancestry.clear();
    const std::string read = file && *file ? nString(file).GetNormalizedPath().GetCStr() : "";
    if (intoLevel && !read.empty() && read != m_hostFile) m_ancestry.push_back(read);
}

bool nInstance::RefusesTemplate(const std::string& path)
{
    std::string chain = m_hostFile.empty() ? "" : m_hostFile + " > ";
    bool cycle = !m_hostFile.empty() && m_hostFile == path;
    for (const std::string& outer : m_ancestry) {
        chain += outer + " > ";
        cycle = cycle || outer == path;
    }
    chain += path;
    if (cycle) {
        *g_log << "[!] Instance '" << GetName().GetCStr() << "' refused: template '" << m_template.GetCStr()
               << "' would instantiate itself (" << chain.c_str() << ").\n";
        return true;
    }
    if ((int32_t)m_ancestry.size() >= kMaxNesting) {
        *g_log << "[!] Instance '" << GetName().GetCStr() << "' refused: templates nested deeper than "
               << kMaxNesting << " (" << chain.c_str() << ").\n";
        return true;
    }
    return false;
}

void nInstance::HandDownAncestry(const std::string& path)
{
    std::vector<std::string> inner = m_ancestry;
    inner.push_back(path);
    for (nListNode<nMItem*>* n = m_group->GetItems().GetHead(); n; n = n->next)
        if (nInstance* nested = FromItem(n->value)) {
            nested->SetAncestry(inner);
            nested->m_hostFile = m_hostFile;
        }
}

nInstance* nInstance::FromItem(nMItem* item)
{
    if (!item || item->GetKind() != ManagedItemInstance) return 0;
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
    return true;
}

nMetaTag* nInstance::Serialize(nMetaFile* document)
{
    return nMLWriteRecord(*this, document, "Instance", kTags, "[!] Could not create managed root tag to serialize.\n");
}
