/*
 * Plays through careers at single difficulties and checks what finishing a song does to them:
 * stars and scores, encores, venues, status and cash. The fixture builds one CampaignData per
 * test, and the states made in a test refer to it. Finish passes the same song result through one
 * or several states and gathers their effects in one FinishSongResult, which the tests compare
 * with the state itself. Later tests cover the cheats, the song lists, and saving and loading,
 * including records that are damaged or name unknown items.
 */
#include "MetaTestSupport.h"
#include "game/meta/CampaignState.h"
#include "utl/MemStream.h"

namespace {

class CampaignStateTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        // Built after the base SetUp, which puts the configuration in place that the data is read
        // from.
        mData.reset(new CampaignData);
    }
    void TearDown() override {
        // Let go before the base takes its setup down, the reverse of SetUp.
        mData.reset();
        MetaTest::TearDown();
    }
    // Plays the song on `played`, running each state from easy up as the career does.
    FinishSongResult Finish(std::vector<CampaignState *> states, const char *song, int score, int stars,
                            bool allHit = false) {
        // One result serves all the states, so the star cash of the difficulties adds up in it.
        FinishSongResult result;
        // The last state counts as the one played, so the list must not be empty and must run from
        // the easiest difficulty to the hardest.
        Difficulty played = states.back()->GetDifficulty();
        for (CampaignState *s : states) s->FinishSong(Symbol(song), score, stars, played, allHit, result);
        return result;
    }
    // With a single state, its own difficulty is the one played.
    FinishSongResult Finish(CampaignState &state, const char *song, int score, int stars, bool allHit = false) {
        return Finish(std::vector<CampaignState *>{&state}, song, score, stars, allHit);
    }
    std::unique_ptr<CampaignData> mData;
};

std::string Joined(const SymbolVec &syms) {
    std::string text;
    for (Symbol s : syms) text += std::string(text.empty() ? "" : " ") + s.Str();
    return text;
}

}

TEST_F(CampaignStateTest, ANewCareerOpensTheFirstVenueWithoutItsEncore) {
    for (int d = 0; d < kNumDifficulties; d++) {
        SCOPED_TRACE(d);
        CampaignState state((Difficulty)d, *mData);
        EXPECT_TRUE(state.IsNewCampaign());
        EXPECT_TRUE(state.IsUnlocked(Symbol("v1")));
        EXPECT_FALSE(state.IsUnlocked(Symbol("v2")));
        EXPECT_TRUE(state.IsUnlocked(Symbol("s14")));
        EXPECT_FALSE(state.IsUnlocked(Symbol("s15")));
        EXPECT_FALSE(state.IsUnlocked(Symbol("s21")));
        EXPECT_FALSE(state.IsUnlocked(Symbol("st1")));
        EXPECT_TRUE(state.IsEncoreSong(Symbol("s15")));
        EXPECT_FALSE(state.IsEncoreSong(Symbol("nothing")));
        EXPECT_EQ(state.GetStatus(), 0);
        EXPECT_EQ(state.GetStatusSym(), Symbol("status_0"));
        EXPECT_EQ(state.GetItemType(Symbol("multi_coop")), CampaignItem::kGameMode);
        // The list includes the encore s15 although IsUnlocked has just denied it, so the two
        // cannot stand in for each other.
        EXPECT_EQ(Joined(state.GetUnlockedSongs()), "s11 s12 s13 s14 s15");
        // Easy counts 20: five venues of five songs, less one encore each. The other difficulties
        // count all 30.
        EXPECT_EQ(state.GetNumSongs(), d == 0 ? 20 : 30);
    }
    CampaignState state(kDifficultyEasy, *mData);
    SymbolVec all;
    state.GetAllItems(all);
    // Six venues, thirty songs, two store songs, two game modes.
    ASSERT_EQ(all.size(), 40u);
    // The groups follow one another, so songs start at 6, store songs at 36 and game modes at 38.
    // The list is complete even on easy, which never reaches the sixth venue.
    EXPECT_EQ(all[6], Symbol("s11"));
    EXPECT_EQ(all[36], Symbol("st1"));
    EXPECT_EQ(all[39], Symbol("multi_faceoff"));
    // Names from elsewhere answer false or 0 with a notice.
    NoticeCatcher notices;
    EXPECT_FALSE(state.IsUnlocked(Symbol("nothing")));
    EXPECT_EQ(state.GetStars(Symbol("nothing")), 0);
    EXPECT_EQ(notices.Notices().size(), 2u);
}

