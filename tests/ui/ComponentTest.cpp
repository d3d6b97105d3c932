/*
 * Checks how components in a PanelDir gain, pass on and lose the focus, how a selection counts
 * down, and how a component is saved, loaded and copied. Most tests build a small directory from
 * link strings and call it directly or through Handle. The selection tests put the directory on a
 * screen instead, because their polls and presses go through TheUI. Results are read from the
 * component states, the focus and the trace, which TakeTrace returns and empties, so a test calls
 * it first to drop what its setup caused.
 */
#include "UITestSupport.h"
#include "obj/DataUtl.h"
#include "utl/MemStream.h"
#include <cstring>

namespace {

typedef std::vector<std::string> Lines;

class ComponentTest : public UITest {
protected:
    void TearDown() override {
        // Directories made by Dir go before the base fixture is torn down. The one OnScreen gives
        // to mP3 is not in this list.
        for (PanelDir *d : mDirs) delete d;
        UITest::TearDown();
    }
    PanelDir *Dir() {
        mDirs.push_back(NewPanelDir("panel"));
        return mDirs.back();
    }
    UIComponent *Comp(PanelDir *d, const char *name) {
        UIComponent *c = Orv::Object::New<UIComponent>();
        c->SetName(name, d);
        return c;
    }
    // Components a to e in the directory, linked by "FROM>TO" (down) and "FROM}TO" (right).
    PanelDir *Linked(const std::vector<std::string> &links) {
        PanelDir *d = Dir();
        for (const char *n : {"a", "b", "c", "d", "e"}) Comp(d, n);
        for (const std::string &l : links) {
            // The first character names the source, the second the direction and the third the
            // target, so component names here must be one letter long. A middle character other
            // than '>' makes a right link.
            UIComponent *from = d->Find<UIComponent>(l.substr(0, 1).c_str());
            UIComponent *to = d->Find<UIComponent>(l.substr(2, 1).c_str());
            if (l[1] == '>') from->SetNavDown(to);
            else from->SetNavRight(to);
        }
        // The sync follows the components and links, and it also gives the directory its first
        // focus, which is a.
        d->SyncObjects();
        return d;
    }
    // The "-" for no focus lets a test compare names without handling null.
    const char *FocusName(PanelDir *d) { return d->FocusComponent() ? d->FocusComponent()->Name() : "-"; }
    // A screen whose focus panel holds the directory, entered and settled.
    PanelDir *OnScreen() {
        MakePanels();
        PanelDir *d = NewPanelDir("panel");
        // The directory is still empty when the screen is entered, so a test that adds components
        // must call SyncObjects itself.
        mP3->SetDir(d);
        TheUI.GotoScreen(Screen("s3", "three"), false, false);
        Settle();
        return d;
    }
    std::vector<PanelDir *> mDirs;
};

TEST_F(ComponentTest, NavigationFollowsTheLinksAndSkipsDisabledOnes) {
    const struct {
        const char *what;
        // The order of the links does not decide a tie: "e}b" is listed before "c}b", yet left
        // from b goes to c, which comes before e among the components.
        Lines links;
        const char *focus;
        // The cases show 12 as up, 13 as right, 14 as down and 15 as left; 6 does not navigate.
        int button;
        // One letter for each component to disable. With a>b, b>c, c>d and "bc", down from a
        // passes b and c and lands on d.
        std::string disabled;
        // What PanelNav returns. In the loop cases b and c lead only to each other, so a search
        // that stopped just on returning to the focus a would never end.
        bool moved;
        const char *after;
    } kCases[] = {
        {"down", {"a>b"}, "a", 14, "", true, "b"},
        {"right", {"a}c"}, "a", 13, "", true, "c"},
        {"up is the first pointing down to it", {"c>b", "d>b"}, "b", 12, "", true, "c"},
        {"left is the first pointing right to it", {"e}b", "c}b"}, "b", 15, "", true, "c"},
        {"no link", {"a>b"}, "b", 14, "", false, "b"},
        {"up with nothing pointing down to it", {"a>b"}, "a", 12, "", false, "a"},
        {"another button", {"a>b"}, "a", 6, "", false, "a"},
        {"disabled skipped", {"a>b", "b>c", "c>d"}, "a", 14, "bc", true, "d"},
        {"disabled skipped upwards", {"a>b", "b>c", "c>d"}, "d", 12, "bc", true, "a"},
        {"a chain of disabled to its end", {"a>b", "b>c"}, "a", 14, "bc", false, "a"},
        {"back at the focus", {"a>b", "b>a"}, "a", 14, "b", false, "a"},
        {"a loop without the focus", {"a>b", "b>c", "c>b"}, "a", 14, "bc", false, "a"},
        {"a loop without the focus, right", {"a}b", "b}c", "c}b"}, "a", 13, "bc", false, "a"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        PanelDir *d = Linked(c.links);
        d->SetFocusComponent(d->Find<UIComponent>(c.focus));
        for (char n : c.disabled) d->Find<UIComponent>(std::string(1, n).c_str())->SetState(UIComponent::kDisabled);
        EXPECT_EQ(d->PanelNav(c.button), c.moved);
        EXPECT_STREQ(FocusName(d), c.after);
        // Holds for moves that fail too: the component that keeps the focus must still be in the
        // focused state.
        EXPECT_EQ(d->Find<UIComponent>(c.after)->GetState(), UIComponent::kFocused);
    }
}

TEST_F(ComponentTest, TheFirstFocusIsQuietAndLaterChangesAreTold) {
    PanelDir *d = Linked({"a>b"});
    EXPECT_STREQ(FocusName(d), "a");
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(d->Handle(ButtonDownMsg(14, 0), false).Int(), 1);
    // The trace names the new focus, then the old one, then the directory.
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_focus b a panel"}));
    EXPECT_EQ(d->Find<UIComponent>("a")->GetState(), UIComponent::kNormal);
    // A rebuild keeps the focus it has.
    d->SyncObjects();
    EXPECT_STREQ(FocusName(d), "b");
    // Without components there is no focus and a press goes through.
    PanelDir *empty = Dir();
    empty->SyncObjects();
    EXPECT_EQ(empty->FocusComponent(), nullptr);
    EXPECT_EQ(empty->Handle(ButtonDownMsg(14, 0), false).Type(), kDataUnhandled);
    // The focus component going: the first one left takes it.
    delete d->Find<UIComponent>("b");
    // No sync comes between, so the deletion alone must move the focus.
    EXPECT_STREQ(FocusName(d), "a");
}

TEST_F(ComponentTest, DisableMovesTheFocusOrClearsItQuietly) {
    const struct {
        // The direction in which disable looks for the next focus. From a, 13 finds c; 15 finds
        // nothing, since no component points right to a, so the focus is cleared without a trace
        // line. The -1 is never sent: it marks the case whose message has no button.
        int button;
        const char *after;
        Lines trace;
    } kCases[] = {
        {13, "c", {"ui component_focus c a panel"}},
        // Down when no button is given.
        {-1, "b", {"ui component_focus b a panel"}},
        {15, "-", {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.button);
        PanelDir *d = Linked({"a>b", "a}c"});
        UIComponent *a = d->Find<UIComponent>("a");
        TakeTrace();
        static Symbol disable("disable"), enable("enable");
        if (c.button < 0) {
            d->Handle(Message(disable, DataNode(a)), true);
        } else {
            d->Handle(Message(disable, DataNode(a), DataNode(c.button)), true);
        }
        EXPECT_STREQ(FocusName(d), c.after);
        EXPECT_EQ(a->GetState(), UIComponent::kDisabled);
        EXPECT_EQ(TakeTrace(), c.trace);
        d->Handle(Message(enable, DataNode(a)), true);
        // Enabling gives back the normal state, not the focus that disabling took away.
        EXPECT_EQ(a->GetState(), UIComponent::kNormal);
    }
    // set_state 2 on the focus disables it where it stands.
    PanelDir *d = Linked({"a>b"});
    UIComponent *a = d->Find<UIComponent>("a");
    Send(a, "(set_state 2)");
    EXPECT_STREQ(FocusName(d), "a");
    EXPECT_EQ(a->GetState(), UIComponent::kDisabled);
    // The focus must still be able to leave a component that was disabled in place.
    d->Handle(Message(Symbol("set_focus"), DataNode(d->Find<UIComponent>("b"))), true);
    EXPECT_STREQ(Send(d, "(focus_name)").Str(), "b");
}

TEST_F(ComponentTest, ASelectionCountsDownWithInputDropped) {
    PanelDir *d = OnScreen();
    UIComponent *a = Comp(d, "a");
    UIComponent *b = Comp(d, "b");
    a->SetNavDown(b);
    d->SyncObjects();
    TakeTrace();
    ASSERT_TRUE(a->SendSelect(6, 1));
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_select_start a 6 1"}));
    EXPECT_EQ(a->GetState(), UIComponent::kSelecting);
    EXPECT_TRUE(TheUI.InComponentSelect());
    // A selection lasts ten polls. These nine must leave it pending, and the tenth, after the
    // loop, completes it and returns a to the focused state.
    for (int i = 1; i < 10; i++) {
        TheUI.Poll();
        // Dropped before the directory sees it: no move.
        EXPECT_EQ(Press(14, 0).Int(), 0);
    }
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(d->FocusComponent(), a);
    TheUI.Poll();
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_select a"}));
    EXPECT_EQ(a->GetState(), UIComponent::kFocused);
    EXPECT_FALSE(TheUI.InComponentSelect());
    // The same press that was dropped during the countdown now moves the focus.
    Press(14, 0);
    EXPECT_EQ(d->FocusComponent(), b);
}

TEST_F(ComponentTest, AVetoedSelectionChangesNothingAndOneFrameSelectsAtTheNextPoll) {
    PanelDir *d = OnScreen();
    UIComponent *a = Comp(d, "a");
    d->SyncObjects();
    *DataVariable(Symbol("veto")) = DataNode(1);
    // With the veto variable at 1 the start is refused, and a stays focused instead of entering
    // the selecting state.
    EXPECT_FALSE(a->SendSelect(6, 0));
    EXPECT_EQ(a->GetState(), UIComponent::kFocused);
    *DataVariable(Symbol("veto")) = DataNode(0);
    UIComponent::SetSelectFrames(1);
    TakeTrace();
    ASSERT_TRUE(a->SendSelect(6, 0));
    TheUI.Poll();
    EXPECT_EQ(TakeTrace(), (Lines{"ui component_select_start a 6 0", "ui component_select a"}));
    // None or fewer frames would select for ever: taken as one.
    NoticeCatcher notices;
    UIComponent::SetSelectFrames(0);
    EXPECT_EQ(UIComponent::SelectFrames(), 1);
    EXPECT_EQ(notices.Notices().size(), 1u);
    // The frame count is static and shared by all components, so it is put back to the ten polls
    // that the countdown test relies on.
    UIComponent::SetSelectFrames(10);
}

TEST_F(ComponentTest, RecordsOfEachRevisionAndCopies) {
    PanelDir *d = Dir();
    UIComponent *a = Comp(d, "a");
    UIComponent *b = Comp(d, "b");
    a->SetNavRight(b);
    // The two links have different targets, so a load or copy that swapped right and down would
    // show.
    a->SetNavDown(a);
    // Focused on purpose: the loaded and copied components must come out normal, which shows that
    // the state does not travel with them.
    a->SetState(UIComponent::kFocused);
    Transform xfm;
    xfm.v.Set(5, 6, 7);
    a->SetLocalXfm(xfm);
    MemStream s;
    a->Save(s);
    std::string rec((const char *)s.Buffer(), s.Tell());
    const struct {
        int rev;
        bool links;
        bool read;
    } kCases[] = {{1, true, true}, {0, false, true}, {2, false, false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rev);
        // The two links end the record, each taking 4 bytes plus its one-letter name, so a
        // revision 0 record is 10 bytes shorter.
        std::string bytes = rec;
        // Revision 0 ends before the links.
        if (c.rev == 0) bytes.resize(bytes.size() - 2 * (4 + 1));
        // The revision is the first four bytes, so overwriting them is enough to pose as another
        // one. Revision 2 must be refused with a notice, leaving the links null and the position
        // at 0.
        memcpy(&bytes[0], &c.rev, 4);
        // Made in the same directory as a and b, where the saved link names can be found.
        UIComponent *back = Comp(d, "back");
        MemStream in;
        in.Write(bytes.data(), (int)bytes.size());
        // Writing leaves the stream at its end, so it must be rewound before Load reads it.
        in.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        back->Load(in);
        EXPECT_EQ(back->NavRight(), c.links ? b : nullptr);
        EXPECT_EQ(back->NavDown(), c.links ? a : nullptr);
        EXPECT_EQ(back->LocalXfm().v.x, c.read ? 5 : 0);
        EXPECT_EQ(back->GetState(), UIComponent::kNormal);
        EXPECT_EQ(notices.Notices(), c.read ? Lines{} : Lines{"Can't load new UIComponent"});
        delete back;
    }
    UIComponent *copy = Comp(d, "copy");
    copy->Copy(a, Orv::kCopyFull);
    EXPECT_EQ(copy->NavRight(), b);
    EXPECT_EQ(copy->NavDown(), a);
    EXPECT_EQ(copy->GetState(), UIComponent::kNormal);
    EXPECT_FAILS_WITH(copy->Copy(d, Orv::kCopyFull), "Can't copy");
}

} // namespace
