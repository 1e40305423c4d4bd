#ifndef N_GLFRAMEHOST_H
#define N_GLFRAMEHOST_H

#include <cstdint>

#include "core/nFrustum.h"
#include "core/nMatrix.h"
#include "render/nRenderQueue.h"

class nItem;

// The camera the renderer draws from, as a shadow pass saves it before drawing from a light.
struct nGLBoundCamera
{
    nItem* camera;
    void* cameraRecord;
    nFrustum frustum;
    nMatrix4 projection;
};

// What the renderer's front lends the parts that draw the frame: the dispatch of a primitive
// list to the drawers, and the bound camera, which the shadow passes borrow for each view of a
// light.
class nGLFrameHost
{
public:
    virtual void DrawPrimitiveList(nRenderablePrimitiveList* list, int32_t pass) = 0;  // each primitive to its drawer
    virtual void SaveBoundCamera(nGLBoundCamera* bound) = 0;
    virtual void RestoreBoundCamera(const nGLBoundCamera& bound) = 0;
    virtual void BindCameraItem(nItem* camera) = 0;  // the camera drawn from, nothing else changed

protected:
    ~nGLFrameHost() = default;
};

#endif
