#include "CharTestSupport.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "obj/TaskMgr.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <string>

namespace {

class CharDriverTest : public CharTest {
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
        mChar->SyncObjects();
        mBeat = 0;
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    // A clip of the set, a frame a beat, whose enter and exit events record its name.
    CharClip *Clip(const char *name, float end, int playFlags = CharClip::kPlayOnce, float width = 0,
                   int flags = 0) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, end, 30);
        c->SetPlayFlags(playFlags);
        c->SetBlendWidth(width);
        c->SetFlags(flags);
        c->EnterEvent().SetCommand(MakeString("{test_record enter_%s}", name));
        c->ExitEvent().SetCommand(MakeString("{test_record exit_%s}", name));
        return c;
    }
    // The character polled dbeat beats on (seconds at 30 frames a second, a beat a second).
    void Step(float dbeat = 1) {
        mBeat += dbeat;
        TheTaskMgr.SetSecondsBeat(mBeat, mBeat);
        mChar->Poll();
    }
    static std::string Recorded() {
        std::string s;
        for (const DataNode &n : RndRecorded()) s += std::string(s.empty() ? "" : " ") + n.Str();
        RndRecorded().clear();
        return s;
    }
    // The clips from newest to oldest.
    std::string Chain(CharDriver *d = nullptr) {
        std::string s;
        for (CharClipDriver *e = (d ? d : mDrv)->First(); e; e = e->mOlder) {
            s += std::string(s.empty() ? "" : " ") + e->mClip->Name();
        }
        return s;
    }

    Character *mChar = nullptr;
    CharServoBone *mServo = nullptr;
    CharDriver *mDrv = nullptr;
    CharClipSet *mSet = nullptr;
    float mBeat = 0;
};

