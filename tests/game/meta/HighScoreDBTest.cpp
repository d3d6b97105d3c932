/*
 * Checks the score lists, one per song and difficulty, in three ways: directly on a list, through
 * script verbs, and through saved records of the current and two older layouts. The verbs take no
 * song or difficulty; they work on TheGameConfig's current song and player 0's difficulty, so the
 * tests set those first. New lists are filled with placeholder names from TheLocale, which is why
 * the fixture prepares the configuration and the locale before a test builds its own database.
 */
#include "MetaTestSupport.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/HighScoreDB.h"
#include "obj/Locale.h"
#include "utl/MemStream.h"

namespace {

// The placeholder names come from the language files, so the configuration is a file here.
class HighScoreDBTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        mDir.Write("config/lang/hs.dta", "(highscore_dummy_0 \"Ann\") (highscore_dummy_1 \"Bo\") (highscore_dummy_2 \"Cy\")"
                                         "(highscore_dummy_3 \"Di\") (highscore_dummy_4 \"Ed\")");
        // The locale path is relative to this file's folder: lang/hs.dta is the config/lang/hs.dta
        // written above.
        mDir.Write("config/root.dta", std::string("(locale lang/hs.dta)") + kMetaCampaign);
        ArrayRef root(DataReadFile("config/root.dta"));
        ASSERT_TRUE(root.Get());
        SetSystemConfig(root.Get());
        // Needs the system configuration just installed, which names the language file.
        TheLocale.Init();
        mConfig.reset(new GameConfig);
        mSong = Parse("(s12)");
        TheGameConfig->SetSongData(Symbol("s12"), mSong->Array(0));
    }
    void TearDown() override {
        mConfig.reset();
        TheLocale.Terminate();
        MetaTest::TearDown();
    }
    std::string ListText(HighScoreList &list) {
        std::string text;
        for (int i = 0; i < HighScoreList::kNumScores; i++)
            text += std::string(text.empty() ? "" : ", ") + list.GetEntry(i).mName + " " + std::to_string(list.GetEntry(i).mScore);
        return text;
    }
    ScratchDir mDir{"highscores"};
    std::unique_ptr<GameConfig> mConfig;
    DataArray *mSong = nullptr;
};

}

TEST_F(HighScoreDBTest, ScoresEnterInFrontOfTheFirstLowerOne) {
    HighScoreDB db(Syms({"s12"}));
    HighScoreList &list = db.Find(Symbol("s12"))->GetList(kDifficultyMedium);
    EXPECT_EQ(ListText(list), "Ann 50000, Bo 40000, Cy 30000, Di 20000, Ed 10000");
    // A score must beat an entry to take its place, and a tie goes behind it: 50000 gets index 1,
    // and 10000, equal to the last entry, gets -1 for no place.
    const struct {
        int score;
        int index;
    } kCases[] = {{10000, -1}, {10001, 4}, {50000, 1}, {50001, 0}, {0, -1}};
    for (const auto &c : kCases) EXPECT_EQ(list.CheckHighScore(c.score), c.index) << c.score;
    // The 24-character name is cut to 20. 45000 goes in at index 1, the lower scores move down and
    // Ed's 10000 falls off the end.
    list.AddEntry("A name of twenty-five ch", 45000);
    EXPECT_EQ(ListText(list), "Ann 50000, A name of twenty-fiv 45000, Bo 40000, Cy 30000, Di 20000");
    NoticeCatcher notices;
    // The last score is now Di's 20000, so this one ties with it and is refused.
    list.AddEntry("Low", 20000);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Score 20000 is too low for list"});
    EXPECT_FAILS_WITH(list.GetEntry(5), "( 0) <= (index) && (index) < ( kNumScores)");
    // Each song may be listed once; a repeated symbol fails in the constructor.
    EXPECT_FAILS_WITH(HighScoreDB(Syms({"a", "a"})), "!VectorFind(mSongs, songs[i])");
}

