/*
 * Builds BSP trees from triangle lists and checks the point, segment and polygon queries on them,
 * moving them by a transform, their stream format and the settings that steer the builder.
 * MakeBSPTree takes the faces out of its list and hands the tree to the caller, who deletes the
 * root. A node's missing front child means empty space and its missing back child means solid, a
 * convention the hand-built tree and the single-face case rely on. The builder settings are
 * globals shared by the tests, so the fixture sets the same values before and after each one.
 */
#include "MathTestUtil.h"
#include "math/BSP.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/MathInit.h"
#include "os/System.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/MemStream.h"
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Restores the builder settings and the notification sink after each test.
class BSPTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFineSineTable();
        // The arguments are position tolerance, direction tolerance, depth limit, candidate limit
        // and check scale; they end up in the gBSP globals.
        SetBSPParams(0.01f, 0.985f, 20, 40, 1.1f);
        mNotices.emplace();
    }
    void TearDown() override {
        mNotices.reset();
        SetBSPParams(0.01f, 0.985f, 20, 40, 1.1f);
    }
    bool Noted(const char *text) const {
        for (const std::string &n : mNotices->Notices())
            if (n.find(text) != std::string::npos) return true;
        return false;
    }
    std::optional<NoticeCatcher> mNotices;
};

// The winding sets the normal: it points along (b - a) × (c - a).
BSPFace Face(const Vector3 &a, const Vector3 &b, const Vector3 &c) {
    BSPFace f;
    f.Set(a, b, c);
    return f;
}

// The two triangles of a square face with outward normal u × v, centred at c.
void AddQuad(std::list<BSPFace> &faces, const Vector3 &c, const Vector3 &u, const Vector3 &v) {
    // u and v are half-sides, so unit vectors give a square of side 2. The corners run
    // counterclockwise seen from the normal's side, and the triangles share the diagonal p0-p2.
    Vector3 p0 = c - u - v, p1 = c + u - v, p2 = c + u + v, p3 = c - u + v;
    faces.push_back(Face(p0, p1, p2));
    faces.push_back(Face(p0, p2, p3));
}

// The faces of the cube [-1, 1]³, normals outwards.
std::list<BSPFace> CubeFaces() {
    const Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    std::list<BSPFace> faces;
    // The argument order fixes the direction: y × z = x here, while the opposite face swaps them
    // because z × y = -x.
    AddQuad(faces, x, y, z);
    AddQuad(faces, -x, z, y);
    AddQuad(faces, y, z, x);
    AddQuad(faces, -y, x, z);
    AddQuad(faces, z, x, y);
    AddQuad(faces, -z, y, x);
    return faces;
}

// The caller owns the tree. A failed build only records an EXPECT failure here, so callers assert
// on the pointer before using it.
BSPNode *CubeTree() {
    std::list<BSPFace> faces = CubeFaces();
    BSPNode *tree = nullptr;
    EXPECT_TRUE(MakeBSPTree(tree, faces, 0));
    EXPECT_TRUE(faces.empty());
    return tree;
}

TEST_F(BSPTest, FaceFromTriangle) {
    // The frame's origin is the first vertex and its x axis the first edge, so the vertices become
    // (0, 0), (2, 0) and (0, 3) in the face's own plane, with area 2 · 3 / 2 = 3.
    BSPFace f = Face(Vector3(1, 1, 1), Vector3(3, 1, 1), Vector3(1, 4, 1));
    EXPECT_TRUE(Near(f.frame.m.x, Vector3(1, 0, 0), 1e-6f));
    EXPECT_TRUE(Near(f.frame.m.y, Vector3(0, 1, 0), 1e-6f));
    EXPECT_TRUE(Near(f.frame.m.z, Vector3(0, 0, 1), 1e-6f));
    EXPECT_EQ(f.frame.v, Vector3(1, 1, 1));
    ASSERT_EQ(f.p.points.size(), 3u);
    EXPECT_EQ(f.p.points[0], Vector2(0, 0));
    EXPECT_EQ(f.p.points[1], Vector2(2, 0));
    EXPECT_EQ(f.p.points[2], Vector2(0, 3));
    EXPECT_FLOAT_EQ(f.area, 3);
    // Own plane first, then an outward plane per edge.
    ASSERT_EQ(f.planes.size(), 4u);
    EXPECT_EQ(f.planes[0], Plane(0, 0, 1, -1));
    for (size_t i = 1; i < f.planes.size(); i++) {
        EXPECT_NEAR(Length(f.planes[i].Normal()), 1, 1e-6f);
        EXPECT_LT(f.planes[i].Dot(Vector3(1.5f, 1.5f, 1)), 0) << "the face lies behind edge " << i;
    }
    bool front, back;
    f.OnSide(Plane(1, 0, 0, -2), front, back);
    EXPECT_TRUE(front && back);
    // z = 1.005 is 0.005 from the face, inside the 0.01 tolerance, so neither side is reported.
    f.OnSide(Plane(0, 0, 1, -1.005f), front, back);
    EXPECT_FALSE(front || back) << "within the position tolerance";
    f.OnSide(Plane(0, 0, 1, -0.5f), front, back);
    EXPECT_TRUE(front && !back);
}

