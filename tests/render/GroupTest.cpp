/*
 * Checks how a group orders, draws, animates, bounds, saves and copies its members. The tests
 * change a group by direct calls, script messages and properties, then compare the member list
 * with the draw and animation lists built from it. Drawing is observed through a static log to
 * which every OrderDraw adds its name, so the log is emptied before each test and again wherever a
 * test needs a fresh count. Members are told apart by name, and the record tests also look objects
 * up by name.
 */
#include "RndTestSupport.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "support/Failure.h"

namespace {

// A drawable that logs its name when drawn and may have a material.
class OrderDraw : public TestDraw {
public:
    // The group has to reach this method for a name to appear, so a name missing from the log
    // means that the member was skipped.
    void DrawShowing(DrawType type) override {
        TestDraw::DrawShowing(type);
        Log().push_back(Name());
    }
    RndMat *Mat() const override { return mMat; }
    // One list serves all OrderDraw objects and outlives each test, which is why SetUp has to
    // clear it.
    static std::vector<std::string> &Log() {
        static std::vector<std::string> sLog;
        return sLog;
    }
    // Borrowed, not owned: whoever sets it also deletes the material. Null unless a test sets it.
    RndMat *mMat = nullptr;
};

class GroupTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        OrderDraw::Log().clear();
    }
    // The order is the first sort key of SortDraws. It has no effect on drawing until the group is
    // sorted.
    OrderDraw *Draw(const char *name, float order, ObjectDir *dir = nullptr) {
        OrderDraw *d = Make<OrderDraw>(name, dir);
        d->SetOrder(order);
        return d;
    }
    static std::vector<std::string> Names(const RndGroup *g) {
        std::vector<std::string> names;
        for (Orv::Object *o : g->Objects()) names.push_back(o->Name());
        return names;
    }
    // The draw list ends with a slot for the level of detail, which is null when none is set. It
    // is shown as "-", so the tests also see that the slot is there.
    static std::vector<std::string> DrawNames(RndGroup *g) {
        std::list<RndDrawable *> draws;
        g->ListDrawChildren(draws);
        std::vector<std::string> names;
        for (RndDrawable *d : draws) names.push_back(d ? d->Name() : "-");
        return names;
    }
    // Unlike the draw list, this one has no level of detail slot, so its entries are used without
    // a null check.
    static std::vector<std::string> AnimNames(RndGroup *g) {
        std::list<RndAnimatable *> anims;
        g->ListAnimChildren(anims);
        std::vector<std::string> names;
        for (RndAnimatable *a : anims) names.push_back(a->Name());
        return names;
    }
};

TEST_F(GroupTest, MembersDrawInMemberOrderUntilSorted) {
    RndGroup *g = Make<RndGroup>("g");
    // Orders 2, 0, 1 are added out of sequence, with an animation between them, so that member
    // order and sorted order differ.
    g->AddObject(Draw("two", 2), nullptr);
    g->AddObject(Make<TestAnim>("anim"), nullptr);
    g->AddObject(Draw("zero", 0), nullptr);
    g->AddObject(Draw("one", 1), nullptr);
    g->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(OrderDraw::Log(), std::vector<std::string>({"two", "zero", "one"}));
    // Sorting rewrites the member list itself. Members that are not drawable move to the front,
    // and the drawables follow by rising order.
    Send(g, "(sort_draws)");
    EXPECT_EQ(Names(g), std::vector<std::string>({"anim", "zero", "one", "two"}));
    EXPECT_EQ(AnimNames(g), std::vector<std::string>({"anim"}));
    OrderDraw::Log().clear();
    g->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(OrderDraw::Log(), std::vector<std::string>({"zero", "one", "two"}));

    // Equal draw orders by material address; the same material keeps the member order.
    RndMat *mats = new RndMat[2];
    RndGroup *h = Make<RndGroup>("h");
    OrderDraw *hi = Draw("hi", 0), *lo = Draw("lo", 0), *lo2 = Draw("lo2", 0);
    // Elements of one array have a known address order, mats[0] below mats[1]. Added as lo2, hi,
    // lo with equal draw orders, the members become lo2, lo, hi: hi goes last for its higher
    // address, and lo2 stays ahead of lo because they tie completely.
    hi->mMat = &mats[1];
    lo->mMat = lo2->mMat = &mats[0];
    h->AddObject(lo2, nullptr);
    h->AddObject(hi, nullptr);
    h->AddObject(lo, nullptr);
    h->SortDraws();
    EXPECT_EQ(Names(h), std::vector<std::string>({"lo2", "lo", "hi"}));
    delete h;
    delete g;
    delete[] mats;
}

