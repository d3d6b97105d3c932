/*
 * Checks the hand, foot and rod solvers by posing bones, calling Poll and comparing the transforms
 * that come out with values worked out in the tests. The hand tests reset a two-bone arm, move a
 * destination bone and look at both the joints and the hand's final place, since stretching can
 * move the hand where the joints cannot. The foot tests link two feet to one clocked character
 * and, for each frame, set the clock, then the animated pose, then poll. The rod tests capture
 * dest's offset through property writes and let Poll reapply it after the ends move. The record
 * tests build streams value by value and require the loader to consume them completely.
 */
#include "CharTestSupport.h"
#include "char/CharIKHand.h"
#include "char/CharIKRod.h"
#include "math/Rot.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>

namespace {

// A character whose frame clock a test sets.
class ClockCharacter : public Character {
public:
    // Writes the inherited clock fields directly, so a foot whose parent is this character sees
    // exactly these values without the character being polled. The deltas are separate arguments
    // and are not derived from successive beats, so callers must keep them consistent.
    void SetClock(float beat, float deltaBeat, float deltaSeconds) {
        mBeat = beat;
        mDeltaBeat = deltaBeat;
        mDeltaSeconds = deltaSeconds;
    }
};

// Compares row by row, with eps applied to each row on its own, so one badly wrong axis cannot be
// averaged away by two good ones.
bool NearM(const Orv::Matrix3 &a, const Orv::Matrix3 &b, float eps = 1e-4f) {
    return Near(a.x, b.x, eps) && Near(a.y, b.y, eps) && Near(a.z, b.z, eps);
}

// The arm's hand put on a destination.
class CharIKHandTest : public CharArmTest {
protected:
    // The destination has no parent, so the local transforms the tests give it are also its world
    // transforms. Weight, orientation and stretch keep their defaults here; a test that depends on
    // one being off has to turn it off itself.
    void SetUp() override {
        CharArmTest::SetUp();
        mDest = Bone("dest", Main(), Vector3(0, 0, 0));
        mIK = Make<CharIKHand>("hand.ik");
        mIK->SetHand(mHand);
        mIK->SetDest(mDest);
    }
    RndTransformable *mDest;
    CharIKHand *mIK;
};

TEST_F(CharIKHandTest, TheChainReachesWhatItCanAndStretchPlacesTheRest) {
    const struct {
        const char *what;
        Vector3 target;
        bool stretch;
        float cosine;
    } cases[] = {
        {"in reach", Vector3(12, 8, 3), false, 0},
        {"in reach, stretched", Vector3(-5, 12, 6), true, 0},
        {"out of reach", Vector3(30, 0, 5), false, 0.985f},
        {"out of reach, stretched", Vector3(0, -25, 10), true, 0.985f},
        // Folded as far as the clamp lets it, about 170 degrees.
        {"at the shoulder", Vector3(0, 0, 0), false, -0.985f},
    };
    // Each row starts from Rest so that the bend left by the previous solve cannot influence the
    // next one.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        mDest->SetLocalXfm(Translation(c.target.x, c.target.y, c.target.z));
        mIK->SetOrientation(false);
        mIK->SetStretch(c.stretch);
        mIK->Poll();
        float d = Length(c.target);
        // A cosine of 0 is a marker for the rows in reach, not an expected bend. There the joints
        // alone must land on the target, even with stretch on: (12, 8, 3) is about 14.7 away, well
        // inside the arm's 20.
        if (c.cosine == 0) {
            EXPECT_TRUE(Near(ChainHand(), c.target, 1e-3f));
            continue;
        }
        // With the elbow's x axis measured against the shoulder bone's, m.x.x is the cosine of the
        // bend. It must stop at exactly the clamp, so the arm neither straightens nor folds
        // completely.
        EXPECT_FLOAT_EQ(mElbow->LocalXfm().m.x.x, c.cosine);
        // Stretch puts the hand itself on the target although the clamped joints fall short of it.
        // The d > 0 test below leaves out the target at the shoulder, which has no direction to
        // compare and would divide by zero.
        if (c.stretch) {
            EXPECT_TRUE(Near(mHand->WorldXfm().v, c.target, 1e-6f));
        } else if (d > 0) {
            // Short of the target, on the line from the shoulder.
            Vector3 h = ChainHand();
            // Law of cosines for two bones of 10 at the clamped bend: sqrt(100 + 100 + 2 * 10 * 10
            // * 0.985) = sqrt(397), about 19.92 rather than the full 20.
            EXPECT_NEAR(Length(h), std::sqrt(200 + 200 * 0.985f), 1e-3f);
            EXPECT_TRUE(Near(h * (1 / Length(h)), c.target * (1 / d), 1e-4f));
        }
    }
}

