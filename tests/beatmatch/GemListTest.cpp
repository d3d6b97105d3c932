// Gems, gem lists and their databases: the hammer-on rule, the searches, shared and copied
// tracks, play state, phrases and bars.
#include "BeatMatchTestSupport.h"

namespace {

// The time in ms equals the tick, so one number serves both for the time searches and for the
// hammer-on threshold in ticks.
MultiGemInfo Info(int tick, int slots, int track = 0) {
    MultiGemInfo i;
    i.track = track;
    i.tick = tick;
    i.ms = tick;
    i.slots = slots;
    i.duration_ms = 100;
    i.duration_ticks = 100;
    return i;
}

GameGemList List(std::initializer_list<std::pair<int, int>> gems, int threshold = 170) {
    GameGemList l(0, threshold);
    for (auto g : gems) l.AddMultiGem(Info(g.first, g.second));
    return l;
}

}

TEST(GameGemTest, PacksTheParsersInfo) {
    // Only the low eight slot bits are kept: 0x105 becomes 5, slots 0 and 2.
    MultiGemInfo i = Info(960, 0x105);
    // The fraction is cut off and the low 16 bits stay: 70000 becomes 4464, and 65537 ticks become
    // 1.
    i.duration_ms = 70000.9f;
    i.duration_ticks = 65537;
    i.no_strum = true;
    i.ignore_duration = true;
    // A bit mask: 2 is bit 1, so player 1 may play the gem and player 0 may not.
    i.players = 2;
    GameGem g(i);
    EXPECT_EQ(g.GetSlots(), 5);
    EXPECT_EQ(g.DurationMs(), 70000 & 0xFFFF);
    EXPECT_EQ(g.DurationTicks(), 1);
    EXPECT_TRUE(g.NoStrum());
    EXPECT_TRUE(g.IgnoreDuration());
    EXPECT_EQ(g.GetPlayers(), 2);
    EXPECT_EQ(g.NumSlots(), 2);
    EXPECT_FALSE(g.PlayableBy(0));
    EXPECT_TRUE(g.PlayableBy(1));
    EXPECT_TRUE(GemPlayableBy(0, 3));
    // 0x100 packs to no slots at all, which the gem's own count treats as a failure. The free
    // function below simply returns 0 for an empty mask.
    EXPECT_FAILS_WITH(GameGem(Info(0, 0x100)).NumSlots(), "Bad slots 0");
}

TEST(GameGemTest, Utilities) {
    EXPECT_EQ(GemNumSlots(0), 0);
    EXPECT_EQ(GemNumSlots(31), 5);
    EXPECT_EQ(GemNumSlots(0x1FF), 9);
    const char *text = "12ab";
    // The pointer is taken by reference and moved past the digits. Without a leading digit the
    // result is 0.
    EXPECT_EQ(ConsumeNumber(text), 12);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(ConsumeNumber(text), 0);
    EXPECT_EQ(InstrumentToTrackType("drum"), kTrackDrum);
    EXPECT_EQ(InstrumentToTrackType("rhythm"), kTrackGuitar);
    EXPECT_EQ(InstrumentToTrackType("guitar"), kTrackGuitar);
    EXPECT_EQ(InstrumentToTrackType("vocals"), kTrackVocals);
    EXPECT_EQ(InstrumentToTrackType("bass"), kTrackOther);
}

