#ifndef N_INSTANCE_H
#define N_INSTANCE_H

#include <string>
#include <vector>

#include "core/nString.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"

class nGroup;
class nMetaFile;
class nMetaTag;
class nScene;
template<class T>
struct nMLTagRule;

// A managed item (kind 6) that places a copy of another scene file, its template, into its
// scene: set up, it loads the template's items into a new group of the scene, hangs the
// group's top-level items under its own node and takes the template scene's script units as
// its own. Moving the instance moves the copy; "instance/item" paths reach into it. Deleting
// the instance leaves the copy in the scene. Main thread only.
class nInstance : public nMItem
{
public:
    // Templates instantiated inside templates, at most this deep; a template that would
    // instantiate itself, directly or through others, is refused at any depth.
    static constexpr int32_t kMaxNesting = 16;
    // Everything a template file brings: items, groups, paths and physics settings, not the
    // host's settings and camera (0x80), globals (0x100), helper items (0x1000) or scene
    // scripts (0x2000).
    static constexpr int32_t kTemplateLoadFlags = (int32_t)0xFFFFCE7F;

    explicit nInstance(nScene* scene);  // empty template, no group
    // The items of the copy stay in the scene; the group leaves the scene's list (nScene::
    // RemoveGroup) and is freed once nothing else refers to it.
    ~nInstance() override;

    void Evaluate() override {}
    uint32_t GetFrameWork() const override { return 0; }
    void UpdateTransform() override {}

    // The path of the template; the instance becomes empty again (an earlier copy stays in the
    // scene but is no longer the instance's).
    void SetTemplate(const char* path);
    // The group is being destroyed with the scene's content: the instance lets go of it
    // without telling it.
    void ForgetGroup() { m_group = 0; }
    // Loads the template into a new group, once (called "Setup" in the scene's vocabulary; the
    // name is taken by the managed item's own set-up, which builds the body later). Nothing
    // for an inactive instance, in edit mode, with a group already or an empty template. A
    // template that is the host file or already being instantiated around this instance, or
    // one nested deeper than kMaxNesting, is refused with one error line before it is read;
    // files are compared by the file their paths find (nIO::Identify), however each is spelt.
    // A template that cannot be read is one error line naming it, and the file and line of its
    // "Template" tag when it was read from one; the instance stays empty and the game goes on.
    // The template's scene scripts become the instance's, in either form a scene file holds
    // them. True when a group was made.
    bool SetupTemplate();

    // "Instance" NML: the "MItem" tag, the node's "Item" tag and "Template" (written always).
    bool Deserialize(nMetaFile* document, nMetaTag* tag);
    nMetaTag* Serialize(nMetaFile* document);  // NULL (logged) when the root cannot be made

    nItem& GetNode() { return m_node; }
    const nString& GetTemplate() const { return m_template; }
    nGroup* GetGroup() const { return m_group; }
    // A file of the chain of templates around an instance: its path as written (normalised), for
    // the lines, and the file it finds, asked for when it is first compared.
    struct ChainFile
    {
        std::string path;
        nString identity;
        bool found = false;  // with the identity: the path finds a file
        const nString& Identity();
    };
    // The templates whose copies hold this instance, outermost first.
    const std::vector<ChainFile>& GetAncestry() const { return m_ancestry; }
    // The file the outermost instance of the chain was read from (empty for one a script made):
    // a template naming it is refused as one that instantiates itself.
    const ChainFile& GetHostFile() const { return m_hostFile; }
    void SetHostFile(const char* path);
    // The copy of an instance sits where it does among the templates around it, and its template
    // was named where the source's was.
    void CopyChainOf(const nInstance& other);
    // Read from file into a scene whose own file is sceneFile (empty or NULL for a scene without
    // one): a file read into a running level stands as a template placed in that level, so the
    // instance refuses both files.
    void SetReadFrom(const char* file, const char* sceneFile);

    static nInstance* FromItem(nMItem* item);  // NULL for any other kind

private:
    bool RefusesTemplate(ChainFile& file);         // the nesting rules above; logs the refusal
    void HandDownAncestry(const ChainFile& file);  // to the instances the copy brought

    nItem m_node;
    nString m_template;
    nGroup* m_group;  // owned by the scene; the instance is one of its holders
    std::vector<ChainFile> m_ancestry;
    ChainFile m_hostFile;
    nString m_templateFile;  // where "Template" was read, for the line of a template not read
    int32_t m_templateLine = 0;

    static const nMLTagRule<nInstance> kTags[];  // the children of "Instance", read and written
};

#endif
