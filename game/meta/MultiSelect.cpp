/*
 * Lets two players choose on one screen, each on a panel that keeps its own choice. Input reaches
 * the screen, which passes it to the panels; a panel changes its selector and announces the change
 * to the UI as a MultiSelectMsg. An exclusive screen hands that message to its panels, so that the
 * other one can block or free the same button, while a plain one checks whether everyone is ready.
 * Screen entry sets up the panels before the base class enters, and an inactive panel's Handle
 * takes nothing but set_active.
 */
#include "game/meta/MultiSelect.h"
#include "band/BandButton.h"
#include "game/flow/GameConfig.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "utl/MakeString.h"
#include <cstring>

namespace {

DataNode Unhandled() { return DataNode(kDataUnhandled, 0); }

} // namespace

void MultiSelector::Select(const char *name) {
    const char *dot = strchr(name, '.');
    // The part before the dot has no terminator of its own, so it is copied out first; the
    // temporary string lives until the Symbol is built.
    mSelection = dot ? Symbol(std::string(name, dot - name).c_str()) : Symbol(name);
}

// A choice of lead matches both lead.btn and lead_2.btn, because strstr accepts the word anywhere
// in the name. While nothing is chosen, no name matches.
bool MultiSelector::IsSelected(const char *name) const {
    if (mSelection.Null()) return false;
    return strstr(name, mSelection.Str()) != nullptr;
}

bool MultiSelector::Handle(int button) {
    // Tested before the choice is looked at, so button 11 is passed on even while a choice is
    // held.
    if (button == 11) return false;
    if (mSelection.Null()) return false;
    // The press still counts as taken after the reset, so a caller learns of the withdrawal only
    // by comparing the selection before and after.
    if (button == 4) Reset();
    return true;
}

MultiSelectPanel::MultiSelectPanel() : mReadyLabel(nullptr), mActive(false), mRequired(true), mExclusive(false) {}

// Starts the panel afresh: with 1 player, player 0's panel is active (0 < 1) and player 1's is
// not. A type without a required entry leaves mRequired as it was, and an earlier choice is
// dropped.
void MultiSelectPanel::Init(int numPlayers) {
    mActive = PlayerNum() < numPlayers;
    if (TypeDef()) {
        if (DataArray *req = TypeDef()->FindArray("required", false)) mRequired = req->Int(1) != 0;
    }
    mSelector.Reset();
}

// An inactive panel passes without a choice only when its type sets required to 0. mRequired
// starts out true, so by default even an inactive panel holds the screen back.
bool MultiSelectPanel::IsReady() const {
    if (!mActive && !mRequired) return true;
    return !mSelector.Selection().Null();
}

void MultiSelectPanel::SetActive(bool on) {
    mActive = on;
    SetShowing(on);
}

// Puts back the ending that Select strips, so the choice x leads to the component x.btn.
Symbol MultiSelectPanel::ButtonName(Symbol s) const { return Symbol(MakeString("%s.btn", s.Str())); }

UIComponent *MultiSelectPanel::FindComponent(Symbol name) const {
    UIComponent *c = mDir ? mDir->Find<UIComponent>(name.Str(), false) : nullptr;
    if (!c) ORV_FAIL("Could not find %s", name.Str());
    return c;
}

void MultiSelectPanel::SetSelectFocus(Symbol s) {
    if (UIComponent *c = FindComponent(ButtonName(s))) SetFocusComponent(c);
}

// Takes the full component name, such as x.btn, where SetSelectFocus takes the bare x. The
// announcement carries the shortened choice.
void MultiSelectPanel::ForceSelection(const char *name) {
    mSelector.Select(name);
    BandButton *b = mDir ? mDir->Find<BandButton>(name, false) : nullptr;
    if (!b) {
        ORV_FAIL("Could not find %s", name);
        return;
    }
    SetFocusComponent(b);
    TheUI.Handle(MultiSelectMsg(mSelector.Selection(), Symbol(Name()), true), false);
}

