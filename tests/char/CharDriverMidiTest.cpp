#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriverMidi.h"
#include "obj/TaskMgr.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <cmath>

namespace {

class CharDriverMidiTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        mDrv = Make<CharDriverMidi>("midi.drv", mChar);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mDrv->SetClips(mSet);
        mChar->SyncObjects();
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    CharClip *Clip(const char *name, int playFlags = CharClip::kPlayOnce) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(0, 8, 30);
        c->SetPlayFlags(playFlags);
        return c;
    }
    void At(float beat) {
        TheTaskMgr.SetSecondsBeat(beat, beat);
        mChar->Poll();
    }
    DataNode Event(const char *pattern, float start, float end) {
        DataArray *msg = new DataArray(5);
        msg->Node(1) = DataNode(Symbol("midi_parser"));
        msg->Node(2) = DataNode(Symbol(pattern));
        msg->Node(3) = DataNode(start);
        msg->Node(4) = DataNode(end);
        DataNode r = mDrv->Handle(msg, true);
        msg->Release();
        return r;
    }

    Character *mChar = nullptr;
    CharDriverMidi *mDrv = nullptr;
    CharClipSet *mSet = nullptr;
};

TEST_F(CharDriverMidiTest, AnEventEndsWithItsClipInFull) {
    Clip("idle");
    Clip("play");
    At(10);
    EXPECT_EQ(Event("idle", 10, 12).Int(), 0);
    CharClipDriver *e = mDrv->First();
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->mFrame, -2);
    EXPECT_FLOAT_EQ(e->mBlendWidth, 2);
    At(11);
    EXPECT_NEAR(e->mBlendFrac, 0.5f, 1e-5f);
    At(12);
    EXPECT_NEAR(e->mFrame, 0, 1e-5f);
    EXPECT_FLOAT_EQ(e->mBlendFrac, 1);
    // Zero length, or an end before the start: frame 0 and full weight in the first poll.
    float now = 12;
    for (float end : {12.0f, 11.0f}) {
        Event("play", 12, end);
        e = mDrv->First();
        EXPECT_FLOAT_EQ(e->mFrame, 0);
        EXPECT_FLOAT_EQ(e->mBlendWidth, 0);
        At(now += 0.1f);
        EXPECT_FLOAT_EQ(e->mBlendFrac, 1);
    }
}

TEST_F(CharDriverMidiTest, WrappingLeaderInactiveClipAndBadEvents) {
    CharClip *loop = Clip("loop", CharClip::kPlayWrap);
    CharClip *idle = Clip("idle");
    CharClip *rest = Clip("rest");
    Event("loop", 0, 1);
    CharClipDriver *e = mDrv->First();
    Event("loop", 1, 2);
    EXPECT_EQ(mDrv->First(), e);
    EXPECT_EQ(mDrv->FirstClip(), loop);
    // Inactive without an inactive clip: the event's own clip; with one, that.
    mDrv->SetActive(false);
    Event("idle", 2, 3);
    EXPECT_EQ(mDrv->FirstClip(), idle);
    EXPECT_EQ(Send(mDrv, "(set_inactive_clip rest)").Int(), 0);
    EXPECT_EQ(mDrv->InactiveClip(), rest);
    Event("idle", 3, 4);
    EXPECT_EQ(mDrv->FirstClip(), rest);
    mDrv->Enter();
    EXPECT_TRUE(mDrv->Active());
    // From song files: a pattern finding nothing is a notice, beats not numbers are ignored.
    NoticeCatcher notices;
    Event("nothing", 4, 5);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("dude/midi.drv"), std::string::npos);
    EXPECT_NE(notices.Notices()[0].find("nothing"), std::string::npos);
    Event("idle", NAN, 5);
    Event("idle", 4, INFINITY);
    EXPECT_EQ(mDrv->First(), nullptr);
    // Without clips setting the inactive clip only notifies.
    notices.Clear();
    mDrv->SetClips(nullptr);
    mSet = nullptr;
    Send(mDrv, "(set_inactive_clip rest)");
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(Event("idle", 1, 2).Int(), 0);
}

TEST_F(CharDriverMidiTest, RecordKeepsTheInactiveClipByName) {
    CharClip *rest = Clip("rest");
    mDrv->SetInactiveClip(rest);
    for (int rev : {2, 3}) {
        SCOPED_TRACE(rev);
        MemStream s;
        s << rev;
        mDrv->CharDriver::Save(s);
        s << "rest";
        if (rev == 2) s << "old";
        s.Seek(0, BinStream::kSeekBegin);
        CharDriverMidi *back = Make<CharDriverMidi>(MakeString("back%d.drv", rev), mChar);
        back->SetClips(mSet);
        back->Load(s);
        EXPECT_TRUE(s.Eof());
        // The record names no clip set file: the set is the one it had.
        EXPECT_EQ(back->InactiveClip(), nullptr);
    }
}

}
