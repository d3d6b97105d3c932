#pragma once
#include "math/Vec.h"

class BinStream;
class TextStream;

namespace Orv {

// A 3x3 matrix as three rows; vectors multiply it on the left (v·M), so row i is the image of axis i.
class alignas(16) Matrix3 {
public:
    Matrix3() : x(1, 0, 0), y(0, 1, 0), z(0, 0, 1) {}
    Matrix3(const Vector3 &xx, const Vector3 &yy, const Vector3 &zz) : x(xx), y(yy), z(zz) {}
    Matrix3(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
        : x(xx, xy, xz), y(yx, yy, yz), z(zx, zy, zz) {}

    void Identity() {
        x.Set(1, 0, 0);
        y.Set(0, 1, 0);
        z.Set(0, 0, 1);
    }
    void Zero() {
        x.Zero();
        y.Zero();
        z.Zero();
    }
    Vector3 &operator[](int i) { return (&x)[i]; }
    const Vector3 &operator[](int i) const { return (&x)[i]; }
    bool operator==(const Matrix3 &m) const { return x == m.x && y == m.y && z == m.z; }
    bool operator!=(const Matrix3 &m) const { return !(*this == m); }

    Vector3 x;
    Vector3 y;
    Vector3 z;
};

} // namespace Orv

// Maps a point p to p·m + v.
class alignas(16) Transform {
public:
    Transform() {}
    Transform(const Orv::Matrix3 &mm, const Vector3 &vv) : m(mm), v(vv) {}
    void Reset() {
        m.Identity();
        v.Zero();
    }
    bool operator==(const Transform &t) const { return m == t.m && v == t.v; }
    bool operator!=(const Transform &t) const { return !(*this == t); }

    Orv::Matrix3 m;
    Vector3 v;
};

static_assert(sizeof(Orv::Matrix3) == 48, "Matrix3 is three four-float rows");
static_assert(sizeof(Transform) == 64, "Transform is four four-float rows");

// v·m; out may alias v.
void Multiply(const Vector3 &v, const Orv::Matrix3 &m, Vector3 &out);
// v·t.m + t.v; out may alias v.
void Multiply(const Vector3 &v, const Transform &t, Vector3 &out);
// a·b; out may alias either input.
void Multiply(const Orv::Matrix3 &a, const Orv::Matrix3 &b, Orv::Matrix3 &out);
// a then b; out may alias either input. The fourth word of each output row is left unspecified.
void Multiply(const Transform &a, const Transform &b, Transform &out);
// a then b on all four words of every row.
void Multiply2(const Transform &a, const Transform &b, Transform &out);
void Transpose(const Orv::Matrix3 &m, Orv::Matrix3 &out);
// Inverse of a matrix whose rows are mutually orthogonal (rotation with per-axis scale).
void FastInvert(const Orv::Matrix3 &m, Orv::Matrix3 &out);
// General inverse; a singular matrix gives the zero matrix.
void Invert(const Orv::Matrix3 &m, Orv::Matrix3 &out);
// Inverse transforms, by FastInvert and Invert of the matrix.
void FastInvert(const Transform &t, Transform &out);
void Invert(const Transform &t, Transform &out);
float Determinant(const Orv::Matrix3 &m);

BinStream &operator<<(BinStream &bs, const Orv::Matrix3 &m);
BinStream &operator>>(BinStream &bs, Orv::Matrix3 &m);
BinStream &operator<<(BinStream &bs, const Transform &t);
BinStream &operator>>(BinStream &bs, Transform &t);
TextStream &operator<<(TextStream &ts, const Orv::Matrix3 &m);
TextStream &operator<<(TextStream &ts, const Transform &t);