TEST_F(BSPTest, CubeTreeAnswersPointQueries) {
    BSPNode *tree = CubeTree();
    ASSERT_TRUE(tree);
    struct Case {
        Vector3 p;
        bool solid;
    } cases[] = {
        {{0, 0, 0}, true},     {{0.9f, -0.9f, 0.5f}, true}, {{1, 0, 0}, true},
        {{1.1f, 0, 0}, false}, {{0, -3, 0}, false},         {{0.5f, 0.5f, 1.01f}, false},
        {{-2, -2, -2}, false}, {{-0.99f, 0.99f, -0.99f}, true},
    };
    for (const Case &c : cases) EXPECT_EQ(Intersect(c.p, tree), c.solid) << c.p.x << " " << c.p.y << " " << c.p.z;
    int count = -1, depth = -1;
    NumNodes(tree, count, depth);
    // Six sides need at least six planes; splits may add more, so the exact count is left open.
    EXPECT_GE(count, 6);
    EXPECT_LE(depth, count);
    Box box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    EXPECT_TRUE(CheckBSPTree(tree, box));
    Box small(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(CheckBSPTree(tree, small)) << "the solid leaks out of the box";
    SetBSPParams(0.01f, 0.985f, 20, 40, 0);
    EXPECT_TRUE(CheckBSPTree(tree, small)) << "check turned off";
    delete tree;
}

TEST_F(BSPTest, CubeTreeAnswersSegmentQueries) {
    BSPNode *tree = CubeTree();
    ASSERT_TRUE(tree);
    // t is the fraction of the segment travelled before entering the solid: from y = -5 to 5 the
    // side y = -1 is met after 4 of 10 units, so 0.4. The hit plane is the cube side facing the
    // start.
    struct Case {
        const char *name;
        Segment s;
        bool hits;
        float t;
        Plane hit;
    } cases[] = {
        {"from +x", {{3, 0.2f, 0.1f}, {0, 0.2f, 0.1f}}, true, 2.0f / 3, {1, 0, 0, -1}},
        {"from -y", {{0.3f, -5, 0}, {0.3f, 5, 0}}, true, 0.4f, {0, -1, 0, -1}},
        {"from +z", {{0, 0, 2}, {0, 0, -2}}, true, 0.25f, {0, 0, 1, -1}},
        {"passing by", {{3, 3, 0}, {3, -3, 0}}, false, 0, {}},
        {"stopping short", {{0, 0, 5}, {0, 0, 1.5f}}, false, 0, {}},
    };
    for (const Case &c : cases) {
        float t = -1;
        Plane hit(9, 9, 9, 9);
        EXPECT_EQ(Intersect(c.s, tree, t, hit), c.hits) << c.name;
        if (!c.hits) continue;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.name;
        EXPECT_NEAR(hit.a, c.hit.a, 1e-5f) << c.name;
        EXPECT_NEAR(hit.b, c.hit.b, 1e-5f) << c.name;
        EXPECT_NEAR(hit.c, c.hit.c, 1e-5f) << c.name;
        EXPECT_NEAR(hit.d, c.hit.d, 1e-5f) << c.name;
    }
    float t = -1;
    Plane hit(9, 9, 9, 9);
    EXPECT_TRUE(Intersect(Segment(Vector3(0, 0, 0), Vector3(5, 0, 0)), tree, t, hit));
    EXPECT_EQ(t, 0) << "starting inside";
    EXPECT_EQ(hit, Plane(9, 9, 9, 9)) << "hit plane untouched";
    delete tree;
}

TEST_F(BSPTest, SegmentEnteringFromBehindReportsThePlaneNegated) {
    // Solid between z = 0 and z = 1, reached through the back of the root plane z = 0.
    BSPNode *root = new BSPNode;
    root->plane.Set(0, 0, 1, 0);
    root->back = new BSPNode;
    root->back->plane.Set(0, 0, 1, 1); // empty above z = -1, solid below
    root->front = new BSPNode;
    root->front->plane.Set(0, 0, 1, -1); // empty above z = 1, solid below
    float t = -1;
    Plane hit;
    // The start is in front of z = -1 and therefore in empty space. Halfway along it crosses z = 0
    // into the front child, where it is below z = 1 and so solid. The plane is reported negated so
    // that its normal faces back towards the start.
    EXPECT_TRUE(Intersect(Segment(Vector3(0, 0, -0.5f), Vector3(0, 0, 0.5f)), root, t, hit));
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(hit, Plane(0, 0, -1, 0));
    delete root;
}

TEST_F(BSPTest, CubeTreeAnswersPolygonQueries) {
    BSPNode *tree = CubeTree();
    ASSERT_TRUE(tree);
    auto Square = [](float half) {
        Orv::Polygon p;
        p.points = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        return p;
    };
    // Touching needs overlap, not corners inside the solid: the "through" square has its corners 5
    // units out on each axis yet passes through the cube.
    struct Case {
        const char *name;
        Vector3 at;
        float half;
        bool touches;
    } cases[] = {
        {"inside", {0, 0, 0}, 0.5f, true},
        {"through", {0, 0, 0.3f}, 5, true},
        {"above", {0, 0, 1.5f}, 5, false},
        {"beside", {3, 0, 0}, 0.4f, false},
    };
    for (const Case &c : cases) {
        Transform t;
        t.v = c.at;
        EXPECT_EQ(Intersect(t, Square(c.half), tree), c.touches) << c.name;
    }
    // A tilted frame: the local xy plane turned about x through the cube's centre.
    Transform tilted;
    MakeRotMatrix(Vector3(0.7f, 0, 0), tilted.m);
    tilted.v.Set(0, 0, 0.2f);
    EXPECT_TRUE(Intersect(tilted, Square(3), tree));
    delete tree;
}

TEST_F(BSPTest, BuildEdgeCases) {
    std::list<BSPFace> none;
    // A deliberately invalid pointer shows that an empty list makes the builder write null, rather
    // than leave the argument alone. It must not be dereferenced or deleted.
    BSPNode *tree = reinterpret_cast<BSPNode *>(1);
    EXPECT_TRUE(MakeBSPTree(tree, none, 0));
    EXPECT_EQ(tree, nullptr);

    // One face: solid behind it, empty in front.
    std::list<BSPFace> one = {Face(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0))};
    // The single node has no children, so the null front reads as empty and the null back as
    // solid.
    ASSERT_TRUE(MakeBSPTree(tree, one, 0));
    EXPECT_TRUE(Intersect(Vector3(0.2f, 0.2f, -1), tree));
    EXPECT_FALSE(Intersect(Vector3(0.2f, 0.2f, 1), tree));
    delete tree;

    // A quad: both triangles lie on the chosen plane and go with it.
    std::list<BSPFace> quad;
    AddQuad(quad, Vector3(0, 0, 2), Vector3(1, 0, 0), Vector3(0, 1, 0));
    ASSERT_TRUE(MakeBSPTree(tree, quad, 0));
    EXPECT_TRUE(Near(tree->plane.Normal(), Vector3(0, 0, 1), 1e-6f));
    EXPECT_NEAR(tree->plane.d, -2, 1e-6f);
    EXPECT_EQ(tree->front, nullptr);
    EXPECT_EQ(tree->back, nullptr);
    delete tree;
}

