/*
 * Drives a player directly with the hits, misses, passes and releases a matcher would send, then
 * checks score, streak, crowd, big notes and peak, partly through the messages left in the play
 * log. Start builds a song from a short gem list and keeps that list, so that HitGem can turn an
 * index into a time. A sustain gathers its tail as PollPlayers moves the time on, so tests poll up
 * to the moment they want before they release, jump or hit again. The expected points come from 50
 * a slot for a gem and 20 a slot for each beat of 480 ticks held.
 */
#include "PlayTestSupport.h"

// Gems called by index, played by calling the player as its matcher would.
class PlayerTest : public PlayTest {
protected:
    // Must run before Ms or HitGem, which index mGems. A test that calls StartSong by itself
    // leaves mGems as it was, empty or holding the gems of the song before.
    void Start(const std::vector<TestGem> &gems, const std::vector<int> &bigNotes = {}) {
        mGems = gems;
        StartSong(PhraseSong(gems, {}, bigNotes));
    }
    // Using the tick as the time holds only while a beat of 480 ticks lasts 480 ms, which is 125
    // beats a minute. Gems in a song of another tempo would need a real conversion.
    float Ms(int gem) const { return (float)mGems[gem].tick; }
    // `late` is in ms and negative for an early hit. The hit type is perfect whatever the error,
    // so the timing classes play no part in these tests.
    void HitGem(int gem, float late = 0) { P()->Hit(Ms(gem) + late, gem, Scoring::kHitPerfect); }
    // The game's messages about streaks.
    std::vector<std::string> Streaks() const {
        // Catches both build_streak and end_streak, in log order, so a test that checks only the
        // size counts the two kinds together.
        std::vector<std::string> lines;
        for (const std::string &l : PlayLog())
            if (l.find("streak") != std::string::npos) lines.push_back(l);
        return lines;
    }

    std::vector<TestGem> mGems;
};

TEST_F(PlayerTest, AChordEarnsAHeadAndATailPerSlot) {
    // Three frets sustained two beats: 3 x 50 and 3 x 40.
    Start({{960, 7, 960}});
    HitGem(0);
    EXPECT_EQ(P()->GetScore(), 150);
    EXPECT_EQ(P()->GetHeldNote().GetMaxPoints(), 120);
    // The sustain ends at 960 + 960 = 1920 and the polls run past that, so the tail completes
    // without a ReleaseGem and the callback reports the whole note, 1.
    for (float t = 970; t < 2000; t += 10) PollPlayers(t);
    EXPECT_EQ(P()->GetScore(), 270);
    EXPECT_TRUE(P()->GetHeldNote().IsNone());
    EXPECT_EQ(Logged("player: held"), (std::vector<std::string>{"player: held_note_released_callback 1"}));
}

TEST_F(PlayerTest, MultipliersGrowWithTheStreakAndAMissEndsIt) {
    Start({{480, 1}, {960, 1}, {1440, 1}, {1920, 1}, {2400, 1}, {2880, 1}});
    for (int g = 0; g < 4; g++) HitGem(g);
    // The fourth hit is already paid at the multiplier it reaches: 3 x 50 + 2 x 50 = 250.
    EXPECT_EQ(P()->GetScore(), 250);
    EXPECT_EQ(P()->GetBaseMultiplier(), 2);
    P()->Miss(2000, 4);
    EXPECT_EQ(P()->GetBaseMultiplier(), 1);
    HitGem(4);
    HitGem(5);
    // Both hits after the miss are back at x1, 250 + 2 x 50, and a streak of 2 is too short to log
    // a second build_streak.
    EXPECT_EQ(P()->GetScore(), 350);
    EXPECT_EQ(Streaks(), (std::vector<std::string>{"game: build_streak", "game: end_streak 0 player0"}));
    EXPECT_EQ(P()->GetStats().mLongestStreak, 4);
    EXPECT_EQ(P()->GetCurrentStreak(), 2);
}

