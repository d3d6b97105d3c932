#include "TrackTestSupport.h"
#include "game/track/GemManager.h"
#include "game/track/NowBar.h"
#include <functional>
#include <memory>
#include <set>

class GemManagerTest : public TrackTest {
protected:
    void SetUp() override {
        TrackTest::SetUp();
        mGems = Orv::Object::New<RndGroup>();
        mNowBar = Orv::Object::New<RndGroup>();
        mConfig.reset(new TrackConfig(0, Symbol("guitar"), nullptr));
        mConfig->SetGemsRange(0, 1 << 30);
        TheSongDB = &mSongDB;
    }
    void TearDown() override {
        mMgr.reset();
        delete mGems;
        delete mNowBar;
        TrackTest::TearDown();
    }
    // A song gem of the slots at ms (tick = ms), lasting durationMs.
    int SongGem(int slots, float ms, float durationMs = 0, bool noStrum = false, int players = 3) {
        MultiGemInfo info;
        info.slots = slots;
        info.ms = ms;
        info.tick = (int)ms;
        info.duration_ms = durationMs;
        info.no_strum = noStrum;
        info.ignore_duration = durationMs == 0;
        info.players = players;
        mSongDB.mGems.push_back(GameGem(info));
        return (int)mSongDB.mGems.size() - 1;
    }
    GemManager &Mgr() {
        if (!mMgr) mMgr.reset(new GemManager(mGems, mNowBar, *mConfig));
        return *mMgr;
    }
    void Poll(float ms) { Mgr().Poll(ms, mState); }
    const Gem &G(int i) { return Mgr().Gems()[i]; }
    // The gems holding representations, by index.
    std::vector<int> Shown() {
        std::vector<int> out;
        for (int i = 0; i < (int)Mgr().Gems().size(); i++) {
            if (!G(i).Reps().empty()) out.push_back(i);
        }
        return out;
    }
    GemRep::Type TypeOf(int gem) { return G(gem).Reps().at(0)->GetType(); }

    RndGroup *mGems = nullptr;
    RndGroup *mNowBar = nullptr;
    std::unique_ptr<TrackConfig> mConfig;
    std::unique_ptr<GemManager> mMgr;
    TrackSongDB mSongDB;
    PlayerState mState = {};
};

// At speed 1 a gem is 0.06 units a ms up the track: the horizon (120) is 2000 ms ahead, the
// removal line (-20) 333 ms behind.
TEST_F(GemManagerTest, TheWindowHoldsTheGemsBetweenTheRemovalLineAndTheHorizon) {
    for (float ms : {0.0f, 1000.0f, 2000.0f, 3000.0f, 5000.0f}) SongGem(0b1, ms);
    SongGem(0b1, 6000, 1000);
    struct Case {
        float ms;
        std::vector<int> shown;
    } cases[] = {
        {0, {0, 1}},                 // gem 2 exactly at the horizon is not in yet
        {1, {0, 1, 2}},
        {333, {0, 1, 2}},            // gem 0 exactly at the removal line stays
        {334, {1, 2}},
        {2500, {3}},
        {4500, {4, 5}},
        {6900, {5}},                 // a tail keeps its gem until the tail's end passes
        {7400, {}},
    };
    for (const Case &c : cases) {
        Poll(c.ms);
        EXPECT_EQ(Shown(), c.shown) << c.ms;
        EXPECT_LE(Mgr().WindowBegin(), Mgr().WindowEnd());
    }
}

