/*
 * Checks how a screen turns its type into a list of panels and a focus panel, and what it does
 * with them on exit, on a press and when printed. The panels must exist before a screen gets its
 * type, since the type names them, so the fixture makes them in SetUp. Some tests call the screen
 * directly and do the load, enter, exit and unload steps by hand; others go through TheUI and need
 * Settle between changes. Where the message trace is compared, it is emptied before the step under
 * test.
 */
#include "UITestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

class UIScreenTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Runs after the base set-up, which registers the TestPanel factory and loads the config
        // holding the types used here.
        MakePanels();
    }
    static std::string Names(const std::vector<UIPanel *> &panels) {
        std::string s;
        for (UIPanel *p : panels) s += std::string(s.empty() ? "" : " ") + p->Name();
        return s;
    }
};

TEST_F(UIScreenTest, TheTypeGivesThePanelsAndTheFocusPanel) {
    Make<TestDraw>("not_a_panel");
    const struct {
        const char *type;
        const char *panels;
        const char *focus;
        int notices;
    } kCases[] = {
        {"one", "p1 shared force", "p1", 0},
        {"focused", "p1 p2", "p2", 0},
        {"three", "p3", "p3", 0},
        {"bare", "", "", 0},
        // What is not a panel is left out, with a notice.
        {"mixed", "p1 p2", "p1", 1},
    };
    // A type without (focus) gives the focus to its first panel, as p1 for "one"; "focused"
    // overrides that with p2, and "bare" has neither panels nor focus.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.type);
        NoticeCatcher notices;
        UIScreen *s = Screen((std::string("s_") + c.type).c_str(), c.type);
        EXPECT_EQ(Names(s->Panels()), c.panels);
        EXPECT_STREQ(s->FocusPanel() ? s->FocusPanel()->Name() : "", c.focus);
        EXPECT_EQ((int)notices.Notices().size(), c.notices);
    }
}

TEST_F(UIScreenTest, PrintListsThePanelsAndMarksTheFocusOne) {
    UIScreen *focused = Screen("focused_screen", "focused");
    UIScreen *bare = Screen("bare_screen", "bare");
    CaptureDebug out;
    Send(focused, "(print)");
    Send(bare, "(print)");
    EXPECT_EQ(out.Text(), "{UIScreen focused_screen\n   Panels:\n      p1\n      p2 (has focus)\n}\n"
                          "{UIScreen bare_screen\n}\n");
    // The focus moves by message; a non-panel clears it.
    Send(focused, "(set_focus_panel p1)");
    EXPECT_EQ(focused->FocusPanel(), mP1);
    Make<TestDraw>("not_a_panel");
    Send(focused, "(set_focus_panel not_a_panel)");
    EXPECT_EQ(focused->FocusPanel(), nullptr);
}

TEST_F(UIScreenTest, ExitLeavesUpThePanelsTheNextScreenListsUnlessTheyForceExit) {
    UIScreen *one = Screen("one", "one");
    UIScreen *two = Screen("two", "two");
    const struct {
        const char *what;
        UIScreen *to;
        const char *down;
    } kCases[] = {
        {"to nothing", nullptr, "p1 shared force"},
        {"to two", two, "p1 force"},
        {"to itself", one, "force"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        one->LoadPanels();
        ASSERT_TRUE(one->ArePanelsLoaded());
        one->Enter(nullptr);
        // Exit(two) takes down p1, which two does not list, and force, whose type has force_exit;
        // shared stays up. With no screen to follow, all three go down.
        one->Exit(c.to);
        std::vector<UIPanel *> down;
        for (UIPanel *p : one->Panels())
            if (p->GetState() == UIPanel::kDown) down.push_back(p);
        EXPECT_EQ(Names(down), c.down);
        // The next screen's references were taken before this one lets go.
        if (c.to) {
            // This test never loads c.to's panels itself, so Exit(c.to) must have taken these
            // references. Enter(one) then releases those of the screen left behind.
            ASSERT_TRUE(c.to->ArePanelsLoaded());
            c.to->Enter(one);
        } else {
            one->UnloadPanels();
        }
        if (c.to) {
            for (UIPanel *p : c.to->Panels()) EXPECT_NE(p->GetState(), UIPanel::kUnloaded) << p->Name();
            c.to->Exit(nullptr);
            c.to->UnloadPanels();
        }
        // Every count must be back at zero, or the next row, which reuses the same panels, would
        // start with some still loaded.
        for (UIPanel *p : {(UIPanel *)mP1, (UIPanel *)mP2, (UIPanel *)mShared, (UIPanel *)mForce})
            EXPECT_EQ(p->LoadRefs(), 0) << p->Name();
    }
}

TEST_F(UIScreenTest, TriangleGoesBackWhereTheBackActionSays) {
    UIScreen *one = Screen("one", "one");
    UIScreen *two = Screen("two", "two");
    UIScreen *zero = Screen("zero", "back_zero");
    TheUI.GotoScreen(two, false, false);
    Settle();
    TakeTrace();
    // Other buttons do nothing; the press is never reported handled.
    EXPECT_EQ(Press(kJoypadCross, 0).Type(), kDataUnhandled);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(Press(kJoypadTriangle, 0).Type(), kDataUnhandled);
    // The final 1 is the back flag, the third argument of screen_change after the new and the old
    // screen.
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one two 1"}));
    Settle();
    TakeTrace();
    // A back that evaluates to 0 is no back action for the moment.
    TheUI.GotoScreen(zero, false, false);
    Settle();
    TakeTrace();
    *DataVariable("no_back") = DataNode(1);
    // The type evaluates {if_else $no_back 0 one} at the press, so changing the variable takes
    // effect without setting the type again.
    Press(kJoypadTriangle, 0);
    EXPECT_TRUE(TakeTrace().empty());
    *DataVariable("no_back") = DataNode(0);
    Press(kJoypadTriangle, 0);
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one zero 1"}));
    EXPECT_EQ(one, TheUI.TransitionScreen());
    Settle();
    // A screen without panels: the press goes straight from its type to the back action.
    UIScreen *missing = Screen("missing", "back_missing");
    EXPECT_EQ(missing->FocusPanel(), nullptr);
    // The press is handed to the screen itself, so it need not be the current one. The name
    // nowhere is looked up only now; setting the type did not fail on it.
    EXPECT_FAILS_WITH(missing->Handle(ButtonDownMsg(kJoypadTriangle, 0), false), "Could not find nowhere");
}

TEST_F(UIScreenTest, TheTypeHandlesAMessageBeforeTheFocusPanel) {
    UIScreen *s = Screen("scripted_screen", "scripted");
    TestPanel *player1 = Panel("pp", "player1");
    // The type's answer stops the press; otherwise it reaches the focus panel.
    EXPECT_EQ(s->Handle(ButtonDownMsg(kJoypadSquare, 0), false).Int(), 1);
    EXPECT_EQ(TakeScriptLog(), (Lines{"scripted_screen press 7"}));
    s->SetFocusPanel(player1);
    EXPECT_EQ(s->Handle(ButtonDownMsg(kJoypadCross, 0), false).Int(), 0);
    EXPECT_EQ(TakeScriptLog(), (Lines{"scripted_screen press 6", "pp press 0"}));
}

} // namespace