TEST_F(BSPTest, TooDeepIsAWarningAndAFailure) {
    SetBSPParams(0.01f, 0.985f, 1, 40, 1.1f);
    // No single plane holds both faces, so at least two levels are needed, one more than the limit
    // of 1.
    std::list<BSPFace> faces = {Face(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)),
                                Face(Vector3(5, 0, 0), Vector3(5, 0, 1), Vector3(5, 1, 0))};
    BSPNode *tree = nullptr;
    EXPECT_FALSE(MakeBSPTree(tree, faces, 0));
    EXPECT_TRUE(Noted("Bsp too deep"));
    delete tree;

    SetBSPParams(0.01f, 0.985f, 2, 40, 1.1f);
    faces = {Face(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)),
             Face(Vector3(5, 0, 0), Vector3(5, 0, 1), Vector3(5, 1, 0))};
    mNotices->Clear();
    EXPECT_TRUE(MakeBSPTree(tree, faces, 0));
    EXPECT_TRUE(mNotices->Notices().empty());
    int count = 0, depth = 0;
    NumNodes(tree, count, depth);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(depth, 2);
    delete tree;
}

TEST_F(BSPTest, EqualScoresKeepTheFirstCandidate) {
    // Two equal parallel faces: each own plane scores the same, so the first face's wins.
    for (bool swapped : {false, true}) {
        BSPFace low = Face(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
        BSPFace high = Face(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1));
        std::list<BSPFace> faces;
        faces.push_back(swapped ? high : low);
        faces.push_back(swapped ? low : high);
        BSPNode *tree = nullptr;
        ASSERT_TRUE(MakeBSPTree(tree, faces, 0));
        EXPECT_NEAR(tree->plane.d, swapped ? -1 : 0, 1e-6f) << swapped;
        delete tree;
    }
}

