// The career's front end in the game: a new career's first song played on autoplay, its end,
// the save made on the card and shown by careertool, the save loaded again with the song
// ticked, and a save that fails on the card leaving the old one as it was.
#include "ToolTestSupport.h"
#include <sstream>

namespace {

class StageplayCareerTest : public ToolTest {
protected:
    ToolResult Career(const char *timeline, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens",
                                         "-memcard", Path("card"), "-pad",
                                         std::string(ORV_TEST_DATA_DIR) + "/demo/" + timeline};
        args.insert(args.end(), more.begin(), more.end());
        return Run("stageplay", args);
    }
    ToolResult NewCareer(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"-autoplay", "-frames", "3500"};
        args.insert(args.end(), more.begin(), more.end());
        return Career("career.timeline", args);
    }
    std::string SaveFile() const { return Path("card/STAGEPLAY/data"); }
    // The screens entered, in order.
    static std::vector<std::string> Screens(const std::string &out) {
        std::vector<std::string> names;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("screen ", 0) == 0) names.push_back(line.substr(7, line.find(" frame") - 7));
        return names;
    }
    // What the null renderer drew from the first frame after `screen NAME` (the nth entry) to
    // the next screen's.
    static std::string WhileOn(const std::string &out, const std::string &name, int nth = 0) {
        size_t at = 0;
        for (int i = 0; i <= nth; i++) {
            at = out.find("screen " + name + " frame", at);
            if (at == std::string::npos) return "";
            at++;
        }
        size_t end = out.find("\nscreen ", at);
        return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    static int Score(const std::string &out) {
        size_t at = out.find("player 0 score ");
        return at == std::string::npos ? -1 : atoi(out.c_str() + at + 15);
    }
};

TEST_F(StageplayCareerTest, ANewCareersFirstSongIsPlayedAndSaved) {
    ToolResult r = NewCareer();
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out),
              (std::vector<std::string>{"front_screen", "career_boot_screen", "profile_screen", "difficulty_screen",
                                        "career_char_screen", "career_guitar_screen", "song_list_screen",
                                        "loading_screen", "career_song_screen", "end_game_screen", "results_screen",
                                        "save_prompt_screen", "song_list_screen"}));
    EXPECT_NE(r.out.find("result won\n"), std::string::npos);
    EXPECT_NE(r.out.find("MemcardMgr: saving "), std::string::npos);
    // Nothing is ticked before the song; after it, its row is, with its gold stars.
    EXPECT_EQ(WhileOn(r.out, "song_list_screen").find("\"checkmark.mat\""), std::string::npos);
    std::string after = WhileOn(r.out, "song_list_screen", 1);
    EXPECT_NE(after.find("\"checkmark.mat\""), std::string::npos);
    EXPECT_NE(after.find("\"stars_gold_"), std::string::npos);
    // The end of the game's screen draws its headline over the paper, and the help bar.
    std::string end = WhileOn(r.out, "end_game_screen");
    EXPECT_NE(end.find("mesh \"paper\""), std::string::npos);
    EXPECT_NE(end.find("mesh \"\" \"white.mat\" 0 -3 30\n"), std::string::npos);
    EXPECT_NE(end.find("\"help_box_left.mesh\""), std::string::npos);

    ASSERT_EQ(ToolReadAll(SaveFile()).size(), 138240u);
    ToolResult show = Run("careertool", {"show", SaveFile()});
    ASSERT_EQ(show.code, 0) << show.err;
    int score = Score(r.out);
    ASSERT_GT(score, 0) << r.out.substr(0, 2000);
    EXPECT_NE(show.out.find("profile 0 Rockers cash "), std::string::npos) << show.out;
    // Cross through the choosing screens keeps the default band's character and guitar.
    size_t easy = show.out.find("  difficulty 0 status 0 songs_beat 1 of ");
    ASSERT_NE(easy, std::string::npos) << show.out;
    std::string line = show.out.substr(easy, show.out.find('\n', easy) - easy);
    EXPECT_NE(line.find(" character axel outfit axel_punk guitar flying_v skin flying_v_default"), std::string::npos)
        << line;
    size_t song = show.out.find("  song ashfall stars ");
    ASSERT_NE(song, std::string::npos) << show.out;
    int stars = atoi(show.out.c_str() + song + 21);
    EXPECT_GE(stars, 3);
    EXPECT_LE(stars, 5);
    EXPECT_NE(show.out.find(" score " + std::to_string(score) + " gold 1\n", song), std::string::npos) << show.out;
}

