// Clipping and intersection of segments, lines and polygons.
#include "math/Geo.h"
#include <cmath>

namespace {
// The ends are returned exactly, since start + (end - start) * 1 can round to a point slightly off
// end.
inline Vector3 PointAt(const Segment &s, float t) {
    if (t == 0) return s.start;
    if (t == 1) return s.end;
    return s.start + (s.end - s.start) * t;
}
}

// Keeps the part of s where plane.Dot is positive. A segment that only touches the plane from the
// other side, such as d0 = 0 and d1 = -1, counts as outside.
bool Clip(const Segment &s, const Plane &plane, Segment &out) {
    float d0 = plane.Dot(s.start), d1 = plane.Dot(s.end);
    if (d0 <= 0 && d1 <= 0) return false;
    if (d0 >= 0 && d1 >= 0) {
        out = s;
        return true;
    }
    // The signs are strictly opposite here, so the divisor cannot be 0: d0 = 3 and d1 = -1 give t
    // = 0.75. The point is worked out before out is written, because the frustum overload passes
    // one segment as both s and out.
    Vector3 cross = PointAt(s, d0 / (d0 - d1));
    if (d0 > 0) {
        out.start = s.start;
        out.end = cross;
    } else {
        out.start = cross;
        out.end = s.end;
    }
    return true;
}

bool Clip(const Segment &s, const Frustum &f, Segment &out) {
    const Plane *planes[6] = {&f.front, &f.back, &f.left, &f.right, &f.top, &f.bottom};
    Segment cur = s;
    for (const Plane *p : planes) {
        // Each plane trims what the planes before it left. Working on cur leaves out untouched
        // when a plane rejects the segment.
        if (!Clip(cur, *p, cur)) return false;
    }
    out = cur;
    return true;
}

bool Intersect(const Segment &s, const Triangle &tri, bool frontOnly, float &t) {
    Vector3 dir = s.end - s.start;
    float dn = Dot(dir, tri.normal);
    if (dn == 0) return false;
    // A positive dn means the segment runs along the normal and so meets the triangle from behind.
    if (dn > 0 && frontOnly) return false;
    // t is written before the later tests, so it means something to the caller only when the
    // result is true.
    t = Dot(tri.origin - s.start, tri.normal) / dn;
    if (t < 0 || t > 1) return false;
    Vector3 h = s.start + dir * t - tri.origin;
    float ax = std::fabs(tri.normal.x), ay = std::fabs(tri.normal.y), az = std::fabs(tri.normal.z);
    int i, j;
    // Drops the axis where the normal is largest and tests in the other two, where the triangle's
    // projection keeps the most area. A normal of (0, 0, 1) picks i = 0 and j = 1, that is x and
    // y.
    if (ax < az) {
        if (ay < az) {
            i = 0;
            j = 1;
        } else {
            i = 0;
            j = 2;
        }
    } else if (ax < ay) {
        i = 0;
        j = 2;
    } else {
        i = 1;
        j = 2;
    }
    const Vector3 &e1 = tri.edge1, &e2 = tri.edge2;
    // Solves h = u * edge1 + v * edge2 in the two chosen axes by Cramer's rule.
    float det = e2[i] * e1[j] - e1[i] * e2[j];
    if (det == 0) return false; // only a badly filled triangle
    float v = (h[i] * e1[j] - e1[i] * h[j]) / det;
    if (v < 0 || v > 1) return false;
    float u;
    // A nonzero det means edge1 is not 0 in both axes, so one of these two divisions is always
    // possible.
    if (e1[i] != 0)
        u = (h[i] - e2[i] * v) / e1[i];
    else
        u = (h[j] - e2[j] * v) / e1[j];
    return u >= 0 && u + v <= 1;
}

bool Intersect(const Segment &s, const Sphere &sphere) {
    Vector3 dir = s.end - s.start;
    float l2 = LengthSquared(dir);
    if (l2 == 0) return false;
    // Projects the centre onto the segment's line; clamping t to 0..1 then gives the segment's
    // nearest point to compare with the radius.
    float t = Dot(sphere.center - s.start, dir) / l2;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    Vector3 p = PointAt(s, t);
    return DistanceSquared(p, sphere.center) <= sphere.radius * sphere.radius;
}

void Intersect(const Orv::Ray &a, const Orv::Ray &b, Vector2 &out) {
    float det = b.dir.x * a.dir.y - a.dir.x * b.dir.y;
    // Parallel lines have no single crossing, so a's base stands in for one.
    if (det == 0) {
        out = a.base;
        return;
    }
    // t runs along b and is not limited, so both rays act as endless lines. With a from (0, 0)
    // along (1, 0) and b from (2, 3) along (0, 1), det = -1, t = -3 and out = (2, 0).
    float t = (a.dir.y * (a.base.x - b.base.x) + a.dir.x * (b.base.y - a.base.y)) / det;
    out = b.base + b.dir * t;
}

// Finds the line where the plane cuts the transform's local xy plane. out.dir is that line's
// normal, not its direction, which is how the polygon Clip reads a ray.
void Intersect(const Transform &t, const Plane &plane, Orv::Ray &out) {
    Vector3 n = plane.Normal();
    Vector3 q = n * (-plane.d / LengthSquared(n)) - t.v;
    float nx = Dot(n, t.m.x), ny = Dot(n, t.m.y), nz = Dot(n, t.m.z);
    float qx = Dot(q, t.m.x), qy = Dot(q, t.m.y), qz = Dot(q, t.m.z);
    out.dir.Set(nx, ny);
    // Moves the base within the xy plane until it satisfies the plane's equation, dividing by the
    // larger of nx and ny to keep the step small.
    if (std::fabs(nx) < std::fabs(ny))
        out.base.Set(qx, qy + qz * nz / ny);
    else
        out.base.Set(qx + qz * nz / nx, qy);
}

void Clip(const Orv::Polygon &poly, const Orv::Ray &ray, Orv::Polygon &out) {
    const std::vector<Vector2> &in = poly.points;
    std::vector<Vector2> res;
    res.reserve(in.size() * 2);
    if (!in.empty()) {
        // Starting from the last point makes the closing edge the first one tested.
        const Vector2 *prev = &in.back();
        float dp = Dot(*prev - ray.base, ray.dir);
        for (const Vector2 &cur : in) {
            float d = Dot(cur - ray.base, ray.dir);
            if (d >= 0) {
                // A crossing is added only when the signs are strictly opposite, so a corner lying
                // on the line is not doubled. dp = -1 and d = 1 give the edge's midpoint.
                if (d > 0 && dp < 0) res.push_back(*prev + (cur - *prev) * (dp / (dp - d)));
                res.push_back(cur);
            } else if (dp > 0) {
                res.push_back(*prev + (cur - *prev) * (dp / (dp - d)));
            }
            prev = &cur;
            dp = d;
        }
    }
    // The result is built aside, so out may be the polygon being clipped.
    out.points.swap(res);
}