// Relies on orientation being on by default: at weight 1 the hand has to take the destination's
// rotation exactly, while at weight 0 the poll must leave the rest pose as it was.
TEST_F(CharIKHandTest, WeightsBlendThePositionAndTheRotation) {
    Orv::Matrix3 destRot;
    MakeRotMatrix(Vector3(0.3f, -0.4f, 1.1f), destRot);
    Transform dt(destRot, Vector3(8, 10, -4));
    const float weights[] = {0, 0.5f, 1};
    for (float w : weights) {
        SCOPED_TRACE(w);
        Rest();
        mDest->SetLocalXfm(dt);
        mIK->SetWeight(w);
        mIK->Poll();
        if (w == 0) {
            EXPECT_TRUE(Near(mHand->WorldXfm().v, Vector3(20, 0, 0)));
            EXPECT_TRUE(NearM(mElbow->LocalXfm().m, Orv::Matrix3()));
            continue;
        }
        // The position is blended before the arm is solved. At 0.5 the target is the midpoint of
        // (20, 0, 0) and (8, 10, -4), which is (14, 5, -2); it lies 15 from the shoulder, so it is
        // still in reach.
        Vector3 target = w == 1 ? dt.v : (Vector3(20, 0, 0) + dt.v) * 0.5f;
        EXPECT_TRUE(Near(mIK->Target(), target, 1e-5f));
        EXPECT_TRUE(Near(mHand->WorldXfm().v, target, 1e-5f));
        if (w == 1) {
            EXPECT_EQ(mHand->WorldXfm().m, destRot);
            continue;
        }
        // Halfway between the rotation the chain gives the hand and the destination's.
        Orv::Matrix3 chain, half;
        // The child's matrix goes first, giving the elbow's rotation in the world. This is read
        // after the poll, because the blend starts from the rotation of the solved arm and not
        // from the animated one.
        Multiply(mElbow->LocalXfm().m, mShoulder->LocalXfm().m, chain);
        Interp(chain, destRot, 0.5f, half);
        EXPECT_TRUE(NearM(mHand->WorldXfm().m, half));
    }
}

// The two settings share one scene, and the expected result is the flag itself: the fixed chain
// must miss the target, not merely be allowed to.
TEST_F(CharIKHandTest, OnlyAScalableChainSeesABoneChangeLength) {
    for (bool scalable : {false, true}) {
        SCOPED_TRACE(scalable);
        mIK->SetHand(mHand);
        mIK->SetScalable(scalable);
        mIK->SetOrientation(false);
        mIK->SetStretch(false);
        Rest();
        mDest->SetLocalXfm(Translation(10, 10, 0));
        mIK->Poll();
        // The forearm shrinks after the chain was measured.
        Rest();
        // The target is about 14.14 away and the shortened arm still reaches 16, so only stale
        // lengths can make it miss. Solving with 10 and 10 gives a right angle at the elbow, which
        // with a forearm of 6 puts the hand sqrt(136), about 11.7, from the shoulder.
        mHand->SetLocalXfm(Translation(6, 0, 0));
        mIK->Poll();
        EXPECT_EQ(Near(ChainHand(), Vector3(10, 10, 0), 1e-3f), scalable);
    }
}

TEST_F(CharIKHandTest, AChainOfFewerThanTwoJointsOrABoneOfNoLengthIsRefusedOnce) {
    RndTransformable *lone = Bone("lone", Main(), Vector3(0, 0, 0));
    RndTransformable *top = Bone("top", Main(), Vector3(0, 0, 0), lone);
    // This bone has the elbow and the shoulder above it, so it fails for its zero offset alone,
    // whereas "top" fails because it has just one bone above it. Both get the same message.
    RndTransformable *flat = Bone("flat", Main(), Vector3(0, 0, 0), mElbow);
    const struct {
        RndTransformable *hand;
    } cases[] = {{top}, {flat}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hand->Name());
        // The catcher exists before SetHand, so the notice is counted whether it comes from there
        // or from a poll. The second poll shows that clearing the hand stops the message from
        // repeating.
        NoticeCatcher notices;
        mIK->SetHand(c.hand);
        mIK->Poll();
        mIK->Poll();
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_EQ(notices.Notices()[0], std::string("hand.ik Set invalid hand ") + c.hand->Name() +
                                            ", must have 2 transparents above it, setting NULL");
        EXPECT_EQ(mIK->Hand(), nullptr);
    }
}