TEST_F(BSPTest, DirectionToleranceRejectsPlanesWithTurnedFaces) {
    // A tiny face tilted 45° lies within the position tolerance of the big face's plane.
    auto Faces = [] {
        std::list<BSPFace> faces;
        faces.push_back(Face(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 4, 0)));
        // The tilted normal is (-1, 0, 1) / √2, whose dot product with the big face's normal is
        // 0.707: below the 0.985 limit, above 0.5. Its largest height, 0.004, is within the 0.01
        // position tolerance, so only direction can tell the two apart.
        faces.push_back(Face(Vector3(1, 1, 0), Vector3(1.004f, 1, 0.004f), Vector3(1, 1.004f, 0)));
        return faces;
    };
    struct Case {
        float dirTol;
        bool bigPlaneAtRoot;
    } cases[] = {{0.985f, false}, {0.5f, true}};
    for (const Case &c : cases) {
        SetBSPParams(0.01f, c.dirTol, 20, 40, 1.1f);
        std::list<BSPFace> faces = Faces();
        BSPNode *tree = nullptr;
        ASSERT_TRUE(MakeBSPTree(tree, faces, 0)) << c.dirTol;
        bool big = Near(tree->plane.Normal(), Vector3(0, 0, 1), 1e-6f) && tree->plane.d == 0;
        EXPECT_EQ(big, c.bigPlaneAtRoot) << c.dirTol;
        if (c.bigPlaneAtRoot) {
            EXPECT_EQ(tree->front, nullptr) << "the tilted face went with the plane";
            EXPECT_EQ(tree->back, nullptr);
        }
        delete tree;
    }
}

TEST_F(BSPTest, PositionToleranceMergesNearPlanes) {
    struct Case {
        // The two faces are 0.005 apart: one node serves both at a tolerance of 0.01, but at 0.001
        // each needs its own.
        float posTol;
        int nodes;
    } cases[] = {{0.01f, 1}, {0.001f, 2}};
    for (const Case &c : cases) {
        SetBSPParams(c.posTol, 0.985f, 20, 40, 1.1f);
        std::list<BSPFace> faces = {Face(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)),
                                    Face(Vector3(0, 0, 0.005f), Vector3(1, 0, 0.005f), Vector3(0, 1, 0.005f))};
        BSPNode *tree = nullptr;
        ASSERT_TRUE(MakeBSPTree(tree, faces, 0));
        int count = 0, depth = 0;
        NumNodes(tree, count, depth);
        EXPECT_EQ(count, c.nodes) << c.posTol;
        delete tree;
    }
}