TEST_F(HighScoreDBTest, VerbsOnTheCurrentSong) {
    HighScoreDB db(Syms({"s11", "s12"}));
    TheGameConfig->GetPlayerConfig(0)->SetDifficulty(kDifficultyHard);
    // Element 0 stands where the receiver would be and the verb is element 1. The array is sent
    // again further down.
    DataArray *add = Parse("(x add \"Zoe\" 45000)")->Array(0);
    EXPECT_EQ(db.Handle(Parse("(x check_highscore 45000)")->Array(0), true).Int(), 1);
    db.Handle(add, true);
    EXPECT_TRUE(db.NeedsSave());
    EXPECT_EQ(db.Find(Symbol("s12"))->GetList(kDifficultyHard).GetEntry(1).mScore, 45000);
    EXPECT_EQ(db.Find(Symbol("s12"))->GetList(kDifficultyEasy).GetEntry(1).mScore, 40000);
    // The results come back through the two variables named in the message.
    db.Handle(Parse("(x get_highscore 1 $hs_name $hs_score)")->Array(0), true);
    EXPECT_STREQ(Var("hs_name").Str(), "Zoe");
    EXPECT_EQ(Var("hs_score").Int(), 45000);
    db.Handle(Parse("(x set_default_name \"Zoe\")")->Array(0), true);
    EXPECT_STREQ(db.Handle(Parse("(x get_default_name)")->Array(0), true).Str(), "Zoe");

    // A song outside the table: no list, yet the career still saves.
    db.ClearNeedsSave();
    TheGameConfig->SetSongData(Symbol("elsewhere"), mSong->Array(0));
    // A marker: get_highscore has to leave it alone when the song has no list.
    Var("hs_score") = DataNode(7);
    EXPECT_EQ(db.Handle(Parse("(x check_highscore 99999)")->Array(0), true).Int(), -1);
    db.Handle(add, true);
    EXPECT_TRUE(db.NeedsSave());
    db.Handle(Parse("(x get_highscore 0 $hs_name $hs_score)")->Array(0), true);
    EXPECT_EQ(Var("hs_score").Int(), 7);
    NoticeCatcher notices;
    EXPECT_EQ(db.Handle(Parse("(x dance)")->Array(0), true).Type(), kDataUnhandled);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Unhandled msg: dance"});
}

TEST_F(HighScoreDBTest, RecordsOfEachVersion) {
    HighScoreDB db(Syms({"s11", "s12"}));
    TheGameConfig->GetPlayerConfig(0)->SetDifficulty(kDifficultyExpert);
    db.AddHighScore("Zoe", 60000);
    db.Handle(Parse("(x set_default_name \"Zoe\")")->Array(0), true);
    MemStream out;
    db.Save(out);
    // Version, count, two songs of four lists of five 24-byte entries, the default name.
    EXPECT_EQ(out.BufferSize(), 8 + 2 * (4 + 3 + 4 * 5 * 24) + 4 + 3);
    // The record holds s11 and s12. The unknown s11 has to be read past to reach s12, and st1,
    // which is not in the record, keeps its placeholders.
    HighScoreDB back(Syms({"s12", "st1"}));
    out.Seek(0, BinStream::kSeekBegin);
    EXPECT_TRUE(back.LoadRecord(out));
    EXPECT_TRUE(out.Eof());
    EXPECT_STREQ(back.Find(Symbol("s12"))->GetList(kDifficultyExpert).GetEntry(0).mName, "Zoe");
    EXPECT_EQ(back.Find(Symbol("st1"))->GetList(kDifficultyExpert).GetEntry(0).mScore, 50000);
    EXPECT_STREQ(back.GetDefaultName().c_str(), "Zoe");

    // Versions 1 and 2: 8-byte names, the default name only from 2.
    auto oldRecord = [](int version) {
        MemStream s;
        s << version << 1 << Symbol("s11");
        for (int i = 0; i < 4 * 5; i++) {
            // Exactly 8 bytes with no length in front, unlike the strings written with <<.
            s.Write("Fred\0\0\0\0", 8);
            s << 1000 - i;
        }
        if (version >= 2) s << "Old";
        // A marker behind the record: reading it back intact shows that the load stopped at the
        // record's last byte.
        s << "after";
        s.Seek(0, BinStream::kSeekBegin);
        return s;
    };
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        HighScoreDB old(Syms({"s11"}));
        old.Handle(Parse("(x set_default_name \"Kept\")")->Array(0), true);
        MemStream s = oldRecord(version);
        EXPECT_TRUE(old.LoadRecord(s));
        Symbol after;
        s >> after;
        EXPECT_EQ(after, Symbol("after"));
        const HighScoreEntry &e = old.Find(Symbol("s11"))->GetList(kDifficultyMedium).GetEntry(1);
        EXPECT_STREQ(e.mName, "Fred");
        // Medium is the second list, so its entry 1 is number 5 + 1 = 6 of those written, with
        // score 994.
        EXPECT_EQ(e.mScore, 1000 - 6);
        EXPECT_STREQ(old.GetDefaultName().c_str(), version >= 2 ? "Old" : "Kept");
    }

    // A damaged record keeps the lists read whole before it.
    std::string bytes(out.Buffer(), out.BufferSize());
    // The first copy stops 10 bytes into the second song: its 7-byte name and 3 bytes of an entry.
    // The second has its version number replaced by 4, which is refused.
    for (const std::string &bad : {bytes.substr(0, 8 + 4 + 3 + 4 * 5 * 24 + 10), std::string("\x04\x00\x00\x00", 4) + bytes.substr(4)}) {
        HighScoreDB q(Syms({"s11", "s12"}));
        MemStream in;
        in.Write(bad.data(), (int)bad.size());
        in.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        EXPECT_FALSE(q.LoadRecord(in));
        // The record has 60000 here, so the placeholder's 50000 shows that nothing of the broken
        // part was taken over.
        EXPECT_EQ(q.Find(Symbol("s12"))->GetList(kDifficultyExpert).GetEntry(0).mScore, 50000);
    }
}
