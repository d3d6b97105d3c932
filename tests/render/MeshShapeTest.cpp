/*
 * Builds the box, sphere, grid and quad through MeshShape and checks the result as plain geometry,
 * then checks the requests it turns down. The first test compares counts, extents, normals and
 * winding with a table, then sends segments through the solids to see that collision meets the
 * near side. The second gives one triangle mesh a series of refused requests and expects a notice
 * and the same triangle after each of them.
 */
#include "MeshTestSupport.h"
#include "render/Utl.h"

namespace {

class MeshShapeTest : public MeshTestBase {};

TEST_F(MeshShapeTest, ShapesAreClosedWhereTheyShouldBeAndFaceOutwards) {
    // Zero segments picks a default: the box matches 1, the sphere and grid 8. With s segments a
    // box has 6(s+1)^2 vertices and 12s^2 faces, so 3 gives 96 and 108. A sphere has (s+1)(2s+1)
    // vertices and 4s(s-1) faces, so 2 gives 15 and 8.
    const struct {
        const char *shape;
        float size;
        int segments;
        int verts, faces;
        Vector3 lo, hi;
        Vector3 facing; // every face's normal for the flat shapes, (0,0,0) for the solids
    } cases[] = {
        {"box", 2, 0, 24, 12, Vector3(-1, -1, -1), Vector3(1, 1, 1), Vector3()},
        {"box", 4, 3, 96, 108, Vector3(-2, -2, -2), Vector3(2, 2, 2), Vector3()},
        {"sphere", 2, 0, 9 * 17, 4 * 8 * 7, Vector3(-1, -1, -1), Vector3(1, 1, 1), Vector3()},
        {"sphere", 10, 2, 15, 8, Vector3(-5, -5, -5), Vector3(5, 5, 5), Vector3()},
        {"grid", 8, 0, 81, 128, Vector3(-4, -4, 0), Vector3(4, 4, 0), Vector3(0, 0, 1)},
        {"quad", 1, 0, 4, 2, Vector3(-0.5f, 0, -0.5f), Vector3(0.5f, 0, 0.5f), Vector3(0, -1, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shape << " " << c.segments);
        RndMesh *m = Mesh("m");
        ASSERT_TRUE(MeshShape(m, c.shape, c.size, c.segments));
        ASSERT_EQ(m->Verts().size(), c.verts);
        ASSERT_EQ((int)m->Faces().size(), c.faces);
        int sum = 0;
        for (unsigned char p : m->Patches()) sum += p;
        EXPECT_EQ(sum, c.faces);
        Box box;
        for (int i = 0; i < m->Verts().size(); i++) {
            const RndMesh::Vert &v = m->Verts()[i];
            box.GrowToContain(v.pos, i == 0);
            EXPECT_NEAR(Length(v.norm), 1, 1e-5f);
            EXPECT_GE(v.tex.x, 0);
            EXPECT_LE(v.tex.y, 1);
        }
        EXPECT_TRUE(Near(box.min, c.lo, 1e-5f));
        EXPECT_TRUE(Near(box.max, c.hi, 1e-5f));
        for (const RndMesh::Face &f : m->Faces()) {
            const Vector3 &p0 = m->Verts()[f.idx[0]].pos, &p1 = m->Verts()[f.idx[1]].pos, &p2 = m->Verts()[f.idx[2]].pos;
            Vector3 n;
            Cross(p1 - p0, p2 - p0, n);
            // A triangle with no area would have a zero normal and make the direction checks below
            // meaningless.
            ASSERT_GT(Length(n), 0);
            Vector3 centre = (p0 + p1 + p2) * (1.0f / 3);
            // The solids are convex and centred on the origin, so an outward normal has a positive
            // dot product with the face's own centre.
            if (c.facing == Vector3()) {
                EXPECT_GT(Dot(n, centre), 0);
            } else {
                EXPECT_TRUE(Near(n * (1 / Length(n)), c.facing));
            }
            // The corners' normals agree with the winding.
            EXPECT_GT(Dot(n, m->Verts()[f.idx[0]].norm), 0);
        }
        delete m;
    }
    // The solids are closed: a segment through either meets the near side first, from above
    // and from below.
    for (const char *shape : {"box", "sphere"}) {
        RndMesh *m = Mesh(shape);
        MeshShape(m, shape, 2, 0);
        // The distance is a fraction of the segment. From z = 2 to -2 the box's side at z = 1 is
        // met after 1 of 4 units, 0.25; meeting the far side first would give 0.75.
        for (float from : {-2.0f, 2.0f}) {
            float dist = 0;
            Plane plane;
            Segment seg(Vector3(0.1f, 0.05f, from), Vector3(0.1f, 0.05f, -from));
            ASSERT_EQ(m->CollideShowing(seg, dist, plane), m) << shape;
            EXPECT_GT(dist, 0.2f) << shape;
            // The sphere's facets lie a little inside the round one.
            EXPECT_LE(dist, 0.27f) << shape;
            EXPECT_GT(plane.c * from, 0) << shape;
        }
    }
}

TEST_F(MeshShapeTest, RefusedShapesLeaveTheMeshAsItWas) {
    RndMesh *m = Mesh("m");
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // The first two rows are the smallest counts that overflow 16-bit indices: 103 box segments
    // need 64896 vertices and 180 sphere segments 65341, which fit. The grid's count exceeds 32
    // bits, so its notice also shows that the product does not wrap.
    const struct {
        const char *shape;
        float size;
        int segments;
        const char *notice;
    } cases[] = {
        {"box", 1, 104, "mesh_shape: a box of 104 segments would have 66150 vertices, more than 65535"},
        {"sphere", 1, 181, "mesh_shape: a sphere of 181 segments would have 66066 vertices, more than 65535"},
        {"grid", 1, 1000000, "mesh_shape: a grid of 1000000 segments would have 1000002000001 vertices, more than 65535"},
        {"sphere", 1, 1, "mesh_shape: sphere of 1 segments"},
        {"quad", 1, -2, "mesh_shape: quad of -2 segments"},
        {"box", 0, 1, "mesh_shape: box of size 0"},
        {"cone", 1, 1, "mesh_shape: no shape \"cone\" (box, sphere, grid or quad)"},
    };
    for (const auto &c : cases) {
        NoticeCatcher notices;
        EXPECT_FALSE(MeshShape(m, c.shape, c.size, c.segments));
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{c.notice});
        EXPECT_EQ(m->Verts().size(), 3);
        EXPECT_EQ(m->Faces().size(), 1u);
    }
}

} // namespace
