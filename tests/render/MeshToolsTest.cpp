/*
 * Exercises the mesh tools on small meshes: making normals and tangents, welding and shifting UVs
 * in cleanup, attaching one mesh to another, sampling random points and reordering vertices. Each
 * test builds its input by hand, from a shape, or from a seeded scatter, runs one tool and
 * compares the vertices and faces left behind. Cleanup also depends on state outside the mesh: its
 * material, the animations that key it, gLimitUVRange and the graphics mode. Tests set those two
 * globals freely and rely on the fixture's teardown to put them back.
 */
#include "MeshTestSupport.h"
#include "math/Rot.h"
#include "os/System.h"
#include "render/MeshAnim.h"
#include "render/MeshWeld.h"
#include "render/Tex.h"
#include "utl/Rand.h"

namespace {

class MeshToolsTest : public MeshTestBase {
protected:
    // The UV limit returns to its saved value, but the graphics mode is set to normal whatever it
    // was before. A test that changes another global has to restore it itself or add it here.
    void TearDown() override {
        SetGfxMode(kGfxModeNormal);
        gLimitUVRange = mLimit;
        MeshTestBase::TearDown();
    }
    // A diffuse texture is what makes an unforced cleanup compare and shift UVs. The texture's
    // name derives from the material's, so a second material in one test needs a name of its own.
    RndMat *Textured(const char *name = "mat") {
        RndMat *mat = Make<RndMat>(name);
        mat->SetDiffuseTex(Make<RndTex>((std::string(name) + ".tex").c_str()));
        return mat;
    }
    // Only position, UV and normal are written; the colour stays as resize leaves it. With the
    // defaults, vertices differ in nothing but position.
    static void AddVert(RndMesh *m, const Vector3 &p, const Vector2 &uv = Vector2(0, 0),
                        const Vector3 &n = Vector3(0, 0, 1)) {
        RndMesh::VertVector &v = m->Verts();
        v.resize(v.size() + 1);
        v[v.size() - 1].pos = p;
        v[v.size() - 1].tex = uv;
        v[v.size() - 1].norm = n;
    }
    static void AddFace(RndMesh *m, int a, int b, int c) {
        m->Faces().push_back(RndMesh::Face((uint16_t)a, (uint16_t)b, (uint16_t)c));
    }
    // A random mesh whose positions, colours, UVs and normals sit near each other's often.
    static void Scatter(RndMesh *m, int verts, int faces, int seed) {
        // Seeding here, before any draw, lets two calls with the same arguments build identical
        // meshes, which the comparison of grid and pairwise search depends on.
        SeedRand(seed);
        m->Verts().resize(verts);
        for (RndMesh::Vert &v : m->Verts()) {
            // Coordinates are whole steps of 0.0006, so vertices either coincide or lie a few
            // steps apart. That crowds the near and not-quite-near pairs on which two search
            // methods could disagree.
            v.pos.Set(RandomInt(0, 8) * 0.0006f, RandomInt(0, 8) * 0.0006f, RandomInt(0, 3) * 0.0006f);
            v.color.Set(1, RandomInt(0, 3) * 0.02f, 1, 1);
            v.tex.Set(RandomInt(0, 3) * 0.0015f, 0);
            // The fixed z of 1 keeps the vector's length at 1 or more, so there is never a zero
            // vector to normalize.
            Normalize(Vector3(RandomFloat(-1, 1), RandomFloat(-1, 1), 1), v.norm);
        }
        m->Faces().clear();
        // The corners are drawn independently, so a face can name one vertex twice; degenerate
        // faces are part of the input.
        for (int i = 0; i < faces; i++) AddFace(m, RandomInt(0, verts), RandomInt(0, verts), RandomInt(0, verts));
    }
    // Read when gtest constructs the fixture, which it does anew for each test, so it holds the
    // value from before the test body ran.
    float mLimit = gLimitUVRange;
};

TEST_F(MeshToolsTest, NormalsAreSharedByPosition) {
    RndMesh *m = Mesh();
    ASSERT_TRUE(MeshShape(m, "box", 2, 1));
    // Overwrites what the shape came with, so the normals checked below can only come from
    // MakeNormals.
    for (RndMesh::Vert &v : m->Verts()) v.norm.Set(0, 1, 0);
    MakeNormals(m);
    // Each corner's three faces meet at right angles: the mean points out along the diagonal.
    for (const RndMesh::Vert &v : m->Verts()) {
        Vector3 d;
        // The position serves as the expected direction because the box is centred on the origin:
        // at a corner like (1, 1, 1) the face normals x, y and z add up to that same diagonal.
        Normalize(v.pos, d);
        EXPECT_TRUE(Near(v.norm, d)) << v.pos.x << " " << v.pos.y << " " << v.pos.z;
    }
    // A mirrored world transform turns them inwards.
    m->LocalXfm().m.z.z = -1;
    // The local matrix was written in place through a reference, so the transform has to be marked
    // dirty before its world form is used.
    m->SetDirty();
    MakeNormals(m);
    for (const RndMesh::Vert &v : m->Verts()) {
        Vector3 d;
        Normalize(v.pos, d);
        EXPECT_TRUE(Near(v.norm, d * -1.0f));
    }
}

TEST_F(MeshToolsTest, DegenerateFacesGiveNoNormal) {
    RndMesh *m = Mesh();
    AddVert(m, Vector3(0, 0, 0));
    AddVert(m, Vector3(0, 0, 0));
    AddVert(m, Vector3(1, 0, 0));
    AddVert(m, Vector3(1, 0, 0));
    // Each face has three different indices but only two different positions, so its area is zero.
    // The expected normal is exactly zero, not the result of dividing by a zero length.
    AddFace(m, 0, 1, 2);
    AddFace(m, 2, 3, 0);
    MakeNormals(m);
    for (const RndMesh::Vert &v : m->Verts()) EXPECT_TRUE(Near(v.norm, Vector3(0, 0, 0)));
    // Geometry of another mesh is not this one's to change.
    RndMesh *user = Mesh("user");
    user->SetGeometryOwner(m);
    // A marker: recomputing would write zero here again, so its survival shows that the call on
    // the user left the owner's vertices alone.
    m->Verts()[0].norm.Set(0, 1, 0);
    MakeNormals(user);
    EXPECT_TRUE(Near(m->Verts()[0].norm, Vector3(0, 1, 0)));
}

TEST_F(MeshToolsTest, TheGridFindsWhatThePairwiseScanFinds) {
    for (int seed : {1, 2, 3}) {
        SCOPED_TRACE(seed);
        RndMesh *grid = Mesh("grid");
        RndMesh *pairs = Mesh("pairs");
        Scatter(grid, 300, 200, seed);
        Scatter(pairs, 300, 200, seed);
        std::vector<int> a, b;
        PositionClasses(grid->Verts(), a, kNearGrid);
        PositionClasses(pairs->Verts(), b, kNearPairs);
        // Equal vectors mean the same class numbers for every vertex, not merely the same
        // grouping.
        EXPECT_EQ(a, b);
        MakeNormals(grid, kNearGrid);
        MakeNormals(pairs, kNearPairs);
        for (int i = 0; i < grid->Verts().size(); i++) ASSERT_EQ(grid->Verts()[i].norm, pairs->Verts()[i].norm);
        // The forced pass runs on what the unforced one left, so the order matters. The check for
        // fewer than 300 vertices shows that welding took place and the two meshes don't agree
        // just by being untouched.
        for (bool force : {false, true}) {
            CleanupMesh(grid, force, kNearGrid);
            CleanupMesh(pairs, force, kNearPairs);
            ASSERT_EQ(grid->Verts().size(), pairs->Verts().size());
            EXPECT_LT(grid->Verts().size(), 300);
            for (int i = 0; i < grid->Verts().size(); i++) ASSERT_EQ(grid->Verts()[i].pos, pairs->Verts()[i].pos);
            EXPECT_EQ(grid->Faces(), pairs->Faces());
        }
        delete grid;
        delete pairs;
    }
}

TEST_F(MeshToolsTest, Tangents) {
    // The tangent points the way u grows. In the mirrored case u is 1 at the origin and 0 at x =
    // 1, hence -x; v still grows along y. In the last case the UV edges (1, 1) and (2, 2) are
    // parallel, 1 * 2 - 1 * 2 = 0, so there is no direction to find.
    const struct {
        const char *what;
        Vector2 uv[3];
        bool found;
        Vector3 tangent;
    } kCases[] = {
        {"u along x", {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)}, true, Vector3(1, 0, 0)},
        {"u mirrored", {Vector2(1, 0), Vector2(0, 0), Vector2(1, 1)}, true, Vector3(-1, 0, 0)},
        {"no UV area", {Vector2(0, 0), Vector2(1, 1), Vector2(2, 2)}, false, Vector3(0, 0, 0)},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndMesh *m = Mesh();
        MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
        for (int i = 0; i < 3; i++) m->Verts()[i].tex = c.uv[i];
        Vector3 t(9, 9, 9), b(9, 9, 9);
        EXPECT_EQ(CalcFaceTangents(m, 0, t, b), c.found);
        if (c.found) {
            Vector3 u;
            Normalize(t, u);
            EXPECT_TRUE(Near(u, c.tangent));
            Normalize(b, u);
            EXPECT_TRUE(Near(u, Vector3(0, 1, 0)));
        }
        delete m;
    }
    RndMesh *m = Mesh();
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // Vertex 0 twice gives a face without area. The 9s in t must survive, since a failed call
    // leaves the output as it was.
    m->Faces()[0] = RndMesh::Face(0, 0, 1);
    Vector3 t(9, 9, 9), b;
    EXPECT_FALSE(CalcFaceTangents(m, 0, t, b));
    EXPECT_TRUE(Near(t, Vector3(9, 9, 9)));