TEST(GameGemListTest, HammerOnRule) {
    struct Case {
        const char *what;
        std::vector<std::pair<int, int>> before;
        int tick, slots;
        bool noStrum;
    };
    // A gem needs no strum if it is single, comes less than 170 ticks after the one before and
    // shares no fret with it. Slots 4 after 5 share slot 2, so that is strummed; slots 2 after 5
    // share none.
    const Case cases[] = {
        {"first gem", {}, 0, 1, false},
        {"close, another fret", {{0, 1}}, 100, 2, true},
        {"same fret", {{0, 1}}, 100, 1, false},
        {"a fret of the chord", {{0, 5}}, 100, 4, false},
        {"another fret after a chord", {{0, 5}}, 100, 2, true},
        {"a chord", {{0, 1}}, 100, 6, false},
        {"gap of the threshold", {{0, 1}}, 170, 2, false},
        {"one tick inside", {{0, 1}}, 169, 2, true},
    };
    for (const Case &c : cases) {
        GameGemList l(0, 170);
        for (auto g : c.before) l.AddMultiGem(Info(g.first, g.second));
        MultiGemInfo info = Info(c.tick, c.slots);
        // Whatever the info says, the list decides.
        info.no_strum = !c.noStrum;
        l.AddMultiGem(info);
        EXPECT_EQ(l.mGems.back().NoStrum(), c.noStrum) << c.what;
    }
}

TEST(GameGemListTest, Searches) {
    GameGemList l = List({{100, 1}, {200, 2}, {200, 4}, {400, 1}});
    struct Case {
        float ms;
        int closest, atOrAfter;
    };
    // Gems lie at 100, 200, 200 and 400. A tie goes to the earlier time, so 150 gives gem 0. Of
    // the pair at 200, 151 finds the first and 300 the second. Past the end, the at-or-after
    // search gives the last gem instead of failing.
    const Case cases[] = {{0, 0, 0}, {100, 0, 0}, {150, 0, 1}, {151, 1, 1}, {300, 2, 3}, {399, 3, 3}, {500, 3, 3}};
    for (const Case &c : cases) {
        EXPECT_EQ(l.ClosestMarkerIdx(c.ms), c.closest) << c.ms;
        EXPECT_EQ(l.ClosestMarkerIdxAtOrAfter(c.ms), c.atOrAfter) << c.ms;
    }
    EXPECT_EQ(l.TimeAt(1), 200);
    EXPECT_EQ(l.TimeAtNext(2), 400);
    // The last gem has no successor, so its own time plus 4000 is returned.
    EXPECT_EQ(l.TimeAtNext(3), 4400);
    EXPECT_FAILS_WITH(l.TimeAt(4), "0 <= id && id < NumGems()");
    EXPECT_FAILS_WITH(l.GetGem(-1), "0 <= id && id < NumGems()");

    GameGemList empty(0, 170);
    // An empty list also answers 0, which is then no gem's index: check NumGems before using it.
    EXPECT_EQ(empty.ClosestMarkerIdx(50), 0);
    EXPECT_EQ(empty.ClosestMarkerIdxAtOrAfter(50), 0);
}

#ifdef ORV_DEBUG
TEST(GameGemListTest, AGemBeforeTheLastIsAnAssertion) {
    GameGemList l = List({{100, 1}});
    // Equal times are accepted, as in the pair at 200 above; only an earlier gem trips the
    // assertion.
    EXPECT_FAILS_WITH(l.AddMultiGem(Info(99, 1)), "mGems.back().GetMs() <= info.ms");
}
#endif

TEST(GameGemDBTest, CopiesShareGemsAndDeletionHandsOwnershipOn) {
    // Runs once deleting the track that created the list and once deleting the copy, since either
    // must leave the list alive for the other.
    for (bool ownerFirst : {true, false}) {
        GameGemDB db(nullptr, 170);
        db.AddTrack(0);
        db.AddMultiGem(Info(0, 1));
        db.CopyTrack(0);
        EXPECT_EQ(db.GetGemList(1), db.GetGemList(0));
        // Added through track 0 but counted through track 1, because both entries point to one
        // list.
        db.AddMultiGem(Info(480, 2));
        EXPECT_EQ(db.GetGemList(1)->NumGems(), 2);
        db.DeleteTrack(ownerFirst ? 0 : 1);
        int left = ownerFirst ? 1 : 0;
        ASSERT_TRUE(db.HasTrack(left));
        EXPECT_EQ(db.GetGemList(left)->NumGems(), 2);
        // Deleting empties the entry without moving the others, so the remaining track keeps its
        // number.
        EXPECT_FALSE(db.HasTrack(1 - left));
        EXPECT_FAILS_WITH(db.GetGemList(1 - left), "mGameGemLists[ track ]");
        // The one left owns the list now, whichever went first; the destructor frees it once.
        EXPECT_FALSE(db.mShared[left]);
    }
}

