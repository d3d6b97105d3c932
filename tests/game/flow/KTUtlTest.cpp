/*
 * Tests the minutes-and-seconds text for times and the rules by which a camera shot is accepted or
 * refused. A stub guitarist stands in as player 0's, three waypoints lie along the x axis, and
 * shots are built from property text, so an answer depends on where the stub stands, its star
 * power flags and what the shot's type allows. The nearest waypoint is kept between checks, so
 * after moving the stub a test must advance the beat or call CheckShotReset before the move
 * counts.
 */
#include "game/play/PlayTestSupport.h"
#include "char/Waypoint.h"
#include "game/flow/GuitarCharacter.h"
#include "game/flow/KTUtl.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "support/Capture.h"
#include "world/CamShot.h"

namespace {

TEST(KTUtlTimeTest, MinutesSecondsAndHundredths) {
    // Hundredths are cut, not rounded: 59999 ms stays 0:59.99 instead of carrying into a minute,
    // and 1005 ms shows .00.
    struct Case {
        float ms;
        const char *text;
    } cases[] = {{61234, "1:01.23"}, {0, "0:00.00"}, {59999, "0:59.99"}, {600000, "10:00.00"}, {1005, "0:01.00"}};
    for (const Case &c : cases) EXPECT_STREQ(KTUtl::FormatTimeMSH(c.ms), c.text) << c.ms;
}

// Player 0's guitarist where the test puts it, playing star power when told.
class Guitarist : public GuitarCharacter {
public:
    bool PlayingStarPower() const override { return mNear; }
    bool PlayingFarStarPower() const override { return mFar; }
    void MoveTo(float x) {
        Transform t;
        t.Reset();
        t.v = Vector3(x, 0, 0);
        SetLocalXfm(t);
        SetDirty();
    }
    bool mNear = false;
    bool mFar = false;
};

class ShotTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        KTUtl::Init();
        // The nearest spot is kept between calls and TearDown deletes the spots, so one found by
        // an earlier test must be dropped here.
        KTUtl::CheckShotReset();
        for (int i = 0; i < 3; i++) {
            Waypoint *w = new Waypoint;
            w->SetName(MakeString("spot%d", i), ObjectDir::sMainDir);
            Transform t;
            t.Reset();
            t.v = Vector3(i * 100.0f, 0, 0);
            w->SetLocalXfm(t);
            // The spots stand at x 0, 100 and 200. The last has another flag, so it is passed
            // over: from x 190 it is 10 away, yet spot1, 90 away, is the one used.
            w->SetFlags(i == 2 ? 4096 : 64);
        }
        TheGameConfig->GetPlayerConfig(0)->SetGuitarist(&mGuitarist);
        TheTaskMgr.SetSecondsBeat(0, 1);
    }
    void TearDown() override {
        // The config holds a plain pointer to a member of this fixture, so it must let go before
        // the fixture is destroyed.
        TheGameConfig->GetPlayerConfig(0)->SetGuitarist(nullptr);
        for (int i = 0; i < 3; i++) delete Spot(i);
        for (CamShot *s : mShots) delete s;
        PlayTest::TearDown();
    }
    Waypoint *Spot(int i) { return ObjectDir::sMainDir->Find<Waypoint>(MakeString("spot%d", i)); }
    // A shot of a type with those properties.
    CamShot *Shot(const char *props) {
        CamShot *s = new CamShot;
        // Names follow creation order, shot0 first, which is how the scripts below refer to them.
        s->SetName(MakeString("shot%d", (int)mShots.size()), ObjectDir::sMainDir);
        s->SetTypeDef(Parse(MakeString("(%s)", props))->Array(0));
        // The category is the shot's own property, not its type's.
        if (DataArray *c = s->TypeDef()->FindArray(Symbol("category"), false)) s->SetCategory(c->Sym(1));
        mShots.push_back(s);
        return s;
    }
    Guitarist mGuitarist;
    std::vector<CamShot *> mShots;
};

TEST_F(ShotTest, StarPowerAndBadWaypointsRefuseAShot) {
    CamShot *plain = Shot("(starpower_ok 0) (far_starpower_ok 0) (bad_waypoints ())");
    CamShot *farOk = Shot("(starpower_ok 0) (far_starpower_ok 1) (bad_waypoints ())");
    EXPECT_TRUE(KTUtl::CheckShot(plain));
    mGuitarist.mFar = true;
    EXPECT_FALSE(KTUtl::CheckShot(plain));
    EXPECT_TRUE(KTUtl::CheckShot(farOk));
    // The far flag stays set, so this refusal comes from starpower_ok 0 although far_starpower_ok
    // would let the shot pass.
    mGuitarist.mNear = true;
    EXPECT_FALSE(KTUtl::CheckShot(farOk));
    mGuitarist.mNear = mGuitarist.mFar = false;

    // Near the first spot; the end spot is no stage spot however near.
    mGuitarist.MoveTo(10);
    CamShot *badFirst = Shot("(starpower_ok 1) (far_starpower_ok 1) (bad_waypoints (spot0))");
    CamShot *badSecond = Shot("(starpower_ok 1) (far_starpower_ok 1) (bad_waypoints (spot1))");
    EXPECT_FALSE(KTUtl::CheckShot(badFirst));
    EXPECT_TRUE(KTUtl::CheckShot(badSecond));
    // Within the same beat the nearest spot is not looked for again.
    mGuitarist.MoveTo(190);
    EXPECT_FALSE(KTUtl::CheckShot(badFirst));
    // A new beat allows a new search, which now finds spot1 and turns both answers round.
    TheTaskMgr.SetSecondsBeat(0.5f, 2);
    EXPECT_TRUE(KTUtl::CheckShot(badFirst));
    EXPECT_FALSE(KTUtl::CheckShot(badSecond));
    // A reset looks again at once.
    mGuitarist.MoveTo(0);
    KTUtl::CheckShotReset();
    EXPECT_FALSE(KTUtl::CheckShot(badFirst));
}

TEST_F(ShotTest, ScriptsAskWhetherAShotIsOkAndWhyNot) {
    mGuitarist.MoveTo(0);
    // This shot is special and bars spot0, where the guitarist stands, yet it is ok: the INTRO
    // category is spared both refusals.
    Shot("(category INTRO) (special 1) (starpower_ok 1) (far_starpower_ok 1) (bad_waypoints (spot0))");
    Shot("(category NORMAL) (special 1) (starpower_ok 1) (far_starpower_ok 1) (bad_waypoints ())");
    Shot("(category NORMAL) (special 0) (starpower_ok 1) (far_starpower_ok 1) (bad_waypoints (spot0))");
    Shot("(category NORMAL) (special 0) (starpower_ok 1) (far_starpower_ok 1) (bad_waypoints (spot1))");
    // cam_shot_ok gives the integer 1 or a string with the reason, while cam_check_shot gives just
    // 1 or 0.
    EXPECT_EQ(Run("{cam_shot_ok shot0}").Int(), 1);
    EXPECT_STREQ(Run("{cam_shot_ok shot1}").Str(), "shot is special");
    EXPECT_STREQ(Run("{cam_shot_ok shot2}").Str(), "bad waypoint");
    EXPECT_EQ(Run("{cam_shot_ok shot3}").Int(), 1);
    EXPECT_EQ(Run("{cam_check_shot shot2}").Int(), 0);
    EXPECT_EQ(Run("{cam_check_shot shot3}").Int(), 1);
}

} // namespace
