/*
 * Checks the mesh strip that a line builds around its points: its vertex and face counts, where
 * drawing places the vertices, and how the line is saved and loaded. Vertices come in columns of
 * two, the minus side at the even index and the plus side at the odd one. The topology can be
 * checked as soon as SetNumPoints returns, but vertex positions depend on the camera that SetUp
 * selects and are checked after DrawShowing.
 */
#include "RndTestSupport.h"
#include "render/Line.h"
#include "render/Mat.h"
#include "render/Mesh.h"

namespace {

// Lines seen through a camera at the origin looking down +y, its near plane at 1.
class LineTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mCam = Make<RndCam>("cam");
        // The near plane is at 1, and the tests below expect clipped points at y 1.01, just beyond
        // it.
        mCam->SetFrustum(1, 1000, 0.5f);
        mCam->Select();
    }
    // The points have to exist before SetPointPos can index them, so the count is set first. An
    // empty list gives a line without points, whose count the caller sets later.
    RndLine *MakeLine(const char *name, std::initializer_list<Vector3> points, bool caps, bool pairs = false) {
        RndLine *l = Make<RndLine>(name);
        l->SetHasCaps(caps);
        l->SetLinePairs(pairs);
        l->SetNumPoints((int)points.size());
        int i = 0;
        for (const Vector3 &p : points) l->SetPointPos(i++, p);
        return l;
    }
    // Flattens the faces to three indices each, in order, so a whole topology compares as one
    // vector, winding included.
    static std::vector<int> FaceIndices(RndLine *l) {
        std::vector<int> out;
        for (const RndMesh::Face &f : l->Mesh()->Faces()) out.insert(out.end(), {f.idx[0], f.idx[1], f.idx[2]});
        return out;
    }
    // Reads the u of the even vertex, one value for each column; the odd vertex is not looked at.
    static std::vector<float> ColumnUs(RndLine *l) {
        std::vector<float> out;
        RndMesh::VertVector &v = l->Mesh()->Verts();
        for (int i = 0; i < v.size(); i += 2) out.push_back(v[i].tex.x);
        return out;
    }
    RndCam *mCam;
};

// Without pairs, n points have 2n vertices, plus 4 for the two caps: 3 points give 6 or 10. With
// pairs, every two points make a segment of 4 vertices, or 8 with caps, so 4 capped points give
// 16. Columns starting at vertices a and a + 2 are joined by the faces a, a+2, a+1 and a+1, a+2,
// a+3. The u is 0.5 at the points, and 0 and 1 at the outer ends of the caps.
TEST_F(LineTest, TopologyFollowsPointsCapsAndPairs) {
    struct Case {
        int points;
        bool caps, pairs;
        int verts;
        std::vector<int> faces;
        std::vector<float> us;
    } cases[] = {
        {3, false, false, 6, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5}, {0.5f, 0.5f, 0.5f}},
        {3, true, false, 10, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7, 6, 8, 7, 7, 8, 9},
         {0, 0.5f, 0.5f, 0.5f, 1}},
        // The second segment starts at vertex 8; vertex 7 never joins vertex 8.
        {4, true, true, 16, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7,
                             8, 10, 9, 9, 10, 11, 10, 12, 11, 11, 12, 13, 12, 14, 13, 13, 14, 15},
         {0, 0.5f, 0.5f, 1, 0, 0.5f, 0.5f, 1}},
        {4, false, true, 8, {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}, {0.5f, 0.5f, 0.5f, 0.5f}},
        // The odd point out has no vertices and no faces.
        {3, false, true, 4, {0, 2, 1, 1, 2, 3}, {0.5f, 0.5f}},
        {1, true, true, 0, {}, {}},
        {3, true, true, 8, {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 5, 6, 7}, {0, 0.5f, 0.5f, 1}},
    };
    int i = 0;
    for (const Case &c : cases) {
        // The name uses up i++, so the messages below print a number one higher than in the name:
        // the case of l0 reports as 1.
        RndLine *l = MakeLine(MakeString("l%d", i++), {}, c.caps, c.pairs);
        l->SetNumPoints(c.points);
        EXPECT_EQ(l->Mesh()->Verts().size(), c.verts) << i;
        EXPECT_EQ(FaceIndices(l), c.faces) << i;
        EXPECT_EQ(ColumnUs(l), c.us) << i;
        for (const RndMesh::Face &f : l->Mesh()->Faces())
            for (int k = 0; k < 3; k++) EXPECT_LT(f.idx[k], c.verts) << i;
        // A colour reaches only the point's own vertices.
        l->SetPointColor(c.points - 1, Orv::Color(1, 0, 0, 1));
    }
}

