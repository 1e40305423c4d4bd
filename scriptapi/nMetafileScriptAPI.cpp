// The Metafile and Metatag functions: NML documents made, loaded and saved by scripts, their
// tags walked, searched by path, added and given values.
//
// A Metatag object never owns its tag. Its record dies with the tag: a document made by a
// script invalidates the objects of all its tags when it is destroyed or reloaded, so no
// script object outlives the tag it names.
//
// A document's tags count in the scripts' memory under the document (the count holder of its
// tags' objects) while a script object holds it: tags added past the budget stop the scripts
// as the script library's own memory does.

#include <cstdint>
#include <new>
#include <vector>

#include "core/nLog.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "core/nVariant.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nMetafileScriptAPI.h"
#include "scriptapi/nScriptAPI.h"
#include "scriptapi/nScriptObjectKinds.h"

namespace {

// A tag's object, counted under the document's (holder).
SQInteger ReturnTag(ScriptStackHandler& s, nMetaTag* tag, void* holder)
{
    if (!ScriptPushNativeObject(s.GetVM(), tag, objectTypeMetatag, false, holder)) sq_pushnull(s.GetVM());
    return 1;
}

// The memory of a text beyond what its string keeps inside itself, with the heap's own bytes.
uint64_t TextBytes(const nString& text)
{
    return text.GetLength() > nString::kLocalLength ? (uint64_t)text.GetLength() + 1 + 16 : 0;
}

// What one tag takes: its slot, the heap blocks of its name and text, and the child list it
// may get; a document's memory is its own and its tags'.
uint64_t TagBytes(const nMetaTag* tag)
{
    const nVariant& value = tag->GetValue();
    return sizeof(nMetaTag) + sizeof(nLinkedListId) + TextBytes(tag->GetName()) +
           (value.GetType() == TagType_String ? TextBytes(value.GetText()) : 0);
}

uint64_t DocumentBytes(nMetaFile* document)
{
    uint64_t bytes = sizeof(nMetaFile);
    std::vector<nMetaTag*> pending;
    nMetaTagIterator roots;
    while (nMetaTag* root = document->NextRoot(roots)) pending.push_back(root);
    while (!pending.empty()) {
        nMetaTag* tag = pending.back();
        pending.pop_back();
        bytes += TagBytes(tag);
        nMetaTagIterator it;
        while (nMetaTag* child = tag->NextChild(it)) pending.push_back(child);
    }
    return bytes;
}

// A document's memory while scripts hold it, whatever gave it to them.
uint64_t DocumentMemory(const void* native) { return DocumentBytes(static_cast<nMetaFile*>(const_cast<void*>(native))); }

// A tag just added under the holder's document: its object, or the memory bound's script
// error when the scripts' memory is past it now.
SQInteger ReturnAddedTag(ScriptStackHandler& s, nMetaTag* tag, void* holder)
{
    nSquirrelVM* vm = nSquirrelVM::FromHandle(s.GetVM());
    if (tag && vm && !vm->GetMemory().Add(holder, TagBytes(tag))) return vm->StopForMemory(s.GetVM());
    return ReturnTag(s, tag, holder);
}

// The objects of the tag and of every tag below it become deleted ones: from a list of the tags
// still to visit, as a script's tree may be of any depth.
void InvalidateTree(nMetaTag* tag)
{
    std::vector<nMetaTag*> pending(1, tag);
    while (!pending.empty()) {
        nMetaTag* next = pending.back();
        pending.pop_back();
        nCObject::Invalidate(next);
        nMetaTagIterator it;
        while (nMetaTag* child = next->NextChild(it)) pending.push_back(child);
    }
}

void InvalidateDocument(nMetaFile* document)
{
    nMetaTagIterator it;
    while (nMetaTag* root = document->NextRoot(it)) InvalidateTree(root);
}

void DestroyDocument(void* native)
{
    nMetaFile* document = static_cast<nMetaFile*>(native);
    InvalidateDocument(document);
    delete document;
}

// Tag integers are 32 bits: a wider one is refused with a line rather than stored wrapped.
bool FitsTag(SQInteger i)
{
    if (i >= INT32_MIN && i <= INT32_MAX) return true;
    *g_log << "[!] Integer " << nString::Format("%lld", (long long)i).GetCStr() << " does not fit a tag value (32 bits).\n";
    return false;
}

// One script value as a new tag of the name: null, bool, integer, float or string; any other
// type logs one line and gives NULL.
nMetaTag* ScriptValueToMetaTag(HSQUIRRELVM v, SQInteger index, const char* name)
{
    switch (sq_gettype(v, index)) {
        case OT_NULL:
            return new (std::nothrow) nMetaTag(name);
        case OT_BOOL: {
            SQBool b;
            sq_getbool(v, index, &b);
            return new (std::nothrow) nMetaTag(name, b != SQFalse);
        }
        case OT_INTEGER: {
            SQInteger i;
            sq_getinteger(v, index, &i);
            if (!FitsTag(i)) return 0;
            return new (std::nothrow) nMetaTag(name, (int32_t)i);
        }
        case OT_FLOAT: {
            SQFloat f;
            sq_getfloat(v, index, &f);
            return new (std::nothrow) nMetaTag(name, (float)f);
        }
        case OT_STRING: {
            const SQChar* text;
            sq_getstring(v, index, &text);
            return new (std::nothrow) nMetaTag(name, text);
        }
        default:
            *g_log << "[!] Cannot convert input Squirrel type to metatag value.\n";
            return 0;
    }
}

// Documents.

SQInteger MetafileNew(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document = new (std::nothrow) nMetaFile();
    return s.ReturnObject(static_cast<void*>(document), objectTypeMetafile, document != 0);
}

// The document goes with its script object; the entry is kept for the scripts that call it.
SQInteger MetafileDelete(HSQUIRRELVM v)
{
    return 0;
}

// Reloading replaces every tag: their objects go first.
SQInteger MetafileLoad(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* path;
    if (!s.Args(document, path)) return SQ_ERROR;
    InvalidateDocument(document);
    const bool loaded = document->Load(path);
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    if (vm) {
        vm->GetMemory().Set(document, DocumentBytes(document));
        if (!vm->GetMemory().Add(document, 0)) return vm->StopForMemory(v);
    }
    return s.Return(loaded);
}

SQInteger MetafileSave(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* path;
    if (!s.Args(document, path)) return SQ_ERROR;
    return s.Return(document->Save(path));
}

SQInteger MetafileGetRoots(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    if (!s.Args(document)) return SQ_ERROR;
    s.NewArray();
    nMetaTagIterator it;
    while (nMetaTag* root = document->NextRoot(it)) s.Append(ReturnTag(s, root, document));
    return 1;
}

SQInteger MetafileGetTag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* path;
    if (!s.Args(document, path)) return SQ_ERROR;
    return ReturnTag(s, document->FindPath(path), document);
}