TEST_F(CharIKHandTest, RecordsOfEveryRevisionAndCopies) {
    RndTransformable *other = Bone("other", Main(), Vector3(0, 0, 0));
    // Revision 2 has scalable; 0 and 1 keep its default.
    for (int rev : {0, 1, 2}) {
        SCOPED_TRACE(rev);
        Image im;
        // The two bytes differ on purpose: orientation is 0 and stretch is 1, so reading them in
        // the wrong order would show up in the checks below.
        im.Int(rev).ObjectPart().Int(2).Float(0.25f).Str("").Str("hand").Str("other").Byte(0).Byte(1);
        if (rev >= 2) im.Byte(1);
        CharIKHand *h = Make<CharIKHand>("loaded");
        h->Load(im.Stream());
        // Matching fields alone would not reveal a loader that reads too little. For revisions 0
        // and 1 this also shows that no scalable byte is expected.
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(h->Hand(), mHand);
        EXPECT_EQ(h->Dest(), other);
        EXPECT_FALSE(h->Orientation());
        EXPECT_TRUE(h->Stretch());
        EXPECT_EQ(h->Scalable(), rev >= 2);
        EXPECT_FLOAT_EQ(h->OwnWeight(), 0.25f);
        delete h;
    }
    mIK->SetScalable(true);
    CharIKHand *back = RoundTrip(mIK, "back");
    EXPECT_EQ(back->Hand(), mHand);
    EXPECT_TRUE(back->Scalable());
    CharIKHand *copy = Make<CharIKHand>("copy");
    copy->Copy(mIK, Orv::kCopyFull);
    EXPECT_EQ(copy->Dest(), mDest);
    EXPECT_EQ(Send(copy, "(get hand)").GetObj(), mHand);
    Send(copy, "(set stretch 0)");
    EXPECT_FALSE(copy->Stretch());

    // A foot adds its toe, and from revision 2 the other foot.
    CharIKFoot *left = Make<CharIKFoot>("left");
    for (int rev : {1, 2}) {
        SCOPED_TRACE(rev);
        Image im;
        // The foot's own revision comes first, followed by a complete hand record with its
        // separate revision. That inner revision stays at 2, so the scalable byte is present in
        // both foot revisions.
        im.Int(rev).Int(2).ObjectPart().Int(2).Float(1).Str("").Str("hand").Str("").Byte(1).Byte(1).Byte(0);
        im.Str("other");
        if (rev >= 2) im.Str("left");
        CharIKFoot *f = Make<CharIKFoot>("foot");
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(f->Toe(), other);
        EXPECT_EQ(f->Other(), rev >= 2 ? left : nullptr);
        delete f;
    }
    std::list<Orv::Object *> changedBy, change;
    mIK->PollDeps(changedBy, change);
    EXPECT_EQ(change, (std::list<Orv::Object *>{mHand}));
    // The hand appears in both lists because its animated transform is an input to the blend as
    // well as the result. The comparison is of lists, so the order, hand before destination,
    // matters too.
    EXPECT_EQ(changedBy, (std::list<Orv::Object *>{mHand, mDest}));
}

// Two legs hanging straight down from hips 20 above the ankles, stepped by a character's clock
// of 0.05 beats a frame.
class CharIKFootTest : public CharTest {
protected:
    struct Leg {
        RndTransformable *hip, *knee, *ankle, *toe;
        CharIKFoot *foot;
    };
    void SetUp() override {
        CharTest::SetUp();
        mChar = new ClockCharacter;
        mChar->SetName("char", Main());
        for (int i = 0; i < 2; i++) {
            std::string n = std::to_string(i);
            Leg &l = mLegs[i];
            l.hip = Bone(("hip" + n).c_str(), Main(), Vector3(0, 0, 0));
            l.knee = Bone(("knee" + n).c_str(), Main(), Vector3(10, 0, 0), l.hip);
            l.ankle = Bone(("ankle" + n).c_str(), Main(), Vector3(10, 0, 0), l.knee);
            l.toe = Bone(("toe" + n).c_str(), Main(), Vector3(2, 0, 0), l.ankle);
            l.foot = Make<CharIKFoot>(("foot" + n).c_str());
            l.foot->SetHand(l.ankle);
            l.foot->SetToe(l.toe);
            l.foot->SetParent(mChar);
        }
        // The link has to go both ways, since each foot consults the other before it starts a
        // step. It needs a second pass because both feet must exist first.
        mLegs[0].foot->SetOther(mLegs[1].foot);
        mLegs[1].foot->SetOther(mLegs[0].foot);
    }
    // The animated pose: the ankle straight below the hip at (x, y, z).
    void Pose(Leg &l, float x, float y, float z) {
        // x down, so the chain's offsets hang along the world's -z.
        Transform t(Orv::Matrix3(0, 0, -1, 0, 1, 0, 1, 0, 0), Vector3(x, y, z + 20));
        // The hip sits 20 above the requested ankle height, and the knee and ankle offsets of 10
        // each bring the ankle back down to z. Rewriting all three joints discards whatever the
        // last solve did to them.
        l.hip->SetLocalXfm(t);
        l.knee->SetLocalXfm(Translation(10, 0, 0));
        l.ankle->SetLocalXfm(Translation(10, 0, 0));
    }
    void Frame(int i) {
        // Twenty frames make one beat, so whole beats fall on frames 0, 20, 40 and 60. Frame 0 has
        // no elapsed beats, as nothing came before it.
        mChar->SetClock(i / 20.0f, i ? 0.05f : 0, 1 / 60.0f);
    }
    ClockCharacter *mChar;
    Leg mLegs[2];
};

