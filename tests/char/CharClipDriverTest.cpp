#include "CharTestSupport.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSamples.h"
#include "utl/Rand.h"
#include <cmath>
#include <string>

namespace {

class CharClipDriverTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<ObjectDir>("dude_dir");
    }
    void TearDown() override {
        delete mChar;
        CharTest::TearDown();
    }
    // A clip from start to end, a frame a beat, whose enter and exit events record its name.
    CharClip *Clip(const char *name, float start, float end, int playFlags = 0, float width = 0) {
        CharClipSamples *c = Make<CharClipSamples>(name, mChar);
        c->SetRange(start, end, 30);
        c->SetPlayFlags(playFlags);
        c->SetBlendWidth(width);
        c->EnterEvent().SetCommand(MakeString("{test_record enter_%s}", name));
        c->ExitEvent().SetCommand(MakeString("{test_record exit_%s}", name));
        return c;
    }
    CharClipDriver *Play(CharClip *clip, CharClipDriver *older = nullptr, int flags = 0,
                         float start = CharClipDriver::kNoStart, float delay = 0) {
        return new CharClipDriver(mChar, clip, flags, older, start, delay);
    }
    static std::string Recorded() {
        std::string s;
        for (const DataNode &n : RndRecorded()) s += std::string(s.empty() ? "" : " ") + n.Str();
        RndRecorded().clear();
        return s;
    }
    static int Length(CharClipDriver *d) {
        int n = 0;
        for (; d; d = d->mOlder) n++;
        return n;
    }

    ObjectDir *mChar = nullptr;
};