SQInteger MetafileGetTypedTag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* path;
    int32_t type;
    if (!s.Args(document, path, type)) return SQ_ERROR;
    return ReturnTag(s, document->FindTypedPath(path, type), document);
}

SQInteger MetafileAddRoot(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* name;
    if (!s.Args(document, name)) return SQ_ERROR;
    return ReturnAddedTag(s, document->AddRoot(new (std::nothrow) nMetaTag(name)), document);
}

SQInteger MetafileAddRootWithValue(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaFile* document;
    const char* name;
    if (!s.Args(document, name, ScriptSkip)) return SQ_ERROR;
    return ReturnAddedTag(s, document->AddRoot(ScriptValueToMetaTag(v, 4, name)), document);
}

// Tags.

SQInteger MetatagGetName(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    if (!s.Args(tag)) return SQ_ERROR;
    return s.Return(tag->GetName().GetCStr());
}

SQInteger MetatagGetType(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    if (!s.Args(tag)) return SQ_ERROR;
    return s.Return(tag->GetType());
}

SQInteger MetatagGetValue(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    if (!s.Args(tag)) return SQ_ERROR;
    const nVariant& value = tag->GetValue();
    switch (value.GetType()) {
        case TagType_Real: {
            float f = 0.0f;
            value.GetFloat(&f);
            return s.Return(f);
        }
        case TagType_Bool:
            return s.Return(tag->GetBoolValue());
        case TagType_Integer: {
            int32_t i = 0;
            value.GetInt(&i);
            return s.Return(i);
        }
        case TagType_String:
            return s.Return(value.GetText().GetCStr());
        default:
            *g_log << "[!] Cannot get value from tag '" << tag->GetName().GetCStr() << "'. Unsupported type.\n";
            return s.Return((int32_t)-1);
    }
}