TEST_F(CharIKFootTest, AFootPlantsOnlyBelowTheHeight) {
    const struct {
        float z;
        bool plants;
    } cases[] = {{1.6f, false}, {1.59f, true}, {3, false}, {-1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.z);
        Leg &l = mLegs[0];
        // Clears a plant left by the previous row; otherwise the row at height 3 would start out
        // with the foot already planted by the row at 1.59.
        l.foot->SetDest(nullptr);
        Pose(l, 0, 0, c.z);
        Frame(1);
        l.foot->Poll();
        EXPECT_EQ(l.foot->Dest() == l.foot->Spot(), c.plants);
    }
}

TEST_F(CharIKFootTest, StepsStartOnABeatPastTheDistanceOneFootAtATime) {
    CaptureDebug out;
    std::vector<int> stepFrames[2];
    int lines = 0;
    for (int i = 0; i <= 75; i++) {
        // 3.0 away does not step; 3.5 does, once a beat comes.
        float x = i < 3 ? 0 : (i < 26 ? 3.0f : 3.5f);
        Frame(i);
        for (int k = 0; k < 2; k++) {
            Leg &l = mLegs[k];
            Pose(l, x, 5.0f * k, 1);
            size_t before = out.Text().size();
            l.foot->Poll();
            // Debug text is written on the frames where a foot is stepping, so growth of the
            // captured output during a poll marks a step frame for the foot just polled.
            if (out.Text().size() != before) {
                stepFrames[k].push_back(i);
                lines++;
            }
            // Halfway through the step the foot is lifted half a unit above its spot.
            if (std::fabs(l.foot->Step() - 0.5f) < 1e-4f) {
                // The spots are planted at height 1, so half a unit of lift puts the spot at 1.5.
                // The ankle has to follow the raised spot and not the animated pose.
                EXPECT_GE(l.foot->Spot()->WorldXfm().v.z, 1.5f - 1e-4f);
                EXPECT_TRUE(Near(l.ankle->WorldXfm().v, l.foot->Spot()->WorldXfm().v, 1e-3f));
            }
        }
    }
    std::vector<int> first, second;
    // A step lasts half a beat, which is ten frames at 0.05 beats each: 40 to 49 for the first
    // foot and 60 to 69 for the second.
    for (int i = 40; i < 50; i++) first.push_back(i);
    for (int i = 60; i < 70; i++) second.push_back(i);
    EXPECT_EQ(stepFrames[0], first);
    EXPECT_EQ(stepFrames[1], second);
    EXPECT_EQ(out.Text().compare(0, 5, "step "), 0);
    // Once the step ends the foot plants again where it landed.
    EXPECT_EQ(mLegs[0].foot->Dest(), mLegs[0].foot->Spot());
    EXPECT_NEAR(mLegs[0].foot->Spot()->WorldXfm().v.x, 3.5f, 1e-3f);
}

TEST_F(CharIKFootTest, AFootWithoutToeOrCharacterDoesNothing) {
    Leg &l = mLegs[0];
    Pose(l, 0, 0, 1);
    Frame(1);
    l.foot->SetToe(nullptr);
    l.foot->Poll();
    EXPECT_EQ(l.foot->Dest(), nullptr);
    l.foot->SetToe(l.toe);
    l.foot->SetParent(nullptr);
    l.foot->Poll();
    EXPECT_EQ(l.foot->Dest(), nullptr);
    l.foot->SetParent(mChar);
    // The same pose plants once the toe and the character are both back, which shows that the two
    // earlier polls did nothing because of the missing one and not because of the height.
    l.foot->Poll();
    EXPECT_EQ(l.foot->Dest(), l.foot->Spot());
}

