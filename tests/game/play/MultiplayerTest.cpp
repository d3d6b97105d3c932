#include "PlayTestSupport.h"
#include "game/play/Shuttle.h"
#include "os/Joypad.h"

// Two players on one part (the second plays a copy of the track).
class MultiplayerTest : public PlayTest {
protected:
    void Start(const char *mode, const std::vector<TestGem> &gems) {
        SetMode(mode);
        mGems = gems;
        StartSong(PhraseSong(gems, {}));
    }
    void HitGem(int player, int gem) { P(player)->Hit((float)mGems[gem].tick, gem, Scoring::kHitPerfect); }
    Performer *Band() const { return mGroup->GetBand(); }
    BandPlayer *BP(int n) const { return dynamic_cast<BandPlayer *>(P(n)); }

    std::vector<TestGem> mGems = {{480, 1}, {960, 1}, {1440, 1}, {1920, 1}, {2400, 1}, {2880, 1}};
};

TEST_F(MultiplayerTest, TheBandScoresEveryPlayersPointsOnItsOwnStreak) {
    Start("multi_coop", mGems);
    ASSERT_TRUE(Band() && BP(0) && BP(1));
    EXPECT_EQ(mGroup->MainPerformer(), Band());
    EXPECT_EQ(P(1)->GetTrack(), 1);
    EXPECT_STREQ(Band()->Name(), "band");
    // Four hits make the band's streak x2; each player's own is 2.
    for (int g = 0; g < 2; g++) {
        HitGem(0, g);
        HitGem(1, g);
    }
    EXPECT_EQ(P(0)->GetScore(), 100);
    EXPECT_EQ(P(1)->GetScore(), 100);
    EXPECT_EQ(Band()->GetScore(), 250);
    EXPECT_EQ(Band()->GetCurrentStreak(), 4);
    // A miss ends the player's and the band's streaks; with the band at x2 it counts as broken.
    P(1)->Miss(1500, 2);
    EXPECT_EQ(Band()->GetCurrentStreak(), 0);
    EXPECT_EQ(P(1)->GetCurrentStreak(), 0);
    EXPECT_EQ(P(0)->GetCurrentStreak(), 2);
    EXPECT_EQ(P(1)->Handle(Message(Symbol("streaks_broken")), true).Int(), 1);
    P(0)->Miss(1510, 2);
    EXPECT_EQ(P(0)->Handle(Message(Symbol("streaks_broken")), true).Int(), 0);
    // Only the band sends peaks; the players stay silent.
    EXPECT_TRUE(Logged("game: peak").empty());
}

TEST_F(MultiplayerTest, TheBandSharesOnePoolAndDeploysOnlyWithBothTilting) {
    Start("multi_coop", mGems);
    P(0)->Handle(Message(Symbol("fill_star_power")), true);
    EXPECT_FLOAT_EQ(P(1)->GetStarPower(), 1);
    PollPlayers(100);
    ASSERT_TRUE(P(1)->GetStarPowerMeter()->IsReady());
    PlayLog().clear();
    P(0)->SetMercurySwitch(true);
    EXPECT_FALSE(P(0)->IsUsingStarPower());
    P(1)->SetMercurySwitch(true);
    EXPECT_TRUE(P(0)->IsUsingStarPower());
    EXPECT_TRUE(P(1)->IsUsingStarPower());
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"game: sp_engage 0 1", "player: start_using 1",
                                                   "player: start_using 0", "game: sp_engage 1 0"}));
    // The band's multiplier is doubled by player 0's star power.
    EXPECT_EQ(Band()->GetMultiplier(), 2);
    EXPECT_TRUE(Band()->IsUsingStarPower());
    // Each player polls, and the one pool drains a quarter a measure (1920 ms) for the band.
    PollPlayers(100 + 1920);
    EXPECT_NEAR(P(0)->GetStarPower(), 0.75f, 1e-3);
    EXPECT_NEAR(P(1)->GetStarPower(), 0.75f, 1e-3);
    // Drained for both until it empties.
    for (float t = 110; P(0)->IsUsingStarPower() && t < 20000; t += 10) PollPlayers(t);
    EXPECT_FALSE(P(1)->IsUsingStarPower());
    EXPECT_FLOAT_EQ(P(1)->GetStarPower(), 0);
}

