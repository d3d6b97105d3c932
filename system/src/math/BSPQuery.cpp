// Point, segment and polygon queries against solid BSP trees.
#include "math/BSP.h"

bool Intersect(const Vector3 &p, const BSPNode *tree) {
    const BSPNode *node = tree;
    while (true) {
        // A point exactly on the plane goes to the back, so the surface itself counts as solid.
        if (node->plane.Dot(p) > 0) {
            if (!node->front) return false;
            node = node->front;
        } else {
            if (!node->back) return true;
            node = node->back;
        }
    }
}

namespace {
inline Vector3 PointAt(const Segment &s, float k) {
    // The ends are returned exactly, which start + (end - start) * 1 need not give after rounding.
    if (k == 0) return s.start;
    if (k == 1) return s.end;
    return s.start + (s.end - s.start) * k;
}
}

bool Intersect(const Segment &s, const BSPNode *tree, float &t, Plane &hit) {
    const Plane &plane = tree->plane;
    float d0 = plane.Dot(s.start), d1 = plane.Dot(s.end);
    // A segment that lies in the plane, or touches it from the front, is searched in front alone.
    if (d0 >= 0 && d1 >= 0) return tree->front && Intersect(s, tree->front, t, hit);
    if (d0 <= 0 && d1 <= 0) {
        if (!tree->back) {
            // hit stays unwritten here, as no plane was crossed.
            t = 0; // the start is in solid
            return true;
        }
        return Intersect(s, tree->back, t, hit);
    }
    // The signs differ and neither distance is 0, so the divisor cannot be 0: distances 3 and -1
    // give 3 / 4 = 0.75.
    float k = d0 / (d0 - d1);
    Vector3 m = PointAt(s, k);
    Segment first(s.start, m), second(m, s.end);
    float sub = 0; // the parameter the deeper search reported
    if (d0 > 0) {
        if (tree->front && Intersect(first, tree->front, sub, hit)) {
            t = k * sub;
        } else if (!tree->back) {
            sub = 0;
            t = k;
        } else if (Intersect(second, tree->back, sub, hit)) {
            // Maps the second part's parameter back to the whole segment: k = 0.75 and sub = 0.5
            // give 0.875.
            t = k + (1 - k) * sub;
        } else {
            return false;
        }
    } else {
        if (!tree->back) {
            t = 0;
            return true;
        } else if (Intersect(first, tree->back, sub, hit)) {
            t = k * sub;
        } else if (tree->front && Intersect(second, tree->front, sub, hit)) {
            t = k + (1 - k) * sub;
        } else {
            return false;
        }
    }
    // A hit right at the start of the deeper part lies on this node's plane.
    if (sub == 0 && t != 0) hit = d0 > 0 ? plane : -plane;
    return true;
}

namespace {
void ToSpace(const Transform &t, const Vector2 &p, Vector3 &out) {
    Multiply(Vector3(p.x, p.y, 0), t, out);
}
}

bool Intersect(const Transform &t, const Orv::Polygon &poly, const BSPNode *tree) {
    const Plane &plane = tree->plane;
    bool front = false, back = false;
    Vector3 q;
    for (const Vector2 &p : poly.points) {
        ToSpace(t, p, q);
        float d = plane.Dot(q);
        if (d > 0) front = true;
        if (d < 0) back = true;
    }
    // A polygon with no point behind is searched in front alone, including one that lies in the
    // plane or that clipping left empty.
    if (!back) return tree->front && Intersect(t, poly, tree->front);
    if (!front) return !tree->back || Intersect(t, poly, tree->back);
    Orv::Ray line;
    Intersect(t, plane, line);
    if (tree->front) {
        Orv::Polygon part;
        Clip(poly, line, part);
        if (Intersect(t, part, tree->front)) return true;
    }
    // Some points lie behind the plane, and a null back is solid.
    if (!tree->back) return true;
    // With its normal turned, the same line keeps the part behind the plane.
    line.dir = -line.dir;
    Orv::Polygon part;
    Clip(poly, line, part);
    return Intersect(t, part, tree->back);
}