TEST_F(PlayerTest, EachGemIsPenalizedOnceUnlessMissedAgain) {
    Start({{480, 1}, {960, 1}, {1440, 1}, {1920, 1}});
    // Two wrong strums at one gem penalize twice; its pass then does not.
    P()->Miss(400, 0);
    P()->Miss(420, 0);
    P()->Pass(600, 0);
    EXPECT_EQ(Streaks().size(), 2u);
    EXPECT_EQ(P()->GetLastPenalizedGem(), 0);
    // A late hit of an earlier gem lowers the mark, so the gems after it count again.
    P()->Miss(1500, 2);
    HitGem(1, 30);
    EXPECT_EQ(P()->GetLastPenalizedGem(), 1);
    PlayLog().clear();
    // With the mark back at 1, the pass of gem 2 is penalized even though its miss was too, and
    // gem 3 is penalized for the first time. The three passes counted below are gems 0, 2 and 3.
    P()->Pass(1600, 2);
    P()->Pass(2100, 3);
    EXPECT_EQ(Streaks().size(), 2u);
    EXPECT_EQ(P()->GetGemsPassed(), 3);
    EXPECT_EQ(P()->GetGemsHit(), 1);
    // A swing on a track without gems counts against no gem.
    P()->Miss(2500, -1);
    EXPECT_EQ(Streaks().size(), 3u);
}

TEST_F(PlayerTest, TheCrowdHearsShortNotesAtTheHitAndSustainsAtTheirRelease) {
    // Expert: raw 0.5 to start, weight 0.1.
    Start({{480, 1}, {960, 1, 480}});
    HitGem(0);
    // A full hit counts as 1: 0.9 x 0.5 + 0.1 x 1 = 0.55. The sustain hit next leaves the value
    // there until its release.
    EXPECT_FLOAT_EQ(P()->GetCrowd().GetRawValue(), 0.55f);
    HitGem(1);
    EXPECT_FLOAT_EQ(P()->GetCrowd().GetRawValue(), 0.55f);
    // Let go after a quarter of its beat: (50 + 5) of (50 + 20).
    PollPlayers(1080);
    P()->ReleaseGem(1080, 1);
    float fraction = 55.0f / 70.0f;
    // Head and tail enter the crowd as one note of 55/70, about 0.786, which gives 0.495 + 0.079 =
    // 0.574.
    EXPECT_FLOAT_EQ(P()->GetCrowd().GetRawValue(), 0.9f * 0.55f + 0.1f * fraction);
    EXPECT_EQ(Logged("player: held"), (std::vector<std::string>{MakeString("player: held_note_released_callback %g", fraction)}));
    EXPECT_EQ(P()->GetScore(), 105);
}

TEST_F(PlayerTest, AJumpFinishesTheSustainInHand) {
    Start({{480, 1, 960}, {2400, 1}});
    HitGem(0);
    PollPlayers(720);
    // Only the tail polled so far is paid: 240 of 960 ticks are half a beat, 10 points, so the
    // note ends at 60 of its possible 50 + 40. The time jumped over earns nothing.
    P()->Jump(2000);
    EXPECT_TRUE(P()->GetHeldNote().IsNone());
    EXPECT_EQ(P()->GetScore(), 60);
    EXPECT_EQ(Logged("player: held"), (std::vector<std::string>{MakeString("player: held_note_released_callback %g", 60.0f / 90.0f)}));
    EXPECT_EQ(P()->GetLastPenalizedGem(), -1);
}

TEST_F(PlayerTest, AReleaseOfAnotherGemDropsTheSustain) {
    Start({{480, 1, 960}, {2400, 1}});
    HitGem(0);
    PollPlayers(720);
    float raw = P()->GetCrowd().GetRawValue();
    // Gem 1 is not the one held. The 10 points already earned stay in the score, but the sustain
    // ends with no callback and no crowd update, unlike a release of gem 0.
    P()->ReleaseGem(730, 1);
    EXPECT_TRUE(P()->GetHeldNote().IsNone());
    EXPECT_EQ(P()->GetScore(), 60);
    EXPECT_FLOAT_EQ(P()->GetCrowd().GetRawValue(), raw);
    EXPECT_TRUE(Logged("player: held").empty());
}

TEST_F(PlayerTest, AHitOnAnOverlappedSustainKeepsTheTailHeld) {
    // A sustain running over the next gem, which is hit late: the tail held so far stays.
    Start({{480, 1, 960}, {960, 2}});
    HitGem(0);
    PollPlayers(1000);
    int held = P()->GetHeldNote().GetPoints();
    // 1000 - 480 = 520 ticks held, and 520 / 480 x 20 = 21.67 rounds to 22.
    EXPECT_EQ(held, 22);
    HitGem(1, 40);
    EXPECT_EQ(P()->GetHeldNote().GetPoints(), held);
    EXPECT_EQ(P()->GetScore(), 50 + held + 50);
}

