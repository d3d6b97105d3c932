/*
 * Drives single panels through load, enter, exit and unload by direct calls, and checks their
 * state, script log and directory along the way. References decide when work happens: CheckLoad
 * adds one, CheckIsLoaded takes a finished load, and CheckUnload drops one and unloads with the
 * last. Panels come from the fixture's Panel helper, whose type name picks the scripts and file
 * set up in UITestConfig. Tests of a panel with a file first write that file to the scratch
 * folder.
 */
#include "UITestSupport.h"

namespace {

typedef std::vector<std::string> Lines;

class UIPanelTest : public UITest {};

TEST_F(UIPanelTest, APanelWithoutAFileIsLoadedAtOnceAndHasNoDirectory) {
    TestPanel *p = Panel("p", "logged");
    p->CheckLoad();
    EXPECT_EQ(p->Loader(), nullptr);
    EXPECT_TRUE(p->CheckIsLoaded());
    EXPECT_EQ(p->GetState(), UIPanel::kDown);
    EXPECT_EQ(TakeScriptLog(), (Lines{"p load", "p finish_load"}));
    p->Enter();
    EXPECT_EQ(p->LoadedDir(), nullptr);
    EXPECT_EQ(p->FocusComponent(), nullptr);
    EXPECT_FALSE(p->Entering());
    EXPECT_FALSE(p->Exiting());
    TakeLog();
    p->Draw();
    EXPECT_TRUE(TakeLog().empty());
    // A second reference loads nothing; the last one going unloads.
    p->CheckLoad();
    p->Exit();
    p->CheckUnload();
    EXPECT_EQ(p->GetState(), UIPanel::kDown);
    p->CheckUnload();
    EXPECT_EQ(p->GetState(), UIPanel::kUnloaded);
    // One CheckUnload more than there were CheckLoads. The log taken below still holds a single
    // unload, so a count already at zero triggers no second one.
    p->CheckUnload();
    EXPECT_EQ(TakeScriptLog(), (Lines{"p enter", "p exit", "p exit_complete", "p exit_complete", "p unload"}));
}

TEST_F(UIPanelTest, ScriptMessages) {
    TestPanel *p = Panel("p", "player1");
    // The rows run in order on one panel and build on each other: (paused) gives 0, then 1 once
    // (set_paused 1) has run, and (is_up) is 1 only between (enter) and (exit).
    const struct {
        const char *msg;
        int result;
    } kCases[] = {
        {"(is_up)", 0}, {"(paused)", 0}, {"(set_paused 1)", 0}, {"(paused)", 1}, {"(showing)", 1},
        {"(set_showing 0)", 0}, {"(showing)", 0}, {"(player_num)", 1}, {"(load)", 0}, {"(enter)", 0}, {"(is_up)", 1},
        {"(exit)", 0}, {"(is_up)", 0}, {"(unload)", 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.msg);
        EXPECT_EQ(Send(p, c.msg).Int(), c.result);
        // A panel without a file has loaded once asked.
        if (!strcmp(c.msg, "(load)")) {
            // Enter requires the state kDown, as the debug check below shows, so the load must be
            // finished before the (enter) row is sent.
            EXPECT_TRUE(p->CheckIsLoaded());
        }
    }
    EXPECT_EQ(Send(p, "(loaded_dir)").GetObj(), nullptr);
    EXPECT_EQ(p->GetState(), UIPanel::kUnloaded);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(p->Enter(), "mState == kDown");
    EXPECT_FAILS_WITH(Panel<UIPanel>("r", "bad_reset"), "UIPanel r can't have reset_focus without focus");
#endif
}

TEST_F(UIPanelTest, APanelForOnePlayerSwallowsTheOtherPadsPressesAfterItsScript) {
    TestPanel *p = Panel("p", "player1");
    // Pad 0 is not the type's player 1. The script answers kDataUnhandled, and the panel then
    // returns the integer 0, which ends the press; pad 1 gets kDataUnhandled back, so its press
    // can travel on.
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadCross, 0), false).Int(), 0);
    EXPECT_EQ(p->Handle(ButtonDownMsg(kJoypadCross, 1), false).Type(), kDataUnhandled);
    EXPECT_EQ(TakeScriptLog(), (Lines{"p press 0", "p press 1"}));
    // Releases are not filtered.
    EXPECT_EQ(p->Handle(ButtonUpMsg(kJoypadCross, 0), false).Type(), kDataUnhandled);
}

