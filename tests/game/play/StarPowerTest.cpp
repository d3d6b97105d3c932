#include "PlayTestSupport.h"

// Gems every beat from tick 960; phrases over gems 0-2, over gem 3 alone, and over gems 4-5,
// gem 4 a sustain of 900 ticks; gem 6 in none.
class StarPowerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mGems = {{960, 1}, {1440, 2}, {1920, 1}, {2400, 4}, {2880, 1, 900}, {3360, 2}, {3840, 1}};
    }
    void Start() { StartSong(PhraseSong(mGems, {{900, 1100}, {2300, 200}, {2800, 700}})); }
    float Ms(int gem) const { return (float)mGems[gem].tick; }
    StarPower *SP() const { return P()->GetStarPowerMeter(); }
    void HitGem(int gem) { P()->Hit(Ms(gem), gem, Scoring::kHitPerfect); }

    std::vector<TestGem> mGems;
};

TEST_F(StarPowerTest, GemsAreMarkedByTheirPhrases) {
    Start();
    std::string marks;
    for (int g = 0; g < 7; g++)
        marks += MakeString("%d%d%d ", mDB->IsStarPhraseStart(0, g), mDB->IsInStarPhrase(0, g), mDB->IsStarPhraseEnd(0, g));
    EXPECT_EQ(marks, "110 010 011 111 110 011 000 ");
}

TEST_F(StarPowerTest, HittingEveryGemOfAPhraseCapturesIt) {
    Start();
    for (int g = 0; g < 3; g++) HitGem(g);
    EXPECT_EQ(Logged("player: "), (std::vector<std::string>{"player: star_gem_hit", "player: star_gem_hit",
                                                            "player: star_gem_hit", "player: phrase_captured 0"}));
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0.5f);
    EXPECT_EQ(SP()->GetPhraseState(), kPhraseCaptured);
    EXPECT_EQ(P()->Handle(Message(Symbol("sp_phrases")), true).Str(), std::string("1/1"));
    // Ready from the next poll, told to the game once.
    EXPECT_FALSE(SP()->IsReady());
    PollPlayers(2000);
    PollPlayers(2010);
    EXPECT_TRUE(SP()->IsReady());
    EXPECT_EQ(Logged("game: star"), (std::vector<std::string>{"game: star_power_ready 0"}));
    // A gem outside every phrase ends the state.
    HitGem(6);
    EXPECT_EQ(SP()->GetPhraseState(), kPhraseNone);
}

TEST_F(StarPowerTest, AMissInAPhraseIsReportedOncePerPhrase) {
    Start();
    HitGem(0);
    EXPECT_EQ(SP()->GetPhraseState(), kPhraseCapturing);
    P()->Pass(Ms(1) + 100, 1);
    P()->Pass(Ms(2) + 100, 2);
    EXPECT_EQ(SP()->GetPhraseState(), kPhraseNone);
    // The single-gem phrase's first gem is missed again.
    P()->Pass(Ms(3) + 100, 3);
    EXPECT_EQ(Logged("player: phrase"),
              (std::vector<std::string>{"player: phrase_miss 1", "player: phrase_miss 3"}));
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0);
    EXPECT_EQ(P()->Handle(Message(Symbol("sp_phrases")), true).Str(), std::string("0/2"));
}

TEST_F(StarPowerTest, AWrongStrumOnAPhrasesFirstGemLeavesThePhrase) {
    Start();
    P()->Miss(Ms(0) - 80, 0);
    EXPECT_TRUE(Logged("player: phrase").empty());
    for (int g = 0; g < 3; g++) HitGem(g);
    EXPECT_EQ(Logged("player: phrase"), (std::vector<std::string>{"player: phrase_captured 0"}));
    // A wrong strum inside a phrase breaks it: its last gem captures nothing.
    PlayLog().clear();
    Start();
    HitGem(0);
    P()->Miss(Ms(1) - 80, 1);
    HitGem(1);
    HitGem(2);
    EXPECT_EQ(Logged("player: phrase"), (std::vector<std::string>{"player: phrase_miss 1"}));
    EXPECT_EQ(SP()->GetPhraseState(), kPhraseMissed);
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0);
}

TEST_F(StarPowerTest, DeployedByTiltItDoublesTheMultiplierAndDrainsByTheMeasure) {
    Start();
    P()->Handle(Message(Symbol("fill_star_power")), true);
    PollPlayers(1000);
    ASSERT_TRUE(SP()->IsReady());
    PlayLog().clear();
    P()->SetMercurySwitch(true);
    EXPECT_TRUE(P()->IsUsingStarPower());
    EXPECT_EQ(P()->GetMultiplier(), 2);
    EXPECT_FLOAT_EQ(P()->GetCrowdBoost(), 2);
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"player: start_using 0", "game: sp_engage 0 0"}));
    // A measure is 1920 ms: a quarter of the pool each.
    PollPlayers(1000 + 1920);
    EXPECT_NEAR(P()->GetStarPower(), 0.75f, 1e-3);
    // A phrase gem hit while deployed is missed for the phrase.
    PlayLog().clear();
    HitGem(3);
    EXPECT_EQ(Logged("player: phrase"), (std::vector<std::string>{"player: phrase_miss 3"}));
    // Emptied exactly in the poll that passes the end, and ready again only after a refill.
    PollPlayers(1000 + 1920 * 4 - 10);
    EXPECT_TRUE(P()->IsUsingStarPower());
    PlayLog().clear();
    PollPlayers(1000 + 1920 * 4 + 10);
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0);
    EXPECT_FALSE(P()->IsUsingStarPower());
    EXPECT_FALSE(SP()->IsReady());
    EXPECT_EQ(P()->GetMultiplier(), 1);
    EXPECT_EQ(PlayLog(), (std::vector<std::string>{"player: stop_using 0", "player: depleted"}));
    EXPECT_EQ(P()->Handle(Message(Symbol("sp_usages")), true).Int(), 1);
}

