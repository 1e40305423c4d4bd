#ifndef N_GL_VISIBLE_LIGHTS_H
#define N_GL_VISIBLE_LIGHTS_H

#include "core/nVector.h"
#include "render/nRenderer.h"
#include "scene/nLight.h"

// Calls visit(light) for every light the scene finds lighting the renderer's frustum, seen from
// eye, asking for them in as many requests as the scene's answer takes.
template<typename Visit>
void ForEachVisibleLight(nRenderer& renderer, const nVector& eye, Visit visit)
{
    nPropertyRequest request;
    request.point[0] = eye.x, request.point[1] = eye.y, request.point[2] = eye.z;
    request.frustum = const_cast<nFrustum*>(&renderer.GetFrustum());  // read only
    do {
        if (!renderer.RequestProperty(PropertyRequestVisibleLights, &request) || !request.answered) break;
        for (uint32_t i = 0; i < request.count; ++i)
            if (nLight* light = dynamic_cast<nLight*>(request.items[i])) visit(light);
    } while (request.cursor);
}

#endif