TEST_F(PlayerTest, PracticeKeepsToTheChosenSections) {
    SetMode("practice");
    std::vector<PracticeSection> sections = {{Symbol("a"), 0, 1000, 0, 1000, 1}, {Symbol("b"), 1000, 2000, 1000, 2000, 1}};
    TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 3000, 3000);
    // Indices 1 to 1 choose section b alone, from 1000 to 2000. Gem 1 at 1440 lies inside it,
    // while gems 0 and 2 at 480 and 2400 lie outside, so their hit and pass leave no score, count
    // or message.
    TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse("(1 1)")->Array(0), kDataArray));
    Start({{480, 1}, {1440, 1}, {2400, 1}});
    HitGem(0);
    P()->Pass(2500, 2);
    EXPECT_EQ(P()->GetScore(), 0);
    EXPECT_EQ(P()->GetGemsHit() + P()->GetGemsPassed(), 0);
    EXPECT_TRUE(PlayLog().empty());
    HitGem(1);
    EXPECT_EQ(P()->GetScore(), 50);
    // A miss outside still counts.
    P()->Miss(2400, 2);
    EXPECT_EQ(Streaks(), (std::vector<std::string>{"game: end_streak 0 player0"}));
}

TEST_F(PlayerTest, BigNotesAreBlownByPassesAndShortReleasesNearThem) {
    // Big notes at beats 2, 4 and 6.
    Start({{960, 1}, {1920, 1, 480}, {2400, 1}, {3360, 1}}, {960, 1920, 2880});
    // Gem 0 sits on the big note at beat 2, so its pass blows the note.
    P()->Pass(1100, 0);
    // A sustain let go at once, within a tenth of its tail.
    HitGem(1);
    P()->ReleaseGem(1925, 1);
    // Beat 7 is past the third by more than 0.2: it is used up without a word.
    P()->Pass(3500, 3);
    // The third big note, at beat 6, was used up by the pass above, so checking its own beat adds
    // no third message.
    P()->CheckForBigNote(6);
    EXPECT_EQ(Logged("game: blew"), (std::vector<std::string>{"game: blew_big_note 0", "game: blew_big_note 0"}));
}

TEST_F(PlayerTest, AMissingBigNoteParserIsFatal) {
    StartSong(PhraseSong({{960, 1}}, {}));
    // The parser's name is made from the track type, so a type with no such parser in the song
    // makes PostLoad fail.
    TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("rhythm"));
    EXPECT_FAILS_WITH(P()->PostLoad(), "Could not find big_note_parser_rhythm");
}

TEST_F(PlayerTest, ThePeakIsAFullStreakWithTheCrowdAboveTwoThirds) {
    Start({{480, 1}, {960, 1}, {1440, 1}, {1920, 1}, {2400, 1}, {2880, 1}, {3360, 1}, {3840, 1},
           {4320, 1}, {4800, 1}, {5280, 1}, {5760, 1}, {6240, 1}});
    P()->SetCrowdRating(0.9f);
    for (int g = 0; g < 11; g++) HitGem(g);
    EXPECT_TRUE(Logged("game: peak").empty());
    // The 12th note makes x4; the crowd update that follows it tells the peak.
    HitGem(11);
    EXPECT_EQ(Logged("game: peak"), (std::vector<std::string>{"game: peak_on"}));
    // Just under two thirds. IsInPeak turns false at once, and after the hit and the pass below
    // the log holds a single peak_off to match the single peak_on.
    P()->SetCrowdRating(0.66f);
    EXPECT_FALSE(P()->IsInPeak());
    HitGem(12);
    P()->Pass(6500, 12);
    EXPECT_EQ(Logged("game: peak"), (std::vector<std::string>{"game: peak_on", "game: peak_off"}));
}

TEST_F(PlayerTest, StatisticsWithNothingToDivideByAreZero) {
    Start({{480, 1}});
    TheTaskMgr.SetSecondsBeat(0, 0);
    EXPECT_FLOAT_EQ(P()->GetAverageMultiplier(), 0);
    EXPECT_EQ(P()->Handle(Message(Symbol("sp_points_percent")), true).Int(), 0);
    // A player on a part without gems.
    SongWriter w;
    w.Tempo(0, 125);
    int guitar = w.Part("PART GUITAR");
    w.Part("PART BASS");
    w.Gem(guitar, 3, 480, 15, 1);
    // The only gem is on the guitar, so a bass player has zero gems to divide by. The swing at -1
    // below must also cope with an empty track.
    TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("bass"));
    TheGameConfig->GetPlayerConfig(0)->SetDifficulty(kDifficultyExpert);
    mKeepPlayers = true;
    StartSong(w.Bytes(), "(guitar) (bass)");
    EXPECT_EQ(P()->GetPercentHit(), 0);
    EXPECT_EQ(P()->Performer::GetPercentHit(), 0);
    EXPECT_FLOAT_EQ(P()->GetAvgMultiplier(), 0);
    P()->Miss(500, -1);
    EXPECT_EQ(P()->GetScore(), 0);
}

