// The star-power meter: its chase, groups and engage animations on the song clock, the HUD's
// sp_engage through the directory that holds it, and its records.
#include "BandTestSupport.h"
#include "band/BandStarMeter.h"

namespace {

// Meters here have their parts reachable through the fixture, so the tests can look at what the
// meter does to its groups and animations.
class BandStarMeterTest : public BandTest {
protected:
    // A meter with every group and both engage animations.
    BandStarMeter *Full(const char *name) {
        // The parts are made inside the meter's own directory and then handed over by property,
        // the way a scene's references would be set.
        BandStarMeter *m = OwnMeter<BandStarMeter>(name);
        mMain = In<RndGroup>(m, "main.grp");
        mFill = In<RndGroup>(m, "fill.grp");
        mReady = In<RndGroup>(m, "ready.grp");
        mEngage[0] = In<TestAnim>(m, "engage1.anim");
        mEngage[1] = In<TestAnim>(m, "engage2.anim");
        m->SetProperty(Symbol("main_group"), DataNode(mMain));
        m->SetProperty(Symbol("fill_group"), DataNode(mFill));
        m->SetProperty(Symbol("ready_group"), DataNode(mReady));
        m->SetProperty(Symbol("engage_anim_1"), DataNode(mEngage[0]));
        m->SetProperty(Symbol("engage_anim_2"), DataNode(mEngage[1]));
        return m;
    }
    RndGroup *mMain = nullptr, *mFill = nullptr, *mReady = nullptr;
    TestAnim *mEngage[2] = {nullptr, nullptr};
};

TEST_F(BandStarMeterTest, TheFillChasesAtHalfAMeterASecondWithoutOvershoot) {
    BandStarMeter *m = Full("star");
    m->SetValue(1);
    int frames = 0;
    // The frame limit ends the loop even if the fill never gets there.
    while (m->Displayed() < 1 && frames < 1000) {
        Step(16);
        m->Poll();
        frames++;
        EXPECT_LE(m->Displayed(), 1.0f);
    }
    // Half a meter a second over 0.016 s is 0.008, and 1 / 0.008 is 125 frames.
    EXPECT_EQ(frames, 125) << "0.008 a 16 ms frame";
    // The main group's frame is the shown fill times 100.
    EXPECT_FLOAT_EQ(mMain->Frame(), 100);
    // A value that drops while the fill rises turns it at once.
    m->SetValue(0.5f);
    Step(16);
    m->Poll();
    // One frame back down from full: 1 - 0.008.
    EXPECT_FLOAT_EQ(m->Displayed(), 0.992f);
    // At 0.5 a second, 100 ms moves the fill by 0.05 and 200 ms by 0.1, in either direction. It
    // stops at the target when that is nearer, as with 0.21 and 0.45. A negative time counts by
    // its size: -100 ms still moves 0.5 up to 0.55.
    struct Case {
        float shown, value, deltaMs, after;
    } kCases[] = {
        {0.2f, 0.3f, 100, 0.25f}, {0.2f, 0.21f, 100, 0.21f}, {0.5f, 0.1f, 200, 0.4f},
        {0.5f, 0.45f, 200, 0.45f}, {0.5f, 0.6f, -100, 0.55f},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.value);
        m->Reset();
        // A step this long covers far more than the whole meter, so the fill lands exactly on the
        // wanted starting point.
        m->ChaseValue(c.shown, 1e6f);
        m->ChaseValue(c.value, c.deltaMs);
        EXPECT_FLOAT_EQ(m->Displayed(), c.after);
    }
    delete m;
}