    // Made perpendicular to the vertex normal; the handedness follows the face normal.
    Vector3 out;
    // (1, 0, 1) has a part of 1 along the normal (0, 0, 1); taking it away leaves (1, 0, 0). The
    // two normals agree here, giving 1; in the last call they are opposed, giving -1.
    EXPECT_EQ(CalcVertTangent(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 0, 1), out), 1.0f);
    EXPECT_TRUE(Near(out, Vector3(1, 0, 0)));
    EXPECT_EQ(CalcVertTangent(Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 0, 1), out), -1.0f);
}

TEST_F(MeshToolsTest, CleanupWeldsByWhatTheMaterialAsks) {
    // Two triangles of a quad, each with its own corners: the shared edge's differ in UV and normal.
    auto make = [&](RndMesh *m) {
        AddVert(m, Vector3(0, 0, 0), Vector2(0, 0));
        AddVert(m, Vector3(1, 0, 0), Vector2(0, 0));
        AddVert(m, Vector3(0, 1, 0), Vector2(0, 0));
        // Vertices 3 and 5 repeat the positions of 1 and 2. If UVs and normals are ignored, six
        // vertices weld to four; if either is compared, all six stay.
        AddVert(m, Vector3(1, 0, 0), Vector2(0.5f, 0), Vector3(0, 1, 0));
        AddVert(m, Vector3(1, 1, 0), Vector2(0, 0));
        AddVert(m, Vector3(0, 1, 0), Vector2(0.5f, 0), Vector3(0, 1, 0));
        AddFace(m, 0, 1, 2);
        AddFace(m, 3, 4, 5);
    };
    // A limit of 0 turns UV shifting off, so the counts below depend on welding alone.
    gLimitUVRange = 0;
    const struct {
        const char *what;
        bool force, textured, environ;
        int verts;
    } kCases[] = {
        {"no material", false, false, false, 4},
        {"lit material: normals", false, false, true, 6},
        {"textured: UVs", false, true, false, 6},
        {"forced", true, false, false, 6},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndMesh *m = Mesh();
        make(m);
        if (c.textured) {
            m->SetMat(Textured());
        } else if (c.environ) {
            RndMat *mat = Make<RndMat>("lit");
            mat->SetUseEnviron(true);
            m->SetMat(mat);
        }
        CleanupMesh(m, c.force);
        EXPECT_EQ(m->Verts().size(), c.verts);
        EXPECT_EQ(m->Faces().size(), 2u);
        EXPECT_EQ(m->Patches(), RndMesh::PatchVector{2});
        // The material is fetched while the mesh still exists, and the texture is deleted before
        // the material because the pointer to it is read from there.
        RndMat *mat = m->Mat();
        delete m;
        if (mat) {
            delete mat->DiffuseTex();
            delete mat;
        }
    }
}

