/*
 * Checks a single career item and the list that holds such items. The setters of a song accept a
 * rise and turn down a fall with a notice, while the passed state exists just for venues and
 * songs. Records are loaded from hand-written bytes and saved again, which pins their layout and
 * length for each kind of item tried. The last test covers picking items from a list by type and
 * by name.
 */
#include "MetaTestSupport.h"
#include "game/meta/CampaignItem.h"
#include "support/Bytes.h"
#include "utl/MemStream.h"

typedef MetaTest CampaignItemTest;

namespace {

// The flags are store, unlocked and encore in that order, so this is an open, ordinary career
// song.
CampaignItem Song(const char *name = "s11") { return CampaignItem(CampaignItem::kSong, Symbol(name), false, true, false); }

// Takes the length from the stream, because records contain zero bytes that would end a plain C
// string.
std::string Bytes(const MemStream &s) { return std::string(s.Buffer(), s.BufferSize()); }

}

TEST_F(CampaignItemTest, ScoresAndStarsOnlyRise) {
    NoticeCatcher notices;
    CampaignItem song = Song();
    song.SetHighScore(500);
    // An equal score is accepted silently; the 400 after it is what draws the first of the three
    // notices.
    song.SetHighScore(500);
    song.SetHighScore(400);
    EXPECT_EQ(song.GetHighScore(), 500);
    song.SetStars(5);
    song.SetStars(4);
    EXPECT_EQ(song.GetStars(), 5);
    song.SetTrickledStars(4);
    song.SetTrickledStars(3);
    EXPECT_EQ(song.GetTrickledStars(), 4);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Ignore score 400; it's less than 500\n",
                                                          "Ignore stars 4; it's less than 5\n",
                                                          "Ignore trickled stars 3; it's less than 4\n"}));

    // Gold stays through a rise of stars.
    CampaignItem gold = Song();
    gold.SetStars(3);
    gold.SetGold(true);
    gold.SetStars(5);
    EXPECT_EQ(gold.GetStars(), 5);
    EXPECT_TRUE(gold.IsGold());
}

TEST_F(CampaignItemTest, PassedIsForVenuesAndSongs) {
    NoticeCatcher notices;
    CampaignItem song = Song();
    EXPECT_FALSE(song.IsPassed());
    // A song has no passed state apart from its stars: passing one with none lifts it to three.
    song.SetPassed(true);
    EXPECT_TRUE(song.IsPassed());
    EXPECT_EQ(song.GetStars(), 3);
    song.SetStars(4);
    // A song cannot be unpassed. The call leaves the four stars and adds the one notice counted
    // below.
    song.SetPassed(false);
    EXPECT_EQ(song.GetStars(), 4);
    EXPECT_EQ(notices.Notices().size(), 1u);

    CampaignItem venue(CampaignItem::kVenue, Symbol("v1"), false, true, false);
    venue.SetPassed(true);
    EXPECT_TRUE(venue.IsPassed());
    venue.SetPassed(false);
    EXPECT_FALSE(venue.IsPassed());

    CampaignItem guitar(CampaignItem::kGuitar, Symbol("g"), false, true, false);
    EXPECT_FAILS_WITH(guitar.IsPassed(), "CampaignItem::IsPassed restricted to venues and songs!");
    EXPECT_FAILS_WITH(guitar.SetPassed(true), "CampaignItem::SetPassed restricted to venues and songs!");
}