TEST_F(CampaignStateTest, EncoresAndVenuesPassPerDifficulty) {
    // Required songs: 3 at an ordinary venue on easy and medium, 4 on hard and expert.
    const struct {
        Difficulty diff;
        int passedBeforeEncore;  // ordinary songs passed
        bool encoreUnlocked;
        bool venuePassedBeforeEncore;
        bool venuePassedAfterEncore;
    } kCases[] = {
        {kDifficultyEasy, 2, false, false, false},
        {kDifficultyEasy, 3, false, true, true},
        {kDifficultyMedium, 2, true, false, true},
        {kDifficultyMedium, 4, true, false, true},
        {kDifficultyHard, 3, true, false, true},
        {kDifficultyHard, 2, false, false, false},
    };
    // Above easy the encore opens one song short of the requirement, after 2 on medium and 3 on
    // hard, and the venue passes only with the encore: four ordinary songs on medium do not pass
    // it. On easy the three ordinary songs are enough and the encore stays locked.
    for (const auto &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.diff << " " << c.passedBeforeEncore);
        CampaignState state(c.diff, *mData);
        const char *songs[] = {"s11", "s12", "s13", "s14"};
        Symbol unlocked;
        for (int i = 0; i < c.passedBeforeEncore; i++) {
            FinishSongResult r = Finish(state, songs[i], 1000, 3);
            // The result names a venue just on the finish that opens it, so it is remembered
            // across the loop.
            if (r.mUnlockedVenue != Symbol()) unlocked = r.mUnlockedVenue;
        }
        EXPECT_EQ(state.IsUnlocked(Symbol("s15")), c.encoreUnlocked);
        EXPECT_EQ(state.IsVenuePassed(Symbol("v1")), c.venuePassedBeforeEncore);
        // The next venue's songs open at the same moment as this one passes.
        EXPECT_EQ(state.IsUnlocked(Symbol("s21")), c.venuePassedBeforeEncore);
        EXPECT_EQ(unlocked, c.venuePassedBeforeEncore ? Symbol("v2") : Symbol());
        // Easy's cases stop here, as does hard with two songs, because their encore is still
        // locked.
        if (c.encoreUnlocked) {
            FinishSongResult r = Finish(state, "s15", 1000, 3);
            EXPECT_EQ(state.IsVenuePassed(Symbol("v1")), c.venuePassedAfterEncore);
            EXPECT_EQ(r.mUnlockedVenue, c.venuePassedAfterEncore ? Symbol("v2") : Symbol());
            EXPECT_EQ(state.IsUnlocked(Symbol("s24")), c.venuePassedAfterEncore);
            // Status counts the venues passed, so the first one makes it 1; 0 in the result means
            // no new status.
            EXPECT_EQ(r.mNewStatus, c.venuePassedAfterEncore ? 1 : 0);
        }
    }
}

TEST_F(CampaignStateTest, StarCashTricklesOncePerLevelAndDifficulty) {
    CampaignState easy(kDifficultyEasy, *mData), medium(kDifficultyMedium, *mData), hard(kDifficultyHard, *mData);
    std::vector<CampaignState *> all = {&easy, &medium, &hard};
    FinishSongResult first = Finish(all, "s11", 5000, 4);
    // Four stars pay for the third and the fourth star at the difficulty played and at each easier
    // one: 10 and 20 on easy, 20 and 40 on medium, 30 and 60 on hard.
    EXPECT_EQ(first.mStarCash, 10 + 20 + 20 + 40 + 30 + 60);
    EXPECT_EQ(first.mChanged, 1);
    EXPECT_EQ(first.mAward, Symbol("award_4_star"));
    // Only the played difficulty keeps the score and stars.
    EXPECT_EQ(hard.GetStars(Symbol("s11")), 4);
    EXPECT_EQ(easy.GetStars(Symbol("s11")), 0);
    EXPECT_EQ(easy.GetHighScore(Symbol("s11")), 0);
    FinishSongResult again = Finish(all, "s11", 6000, 4);
    // All three difficulties have been paid up to four stars, so a better score with the same
    // stars earns nothing more.
    EXPECT_EQ(again.mStarCash, 0);
    // A lower score changes nothing but still trickles the new level.
    FinishSongResult lower = Finish(all, "s11", 100, 5);
    EXPECT_EQ(lower.mChanged, 0);
    EXPECT_EQ(hard.GetStars(Symbol("s11")), 4);
    // Just the fifth star is new: 30 on easy, 60 on medium and 90 on hard. Payment follows the
    // trickled stars, which rise even though the kept stars stay at 4.
    EXPECT_EQ(lower.mStarCash, 30 + 60 + 90);
    // Every gem hit golds the song even without a new high score.
    FinishSongResult gold = Finish(all, "s11", 100, 3, true);
    // Gold counts as a change by itself, and it is given at the difficulty played, not at the
    // easier ones.
    EXPECT_EQ(gold.mChanged, 1);
    EXPECT_TRUE(hard.IsSongGolded(Symbol("s11")));
    EXPECT_FALSE(easy.IsSongGolded(Symbol("s11")));
}