TEST_F(CharClipDriverTest, CreationPlacesTheClipAfterTheOnePlaying) {
    CharClip *a = Clip("a", 0, 40);
    CharClip *b = Clip("b", 0, 20, 0, 4);
    CharClip::AddNode(a->GetNodeDesc(b), 14, 2);
    // Alone: at the start, whole at once.
    CharClipDriver *old = Play(a);
    EXPECT_EQ(Recorded(), "enter_a");
    EXPECT_FLOAT_EQ(old->mFrame, 0);
    EXPECT_FLOAT_EQ(old->mBlendFrac, 1);
    EXPECT_FLOAT_EQ(old->mDelay, 0);
    old->mFrame = 10;

    const struct {
        int flags;
        float frame, delay, frac;
        int chain;
        const char *events;
    } cases[] = {
        // The stored node: leave a at 14, enter b at 2.
        {CharClip::kPlayAtFirstNode, 2, 4, 0, 2, "enter_b"},
        // Now: at once from b's start.
        {CharClip::kPlayNow, 0, 0, 0, 2, "enter_b"},
        {CharClip::kPlayNowStarted, 0, 0, 1e-6f, 2, "enter_b"},
        // A cut leaves nothing older: b starts whole.
        {CharClip::kPlayCut, 0, 0, 1, 1, "enter_b exit_a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        CharClipDriver *older = c.flags == CharClip::kPlayCut ? old : new CharClipDriver(*old, mChar);
        CharClipDriver *d = Play(b, older, c.flags);
        EXPECT_EQ(d->mPlayFlags & CharClip::kPlayBlendMask, c.flags);
        EXPECT_FLOAT_EQ(d->mFrame, c.frame);
        EXPECT_FLOAT_EQ(d->mDelay, c.delay);
        EXPECT_FLOAT_EQ(d->mBlendFrac, c.frac);
        EXPECT_EQ(Length(d), c.chain);
        std::string got = Recorded();
        EXPECT_EQ(got.substr(0, strlen(c.events)), c.events);
        delete d;
        Recorded();
    }
    // Queued entries that never began are dropped when the next is made.
    CharClipDriver *playing = Play(a);
    CharClipDriver *queued = Play(b, playing, 0, 5, 3);
    EXPECT_FLOAT_EQ(queued->mFrame, 5);
    EXPECT_FLOAT_EQ(queued->mDelay, 3);
    Recorded();
    CharClipDriver *next = Play(b, queued, CharClip::kPlayNow);
    EXPECT_EQ(next->mOlder, playing);
    EXPECT_EQ(Recorded(), "exit_b enter_b");
    delete next;
    EXPECT_EQ(Recorded(), "exit_b exit_a");
}

TEST_F(CharClipDriverTest, AnEntryWaitsItsDelayThenBlendsInAndEndsTheOlder) {
    CharClip *a = Clip("a", 0, 40);
    CharClip *b = Clip("b", 0, 20, 0, 4);
    CharClip::AddNode(a->GetNodeDesc(b), 14, 2);
    CharClipDriver *old = Play(a);
    old->mFrame = 10;
    CharClipDriver *d = Play(b, old, CharClip::kPlayAtFirstNode);
    Recorded();
    const float ease = 0.5f - 0.5f * cosf(3.1415927f * 0.25f);
    const struct {
        float frame, frac, weight;
        int chain;
    } polls[] = {
        {2, 0, 1, 2}, {2, 0, 1, 2}, {2, 0, 1, 2}, {2, 0, 1, 2},
        // The older entry has moved 4 frames, and passes its node: b runs.
        {3, 0.25f, 1, 2}, {4, 0.5f, 1, 2}, {5, 0.75f, 1, 2}, {6, 1, 1, 1},
    };
    int i = 0;
    for (const auto &p : polls) {
        SCOPED_TRACE(i++);
        float w = d->Evaluate((float)i, 1, 1.0f / 30);
        EXPECT_FLOAT_EQ(d->mFrame, p.frame);
        EXPECT_FLOAT_EQ(d->mBlendFrac, p.frac);
        EXPECT_NEAR(w, p.weight, 1e-5f);
        EXPECT_EQ(Length(d), p.chain);
    }
    EXPECT_EQ(Recorded(), "exit_a");
    delete d;
    // The ease alone, from one entry blending in by itself.
    CharClipDriver *alone = Play(b, nullptr, 0, 0, -1);
    EXPECT_NEAR(alone->Evaluate(0, 1, 0), ease, 1e-5f);
    delete alone;

    // A width of 0, or below, completes in the first running poll and ends the older.
    for (float width : {0.0f, -3.0f}) {
        SCOPED_TRACE(width);
        CharClip *c = Clip(MakeString("c%d", (int)width), 0, 20, 0, width);
        CharClipDriver *o = Play(a);
        CharClipDriver *e = Play(c, o, CharClip::kPlayNow);
        EXPECT_FLOAT_EQ(e->Evaluate(0, 1, 0), 1);
        EXPECT_FLOAT_EQ(e->mBlendFrac, 1);
        EXPECT_EQ(e->mOlder, nullptr);
        delete e;
    }
}

TEST_F(CharClipDriverTest, FrameEventsFireStrictlyBetweenFrames) {
    CharClip *a = Clip("a", 0, 40);
    CharClip::FrameEvent e;
    e.mFrame = 5;
    e.SetCommand("{test_record at5}");
    a->FrameEvents().push_back(e);
    e.mFrame = 7;
    e.SetCommand("{test_record at7}");
    a->FrameEvents().push_back(e);
    CharClipDriver *d = Play(a, nullptr, 0, 4.5f, -1);
    Recorded();
    // Landing on 7 fires it neither then nor from 7 on.
    const struct {
        float dbeat;
        const char *fired;
    } polls[] = {{1, "at5"}, {1.5f, ""}, {1, ""}, {40, ""}};
    for (const auto &p : polls) {
        SCOPED_TRACE(d->mFrame);
        d->Evaluate(0, p.dbeat, 0);
        EXPECT_EQ(Recorded(), p.fired);
    }
    delete d;
    // Both in one poll, in order, each once.
    d = Play(a, nullptr, 0, 4, -1);
    Recorded();
    d->Evaluate(0, 30, 0);
    EXPECT_EQ(Recorded(), "at5 at7");
    delete d;
}

TEST_F(CharClipDriverTest, AlignmentWrapsAndRandomStarts) {
    // A 4-beat period at speed 1 pulls 9.3 onto beat 16's phase: 8.0.
    CharClip *a = Clip("a", 0, 40, 0x4000);
    CharClipDriver *d = Play(a);
    d->mFrame = 9.3f;
    EXPECT_NEAR(d->AlignToFrame(16), -1.3f, 1e-5f);
    const struct {
        float speed;
        int loop;
        float want;
    } cases[] = {{1, 0, -1.3f}, {2, 0, 0}, {1, CharClip::kPlayWrap, 0}};
    for (const auto &c : cases) {
        d->mSpeed = c.speed;
        d->mPlayFlags = 0x4000 | c.loop;
        EXPECT_NEAR(d->AlignToFrame(16), c.want, 1e-5f);
    }
    delete d;

    // A wrap happens once a poll, however far the frame went.
    CharClip *w = Clip("w", 0, 10, CharClip::kPlayWrap);
    CharClipDriver *wrap = Play(w);
    wrap->Evaluate(0, 25, 0);
    EXPECT_FLOAT_EQ(wrap->mFrame, 15);
    wrap->Evaluate(0, 1, 0);
    EXPECT_FLOAT_EQ(wrap->mFrame, 6);
    delete wrap;

    // A range starts a whole entry somewhere in the clip's first half.
    CharClip *r = Clip("r", 10, 30);
    r->SetRangeWidth(100);
    for (int seed = 0; seed < 20; seed++) {
        SeedRand(seed);
        CharClipDriver *e = Play(r);
        EXPECT_GE(e->mFrame, 10);
        EXPECT_LT(e->mFrame, 20);
        delete e;
    }
}

} // namespace
