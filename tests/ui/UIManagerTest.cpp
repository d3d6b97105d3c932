#include "UITestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

class UIManagerTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        MakePanels();
        mOne = Screen("one", "one");
        mTwo = Screen("two", "two");
        mThree = Screen("three", "three");
    }
    // Goes to `s` and lets the transition finish; the log and trace are cleared.
    void Reach(UIScreen *s) {
        TheUI.GotoScreen(s, false, false);
        Settle();
        TakeScriptLog();
        TakeTrace();
    }
    UIScreen *mOne, *mTwo, *mThree;
};

TEST_F(UIManagerTest, InitNamesItAndRunsTheInitScriptWithTheCameraFromTheSection) {
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("ui", false), &TheUI);
    EXPECT_EQ(DataVariable("ui_inited")->Int(), 1);
    RndCam *cam = TheUI.GetCam();
    ASSERT_NE(cam, nullptr);
    EXPECT_STREQ(cam->Name(), "[ui.cam]");
    EXPECT_FLOAT_EQ(cam->LocalXfm().v.y, -224);
    EXPECT_FLOAT_EQ(cam->ZRange().y, 1);
    ASSERT_NE(TheUI.GetEnv(), nullptr);
    EXPECT_EQ(TheUI.GetEnv()->AmbientColor(), Orv::Color(1, 1, 1));
    EXPECT_EQ(TheUI.GetJoypadClient(), nullptr);
    TheUI.UseJoypad(true);
    ASSERT_NE(TheUI.GetJoypadClient(), nullptr);
    EXPECT_EQ(TheUI.GetJoypadClient()->RepeatMask(), 0xf000);
    TheUI.UseJoypad(false);
    EXPECT_EQ(TheUI.GetJoypadClient(), nullptr);
}

TEST_F(UIManagerTest, AFirstTransitionLoadsEntersAndCompletesInOnePollWhenNothingBlocks) {
    TheUI.GotoScreen(mOne, false, false);
    // The change is announced before anything exits, with no transition running.
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one - 0"}));
    EXPECT_EQ(TakeScriptLog(), (Lines{"ui screen_change 0", "p1 load", "shared load", "force load"}));
    EXPECT_EQ(TheUI.GetTransitionState(), UIManager::kTransitionTo);
    TheUI.Poll();
    EXPECT_EQ(TheUI.CurrentScreen(), mOne);
    EXPECT_FALSE(TheUI.InTransition());
    EXPECT_EQ(TakeScriptLog(), (Lines{"p1 finish_load", "shared finish_load", "force finish_load", "p1 enter",
                                      "shared enter", "force enter", "one enter"}));
    EXPECT_EQ(TakeTrace(), (Lines{"ui transition_complete one -"}));
}

TEST_F(UIManagerTest, ScreensSharingPanelsHandThemOverAndForceExitPanelsGoRound) {
    Reach(mOne);
    TheUI.GotoScreen(mTwo, false, false);
    Settle();
    // Two's panels are referenced before one lets go; shared stays up, force goes round.
    EXPECT_EQ(TakeScriptLog(), (Lines{"ui screen_change 0", "one exit", "p2 load", "p1 exit", "force exit",
                                      "p2 finish_load", "force exit_complete", "p1 exit_complete", "p1 unload",
                                      "p2 enter", "force enter", "two enter"}));
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change two one 0", "ui transition_complete two one"}));
    EXPECT_EQ(mShared->LoadRefs(), 1);
    EXPECT_EQ(mP1->GetState(), UIPanel::kUnloaded);
}

TEST_F(UIManagerTest, GotoScreenEdgeCases) {
    Reach(mOne);
    // The current screen without force: nothing.
    TheUI.GotoScreen(mOne, false, false);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_FALSE(TheUI.InTransition());
    // With force: the screen's scripts run, only force_exit panels go round, nothing unloads.
    TheUI.GotoScreen(mOne, true, false);
    Settle();
    EXPECT_EQ(TakeScriptLog(),
              (Lines{"ui screen_change 0", "one exit", "force exit", "force exit_complete", "force enter", "one enter"}));
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one one 0", "ui transition_complete one one"}));
    EXPECT_EQ(mP1->LoadRefs(), 1);

    // The target of a running transition, even with force: nothing.
    mForce->mExiting = true;
    TheUI.GotoScreen(mTwo, false, false);
    TheUI.Poll();
    ASSERT_EQ(TheUI.GetTransitionState(), UIManager::kTransitionTo);
    TakeTrace();
    TakeScriptLog();
    TheUI.GotoScreen(mTwo, true, false);
    EXPECT_TRUE(TakeTrace().empty());
    // Another screen meanwhile: the current one is entered again, then the new change starts.
    TheUI.GotoScreen(mThree, false, false);
    Lines log = TakeScriptLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(std::find(log.begin(), log.end(), "force enter"), log.end());
    auto load = std::find(log.begin(), log.end(), "p3 load");
    EXPECT_LT(load, std::find(log.begin(), log.end(), "p1 exit"));
    // The handlers of the change saw no transition running.
    EXPECT_NE(std::find(log.begin(), log.end(), "ui screen_change 0"), log.end());
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change three one 0"}));
    // Exiting holds the change up until it ends; then it completes in one poll.
    EXPECT_EQ(Settle(3), 3);
    EXPECT_EQ(TheUI.CurrentScreen(), mOne);
    mForce->mExiting = false;
    EXPECT_EQ(Settle(), 1);
    EXPECT_EQ(TheUI.CurrentScreen(), mThree);
    EXPECT_EQ(TakeTrace(), (Lines{"ui transition_complete three one"}));
}

