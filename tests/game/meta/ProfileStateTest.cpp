/*
 * Checks a player's profile against one set of campaign tables: what it owns, how buying and
 * finished songs change its cash and unlocks, and how its record is written and read back. Each
 * test makes its own profiles over the fixture's tables, drives them through purchases or finished
 * songs, and compares the results with sums worked out by hand. Songs are finished through a
 * helper that looks up the venue, while a direct call on one difficulty's campaign sets up
 * progress that should not pay. The last test saves to a memory stream, loads the bytes into other
 * profiles, then damages them to see that a refused record changes nothing.
 */
#include "MetaTestSupport.h"
#include "game/meta/ProfileState.h"
#include "utl/MemStream.h"

namespace {

// Profiles take the tables by reference, so they are locals of the test bodies: they are gone
// before TearDown frees the tables.
class ProfileStateTest : public MetaTest {
protected:
    void SetUp() override {
        // The base goes first here and last in TearDown, so the tables exist only while the base
        // fixture is up.
        MetaTest::SetUp();
        mData.reset(new CampaignData);
    }
    void TearDown() override {
        mData.reset();
        MetaTest::TearDown();
    }
    // Plays one song to its end. The score follows from the stars, 4 stars giving 4000, and the
    // venue is looked up from the song so that a caller cannot pair them wrongly. Guitars won are
    // left in `awards`, which the caller clears between checks.
    FinishSongResult Finish(ProfileState &p, Symbol song, int stars, Difficulty d, SymbolVec &awards) {
        return p.FinishSong(song, stars * 1000, stars, d, false, mData->GetVenueForSong(song), awards);
    }
    std::unique_ptr<CampaignData> mData;
};

// Puts a space before each name but the first, so an empty list gives an empty string and order
// shows in the comparison.
std::string Joined(const SymbolVec &syms) {
    std::string text;
    for (Symbol s : syms) text += std::string(text.empty() ? "" : " ") + s.Str();
    return text;
}

}

TEST_F(ProfileStateTest, ANewProfileOwnsWhatTheStoreDoesNotSell) {
    ProfileState p(*mData, 3);
    EXPECT_TRUE(p.IsEmpty());
    // Until a name is set the profile goes by its slot number.
    EXPECT_STREQ(p.GetName(), "profile_3");
    EXPECT_EQ(p.GetCash(), 0);
    EXPECT_EQ(p.GetTutorialsDone(), 0);
    SymbolVec items;
    p.GetAllItems(items);
    // The list holds locked items too: flyer is in it, yet the cases below find it locked.
    EXPECT_EQ(Joined(items), "plain flyer battleaxe scythe golden medium_prize thumper bass_shop plain_blue plain_red "
                             "flyer_red grim grim_a grim_b axel axel_a axel_b vid1 vid2");
    const struct {
        const char *name;
        bool unlocked;
    } kCases[] = {{"plain", true},     {"flyer", false},  {"battleaxe", false}, {"scythe", true},
                  {"bass_shop", false}, {"plain_red", true}, {"flyer_red", false}, {"grim", true},
                  {"grim_b", false},   {"axel", false},   {"axel_a", true},    {"vid1", false}};
    // Each name is judged by itself: axel_a is unlocked while its character axel is not.
    for (const auto &c : kCases) EXPECT_EQ(p.IsUnlocked(Symbol(c.name)), c.unlocked) << c.name;
    EXPECT_EQ(p.GetItemType(Symbol("vid2")), CampaignItem::kVideo);
    EXPECT_EQ(p.GetItemType(Symbol("s15")), CampaignItem::kSong);
    // Outside a career any difficulty's unlock counts.
    p.GetCampaign(kDifficultyHard).SetVenueUnlocked(Symbol("v2"), true);
    EXPECT_TRUE(p.IsUnlocked(Symbol("s21")));
    // Naming a difficulty asks that campaign alone: v2 was opened on hard, so s21 stays locked on
    // easy.
    EXPECT_FALSE(p.IsUnlocked(Symbol("s21"), kDifficultyEasy));
    p.SetName("Zed");
    EXPECT_FALSE(p.IsEmpty());
}

