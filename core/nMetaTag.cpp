#include "core/nMetaTag.h"

#include "core/nLog.h"
#include "core/nMetaTagStorage.h"

#include <new>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Allocation

namespace {

nBlockPool g_tagPool(sizeof(nMetaTag), nBlockPool::kTagPool);
nBlockPool g_listPool(sizeof(nLinkedListId), nBlockPool::kChildListPool);

}  // namespace

nLinkedListId* nMetaTag::MakeChildList()
{
    void* block = g_listPool.Take();
    return block ? new (block) nLinkedListId() : new nLinkedListId();
}

void nMetaTag::FreeChildList(nLinkedListId* list)
{
    list->~nLinkedListId();
    g_listPool.Give(list);
}

nLinkedListId& nMetaTag::ChildList()
{
    if (!m_children)
        m_children = MakeChildList();
    return *m_children;
}

nLinkedListId& nMetaTag::GetChildren()
{
    ChildrenChanged();
    return ChildList();
}

void nMetaTag::AppendParsed(nMetaTag* child)
{
    ChildList().Add(child, true, true);
}

const nLinkedListId* nMetaTag::NoChildren()
{
    static const nLinkedListId* none = new nLinkedListId();  // never destroyed: tags outlive static destruction
    return none;
}

void* nMetaTag::operator new(std::size_t size)
{
    void* block = operator new(size, std::nothrow);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* nMetaTag::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size == sizeof(nMetaTag))
        return g_tagPool.Take();
    return ::operator new(size, std::nothrow);
}

// A tag's size tells where its slot came from: the sized delete of a virtual destructor is given
// the size of the tag's own class.
static_assert(sizeof(nMetaDocumentTag) != sizeof(nMetaTag), "document tags told apart by their size");

void nMetaTag::operator delete(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    if (size == sizeof(nMetaDocumentTag))
        nMetaTagStorage::LeaveSlot(block);  // its storage frees it
    else if (size == sizeof(nMetaTag))
        g_tagPool.Give(block);
    else
        ::operator delete(block);
}

// ---------------------------------------------------------------------------------------------
// Tags

nMetaTag::nMetaTag() : m_children(0)
{
}

nMetaTag::nMetaTag(const char* name) : nLinkedListEntryId(name), m_children(0)
{
}

nMetaTag::nMetaTag(const char* name, int32_t value) : nLinkedListEntryId(name), m_children(0)
{
    m_value.SetInt(value);
}

nMetaTag::nMetaTag(const char* name, float value) : nLinkedListEntryId(name), m_children(0)
{
    m_value.SetFloat(value);
}

nMetaTag::nMetaTag(const char* name, const char* text) : nLinkedListEntryId(name), m_children(0)
{
    m_value.SetString(text);
}

nMetaTag::nMetaTag(const char* name, bool value) : nLinkedListEntryId(name), m_children(0)
{
    m_value.SetBool(value);
}

nMetaTag::nMetaTag(const char* name, const void* data, int32_t length) : nLinkedListEntryId(name), m_children(0)
{
    m_value.SetBinary(data, length);
}

nMetaTag::~nMetaTag()
{
    // The value goes with its own destructor.
    if (m_children) {
        DeleteMetaTags(*m_children);
        FreeChildList(m_children);
    }
}

// From the tail, each tag after its children: the slots of a subtree then go back to the pool in
// the reverse of document order, and the pool, which hands out the slot given back last, hands
// them out again in document order. Scripts build trees of any depth: the walk keeps the tags it
// is inside in a list of its own rather than recursing through the destructors, and each tag's
// children are gone, its list emptied, before the tag itself is deleted.
void DeleteMetaTags(nLinkedList& list)
{
    if (list.IsNoDelete()) {
        list.Clear(false);
        return;
    }
    nLinkedListEntry* entry = list.GetTail();
    list.Clear(false);              // the entries keep their links until they are deleted
    std::vector<nMetaTag*> inside;  // the tags whose children are being deleted, outermost first
    while (entry) {
        nMetaTag* tag = static_cast<nMetaTag*>(entry);
        nLinkedList* children = tag->m_children;
        if (children && !children->IsNoDelete() && children->GetTail()) {
            // A destructor's work, which may not throw: the children of a tag the system refuses
            // the memory to go inside stay allocated until the process ends.
            bool entered = true;
            try {
                inside.push_back(tag);
            } catch (const std::bad_alloc&) {
                entered = false;
            }
            if (entered) {
                entry = children->GetTail();
                children->Clear(false);
                continue;
            }
            children->Clear(false);
        }
        nLinkedListEntry* previous = entry->GetPrev();
        delete entry;
        // Past the first child: the tag it is in goes next, and the one before that tag.
        while (!previous && !inside.empty()) {
            nMetaTag* done = inside.back();
            inside.pop_back();
            previous = done->GetPrev();
            delete done;
        }
        entry = previous;
    }
}

