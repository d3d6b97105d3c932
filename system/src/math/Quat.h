#pragma once
#include "math/Vec.h"

class BinStream;

namespace Orv {

class Matrix3;

// A rotation as a unit quaternion: (x, y, z) = axis·sin(angle/2), w = cos(angle/2).
class alignas(16) Quat {
public:
    Quat() : x(0), y(0), z(0), w(1) {}
    Quat(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    Quat(const Vector3 &axis, float angle) { Set(axis, angle); }
    explicit Quat(const Vector3 &euler) { Set(euler); }
    explicit Quat(const Matrix3 &m) { Set(m); }

    void Set(float xx, float yy, float zz, float ww) { x = xx; y = yy; z = zz; w = ww; }
    void Reset() { Set(0, 0, 0, 1); }
    // A turn by angle about axis; the axis is used as given, not normalised.
    void Set(const Vector3 &axis, float angle);
    void Set(const Vector3 &euler);
    void Set(const Matrix3 &m);

    float &operator[](int i) { return (&x)[i]; }
    const float &operator[](int i) const { return (&x)[i]; }
    bool operator==(const Quat &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quat &q) const { return !(*this == q); }

    float x;
    float y;
    float z;
    float w;
};

} // namespace Orv

static_assert(sizeof(Orv::Quat) == 16, "Quat is one four-float slot");

inline float Dot(const Orv::Quat &a, const Orv::Quat &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// Hamilton product a·b.
void Multiply(const Orv::Quat &a, const Orv::Quat &b, Orv::Quat &out);
// Divides by the four-component length; a zero quaternion is not guarded against.
void Normalize(const Orv::Quat &q, Orv::Quat &out);

BinStream &operator<<(BinStream &bs, const Orv::Quat &q);
BinStream &operator>>(BinStream &bs, Orv::Quat &q);