TEST_F(LineTest, APointsColourGoesToItsVertices) {
    RndLine *l = MakeLine("l", {}, true);
    l->SetNumPoints(3);
    l->SetPointColor(2, Orv::Color(1, 0, 0, 1));
    RndMesh::VertVector &v = l->Mesh()->Verts();
    // Three capped points make 10 vertices. Point 2 owns its column, 6 and 7, and the end cap, 8
    // and 9; red brings their green to 0 while the others keep 1.
    for (int i = 0; i < 10; i++) EXPECT_EQ(v[i].color.g, i >= 6 ? 0.0f : 1.0f) << i;
}

TEST_F(LineTest, MorePointsThanFacesIndexAreRefused) {
    RndLine *l = MakeLine("l", {}, true, true);
    l->SetNumPoints(RndLine::kMaxPoints);
    // The limit of 16383 is odd, so 16382 points form 8191 segments of 8 vertices, 65528 in all.
    // One more point would complete another segment and make 65536.
    EXPECT_EQ(l->Mesh()->Verts().size(), 4 * (RndLine::kMaxPoints - 1));
    NoticeCatcher notices;
    l->SetNumPoints(RndLine::kMaxPoints + 1);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"l: 16384 points are more than a line holds (16383)"});
    EXPECT_EQ(l->NumPoints(), RndLine::kMaxPoints);
}

TEST_F(LineTest, AStraightLineIsOffsetAcrossItsDirection) {
    RndLine *l = MakeLine("l", {Vector3(0, 10, 0), Vector3(1, 10, 0), Vector3(2, 10, 0)}, true);
    l->DrawShowing(RndDrawable::kDrawNormal);
    RndMesh::VertVector &v = l->Mesh()->Verts();
    // The line runs along x and the view along y, so the two sides lie at z -1 and 1. The caps add
    // a column one unit beyond each end, at x -1 and 3.
    Vector3 want[] = {Vector3(-1, 10, -1), Vector3(-1, 10, 1), Vector3(0, 10, -1), Vector3(0, 10, 1),
                      Vector3(1, 10, -1), Vector3(1, 10, 1), Vector3(2, 10, -1), Vector3(2, 10, 1),
                      Vector3(3, 10, -1), Vector3(3, 10, 1)};
    for (int i = 0; i < 10; i++) EXPECT_TRUE(Near(v[i].pos, want[i])) << i;
}

