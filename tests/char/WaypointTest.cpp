/*
 * Builds small graphs of waypoints and checks lookups, shuffling, path searches, shape limits and
 * saved records against results worked out by hand. A test makes its waypoints with At, joins them
 * with Connect and sets the search order with Order. The static list sWaypoints is shared by the
 * lookups and searches, and some calls reorder it, so many expectations depend on the calls before
 * them.
 */
#include "CharTestSupport.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include "utl/Rand.h"
#include <cmath>
#include <string>

namespace {

class WaypointTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        // The flag is static and a test toggles it, so each test has to start from 0 for the
        // toggle to give 1.
        Waypoint::sShowGraph = 0;
    }
    void TearDown() override {
        // The loop walks a copy, so a delete that changes sWaypoints can't upset the iteration.
        for (Waypoint *w : std::vector<Waypoint *>(Waypoint::sWaypoints)) delete w;
        CharTest::TearDown();
    }
    Waypoint *At(const char *name, float x, float y, int flags, float facing = 0) {
        Waypoint *w = Make<Waypoint>(name);
        Transform t;
        t.Reset();
        t.v.Set(x, y, 0);
        if (facing != 0) RotateAboutZ(Orv::Matrix3(), facing, t.m);
        w->SetLocalXfm(t);
        w->SetFlags(flags);
        return w;
    }
    // The list laid out in this order.
    static void Order(std::initializer_list<Waypoint *> ws) { Waypoint::sWaypoints.assign(ws); }
    static std::string Names(const std::vector<Waypoint *> &ws) {
        std::string s;
        for (Waypoint *w : ws) s += std::string(s.empty() ? "" : " ") + w->Name();
        return s;
    }
};

TEST_F(WaypointTest, LookupsFollowTheListOrder) {
    // No waypoint exists yet: lookups give null, the longest path is 0 and Randomize must cope
    // with an empty list.
    EXPECT_EQ(Waypoint::Find(1), nullptr);
    EXPECT_EQ(Waypoint::FindNearest(Vector3(0, 0, 0), 1), nullptr);
    EXPECT_FLOAT_EQ(Waypoint::LongestPath(1, 2), 0);
    Waypoint::Randomize();
    Waypoint *a = At("a", 10, 0, 1), *b = At("b", -10, 0, 3), *c = At("c", 0, 5, 4);
    Order({a, b, c});
    EXPECT_EQ(Waypoint::Find(0), nullptr);
    EXPECT_EQ(Waypoint::Find(2), b);
    // One shared bit is enough: b's 3 meets 6 in bit 2, and b stands before c, which matches
    // through bit 4.
    EXPECT_EQ(Waypoint::Find(6), b);
    // a and b tie: the one nearer the front.
    EXPECT_EQ(Waypoint::FindNearest(Vector3(0, 0, 0), 1), a);
    Order({b, a, c});
    EXPECT_EQ(Waypoint::FindNearest(Vector3(0, 0, 0), 1), b);
    // The mask 5 takes in all three, and c at distance 5 beats a and b at 10.
    EXPECT_EQ(Waypoint::FindNearest(Vector3(0, 0, 0), 5), c);

    // The script functions.
    EXPECT_EQ(Parse("{waypoint_find 4}")->Evaluate(0).GetObj(), c);
    EXPECT_EQ(Parse("{waypoint_nearest a 4}")->Evaluate(0).GetObj(), c);
    EXPECT_EQ(Parse("{waypoint_nearest 0 4}")->Evaluate(0).GetObj(), nullptr);
    EXPECT_EQ(Parse("{waypoint_toggle_show}")->Evaluate(0).Int(), 1);
    EXPECT_EQ(Send(a, "(get show_graph)").Int(), 1);
    // The list was b a c, so moving b to the back leaves a c b.
    Parse("{waypoint_last b}")->Evaluate(0);
    EXPECT_EQ(Names(Waypoint::sWaypoints), "a c b");
}