void MultiSelectPanel::Enter() {
    KTPanel::Enter();
    // Comes after the base class entry, so mActive has the last word on whether the panel shows.
    SetShowing(mActive);
}

void MultiSelectPanel::Poll() {
    UIPanel::Poll();
    // Visibility is worked out from the selector on each poll, so code that changes the choice
    // need not touch the label or the buttons.
    bool chosen = !mSelector.Selection().Null();
    if (mReadyLabel) mReadyLabel->SetShowing(chosen);
    for (BandButton *b : mSelButtons) b->SetShowing(!chosen || mSelector.IsSelected(b->Name()));
}

void MultiSelectPanel::FinishLoad() {
    UIPanel::FinishLoad();
    DataArray *def = TypeDef();
    if (!def) return;
    // The type must have ready_label and sel_buttons, but a name that mDir lacks is only reported
    // and left out.
    const char *label = def->FindArray("ready_label")->Str(1);
    mReadyLabel = mDir ? mDir->Find<RndDrawable>(label, false) : nullptr;
    if (!mReadyLabel) ORV_FAIL("Could not find %s", label);
    mSelButtons.clear();
    DataArray *buttons = def->FindArray("sel_buttons");
    for (int i = 1; i < buttons->Size(); i++) {
        const char *name = buttons->ForceSym(i).Str();
        BandButton *b = mDir ? mDir->Find<BandButton>(name, false) : nullptr;
        if (!b) {
            ORV_FAIL("Could not find %s", name);
            continue;
        }
        mSelButtons.push_back(b);
    }
}

void MultiSelectPanel::Unload() {
    UIPanel::Unload();
    // These pointers were borrowed from the directory; once they are cleared, Poll has nothing to
    // touch.
    mSelButtons.clear();
    mReadyLabel = nullptr;
}

DataNode MultiSelectPanel::OnMsg(const ButtonDownMsg &msg) {
    // -1 serves any pad.
    if (PlayerNum() != -1 && PlayerNum() != msg.GetPlayer()) return Unhandled();
    UIComponent *focus = FocusComponent();
    // While the focused component is still selecting, presses are swallowed, so a choice cannot be
    // withdrawn halfway through a select.
    if (focus && focus->GetState() == UIComponent::kSelecting) return DataNode(1);
    // Kept from before the press, because a withdrawal has to name the choice that is gone and the
    // selector is empty by then.
    Symbol old = mSelector.Selection();
    if (!mSelector.Handle(msg.GetButton())) return Unhandled();
    if (!old.Null() && mSelector.Selection().Null())
        TheUI.Handle(MultiSelectMsg(old, Symbol(Name()), false), false);
    return DataNode(1);
}

// Settles two players starting on the same button of an exclusive screen: if this panel's focus is
// already selecting, the other pad's start is answered as handled. Names are compared rather than
// pointers, so the like-named button of another panel counts.
DataNode MultiSelectPanel::OnMsg(const UIComponentSelectStartMsg &msg) {
    UIComponent *focus = FocusComponent();
    Orv::Object *starting = msg.GetComponent();
    if (msg.GetPad() != PlayerNum() && focus && focus->GetState() == UIComponent::kSelecting && mExclusive && starting &&
        !strcmp(starting->Name(), focus->Name()))
        return DataNode(1);
    return Unhandled();
}

DataNode MultiSelectPanel::OnMsg(const UIComponentSelectMsg &msg) {
    Orv::Object *c = msg.GetComponent();
    mSelector.Select(c ? c->Name() : "");
    TheUI.Handle(MultiSelectMsg(mSelector.Selection(), Symbol(Name()), true), false);
    return DataNode(1);
}

