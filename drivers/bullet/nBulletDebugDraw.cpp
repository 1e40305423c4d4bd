/*
 * Hands Bullet's debug lines to the renderer in the given colour at full alpha, and draws each
 * contact point as three axis-aligned segments.
 */
#include "drivers/bullet/nBulletDebugDraw.h"

#include "drivers/bullet/nBulletMath.h"
#include "render/nRenderer.h"

void nBulletDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& colour)
{
    // Without a renderer nothing is drawn.
    if (!renderer) return;
    nVector c(colour.x(), colour.y(), colour.z(), 1.0f);
    renderer->DrawLine(FromBullet(from), FromBullet(to), &c);
}

void nBulletDebugDraw::drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance,
                                        int lifeTime, const btVector3& colour)
{
    if (!renderer) return;
    nVector c(colour.x(), colour.y(), colour.z(), 1.0f);
    // Each segment is one unit long: for a point at (2, 0, 0), the X segment runs from 1.5 to 2.5.
    const float half = 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        btVector3 d(0, 0, 0);
        d[axis] = half;
        renderer->DrawLine(FromBullet(point - d), FromBullet(point + d), &c);
    }
}