TEST_F(UIManagerTest, EnteringHoldsTheCompletionMessage) {
    Reach(mOne);
    mP2->mEntering = true;
    TheUI.GotoScreen(mTwo, false, false);
    TheUI.Poll();
    EXPECT_EQ(TheUI.CurrentScreen(), mTwo);
    EXPECT_EQ(TheUI.GetTransitionState(), UIManager::kTransitionFrom);
    EXPECT_EQ(TheUI.TransitionScreen(), mOne);
    TheUI.Poll();
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change two one 0"}));
    mP2->mEntering = false;
    TheUI.Poll();
    EXPECT_EQ(TakeTrace(), (Lines{"ui transition_complete two one"}));
    EXPECT_EQ(TheUI.TransitionScreen(), nullptr);
}

TEST_F(UIManagerTest, PadAndKeyboardInputIsDroppedMidTransitionButUIMessagesAreNot) {
    Reach(mOne);
    UIScreen *scripted = Screen("scripted_screen", "scripted");
    Reach(scripted);
    mP1->mExiting = true;
    TheUI.GotoScreen(mThree, false, false);
    TakeScriptLog();
    const struct {
        const char *what;
        DataNode (*send)();
    } kInputs[] = {
        {"down", [] { return TheUI.Handle(ButtonDownMsg(kJoypadSquare, 0), false); }},
        {"up", [] { return TheUI.Handle(ButtonUpMsg(kJoypadSquare, 0), false); }},
        {"key", [] { return TheUI.Handle(KeyboardKeyMsg('a'), false); }},
    };
    for (const auto &c : kInputs) {
        SCOPED_TRACE(c.what);
        DataNode r = c.send();
        EXPECT_EQ(r.Type(), kDataInt);
        EXPECT_TRUE(TakeScriptLog().empty());
    }
    // UI messages still reach the ui section mid-transition.
    TheUI.Handle(UIScreenChangeMsg(nullptr, nullptr, false), false);
    EXPECT_EQ(TakeScriptLog(), (Lines{"ui screen_change 1"}));
    mP1->mExiting = false;
    Settle();
    TakeScriptLog();
    TheUI.GotoScreen(scripted, false, false);
    Settle();
    TakeScriptLog();
    // Settled, a press reaches the screen's script.
    EXPECT_EQ(Press(kJoypadSquare, 0).Int(), 1);
    EXPECT_EQ(TakeScriptLog(), (Lines{"scripted_screen press 7"}));
}

// Answers the messages named in mTake, records every one.
class FirstHandler : public Orv::Object {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        mGot.push_back(msg->Sym(1).Str());
        if (msg->Sym(1) == mTake) return DataNode(5);
        return DataNode(kDataUnhandled, 0);
    }
    Symbol mTake;
    Lines mGot;
};

TEST_F(UIManagerTest, TheFirstHandlerSeesEveryMessageBeforeTheRestOfTheRoad) {
    UIScreen *scripted = Screen("scripted_screen", "scripted");
    Reach(scripted);
    FirstHandler *first = new FirstHandler;
    TheUI.SetFirstHandler(first);
    first->mTake = ButtonDownMsg::Type();
    EXPECT_EQ(Press(kJoypadSquare, 0).Int(), 5);
    EXPECT_TRUE(TakeScriptLog().empty());
    first->mTake = Symbol("nothing");
    EXPECT_EQ(Press(kJoypadSquare, 0).Int(), 1);
    EXPECT_EQ(TakeScriptLog(), (Lines{"scripted_screen press 7"}));
    // Its own messages come after the first handler's chance.
    EXPECT_EQ(TheUI.Handle(Message(Symbol("current_screen")), false).GetObj(), scripted);
    EXPECT_EQ(first->mGot, (Lines{"button_down", "button_down", "current_screen"}));
    // Deleting it empties the handle.
    delete first;
    EXPECT_EQ(TheUI.FirstHandler(), nullptr);
    Press(kJoypadSquare, 0);
}

