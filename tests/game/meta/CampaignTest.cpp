// The career model: its profiles, the questions it answers by mode, finishing songs, quickplay's
// songs and guitars, the attract song and its script verbs, over the tests' small career.
#include "CareerRig.h"
#include "game/meta/CoopCampaign.h"
#include "game/meta/HighScoreDB.h"
#include "game/meta/LocalizedFormat.h"

namespace {

class CampaignTest : public CareerTest {};

}

TEST_F(CampaignTest, ProfilesByName) {
    EXPECT_EQ(TheCampaign, mCampaign.get());
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("campaign", false), mCampaign.get());
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("highscores", false), &mCampaign->HighScores());
    EXPECT_EQ(Msg("(x num_profiles)").Int(), 0);
    EXPECT_EQ(Msg("(x max_num_profiles)").Int(), 8);
    EXPECT_EQ(Msg("(x empty_slot)").Int(), 0);
    // A profile without a name answers with a placeholder rather than an empty text.
    EXPECT_STREQ(Msg("(x profile_name 5)").Str(), "Someone");
    EXPECT_FALSE(mCampaign->NeedsSave());

    Msg("(x set_profile_name \"Alma\" 0)");
    Msg("(x set_profile_name \"Bert\" 1)");
    EXPECT_TRUE(Msg("(x needs_save)").Int());
    // Clears the mark that the naming set, so that the needs_save check after the deletions
    // reports those alone.
    Msg("(x save_complete)");
    EXPECT_EQ(Msg("(x num_profiles)").Int(), 2);
    EXPECT_EQ(Msg("(x empty_slot)").Int(), 2);
    EXPECT_STREQ(Msg("(x profile_name 1)").Str(), "Bert");
    // The number is the slot to compare with, and case does not matter: ALMA matches slot 0, but
    // alma does not match slot 1, which holds Bert.
    const struct {
        const char *msg;
        int answer;
    } kNames[] = {{"(x has_profile_name \"ALMA\" 0)", 1},
                  {"(x has_profile_name \"alma\" 1)", 0},
                  {"(x has_profile_name \"bert\" 1)", 1},
                  {"(x has_profile_name \"Cleo\" 0)", 0}};
    for (const auto &c : kNames) EXPECT_EQ(Msg(c.msg).Int(), c.answer) << c.msg;

    // Deleting the current slot makes slot 0 current, empty or not.
    Msg("(x set_profile_slot 1)");
    EXPECT_EQ(Msg("(x profile_slot)").Int(), 1);
    // Slot 1 is current, so deleting another slot leaves the choice alone.
    Msg("(x delete_slot 0)");
    EXPECT_EQ(Msg("(x profile_slot)").Int(), 1);
    Msg("(x delete_slot 1)");
    EXPECT_EQ(Msg("(x profile_slot)").Int(), 0);
    EXPECT_TRUE(Msg("(x is_empty_profile 0)").Int());
    EXPECT_TRUE(Msg("(x needs_save)").Int());

    // Eight profiles make 8 the first index too high. The slot is read again below to show that a
    // refused call did not move it.
    EXPECT_FAILS_WITH(mCampaign->SetProfileSlot(8), "( 0) <= (index) && (index) < ( mProfiles.size())");
    EXPECT_FAILS_WITH(mCampaign->GetProfileName(-1), "( 0) <= (profileNum) && (profileNum) < ( mProfiles.size())");
    EXPECT_EQ(mCampaign->GetProfileSlot(), 0);
}