bool nMetaTag::RefusesChildren() const
{
    if (m_value.GetType() == TagType_None)
        return false;
    *g_log << "[!] Cannot add child to tag '" << m_id.GetCStr()
           << "' as it is neither a pure tag or a node.\n";
    return true;
}

// Every entry of a list but its head has a predecessor, so an entry without one that is not the
// head is not in the list: fresh tags are linked without walking the children.
bool nMetaTag::SurelyNotChild(const nMetaTag* tag) const
{
    return !tag->GetPrev() && (!m_children || m_children->GetHead() != tag);
}

nMetaTag* nMetaTag::AddChild(nMetaTag* child, bool at_front)
{
    if (!child || child == this || RefusesChildren())
        return 0;
    ChildrenChanged();
    bool fresh = SurelyNotChild(child);
    return static_cast<nMetaTag*>(ChildList().Add(child, !at_front, fresh));
}

nMetaTag* nMetaTag::InsertChild(nMetaTag* child, nMetaTag* reference, bool before)
{
    if (!child || child == this || RefusesChildren())
        return 0;
    ChildrenChanged();
    if (!reference) {
        bool fresh = SurelyNotChild(child);
        return static_cast<nMetaTag*>(ChildList().Add(child, true, fresh));
    }
    // The tail is where appending callers keep their reference: no walk for it.
    const nLinkedListId* children = Children();
    if (reference != children->GetTail()) {
        nLinkedListEntry* entry = children->GetHead();
        while (entry && entry != reference)
            entry = entry->GetNext();
        if (!entry) {
            *g_log << "[!] Reference tag is not a child of tag '" << m_id.GetCStr() << "'.\n";
            return 0;
        }
    }
    bool fresh = SurelyNotChild(child);
    nLinkedListEntry* linked = before ? ChildList().InsertBefore(child, reference, fresh)
                                      : ChildList().InsertAfter(child, reference, fresh);
    return static_cast<nMetaTag*>(linked);
}

nMetaTag* nMetaTag::FindPath(const char* path, bool verbose)
{
    return FindMetaTagByPath(Children(), path, verbose);
}

nMetaTag* nMetaTag::FindTypedPath(const char* path, int32_t type, bool verbose)
{
    nMetaTag* tag = FindMetaTagByPath(Children(), path, verbose);
    return tag && tag->GetType() == type ? tag : 0;
}

bool nMetaTag::GetBoolValue() const
{
    bool value = false;
    return m_value.GetBool(&value) && value;
}

nMetaTag* nMetaTag::Clone(bool deep) const
{
    nMetaTag* clone = new (std::nothrow) nMetaTag();
    if (!clone)
        return 0;
    clone->m_id.Set(m_id.GetCStr());  // keeps unset and empty-set names apart
    clone->m_value.Set(m_value);
    if (!deep)
        return clone;
    nLinkedListIterator it;
    while (nLinkedListEntry* entry = Children()->Iterate(it)) {
        nMetaTag* child = static_cast<const nMetaTag*>(entry)->Clone(true);
        if (child && !clone->AddChild(child))
            delete child;
    }
    return clone;
}

nMetaTag* FindMetaTagByPath(const nLinkedListId* list, const char* path, bool verbose)
{
    if (!path || !*path)
        return 0;

    nMetaTag* found = 0;
    const char* p = path;
    for (;;) {
        while (*p == ':')
            ++p;
        if (*p == ';')
            return found;

        const char* begin = p;
        while (*p && *p != ':' && *p != ';')
            ++p;
        bool at_end = (*p == 0);
        if (at_end && verbose) {
            if (p != begin)
                *g_log << "[*] incomplete path '" << path << "' (missing ';').\n";
            else
                *g_log << "[!] unexpected end of path'" << path << "'.\n";
        }

        if (!list) {
            if (verbose)
                *g_log << "[*] '" << path << "' is deeper than lowest tree node.\n";
            return 0;
        }

        nString component(begin, p);
        found = static_cast<nMetaTag*>(list->FindById(component, verbose));
        if (!found) {
            if (verbose)
                *g_log << "!! Error '" << component.GetCStr() << "' in '" << path << "' not found.\n";
            return 0;
        }

        list = found->GetType() == TagType_None ? found->Children() : 0;
        if (at_end)
            return found;
    }
}

bool nMetaTag::GetPlace(const char** file, int32_t* line) const
{
    if (file) *file = "";
    if (line) *line = 0;
    return false;
}
