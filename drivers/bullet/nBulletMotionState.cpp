/*
 * Links a rigid body to its item's world matrix. getWorldTransform takes the item's matrix (or the
 * cached one), strips the scale and moves the origin to the centre of mass. setWorldTransform
 * undoes that shift, stores the result in the cache and puts the scale back. m_scale carries the
 * scale from each read to the next write.
 */
#include "drivers/bullet/nBulletMotionState.h"

#include "drivers/bullet/nBulletMath.h"
#include "drivers/bullet/nBulletPhysicItem.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"

namespace {

// The world matrix of the item that owns the body, or NULL when it has no item.
const nMatrix4* OwnerMatrix(nBulletPhysicItem* owner)
{
    // A missing link anywhere in the chain gives NULL.
    nMItem* managed = owner ? owner->GetOwner() : 0;
    nItem* item = managed ? managed->GetItem() : 0;
    return item ? &item->GetWorldMatrix() : 0;
}

}

nBulletMotionState::nBulletMotionState(nBulletPhysicItem* owner)
    : m_owner(owner), m_scale(1.0f, 1.0f, 1.0f, 1.0f)
{
    const nMatrix4* world = OwnerMatrix(owner);
    if (world) m_matrix = *world;
}

void nBulletMotionState::getWorldTransform(btTransform& out) const
{
    const nMatrix4* world = OwnerMatrix(m_owner);
    out = ToRigidBulletTransform(world ? *world : m_matrix, &m_scale);
    // The offset is in the body's frame, so it is rotated first: an offset of (0, 1, 0) under a
    // 90° turn about Z moves the origin by (-1, 0, 0).
    out.getOrigin() += out.getBasis() * ToBullet(m_owner->GetCentreOffset());
}

void nBulletMotionState::setWorldTransform(const btTransform& t)
{
    btTransform frame = t;
    // Reverses the shift made when reading, so the cache holds the item's own origin.
    frame.getOrigin() -= frame.getBasis() * ToBullet(m_owner->GetCentreOffset());
    m_matrix = FromBulletTransform(frame);
    // This is the scale from the last read; a near-unit scale is left out.
    if (IsScaled(m_scale)) m_matrix = m_matrix * nMatrix4::Scaling(m_scale);
}
