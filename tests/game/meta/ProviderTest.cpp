// The front end's list providers over the tests' small career: rows, headers, blurbs, gaps and
// the gold and tick columns of the song list; the guitar, skin, character, video, store and
// practice-section rows.
#include "CareerRig.h"
#include "game/meta/CoopCampaign.h"
#include "game/meta/FrontEndProviders.h"
#include "game/meta/GuitarProvider.h"
#include "game/meta/PracticeSectionProvider.h"
#include "game/meta/SongProvider.h"
#include "render/Dir.h"
#include "render/Mat.h"

namespace {

// Each text differs from the others, so an expected string tells which entry was used.
const char *kProviderLang = "(song_header_v1 \"First\") (song_header_v2 \"Second\") (song_header_store \"Store\")"
                            "(song_quickplay \"Play any\") (song_old_venue \"Old\") (song_current_venue_encore \"Encore\")"
                            "(song_win_easy \"Beat %d of %d\") (song_win_other \"Win\")"
                            "(song_current_venue \"Beat %d more %s\") (full_song \"Full song\") (verse \"Verse\")"
                            "(grim \"Grim\") (stone \"Stone\")";

// Runs the providers over a career given seven venues, stone being the last. The song list is held
// by the fixture and rebuilt through Songs; the other providers are locals of the tests.
class ProviderTest : public CareerTest {
protected:
    void SetUp() override {
        // Assigned ahead of the base SetUp so that the texts are in place when it runs.
        mExtraLang = kProviderLang;
        CareerTest::SetUp();
        // The first text is the piece of the career to replace, the second what goes in its place.
        // The call also starts a fresh campaign, dropping songs beaten so far.
        UseCareer("(venues (stone))", "(venues (v1) (v2) (v3) (v4) (v5) (v6) (stone))");
        AddWorldTypes();
    }
    // The venues' world types beside the objects' types of the gameplay's configuration.
    void AddWorldTypes() {
        DataArray *objects = SystemConfig(Symbol("objects"));
        // Appended at the end, leaving the configuration's existing entries where they are.
        objects->Insert(objects->Size(),
                        DataNode(Parse("(WorldDir (types (v1) (v2) (v3) (v4) (v5) (v6) (stone (quickplay_only 1))))")->Array(0),
                                 kDataArray));
    }
    void TearDown() override {
        // The list is registered in the main directory, so it goes before the base takes its
        // surroundings down.
        mSongs.reset();
        CareerTest::TearDown();
    }
    // The song list of a career at the difficulty, the configured venue that of the song.
    SongProvider &Songs(const char *mode, Difficulty d, const char *song, bool quickplay = false) {
        // Configures the game before the rows are built, because InitData picks them by the
        // configured venue. The reference returned belongs to the fixture and dies at the next
        // call of Songs, so a test must stop using the earlier one from there on.
        Configure(mode, d, song);
        // Freed in a step of its own: a single reset(new ...) would construct the new list while
        // the old one still held the name song_provider.
        mSongs.reset();
        mSongs.reset(new SongProvider);
        // Set before InitData, since the mode decides which rows it gathers.
        mSongs->SetQuickplayMode(quickplay);
        mSongs->InitData(nullptr);
        return *mSongs;
    }
    std::string Rows(const SongProvider &p) {
        std::string text;
        for (int r = 0; r < p.NumData(); r++) text += std::string(text.empty() ? "" : " ") + p.GetSong(r).Str();
        return text;
    }
    // Beats all the venue's songs, encore included, directly in the campaign of that one
    // difficulty; no money or awards pass through a profile.
    void PassVenue(Difficulty d, const char *venue) {
        for (Symbol song : mCampaign->Data().GetSongsForVenue(Symbol(venue))) mCampaign->GetCampaign(d).CheatBeatSong(song, 1000);
    }
    std::unique_ptr<SongProvider> mSongs;
};

}