// A tag with children keeps them and refuses a value: a tag is either a node or a value.
SQInteger MetatagSetValue(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    if (!s.Args(tag, ScriptSkip)) return SQ_ERROR;
    if (tag->GetChildCount() > 0) {
        *g_log << "[!] Cannot set a value on tag '" << tag->GetName().GetCStr() << "' as it has children.\n";
        return s.Return();
    }
    nVariant& value = tag->GetValue();
    switch (sq_gettype(v, 3)) {
        case OT_BOOL: {
            SQBool b;
            sq_getbool(v, 3, &b);
            value.SetBool(b != SQFalse);
            break;
        }
        case OT_INTEGER: {
            SQInteger i;
            sq_getinteger(v, 3, &i);
            if (FitsTag(i)) value.SetInt((int32_t)i);
            break;
        }
        case OT_FLOAT: {
            SQFloat f;
            sq_getfloat(v, 3, &f);
            value.SetFloat((float)f);
            break;
        }
        case OT_STRING: {
            const SQChar* text;
            sq_getstring(v, 3, &text);
            const uint64_t before = value.GetType() == TagType_String ? TextBytes(value.GetText()) : 0;
            value.SetString(text);
            const uint64_t after = TextBytes(value.GetText());
            nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
            if (after > before && vm && !vm->GetMemory().Add(ScriptGetCountHolder(v, 2), after - before)) return vm->StopForMemory(v);
            break;
        }
        default:
            *g_log << "[!] Cannot convert input Squirrel type to metatag value.\n";
            *g_log << "[*] Incorrect binding argument count.\n";
    }
    return s.Return();
}

SQInteger MetatagGetChildren(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    if (!s.Args(tag)) return SQ_ERROR;
    s.NewArray();
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it)) s.Append(ReturnTag(s, child, ScriptGetCountHolder(v, 2)));
    return 1;
}

SQInteger MetatagGetTag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    const char* path;
    if (!s.Args(tag, path)) return SQ_ERROR;
    return ReturnTag(s, tag->FindPath(path), ScriptGetCountHolder(v, 2));
}

SQInteger MetatagGetTypedTag(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    const char* path;
    int32_t type;
    if (!s.Args(tag, path, type)) return SQ_ERROR;
    return ReturnTag(s, tag->FindTypedPath(path, type), ScriptGetCountHolder(v, 2));
}

// A parent holding a value refuses the child (AddChild logs why): the new tag is freed and
// the script gets a null Metatag rather than a tag of no document that nobody would free.
SQInteger AddChildTag(ScriptStackHandler& s, nMetaTag* parent, nMetaTag* child)
{
    void* holder = ScriptGetCountHolder(s.GetVM(), 2);
    if (!child) return ReturnTag(s, 0, holder);
    if (!parent->AddChild(child)) {
        delete child;
        return ReturnTag(s, 0, holder);
    }
    return ReturnAddedTag(s, child, holder);
}

SQInteger MetatagAddChild(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    const char* name;
    if (!s.Args(tag, name)) return SQ_ERROR;
    return AddChildTag(s, tag, new (std::nothrow) nMetaTag(name));
}

SQInteger MetatagAddChildWithValue(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    nMetaTag* tag;
    const char* name;
    if (!s.Args(tag, name, ScriptSkip)) return SQ_ERROR;
    return AddChildTag(s, tag, ScriptValueToMetaTag(v, 4, name));
}

}  // namespace