// Stepping on the choosing screens: the character shown and told its event, then the guitar;
// the career keeps the outfit and guitar for the difficulty, in the save.
TEST_F(StageplayCareerTest, ANewCareerKeepsTheCharacterOutfitAndGuitarChosen) {
    ToolResult r = Career("charsel.timeline", {"-autoplay", "-frames", "3700"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> screens = Screens(r.out);
    ASSERT_GE(screens.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(screens.begin() + 3, screens.begin() + 7),
              (std::vector<std::string>{"difficulty_screen", "career_char_screen", "career_guitar_screen",
                                        "song_list_screen"}));
    EXPECT_EQ(screens.back(), "song_list_screen");
    // The character select draws the stand-in on its placer, and its event reaches the outfit
    // confirmed, once.
    std::string chars = WhileOn(r.out, "career_char_screen");
    EXPECT_NE(chars.find("mesh \"body.mesh\" \"body.mat\" 0 0 -30\n"), std::string::npos);
    EXPECT_NE(chars.find("\nchar izzy_glam wave\n"), std::string::npos);
    EXPECT_EQ(r.out.find("\nchar "), r.out.rfind("\nchar "));
    EXPECT_NE(WhileOn(r.out, "career_guitar_screen").find("mesh \"guitar.mesh\" \"les_paul_default.mat\""),
              std::string::npos);
    ToolResult show = Run("careertool", {"show", SaveFile()});
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_NE(show.out.find("  difficulty 0 status 0 songs_beat 1 of 8 character izzy outfit izzy_glam guitar "
                            "les_paul skin les_paul_default\n"),
              std::string::npos)
        << show.out;
}

TEST_F(StageplayCareerTest, TheSaveLoadsAgainWithTheSongTickedAndIsNotWritten) {
    ASSERT_EQ(NewCareer().code, 0);
    std::string saved = ToolReadAll(SaveFile());
    ToolResult r = Career("career_resume.timeline", {"-frames", "600"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "career_boot_screen", "profile_screen",
                                                        "difficulty_screen", "song_list_screen"}));
    EXPECT_NE(WhileOn(r.out, "song_list_screen").find("\"checkmark.mat\""), std::string::npos);
    EXPECT_EQ(r.out.find("MemcardMgr: saving "), std::string::npos);
    EXPECT_TRUE(ToolReadAll(SaveFile()) == saved);
}

// The first song again on medium, whose save over the first fails on the card (its writes, or
// the card pulled, at the start, the middle and the end of the data): the song list comes back
// and the first save is still there and loads. Without a fault that save is another.
TEST_F(StageplayCareerTest, ASaveTheCardFailsLeavesThePreviousSave) {
    ASSERT_EQ(NewCareer().code, 0);
    std::string saved = ToolReadAll(SaveFile());
    std::string shown = Run("careertool", {"show", SaveFile()}).out;
    std::string timeline = ToolReadAll(std::string(ORV_TEST_DATA_DIR) + "/demo/career.timeline");
    size_t at = timeline.find("15.5s   0.0  press cross\n");
    ASSERT_NE(at, std::string::npos);
    timeline.replace(at, 25, "15.3s 0.0 press down\n+100ms 0.0 release down\n15.8s 0.0 press cross\n");
    WriteText(Path("medium.timeline"), timeline);
    auto medium = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens",
                                         "-memcard", Path("card"), "-pad", Path("medium.timeline"),
                                         "-autoplay", "-frames", "3500"};
        args.insert(args.end(), more.begin(), more.end());
        return Run("stageplay", args);
    };
    // Each fault meets the card as the first save left it.
    ASSERT_EQ(system(("cp -r '" + Path("card") + "' '" + Path("card_saved") + "'").c_str()), 0);
    for (const char *fault : {"write@0", "write@70000", "pull@100000", "pull@138000"}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(system(("rm -rf '" + Path("card") + "' && cp -r '" + Path("card_saved") + "' '" + Path("card") + "'").c_str()), 0);
        ToolResult r = medium({"-memcard_fault", fault});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> screens = Screens(r.out);
        ASSERT_GE(screens.size(), 2u);
        EXPECT_EQ(screens[screens.size() - 2], "save_prompt_screen");
        EXPECT_EQ(screens.back(), "song_list_screen");
        EXPECT_NE(r.out.find("MemcardMgr: saving "), std::string::npos);
        ToolResult show = Run("careertool", {"show", SaveFile()});
        EXPECT_EQ(show.code, 0) << show.err;
        EXPECT_EQ(show.out, shown);
        EXPECT_TRUE(ToolReadAll(SaveFile()) == saved);
    }
    ASSERT_EQ(medium({}).code, 0);
    ToolResult show = Run("careertool", {"show", SaveFile()});
    EXPECT_NE(show.out.find("  difficulty 1 status 0 songs_beat 1 of "), std::string::npos) << show.out;
}