TEST_F(ProviderTest, SongRowsHeadersAndGaps) {
    SongProvider &p = Songs("career", kDifficultyMedium, "s11");
    // The provider puts itself in the main directory under this name, where scripts can find it.
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("song_provider", false), &p);
    EXPECT_EQ(Rows(p), "s11 s12 s13 s14 s15");
    // The locked encore is listed but not choosable; the blurb moves up off it.
    EXPECT_FALSE(p.IsActive(4));
    // A locked encore keeps its row but gives no name to show.
    EXPECT_STREQ(p.GetSongName(4), "");
    // The last argument is the slot within the row: 0 is the header, 1 the song's name.
    EXPECT_STREQ(p.Text(0, 0, 1), "One");
    // Five rows, the last being the locked encore, so the blurb lands on row 3.
    EXPECT_EQ(p.GetBlurbRow(), 3);
    EXPECT_STREQ(p.Text(0, 0, 0), "First");
    EXPECT_STREQ(p.Text(1, 0, 0), "");
    // The later venues' headers stay unknown and stop the count.
    EXPECT_EQ(p.Headers()[1].mFirstRow, -1);
    // Counts the headers met down to the row: v1's alone here.
    EXPECT_EQ(p.NumHeaders(4), 1);

    // The second venue unlocked, a store song bought: the second venue's songs are left out
    // while the configured venue is the first.
    PassVenue(kDifficultyMedium, "v1");
    mCampaign->GetCampaign(kDifficultyMedium).UnlockStoreSong(Symbol("st1"));
    // The rows are a snapshot; unlocking shows after the list is built again.
    p.InitData(nullptr);
    EXPECT_EQ(Rows(p), "s11 s12 s13 s14 s15 st1");
    // The configured venue is now v2, so its five songs come in between v1's and the store's. The
    // earlier `p` is gone after this call.
    SongProvider &q = Songs("career", kDifficultyMedium, "s21");
    EXPECT_EQ(Rows(q), "s11 s12 s13 s14 s15 s21 s22 s23 s24 s25 st1");
    const struct {
        int row;
        float gap;
        const char *header;
    } kRows[] = {{3, 0.0f, ""}, {4, 40.0f, ""}, {5, 0.0f, "Second"}, {9, 40.0f, ""}, {10, 0.0f, "Store"}, {11, 0.0f, ""}};
    // A gap of 40 follows the last song of a group when another group comes after it, at rows 4
    // and 9; the header stands on the next group's first row, 5 and 10. Row 11 is one past the end
    // and answers with no gap and no header.
    for (const auto &c : kRows) {
        EXPECT_EQ(q.GapSize(c.row), c.gap) << c.row;
        EXPECT_STREQ(q.GetHeader(c.row), c.header) << c.row;
    }
    // Headers stand at rows 0, 5 and 10; the store's own at row 10 is not in the count.
    EXPECT_EQ(q.NumHeaders(10), 2);
    // Before the first store song, off the locked encore.
    EXPECT_EQ(q.GetBlurbRow(), 8);
    EXPECT_EQ(q.GetIndex(Symbol("st1")), 10);
    EXPECT_EQ(q.DataIndex(Symbol("s99")), -1);
    // Past the last row: null and the empty symbol, with a notice.
    NoticeCatcher notices;
    // Row 11 is the first invalid one, as the rows run from 0 to 10; the next line tries the other
    // end.
    EXPECT_EQ(q.GetSongData(11), nullptr);
    EXPECT_EQ(q.GetSong(-1), Symbol());
    EXPECT_EQ(notices.Notices().size(), 2u);
}

TEST_F(ProviderTest, StoreSongsSitTogether) {
    for (const char *song : {"st1", "st2"}) mCampaign->GetCampaign(kDifficultyMedium).UnlockStoreSong(Symbol(song));
    SongProvider &p = Songs("career", kDifficultyMedium, "s11");
    // Songs makes a new provider, so store mode is set after it and the rows are built a second
    // time.
    mSongs->SetStoreMode(true);
    p.InitData(nullptr);
    EXPECT_EQ(Rows(p), "st1 st2");
    // Two songs of one group have no gap between them, and the single header is on the first.
    EXPECT_EQ(p.GapSize(0), 0.0f);
    EXPECT_STREQ(p.GetHeader(0), "Store");
    // A store song first: the blurb is on the last row.
    EXPECT_EQ(p.GetBlurbRow(), 1);
}