TEST_F(GroupTest, AddingAndRemovingKeepTheCaches) {
    RndGroup *g = Make<RndGroup>("g");
    OrderDraw *a = Draw("a", 0), *b = Draw("b", 0), *c = Draw("c", 0);
    TestAnim *x = Make<TestAnim>("x");
    g->AddObject(a, nullptr);
    g->AddObject(b, nullptr);
    // The second argument is the member to insert before, so c lands between a and b.
    g->AddObject(c, b);
    // The outsider is not a member, so there is no place to insert before and x goes to the end.
    g->AddObject(x, Make<TestDraw>("outsider"));
    // A member added again keeps its place and is not doubled. Null and the group itself are
    // ignored as well.
    g->AddObject(a, nullptr);
    g->AddObject(nullptr, nullptr);
    g->AddObject(g, nullptr);
    EXPECT_EQ(Names(g), std::vector<std::string>({"a", "c", "b", "x"}));
    EXPECT_EQ(DrawNames(g), std::vector<std::string>({"a", "c", "b", "-"}));
    EXPECT_EQ(AnimNames(g), std::vector<std::string>({"x"}));

    g->RemoveObject(c);
    EXPECT_EQ(DrawNames(g), std::vector<std::string>({"a", "b", "-"}));
    OrderDraw *d = Draw("d", 0);
    // The new object takes the place of the old one, so d comes first rather than last.
    g->Replace(a, d);
    EXPECT_EQ(Names(g), std::vector<std::string>({"d", "b", "x"}));
    // Deleting a member takes it out of the group and its lists. A list that kept the pointer
    // would make the next draw or frame use a dead object.
    delete b;
    delete x;
    EXPECT_EQ(Names(g), std::vector<std::string>({"d"}));
    EXPECT_EQ(DrawNames(g), std::vector<std::string>({"d", "-"}));
    EXPECT_TRUE(AnimNames(g).empty());
    // Nothing was drawn earlier in this test, so the log holds this draw alone. It also shows that
    // the null level of detail slot is passed over.
    g->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(OrderDraw::Log(), std::vector<std::string>({"d"}));

    RndGroup *other = Make<RndGroup>("other");
    other->AddObject(c, nullptr);
    other->AddObject(d, nullptr);
    // Members already present are not added twice: merging c, d into d gives d, c.
    g->Merge(other);
    EXPECT_EQ(Names(g), std::vector<std::string>({"d", "c"}));

    // Through the property: the caches follow every edit.
    g->SetProperty(Array("(objects 0)"), DataNode(a));
    EXPECT_EQ(DrawNames(g), std::vector<std::string>({"a", "c", "-"}));
    // Inserting at index 1 puts x2 between a and c. The variable is reused because the first x was
    // deleted above.
    g->InsertProperty(Array("(objects 1)"), DataNode(x = Make<TestAnim>("x2")));
    EXPECT_EQ(AnimNames(g), std::vector<std::string>({"x2"}));
    g->RemoveProperty(Array("(objects 0)"));
    EXPECT_EQ(Names(g), std::vector<std::string>({"x2", "c"}));
    EXPECT_EQ(g->PropertySize(Array("(objects)")), 2);
    delete other;
    delete g;
}

TEST_F(GroupTest, FramesReachTheMembersOfAShownGroup) {
    RndGroup *g = Make<RndGroup>("g");
    TestAnim *a = Make<TestAnim>("a"), *b = Make<TestAnim>("b");
    a->mEnd = 40;
    b->mEnd = 25;
    g->AddObject(a, nullptr);
    g->AddObject(b, nullptr);
    // The group ends with its longest member: the larger of 40 and 25.
    EXPECT_EQ(g->EndFrame(), 40);
    g->SetFrame(10, 0.5f);
    EXPECT_EQ(a->LastFrame(), 10);
    EXPECT_EQ(b->mSets.back().blend, 0.5f);
    EXPECT_EQ(g->Frame(), 10);
    // Hiding stops the frame before it reaches the members, so both the member and the group stay
    // at 10.
    g->SetShowing(false);
    g->SetFrame(20, 1);
    EXPECT_EQ(a->LastFrame(), 10);
    EXPECT_EQ(g->Frame(), 10) << "a hidden group keeps its own frame too";
    delete g;
}

