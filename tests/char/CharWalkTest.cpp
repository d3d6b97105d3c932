/*
 * Drives a whole character through planned walks and checks both the plan and where the character
 * comes to rest. The fixture wires a servo, a driver and a walk to one clip set, whose clips get
 * their root motion from small functions of the frame. A test places waypoints, calls Start to
 * build the plan, then polls with Step while the driver plays it and the servo moves the
 * character. Enter drops a plan, so tests that start more than one walk call it in between.
 */
#include "CharTestSupport.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharServoBone.h"
#include "char/CharUtl.h"
#include "char/CharUtlInit.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "support/Capture.h"
#include <cmath>
#include <functional>

namespace {

const float kPi = 3.1415927f;

struct Root {
    float x, y, rot;
};

// A character with a servo moving itself, a driver over a set of synthetic root-motion clips
// (frames are beats): a walk of 2 units a frame looping from 30 back to 2, four turns, two stops
// a frame apart in length, and an idle.
class CharWalkTest : public CharTest {
protected:
    // The order matters: clips exist before the transitions and groups that refer to them, and the
    // driver gets its clips and bones before the character syncs its objects and the servo is
    // entered.
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
        mChar = Make<Character>("dude");
        Bone("bone_pelvis.trans", mChar, Vector3(0, 0, 0), mChar);
        mServo = Make<CharServoBone>("bone.servo", mChar);
        mDrv = Make<CharDriver>("main.drv", mChar);
        mWalk = Make<CharWalk>("walk.walk", mChar);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mSet->SetMoveSelf(true);
        // The walk ends at 32 because it leaves at 30 and its blend width is 2. One loop from 2 to
        // 30 is 28 frames, or 56 units.
        mWalkClip = Clip("walk", 32, 2, [](float f) { return Root{0, 2 * f, 0}; });
        CharClip::AddNode(mWalkClip->GetNodeDesc(mWalkClip), 30, 2);
        const struct {
            const char *name;
            float turn;
        } turns[] = {{"turn_0", 0}, {"turn_l", kPi / 2}, {"turn_r", -kPi / 2}, {"turn_b", kPi}};
        for (const auto &t : turns) {
            // A local copy, so that the lambda can capture the turn by value.
            float turn = t.turn;
            // Turning on the spot; only the straight one steps forward.
            CharClip *c = Clip(t.name, 12, 2, [turn](float f) { return Root{0, turn == 0 ? 0.5f * f : 0, turn * f / 12}; });
            // Like the walk, a turn leaves a blend width before its end: 10 plus 2 is 12. The full
            // angle is reached at frame 12.
            CharClip::AddNode(c->GetNodeDesc(mWalkClip), 10, 2);
            mTurns.push_back(c);
        }
        // The curve slows evenly to a halt after 16 units. It starts at 2 units a frame, the
        // walk's own speed, and is at 12 units by frame 8. The flags 1 and 2 at the ends of these
        // two calls let a test ask for one stop or the other.
        mStops.push_back(Clip("stop_a", 16, 2, [](float f) { return Root{0, 16 * (1 - (1 - f / 16) * (1 - f / 16)), 0}; }, 1));
        mStops.push_back(Clip("stop_b", 17, 2, [](float f) { return Root{0, 16 * (1 - (1 - f / 17) * (1 - f / 17)), 0}; }, 2));
        mIdle = Clip("idle", 40, 4, [](float) { return Root{0, 0, 0}; });
        // Replaces the play-once flag that Clip sets, so the idle goes on past frame 40 while a
        // walk waits.
        mIdle->SetPlayFlags(CharClip::kPlayWrap);
        // The idle lets a turn in at its frame 20 only.
        for (CharClip *t : mTurns) CharClip::AddNode(mIdle->GetNodeDesc(t), 20, 0);
        Group("walk_walk", {mWalkClip});
        Group("walk_turn", mTurns);
        Group("walk_stop", mStops);
        mDrv->SetClips(mSet);
        mDrv->SetBones(mServo);
        mChar->SyncObjects();
        mServo->Enter();
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
        mBeat = 0;
    }
    // Builds a clip with one sample per whole frame from 0 to end, hence end + 1 samples, each
    // filled from the root that the function returns for that frame. The clip is named into mSet,
    // which must therefore exist already.
    CharClip *Clip(const char *name, int end, float width, std::function<Root(float)> at, int flags = 0) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, (float)end, 30);
        c->SetBlendWidth(width);
        c->SetPlayFlags(CharClip::kPlayOnce);
        c->SetFlags(flags);
        std::vector<Symbol> names{Symbol("bone_facing.pos"), Symbol("bone_facing.rotz")};
        c->Full().Set(names, end + 1, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, end + 1, false);
        c->Allocate();
        for (int i = 0; i <= end; i++) {
            char *s = c->Full().RawData() + i * c->Full().TotalSize();
            Root r = at((float)i);
            float *p = (float *)(s + c->Full().FindOffset(Symbol("bone_facing.pos")));
            p[0] = r.x;
            p[1] = r.y;
            *(float *)(s + c->Full().FindOffset(Symbol("bone_facing.rotz"))) = r.rot;
        }
        c->SyncFacing();
        return c;
    }
    void Group(const char *name, const std::vector<CharClip *> &clips) {
        CharClipGroup *g = new CharClipGroup;
        g->SetName(name, mSet);
        for (CharClip *c : clips) g->AddClip(c);
    }
    // The facing is a counter-clockwise turn about z from the y axis, so kPi / 2 looks along
    // negative x. The radius is how far from the point the walk may end.
    Waypoint *Point(const char *name, float x, float y, float facing = 0, float radius = 4) {
        Waypoint *w = Make<Waypoint>(name);
        Transform t;
        t.Reset();
        RotateAboutZ(t.m, facing, t.m);
        t.v.Set(x, y, 0);
        w->SetLocalXfm(t);
        w->SetRadius(radius);
        w->SetAngRadius(0.5f);
        return w;
    }
    // Advances the clock before polling, since the poll reads the new beat. Seconds and beats are
    // kept equal, and the default step is half a beat.
    void Step(float dbeat = 0.5f) {
        mBeat += dbeat;
        TheTaskMgr.SetSecondsBeat(mBeat, mBeat);
        mChar->Poll();
    }
    // Polls until the walk is idle again, standing in for the game's walk task with an idle
    // played once the stop is under way and the driver starves.
    int RunToRest(int limit = 2000) {
        int n = 0;
        bool idled = false;
        // The n == 0 test forces at least one poll even if the walk is idle at the start, and the
        // limit ends the loop when a walk never comes to rest.
        for (; n < limit && (mWalk->State() != CharWalk::kIdle || n == 0); n++) {
            // The idle goes in once: without the flag, a driver that starves again would get it a
            // second time.
            if (mWalk->State() == CharWalk::kStopping && mDrv->Starved() && !idled) {
                mDrv->Play(mIdle, 4, 1e30f, 0);
                idled = true;
            }
            Step();
        }
        return n;
    }
    Vector3 Pos() { return mChar->WorldXfm().v; }
    float Angle() { return GetZAngle(mChar->LocalXfm().m); }

    Character *mChar = nullptr;
    CharServoBone *mServo = nullptr;
    CharDriver *mDrv = nullptr;
    CharWalk *mWalk = nullptr;
    CharClipSet *mSet = nullptr;
    CharClip *mWalkClip = nullptr;
    CharClip *mIdle = nullptr;
    std::vector<CharClip *> mTurns, mStops;
    float mBeat = 0;
};