TEST_F(ProviderTest, CareerBlurbs) {
    // `passed` lists venues beaten in full beforehand, separated by spaces. `encore` asks for the
    // configured venue's first four songs to be beaten, leaving its encore as the one to play.
    const struct {
        Difficulty d;
        const char *song;
        const char *passed;
        bool encore;
        const char *blurb;
    } kCases[] = {
        // Required songs less one still to beat on medium, all of them on easy.
        {kDifficultyMedium, "s11", "", false, "Beat 2 more %s"},
        {kDifficultyEasy, "s11", "", false, "Beat 3 more %s"},
        {kDifficultyMedium, "s11", "", true, "Encore"},
        {kDifficultyMedium, "s11", "v1", false, "Old"},
        // The last venue: easy's is the fifth.
        {kDifficultyEasy, "s51", "v1 v2 v3 v4", false, "Beat 4 of 4"},
        {kDifficultyHard, "s61", "v1 v2 v3 v4 v5", true, "Win"},
        {kDifficultyHard, "s61", "v1 v2 v3 v4 v5", false, "Beat 4 more %s"},
        {kDifficultyEasy, "s51", "v1 v2 v3 v4 v5", false, ""},
    };
    for (const auto &c : kCases) {
        // Each case needs a fresh career: the win case beats s61 to s64 on hard, and the case
        // after it expects all four still to do on the same difficulty.
        UseCareer("(venues (stone))", "(venues (v1) (v2) (v3) (v4) (v5) (v6) (stone))");
        std::string passed = c.passed;
        // Walks the words: `at` moves to just past the next space, or to the end when there is
        // none. For "v1 v2" it takes 0, then 3, then 5 and stops; an empty string skips the loop.
        for (size_t at = 0; at < passed.size(); at = passed.find(' ', at) == std::string::npos ? passed.size() : passed.find(' ', at) + 1)
            PassVenue(c.d, passed.substr(at, passed.find(' ', at) - at).c_str());
        Configure("career", c.d, c.song);
        Symbol venue = TheGameConfig->GetVenue();
        // The venue's digit is the second character of the song's name, so "s61" gives s64 here
        // and s61 to s63 below.
        if (c.encore) mCampaign->GetCampaign(c.d).CheatBeatSong(Symbol(MakeString("s%c4", c.song[1])), 1000);
        if (c.encore) {
            for (int i = 1; i <= 3; i++) mCampaign->GetCampaign(c.d).CheatBeatSong(Symbol(MakeString("s%c%d", c.song[1], i)), 1000);
        }
        // Built once the campaign is in its final state, because the blurb depends on the songs
        // beaten.
        SongProvider &p = Songs("career", c.d, c.song);
        ASSERT_GE(p.GetBlurbRow(), 0) << c.song;
        EXPECT_STREQ(p.GetBlurb(p.GetBlurbRow()), c.blurb) << c.d << " " << c.song << " " << c.passed << " " << venue.Str();
        // The blurb belongs to its own row; the row above it has none.
        EXPECT_STREQ(p.GetBlurb(p.GetBlurbRow() - 1), "");
    }
}