TEST_F(CampaignTest, UnlocksByMode) {
    Configure("career", kDifficultyHard, "");
    // Profile 3 has no name and counts as empty, and v2 is opened in it on easy. The line below
    // opens v3 on medium in the current profile. Player 0 is on hard, so a career sees neither,
    // while quickplay sees both.
    mCampaign->GetProfile(3).GetCampaign(kDifficultyEasy).SetVenueUnlocked(Symbol("v2"), true);
    mCampaign->GetCampaign(kDifficultyMedium).SetVenueUnlocked(Symbol("v3"), true);
    const struct {
        const char *mode;
        const char *item;
        bool unlocked;
    } kCases[] = {
        // A career asks the current profile at player 0's difficulty.
        {"career", "s11", true},
        {"career", "s21", false},
        {"career", "s31", false},
        // Elsewhere any profile, empty ones too, at any difficulty.
        {"quickplay", "s21", true},
        {"quickplay", "s31", true},
        {"quickplay", "s41", false},
        // Face-off is its own flag in every mode.
        {"career", "multi_fo", false},
        {"quickplay", "multi_fo", false},
    };
    for (const auto &c : kCases) {
        SetMode(c.mode);
        EXPECT_EQ(mCampaign->IsItemUnlocked(Symbol(c.item)), c.unlocked) << c.mode << " " << c.item;
    }
    // The mode is still quickplay from the last case. Naming a difficulty narrows the search to
    // it: v2 is open on easy and nowhere on hard.
    EXPECT_TRUE(mCampaign->IsItemUnlocked(Symbol("s21"), kDifficultyEasy));
    EXPECT_FALSE(mCampaign->IsItemUnlocked(Symbol("s21"), kDifficultyHard));

    // A name no list holds is locked, with notices, never read past a list.
    {
        NoticeCatcher notices;
        EXPECT_FALSE(Msg("(x is_unlocked nowhere)").Int());
        EXPECT_FALSE(notices.Notices().empty());
    }
    Msg("(x set_all_access 1)");
    EXPECT_TRUE(Msg("(x all_access)").Int());
    // All access answers before any lookup matters, so even a name no list holds counts as
    // unlocked.
    for (const char *item : {"s65", "multi_fo", "nowhere", "vid2"}) {
        EXPECT_TRUE(mCampaign->IsItemUnlocked(Symbol(item))) << item;
        EXPECT_TRUE(mCampaign->IsVideoUnlocked(Symbol(item))) << item;
    }
    EXPECT_TRUE(mCampaign->AllSongsPassed(kDifficultyExpert));
}

TEST_F(CampaignTest, VideosCountOnlyNonEmptyProfiles) {
    // The purchase is recorded in an unnamed profile, where it does not count. Naming the profile
    // is what makes the video available, unlike the item unlocks tested above, which count empty
    // profiles too.
    mCampaign->GetProfile(4).BuyItem(Symbol("vid1"), 0);
    EXPECT_FALSE(mCampaign->IsVideoUnlocked(Symbol("vid1")));
    mCampaign->SetProfileName("Dee", 4);
    EXPECT_TRUE(mCampaign->IsVideoUnlocked(Symbol("vid1")));
    EXPECT_FALSE(mCampaign->IsVideoUnlocked(Symbol("vid2")));
}

TEST_F(CampaignTest, SongResultsComeFromTheCoopCareerInCoop) {
    Configure("career", kDifficultyMedium, "");
    Msg("(x cheat_beat_song s12 5000)");
    Configure("multi_coop", kDifficultyMedium, "");
    // The mode set just before decides which career the cheat writes to: s12 above went to the
    // solo one, s13 goes to the coop one.
    Msg("(x cheat_beat_song s13 7000)");
    Msg("(x cheat_gold_song s13)");
    const struct {
        const char *mode;
        const char *song;
        int highScore;
        bool passed;
        bool gold;
    } kCases[] = {{"career", "s12", 5000, true, false},
                  {"career", "s13", 0, false, false},
                  {"multi_coop", "s12", 0, false, false},
                  {"multi_coop", "s13", 7000, true, true}};
    // Changing the mode alone switches the career that is read, so each song shows its result in
    // one mode and nothing in the other.
    for (const auto &c : kCases) {
        SetMode(c.mode);
        std::string msg = std::string("(x high_score ") + c.song + ")";
        EXPECT_EQ(Msg(msg.c_str()).Int(), c.highScore) << c.mode << " " << c.song;
        EXPECT_EQ(mCampaign->IsSongPassed(Symbol(c.song)), c.passed) << c.mode << " " << c.song;
        EXPECT_EQ(mCampaign->IsSongGolded(Symbol(c.song)), c.gold) << c.mode << " " << c.song;
        // The cheat gives three stars to scores below a million, so any song with a score here has
        // 3.
        EXPECT_EQ(mCampaign->GetStars(Symbol(c.song)), c.highScore ? 3 : 0) << c.mode << " " << c.song;
    }
}