TEST_F(GroupTest, LevelOfDetailByProjectedSize) {
    RndCam *cam = Make<RndCam>("cam");
    cam->SetFrustum(1, 1000, 1.5707964f);
    // DrawShowing takes no camera, so the projected size is measured with the selected one.
    cam->Select();
    OrderDraw *member = Draw("member", 0);
    OrderDraw *lod = Draw("lod", 0);
    // Hidden on purpose: the group must still draw it when it stands in for the members, whatever
    // its own showing flag says.
    lod->SetShowing(false);
    RndGroup *g = Make<RndGroup>("g");
    g->AddObject(member, nullptr);
    g->SetSphere(Sphere(Vector3(0, 0, 0), 1));
    g->SetProperty(Symbol("lod"), DataNode(lod));
    g->SetProperty(Symbol("lod_screen_size"), DataNode(0.1f));
    struct Case {
        float distance;
        float sphere;
        bool hasLod;
        float threshold;
        const char *drawn;
    };
    // Size = radius / distance on a 90-degree camera of the whole screen's height.
    const Case cases[] = {
        {10, 1, true, 0.1f, "member"}, {20, 1, true, 0.1f, "lod"}, {20, 1, false, 0.1f, ""},
        {20, 1, true, 0, "member"},    {20, 0, true, 0.1f, "member"},
    };
    // At distance 10 the size is 1 / 10 = 0.1, which is not below the threshold, so the member is
    // drawn. At 20 it is 0.05 and the level of detail takes over, or nothing is drawn when there
    // is none. A threshold of 0 or a sphere of radius 0 turns the test off and the member is
    // drawn.
    for (const Case &c : cases) {
        g->SetLocalXfm(Translation(0, c.distance, 0));
        g->SetSphere(Sphere(Vector3(0, 0, 0), c.sphere));
        g->SetLod(c.hasLod ? lod : nullptr);
        g->SetLodScreenSize(c.threshold);
        OrderDraw::Log().clear();
        g->DrawShowing(RndDrawable::kDrawNormal);
        // An empty log becomes an empty string, so a case can also expect that nothing was drawn.
        std::string drawn = OrderDraw::Log().empty() ? "" : OrderDraw::Log()[0];
        EXPECT_EQ(drawn, c.drawn) << c.distance << " " << c.sphere << " " << c.hasLod << " " << c.threshold;
    }
    delete g;
}

TEST_F(GroupTest, EnvironmentAroundTheMembers) {
    RndEnviron *env = Make<NullEnviron>("genv");
    RndEnviron *outer = Make<NullEnviron>("outer");
    RndGroup *g = Make<RndGroup>("g");
    g->SetProperty(Symbol("environ"), DataNode(env));
    g->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "env").empty()) << "no members, no environment";
    g->AddObject(Draw("m", 0), nullptr);
    outer->Select();
    // Called to drop the entry that selecting the outer environment has just made, so the next
    // check sees only what the group does.
    TakeLog();
    g->DrawShowing(RndDrawable::kDrawNormal);
    // The group selects its own environment before the members and puts the previous one back
    // afterwards.
    EXPECT_EQ(Starting(TakeLog(), "env"), std::vector<std::string>({"env \"genv\"", "env \"outer\""}));
    env->Select();
    TakeLog();
    g->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "env").empty()) << "already current: neither selected nor restored";
    delete g;
}

TEST_F(GroupTest, Collisions) {
    RndGroup *g = Make<RndGroup>("g");
    // The plane is z = 0 facing up. A group without members answers -1, the same as one wholly
    // behind the plane.
    EXPECT_EQ(g->CollidePlane(Plane(0, 0, 1, 0)), -1);
    TestDraw *above = Make<TestDraw>("above");
    above->SetSphere(Sphere(Vector3(0, 0, 5), 1));
    TestDraw *below = Make<TestDraw>("below");
    below->SetSphere(Sphere(Vector3(0, 0, -5), 1));
    g->AddObject(above, nullptr);
    EXPECT_EQ(g->CollidePlane(Plane(0, 0, 1, 0)), 1);
    // The spheres cover z from 4 to 6 and from -6 to -4. With members on both sides the group
    // straddles the plane and answers 0.
    g->AddObject(below, nullptr);
    EXPECT_EQ(g->CollidePlane(Plane(0, 0, 1, 0)), 0);
    delete g;
}