TEST_F(BSPTest, NodeCountAndDepth) {
    int count = 7, depth = 7;
    // A null tree leaves the counters as they were, so a caller must set them beforehand.
    NumNodes(nullptr, count, depth);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(depth, 7);
    BSPNode *chain = new BSPNode;
    chain->front = new BSPNode;
    chain->front->back = new BSPNode;
    NumNodes(chain, count, depth);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(depth, 3);
    // A second branch raises the count but not the depth, which follows the longest path.
    chain->back = new BSPNode;
    NumNodes(chain, count, depth);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(depth, 3);
    delete chain;
}

TEST_F(BSPTest, MultiplyEqMovesTheSolid) {
    BSPNode *tree = CubeTree();
    ASSERT_TRUE(tree);
    Transform t;
    MakeRotMatrix(Vector3(0.3f, 0.5f, 1.2f), t.m);
    t.v.Set(10, -4, 2);
    MultiplyEq(tree, t);
    // These points are in the cube's own space. Moving each by the same transform as the tree must
    // leave its answer unchanged; 1.2 and -1.3 lie just outside the sides at 1 and -1.
    const Vector3 local[] = {{0, 0, 0}, {0.9f, 0.9f, -0.9f}, {1.2f, 0, 0}, {0, -1.3f, 0.5f}};
    const bool solid[] = {true, true, false, false};
    for (int i = 0; i < 4; i++) {
        Vector3 p;
        Multiply(local[i], t, p);
        EXPECT_EQ(Intersect(p, tree), solid[i]) << i;
    }
    // Visits each node, since a normal that lost its unit length would distort distances even
    // where the few points above still pass.
    std::vector<const BSPNode *> stack = {tree};
    while (!stack.empty()) {
        const BSPNode *n = stack.back();
        stack.pop_back();
        EXPECT_NEAR(Length(n->plane.Normal()), 1, 1e-5f);
        if (n->front) stack.push_back(n->front);
        if (n->back) stack.push_back(n->back);
    }
    delete tree;
}

bool SameTree(const BSPNode *a, const BSPNode *b) {
    // Two nulls match; one null against a node does not. Planes are compared exactly, as a stream
    // round trip must not round them.
    if (!a || !b) return a == b;
    return a->plane == b->plane && SameTree(a->front, b->front) && SameTree(a->back, b->back);
}

TEST_F(BSPTest, StreamRoundTrip) {
    for (bool little : {true, false}) {
        BSPNode *tree = CubeTree();
        MemStream out(little);
        out << tree;
        out.Seek(0, BinStream::kSeekBegin);
        BSPNode *read = nullptr;
        out >> read;
        EXPECT_FALSE(out.Fail());
        EXPECT_TRUE(SameTree(tree, read));
        EXPECT_TRUE(out.Eof());
        delete tree;
        delete read;
    }
    MemStream empty;
    // A null tree still takes one byte, the 0 marker that also stands for an absent child.
    empty << (const BSPNode *)nullptr;
    ASSERT_EQ(empty.BufferSize(), 1);
    EXPECT_EQ(empty.Buffer()[0], 0);

    BSPNode one;
    one.plane.Set(1, 2, 3, 4);
    MemStream single(false);
    single << &one;
    // Marker, four floats of the plane, then one zero marker for each absent child: 19 bytes.
    ASSERT_EQ(single.BufferSize(), 1 + 16 + 1 + 1);
    // The buffer bytes are made unsigned below because 0x80 in a signed char is -128 and would not
    // match.
    const unsigned char expect[] = {1, 0x3f, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0, 0, 0};
    for (int i = 0; i < single.BufferSize(); i++)
        EXPECT_EQ((unsigned char)single.Buffer()[i], expect[i]) << "byte " << i;
}

