/*
 * Checks how RndAnimFilter maps its own frames onto those of a target animatable. The tests set a
 * filter up through properties, copies or loaded records, drive it with SetFrame, and read the
 * outcome from a TestAnim target, which logs the frames and blends it receives. Taking a target
 * also gives the filter that target's range, so a test that wants another range sets start and end
 * after SetAnim. Both SetAnim and Load are expected to turn down a target that leads back to the
 * filter.
 */
#include "RndTestSupport.h"
#include "render/AnimFilter.h"
#include "render/Group.h"
#include "support/Failure.h"

namespace {

class AnimFilterTest : public RndTest {
protected:
    // The range has to be set before a filter takes the animatable, because that is when the
    // filter picks it up. The name matters as well: the records in RecordsAndCopies look their
    // target up as "target".
    TestAnim *Target(float start, float end, int rate = 0) {
        TestAnim *a = Make<TestAnim>("target");
        a->mStart = start;
        a->mEnd = end;
        a->SetRate(rate);
        return a;
    }
};

TEST_F(AnimFilterTest, MappingFrames) {
    struct Case {
        const char *name;
        float start, end, scale, offset, period;
        int type;
        float startFrame, endFrame;
        std::vector<std::pair<float, float> > frames;
    };
    // In the loop over 10 to 20, frame 25 is 15 past the start, which wraps to 5 and gives 15.
    // Ping-pong over 0 to 10 has a cycle of 20, so 15 is 5 past the turn and gives 5; 3e9 is a
    // whole number of cycles and too big for a 32-bit int. Backwards at scale 2 the target frame
    // is 10 - 2 * frame, so -5 gives 20. With offset 40, frame 70 becomes 110 and is clamped to
    // 100.
    const Case cases[] = {
        {"defaults pass frames through, clamped", 0, 100, 1, 0, 0, RndAnimFilter::kRange, 0, 100,
         {{50, 50}, {150, 100}, {-3, 0}}},
        {"a loop wraps both ways", 10, 20, 1, 0, 0, RndAnimFilter::kLoop, 10, 20, {{25, 15}, {5, 15}, {20, 10}}},
        {"ping-pong goes there and back", 0, 10, 1, 0, 0, RndAnimFilter::kPingPong, 0, 20,
         {{0, 0}, {5, 5}, {10, 10}, {15, 5}, {20, 0}, {25, 5}, {3e9f, 0}}},
        {"backwards, faster", 20, 10, 2, 0, 0, RndAnimFilter::kRange, -5, 0, {{-5, 20}, {-2.5f, 15}, {0, 10}}},
        {"a period fits the range into it", 0, 60, 1, 0, 2, RndAnimFilter::kRange, 0, 60, {{30, 30}, {60, 60}}},
        {"an offset moves into the range", 0, 100, 1, 40, 0, RndAnimFilter::kRange, -40, 60, {{0, 40}, {70, 100}}},
        {"ping-pong over no range holds the start", 7, 7, 1, 0, 0, RndAnimFilter::kPingPong, 7, 14, {{0, 7}, {9, 7}}},
        {"an unknown type only maps", 0, 10, 1, 0, 0, 9, 0, 10, {{15, 15}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestAnim *target = Target(0, 100);
        RndAnimFilter *f = Make<RndAnimFilter>("f");
        f->SetAnim(target);
        // Set after SetAnim, which would otherwise replace start and end with the target's 0 and
        // 100.
        f->SetProperty(Symbol("start"), DataNode(c.start));
        f->SetProperty(Symbol("end"), DataNode(c.end));
        f->SetProperty(Symbol("scale"), DataNode(c.scale));
        f->SetProperty(Symbol("offset"), DataNode(c.offset));
        f->SetProperty(Symbol("period"), DataNode(c.period));
        f->SetProperty(Symbol("type"), DataNode(c.type));
        EXPECT_FLOAT_EQ(f->StartFrame(), c.startFrame);
        EXPECT_FLOAT_EQ(f->EndFrame(), c.endFrame);
        // The unknown type 9 counts as looping too, although its frames neither wrap nor clamp.
        EXPECT_EQ(f->Loop(), c.type > 0);
        for (const auto &fr : c.frames) {
            f->SetFrame(fr.first, 0.5f);
            EXPECT_FLOAT_EQ(target->LastFrame(), fr.second) << "filter frame " << fr.first;
            EXPECT_EQ(target->mSets.back().blend, 0.5f);
            // The filter keeps the frame it was given, not the mapped one: after 150 in the first
            // case it still says 150 while the target is at 100.
            EXPECT_EQ(f->Frame(), fr.first);
        }
        delete f;
        delete target;
    }
}

TEST_F(AnimFilterTest, TargetAndProperties) {
    TestAnim *target = Target(5, 25, RndAnimatable::k1_fpb);
    RndAnimFilter *f = Make<RndAnimFilter>("f");
    EXPECT_EQ(f->StartFrame(), 0);
    EXPECT_EQ(f->EndFrame(), 0);
    f->SetFrame(3, 1);
    EXPECT_EQ(f->Frame(), 3) << "without a target only the frame is kept";
    f->SetProperty(Symbol("anim"), DataNode(target));
    EXPECT_EQ(f->Anim(), target);
    EXPECT_EQ(f->Rate(), RndAnimatable::k1_fpb);
    EXPECT_EQ(f->Start(), 5);
    EXPECT_EQ(f->End(), 25);
    EXPECT_EQ(f->AnimTarget(), target);
    EXPECT_EQ(f->Property(Symbol("anim"))->GetObj(), target);
    // The sign of the scale is dropped. Playing backwards is expressed by a start above the end
    // instead.
    f->SetProperty(Symbol("scale"), DataNode(-3));
    EXPECT_EQ(f->ScaleValue(), 3);
    TestDraw *notAnim = Make<TestDraw>("d");
    // Setting an object that is not an animatable clears the target rather than keeping the old
    // one.
    f->SetProperty(Symbol("anim"), DataNode(notAnim));
    EXPECT_EQ(f->Anim(), nullptr);
    f->SetAnim(target);
    std::list<RndAnimatable *> children;
    f->ListAnimChildren(children);
    EXPECT_EQ(children, std::list<RndAnimatable *>({target}));
    // The filter's reference is cleared when the target dies, so the target may be deleted first.
    delete target;
    EXPECT_EQ(f->Anim(), nullptr);
    delete f;
}

// A refused SetAnim returns false, leaves a notice and keeps the earlier target.
TEST_F(AnimFilterTest, ATargetThatLeadsBackIsRefused) {
    TestAnim *target = Target(0, 10);
    RndAnimFilter *f = Make<RndAnimFilter>("f");
    RndAnimFilter *g = Make<RndAnimFilter>("g");
    RndGroup *group = Make<RndGroup>("group");
    NoticeCatcher notices;
    EXPECT_FALSE(f->SetAnim(f));
    // Accepted because f has no target yet, so there is no way back to g.
    EXPECT_TRUE(g->SetAnim(f));
    f->SetAnim(target);
    group->AddObject(g, nullptr);
    // f -> group -> g -> f would never end.
    EXPECT_FALSE(f->SetAnim(group));
    EXPECT_EQ(f->Anim(), target);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "main/f: main/f leads back to it");
    EXPECT_EQ(notices.Notices()[1], "main/f: main/group leads back to it");
    f->SetFrame(1, 1);

    // Loaded: a target that leads back is dropped. h drives loop, whose record names h.
    f->SetAnim(nullptr);
    RndAnimFilter *loop = Make<RndAnimFilter>("loop");
    RndAnimFilter *h = Make<RndAnimFilter>("h");
    h->SetAnim(loop);
    Image im;
    // Revision 1, the object part, an animatable record of revision 4 (frame 0, rate 0), the
    // target's name, four floats, then the type and the period.
    im.Int(1).ObjectPart().Int(4).Float(0).Int(0).Str("h").Floats({1, 0, 0, 10}).Int(0).Float(0);
    notices.Clear();
    loop->Load(im.Stream());
    // Dropping the target must not cut the reading short: the rest of the record is still
    // consumed.
    EXPECT_TRUE(im.AllRead());
    EXPECT_EQ(loop->Anim(), nullptr);
    EXPECT_EQ(notices.Notices().size(), 1u);
    delete f;
    delete g;
    delete h;
    delete loop;
    delete group;
    delete target;
}

TEST_F(AnimFilterTest, SafeAnims) {
    ObjectDir *dir = Make<ObjectDir>("dir");
    TestAnim *target = Make<TestAnim>("target", dir);
    RndAnimFilter *f = Make<RndAnimFilter>("f", dir);
    f->SetAnim(target);
    RndGroup *holder = Make<RndGroup>("holder", dir);
    holder->AddObject(f, nullptr);
    RndGroup *other = Make<RndGroup>("other", dir);
    // The last 0 only holds a place; node 2 is replaced with an object before each Handle.
    DataArray *msg = Array("(0 safe_anims 0)");
    msg->Node(2) = DataNode(dir);
    DataNode result = f->Handle(msg, true);
    DataArray *a = result.Array();
    ASSERT_EQ(a->Size(), 3);
    // The two candidates may come in either order, but the empty choice is last. The filter itself
    // and holder, which leads back to it through its member, are left out.
    std::vector<Orv::Object *> got = {a->GetObj(0), a->GetObj(1)};
    EXPECT_NE(std::find(got.begin(), got.end(), target), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), other), got.end());
    EXPECT_EQ(a->GetObj(2), nullptr);

