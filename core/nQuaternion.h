#ifndef N_QUATERNION_H
#define N_QUATERNION_H

#include <cmath>

#include "core/nMatrix.h"

// Rotation as {x, y, z, w}, w last: the rotation by angle a about the unit axis u is
// (u sin(a/2), cos(a/2)). The product of two quaternions corresponds to the product of their
// matrices in the same order (column vectors). A new quaternion is the identity (0, 0, 0, 1).
class nQuaternion
{
public:
    float x, y, z, w;

    nQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    nQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    nQuaternion operator*(const nQuaternion& o) const;  // Hamilton product this * o (inline below)
    float Dot(const nQuaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    nQuaternion Inverse() const;    // conjugate / |q|^2; a zero quaternion comes back unchanged
    nQuaternion Normalize() const;  // unit length; a zero quaternion gives the identity

    static nQuaternion FromAxisAngle(float angle, float ax, float ay, float az);    // (sin(a/2) axis, cos(a/2)), normalised
    static nQuaternion FromMatrix3(const nMatrix3& m);                              // rotation matrix to unit quaternion
    nMatrix3 ToMatrix3() const;                                                     // for a unit quaternion
    static nQuaternion FromEuler(float x, float y, float z, nRotationOrder order);  // same rotation as nMatrix3::FromEuler; above 6 reads as YXZ

    // Shorter-arc spherical interpolation from a (t = 0) to b (t = 1), with linear weights when
    // the two are within 1 - cos < 0.05; the result is normalised. t is not clamped. Inline below.
    static nQuaternion Slerp(float t, const nQuaternion& a, const nQuaternion& b);
};

// Inline: animation blends and motion tracks call these once per channel and key every frame.

inline nQuaternion nQuaternion::operator*(const nQuaternion& o) const
{
    return nQuaternion(w * o.x + x * o.w + y * o.z - z * o.y,
                       w * o.y + y * o.w + z * o.x - x * o.z,
                       w * o.z + z * o.w + x * o.y - y * o.x,
                       w * o.w - (x * o.x + y * o.y + z * o.z));
}

inline nQuaternion nQuaternion::Slerp(float t, const nQuaternion& a, const nQuaternion& b)
{
    float c = a.Dot(b);
    float toward = 1.0f;  // -1: b negated, the shorter arc
    if (c < 0.0f) {
        c = -c;
        toward = -1.0f;
    }
    float wa = 1.0f - t, wb = t;
    if (1.0f - c >= 0.05f) {
        // The weights' common divisor sin(theta) is positive here (theta within [0.31, pi/2]):
        // the normalisation below takes it out, so it is never computed.
        const float theta = std::acos(c);
        wa = std::sin((1.0f - t) * theta);
        wb = std::sin(t * theta);
    }
    wb *= toward;
    const nQuaternion r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    const float n = r.Dot(r);
    if (!(n > 0.0f))
        return nQuaternion();
    const float inv = 1.0f / std::sqrt(n);
    return nQuaternion(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
}

#endif
