/*
 * Checks the geometry helpers: growing boxes and spheres, moving planes, clipping segments and
 * polygons, culling against a frustum, and intersecting segments, triangles and rays. A plane's
 * positive side is its front throughout, and clipping keeps the part in front. Some cases pass the
 * same object as input and output, which the functions must allow, and others check which outputs
 * are written when the answer is no.
 */
#include "MathTestUtil.h"
#include "math/Geo.h"
#include "math/Rot.h"
#include <cmath>

namespace {

TEST(BoxTest, GrowExtendClampAndScale) {
    Box b(Vector3(-10, -10, -10), Vector3(10, 10, 10));
    // Passing true discards the old extents and starts the box at this point; the later calls with
    // false only widen it.
    b.GrowToContain(Vector3(1, 2, 3), true);
    EXPECT_EQ(b.min, Vector3(1, 2, 3));
    EXPECT_EQ(b.max, Vector3(1, 2, 3));
    b.GrowToContain(Vector3(-1, 5, 3), false);
    b.GrowToContain(Vector3(0, 0, 4), false);
    EXPECT_EQ(b.min, Vector3(-1, 0, 3));
    EXPECT_EQ(b.max, Vector3(1, 5, 4));

    // Extend grows x and y and leaves z alone: x goes from -1..1 to -3..3, while z stays 3..4.
    b.Extend(2);
    EXPECT_EQ(b.min, Vector3(-3, -2, 3));
    EXPECT_EQ(b.max, Vector3(3, 7, 4));

    Vector3 p(-5, 3, 9);
    b.Clamp(p);
    EXPECT_EQ(p, Vector3(-3, 3, 4));

    Box s(Vector3(0, 0, 0), Vector3(2, 4, 6));
    // Scales about the box's centre, in place: centre (1, 2, 3) with half-sizes (1, 2, 3) doubled
    // gives x from -1 to 3.
    Multiply(s, 2, s);
    EXPECT_EQ(s.min, Vector3(-1, -2, -3));
    EXPECT_EQ(s.max, Vector3(3, 6, 9));
}

TEST(SphereTest, GrowToContain) {
    // Radius 0 means empty, wherever the centre is. Otherwise the result just spans both: in the
    // disjoint case from x = -1 to 5, so radius 3 about x = 2. With equal centres there is no
    // direction between them to grow along.
    struct Case {
        const char *name;
        Sphere start, other, result;
    } cases[] = {
        {"empty grows to other", {{0, 0, 0}, 0}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
        {"empty other", {{1, 0, 0}, 1}, {{9, 9, 9}, 0}, {{1, 0, 0}, 1}},
        {"other inside", {{0, 0, 0}, 5}, {{1, 0, 0}, 2}, {{0, 0, 0}, 5}},
        {"this inside other", {{1, 0, 0}, 1}, {{0, 0, 0}, 5}, {{0, 0, 0}, 5}},
        {"disjoint", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
        {"same centre", {{0, 0, 0}, 2}, {{0, 0, 0}, 2}, {{0, 0, 0}, 2}},
        {"overlapping", {{0, 0, 0}, 2}, {{0, 3, 0}, 2}, {{0, 1.5f, 0}, 3.5f}},
    };
    for (const Case &c : cases) {
        Sphere s = c.start;
        s.GrowToContain(c.other);
        EXPECT_TRUE(Near(s.center, c.result.center, 1e-6f)) << c.name;
        EXPECT_FLOAT_EQ(s.radius, c.result.radius) << c.name;
    }
}

TEST(PlaneTest, MovedByATransform) {
    UseFineSineTable();
    Transform t;
    MakeRotMatrix(Vector3(0.3f, -0.8f, 1.9f), t.m);
    // The uneven scale means the matrix no longer keeps right angles, so moving the normal like an
    // ordinary vector would give a wrong plane.
    Scale(t.m.y, 2, t.m.y);
    t.v.Set(3, -1, 4);
    const Plane planes[] = {{0, 0, 1, -2}, {1, 1, 0, 3}, {0.2f, -0.5f, 0.8f, 0}};
    const Vector3 points[] = {{1, 1, 1}, {-2, 0.5f, 3}, {0, 4, -1}};
    for (const Plane &pl : planes) {
        Plane moved;
        Multiply(pl, t, moved);
        // Points keep their side; points on the plane stay on it.
        for (const Vector3 &p : points) {
            Vector3 q;
            Multiply(p, t, q);
            EXPECT_EQ(pl.Dot(p) > 0, moved.Dot(q) > 0);
        }
        Vector3 n = pl.Normal();
        // The plane's point nearest the origin. The normals are not all unit length, hence the
        // division by the squared length: for (1, 1, 0, 3) it is (-1.5, -1.5, 0).
        Vector3 onPlane = n * (-pl.d / LengthSquared(n)), q;
        Multiply(onPlane, t, q);
        EXPECT_NEAR(moved.Dot(q), 0, 1e-4f);
    }
}

TEST(ClipTest, SegmentByPlane) {
    const Plane z(0, 0, 1, 0);
    // A segment lying in the plane is dropped, but one that touches it and continues in front is
    // kept whole. Crossing ones are cut at z = 0, keeping their direction.
    struct Case {
        const char *name;
        Segment s;
        bool kept;
        Segment out;
    } cases[] = {
        {"in front", {{0, 0, 1}, {1, 0, 2}}, true, {{0, 0, 1}, {1, 0, 2}}},
        {"behind", {{0, 0, -1}, {1, 0, -2}}, false, {}},
        {"in the plane", {{0, 0, 0}, {1, 0, 0}}, false, {}},
        {"touching from the front", {{0, 0, 0}, {0, 0, 3}}, true, {{0, 0, 0}, {0, 0, 3}}},
        {"leaving", {{0, 0, 1}, {0, 0, -3}}, true, {{0, 0, 1}, {0, 0, 0}}},
        {"entering", {{2, 0, -1}, {2, 0, 3}}, true, {{2, 0, 0}, {2, 0, 3}}},
    };
    for (const Case &c : cases) {
        Segment out(Vector3(9, 9, 9), Vector3(9, 9, 9));
        EXPECT_EQ(Clip(c.s, z, out), c.kept) << c.name;
        if (c.kept) {
            EXPECT_TRUE(Near(out.start, c.out.start, 1e-6f)) << c.name;
            EXPECT_TRUE(Near(out.end, c.out.end, 1e-6f)) << c.name;
        } else {
            EXPECT_EQ(out.start, Vector3(9, 9, 9)) << c.name << ": out untouched";
        }
    }
    Segment s(Vector3(0, 0, 1), Vector3(0, 0, -1));
    EXPECT_TRUE(Clip(s, z, s));
    EXPECT_EQ(s.end, Vector3(0, 0, 0));
}

TEST(FrustumTest, SetAndCullSpheres) {
    const float fov = 1.0f;
    Frustum f;
    f.Set(1, 100, fov, 0.75f);
    // The view runs along +y with z up. These are the half-height and half-width per unit of
    // distance; at y = 10 the edges are at about z = 5.46 and x = 7.28.
    float tz = std::tan(fov / 2), tx = tz / 0.75f;
    // Points on the boundary and just inside or outside it.
    struct Case {
        const char *name;
        Vector3 p;
        bool inside;
    } points[] = {
        {"centre", {0, 10, 0}, true},
        {"too near", {0, 0.9f, 0}, false},
        {"too far", {0, 101, 0}, false},
        {"top edge inside", {0, 10, 10 * tz * 0.99f}, true},
        {"above", {0, 10, 10 * tz * 1.01f}, false},
        {"below", {0, 10, -10 * tz * 1.01f}, false},
        {"right edge inside", {10 * tx * 0.99f, 10, 0}, true},
        {"right of it", {10 * tx * 1.01f, 10, 0}, false},
        {"left of it", {-10 * tx * 1.01f, 10, 0}, false},
    };
    for (const Case &c : points) {
        // The comparison is true when the sphere lies wholly outside, so a tiny radius makes it a
        // point test with the sense reversed.
        EXPECT_EQ(Sphere(c.p, 0.0001f) > f, !c.inside) << c.name;
    }
    EXPECT_FALSE(Sphere(Vector3(0, 1, 0), 0.5f) > f) << "centred on the front plane";
    EXPECT_FALSE(Sphere(Vector3(0, 0.5f, 0), 0.5f) > f) << "touching it from outside";
    // This sphere reaches only to y = 0.7, short of the front plane at 1; the one before just
    // touches it at 0.5 + 0.5.
    EXPECT_TRUE(Sphere(Vector3(0, 0.2f, 0), 0.5f) > f) << "wholly nearer than the front plane";

    Frustum box;
    // A field of view of 0 gives parallel sides: half-width 1 and half-height 0.75. The normals
    // point inwards, so front keeps y ≥ 2.
    box.Set(2, 50, 0, 0.75f);
    const Plane expect[6] = {{0, 1, 0, -2}, {0, -1, 0, 50}, {1, 0, 0, 1},
                             {-1, 0, 0, 1}, {0, 0, -1, 0.75f}, {0, 0, 1, 0.75f}};
    const Plane *got[6] = {&box.front, &box.back, &box.left, &box.right, &box.top, &box.bottom};
    for (int i = 0; i < 6; i++) EXPECT_EQ(*got[i], expect[i]) << "plane " << i;
}

TEST(ClipTest, SegmentByFrustum) {
    Frustum f;
    f.Set(1, 100, 1.0f, 0.75f);
    // A segment may be cut by two planes in turn, as from y = 0..200 to 1..100.
    struct Case {
        const char *name;
        Segment s;
        bool kept;
        Segment out;
    } cases[] = {
        {"inside", {{0, 5, 0}, {0, 50, 0}}, true, {{0, 5, 0}, {0, 50, 0}}},
        {"beyond back", {{0, 101, 0}, {0, 200, 0}}, false, {}},
        {"crossing front", {{0, -5, 0}, {0, 5, 0}}, true, {{0, 1, 0}, {0, 5, 0}}},
        {"through both ends", {{0, 0, 0}, {0, 200, 0}}, true, {{0, 1, 0}, {0, 100, 0}}},
        {"off to the side", {{50, 10, 0}, {60, 20, 0}}, false, {}},
    };
    for (const Case &c : cases) {
        Segment out;
        EXPECT_EQ(Clip(c.s, f, out), c.kept) << c.name;
        if (c.kept) {
            EXPECT_TRUE(Near(out.start, c.out.start, 1e-4f)) << c.name;
            EXPECT_TRUE(Near(out.end, c.out.end, 1e-4f)) << c.name;
        }
    }
}

// The normal is left at its full cross-product length, and the order of b and c decides which side
// is the front.
Triangle MakeTriangle(const Vector3 &a, const Vector3 &b, const Vector3 &c) {
    Triangle t;
    t.origin = a;
    t.edge1 = b - a;
    t.edge2 = c - a;
    Cross(t.edge1, t.edge2, t.normal);
    return t;
}

TEST(IntersectTest, SegmentAndTriangle) {
    // Normals along each axis exercise each pair of projection axes; the normal is +z for
    // the first, so a segment running down meets its front.
    struct Tri {
        const char *name;
        Triangle tri;
        Vector3 down; // a unit step against the normal
        Vector3 u, v; // the edges, for placing points
    } tris[] = {
        {"z", MakeTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0}), {0, 0, -1}, {2, 0, 0}, {0, 2, 0}},
        {"x", MakeTriangle({0, 0, 0}, {0, 2, 0}, {0, 0, 2}), {-1, 0, 0}, {0, 2, 0}, {0, 0, 2}},
        {"y", MakeTriangle({0, 0, 0}, {0, 0, 2}, {2, 0, 0}), {0, -1, 0}, {0, 0, 2}, {2, 0, 0}},
        {"tilted", MakeTriangle({0, 0, 0}, {2, 0, 1}, {0, 2, 1}), {0.5f, 0.5f, -1}, {2, 0, 1}, {0, 2, 1}},
    };
    struct Hit {
        const char *name;
        float a, b; // the point origin + a·u + b·v
        bool hits;
    } hits[] = {
        {"inside", 0.25f, 0.25f, true},  {"on an edge", 0.5f, 0.5f, true},
        {"on a corner", 1, 0, true},     {"at the origin", 0, 0, true},
        {"outside", 0.6f, 0.6f, false},  {"behind origin", -0.1f, 0.2f, false},
    };
    for (const Tri &t : tris) {
        for (const Hit &h : hits) {
            Vector3 p = t.tri.origin + t.u * h.a + t.v * h.b;
            // One step before the plane and three after, so the crossing is a quarter of the way,
            // 0.25.
            Segment s(p - t.down * 1, p + t.down * 3);
            float param = -1;
            EXPECT_EQ(Intersect(s, t.tri, true, param), h.hits) << t.name << " " << h.name;
            // The parameter is that of the triangle's plane, so it is written for points outside
            // the triangle too.
            EXPECT_NEAR(param, 0.25f, 1e-5f) << t.name << " " << h.name;
            Segment back(s.end, s.start);
            // Reversed, the segment meets the triangle's back; the flag decides whether that
            // counts.
            EXPECT_FALSE(Intersect(back, t.tri, true, param)) << t.name << " " << h.name;
            EXPECT_EQ(Intersect(back, t.tri, false, param), h.hits) << t.name << " " << h.name;
        }
    }
    Triangle z = tris[0].tri;
    float param = -1;
    EXPECT_FALSE(Intersect(Segment(Vector3(0.5f, 0.5f, 5), Vector3(0.5f, 0.5f, 4)), z, false, param));
    EXPECT_FLOAT_EQ(param, 5) << "written even when beyond the segment";
    param = -1;
    EXPECT_FALSE(Intersect(Segment(Vector3(0, 0, 1), Vector3(1, 0, 1)), z, false, param));
    EXPECT_EQ(param, -1) << "parallel: not written";
}

TEST(IntersectTest, SegmentAndSphere) {
    const Sphere s(Vector3(0, 0, 0), 1);
    // Touching at exactly the radius counts and so does starting inside, but a zero-length segment
    // is refused even within the sphere.
    struct Case {
        const char *name;
        Segment seg;
        bool hits;
    } cases[] = {
        {"through", {{-5, 0, 0}, {5, 0, 0}}, true},
        {"touching", {{-5, 1, 0}, {5, 1, 0}}, true},
        {"missing", {{-5, 1.01f, 0}, {5, 1.01f, 0}}, false},
        {"ending short", {{-5, 0, 0}, {-1.5f, 0, 0}}, false},
        {"starting inside", {{0.5f, 0, 0}, {5, 0, 0}}, true},
        {"zero length inside", {{0.1f, 0, 0}, {0.1f, 0, 0}}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(Intersect(c.seg, s), c.hits) << c.name;
}

TEST(IntersectTest, RaysAndPlaneSections) {
    Vector2 out;
    Intersect(Orv::Ray(Vector2(0, 0), Vector2(1, 1)), Orv::Ray(Vector2(2, 0), Vector2(0, 1)), out);
    EXPECT_FLOAT_EQ(out.x, 2);
    EXPECT_FLOAT_EQ(out.y, 2);
    Intersect(Orv::Ray(Vector2(3, 4), Vector2(1, 0)), Orv::Ray(Vector2(0, 7), Vector2(2, 0)), out);
    EXPECT_EQ(out, Vector2(3, 4)) << "parallel rays give the first base";

    // The plane x + z = 2 cut by a transform's local xy plane lying at z = 1, turned a quarter
    // about z (local x along world y).
    UseFineSineTable();
    Transform t;
    // Local (x, y) lands at world (-y, x, 1), so the section x + z = 2 is the local line y = -1.
    t.m = Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);
    t.v.Set(0, 0, 1);
    Plane plane(1, 0, 1, -2);
    Orv::Ray line;
    Intersect(t, plane, line);
    // On the section every local point p has (p − base)·dir = 0 and lies on the plane.
    const float along[] = {-3, 0, 2.5f};
    // A quarter turn of the ray's direction, which is the section's normal, gives a vector running
    // along the section.
    Vector2 lineDir(-line.dir.y, line.dir.x);
    for (float a : along) {
        Vector2 p = line.base + lineDir * a;
        Vector3 world;
        Multiply(Vector3(p.x, p.y, 0), t, world);
        EXPECT_NEAR(plane.Dot(world), 0, 1e-5f);
    }
    // The normal points to the plane's front side.
    Vector2 ahead = line.base + line.dir;
    Vector3 world;
    Multiply(Vector3(ahead.x, ahead.y, 0), t, world);
    EXPECT_GT(plane.Dot(world), 0);
}

TEST(ClipTest, PolygonByHalfPlane) {
    Orv::Polygon square;
    square.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The ray stands for a half-plane: its base is on the cut and its direction points to the kept
    // side. On the diagonal, (0, 1) gives -1 and goes, while (1, 1) gives 0 and stays.
    struct Case {
        const char *name;
        Orv::Ray ray;
        std::vector<Vector2> points;
    } cases[] = {
        {"all kept", {{-1, 0}, {1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"all cut", {{2, 0}, {1, 0}}, {}},
        {"half", {{0.5f, 0}, {1, 0}}, {{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}}},
        // The corners on the diagonal are kept and no crossing is added for them.
        {"diagonal", {{0, 0}, {1, -1}}, {{0, 0}, {1, 0}, {1, 1}}},
    };
    for (const Case &c : cases) {
        Orv::Polygon out;
        Clip(square, c.ray, out);
        ASSERT_EQ(out.points.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < c.points.size(); i++) {
            EXPECT_NEAR(out.points[i].x, c.points[i].x, 1e-6f) << c.name << " " << i;
            EXPECT_NEAR(out.points[i].y, c.points[i].y, 1e-6f) << c.name << " " << i;
        }
    }
    Orv::Polygon empty, out;
    Clip(empty, cases[0].ray, out);
    EXPECT_TRUE(out.points.empty());
    Orv::Polygon self = square;
    Clip(self, cases[2].ray, self);
    EXPECT_EQ(self.points.size(), 4u);
    EXPECT_EQ(self.points[0], Vector2(0.5f, 0));
}

} // namespace