TEST_F(UIManagerTest, ScriptMessages) {
    EXPECT_EQ(Send(&TheUI, "(goto_screen one)").Int(), 0);
    EXPECT_EQ(Send(&TheUI, "(in_transition)").Int(), 1);
    Settle();
    EXPECT_EQ(Send(&TheUI, "(in_transition)").Int(), 0);
    EXPECT_EQ(Send(&TheUI, "(current_screen)").GetObj(), mOne);
    EXPECT_EQ(Send(&TheUI, "(focus_panel)").GetObj(), mP1);
    TakeTrace();
    // goto_screen's force and back arguments.
    Send(&TheUI, "(goto_screen one 1)");
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one one 0"}));
    Settle();
    TakeTrace();
    Send(&TheUI, "(goto_screen two 0 1)");
    EXPECT_TRUE(TheUI.WentBack());
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change two one 1"}));
    Settle();
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Send(&TheUI, "(goto_screen p1)"), "is not a screen");
#endif
    NoticeCatcher notices;
    Send(&TheUI, "(pop_screen)");
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("No screen to pop"), std::string::npos);
    EXPECT_EQ(Send(&TheUI, "(use_joypad 1)").Int(), 0);
    EXPECT_NE(TheUI.GetJoypadClient(), nullptr);
}

TEST_F(UIManagerTest, PushAndPopKeepTheScreenBeneathRunningAndNameItInTheirMessages) {
    Reach(mThree);
    TheUI.PushScreen(mOne);
    Settle();
    EXPECT_EQ(TheUI.PushedScreens().size(), 1u);
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change one - 0", "ui transition_complete one -"}));
    // The pushed screen was neither exited nor unloaded.
    EXPECT_EQ(mP3->GetState(), UIPanel::kUp);
    TakeScriptLog();
    TheUI.PopScreen(nullptr);
    EXPECT_EQ(TheUI.GetTransitionState(), UIManager::kTransitionPop);
    Settle();
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change - one 0", "ui transition_complete three one"}));
    EXPECT_EQ(TheUI.CurrentScreen(), mThree);
    EXPECT_TRUE(TheUI.PushedScreens().empty());
    EXPECT_EQ(mP1->GetState(), UIPanel::kUnloaded);
    EXPECT_EQ(mP3->GetState(), UIPanel::kUp);
    // Popping to another screen goes on to it.
    TheUI.PushScreen(mOne);
    Settle();
    TakeTrace();
    TheUI.PopScreen(mTwo);
    Settle();
    EXPECT_EQ(TakeTrace(), (Lines{"ui screen_change - one 0", "ui screen_change two three 0",
                                  "ui transition_complete two three"}));
#ifdef ORV_DEBUG
    // A screen that shares panels with a pushed one cannot be gone to.
    TheUI.PushScreen(mThree);
    Settle();
    UIScreen *focused = Screen("focused_screen", "focused");
    EXPECT_FAILS_WITH(TheUI.GotoScreen(focused, false, false), "focused_screen shares panels with two");
#endif
}

TEST_F(UIManagerTest, PushingWithNothingCurrentPushesNothing) {
    NoticeCatcher notices;
    TheUI.PushScreen(mOne);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("no current screen"), std::string::npos);
    Settle();
    EXPECT_TRUE(TheUI.PushedScreens().empty());
    EXPECT_EQ(TheUI.CurrentScreen(), mOne);
}

TEST_F(UIManagerTest, AScreenOrPanelThatGoesIsForgottenByWhatHeldIt) {
    Reach(mThree);
    TheUI.PushScreen(mOne);
    Settle();
    // The pushed screen goes: a pop comes back to nothing beneath.
    delete mThree;
    EXPECT_TRUE(TheUI.PushedScreens().empty());
    // The current one goes mid-change.
    mP1->mExiting = true;
    TheUI.GotoScreen(mTwo, false, false);
    delete mOne;
    EXPECT_EQ(TheUI.CurrentScreen(), nullptr);
    Settle();
    EXPECT_EQ(TheUI.CurrentScreen(), mTwo);
    // A panel that goes leaves its screens' lists and focus.
    delete mP2;
    EXPECT_EQ(mTwo->FocusPanel(), nullptr);
    EXPECT_FALSE(mTwo->HasPanel(mP2));
    EXPECT_EQ(mTwo->Panels().size(), 2u);
    TheUI.Poll();
    TheUI.Draw();
}

TEST_F(UIManagerTest, TheUIClockRestartsOnlyForAScreenOfNewPanelsWithNothingPushed) {
    const uint64_t kSecond = kEeClockHz;
    Reach(mOne);
    ClockAdvance(2 * kSecond);
    TheUI.Poll();
    EXPECT_NEAR(TheTaskMgr.UISeconds(), 2.0f, 0.01f);
    // Two keeps shared up from one: the clock runs on.
    Reach(mTwo);
    EXPECT_NEAR(TheTaskMgr.UISeconds(), 2.0f, 0.01f);
    // Three's panels are all new: it restarts.
    Reach(mThree);
    EXPECT_NEAR(TheTaskMgr.UISeconds(), 0.0f, 0.01f);
    ClockAdvance(kSecond);
    TheUI.PushScreen(mOne);
    Settle();
    // Pushed over three: never restarted.
    EXPECT_NEAR(TheTaskMgr.UISeconds(), 1.0f, 0.01f);
}

} // namespace