TEST_F(GroupTest, TheSphereHoldsTheMembers) {
    RndGroup *g = Make<RndGroup>("g");
    // The group's position does not move the members, which are not its transform children. The
    // offset serves to tell world space from group space below.
    g->SetLocalXfm(Translation(10, 0, 0));
    TestDraw *above = Make<TestDraw>("above");
    above->SetSphere(Sphere(Vector3(0, 0, 5), 1));
    TestDraw *below = Make<TestDraw>("below");
    below->SetSphere(Sphere(Vector3(0, 0, -5), 1));
    g->AddObject(above, nullptr);
    g->AddObject(below, nullptr);
    Sphere s;
    // With false only the group's own stored sphere counts; with true the sphere is built from the
    // members.
    EXPECT_FALSE(g->MakeWorldSphere(s, false)) << "no sphere of its own yet";
    ASSERT_TRUE(g->MakeWorldSphere(s, true));
    EXPECT_TRUE(Near(s.center, Vector3(0, 0, 0)));
    // The centers lie 5 from the middle and each radius is 1, so the enclosing radius is 5 + 1 =
    // 6.
    EXPECT_FLOAT_EQ(s.radius, 6);
    // Kept in the group's own space, so it follows the group.
    g->UpdateSphere();
    // The world center 0 less the group's x of 10 gives -10. Moving the group to 20 then gives a
    // world center of -10 + 20 = 10.
    EXPECT_TRUE(Near(g->GetSphere().center, Vector3(-10, 0, 0)));
    EXPECT_FLOAT_EQ(g->GetSphere().radius, 6);
    g->SetLocalXfm(Translation(20, 0, 0));
    ASSERT_TRUE(g->MakeWorldSphere(s, false));
    EXPECT_TRUE(Near(s.center, Vector3(10, 0, 0)));
    delete g;
}

TEST_F(GroupTest, AGroupNeverHoldsItself) {
    RndGroup *outer = Make<RndGroup>("outer");
    RndGroup *inner = Make<RndGroup>("inner");
    RndGroup *innermost = Make<RndGroup>("innermost");
    outer->AddObject(inner, nullptr);
    inner->AddObject(innermost, nullptr);
    NoticeCatcher notices;
    // Each of the three ways in, adding, inserting through the property and setting the level of
    // detail, must be refused with one notice. A cycle would make every walk over the members
    // endless.
    innermost->AddObject(outer, nullptr);
    innermost->InsertProperty(Array("(objects 0)"), DataNode(inner));
    innermost->SetLod(outer);
    EXPECT_TRUE(innermost->Objects().empty());
    EXPECT_EQ(innermost->Lod(), nullptr);
    ASSERT_EQ(notices.Notices().size(), 3u);
    EXPECT_EQ(notices.Notices()[0], "main/innermost: main/outer leads back to it");

    // A record naming a member that holds the group.
    RndGroup *saved = Make<RndGroup>("saved");
    saved->AddObject(outer, nullptr);
    saved->AddObject(Make<TestDraw>("ok"), nullptr);
    MemStream s;
    saved->Save(s);
    // Deleting the saving group leaves its members alive, so the record can still find them by
    // name.
    delete saved;
    s.Seek(0, BinStream::kSeekBegin);
    notices.Clear();
    innermost->Load(s);
    // A refused member must still be read in full, or the fields after it would be read from the
    // wrong place.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(Names(innermost), std::vector<std::string>({"ok"}));
    EXPECT_EQ(notices.Notices().size(), 1u);
    delete outer;
    delete inner;
    delete innermost;
}