TEST_F(MeshToolsTest, CleanupShiftsUVsIntoTheRange) {
    gLimitUVRange = 2;
    // All corners of a face move by one whole number, here -10, -3 and +10, so a repeating texture
    // looks the same. The middle face is 5 wide: moving by -3 brings its 5 to the limit of 2 and
    // leaves its 0 at -3.
    const struct {
        float u[3];
        float expect[3];
    } kCases[] = {
        {{10.2f, 10.8f, 10.5f}, {0.2f, 0.8f, 0.5f}},
        {{0, 5, 2}, {-3, 2, -1}},
        {{-10.2f, -10.8f, -10.5f}, {-0.2f, -0.8f, -0.5f}},
    };
    RndMat *mat = Textured();
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.u[1]);
        RndMesh *m = Mesh();
        m->SetMat(mat);
        MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
        for (int i = 0; i < 3; i++) m->Verts()[i].tex.Set(c.u[i], c.u[i]);
        CleanupMesh(m, false);
        ASSERT_EQ(m->Verts().size(), 3);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(m->Verts()[i].tex.x, c.expect[i], 1e-4f);
            EXPECT_NEAR(m->Verts()[i].tex.y, c.expect[i], 1e-4f);
        }
        delete m;
    }
    // No range to keep them in: left where they are.
    gLimitUVRange = 0;
    RndMesh *m = Mesh();
    m->SetMat(mat);
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    m->Verts()[0].tex.Set(10.2f, 10.2f);
    CleanupMesh(m, false);
    EXPECT_FLOAT_EQ(m->Verts()[0].tex.x, 10.2f);
}