TEST_F(ProviderTest, ColumnsInCareerQuickplayAndCoop) {
    CampaignState &medium = mCampaign->GetCampaign(kDifficultyMedium);
    // Three states for the columns: s11 beaten with gold, s12 beaten without, and the rest
    // untouched.
    medium.CheatBeatSong(Symbol("s11"), 2000000);
    medium.CheatGoldSong(Symbol("s11"));
    medium.CheatBeatSong(Symbol("s12"), 1234);
    mCampaign->GetProfile(0).SetName("Alma");
    // Stands in the test body and holds the materials, which the list looks up by name.
    RndDir dir;
    RndMat *check = new RndMat;
    check->SetName("checkmark.mat", &dir);
    SongProvider &p = Songs("career", kDifficultyMedium, "s11");
    // Songs built the list with no directory, so it is built again with one for the materials to
    // be found in.
    p.InitData(&dir);
    // A gold five-star song shows its material instead of stars; the material it names is
    // missing here.
    {
        NoticeCatcher notices;
        // The material's name carries the star count, 5 here. When it is missing the cell is null
        // and a notice names it.
        EXPECT_EQ(p.Mat(0, 0, 3), nullptr);
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Could not find stars_gold_5.mat"});
    }
    // Created after InitData and found all the same, so this material is looked up when the cell
    // is asked for.
    RndMat *gold = new RndMat;
    gold->SetName("stars_gold_5.mat", &dir);
    // Slot 2 has the stars as text, 3 the gold material, 4 the score and 5 the tick. Row 0 leaves
    // the star text empty because the gold material takes its place; row 1 shows three asterisks;
    // row 2 was not beaten and is blank throughout.
    const struct {
        int row;
        const char *stars;
        const char *score;
        RndMat *tick;
        RndMat *gold;
    } kCareer[] = {{0, "", "2000000", check, gold}, {1, "***", "1234", check, nullptr}, {2, "", "", nullptr, nullptr}};
    for (const auto &c : kCareer) {
        EXPECT_STREQ(p.Text(c.row, 0, 2), c.stars) << c.row;
        EXPECT_STREQ(p.Text(c.row, 0, 4), c.score) << c.row;
        EXPECT_EQ(p.Mat(c.row, 0, 5), c.tick) << c.row;
        EXPECT_EQ(p.Mat(c.row, 0, 3), c.gold) << c.row;
    }
    // Quickplay's columns are empty outside co-op.
    SongProvider &q = Songs("quickplay", kDifficultyMedium, "s11", true);
    q.InitData(&dir);
    for (int row = 0; row < q.NumData(); row++) {
        EXPECT_STREQ(q.Text(row, 0, 2), "") << row;
        EXPECT_STREQ(q.Text(row, 0, 4), "") << row;
        EXPECT_EQ(q.Mat(row, 0, 5), nullptr) << row;
        EXPECT_EQ(q.Mat(row, 0, 3), nullptr) << row;
    }
    EXPECT_STREQ(q.GetBlurb(q.GetBlurbRow()), "Play any");
    mCampaign->Coop().CheatBeatSong(Symbol("s12"), 777);
    // The list is not built again: changing the mode is enough for the columns to read the co-op
    // campaign.
    SetMode("multi_coop");
    EXPECT_STREQ(q.Text(1, 0, 4), "777");
    EXPECT_EQ(q.Mat(1, 0, 5), check);
    // Row 0 has a career score of 2000000, yet co-op keeps its own results and has none for it.
    EXPECT_STREQ(q.Text(0, 0, 4), "");
    {
        NoticeCatcher notices;
        // A slot the list does not know gives an empty text and a notice; the newline is part of
        // that notice.
        EXPECT_STREQ(q.Text(0, 0, 7), "");
        EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Unknown slot 7\n"});
    }
}

TEST_F(ProviderTest, SongVerbsAndInstruments) {
    // Gives s11 a guitar on track 0 and a bass on track 1 for the instrument verbs below; done
    // before the list is built.
    UseCareer("(s11 (name \"One\"))", "(s11 (name \"One\") (song (tracks ((guitar 0) (bass 1)))))");
    SongProvider &p = Songs("career", kDifficultyMedium, "s11");
    // The cases run in order on one list and build on each other: quickplay is read as 0, set, and
    // read as 1, and after init_data the length has gone from 5 to 10.
    const struct {
        const char *msg;
        const char *answer;
    } kCases[] = {{"(x list_length)", "5"},
                  {"(x get_text 0)", "One"},
                  {"(x get_symbol 1)", "s12"},
                  {"(x num_headers 2)", "1"},
                  {"(x has_instrument s11 bass)", "1"},
                  {"(x has_instrument s11 drum)", "0"},
                  {"(x track_num_of_instrument s11 bass)", "1"},
                  {"(x get_instrument s11 0)", "guitar"},
                  {"(x get_quickplay)", "0"},
                  {"(x set_quickplay 1)", "0"},
                  {"(x get_quickplay)", "1"},
                  {"(x init_data)", "0"},
                  {"(x list_length)", "10"}};
    // The first element of a message is a placeholder for the receiver; the verb is the second and
    // its arguments follow.
    for (const auto &c : kCases) EXPECT_EQ(Printed(p.Handle(Parse(c.msg)->Array(0), true), false), c.answer) << c.msg;
    NoticeCatcher notices;
    // An unknown verb is answered as unhandled and, as the second argument is true, a notice names
    // it.
    EXPECT_EQ(p.Handle(Parse("(x nothing)")->Array(0), true).Type(), kDataUnhandled);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Unhandled msg: nothing"});
}

