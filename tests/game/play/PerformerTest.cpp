/*
 * Drives player 0 directly, with no matcher input, and checks what it then reports. Each test
 * starts from a fresh quickplay song, feeds the player hits, misses or script messages, and reads
 * the outcome through messages, getters or the log. Starting another song inside a test destroys
 * the players and empties the log, so the player is fetched through P() each time and never kept.
 */
#include "PlayTestSupport.h"

class PerformerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        // Four single notes at 50 points each give the maximum of 200 that the five-star score is
        // worked from; changing the gems changes that score.
        StartSong(OnePartSong({{480, 1}, {960, 1}, {1440, 1}, {1920, 1}}));
    }
    DataNode Ask(const char *msg) { return P()->Handle(Message(Symbol(msg)), true); }
};

TEST_F(PerformerTest, WinningByScriptSetsTheScoreForTheStars) {
    P()->Hit(480, 0, Scoring::kHitPerfect);
    // 0 stars ends the game and keeps the score; once over, nothing changes it.
    P()->Handle(Message(Symbol("win"), DataNode(0)), true);
    EXPECT_EQ(P()->GetScore(), 50);
    P()->Handle(Message(Symbol("win"), DataNode(5)), true);
    P()->Handle(Message(Symbol("lose")), true);
    EXPECT_EQ(P()->GetScore(), 50);
    EXPECT_EQ(Logged("game over"), (std::vector<std::string>{"game over: won"}));
    // 5 stars: 0.8 of the maximum of 200, plus one.
    StartSong(OnePartSong({{480, 1}, {960, 1}, {1440, 1}, {1920, 1}}));
    P()->Handle(Message(Symbol("win"), DataNode(5)), true);
    EXPECT_EQ(P()->GetScore(), 161);
    EXPECT_EQ(Ask("num_stars").Int(), 5);
    EXPECT_EQ(Ask("star_rating").Sym(), Symbol("five"));
}

TEST_F(PerformerTest, TheLongestStreakIncludesTheOneRunning) {
    for (int g = 0; g < 2; g++) P()->Hit(480.0f * (g + 1), g, Scoring::kHitPerfect);
    P()->Miss(1500, 2);
    for (int g = 2; g < 4; g++) P()->Hit(480.0f * (g + 1), g, Scoring::kHitPerfect);
    // Gem 3 again: a repeated hit still lengthens the streak, which makes the running one 3
    // against the earlier 2.
    P()->Hit(1920, 3, Scoring::kHitPerfect);
    EXPECT_EQ(Ask("current_streak").Int(), 3);
    EXPECT_EQ(Ask("longest_streak").Int(), 3);
    // The stored value is still 2 because the running streak has not ended; the query above takes
    // the longer of the two.
    EXPECT_EQ(P()->GetStats().mLongestStreak, 2);
}

TEST_F(PerformerTest, TheTrackIsToldTheDisplayState) {
    PlayerState state = {};
    P()->SetCrowdRating(0.1f);
    P()->GetPlayerState(state);
    EXPECT_EQ(state.mCrowdWarning, 1);
    EXPECT_EQ(state.mStarPowerReady, 0);
    EXPECT_EQ(state.mBaseMultiplier, 1);
    EXPECT_EQ(state.mPhraseState, kPhraseNone);
    // A plain performer fills only its own fields.
    Performer band;
    PlayerState combined = {};
    // A marker value, to show that the field is left as the caller set it.
    combined.mStarPowerReady = 7;
    band.GetPlayerState(combined);
    EXPECT_EQ(combined.mStarPowerReady, 7);
    EXPECT_EQ(combined.mBaseMultiplier, 1);
    EXPECT_EQ(combined.mCrowdWarning, 0);
}

TEST_F(PerformerTest, CrowdQueriesAndSettings) {
    EXPECT_FLOAT_EQ(Ask("crowd_rating").Float(), 0.5f);
    EXPECT_FLOAT_EQ(Ask("raw_crowd_rating").Float(), 0.5f);
    P()->Handle(Message(Symbol("set_crowd_rating"), DataNode(1.0f)), true);
    // The rating is a position within the expert range of 0.2 to 0.8, so 1 becomes 0.2 + 1 x 0.6 =
    // 0.8 raw, and 0.5 is 0.5 in both.
    EXPECT_FLOAT_EQ(Ask("raw_crowd_rating").Float(), 0.8f);
    P()->Handle(Message(Symbol("set_crowd_rating_active"), DataNode(0)), true);
    EXPECT_EQ(Ask("crowd_rating_active").Int(), 0);
    P()->Miss(500, 0);
    EXPECT_FLOAT_EQ(Ask("crowd_rating").Float(), 1);
    // Inactive from the mode: the meter never moves.
    TheGameConfig->SetProperty(Symbol("crowd_rating_active"), DataNode(0));
    // The property is set before this call because the new player takes its starting state from
    // it.
    StartSong(OnePartSong({{480, 1}}));
    EXPECT_EQ(Ask("crowd_rating_active").Int(), 0);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(P()->UpdateCrowdMeter(-0.5f, 1), "noteScore >= 0 && noteScore <= 1");
    EXPECT_FAILS_WITH(P()->Performer::AddPoints(-1), "points >= 0");
    // Co-operative stars belong to the band's mode.
    Performer band;
    // SetUp left the mode at quickplay, so the check fails.
    EXPECT_FAILS_WITH(band.GetNumStars(), "TheGameConfig->GetMode() == MultiCoop()");
#endif
}