TEST_F(MeshToolsTest, UnsharingSeparatesFacesShiftedApart) {
    gLimitUVRange = 2;
    RndMesh *m = Mesh();
    m->SetMat(Textured());
    // A quad whose two faces need different shifts: the shared edge splits.
    AddVert(m, Vector3(0, 0, 0), Vector2(10.2f, 0));
    AddVert(m, Vector3(1, 0, 0), Vector2(10.8f, 0));
    AddVert(m, Vector3(0, 1, 0), Vector2(10.6f, 0));
    AddVert(m, Vector3(1, 1, 0), Vector2(12.6f, 0));
    AddFace(m, 0, 1, 2);
    AddFace(m, 1, 3, 2);
    CleanupMesh(m, false);
    EXPECT_EQ(m->Verts().size(), 6);
    ASSERT_EQ(m->Faces().size(), 2u);
    // The second face has u of 10.8, 12.6 and 10.6 and moves by -12, to -1.2, 0.6 and -1.4. The
    // first face moves by a different amount, so vertices 1 and 2 can't serve both: 4 + 2 = 6.
    EXPECT_NEAR(m->Verts()[m->Faces()[1].idx[0]].tex.x, -1.2f, 1e-4f);

    // One that would pass 65,535 vertices keeps its sharing, with a notice, and is still welded.
    NoticeCatcher notices;
    RndMesh *big = Mesh("big");
    big->SetMat(Textured("bigmat"));
    AddVert(big, Vector3(0, 0, 0));
    AddVert(big, Vector3(1, 0, 0));
    AddVert(big, Vector3(0, 1, 0));
    AddVert(big, Vector3(0, 1, 0));
    // Unshared, 22,000 faces would need 66,000 vertices. Vertices 2 and 3 coincide, so once they
    // weld every face is the same one, and a single face is left.
    for (int i = 0; i < 22000; i++) AddFace(big, 0, 1, i % 2 ? 2 : 3);
    CleanupMesh(big, false);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("more than 65535 vertices"), std::string::npos);
    EXPECT_EQ(big->Verts().size(), 3);
    EXPECT_EQ(big->Faces().size(), 1u);
}

TEST_F(MeshToolsTest, AnimationsFollowTheWeld) {
    gLimitUVRange = 2;
    RndMesh *m = Mesh();
    m->SetMat(Textured());
    // 2: unused; 5 repeats 1; 6: unused.
    const Vector3 kPos[] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(5, 5, 5), Vector3(0, 1, 0),
                            Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(6, 6, 6)};
    for (const Vector3 &p : kPos) AddVert(m, p, Vector2(10.5f, 0));
    AddFace(m, 0, 1, 3);
    AddFace(m, 5, 4, 3);
    RndMeshAnim *anim = Make<RndMeshAnim>("anim");
    anim->SetMesh(m);
    for (int k = 1; k <= 2; k++) {
        std::vector<Vector3> pts;
        // Each keyed x is the old vertex index times k, so a surviving point tells which vertex it
        // came from.
        for (int i = 0; i < 7; i++) pts.push_back(Vector3((float)(i * k), 0, 0));
        anim->VertPointsKeyList().Add(pts, (float)k, false);
        anim->VertTexKeyList().Add(std::vector<Vector2>(7, Vector2(1, 1)), (float)k, false);
    }
    CleanupMesh(m, false);
    ASSERT_EQ(m->Verts().size(), 4);
    // Old vertices 0, 1, 3 and 4 become 0 to 3, and 5 joins 1. So (0, 1, 3) turns into (0, 1, 2)
    // and (5, 4, 3) into (1, 3, 2).
    EXPECT_EQ(m->Faces(), (RndMesh::FaceVector{RndMesh::Face(0, 1, 2), RndMesh::Face(1, 3, 2)}));
    // Not unshared and not shifted: the keys could not follow.
    EXPECT_FLOAT_EQ(m->Verts()[0].tex.x, 10.5f);
    for (int k = 1; k <= 2; k++) {
        const std::vector<Vector3> &pts = anim->VertPointsKeyList()[k - 1].value;
        ASSERT_EQ(pts.size(), 4u);
        // The old index behind each new vertex. New vertex 2 was 3, so at k = 2 its x is 6; the
        // points keyed for vertex 5 are dropped in favour of those of vertex 1.
        const float kFrom[] = {0, 1, 3, 4};
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(pts[i].x, kFrom[i] * k) << k << " " << i;
    }
    // A list whose keys all hold the same is dropped.
    EXPECT_TRUE(anim->VertTexKeyList().empty());
}