TEST_F(ProviderTest, GuitarListsAndSkins) {
    Configure("career", kDifficultyMedium, "s11");
    SelectGuitarProvider guitars;
    guitars.InitData(nullptr);
    std::string names;
    // Locked guitars are left out altogether: flyer, which is for sale, and the battleaxe.
    EXPECT_EQ(Names(guitars.GetGuitars()), "plain scythe golden medium_prize");
    guitars.SetType(Symbol("bass"));
    // Type, character and mode take effect at the next InitData, hence the call after each change.
    guitars.InitData(nullptr);
    EXPECT_EQ(Names(guitars.GetGuitars()), "thumper");
    // Grim plays only the scythe, whatever else is unlocked or the instrument.
    guitars.SetCharacter(Symbol("grim"));
    guitars.InitData(nullptr);
    EXPECT_EQ(Names(guitars.GetGuitars()), "scythe");
    guitars.SetCharacter(Symbol("axel"));
    guitars.SetType(Symbol("guitar"));
    guitars.SetQuickplayMode(true);
    guitars.InitData(nullptr);
    // Axel has no guitar of his own to hold him to, so quickplay gives the same four as the career
    // did at the start.
    EXPECT_EQ(Names(guitars.GetGuitars()), "plain scythe golden medium_prize");
    EXPECT_EQ(guitars.GetIndex(Symbol("golden")), 2);
    EXPECT_STREQ(guitars.Text(0, 0, 0), "plain");

    // Skins: only the unlocked ones are choosable, all are valid.
    EXPECT_EQ(guitars.NumSkinElements(Symbol("flyer")), 0);
    EXPECT_EQ(guitars.TotalNumSkinElements(Symbol("flyer")), 1);
    EXPECT_TRUE(guitars.IsValidSkin(Symbol("flyer"), Symbol("flyer_red")));
    // A skin is valid with the guitar it was made for, locked or not; flyer_red does not go with
    // plain.
    EXPECT_FALSE(guitars.IsValidSkin(Symbol("plain"), Symbol("flyer_red")));
    EXPECT_EQ(guitars.GetSkinIndex(Symbol("plain"), Symbol("plain_red")), 1);
    EXPECT_EQ(guitars.GetGuitarSkin(Symbol("plain"), 0), Symbol("plain_blue"));
    NoticeCatcher notices;
    // plain has two skins, so index 2 is the first past the end: an empty symbol and a notice, not
    // a failure.
    EXPECT_EQ(guitars.GetGuitarSkin(Symbol("plain"), 2), Symbol());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Guitar plain: index 2 is not < 2"});
}