TEST_F(ProfileStateTest, BuyingAndTutorials) {
    ProfileState p(*mData, 0);
    p.AddCash(300);
    NoticeCatcher notices;
    // One dollar short: the purchase is refused with a notice, and neither the cash nor the item
    // changes.
    EXPECT_FALSE(p.BuyItem(Symbol("flyer"), 301));
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't spend $301, only have $300"});
    EXPECT_FALSE(p.IsUnlocked(Symbol("flyer")));
    // A price equal to the cash is accepted and leaves exactly zero.
    EXPECT_TRUE(p.BuyItem(Symbol("flyer"), 300));
    EXPECT_TRUE(p.IsUnlocked(Symbol("flyer")));
    EXPECT_EQ(p.GetCash(), 0);
    p.AddCash(100);
    EXPECT_TRUE(p.BuyItem(Symbol("st2"), 100));
    // A bought song is unlocked in every difficulty's campaign, not just the one being played.
    for (int d = 0; d < kNumDifficulties; d++) EXPECT_TRUE(p.IsUnlocked(Symbol("st2"), (Difficulty)d));

    EXPECT_TRUE(p.DoTutorial(3));
    // The highest tutorial done is what counts: after 3, doing 2 is no progress and the record
    // stays at 3.
    EXPECT_FALSE(p.DoTutorial(2));
    EXPECT_EQ(p.GetTutorialsDone(), 3);
    EXPECT_FAILS_WITH(p.DoTutorial(4), "( 1) <= (tutorial) && (tutorial) <= ( 3)");
    EXPECT_FAILS_WITH(p.GetCampaign((Difficulty)4), "( 0) <= (diff) && (diff) < ( mCampaigns.size())");
}

TEST_F(ProfileStateTest, StatusCashAcrossDifficulties) {
    const struct {
        const char *what;
        int passedFirst;  // the difficulty the venue was passed on before, or -1
        Difficulty played;
        // Written as a sum per difficulty: hard 200, medium 150, easy 100. The walk starts at the
        // played difficulty and goes down, so hard with easy already passed pays 200 + 150 and
        // stops before easy's 100.
        int statusCash;
    } kCases[] = {
        {"medium alone pays medium and easy", -1, kDifficultyMedium, 150 + 100},
        {"a higher difficulty passed pays nothing", kDifficultyExpert, kDifficultyMedium, 0},
        {"a lower difficulty passed stops the walk", kDifficultyEasy, kDifficultyHard, 200 + 150},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        ProfileState p(*mData, 0);
        SymbolVec awards;
        if (c.passedFirst >= 0) {
            // Beats the songs straight in the campaign, bypassing FinishSong, so the venue is
            // passed beforehand without paying the profile.
            for (const char *s : {"s11", "s12", "s13", "s14", "s15"}) p.GetCampaign((Difficulty)c.passedFirst).CheatBeatSong(Symbol(s), 10);
            ASSERT_TRUE(p.GetCampaign((Difficulty)c.passedFirst).IsVenuePassed(Symbol("v1")));
        }
        // Three ordinary songs come before the encore s15, whose finish brings the new status; s14
        // can stay unplayed.
        for (const char *s : {"s11", "s12", "s13"}) Finish(p, Symbol(s), 3, c.played, awards);
        // Read after the first three songs, so the difference below is what the encore alone paid.
        int cash = p.GetCash();
        FinishSongResult r = Finish(p, Symbol("s15"), 3, c.played, awards);
        EXPECT_EQ(r.mNewStatus, 1);
        EXPECT_EQ(r.mStatusCash, c.statusCash);
        EXPECT_EQ(p.GetCash() - cash, r.mStarCash + r.mStatusCash);
        EXPECT_EQ(p.GetLastDifficulty(), c.played);
    }
}

TEST_F(ProfileStateTest, ToursAwardGuitarsInTheirOrder) {
    ProfileState p(*mData, 0);
    SymbolVec awards;
    SymbolVec songs = mData->GetCareerSongs(kDifficultyExpert);
    // Stops one short of the list's end, leaving the closing song to be finished separately so the
    // moment of the award can be seen.
    for (size_t i = 0; i + 1 < songs.size(); i++) Finish(p, songs[i], 4, kDifficultyExpert, awards);
    EXPECT_TRUE(awards.empty());
    // The encore passes the last venue: the tour is passed.
    Finish(p, Symbol("s65"), 4, kDifficultyExpert, awards);
    EXPECT_EQ(Joined(awards), "scythe");
    awards.clear();
    // The same tour again with five stars each: a passed tour can still earn the next guitar,
    // again not before its last song.
    for (size_t i = 0; i + 1 < songs.size(); i++) Finish(p, songs[i], 5, kDifficultyExpert, awards);
    EXPECT_TRUE(awards.empty());
    Finish(p, Symbol("s65"), 5, kDifficultyExpert, awards);
    EXPECT_EQ(Joined(awards), "golden");
    // Awards are announced, not unlocked.
    EXPECT_TRUE(p.IsUnlocked(Symbol("golden")));
    // Neither tour announced the battleaxe, and it is still locked after both.
    EXPECT_FALSE(p.IsUnlocked(Symbol("battleaxe")));
}

