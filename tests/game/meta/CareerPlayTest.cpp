// The career's finish of a song over a song played through the gameplay: its stars come from the
// song's scoring and a full hit from player 0.
#include "MetaTestSupport.h"
#include "game/meta/ProfileState.h"
#include "game/play/PlayTestSupport.h"

namespace {

class CareerPlayTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + kMetaCampaign).c_str());
        // The mode again, so that its scoring comes from the new configuration.
        SetMode("quickplay");
        mData.reset(new CampaignData);
    }
    void TearDown() override {
        mData.reset();
        PlayTest::TearDown();
    }
    std::unique_ptr<CampaignData> mData;
};

}

TEST_F(CareerPlayTest, StarsAndGoldComeFromTheGame) {
    // Two short gems on one slot: a maximum of 100 on expert, 4 stars from 50.
    StartSong(OnePartSong({{1020, 1}, {1500, 1}}));
    ASSERT_EQ(TheGameConfig->GetDifficulty(0), kDifficultyExpert);
    ProfileState profile(*mData, 0);
    SymbolVec awards;
    FinishSongResult r = profile.FinishSong(Symbol("s11"), 49, awards);
    EXPECT_EQ(r.mAward, Symbol("award_3_star"));
    EXPECT_EQ(profile.GetCampaign(kDifficultyExpert).GetStars(Symbol("s11")), 3);
    EXPECT_EQ(profile.GetLastDifficulty(), kDifficultyExpert);
    EXPECT_FALSE(profile.GetCampaign(kDifficultyExpert).IsSongGolded(Symbol("s11")));
    // Every difficulty below trickles its star cash too.
    EXPECT_EQ(r.mStarCash, 10 + 20 + 30 + 40);
    EXPECT_EQ(profile.GetCash(), r.mStarCash);
    // The profile answers for player 0's difficulty.
    EXPECT_EQ(&profile.GetCampaign(), &profile.GetCampaign(kDifficultyExpert));

    // Both gems hit: a gold song even without a new high score.
    Perform(PlayGems({{1020, 1}, {1500, 1}}), 2500);
    ASSERT_EQ(TheGameConfig->GetPlayerConfig(0)->GetPlayer()->GetPercentHit(), 100);
    r = profile.FinishSong(Symbol("s11"), 40, awards);
    EXPECT_EQ(r.mChanged, 1);
    EXPECT_TRUE(profile.GetCampaign(kDifficultyExpert).IsSongGolded(Symbol("s11")));
}