// Left and right ends 10 apart along y, each with the world's axes; dest 3 above the middle.
class CharIKRodTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mLeft = Bone("left", Main(), Vector3(0, -5, 0));
        mRight = Bone("right", Main(), Vector3(0, 5, 0));
        mDest = Bone("dest", Main(), Vector3(0, 0, 3));
        mRod = Make<CharIKRod>("rod");
    }
    RndTransformable *mLeft, *mRight, *mDest;
    CharIKRod *mRod;
};

TEST_F(CharIKRodTest, TheFrameLiesOnAnEndAtZeroAndOne) {
    Orv::Matrix3 tilt;
    // Turning about y, the line joining the ends, keeps the right end's x axis perpendicular to
    // that line while making it differ from the left's. The check can therefore tell which end
    // supplied the axis.
    MakeRotMatrix(Vector3(0, 0.5f, 0), tilt);
    mRight->SetLocalXfm(Transform(tilt, Vector3(0, 5, 0)));
    Send(mRod, "(set left_end left)");
    Send(mRod, "(set right_end right)");
    Send(mRod, "(set dest dest)");
    const struct {
        float pos;
        RndTransformable *end;
    } cases[] = {{0, mLeft}, {1, mRight}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pos);
        DataNode v(c.pos);
        mRod->SyncProperty(Array("(dest_pos)"), v, kPropSet);
        Transform x;
        ASSERT_TRUE(mRod->ComputeRod(x));
        EXPECT_EQ(x.v, c.end->WorldXfm().v);
        EXPECT_EQ(x.m.x, c.end->WorldXfm().m.x);
    }
}

TEST_F(CharIKRodTest, PropertyWritesRecaptureTheOffsetAndLoadedOffsetsStay) {
    // dest and left_end alone make no frame: the offset is taken at the last write.
    Send(mRod, "(set dest dest)");
    Send(mRod, "(set left_end left)");
    EXPECT_EQ(mRod->Offset(), Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
    Send(mRod, "(set right_end right)");
    EXPECT_NE(mRod->Offset(), Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
    // Raising both ends carries dest with them.
    mLeft->SetLocalXfm(Translation(0, -5, 4));
    mRight->SetLocalXfm(Translation(0, 5, 4));
    mRod->Poll();
    // dest was 3 above the ends when the offset was captured, and both ends rose by 4, so it lands
    // at 7.
    EXPECT_TRUE(Near(mDest->WorldXfm().v, Vector3(0, 0, 7)));

    // A loaded rod keeps the stored offset, wherever the ends are now.
    MemStream s;
    mRod->Save(s);
    mLeft->SetLocalXfm(Translation(0, -3, 0));
    mRight->SetLocalXfm(Translation(0, 7, 0));
    CharIKRod *back = Make<CharIKRod>("back");
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Offset(), mRod->Offset());
    back->Poll();
    // Both ends now lie 2 further along y than at capture and are back at height 0, so the stored
    // offset gives (0, 2, 3). Recapturing on load would instead have kept dest at (0, 0, 7), where
    // the earlier poll left it.
    EXPECT_TRUE(Near(mDest->WorldXfm().v, Vector3(0, 2, 3)));

    Transform x;
    // A stored offset out of range is dropped with a notice; a rod placing its own end none.
    {
        NoticeCatcher notices;
        Image im;
        im.Int(2).ObjectPart().Str("left").Str("right").Float(0.5f).Str("").Byte(0).Str("dest");
        im.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1e30f, 0, 0, NAN});
        CharIKRod *bad = Make<CharIKRod>("bad");
        bad->Load(im.Stream());
        // Rejecting the offset must not cut the read short, or whatever follows this object in a
        // stream would be read from the wrong place.
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(bad->Offset(), Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"bad: offset out of range, using none"});
        // With dest also serving as the left end, each placement would move the frame it was
        // computed from, so ComputeRod refuses to give one.
        Send(bad, "(set dest left)");
        EXPECT_FALSE(bad->ComputeRod(x));
    }

    // Ends at one place with no side axis span no frame: dest stays.
    mRight->SetLocalXfm(Translation(0, -3, 0));
    EXPECT_FALSE(back->ComputeRod(x));
    back->Poll();
    EXPECT_TRUE(Near(mDest->WorldXfm().v, Vector3(0, 2, 3)));
}

} // namespace