TEST_F(CharWalkTest, WalksOneTwoAndFourWaypointsToRest) {
    const struct {
        const char *what;
        std::vector<Vector3> points;  // x, y, facing
    } cases[] = {
        {"one", {Vector3(0, 120, 0)}},
        {"two", {Vector3(0, 100, 0), Vector3(-80, 100, kPi / 2)}},
        {"four", {Vector3(0, 100, 0), Vector3(-80, 100, kPi / 2), Vector3(-80, 20, kPi), Vector3(0, 20, -kPi / 2)}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same character, so the walk and driver are cleared and the
        // character is put back at the origin. Reset edits the transform in place, which is why
        // SetDirty follows.
        mWalk->Enter();
        mDrv->Enter();
        mChar->SetLocalXfm(Transform());
        mChar->LocalXfm().Reset();
        mChar->SetDirty();
        std::vector<Waypoint *> path;
        for (const Vector3 &p : c.points) path.push_back(Point(MakeString("wp%d", n++), p.x, p.y, p.z));
        mDrv->Play(mIdle, 0, 1e30f, 0);
        Step();
        mWalk->Start(path, 3, 0, 0, 0);
        ASSERT_EQ(mWalk->State(), CharWalk::kWalking);

        // Turn, walk cycles, stop; the stop's error absorbed within the final radius.
        const std::vector<CharWalk::WalkClip> &plan = mWalk->Clips();
        // The shortest acceptable plan is one turn, one walk clip and one stop.
        ASSERT_GE(plan.size(), 3u);
        EXPECT_EQ(plan.back().clip->Name()[0], 's');
        EXPECT_LE(Distance(mWalk->FinalPosition(), path.back()->WorldXfm().v), 4.0f + 1e-3f);
        // The state is already kWalking, but so far there is just a plan. The idle has to reach
        // frame 20 first, about 40 half-beat steps, which the limit of 200 leaves room for.
        EXPECT_FALSE(mWalk->ActuallyWalking());
        bool walked = false;
        for (int i = 0; i < 200 && !walked; i++) {
            Step();
            walked = mWalk->ActuallyWalking();
        }
        EXPECT_TRUE(walked);
        RunToRest();
        EXPECT_EQ(mWalk->State(), CharWalk::kIdle);
        EXPECT_EQ(mServo->RegulateWaypoint(), path.back());
        // On the final waypoint's edge at most (radius 4), facing its way.
        EXPECT_LT(Distance(Pos(), path.back()->WorldXfm().v), 4.5f) << Pos().x << " " << Pos().y;
        // The remainder folds the difference into the range from -pi to pi, so angles a full turn
        // apart count as equal.
        EXPECT_NEAR(std::fabs(std::remainder(Angle() - c.points.back().z, 2 * kPi)), 0, 0.05f);
    }
}

TEST_F(CharWalkTest, TheTurnNeverMovesAwayAndStopsKeepTheirFoot) {
    // Behind: the straight turn would carry it away, so a turning one is chosen.
    mChar->LocalXfm().Reset();
    mChar->SetDirty();
    std::vector<Waypoint *> path{Point("behind", 0, -100, kPi)};
    mWalk->Start(path, 3, 0, 0, 0);
    ASSERT_EQ(mWalk->State(), CharWalk::kWalking);
    // The straight turn would be 5.5 units forward at frame 11, or 105.5 from the target instead
    // of 100. The others turn on the spot and stay at exactly 100, which the comparison below
    // still allows.
    EXPECT_NE(mWalk->Clips()[0].clip, mTurns[0]);
    ClipPredict p(mWalk->Clips()[0].clip, Vector3(0, 0, 0), 0);
    // Frame 11 is the middle of the turn's blend into the walk, which runs from 10 to 12.
    p.Predict(0, 11);
    EXPECT_LE(DistanceSquared(p.mPos, Vector3(0, -100, 0)), 100.0f * 100.0f);
    // The stop begins on the foot of its own start frame.
    const CharWalk::WalkClip &stop = mWalk->Clips().back();
    const CharWalk::Step &at = mWalk->StepAt(mWalk->StopStep());
    float h = mWalkClip->BlendWidth() / 2;
    // Feet alternate by whole frame, so equal parity means the same foot. The walk is left half a
    // blend width before the step, here 1 frame.
    EXPECT_EQ(std::lround(stop.enterFrame) & 1, std::lround(at.frame - h) & 1);
    EXPECT_FLOAT_EQ(stop.leaveFrame, at.frame - h);
    mWalk->Enter();
    // Stop flags pick one of the two.
    for (int flags : {1, 2}) {
        mWalk->Start({Point(MakeString("ahead%d", flags), 0, 90)}, 3, 0, 0, flags);
        ASSERT_EQ(mWalk->State(), CharWalk::kWalking);
        EXPECT_EQ(mWalk->Clips().back().clip, mStops[flags - 1]);
        mWalk->Enter();
    }
}

TEST_F(CharWalkTest, PlansThatCannotBeMadeLeaveTheWalkIdle) {
    NoticeCatcher notices;
    // A walk going nowhere would need steps without end.
    CharClip *still = Clip("still", 32, 2, [](float) { return Root{0, 0, 0}; });
    CharClip::AddNode(still->GetNodeDesc(still), 30, 2);
    for (CharClip *t : mTurns) CharClip::AddNode(t->GetNodeDesc(still), 10, 2);
    mSet->Find<CharClipGroup>("walk_walk")->SetFlags(0);
    still->SetFlags(8);
    mSet->Find<CharClipGroup>("walk_walk")->AddClip(still);
    mWalk->Start({Point("far", 0, 200)}, 3, 8, 0, 0);
    EXPECT_EQ(mWalk->State(), CharWalk::kIdle);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("256"), std::string::npos);
    // No walk for the flags.
    notices.Clear();
    // No clip in the group carries bit 64, so the search ends before any steps are laid.
    mWalk->Start({Point("far2", 0, 200)}, 3, 64, 0, 0);
    EXPECT_EQ(mWalk->State(), CharWalk::kIdle);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Found no walk, walkflags 64");
    // A zero-length first segment: a direction of zero, never a NaN.
    notices.Clear();
    mWalk->Start({Point("here", 0, 0), Point("there", 0, 100)}, 3, 0, 0, 0);
    for (const Vector3 &p : mWalk->Points()) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    mWalk->Enter();
}

