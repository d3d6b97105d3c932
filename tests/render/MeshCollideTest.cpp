/*
 * Tests how a mesh answers collision and culling queries for its kinds of volume: triangles, a BSP
 * tree built from the faces, a box, and empty. Most meshes are the unit cube or another box, so
 * the expected distances and sides can be worked out by hand. The geometry must exist before
 * SetVolume, which builds the tree from it, and UpdateSphere must run before a query that relies
 * on the stored sphere.
 */
#include "MeshTestSupport.h"
#include "render/Utl.h"

namespace {

class MeshCollideTest : public MeshTestBase {
protected:
    // The unit cube, moved by `at`, with the volume given.
    RndMesh *Cube(RndMesh::Volume v, const Vector3 &at = Vector3(0, 0, 0), const char *name = "cube") {
        RndMesh *m = Mesh(name);
        MakeBox(m, Vector3(0, 0, 0), Vector3(1, 1, 1));
        m->SetLocalXfm(Translation(at.x, at.y, at.z));
        m->SetVolume(v);
        return m;
    }
};

TEST_F(MeshCollideTest, BoxVolumeIsSolidExactlyInsideTheBox) {
    RndMesh *m = Mesh("m");
    MakeBox(m, Vector3(-1, -2, -3), Vector3(1, 2, 3));
    m->SetVolume(RndMesh::kVolumeBox);
    int nodes = 0, depth = 0;
    // One node for each of the box's six sides.
    NumNodes(m->BSPTree(), nodes, depth);
    EXPECT_EQ(nodes, 6);
    // Each side is probed 0.01 beyond its plane. The half sizes 1, 2 and 3 differ, so mixed-up
    // axes would show.
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {{Vector3(0, 0, 0), true},       {Vector3(0.99f, 1.99f, 2.99f), true}, {Vector3(1.01f, 0, 0), false},
                 {Vector3(0, 2.01f, 0), false},  {Vector3(0, 0, 3.01f), false},        {Vector3(-1.01f, 0, 0), false},
                 {Vector3(0, -2.01f, 0), false}, {Vector3(0, 0, -3.01f), false}};
    for (const auto &c : cases) EXPECT_EQ(m->PointCollide(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST_F(MeshCollideTest, FaceVolumeBuildsATreeOrFallsBackToNone) {
    // Has to be in place before Cube, because SetVolume prints the message checked below.
    CaptureDebug debug;
    RndMesh *cube = Cube(RndMesh::kVolumeBSP);
    ASSERT_TRUE(cube->BSPTree());
    EXPECT_EQ(debug.Text().find("Made BSP tree for \"cube\" (nodes:"), 0u) << debug.Text();
    EXPECT_TRUE(cube->PointCollide(Vector3(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(cube->PointCollide(Vector3(1.5f, 0.5f, 0.5f)));
    // No faces: the kind stays, with nothing to collide with.
    RndMesh *empty = Mesh("empty");
    empty->SetVolume(RndMesh::kVolumeBSP);
    EXPECT_EQ(empty->GetVolume(), RndMesh::kVolumeBSP);
    EXPECT_FALSE(empty->BSPTree());
    float dist;
    Plane plane;
    EXPECT_EQ(empty->CollideShowing(Segment(Vector3(0, -1, 0), Vector3(0, 1, 0)), dist, plane), nullptr);
    // A single triangle has a tree too; setting another kind drops it.
    RndMesh *tri = Mesh("tri");
    MakeTriangle(tri, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    tri->SetVolume(RndMesh::kVolumeBSP);
    EXPECT_TRUE(tri->BSPTree());
    tri->SetVolume(RndMesh::kVolumeTriangles);
    EXPECT_FALSE(tri->BSPTree());
}

TEST_F(MeshCollideTest, SegmentsHitTheNearestFace) {
    // The cube covers x 10 to 11 and y 0 to 1. From y -1 to 3 the segment is 4 long and meets y 0
    // after 1, so 0.25; from 3 down to -1 it meets y 1 after 2, so 0.5. The plane is that of the
    // face hit, facing out of the cube. x 10.25 and z 0.5 lie off both diagonals of the face, so
    // just one of its triangles is hit.
    const struct {
        RndMesh::Volume volume;
        Vector3 start, end;
        bool hit;
        float dist;
        Plane plane; // normalised, in world space
    } cases[] = {
        // Through the cube standing at x 10: the near face at a quarter of the way.
        {RndMesh::kVolumeTriangles, Vector3(10.25f, -1, 0.5f), Vector3(10.25f, 3, 0.5f), true, 0.25f, Plane(0, -1, 0, 0)},
        {RndMesh::kVolumeBSP, Vector3(10.25f, -1, 0.5f), Vector3(10.25f, 3, 0.5f), true, 0.25f, Plane(0, -1, 0, 0)},
        {RndMesh::kVolumeBox, Vector3(10.25f, -1, 0.5f), Vector3(10.25f, 3, 0.5f), true, 0.25f, Plane(0, -1, 0, 0)},
        {RndMesh::kVolumeTriangles, Vector3(10.25f, 3, 0.5f), Vector3(10.25f, -1, 0.5f), true, 0.5f, Plane(0, 1, 0, -1)},
        // Starting on a face of the triangles: a hit right there.
        {RndMesh::kVolumeTriangles, Vector3(10.25f, 0, 0.5f), Vector3(10.25f, -1, 0.5f), true, 0, Plane(0, -1, 0, 0)},
        // Starting inside a solid: no hit.
        {RndMesh::kVolumeBSP, Vector3(10.25f, 0.5f, 0.5f), Vector3(10.25f, 3, 0.5f), false, 0, Plane()},
        {RndMesh::kVolumeBox, Vector3(10.25f, 0.5f, 0.5f), Vector3(10.25f, 3, 0.5f), false, 0, Plane()},
        {RndMesh::kVolumeEmpty, Vector3(10.25f, -1, 0.5f), Vector3(10.25f, 3, 0.5f), false, 0, Plane()},
        // Passing by.
        {RndMesh::kVolumeTriangles, Vector3(12, -1, 0.5f), Vector3(12, 3, 0.5f), false, 0, Plane()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " from " << c.start.y);
        RndMesh *m = Cube(c.volume, Vector3(10, 0, 0));
        float dist = -1;
        Plane plane;
        RndDrawable *hit = m->CollideShowing(Segment(c.start, c.end), dist, plane);
        EXPECT_EQ(hit, c.hit ? m : nullptr);
        if (hit) {
            EXPECT_NEAR(dist, c.dist, 1e-5f);
            // The normal need not have unit length, so its parts are divided by the length, which
            // must not be 0.
            float len = Length(plane.Normal());
            ASSERT_GT(len, 0);
            EXPECT_NEAR(plane.a / len, c.plane.a, 1e-5f);
            EXPECT_NEAR(plane.b / len, c.plane.b, 1e-5f);
            EXPECT_NEAR(plane.c / len, c.plane.c, 1e-5f);
            // The plane passes through the hit point in world space.
            Vector3 p = c.start + (c.end - c.start) * dist;
            // This also checks d, which is not compared above: in the first case p has y = -1 + 4
            // × 0.25 = 0.
            EXPECT_NEAR(plane.Dot(p) / len, 0, 1e-4f);
        }
        delete m;
    }
}

TEST_F(MeshCollideTest, PlaneSideFromTheFaces) {
    // The sphere has its centre at 0.5 on each axis and a radius of 0.866. For x + 0.1 the centre
    // is 0.6 in front, so the sphere cannot decide; the triangles can, as their lowest value is
    // 0.1, while a box volume answers 0. For x + 5 the centre is 5.5 in front and the sphere is
    // enough.
    const struct {
        Plane plane;
        RndMesh::Volume volume;
        int side;
    } cases[] = {
        // The sphere straddles both; the faces tell them apart.
        {Plane(1, 0, 0, 0.1f), RndMesh::kVolumeTriangles, 1},
        {Plane(1, 0, 0, -0.5f), RndMesh::kVolumeTriangles, 0},
        {Plane(-1, 0, 0, -1.1f), RndMesh::kVolumeTriangles, -1},
        {Plane(1, 0, 0, 0.1f), RndMesh::kVolumeBox, 0},
        // The sphere alone answers.
        {Plane(1, 0, 0, 5), RndMesh::kVolumeBox, 1},
        {Plane(1, 0, 0, -5), RndMesh::kVolumeBox, -1},
    };
    for (const auto &c : cases) {
        RndMesh *m = Cube(c.volume);
        m->UpdateSphere();
        EXPECT_EQ(m->CollidePlane(c.plane), c.side) << c.plane.d << " " << c.volume;
        delete m;
    }
    RndMesh *m = Cube(RndMesh::kVolumeTriangles);
    EXPECT_EQ(m->CollidePlane(m->Faces()[0], Plane(0, 0, 1, 0)), 1);
    EXPECT_EQ(m->CollidePlane(m->Faces()[0], Plane(0, 0, -1, -0.5f)), -1);
    // Face 2 reaches to both sides of x = 0.5.
    EXPECT_EQ(m->CollidePlane(m->Faces()[2], Plane(1, 0, 0, -0.5f)), 0);
}

TEST_F(MeshCollideTest, SpheresBoundTheGeometryInTheWorld) {
    RndMesh *m = Mesh("m");
    MakeBox(m, Vector3(0, 0, 0), Vector3(2, 2, 2));
    m->SetLocalXfm(Translation(10, 0, 0));
    Sphere exact;
    // With true the sphere comes from the vertices: the centre (1, 1, 1) moves by 10 in x, and the
    // radius is half the diagonal, √12 / 2 = √3.
    ASSERT_TRUE(m->MakeWorldSphere(exact, true));
    EXPECT_TRUE(Near(exact.center, Vector3(11, 1, 1)));
    EXPECT_NEAR(exact.radius, std::sqrt(3.0f), 1e-5f);
    Sphere stored;
    // With false the stored sphere is used, and there is none until UpdateSphere. It is kept in
    // the mesh's own space and moved to the world on request.
    EXPECT_FALSE(m->MakeWorldSphere(stored, false));
    m->UpdateSphere();
    EXPECT_TRUE(Near(m->GetSphere().center, Vector3(1, 1, 1)));
    ASSERT_TRUE(m->MakeWorldSphere(stored, false));
    EXPECT_TRUE(Near(stored.center, Vector3(11, 1, 1)));
    // A skinned mesh moves with its bones: it has no sphere to cull by.
    m->MakeBones();
    m->UpdateSphere();
    EXPECT_EQ(m->GetSphere().radius, 0);
    EXPECT_FALSE(m->MakeWorldSphere(stored, false));
    // No vertices: an empty sphere where the mesh stands.
    RndMesh *empty = Mesh("empty");
    empty->SetLocalXfm(Translation(1, 2, 3));
    ASSERT_TRUE(empty->MakeWorldSphere(exact, true));
    EXPECT_EQ(exact.radius, 0);
    EXPECT_TRUE(Near(exact.center, Vector3(1, 2, 3)));
    Box box;
    // m has bones by now, yet the box still follows its vertices: x 0 to 2, moved by 10.
    CalcBox(m, box);
    EXPECT_TRUE(Near(box.min, Vector3(10, 0, 0)));
    EXPECT_TRUE(Near(box.max, Vector3(12, 2, 2)));
}

} // namespace