TEST_F(GemManagerTest, SetUpKeepsGameplaysIndicesWhateverTheTrackShows) {
    SongGem(0b1, 0);
    SongGem(0b10, 100, 0, true, 2);  // the other player's only
    SongGem(0b100, 200, 0, true);    // a hammer-on after the other player's gem: shown normal
    SongGem(0b1000, 300, 0, true);   // a hammer-on after a gem of this player
    SongGem(0b10000, 400, 5000);     // ends after the song
    SongGem(0b1, 500);
    mSongDB.mLengthMs = 5000;
    mConfig->SetGemsRange(0, 250);   // a practice section: gem 3 lies outside
    const std::vector<Gem> &gems = Mgr().Gems();
    ASSERT_EQ(gems.size(), 4u);
    struct Case {
        int slots;
        bool hopo;
    } cases[] = {{0b1, false}, {0, false}, {0b100, false}, {0, false}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(gems[i].Slots(), cases[i].slots) << i;
        EXPECT_EQ(gems[i].IsHopo(), cases[i].hopo) << i;
        EXPECT_FLOAT_EQ(gems[i].Start(), i * 100 * 0.06f) << i;
    }
    mConfig->SetGemsRange(0, 1 << 30);
    mMgr.reset();
    EXPECT_TRUE(Mgr().Gems()[3].IsHopo());
}

TEST_F(GemManagerTest, AHeldTailIsEatenAtTheNowBarUntilItIsUsedUp) {
    int held = SongGem(0b1, 1000, 1000);
    Poll(1000);
    Mgr().Hit(1000, held, kPhraseNone);
    EXPECT_TRUE(G(held).IsHit());
    ASSERT_EQ(Mgr().HitGems().size(), 1u);
    EXPECT_EQ(Mgr().GetNowBar()->BurningGem(), held);
    // The clip point lies nowbar_tail_clip (1) past the now bar.
    struct Case {
        float ms;
        float tailStart;
        bool released;
    } cases[] = {{1000, 2, false}, {1500, 31, false}, {1980, 59.8f, false}, {1990, 59.8f, true}};
    for (const Case &c : cases) {
        Poll(c.ms);
        EXPECT_NEAR(G(held).TailStart(), c.tailStart, 1e-3) << c.ms;
        EXPECT_EQ(G(held).IsReleased(), c.released) << c.ms;
    }
    EXPECT_EQ(G(held).Reps()[0]->Tail(), nullptr);
}

TEST_F(GemManagerTest, MissPassAndReleaseMarkTheRightGems) {
    int a = SongGem(0b1, 1000, 1000);
    int b = SongGem(0b10, 1500);
    int c = SongGem(0b100, 3000, 500);
    Poll(1000);
    Mgr().Hit(1000, a, kPhraseNone);
    // A miss without a slot changes nothing.
    Mgr().Miss(1200, b, -1);
    EXPECT_FALSE(G(a).IsReleased());
    // A slot miss lets go of the gem still burning from the latest hit, whichever gem it names.
    Mgr().Miss(1300, c, 3);
    EXPECT_TRUE(G(a).IsReleased());
    EXPECT_NEAR(G(a).TailStart(), 1300 * 0.06f - 60, 1e-3);
    EXPECT_FALSE(G(c).IsMissed());
    Mgr().Pass(b);
    EXPECT_TRUE(G(b).IsMissed());
    EXPECT_EQ(G(b).Reps()[0]->GetState(), GemRep::kMissed);
    // Releasing a gem without a tail, or one already released, changes nothing.
    Mgr().Released(1600, b);
    EXPECT_FALSE(G(b).IsReleased());
    Mgr().Released(1700, a);
    EXPECT_NEAR(G(a).TailStart(), 1300 * 0.06f - 60, 1e-3);
    // Released past its end the tail goes.
    Poll(1500);
    Mgr().Hit(3000, c, kPhraseNone);
    Mgr().Released(4000, c);
    EXPECT_TRUE(G(c).IsReleased());
    EXPECT_EQ(G(c).Reps()[0]->Tail(), nullptr);
}