TEST_F(CampaignTest, FinishingTheTourAwardsGuitarsLastFirstAndFaceOff) {
    // Both expert prizes for passing the tour, in the guitars' order.
    UseCareer("(require tour_5_star)", "(require tour_passed)");
    // The song named here is the one OnFinishCareerSong finishes later.
    Configure("career", kDifficultyExpert, "s65");
    for (const char *venue : {"v1", "v2", "v3", "v4", "v5", "v6"}) {
        for (Symbol song : mCampaign->Data().GetSongsForVenue(Symbol(venue))) {
            // The encore of the last venue is held back, which leaves five venues passed and the
            // sixth waiting for it.
            if (song != Symbol("s65")) mCampaign->CheatBeatSong(song, 1000);
        }
    }
    ASSERT_EQ(mCampaign->GetStatus(), 5);
    // Clears the save mark, so that the check after the finish reports the finish itself.
    Msg("(x save_complete)");
    EXPECT_FALSE(mCampaign->IsItemUnlocked(Symbol("multi_fo")));
    FinishSongResult r = mCampaign->OnFinishCareerSong(3000, 4, false);
    EXPECT_EQ(r.mNewStatus, 6);
    EXPECT_TRUE(mCampaign->WonCampaign());
    EXPECT_TRUE(mCampaign->IsItemUnlocked(Symbol("multi_fo")));
    EXPECT_TRUE(mCampaign->NeedsSave());
    EXPECT_EQ(Msg("(x num_guitar_awards)").Int(), 2);
    // The awards are taken from the end: golden comes later in the list and is handed out first,
    // then the scythe, then an empty symbol once none is left.
    EXPECT_EQ(Msg("(x next_guitar_award)").Sym(), Symbol("golden"));
    EXPECT_EQ(Msg("(x next_guitar_award)").Sym(), Symbol("scythe"));
    EXPECT_EQ(Msg("(x next_guitar_award)").Sym(), Symbol());

    // A replay without a new score changes nothing to save; the next finish empties the awards.
    Msg("(x save_complete)");
    // 100 is below the 3000 already kept, and one star is below four, so nothing in the profile
    // moves.
    r = mCampaign->OnFinishCareerSong(100, 1, false);
    EXPECT_EQ(r.mChanged, 0);
    EXPECT_FALSE(mCampaign->NeedsSave());
    EXPECT_EQ(mCampaign->NumGuitarAwards(), 0);
}

TEST_F(CampaignTest, FaceOffNeedsTheStatusOfEveryVenueNotOnlyTheDifficultys) {
    // Easy's tour is five venues: passing it is a won career, not face-off.
    Configure("career", kDifficultyEasy, "s54");
    for (const char *venue : {"v1", "v2", "v3", "v4", "v5"}) {
        for (Symbol song : mCampaign->Data().GetSongsForVenue(Symbol(venue))) {
            // Held back so that the finish below is what passes easy's last venue.
            if (song != Symbol("s54")) mCampaign->CheatBeatSong(song, 1000);
        }
    }
    FinishSongResult r = mCampaign->OnFinishCareerSong(3000, 4, false);
    EXPECT_EQ(r.mChanged, 1);
    EXPECT_TRUE(mCampaign->WonCampaign());
    // The win leaves status 5, one per venue passed, while face-off waits for 6, the count of all
    // venues.
    EXPECT_FALSE(mCampaign->IsItemUnlocked(Symbol("multi_fo")));
}

