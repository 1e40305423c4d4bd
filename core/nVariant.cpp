/*
 * Manages a tagged value whose union holds a float, int, bool, byte pointer, or an nString that is
 * constructed in place only while the type is string. Every setter goes through FreePayload, which
 * releases whatever the current type owns and resets the type to none, so the type must always
 * match the live union member. Lists and names share one Extra block, allocated on first use and
 * deleted only by the destructor. Set copies into a temporary and then moves that temporary's
 * payload in, so copying from an element of this value's own list stays sound.
 */
#include "core/nVariant.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Returned by reference when there is no text or name, so GetText and GetName always hand back a
// valid object.
const nString kUnsetText = nString();

}  // namespace

nVariant::nVariant() : m_type(TagType_None), m_keptBinary(false), m_binaryLength(0), m_extra(0)
{
}

nVariant::nVariant(float value) : nVariant()
{
    SetFloat(value);
}

nVariant::nVariant(int32_t value) : nVariant()
{
    SetInt(value);
}

nVariant::nVariant(const char* name, const char* value) : nVariant()
{
    SetName(name);
    SetString(value);
}

nVariant::nVariant(const char* name, int32_t value) : nVariant()
{
    SetName(name);
    SetInt(value);
}

nVariant::nVariant(const char* name, float value) : nVariant()
{
    SetName(name);
    SetFloat(value);
}

nVariant::nVariant(const char* name, bool value) : nVariant()
{
    SetName(name);
    SetBool(value);
}

nVariant::~nVariant()
{
    // The payload goes first: a list's elements sit in m_extra->list and are deleted by
    // FreePayload before the block itself.
    FreePayload();
    delete m_extra;
}

const nString& nVariant::GetText() const
{
    return m_type == TagType_String ? m_payload.text : kUnsetText;
}

const nString& nVariant::GetName() const
{
    return m_extra ? m_extra->name : kUnsetText;
}

void nVariant::SetName(const char* name)
{
    // A null name with no Extra block yet changes nothing, so no block is allocated just to hold
    // an unset name.
    if (!name && !m_extra)
        return;
    // When the block cannot be allocated, the name is not set.
    if (Extra* extra = GetExtra())
        extra->name.Set(name);
}

nVariant::Extra* nVariant::GetExtra()
{
    // nothrow: failure gives NULL instead of throwing. Once made, the block is reused by later
    // lists and names.
    if (!m_extra)
        m_extra = new (std::nothrow) Extra();
    return m_extra;
}

void nVariant::FreePayload()
{
    switch (m_type) {
        case TagType_Binary:
            // A kept buffer belongs elsewhere and is only forgotten. The flag is reset so that a
            // later owned buffer is freed.
            if (!m_keptBinary)
                delete[] m_payload.binary;
            m_keptBinary = false;
            break;
        case TagType_String:
            // The string was placement-constructed, and the union's destructor does nothing, so it
            // is destroyed here by hand.
            m_payload.text.~nString();
            break;
        case TagType_List: {
            nListIterator<nVariant*> it;
            // Each owned element is deleted, then the list is emptied; the Extra block stays.
            while (nVariant* element = m_extra->list.Iterate(it))
                delete element;
            m_extra->list.Clear();
            break;
        }
        default:
            break;
    }
    // Leaves a null pointer in the union, so a later TakePayload or a HoldsHeapMemory check sees
    // no buffer.
    m_payload.binary = 0;
    m_binaryLength = 0;
    m_type = TagType_None;
}

void nVariant::Clear()
{
    FreePayload();
}

bool nVariant::HoldsHeapMemory() const
{
    // Any Extra block counts, even one whose list and name are empty.
    if (m_extra)
        return true;
    switch (m_type) {
        case TagType_String: return m_payload.text.HoldsHeapText();
        case TagType_Binary: return !m_keptBinary && m_payload.binary;
        default: return false;
    }
}

void nVariant::KeepBinary(uint8_t* data, int32_t length)
{
    FreePayload();
    // A length of 0 or below keeps no pointer and records length 0.
    m_payload.binary = length > 0 ? data : 0;
    m_binaryLength = length > 0 ? length : 0;
    m_keptBinary = true;
    m_type = TagType_Binary;
}

