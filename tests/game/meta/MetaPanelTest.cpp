// The front end's root panel: it owns the career, picks menu tracks that do not repeat the last
// three when there are enough, times the background effect, answers is_any_button and plays
// movies outside the disc only when asked.
#include "CareerRig.h"
#include "game/meta/MetaPanel.h"
#include "obj/TaskMgr.h"
#include <set>

namespace {

class MetaPanelTest : public CareerTest {
protected:
    static std::string &Played() {
        static std::string sPlayed;
        return sPlayed;
    }
    void SetUp() override {
        mExtraConfig = "(synth (metamusic (background_sfx (sequence bg) (min_delay_sec 2) (max_delay_sec 4))))";
        CareerTest::SetUp();
        // The panel makes the career itself.
        mCampaign.reset();
    }
};

} // namespace

TEST_F(MetaPanelTest, OwnsTheCareerAndPicksTracksAndEffectTimes) {
    {
        MetaPanel panel;
        EXPECT_NE(TheCampaign, nullptr);
        // Three tracks: any may come again.
        std::set<int> seen;
        for (int i = 0; i < 200; i++) seen.insert(panel.PickLoopIndex(4));
        EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
        // Five: never one of the last three picks.
        std::vector<int> picks;
        for (int i = 0; i < 200; i++) picks.push_back(panel.PickLoopIndex(6));
        for (size_t i = 3; i < picks.size(); i++) {
            EXPECT_TRUE(picks[i] >= 1 && picks[i] <= 5);
            EXPECT_NE(picks[i], picks[i - 1]);
            EXPECT_NE(picks[i], picks[i - 2]);
            EXPECT_NE(picks[i], picks[i - 3]);
        }
        TheTaskMgr.SetUISeconds(100);
        for (int i = 0; i < 50; i++) {
            panel.CalcSfxPlayTime();
            EXPECT_GE(panel.NextSfxTime(), 102);
            EXPECT_LE(panel.NextSfxTime(), 104);
        }
        EXPECT_EQ(panel.Handle(Parse("(x is_any_button 0 0)")->Array(0), true).Int(), 1) << "a pad's button 0";
        EXPECT_EQ(panel.Handle(Parse("(x is_any_button 3 1)")->Array(0), true).Int(), 1);
        MetaPanel::sPlayMovie = [](const char *path, float, void *(*alloc)(int, int), void (*release)(void *)) {
            // The player's buffers come aligned as asked.
            void *p = alloc(1000, 64);
            bool aligned = ((uintptr_t)p & 63) == 0;
            release(p);
            Played() = std::string(path) + (aligned ? " aligned" : " unaligned");
            return true;
        };
        Played().clear();
        EXPECT_FALSE(panel.OnPlayMovie(Symbol("intro")));
        EXPECT_EQ(Played(), "") << "outside the disc without set_tool_movie";
        panel.Handle(Parse("(x set_tool_movie 1)")->Array(0), true);
        panel.Handle(Parse("(x play_movie intro)")->Array(0), true);
        EXPECT_EQ(Played(), "videos/intro aligned");
        panel.Handle(Parse("(x set_tool_movie 0)")->Array(0), true);
        MetaPanel::sPlayMovie = nullptr;
    }
    EXPECT_EQ(TheCampaign, nullptr);
}