TEST_F(ProviderTest, StoreGuitarsAndSkins) {
    Configure("career", kDifficultyHard, "s11");
    // Puts scythe and golden on the store's list, two guitars that are otherwise won on the expert
    // tour. The game is configured again afterwards because this replaces the career.
    UseCareer("(guitar (flyer 300) (bass_shop 250))", "(guitar (flyer 300) (bass_shop 250) (scythe 1) (golden 2))");
    Configure("career", kDifficultyHard, "s11");
    StoreGuitarProvider store;
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("store_guitar_provider", false), &store);
    store.InitData(nullptr);
    // The store's list keeps the order of the career's text, guitars and basses together.
    EXPECT_EQ(Names(store.GetGuitars()), "flyer bass_shop scythe golden");
    // The last two rows are listed but out of stock, and name difficulty 3, expert, where they are
    // to be won; goods on plain sale answer 0.
    const struct {
        int row;
        bool inStock;
        const char *type;
        int difficulty;
    } kRows[] = {{0, true, "guitar", 0}, {1, true, "bass", 0}, {2, false, "guitar", 3}, {3, false, "guitar", 3}};
    for (const auto &c : kRows) {
        EXPECT_EQ(store.InStock(c.row), c.inStock) << c.row;
        EXPECT_EQ(store.GetType(c.row), Symbol(c.type)) << c.row;
        EXPECT_EQ(store.GetDifficulty(c.row), c.difficulty) << c.row;
    }
    // All access puts the prize guitars in stock at once, without another InitData; it is switched
    // off again so the checks below see the ordinary store.
    mCampaign->SetAllAccess(true);
    EXPECT_TRUE(store.InStock(2));
    mCampaign->SetAllAccess(false);
    EXPECT_EQ(Printed(store.Handle(Parse("(x get_symbol 1)")->Array(0), true), false), "bass_shop");
    EXPECT_EQ(Printed(store.Handle(Parse("(x in_stock 0)")->Array(0), true)), "1");
    // Four rows, so index 4 is the first refused. Here a bad row is a failure, unlike the song
    // list's notice.
    EXPECT_FAILS_WITH(store.InStock(4), "( 0) <= (index) && (index) < ( mGuitars.size())");

    // Store skins whose guitar is owned.
    StoreSkinProvider skins;
    skins.InitData(nullptr);
    // flyer_red is for sale, but nobody owns a flyer yet, so there is nothing to offer.
    EXPECT_EQ(skins.NumData(), 0);
    mCampaign->AddCash(500);
    mCampaign->BuyItem(Symbol("flyer"), 300);
    // Buying the flyer reaches the list when it is built again, and its skin appears.
    skins.InitData(nullptr);
    EXPECT_EQ(skins.NumData(), 1);
    EXPECT_EQ(skins.GetSkin(0), Symbol("flyer_red"));
    EXPECT_EQ(skins.GetGuitar(0), Symbol("flyer"));
    EXPECT_STREQ(skins.Text(0, 0, 0), "flyer_red");
    NoticeCatcher notices;
    // A skin no guitar claims gives the empty symbol and a notice.
    EXPECT_EQ(skins.GetOwnerGuitar(Symbol("nowhere")), Symbol());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Didn't find guitar for skin nowhere"});
}

