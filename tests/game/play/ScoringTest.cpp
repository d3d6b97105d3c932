/*
 * Checks the rules that turn play into numbers: timing classes, streak multipliers, tail points,
 * stars for one player and for co-op, and the star power constants. Most tests use a small test
 * configuration. Those that change it call UseConfigWith to swap a piece of its text and then
 * SetupScoring, since the values are taken from the configuration at setup. The last test instead
 * loads the game's own files from disk and walks through each mode and difficulty.
 */
#include "PlayTestSupport.h"
#include <fstream>
#include <iterator>

// The alias gives these tests their own suite name while they use the PlayTest fixture unchanged.
typedef PlayTest ScoringTest;

// Both bounds belong to the better class, 20 ms to perfect and 50 ms to good, and there is no
// upper limit to poor. The error is a size without sign, so a caller must drop the sign first: -1
// fails the check.
TEST_F(ScoringTest, HitsAreClassedByTheirTimingError) {
    struct Case {
        float error;
        Scoring::HitType type;
    } cases[] = {{0, Scoring::kHitPerfect},  {19.9f, Scoring::kHitPerfect}, {20, Scoring::kHitPerfect},
                 {20.01f, Scoring::kHitGood}, {50, Scoring::kHitGood},       {50.5f, Scoring::kHitPoor},
                 {400, Scoring::kHitPoor}};
    for (const Case &c : cases) EXPECT_EQ(GetScoring()->ClassifyHit(c.error), c.type) << c.error;
    EXPECT_STREQ(GetScoring()->HitTypeStr(Scoring::kHitPoor), "poor");
    EXPECT_STREQ(GetScoring()->HitTypeStr(Scoring::kHitGood), "good");
    EXPECT_STREQ(GetScoring()->HitTypeStr(Scoring::kHitPerfect), "perfect");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(GetScoring()->ClassifyHit(-1), "errorMs >= 0");
    EXPECT_FAILS_WITH(GetScoring()->HitTypeStr((Scoring::HitType)7), "Unknown HitType");
#endif
}

TEST_F(ScoringTest, StreaksStepThroughTheMultipliers) {
    struct Case {
        int streak, mult;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}, {11, 3}, {12, 4}, {500, 4}};
    for (const Case &c : cases) EXPECT_EQ(GetScoring()->GetStreakMult(c.streak), c.mult) << c.streak;
    // The first step at a higher count still leaves streak 0 at x1.
    UseConfigWith("(streaks (4 2) (8 3) (12 4))", "(streaks (10 2))");
    // Without this second setup the scoring would still hold the steps read from the old text.
    SetupScoring(Symbol("standard"));
    EXPECT_EQ(GetScoring()->GetStreakMult(0), 1);
    EXPECT_EQ(GetScoring()->GetStreakMult(10), 2);
}

TEST_F(ScoringTest, StreakStepsMustGrow) {
    UseConfigWith("(streaks (4 2) (8 3) (12 4))", "(streaks (4 2) (4 3))");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(SetupScoring(Symbol("standard")), "info.notes > mMultipliers.back().notes");
    // The same original text is replaced again, so each UseConfigWith starts from the base
    // configuration and not from the edit before it. The first edit repeats a note count and this
    // one repeats a multiplier; either stops the setup.
    UseConfigWith("(streaks (4 2) (8 3) (12 4))", "(streaks (4 2) (8 2))");
    EXPECT_FAILS_WITH(SetupScoring(Symbol("standard")), "info.multiplier > mMultipliers.back().multiplier");
#endif
}

TEST_F(ScoringTest, TailPointsRoundHalfAwayFromZero) {
    struct Case {
        int ticks, points;
    } cases[] = {{480, 20}, {240, 10}, {12, 1}, {11, 0}, {36, 2}, {960, 40}};
    // At 20 points a beat, 12 ticks are worth 0.5 and give 1, 11 ticks are worth 0.46 and give 0,
    // and 36 ticks are worth 1.5 and give 2.
    for (const Case &c : cases) EXPECT_EQ(GetScoring()->GetTailPoints(c.ticks), c.points) << c.ticks;
    UseConfigWith("(tail 20)", "(tail 25)");
    SetupScoring(Symbol("standard"));
    // 240 ticks at 25 a beat are 12.5. Rounding halves to even would give 12, so this case tells
    // the two roundings apart.
    EXPECT_EQ(GetScoring()->GetTailPoints(240), 13);
}

