/*
 * Runs a set of panels as one screen: it loads, enters, polls, draws and exits them, and routes
 * messages to the one with focus. SetTypeDef fills the panel list from the type. In a transition
 * the old screen's Exit loads the new screen's panels, and the new screen's Enter later unloads
 * the old one's. Panels on both screens can so stay up throughout. Messages go to the screen's own
 * script first, then to the focus panel, then to the back action.
 */
#include "ui/UIScreen.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/JoypadMsgs.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "utl/TextStream.h"
#include <algorithm>

UIScreen::UIScreen() : mFocusPanel(nullptr), mBack(nullptr), mClearVram(false) {}

UIScreen::~UIScreen() { TheUI.ForgetScreen(this); }

// The focus is cleared directly rather than through SetFocusPanel, so the departing panel gets no
// FocusOut call.
void UIScreen::RemovePanel(UIPanel *panel) {
    mPanels.erase(std::remove(mPanels.begin(), mPanels.end(), panel), mPanels.end());
    if (mFocusPanel == panel) mFocusPanel = nullptr;
}

void UIScreen::SetTypeDef(DataArray *def) {
    static Symbol panels("panels"), focus("focus"), back("back"), clear_vram("clear_vram");
    Orv::Object::SetTypeDef(def);
    // Everything is reset before the null check, so a null type leaves an empty screen. With the
    // focus null, SetFocusPanel below calls FocusIn even on the panel that had it before.
    mFocusPanel = nullptr;
    mPanels.clear();
    mBack = nullptr;
    mClearVram = false;
    if (!def) return;
    if (DataArray *list = def->FindArray(panels, false)) {
        for (int i = 1; i < list->Size(); i++) {
            Orv::Object *obj = list->GetObj(i);
            UIPanel *panel = dynamic_cast<UIPanel *>(obj);
            // A null entry could be neither loaded, polled nor drawn.
            if (!panel) {
                ORV_NOTIFY("%s: %s is not a panel", PathName(this), obj ? PathName(obj) : "(null)");
                continue;
            }
            mPanels.push_back(panel);
        }
    }
    if (DataArray *f = def->FindArray(focus, false)) SetFocusPanel(dynamic_cast<UIPanel *>(f->GetObj(1)));
    // Also covers a `focus` entry that names something other than a panel.
    if (!mFocusPanel && !mPanels.empty()) SetFocusPanel(mPanels.front());
    // Kept unevaluated, so the target is worked out anew at each press.
    mBack = def->FindArray(back, false);
    def->FindData(clear_vram, mClearVram, false);
}

// The old panel hears FocusOut while it is still the focus panel, and the new one hears FocusIn
// once it has become it. Null leaves no focus.
void UIScreen::SetFocusPanel(UIPanel *panel) {
    if (panel == mFocusPanel) return;
    if (mFocusPanel) mFocusPanel->FocusOut();
    mFocusPanel = panel;
    if (panel) panel->FocusIn();
}

bool UIScreen::HasPanel(UIPanel *panel) const {
    return std::find(mPanels.begin(), mPanels.end(), panel) != mPanels.end();
}

bool UIScreen::SharesPanels(UIScreen *other) const {
    if (!other) return false;
    for (UIPanel *p : mPanels) {
        if (other->HasPanel(p)) return true;
    }
    return false;
}

void UIScreen::LoadPanels() {
    for (UIPanel *p : mPanels) p->CheckLoad();
}

// Goes in reverse, so panels are let go in the opposite order to LoadPanels.
void UIScreen::UnloadPanels() {
    for (auto it = mPanels.rbegin(); it != mPanels.rend(); ++it) (*it)->CheckUnload();
}

bool UIScreen::ArePanelsLoaded() {
    bool loaded = true;
    // Every panel is asked, so each finishes its load as soon as it can.
    for (UIPanel *p : mPanels) {
        if (!p->CheckIsLoaded()) loaded = false;
    }
    return loaded;
}