TEST_F(ProviderTest, CharactersVideosVenuesAndStoreItems) {
    Configure("career", kDifficultyMedium, "s11");
    CharacterProvider chars;
    chars.InitData(nullptr);
    ASSERT_EQ(chars.NumData(), 2);
    EXPECT_STREQ(chars.Text(0, 0, 3), "Grim");
    EXPECT_TRUE(chars.IsActive(0));
    // Outside store mode a character still for sale is listed but cannot be chosen.
    EXPECT_FALSE(chars.IsActive(1));
    EXPECT_EQ(chars.GetIndex(Symbol("axel")), 1);
    EXPECT_EQ(chars.GetIndex(Symbol("nobody")), -1);
    // NumOutfits counts the unlocked outfits, so grim has 1, while GetCharacterOutfit answers by
    // position and gives grim_b though it is locked. An unknown character counts one outfit and
    // has an empty second.
    const struct {
        const char *character;
        int outfits;
        const char *second;
    } kChars[] = {{"grim", 1, "grim_b"}, {"axel", 2, "axel_b"}, {"nobody", 1, ""}};
    for (const auto &c : kChars) {
        EXPECT_EQ(chars.NumOutfits(Symbol(c.character)), c.outfits) << c.character;
        EXPECT_EQ(chars.GetCharacterOutfit(Symbol(c.character), 1), Symbol(c.second)) << c.character;
    }
    // Store mode lists the characters for sale, which leaves axel alone; like the other modes it
    // needs InitData to show.
    chars.Handle(Parse("(x set_store_mode 1)")->Array(0), true);
    chars.InitData(nullptr);
    EXPECT_EQ(chars.NumData(), 1);
    EXPECT_EQ(chars.GetCharacter(0), Symbol("axel"));
    // The store's entry has no outfits of its own.
    EXPECT_EQ(chars.NumOutfits(Symbol("axel")), 0);

    // Edits the shared configuration itself, so the file must be added before the video list is
    // built from it.
    DataArray *vid1 = SystemConfig(Symbol("store"), Symbol("video"), Symbol("vid1"));
    vid1->Insert(vid1->Size(), DataNode(Parse("(file movies/one)")->Array(0), kDataArray));
    VideoProvider videos;
    videos.InitData(nullptr);
    EXPECT_EQ(videos.NumData(), 2);
    EXPECT_STREQ(videos.Text(1, 0, 0), "vid2");
    EXPECT_EQ(videos.GetVideoFile(Symbol("vid1")), Symbol("movies/one"));
    EXPECT_EQ(Printed(videos.Handle(Parse("(x get_video_file vid1)")->Array(0), true), false), "movies/one");
    // Two videos, so index 2 is the first refused.
    EXPECT_FAILS_WITH(videos.GetVideoData(2), "index < mVideos.size()");

    VenueProvider venues;
    venues.InitData(nullptr);
    // The six numbered venues and stone, in the order of the career's list.
    EXPECT_EQ(venues.NumData(), 7);
    EXPECT_STREQ(venues.Text(6, 0, 0), "Stone");
    EXPECT_EQ(venues.GetIndex(Symbol("v2")), 1);
    EXPECT_EQ(Printed(venues.Handle(Parse("(x get_venue 0)")->Array(0), true), false), "v1");
    // This provider has no list_length verb; with false as the second argument it just answers
    // unhandled.
    EXPECT_EQ(venues.Handle(Parse("(x list_length)")->Array(0), false).Type(), kDataUnhandled);
    TheGameConfig->SetVenue(Symbol("v3"));
    // The configured venue's index counts from 0 in the same order, so v3 is 2.
    EXPECT_EQ(TheGameConfig->GetVenueIndex(), 2);

    StoreItemProvider items;
    // No InitData is called here: the list answers from the category as soon as that is set.
    items.SetCategory(Symbol("guitar"));
    const struct {
        const char *msg;
        const char *answer;
    } kItems[] = {{"(x list_length)", "2"}, {"(x get_symbol 1)", "bass_shop"}, {"(x get_text 0)", "flyer"},
                  {"(x set_category video)", "0"}, {"(x get_symbol 0)", "vid1"}};
    // Order matters: the fourth case changes the category to video, so the last one reads from a
    // different list than those before it.
    for (const auto &c : kItems) EXPECT_EQ(Printed(items.Handle(Parse(c.msg)->Array(0), true), false), c.answer) << c.msg;
    NoticeCatcher notices;
    // The category is still video, which has two items, so row 2 is past the end.
    EXPECT_EQ(items.GetItem(2), Symbol());
    EXPECT_EQ(notices.Notices().size(), 1u);
}

