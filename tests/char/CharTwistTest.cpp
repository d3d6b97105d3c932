/*
 * Spreads a limb's twist over helper bones through two pollables, one for the forearm and one for
 * the upper arm. The fixture builds an arm and two pairs of twist bones; the tests turn a bone by
 * a known angle, call Poll and measure the twist bones' local matrices. In the expected products
 * the twist is the left factor and the swing the right one. The last test covers absent bones,
 * records, copies and dependencies.
 */
#include "CharTestSupport.h"
#include "char/CharTwist.h"
#include "math/Rot.h"
#include <cmath>

namespace {

const float kDeg = 0.0174532924f;

bool NearM(const Orv::Matrix3 &a, const Orv::Matrix3 &b, float eps = 1e-4f) {
    return Near(a.x, b.x, eps) && Near(a.y, b.y, eps) && Near(a.z, b.z, eps);
}

Orv::Matrix3 Times(const Orv::Matrix3 &a, const Orv::Matrix3 &b) {
    Orv::Matrix3 out;
    Multiply(a, b, out);
    return out;
}

// An upper arm swung off its parent's axis, a forearm under it, and the twist bones.
class CharTwistTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        MakeRotMatrix(Vector3(0.2f, 0.4f, -0.3f), mSwing);
        mUpper = Bone("upper", Main(), Vector3(0, 0, 0));
        mFore = Bone("fore", Main(), Vector3(10, 0, 0), mUpper);
        // Bone sets a position only, so the swing is added here; foreTwist1 has to reproduce it
        // along with its share of the twist.
        mFore->SetLocalXfm(Transform(mSwing, Vector3(10, 0, 0)));
        mHand = Bone("hand", Main(), Vector3(8, 0, 0), mFore);
        mForeTwist1 = Bone("foreTwist1", Main(), Vector3(0, 0, 0), mUpper);
        mForeTwist2 = Bone("foreTwist2", Main(), Vector3(1, 2, 3), mForeTwist1);
        mTwist1 = Bone("upperTwist1", Main(), Vector3(0, 0, 0));
        mTwist2 = Bone("upperTwist2", Main(), Vector3(0, 0, 0), mTwist1);
    }
    // The hand twisted about its long axis after a swing of that axis.
    void TwistHand(float degrees) {
        // The added swing about z means the twist has to be separated from it, not just read off a
        // pure x rotation.
        Orv::Matrix3 swing;
        MakeRotMatrix(Vector3(0, 0, 0.3f), swing);
        mHand->SetLocalXfm(Transform(Times(RotX(degrees * kDeg), swing), Vector3(8, 0, 0)));
    }
    Orv::Matrix3 mSwing;
    RndTransformable *mUpper, *mFore, *mHand, *mForeTwist1, *mForeTwist2, *mTwist1, *mTwist2;
};