TEST_F(BSPTest, CorruptStreamsAreRefused) {
    auto Bytes = [](std::function<void(BinStream &)> fill) {
        MemStream *s = new MemStream;
        fill(*s);
        s->Seek(0, BinStream::kSeekBegin);
        return s;
    };
    struct Case {
        const char *name;
        std::function<void(BinStream &)> fill;
        const char *error;
    } cases[] = {
        {"truncated plane", [](BinStream &s) { s << (unsigned char)1 << 1.0f << 2.0f; }, "stream ended"},
        {"missing child", [](BinStream &s) { s << (unsigned char)1 << Plane(0, 0, 1, 0) << (unsigned char)0; }, "stream ended"},
        {"bad marker", [](BinStream &s) { s << (unsigned char)1 << Plane(0, 0, 1, 0) << (unsigned char)7; }, "bad node marker"},
        {"too deep", [](BinStream &s) {
             // One node more than the limit, each nested as the first child of the one before, so
             // the level check has to trip before the stream runs out.
             for (int i = 0; i <= kBSPMaxLevels; i++) s << (unsigned char)1 << Plane(0, 0, 1, (float)i);
         }, "too many levels"},
    };
    for (const Case &c : cases) {
        MemStream *s = Bytes(c.fill);
        BSPNode *tree = nullptr;
        std::string err = FailureText([&] { *s >> tree; });
        EXPECT_NE(err.find("corrupt BSP tree"), std::string::npos) << c.name << ": " << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.name << ": " << err;
        // The nodes read before the error must not be handed out: the caller sees null and has
        // nothing to delete.
        EXPECT_EQ(tree, nullptr) << c.name;
        delete s;
    }
}

// A config root holding (math (bsp_pos_tol ..) ...) built from the given key-value pairs.
DataArray *MathConfig(const std::vector<std::pair<const char *, DataNode> > &keys) {
    DataArray *math = new DataArray((int)keys.size() + 1);
    math->Node(0) = DataNode(Symbol("math"));
    for (size_t i = 0; i < keys.size(); i++) {
        DataArray *kv = new DataArray(2);
        kv->Node(0) = DataNode(Symbol(keys[i].first));
        kv->Node(1) = keys[i].second;
        math->Node((int)i + 1) = DataNode(kv, kDataArray);
        // The node holds its own reference, so the local one is dropped here; only root is left
        // for the caller to release.
        kv->Release();
    }
    DataArray *root = new DataArray(1);
    root->Node(0) = DataNode(math, kDataArray);
    math->Release();
    return root;
}

TEST_F(BSPTest, ConfigurationAndScriptSetTheParameters) {
    // The values differ from the fixture's, so a key that was not read would show. The scale is
    // given as an integer and still has to arrive in a float.
    DataArray *root = MathConfig({{"bsp_pos_tol", DataNode(0.02f)},
                                  {"bsp_dir_tol", DataNode(0.9f)},
                                  {"bsp_max_depth", DataNode(7)},
                                  {"bsp_max_candidates", DataNode(11)},
                                  {"bsp_check_scale", DataNode(2)}});
    SetSystemConfig(root);
    // The system config keeps its own reference, which GeoInit relies on below.
    root->Release();
    GeoInit();
    EXPECT_FLOAT_EQ(gBSPPosTol, 0.02f);
    EXPECT_FLOAT_EQ(gBSPDirTol, 0.9f);
    EXPECT_EQ(gBSPMaxDepth, 7);
    EXPECT_EQ(gBSPMaxCandidates, 11);
    EXPECT_FLOAT_EQ(gBSPCheckScale, 2);

    DataFunc *func = DataFindFunc(Symbol("set_bsp_params"));
    ASSERT_NE(func, nullptr);
    DataArray *cmd = new DataArray(6);
    cmd->Node(0) = DataNode(Symbol("set_bsp_params"));
    cmd->Node(1) = DataNode(0.5f);
    cmd->Node(2) = DataNode(0.25f);
    cmd->Node(3) = DataNode(3);
    cmd->Node(4) = DataNode(4);
    cmd->Node(5) = DataNode(0.0f);
    DataNode result = func(cmd);
    cmd->Release();
    EXPECT_EQ(result.Type(), kDataInt);
    EXPECT_EQ(result.Int(), 0);
    EXPECT_FLOAT_EQ(gBSPPosTol, 0.5f);
    EXPECT_FLOAT_EQ(gBSPDirTol, 0.25f);
    EXPECT_EQ(gBSPMaxDepth, 3);
    EXPECT_EQ(gBSPMaxCandidates, 4);
    EXPECT_EQ(gBSPCheckScale, 0);

    DataArray *partial = MathConfig({{"bsp_pos_tol", DataNode(0.02f)}});
    SetSystemConfig(partial);
    partial->Release();
    // A missing key is a failure that names it, not a fall back to a default value.
    EXPECT_FAILS_WITH(GeoInit(), "bsp_dir_tol");
    SetSystemConfig(nullptr);
}

} // namespace
