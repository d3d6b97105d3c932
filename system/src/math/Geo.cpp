// Boxes, spheres, planes and frusta.
#include "math/Geo.h"
#include <cmath>

void Box::GrowToContain(const Vector3 &p, bool first) {
    if (first) {
        min = p;
        max = p;
        return;
    }
    for (int i = 0; i < 3; i++) {
        // Relies on min <= max, so that one coordinate cannot need both changes.
        if (p[i] < min[i])
            min[i] = p[i];
        else if (p[i] > max[i])
            max[i] = p[i];
    }
}

void Box::Extend(float e) {
    min.x -= e;
    min.y -= e;
    max.x += e;
    max.y += e;
}

void Box::Clamp(Vector3 &p) const {
    for (int i = 0; i < 3; i++) {
        if (p[i] < min[i])
            p[i] = min[i];
        else if (p[i] > max[i])
            p[i] = max[i];
    }
}

void Multiply(const Box &box, float s, Box &out) {
    // Both corners are computed before out is written, as it may be the box itself: 0 to 10 scaled
    // by 1.1 gives -0.5 to 10.5.
    Vector3 c = (box.min + box.max) * 0.5f;
    Vector3 mx = c + (box.max - c) * s;
    Vector3 mn = c + (box.min - c) * s;
    out.max = mx;
    out.min = mn;
}

void Sphere::GrowToContain(const Sphere &s) {
    if (s.radius == 0) return;
    // An empty sphere's centre carries no meaning, so s replaces it instead of being merged.
    if (radius == 0) {
        *this = s;
        return;
    }
    float d = Distance(s.center, center);
    if (d + s.radius <= radius) return;
    if (d + radius < s.radius) {
        *this = s;
        return;
    }
    if (d == 0) return;
    // p1 and p2 are the far ends along the line of centres: radii 1 and 1 at distance 4 give -1
    // and 5, so centre 2 and radius 3.
    Vector3 u = (s.center - center) * (1.0f / d);
    Vector3 p1 = center - u * radius;
    Vector3 p2 = s.center + u * s.radius;
    center = (p1 + p2) * 0.5f;
    radius = (radius + d + s.radius) * 0.5f;
}

void Multiply(const Plane &plane, const Transform &t, Plane &out) {
    Orv::Matrix3 inv;
    FastInvert(t.m, inv);
    Vector3 n = plane.Normal();
    // The plane's point nearest the origin, moved along to find the new d; the normal must not be
    // zero.
    Vector3 p0 = n * (-plane.d / LengthSquared(n));
    // The normal goes by the inverse transpose.
    Vector3 n2(Dot(inv.x, n), Dot(inv.y, n), Dot(inv.z, n));
    Vector3 p1;
    Multiply(p0, t, p1);
    out.Set(n2.x, n2.y, n2.z, -Dot(n2, p1));
}

void Frustum::Set(float nearPlane, float farPlane, float fov, float ratio) {
    front.Set(0, 1, 0, -nearPlane);
    back.Set(0, -1, 0, farPlane);
    if (fov == 0) {
        // The box runs from -1 to 1 in x and from -ratio to ratio in z.
        left.Set(1, 0, 0, 1);
        right.Set(-1, 0, 0, 1);
        top.Set(0, 0, -1, ratio);
        bottom.Set(0, 0, 1, ratio);
        return;
    }
    float c = std::cos(fov * 0.5f), s = std::sin(fov * 0.5f);
    top.Set(0, s, -c, 0);
    bottom.Set(0, s, c, 0);
    // The sideways tangent is the vertical one divided by ratio. Unlike top and bottom, this
    // normal must be scaled to unit length, or the sphere test would compare the radius with a
    // scaled distance.
    float h = c, k = s / ratio;
    float l = std::sqrt(h * h + k * k);
    if (l != 0) {
        h /= l;
        k /= l;
    }
    left.Set(h, k, 0, 0);
    right.Set(-h, k, 0, 0);
}

bool operator>(const Sphere &s, const Frustum &f) {
    // All six planes, no early exit, as the culling test of every drawable.
    const Plane *planes[6] = {&f.front, &f.back, &f.left, &f.right, &f.top, &f.bottom};
    bool outside = false;
    // One plane with the whole sphere behind it is enough; a sphere just touching a plane does not
    // count as behind it.
    for (const Plane *p : planes) outside |= p->Dot(s.center) + s.radius < 0;
    return outside;
}