TEST_F(CharDriverTest, ModesPlaceAndAdvanceTheNewClip) {
    CharClip *a = Clip("a", 40);
    CharClip *b = Clip("b", 20, CharClip::kPlayOnce, 4);
    CharClip::AddNode(a->GetNodeDesc(b), 14, 2);
    CharClip::AddNode(a->GetNodeDesc(b), 30, 6);
    const struct {
        int flags;
        float frame, delay;  // b's after the play request, with a at frame 10
        const char *chain;
        float frameAfter;  // b's after one beat (two seconds frames for seconds)
    } cases[] = {
        {CharClip::kPlayNow, 0, 0, "b a", 1},
        {CharClip::kPlayCut, 0, 0, "b", 1},
        {CharClip::kPlayAtFirstNode, 2, 4, "b a", 2},
        {CharClip::kPlayAtLastNode, 6, 20, "b a", 6},
        {CharClip::kPlayNowStarted, 0, 0, "b a", 1},
        {CharClip::kPlayNow | CharClip::kPlaySeconds, 0, 0, "b a", 30},
        {CharClip::kPlayNow | CharClip::kPlayHoldFrame, 0, 0, "b a", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        mDrv->Enter();
        mDrv->Play(a, 0, CharClipDriver::kNoStart, 0)->mFrame = 10;
        CharClipDriver *e = mDrv->Play(b, c.flags, CharClipDriver::kNoStart, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->mFrame, c.frame);
        EXPECT_FLOAT_EQ(e->mDelay, c.delay);
        EXPECT_EQ(Chain(), c.chain);
        Step();
        EXPECT_FLOAT_EQ(e->mFrame, c.frameAfter);
    }
    // Looping: a wrapping clip comes back to its start, a once clip runs on.
    for (int loop : {CharClip::kPlayWrap, CharClip::kPlayOnce}) {
        mDrv->Enter();
        CharClipDriver *e = mDrv->Play(b, loop, CharClipDriver::kNoStart, 0);
        for (int i = 0; i < 22; i++) Step();
        EXPECT_FLOAT_EQ(e->mFrame, loop == CharClip::kPlayWrap ? 2 : 22);
    }
    Recorded();
}

TEST_F(CharDriverTest, RequestsInOneFrameAndTheOlderEnding) {
    CharClip *a = Clip("a", 40);
    CharClip *b = Clip("b", 40, CharClip::kPlayOnce, 2);
    CharClip *c = Clip("c", 40, CharClip::kPlayOnce, 2);
    mDrv->Play(a, 0, CharClipDriver::kNoStart, 0);
    // The second request drops the first, which had not begun.
    mDrv->Play(b, 4, CharClipDriver::kNoStart, 0);
    mDrv->Play(c, 4, CharClipDriver::kNoStart, 0);
    EXPECT_EQ(Chain(), "c a");
    EXPECT_EQ(Recorded(), "enter_a enter_b exit_b enter_c");
    // One begun at once stays.
    mDrv->Play(b, CharClip::kPlayNowStarted, CharClipDriver::kNoStart, 0);
    mDrv->Play(c, 4, CharClipDriver::kNoStart, 0);
    EXPECT_EQ(Chain(), "c b a");
    mDrv->DeleteUnplaying();
    EXPECT_EQ(Chain(), "b a");
    EXPECT_EQ(mDrv->FirstClip(), b);
    EXPECT_EQ(mDrv->LastClip(), a);
    EXPECT_EQ(mDrv->Before(mDrv->Last())->mClip, b);
    EXPECT_EQ(mDrv->Before(mDrv->First()), nullptr);
    Recorded();
    // Blended in: the older one ends, its exit event runs.
    Step();
    Step();
    EXPECT_EQ(Chain(), "b");
    EXPECT_EQ(Recorded(), "exit_a");
    EXPECT_TRUE(mDrv->Starved());
}

TEST_F(CharDriverTest, WeightsByFlags) {
    CharClip *a = Clip("a", 40, CharClip::kPlayOnce, 0, 1);
    CharClip *b = Clip("b", 40, CharClip::kPlayOnce, 4, 2);
    EXPECT_FLOAT_EQ(mDrv->EvaluateFlags(1), 0);
    EXPECT_EQ(mDrv->MostPlaying(), nullptr);
    mDrv->Play(a, 0, CharClipDriver::kNoStart, 0);
    EXPECT_FLOAT_EQ(mDrv->EvaluateFlags(1), 1);
    EXPECT_FLOAT_EQ(mDrv->EvaluateFlags(2), 0);
    mDrv->Play(b, CharClip::kPlayNow, CharClipDriver::kNoStart, 0);
    EXPECT_EQ(mDrv->MostPlaying()->mClip, a);
    EXPECT_EQ(mDrv->FirstPlaying()->mClip, a);
    Step(2);  // half way: eased 0.5 each
    EXPECT_NEAR(mDrv->EvaluateFlags(2), 0.5f, 1e-4f);
    EXPECT_NEAR(mDrv->EvaluateFlags(1), 0.5f, 1e-4f);
    EXPECT_NEAR(mDrv->EvaluateFlags(3), 1, 1e-4f);
    // A tie goes to the newer entry.
    EXPECT_EQ(mDrv->MostPlaying()->mClip, b);
    Step(1);
    EXPECT_EQ(mDrv->MostPlaying()->mClip, b);
    EXPECT_EQ(mDrv->FirstPlayingClip(), b);
    EXPECT_EQ(Send(mDrv, "(get_first_flags)").Int(), 2);
    EXPECT_EQ(Send(mDrv, "(get_first_playing_flags)").Int(), 2);
    Recorded();
}

TEST_F(CharDriverTest, StarvedDriversReplayRequestAndCallTheHandler) {
    CharClip *loop = Clip("loop", 4, CharClip::kPlayReplay);
    CharClip *g1 = Clip("g1", 2);
    CharClip *g2 = Clip("g2", 2);
    CharClipGroup *group = Make<CharClipGroup>("walks", mSet);
    group->AddClip(g1);
    group->AddClip(g2);
    // Nothing played: no handler call.
    mDrv->SetStarved(Symbol("starving"));
    Step();
    EXPECT_EQ(Recorded(), "");
    mChar->SetTypeDef(Array("((starving {test_record starving}))"));
    // A replay clip alone plays itself again through its own nodes.
    mDrv->Play(loop, 0, CharClipDriver::kNoStart, 0);
    Recorded();
    Step();
    EXPECT_EQ(Chain(), "loop loop");
    EXPECT_EQ(Recorded(), "starving enter_loop");
    // A request loop asks the pattern again: the group's clips least recently used first.
    mDrv->SetStarved(Symbol());
    mDrv->Enter();
    mSet->SetLRU();
    std::vector<std::string> expect;
    for (CharClip *c : mSet->Lru()) {
        if (c == g1 || c == g2) expect.push_back(c->Name());
    }
    mDrv->Play(DataNode(Symbol("walks")), CharClip::kPlayRequest | CharClip::kPlayNow, CharClipDriver::kNoStart, 0);
    std::vector<std::string> played{mDrv->FirstClip()->Name()};
    for (int i = 0; i < 12 && played.size() < 4; i++) {
        CharClip *before = mDrv->FirstClip();
        Step();
        if (mDrv->FirstClip() != before || mDrv->First()->mOlder) played.push_back(mDrv->FirstClip()->Name());
        while (mDrv->First()->mOlder) Step();
    }
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played[0], expect[0]);
    EXPECT_EQ(played[1], expect[1]);
    EXPECT_EQ(played[2], expect[0]);
    Recorded();
}

