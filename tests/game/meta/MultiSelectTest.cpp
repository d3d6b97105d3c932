// The multi-select screen: each player's choice on a panel of their own, kept apart on an
// exclusive screen, readiness over the active and required panels, the script's callbacks, the
// refused select of a choice another player is selecting, and the list panel's range rectangle.
#include "ChoosingRig.h"
#include "game/meta/MultiSelect.h"
#include "game/meta/MultiSelectListPanel.h"

namespace {

const char *kChoices[] = {"easy.btn", "medium.btn", "expert.btn"};

class MultiSelectTest : public ChoosingTest {
protected:
    void SetUp() override {
        ChoosingTest::SetUp();
        Orv::Object::RegisterFactory(MultiSelectPanel::StaticClassName(), MultiSelectPanel::NewObject);
        for (const char *file : {"diff0.pexa", "diff1.pexa"}) WriteChoices(file);
    }
    // The three choices, each down to the next, and the ready label ready.mesh.
    void WriteChoices(const char *file) {
        PanelDir *dir = NewPanelDir(file);
        BandButton *last = nullptr;
        for (const char *name : kChoices) {
            BandButton *b = In<BandButton>(dir, name);
            if (last) last->SetNavDown(b);
            last = b;
        }
        Square("ready.mesh", dir, 4);
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    // The two panels and the screen over them; `extra` goes into both panels' types.
    MultiSelectScreen *MakeScreen(bool exclusive, const char *extra = "") {
        for (int i = 0; i < 2; i++) {
            mPanels[i] = Make<MultiSelectPanel>(MakeString("diff%d", i));
            mPanels[i]->SetTypeDef(Parse(MakeString("((file \"diff%d.pexa\") (player_num %d) (ready_label ready.mesh)"
                                                    " (sel_buttons easy.btn medium.btn expert.btn) %s)",
                                                    i, i, extra))
                                       ->Array(0));
        }
        MultiSelectScreen *s = Make<MultiSelectScreen>("sel");
        s->SetTypeDef(Parse(MakeString("((panels diff0 diff1) (focus diff0) (animate_transition 0) (exclusive %d)"
                                       " (panel_base_name diff) (get_selection ($p) {ui_log sel get $p} medium)"
                                       " (set_selection ($p $s) {ui_log sel set $p $s}) (all_ready {ui_log sel all_ready})"
                                       " (not_ready {ui_log sel not_ready}))",
                                       exclusive ? 1 : 0))
                          ->Array(0));
        return s;
    }
    void Enter(MultiSelectScreen *s) {
        TheUI.GotoScreen(s, false, false);
        Settle();
        ASSERT_EQ(TheUI.CurrentScreen(), s);
    }
    // The screen's script callbacks since the last call.
    static Lines SelLog() {
        Lines out;
        for (const std::string &l : TakeScriptLog())
            if (l.compare(0, 4, "sel ") == 0) out.push_back(l);
        return out;
    }
    // Polls long enough for a select to play out.
    void Frames(int n = 15) {
        for (int i = 0; i < n; i++) {
            TheLoadMgr.Poll();
            TheUI.Poll();
        }
    }
    UIComponent *Button(int panel, const char *name) { return mPanels[panel]->LoadedDir()->Find<UIComponent>(name); }
    const char *Focus(int panel) {
        UIComponent *c = mPanels[panel]->FocusComponent();
        return c ? c->Name() : "-";
    }
    // The choices' multi_select messages since the last call.
    Lines Announced() {
        Lines out;
        for (const std::string &l : mCatcher.Take())
            if (l.compare(0, 12, "multi_select") == 0) out.push_back(l);
        return out;
    }

    MultiSelectPanel *mPanels[2] = {nullptr, nullptr};
};

} // namespace

TEST_F(MultiSelectTest, TheSelectorKeepsTheNameBeforeTheDotAndTakesButtonsWhileChosen) {
    MultiSelector s;
    EXPECT_TRUE(s.Selection().Null());
    EXPECT_FALSE(s.IsSelected("easy.btn"));
    // With nothing chosen no button is taken, Triangle included.
    for (int b : {kJoypadCross, kJoypadTriangle, kJoypadDDown, kJoypadStart}) EXPECT_FALSE(s.Handle(b)) << b;
    const struct {
        const char *name;
        const char *selection;
    } kNames[] = {{"easy.btn", "easy"}, {"expert", "expert"}, {"a.b.c", "a"}, {".btn", ""}};
    for (const auto &c : kNames) {
        s.Select(c.name);
        EXPECT_STREQ(s.Selection().Str(), c.selection) << c.name;
    }
    s.Select("x.btn");
    const struct {
        const char *name;
        bool selected;
    } kSelected[] = {{"x.btn", true}, {"xy.btn", true}, {"box.btn", true}, {"y.btn", false}};
    for (const auto &c : kSelected) EXPECT_EQ(s.IsSelected(c.name), c.selected) << c.name;
    // While chosen: Start still goes on, everything else is taken, Triangle withdraws.
    EXPECT_FALSE(s.Handle(kJoypadStart));
    EXPECT_TRUE(s.Handle(kJoypadDDown));
    EXPECT_TRUE(s.Handle(kJoypadCross));
    EXPECT_STREQ(s.Selection().Str(), "x");
    EXPECT_TRUE(s.Handle(kJoypadTriangle));
    EXPECT_TRUE(s.Selection().Null());
    EXPECT_FALSE(s.Handle(kJoypadTriangle));
}

TEST_F(MultiSelectTest, AnExclusiveScreenKeepsTheChoicesApartAndTellsItsScript) {
    MultiSelectScreen *s = MakeScreen(true);
    Enter(s);
    EXPECT_EQ(SelLog(), (Lines{"sel get 0", "sel get 1"}));
    EXPECT_STREQ(Focus(0), "medium.btn");
    EXPECT_STREQ(Focus(1), "medium.btn");
    EXPECT_FALSE(s->AllReady());
    mCatcher.Take();

    // Player 0 chooses medium: player 1's medium is disabled and its focus moves down.
    Press(kJoypadCross, 0);
    Frames();
    EXPECT_STREQ(mPanels[0]->Selection().Str(), "medium");
    EXPECT_EQ(Announced(), Lines{"multi_select medium diff0 1"});
    EXPECT_EQ(Button(1, "medium.btn")->GetState(), UIComponent::kDisabled);
    EXPECT_STREQ(Focus(1), "expert.btn");
    EXPECT_TRUE(SelLog().empty()) << "player 1 has not chosen";
    // A chosen player's presses are taken by the panel and change nothing.
    EXPECT_EQ(Press(kJoypadDDown, 0).Int(), 1);
    EXPECT_STREQ(Focus(0), "medium.btn");

    // Player 1 chooses expert: every player is ready, told in panel order.
    Press(kJoypadCross, 1);
    Frames();
    EXPECT_EQ(SelLog(), (Lines{"sel set 0 medium", "sel set 1 expert", "sel all_ready"}));
    EXPECT_TRUE(s->AllReady());
    mPanels[1]->Poll();
    EXPECT_TRUE(mPanels[1]->LoadedDir()->Find<RndDrawable>("ready.mesh")->Showing());
    for (const char *name : kChoices)
        EXPECT_EQ(Button(1, name)->Showing(), !strcmp(name, "expert.btn")) << "only the choice stays: " << name;

    // Player 0 withdraws: the choice is enabled again on player 1's panel, and the script hears
    // that the screen is no longer ready.
    mCatcher.Take();
    EXPECT_EQ(Press(kJoypadTriangle, 0).Int(), 1);
    EXPECT_TRUE(mPanels[0]->Selection().Null());
    EXPECT_EQ(Announced(), Lines{"multi_select medium diff0 0"});
    EXPECT_EQ(Button(1, "medium.btn")->GetState(), UIComponent::kNormal);
    EXPECT_EQ(SelLog(), Lines{"sel not_ready"});
    mPanels[0]->Poll();
    EXPECT_FALSE(mPanels[0]->LoadedDir()->Find<RndDrawable>("ready.mesh")->Showing());
    for (const char *name : kChoices) EXPECT_TRUE(Button(0, name)->Showing()) << name;
}

TEST_F(MultiSelectTest, NoTwoPlayersSelectTheSameChoiceAtOnce) {
    MultiSelectScreen *s = MakeScreen(true);
    Enter(s);
    Press(kJoypadCross, 0);
    ASSERT_EQ(Button(0, "medium.btn")->GetState(), UIComponent::kSelecting);
    // Player 1's select of the same-named choice is refused while player 0's plays out.
    Press(kJoypadCross, 1);
    EXPECT_NE(Button(1, "medium.btn")->GetState(), UIComponent::kSelecting);
    // While its own select runs the focus stays.
    Press(kJoypadDDown, 0);
    EXPECT_STREQ(Focus(0), "medium.btn");
    Frames();
    EXPECT_STREQ(mPanels[0]->Selection().Str(), "medium");
    EXPECT_TRUE(mPanels[1]->Selection().Null());
}

TEST_F(MultiSelectTest, OnePlayerIsReadyOnlyWhenTheIdlePanelIsNotRequired) {
    TheGameConfig->SetNumPlayers(1);
    const struct {
        const char *extra;
        bool ready;
    } kCases[] = {{"", false}, {"(required 0)", true}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.extra);
        MultiSelectScreen *s = MakeScreen(false, c.extra);
        Enter(s);
        EXPECT_EQ(SelLog(), Lines{"sel get 0"});
        EXPECT_FALSE(mPanels[1]->IsActive());
        EXPECT_FALSE(mPanels[1]->Showing());
        DataNode active;
        EXPECT_TRUE(mPanels[1]->SyncProperty(Parse("(active)")->Array(0), active, kPropGet));
        EXPECT_EQ(active.Int(), 0);
        Press(kJoypadCross, 0);
        Frames();
        EXPECT_STREQ(mPanels[0]->Selection().Str(), "medium");
        EXPECT_EQ(s->AllReady(), c.ready);
        Lines told = c.ready ? Lines{"sel set 0 medium", "sel all_ready"} : Lines{};
        EXPECT_EQ(SelLog(), told);
        // An idle panel answers set_active only.
        EXPECT_EQ(Send(mPanels[1], "(button_name x)").Type(), kDataUnhandled);
        EXPECT_EQ(Send(mPanels[1], "(set_active 1)").Int(), 0);
        EXPECT_STREQ(Send(mPanels[1], "(button_name x)").Str(), "x.btn");
        EXPECT_TRUE(mPanels[1]->Showing());
        TheUI.GotoScreen(nullptr, false, false);
        Settle();
        delete s;
        delete mPanels[0];
        delete mPanels[1];
    }
}

