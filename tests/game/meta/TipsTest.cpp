// The loading screen's tips: a career song's own list, the encore's, a song's loading tip over
// the mode's, the difficulty rules of the mode's and general lists, and the empty tip when no
// list allows the difficulty.
#include "CareerRig.h"
#include "game/meta/Tips.h"
#include <set>

namespace {

const char kTips[] = R"(
(tips
   (tips_s11 (t_s11_a (diff 3)) (t_s11_b (diff 3)))
   (tips_encore (t_encore))
   (tips_career (t_career_any) (t_career_hard (diff 2 3)))
   (tips_attract (t_vs_expert (diff 3)))
   (tips_general (t_general_any) (t_general_easy (diff 0)) (t_general_none (diff)))))";

class TipsTest : public CareerTest {
protected:
    void SetUp() override {
        mExtraConfig = kTips;
        mExtraLang = "(t_s11_a \"S11 A\") (t_s11_b \"S11 B\") (t_encore \"Encore\") (t_career_any \"Career\") "
                     "(t_career_hard \"Career hard\") (t_vs_expert \"Vs expert\") (t_general_any \"General\") "
                     "(t_general_easy \"General easy\") (t_general_none \"None\") (loading_tip_s21 \"S21 loading\")";
        CareerTest::SetUp();
        Tips::Init();
    }
    void TearDown() override {
        Tips::Terminate();
        CareerTest::TearDown();
    }
    // Every tip a hundred draws give.
    std::set<std::string> Drawn() {
        std::set<std::string> tips;
        for (int i = 0; i < 100; i++) tips.insert(TheTips->Handle(Parse("(x random_tip)")->Array(0), true).Str());
        return tips;
    }
};

} // namespace

TEST_F(TipsTest, ListsByModeSongAndDifficulty) {
    using Set = std::set<std::string>;
    const struct {
        const char *mode;
        Difficulty diff;
        const char *song;
        Set tips;
    } kCases[] = {
        // The song's own list in the career, whatever its difficulties say.
        {"career", kDifficultyEasy, "s11", Set{"S11 A", "S11 B"}},
        {"career", kDifficultyEasy, "s15", Set{"Encore"}},
        {"career", kDifficultyEasy, "s21", Set{"S21 loading"}},
        {"quickplay", kDifficultyEasy, "s21", Set{"S21 loading"}},
        {"career", kDifficultyEasy, "s12", Set{"Career"}},
        {"career", kDifficultyHard, "s12", Set{"Career", "Career hard"}},
        // No mode list: the general one, by difficulty.
        {"quickplay", kDifficultyEasy, "s11", Set{"General", "General easy"}},
        {"quickplay", kDifficultyExpert, "s11", Set{"General"}},
        // A mode list with no tip for the difficulty falls back to the general list.
        {"attract", kDifficultyMedium, "s12", Set{"General"}},
        {"attract", kDifficultyExpert, "s12", Set{"Vs expert"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.song + " " + std::to_string(c.diff));
        Configure(c.mode, c.diff, c.song);
        EXPECT_EQ(Drawn(), c.tips);
    }
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("tips", false), TheTips);
}

TEST_F(TipsTest, NoListAllowingTheDifficultyGivesTheEmptyTip) {
    Tips::Terminate();
    mExtraConfig = "(tips (tips_general (t_general_easy (diff 0))))";
    UseCareer("", "");
    Tips::Init();
    Configure("quickplay", kDifficultyHard, "s12");
    NoticeCatcher notices;
    EXPECT_EQ(Drawn(), std::set<std::string>{""});
    EXPECT_FALSE(notices.Notices().empty());
}