TEST_F(CharDriverTest, PlayIfSafeTakesAShortEnoughClip) {
    CharClip *now = Clip("now", 20);
    Clip("long_x", 30, CharClip::kPlayOnce, 0, 1);
    CharClip *shortX = Clip("short_x", 8, CharClip::kPlayOnce, 0, 1);
    DataArray *pattern = Array("(long_x short_x)");
    mDrv->Play(now, 0, CharClipDriver::kNoStart, 0)->mFrame = 10;
    // 20 left after the 10 still to play: only the short one fits.
    for (int i = 0; i < 4; i++) {
        CharClipDriver *e = mDrv->PlayIfSafe(DataNode(pattern, kDataArray), 0, 1, 30);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mClip, shortX);
    }
    EXPECT_EQ(mSet->Lru().back(), shortX);
    EXPECT_FAILS_WITH(mDrv->PlayIfSafe(DataNode(pattern, kDataArray), 0, 1, 5), "main.drv: missing");
    Recorded();
}

TEST_F(CharDriverTest, RealignReplaysOnlyAfterASongJump) {
    CharClip *bar = Clip("bar", 16, CharClip::kPlayWrap | 0x4000);
    mDrv->SetRealign(true);
    const struct {
        float from, to;
        bool replay;
    } cases[] = {
        {10.5f, 20.2f, true},  // 20 XOR 11 has bits in 3
        {10.9f, 11.1f, false},
        {10.5f, 14.5f, true},  // 14 XOR 11 is 5
        {10.5f, 15.5f, false}, // 15 XOR 11 is 4: a whole bar on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        mDrv->Enter();
        TheTaskMgr.SetSecondsBeat(0, 0);
        mDrv->SetRealign(true);
        mDrv->Play(bar, 0, CharClipDriver::kNoStart, 0);
        for (float b : {c.from, c.to}) {
            SongPos pos(b * 480, 0, 0, (int)((b - (int)b) * 480), 4);
            TheTaskMgr.SetSongPos(pos);
            TheTaskMgr.SetSecondsBeat(b, b);
            mChar->Poll();
        }
        // The replay, begun at once, has taken over.
        EXPECT_EQ(mDrv->First()->mPlayFlags & CharClip::kPlayLoopMask,
                  c.replay ? CharClip::kPlayReplay : CharClip::kPlayWrap);
        EXPECT_EQ(mDrv->First()->mPlayFlags & 0xF000, c.replay ? 0x4000 : 0x4000);
    }
    TheTaskMgr.ClearSongPos();
    Recorded();
}

TEST_F(CharDriverTest, BeatScaleKeepsTheRealTimeRate) {
    CharClip *a = Clip("a", 16, CharClip::kPlayWrap | 0x4000);
    mDrv->Play(a, 0, CharClipDriver::kNoStart, 0);
    Step();
    mDrv->SetBeatScale(2, true);
    EXPECT_FLOAT_EQ(mDrv->BeatScale(), 2);
    ASSERT_EQ(Chain(), "a a");
    EXPECT_FLOAT_EQ(mDrv->Last()->mSpeed, 0.5f);
    EXPECT_EQ(mDrv->Last()->mPlayFlags & 0xF000, 0);
    EXPECT_EQ(mDrv->First()->mPlayFlags & CharClip::kPlayBlendMask, CharClip::kPlayNowStarted);
    float f = mDrv->Last()->mFrame;
    Step();
    if (mDrv->Last() != mDrv->First()) {
        EXPECT_FLOAT_EQ(mDrv->Last()->mFrame, f + 1);
    }
    // The property writes the field alone.
    Send(mDrv, "(set beat_scale 3)");
    EXPECT_FLOAT_EQ(mDrv->BeatScale(), 3);
    Recorded();
}

