/*
 * Checks the building of a mesh's faces from its BSP tree, started by BuildFromBSP or the
 * build_from_bsp message. A node's plane becomes a large square, which the other planes of the
 * tree cut down to the part that bounds the solid. The tests hand a tree to SetBSPTree or have
 * SetVolume make one, build, and then measure the vertices and faces that replaced the old ones.
 */
#include "MeshTestSupport.h"

namespace {

class BSPMeshTest : public MeshTestBase {
protected:
    // The plane is ax + by + cz + d = 0, so (0, 0, 1, -2) lies at z = 2. The normal points to the
    // empty side, and the back child lies behind it.
    static BSPNode *Node(float a, float b, float c, float d) {
        BSPNode *n = new BSPNode;
        n->plane.Set(a, b, c, d);
        return n;
    }
    static float Area(RndMesh *m, const RndMesh::Face &f) {
        Vector3 c;
        Cross(m->Verts()[f.idx[1]].pos - m->Verts()[f.idx[0]].pos, m->Verts()[f.idx[2]].pos - m->Verts()[f.idx[0]].pos, c);
        return Length(c) / 2;
    }
};

TEST_F(BSPMeshTest, OneNodeGivesOneSquare) {
    RndMesh *m = Mesh();
    m->SetBSPTree(Node(0, 0, 1, -2));
    Send(m, "(build_from_bsp)");
    ASSERT_EQ(m->Verts().size(), 4);
    ASSERT_EQ(m->Faces().size(), 2u);
    for (const RndMesh::Vert &v : m->Verts()) {
        EXPECT_EQ(std::fabs(v.pos.x), 10000);
        EXPECT_EQ(std::fabs(v.pos.y), 10000);
        EXPECT_EQ(v.pos.z, 2);
        // Facing the empty side.
        EXPECT_TRUE(Near(v.norm, Vector3(0, 0, 1)));
    }
    // The square is 20000 on a side, so the two triangles together cover 4e8.
    EXPECT_FLOAT_EQ(Area(m, m->Faces()[0]) + Area(m, m->Faces()[1]), 4e8f);
}

TEST_F(BSPMeshTest, ABoxsTreeGivesItsSixFaces) {
    RndMesh *m = Mesh();
    MakeBox(m, Vector3(0, 0, 0), Vector3(1, 2, 3));
    m->SetVolume(RndMesh::kVolumeBox);
    Send(m, "(build_from_bsp)");
    EXPECT_EQ(m->Verts().size(), 8);
    ASSERT_EQ(m->Faces().size(), 12u);
    const Vector3 kHi(1, 2, 3), kCentre(0.5f, 1, 1.5f);
    float area[3][2] = {};
    for (const RndMesh::Face &f : m->Faces()) {
        const Vector3 &a = m->Verts()[f.idx[0]].pos, &b = m->Verts()[f.idx[1]].pos, &c = m->Verts()[f.idx[2]].pos;
        // On one of the six planes, wound to face out of the box.
        int axis = -1, side = 0;
        for (int i = 0; i < 3; i++) {
            for (int s = 0; s < 2; s++) {
                float at = s ? kHi[i] : 0;
                if (std::fabs(a[i] - at) < 1e-3f && std::fabs(b[i] - at) < 1e-3f && std::fabs(c[i] - at) < 1e-3f) {
                    axis = i;
                    side = s;
                }
            }
        }
        // The axis is used as an index below, so a face on none of the planes has to stop the test
        // here.
        ASSERT_GE(axis, 0);
        Vector3 n;
        Cross(b - a, c - a, n);
        EXPECT_GT(Dot(n, a - kCentre), 0);
        area[axis][side] += Area(m, f);
    }
    for (int i = 0; i < 3; i++) {
        // A face's area is the product of the box's other two sizes: 2 * 3 = 6 across x, 3 across
        // y and 2 across z.
        float face = kHi[(i + 1) % 3] * kHi[(i + 2) % 3];
        EXPECT_NEAR(area[i][0], face, 1e-2f) << i;
        EXPECT_NEAR(area[i][1], face, 1e-2f) << i;
    }
}

TEST_F(BSPMeshTest, OnlyPlanesThatCrossCut) {
    const struct {
        const char *what;
        Vector3 normal;
        float keptX;
    } kCases[] = {
        {"parallel", Vector3(0, 0, 1), 10000},
        {"nearly parallel", Vector3(0.009f, 0, 0.99995949f), 10000},
        {"across", Vector3(1, 0, 0), 0.5f},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndMesh *m = Mesh();
        BSPNode *root = Node(0, 0, 1, 0);
        root->back = Node(c.normal.x, c.normal.y, c.normal.z, -0.5f);
        m->SetBSPTree(root);
        BuildFromBSP(m);
        // The root's square is at z = 0; a plane across it keeps the part behind it.
        float maxX = -1e9f;
        for (const RndMesh::Vert &v : m->Verts()) {
            // The child's own face can meet z = 0 only at x = 55.6 or 0.5, so it does not raise
            // the maximum.
            if (std::fabs(v.pos.z) < 1e-3f && std::fabs(v.pos.x) <= 10000) maxX = std::max(maxX, v.pos.x);
        }
        EXPECT_NEAR(maxX, c.keptX, 1);
        delete m;
    }
}

TEST_F(BSPMeshTest, WithoutATreeTheMeshEmptiesAndSyncs) {
    RndMesh *m = Mesh();
    MakeBox(m, Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Shows that there are patches to lose, twelve faces in one.
    ASSERT_EQ(m->Patches(), RndMesh::PatchVector{12});
    BuildFromBSP(m);
    EXPECT_TRUE(m->Verts().empty());
    EXPECT_TRUE(m->Faces().empty());
    // The back end heard of it: the old patches are gone.
    EXPECT_TRUE(m->Patches().empty());
}

TEST_F(BSPMeshTest, ADeepTreeIsWalkedWithoutTheStack) {
    RndMesh *m = Mesh();
    const int kDepth = 2000;
    BSPNode *root = Node(0, 0, 1, 0), *at = root;
    for (int i = 1; i < kDepth; i++) {
        // The planes are parallel, so none cuts another, and their heights differ, so no corners
        // coincide: 2000 nodes give 8000 vertices and 4000 faces.
        at->back = Node(0, 0, 1, (float)-i);
        at = at->back;
    }
    m->SetBSPTree(root);
    BuildFromBSP(m);
    EXPECT_EQ(m->Verts().size(), 4 * kDepth);
    EXPECT_EQ(m->Faces().size(), 2u * kDepth);
}

}