TEST_F(WaypointTest, RandomizeKeepsTheLastInPlace) {
    Waypoint *ws[6];
    for (int i = 0; i < 6; i++) ws[i] = At(MakeString("w%d", i), (float)i, 0, 1);
    for (int i = 0; i < 5; i++) ws[5]->Connect(ws[i]);
    Order({ws[0], ws[1], ws[2], ws[3], ws[4], ws[5]});
    for (int seed = 0; seed < 10; seed++) {
        SeedRand(seed);
        Waypoint::Randomize();
        EXPECT_EQ(Waypoint::sWaypoints.back(), ws[5]);
        std::string c;
        for (auto &p : ws[5]->Connections()) c += p->Name();
        // Shuffling the list must leave the order of a waypoint's own connections alone.
        EXPECT_EQ(c, "w0w1w2w3w4");
    }
    Order({ws[0]});
    Waypoint::Randomize();
    EXPECT_EQ(Names(Waypoint::sWaypoints), "w0");
}

TEST_F(WaypointTest, PathsReachTheFirstDestinationAndMoveItLast) {
    // a → b → d, a → c → e; b and c carry stop flags, d and e are destinations.
    Waypoint *a = At("a", 0, 0, 1), *b = At("b", 10, 0, 8), *c = At("c", 0, 10, 0), *d = At("d", 20, 0, 2),
             *e = At("e", 0, 20, 2), *s = At("s", 5, 5, 8 | 2);
    a->Connect(b);
    a->Connect(c);
    b->Connect(d);
    c->Connect(e);
    c->Connect(s);
    Order({a, b, c, d, e, s});
    const struct {
        int stop;
        const char *path;
        const char *list;
    } cases[] = {
        {0, "b d", "a b c e s d"},
        {0, "c e", "a b c s d e"},
        // s may end a path though it has a stop flag.
        {8, "c s", "a b c d e s"},
        {8, "c e", "a b c d s e"},
    };
    // The cases run in sequence, each searching the list the one before left. The first finds d
    // and moves it last, so e now leads the destinations and the second gives c e. In the fourth d
    // comes first, but its only way in is through b, whose flag 8 stops the search, so e is taken.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.path);
        std::vector<Waypoint *> path;
        Waypoint::FindPath(a, 2, k.stop, path);
        EXPECT_EQ(Names(path), k.path);
        EXPECT_EQ(Names(Waypoint::sWaypoints), k.list);
    }
    // The start is never its own destination; nothing reachable gives an empty path.
    std::vector<Waypoint *> path{a};
    // The path goes in holding a, so an empty result also shows that FindPath clears it.
    Waypoint::FindPath(d, 2, 0, path);
    EXPECT_TRUE(path.empty());
    Waypoint::FindPath(a, 1, 0, path);
    EXPECT_TRUE(path.empty());
}

TEST_F(WaypointTest, LongestPathStopsAtTheFirstDestination) {
    // a → b → c → d (to), a → e (from) → d; c → f (to) is further still.
    Waypoint *a = At("a", 0, 0, 1), *b = At("b", 10, 0, 0), *c = At("c", 20, 0, 0), *d = At("d", 30, 0, 2),
             *e = At("e", 0, 50, 1), *f = At("f", 20, 40, 2);
    a->Connect(b);
    b->Connect(c);
    c->Connect(d);
    d->Connect(f);
    a->Connect(e);
    e->Connect(d);
    Order({a, b, c, d, e, f});
    // From a: 30 to d (not on to f); from e: straight to d, sqrt(30² + 50²).
    EXPECT_NEAR(Waypoint::LongestPath(1, 2), sqrtf(900 + 2500), 1e-3f);
    c->Connect(f);
    // From a, f is now 10 + 10 + 40 = 60 away through c, just above 58.31.
    EXPECT_NEAR(Waypoint::LongestPath(1, 2), std::max(20 + 40.0f, sqrtf(3400)), 1e-3f);
}