// Start on the song list opens the store, its songs with the highlighted one's price; Cross
// on one the cash does not pay for buys nothing and goes back.
TEST_F(StageplayCareerTest, TheStoreShowsItsSongsAndBuysNothingTheCashCannotPay) {
    ASSERT_EQ(NewCareer().code, 0);
    std::string saved = ToolReadAll(SaveFile());
    std::string timeline = ToolReadAll(std::string(ORV_TEST_DATA_DIR) + "/demo/career_resume.timeline");
    timeline += "17s 0.0 press start\n+100ms 0.0 release start\n20s 0.0 press cross\n+100ms 0.0 release cross\n";
    WriteText(Path("store.timeline"), timeline);
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens", "-memcard",
                                     Path("card"), "-pad", Path("store.timeline"), "-frames", "900"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> screens = Screens(r.out);
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[screens.size() - 2], "store_screen");
    EXPECT_EQ(screens.back(), "song_list_screen");
    // The store's header over its two songs.
    std::string store = WhileOn(r.out, "store_screen");
    EXPECT_NE(store.find("\"header.mat\""), std::string::npos);
    EXPECT_TRUE(ToolReadAll(SaveFile()) == saved);
    EXPECT_EQ(Run("careertool", {"show", SaveFile()}).out.find("bonus_riot"), std::string::npos);
}

// Quickplay from the front screen: its song list, the song, its end and the song's high scores,
// then the list again; without a card nothing is saved.
TEST_F(StageplayCareerTest, AQuickplaySongEndsOnItsHighScores) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-rnd", "null", "-log_screens", "-pad",
                                     std::string(ORV_TEST_DATA_DIR) + "/demo/quickplay.timeline", "-autoplay",
                                     "-frames", "2700"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Screens(r.out), (std::vector<std::string>{"front_screen", "quickplay_screen", "loading_screen",
                                                        "career_song_screen", "end_game_screen", "high_score_screen",
                                                        "quickplay_screen"}));
    EXPECT_NE(r.out.find("result won\n"), std::string::npos);
    // The five rows of the table.
    std::string table = WhileOn(r.out, "high_score_screen");
    for (int z : {40, 10, -20, -50, -80}) {
        EXPECT_NE(table.find(".mat\" 0 -3 " + std::to_string(z) + "\n"), std::string::npos) << z;
    }
    EXPECT_EQ(r.out.find("MemcardMgr: saving "), std::string::npos);
}

} // namespace
