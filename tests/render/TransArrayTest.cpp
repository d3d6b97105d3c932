/*
 * Checks an array object that places a list of targets in a grid, on a ring or along a transform
 * animation. The array's type picks the layout, and SetFrame does the placing: it samples the
 * layout's keyed settings and then moves the targets, so a changed property shows only after the
 * next SetFrame. The settings of all three layouts live side by side in the array, which is why
 * they survive a change of type, a save and a copy.
 */
#include "RndTestSupport.h"
#include "render/TransAnim.h"
#include "render/TransArray.h"

namespace {

class TransArrayTest : public RndTest {
protected:
    // Sets the type first, then adds targets t0, t1 and so on in the order that Pos counts them.
    RndTransArray *Layout(const char *type, int targets) {
        RndTransArray *a = Make<RndTransArray>("array");
        a->SetType(Symbol(type));
        for (int i = 0; i < targets; i++) {
            RndTransformable *t = Make<RndTransformable>(MakeString("t%d", i));
            a->Targets().push_back(t);
        }
        return a;
    }
    // The targets form a list without indexing, so it is walked. An index past the end gives a
    // far-off point, which fails the comparison instead of crashing.
    static Vector3 Pos(RndTransArray *a, int i) {
        int n = 0;
        for (RndTransformable *t : a->Targets()) {
            if (n++ == i) return t->WorldXfm().v;
        }
        return Vector3(-999, -999, -999);
    }
};

TEST_F(TransArrayTest, Grid) {
    RndTransArray *a = Layout("grid", 26);
    a->SetFrame(0, 1);
    // By default the grid is 5 by 5 with a spacing of 50, centred on the array. Target 0 is at (0
    // - 2) * 50 = -100 on both axes, and target 12, in row 2 and column 2, is at the centre.
    EXPECT_TRUE(Near(Pos(a, 0), Vector3(-100, -100, 0)));
    EXPECT_TRUE(Near(Pos(a, 12), Vector3(0, 0, 0)));
    EXPECT_TRUE(Near(Pos(a, 24), Vector3(100, 100, 0)));
    // 25 / 5 gives row 5, column 0: y is (5 - 2) * 50 = 150.
    EXPECT_TRUE(Near(Pos(a, 25), Vector3(-100, 150, 0))) << "past rows x cols, on a further row";
    a->SetLocalXfm(Translation(0, 0, 7));
    a->SetProperty(Symbol("col_spacing"), DataNode(10));
    EXPECT_TRUE(Near(Pos(a, 1), Vector3(-50, -100, 0))) << "properties wait for the next frame";
    a->SetFrame(0, 1);
    // Column 1 is now at (1 - 2) * 10 = -10, and the array's own height of 7 is added.
    EXPECT_TRUE(Near(Pos(a, 1), Vector3(-10, -100, 7)));
    // With no rows there is no grid to divide the targets into, so they gather at the array's
    // position.
    a->SetProperty(Symbol("rows"), DataNode(0));
    a->SetFrame(0, 1);
    for (int i : {0, 7, 25}) EXPECT_TRUE(Near(Pos(a, i), Vector3(0, 0, 7))) << i;

    // Keyed rows truncate; the end is the last key of any track.
    a->SetProperty(Symbol("rows"), DataNode(5));
    // Inserting makes a blank key, whose value and frame are then set through their own paths.
    a->InsertProperty(Array("(row_keys 0)"), DataNode(0));
    a->SetProperty(Array("(row_keys 0 value)"), DataNode(2));
    a->InsertProperty(Array("(row_keys 1)"), DataNode(0));
    a->SetProperty(Array("(row_keys 1 value)"), DataNode(4));
    a->SetProperty(Array("(row_keys 1 frame)"), DataNode(10));
    a->InsertProperty(Array("(col_spacing_keys 0)"), DataNode(0));
    a->SetProperty(Array("(col_spacing_keys 0 frame)"), DataNode(12));
    // The row keys end at frame 10 and the column spacing keys at 12; the later one wins.
    EXPECT_EQ(a->EndFrame(), 12);
    for (float f : {5.0f, 7.5f}) {
        a->SetFrame(f, 1);
        // Rows go from 2 to 4 over ten frames: frame 5 gives 3 and frame 7.5 gives 3.5, cut to 3.
        // The sampled number is written back to the plain property.
        EXPECT_EQ(a->Property(Symbol("rows"))->Int(), 3) << f;
    }
    delete a;
}

TEST_F(TransArrayTest, Ring) {
    RndTransArray *a = Layout("ring", 4);
    a->SetFrame(0, 1);
    // The ring starts on the y axis and runs towards x, so target i is at 50 * (sin, cos) of i *
    // 90 degrees.
    const Vector3 around[] = {Vector3(0, 50, 0), Vector3(50, 0, 0), Vector3(0, -50, 0), Vector3(-50, 0, 0)};
    for (int i = 0; i < 4; i++) EXPECT_TRUE(Near(Pos(a, i), around[i], 1e-3f)) << i;
    a->SetProperty(Symbol("invert_order"), DataNode(1));
    a->SetFrame(0, 1);
    // Inverted, target i takes place 3 - i: target 1 goes to place 2 and target 3 to place 0.
    EXPECT_TRUE(Near(Pos(a, 1), Vector3(0, -50, 0), 1e-3f));
    EXPECT_TRUE(Near(Pos(a, 3), Vector3(0, 50, 0), 1e-3f));

    a->SetProperty(Symbol("invert_order"), DataNode(0));
    a->SetProperty(Symbol("rotate"), DataNode(1));
    a->Ring().mRadiusKeys.push_back(Key<float>(50, 0));
    a->Ring().mRadiusKeys.push_back(Key<float>(100, 30));
    EXPECT_EQ(a->EndFrame(), 30);
    a->SetFrame(15, 1);
    // Frame 15 is half way between the keys, so the radius is (50 + 100) / 2 = 75.
    EXPECT_TRUE(Near(Pos(a, 1), Vector3(75, 0, 0), 1e-3f));
    // A quarter turn: the x axis points where the target moved, down the y axis.
    const Transform &t1 = a->Targets().begin().GetNode()->next->obj->WorldXfm();
    EXPECT_TRUE(Near(t1.m.x, Vector3(0, 1, 0), 1e-2f));
    EXPECT_TRUE(Near(t1.m.y, Vector3(-1, 0, 0), 1e-2f));
    delete a;
}

TEST_F(TransArrayTest, AlongATransformAnimation) {
    RndTransAnim *path = Make<RndTransAnim>("path");
    path->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
    path->TransKeys().push_back(Key<Vector3>(Vector3(4, 0, 0), 1));
    RndTransArray *a = Layout("trans_anim", 4);
    a->SetFrame(0, 1);
    EXPECT_TRUE(Near(Pos(a, 2), Vector3(0, 0, 0))) << "without an animation, at the array";
    a->SetProperty(Symbol("trans_anim"), DataNode(path));
    a->SetFrame(0, 1);
    // The path covers x 0 to 4 in one frame and is sampled at i / 4, not i / 3, so the last target
    // stops at 3, short of the end.
    for (int i = 0; i < 4; i++) EXPECT_TRUE(Near(Pos(a, i), Vector3((float)i, 0, 0))) << i;
    a->Tnm().mOffsetKeys.push_back(Key<float>(0.5f, 8));
    a->SetFrame(8, 1);
    EXPECT_EQ(a->EndFrame(), 8);
    // The offset of 0.5 moves target 0 from the start of the path to its middle, 4 * 0.5 = 2.
    EXPECT_TRUE(Near(Pos(a, 0), Vector3(2, 0, 0)));
    delete a;
}

TEST_F(TransArrayTest, TheTypePicksTheLayout) {
    // Must come before Layout, because setting the unknown type in there is what raises the
    // notice.
    NoticeCatcher notices;
    RndTransArray *a = Layout("spiral", 2);
    EXPECT_EQ(a->Layout(), nullptr);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "No layout for type spiral\n");
    // Moved off the origin so that a frame without a layout can be seen to leave it alone.
    a->Targets().front()->SetLocalXfm(Translation(9, 9, 9));
    a->SetFrame(3, 1);
    EXPECT_EQ(a->Frame(), 3);
    EXPECT_EQ(a->EndFrame(), 0);
    EXPECT_TRUE(Near(Pos(a, 0), Vector3(9, 9, 9)));
    // Switching keeps each layout's settings.
    a->SetType(Symbol("ring"));
    // The radius is set while the ring is active; the detour through the grid must not lose it.
    a->SetProperty(Symbol("radius"), DataNode(10));
    a->SetType(Symbol("grid"));
    a->SetType(Symbol("ring"));
    a->SetFrame(0, 1);
    EXPECT_TRUE(Near(Pos(a, 0), Vector3(0, 10, 0)));
    delete a;
}