TEST_F(GroupTest, RecordRevisions) {
    TestDraw *m1 = Make<TestDraw>("m1");
    Make<TestDraw>("m2");
    Make<NullEnviron>("env");
    RndGroup *g = Make<RndGroup>("g");
    g->AddObject(m1, nullptr);
    g->AddObject(Main()->Find<TestDraw>("m2"), nullptr);
    g->SetEnv(Main()->Find<RndEnviron>("env"));
    g->SetLod(m1);
    g->SetLodScreenSize(0.25f);
    g->SetLocalXfm(Translation(1, 2, 3));
    RndGroup *back = RoundTrip(g, "back");
    EXPECT_EQ(Names(back), std::vector<std::string>({"m1", "m2"}));
    // The last m1 is the level of detail, which happens to be a member too.
    EXPECT_EQ(DrawNames(back), std::vector<std::string>({"m1", "m2", "m1"}));
    EXPECT_EQ(back->Env(), g->Env());
    EXPECT_EQ(back->LodScreenSize(), 0.25f);
    EXPECT_TRUE(Near(back->LocalXfm().v, Vector3(1, 2, 3)));

    // Older records: no level of detail before 12, no members of their own before 11, no object
    // part before 8.
    const int revs[] = {11, 10, 7};
    for (int rev : revs) {
        RndGroup *old = Make<RndGroup>("old");
        // A value that no record here holds: an older record has no such field, so loading it must
        // leave the 9 alone.
        old->SetLodScreenSize(9);
        Image im;
        im.Int(rev);
        if (rev >= 8) im.ObjectPart();
        im.Int(4).Float(0).Int(0);
        MemStream trans;
        // A transformable part without an object part of its own, as inside any class but Trans.
        TestDraw plain;
        plain.RndTransformable::Save(trans);
        for (int i = 0; i < trans.BufferSize(); i++) im.Byte((unsigned char)trans.Buffer()[i]);
        im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        // The member count and names come first, then the environment.
        if (rev >= 11) im.Int(1).Str("m2").Str("env");
        old->Load(im.Stream());
        // Catches a revision branch that reads too much or too little even when the fields come
        // out right.
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_EQ(old->Objects().size(), rev >= 11 ? 1 : 0) << rev;
        EXPECT_EQ(old->LodScreenSize(), 9) << rev;
        delete old;
    }
    // Drawable records of revisions 0 and 1 held the members: an environment, a camera, others.
    NoticeCatcher notices;
    Make<RndCam>("cam");
    RndGroup *first = Make<RndGroup>("first");
    Image d;
    // Of the four names, env becomes the group's environment, cam is dropped, and m2 and m1 become
    // members in the order given.
    d.Int(0).Byte(1).Int(4).Str("m2").Str("env").Str("cam").Str("m1");
    // The qualified call reads only the drawable part, yet the members it names still arrive in
    // the group.
    first->RndDrawable::Load(d.Stream());
    EXPECT_EQ(Names(first), std::vector<std::string>({"m2", "m1"}));
    EXPECT_EQ(first->Env(), g->Env());
    Image again;
    // A revision 1 record carries four floats after the names, which revision 0 lacks. The group
    // already has an environment, so env is refused with a notice, even though it is the same one.
    again.Int(1).Byte(1).Int(2).Str("env").Str("m2").Floats({0, 0, 0, 0});
    first->RndDrawable::Load(again.Stream());
    EXPECT_EQ(Names(first), std::vector<std::string>({"m1", "m2"})) << "a member named again goes to the end";
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "first won't set env");
    Image missing;
    missing.Int(0).Byte(1).Int(1).Str("nowhere");
    EXPECT_FAILS_WITH(first->RndDrawable::Load(missing.Stream()), "Could not find nowhere");

    Image newer;
    // A revision above the newest known is refused before anything changes, so the group keeps its
    // two members.
    newer.Int(13);
    notices.Clear();
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new Group");
    EXPECT_EQ(back->Objects().size(), 2);
    delete first;
    delete back;
    delete g;
}

TEST_F(GroupTest, Copies) {
    RndGroup *g = Make<RndGroup>("g");
    g->AddObject(Draw("a", 0), nullptr);
    g->SetLodScreenSize(3);
    RndGroup *instance = Make<RndGroup>("instance");
    instance->AddObject(Draw("b", 0), nullptr);
    // An instance copy takes plain settings such as the screen size but keeps the members it had.
    // A full copy takes the members and rebuilds the draw list from them.
    instance->Copy(g, Orv::kCopyInstance);
    EXPECT_EQ(Names(instance), std::vector<std::string>({"b"}));
    EXPECT_EQ(instance->LodScreenSize(), 3);
    RndGroup *full = Make<RndGroup>("full");
    full->Copy(g, Orv::kCopyFull);
    EXPECT_EQ(Names(full), std::vector<std::string>({"a"}));
    EXPECT_EQ(DrawNames(full), std::vector<std::string>({"a", "-"}));
    delete g;
    delete instance;
    delete full;
}

} // namespace