TEST_F(ScoringTest, StarsFromTheThresholdsOfTheDifficulty) {
    // 4 stars from half the maximum, 5 from 0.8 of it; the score at the bound reaches it.
    struct Case {
        int score, stars;
    } cases[] = {{0, 3}, {499, 3}, {500, 4}, {799, 4}, {800, 5}, {5000, 5}};
    for (const Case &c : cases) EXPECT_EQ(GetScoring()->GetNumStars(c.score, kDifficultyHard, 1000), c.stars) << c.score;
    // A list with a single element leaves the result at 3 stars, however far the score is above
    // the maximum.
    EXPECT_EQ(GetScoring()->GetNumStars(Parse("(2)")->Array(0), 100000, 10), 3);
    EXPECT_EQ(GetScoring()->GetScoreForStars(3, kDifficultyHard, 1000), 3);
    // The result is the bound cut to a whole number, plus one: 0.5 x 1000 gives 501. For a maximum
    // of 1001 the bound is 800.8, which gives 801.
    EXPECT_EQ(GetScoring()->GetScoreForStars(4, kDifficultyHard, 1000), 501);
    EXPECT_EQ(GetScoring()->GetScoreForStars(5, kDifficultyHard, 1001), 801);
    EXPECT_EQ(GetScoring()->GetStarRating(3), Symbol("three"));
    EXPECT_EQ(GetScoring()->GetStarRating(5), Symbol("five"));
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(GetScoring()->GetStarRating(2), "( 3) <= (numStars) && (numStars) <= ( 5)");
#endif
}

TEST_F(ScoringTest, StarsOfTheSongFromThePlayersMaximum) {
    // Two short gems on one slot: a maximum of 100 at the player's difficulty.
    StartSong(OnePartSong({{1020, 1}, {1500, 1}}));
    EXPECT_EQ(mDB->GetBaseMaxPoints(0), 100);
    EXPECT_EQ(GetStarsForScore(49, 0), 3);
    EXPECT_EQ(GetStarsForScore(50, 0), 4);
    // 0.8 of the maximum of 100, plus one.
    EXPECT_EQ(GetScoreForStars(5), 81);
}

TEST_F(ScoringTest, CoopStarsFromTheSongsMaximumScores) {
    // The song's list is (1000 2000): 4 stars from 0.5 of the first, 5 from 0.9 of the second.
    TheGameConfig->SetSongData(Symbol("song"), nullptr);
    // The two bounds use different maximums: 0.5 x 1000 = 500 for 4 stars and 0.9 x 2000 = 1800
    // for 5.
    EXPECT_EQ(GetStarsForCoopScore(499), 3);
    EXPECT_EQ(GetStarsForCoopScore(500), 4);
    EXPECT_EQ(GetStarsForCoopScore(1800), 5);
    EXPECT_EQ(GetCoopScoreForStars(4), 501);
    EXPECT_EQ(GetCoopScoreForStars(5), 1801);
    EXPECT_EQ(GetCoopScoreForStars(3), 3);
    // A song without an entry: a notice, and every score earns 5 stars.
    TheGameConfig->SetSongData(Symbol("other"), nullptr);
    NoticeCatcher notices;
    EXPECT_EQ(GetStarsForCoopScore(0), 5);
    EXPECT_EQ(GetCoopScoreForStars(5), 2000000);
    EXPECT_EQ(GetCoopScoreForStars(4), 0);
    // Each of the three calls above raises its own notice; the lookup does not go quiet after the
    // first.
    ASSERT_EQ(notices.Notices().size(), 3u);
    EXPECT_NE(notices.Notices()[0].find("no coop score data for other"), std::string::npos);
}