TEST_F(CampaignStateTest, StoreSongsEarnNoStarCashAndPassNoVenue) {
    CampaignState state(kDifficultyEasy, *mData);
    // A career song is refused here: this way of unlocking is for store songs.
    EXPECT_FAILS_WITH(state.UnlockStoreSong(Symbol("s11")), "item.GetType() == CampaignItem::kSong && item.IsStore()");
    state.UnlockStoreSong(Symbol("st1"));
    EXPECT_TRUE(state.IsUnlocked(Symbol("st1")));
    FinishSongResult r = Finish(state, "st1", 5000, 5);
    EXPECT_EQ(r.mStarCash, 0);
    EXPECT_EQ(r.mUnlockedVenue, Symbol());
    // The stars are kept, and further down the score counts towards the career, although the song
    // pays no cash.
    EXPECT_EQ(state.GetStars(Symbol("st1")), 5);
    EXPECT_EQ(Joined(state.GetUnlockedSongs()), "s11 s12 s13 s14 s15 st1");
    EXPECT_EQ(state.GetCareerScore(), 5000);
}

TEST_F(CampaignStateTest, StatusCashAndTheTopStatus) {
    CampaignState state(kDifficultyMedium, *mData);
    int statusCash = 0, lastStatus = 0;
    for (Symbol song : mData->GetCareerSongs(kDifficultyMedium)) {
        FinishSongResult r = Finish(state, song.Str(), 1000, 5);
        statusCash += r.mStatusCash;
        // A finish without a new status reports 0 and must not overwrite the last one seen.
        if (r.mNewStatus) lastStatus = r.mNewStatus;
    }
    // The last song passes the sixth venue and makes every song five stars at once.
    EXPECT_EQ(lastStatus, 7);
    // Status n pays 150 times n on medium. The last finish jumps from 5 to 7 and still pays for
    // both steps, 900 and 1050, so the sum leaves no gap.
    EXPECT_EQ(statusCash, 150 + 300 + 450 + 600 + 750 + 900 + 1050);
    EXPECT_TRUE(state.AllSongsPassed());
    EXPECT_TRUE(state.IsMaxStatus());
    EXPECT_EQ(state.GetSongsBeat(), 30);
    EXPECT_TRUE(state.AllSongsFiveStars(SymbolVec()));

    // On easy the encores neither count for five stars nor can be played.
    CampaignState easy(kDifficultyEasy, *mData);
    for (Symbol song : mData->GetCareerSongs(kDifficultyEasy)) {
        // The encores are passed over because easy never opens them.
        if (!easy.IsEncoreSong(song)) Finish(easy, song.Str(), 1000, 5);
    }
    EXPECT_EQ(easy.GetNumVenuesPassed(), 5);
    // Five venues passed and one step more for five stars on every song that counts make 6, the
    // highest status on easy.
    EXPECT_EQ(easy.GetStatus(), 6);
    EXPECT_TRUE(easy.IsMaxStatus());
}