TEST_F(CharWalkTest, EnterAbandonsAQueuedWalkAndStartWhileStopping) {
    mDrv->Play(mIdle, 0, 1e30f, 0);
    Step();
    mWalk->Start({Point("a", 0, 100)}, 3, 0, 0, 0);
    Step();  // the turn is queued, not yet blending
    ASSERT_NE(mDrv->First(), nullptr);
    // The queued turn is already the driver's first clip, with a blend fraction of 0. Enter must
    // take it out again and leave the idle first, as if no walk had been started.
    EXPECT_TRUE(mWalk->IsWalkClip(mDrv->FirstClip()));
    EXPECT_EQ(mDrv->First()->mBlendFrac, 0);
    mWalk->Enter();
    EXPECT_EQ(mDrv->FirstClip(), mIdle);
    EXPECT_EQ(mWalk->State(), CharWalk::kIdle);
    // Run to the stop, then start again: the old plan goes with both notices.
    mWalk->Start({Point("b", 0, 100)}, 3, 0, 0, 0);
    for (int i = 0; i < 2000 && mWalk->State() != CharWalk::kStopping; i++) Step();
    ASSERT_EQ(mWalk->State(), CharWalk::kStopping);
    NoticeCatcher notices;
    // Starting over a live plan is reported once for the clips and once for the waypoints. After
    // Enter the same call is silent, which shows that Enter empties both.
    mWalk->Start({Point("c", 0, 0)}, 3, 0, 0, 0);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "Starting walk, but clips are not empty!");
    EXPECT_EQ(notices.Notices()[1], "Starting walk, but waypoints are not empty!");
    mWalk->Enter();
    notices.Clear();
    mWalk->Start({Point("d", 0, 100)}, 3, 0, 0, 0);
    EXPECT_TRUE(notices.Notices().empty());
    // A planned clip deleted mid-walk ends the walk; the next polls play nothing freed.
    ASSERT_EQ(mWalk->State(), CharWalk::kWalking);
    Step();
    // With stop flags of 0 the plan may hold either stop, so both are deleted. The walk must be
    // idle at once, before another poll.
    delete mStops[0];
    delete mStops[1];
    EXPECT_EQ(mWalk->State(), CharWalk::kIdle);
    EXPECT_TRUE(mWalk->Clips().empty());
    for (int i = 0; i < 20; i++) Step();
    mWalk->Enter();
}

