// The score display's digits and the lead meter's needle, glows, lens and pegged animations, and
// both records.
#include "BandTestSupport.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"

namespace {

// Builds displays whose material names begin with the character they stand for, so that what the
// places show can be read back as a string.
class BandScoreDisplayTest : public BandTest {
protected:
    BandScoreDisplay *Digits(int places) {
        BandScoreDisplay *d = OwnMeter<BandScoreDisplay>("score");
        // The digit list already has ten entries, so they are set by index; the list of places
        // starts empty and is grown by inserting.
        for (int i = 0; i < 10; i++) d->SetProperty(Array(MakeString("(digit_mats %d)", i)), DataNode(Mat(d, MakeString("%d.mat", i))));
        d->SetProperty(Symbol("blank_mat"), DataNode(Mat(d, "_.mat")));
        for (int i = 0; i < places; i++)
            d->InsertProperty(Array(MakeString("(display_meshs %d)", i)), DataNode(In<RndMesh>(d, MakeString("p%d", i))));
        return d;
    }
    // What the places show, most significant first: a digit, "_" blank, "-" no material.
    static std::string Shown(BandScoreDisplay *d) {
        std::string s;
        // The first character of the material's name is the symbol: "4.mat" reads as 4 and "_.mat"
        // as a blank.
        for (const ObjPtr<RndMesh> &m : d->DisplayMeshes()) s += m->Mat() ? m->Mat()->Name()[0] : '-';
        return s;
    }
};

TEST_F(BandScoreDisplayTest, ScoresShowRightAlignedWithoutLeadingZeros) {
    // Digits are filled in from the right: 4070 in six places leaves two blanks in front, and
    // 12345 in three places keeps 345. Zero still shows one digit, and a negative score blanks the
    // whole display.
    struct Case {
        int places, score;
        const char *shown;
    } kCases[] = {
        {6, 0, "_____0"}, {6, 4070, "__4070"}, {6, 999999, "999999"}, {3, 12345, "345"}, {6, -5, "______"}, {1, 7, "7"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.score);
        BandScoreDisplay *d = Digits(c.places);
        // A new display already has score 0, and an equal score is skipped. Going through 1 first
        // makes each row, including the one for 0, a real change.
        d->SetScore(1);
        d->SetScore(c.score);
        EXPECT_EQ(Shown(d), c.shown);
        delete d;
    }
    // Too many digits leave the places they do not reach as they were.
    BandScoreDisplay *d = Digits(3);
    // Traced with three places: the materials are cleared, 999 fills the places again, and 12345
    // then writes 5, 4 and 3 from the right and drops the 2 and 1.
    d->SetScore(12345);
    for (const ObjPtr<RndMesh> &m : d->DisplayMeshes()) m->SetMat(nullptr);
    d->SetScore(999);
    d->SetScore(12345);
    EXPECT_EQ(Shown(d), "345");
    // An equal score touches nothing, even what was changed from outside.
    d->DisplayMeshes()[0]->SetMat(nullptr);
    d->SetScore(12345);
    // The first place keeps the missing material, which proves the repeated score was skipped and
    // not redrawn.
    EXPECT_EQ(Shown(d), "-45");
    // Enter redraws the places even though the score has not changed.
    d->Enter();
    EXPECT_EQ(Shown(d), "345");
    // Frames from outside reach no child.
    d->SetFrame(3, 1);
    delete d;
}

TEST_F(BandScoreDisplayTest, RecordsOfEveryRevisionAndAProxysOwnScore) {
    // Revisions 1 and 2 keep the display's fields after the directory part, with references.
    // Revision 3 moves them in front, and writes references just when the display is its own
    // directory. The player is stored from revision 2.
    struct Case {
        int rev;
        bool own, before, refs;
    } kCases[] = {
        {1, false, false, true}, {2, false, false, true}, {3, false, true, false}, {3, true, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << (c.own ? " own" : " inside"));
        BandScoreDisplay *d = new BandScoreDisplay;
        // A display named into itself is its own directory; otherwise it is an object inside
        // Main().
        d->SetName("score", c.own ? static_cast<ObjectDir *>(d) : Main());
        ObjectDir *dir = c.own ? static_cast<ObjectDir *>(d) : Main();
        RndMesh *mesh = In<RndMesh>(dir, "p.mesh");
        RndMat *mat = Mat(dir, "b.mat");
        MemStream s;
        s << c.rev;
        // Two places that share one mesh, a digit list of one material, then the blank material.
        // The list lengths differ from the defaults so that the checks can tell a list that was
        // read from one left alone.
        auto refs = [&] { s << 2 << "p.mesh" << "p.mesh" << 1 << "b.mat" << "b.mat"; };
        if (c.before) {
            if (c.refs) refs();
            s << 50 << 1;
        }
        DirPart(s);
        if (!c.before) {
            refs();
            s << 50;
            if (c.rev >= 2) s << 1;
        }
        EXPECT_TRUE(LoadAll(d, s));
        EXPECT_EQ(d->Score(), 50);
        // Revision 1 has no player, so the default of -1 remains.
        EXPECT_EQ(d->Player(), c.rev >= 2 ? 1 : -1);
        EXPECT_EQ(d->DisplayMeshes().size(), c.refs ? 2u : 0u);
        // The stored length replaces the ten default entries; without references they stay.
        EXPECT_EQ(d->DigitMats().size(), c.refs ? 1u : 10u);
        EXPECT_EQ(d->BlankMat(), c.refs ? mat : nullptr);
        // In the inside cases the parts live in Main(), so they go before the next case makes
        // parts of the same names.
        delete mesh;
        delete mat;
        delete d;
    }
    BandScoreDisplay *saved = Digits(2), *proxy = Digits(2);
    saved->SetScore(77);
    saved->SetPlayer(1);
    MemStream s;
    saved->Save(s);
    proxy->SetPlayer(0);
    // The flag is global, so it is raised for this one load and lowered before the result is
    // checked.
    gLoadingProxy = true;
    bool all = LoadAll(proxy, s);
    gLoadingProxy = false;
    EXPECT_TRUE(all);
    // The record holds score 77 and player 1, but the proxy keeps its own 0 and 0.
    EXPECT_EQ(proxy->Score(), 0);
    EXPECT_EQ(proxy->Player(), 0);
    NoticeCatcher notices;
    // The revisions just below and just above the accepted range of 1 to 3.
    for (int rev : {0, 4}) {
        MemStream bad;
        bad << rev << 5;
        LoadAll(proxy, bad);
    }
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"can't load BandScoreDisplay (rev 0)",
                                                           "can't load BandScoreDisplay (rev 4)"}));
    delete saved;
    delete proxy;
}

