#include "CharTestSupport.h"
#include "char/CharIKMidi.h"
#include "obj/TaskMgr.h"
#include "obj/MsgSource.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>

namespace {

class CharIKMidiTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        mHand = Bone("bone_R-hand", mChar, Vector3(0, 0, 0));
        mRig = Bone("rig", mChar, Vector3(10, 0, 0));
        mLow = Bone("spot_low", mChar, Vector3(0, 0, 2), mRig);
        mHigh = Bone("spot_high", mChar, Vector3(0, 0, 10), mRig);
        mIK = Make<CharIKMidi>("hand.ikm", mChar);
        mIK->SetBone(mHand);
        mChar->SyncObjects();
        mBeat = 0;
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
        mChar->Poll();
    }
    // One frame of `step` beats.
    void Frame(float step = 0.05f) {
        mBeat += step;
        TheTaskMgr.SetSecondsBeat(mBeat, mBeat);
        mChar->Poll();
    }
    DataNode Event(const char *spot, float start, float end) {
        DataArray *msg = new DataArray(5);
        msg->Node(1) = DataNode(Symbol("midi_parser"));
        msg->Node(2) = DataNode(Symbol(spot));
        msg->Node(3) = DataNode(start);
        msg->Node(4) = DataNode(end);
        DataNode r = mIK->Handle(msg, true);
        msg->Release();
        return r;
    }
    Vector3 Hand() { return mHand->WorldXfm().v; }

    Character *mChar = nullptr;
    RndTransformable *mHand = nullptr, *mRig = nullptr, *mLow = nullptr, *mHigh = nullptr;
    CharIKMidi *mIK = nullptr;
    float mBeat = 0;
};