// Mirrors the other panel's choice: when panel 0 takes x, panel 1 disables its own x.btn, and
// enables it again once x is withdrawn. The sender knows its own name and leaves its button alone.
DataNode MultiSelectPanel::OnMsg(const MultiSelectMsg &msg) {
    if (!mExclusive) return Unhandled();
    if (msg.Panel() == Symbol(Name())) return DataNode(1);
    if (!mActive) return DataNode(1);
    // Two panels of one exclusive screen never hold one choice; a script that forces it anyway
    // is told and changes nothing here.
    if (msg.Selection() == mSelector.Selection()) {
        ORV_NOTIFY("%s already holds %s", Name(), msg.Selection().Str());
        return DataNode(1);
    }
    UIComponent *c = FindComponent(ButtonName(msg.Selection()));
    if (!c || !mDir) return DataNode(1);
    if (msg.Selected()) mDir->DisableComponent(c, 14);
    else mDir->EnableComponent(c);
    return DataNode(1);
}

DataNode MultiSelectPanel::Handle(DataArray *msg, bool warn) {
    static Symbol button_name("button_name"), force_select("force_select"), set_active("set_active");
    Symbol m = msg->Sym(1);
    // Taken before the active test, or this message could not switch an inactive panel on.
    if (m == set_active) {
        SetActive(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (!mActive) {
        if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
        return Unhandled();
    }
    if (m == button_name) return DataNode(ButtonName(msg->ForceSym(2)));
    if (m == force_select) {
        ForceSelection(msg->Str(2));
        return DataNode(0);
    }
    DataNode r = Unhandled();
    if (m == ButtonDownMsg::Type()) r = OnMsg(ButtonDownMsg(msg));
    else if (m == UIComponentSelectStartMsg::Type()) r = OnMsg(UIComponentSelectStartMsg(msg));
    else if (m == UIComponentSelectMsg::Type()) r = OnMsg(UIComponentSelectMsg(msg));
    else if (m == MultiSelectMsg::Type()) r = OnMsg(MultiSelectMsg(msg));
    // A press that the panel has taken stops here; only an unhandled answer goes on to the base
    // class.
    if (r.Type() != kDataUnhandled) return r;
    return KTPanel::Handle(msg, warn);
}

bool MultiSelectPanel::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol active("active");
    if (path->Size() < 1 || path->Type(0) != kDataSymbol || path->Sym(0) != active)
        return KTPanel::SyncProperty(path, val, op);
    ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
    if (op == kPropGet) val = DataNode(mActive ? 1 : 0);
    else mActive = val.Int(nullptr) > 0;
    return true;
}

MultiSelectScreen::MultiSelectScreen() : mExclusive(false), mInSelect(false) {}

// Rebuilds the panel list, so a new definition does not add to the old one and a null one leaves
// no panels. A base name of sel_ looks up sel_0 and sel_1; a missing panel is skipped, so the list
// may be shorter than two.
void MultiSelectScreen::SetTypeDef(DataArray *def) {
    KTScreen::SetTypeDef(def);
    mMultiPanels.clear();
    if (!def) return;
    mExclusive = def->FindArray("exclusive")->Int(1) > 0;
    mPanelBaseName = def->FindArray("panel_base_name")->Sym(1);
    for (int i = 0; i < 2; i++) {
        const char *name = MakeString("%s%i", mPanelBaseName.Str(), i);
        UIPanel *p = ObjectDir::sMainDir ? dynamic_cast<UIPanel *>(ObjectDir::sMainDir->Find<Orv::Object>(name, false)) : nullptr;
        if (!p) {
            ORV_FAIL("Could not find %s", name);
            continue;
        }
        MultiSelectPanel *mp = dynamic_cast<MultiSelectPanel *>(p);
        ORV_ASSERT(mp);
        if (!mp) continue;
        mp->SetExclusive(mExclusive);
        mMultiPanels.push_back(mp);
    }
}

void MultiSelectScreen::Enter(UIScreen *from) {
    static Symbol get_selection("get_selection");
    int players = TheGameConfig ? TheGameConfig->GetNumPlayers() : 1;
    for (MultiSelectPanel *p : mMultiPanels) {
        // Init comes first because it decides who is active and drops old choices, which must be
        // settled before the script is asked and the base class enters.
        p->Init(players);
        if (!p->IsActive()) continue;
        DataNode sel = Handle(Message(get_selection, DataNode(p->PlayerNum())), true);
        // Only a symbol moves the focus, and it is the bare word, to which SetSelectFocus adds the
        // ending.
        if (sel.Type() == kDataSymbol) p->SetSelectFocus(sel.Sym(nullptr));
    }
    KTScreen::Enter(from);
}

bool MultiSelectScreen::AllReady() const {
    for (MultiSelectPanel *p : mMultiPanels)
        if (!p->IsReady()) return false;
    return true;
}

void MultiSelectScreen::CheckAllReady() {
    static Symbol set_selection("set_selection"), all_ready("all_ready");
    if (!AllReady()) return;
    // Every active panel's choice is delivered before all_ready, so the script has them all when
    // it is told to go on.
    for (MultiSelectPanel *p : mMultiPanels)
        if (p->IsActive()) Handle(Message(set_selection, DataNode(p->PlayerNum()), DataNode(p->Selection())), true);
    Handle(Message(all_ready), true);
}

DataNode MultiSelectScreen::ExportToPanels(const Message &msg, int player) {
    DataNode r = Unhandled();
    for (MultiSelectPanel *p : mMultiPanels) {
        if (player != -1 && p->PlayerNum() != player) continue;
        // Warnings are off, since an inactive panel would otherwise report each message sent to
        // everyone.
        DataNode a = p->Handle(msg, false);
        if (a.Type() != kDataUnhandled) r = a;
    }
    return r;
}

DataNode MultiSelectScreen::OnMsg(const UIComponentSelectMsg &msg) {
    // The panels' announcements of this select check readiness once, below.
    mInSelect = true;
    for (MultiSelectPanel *p : mMultiPanels) {
        PanelDir *dir = p->LoadedDir();
        // The select belongs to the panel whose focus is the very component selected. Pointers are
        // compared here, because names may repeat across panels.
        if (dir && msg.GetComponent() && dir->FocusComponent() &&
            static_cast<Orv::Object *>(dir->FocusComponent()) == msg.GetComponent())
            p->Handle(msg, true);
    }
    mInSelect = false;
    CheckAllReady();
    return DataNode(1);
}

DataNode MultiSelectScreen::OnMsg(const ButtonDownMsg &msg) {
    static Symbol not_ready("not_ready");
    // Taken before the panels see the press, so not_ready goes out only when this press ends
    // readiness, as when one of two players who have both chosen withdraws.
    bool wasReady = AllReady();
    DataNode r = ExportToPanels(msg, msg.GetPlayer());
    if (wasReady && !AllReady()) Handle(Message(not_ready), true);
    return r;
}

DataNode MultiSelectScreen::OnMsg(const MultiSelectMsg &msg) {
    if (mExclusive) {
        ExportToPanels(msg, -1);
        return DataNode(1);
    }
    // Outside a select, a forced choice can complete the set, so readiness is checked here.
    if (!mInSelect) CheckAllReady();
    return Unhandled();
}

DataNode MultiSelectScreen::OnMsg(const UIComponentFocusChangeMsg &msg) {
    for (MultiSelectPanel *p : mMultiPanels)
        if (p->IsActive()) p->Handle(msg, false);
    return DataNode(1);
}

DataNode MultiSelectScreen::Handle(DataArray *msg, bool warn) {
    Symbol m = msg->Sym(1);
    DataNode r = Unhandled();
    if (m == UIComponentSelectMsg::Type()) r = OnMsg(UIComponentSelectMsg(msg));
    else if (m == UIComponentSelectStartMsg::Type()) r = ExportToPanels(UIComponentSelectStartMsg(msg), -1);
    else if (m == ButtonDownMsg::Type()) r = OnMsg(ButtonDownMsg(msg));
    else if (m == MultiSelectMsg::Type()) r = OnMsg(MultiSelectMsg(msg));
    else if (m == UIComponentFocusChangeMsg::Type()) r = OnMsg(UIComponentFocusChangeMsg(msg));
    if (r.Type() != kDataUnhandled) return r;
    r = KTScreen::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
