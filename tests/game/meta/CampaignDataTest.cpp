/*
 * Checks the fixed facts of a career as CampaignData answers them: the order of venues, their
 * songs, the store songs, how many songs a venue requires and what stars and status pay. Each test
 * builds its own CampaignData over the fixture's configuration. Tests that need a damaged table
 * replace a piece of the configuration text before they construct the data.
 */
#include "MetaTestSupport.h"
#include "game/meta/CampaignData.h"

typedef MetaTest CampaignDataTest;

namespace {

std::string Joined(const SymbolVec &syms) {
    std::string text;
    for (Symbol s : syms) text += std::string(text.empty() ? "" : " ") + s.Str();
    return text;
}

}

TEST_F(CampaignDataTest, EasyLeavesOutTheLastVenue) {
    CampaignData data;
    EXPECT_EQ(Joined(data.GetAllVenues()), "v1 v2 v3 v4 v5 v6");
    const struct {
        Difficulty diff;
        int venues;
        int songs;
        // Empty when no venue follows v5 at this difficulty.
        const char *afterV5;
        int requiredAtV5;
    } kCases[] = {
        {kDifficultyEasy, 5, 25, "", 4},
        {kDifficultyMedium, 6, 30, "v6", 3},
        {kDifficultyHard, 6, 30, "v6", 4},
        {kDifficultyExpert, 6, 30, "v6", 4},
    };
    // Venues hold five songs each, so easy's five give 25 and the other difficulties' six give 30.
    // A last venue asks for one song more than an ordinary one: v5 needs 4 on easy, where it is
    // last, but 3 on medium.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.diff);
        EXPECT_EQ(data.GetNumVenues(c.diff), c.venues);
        EXPECT_EQ((int)data.GetCareerSongs(c.diff).size(), c.songs);
        EXPECT_EQ(data.GetNextVenue(Symbol("v5"), c.diff), Symbol(c.afterV5));
        EXPECT_EQ(data.GetRequiredSongs(c.diff, Symbol("v5")), c.requiredAtV5);
        EXPECT_EQ(data.GetNextVenue(Symbol("v6"), c.diff), Symbol());
    }
    // The last venue of a difficulty and any past it count as last.
    EXPECT_EQ(data.GetRequiredSongs(kDifficultyEasy, Symbol("v6")), 4);
    EXPECT_EQ(data.GetRequiredSongs(kDifficultyEasy, Symbol("v1")), 3);
    EXPECT_EQ(data.GetRequiredSongs(kDifficultyExpert, Symbol("v6")), 5);
    EXPECT_EQ(data.GetNextVenue(Symbol("v1"), kDifficultyEasy), Symbol("v2"));
}

TEST_F(CampaignDataTest, SongsVenuesAndTheStore) {
    CampaignData data;
    EXPECT_EQ(Joined(data.GetSongsForVenue(Symbol("v2"))), "s21 s22 s23 s24 s25");
    SymbolVec all = data.GetAllSongs();
    // Thirty career songs come first and the two store songs follow, so index 30 is st1. The size
    // must hold before the elements are read.
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[0], Symbol("s11"));
    EXPECT_EQ(all[30], Symbol("st1"));
    EXPECT_EQ(Joined(data.GetStoreSongs()), "st1 st2");
    EXPECT_EQ(data.GetVenueForSong(Symbol("s33")), Symbol("v3"));
    EXPECT_TRUE(data.IsStoreSong(Symbol("st2")));
    EXPECT_FALSE(data.IsStoreSong(Symbol("s11")));
    EXPECT_EQ(data.GetVenueIndex(Symbol("v4")), 3);
    // A name that is no venue gives 6, the number of venues and one past the last index, without a
    // failure.
    EXPECT_EQ(data.GetVenueIndex(Symbol("st1")), 6);
    EXPECT_EQ(data.GetVenueIndex(Symbol("nowhere")), 6);
    EXPECT_FAILS_WITH(data.GetVenueForSong(Symbol("st1")), "Song not found: st1");
    EXPECT_FAILS_WITH(data.GetNextVenue(Symbol("nowhere"), kDifficultyHard), "Venue not found: nowhere");
    EXPECT_FAILS_WITH(data.GetSongsForVenue(Symbol("nowhere")), "nowhere");
}

TEST_F(CampaignDataTest, CashAwards) {
    CampaignData data;
    EXPECT_EQ(data.GetStartingCash(), 100);
    const struct {
        Difficulty diff;
        int stars;
        int award;
    } kStars[] = {{kDifficultyEasy, 0, 0}, {kDifficultyEasy, 2, 0}, {kDifficultyEasy, 3, 10},
                  {kDifficultyMedium, 4, 40}, {kDifficultyExpert, 5, 120}};
    for (const auto &c : kStars) EXPECT_EQ(data.GetStarAward(c.diff, c.stars), c.award) << c.diff << " " << c.stars;
    EXPECT_EQ(data.GetStatusAward(kDifficultyHard, 1), 200);
    EXPECT_EQ(data.GetStatusAward(kDifficultyHard, 4), 800);
    // Outside the tables: a failure, then no award in any build.
    EXPECT_FAILS_WITH(data.GetStarAward(kDifficultyEasy, 6), "( 3) <= (numStars) && (numStars) <= ( 5)");
    // Status counts from 1, so both ends of the range are tried: 8 runs past the row and 0 falls
    // below it.
    EXPECT_FAILS_WITH(data.GetStatusAward(kDifficultyEasy, 8), "( 1) <= (status) && (status) < ( awards->Size())");
    EXPECT_FAILS_WITH(data.GetStatusAward(kDifficultyEasy, 0), "( 1) <= (status)");
}

TEST_F(CampaignDataTest, StarAwardsNeedThreeLevels) {
    // The row holds the difficulty and then the awards for 3, 4 and 5 stars. Without its 60 it has
    // three elements where four are needed.
    UseConfigWith("(1 20 40 60)", "(1 20 40)");
    CampaignData data;
    // Fewer than three stars pay nothing, and that is answered without complaint even over the
    // short row.
    EXPECT_EQ(data.GetStarAward(kDifficultyMedium, 2), 0);
    EXPECT_FAILS_WITH(data.GetStarAward(kDifficultyMedium, 3), "awards->Size() == 4");
}

TEST_F(CampaignDataTest, AVenueWithoutFiveSongsIsReported) {
    UseConfigWith("(v2 s21 s22 s23 s24 s25)", "(v2 s21 s22 s23)");
    // Has to exist before the data, because the notice is raised while CampaignData is
    // constructed.
    NoticeCatcher notices;
    CampaignData data;
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("campaign.dta error:\nVenue v2 needs 5 songs: has 3\n"), std::string::npos);
    EXPECT_EQ(Joined(data.GetSongsForVenue(Symbol("v2"))), "s21 s22 s23");
    // The short venue stays in the career with the songs it has: 25 less the 2 removed.
    EXPECT_EQ((int)data.GetCareerSongs(kDifficultyEasy).size(), 23);
}