TEST_F(BandStarMeterTest, FillAndReadyGroupsShowByTheShownFillAndStarPower) {
    BandStarMeter *m = Full("star");
    // Ready shows from a shown fill of 0.5, or at lower fills while star power is in use. In the
    // third row the fill is at 0.2 on its way to 0.8, so the fill group shows; with star power on,
    // the same numbers show ready instead.
    struct Case {
        float shown, value;
        bool using_, fill, ready;
    } kCases[] = {
        {0.4999f, 0.4999f, false, false, false}, {0.5f, 0.5f, false, false, true},
        {0.2f, 0.8f, false, true, false},        {0.2f, 0.8f, true, false, true},
        {0.9f, 0.9f, true, false, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.value << " " << c.using_);
        m->Reset();
        m->ChaseValue(c.shown, 1e6f);
        m->SetValue(c.value);
        m->SetUsingStarPower(c.using_);
        // One millisecond moves the fill by at most 0.0005, too little to carry 0.2 anywhere near
        // the ready level.
        Step(1);
        m->Poll();
        EXPECT_EQ(mFill->Showing(), c.fill);
        EXPECT_EQ(mReady->Showing(), c.ready);
    }
    // The HUD's ready level from the rules.
    m->Reset();
    // With the level at 0.25 a fill of 0.3 is ready, which it would not be at the usual 0.5.
    m->SetReadyLevel(0.25f);
    m->ChaseValue(0.3f, 1e6f);
    m->SetValue(0.3f);
    m->Poll();
    EXPECT_TRUE(mReady->Showing());
    m->Reset();
    // Reset hides both groups at once, without waiting for a poll.
    EXPECT_FALSE(mReady->Showing());
    EXPECT_FALSE(mFill->Showing());
    delete m;
}

TEST_F(BandStarMeterTest, EachPlayersEngageRunsOnSongTimeWhileEngagingOrInUse) {
    RndDir *hud = OwnMeter<RndDir>("hud");
    BandStarMeter *m = Full("star");
    // Renaming the meter into hud puts it where messages exported by hud can reach it.
    m->SetName("star", hud);
    // The meter hears the directory's messages between Enter and Exit, so it has to be entered
    // before the first export.
    m->Enter();
    At(10);
    // The arguments are the player's index and whether the engage is on.
    hud->Export(Message(Symbol("sp_engage"), DataNode(0), DataNode(1)));
    m->Poll();
    // 10 seconds of song time at 30 frames a second; the other player's animation is held at frame
    // 0.
    EXPECT_FLOAT_EQ(mEngage[0]->LastFrame(), 300);
    EXPECT_FLOAT_EQ(mEngage[1]->LastFrame(), 0);
    // Any index but 0 is player 2's.
    hud->Export(Message(Symbol("sp_engage"), DataNode(3), DataNode(1)));
    hud->Export(Message(Symbol("sp_engage"), DataNode(0), DataNode(0)));
    m->Poll();
    EXPECT_FLOAT_EQ(mEngage[0]->LastFrame(), 0);
    EXPECT_FLOAT_EQ(mEngage[1]->LastFrame(), 300);
    m->SetUsingStarPower(true);
    At(11);
    m->Poll();
    // This player's engage was switched off above, so it is star power in use that runs the
    // animation again: 11 seconds is frame 330.
    EXPECT_FLOAT_EQ(mEngage[0]->LastFrame(), 330);
    // Out of the directory's messages once exited.
    m->Exit();
    hud->Export(Message(Symbol("sp_engage"), DataNode(0), DataNode(1)));
    EXPECT_FALSE(m->Engaging(0));
    // Frames from outside never reach the children.
    size_t sets = mEngage[0]->mSets.size();
    m->SetFrame(42, 1);
    EXPECT_EQ(mEngage[0]->mSets.size(), sets);
    // The meter lives in hud by now, so it is not deleted separately.
    delete hud;
}

TEST_F(BandStarMeterTest, AValueThatIsNoNumberIsRefused) {
    BandStarMeter *m = Full("star");
    NoticeCatcher notices;
    // A good value goes in first, so that a refusal can be seen as the value staying at 0.25.
    m->SetValue(0.25f);
    m->SetValue(NAN);
    m->SetProperty(Symbol("value"), DataNode(INFINITY));
    EXPECT_FLOAT_EQ(m->Value(), 0.25f);
    EXPECT_EQ(notices.Notices().size(), 2u);
    // The property takes any other float.
    m->SetProperty(Symbol("value"), DataNode(1.5f));
    // A value above a full meter is kept as given; it is not cut to 1.
    EXPECT_FLOAT_EQ(m->Value(), 1.5f);
    delete m;
}

