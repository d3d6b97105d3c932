/*
 * Checks how finished co-op songs turn into kept scores, stars and unlocked basses, and how those
 * records survive a save. Each test builds its own CoopCampaign over the fixture's CampaignData
 * and feeds it through FinishSong, which returns true when it records a result and reports newly
 * won basses through the awards list. The save test writes the records to a memory stream, alters
 * the bytes and loads them into a second campaign.
 */
#include "MetaTestSupport.h"
#include "game/meta/CoopCampaign.h"
#include "utl/MemStream.h"

namespace {

class CoopCampaignTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        mData.reset(new CampaignData);
    }
    void TearDown() override {
        mData.reset();
        MetaTest::TearDown();
    }
    std::unique_ptr<CampaignData> mData;
};

std::string Joined(const SymbolVec &syms) {
    std::string text;
    for (Symbol s : syms) text += std::string(text.empty() ? "" : " ") + s.Str();
    return text;
}

}

TEST_F(CoopCampaignTest, BassesUnlockOnTheFifthSongAtFourStars) {
    CoopCampaign coop(*mData);
    EXPECT_TRUE(coop.IsBassUnlocked(Symbol("bass_shop")));
    EXPECT_FALSE(coop.IsBassUnlocked(Symbol("thumper")));
    EXPECT_EQ(coop.Songs().size(), 32u);
    EXPECT_EQ(coop.Basses().size(), 2u);
    SymbolVec awards;
    // Store songs never count, whatever their stars.
    for (const char *s : {"st1", "st2"}) EXPECT_TRUE(coop.FinishSong(Symbol(s), 9000, 5, false, awards));
    // Three songs at four stars count, s14 at three stars does not, and s21 at five makes four, so
    // s15 is the fifth that counts.
    for (const char *s : {"s11", "s12", "s13"}) coop.FinishSong(Symbol(s), 9000, 4, false, awards);
    coop.FinishSong(Symbol("s14"), 9000, 3, false, awards);
    EXPECT_TRUE(awards.empty());
    coop.FinishSong(Symbol("s21"), 9000, 5, false, awards);
    EXPECT_TRUE(awards.empty());
    EXPECT_TRUE(coop.FinishSong(Symbol("s15"), 9000, 4, false, awards));
    EXPECT_EQ(Joined(awards), "thumper");
    EXPECT_TRUE(coop.IsBassUnlocked(Symbol("thumper")));
    EXPECT_TRUE(coop.IsSongPassed(Symbol("s14")));
    EXPECT_EQ(coop.GetStars(Symbol("s21")), 5);
}

TEST_F(CoopCampaignTest, ALowerScoreRecordsOnlyAFullHitOnExpert) {
    CoopCampaign coop(*mData);
    SymbolVec awards;
    EXPECT_TRUE(coop.FinishSong(Symbol("s11"), 5000, 4, false, awards));
    // The lower score loses even with an extra star: the 5000 points and the 4 stars both stay.
    EXPECT_FALSE(coop.FinishSong(Symbol("s11"), 4000, 5, false, awards));
    EXPECT_EQ(coop.GetHighScore(Symbol("s11")), 5000);
    EXPECT_EQ(coop.GetStars(Symbol("s11")), 4);
    // Differs from the call before only in the fourth argument, which turns the song gold yet
    // leaves the stored 5000 alone.
    EXPECT_TRUE(coop.FinishSong(Symbol("s11"), 4000, 5, true, awards));
    EXPECT_TRUE(coop.IsSongGolded(Symbol("s11")));
    EXPECT_EQ(coop.GetHighScore(Symbol("s11")), 5000);
    NoticeCatcher notices;
    EXPECT_FALSE(coop.FinishSong(Symbol("elsewhere"), 4000, 5, true, awards));
    EXPECT_FALSE(coop.IsBassUnlocked(Symbol("plain")));
    EXPECT_EQ(notices.Notices().size(), 2u);

    coop.CheatBeatSong(Symbol("s12"), 1000000);
    coop.CheatBeatSong(Symbol("s13"), 10);
    EXPECT_EQ(coop.GetStars(Symbol("s12")), 5);
    EXPECT_EQ(coop.GetStars(Symbol("s13")), 3);
    coop.CheatGoldSong(Symbol("s13"));
    EXPECT_TRUE(coop.IsSongGolded(Symbol("s13")));
}

TEST_F(CoopCampaignTest, RecordsMatchByPositionAndStayInStep) {
    CoopCampaign coop(*mData);
    SymbolVec awards;
    for (const char *s : {"s11", "s12", "s13", "s14", "s15"}) coop.FinishSong(Symbol(s), 7000, 4, false, awards);
    MemStream out;
    coop.Save(out);
    // A four-byte count, then seven bytes for each of the 32 songs: 228 bytes.
    EXPECT_EQ(out.BufferSize(), 4 + 32 * 7);
    // Two records more than the list, then what follows in the save.
    std::string bytes(out.Buffer(), out.BufferSize());
    // The count is stored low byte first, so changing one byte turns 32 into 34.
    bytes[0] = 34;
    // The explicit length of 14 keeps the zero bytes, where a plain C string would end.
    bytes += std::string("\x02\x01\x00\x00\x00\x05\x05" "\x02\x01\x00\x00\x00\x05\x05", 14);
    bytes += "next";
    MemStream in;
    in.Write(bytes.data(), (int)bytes.size());
    in.Seek(0, BinStream::kSeekBegin);
    CoopCampaign back(*mData);
    EXPECT_TRUE(back.Load(in, 13));
    // Load has to consume both surplus records and stop right before the four bytes of "next", or
    // the next reader would start in the wrong place.
    EXPECT_EQ(in.Tell(), (int)bytes.size() - 4);
    EXPECT_EQ(back.GetHighScore(Symbol("s13")), 7000);
    // Basses follow the loaded songs, without awards.
    EXPECT_TRUE(back.IsBassUnlocked(Symbol("thumper")));

    MemStream none;
    none << 0;
    none.Seek(0, BinStream::kSeekBegin);
    CoopCampaign empty(*mData);
    EXPECT_TRUE(empty.Load(none, 13));
    EXPECT_FALSE(empty.IsBassUnlocked(Symbol("thumper")));

    MemStream cut;
    // Promises three records but holds a single byte of the first, so Load must report failure.
    cut << 3 << (unsigned char)2;
    cut.Seek(0, BinStream::kSeekBegin);
    EXPECT_FALSE(empty.Load(cut, 13));
}
