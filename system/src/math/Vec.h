/*
 * Small inline vector types for two and three components. Operators return new values or change
 * the left side, while the free functions write through an out parameter. Those functions finish
 * reading their inputs before out is set, so out may be the same object as an input. Lengths and
 * distances rest on plain sums of squares, and Normalize builds on Length and Scale. The stream
 * operators are only declared, so naming the stream classes is enough here.
 */
#pragma once
#include <cmath>

class BinStream;
class TextStream;

// A point or direction in a plane.
class Vector2 {
public:
    Vector2() : x(0), y(0) {}
    Vector2(float xx, float yy) : x(xx), y(yy) {}
    void Set(float xx, float yy) { x = xx; y = yy; }
    void Zero() { x = y = 0; }

    Vector2 operator+(const Vector2 &v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2 &v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float f) const { return Vector2(x * f, y * f); }
    Vector2 &operator+=(const Vector2 &v) { x += v.x; y += v.y; return *this; }
    Vector2 &operator-=(const Vector2 &v) { x -= v.x; y -= v.y; return *this; }
    Vector2 &operator*=(float f) { x *= f; y *= f; return *this; }
    // Exact comparison without tolerance: 0 equals -0, and a NaN component makes a vector unequal
    // even to itself.
    bool operator==(const Vector2 &v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2 &v) const { return !(*this == v); }

    float x;
    float y;
};

// A point or direction in space, held in an aligned four-float slot so whole rows load and
// store at once. The fourth word carries no meaning and any operation may leave any value in it.
class alignas(16) Vector3 {
public:
    Vector3() : x(0), y(0), z(0), pad(0) {}
    Vector3(float xx, float yy, float zz) : x(xx), y(yy), z(zz), pad(0) {}
    // Leaves the fourth word as it was, as do Zero and the compound operators, so comparing raw
    // bytes is no substitute for operator==.
    void Set(float xx, float yy, float zz) { x = xx; y = yy; z = zz; }
    void Zero() { x = y = z = 0; }

    // Index 0 is x and 2 is z; i is not checked, and 3 would reach the fourth word. This depends
    // on the floats being declared in this order with nothing between them.
    float &operator[](int i) { return (&x)[i]; }
    const float &operator[](int i) const { return (&x)[i]; }

    Vector3 operator+(const Vector3 &v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3 &v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float f) const { return Vector3(x * f, y * f, z * f); }
    Vector3 &operator+=(const Vector3 &v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3 &operator-=(const Vector3 &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3 &operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    // Compares x, y and z only; the fourth word is not data.
    bool operator==(const Vector3 &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3 &v) const { return !(*this == v); }

    float x;
    float y;
    float z;
    float pad;
};

// An added member or a virtual function would change the size and break code that treats a vector
// as one row of four floats.
static_assert(sizeof(Vector3) == 16, "Vector3 is one four-float slot");

inline float Dot(const Vector2 &a, const Vector2 &b) { return a.x * b.x + a.y * b.y; }
inline float LengthSquared(const Vector2 &v) { return Dot(v, v); }
inline float Length(const Vector2 &v) { return std::sqrt(LengthSquared(v)); }

inline void Add(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.Set(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline void Subtract(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.Set(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline void Scale(const Vector3 &a, float f, Vector3 &out) { out.Set(a.x * f, a.y * f, a.z * f); }
// Component-wise product.
inline void Scale(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    out.Set(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline void Negate(const Vector3 &a, Vector3 &out) { out.Set(-a.x, -a.y, -a.z); }
inline float Dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed; out may alias either input.
inline void Cross(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    // The x axis crossed with the y axis, (1, 0, 0) and (0, 1, 0), gives the z axis (0, 0, 1);
    // swapping the inputs negates the result.
    float x = a.y * b.z - a.z * b.y;
    float y = a.z * b.x - a.x * b.z;
    float z = a.x * b.y - a.y * b.x;
    out.Set(x, y, z);
}
inline float LengthSquared(const Vector3 &v) { return Dot(v, v); }
inline float Length(const Vector3 &v) { return std::sqrt(LengthSquared(v)); }
// Skips the square root, which is enough for comparing distances: (0, 0, 0) and (3, 4, 0) give 25
// where Distance gives 5.
inline float DistanceSquared(const Vector3 &a, const Vector3 &b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
inline float Distance(const Vector3 &a, const Vector3 &b) { return std::sqrt(DistanceSquared(a, b)); }
// A zero vector stays zero rather than becoming NaN.
inline void Normalize(const Vector3 &v, Vector3 &out) {
    float l = Length(v);
    // The length can also be 0 for a tiny vector whose squares underflow, such as components near
    // 1e-30; that comes out as zero too.
    if (l == 0) {
        out.Set(0, 0, 0);
        return;
    }
    Scale(v, 1.0f / l, out);
}
// t is not clamped: between 2 and 6, 0.25 gives 3 and 1.5 runs on to 8. At t = 1 rounding can
// leave the result slightly off b.
inline void Interp(const Vector3 &a, const Vector3 &b, float t, Vector3 &out) {
    out.Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
inline void Interp(const Vector2 &a, const Vector2 &b, float t, Vector2 &out) {
    out.Set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

BinStream &operator<<(BinStream &bs, const Vector2 &v);
BinStream &operator>>(BinStream &bs, Vector2 &v);
BinStream &operator<<(BinStream &bs, const Vector3 &v);
BinStream &operator>>(BinStream &bs, Vector3 &v);
TextStream &operator<<(TextStream &ts, const Vector3 &v);