    msg->Node(2) = DataNode(target);
    DataNode none = f->Handle(msg, true);
    EXPECT_EQ(none.Array()->Size(), 1) << "not a directory: just the empty choice";

    // More candidates than the array's first room.
    ObjectDir *big = Make<ObjectDir>("big");
    big->Reserve(1500, 20000);
    for (int i = 0; i < 700; i++) Make<TestAnim>(MakeString("a%d", i), big);
    msg->Node(2) = DataNode(big);
    DataNode manyNode = f->Handle(msg, true);
    DataArray *many = manyNode.Array();
    // The 700 animatables plus the empty choice.
    ASSERT_EQ(many->Size(), 701);
    EXPECT_EQ(many->GetObj(700), nullptr);
    delete big;
    delete dir;
}

TEST_F(AnimFilterTest, RecordsAndCopies) {
    TestAnim *target = Target(0, 50);
    RndAnimFilter *f = Make<RndAnimFilter>("f");
    f->SetAnim(target);
    f->SetProperty(Symbol("type"), DataNode(2));
    f->SetProperty(Symbol("period"), DataNode(4));
    f->SetProperty(Symbol("offset"), DataNode(3));
    f->SetFrame(6, 1);
    RndAnimFilter *back = RoundTrip(f, "back");
    EXPECT_EQ(back->Anim(), target);
    EXPECT_EQ(back->FilterType(), 2);
    EXPECT_EQ(back->Period(), 4);
    EXPECT_EQ(back->Offset(), 3);
    EXPECT_EQ(back->End(), 50);
    EXPECT_EQ(back->Frame(), 6);

    const struct {
        unsigned char loop;
        int type;
    } old[] = {{1, RndAnimFilter::kLoop}, {0, RndAnimFilter::kRange}};
    for (const auto &o : old) {
        RndAnimFilter *g = Make<RndAnimFilter>("g");
        // A value the record does not hold, so it shows whether Load leaves the period alone.
        g->SetProperty(Symbol("period"), DataNode(9));
        Image im;
        // Revision 0 ends in a loop byte where revision 1 has a type and a period. The third float
        // is the start.
        im.Int(0).ObjectPart().Int(4).Float(0).Int(0).Str("target").Floats({2, 1, 10, 20}).Byte(o.loop);
        g->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(g->FilterType(), o.type);
        EXPECT_EQ(g->Period(), 9) << "revision 0 has no period";
        EXPECT_EQ(g->Start(), 10);
        delete g;
    }
    NoticeCatcher notices;
    Image newer;
    // A revision above 1 is reported and Load gives up, leaving the type at 2.
    newer.Int(2).Int(0);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new AnimFilter");
    EXPECT_EQ(back->FilterType(), 2);

    RndAnimFilter *copy = Make<RndAnimFilter>("copy");
    copy->Copy(f, Orv::kCopyMerge);
    EXPECT_EQ(copy->Anim(), nullptr) << "a merge takes only the frame and rate";
    EXPECT_EQ(copy->Frame(), 6);
    copy->Copy(f, Orv::kCopyFull);
    EXPECT_EQ(copy->Anim(), target);
    EXPECT_EQ(copy->Period(), 4);
    delete copy;
    delete back;
    delete f;
    delete target;
}

} // namespace