TEST_F(MultiplayerTest, TheBandIsPolledOncePerFrame) {
    Start("multi_coop", mGems);
    TheTaskMgr.SetSecondsBeat(0, 0);
    for (int p = 0; p < 2; p++) P(p)->Poll(0, mSong->CalcSongPos(0));
    TheTaskMgr.SetSecondsBeat(0.5f, 1);
    for (int p = 0; p < 2; p++) P(p)->Poll(480, mSong->CalcSongPos(480));
    EXPECT_FLOAT_EQ(Band()->GetMultiplierSum(), 1);
    EXPECT_FLOAT_EQ(Band()->GetAverageMultiplier(), 1);
    EXPECT_FLOAT_EQ(Band()->PollMs(), 480);
}

TEST_F(MultiplayerTest, OnlyTheBandEndsTheSong) {
    Start("multi_coop", mGems);
    EXPECT_FALSE(P(0)->CanGameOver());
    // Both meters fall with every miss (after the song's first poll: at its start the free ride
    // holds them); the band's empties first and loses for both.
    PollPlayers(400);
    for (int i = 0; i < 20 && !Band()->IsGameOver(); i++) P(i % 2)->Miss(500.0f + i, 0);
    EXPECT_EQ(Logged("game over"), (std::vector<std::string>{"game over: lost"}));
    EXPECT_FALSE(P(0)->IsGameOver());
    // Won by script: the band's score becomes the co-operative score of the stars.
    Start("multi_coop", mGems);
    P(1)->Handle(Message(Symbol("win"), DataNode(5)), true);
    EXPECT_EQ(Band()->GetScore(), 1801);
    EXPECT_EQ(Band()->GetNumStars(), 5);
    EXPECT_EQ(Logged("game over"), (std::vector<std::string>{"game over: won"}));
    P(0)->Handle(Message(Symbol("lose")), true);
    EXPECT_EQ(Logged("game over").size(), 1u);
}

TEST_F(MultiplayerTest, TheEasierPlayersCrowdScoresAreMappedOntoTheBand) {
    // Player 0 on medium (range 0.3 to 0.7, weight 0.2), player 1 on easy (0.2 to 0.8, 0.1):
    // the band follows medium, and player 1's scores map from easy's range onto it.
    SetMode("multi_coop");
    for (int p = 0; p < 2; p++) {
        TheGameConfig->GetPlayerConfig(p)->SetTrackType(Symbol("guitar"));
        TheGameConfig->GetPlayerConfig(p)->SetDifficulty(p == 0 ? kDifficultyMedium : kDifficultyEasy);
    }
    mKeepPlayers = true;
    StartSong(PhraseSong(mGems, {}));
    EXPECT_FLOAT_EQ(BP(0)->GetCoopHigh(), 1);
    EXPECT_NEAR(BP(1)->GetCoopLow(), 1.0f / 6, 1e-6);
    EXPECT_NEAR(BP(1)->GetCoopHigh(), 5.0f / 6, 1e-6);
    EXPECT_FLOAT_EQ(BP(1)->GetCoopWeight(), 0.5f);
    HitGem(1, 0);
    EXPECT_NEAR(Band()->GetCrowd().GetRawValue(), 0.9f * 0.5f + 0.1f * 5 / 6, 1e-6);
    EXPECT_NEAR(P(1)->GetCrowd().GetRawValue(), 0.55f, 1e-6);
    HitGem(0, 0);
    float raw = 0.9f * 0.5f + 0.1f * 5 / 6;
    EXPECT_NEAR(Band()->GetCrowd().GetRawValue(), 0.8f * raw + 0.2f, 1e-6);
}

