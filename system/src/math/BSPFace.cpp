/*
 * Turns a triangle into a convex face with a 2D frame of its own and derives what a tree build
 * needs. Set lays out frame and points and ends in Update; code that later changes either must
 * call Update again, or area and planes go stale.
 */
#include "math/BSP.h"
#include "utl/Fail.h"

namespace {
inline float Cross2(const Vector2 &a, const Vector2 &b) { return a.x * b.y - a.y * b.x; }

inline void ToSpace(const Transform &frame, const Vector2 &p, Vector3 &out) {
    Multiply(Vector3(p.x, p.y, 0), frame, out);
}
}

void BSPFace::Set(const Vector3 &a, const Vector3 &b, const Vector3 &c) {
    Orv::Matrix3 &m = frame.m;
    Normalize(b - a, m.x);
    Cross(m.x, c - a, m.z);
    Normalize(m.z, m.z);
    Cross(m.z, m.x, m.y);
    frame.v = a;
    p.points.clear();
    const Vector3 *corners[3] = {&a, &b, &c};
    for (const Vector3 *q : corners) {
        Vector3 d = *q - a;
        p.points.push_back(Vector2(Dot(d, m.x), Dot(d, m.y)));
    }
    Update();
}

void BSPFace::Update() {
    const std::vector<Vector2> &pts = p.points;
    ORV_ASSERT(p.points.size() > 2);
    area = 0;
    for (size_t i = 1; i + 1 < pts.size(); i++) {
        // A fan from the first point: (0, 0), (3, 0), (0, 4) give 12 / 2 = 6.
        area += (Cross2(pts[0], pts[i]) + Cross2(pts[i], pts[i + 1]) + Cross2(pts[i + 1], pts[0])) / 2;
    }
    planes.clear();
    const Vector3 &normal = frame.m.z;
    // Must stay first: FindPlane takes the first plane of a lone face.
    planes.push_back(Plane(frame.v, normal));
    if (pts.empty()) return;
    Vector3 prev, cur, e, n;
    ToSpace(frame, pts.back(), prev);
    for (const Vector2 &pt : pts) {
        ToSpace(frame, pt, cur);
        e = cur - prev;
        if (e.x == 0 && e.y == 0 && e.z == 0) continue;
        // Points outwards for counterclockwise points: edge (1, 0, 0) with normal (0, 0, 1) gives
        // (0, -1, 0).
        Cross(e, normal, n);
        Normalize(n, n);
        planes.push_back(Plane(cur, n));
        prev = cur;
    }
}

void BSPFace::OnSide(const Plane &plane, bool &front, bool &back) const {
    front = false;
    back = false;
    Vector3 q;
    for (const Vector2 &pt : p.points) {
        ToSpace(frame, pt, q);
        float d = plane.Dot(q);
        // Points within the tolerance set neither flag, so both stay false for a face lying in the
        // plane.
        if (d > gBSPPosTol)
            front = true;
        else if (d < -gBSPPosTol)
            back = true;
    }
}
