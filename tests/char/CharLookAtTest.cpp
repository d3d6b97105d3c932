/*
 * Poses small bone rigs by hand, polls a look-at or the eyes over them, and compares the resulting
 * transforms with geometry worked out in the test. A bone looks along its y axis. The look-at
 * turns its pivot so that its source faces the destination, inside a box made from the angle
 * limits; the eyes place a target that their look-ats aim at. Time comes from the tests, as a
 * frame length on the character or as seconds in TheTaskMgr, so it and the pose must be set before
 * a poll.
 */
#include "CharTestSupport.h"
#include "char/CharEyes.h"
#include "char/CharLookAt.h"
#include "math/Rot.h"
#include "obj/TaskMgr.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>

namespace {

const float kDeg = 0.0174532924f;

class ClockCharacter : public Character {
public:
    void SetClock(float deltaSeconds) { mDeltaSeconds = deltaSeconds; }
};

Vector3 Unit(const Vector3 &v) {
    Vector3 out;
    Normalize(v, out);
    return out;
}

// Rounding can take the dot product of two unit vectors just past 1, where acosf gives NaN, so the
// cosine is clamped first.
float AngleDeg(const Vector3 &a, const Vector3 &b) {
    float c = Dot(Unit(a), Unit(b));
    return acosf(c > 1 ? 1 : (c < -1 ? -1 : c)) / kDeg;
}

Transform Turned(float zDeg, const Vector3 &pos) {
    Transform t;
    t.Reset();
    RotateAboutZ(Orv::Matrix3(), zDeg * kDeg, t.m);
    t.v = pos;
    return t;
}

// A neck at the origin, a head 2 above it looking along y, and what it looks at.
class CharLookAtTest : public CharTest {
protected:
    // The head is both pivot and source, so a turn does not shift the point the look starts from.
    // The face, 1 ahead of the head, serves the tests that need an offset source.
    void SetUp() override {
        CharTest::SetUp();
        mChar = new ClockCharacter;
        mChar->SetName("char", Main());
        mChar->SetClock(1 / 30.0f);
        mNeck = Bone("neck", Main(), Vector3(0, 0, 0));
        mHead = Bone("head", Main(), Vector3(0, 0, 2), mNeck);
        mFace = Bone("face", Main(), Vector3(0, 1, 0), mHead);
        mDest = Bone("dest", Main(), Vector3(0, 10, 2));
        mLook = Make<CharLookAt>("head.lookat");
        mLook->SetPivot(mHead);
        mLook->SetSource(mHead);
        mLook->SetDest(mDest);
        mLook->SetParent(mChar);
    }
    // The animated pose, before each poll.
    void Rest() { mHead->SetLocalXfm(Translation(0, 0, 2)); }
    const Vector3 &LocalY() { return mHead->LocalXfm().m.y; }
    ClockCharacter *mChar;
    RndTransformable *mNeck, *mHead, *mFace, *mDest;
    CharLookAt *mLook;
};

TEST_F(CharLookAtTest, TheLimitsMakeTheBox) {
    // The box bounds a look direction with y ahead; pitch limits set x and yaw limits set z. The
    // near face is the cosine of the largest limit, capped at 80 degrees. For yaw -30 to 60 and
    // pitch -45 to 45 it is cos 60 = 0.5, so x runs from tan(-45) * 0.5 = -0.5 to 0.5 and z from
    // -0.289 to 0.866. A side whose limit reaches 90 stays open.
    const float kCos80 = cosf(80 * kDeg), kOpen = 1e30f;
    const struct {
        float minYaw, maxYaw, minPitch, maxPitch;
        float k, minX, maxX, minZ, maxZ;
    } cases[] = {
        // Limits of 90 degrees leave the sides open; the forward face still stops at 80.
        {-90, 90, -90, 90, kCos80, -kOpen, kOpen, -kOpen, kOpen},
        {-30, 60, -45, 45, 0.5f, -0.5f, 0.5f, tanf(-30 * kDeg) * 0.5f, tanf(60 * kDeg) * 0.5f},
        {-30, 60, -90, 90, kCos80, -kOpen, kOpen, tanf(-30 * kDeg) * kCos80, tanf(60 * kDeg) * kCos80},
        {-10, 20, -120, 5, kCos80, -kOpen, tanf(5 * kDeg) * kCos80, tanf(-10 * kDeg) * kCos80, tanf(20 * kDeg) * kCos80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.minPitch);
        Send(mLook, MakeString("(set min_yaw %g)", c.minYaw));
        Send(mLook, MakeString("(set max_yaw %g)", c.maxYaw));
        Send(mLook, MakeString("(set min_pitch %g)", c.minPitch));
        Send(mLook, MakeString("(set max_pitch %g)", c.maxPitch));
        const Box &b = mLook->Bounds();
        EXPECT_NEAR(b.min.y, c.k, 1e-6f);
        EXPECT_EQ(b.max.y, kOpen);
        EXPECT_NEAR(b.min.x, c.minX, 1e-5f);
        EXPECT_NEAR(b.max.x, c.maxX, 1e-5f);
        EXPECT_NEAR(b.min.z, c.minZ, 1e-5f);
        EXPECT_NEAR(b.max.z, c.maxZ, 1e-5f);
    }
    EXPECT_EQ(Send(mLook, "(get max_yaw)").Float(), 20);
}

TEST_F(CharLookAtTest, TheHeadTurnsToWhatItSeesWithinTheLimitsAndByWeight) {
    // A positive maxAngle selects the check by angle; otherwise the head is compared with the
    // wanted direction. Aside, (1, 0, 0) has its y raised to cos 80 = 0.1736, which makes atan(1 /
    // 0.1736) = 80.15 degrees rather than 80. Behind, (0, -1, 0) becomes (0, 0.1736, 0), which is
    // straight ahead.
    const struct {
        const char *what;
        Vector3 dest;
        float weight;
        float maxAngle;
    } cases[] = {
        {"ahead and up", Vector3(3, 10, 5), 1, -1},
        {"aside, held at 80 degrees", Vector3(10, 0, 2), 1, 80.15f},
        {"behind, held ahead", Vector3(0, -10, 2), 1, 0.001f},
        {"aside, half weight", Vector3(4, 10, 2), 0.5f, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A poll leaves its turn in the head's local transform, so the next case needs the pose
        // put back first.
        Rest();
        mDest->SetLocalXfm(Translation(c.dest.x, c.dest.y, c.dest.z));
        mLook->SetWeight(c.weight);
        mLook->Poll();
        Vector3 want = Unit(c.dest - Vector3(0, 0, 2));
        if (c.weight < 1) want = Unit(want * c.weight + Vector3(0, 1, 0) * (1 - c.weight));
        if (c.maxAngle > 0) {
            EXPECT_NEAR(AngleDeg(LocalY(), Vector3(0, 1, 0)), c.maxAngle, 0.02f);
        } else {
            EXPECT_LT(AngleDeg(mHead->WorldXfm().m.y, want), 0.01f);
        }
        // An orthonormal frame.
        EXPECT_NEAR(Dot(mHead->LocalXfm().m.x, LocalY()), 0, 1e-5f);
        EXPECT_NEAR(Length(mHead->LocalXfm().m.z), 1, 1e-5f);
    }
    // A source on the head takes two passes and still faces the destination.
    mLook->SetWeight(1);
    // The face sits off the pivot, so turning the head also moves the point the look starts from,
    // and a single turn would miss. The check below still allows 1 degree.
    mLook->SetSource(mFace);
    Rest();
    mDest->SetLocalXfm(Translation(6, 10, 4));
    mLook->Poll();
    EXPECT_LT(AngleDeg(mFace->WorldXfm().m.y, mDest->WorldXfm().v - mFace->WorldXfm().v), 1.0f);
}

TEST_F(CharLookAtTest, SmoothingStartsFromZeroAfterEnter) {
    mLook->SetHalfTime(0.1f);
    mLook->Enter();
    mDest->SetLocalXfm(Translation(0, 10, 12));
    Vector3 l = Unit(Vector3(0, 10, 10));
    Rest();
    mLook->Poll();
    // f = (1/30) / (1/30 + 0.1) = 0.25 a frame.
    EXPECT_TRUE(Near(mLook->Smoothed(), l * 0.25f, 1e-5f));
    EXPECT_TRUE(Near(LocalY(), l, 1e-5f));
    Rest();
    mLook->Poll();
    // The second frame adds 0.25 of the gap that is left: 0.25 + 0.75 * 0.25 = 0.4375 of the full
    // look. The stored vector gains length while its direction, which is what turns the head, is
    // right from the first frame.
    EXPECT_TRUE(Near(mLook->Smoothed(), l * 0.25f + l * (0.25f * 0.75f), 1e-5f));
    // A half time that cancels the frame's time leaves the look unsmoothed.
    mLook->SetHalfTime(-1 / 30.0f);
    // The divisor 1/30 + half time is now exactly 0. Dividing by it would put non-finite numbers
    // into the head's transform.
    Rest();
    mLook->Poll();
    EXPECT_TRUE(Near(LocalY(), l, 1e-5f));
}

TEST_F(CharLookAtTest, TheYawFadeFallsAtOnceAndRisesAtItsSpeed) {
    // Full weight up to 60 degrees off ahead, none from 120, linear between: 90 degrees aside
    // gives (120 - 90) / 60 = 0.5. The last argument caps the rise per second, and the cases run
    // in order because a rise starts from the weight the previous poll left.
    mLook->SetWeightYaw(60, 120, 1);
    mChar->SetClock(0.1f);
    const struct {
        const char *what;
        Vector3 dest;
        float yawWeight;
    } cases[] = {
        {"ahead", Vector3(0, 10, 2), 1},
        {"aside", Vector3(10, 0, 2), 0.5f},
        {"behind", Vector3(0, -10, 2), 0},
        // Rising by at most 1 a second, 0.1 in a frame.
        {"ahead again", Vector3(0, 10, 2), 0.1f},
        {"ahead, a frame later", Vector3(0, 10, 2), 0.2f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        mDest->SetLocalXfm(Translation(c.dest.x, c.dest.y, c.dest.z));
        mLook->Poll();
        EXPECT_NEAR(mLook->YawWeight(), c.yawWeight, 1e-5f);
    }
    // No time passing: the rise waits.
    mChar->SetClock(0);
    Rest();
    mLook->Poll();
    EXPECT_NEAR(mLook->YawWeight(), 0.2f, 1e-5f);
    // Behind with no weight left, the head stays as animated.
    Rest();
    mDest->SetLocalXfm(Translation(0, -10, 2));
    // The clock still stands at 0, yet the weight drops from 0.2 to 0: a fall needs no time.
    mLook->Poll();
    EXPECT_EQ(mLook->YawWeight(), 0);
    EXPECT_EQ(LocalY(), Vector3(0, 1, 0));
}

TEST_F(CharLookAtTest, TheRangeSweepWalksTheEightPointsOfTheLimits) {
    Send(mLook, "(set min_yaw -30)");
    Send(mLook, "(set max_yaw 60)");
    Send(mLook, "(set min_pitch -45)");
    Send(mLook, "(set max_pitch 45)");
    Send(mLook, "(set show_range 1)");
    // The sweep has to ignore this weight and the destination, since the expected points below are
    // unblended.
    mLook->SetWeight(0.5f);
    const Box &b = mLook->Bounds();
    float k = 0.5f;
    const Vector3 points[8] = {Vector3(b.min.x, k, b.min.z), Vector3(0, k, b.min.z), Vector3(b.max.x, k, b.min.z),
                               Vector3(b.max.x, k, 0),       Vector3(b.max.x, k, b.max.z), Vector3(0, k, b.max.z),
                               Vector3(b.min.x, k, b.max.z), Vector3(b.min.x, k, 0)};
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        // The sweep holds a point for one second and starts over after eight. 16 is a multiple of
        // 8, so second 16 + i gives point i, and the half keeps clear of the switch between
        // points.
        TheTaskMgr.SetSecondsBeat(16 + i + 0.5f, 0);
        Rest();
        mLook->Poll();
        EXPECT_TRUE(Near(LocalY(), Unit(points[i]), 1e-5f));
    }
}

TEST_F(CharLookAtTest, NothingToLookAlongLeavesTheHeadAsAnimated) {
    // A zero direction cannot be normalized, and a pivot without a parent has no frame to turn in.
    // The poll has to leave the transform unwritten in both cases, which is why the comparison is
    // exact.
    const struct {
        const char *what;
        bool parented;
        Vector3 dest;
    } cases[] = {{"dest on the source", true, Vector3(0, 0, 2)}, {"no parent frame", false, Vector3(5, 5, 5)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mHead->SetTransParent(c.parented ? mNeck : nullptr, false);
        Rest();
        mDest->SetLocalXfm(Translation(c.dest.x, c.dest.y, c.dest.z));
        mLook->Poll();
        EXPECT_EQ(mHead->LocalXfm(), Translation(0, 0, 2));
    }
}

TEST_F(CharLookAtTest, RecordsOfBothRevisionsCopiesAndDeps) {
    // Revision 2 appends the three yaw fade values; a revision 1 record has to leave the defaults,
    // checked here as -1 and 10000. The names are stored in the order source, pivot, destination.
    for (int rev : {1, 2}) {
        SCOPED_TRACE(rev);
        Image im;
        im.Int(rev).ObjectPart().Int(2).Float(1).Str("").Str("face").Str("head").Str("dest");
        im.Floats({0.2f, -30, 60, -45, 45});
        if (rev >= 2) im.Floats({10, 50, 3});
        CharLookAt *l = Make<CharLookAt>("loaded");
        l->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(l->Source(), mFace);
        EXPECT_EQ(l->Pivot(), mHead);
        EXPECT_EQ(l->Dest(), mDest);
        EXPECT_NEAR(l->BoundsK(), 0.5f, 1e-6f);
        EXPECT_EQ(Send(l, "(get min_weight_yaw)").Float(), rev >= 2 ? 10 : -1);
        EXPECT_EQ(Send(l, "(get weight_yaw_speed)").Float(), rev >= 2 ? 3 : 10000);
        CharLookAt *copy = Make<CharLookAt>("copy");
        copy->Copy(l, Orv::kCopyFull);
        EXPECT_EQ(copy->Source(), mFace);
        EXPECT_EQ(copy->Bounds().max.z, l->Bounds().max.z);
        CharLookAt *back = RoundTrip(l, "back");
        EXPECT_EQ(Send(back, "(get half_time)").Float(), 0.2f);
        delete copy;
        delete back;
        delete l;
    }
    std::list<Orv::Object *> changedBy, change;
    mLook->SetSource(mFace);
    // The source is reported as what the poll depends on and the pivot as what it changes; the
    // destination is set but not reported.
    mLook->PollDeps(changedBy, change);
    EXPECT_EQ(changedBy, (std::list<Orv::Object *>{mFace}));
    EXPECT_EQ(change, (std::list<Orv::Object *>{mHead}));
}

// A head 10 above a character standing at the origin, an eye on it looking at the eyes' target.
class CharEyesTest : public CharTest {
protected:
    // Nothing hands the eyes their head: GetHead reaches it through the eye look-at's source,
    // whose parent is the head bone.
    void SetUp() override {
        CharTest::SetUp();
        mChar = new ClockCharacter;
        mChar->SetName("char", Main());
        mHead = Bone("head", Main(), Vector3(0, 0, 10));
        mEyeBone = Bone("eye", Main(), Vector3(0, 0.5f, 0), mHead);
        mEye = Make<CharLookAt>("eye.lookat");
        mEye->SetSource(mEyeBone);
        mEye->SetPivot(mEyeBone);
        mEyes = Make<CharEyes>("eyes");
        mEyes->Eyes().push_back(mEye);
        mEyes->SetParent(mChar);
    }
    void Pose(float headTurn, float headPitch = 0) {
        Transform t = Turned(headTurn, Vector3(0, 0, 10));
        if (headPitch != 0) RotateAboutX(t.m, headPitch * kDeg, t.m);
        mHead->SetLocalXfm(t);
    }
    // Enter with the head posed, then the first glance.
    void Start(float headTurn, float headPitch = 0) {
        // Enter takes this pose as the previous one, so the first poll sees no turn and adds no
        // lead.
        Pose(headTurn, headPitch);
        mEyes->Enter();
        At(0, headTurn, headPitch);
    }
    void At(float seconds, float headTurn, float headPitch = 0) {
        TheTaskMgr.SetSecondsBeat(seconds, 0);
        Pose(headTurn, headPitch);
        mEyes->Poll();
    }
    const Vector3 &Target() { return mEyes->LookTarget()->WorldXfm().v; }
    ClockCharacter *mChar;
    RndTransformable *mHead, *mEyeBone;
    CharLookAt *mEye;
    CharEyes *mEyes;
};

TEST_F(CharEyesTest, AStillHeadLooks240AheadAndGlancesAgainEvery4Seconds) {
    EXPECT_EQ(mEyes->PrevAngle(), 0);
    EXPECT_EQ(mEyes->AngleRate(), 0);
    EXPECT_EQ(mEyes->GetHead(), mHead);
    Start(0);
    EXPECT_TRUE(Near(Target(), Vector3(0, 240, 10), 1e-3f));
    EXPECT_EQ(mEye->Dest(), mEyes->LookTarget());
    EXPECT_EQ(mEyes->LatestNextLook(), 4);
    At(3.9f, 0);
    EXPECT_EQ(mEyes->LatestNextLook(), 4);
    // A glance at time t permits an early one from t + 1 and forces the next at t + 4, so this
    // one, at 4.1, gives 5.1 and 8.1.
    At(4.1f, 0);
    EXPECT_FLOAT_EQ(mEyes->LatestNextLook(), 8.1f);
    EXPECT_FLOAT_EQ(mEyes->EarliestNextLook(), 5.1f);
}

TEST_F(CharEyesTest, ATurningHeadIsLedAtMost25DegreesAndADownwardLookStopsAtTheFloor) {
    // Turned since Enter: the lead is capped at tan 25 degrees before the 240.
    Pose(0);
    // Entering at 0 degrees and polling at 5 makes the turn. Dividing the target's offset from the
    // head by 240 leaves forward plus lead, and the lead's length is tan 25 = 0.466. A positive
    // turn about z swings y towards -x, so the lead has to point there.
    mEyes->Enter();
    At(0, 5);
    Vector3 y = mHead->WorldXfm().m.y;
    Vector3 lead = (Target() - Vector3(0, 0, 10)) * (1 / 240.0f) - y;
    EXPECT_NEAR(Length(lead), tanf(0.436332315f), 1e-4f);
    EXPECT_GT(Dot(lead, Vector3(-1, 0, 0)), 0);

    // Looking 30 degrees down from 10 up meets the floor 10 / tan 30 ahead.
    Start(0, -30);
    // At the full 240 the target would lie at z = 10 - 120 = -110. It stops where the line of
    // sight meets z = 0, which is 10 / tan 30 = 17.32 ahead.
    EXPECT_NEAR(Target().z, 0, 1e-3f);
    EXPECT_NEAR(Target().y, 10 / tanf(30 * kDeg), 1e-2f);
    // The floor is the character's own height.
    mChar->SetLocalXfm(Translation(0, 0, 4));
    Start(0, -30);
    EXPECT_NEAR(Target().z, 4, 1e-3f);
}

TEST_F(CharEyesTest, EarlyGlancesComeOnlyPast35DegreesWhileTheAngleGrows) {
    // Before a second has passed no early glance comes. The first poll measured the angle to
    // where the target was before its first glance.
    Start(0);
    At(0.2f, 0);
    At(0.5f, 90);
    EXPECT_EQ(mEyes->LatestNextLook(), 4);
    // After it, a jump past 35 degrees glances.
    At(1.5f, 90);
    EXPECT_FLOAT_EQ(mEyes->LatestNextLook(), 5.5f);

    // A head turning back towards the target does not.
    Start(0);
    At(0.02f, 0);
    float t = 0.02f, a = 0;
    // 18 steps of 0.05 s and 10 degrees end at 0.92 s and 180 degrees, before the 1 s from which
    // an early glance may come. The drop to 40 then makes the rate negative, so at 1.5 s an angle
    // above 35 still brings no glance.
    for (int i = 0; i < 18; i++) At(t += 0.05f, a += 10);
    At(0.95f, 40);
    EXPECT_LT(mEyes->AngleRate(), 0);
    At(1.5f, 40);
    EXPECT_EQ(mEyes->LatestNextLook(), 4);
    EXPECT_NEAR(mEyes->PrevAngle(), 40, 0.05f);
}

TEST_F(CharEyesTest, WithoutAHeadNothingMovesAndATargetAtTheHeadStaysFinite) {
    mEye->SetSource(nullptr);
    Start(0);
    EXPECT_EQ(mEyes->GetHead(), nullptr);
    EXPECT_EQ(Target(), Vector3(0, 0, 0));
    // A level look never meets the floor, a target on the head has no direction.
    mEye->SetSource(mEyeBone);
    Start(0);
    mEyes->LookTarget()->SetLocalXfm(Translation(0, 0, 10));
    // The direction from head to target now has length 0, and a plain division by that length
    // would make the angle NaN.
    At(1.5f, 0);
    EXPECT_TRUE(std::isfinite(mEyes->PrevAngle()));
}

TEST_F(CharEyesTest, RecordsOfEveryRevision) {
    RndTransformable *lid = Bone("lid", Main(), Vector3(0, 0, 0));
    // Revision 3 appends one string, the right lid; loading the two earlier revisions has to leave
    // it null.
    for (int rev : {1, 2, 3}) {
        SCOPED_TRACE(rev);
        Image im;
        im.Int(rev).ObjectPart().Int(1).Str("eye.lookat");
        if (rev >= 3) im.Str("lid");
        CharEyes *e = Make<CharEyes>("loaded");
        e->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_EQ(e->Eyes().size(), 1);
        EXPECT_EQ(*e->Eyes().begin(), mEye);
        EXPECT_EQ(e->RightLid(), rev >= 3 ? lid : nullptr);
        delete e;
    }
    // A count that is negative or larger than what is left is refused, not allocated.
    for (int count : {-1, 1 << 30}) {
        SCOPED_TRACE(count);
        Image im;
        im.Int(3).ObjectPart().Int(count);
        CharEyes *e = Make<CharEyes>("bad");
        EXPECT_FAILS_WITH(e->Load(im.Stream()), "Bad count");
        delete e;
    }
    mEyes->Interests().push_back(lid);
    CharEyes *copy = Make<CharEyes>("copy");
    copy->Copy(mEyes, Orv::kCopyFull);
    EXPECT_EQ(copy->Eyes().size(), 1);
    // A shared target would be moved by both sets of eyes, so the copy must keep its own.
    EXPECT_NE(copy->LookTarget(), mEyes->LookTarget());
    std::list<Orv::Object *> changedBy, change;
    mEyes->PollDeps(changedBy, change);
    // The interest is not in the eyes' character's directory.
    EXPECT_EQ(changedBy, (std::list<Orv::Object *>{mHead}));
    EXPECT_TRUE(change.empty());
}

} // namespace