TEST_F(ScoringTest, StarPowerConstantsAreReadAndChecked) {
    const StarPowerConfig &sp = GetScoring()->GetStarPowerConfig();
    EXPECT_FLOAT_EQ(sp.mRechargeRate, 0.1f);
    EXPECT_FLOAT_EQ(sp.mDeployRate, 0.25f);
    EXPECT_FLOAT_EQ(sp.mStarPhrase, 0.5f);
    EXPECT_FLOAT_EQ(sp.mWhammyRate, 0.25f);
    EXPECT_FLOAT_EQ(sp.mReadyLevel, 0.5f);
    EXPECT_EQ(sp.mMultiplier, 2);
    EXPECT_FLOAT_EQ(sp.mCrowdBoost, 2.0f);
    EXPECT_FLOAT_EQ(sp.mMinLength, 1000.0f);
    EXPECT_FLOAT_EQ(sp.mWhammySpeed, 0.001f);
    // The configuration text says 0.2, so the timeout is turned from seconds into ms as it is
    // read.
    EXPECT_FLOAT_EQ(sp.mWhammyTimeout, 200.0f);
    EXPECT_FLOAT_EQ(GetScoring()->GetCrowdWarningLevel(kDifficultyMedium), 0.3f);
#ifdef ORV_DEBUG
    // Each value lies just outside or well outside the range 0 to 1, three above it and one below.
    // These range checks are tested in debug builds only.
    struct Case {
        const char *from, *to, *failure;
    } cases[] = {
        {"(recharge_rate 0.1)", "(recharge_rate 1.5)", "( 0) <= (rechargeRate) && (rechargeRate) <= ( 1)"},
        {"(deploy_rate 0.25)", "(deploy_rate -0.25)", "( 0) <= (deployRate) && (deployRate) <= ( 1)"},
        {"(star_phrase 0.5)", "(star_phrase 2)", "( 0) <= (starPhrase) && (starPhrase) <= ( 1)"},
        {"(ready_level 0.5)", "(ready_level 1.01)", "( 0) <= (readyLevel) && (readyLevel) <= ( 1)"},
    };
    for (const Case &c : cases) {
        UseConfigWith(c.from, c.to);
        EXPECT_FAILS_WITH(SetupScoring(Symbol("standard")), c.failure);
    }
#endif
    // Removing the entry altogether fails in every build, with the entry's name in the message:
    // there is no default to fall back on.
    UseConfigWith("(whammy_timeout 0.2)", "");
    EXPECT_FAILS_WITH(SetupScoring(Symbol("standard")), "whammy_timeout");
}

// The game's own configuration: every scoring type of every mode reads whole.
TEST_F(ScoringTest, TheGamesConfigurationReads) {
    std::string text;
    for (const char *file : {"scoring.dta", "gameplay.dta"}) {
        std::ifstream in(std::string(ORV_DATA_DIR "/config/") + file);
        ASSERT_TRUE(in) << file;
        // The newline keeps the end of one file from running into the start of the next.
        text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) + "\n";
    }
    UseConfig((MatcherConfig(kPlayBeatmatcher) + "(rnd (overlays (score (lines 1))))\n" + text).c_str());
    DataArray *modes = SystemConfig(Symbol("modes"));
    // Element 0 of the array is its own tag, "modes", so the entries start at 1. The "defaults"
    // entry is not a mode that can be set and is passed over.
    for (int i = 1; i < modes->Size(); i++) {
        Symbol mode = modes->Array(i)->Sym(0);
        if (mode == Symbol("defaults")) continue;
        SetMode(mode.Str());
        for (int d = 0; d < kNumDifficulties; d++) {
            CrowdRating crowd;
            crowd.Configure((Difficulty)d);
            EXPECT_GT(crowd.GetMax(), crowd.GetMin()) << mode.Str() << " " << d;
            // A score of 0 must stay below four stars, which catches a threshold of zero in the
            // shipped numbers.
            EXPECT_LT(GetScoring()->GetNumStars(0, (Difficulty)d, 1000), 4);
        }
        EXPECT_EQ(GetScoring()->GetStarRating(4), Symbol("four_stars"));
    }
}