// A point behind the near plane slides along its segment to y 1.01. In "first", the segment from x
// -1, y 0 to x 1, y 10 gets there after 0.101 of its length, so x is -1 + 0.202 = -0.798. In
// "middle", the single point before the gap is the shorter run, and its column sits on the clipped
// start, where it covers no area.
TEST_F(LineTest, NearPlaneClippingChoosesTheLongerRun) {
    struct Case {
        const char *name;
        std::vector<Vector3> points;
        bool drawn;
        // Expected camera-space vertices 2i (minus side) of the points, caps off.
        std::vector<Vector3> minus;
    } cases[] = {
        {"none", {Vector3(0, 0.5f, 0), Vector3(1, 0.2f, 0)}, false, {}},
        {"single", {Vector3(0, 10, 0)}, false, {}},
        // The first point moves onto the plane (y 1.01) towards the second.
        {"first", {Vector3(-1, 0, 0), Vector3(1, 10, 0), Vector3(4, 20, 0)}, true,
         {Vector3(-0.798f, 1.01f, -1), Vector3(1, 10, -1), Vector3(4, 20, -1)}},
        // The last moves towards the one before.
        {"last", {Vector3(0, 10, 0), Vector3(1, 10, 0), Vector3(2, 0, 0)}, true,
         {Vector3(0, 10, -1), Vector3(1, 10, -1), Vector3(1.899f, 1.01f, -1)}},
        // A middle point behind: the longer run after it is drawn, the point before collapsed
        // onto the clipped start.
        {"middle", {Vector3(0, 10, 0), Vector3(0, 0, 0), Vector3(1, 10, 0), Vector3(2, 10, 0)}, true,
         {Vector3(0.101f, 1.01f, -1), Vector3(0.101f, 1.01f, -1), Vector3(1, 10, -1), Vector3(2, 10, -1)}},
    };
    for (const Case &c : cases) {
        RndLine *l = Make<RndLine>(c.name);
        l->SetHasCaps(false);
        l->SetNumPoints((int)c.points.size());
        for (int i = 0; i < (int)c.points.size(); i++) l->SetPointPos(i, c.points[i]);
        // Throws away what was logged earlier, so the count below covers this draw alone.
        TakeLog();
        l->DrawShowing(RndDrawable::kDrawNormal);
        // With all points behind the plane, or with one point alone, no mesh may be sent.
        EXPECT_EQ(Starting(TakeLog(), "mesh ").size(), c.drawn ? 1u : 0u) << c.name;
        RndMesh::VertVector &v = l->Mesh()->Verts();
        for (int i = 0; i < (int)c.minus.size(); i++)
            EXPECT_TRUE(Near(v[2 * i].pos, c.minus[i], 2e-3f)) << c.name << " " << i << ": " << v[2 * i].pos.x
                                                                 << " " << v[2 * i].pos.y << " " << v[2 * i].pos.z;
    }
}

TEST_F(LineTest, PairsClipEachSegmentAlone) {
    // The fifth point is in front of the camera but has no partner, so there are two segments and
    // 2 * 4 vertices. The second segment, at y 0 and 0.5, lies wholly behind the near plane and
    // must not disturb the first.
    RndLine *l = MakeLine("l", {Vector3(0, 10, 0), Vector3(1, 10, 0), Vector3(0, 0, 0), Vector3(0, 0.5f, 1),
                                Vector3(0, 10, 0)},
                          false, true);
    l->DrawShowing(RndDrawable::kDrawNormal);
    RndMesh::VertVector &v = l->Mesh()->Verts();
    ASSERT_EQ(v.size(), 8);
    EXPECT_TRUE(Near(v[0].pos, Vector3(0, 10, -1)));
    EXPECT_TRUE(Near(v[3].pos, Vector3(1, 10, 1)));
    // Both ends behind: the segment shrinks to its first point.
    for (int i = 4; i < 8; i++) EXPECT_TRUE(Near(v[i].pos, Vector3(0, 0, 0))) << i;
}

TEST_F(LineTest, JointsMitreAndFoldPastTheFoldAngle) {
    // A right angle keeps its sides (no fold) and mitres the corner.
    RndLine *l = MakeLine("right", {Vector3(0, 10, 0), Vector3(1, 10, 0), Vector3(1, 10, 1)}, false);
    l->DrawShowing(RndDrawable::kDrawNormal);
    // A side is held as x and z here. The run along +x has side (0, 1) and the run along +z has
    // (-1, 0); the corner gets their sum, (-1, 1), whose greater length keeps the strip's width
    // through the bend.
    EXPECT_NEAR(l->GetPoint(1).side.x, -1, 1e-5f);
    EXPECT_NEAR(l->GetPoint(1).side.y, 1, 1e-5f);
    EXPECT_NEAR(l->GetPoint(2).side.x, -1, 1e-5f);

    // Turning back past 90 degrees folds the strip: the last point's side is flipped.
    struct Case {
        float foldAngle;
        bool flipped;
    } cases[] = {{1.5707964f, true}, {3.1415926f, false}};
    // The second segment goes from x 1, z 0 back to x 0, z 0.1, a turn of about 174 degrees or
    // 3.04 radians. That is past 1.57 but short of 3.14, so only the first case folds.
    for (const Case &c : cases) {
        RndLine *b = MakeLine(MakeString("back%g", c.foldAngle), {Vector3(0, 10, 0), Vector3(1, 10, 0), Vector3(0, 10, 0.1f)},
                              false);
        b->SetFoldAngle(c.foldAngle);
        b->DrawShowing(RndDrawable::kDrawNormal);
        RndMesh::VertVector &v = b->Mesh()->Verts();
        // Vertex 5 is the plus side of the last point, which lies at z 0.1. Unfolded, that side
        // lands below the point, near z -0.9; flipped, it lands above.
        EXPECT_EQ(v[5].pos.z > 0.1f, c.flipped) << c.foldAngle;
    }
}

