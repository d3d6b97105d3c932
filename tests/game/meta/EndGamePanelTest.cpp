// The end-of-game panel: headlines from their templates with every placeholder, a brace that
// starts none, the band and the venue, the longest headline; how close two scores were.
#include "CareerRig.h"
#include "game/meta/EndGamePanel.h"
#include "game/meta/HeadlineFormat.h"
#include "obj/DataFunc.h"
#include "os/JoypadClient.h"
#include "ui/UIManager.h"

namespace {

class EndGamePanelTest : public CareerTest {
protected:
    void SetUp() override {
        // Set before CareerTest::SetUp runs, so that the extra language entries are in place for
        // it.
        mExtraLang = "(hl_all \"{KT_ADJ} {KT_NUM} {KT_VS_NOUN} {KT_VS_VERB} {KT_VERB_PAST} {KT_NOUN} {KT_VERB} "
                     "{KT_WIN_PHRASE}\") (hl_band \"{KT_BAND} rocks {KT_VENUE}{\") (hl_plain \"No {words} here\") "
                     "(hl_long \"{KT_NOUN} {KT_NOUN} {KT_NOUN} {KT_NOUN}\") (v1 \"The Dive\")";
        CareerTest::SetUp();
    }
    // Parses a message written as a list and hands its first array to the panel. The leading x
    // only fills the slot in front of the message name, which sits at index 1.
    DataNode Panel(const char *msg) { return mPanel.Handle(Parse(msg)->Array(0), true); }
    EndGamePanel mPanel;
};

} // namespace

TEST_F(EndGamePanelTest, HeadlinesFillTheirPlaceholders) {
    // The profile name supplies the band in hl_band, and the venue's text comes from the v1 entry
    // of the language table.
    mCampaign->SetProfileName("Alma", 0);
    Configure("career", kDifficultyEasy, "s11");
    const struct {
        const char *msg;
        const char *headline;
    } kCases[] = {
        {"(x generate_headline hl_all (noun n) (adj a) (verb v) (num 7) (win_phrase w) (verb_past vp) (vs_verb vv) "
         "(vs_noun vn))",
         "a 7 vn vv vp n v w"},
        {"(x generate_headline hl_band)", "Alma rocks The Dive{"},
        {"(x generate_headline hl_plain)", "No {words} here"},
        // Cut at 63 characters.
        {"(x generate_headline hl_long (noun abcdefghijklmnopqrstuvwxyz))",
         "abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz abcdefghi"},
    };
    // In the long case each noun and its space take 27 characters, so two of them use 54 and the
    // third is cut after nine letters. Unknown words in braces and a lone brace pass through
    // unchanged.
    for (const auto &c : kCases) EXPECT_STREQ(Panel(c.msg).Str(), c.headline) << c.msg;
    // A placeholder whose entry is missing is fatal.
    EXPECT_FAILS_WITH(Panel("(x generate_headline hl_all (adj a))"), "num");
    NoticeCatcher notices;
    // An unknown headline isn't fatal: its own name comes back as the text, along with a notice.
    EXPECT_STREQ(Panel("(x generate_headline no_such_headline)").Str(), "no_such_headline");
    EXPECT_FALSE(notices.Notices().empty());
}

TEST_F(EndGamePanelTest, VersusSpread) {
    const struct {
        int a, b, answer;
    } kCases[] = {{1000, 950, 2}, {950, 1000, 2}, {1000, 940, 1}, {1000, 700, 1},
                  {1000, 690, 0}, {0, 1000, 0},   {0, 0, 2},      {2000000000, 1, 0}};
    // The answers fit a gap taken as a share of the larger score: 50 in 1000 gives 2, 60 and 300
    // give 1, and 310 gives 0. The order of the scores makes no difference, two zeros count as
    // close, and the last case works near the top of the int range.
    for (const auto &c : kCases) {
        EXPECT_EQ(Panel(("(x get_versus_spread " + std::to_string(c.a) + " " + std::to_string(c.b) + ")").c_str()).Int(),
                  c.answer)
            << c.a << " " << c.b;
    }
}

TEST_F(EndGamePanelTest, APanelsPadPaceHoldsWhileItIsUp) {
    mExtraConfig = "(joypad (hold_ms 500) (repeat_ms 100))";
    UseCareer("", "");
    TheUI.UseJoypad(true);
    ASSERT_NE(TheUI.GetJoypadClient(), nullptr);
    // Known starting values, so that the return to 500 and 100 at the end can be told apart from
    // the panel's 250 and 40.
    TheUI.GetJoypadClient()->SetHoldMs(500);
    TheUI.GetJoypadClient()->SetRepeatMs(100);
    KTPanel paced, plain;
    paced.SetTypeDef(Parse("((joypad (hold_ms 250) (repeat_ms 40)))")->Array(0));
    for (KTPanel *p : {&paced, &plain}) {
        p->Load();
        p->FinishLoad();
    }
    paced.Enter();
    EXPECT_FLOAT_EQ(TheUI.GetJoypadClient()->HoldMs(), 250);
    EXPECT_FLOAT_EQ(TheUI.GetJoypadClient()->RepeatMs(), 40);
    // A panel without a joypad entry must leave the pace alone both on entry and on exit, even
    // while another panel's pace is in force.
    plain.Enter();
    plain.Exit();
    EXPECT_FLOAT_EQ(TheUI.GetJoypadClient()->HoldMs(), 250);
    paced.Exit();
    EXPECT_FLOAT_EQ(TheUI.GetJoypadClient()->HoldMs(), 500);
    EXPECT_FLOAT_EQ(TheUI.GetJoypadClient()->RepeatMs(), 100);
    TheUI.UseJoypad(false);
    for (KTPanel *p : {&paced, &plain}) p->Unload();
}

TEST_F(EndGamePanelTest, HeadlineFormatIsTitleCase) {
    DataRegisterFunc(Symbol("headline_format"), HeadlineFormatFunc);
    const struct {
        const char *text;
        const char *formatted;
    } kCases[] = {
        {"the BAND rocks", "The Band Rocks"},
        {"rock-and-roll over/under", "Rock-And-Roll Over/Under"},
        {"7th heaven 2nite", "7th Heaven 2nite"},
        {"", ""},
        {"a23456789 123456789 123456789 123456789 123456789 123456789 1234567",
         "A23456789 123456789 123456789 123456789 123456789 123456789 123"},
    };
    for (const auto &c : kCases) {
        // The function returns 1 and delivers its text through $out, which is emptied first so
        // that no result carries over from the case before.
        EXPECT_EQ(Run((std::string("{set $out \"\"} {headline_format \"") + c.text + "\" $out}").c_str()).Int(), 1);
        // A letter is raised at the start and after a space, hyphen or slash, and other letters
        // are lowered. A digit uses up the word's start, so 7th keeps its small t. The long case
        // stops at 63 characters: six groups of ten, then 123.
        EXPECT_STREQ(Var("out").Str(), c.formatted) << c.text;
    }
}
