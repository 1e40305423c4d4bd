/*
 * Loads NML profiles of shader entries into a list that holds one reference per shader. Include
 * entries load other files' profiles recursively, and m_loading is the stack of file and profile
 * keys in progress, so a cycle is skipped instead of recursing forever. Shaders are created
 * deferred and compiled at their first Find or GetAt.
 */
#include "render/nShaderLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "render/nRenderer.h"
#include "render/nShader.h"

namespace {

// The string value of child name of entry; NULL when missing or not a string.
const char* ChildText(nMetaTag* entry, const char* name)
{
    // Callers pass names with the trailing ';' (for example "Uri;"), as the path lookup expects.
    nMetaTag* child = entry->FindTypedPath(name, TagType_String);
    const char* text = 0;
    if (!child || !child->GetValue().GetString(&text)) return 0;
    return text;
}

}

nShaderLibrary::nShaderLibrary(nRenderer* renderer)
    : m_renderer(renderer), m_missingHook(0), m_readHook(0)
{
}

nShaderLibrary::~nShaderLibrary()
{
    for (nList<nShader*>::Node* node = m_shaders.GetHead(); node; node = node->next)
        node->value->Release();
    m_shaders.Clear();
}

nShader* nShaderLibrary::Find(const char* name) const
{
    if (!name) return 0;
    for (nList<nShader*>::Node* node = m_shaders.GetHead(); node; node = node->next)
        if (node->value->GetName() == name) {
            // The first lookup compiles a deferred shader. A shader that fails to compile is still
            // returned, and it answers IsCompiled() false.
            node->value->Build();
            return node->value;
        }
    return 0;
}

nShader* nShaderLibrary::GetAt(int32_t index) const
{
    nShader* shader = m_shaders.GetAt(index);
    if (shader) shader->Build();
    return shader;
}

bool nShaderLibrary::Load(const char* path, const char* profile)
{
    // A skipped cycle counts as not loaded here.
    return LoadProfile(path, profile) == Loaded;
}

nShaderLibrary::LoadResult nShaderLibrary::LoadProfile(const char* path, const char* profile)
{
    if (!path) return Failed;
    const char* profilePath = profile ? profile : "Default";

    nString file(path);
    nMetaFile document;
    if (!document.Load(file.GetCStr())) {
        // Without a missing hook a load failure is final. The hook may rewrite the path (it gets
        // &file), and one more load is tried.
        if (!m_missingHook) return Failed;
        m_missingHook(&file);
        if (!document.Load(file.GetCStr())) return Failed;
    }
    if (m_readHook) m_readHook(&file);

    nMetaTag* root = document.FindPath(profilePath);
    if (!root) {
        *g_log << "[!] profile '" << profilePath << "' not found.\n";
        return Failed;
    }
    // The profile must be a pure container tag; a tag that carries a value of its own is rejected.
    if (root->GetType() != TagType_None) {
        *g_log << "[!] profile '" << profilePath << "' empty.\n";
        return Failed;
    }

    // A profile that includes itself, directly or through other files, would load forever.
    nString identity;
    nIO::Identify(file.GetCStr(), identity);
    // The key joins the file's identity and the profile name, so two profiles of one file, or one
    // profile name in two files, stay distinct.
    const std::string key = std::string(identity.GetCStr()) + "\n" + profilePath;
    if (std::find(m_loading.begin(), m_loading.end(), key) != m_loading.end()) {
        *g_log << "[!] Shader library '" << file.GetCStr() << "' includes its profile '" << profilePath
               << "' again; the include is skipped.\n";
        return Cycle;
    }
    m_loading.push_back(key);

    nMetaTagIterator it;
    while (nMetaTag* entry = root->NextChild(it)) {
        if (entry->GetName() == "Include") Include(entry);
        else if (entry->GetName() == "Shader") AddShader(entry);
    }

    // Popped after the children, so only nested repeats count as cycles. A profile included twice
    // in sequence loads twice and adds its shaders again.
    m_loading.pop_back();
    *g_log << m_shaders.GetCount() << " shader in library '" << file.GetCStr() << "'.\n";
    return Loaded;
}

void nShaderLibrary::Include(nMetaTag* entry)
{
    const char* uri = ChildText(entry, "Uri;");
    const char* tag = ChildText(entry, "Tag;");
    if (!uri || !tag) return;
    // Cycle is not reported here because LoadProfile has already logged it.
    if (LoadProfile(uri, tag) == Failed)
        *g_log << "[!] Failed to include external shader library '" << uri << "'.\n";
}

void nShaderLibrary::AddShader(nMetaTag* entry)
{
    const char* name = ChildText(entry, "Name;");
    const char* vertex = ChildText(entry, "Vertex;");
    const char* pixel = ChildText(entry, "Pixel;");
    // An entry missing any of the three strings is skipped without a log line.
    if (!name || !vertex || !pixel) return;
    nShader* shader = m_renderer ? m_renderer->NewShader() : 0;
    if (!shader) return;
    // This is the library's reference; if the insert fails it is released again.
    shader->AddRef();
    shader->Defer(name, vertex, pixel);  // compiled at its first lookup
    if (!m_shaders.InsertAfter(shader, 0)) shader->Release();
}
