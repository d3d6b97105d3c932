// The lag calibration panel's average over the strums that match one beat each, and the slider
// panel's routing of the pad to a selected slider.
#include "ChoosingRig.h"
#include "game/meta/LagPanel.h"
#include "game/meta/SliderPanel.h"

namespace {

class LagSliderPanelTest : public ChoosingTest {};

} // namespace

TEST_F(LagSliderPanelTest, TheLagIsTheMeanOfTheStrumsNearTheirMean) {
    LagPanel panel;
    const struct {
        const char *msg;
        float answer;
        const char *debug;
    } kCases[] = {
        {"(x calculate_lag 50 2 (1.02 2.03) (1.0 2.0))", 25.0f,
         "2 hits\n2 second-filtered hits\ninitial avg 2"},
        // Two strums near one beat: neither can be told apart, so nothing is left.
        {"(x calculate_lag 50 1 (1.0 1.1) (1.0))", -500, "2 hits\n0 second-filtered hits\n"},
        // The strum 60 ms late is 54 ms from the mean of 6: out of the 50 ms window.
        {"(x calculate_lag 50 1 (1 2 3 4 5 6 7 8 9 10.06) (1 2 3 4 5 6 7 8 9 10))", 0.0f,
         "10 second-filtered hits\ninitial avg 6.0"},
        {"(x calculate_lag 50 1 () (1 2))", -500, "0 hits\n0 second-filtered hits\n"},
        // No minimum and nothing left: still too few, not the mean of nothing.
        {"(x calculate_lag 50 0 () (1 2))", -500, "0 hits\n0 second-filtered hits\n"},
        // The calibration screen's strums, 30 ms after each click, with a stray and a double.
        {"(x calculate_lag 50 4 (1.03 2.03 3.03 4.03 5.03 6.2 6.25 7.9) (1 2 3 4 5 6 8))", 30.0f,
         "8 hits\n6 second-filtered hits\ninitial avg 8.3"},
        // Too few after the window: two lags of 0 and 100 ms are each 50 ms off their mean.
        {"(x calculate_lag 40 1 (1.0 2.1) (1.0 2.0))", -500, "0 avg-filtered hits"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.msg);
        CaptureDebug debug;
        DataNode r = panel.Handle(Parse(c.msg)->Array(0), true);
        if (c.answer == -500) {
            EXPECT_EQ(r.Type(), kDataInt);
            EXPECT_EQ(r.Int(), -500);
        } else {
            EXPECT_EQ(r.Type(), kDataFloat);
            EXPECT_NEAR(r.Float(), c.answer, 0.01f);
            EXPECT_NE(debug.Text().find(MakeString("avg %f\n", r.Float())), std::string::npos) << debug.Text();
        }
        EXPECT_NE(debug.Text().find(c.debug), std::string::npos) << debug.Text();
    }
}

TEST_F(LagSliderPanelTest, ASelectedSliderTakesUpDownAndTriangle) {
    Built<SliderPanel> *panel = Make<Built<SliderPanel>>("sliders");
    PanelDir *dir = Dir("sliders.pexa");
    panel->SetDir(dir);
    BandSlider *volume = In<BandSlider>(dir, "volume.sld", "plain");
    BandSlider *balance = In<BandSlider>(dir, "balance.sld", "plain");
    BandButton *done = In<BandButton>(dir, "done.btn");
    volume->SetNumSteps(5);
    volume->SetCurrent(2);
    volume->SetNavDown(balance);
    balance->SetNavDown(done);
    dir->SyncObjects();
    UIScreen *screen = Make<UIScreen>("options");
    screen->SetTypeDef(nullptr);
    TheUI.GotoScreen(screen, false, false);
    Settle();
    screen->SetFocusPanel(panel);
    dir->SetFocusComponent(balance);
    auto Selected = [&] { return Send(panel, "(slider_selected)").GetObj(); };

    // Not selected: up and down move the focus; left and right reach nothing.
    EXPECT_EQ(Selected(), nullptr);
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDDown, 0), false).Int(), 1);
    EXPECT_EQ(dir->FocusComponent(), done);
    EXPECT_EQ(Selected(), nullptr) << "a button is no slider";
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDUp, 0), false).Int(), 1);
    EXPECT_EQ(dir->FocusComponent(), balance);
    panel->Handle(ButtonDownMsg(kJoypadDUp, 0), false);
    EXPECT_EQ(dir->FocusComponent(), volume);
    for (int b : {kJoypadDRight, kJoypadDLeft}) {
        EXPECT_EQ(panel->Handle(ButtonDownMsg(b, 0), false).Int(), 1);
        EXPECT_EQ(volume->Current(), 2);
    }

    // Cross selects it; then up and down step it and the focus stays though balance is below.
    panel->Handle(ButtonDownMsg(kJoypadCross, 0), false);
    ASSERT_TRUE(volume->Selecting());
    EXPECT_EQ(Selected(), volume);
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDDown, 0), false).Int(), 1);
    EXPECT_EQ(volume->Current(), 1);
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDUp, 0), false).Int(), 1);
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDUp, 0), false).Int(), 1);
    EXPECT_EQ(volume->Current(), 3);
    EXPECT_EQ(dir->FocusComponent(), volume);
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadDRight, 0), false).Int(), 1);
    EXPECT_EQ(volume->Current(), 3) << "right never reaches the slider";
    // Triangle leaves the slider's selection and is its answer.
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadTriangle, 0), false).Int(), 1);
    EXPECT_FALSE(volume->Selecting());
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadTriangle, 0), false).Type(), kDataUnhandled);
    screen->SetFocusPanel(nullptr);
}