class BandLeadMeterTest : public BandTest {
protected:
    // Builds a meter with its references filled in and keeps pointers to the parts in the fixture.
    // A second call replaces those pointers, so they belong to the latest meter.
    BandLeadMeter *Full() {
        BandLeadMeter *m = OwnMeter<BandLeadMeter>("lead");
        mNeedle = In<TestAnim>(m, "needle");
        mLogo = In<TestAnim>(m, "logo");
        mPegged[0] = In<TestAnim>(m, "pegged1");
        mPegged[1] = In<TestAnim>(m, "pegged2");
        mGlow[0] = In<RndMesh>(m, "glow1");
        mGlow[1] = In<RndMesh>(m, "glow2");
        mLens = In<RndMesh>(m, "lens");
        const std::pair<const char *, Orv::Object *> refs[] = {
            {"needle_anim", mNeedle},       {"logo_glow_anim", mLogo},           {"pegged_anim_1", mPegged[0]},
            {"pegged_anim_2", mPegged[1]},  {"glow_mesh_1", mGlow[0]},           {"glow_mesh_2", mGlow[1]},
            {"lens_mesh", mLens},           {"lens_mat_neutral", Mat(m, "neutral")}, {"lens_mat_1", Mat(m, "one")},
            {"lens_mat_2", Mat(m, "two")},
        };
        for (const auto &r : refs) m->SetProperty(Symbol(r.first), DataNode(r.second));
        return m;
    }
    TestAnim *mNeedle = nullptr, *mLogo = nullptr, *mPegged[2] = {};
    RndMesh *mGlow[2] = {}, *mLens = nullptr;
};