TEST_F(StarPowerTest, ReadyIsToldOncePerFill) {
    Start();
    P()->Handle(Message(Symbol("set_star_power"), DataNode(0.6f)), true);
    PollPlayers(100);
    P()->Handle(Message(Symbol("fill_star_power")), true);
    PollPlayers(110);
    EXPECT_EQ(Logged("game: star"), (std::vector<std::string>{"game: star_power_ready 0"}));
    EXPECT_EQ(P()->Handle(Message(Symbol("star_power_ready")), true).Int(), 1);
    // Emptied by script: still ready until a deployment drains it.
    P()->Handle(Message(Symbol("empty_star_power")), true);
    PollPlayers(120);
    EXPECT_EQ(P()->Handle(Message(Symbol("star_power_ready")), true).Int(), 1);
    P()->Handle(Message(Symbol("set_star_power"), DataNode(7.0f)), true);
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 1);
}

TEST_F(StarPowerTest, DownbeatsRechargeUnlessDeployed) {
    Start();
    P()->Handle(Message(Symbol("on_downbeat")), true);
    P()->OnDownbeat();
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0.2f);
    P()->Handle(Message(Symbol("set_star_power"), DataNode(0.5f)), true);
    PollPlayers(100);
    P()->SetMercurySwitch(true);
    P()->OnDownbeat();
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0.5f);
}

TEST_F(StarPowerTest, WhammyingAPhraseSustainRecharges) {
    Start();
    HitGem(4);
    ASSERT_EQ(SP()->GetPhraseState(), kPhraseCapturing);
    ASSERT_FALSE(P()->GetHeldNote().IsNone());
    PlayLog().clear();
    // Moving a tenth of the bar in 10 ms is fast enough; for 200 ms after it still counts.
    float values[] = {0, -0.5f, -0.5f, -0.5f};
    float t = 2890;
    for (float v : values) {
        PollPlayers(t);
        P()->SetWhammyBar(v);
        t += 10;
    }
    EXPECT_TRUE(SP()->GetWhammyBar());
    PollPlayers(t);
    // Recharged per beat from the first poll after the movement: 30 ms of 480.
    EXPECT_NEAR(P()->GetStarPower(), 0.25f * 30 / 480, 1e-5);
    PlayerState state = {};
    P()->GetPlayerState(state);
    EXPECT_EQ(state.mWhammyRecharging, 1);
    EXPECT_FLOAT_EQ(state.mWhammy, -0.5f);
    EXPECT_EQ(state.mPhraseState, kPhraseCapturing);
    EXPECT_EQ(Logged("player: whammy"), std::vector<std::string>(3, "player: whammy_start"));
    // Still, past the timeout: no more recharge; whammy_end only 500 ms after the hit.
    PlayLog().clear();
    PollPlayers(3150);
    P()->SetWhammyBar(-0.5f);
    EXPECT_FALSE(SP()->GetWhammyBar());
    EXPECT_TRUE(Logged("player: whammy").empty());
    PollPlayers(3400);
    P()->SetWhammyBar(-0.5f);
    EXPECT_EQ(Logged("player: whammy"), (std::vector<std::string>{"player: whammy_end"}));
    // Outside a phrase, or with it turned off, whammying does nothing.
    P()->Handle(Message(Symbol("set_whammystarpowerenabled"), DataNode(0)), true);
    PlayLog().clear();
    PollPlayers(3410);
    P()->SetWhammyBar(0);
    EXPECT_TRUE(Logged("player: whammy").empty());
}

TEST_F(StarPowerTest, DisabledByTheModeItDoesNothing) {
    TheGameConfig->SetProperty(Symbol("star_power_disable"), DataNode(1));
    Start();
    for (int g = 0; g < 3; g++) HitGem(g);
    P()->Handle(Message(Symbol("fill_star_power")), true);
    PollPlayers(3000);
    P()->SetMercurySwitch(true);
    EXPECT_FALSE(SP()->IsReady());
    EXPECT_FALSE(P()->IsUsingStarPower());
    EXPECT_EQ(P()->StarPowerMultiplier(), 1);
    EXPECT_FLOAT_EQ(P()->GetCrowdBoost(), 1);
    EXPECT_FLOAT_EQ(P()->GetStarPower(), 0);
    EXPECT_TRUE(Logged("player: ").empty());
    EXPECT_EQ(Logged("game: "), (std::vector<std::string>{"game: sp_engage 0 0"}));
}

TEST_F(StarPowerTest, TiltDeploysOnlyWhenReadyAndEnabled) {
    Start();
    P()->SetMercurySwitch(true);
    EXPECT_FALSE(P()->IsUsingStarPower());
    P()->Handle(Message(Symbol("fill_star_power")), true);
    PollPlayers(100);
    P()->Handle(Message(Symbol("set_mercuryswitchenabled"), DataNode(0)), true);
    P()->SetMercurySwitch(true);
    EXPECT_FALSE(P()->IsUsingStarPower());
    P()->SetMercurySwitchEnabled(true);
    P()->SetMercurySwitch(false);
    EXPECT_FALSE(P()->IsUsingStarPower());
    P()->SetMercurySwitch(true);
    EXPECT_TRUE(P()->IsUsingStarPower());
    EXPECT_EQ(Logged("game: sp"), (std::vector<std::string>{"game: sp_engage 0 0", "game: sp_engage 0 0",
                                                            "game: sp_engage 0 0", "game: sp_engage 0 0"}));
}