TEST(GameGemDBTest, PlayStateIsPerPlayerAndCopiedTracksKeepTheirOwn) {
    GameGemInfoDB db(2);
    db.AddTrack(0);
    db.AddMultiGem(Info(0, 1));
    db.AddMultiGem(Info(480, 1));
    db.GetPlayerDB(0)->GetGemInfoList(0)->SetPlayed(0, true);
    // Play state is copied, unlike the gems above: gem 0 arrives already played, and later changes
    // stay on one side.
    db.CopyTrack(0);
    GameGemInfoList *copy = db.GetPlayerDB(0)->GetGemInfoList(1);
    EXPECT_TRUE(copy->GetPlayed(0));
    copy->SetPlayed(1, true);
    EXPECT_FALSE(db.GetPlayerDB(0)->GetGemInfoList(0)->GetPlayed(1));
    EXPECT_FALSE(db.GetPlayerDB(1)->GetGemInfoList(0)->GetPlayed(0));
    // Reset clears the played flags but keeps the gems and the track number.
    copy->Reset();
    EXPECT_FALSE(copy->GetPlayed(0));
    EXPECT_EQ(copy->Track(), 1);
    EXPECT_FAILS_WITH(copy->GetPlayed(2), "0 <= id && id < NumGems()");
}

TEST(PhraseDBTest, CopiesShareAndBarsSeePlayState) {
    PhraseDB db;
    db.AddTrack(0);
    db.AddPhrase(0, 100, 96, 50, 48);
    db.CopyTrack(0);
    // Added through the copy and counted through the original: copied tracks share one phrase
    // list.
    db.AddPhrase(1, 200, 192, 50, 48);
    EXPECT_EQ(db.GetPhraseList(0)->NumPhrases(), 2);
    EXPECT_FAILS_WITH(db.GetPhraseList(2), "0 <= track && track < mPhraseLists.size()");
#ifdef ORV_DEBUG
    // Stricter than for gems: a phrase at the same time as the last one is refused too.
    EXPECT_FAILS_WITH(db.AddPhrase(0, 200, 192, 50, 48), "mPhrases.back().GetMs() < ms");
#endif

    GameGemInfoList info(0);
    for (int i = 0; i < 4; i++) info.AddMultiGem(MultiGemInfo());
    info.SetPlayed(2, true);
    // The first two numbers are a range of gems, end excluded. The middle bar is empty, so it
    // holds no played gem and passes; the last covers gems 2 and 3, and gem 2 was played.
    std::vector<BarInfo> bars = {BarInfo(0, 2, 0, 100), BarInfo(2, 2, 100, 200), BarInfo(2, 4, 200, 300)};
    EXPECT_TRUE(bars[0].HasOnlyUnplayedGems(info));
    EXPECT_TRUE(bars[1].HasOnlyUnplayedGems(info));
    EXPECT_FALSE(bars[2].HasOnlyUnplayedGems(info));
    // Finds the first bar whose end lies beyond the gem, which needs the bars in order. Gem 2
    // skips the empty bar and gives 2; gem 4 lies past them all and gives 3, the end.
    auto bar = [&](int gem) { return std::lower_bound(bars.begin(), bars.end(), gem, BarInfoCmp) - bars.begin(); };
    EXPECT_EQ(bar(1), 0);
    EXPECT_EQ(bar(2), 2);
    EXPECT_EQ(bar(4), 3);
}