TEST_F(ProviderTest, PracticeSections) {
    PracticeSectionProvider p;
    // The four numbers after the name are start and end in ticks, then in milliseconds. The last
    // is a mark that closes the section's row when it is not 0.
    std::vector<PracticeSection> sections = {{Symbol("intro"), 0, 960, 0, 1000, 1},
                                             {Symbol("verse"), 960, 1920, 1000, 2000, 0},
                                             {Symbol("outro"), 1920, 2880, 2000, 3000, 1}};
    p.SetSections(sections, 2880, 3000);
    // The whole song takes row 0, so section i stands at row i + 1.
    EXPECT_EQ(p.NumData(), 4);
    EXPECT_EQ(p.DataSymbol(0), Symbol("full_song"));
    EXPECT_STREQ(p.Text(0, 0, 0), "Full song");
    EXPECT_STREQ(p.Text(2, 0, 0), "Verse");
    EXPECT_EQ(p.DataIndex(Symbol("outro")), 3);
    // A section includes its start tick and excludes its end: 959 is still in the first, 960
    // already in the second. Before 0 and from 2880 on there is no section.
    const struct {
        int tick;
        int section;
    } kTicks[] = {{-1, -1}, {0, 0}, {959, 0}, {960, 1}, {2879, 2}, {2880, -1}};
    for (const auto &c : kTicks) EXPECT_EQ(p.GetSectionAtTick(c.tick), c.section) << c.tick;
    // The marks 1, 0, 1 close rows 1 and 3; the whole song's row is open.
    const bool kActive[] = {true, false, true, false};
    for (int row = 0; row < 4; row++) EXPECT_EQ(p.IsActive(row), kActive[row]) << row;
    // With a start chosen, the rows are for the end: the whole song is no longer on offer, while
    // the verse still is.
    p.Handle(Parse("(x set_start_section 0)")->Array(0), true);
    EXPECT_FALSE(p.IsActive(0));
    EXPECT_FALSE(p.IsActive(1));
    EXPECT_TRUE(p.IsActive(2));

    // The pair is the first and last section chosen. The answer is the section after the last, so
    // (0 1) gives outro; after the outro, or with the whole song as -1, there is none.
    const struct {
        const char *chosen;
        const char *after;
    } kAfter[] = {{"(-1 -1)", ""}, {"(0 0)", "verse"}, {"(0 1)", "outro"}, {"(1 2)", ""}};
    for (const auto &c : kAfter) {
        TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse(c.chosen)->Array(0), kDataArray));
        EXPECT_EQ(p.Handle(Parse("(x section_after_last)")->Array(0), true).Sym(), Symbol(c.after)) << c.chosen;
    }
    // Negative indices share one section object, the whole song's.
    EXPECT_EQ(&p.GetSection(-1), &p.GetSection(-5));
    EXPECT_FAILS_WITH(p.GetSection(3), "index < NumSections()");
}

TEST_F(ProviderTest, PracticeSectionsFromTheConfiguredSongsChart) {
    // A tick is a millisecond; player 0's gems in the verse (one just before its end) and the
    // outro, none in the intro.
    SongWriter w;
    w.Tempo(0, 125);
    w.Section(0, "intro");
    w.Section(1000, "verse");
    w.Section(2000, "outro");
    int guitar = w.Part("PART GUITAR");
    // The same gems go into all four difficulties, so the result does not hang on the one
    // configured below.
    for (int d = 0; d < 4; d++) {
        w.Gem(guitar, d, 1200, 15, 1);
        w.Gem(guitar, d, 1995, 15, 2);
        w.Gem(guitar, d, 2985, 15, 4);
    }
    MidiLoaderPanel loader;
    loader.SetBuffer(w.Bytes());
    // The song's tracks put the guitar on track 0, and player 0 is given that instrument, which
    // ties the gems above to the player.
    TheGameConfig->SetSongData(Symbol("song"), Parse("(song (song (midi_file \"song.mid\") (tracks ((guitar 0)))))")->Array(0));
    TheGameConfig->GetPlayerConfig(0)->SetDifficulty(kDifficultyExpert);
    TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("guitar"));
    // One digit per row, the whole song first. Player 0 has gems in the verse and outro, so only
    // the intro is closed; this test gives player 1 no instrument, and with two players no single
    // section is open.
    const struct {
        int players;
        const char *active;
    } kCases[] = {{1, "1011"}, {2, "1000"}};
    for (const auto &c : kCases) {
        TheGameConfig->SetNumPlayers(c.players);
        // Each pass hands the loader the chart again, so neither depends on what the previous
        // InitData left there.
        loader.SetBuffer(w.Bytes());
        PracticeSectionProvider p;
        p.InitData(nullptr);
        ASSERT_EQ(p.NumData(), 4) << c.players;
        EXPECT_EQ(p.DataSymbol(2), Symbol("verse"));
        // The whole song, section -1, ends where the last section, the outro, does.
        EXPECT_EQ(p.GetSection(-1).mEndMs, p.GetSection(2).mEndMs) << c.players;
        std::string active;
        for (int row = 0; row < p.NumData(); row++) active += p.IsActive(row) ? "1" : "0";
        EXPECT_EQ(active, c.active) << c.players;
        // Reading the chart leaves no global parser manager behind for whatever runs next.
        EXPECT_EQ(TheMidiParserMgr, nullptr);
    }
}