TEST_F(MultiplayerTest, PlayersOnDifferentDifficultiesAreNormalised) {
    // Expert has four gems, easy two: factor 2, so player 0's points count 0.75 and player 1's
    // 1.5: 3 x 37.5 + 75 for player 0's four (the fourth at x2), 2 x 75 for player 1's two.
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part("PART GUITAR");
    for (int i = 0; i < 4; i++) w.Gem(t, 3, 480 * (i + 1), 15, 1);
    for (int i = 0; i < 2; i++) w.Gem(t, 0, 960 * (i + 1), 15, 1);
    SetMode("multi_faceoff");
    for (int p = 0; p < 2; p++) {
        TheGameConfig->GetPlayerConfig(p)->SetTrackType(Symbol("guitar"));
        TheGameConfig->GetPlayerConfig(p)->SetDifficulty(p == 0 ? kDifficultyExpert : kDifficultyEasy);
    }
    mKeepPlayers = true;
    StartSong(w.Bytes());
    EXPECT_EQ(mDB->GetBaseMaxPoints(0), 200);
    EXPECT_EQ(mDB->GetBaseMaxPoints(1), 100);
    EXPECT_FLOAT_EQ(mDB->Analyzer().GetNormalizationFactor(), 2);
    for (int g = 0; g < 4; g++) P(0)->Hit(480.0f * (g + 1), g, Scoring::kHitPerfect);
    for (int g = 0; g < 2; g++) P(1)->Hit(960.0f * (g + 1), g, Scoring::kHitPerfect);
    EXPECT_EQ(P(0)->GetScore(), 187);
    EXPECT_EQ(P(1)->GetScore(), 150);
    EXPECT_TRUE(P(0)->Won());
    TheGameConfig->SetProperty(Symbol("use_normalization"), DataNode(0));
    P(1)->Hit(1920, 1, Scoring::kHitPerfect);
    EXPECT_EQ(P(1)->GetScore(), 200);
    EXPECT_FALSE(P(0)->Won());
}

TEST_F(MultiplayerTest, FaceOffsAreNeverEndedByTheCrowd) {
    Start("multi_faceoff", mGems);
    EXPECT_EQ(mGroup->MainPerformer(), P(0));
    EXPECT_EQ(mGroup->GetBand(), nullptr);
    EXPECT_TRUE(P(0)->CanGameOver());
    EXPECT_FALSE(P(1)->CanGameOver());
    PollPlayers(400);
    for (int i = 0; i < 30; i++) P(1)->Miss(500.0f + i, 0);
    EXPECT_TRUE(P(1)->GetCrowd().IsInWarning());
    EXPECT_FALSE(P(1)->IsInCrowdWarning());
    EXPECT_TRUE(Logged("game over").empty());
    PlayerState state = {};
    P(1)->GetPlayerState(state);
    EXPECT_EQ(state.mCrowdWarning, 0);
    // Peaks name the player.
    P(0)->SetCrowdRating(0.9f);
    for (int i = 0; i < 12; i++) P(0)->Hit(480, 0, Scoring::kHitPerfect);
    EXPECT_EQ(Logged("game: peak"), (std::vector<std::string>{"game: peak_on_player 0"}));
}

TEST_F(MultiplayerTest, FallingBehindInAFaceOffIsDoingBadly) {
    // The threshold: the normalised maximum (300) times the better average multiplier, over 30.
    Start("multi_faceoff", mGems);
    TheTaskMgr.SetSecondsBeat(0, 0);
    TheTaskMgr.SetSecondsBeat(1, 2);
    PollPlayers(960);
    EXPECT_FALSE(P(1)->IsDoingBadly());
    HitGem(0, 0);
    EXPECT_TRUE(P(1)->IsDoingBadly());
    // Only while the gap keeps growing.
    EXPECT_FALSE(P(1)->IsDoingBadly());
    HitGem(0, 1);
    EXPECT_TRUE(P(1)->IsDoingBadly());
    EXPECT_FALSE(P(0)->IsDoingBadly());
    // The leader leads, the other does not.
    PollPlayers(1000);
    EXPECT_TRUE(P(0)->GetStats().mInLead);
    EXPECT_FALSE(P(1)->GetStats().mInLead);
}