TEST_F(CampaignTest, QuickplaySongsVenuesAndGuitars) {
    Configure("quickplay", kDifficultyMedium, "");
    std::vector<DataArray *> songs;
    mCampaign->GetQuickplaySongs(songs);
    EXPECT_EQ(Names(songs), "s11 s12 s13 s14 s15 s21 s22 s23 s24 s25");
    EXPECT_TRUE(mCampaign->IsVenueUnlockedQuickplay(Symbol("v2")));
    EXPECT_FALSE(mCampaign->IsVenueUnlockedQuickplay(Symbol("v3")));
    EXPECT_FALSE(mCampaign->IsVenueUnlockedQuickplay(Symbol("nowhere")));

    // What a named profile unlocked at any difficulty joins, in the career's order.
    mCampaign->GetProfile(2).GetCampaign(kDifficultyExpert).SetVenueUnlocked(Symbol("v4"), true);
    mCampaign->GetProfile(2).GetCampaign(kDifficultyEasy).UnlockStoreSong(Symbol("st2"));
    songs.clear();
    mCampaign->GetQuickplaySongs(songs);
    EXPECT_EQ(Names(songs), "s11 s12 s13 s14 s15 s21 s22 s23 s24 s25");
    EXPECT_FALSE(mCampaign->IsVenueUnlockedQuickplay(Symbol("v4")));
    mCampaign->SetProfileName("Cy", 2);
    songs.clear();
    mCampaign->GetQuickplaySongs(songs);
    // The five songs of v4 come in after v2's, and the store song goes last.
    EXPECT_EQ(Names(songs), "s11 s12 s13 s14 s15 s21 s22 s23 s24 s25 s41 s42 s43 s44 s45 st2");
    EXPECT_TRUE(mCampaign->IsVenueUnlockedQuickplay(Symbol("v4")));

    std::vector<DataArray *> guitars;
    mCampaign->GetQuickplayGuitars(guitars);
    // A bass without a requirement is the band's from the start.
    EXPECT_EQ(Names(guitars), "plain scythe golden medium_prize bass_shop");
    mCampaign->Coop().CheatGoldSong(Symbol("s11"));
    Msg("(x set_all_access 1)");
    guitars.clear();
    mCampaign->GetQuickplayGuitars(guitars);
    // The flyer, the battleaxe and the thumper join at their places in the configured order, not
    // at the end.
    EXPECT_EQ(Names(guitars), "plain flyer battleaxe scythe golden medium_prize thumper bass_shop");
    songs.clear();
    mCampaign->GetQuickplaySongs(songs);
    // All access opens the 30 career songs and the 2 store songs.
    EXPECT_EQ(songs.size(), 32u);
}

TEST_F(CampaignTest, AttractSongsQualifyOrNoneIsPicked) {
    // Only s12 is neither quickplay-only nor a locked store song.
    std::string songs = "\n(songs";
    // Rebuilds the song list with a quickplay entry on each song but s12.
    for (Symbol s : mCampaign->Data().GetAllSongs())
        songs += std::string(" (") + s.Str() + (s == Symbol("s12") ? ")" : " (quickplay (venue stone)))");
    songs += ")";
    // The text put in place of the opening of the old section ends with the start of a new one, so
    // the old songs end up in a section called unused and the brackets still balance.
    UseCareer("\n(songs", (songs + " (unused").c_str());
    Configure("quickplay", kDifficultyEasy, "");
    // Repeated, because a single pick could hit s12 by luck.
    for (int i = 0; i < 20; i++) EXPECT_EQ(Msg("(x pick_attract_song)").Sym(), Symbol("s12"));

    UseCareer("\n(songs", (songs + " (unused").c_str());
    DataArray *s12 = SystemConfig(Symbol("songs"))->FindArray("s12");
    // Gives s12 the same quickplay entry as the rest, right behind its name, so that no song is
    // left to pick. The two Array calls strip the outer lists that Parse and the extra brackets
    // add.
    s12->Insert(1, DataNode(Parse("((quickplay (venue stone)))")->Array(0)->Array(0), kDataArray));
    NoticeCatcher notices;
    EXPECT_EQ(mCampaign->PickAttractSong(), Symbol());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"No song qualifies for the attract screen\n"});
}