TEST_F(ProfileStateTest, ItemData) {
    ProfileState p(*mData, 0);
    std::vector<DataArray *> out;
    p.GetItemData(CampaignItem::kSkin, false, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1]->Sym(0), Symbol("plain_red"));
    // Emptied before each call so that the size checked is that call's own.
    out.clear();
    p.GetItemData(CampaignItem::kGuitar, true, false, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]->Sym(0), Symbol("flyer"));
    out.clear();
    p.GetItemData(CampaignItem::kVideo, true, true, out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FAILS_WITH(p.FindSkinData(Symbol("nothing")), "Could not find data for skin nothing");
    // The check on the type fires for a kind of item that has no table to read from.
    EXPECT_FAILS_WITH(p.GetItemData(CampaignItem::kGameMode, false, false, out), "type < DIM(dataForType)");
}

TEST_F(ProfileStateTest, RecordsRoundTripAndRefuseDamage) {
    ProfileState p(*mData, 2);
    p.SetName("Zed");
    p.AddCash(1234);
    p.DoTutorial(2);
    SymbolVec awards;
    Finish(p, Symbol("s11"), 4, kDifficultyHard, awards);
    p.GetCampaign(kDifficultyHard).SetCharInfo(CharInfo{Symbol("grim"), Symbol("grim_a"), Symbol("scythe"), Symbol()});
    MemStream out;
    p.Save(out);
    // Empty flag, "Zed", tutorials, last difficulty, cash, four bands of four empty or set symbols.
    EXPECT_EQ(out.BufferSize(), 1 + 7 + 12 + 16 * 3 + (8 + 10 + 10 + 4));
    // The length 3 comes low byte first. After the name stand tutorials 2 and last difficulty 2,
    // which is hard. The comparison passes 16 explicitly because the zeros would otherwise end the
    // string early.
    const char kHead[] = {0, 3, 0, 0, 0, 'Z', 'e', 'd', 2, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::string(out.Buffer(), 16), std::string(kHead, 16));

    ProfileState back(*mData, 5);
    out.Seek(0, BinStream::kSeekBegin);
    ASSERT_TRUE(back.Load(out, 13));
    EXPECT_STREQ(back.GetName(), "Zed");
    EXPECT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.GetCash(), p.GetCash());
    EXPECT_EQ(back.GetTutorialsDone(), 2);
    EXPECT_EQ(back.GetLastDifficulty(), kDifficultyHard);
    EXPECT_EQ(back.GetCampaign(kDifficultyHard).GetCharInfo().mGuitar, Symbol("scythe"));

    // A last difficulty of 4 and a record cut inside the bands leave the profile as it was.
    std::string bytes(out.Buffer(), out.BufferSize());
    std::string badDiff = bytes;
    // Byte 12 is the low byte of the last difficulty: 1 for the flag, 7 for the name, 4 for the
    // tutorials. The value 4 is one past expert.
    badDiff[12] = 4;
    // The record ends in an empty symbol, four bytes of zero length, so one byte of it is left.
    // All before it reads well, which makes this the case where a half-applied load would show.
    std::string cut = bytes.substr(0, bytes.size() - 3);
    for (const std::string &bad : {badDiff, cut}) {
        ProfileState q(*mData, 6);
        MemStream in;
        in.Write(bad.data(), (int)bad.size());
        in.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        EXPECT_FALSE(q.Load(in, 13));
        EXPECT_STREQ(q.GetName(), "profile_6");
        EXPECT_TRUE(q.IsEmpty());
        // Hard's character data came intact before the cut, so a new campaign here shows that
        // bands are not applied as they are read.
        EXPECT_TRUE(q.GetCampaign(kDifficultyHard).IsNewCampaign());
    }

    // Item records of the profile's own items and of foreign names.
    MemStream items;
    p.SaveItemState(items, Symbol("plain"));
    p.SaveItemState(items, Symbol("s11"));
    // The two saves add up to one byte.
    EXPECT_EQ(items.BufferSize(), 1);
    items.Seek(0, BinStream::kSeekBegin);
    // A name the profile does not know still has its byte consumed, which keeps the stream in step
    // for whatever record follows; Eof confirms it.
    EXPECT_TRUE(back.LoadItemState(items, Symbol("gone"), CampaignItem::kGuitar, 13));
    EXPECT_TRUE(items.Eof());
}