TEST_F(BandLeadMeterTest, TheNeedleGlowsLensAndPeggedAnimationsFollowTheDifference) {
    BandLeadMeter *m = Full();
    // The needle is at 50 - diff / 200, held between 0 and 100: 2500 gives 37.5 and -10000 gives
    // 100. A positive difference lights the first glow and uses the second lens material; a
    // negative one does the reverse. Exactly 10000 either way is not yet pegged, while -10001 is.
    struct Case {
        int diff;
        float needle, colour;
        bool glow1, glow2;
        const char *lens;
        int pegged;
    } kCases[] = {
        {0, 50, 0, false, false, "neutral", -1},   {2500, 37.5f, 1, true, false, "two", -1},
        {-10000, 100, 2, false, true, "one", -1},  {-10001, 100, 2, false, true, "one", 1},
        {10000, 0, 1, true, false, "two", -1},      {20000, 0, 1, true, false, "two", 0},
    };
    // The pegged animation runs at 30 frames a second of song time, so 10 seconds is the frame 300
    // expected below.
    At(10);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.diff);
        // The recorded frames are dropped for each case, so an animation that is not driven in
        // this one reports -1 and not a frame from an earlier case.
        for (TestAnim *p : mPegged) p->mSets.clear();
        m->SetScoreDiff(c.diff);
        m->Poll();
        EXPECT_FLOAT_EQ(mNeedle->Frame(), c.needle);
        EXPECT_FLOAT_EQ(mLogo->Frame(), c.colour);
        EXPECT_EQ(mGlow[0]->Showing(), c.glow1);
        EXPECT_EQ(mGlow[1]->Showing(), c.glow2);
        EXPECT_STREQ(mLens->Mat()->Name(), c.lens);
        for (int i = 0; i < 2; i++) EXPECT_EQ(mPegged[i]->LastFrame(), i == c.pegged ? 300.0f : -1.0f) << i;
    }
    // Unlike the other meters, a frame from outside reaches its children.
    m->SyncObjects();
    m->SetScoreDiff(10000);
    m->SetFrame(7, 1);
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 7);
    // Refresh works the needle out again from the stored difference: 50 - 10000 / 200 is 0,
    // replacing the 7 forced from outside.
    m->Handle(Message(Symbol("refresh")), true);
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 0);
    m->Reset();
    EXPECT_EQ(m->ScoreDiff(), 0);
    // Reset moves the needle to the middle by itself, with no poll in between.
    EXPECT_FLOAT_EQ(mNeedle->Frame(), 50);
    delete m;
}

TEST_F(BandLeadMeterTest, RecordsOfEveryRevision) {
    // Revision 7 adds the four lens references. Revision 8 moves the fields in front of the
    // directory part, and a meter inside another directory then stores the difference without
    // references.
    struct Case {
        int rev;
        bool own, before, lens;
    } kCases[] = {{6, false, false, false}, {7, false, false, true}, {8, true, true, true}, {8, false, true, false}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << (c.own ? " own" : " inside"));
        BandLeadMeter *m = new BandLeadMeter;
        m->SetName("lead", c.own ? static_cast<ObjectDir *>(m) : Main());
        ObjectDir *dir = c.own ? static_cast<ObjectDir *>(m) : Main();
        RndMesh *lens = In<RndMesh>(dir, "l.mesh");
        MemStream s;
        s << c.rev;
        auto refs = [&] {
            // The difference comes first, ahead of the names, unlike the score display, whose
            // references lead.
            s << 300 << "" << "" << "" << "" << "" << "";
            if (c.lens) s << "l.mesh" << "" << "" << "";
        };
        if (c.before) {
            if (c.own) {
                refs();
            } else {
                s << 300;
            }
        }
        DirPart(s);
        if (!c.before) refs();
        EXPECT_TRUE(LoadAll(m, s));
        EXPECT_EQ(m->ScoreDiff(), 300);
        delete lens;
        delete m;
    }
    BandLeadMeter *m = OwnMeter<BandLeadMeter>("lead");
    NoticeCatcher notices;
    // Revisions 6 to 8 are accepted; these two lie just outside. The 5 that follows must not end
    // up as the difference.
    for (int rev : {5, 9}) {
        MemStream bad;
        bad << rev << 5;
        LoadAll(m, bad);
    }
    EXPECT_EQ(m->ScoreDiff(), 0);
    EXPECT_EQ(notices.Notices(),
              (std::vector<std::string>{"can't load BandLeadMeter of rev 5", "can't load BandLeadMeter of rev 9"}));
    delete m;
}

} // namespace
