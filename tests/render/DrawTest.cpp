/*
 * Checks the base drawable: sphere culling against the current camera, visibility, plane and
 * segment collision, records, messages and properties, copying, and the sort order of draws. Most
 * tests build a TestDraw through Drawable, act on it, then read its draw count, the last pass type
 * or its accessors. Record tests compose bytes with WriteRecord and call Load and Save qualified
 * with RndDrawable, which bypasses virtual dispatch and exercises the base part alone. The current
 * camera, the log and gLoadingProxy are shared state, so each must be set before the call that
 * depends on it.
 */
#include "RndTestSupport.h"
#include "render/Mat.h"

namespace {

class DrawTest : public RndTest {
protected:
    TestDraw *Drawable(const char *name, const Vector3 &centre, float radius) {
        TestDraw *d = Make<TestDraw>(name);
        d->SetSphere(Sphere(centre, radius));
        return d;
    }
    // A drawable record of any revision.
    static void WriteRecord(Image &im, int rev, unsigned char showing, std::initializer_list<const char *> names,
                            const Sphere &sphere, float order) {
        im.Int(rev).Byte(showing);
        // Revisions 0 and 1 hold a counted name list, revisions from 1 the sphere and revisions
        // from 3 the order. Revision 1 is thus the one layout with both names and sphere, and
        // names passed for revision 2 or later are dropped.
        if (rev < 2) {
            im.Int((int)names.size());
            for (const char *n : names) im.Str(n);
        }
        if (rev > 0) im.Floats({sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius});
        if (rev > 2) im.Float(order);
    }
};

// Lets a test choose the material that SortDraws compares. The pointer is borrowed, so the
// material must outlive its use here.
class MatDraw : public TestDraw {
public:
    virtual RndMat *Mat() const { return mMat; }
    RndMat *mMat = nullptr;
};

TEST_F(DrawTest, CullsOnlySpheresWhollyOutsideTheFrustum) {
    RndCam *cam = Make<RndCam>("cam");
    cam->Select();
    struct Case {
        Vector3 centre;
        float radius;
        bool drawn;
    };
    // The results fit a view along +y with the far plane at 1000. A sphere at 1000.5 with radius
    // 0.5 reaches back to exactly 1000 and is drawn; one at 1001 reaches back only to 1000.5 and
    // is culled.
    const Case cases[] = {
        {Vector3(0, 10, 0), 1, true},
        {Vector3(0, 2000, 0), 1, false},
        // Touching the far plane from outside is still drawn.
        {Vector3(0, 1000.5f, 0), 0.5f, true},
        {Vector3(0, 1001, 0), 0.5f, false},
        {Vector3(0, -5, 0), 1, false},
        {Vector3(500, 10, 0), 1, false},
        // No sphere: never culled.
        {Vector3(0, -5000, 0), 0, true},
    };
    for (const Case &c : cases) {
        // A new object for each case starts with a draw count of zero, so the count afterwards is
        // 0 or 1.
        TestDraw *d = Drawable("d", c.centre, c.radius);
        d->Draw(RndDrawable::kDrawNormal);
        EXPECT_EQ(d->mDrawn, c.drawn ? 1 : 0) << c.centre.x << " " << c.centre.y << " " << c.radius;
#ifdef ORV_DEBUG
        EXPECT_EQ(d->Culled(), !c.drawn);
#endif
        delete d;
    }
    // Without a current camera nothing is culled.
    RndCam::sCurrent = nullptr;
    // At 5000 this sphere lies well past the far plane, so it would be culled if a camera were
    // still current.
    TestDraw *far = Drawable("far", Vector3(0, 5000, 0), 1);
    far->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(far->mDrawn, 1);
}

TEST_F(DrawTest, HiddenObjectsDrawOnlyInTheHighlightPass) {
    TestDraw *d = Drawable("d", Vector3(0, 10, 0), 1);
    d->SetShowing(false);
    d->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(d->mDrawn, 0);
    d->Highlight();
    EXPECT_EQ(d->mDrawn, 1);
    EXPECT_EQ(d->mLastType, RndDrawable::kDrawHighlight);
#ifdef ORV_DEBUG
    // Highlight spheres: the world sphere instead of the object, in yellow.
    Send(TheRnd, "(set_highlight_spheres 1)");
    // Empties the log, so that the lines counted below come from the next highlight alone.
    TakeLog();
    d->Highlight();
    // The switch belongs to the global renderer, so it is put back before the assertion below can
    // leave the test early.
    Send(TheRnd, "(set_highlight_spheres 0)");
    // Still 1 from the first highlight: the second drew the sphere in place of the object.
    EXPECT_EQ(d->mDrawn, 1);
    std::vector<std::string> lines = TakeLog();
    // 144 + 72 = 216 lines. This has to be an ASSERT, because lines[0] is read next and an empty
    // vector has no such element.
    ASSERT_EQ(lines.size(), 9u * 16 + 9u * 8);
    EXPECT_NE(lines[0].find(" 1 1 0 1 0"), std::string::npos) << lines[0];
#endif
}

TEST_F(DrawTest, PlaneSides) {
    struct Case {
        float z;
        float radius;
        bool showing;
        int side;
    };
    // The two sides are not symmetric at contact: with radius 1, a centre at 1 touches the plane
    // and counts as in front, while a centre at -1 touches it and counts as crossing. A hidden
    // object or one with radius 0 gives -1 even at z = 5, well in front.
    const Case cases[] = {
        {1, 1, true, 1}, {0.999f, 1, true, 0}, {-1, 1, true, 0}, {-1.001f, 1, true, -1},
        {5, 1, false, -1}, {5, 0, true, -1},
    };
    for (const Case &c : cases) {
        TestDraw *d = Drawable("d", Vector3(3, 4, c.z), c.radius);
        d->SetShowing(c.showing);
        // The plane is z = 0 with its normal along +z, so the signed distance is just c.z and the
        // 3 and 4 in the centre have no effect.
        EXPECT_EQ(d->CollidePlane(Plane(0, 0, 1, 0)), c.side) << c.z << " " << c.radius << " " << c.showing;
        delete d;
    }
}

TEST_F(DrawTest, CollisionNeedsTheSegmentToTouchTheSphere) {
    TestDraw *d = Drawable("d", Vector3(0, 10, 0), 1);
    EXPECT_TRUE(d->CollideSphere(Segment(Vector3(-5, 10, 0), Vector3(5, 10, 0))));
    // This segment passes 10 units from the centre, far outside the radius of 1.
    EXPECT_FALSE(d->CollideSphere(Segment(Vector3(-5, 20, 0), Vector3(5, 20, 0))));
    d->SetShowing(false);
    // The same segment hit while the object was showing, so only the hidden state can cause the
    // miss.
    EXPECT_FALSE(d->CollideSphere(Segment(Vector3(-5, 10, 0), Vector3(5, 10, 0))));
    std::list<RndDrawable::Collision> hits;
    d->CollideList(Segment(Vector3(-5, 10, 0), Vector3(5, 10, 0)), hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(DrawTest, RecordRevisions) {
    NoticeCatcher notices;
    struct Case {
        int rev;
        bool sphere;
        bool order;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, true, true}};
    for (const Case &c : cases) {
        // The starting radius 9 and order 7 differ from the record's 4 and 5, so a field the
        // revision lacks can be told from one that was read.
        TestDraw *d = Drawable("d", Vector3(9, 9, 9), 9);
        d->SetOrder(7);
        Image im;
        WriteRecord(im, c.rev, 0, {"g1", "g2"}, Sphere(Vector3(1, 2, 3), 4), 5);
        d->RndDrawable::Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_FALSE(d->Showing()) << c.rev;
        EXPECT_EQ(d->GetSphere().radius, c.sphere ? 4 : 9) << c.rev;
        EXPECT_EQ(d->Order(), c.order ? 5 : 7) << c.rev;
        delete d;

        Image dump;
        WriteRecord(dump, c.rev, 1, {"g1"}, Sphere(), 0);
        RndDrawable::DumpLoad(dump.Stream());
        EXPECT_TRUE(dump.AllRead()) << c.rev;
    }
    // The old group lists of revisions 0 and 1 are only reported.
    ASSERT_EQ(notices.Notices().size(), 4u);
    // Loading revisions 0 and 1 reports two names each, which makes four. The records given to
    // DumpLoad name g1 as well, but add no notice.
    EXPECT_EQ(notices.Notices()[0], "g1 not in group");
    EXPECT_EQ(notices.Notices()[1], "g2 not in group");
}

TEST_F(DrawTest, RecordRoundTripAndRefusal) {
    TestDraw *d = Drawable("d", Vector3(1, 2, 3), 4);
    d->SetOrder(-2.5f);
    d->SetShowing(false);
    MemStream s;
    d->RndDrawable::Save(s);
    TestDraw *back = Make<TestDraw>("back");
    // Writing leaves the position at the end, so the stream must be rewound before it is loaded.
    s.Seek(0, BinStream::kSeekBegin);
    back->RndDrawable::Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_FALSE(back->Showing());
    EXPECT_EQ(back->Order(), -2.5f);
    EXPECT_TRUE(Near(back->GetSphere().center, Vector3(1, 2, 3)));

    Image newer;
    // One revision above the newest is refused. The record stops after the showing byte, as
    // nothing further should be needed.
    newer.Int(RndDrawable::DRAW_REV + 1).Byte(1);
    EXPECT_FAILS_WITH(back->RndDrawable::Load(newer.Stream()), "Can't load new Drawable");
}

TEST_F(DrawTest, ProxyLoadsKeepTheOwnersShowingAndOrder) {
    TestDraw *d = Drawable("d", Vector3(0, 0, 0), 0);
    d->SetOrder(3);
    Image im;
    WriteRecord(im, 3, 0, {}, Sphere(Vector3(1, 1, 1), 2), 8);
    // The flag is global and must be cleared straight after the load, or later loads would also be
    // treated as proxy loads. Here the record's hidden state and order 8 are ignored, but its
    // sphere is taken.
    gLoadingProxy = true;
    d->RndDrawable::Load(im.Stream());
    gLoadingProxy = false;
    EXPECT_TRUE(d->Showing());
    EXPECT_EQ(d->Order(), 3);
    EXPECT_EQ(d->GetSphere().radius, 2);
}

TEST_F(DrawTest, MessagesAndProperties) {
    TestDraw *d = Drawable("d", Vector3(1, 2, 3), 4);
    Send(d, "(set_showing 0)");
    EXPECT_EQ(Send(d, "(showing)").Int(), 0);
    // Showing is not a plain non-zero test: -1 leaves the object hidden, while 2 shows it.
    d->SetProperty(Symbol("showing"), DataNode(-1));
    EXPECT_FALSE(d->Showing());
    d->SetProperty(Symbol("showing"), DataNode(2));
    EXPECT_TRUE(d->Showing());
    d->SetProperty(Symbol("draw_order"), DataNode(6));
    EXPECT_EQ(d->Order(), 6.0f);
    EXPECT_EQ(d->Property(Symbol("draw_order"))->Float(), 6.0f);
    d->SetProperty(Array("(sphere radius)"), DataNode(7.5f));
    // The message returns its results by assigning the script variables, which Var then reads. z
    // is still 3 because the nested path changed the radius alone.
    Send(d, "(get_sphere $x $y $z $r)");
    EXPECT_EQ(Var("z").Float(), 3);
    EXPECT_EQ(Var("r").Float(), 7.5f);
    Send(d, "(zero_sphere)");
    EXPECT_EQ(d->GetSphere().radius, 0);
#ifdef ORV_DEBUG
    // A path that goes on past draw_order trips an assertion, which is checked in debug builds
    // only.
    EXPECT_FAILS_WITH(d->SetProperty(Array("(draw_order x)"), DataNode(1)), "i == prop->Size()");
#endif
}

TEST_F(DrawTest, CopyKinds) {
    TestDraw *from = Drawable("from", Vector3(1, 1, 1), 2);
    from->SetShowing(false);
    from->SetOrder(4);
    TestDraw *to = Drawable("to", Vector3(0, 0, 0), 0);
    to->RndDrawable::Copy(from, Orv::kCopyMerge);
    // Merging keeps a sphere-less object without one.
    EXPECT_EQ(to->GetSphere().radius, 0);
    EXPECT_TRUE(to->Showing());
    // Once the target has a sphere of its own, merging replaces it with the source's, yet still
    // leaves showing and order alone. Only the full copy below takes those.
    to->SetSphere(Sphere(Vector3(), 1));
    to->RndDrawable::Copy(from, Orv::kCopyMerge);
    EXPECT_EQ(to->GetSphere().radius, 2);
    EXPECT_EQ(to->Order(), 0);
    to->RndDrawable::Copy(from, Orv::kCopyFull);
    EXPECT_FALSE(to->Showing());
    EXPECT_EQ(to->Order(), 4);
}

TEST_F(DrawTest, DrawListOrder) {
    RndMat mats[2];
    // Equal orders are decided by comparing material addresses, so the two materials are first
    // sorted by address.
    RndMat *low = &mats[0] < &mats[1] ? &mats[0] : &mats[1];
    RndMat *high = low == &mats[0] ? &mats[1] : &mats[0];
    struct Case {
        float orderA;
        RndMat *matA;
        float orderB;
        RndMat *matB;
        bool aFirst;
        bool bFirst;
    };
    // The first case gives the lower order the higher material address, proving that order is
    // compared before material.
    const Case cases[] = {
        {1, high, 2, low, true, false},
        {1, low, 1, high, true, false},
        // Equal order, the same material: neither comes first.
        {1, low, 1, low, false, false},
        {-1, nullptr, -3, nullptr, false, true},
    };
    MatDraw a, b;
    for (const Case &c : cases) {
        a.SetOrder(c.orderA);
        a.mMat = c.matA;
        b.SetOrder(c.orderB);
        b.mMat = c.matB;
        EXPECT_EQ(SortDraws(&a, &b), c.aFirst);
        // Asking both ways round shows that a tie answers false twice, as a strict ordering for
        // sorting must.
        EXPECT_EQ(SortDraws(&b, &a), c.bFirst);
    }
}

} // namespace