TEST_F(CampaignTest, LocalizedFormatsFillOnlyNumbers) {
    const struct {
        const char *format;
        const char *text;
    } kCases[] = {{"%d of %d songs", "3 of 28 songs"},
                  {"%i/%i %s %n %x", "3/28 %s %n %x"},
                  {"%d %d %d", "3 28 %d"},
                  {"100%", "100%"},
                  {"", ""}};
    // The numbers 3 and 28 fill %d and %i in order. Other percent signs stay as text, and so does
    // a %d for which no number is left, so a faulty translation cannot read past the list.
    for (const auto &c : kCases) EXPECT_STREQ(FormatLocalized(c.format, {3, 28}).c_str(), c.text) << c.format;

    Configure("career", kDifficultyMedium, "");
    EXPECT_STREQ(Msg("(x get_status_progress 1)").Str(), "Not started");
    mCampaign->CheatBeatSong(Symbol("s11"), 1000);
    mCampaign->CheatBeatSong(Symbol("s12"), 1000);
    // The argument is a difficulty: 1 is medium, where two songs were just beaten out of 30. The
    // %s in the localized text is left as it stands. Easy, asked below, has not been started.
    EXPECT_STREQ(Msg("(x get_status_progress 1)").Str(), "2 of 30 songs (%s)");
    EXPECT_STREQ(Msg("(x get_status_progress 0)").Str(), "Not started");
}

TEST_F(CampaignTest, VerbsOfTheCareer) {
    Configure("career", kDifficultyHard, "s14");
    Msg("(x set_profile_name \"Alma\" 0)");
    // The messages run in this order and build on each other: adding 250 and buying the flyer for
    // 200 leaves 50, and the scores of s11 and s12 make 5000. Verbs that merely act answer 0.
    const struct {
        const char *msg;
        int answer;
    } kCases[] = {
        {"(x new_campaign)", 1},
        {"(x is_store_song st1)", 1},
        {"(x is_store_song s11)", 0},
        {"(x starting_cash)", 100},
        {"(x add_cash 250)", 0},
        {"(x cash)", 250},
        {"(x buy_item flyer 200)", 0},
        {"(x cash)", 50},
        {"(x is_unlocked flyer)", 1},
        {"(x tutorials_done)", 0},
        {"(x do_tutorial 2)", 0},
        {"(x tutorials_done)", 2},
        {"(x skip_tutorials 1)", 0},
        {"(x tutorials_done)", 3},
        {"(x skip_tutorials 0)", 0},
        {"(x set_tutorial_access 1)", 0},
        {"(x tutorial_access)", 1},
        {"(x tutorials_done)", 3},
        {"(x update_difficulty)", 0},
        {"(x last_difficulty)", 2},
        {"(x status)", 0},
        {"(x won_campaign)", 0},
        {"(x is_max_status)", 0},
        {"(x cheat_beat_song s11 2000)", 0},
        {"(x cheat_beat_song s12 3000)", 0},
        {"(x career_score)", 5000},
        {"(x is_encore_song s15)", 1},
        {"(x is_encore_song s14)", 0},
        {"(x final_song)", 0},
        // Hard's first venue takes four songs: s14 now would be the third, unlocking the encore.
        {"(x encore_unlock_potential)", 1},
        {"(x cheat_beat_song s13 1000)", 0},
        {"(x encore_unlock_potential)", 0},
    };
    for (const auto &c : kCases) EXPECT_EQ(Msg(c.msg).Int(), c.answer) << c.msg;
    EXPECT_EQ(Msg("(x get_cur_status_sym)").Sym(), Symbol("status_0"));
    EXPECT_EQ(Msg("(x get_cur_encore)").Sym(), Symbol("s15"));
    // It was s13 that opened the encore, not the current song s14. The verb gives its second
    // answer through the variable named in the message.
    EXPECT_EQ(Msg("(x encore_newly_unlocked $sorvane)").Int(), 0);
    EXPECT_EQ(Var("sorvane").Int(), 0);

    Var("venues") = DataNode(0);
    // The loop binds $v to each venue in turn and runs both commands, so the variables end with
    // the count and the last venue.
    Msg("(x foreach_venue $v {set $venues {+ $venues 1}} {set $last $v})");
    EXPECT_EQ(Var("venues").Int(), 6);
    EXPECT_EQ(Var("last").Sym(), Symbol("v6"));

    // The band the career last used goes to player 0 and back: a character chosen with its
    // guitars, as the character screen chooses one.
    PlayerConfig *pc = TheGameConfig->GetPlayerConfig(0);
    // The true rebuilds the guitar list for axel, so that the guitar chosen next is checked
    // against what axel may play.
    pc->SetCharacter(Symbol("axel_b"), true);
    pc->SetGuitar(Symbol("plain"), Symbol("plain_red"));
    // Clears the mark left by the messages above, so that the next needs_save is due to the band
    // alone.
    Msg("(x save_complete)");
    Msg("(x set_character_info)");
    EXPECT_TRUE(mCampaign->NeedsSave());
    EXPECT_EQ(Msg("(x new_campaign)").Int(), 0);
    Msg("(x save_complete)");
    Msg("(x set_character_info)");
    // Storing the band that is already stored is no change and asks for no save.
    EXPECT_FALSE(mCampaign->NeedsSave());
    TheGameConfig->ResetPlayerData();
    // After the reset the player stands at the default, grim_a, so axel can only come back from
    // the career.
    EXPECT_EQ(pc->GetOutfit(), Symbol("grim_a"));
    Msg("(x get_character_info)");
    EXPECT_EQ(pc->GetCharacter(), Symbol("axel"));
    EXPECT_EQ(pc->GetOutfit(), Symbol("axel_b"));
    // The outfit comes back without rebuilding the player's guitars (still grim's, the scythe
    // only); rebuilt for axel, the guitar and skin are the ones saved.
    pc->SetCharacter(pc->GetOutfit(), true);
    EXPECT_EQ(pc->GetGuitar(), Symbol("plain"));
    EXPECT_EQ(pc->GetGuitarSkin(), Symbol("plain_red"));

    // What the table lacks goes to the object, then is unhandled (said in the debug build).
    EXPECT_STREQ(Msg("(x name)").Str(), "campaign");
    // Neither the verb table nor the object knows this one, and the answer says so by its type.
    EXPECT_EQ(Msg("(x no_such_verb)").Type(), kDataUnhandled);
}