TEST_F(CampaignStateTest, FinalSongsAndEncoreUnlocks) {
    CampaignState hard(kDifficultyHard, *mData);
    for (const char *s : {"s11", "s12"}) Finish(hard, s, 1000, 3);
    // Hard needs four songs at v1 and opens the encore after three. With two passed, s13 would be
    // the third. The encore itself and the already passed s11 cannot bring that about.
    EXPECT_TRUE(hard.IsEncoreUnlockPossible(Symbol("s13")));
    EXPECT_FALSE(hard.IsEncoreUnlockPossible(Symbol("s15")));
    EXPECT_FALSE(hard.IsEncoreUnlockPossible(Symbol("s11")));
    Finish(hard, "s13", 1000, 3);
    // The encore is open by now, so another song has nothing left to unlock.
    EXPECT_FALSE(hard.IsEncoreUnlockPossible(Symbol("s14")));
    // Starts as true so that the false below proves the call wrote to it.
    bool sorvane = true;
    EXPECT_TRUE(hard.IsNewEncoreUnlock(Symbol("s13"), sorvane));
    EXPECT_FALSE(sorvane);
    EXPECT_FALSE(hard.IsNewEncoreUnlock(Symbol("s15"), sorvane));
    CampaignState easy(kDifficultyEasy, *mData);
    // Easy never offers an encore, whatever has been passed.
    EXPECT_FALSE(easy.IsEncoreUnlockPossible(Symbol("s13")));

    // The fifth venue is easy's last: its required count there is 4.
    for (int v = 1; v <= 4; v++) {
        // Three songs pass an ordinary venue on easy, so s11 to s43 pass four venues and open v5.
        for (int s = 1; s <= 3; s++) easy.CheatBeatSong(Symbol(MakeString("s%d%d", v, s)), 10);
    }
    EXPECT_TRUE(easy.IsUnlocked(Symbol("v5")));
    for (const char *s : {"s51", "s52"}) easy.CheatBeatSong(Symbol(s), 10);
    // Two are passed here, so s53 would be the third of the four required and does not finish the
    // career.
    EXPECT_FALSE(easy.IsFinalSong(Symbol("s53")));
    easy.CheatBeatSong(Symbol("s53"), 10);
    // With three of four passed, any song at v5 still to be passed would finish the career. s53 no
    // longer can, and a store song belongs to no venue.
    EXPECT_TRUE(easy.IsFinalSong(Symbol("s54")));
    EXPECT_FALSE(easy.IsFinalSong(Symbol("s53")));
    EXPECT_FALSE(easy.IsFinalSong(Symbol("st1")));
    EXPECT_FALSE(easy.AllSongsPassed());
    easy.CheatBeatSong(Symbol("s54"), 10);
    EXPECT_TRUE(easy.AllSongsPassed());
    // Passing easy's last venue opens no sixth one.
    EXPECT_FALSE(easy.IsUnlocked(Symbol("v6")));
}

TEST_F(CampaignStateTest, CheatsAndCharInfo) {
    CampaignState state(kDifficultyExpert, *mData);
    // One million is the threshold for five stars in this cheat; a point less gives three.
    state.CheatBeatSong(Symbol("s11"), 1000000);
    state.CheatBeatSong(Symbol("s12"), 999999);
    EXPECT_EQ(state.GetStars(Symbol("s11")), 5);
    EXPECT_EQ(state.GetStars(Symbol("s12")), 3);
    state.CheatGoldSong(Symbol("s12"));
    EXPECT_TRUE(state.IsSongGolded(Symbol("s12")));
    CharInfo info{Symbol("grim"), Symbol("grim_a"), Symbol("scythe"), Symbol("")};
    // The answer tells whether anything changed, so storing the same band a second time gives
    // false.
    EXPECT_TRUE(state.SetCharInfo(info));
    EXPECT_FALSE(state.SetCharInfo(info));
    EXPECT_FALSE(state.IsNewCampaign());
}

TEST_F(CampaignStateTest, SongDataLeavesOutTheVenueReachedNext) {
    CampaignState state(kDifficultyHard, *mData);
    // Three ordinary songs and the encore make the four that hard requires, which passes v1 and
    // opens v2.
    for (const char *s : {"s11", "s12", "s13", "s15"}) Finish(state, s, 1000, 3);
    ASSERT_EQ(state.GetStatus(), 1);
    auto names = [](const CampaignItemVec &v) {
        std::string text;
        for (const CampaignItem &i : v) text += std::string(text.empty() ? "" : " ") + i.GetName().Str();
        return text;
    };
    CampaignItemVec unlocked = state.Items().GetByType(CampaignItem::kSong, false, false);
    // RemoveExcludedSongs edits the list in place, so each question gets a fresh copy.
    CampaignItemVec copy = unlocked;
    state.RemoveExcludedSongs(copy, Symbol("v1"));
    // Played at v1, the list leaves out the songs of v2, just opened by passing it. Asked from v2,
    // as below, it keeps all ten.
    EXPECT_EQ(names(copy), "s11 s12 s13 s14 s15");
    copy = unlocked;
    state.RemoveExcludedSongs(copy, Symbol("v2"));
    EXPECT_EQ(names(copy), "s11 s12 s13 s14 s15 s21 s22 s23 s24 s25");
    // Without a game configuration no venue is configured and nothing is left out.
    std::vector<DataArray *> data;
    state.GetSongData(false, false, data);
    ASSERT_EQ(data.size(), 10u);
    EXPECT_EQ(data[0]->Sym(0), Symbol("s11"));
    data.clear();
    state.GetSongData(true, false, data);
    EXPECT_EQ(data.size(), 2u);
}

