/*
 * Writes CamShot records by hand, in the layout each revision used, and loads them to see what
 * shot comes out. TwoPoses covers the early layout with a pair of camera poses, Keyframed the
 * later one with a keyframe list. The order of their calls is the byte layout, so a line moved or
 * left out shifts everything read after it. Loads that should succeed also check that the stream
 * was read to its end. The first test goes through Save instead, and the last feeds counts and a
 * revision that Load must refuse.
 */
#include "WorldTestSupport.h"

namespace {

class RecordTest : public WorldTest {
protected:
    void Target(Image &im, const char *name) { im.Int(20).Str(name).Str(""); }
    // A shot record of an old revision holding two camera poses a move time apart.
    Image TwoPoses(int rev, float moveTime, float fov) {
        Image im;
        im.Int(rev);
        // Revision 0 has no object part. The closing 0 stands where Keyframed writes 1 followed by
        // its keyframe count.
        if (rev > 0) im.ObjectPart().Int(4).Float(0).Int(0);
        im.Floats({fov, fov});
        Transform a = Translation(1, 2, 3), b = Translation(4, 5, 6);
        for (const Transform *t : {&a, &b}) {
            im.Floats({t->m.x.x, t->m.x.y, t->m.x.z, t->m.y.x, t->m.y.y, t->m.y.z, t->m.z.x, t->m.z.y, t->m.z.z});
            im.Floats({t->v.x, t->v.y, t->v.z});
        }
        im.Floats({0.1f, 0.2f, 0.3f, 0.4f}).Float(0).Float(moveTime).Float(2).Float(500).Byte(0);
        // The middle value is the far blur the test looks for: 0.5 at revision 12, while revision
        // 9 lacks the group and ends with 1.
        if (rev >= 10) im.Floats({0.25f, 0.5f, 0.75f});
        if (rev < 4) im.Byte(1);
        im.Float(0.5f).Float(-1);
        im.Int(1);
        Target(im, "t");
        Target(im, "");
        if (rev >= 11) im.Byte(1);
        im.Str("");
        if (rev >= 2) im.Float(0);
        if (rev >= 3) im.Str("old").Float(1);
        if (rev >= 5) im.Int(1).Int(3).Int(4);
        if (rev >= 8) im.Int(-1);
        if (rev >= 6) im.Int(0);
        if (rev >= 12) im.Str("");
        return im;
    }
    // A keyframe-list record of revision 13 or later with one keyframe.
    Image Keyframed(int rev, int keyCount, float farBlur) {
        Image im;
        im.Int(rev).ObjectPart().Int(4).Float(0).Int(1).Int(keyCount);
        // A negative count is written as it is but followed by no keyframes, for the test of
        // refused counts.
        for (int i = 0; i < std::max(keyCount, 0); i++) {
            im.Floats({30, 0, 0, 1.0f}).Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}).Floats({0, 0});
            im.Floats({0.5f, farBlur, 0.9f}).Int(0);
            Target(im, "");
            im.Byte(0);
            // From revision 18 the shake sits in each keyframe, frequency second. Revisions 16 and
            // 17 store it once for the shot, frequency first, and only 17 adds the angles.
            if (rev >= 18) im.Floats({0.3f, 0.2f, 1, 2});
        }
        im.Byte(0).Float(0).Float(1).Float(1000).Byte(0).Float(0.9f).Float(-1).Str("").Float(0).Str("wide").Float(1);
        im.Int(0).Int(-1).Int(0).Str("");
        if (rev == 14) im.Int(0).Int(0).Int(0);
        if (rev == 16 || rev == 17) im.Floats({0.7f, 0.8f});
        if (rev == 17) im.Floats({5, 6});
        if (rev >= 20) im.Str("");
        return im;
    }
};

TEST_F(RecordTest, AShotSavedReadsBackWhole) {
    RndTransformable *t = Marker("t", Vector3(1, 2, 3));
    Spotlight *spot = Make<Spotlight>("spot", mVenue);
    TestDraw *wall = Make<TestDraw>("wall", mVenue);
    CamShot *s = Shot("s", "close", {{10, 5}, {20, 0}}, 2);
    s->SetProperty(Symbol("fade_time"), DataNode(0.25f));
    s->SetProperty(Symbol("glow_spot"), DataNode(spot));
    s->SetProperty(Symbol("clamp_height"), DataNode(1.5f));
    s->InsertProperty(Array("(hide_list 0)"), DataNode(wall));
    CamShotFrame &k = s->Keyframes()[1];
    k.mTargets.Resize(1);
    k.mTargets[0].mEntity = t;
    k.mScreenOffset.Set(0.3f, -0.2f);
    k.mShakeNoiseAmp = 0.4f;
    k.mShakeMaxAngle.Set(2, 3);
    k.mFarBlurMultiplier = 0.5f;
    MemStream rec;
    s->Save(rec);
    CamShot *back = Make<CamShot>("back", mVenue);
    rec.Seek(0, BinStream::kSeekBegin);
    back->Load(rec);
    EXPECT_TRUE(rec.Eof());
    EXPECT_EQ(back->Category(), Symbol("close"));
    EXPECT_EQ(back->SelectionWeight(), 2);
    EXPECT_EQ(back->FadeTime(), 0.25f);
    EXPECT_EQ(back->ClampHeight(), 1.5f);
    // The two keyframes given to Shot add up to 10 + 5 + 20 + 0.
    EXPECT_EQ(back->Duration(), 35);
    ASSERT_EQ(back->Keyframes().size(), 2u);
    const CamShotFrame &bk = back->Keyframes()[1];
    ASSERT_EQ(bk.mTargets.size(), 1u);
    EXPECT_EQ(bk.mTargets[0].mEntity.Ptr(), t);
    EXPECT_EQ(bk.mScreenOffset.x, 0.3f);
    EXPECT_EQ(bk.mShakeNoiseAmp, 0.4f);
    EXPECT_EQ(bk.mShakeMaxAngle.y, 3);
    EXPECT_EQ(bk.mFarBlurMultiplier, 0.5f);
    EXPECT_TRUE(back->mValid);
}