const ScriptFunctionDecl g_MetafileScriptFunctions[] = {
    {"MetafileNew", MetafileNew, ".", "() -> Metafile | A new empty NML document, owned by the script object: it and its tags are freed when no script holds it. Its tags count in the scripts' memory budget (engine.cfg `ScriptMemoryMB`) until then: a tag added past the budget stops the scripts with the script error \"Script memory passed its budget of <m> MB (unit ..., event ...).\", as the script library's own memory does."},
    {"MetafileDelete", MetafileDelete, ".x", "(document: Metafile) | Does nothing: the document goes with its script object."},
    {"MetafileLoad", MetafileLoad, ".xs", "(document: Metafile, path) -> bool | Reads the NML file into the document, replacing its tags (the objects of the old tags become deleted objects). The file is looked for like every game file: in a game run from an archive, inside the archive, unless the path starts with \"disc:\". False, with a line (\"[*] Could not access file '<path>'.\" or why it does not parse), when it cannot be read."},
    {"MetafileSave", MetafileSave, ".xs", "(document: Metafile, path) -> bool | Writes the document as an NML file. A game run from an archive writes to the disk only with the \"disc:\" prefix (\"disc:save.nml\", beside the archive, in the player's current folder); without it the write goes to the archive and fails with \"[!] Cannot create write handle (r/w mode error).\". On the disk the file is replaced whole or not at all: a save that fails (a full disk) keeps the old file. A document nested deeper than the 1,000 levels MetafileLoad reads is refused with the line \"[!] Tag '<name>' is nested deeper than 1000 levels, which NML cannot read back.\" before anything is written. False when it cannot be written."},
    {"MetafileGetRoots", MetafileGetRoots, ".x", "(document: Metafile) -> array of Metatag | The document's root tags, in order."},
    {"MetafileGetTag", MetafileGetTag, ".xs", "(document: Metafile, path) -> Metatag | The tag at an NML path below the roots: tag names joined by ':' (a ';' may end it), as \"Player:Score\"; only tags without a value are descended into. A null Metatag when there is none."},
    {"MetafileGetTypedTag", MetafileGetTypedTag, ".xsi", "(document: Metafile, path, type) -> Metatag | As MetafileGetTag, and a null Metatag unless the tag's value type is `type` (a TagType constant)."},
    {"MetafileAddRoot", MetafileAddRoot, ".xs", "(document: Metafile, name) -> Metatag | A new tag of that name without a value, appended to the roots."},
    {"MetafileAddRootWithValue", MetafileAddRootWithValue, ".xs.", "(document: Metafile, name, value: any) -> Metatag | A new tag of that name holding `value` (an integer, float, bool or string; null makes a tag without value), appended to the roots. Another type of value, or an integer beyond 32 bits, adds nothing and gives a null Metatag with a line."},
    {"MetatagGetName", MetatagGetName, ".x", "(tag: Metatag) -> string | The tag's name."},
    {"MetatagGetType", MetatagGetType, ".x", "(tag: Metatag) -> integer | The type of the tag's value: TagType_Real, TagType_Integer, TagType_String, 2 for a bool, 0 for a tag without value (one with children)."},
    {"MetatagGetValue", MetatagGetValue, ".x", "(tag: Metatag) -> any | The tag's value as a float, bool, integer or string. A tag without value (or of a list or binary value) gives -1 and the line \"[!] Cannot get value from tag '<name>'. Unsupported type.\"."},
    {"MetatagSetValue", MetatagSetValue, ".x.", "(tag: Metatag, value: any) | Replaces the tag's value by `value`, which keeps its type (5 stays an integer, 5.0 a float). A tag with children refuses it with a line; a value of another type (null included) logs \"[!] Cannot convert input Squirrel type to metatag value.\" and changes nothing."},
    {"MetatagGetChildren", MetatagGetChildren, ".x", "(tag: Metatag) -> array of Metatag | The tag's children, in order."},
    {"MetatagGetTag", MetatagGetTag, ".xs", "(tag: Metatag, path) -> Metatag | The tag at an NML path below this tag's children (names joined by ':'); a null Metatag when there is none."},
    {"MetatagGetTypedTag", MetatagGetTypedTag, ".xsi", "(tag: Metatag, path, type) -> Metatag | As MetatagGetTag, and a null Metatag unless the tag's value type is `type`."},
    {"MetatagAddChild", MetatagAddChild, ".xs", "(tag: Metatag, name) -> Metatag | A new child tag of that name without a value, appended. A tag holding a value takes no children: a null Metatag and a line."},
    {"MetatagAddChildWithValue", MetatagAddChildWithValue, ".xs.", "(tag: Metatag, name, value: any) -> Metatag | A new child tag of that name holding `value` (as MetafileAddRootWithValue), appended; a null Metatag when the value does not convert or the tag holds a value."},
    {0, 0, 0}};

const ScriptConstantDecl g_MetafileScriptConstants[] = {
    {"TagType_None", 0, ScriptConstantInteger, "Value type of a tag without value (a node of children)."},
    {"TagType_Real", 1, ScriptConstantInteger, "Value type of a float."},
    {"TagType_Integer", 3, ScriptConstantInteger, "Value type of an integer."},
    {"TagType_String", 4, ScriptConstantInteger, "Value type of a string."},
    {"TagType_Binary", 6, ScriptConstantInteger, "Value type of a binary block."},
    {"TagType_Node", 0, ScriptConstantInteger, "Value type of a tag without value (as TagType_None)."},
    {"TagType_Tag", 0, ScriptConstantInteger, "Value type of a tag without value (as TagType_None)."},
    {"TagType_Shortcut", 0, ScriptConstantInteger, "Value type of a tag without value (as TagType_None)."},
    {0, 0, 0}};

void RegisterMetafileScriptAPI(HSQUIRRELVM v)
{
    ScriptSetObjectTypeLifetime(objectTypeMetafile, nObjectTypeLifetime{0, 0, DestroyDocument, DocumentMemory});
    ScriptRegisterFunctions(v, g_MetafileScriptFunctions);
    ScriptRegisterConstants(v, g_MetafileScriptConstants);
}