TEST_F(GemManagerTest, GameplaysIndicesAndSlotsOutOfRangeAreNoticesOnly) {
    SongGem(0b1, 1000);
    Poll(0);
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *notice;
    } cases[] = {
        {"hit before", [&] { Mgr().Hit(0, -1, kPhraseNone); }, "GemManager Hit: gem -1 is outside 0 to 0"},
        {"hit past", [&] { Mgr().Hit(0, 1, kPhraseNone); }, "GemManager Hit: gem 1 is outside 0 to 0"},
        {"pass", [&] { Mgr().Pass(7); }, "GemManager Pass: gem 7 is outside 0 to 0"},
        {"release", [&] { Mgr().Released(0, -5); }, "GemManager Released: gem -5 is outside 0 to 0"},
        {"slot 5", [&] { Mgr().Miss(0, 0, 5); }, "GemManager Miss: slot 5 is outside 0 to 4"},
        {"slot -2", [&] { Mgr().Miss(0, 0, -2); }, "GemManager Miss: slot -2 is outside 0 to 4"},
    };
    for (const Case &c : cases) {
        NoticeCatcher notices;
        c.call();
        ASSERT_EQ(notices.Notices().size(), 1u) << c.what;
        EXPECT_NE(notices.Notices()[0].find(c.notice), std::string::npos) << notices.Notices()[0];
    }
    EXPECT_TRUE(Mgr().HitGems().empty());
    EXPECT_FALSE(G(0).IsHit());
}

TEST_F(GemManagerTest, StarPowerAndMissedPhrasesRecolourTheWindow) {
    for (int i = 0; i < 5; i++) SongGem(0b1, 100.0f * (i + 1));
    // Gems 1 to 3 are one star phrase.
    mSongDB.mStar = {0, 3, 2, 6, 0};
    Poll(0);
    std::vector<GemRep::Type> looks;
    for (int i = 0; i < 5; i++) looks.push_back(TypeOf(i));
    using T = GemRep::Type;
    EXPECT_EQ(looks, (std::vector<T>{GemRep::kTypeNormal, GemRep::kTypeStar, GemRep::kTypeStar, GemRep::kTypeStar,
                                     GemRep::kTypeNormal}));
    Mgr().Hit(100, 0, kPhraseNone);
    Mgr().SetBonusGems(true, mState);
    EXPECT_TRUE(Mgr().Bonus());
    for (int i = 1; i < 5; i++) EXPECT_EQ(TypeOf(i), GemRep::kTypeBonus) << i;
    Mgr().SetBonusGems(false, mState);
    EXPECT_EQ(TypeOf(2), GemRep::kTypeStar);
    EXPECT_EQ(TypeOf(4), GemRep::kTypeNormal);
    // The phrase missed at gem 2: its rest shows normal, up to its end.
    Mgr().OnMissPhrase(2);
    EXPECT_EQ(TypeOf(1), GemRep::kTypeStar);
    EXPECT_EQ(TypeOf(2), GemRep::kTypeNormal);
    EXPECT_EQ(TypeOf(3), GemRep::kTypeNormal);
    EXPECT_FALSE(Mgr().StarPhraseMissed());
    // With the player's phrase already missed, turning star power off leaves phrase gems normal.
    Mgr().SetBonusGems(true, mState);
    PlayerState missed = mState;
    missed.mPhraseState = kPhraseMissed;
    Mgr().SetBonusGems(false, missed);
    EXPECT_EQ(TypeOf(1), GemRep::kTypeNormal);
}

TEST_F(GemManagerTest, AMissedPhraseGoingPastTheHorizonComesInNormal) {
    for (int i = 0; i < 4; i++) SongGem(0b1, 1000.0f * i);
    SongGem(0b1, 5000);
    // Gems 1 to 3 one phrase, gem 4 starts another.
    mSongDB.mStar = {0, 3, 2, 6, 3};
    Poll(0);
    Mgr().OnMissPhrase(1);
    EXPECT_TRUE(Mgr().StarPhraseMissed());
    Poll(1500);
    EXPECT_EQ(TypeOf(3), GemRep::kTypeNormal);
    Poll(3500);
    EXPECT_EQ(TypeOf(4), GemRep::kTypeStar);
    EXPECT_FALSE(Mgr().StarPhraseMissed());
}

