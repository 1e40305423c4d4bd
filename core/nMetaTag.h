#ifndef N_METATAG_H
#define N_METATAG_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/nLinkedList.h"
#include "core/nVariant.h"

class nMetaTag;

// Walks the children of a tag or the roots of a document: a fresh iterator passed repeatedly
// to nMetaTag::NextChild or nMetaFile::NextRoot yields each in order, then NULL; a further
// call starts again at the first. The tag just handed out may be removed during the walk.
struct nMetaTagIterator
{
    nMetaTag* current;
    nLinkedListIterator cursor;

    nMetaTagIterator() : current(0) {}
};

// One NML tag: a name (case-sensitive, may be empty; it is the entry id) with either owned
// child tags, in document order, or one value. A tag with a value refuses children.
// Deleting a tag deletes its subtree, in constant stack whatever its depth.
class nMetaTag : public nLinkedListEntryId
{
public:
    nMetaTag();                           // unnamed pure tag
    explicit nMetaTag(const char* name);  // pure tag
    nMetaTag(const char* name, int32_t value);
    nMetaTag(const char* name, float value);
    nMetaTag(const char* name, const char* text);  // string value (NULL: unset text)
    nMetaTag(const char* name, bool value);
    nMetaTag(const char* name, const void* data, int32_t length);  // binary value, bytes copied
    ~nMetaTag() override;                                          // clears the value, deletes the children

    // Tags made with new come from a pool of fixed-size slots, where a general-purpose heap would
    // spend more on them than the parser does on the text. Tags the parser makes live in their
    // document's storage (nMetaTagStorage.h); deleting one leaves its slot there.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;

    nMetaTag* AddChild(nMetaTag* child, bool at_front = false);                     // child, or NULL (refused: caller keeps it)
    void AppendParsed(nMetaTag* child);                                             // the parser's append of a new child at the tail: no checks
    nMetaTag* InsertChild(nMetaTag* child, nMetaTag* reference, bool before);       // no reference: append; NULL when refused
    nMetaTag* NextChild(nMetaTagIterator& it);                                      // next child, or NULL at the end
    nMetaTag* FindPath(const char* path, bool verbose = false);                     // path lookup below the children
    nMetaTag* FindTypedPath(const char* path, int32_t type, bool verbose = false);  // NULL unless the found value type is type
    bool GetBoolValue() const;                                                      // nVariant::GetBool of the value; false when not convertible
    nMetaTag* Clone(bool deep) const;                                               // new tag, name and value copied (every type); deep: children too

    // Where the parser read the tag: its file (empty when the text was parsed without one) and
    // the line its '<' is on, counted from 1. False for a tag made otherwise (a copy included).
    virtual bool GetPlace(const char** file, int32_t* line) const;

    const nString& GetName() const { return m_id; }
    void SetName(const char* n);
    void SetName(const char* begin, const char* end);  // as nString::Set(begin, end)
    int32_t GetType() const { return m_value.GetType(); }
    nVariant& GetValue();  // for a change (read through a const tag: a parsed document then frees its tags at once)
    const nVariant& GetValue() const { return m_value; }
    nLinkedListId& GetChildren();  // owned; entries are nMetaTag (add through AddChild and InsertChild)
    int32_t GetChildCount() const { return m_children ? m_children->GetCount() : 0; }
    const nLinkedListId* Children() const;  // for reading: the child list, or an empty one (GetChildren makes one)

protected:
    friend class nMetaTagStorage;                   // sets the names it keeps
    friend class nMetaFile;                         // the parser sets values
    friend void DeleteMetaTags(nLinkedList& list);  // takes trees apart from the leaves

    virtual nLinkedListId* MakeChildList();  // a new empty child list (never NULL)
    virtual void ValueChanged() {}           // the name or value may hold memory of its own
    virtual void ChildrenChanged() {}        // children may be added from elsewhere
    static void FreeChildList(nLinkedListId* list);

    // Most tags hold a value and never get a child: the list is made when first asked for.
    nLinkedListId* m_children;
    nVariant m_value;

private:
    static const nLinkedListId* NoChildren();        // the empty list of a tag without children
    bool RefusesChildren() const;                    // logs the refusal when the tag holds a value
    bool SurelyNotChild(const nMetaTag* tag) const;  // true only when tag is certainly not a child
    nLinkedListId& ChildList();                      // made when missing
};

// Inline: readers walk every child of every tag they read.
inline const nLinkedListId* nMetaTag::Children() const
{
    return m_children ? m_children : NoChildren();
}

inline void nMetaTag::SetName(const char* n)
{
    ValueChanged();
    m_id.Set(n);
}

inline void nMetaTag::SetName(const char* begin, const char* end)
{
    ValueChanged();
    m_id.Set(begin, end);
}

inline nVariant& nMetaTag::GetValue()
{
    ValueChanged();
    return m_value;
}

inline nMetaTag* nMetaTag::NextChild(nMetaTagIterator& it)
{
    it.current = static_cast<nMetaTag*>(Children()->Iterate(it.cursor));
    return it.current;
}

// Deletes every entry of list (nothing when the list is no-delete) and empties it, the last
// entry first. Used for the children of a tag and the roots of a document.
void DeleteMetaTags(nLinkedList& list);

// Path lookup shared by tags and documents: list is the tags to search (NULL: nothing to
// search). "Scene:Items;" finds Items below the tag Scene of list; leading and doubled ':'
// are skipped, text after ';' is ignored, a missing final ';' still matches (warning in
// verbose mode), and a component below a tag holding a value never matches.
// Logs only in verbose mode.
nMetaTag* FindMetaTagByPath(const nLinkedListId* list, const char* path, bool verbose);

#endif
