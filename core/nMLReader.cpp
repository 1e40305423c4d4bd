#include "core/nMLReader.h"

#include <cmath>
#include <new>

#include "core/nLog.h"
#include "core/nString.h"
#include "core/nVector.h"

bool nMLCheckRoot(const nMetaTag* tag, std::initializer_list<const char*> rootNames, const char* what)
{
    if (tag)
        for (const char* name : rootNames)
            if (IsTagNamed(tag, name)) return true;
    return nMLRefuseRoot(tag, what);
}

bool nMLRefuseRoot(const nMetaTag* tag, const char* what)
{
    *g_log << "[!] Could not parse " << what << ". Root tag id is incorrect ("
           << (tag ? tag->GetName().GetCStr() : "") << ").\n";
    return false;
}

void nMLLogWrongRoot(const nMetaTag* tag, const char* errorStart)
{
    *g_log << "[!] " << errorStart << (tag ? tag->GetName().GetCStr() : "") << ").\n";
}

void nMLWarnUnknownTag(const nMetaTag* tag, const char* record)
{
    *g_log << "[*] Unknown tag '" << tag->GetName().GetCStr() << "' in <" << record << ">.\n";
}

bool ReadTagInt(const nMetaTag* tag, int32_t& out)
{
    return tag->GetValue().GetInt(&out);
}

bool ReadTagFloat(const nMetaTag* tag, float& out)
{
    const nVariant& value = tag->GetValue();
    if (value.GetFloat(&out)) return true;
    int32_t i = 0;
    if (!value.GetInt(&i)) return false;
    out = (float)i;
    return true;
}

bool ReadTagBool(const nMetaTag* tag, bool& out)
{
    return tag->GetValue().GetBool(&out);
}

const char* ReadTagString(const nMetaTag* tag)
{
    const char* text = 0;
    return tag->GetValue().GetString(&text) ? text : 0;
}

bool ReadTagString(const nMetaTag* tag, nString& out)
{
    const char* text = ReadTagString(tag);
    if (!text) return false;
    out.Set(text);
    return true;
}

bool ReadTagVector(const nMetaTag* tag, nVector& out)
{
    return out.FromMetaTag(tag);
}

bool ReadTagVector(const nMetaTag* tag, nVector2& out)
{
    return out.FromMetaTag(tag);
}

// ---- Defaults and typed writes

namespace {

const float kVectorEpsilon = 1e-6f;

bool Apart(float value, double reference)
{
    return !(std::fabs(value - (float)reference) < kVectorEpsilon);
}

}

bool nMLDiffers(const nString& value, const nMLDefault& d)
{
    const char* text = d.text ? d.text : "";
    if (value.IsEmpty()) return *text != 0;
    return !(value == text);
}

bool nMLDiffers(const nVector& value, const nMLDefault& d)
{
    return Apart(value.x, d.number) || Apart(value.y, d.number) || Apart(value.z, d.number);
}

bool nMLDiffers(const nVector2& value, const nMLDefault& d)
{
    return value.x != (float)d.number || value.y != (float)d.number;
}

void nMLRestore(nString& field, const nMLDefault& d)
{
    field.Set(d.text ? d.text : "");
}

void nMLRestore(nVector& field, const nMLDefault& d)
{
    const float n = (float)d.number;
    field = nVector(n, n, n, 1.0f);
}

void nMLRestore(nVector2& field, const nMLDefault& d)
{
    field.x = field.y = (float)d.number;
}

nMetaTag* nMLValueTag(const char* name, int32_t value)
{
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, float value)
{
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, bool value)
{
    return new (std::nothrow) nMetaTag(name, value);
}

nMetaTag* nMLValueTag(const char* name, const char* value)
{
    return new (std::nothrow) nMetaTag(name, value ? value : "");
}

nMetaTag* nMLValueTag(const char* name, const nString& value)
{
    return nMLValueTag(name, value.GetCStr());
}

nMetaTag* nMLValueTag(const char* name, const nVector& value)
{
    return value.ToMetaTag(name, false);
}

nMetaTag* nMLValueTag(const char* name, const nVector2& value)
{
    return value.ToMetaTag(name);
}

bool nMLWrite::Pure() const
{
    return Add(new (std::nothrow) nMetaTag(tag));
}

nMetaTag* nMLNewRecordTag(const char* name, const char* error)
{
    nMetaTag* root = new (std::nothrow) nMetaTag(name);
    if (!root && error) *g_log << error;
    return root;
}