TEST_F(WaypointTest, ShapeDeltas) {
    Waypoint *w = At("w", 0, 0, 1);
    w->SetRadius(10);
    const struct {
        float yRadius;
        Vector3 pos, delta;
    } cases[] = {
        {0, Vector3(5, 5, 0), Vector3(0, 0, 0)},
        {0, Vector3(20, 0, 3), Vector3(-10, 0, 0)},
        {4, Vector3(3, 3, 7), Vector3(0, 0, 0)},
        {4, Vector3(15, -9, 7), Vector3(-5, 5, 0)},
    };
    // With a y radius of 0 the shape is a circle of radius 10; otherwise it is a box reaching 10
    // in x and 4 in y. The delta is the move back to the edge, with z ignored: (15, -9) goes to
    // (10, -4), a delta of (-5, 5).
    for (const auto &c : cases) {
        w->SetYRadius(c.yRadius);
        Vector3 d;
        w->ShapeDelta(c.pos, d);
        EXPECT_NEAR(Distance(d, c.delta), 0, 1e-4f) << c.pos.x << " " << c.yRadius;
    }
    const float deg = 3.1415927f / 180;
    w->SetAngRadius(30 * deg);
    // The allowed turn is 30 degrees either way, so 90 comes back by 60.
    EXPECT_NEAR(w->ShapeDelta(90 * deg), -60 * deg, 1e-4f);
    EXPECT_NEAR(w->ShapeDelta(30 * deg), 0, 1e-4f);
    EXPECT_NEAR(w->ShapeDelta(-20 * deg), 0, 1e-4f);
    // Scripts see the angle in degrees, while the C++ accessors use radians.
    Send(w, "(set ang_radius 90)");
    EXPECT_NEAR(w->AngRadius(), 90 * deg, 1e-5f);
    EXPECT_NEAR(Send(w, "(get ang_radius)").Float(), 90, 1e-3f);
}

TEST_F(WaypointTest, RecordsReplaceAndCounts) {
    Waypoint *a = At("a", 1, 2, 64), *b = At("b", 0, 0, 128), *c = At("c", 0, 0, 1024);
    a->Connect(b);
    a->Connect(c);
    a->SetRadius(7);
    a->SetYRadius(3);
    a->SetAngRadius(0.5f);
    Waypoint *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Flags(), 64);
    EXPECT_EQ(back->Connections().size(), 2u);
    EXPECT_FLOAT_EQ(back->YRadius(), 3);
    EXPECT_FLOAT_EQ(back->AngRadius(), 0.5f);
    // Deleting a target drops it from every waypoint's connections.
    delete b;
    ASSERT_EQ(a->Connections().size(), 1u);
    EXPECT_EQ(a->Connections()[0].Ptr(), c);

    // Revision 1: the default shape.
    MemStream whole;
    a->Save(whole);
    MemStream old;
    old << 1;
    // Skips the 4-byte revision, replaced by the 1 above, and drops the last 12 bytes, which hold
    // the three shape values. Load must then overwrite the 3 and 0.5 that back already has.
    old.Write(whole.Buffer() + 4, whole.BufferSize() - 4 - 12);
    old.Seek(0, BinStream::kSeekBegin);
    back->Load(old);
    EXPECT_TRUE(old.Eof());
    EXPECT_FLOAT_EQ(back->Radius(), 12);
    EXPECT_FLOAT_EQ(back->YRadius(), 0);
    EXPECT_FLOAT_EQ(back->AngRadius(), 0);

    // A count beyond the bytes left is refused.
    MemStream bad;
    // Also cuts the connection list: its count, then the length and single letter of c's name.
    // This fits only because b was deleted before the save, leaving one connection.
    bad.Write(whole.Buffer(), whole.BufferSize() - 12 - 4 - 4 - 1);
    bad << 1000000;
    bad.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(back->Load(bad), "Bad count 1000000");
}

} // namespace