TEST_F(CharDriverTest, DeletedClipsTakeTheirEntriesFirst) {
    CharClip *a = Clip("a", 40);
    CharClip *b = Clip("b", 40, CharClip::kPlayOnce, 4);
    CharClip *c = Clip("c", 40, CharClip::kPlayOnce, 4);
    mDrv->Play(a, 0, CharClipDriver::kNoStart, 0);
    mDrv->Play(b, CharClip::kPlayNowStarted, CharClipDriver::kNoStart, 0);
    mDrv->Play(c, CharClip::kPlayNowStarted, CharClipDriver::kNoStart, 0);
    Recorded();
    delete b;
    EXPECT_EQ(Chain(), "c a");
    EXPECT_EQ(Recorded(), "exit_b");
    // The last request names a clip no more.
    mDrv->Play(a, CharClip::kPlayNow, CharClipDriver::kNoStart, 0);
    delete a;
    EXPECT_EQ(Chain(), "c");
    EXPECT_EQ(mDrv->LastRequest().Type(), kDataInt);
    Step();
    // Releasing the set: every entry goes while its clip is whole.
    Recorded();
    mDrv->SetClips(nullptr);
    EXPECT_EQ(Chain(), "");
    EXPECT_EQ(Recorded(), "exit_c");
    mSet = nullptr;
}

TEST_F(CharDriverTest, NoClipSetAndTransferAreNotices) {
    CharClip *a = Clip("a", 40);
    CharDriver *other = Make<CharDriver>("other.drv", mChar);
    NoticeCatcher notices;
    EXPECT_EQ(other->Play(DataNode(Symbol("a")), 0, CharClipDriver::kNoStart, 0), nullptr);
    EXPECT_EQ(Send(other, "(play a)").Int(), 0);
    EXPECT_EQ(notices.Notices().size(), 2u);
    // Another clip set, or no driver: nothing copied.
    mDrv->Play(a, 0, CharClipDriver::kNoStart, 0);
    notices.Clear();
    other->Transfer(mDrv);
    other->Transfer(mServo);
    EXPECT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(Chain(other), "");
    // The same set: entries, request, realign and beat scale.
    other->SetClips(mSet);
    mDrv->SetRealign(true);
    mDrv->SetBeatScale(2, true);
    other->Transfer(mDrv);
    EXPECT_EQ(Chain(other), Chain());
    EXPECT_TRUE(other->Realign());
    EXPECT_FLOAT_EQ(other->BeatScale(), 2);
    EXPECT_EQ(other->LastRequest().GetObj(), a);
    EXPECT_FAILS_WITH(mDrv->Play(DataNode(Symbol("nothing")), 0, CharClipDriver::kNoStart, 0),
                      "dude/main.drv: missing \"nothing\" in clips.pexa");
    EXPECT_FAILS_WITH(mDrv->PlayGroup("a", 0, CharClipDriver::kNoStart, 0), "Could not find a");
    Recorded();
}

TEST_F(CharDriverTest, RecordsOfEveryRevision) {
    mDrv->SetRealign(true);
    mDrv->SetWeight(0.5f);
    {
        MemStream s;
        mDrv->Save(s);
        s.Seek(0, BinStream::kSeekBegin);
        CharDriver *back = Make<CharDriver>("back.drv", mChar);
        back->Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_TRUE(back->Realign());
        EXPECT_FLOAT_EQ(back->OwnWeight(), 0.5f);
        EXPECT_EQ(back->GetServo(), mServo);
    }
    for (int rev : {1, 2, 3}) {
        SCOPED_TRACE(rev);
        MemStream s;
        s << rev;
        mDrv->Orv::Object::Save(s);
        mDrv->CharWeightable::Save(s);
        if (rev < 3) s << 77;
        s << "bone.servo" << "";
        if (rev >= 2) s << (unsigned char)1;
        s.Seek(0, BinStream::kSeekBegin);
        CharDriver *d = Make<CharDriver>(MakeString("rev%d.drv", rev), mChar);
        d->Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(d->GetServo(), mServo);
        EXPECT_EQ(d->Realign(), rev >= 2);
    }
}

}