TEST_F(UIPanelTest, ASharedPanelIsLoadedOnceAndHandedOver) {
    WritePanelDir("panel.pexa");
    TestPanel *fp = Panel("fp", "filed");
    MakePanels();
    UIScreen *a = Screen("a", "file_a");
    UIScreen *b = Screen("b", "file_b");
    TheUI.GotoScreen(a, false, false);
    EXPECT_NE(fp->Loader(), nullptr);
    Settle();
    ASSERT_NE(fp->LoadedDir(), nullptr);
    PanelDir *dir = fp->LoadedDir();
    EXPECT_EQ(fp->DataDir(), dir);
    TakeScriptLog();
    TheUI.GotoScreen(b, false, false);
    Settle();
    EXPECT_EQ(TheUI.CurrentScreen(), b);
    EXPECT_EQ(fp->LoadedDir(), dir);
    EXPECT_EQ(fp->GetState(), UIPanel::kUp);
    Lines log = TakeScriptLog();
    for (const std::string &l : log) EXPECT_NE(l.compare(0, 3, "fp "), 0) << l;
    // Going to no screen exits the panels; only a screen that enters lets go of them.
    TheUI.GotoScreen(nullptr, false, false);
    Settle();
    EXPECT_EQ(fp->GetState(), UIPanel::kDown);
    // b still holds its reference to fp after the exit, so this is the drop that takes the count
    // to zero.
    b->UnloadPanels();
    EXPECT_EQ(fp->GetState(), UIPanel::kUnloaded);
    EXPECT_EQ(fp->LoadedDir(), nullptr);
}

TEST_F(UIPanelTest, UnloadingDeletesAPendingLoadOrWhatAFinishedOneLoaded) {
    WritePanelDir("panel.pexa");
    TestPanel *p = Panel("p", "filed");
    // Not finished: the loader goes, and the load with it.
    p->CheckLoad();
    ASSERT_NE(p->Loader(), nullptr);
    p->CheckUnload();
    EXPECT_EQ(p->Loader(), nullptr);
    EXPECT_TRUE(TheLoadMgr.Loading().empty());
    // Finished but not yet taken: the directory it made goes.
    p->CheckLoad();
    TheLoadMgr.PollUntilLoaded(p->Loader());
    // Watches the directory without keeping it alive: the pointer reads null once the object is
    // deleted, which is how the check after CheckUnload sees the deletion.
    ObjPtr<Orv::Object> loaded(nullptr);
    loaded = p->Loader()->Dir();
    ASSERT_NE(loaded.Ptr(), nullptr);
    p->CheckUnload();
    EXPECT_EQ(loaded.Ptr(), nullptr);
    EXPECT_EQ(p->GetState(), UIPanel::kUnloaded);
}

TEST_F(UIPanelTest, AFileThatIsNoPanelDirectoryIsNeverUsedAsOne) {
    ObjectDir *plain = new ObjectDir;
    plain->SetName("other.pexa", plain);
    ASSERT_TRUE(DirLoader::SaveObjects("other.pexa", plain));
    delete plain;
    TestPanel *p = Panel("p", "filed_other");
    p->CheckLoad();
    TheLoadMgr.PollUntilLoaded(p->Loader());
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(p->CheckIsLoaded(), "other.pexa not PanelDir");
#else
    // Without the debug checks the panel goes on after one notice: it counts as loaded and reaches
    // kDown, but has no directory.
    NoticeCatcher notices;
    EXPECT_TRUE(p->CheckIsLoaded());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("other.pexa not PanelDir"), std::string::npos);
    EXPECT_EQ(p->LoadedDir(), nullptr);
    EXPECT_EQ(p->GetState(), UIPanel::kDown);
#endif
    p->CheckUnload();
}

} // namespace