TEST_F(TransArrayTest, RecordsAndCopies) {
    RndTransAnim *path = Make<RndTransAnim>("path");
    RndTransArray *a = Layout("ring", 3);
    // Settings go into all three layouts although only the ring is active, to show that the record
    // is not limited to the current one.
    a->Grid().mRows = 2;
    a->Grid().mColKeys.push_back(Key<float>(3, 4));
    a->Ring().mRotate = true;
    a->Ring().mRadiusKeys.push_back(Key<float>(20, 30));
    a->Tnm().mTransAnim = path;
    a->Tnm().mEnd = 5;
    RndTransArray *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Targets().size(), 3);
    EXPECT_EQ(back->Grid().mRows, 2);
    EXPECT_EQ(back->Grid().mColKeys[0].frame, 4);
    EXPECT_TRUE(back->Ring().mRotate);
    EXPECT_EQ(back->Ring().mRadiusKeys[0].value, 20);
    EXPECT_EQ(back->Tnm().mTransAnim, path);
    EXPECT_EQ(back->Tnm().mEnd, 5);
    EXPECT_EQ(back->Layout(), &back->Ring()) << "the type came back with the object part";

    NoticeCatcher notices;
    Image newer;
    // Revision 1 is already too new for the loader, which refuses it with a single notice.
    newer.Int(1);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "RndTransArray: not forward compatible");

    RndTransArray *copy = Make<RndTransArray>("copy");
    // A type different from the source's, so that the check on Layout below can tell whether the
    // copy took it over.
    copy->SetType(Symbol("grid"));
    copy->Copy(a, Orv::kCopyFull);
    EXPECT_EQ(copy->Targets().size(), 3);
    EXPECT_EQ(copy->Grid().mRows, 2);
    EXPECT_EQ(copy->Grid().mColKeys.size(), 1u);
    EXPECT_EQ(copy->Ring().mRadiusKeys.size(), 1u);
    EXPECT_EQ(copy->Tnm().mTransAnim, path);
    EXPECT_EQ(copy->Tnm().mTransAnim.Owner(), static_cast<Orv::Object *>(copy)) << "held for the copy";
    EXPECT_EQ(copy->Tnm().mEnd, 5);
    EXPECT_EQ(copy->Layout(), &copy->Grid()) << "the copy keeps its own type";
    delete copy;
    delete back;
    delete a;
}

} // namespace
