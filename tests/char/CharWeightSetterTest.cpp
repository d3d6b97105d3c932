/*
 * Checks that a weight setter turns the blend of flagged clips in a driver into a weight, and that
 * objects naming it as their weight owner see that weight. The fixture gives one follower to the
 * setter but leaves the driver unset, so each test decides when to connect it. Polling the
 * character moves the driver's blend on and then updates the setter, and the tests read the
 * outcome through the follower. The record test covers saving, loading an older layout, and
 * copying.
 */
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharWeightSetter.h"
#include "obj/TaskMgr.h"
#include "utl/MemStream.h"

namespace {

class CharWeightSetterTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        mServo = Make<CharServoBone>("bone.servo", mChar);
        mDrv = Make<CharDriver>("main.drv", mChar);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mDrv->SetBones(mServo);
        mDrv->SetClips(mSet);
        mSetter = Make<CharWeightSetter>("reach.ws", mChar);
        mFollower = Make<CharWeightable>("ik.hand", mChar);
        // From here on the follower's Weight() returns the setter's value, so checking the
        // follower checks both the setter and the link.
        mFollower->SetWeightOwner(mSetter);
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    // The blend width of 4 sets the fade time that the expected weights rest on. No samples are
    // allocated, as just the blending matters here.
    CharClip *Clip(const char *name, int flags) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, 40, 30);
        c->SetPlayFlags(CharClip::kPlayOnce);
        c->SetBlendWidth(4);
        c->SetFlags(flags);
        return c;
    }
    // The character polled on to the beat: the driver, then the setter after it.
    void Step(float beat) {
        TheTaskMgr.SetSecondsBeat(beat, beat);
        mChar->Poll();
    }
    Character *mChar = nullptr;
    CharServoBone *mServo = nullptr;
    CharDriver *mDrv = nullptr;
    CharClipSet *mSet = nullptr;
    CharWeightSetter *mSetter = nullptr;
    CharWeightable *mFollower = nullptr;
};

TEST_F(CharWeightSetterTest, FollowersFadeWithTheFlaggedClips) {
    const int kReach = 8;
    // No driver: the weight keeps its value.
    mSetter->SetFlags(kReach);
    mSetter->Poll();
    EXPECT_FLOAT_EQ(mFollower->Weight(), 1);
    mSetter->SetDriver(mDrv);
    mChar->SyncObjects();
    CharClip *idle = Clip("idle", 1);
    // Both clips share bit 1, but the setter looks for bit 8, which the idle lacks.
    CharClip *reach = Clip("reach", kReach | 1);
    mDrv->Play(idle, CharClip::kPlayNow, CharClipDriver::kNoStart, 0);
    Step(0);
    EXPECT_FLOAT_EQ(mFollower->Weight(), 0);
    mDrv->Play(reach, CharClip::kPlayNow, CharClipDriver::kNoStart, 0);
    // Two beats into a blend of 4 the flagged clip has half the weight. By beat 6 the blend is
    // over and it has all of it.
    Step(2);
    EXPECT_NEAR(mFollower->Weight(), 0.5f, 1e-4f);
    Step(6);
    EXPECT_NEAR(mFollower->Weight(), 1, 1e-4f);
    // Flags 0 share no bit with any clip.
    mSetter->SetFlags(0);
    Step(7);
    EXPECT_FLOAT_EQ(mFollower->Weight(), 0);
}

TEST_F(CharWeightSetterTest, DepsNameTheDriverAndTheFollowers) {
    mSetter->SetDriver(mDrv);
    CharWeightable *other = Make<CharWeightable>("other", mChar);
    (void)other;
    std::list<Orv::Object *> by, ch;
    mSetter->PollDeps(by, ch);
    // The setter must be polled after its driver and before its followers. The other weightable
    // follows itself, so it is in neither list.
    EXPECT_EQ(by, (std::list<Orv::Object *>{mDrv}));
    EXPECT_EQ(ch, (std::list<Orv::Object *>{mFollower}));
}

TEST_F(CharWeightSetterTest, RecordsOfBothRevisions) {
    mSetter->SetDriver(mDrv);
    mSetter->SetFlags(12);
    mSetter->SetWeight(0.25f);
    MemStream s;
    mSetter->Save(s);
    CharWeightSetter *back = Make<CharWeightSetter>("back.ws", mChar);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    // Reaching the end shows that Load read exactly what Save wrote.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Driver(), mDrv);
    EXPECT_EQ(back->Flags(), 12);
    EXPECT_FLOAT_EQ(back->OwnWeight(), 0.25f);
    // Revision 1: no weightable part; its list re-points the named weightables at the setter.
    MemStream empty;
    CharWeightSetter().Save(empty);
    // The leading 4 bytes are the revision, which the copy below skips with the + 4. The other 20
    // follow the object part and are cut off, since the older layout goes on differently.
    int objectPart = empty.BufferSize() - 4 - 12 - 4 - 4;
    CharWeightable *listed = Make<CharWeightable>("look.at", mChar);
    MemStream old;
    old << 1;
    old.Write(empty.Buffer() + 4, objectPart);
    old << "main.drv" << 3 << 1 << "look.at";
    old.Seek(0, BinStream::kSeekBegin);
    back->Load(old);
    EXPECT_TRUE(old.Eof());
    EXPECT_EQ(back->Flags(), 3);
    // The setter held 0.25 from the first load, so a record without a weight has to put it back to
    // 1.
    EXPECT_FLOAT_EQ(back->OwnWeight(), 1);
    EXPECT_EQ(listed->WeightOwner(), back);
    MemStream bad;
    bad << 1;
    bad.Write(empty.Buffer() + 4, objectPart);
    // A negative count has to be refused before it is used to read names.
    bad << "main.drv" << 3 << -5;
    bad.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(back->Load(bad), "Bad count -5");
    CharWeightSetter *c = Make<CharWeightSetter>("copy.ws", mChar);
    c->Copy(mSetter, Orv::kCopyFull);
    EXPECT_EQ(c->Driver(), mDrv);
    EXPECT_EQ(c->Flags(), 12);
}

} // namespace