TEST_F(PlayerTest, ScriptQueries) {
    Start({{480, 1}, {960, 1}, {1440, 2}});
    HitGem(0);
    HitGem(1);
    P()->Pass(1600, 2);
    PollPlayers(2400);
    P()->Handle(Message(Symbol("fill_star_power")), true);
    PollPlayers(2410);
    P()->SetMercurySwitch(true);
    // Two of three short gems hit give 100 of 150 points: 66 percent with the fraction cut off, a
    // multiplier of 0.666667, and four stars because the score is past half the maximum but short
    // of 0.8. Star power started only after those hits, so its share of the points is 0 although
    // it was used once.
    struct Case {
        const char *msg;
        std::string value;
    } cases[] = {
        {"score", "100"},          {"gems_hit", "2"},           {"gems_passed", "1"},
        {"gems_total", "3"},       {"percent_hit", "66"},       {"avg_multiplier", "0.666667"},
        {"in_star_mode", "1"},     {"star_power_ready", "1"},   {"sp_usages", "1"},
        {"sp_phrases", "0/0"},     {"sp_points_percent", "0"},  {"current_streak", "0"},
        {"longest_streak", "2"},   {"streaks_broken", "0"},     {"base_multiplier", "1"},
        {"doing_badly", "0"},      {"won", "0"},                {"crowd_rating_active", "1"},
        {"track", "null"},         {"player_matcher", "null"},  {"num_stars", "4"},
        {"star_rating", "four"},   {"lead_time_sec", "0"},
    };
    mGame->SetGameOver(false);
    for (const Case &c : cases) {
        DataNode r = P()->Handle(Message(Symbol(c.msg)), true);
        // Objects are compared by name, with "null" for none, and floats in their short form, so a
        // single table of strings can check values of every type listed.
        std::string got = r.Type() == kDataObject ? (r.GetObj() ? r.GetObj()->Name() : "null")
                          : r.Type() == kDataFloat ? MakeString("%g", r.Float())
                                                   : Printed(r, false);
        EXPECT_EQ(got, c.value) << c.msg;
    }
    P()->Handle(Message(Symbol("set_crowd_rating"), DataNode(0.1f)), true);
    EXPECT_EQ(P()->Handle(Message(Symbol("doing_badly")), true).Int(), 1);
    P()->Handle(Message(Symbol("set_crowd_rating_active"), DataNode(0)), true);
    EXPECT_FALSE(P()->GetCrowd().IsActive());
    NoticeCatcher notices;
    EXPECT_EQ(P()->Handle(Message(Symbol("no_such_msg")), true).Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Unhandled msg: no_such_msg"}));
#endif
}

TEST_F(PlayerTest, TheLeadIsTimedWhileAheadOfEveryOtherPlayer) {
    Start({{480, 1}});
    TheTaskMgr.SetSecondsBeat(1, 2);
    PollPlayers(1000);
    TheTaskMgr.SetSecondsBeat(3, 6);
    // The lead is still running here, and ending the game closes it: from second 1 to second 3 is
    // 2. A lone player counts as ahead even with no points.
    P()->OnGameOver();
    EXPECT_FLOAT_EQ(P()->Handle(Message(Symbol("lead_time_sec")), true).Float(), 2);
}

TEST_F(PlayerTest, TheScoreOverlayPrintsEachScoring) {
#ifdef ORV_DEBUG
    Start({{480, 3}, {960, 1, 480}, {1920, 1}});
    RndOverlay::Find(Symbol("score"), true)->SetShowing(true);
    CaptureDebug capture;
    HitGem(0, -12);
    HitGem(1, 5);
    PollPlayers(1200);
    P()->ReleaseGem(1200, 1);
    HitGem(2, 60);
    // The printed error is the gem's time less the hit's, so 12 ms early shows as 12 and 5 ms late
    // as -5. The last hit reads "perfect" at 60 ms because HitGem passes that type. Each line
    // starts with the running total, and the half-held tail adds 10.
    EXPECT_EQ(capture.Text(), "100 perfect X 2 (12ms) 100 pts\n"
                              "150 perfect (-5ms) 50 pts\n"
                              "160 held (0.50) 10 pts\n"
                              "210 perfect (-60ms) 50 pts\n");
    HitGem(1);
    P()->ReleaseGem(1930, 2);
    EXPECT_NE(capture.Text().find("ERROR: release of wrong gem"), std::string::npos);
#endif
}