void nVariant::KeepString(const char* text, int32_t length)
{
    FreePayload();
    // The union member must exist as an nString before SetKept is called on it.
    new (&m_payload.text) nString();
    m_payload.text.SetKept(text, length);
    m_type = TagType_String;
}

void nVariant::TakeText(nString& text)
{
    FreePayload();
    new (&m_payload.text) nString(static_cast<nString&&>(text));
    m_type = TagType_String;
}

void nVariant::SetString(const char* text)
{
    // A pointer to its own text is skipped as a shortcut. The copy below would keep any other text
    // that lies inside it.
    if (m_type == TagType_String && text == m_payload.text.GetCStr())
        return;  // own text: nothing changes
    // Copied before the old payload goes: text may lie in the current text.
    nString copy;
    copy.Set(text);
    TakeText(copy);
}

bool nVariant::SetString(const char* begin, const char* end)
{
    // Example: on a fresh value, the range "abc" (3 bytes) is built straight into the union. If
    // allocation fails, GetCStr is null, the string is destroyed, the union is reset and the type
    // stays none.
    if (m_type == TagType_None && begin && end > begin) {
        // Nothing to free and no text of its own the range could lie in: the text is made in place.
        nString* text = new (&m_payload.text) nString(begin, end);
        if (!text->GetCStr()) {
            text->~nString();
            m_payload.binary = 0;
            return false;
        }
        m_type = TagType_String;
        return true;
    }
    // Copied before the old payload goes: the range may lie in the current text.
    nString text;
    if (begin && end > begin)
        text.Set(begin, end);
    else
        text.Set("");
    // nString signals allocation failure through a null GetCStr; the value is left unchanged.
    if (!text.GetCStr())
        return false;
    TakeText(text);
    return true;
}

void nVariant::SetInt(int32_t value)
{
    if (m_type != TagType_None)  // a value without a type holds nothing to free
        FreePayload();
    m_payload.integer = value;
    m_type = TagType_Integer;
}

void nVariant::SetBool(bool value)
{
    if (m_type != TagType_None)
        FreePayload();
    m_payload.boolean = value;
    m_type = TagType_Bool;
}

void nVariant::SetFloat(float value)
{
    if (m_type != TagType_None)
        FreePayload();
    m_payload.real = value;
    m_type = TagType_Real;
}

bool nVariant::SetBinary(const void* data, int32_t length)
{
    // A negative length, or a positive length with no data, clears the value to type 0. Length 0
    // with any data gives an empty binary with a null pointer.
    if (length < 0 || (length > 0 && !data)) {
        FreePayload();
        return false;
    }
    uint8_t* copy = 0;
    if (length > 0) {
        copy = new (std::nothrow) uint8_t[length];
        // The old payload is freed on this failure too, so the value ends as type 0.
        if (!copy) {
            FreePayload();
            return false;
        }
        memcpy(copy, data, (size_t)length);
    }
    FreePayload();  // after the copy: data may point into this value's own buffer
    m_payload.binary = copy;
    m_binaryLength = length;
    m_type = TagType_Binary;
    return true;
}

void nVariant::AttachBinary(uint8_t* buffer, int32_t length)
{
    // Reattaching the buffer already held: the pointer is cleared first, so FreePayload does not
    // delete[] the buffer being taken.
    if (m_type == TagType_Binary && buffer == m_payload.binary)
        m_payload.binary = 0;  // already ours: do not free it below
    FreePayload();
    // Ownership was passed, so a non-null buffer with length 0 or below is still deleted.
    if (!buffer || length <= 0) {
        delete[] buffer;
        buffer = 0;
        length = 0;
    }
    m_payload.binary = buffer;
    m_binaryLength = length;
    m_type = TagType_Binary;
}

nList<nVariant*>* nVariant::SetList()
{
    FreePayload();
    Extra* extra = GetExtra();
    if (!extra)
        return 0;
    // The type is set only once Extra exists, so FreePayload and GetList may dereference m_extra.
    m_type = TagType_List;
    return &extra->list;
}

