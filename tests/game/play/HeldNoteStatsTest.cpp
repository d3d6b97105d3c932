/*
 * Checks how a held gem earns its tail points and how the play statistics are gathered, using gems
 * built by one helper in which a tick equals a millisecond. The held-note tests feed song times to
 * one HeldNote and read back the points gained, the running total and the fractions. The
 * statistics tests share a fixture that puts two practice sections into the game's configuration,
 * then drive a Stats through hits, passes, streak ends and lead changes.
 */
#include "PlayTestSupport.h"

namespace {

// A gem at 1000 ms (tick 1000) of the slots, held for the ticks (and as many ms).
GameGem Sustain(int slots, int ticks, int tick = 1000) {
    MultiGemInfo info;
    info.slots = slots;
    info.ms = (float)tick;
    info.tick = tick;
    info.duration_ms = (float)ticks;
    info.duration_ticks = ticks;
    return GameGem(info);
}

} // namespace

typedef PlayTest HeldNoteTest;

TEST_F(HeldNoteTest, HoldTimeEarnsTheTailPoints) {
    // Two slots of 480 ticks at 20 a beat: 40 tail points.
    GameGem gem = Sustain(0x3, 480);
    HeldNote held(4, gem);
    EXPECT_FALSE(held.IsNone());
    EXPECT_EQ(held.GetGemIndex(), 4);
    EXPECT_EQ(held.GetMaxPoints(), 40);
    struct Step {
        float ms;
        int delta, total;
    } steps[] = {{900, 0, 0}, {1000, 0, 0}, {1120, 10, 10}, {1240, 10, 20}, {1180, -5, 15}, {5000, 25, 40}};
    // The steps share one HeldNote, so each delta is measured from the step before: going back
    // from 1240 to 1180 takes the total from 20 to 15, hence -5. The gem ends at 1480, so 5000 is
    // capped at the full 40.
    for (const Step &s : steps) {
        EXPECT_EQ(held.SetHoldTime(s.ms), s.delta) << s.ms;
        EXPECT_EQ(held.GetPoints(), s.total) << s.ms;
    }
    EXPECT_TRUE(held.IsDone());
    EXPECT_FLOAT_EQ(held.GetTailFraction(), 1);
    EXPECT_FLOAT_EQ(held.GetPointFraction(), 1);
    EXPECT_TRUE(HeldNote().IsNone());
}

TEST_F(HeldNoteTest, ThePointFractionCountsOneHead) {
    // One slot: 20 tail points; half held, (50 + 10) of (50 + 20).
    GameGem gem = Sustain(0x1, 480);
    HeldNote held(0, gem);
    held.SetHoldTime(1240);
    EXPECT_FLOAT_EQ(held.GetTailFraction(), 0.5f);
    EXPECT_FLOAT_EQ(held.GetPointFraction(), 60.0f / 70.0f);
    // Released before its time: nothing of the tail.
    HeldNote early(0, gem);
    // 950 is before the gem's start at 1000, so the tail counts as 0 rather than negative, while
    // the head's 50 points still count in the fraction below.
    EXPECT_EQ(early.SetHoldTime(950), 0);
    EXPECT_FLOAT_EQ(early.GetTailFraction(), 0);
    EXPECT_FLOAT_EQ(early.GetPointFraction(), 50.0f / 70.0f);
}

TEST_F(HeldNoteTest, ASustainOfNoLengthIsRefused) {
    GameGem gem = Sustain(0x1, 0);
    HeldNote held(0, gem);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(held.SetHoldTime(1500), "total > 0");
    EXPECT_FAILS_WITH(HeldNote().SetHoldTime(0), "mGem");
#else
    // Without the checks it is held whole at once, and nothing divides by 0.
    EXPECT_EQ(held.SetHoldTime(1500), 0);
    EXPECT_TRUE(held.IsDone());
    EXPECT_FLOAT_EQ(held.GetTailFraction(), 0);
    // With no tail points the fraction is 50 of 50, the head alone.
    EXPECT_FLOAT_EQ(held.GetPointFraction(), 1);
#endif
}

class StatsTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // Sections from tick 1000 to 2000 and 2000 to 3000.
        std::vector<PracticeSection> sections = {{Symbol("verse"), 1000, 2000, 1000, 2000, 1},
                                                 {Symbol("chorus"), 2000, 3000, 2000, 3000, 1}};
        TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 3000, 3000);
    }
    // One string per Stats, each section as name, hits/gems in stored order, so a single
    // comparison covers names, counts and order.
    std::string Sections(const Stats &s) {
        std::string text;
        for (const Stats::SectionStats &ss : s.mSectionStats)
            text += MakeString("[%s %d/%d]", ss.mName.Str(), ss.mHits, ss.mGems);
        return text;
    }
};

TEST_F(StatsTest, HitsAndPassesCountPerSectionAsPlayReachesThem) {
    Stats s;
    // Before the first section: counted, in no section.
    s.Hit(Sustain(1, 0, 500));
    EXPECT_EQ(s.mHits, 1);
    EXPECT_EQ(s.mCurrentStreak, 1);
    EXPECT_TRUE(s.mSectionStats.empty());
    s.Hit(Sustain(1, 0, 1500));
    s.Pass(Sustain(1, 0, 1600));
    // The second section already has its entry, unnamed and at 0/0 until play reaches it.
    EXPECT_EQ(Sections(s), "[verse 1/2][ 0/0]");
    // Into the second section, and a late gem of the first counts in the current one.
    s.Hit(Sustain(1, 0, 2500));
    s.Pass(Sustain(1, 0, 1900));
    EXPECT_EQ(Sections(s), "[verse 1/2][chorus 1/2]");
    EXPECT_EQ(s.mCurrentSection, 1);
    EXPECT_EQ(s.mHits, 3);
}

TEST_F(StatsTest, StreaksKeepTheLongestEnded) {
    Stats s;
    for (int i = 0; i < 3; i++) s.Hit(Sustain(1, 0, 100));
    s.EndStreak();
    s.Hit(Sustain(1, 0, 100));
    EXPECT_EQ(s.mLongestStreak, 3);
    EXPECT_EQ(s.mCurrentStreak, 1);
    s.EndStreak();
    EXPECT_EQ(s.mLongestStreak, 3);
    EXPECT_EQ(s.mCurrentStreak, 0);
}

TEST_F(StatsTest, LeadTimeOnTheSecondsClock) {
    Stats s;
    TheTaskMgr.SetSecondsBeat(2, 4);
    s.SetLeadState(true);
    TheTaskMgr.SetSecondsBeat(5, 10);
    // Repeating the current state neither restarts nor adds time: the lead runs from 2 to 5 and
    // from 6 to 6.5, 3.5 seconds in all. Counted in beats it would be 7.
    s.SetLeadState(true);
    s.SetLeadState(false);
    TheTaskMgr.SetSecondsBeat(6, 12);
    s.SetLeadState(false);
    s.SetLeadState(true);
    TheTaskMgr.SetSecondsBeat(6.5f, 13);
    s.SetLeadState(false);
    EXPECT_FLOAT_EQ(s.mLeadTime, 3.5f);
    EXPECT_FALSE(s.mInLead);
}

TEST_F(StatsTest, TheFullSongAndSectionsByTick) {
    const PracticeSectionProvider &p = TheGameConfig->GetPracticeSectionProvider();
    EXPECT_EQ(p.GetSection(-1).mName, Symbol("full_song"));
    EXPECT_EQ(p.GetSection(-1).mEndTick, 3000);
    struct Case {
        int tick, section;
    } cases[] = {{0, -1}, {999, -1}, {1000, 0}, {1999, 0}, {2000, 1}, {2999, 1}, {3000, -1}};
    // A section includes its start tick but not its end tick: 2000 belongs to the second section,
    // and 3000 to none.
    for (const Case &c : cases) EXPECT_EQ(p.GetSectionAtTick(c.tick), c.section) << c.tick;
    EXPECT_FAILS_WITH(p.GetSection(2), "index < NumSections()");
}
