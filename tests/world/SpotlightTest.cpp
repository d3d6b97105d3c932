#include "WorldTestSupport.h"
#include "math/Rot.h"
#include "world/LightPreset.h"

namespace {

class SpotlightTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mSpot = Make<Spotlight>("spot", mVenue);
        mTarget = Marker("t", Vector3(0, 10, 0));
        mSpot->SetProperty(Symbol("target"), DataNode(mTarget));
    }
    Vector3 Aim() { return mSpot->WorldXfm().m.y; }
    void Move(RndTransformable *t, const Vector3 &at) {
        Transform x = t->LocalXfm();
        x.v = at;
        t->SetLocalXfm(x);
    }
    Spotlight *mSpot = nullptr;
    RndTransformable *mTarget = nullptr;
};

TEST_F(SpotlightTest, TheFirstAimSnapsAndLaterOnesAreDamped) {
    mSpot->SetProperty(Symbol("damping_constant"), DataNode(0.5f));
    Clock(0, 0);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    Move(mTarget, Vector3(0, 0, -10));
    // A second at 0.5: half the turn from +y to -z.
    Clock(1, 0);
    Clock(2, 0);
    mSpot->Poll();
    float h = std::sqrt(0.5f);
    EXPECT_TRUE(Near(Aim(), Vector3(0, h, -h), 1e-3f));
    // Undamped, it turns all the way at once.
    mSpot->SetProperty(Symbol("damping_constant"), DataNode(1.0f));
    Move(mTarget, Vector3(0, 0, -11));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, -1)));
}

TEST_F(SpotlightTest, DarkLampsAndUnmovedTargetsAreLeftAlone) {
    mSpot->Poll();
    // The lamp moves, the target does not: no new aim.
    Move(mSpot, Vector3(5, 0, 0));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    // Dark, it does not aim even when the target moves.
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 0);
    Move(mTarget, Vector3(5, 0, 10));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, 1)));
}

TEST_F(SpotlightTest, DirectionsWithoutLengthOrUpKeepTheRotation) {
    const Vector3 kAts[] = {Vector3(0, 0, 0), Vector3(7, 0, 0), Vector3(-3, 0, 0)};
    for (const Vector3 &at : kAts) {
        SCOPED_TRACE(at.x);
        RndTransformable *t = Marker("odd", at);
        Orv::Matrix3 m;
        m.Identity();
        m.x.x = 42;
        EXPECT_FALSE(mSpot->CalculateDirection(t, m));
        EXPECT_EQ(m.x.x, 42);
        delete t;
    }
    // A lamp aimed at itself keeps its rotation and stays finite.
    mSpot->SetProperty(Symbol("target"), DataNode(mSpot));
    mSpot->Poll();
    EXPECT_TRUE(std::isfinite(Aim().x));
}

TEST_F(SpotlightTest, PresetsBlendTheRotationInAtTheNextPoll) {
    LightPreset::SpotlightEntry e(mSpot);
    e.mIntensity = 0;
    e.mColor = 0xff0000;
    Orv::Matrix3 down;
    MakeRotMatrix(Vector3(0, 0, -1), Vector3(0, 1, 0), down);
    e.mDirection.Set(down);
    mSpot->AnimateFromPreset(e, 0.5f);
    EXPECT_FLOAT_EQ(mSpot->Intensity(), 0.5f);
    EXPECT_FLOAT_EQ(mSpot->Color().b, 1);
    EXPECT_FLOAT_EQ(mSpot->Color().r, 0.5f);
    EXPECT_EQ(mSpot->Target(), mTarget); // taken over only at 1
    Vector3 before = Aim();
    mSpot->AnimateFromPreset(e, 1);
    EXPECT_TRUE(Near(Aim(), before)); // not yet
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, -1), 1e-3f));
    EXPECT_EQ(mSpot->Target(), nullptr);
    // An entry whose direction is not valid turns the lamp to the identity and loses the target.
    e.mFlags &= ~2;
    mSpot->AnimateFromPreset(e, 1);
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0), 1e-3f));
    EXPECT_FALSE(mSpot->TargetFound());
}

TEST_F(SpotlightTest, EditsPropagateIntoThePresetsOfItsDirectory) {
    LightPreset *p = Make<LightPreset>("preset", mVenue);
    p->AddSpotlight(mSpot, true);
    LightPreset::sLoading = true;
    p->mKeyframes.push_back(LightPreset::Keyframe(p));
    LightPreset::sLoading = false;
    p->mKeyframes[0].mSpotlightEntries.assign(1, LightPreset::SpotlightEntry(p));
    mSpot->SetColorIntensity(Orv::Color(0, 1, 0, 1), 0.5f);
    Msg(mSpot, "(propogate_coloring_to_presets)");
    const LightPreset::SpotlightEntry &e = p->mKeyframes[0].mSpotlightEntries[0];
    EXPECT_EQ(e.mColor, 0x00ff00u);
    EXPECT_EQ(e.mIntensity, 127);
    EXPECT_EQ(e.mTarget.Ptr(), nullptr);
    Msg(mSpot, "(propogate_targeting_to_presets)");
    EXPECT_EQ(e.mTarget.Ptr(), mTarget);
    EXPECT_EQ(e.mDirection, Orv::Quat(0, 0, 0, 0));
}

} // namespace