void nVariant::Set(const nVariant& other)
{
    if (&other == this)
        return;
    // Copy into a temporary first: other may live inside this value's payload (a list element).
    nVariant copy;
    // CopyPayload and TakePayload touch only the payload, so this value's own name survives.
    copy.CopyPayload(other);
    TakePayload(copy);
}

void nVariant::CopyPayload(const nVariant& other)
{
    switch (other.m_type) {
        case TagType_Real: SetFloat(other.m_payload.real); break;
        case TagType_Bool: SetBool(other.m_payload.boolean); break;
        case TagType_Integer: SetInt(other.m_payload.integer); break;
        case TagType_String: SetString(other.m_payload.text.GetCStr()); break;
        case TagType_Binary: SetBinary(other.m_payload.binary, other.m_binaryLength); break;
        case TagType_List: {
            nList<nVariant*>* list = SetList();
            if (!list)
                break;
            nListIterator<nVariant*> it;
            while (nVariant* element = other.m_extra->list.Iterate(it)) {
                // An element whose copy cannot be allocated is skipped, so the copied list may be
                // shorter.
                nVariant* copy = new (std::nothrow) nVariant();
                if (!copy)
                    continue;
                copy->CopyPayload(*element);
                // Unlike the top value in Set, each element keeps its name in the copy.
                if (element->m_extra)
                    copy->SetName(element->m_extra->name.GetCStr());
                if (!list->InsertAfter(copy, 0))
                    delete copy;
            }
            break;
        }
        default:
            FreePayload();
            break;
    }
}

void nVariant::TakePayload(nVariant& from)
{
    if (from.m_type == TagType_String) {
        // Moves the text; from.FreePayload below then destroys the moved-from nString.
        TakeText(from.m_payload.text);
    } else if (from.m_type == TagType_List) {
        nList<nVariant*>* list = SetList();
        nListIterator<nVariant*> it;
        // Element pointers move across. from's list is cleared afterwards so that from.FreePayload
        // does not delete them a second time.
        while (nVariant* element = from.m_extra->list.Iterate(it))
            if (!list || !list->InsertAfter(element, 0))
                delete element;  // out of memory: that element is lost, nothing leaks
        from.m_extra->list.Clear();
    } else {
        FreePayload();
        m_type = from.m_type;
        // Copying the pointer-sized bytes carries whichever of float, int, bool or pointer is
        // live.
        memcpy(&m_payload.binary, &from.m_payload.binary, sizeof(m_payload.binary));  // the number or the buffer
        m_binaryLength = from.m_binaryLength;
        m_keptBinary = from.m_keptBinary;
        // Cleared so that from.FreePayload below does not delete[] the buffer now owned here.
        from.m_payload.binary = 0;  // a buffer now belongs here
    }
    from.FreePayload();
}

bool nVariant::GetBool(bool* out) const
{
    switch (m_type) {
        // Example: float 0.5 reads as true, and int 0 reads as false.
        case TagType_Real: *out = m_payload.real != 0.0f; return true;
        case TagType_Bool: *out = m_payload.boolean; return true;
        case TagType_Integer: *out = m_payload.integer != 0; return true;
        default: return false;
    }
}

bool nVariant::GetFloat(float* out) const
{
    if (m_type != TagType_Real)
        return false;
    *out = m_payload.real;
    return true;
}

bool nVariant::GetInt(int32_t* out) const
{
    if (m_type != TagType_Integer)
        return false;
    *out = m_payload.integer;
    return true;
}

bool nVariant::GetString(const char** out) const
{
    if (m_type != TagType_String)
        return false;
    *out = m_payload.text.GetCStr() ? m_payload.text.GetCStr() : "";
    return true;
}

bool nVariant::GetBinary(uint8_t** out, int32_t* length) const
{
    if (m_type != TagType_Binary)
        return false;
    // Zero bytes gives true with *out NULL. Out of memory gives false, and nothing is written.
    uint8_t* copy = 0;
    if (m_binaryLength > 0) {
        copy = new (std::nothrow) uint8_t[m_binaryLength];
        if (!copy)
            return false;
        memcpy(copy, m_payload.binary, (size_t)m_binaryLength);
    }
    *out = copy;
    *length = m_binaryLength;
    return true;
}