TEST_F(MeshToolsTest, RepeatedFacesInEitherWindingGo) {
    RndMesh *m = Mesh();
    AddVert(m, Vector3(0, 0, 0));
    AddVert(m, Vector3(1, 0, 0));
    AddVert(m, Vector3(0, 1, 0));
    AddVert(m, Vector3(0, 1, 0.0001f));
    // Vertex 3 is 0.0001 from vertex 2 and welds to it. The faces then read (0, 1, 2), its reverse
    // (2, 1, 0), its rotation (1, 2, 0) and the collapsed (0, 2, 2), so just the first remains.
    AddFace(m, 0, 1, 2);
    AddFace(m, 2, 1, 0);
    AddFace(m, 1, 3, 0);
    AddFace(m, 0, 2, 3);
    CleanupMesh(m, false);
    EXPECT_EQ(m->Verts().size(), 3);
    EXPECT_EQ(m->Faces(), RndMesh::FaceVector{RndMesh::Face(0, 1, 2)});
}

TEST_F(MeshToolsTest, FacesWithoutTangentsNeverWeld) {
    SetGfxMode(kGfxModeAlt);
    const struct {
        const char *what;
        bool flat;
        int verts;
    } kCases[] = {{"tangents", false, 3}, {"no UV area", true, 6}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        RndMesh *m = Mesh();
        // Two copies of one triangle.
        for (int copy = 0; copy < 2; copy++) {
            AddVert(m, Vector3(0, 0, 0), Vector2(0, 0));
            AddVert(m, Vector3(1, 0, 0), c.flat ? Vector2(0, 0) : Vector2(1, 0));
            AddVert(m, Vector3(0, 1, 0), c.flat ? Vector2(0, 0) : Vector2(0, 1));
            AddFace(m, copy * 3, copy * 3 + 1, copy * 3 + 2);
        }
        // The copies agree in position, UV and normal, so even a forced cleanup would weld six
        // vertices to three. In the flat case only the lack of a tangent keeps them apart.
        CleanupMesh(m, true);
        EXPECT_EQ(m->Verts().size(), c.verts);
        delete m;
    }
}