// A song's record is seven bytes: flags, a four-byte score with the low byte first, stars,
// trickled stars. So e8 03 00 00 is 0x3e8, or 1000, and 0x84 is four stars with the top bit set
// for gold.
TEST_F(CampaignItemTest, RecordsOfEachType) {
    // A song with flags 3, score 1000, stars 4 with gold and trickled stars 4.
    const char kSong[] = {0x03, (char)0xe8, 0x03, 0x00, 0x00, (char)0x84, 0x04};
    MemStream in;
    in.Write(kSong, sizeof(kSong));
    in.Seek(0, BinStream::kSeekBegin);
    CampaignItem song(CampaignItem::kSong, Symbol("s15"), false, false, true);
    song.Load(in, 0);
    EXPECT_FALSE(in.Fail());
    EXPECT_TRUE(in.Eof());
    // Store and unlocked come from the record, since the constructor was given false for both.
    // Encore comes from the constructor and is not among the saved flags.
    EXPECT_TRUE(song.IsStore());
    EXPECT_TRUE(song.IsUnlocked());
    EXPECT_TRUE(song.IsEncore());
    EXPECT_EQ(song.GetHighScore(), 1000);
    EXPECT_EQ(song.GetStars(), 4);
    EXPECT_TRUE(song.IsGold());
    EXPECT_EQ(song.GetTrickledStars(), 4);
    MemStream out;
    song.Save(out);
    // Four stars pass the song, so the saved flags carry bit 2.
    EXPECT_EQ(Bytes(out), std::string("\x07\xe8\x03\x00\x00\x84\x04", 7));

    const struct {
        CampaignItem::Type type;
        unsigned char in;
        bool passed;
        unsigned char out;
    } kOneByte[] = {
        {CampaignItem::kVenue, 0x06, true, 0x06},
        {CampaignItem::kVenue, 0x01, false, 0x01},
        {CampaignItem::kGameMode, 0x07, false, 0x03},
        {CampaignItem::kSkin, 0x05, false, 0x01},
    };
    // Other types keep one byte. Its two low bits survive for all three types here, but bit 2,
    // passed, survives only for a venue: a game mode turns 0x07 into 0x03 and a skin 0x05 into
    // 0x01.
    for (const auto &c : kOneByte) {
        SCOPED_TRACE(c.type);
        MemStream s;
        // The 0x55 stands in for the next record; a position of 1 after loading proves it was left
        // unread.
        s << c.in << (unsigned char)0x55;
        s.Seek(0, BinStream::kSeekBegin);
        CampaignItem item(c.type, Symbol("x"), false, false, false);
        item.Load(s, 0);
        EXPECT_EQ(s.Tell(), 1);
        // Asking the other types whether they are passed would fail.
        if (c.type == CampaignItem::kVenue) {
            EXPECT_EQ(item.IsPassed(), c.passed);
        }
        MemStream back;
        item.Save(back);
        EXPECT_EQ(Bytes(back), std::string(1, (char)c.out));
    }
}

TEST_F(CampaignItemTest, ARecordCutShortFailsTheStream) {
    MemStream s;
    // The flags and just one of the four score bytes. The shortage shows on the stream, and the
    // item keeps the score of 70 it had.
    s << (unsigned char)0x02 << (unsigned char)0x10;
    s.Seek(0, BinStream::kSeekBegin);
    CampaignItem song = Song();
    song.SetHighScore(70);
    song.Load(s, 0);
    EXPECT_TRUE(s.Fail());
    EXPECT_EQ(song.GetHighScore(), 70);
    EXPECT_TRUE(song.IsUnlocked());
}

TEST_F(CampaignItemTest, ListLookups) {
    CampaignItemVec items;
    items.push_back(CampaignItem(CampaignItem::kGuitar, Symbol("g1"), false, true, false));
    items.push_back(CampaignItem(CampaignItem::kGuitar, Symbol("g2"), true, false, false));
    items.push_back(CampaignItem(CampaignItem::kGuitar, Symbol("g3"), false, false, false));
    items.push_back(CampaignItem(CampaignItem::kSkin, Symbol("k1"), true, true, false));
    items.push_back(Song("s11"));
    auto names = [](const CampaignItemVec &v) {
        std::string text;
        for (const CampaignItem &i : v) text += std::string(text.empty() ? "" : " ") + i.GetName().Str();
        return text;
    };
    // With neither flag the list gives the unlocked guitars. The first flag adds the locked ones,
    // and the second picks store items, even g2, which is still locked.
    EXPECT_EQ(names(items.GetByType(CampaignItem::kGuitar, false, false)), "g1");
    EXPECT_EQ(names(items.GetByType(CampaignItem::kGuitar, true, false)), "g1 g2 g3");
    EXPECT_EQ(names(items.GetByType(CampaignItem::kGuitar, false, true)), "g2");
    EXPECT_EQ(names(items.GetByType(CampaignItem::kSkin, false, true)), "k1");
    EXPECT_TRUE(items.Exists(Symbol("s11")));
    EXPECT_FALSE(items.Exists(Symbol("s99")));
    EXPECT_EQ(items.Find(Symbol("g3"))->GetName(), Symbol("g3"));
    // A name the list lacks: nothing, with a notice, in every build.
    NoticeCatcher notices;
    EXPECT_EQ(items.Find(Symbol("s99")), nullptr);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Item not found: s99\n"});
}