TEST_F(CampaignTest, FinishSongOverAPlayedSong) {
    // Two short gems on one slot: a maximum of 100 on expert, both hit.
    StartSong(OnePartSong({{1020, 1}, {1500, 1}}));
    Perform(PlayGems({{1020, 1}, {1500, 1}}), 2500);
    // The song played was built from gems and carries no career name, so the configuration is told
    // to treat it as s11 at v1.
    TheGameConfig->SetSongData(Symbol("s11"), Parse("(s11)")->Array(0));
    TheGameConfig->SetVenue(Symbol("v1"));
    // The score is the message's argument, and the five results come back through the variables
    // named after it.
    Msg("(x finish_song 100 $star_cash $award $venue $status $status_cash)");
    // Every difficulty up to expert pays each of its star awards once.
    EXPECT_EQ(Var("star_cash").Int(), (10 + 20 + 30) + (20 + 40 + 60) + (30 + 60 + 90) + (40 + 80 + 120));
    // The score equals the maximum of 100, which earns five stars.
    EXPECT_EQ(Var("award").Sym(), Symbol("award_5_star"));
    // One song passes no venue, so there is no new venue, no status and no status cash.
    EXPECT_EQ(Var("venue").Sym(), Symbol());
    EXPECT_EQ(Var("status").Int(), 0);
    EXPECT_EQ(Var("status_cash").Int(), 0);
    // Gold because both gems were hit.
    EXPECT_TRUE(mCampaign->IsSongGolded(Symbol("s11")));
    EXPECT_EQ(mCampaign->GetStars(Symbol("s11")), 5);
    EXPECT_TRUE(mCampaign->NeedsSave());
    // The profile began without cash, so its balance equals the star cash: 60 + 120 + 180 + 240 =
    // 600.
    EXPECT_EQ(Msg("(x cash)").Int(), Var("star_cash").Int());
}