TEST_F(MultiSelectTest, ForceSelectChoosesWithoutTheSelectAndAnnouncesIt) {
    MultiSelectScreen *s = MakeScreen(true);
    Enter(s);
    mCatcher.Take();
    EXPECT_EQ(Send(mPanels[1], "(force_select \"easy.btn\")").Int(), 0);
    EXPECT_STREQ(mPanels[1]->Selection().Str(), "easy");
    EXPECT_STREQ(Focus(1), "easy.btn");
    EXPECT_EQ(Announced(), Lines{"multi_select easy diff1 1"});
    EXPECT_EQ(Button(0, "easy.btn")->GetState(), UIComponent::kDisabled);
    // An announcement of the receiving panel's own choice is told and changes nothing.
    NoticeCatcher notices;
    TheUI.Handle(MultiSelectMsg(Symbol("easy"), Symbol("diff0"), false), false);
    EXPECT_EQ(Button(0, "easy.btn")->GetState(), UIComponent::kDisabled);
    EXPECT_STREQ(mPanels[1]->Selection().Str(), "easy");
    mPanels[0]->Handle(MultiSelectMsg(Symbol("medium"), Symbol("diff1"), true), false);
    EXPECT_EQ(Button(0, "medium.btn")->GetState(), UIComponent::kDisabled);
    Send(mPanels[0], "(force_select \"expert.btn\")");
    mPanels[0]->Handle(MultiSelectMsg(Symbol("expert"), Symbol("diff1"), true), false);
    EXPECT_EQ(notices.Notices(), (Lines{"diff1 already holds easy", "diff0 already holds expert"}));
    EXPECT_FAILS_WITH(Send(mPanels[0], "(force_select \"nothing.btn\")"), "Could not find nothing.btn");
}

