// The game configuration's career verbs over the career model: the career's song and venue, the
// song that wins the career, and the venue quickplay may use.
#include "CareerRig.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"

namespace {

// The front end shows every career venue; st1 (a store song) and s31 have quickplay blocks at a
// venue the career has not opened.
class CareerConfigTest : public CareerTest {
protected:
    void SetUp() override {
        CareerTest::SetUp();
        Fresh();
    }
    void TearDown() override {
        Run("{set $win_campaign 0}");
        CareerTest::TearDown();
    }
    // A new career model, nothing played.
    void Fresh() {
        UseCareer("(venues (stone))\n(songs\n",
                  "(venues (v1) (v2) (v3) (v4) (v5) (v6) (stone))\n(songs\n"
                  "   (st1 (quickplay (venue v5) (character_outfit axel_a) (guitar plain)))"
                  "   (s31 (quickplay (venue v5) (character_outfit axel_b) (guitar plain)))\n");
        TheGameConfig->ResetPlayerData();
    }
    void Beat(std::initializer_list<const char *> songs) {
        for (const char *s : songs) mCampaign->CheatBeatSong(Symbol(s), 1000);
    }
    DataNode Verb(const char *verb) { return Run(MakeString("{gamecfg %s}", verb)); }
};

TEST_F(CareerConfigTest, TheCareerSongIsTheVenuesFirstUnlockedOneNotYetPassed) {
    const struct {
        Difficulty difficulty;
        const char *venue;
        std::initializer_list<const char *> beaten;
        const char *song;
    } kCases[] = {
        {kDifficultyExpert, "v1", {}, "s11"},
        {kDifficultyExpert, "v1", {"s11", "s13"}, "s12"},
        // Passing four opens the encore above easy.
        {kDifficultyExpert, "v1", {"s11", "s12", "s13", "s14"}, "s15"},
        // Every unlocked song passed, the encore still locked on easy: the last unlocked one.
        {kDifficultyEasy, "v1", {"s11", "s12", "s13", "s14"}, "s14"},
        // A venue with nothing unlocked: its first song.
        {kDifficultyExpert, "v3", {}, "s31"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.song);
        Fresh();
        Configure("career", c.difficulty, "s25");
        TheGameConfig->SetVenue(Symbol(c.venue));
        Beat(c.beaten);
        EXPECT_EQ(Verb("set_career_song").Int(), 0);
        EXPECT_STREQ(TheGameConfig->GetSong().Str(), c.song);
    }
    SetMode("quickplay");
    EXPECT_FAILS_WITH(TheGameConfig->SetCareerSong(), "GetMode() == \"career\"");
}

TEST_F(CareerConfigTest, AWonCareerKeepsAnUnlockedSong) {
    Configure("career", kDifficultyEasy, "s12");
    for (const char *venue : {"v1", "v2", "v3", "v4", "v5"}) {
        for (Symbol song : mCampaign->Data().GetSongsForVenue(Symbol(venue))) mCampaign->CheatBeatSong(song, 1000);
    }
    ASSERT_TRUE(mCampaign->WonCampaign());
    TheGameConfig->SetSong(Symbol("s12"));
    Verb("set_career_song");
    EXPECT_STREQ(TheGameConfig->GetSong().Str(), "s12");
    // A locked song is replaced even then.
    TheGameConfig->SetSong(Symbol("s65"));
    TheGameConfig->SetVenue(Symbol("v1"));
    Verb("set_career_song");
    EXPECT_STREQ(TheGameConfig->GetSong().Str(), "s14");
}

TEST_F(CareerConfigTest, TheCareerVenueIsTheLastOfTheUnlockedRun) {
    const struct {
        const char *mode;
        const char *venue;
        bool passV1;
        const char *chosen;
    } kCases[] = {
        {"career", "v1", false, "v1"},
        // The career moves on to the venue passing the first opened (three songs on easy).
        {"career", "v1", true, "v2"},
        // Outside the career an unlocked venue stays, a locked one does not.
        {"quickplay", "v1", true, "v1"},
        {"quickplay", "v4", true, "v2"},
        {"career", "v5", false, "v1"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.venue);
        Fresh();
        Configure("career", kDifficultyEasy, "");
        if (c.passV1) Beat({"s11", "s12", "s13"});
        SetMode(c.mode);
        TheGameConfig->SetVenue(Symbol(c.venue));
        EXPECT_EQ(Verb("set_career_venue").Int(), 0);
        EXPECT_STREQ(TheGameConfig->GetVenue().Str(), c.chosen);
    }
}

TEST_F(CareerConfigTest, TheFinalSongWinsTheCareerAboveTheLowestDifficulty) {
    // On easy the tour ends at v5 (four songs to pass there), on expert at v6 (five).
    const struct {
        const char *mode;
        Difficulty difficulty;
        std::initializer_list<const char *> beaten;
        const char *song;
        bool final;
        int winVariable;
        int wins;
    } kCases[] = {
        {"career", kDifficultyExpert, {"s61", "s62", "s63", "s64"}, "s65", true, 0, 1},
        {"career", kDifficultyExpert, {"s61", "s62", "s63"}, "s65", false, 0, 0},
        {"career", kDifficultyEasy, {"s51", "s52", "s53"}, "s54", true, 0, 0},
        {"career", kDifficultyEasy, {}, "s11", false, 1, 1},
        {"quickplay", kDifficultyExpert, {"s61", "s62", "s63", "s64"}, "s65", true, 1, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.song);
        Fresh();
        Configure("career", c.difficulty, c.song);
        Beat(c.beaten);
        EXPECT_EQ(mCampaign->IsFinalSong(), c.final);
        SetMode(c.mode);
        Run(MakeString("{set $win_campaign %d}", c.winVariable));
        EXPECT_EQ(Verb("win_campaign_song").Int(), c.wins);
    }
}

TEST_F(CareerConfigTest, QuickplayMovesOffAVenueTheCareerHasNotOpened) {
    const struct {
        const char *mode;
        const char *song;
        const char *venue;
    } kCases[] = {
        // The song's venue in the career; a store song the last venue quickplay may use.
        {"quickplay", "s31", "v3"},
        {"quickplay", "st1", "v2"},
        // The attract loop shows any venue.
        {"attract", "st1", "v5"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.song);
        SetMode(c.mode);
        TheGameConfig->SetSong(Symbol(c.song));
        Verb("set_quickplay");
        EXPECT_STREQ(TheGameConfig->GetVenue().Str(), c.venue);
        EXPECT_EQ(TheGameConfig->GetPlayerConfig(0)->GetCharacter(), Symbol("axel"));
    }
    // Once a profile has been there, the song's own venue.
    mCampaign->SetProfileName("Cy", 2);
    mCampaign->GetProfile(2).GetCampaign(kDifficultyHard).SetVenueUnlocked(Symbol("v5"), true);
    SetMode("quickplay");
    Verb("set_quickplay");
    EXPECT_STREQ(TheGameConfig->GetVenue().Str(), "v5");
}

} // namespace