TEST_F(RecordTest, OldTwoPoseRecordsBecomeKeyframes) {
    Marker("t", Vector3(0, 10, 0));
    // A move time of 0 leaves one keyframe, made from the second pose; 3 gives two, and the
    // duration equals the move time. The stored field of view of 1 is kept from revision 9 on and
    // comes back as 0.77769 at 8 and 3.
    const struct {
        int rev;
        float moveTime;
        size_t keys;
        float duration;
        float fov;
        float far;
    } kCases[] = {
        {12, 0, 1, 0, 1.0f, 0.5f},        {12, 3, 2, 3, 1.0f, 0.5f},     {9, 3, 2, 3, 1.0f, 1.0f},
        {8, 3, 2, 3, 0.77769f, 1.0f},     {3, 0, 1, 0, 0.77769f, 1.0f},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rev);
        CamShot *s = Make<CamShot>("s", mVenue);
        Image im = TwoPoses(c.rev, c.moveTime, 1.0f);
        s->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_EQ(s->Keyframes().size(), c.keys);
        EXPECT_EQ(s->Duration(), c.duration);
        const CamShotFrame &last = s->Keyframes().back();
        EXPECT_NEAR(last.mFieldOfView, c.fov, 1e-4);
        EXPECT_EQ(last.mOffsetXfm.v.x, 4);
        EXPECT_EQ(last.mFarBlurMultiplier, c.far);
        // TwoPoses stores 0.5 in every revision, but before 7 the shot is expected to have 0.9.
        EXPECT_EQ(s->Filter(), c.rev < 7 ? 0.9f : 0.5f);
        if (c.keys == 2) {
            EXPECT_EQ(s->Keyframes()[0].mOffsetXfm.v.x, 1);
        }
        // Two targets are written, "t" and one without a name; the nameless one must not survive
        // the load.
        ASSERT_EQ(last.mTargets.size(), 1u);
        EXPECT_TRUE(last.mTargets[0].Resolve());
        // A selection read before revision 8 belongs to no known build of the crowd.
        EXPECT_EQ(s->CrowdChars().empty(), c.rev < 8);
        delete s;
    }
}

TEST_F(RecordTest, KeyframedRevisionsReadTheirOwnExtras) {
    // Keyframed stores a far blur of 0.5 every time, yet up to revision 18 the keyframe is
    // expected to have 1.
    const struct {
        int rev;
        float far;
        float freq;
        float angle;
    } kCases[] = {{20, 0.5f, 0.2f, 2}, {19, 0.5f, 0.2f, 2}, {18, 1.0f, 0.2f, 2}, {17, 1.0f, 0.7f, 6},
                  {16, 1.0f, 0.7f, 0},  {14, 1.0f, 0, 0}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rev);
        CamShot *s = Make<CamShot>("s", mVenue);
        Image im = Keyframed(c.rev, 1, 0.5f);
        s->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_EQ(s->Keyframes().size(), 1u);
        EXPECT_EQ(s->Keyframes()[0].mFarBlurMultiplier, c.far);
        EXPECT_EQ(s->Keyframes()[0].mShakeNoiseFreq, c.freq);
        EXPECT_EQ(s->Keyframes()[0].mShakeMaxAngle.y, c.angle);
        EXPECT_EQ(s->Category(), Symbol("wide"));
        delete s;
    }
}

TEST_F(RecordTest, BadCountsAndNewRevisionsAreRefused) {
    // One shot takes all three loads, so a refused load must leave it fit to be loaded again.
    CamShot *s = Make<CamShot>("s", mVenue);
    Image neg = Keyframed(20, -2, 1);
    EXPECT_FAILS_WITH(s->Load(neg.Stream()), "Bad count -2");
    // A count past the stream's end.
    Image past;
    past.Int(20).ObjectPart().Int(4).Float(0).Int(1).Int(1000000);
    EXPECT_FAILS_WITH(s->Load(past.Stream()), "Bad count 1000000");
    Image newer;
    // A revision past 20 ends in a single notice, not in a failure like the bad counts.
    newer.Int(21).Int(0);
    NoticeCatcher notices;
    s->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Can't load CamShot"), std::string::npos);
}

} // namespace