TEST_F(CharIKMidiTest, MovesEaseOverTheBeatsLeftThenHold) {
    // Ends at or before the current beat jump on the next poll; two beats ahead take 40 frames.
    const struct {
        float endAhead;
        int halfway, frames;
    } cases[] = {{0, 0, 1}, {-1, 0, 1}, {2, 20, 40}};
    for (const auto &c : cases) {
        mHand->SetWorldXfm(Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
        mIK->Enter();
        EXPECT_EQ(Event("spot_high", mBeat, mBeat + c.endAhead).Int(), 0);
        for (int f = 0; f < c.halfway; f++) Frame();
        if (c.halfway) {
            // s = 0.5 halfway: midway between the start and the spot.
            EXPECT_NEAR(mIK->Frac(), 0.5f, 1e-4f);
            EXPECT_TRUE(Near(Hand(), Vector3(5, 0, 5), 1e-3f)) << Hand().x << " " << Hand().z;
        }
        for (int f = c.halfway; f < c.frames - 1; f++) Frame();
        if (c.frames > 1) {
            EXPECT_LT(mIK->Frac(), 0.99f);
        }
        Frame();
        // The beats summed frame by frame fall a hair short of the end.
        EXPECT_NEAR(mIK->Frac(), 1, 1e-5f) << c.endAhead;
        // The table sine is coarse so close to the end.
        EXPECT_TRUE(Near(Hand(), Vector3(10, 0, 10), 1e-2f)) << c.endAhead << " " << Hand().x << " " << Hand().z;
        // Held: the hand stays on the spot.
        Frame();
        EXPECT_FLOAT_EQ(mIK->Frac(), 1);
        EXPECT_TRUE(Near(Hand(), Vector3(10, 0, 10), 1e-5f));
    }
}

TEST_F(CharIKMidiTest, ANewSpotStartsFromWhereTheHandIs) {
    Event("spot_high", 0, 2);
    for (int f = 0; f < 20; f++) Frame();
    Vector3 half = Hand();
    Event("spot_low", mBeat, mBeat + 1);
    // The animation puts the hand back at the origin each frame; the move starts from the
    // half-moved pose, not from there.
    mHand->SetWorldXfm(Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
    Frame(0);
    EXPECT_TRUE(Near(Hand(), half, 1e-4f)) << Hand().x << " " << Hand().z;
    for (int f = 0; f < 21; f++) Frame();
    EXPECT_TRUE(Near(Hand(), Vector3(10, 0, 2), 1e-5f));
}

TEST_F(CharIKMidiTest, TheStartFollowsAMovingSpotParent) {
    Event("spot_high", 0, 2);
    for (int f = 0; f < 20; f++) Frame();
    // The rig slides 4 along y: the start and the spot both go with it.
    Transform r = mRig->LocalXfm();
    r.v.y = 4;
    mRig->SetLocalXfm(r);
    Frame(0);
    EXPECT_TRUE(Near(Hand(), Vector3(5, 4, 5), 1e-3f)) << Hand().x << " " << Hand().y << " " << Hand().z;
}

TEST_F(CharIKMidiTest, InactiveIgnoresTheParserButNotNewSpot) {
    mIK->SetActive(false);
    Event("spot_high", 0, 0);
    Frame();
    EXPECT_EQ(mIK->Spot(), nullptr);
    EXPECT_EQ(Hand(), Vector3(0, 0, 0));
    EXPECT_EQ(Send(mIK, "(new_spot spot_low 0)").Int(), 0);
    Frame();
    EXPECT_TRUE(Near(Hand(), Vector3(10, 0, 2), 1e-4f));
    // The property jumps at once.
    mIK->SetProperty(Symbol("new_spot"), DataNode(static_cast<Orv::Object *>(mHigh)));
    EXPECT_EQ(mIK->Property(Symbol("new_spot"))->GetObj(), mHigh);
    EXPECT_FLOAT_EQ(mIK->Frac(), 1);
    Frame();
    EXPECT_TRUE(Near(Hand(), Vector3(10, 0, 10), 1e-4f));
}

TEST_F(CharIKMidiTest, BadSpotsNeverMoveTheHand) {
    // A spot at the top of its tree sits in the world.
    RndTransformable *loose = Bone("spot_side", mChar, Vector3(-3, 1, 0));
    mIK->NewSpot(loose, 0);
    Frame();
    EXPECT_TRUE(Near(Hand(), Vector3(-3, 1, 0), 1e-5f));
    mIK->Enter();
    mHand->SetWorldXfm(Transform(Orv::Matrix3(), Vector3(0, 0, 0)));
    {
        NoticeCatcher notices;
        mIK->NewSpot(nullptr, 1);
        EXPECT_EQ(Send(mIK, "(new_spot 3 1)").Int(), 0);
        EXPECT_EQ(notices.Notices().size(), 2u);
    }
    Frame();
    EXPECT_EQ(mIK->Spot(), nullptr);
    EXPECT_EQ(Hand(), Vector3(0, 0, 0));
    EXPECT_FAILS_WITH(Event("spot_nowhere", 0, 1), "Could not find spot_nowhere");
}

TEST_F(CharIKMidiTest, RecordsOfEveryRevisionLoadTheBone) {
    std::list<Orv::Object *> by, ch;
    mIK->NewSpot(mLow, 1);
    mIK->PollDeps(by, ch);
    EXPECT_EQ(by, (std::list<Orv::Object *>{mLow}));
    EXPECT_EQ(ch, (std::list<Orv::Object *>{mHand}));
    MemStream now;
    mIK->Save(now);
    // What each revision adds after the bone: the old list, the old string.
    for (int rev = 0; rev <= 5; rev++) {
        MemStream s;
        s << rev;
        s.Write(now.Buffer() + 4, now.BufferSize() - 4);
        if (rev < 3) s << 2 << "spot_low" << "spot_high";
        if (rev == 2 || rev == 3) s << "old text";
        s.Seek(0, BinStream::kSeekBegin);
        CharIKMidi *back = Make<CharIKMidi>("back.ikm", mChar);
        back->Load(s);
        EXPECT_TRUE(s.Eof()) << rev;
        EXPECT_FALSE(s.Fail()) << rev;
        EXPECT_EQ(back->Bone(), mHand) << rev;
        EXPECT_EQ(back->Spot(), nullptr);
        delete back;
    }
    CharIKMidi *copy = Make<CharIKMidi>("copy.ikm", mChar);
    copy->Copy(mIK, Orv::kCopyFull);
    EXPECT_EQ(copy->Bone(), mHand);
}

} // namespace

#ifdef ORV_DEBUG
namespace {

// A parser stand-in that keeps where and at what beat it was asked to draw.
class DrawnSource : public MsgSource {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        if (msg->Sym(1) == Symbol("debug_draw")) {
            mDraws.push_back({msg->Float(2), msg->Float(3)});
            return DataNode(0);
        }
        return MsgSource::Handle(msg, warn);
    }
    std::vector<std::pair<float, float>> mDraws;
};

TEST_F(CharIKMidiTest, TheDisplayStacksUpAndAsksItsParsersToDrawAtTheCharactersBeat) {
    DrawnSource *feeding = new DrawnSource, *other = new DrawnSource;
    feeding->SetName("spots_parser", Main());
    other->SetName("other_parser", Main());
    feeding->AddSink(mIK);
    for (int f = 0; f < 10; f++) Frame(0.5f);
    EXPECT_FLOAT_EQ(DisplayIKMidi(mIK, 400), 288);
    ASSERT_EQ(feeding->mDraws.size(), 1u);
    EXPECT_FLOAT_EQ(feeding->mDraws[0].first, 360);
    EXPECT_FLOAT_EQ(feeding->mDraws[0].second, 5);
    EXPECT_TRUE(other->mDraws.empty());
    // Off a character there is no beat to read: 0.
    CharIKMidi *loose = Make<CharIKMidi>("loose.ikm");
    feeding->AddSink(loose);
    DisplayIKMidi(loose, 200);
    ASSERT_EQ(feeding->mDraws.size(), 2u);
    EXPECT_FLOAT_EQ(feeding->mDraws[1].first, 160);
    EXPECT_FLOAT_EQ(feeding->mDraws[1].second, 0);
    delete feeding;
    delete other;
}

} // namespace
#endif
