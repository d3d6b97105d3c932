/*
 * Checks debug drawing by reading back the log it leaves, where a line is written as two end
 * points, a colour and a final depth-test flag. Drawn isolates what one drawing added, and the
 * tests compare counts and chosen entries. The utility shapes draw at once. Graphs store shapes
 * under a key and draw them later, and they outlive the call that fetched them, so a test that
 * takes a keyed graph frees it before it ends.
 */
#include "RndTestSupport.h"
#include "render/Graph.h"
#include <cstdint>

namespace {

class DebugDrawTest : public RndTest {
protected:
    // The first TakeLog throws away earlier entries, such as a camera selected during preparation,
    // so counts and indices start with this drawing.
    std::vector<std::string> Drawn(const std::function<void()> &draw) {
        TakeLog();
        draw();
        return TakeLog();
    }
};

// Four segments give 5 rings of 8 lines and 5 meridians of 4, 60 in all. Forty are cut to 36, and
// the rings are held to 36 lines as well, so the total is 37 * 36 twice, or 2664. Zero and
// negative counts draw nothing.
TEST_F(DebugDrawTest, SphereSegmentsAreCapped) {
    struct Case {
        int segments;
        size_t lines;
    };
    // Rings of 2n lines (at most 36) and meridians of n, n + 1 of each.
    const Case cases[] = {{4, 5 * 8 + 5 * 4}, {40, 37 * 36 + 37 * 36}, {1, 2 * 2 + 2 * 1}, {0, 0}, {-3, 0}};
    for (const Case &c : cases) {
        auto lines = Drawn([&] { UtilDrawSphere(Vector3(1, 2, 3), 2, Orv::Color(1, 1, 1, 1), c.segments); });
        EXPECT_EQ(lines.size(), c.lines) << c.segments;
        for (const std::string &l : lines) EXPECT_EQ(l.substr(l.size() - 2), " 0") << l;
    }
    // The south pole first: the bottom ring has shrunk to the point below the centre.
    auto lines = Drawn([] { UtilDrawSphere(Vector3(1, 2, 3), 2, Orv::Color(1, 1, 1, 1), 4); });
    // The centre (1, 2, 3) less the radius 2 along z is (1, 2, 1), and both ends of the first line
    // fall on it.
    EXPECT_EQ(lines[0].compare(0, 17, "line 1 2 1 1 2 1 "), 0) << lines[0];
}

#ifdef ORV_DEBUG
// A hundred segments are cut to 36, which makes 3 * 36 = 108 lines for the cylinder and 36 for the
// circle.
TEST_F(DebugDrawTest, CylindersAndCirclesCapTheirSegments) {
    struct Case {
        int segments;
        size_t cylinder, circle;
    };
    // Three lines a segment for the cylinder, one for the circle.
    const Case cases[] = {{4, 12, 4}, {100, 108, 36}, {1, 3, 1}, {0, 0, 0}, {-5, 0, 0}};
    for (const Case &c : cases) {
        auto cyl = Drawn([&] { UtilDrawCylinder(Translation(0, 0, 0), 1, 2, Orv::Color(1, 1, 1, 1), c.segments); });
        auto circle = Drawn([&] { UtilDrawCircle(Vector3(1, 2, 3), 2, Orv::Color(1, 1, 1, 1), c.segments); });
        EXPECT_EQ(cyl.size(), c.cylinder) << c.segments;
        EXPECT_EQ(circle.size(), c.circle) << c.segments;
        // Only the circle is depth-tested.
        for (const std::string &l : cyl) EXPECT_EQ(l.substr(l.size() - 2), " 0") << l;
        for (const std::string &l : circle) EXPECT_EQ(l.substr(l.size() - 2), " 1") << l;
    }
    // The cylinder stands on the transform's x axis: its first side runs from (0, r, 0) up x.
    auto cyl = Drawn([] { UtilDrawCylinder(Translation(5, 0, 0), 1, 2, Orv::Color(1, 1, 1, 1), 4); });
    // Index 2 is the last of the first segment's three lines. The translation starts it at x = 5
    // and the height of 2 ends it at 7, with y at the radius of 1.
    EXPECT_EQ(cyl[2], "line 5 1 0 7 1 0 1 1 1 1 0");
    auto circle = Drawn([] { UtilDrawCircle(Vector3(1, 2, 3), 2, Orv::Color(1, 1, 1, 1), 4); });
    // The circle starts at the centre plus the radius along x, and a quarter turn later x is back
    // at 1. The comparison stops there, so the rest of the second point is not checked.
    EXPECT_EQ(circle[0].compare(0, 12, "line 3 2 3 1"), 0) << circle[0];
}
#endif

TEST_F(DebugDrawTest, AxesBoxAndFoot) {
    Transform xfm = Translation(1, 1, 1);
    // Each axis keeps only its own channel of the colour: red for x, green for y, blue for z. With
    // (0.5, 0, 0) the x axis is half red and the y axis black. A length of 3 takes each axis from
    // 1 to 4.
    auto axes = Drawn([&] { UtilDrawAxes(xfm, 3, Orv::Color(1, 1, 1, 1)); });
    EXPECT_EQ(axes, (std::vector<std::string>{"line 1 1 1 4 1 1 1 0 0 1 0", "line 1 1 1 1 4 1 0 1 0 1 0",
                                              "line 1 1 1 1 1 4 0 0 1 1 0"}));
    axes = Drawn([&] { UtilDrawAxes(xfm, 1, Orv::Color(0.5f, 0, 0, 1)); });
    EXPECT_EQ(axes[0], "line 1 1 1 2 1 1 0.5 0 0 1 0");
    EXPECT_EQ(axes[1], "line 1 1 1 1 2 1 0 0 0 1 0");
    // A transformable highlights itself with its axes.
    RndTransformable *t = Make<RndTransformable>("t");
    t->SetLocalXfm(xfm);
    EXPECT_EQ(Drawn([&] { t->Highlight(); })[0], "line 1 1 1 4 1 1 1 0 0 1 0");

    // The box is in local space, so its corner (0, 2, 0) is drawn at (1, 3, 1). The last argument
    // becomes the depth-test flag that ends each line.
    auto box = Drawn([&] { UtilDrawBox(xfm, Box(Vector3(0, 0, 0), Vector3(1, 2, 3)), Orv::Color(1, 0, 1, 1), true); });
    ASSERT_EQ(box.size(), 12u);
    EXPECT_EQ(box[0], "line 1 1 1 1 3 1 1 0 1 1 1");
    EXPECT_EQ(box[11], "line 2 1 4 1 1 4 1 0 1 1 1");
#ifdef ORV_DEBUG
    auto foot = Drawn([] { UtilDrawFoot(Translation(0, 0, 0), Orv::Color(1, 1, 1, 1)); });
    // Seven lines are one outline of four points and one of three, so the second begins at index
    // 4.
    ASSERT_EQ(foot.size(), 7u);
    // Each outline starts by closing itself: last point to first.
    EXPECT_EQ(foot[0], "line -7 0 2.2 -7 0 -2.2 1 1 1 1 0");
    EXPECT_EQ(foot[4], "line -3 0 2.5 -3 0 -2.5 1 1 1 1 0");
#endif
}

// A point straight ahead along y lands at (320, 224). One behind the camera draws nothing, and
// neither does any string while no camera is current.
TEST_F(DebugDrawTest, StringsOnlyInFrontOfTheCamera) {
    RndCam *cam = Make<RndCam>("cam");
    cam->Select();
    auto lines = Drawn([] { UtilDrawString("hi", Vector3(0, 10, 0), Orv::Color(1, 1, 1, 1)); });
    EXPECT_EQ(lines, (std::vector<std::string>{"string 320 224 1 1 1 1 \"hi\""}));
    EXPECT_TRUE(Drawn([] { UtilDrawString("hi", Vector3(0, -10, 0), Orv::Color(1, 1, 1, 1)); }).empty());
    RndCam::sCurrent = nullptr;
    EXPECT_TRUE(Drawn([] { UtilDrawString("hi", Vector3(0, 10, 0), Orv::Color(1, 1, 1, 1)); }).empty());
}

#ifdef ORV_DEBUG

TEST_F(DebugDrawTest, FixedDepthGraphs) {
    RndCam *cam = Make<RndCam>("cam");
    cam->Select();
    RndGraph *g = RndGraph::Get(this);
    const Orv::Color white(1, 1, 1, 1);
    g->AddLine(Vector3(1, 2, 3), Vector3(4, 5, 6), white);
    g->AddBox(Translation(0, 0, 0), Box(Vector3(0, 0, 0), Vector3(1, 1, 1)), white);
    g->AddSphere(Vector3(0, 10, 5), 1, white, 1);
    g->AddString3D("s", Vector3(0, 10, 0), white);
    g->AddFoot(Translation(0, 0, 0), white);
    // The one-segment sphere accounts for six lines, 2 * 2 + 2 * 1, and the whole comes to 27.
    EXPECT_EQ(Drawn([&] { g->Draw(); }).size(), 1u + 12 + 6 + 1 + 7);
    g->SetDrawFixedZ(true);
    g->SetFixedZ(-1);
    auto lines = Drawn([&] { g->Draw(); });
    // Boxes and feet have no flat form; lines and spheres move to the depth; text stays.
    ASSERT_EQ(lines.size(), 1u + 6 + 1);
    EXPECT_EQ(lines[0], "line 1 2 -1 4 5 -1 1 1 1 1 0");
    // The sphere's centre moves from z = 5 to -1 and its radius of 1 is kept, so the south pole is
    // at -2.
    EXPECT_EQ(lines[1].compare(0, 17, "line 0 10 -2 0 10"), 0) << lines[1];
    EXPECT_EQ(lines[7], "string 320 224 1 1 1 1 \"s\"");
    RndGraph::Free(this, false);
}

// While disabled, a graph ignores additions and resets alike: the second line is not counted and
// the first survives the reset.
TEST_F(DebugDrawTest, DisabledGraphsKeepWhatTheyHave) {
    RndGraph *g = RndGraph::Get(this);
    EXPECT_EQ(RndGraph::Get(this), g);
    g->AddLine(Vector3(), Vector3(1, 1, 1), Orv::Color());
    g->SetEnable(false);
    g->AddLine(Vector3(), Vector3(2, 2, 2), Orv::Color());
    g->Reset();
    EXPECT_EQ(g->NumDrawables(), 1);
    g->SetEnable(true);
    g->Reset();
    EXPECT_EQ(g->NumDrawables(), 0);
    RndGraph::Free(this, true);
}

TEST_F(DebugDrawTest, OneFrameGraphAndChosenCamera) {
    RndGraph *one = RndGraph::GetOneFrame();
    EXPECT_EQ(RndGraph::GetOneFrame(), one);
    one->AddLine(Vector3(), Vector3(1, 0, 0), Orv::Color());
    NullCam *chosen = Make<NullCam>("chosen");
    RndGraph::SetCamera(chosen);
    // The camera is selected ahead of the lines. Afterwards the choice is forgotten too, which is
    // why the second call logs not even a camera.
    auto lines = Drawn([] { RndGraph::DrawAll(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"cam \"chosen\"", "line 0 0 0 1 0 0 0 0 0 1 0"}));
    // Both hold for one drawing.
    EXPECT_EQ(one->NumDrawables(), 0);
    EXPECT_TRUE(Drawn([] { RndGraph::DrawAll(); }).empty());
    // A chosen camera that goes is not selected.
    RndGraph::SetCamera(chosen);
    delete chosen;
    EXPECT_TRUE(Drawn([] { RndGraph::DrawAll(); }).empty());
}

TEST_F(DebugDrawTest, FreeingAnUnknownGraphNamesItsWholeKey) {
    NoticeCatcher notices;
    // The key is wider than 32 bits, so a format that cut it down would print only 56789abc. Of
    // the two calls, which differ in their flag, just one may report.
    const void *key = (const void *)(uintptr_t)0x123456789abcull;
    RndGraph::Free(key, false);
    RndGraph::Free(key, true);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "could not find line graph 123456789abc to free\n");
}

#endif

} // namespace