TEST_F(MultiSelectTest, TheRangeRectangleIsOneQuadLoweredAtItsBottomEdge) {
    Built<MultiSelectListPanel> *panel = Make<Built<MultiSelectListPanel>>("range");
    PanelDir *dir = Dir("range.pexa");
    panel->SetDir(dir);
    RndMesh *owner = Square("owner.mesh", dir, 10);
    RndMesh *mesh = Square("full_selection.mesh", dir, 1);
    mesh->SetGeometryOwner(owner);
    EXPECT_FAILS_WITH(panel->FinishLoad(), "Could not find sel_section.lst");
    UIList *list = In<UIList>(dir, "sel_section.lst", "plain");
    list->SetSpacing(12);
    panel->FinishLoad();
    EXPECT_FALSE(mesh->Showing());
    // A first select on row 0 begins no visible range.
    list->SetSelected(0);
    EXPECT_EQ(panel->Handle(UIComponentSelectStartMsg(list, kJoypadCross, 0), false).Type(), kDataUnhandled);
    EXPECT_EQ(panel->StartRow(), 0);
    EXPECT_FALSE(mesh->Showing());
    // Vertices 0 and 2 along the top edge at z 10, 1 and 3 along the bottom.
    const float kTop[4] = {10, -10, 10, -10};
    for (int i = 0; i < 4; i++) owner->Verts()[i].pos.z = kTop[i];
    panel->ResetSelectRect(25);
    const float kAfter[4] = {10, -15, 10, -15};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(owner->Verts()[i].pos.z, kAfter[i]) << i << " " << mesh->GeometryOwner()->Name();
    // A range begun on row 2 of a window of four: scrolling down sets its bottom at the selected
    // slot, the spacing a slot below its top; back above the start it stays and is answered.
    Send(list, "(set_data (a b c d e f g h))");
    list->SetNumDisplay(4);
    panel->Handle(ButtonDownMsg(kJoypadTriangle, 0), false);
    list->SetSelected(2);
    int startSlot = list->SelectedDisplay();
    panel->Handle(UIComponentSelectStartMsg(list, kJoypadCross, 0), false);
    EXPECT_EQ(panel->StartRow(), 2);
    EXPECT_EQ(panel->StartSlot(), startSlot);
    EXPECT_TRUE(mesh->Showing());
    EXPECT_FLOAT_EQ(mesh->LocalXfm().v.z, list->LocalXfm().v.z - 12 * startSlot);
    EXPECT_FLOAT_EQ(owner->Verts()[1].pos.z, owner->Verts()[0].pos.z - 12);
    list->SetSelected(3);
    EXPECT_EQ(panel->Handle(UIComponentScrollMsg(list), false).Type(), kDataUnhandled);
    EXPECT_EQ(panel->EndSlot(), list->SelectedDisplay());
    EXPECT_FLOAT_EQ(owner->Verts()[3].pos.z,
                    owner->Verts()[0].pos.z - 12 * (panel->EndSlot() - panel->StartSlot()));
    list->SetSelected(1);
    EXPECT_EQ(panel->Handle(UIComponentScrollMsg(list), false).Int(), 1);
    EXPECT_EQ(panel->EndSlot(), panel->StartSlot());
    // Triangle forgets the range and keeps its usual meaning.
    EXPECT_EQ(panel->Handle(ButtonDownMsg(kJoypadTriangle, 0), false).Type(), kDataUnhandled);
    EXPECT_EQ(panel->StartRow(), -1);
    EXPECT_FALSE(mesh->Showing());
}