TEST_F(CharTwistTest, TheForearmTwistTakesAThirdOfTheWrappedHandTwist) {
    const struct {
        const char *what;
        float handTwist, offset, share;
    } cases[] = {
        {"no twist", 0, 0, 0},
        {"a full turn of offset", 0, 360, 0},
        {"90 degrees", 90, 0, 30},
        {"90 and an offset", 60, 30, 30},
        // 180 wraps to -180 before the third.
        {"a half turn", 180, 0, -60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Hand twist and offset are added, wrapped and then cut to a third: 60 + 30 = 90 gives 30,
        // and 0 + 360 wraps to 0.
        TwistHand(c.handTwist);
        CharForeTwist *t = Make<CharForeTwist>("foreTwist");
        t->Set(mHand, mForeTwist2, c.offset);
        t->Poll();
        EXPECT_NEAR(MeasureTwist(mForeTwist2->LocalXfm().m), c.share * kDeg, 2e-3f);
        EXPECT_TRUE(NearM(mForeTwist1->LocalXfm().m, Times(mForeTwist2->LocalXfm().m, mSwing), 1e-5f));
        // The sine table's own error near its peak is what the tolerance allows for.
        EXPECT_TRUE(NearM(mForeTwist2->LocalXfm().m, RotX(c.share * kDeg), 2e-3f));
        // With no angle at all the matrices must come out nearly exact, so the tolerance tightens
        // from 2e-3 to 1e-5.
        if (c.handTwist == 0 && c.offset == 0) {
            EXPECT_TRUE(NearM(mForeTwist2->LocalXfm().m, Orv::Matrix3(), 1e-5f));
            EXPECT_TRUE(NearM(mForeTwist1->LocalXfm().m, mSwing, 1e-5f));
        }
        // Only x moves, to half the hand's.
        EXPECT_EQ(mForeTwist2->LocalXfm().v, Vector3(4, 2, 3));
        delete t;
    }
}

TEST_F(CharTwistTest, TheUpperArmTwistIsSharedByHowTheTwistBonesHang) {
    Orv::Matrix3 swing;
    MakeRotMatrix(Vector3(0, 0, -0.5f), swing);
    Orv::Matrix3 upper = Times(RotX(90 * kDeg), swing);
    mUpper->SetLocalXfm(Transform(upper, Vector3(0, 0, 0)));
    CharUpperTwist *t = Make<CharUpperTwist>("upperTwist");
    t->Set(mUpper, mTwist1, mTwist2);
    // The measured angle, not a flat 90, feeds the expectations, so sine-table error in building
    // the pose does not count against the result.
    float a = MeasureTwist(upper);
    ASSERT_NEAR(a, 90 * kDeg, 2e-3f);
    // Chained: about a third and two thirds, by the exact constants.
    t->Poll();
    EXPECT_TRUE(NearM(mTwist1->LocalXfm().m, Times(RotX(a * -0.666000009f), upper), 1e-5f));
    EXPECT_TRUE(NearM(mTwist2->LocalXfm().m, RotX(a * 0.333000004f), 1e-5f));
    // Twist1 takes off 59.94 of the 90 degrees and keeps about 30; twist2 hangs under it and adds
    // 29.97, reaching about 60.
    EXPECT_NEAR(a * -0.666000009f / kDeg, -59.94f, 0.2f);
    EXPECT_NEAR(MeasureTwist(mTwist2->LocalXfm().m) / kDeg, 29.97f, 0.2f);
    // Side by side: twist2 keeps half, twist1 none.
    mTwist2->SetTransParent(nullptr, false);
    // Twist2 no longer inherits twist1's turn, so it carries its whole share itself, about 45 of
    // the 90 degrees.
    t->Poll();
    EXPECT_NEAR(MeasureTwist(mTwist1->LocalXfm().m), 0, 2e-3f);
    EXPECT_NEAR(MeasureTwist(mTwist2->LocalXfm().m), a * 0.5f, 2e-3f);
    EXPECT_EQ(mTwist2->LocalXfm().v, Vector3(0, 0, 0));
}

TEST_F(CharTwistTest, MissingBonesLeaveThePoseAndRecordsRoundTrip) {
    TwistHand(90);
    CharForeTwist *f = Make<CharForeTwist>("foreTwist");
    f->Set(mHand, nullptr, 0);
    f->Poll();
    CharUpperTwist *u = Make<CharUpperTwist>("upperTwist");
    // One absent bone is enough to stop the work: twist1 is given here and still keeps its pose.
    u->Set(mUpper, mTwist1, nullptr);
    u->Poll();
    EXPECT_EQ(mTwist1->LocalXfm(), Translation(0, 0, 0));
    EXPECT_EQ(mForeTwist2->LocalXfm(), Translation(1, 2, 3));

    Image fore;
    // The order is revision, object part, offset, then hand and twist bone by name. The names
    // resolve to the fixture's bones, and the loader must consume the whole record.
    fore.Int(1).ObjectPart().Float(30).Str("hand").Str("foreTwist2");
    f->Load(fore.Stream());
    EXPECT_TRUE(fore.AllRead());
    EXPECT_EQ(Send(f, "(get offset)").Float(), 30);
    EXPECT_EQ(Send(f, "(get twist2)").GetObj(), mForeTwist2);
    Image upper;
    upper.Int(1).ObjectPart().Str("upper").Str("upperTwist1").Str("upperTwist2");
    u->Load(upper.Stream());
    EXPECT_TRUE(upper.AllRead());
    CharUpperTwist *back = RoundTrip(u, "back");
    EXPECT_EQ(Send(back, "(get twist2)").GetObj(), mTwist2);
    CharForeTwist *copy = Make<CharForeTwist>("copy");
    copy->Copy(f, Orv::kCopyFull);
    EXPECT_EQ(Send(copy, "(get hand)").GetObj(), mHand);
    std::list<Orv::Object *> changedBy, change;
    // The upper arm is read and not written, while both twist bones are written and not read.
    u->PollDeps(changedBy, change);
    EXPECT_EQ(changedBy, (std::list<Orv::Object *>{mUpper}));
    EXPECT_EQ(change, (std::list<Orv::Object *>{mTwist1, mTwist2}));
}

} // namespace