TEST_F(CampaignStateTest, RecordsKeepTheBandAndStepOverForeignItems) {
    CampaignState state(kDifficultyMedium, *mData);
    state.SetCharInfo(CharInfo{Symbol("grim"), Symbol("grim_a"), Symbol("scythe"), Symbol("bone")});
    Finish(state, "s12", 4321, 4);
    MemStream out;
    state.Save(out);
    state.SaveItemState(out, Symbol("s12"));
    // A name this career lacks writes no bytes, which the size below confirms.
    state.SaveItemState(out, Symbol("nothing"));
    state.SaveItemState(out, Symbol("v1"));
    // Four symbols of 4, 6, 6 and 4 characters behind their lengths, a song and a venue.
    EXPECT_EQ(out.BufferSize(), 8 + 10 + 10 + 8 + 7 + 1);

    CampaignState back(kDifficultyMedium, *mData);
    out.Seek(0, BinStream::kSeekBegin);
    // The stream carries no item names or types, so loading has to ask for the same items in the
    // order they were saved.
    EXPECT_TRUE(back.Load(out, 13));
    EXPECT_TRUE(back.LoadItemState(out, Symbol("s12"), CampaignItem::kSong, 13));
    EXPECT_TRUE(back.LoadItemState(out, Symbol("v1"), CampaignItem::kVenue, 13));
    EXPECT_TRUE(out.Eof());
    EXPECT_TRUE(back.GetCharInfo() == state.GetCharInfo());
    EXPECT_EQ(back.GetHighScore(Symbol("s12")), 4321);
    EXPECT_EQ(back.GetStars(Symbol("s12")), 4);

    // A song record for a name this career lacks is read into a scratch item, in step.
    out.Seek(36, BinStream::kSeekBegin);
    EXPECT_TRUE(back.LoadItemState(out, Symbol("gone"), CampaignItem::kSong, 13));
    // The seven bytes are consumed even though the item is gone; otherwise the records after it
    // would be read from the wrong place.
    EXPECT_EQ(out.Tell(), 36 + 7);
    NoticeCatcher notices;
    // A type that does not exist has no known record length, so nothing is read and the position
    // stays where it was.
    EXPECT_FALSE(back.LoadItemState(out, Symbol("v1"), (CampaignItem::Type)7, 13));
    EXPECT_EQ(out.Tell(), 36 + 7);
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(CampaignStateTest, ADamagedBandRecordChangesNothing) {
    // A length is four bytes, low byte first. The first case promises 512 characters and has them,
    // so it is refused for its length alone; the second promises 16 and has 3. The last has a
    // whole first symbol and half of the next length, which shows that a good start must not be
    // applied by itself. The explicit sizes are needed because the bytes contain zeros.
    const struct {
        const char *what;
        std::string bytes;
    } kCases[] = {
        {"too long", std::string("\x00\x02\x00\x00", 4) + std::string(512, 'a')},
        {"past the stream", std::string("\x10\x00\x00\x00" "abc", 7)},
        {"negative", std::string("\xff\xff\xff\xff", 4)},
        {"cut short", std::string("\x04\x00\x00\x00" "grim" "\x01\x00", 10)},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        CampaignState state(kDifficultyEasy, *mData);
        // A band unlike anything in the records, so that a partial load would show.
        state.SetCharInfo(CharInfo{Symbol("axel"), Symbol(), Symbol(), Symbol()});
        MemStream in;
        in.Write(c.bytes.data(), (int)c.bytes.size());
        in.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        EXPECT_FALSE(state.Load(in, 13));
        EXPECT_EQ(state.GetCharInfo().mCharacter, Symbol("axel"));
    }
}
