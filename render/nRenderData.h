#ifndef N_RENDERDATA_H
#define N_RENDERDATA_H

#include <cstdint>

// A renderer's private data hung on a geometry, texture, material or light by its set-up and
// removed by its free operation. A resource whose pointer is set counts as set up on the
// device; only the renderer creates and deletes it.
struct nRenderData
{
    virtual ~nRenderData() {}
    // What the renderer keeps of the resource as it was set up (a texture's texels as stored,
    // the compressed size when compressed); 0 when it keeps nothing counted.
    virtual uint64_t GetByteSize() const { return 0; }
};

#endif