TEST_F(GemManagerTest, JumpsReseatTheWindowBothWays) {
    for (int i = 0; i < 10; i++) SongGem(0b1, 1000.0f * i, i == 2 ? 500 : 0);
    Poll(0);
    Mgr().Hit(0, 0, kPhraseNone);
    Mgr().Pass(1);
    Mgr().Hit(2000, 2, kPhraseNone);
    Mgr().Released(2200, 2);
    Mgr().Jump(6000);
    // The first gem past 6000 ms plus the removal line (5667 ms), to the horizon.
    EXPECT_EQ(Shown(), (std::vector<int>{6, 7}));
    EXPECT_TRUE(Mgr().HitGems().empty());
    Mgr().Jump(0);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
    // Marks from the first gem past the key to the old window's end are cleared; hits stay.
    EXPECT_TRUE(G(0).IsHit());
    EXPECT_FALSE(G(1).IsMissed());
    Mgr().Jump(20000);
    EXPECT_EQ(Mgr().WindowBegin(), 10);
    EXPECT_TRUE(Shown().empty());
}

TEST_F(GemManagerTest, WhammyLevelStepsOncePerPollToItsBounds) {
    SongGem(0b1, 1000);
    mState.mWhammyRecharging = 1;
    for (int i = 0; i < 12; i++) Poll(i);
    EXPECT_EQ(Mgr().WhammyLevel(), 1.0f);
    mState.mWhammyRecharging = 0;
    for (int i = 0; i < 12; i++) Poll(i);
    EXPECT_EQ(Mgr().WhammyLevel(), 0.0f);
}

TEST_F(GemManagerTest, APlayedSongTakesEveryRepresentationFromThePool) {
    // Never more than the pool's four gems and two tails in view at once: gems 42 units apart
    // in a window of 140, every third with a tail of 12.
    for (int i = 0; i < 34; i++) SongGem(1 << (i % 5), 700.0f * i, i % 3 ? 0 : 200);
    mSongDB.mLengthMs = 25000;
    Mgr();
    std::set<GemRep *> pooled;
    int free = Mgr().Pool().FreeGems();
    for (int i = 0; i < free; i++) pooled.insert(Mgr().Pool().GetGem());
    for (GemRep *r : pooled) Mgr().Pool().ReturnGem(r);
    for (float ms = 0; ms < 24000; ms += 16.7f) {
        Poll(ms);
        for (int i = Mgr().WindowBegin(); i < Mgr().WindowEnd(); i++) {
            for (GemRep *r : G(i).Reps()) EXPECT_EQ(pooled.count(r), 1u) << ms;
        }
    }
    EXPECT_EQ(Mgr().Pool().FreeGems() + (int)Shown().size(), free);
}

TEST_F(GemManagerTest, TheFirstGemSparklesOnceItIsWellInView) {
    SongGem(0b1, 3000);
    Poll(0);
    EXPECT_EQ(Mgr().SparkleTask(), nullptr);
    EXPECT_FALSE(Mgr().SparkleMesh(0)->Showing());
    // 20 units past the horizon: 333 ms after it came in.
    Poll(1400);
    ASSERT_NE(Mgr().SparkleTask(), nullptr);
    EXPECT_TRUE(Mgr().SparkleMesh(0)->Showing());
    EXPECT_EQ(Mgr().SparkleMesh(0)->Instances().size(), 1u);
    EXPECT_FALSE(Mgr().SparkleMesh(1)->Showing());
    // Hit, the gem no longer sparkles.
    Mgr().Hit(3000, 0, kPhraseNone);
    Poll(1410);
    EXPECT_TRUE(Mgr().SparkleMesh(0)->Instances().empty());
}