TEST_F(LineTest, RecordRoundTripsAndOldRevisionsLoad) {
    RndMat *mat = Make<RndMat>("line.mat");
    RndLine *l = MakeLine("l", {Vector3(1, 2, 3), Vector3(4, 5, 6)}, false, true);
    l->SetMat(mat);
    l->SetPointColor(1, Orv::Color(0.5f, 0.25f, 1, 0.75f));
    l->SetWidth(2.5f);
    l->SetFoldAngle(1);
    RndLine *back = RoundTrip(l, "back");
    EXPECT_EQ(back->Mat(), mat);
    // Loading has to hand the material on to the inner mesh as well as to the line.
    EXPECT_EQ(back->Mesh()->Mat(), mat);
    ASSERT_EQ(back->NumPoints(), 2);
    EXPECT_TRUE(Near(back->GetPoint(1).pos, Vector3(4, 5, 6)));
    EXPECT_EQ(back->GetPoint(1).color.a, 0.75f);
    EXPECT_EQ(back->Width(), 2.5f);
    EXPECT_EQ(back->FoldAngle(), 1.0f);
    EXPECT_FALSE(back->HasCaps());
    EXPECT_TRUE(back->LinePairs());
    // One segment without caps has 4 vertices. With the default caps it would have 8, so the
    // loaded flag must reach the mesh.
    EXPECT_EQ(back->Mesh()->Verts().size(), 4);

    // Revision 0: no object part, the old int and name list, no fold, caps or pairs.
    RndLine *src = Make<RndLine>("src");
    MemStream draw;
    // The base classes write their own parts, which are then copied byte by byte into the
    // hand-built records below. This keeps the records in step with the current layout of those
    // parts.
    src->RndDrawable::Save(draw);
    MemStream trans;
    src->RndTransformable::Save(trans);
    Image old;
    old.Int(0);
    for (int i = 0; i < draw.BufferSize(); i++) old.Byte(draw.Buffer()[i]);
    old.Int(7).Int(1).Str("gone");
    for (int i = 0; i < trans.BufferSize(); i++) old.Byte(trans.Buffer()[i]);
    // One point of seven floats, position and then colour, followed by the width of 3. The record
    // says nothing of caps, so HasCaps shows the default.
    old.Str("").Int(1).Floats({1, 2, 3, 1, 1, 1, 1}).Float(3);
    RndLine *o = Make<RndLine>("old");
    o->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(o->NumPoints(), 1);
    EXPECT_EQ(o->Width(), 3.0f);
    EXPECT_TRUE(o->HasCaps());

    Image bad;
    bad.Int(4).ObjectPart();
    for (int i = 0; i < draw.BufferSize(); i++) bad.Byte(draw.Buffer()[i]);
    for (int i = 0; i < trans.BufferSize(); i++) bad.Byte(trans.Buffer()[i]);
    // The count claims a million points and no data follows. It has to be checked against what is
    // left of the record before the points are replaced, so the line keeps the one point it had.
    bad.Str("").Int(1000000);
    EXPECT_FAILS_WITH(o->Load(bad.Stream()), "1000000 points of old do not fit in the record");
    EXPECT_EQ(o->NumPoints(), 1);

    NoticeCatcher notices;
    Image newer;
    newer.Int(5);
    o->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Line"});
}

}