class AnalyzerTest : public PlayTest {
protected:
    // A gem at tick 0 of the slots, with a sustain of the ticks (0 for a short note), for the
    // players of the mask (0 for all).
    GameGem Gem(int slots, int ticks, int players = 0) {
        MultiGemInfo info;
        info.slots = slots;
        info.duration_ticks = ticks;
        info.ignore_duration = ticks == 0;
        info.players = (unsigned char)players;
        return GameGem(info);
    }
};

TEST_F(AnalyzerTest, EachPlayerCountsTheGemsOfHisTrackHeMayPlay) {
    PlayerTrackConfigList list;
    list.AddConfig(0, Symbol("guitar"), 3);
    list.AddConfig(0, Symbol("guitar"), 3);
    list.mConfigs[1].mTrack = 1;
    MultiplayerAnalyzer a;
    a.Configure(&list);
    // Head 50, tail 20 a beat: (50 + 10) x 2 for two slots of half a beat.
    a.AddMultiGem(0, Gem(0x3, 240));
    a.AddMultiGem(0, Gem(0x1, 0, 1));
    a.AddMultiGem(1, Gem(0x1, 0));
    a.AddMultiGem(1, Gem(0x1, 0, 1));
    a.AddMultiGem(0, Gem(0x1, 100));
    EXPECT_EQ(a.GetMaxPoints(0), 120 + 50 + 54);
    EXPECT_EQ(a.GetMaxPoints(1), 50);
    EXPECT_FLOAT_EQ(a.GetNormalizationFactor(), 224.0f / 50);
    EXPECT_EQ(a.GetMaxPoints(5), 0);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(a.Configure(&list), "mConfig == NULL");
#endif
}

TEST_F(AnalyzerTest, NormalisationFactorsAndTheirMultipliers) {
    PlayerTrackConfigList one;
    one.AddConfig(0, Symbol("guitar"), 3);
    MultiplayerAnalyzer single;
    single.Configure(&one);
    EXPECT_FLOAT_EQ(single.GetNormalizationFactor(), 1);
    struct Case {
        float factor, p0, p1;
    } cases[] = {{1, 1, 1}, {2, 0.75f, 1.5f}, {0.5f, 1.5f, 0.75f}, {0, 0, 0.5f}};
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(ScoreMultiplierForFactor(c.factor, 0), c.p0) << c.factor;
        EXPECT_FLOAT_EQ(ScoreMultiplierForFactor(c.factor, 1), c.p1) << c.factor;
    }
    // Player 1 with nothing to score.
    PlayerTrackConfigList two;
    two.AddConfig(0, Symbol("guitar"), 3);
    two.AddConfig(1, Symbol("bass"), 3);
    MultiplayerAnalyzer empty;
    empty.Configure(&two);
    empty.AddMultiGem(0, Gem(1, 0));
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(empty.GetNormalizationFactor(), "mMaxScores[1] != 0");
#else
    EXPECT_FLOAT_EQ(empty.GetNormalizationFactor(), 1);
#endif
}

class ShuttleTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mShuttle.SetMs(5000);
        mShuttle.SetEndMs(8000);
        mShuttle.SetActive(true);
    }
    float Poll(float x) {
        JoypadGetData(0)->mSticks[0][0] = x;
        return mShuttle.Poll();
    }
    Shuttle mShuttle;
};

TEST_F(ShuttleTest, TheStickScrubsTheTimeByItsFifthPower) {
    EXPECT_FLOAT_EQ(Poll(0), 5000);
    EXPECT_FLOAT_EQ(Poll(0.5f), 5031.25f);
    EXPECT_FLOAT_EQ(Poll(-1), 4031.25f);
    for (int i = 0; i < 10; i++) Poll(-1);
    EXPECT_FLOAT_EQ(Poll(-1), 0);
    for (int i = 0; i < 10; i++) Poll(1);
    EXPECT_FLOAT_EQ(Poll(1), 8000);
    mShuttle.SetActive(false);
    EXPECT_FLOAT_EQ(Poll(-1), 8000);
    Shuttle none;
    EXPECT_FLOAT_EQ(none.Poll(), 0);
    EXPECT_FALSE(none.IsActive());
}