TEST_F(CharWalkTest, EstimatorTakesTheSlowestWalkAndTheLongestTurnAndStop) {
    CharClipGroup *walks = mSet->Find<CharClipGroup>("walk_walk");
    // 30 frames covering 60 and 40 units, and one going nowhere.
    walks->AddClip(Clip("w60", 30, 2, [](float f) { return Root{0, 2 * f, 0}; }));
    // The factors 0.6 and 0.8 make the step diagonal with length 4 / 3, so 30 frames cover 40
    // units only if both axes are measured.
    walks->AddClip(Clip("w40", 30, 2, [](float f) { return Root{f * 4 / 3 * 0.6f, f * 4 / 3 * 0.8f, 0}; }));
    walks->AddClip(Clip("w0", 30, 2, [](float) { return Root{0, 0, 0}; }));
    float perUnit = 0;
    // The result is the longest turn plus the longest stop. The slowest walk needs 30 / 40 = 0.75
    // frames per unit against 0.5 for the others; the one covering no distance is left out, as it
    // has no such ratio.
    EXPECT_FLOAT_EQ(mWalk->Estimator(perUnit), 12 + 17);
    EXPECT_NEAR(perUnit, 0.75f, 1e-5f);
}

TEST_F(CharWalkTest, AngleBetweenIsSignedAndDamped) {
    EXPECT_NEAR(AngleBetween(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 10, 0)), kPi / 2, 1e-5f);
    EXPECT_NEAR(AngleBetween(Vector3(0, 0, 0), Vector3(0, 10, 0), Vector3(10, 0, 0)), -kPi / 2, 1e-5f);
    // Short arms count as 5 long.
    EXPECT_NEAR(AngleBetween(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), asinf(1.0f / 25), 1e-5f);
}

}