TEST_F(MeshToolsTest, AttachingCarriesTheMeshIntoTheMainOnesSpace) {
    RndMesh *into = Mesh("mainmesh");
    MakeTriangle(into, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    into->LocalXfm().v.Set(10, 0, 0);
    into->SetDirty();
    RndMesh *other = Mesh("other");
    MakeTriangle(other, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    for (RndMesh::Vert &v : other->Verts()) v.norm.Set(1, 0, 0);
    // A quarter turn about z and twice the size, 5 up.
    other->LocalXfm().m = Orv::Matrix3(Vector3(0, 2, 0), Vector3(-2, 0, 0), Vector3(0, 0, 2));
    other->LocalXfm().v.Set(0, 0, 5);
    other->SetDirty();
    Send(into, "(attach_mesh other)");
    EXPECT_EQ(Main()->FindObject("other", false), nullptr);
    ASSERT_EQ(into->Verts().size(), 6);
    // The attached face's indices are raised by 3, the number of vertices the main mesh already
    // had.
    EXPECT_EQ(into->Faces()[1], RndMesh::Face(3, 4, 5));
    // Traced for the corner (1, 0, 0): the turn and scale give (0, 2, 0), moving up gives (0, 2,
    // 5), and taking off the main mesh's offset of 10 in x gives (-10, 2, 5).
    EXPECT_TRUE(Near(into->Verts()[3].pos, Vector3(-10, 0, 5)));
    EXPECT_TRUE(Near(into->Verts()[4].pos, Vector3(-10, 2, 5)));
    EXPECT_TRUE(Near(into->Verts()[5].pos, Vector3(-12, 0, 5)));
    // The normals turn with the mesh and stay unit.
    EXPECT_TRUE(Near(into->Verts()[4].norm, Vector3(0, 1, 0)));
    EXPECT_EQ(into->Patches(), RndMesh::PatchVector{2});
}

TEST_F(MeshToolsTest, AttachingPast65535VerticesIsRefused) {
    NoticeCatcher notices;
    RndMesh *into = Mesh("mainmesh");
    // 65,000 + 600 = 65,600, past what a 16-bit face index can reach. A refusal must change
    // nothing: the main mesh gains no vertices or faces and the other mesh can still be found by
    // name.
    into->Verts().resize(65000);
    RndMesh *other = Mesh("other");
    other->Verts().resize(600);
    other->Faces().assign(1, RndMesh::Face(0, 1, 2));
    Send(into, "(attach_mesh other)");
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("more than 65535 vertices"), std::string::npos);
    EXPECT_EQ(into->Verts().size(), 65000);
    EXPECT_TRUE(into->Faces().empty());
    EXPECT_EQ(Main()->FindObject("other", false), static_cast<Orv::Object *>(other));
}

TEST_F(MeshToolsTest, RandomPointsLieInsideTheirTriangle) {
    RndMesh *m = Mesh();
    MakeTriangle(m, Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0));
    m->Verts()[0].norm.Set(0, 0, 1);
    m->Verts()[1].norm.Set(1, 0, 0);
    m->Verts()[2].norm.Set(0, 1, 0);
    SeedRand(7);
    for (int i = 0; i < 500; i++) {
        Vector3 p, n;
        RandomPointOnMesh(m, p, n);
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        // The slanted edge is x + y = 2; the small allowance is for float rounding.
        EXPECT_LE(p.x + p.y, 2.0001f);
        EXPECT_EQ(p.z, 0);
        // The corner normals are perpendicular to each other, so a plain blend is too short: about
        // 0.577 long at the centre. Length 1 shows that the blend is normalized again.
        EXPECT_NEAR(Length(n), 1, 1e-5f);
    }
}

TEST_F(MeshToolsTest, FixVertOrderMatchesTheReferenceUVs) {
    RndMesh *ref = Mesh("ref");
    RndMesh *m = Mesh("m");
    const Vector2 kUV[] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1)};
    for (int i = 0; i < 3; i++) AddVert(ref, Vector3((float)i, 0, 0), kUV[i]);
    // The mesh holds the reference's vertices in the order 2, 0, 1. Sorting them back moves old 0
    // to 2, 1 to 0 and 2 to 1, so the face (0, 1, 2) must become (2, 0, 1) to keep its corners.
    for (int i : {2, 0, 1}) AddVert(m, Vector3((float)i, 0, 0), kUV[i]);
    AddFace(m, 0, 1, 2);
    EXPECT_EQ(FixVertOrder(ref, m), 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(m->Verts()[i].pos.x, (float)i);
    EXPECT_EQ(m->Faces()[0], RndMesh::Face(2, 0, 1));

    // A UV the mesh lacks, and a reference longer than the mesh: counted, nothing past its end.
    CaptureDebug out;
    AddVert(ref, Vector3(3, 0, 0), Vector2(5, 5));
    AddVert(ref, Vector3(4, 0, 0), Vector2(1, 0));
    m->Verts()[2].tex.Set(7, 7);
    // The three are reference vertices 2, 3 and 4: the UV (0, 1) was just overwritten in the mesh,
    // (5, 5) was never there, and the last lies past the mesh's three vertices.
    EXPECT_EQ(FixVertOrder(ref, m), 3);
#ifdef ORV_DEBUG
    EXPECT_EQ(out.Text(), "m has 3 mismatched verts\n");
#endif
    EXPECT_EQ(m->Verts().size(), 3);
    // The script command evaluates to 0, not to the number of mismatches.
    EXPECT_EQ(Send(TheRnd, "(fix_vert_order ref m)").Int(), 0);
}

}
