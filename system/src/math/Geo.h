#pragma once
#include "math/Vec.h"
#include "math/Mtx.h"
#include "math/Polygon.h"

class BinStream;

// A plane a·x + b·y + c·z + d = 0. The positive side is the front; the normal (a, b, c) need
// not be unit length, distances are then scaled by its length.
class Plane {
public:
    Plane() : a(0), b(0), c(0), d(0) {}
    Plane(float aa, float bb, float cc, float dd) : a(aa), b(bb), c(cc), d(dd) {}
    // Through point p with normal n.
    Plane(const Vector3 &p, const Vector3 &n) { Set(p, n); }
    void Set(float aa, float bb, float cc, float dd) { a = aa; b = bb; c = cc; d = dd; }
    void Set(const Vector3 &p, const Vector3 &n) {
        a = n.x;
        b = n.y;
        c = n.z;
        d = -::Dot(n, p);
    }
    // The signed distance of p.
    float Dot(const Vector3 &p) const { return a * p.x + b * p.y + c * p.z + d; }
    Vector3 Normal() const { return Vector3(a, b, c); }
    Plane operator-() const { return Plane(-a, -b, -c, -d); }
    bool operator==(const Plane &p) const { return a == p.a && b == p.b && c == p.c && d == p.d; }
    bool operator!=(const Plane &p) const { return !(*this == p); }

    float a;
    float b;
    float c;
    float d;
};

// The points start + t·(end − start) for t in [0, 1].
class Segment {
public:
    Segment() {}
    Segment(const Vector3 &s, const Vector3 &e) : start(s), end(e) {}

    Vector3 start;
    Vector3 end;
};

// An axis-aligned box.
class Box {
public:
    Box() {}
    Box(const Vector3 &mn, const Vector3 &mx) : min(mn), max(mx) {}
    // With first set the old box is discarded.
    void GrowToContain(const Vector3 &p, bool first);
    // Widens x and y by e on each side; z stays.
    void Extend(float e);
    void Clamp(Vector3 &p) const;

    Vector3 min;
    Vector3 max;
};

// A radius of exactly 0 marks an empty sphere.
class Sphere {
public:
    Sphere() : radius(0) {}
    Sphere(const Vector3 &c, float r) : center(c), radius(r) {}
    void Zero() {
        center.Zero();
        radius = 0;
    }
    void GrowToContain(const Sphere &s);

    Vector3 center;
    float radius;
};

// A view volume with every normal pointing inwards: inside is dist ≥ 0 for all six planes.
// View space has y forward, z up, x to the right.
class Frustum {
public:
    // Vertical field of view in radians; ratio is height over width. fov 0 makes a box.
    void Set(float nearPlane, float farPlane, float fov, float ratio);

    Plane front;
    Plane back;
    Plane left;
    Plane right;
    Plane top;
    Plane bottom;
};

// The caller fills all four: edges run from origin to the other corners, normal = edge1 × edge2.
class Triangle {
public:
    Vector3 origin;
    Vector3 edge1;
    Vector3 edge2;
    Vector3 normal;
};

namespace Orv {

// A line in a plane through base; dir is its direction when crossing two rays and its
// normal when clipping polygons and cutting planes.
class Ray {
public:
    Ray() {}
    Ray(const Vector2 &b, const Vector2 &d) : base(b), dir(d) {}

    Vector2 base;
    Vector2 dir;
};

} // namespace Orv

// The box scaled by s about its centre; out may be the box itself.
void Multiply(const Box &box, float s, Box &out);
// The plane moved by a transform with mutually orthogonal rows; the normal is not renormalised.
void Multiply(const Plane &plane, const Transform &t, Plane &out);
// The part of s on the plane's front side; false (out untouched) when there is none.
bool Clip(const Segment &s, const Plane &plane, Segment &out);
// The part of s inside the frustum.
bool Clip(const Segment &s, const Frustum &f, Segment &out);
// t is written whenever the segment is not parallel to the triangle, hit or not.
bool Intersect(const Segment &s, const Triangle &tri, bool frontOnly, float &t);
bool Intersect(const Segment &s, const Sphere &sphere);
// True when the sphere lies wholly outside the frustum.
bool operator>(const Sphere &s, const Frustum &f);
// The crossing of two lines; parallel lines give a's base.
void Intersect(const Orv::Ray &a, const Orv::Ray &b, Vector2 &out);
// The line where the plane cuts t's local xy plane, its normal towards the plane's front.
void Intersect(const Transform &t, const Plane &plane, Orv::Ray &out);
// The part of the polygon with (p − base)·dir ≥ 0; out may be poly itself.
void Clip(const Orv::Polygon &poly, const Orv::Ray &ray, Orv::Polygon &out);

BinStream &operator<<(BinStream &bs, const Plane &p);
BinStream &operator>>(BinStream &bs, Plane &p);
BinStream &operator<<(BinStream &bs, const Sphere &s);
BinStream &operator>>(BinStream &bs, Sphere &s);
