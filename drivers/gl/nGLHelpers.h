#ifndef N_GLHELPERS_H
#define N_GLHELPERS_H

#include <cstdint>

#include "core/nMLReader.h"
#include "core/nMetaTag.h"

// Small helpers the renderer's files share.

const float kGLPi = 3.14159265358979f;

// A byte offset into the bound buffer, as the GL's pointer arguments take it.
inline const void* GLBufferOffset(int32_t bytes)
{
    return reinterpret_cast<const void*>((uintptr_t)bytes);
}

// A value of the renderer's registry ("PostProcess:Exclusion:SSAO;"), or the fallback where the
// registry has none or one of another type.
inline bool RendererRegistryBool(nLinkedListId& registry, const char* path, bool fallback)
{
    nMetaTag* tag = FindMetaTagByPath(&registry, path, false);
    bool value = fallback;
    if (tag && !tag->GetValue().GetBool(&value)) value = fallback;
    return value;
}

inline float RendererRegistryFloat(nLinkedListId& registry, const char* path, float fallback)
{
    nMetaTag* tag = FindMetaTagByPath(&registry, path, false);
    float value = fallback;
    if (tag) ReadTagFloat(tag, value);  // a float, or a whole number written for one
    return value;
}

#endif