namespace {

TEST_F(CharWalkTest, ValidateStopsNotifiesBadPairs) {
    // The scale multiplies distance and speed alike. Pair a is identical on both feet and so too
    // close, b lacks its right foot, and c covers 16 units on the left against 48 on the right.
    auto decel = [](float scale) {
        return [scale](float f) { return Root{0, scale * 16 * (1 - (1 - f / 16) * (1 - f / 16)), 0}; };
    };
    Clip("stop_lf_a", 16, 2, decel(1));
    Clip("stop_rf_a", 16, 2, decel(1));
    Clip("stop_lf_b", 16, 2, decel(1));
    Clip("stop_lf_c", 16, 2, decel(1));
    Clip("stop_rf_c", 16, 2, decel(3));
    NoticeCatcher notices;
    CharUtlValidateStops(mSet);
    // Joining the notices makes the checks independent of their order and number.
    std::string all;
    for (const std::string &n : notices.Notices()) all += n + "\n";
    EXPECT_NE(all.find("clips.pexa/stop_lf_b has no right foot version"), std::string::npos) << all;
    EXPECT_NE(all.find("Stops clips.pexa/stop_lf_a and rf_a too close 0.0 (0.00 stride)"), std::string::npos) << all;
    EXPECT_NE(all.find("stop_lf_c and rf_c have strides"), std::string::npos) << all;
    EXPECT_EQ(all.find("stop_lf_a and rf_a have strides"), std::string::npos) << all;
    // Not a clip set: nothing.
    notices.Clear();
    EXPECT_EQ(Run("{validate_stops 3}").Int(), 0);
    EXPECT_EQ(Run("{reset_hair dude}").Int(), 0);
    EXPECT_TRUE(notices.Notices().empty());
}

}
