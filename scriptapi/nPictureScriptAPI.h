#ifndef N_PICTURESCRIPTAPI_H
#define N_PICTURESCRIPTAPI_H

#include <cstdint>

#include <squirrel.h>

#include "scriptapi/nScriptAPI.h"

struct nPictureLoadLimit;

// The Picture functions: scripts make, load and save pictures, draw into them (fills, pixels,
// lines, text), read them back, filter them with a kernel and blit them onto one another with
// the Blend* modes. A picture made by PictureNew lives as long as a script object holds it.
extern const ScriptFunctionDecl g_PictureScriptFunctions[];
extern const ScriptConstantDecl g_PictureScriptConstants[];

// Sizes scripts may give PictureAlloc and PictureResize, a side; kernels at most 1024 values.
const int32_t kScriptPictureMaxSide = 32768;
const int32_t kScriptKernelMaxValues = 1024;

void RegisterPictureScriptAPI(HSQUIRRELVM v);

// A picture file decoded for the scripts (PictureLoadContent, EngineLoadPicture) is refused before
// its pixels are decoded when they would pass what the scripts' memory budget leaves (with the
// bytes the picture held before, which go): load under this limit, then ask ScriptPictureFits,
// which logs "[!] Picture '<path>' of WxH needs N MB, more than the scripts' memory budget of M MB
// leaves." and gives false for a file refused so.
nPictureLoadLimit ScriptPictureLoadLimit(HSQUIRRELVM v, uint64_t heldBefore);
bool ScriptPictureFits(HSQUIRRELVM v, const nPictureLoadLimit& limit, const char* path);

#endif