TEST_F(BandStarMeterTest, RecordsOfEveryRevision) {
    // Revisions 0 and 1 store the group references even inside another directory; from revision 2
    // they are stored just for a meter that is its own directory. The player comes with revision
    // 3, and the engage animations and flags with revision 4. In these records the fields come
    // before the directory part.
    struct Case {
        int rev;
        bool own, refs, player, engaging;
    } kCases[] = {
        {0, false, true, false, false}, {1, false, true, false, false}, {2, false, false, false, false},
        {2, true, true, false, false},  {3, true, true, true, false},   {4, true, true, true, true},
        {4, false, false, true, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << (c.own ? " own" : " inside"));
        BandStarMeter *m = new BandStarMeter;
        if (c.own) {
            m->SetName("star", m);
        } else {
            m->SetName("star", Main());
        }
        ObjectDir *dir = c.own ? static_cast<ObjectDir *>(m) : Main();
        RndGroup *g = In<RndGroup>(dir, "g.grp");
        TestAnim *a = In<TestAnim>(dir, "a.anim");
        MemStream s;
        s << c.rev;
        // Main, fill and ready groups, in that order; the empty name stands for no fill group.
        if (c.refs) s << "g.grp" << "" << "g.grp";
        if (c.refs && c.rev >= 4) s << "a.anim" << "a.anim";
        s << 0.75f;
        if (c.player) s << 1;
        // One byte for each player. The 7 shows that a nonzero byte other than 1 also reads as
        // engaging.
        if (c.engaging) s << (unsigned char)0 << (unsigned char)7;
        DirPart(s);
        EXPECT_TRUE(LoadAll(m, s));
        EXPECT_FLOAT_EQ(m->Value(), 0.75f);
        // Without a stored player the meter keeps its default of -1.
        EXPECT_EQ(m->Player(), c.player ? 1 : -1);
        EXPECT_EQ(m->Engaging(1), c.engaging);
        EXPECT_EQ(m->MainGroup(), c.refs ? g : nullptr);
        EXPECT_EQ(m->ReadyGroup(), c.refs ? g : nullptr);
        delete g;
        delete a;
        delete m;
    }
}

TEST_F(BandStarMeterTest, SavedAndReadBackWholeAProxyKeepingItsOwnValues) {
    // The readers find only the fill group.
    NoticeCatcher notices;
    BandStarMeter *m = Full("star");
    m->SetValue(0.5f);
    m->SetPlayer(1);
    // The property counts players from 1 while Engaging counts from 0, so this is Engaging(1)
    // below.
    m->SetProperty(Symbol("engaging_2"), DataNode(1));
    MemStream s;
    m->Save(s);
    BandStarMeter *back = OwnMeter<BandStarMeter>("back");
    // References are saved by name, so the reader needs a group of the same name in its own
    // directory to find one.
    In<RndGroup>(back, "main.grp");
    EXPECT_TRUE(LoadAll(back, s));
    EXPECT_FLOAT_EQ(back->Value(), 0.5f);
    EXPECT_EQ(back->Player(), 1);
    EXPECT_TRUE(back->Engaging(1));
    ASSERT_NE(back->MainGroup(), nullptr);
    EXPECT_STREQ(back->MainGroup()->Name(), "main.grp");
    // A proxy's own player and value stay; its references come from the file.
    BandStarMeter *proxy = OwnMeter<BandStarMeter>("proxy");
    In<RndGroup>(proxy, "main.grp");
    proxy->SetPlayer(0);
    // Differs from the saved 0.5, so the check below can tell a kept value from a loaded one.
    proxy->SetValue(0.125f);
    gLoadingProxy = true;
    // The same stream is loaded a second time, so the proxy sees exactly the record that back was
    // read from.
    bool all = LoadAll(proxy, s);
    gLoadingProxy = false;
    EXPECT_TRUE(all);
    EXPECT_EQ(proxy->Player(), 0);
    EXPECT_FLOAT_EQ(proxy->Value(), 0.125f);
    EXPECT_FALSE(proxy->Engaging(1));
    EXPECT_NE(proxy->MainGroup(), nullptr);
    // A newer revision is refused and changes nothing.
    notices.Clear();
    MemStream newer;
    // If the record were not refused by its revision, the 1.0 after it could replace the 0.5
    // checked below.
    newer << 5 << 1.0f;
    newer.Seek(0, BinStream::kSeekBegin);
    back->Load(newer);
    EXPECT_FLOAT_EQ(back->Value(), 0.5f);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new BandStarMeter");
    delete proxy;
    delete back;
    delete m;
}

} // namespace