// True for a screen without panels.
bool UIScreen::AllPanelsDown() const {
    for (UIPanel *p : mPanels) {
        if (p->GetState() != UIPanel::kDown) return false;
    }
    return true;
}

void UIScreen::SendScript(Symbol callback) {
    Message msg(callback);
    // Calls the base handler directly, not the screen's own Handle, so the focus panel never
    // receives these callbacks.
    Orv::Object::Handle(msg, false);
}

void UIScreen::Poll() {
    static Symbol poll("poll");
    SendScript(poll);
    for (UIPanel *p : mPanels) {
        if (!p->Paused()) p->Poll();
    }
}

void UIScreen::Draw() {
    for (UIPanel *p : mPanels) {
        if (p->Showing()) p->Draw();
    }
}

void UIScreen::Enter(UIScreen *from) {
    static Symbol enter("enter");
    // The old screen's Exit has already asked for this screen's panels, so a panel on both is
    // asked to load before it is asked to unload.
    if (from) from->UnloadPanels();
    for (UIPanel *p : mPanels) {
        // A panel carried over from the old screen is still up and isn't entered twice.
        if (p->GetState() == UIPanel::kDown) p->Enter();
    }
    SendScript(enter);
    // Gives the script and the panels one poll before Enter returns.
    Poll();
    // Texture memory belongs to the console back end, which clears it when it is linked.
}

bool UIScreen::Entering() {
    for (UIPanel *p : mPanels) {
        if (p->Entering()) return true;
    }
    return false;
}

// Going from panels A and B to B and C, C is asked to load and A exits, while B stays up unless it
// has ForceExit. With no next screen, each panel that is up exits.
void UIScreen::Exit(UIScreen *to) {
    static Symbol exit("exit");
    SendScript(exit);
    if (to) to->LoadPanels();
    for (UIPanel *p : mPanels) {
        if (p->GetState() == UIPanel::kUp && (p->ForceExit() || !to || !to->HasPanel(p))) p->Exit();
    }
}

bool UIScreen::Exiting() {
    for (UIPanel *p : mPanels) {
        if (p->Exiting()) return true;
    }
    return false;
}

void UIScreen::Print(TextStream &s) {
    s << "{UIScreen " << Name() << "\n";
    if (!mPanels.empty()) {
        s << "   Panels:\n";
        for (UIPanel *p : mPanels) {
            s << "      " << p->Name();
            if (p == mFocusPanel) s << " (has focus)";
            s << "\n";
        }
    }
    s << "}\n";
}

DataNode UIScreen::OnBack(DataArray *msg) {
    ButtonDownMsg press(msg);
    if (mBack && press.GetButton() == kJoypadTriangle) {
        DataNode target = mBack->Evaluate(1);
        // An integer 0 means no back for now, so a script can decide at the press; anything else
        // is read as a screen's name.
        if (!(target.Type() == kDataInt && target.Int(mBack) == 0)) {
            const char *name = target.Str(mBack);
            UIScreen *screen = ObjectDir::sMainDir->Find<UIScreen>(name, false);
            if (!screen) ORV_FAIL("Could not find %s", name);
            TheUI.GotoScreen(screen, false, true);
        }
    }
    return DataNode(kDataUnhandled, 0);
}

DataNode UIScreen::Handle(DataArray *msg, bool warn) {
    static Symbol set_focus_panel("set_focus_panel"), print("print");
    Symbol m = msg->Sym(1);
    if (m == set_focus_panel) {
        SetFocusPanel(dynamic_cast<UIPanel *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == print) {
        Print(TheDebug);
        return DataNode(0);
    }
    // Warnings are off here because the focus panel and the back action haven't had their turn
    // yet.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (mFocusPanel) {
        r = mFocusPanel->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    // Reached when neither the script nor the focus panel took the press, so either of them can
    // block going back.
    if (m == ButtonDownMsg::Type()) return OnBack(msg);
#ifdef ORV_DEBUG
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
#endif
    return DataNode(kDataUnhandled, 0);
}
