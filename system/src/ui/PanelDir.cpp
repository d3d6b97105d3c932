/*
 * Keeps the focus among a scene directory's components and sends the directory its enter and exit
 * triggers. SyncObjects rebuilds the component lists and gives a first focus, RemovingObject keeps
 * them right as objects go, and focus changes made here with a component to focus run through
 * SetFocusComponent. A message is tried as one of the panel's own commands, then by the base
 * directory, then as navigation, and last by the focused component. Loading takes two passes, with
 * the revision kept on a stack between them.
 */
#include "ui/PanelDir.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Env.h"
#include "render/Utl.h"
#include "ui/UIComponent.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "utl/BinStream.h"
#include <algorithm>

bool PanelDir::sFocusMsgs = true;

PanelDir::PanelDir() : mFocusComponent(nullptr), mCam(this), mTestEvent("ui_enter") {}

PanelDir::~PanelDir() {
    mComponents.clear();
    mComponentObjs.clear();
    mFocusComponent = nullptr;
    mCam = nullptr;
}

void PanelDir::Save(BinStream &s) {
    s << REV;
    RndDir::Save(s);
    // PostLoad makes the same test before reading these two; if the conditions differed, the
    // reader would lose its place in the stream.
    if (OwnDir()) {
        s << mCam;
        s << mTestEvent;
    }
}

void PanelDir::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    RndDir::PreLoad(s);
    // Pushed after the base PreLoad and popped before the base PostLoad, so whatever the base
    // leaves on the stack stays beneath this entry.
    sRevs.push_front(rev);
}

void PanelDir::PostLoad(BinStream &s) {
    int rev = 0;
    if (!sRevs.empty()) {
        rev = sRevs.front();
        sRevs.pop_front();
    }
    RndDir::PostLoad(s);
    if (!OwnDir()) return;
    // Revision 0 holds neither value, 1 the camera, 2 both; a value missing from the record keeps
    // what the object already has.
    if (rev >= 1) s >> mCam;
    if (rev >= 2) s >> mTestEvent;
}

void PanelDir::Copy(const Orv::Object *from, Orv::CopyType type) {
    RndDir::Copy(from, type);
    if (const PanelDir *p = dynamic_cast<const PanelDir *>(from)) {
        mCam = p->mCam.Ptr();
        mTestEvent = p->mTestEvent;
    }
}

void PanelDir::SyncObjects() {
    RndDir::SyncObjects();
    mComponents.clear();
    mComponentObjs.clear();
    for (ObjDirItr<UIComponent> it(this, true); it; ++it) {
        UIComponent *c = it;
        mComponents.push_back(c);
        mComponentObjs.push_back(c);
    }
    // The old focus is only compared by address here, not called, as it may have left the
    // directory. If it is still listed, it keeps the focus through the rebuild.
    if (mFocusComponent && std::find(mComponents.begin(), mComponents.end(), mFocusComponent) == mComponents.end())
        mFocusComponent = nullptr;
    if (!mFocusComponent && !mComponents.empty()) {
        sFocusMsgs = false;
        SetFocusComponent(mComponents.front());
        // The flag is static, so leaving it off would silence focus messages for every panel.
        sFocusMsgs = true;
    }
}

void PanelDir::RemovingObject(Orv::Object *obj) {
    auto it = std::find(mComponentObjs.begin(), mComponentObjs.end(), obj);
    if (it != mComponentObjs.end()) {
        // Both vectors share one order, so a single index serves both, and an entry must leave
        // both together.
        size_t i = it - mComponentObjs.begin();
        bool focused = mComponents[i] == mFocusComponent;
        mComponentObjs.erase(it);
        mComponents.erase(mComponents.begin() + i);
        if (focused) {
            // Cleared before the next focus is set; otherwise SetFocusComponent would call
            // SetState on the component being removed and name it in the message.
            mFocusComponent = nullptr;
            if (!mComponents.empty()) SetFocusComponent(mComponents.front());
        }
    }
    RndDir::RemovingObject(obj);
}

void PanelDir::SetFocusComponent(UIComponent *c) {
    if (sFocusMsgs) {
        // Handlers run while mFocusComponent is still the old component, and both component states
        // are still unchanged.
        UIComponentFocusChangeMsg msg(c, mFocusComponent, this);
        TheUI.Handle(msg, false);
    }
    // The old component is reset before the new one is focused, so setting the focus to the same
    // component again still ends in the focused state.
    if (mFocusComponent) mFocusComponent->SetState(UIComponent::kNormal);
    mFocusComponent = c;
    if (c) c->SetState(UIComponent::kFocused);
}

void PanelDir::EnableComponent(UIComponent *c) {
    if (c && c->GetState() == UIComponent::kDisabled) c->SetState(UIComponent::kNormal);
}

void PanelDir::DisableComponent(UIComponent *c, int dir) {
    if (!c) return;
    if (c == mFocusComponent) {
        // Has to come before the disabled state is set: moving the focus puts the old component
        // back to normal, which would undo it.
        PanelNav(dir);
        // Nothing could take the focus: it goes quietly.
        if (c == mFocusComponent) mFocusComponent = nullptr;
    }
    c->SetState(UIComponent::kDisabled);
}

// Components store only down and right links. Buttons 14 and 13 follow them; 12 and 15 search for
// a component whose link leads here, and the first in list order wins when several do.
UIComponent *PanelDir::ComponentNav(UIComponent *from, int button) const {
    if (!from) return nullptr;
    switch (button) {
    case 14:
        return from->NavDown();
    case 13:
        return from->NavRight();
    case 12:
        for (UIComponent *c : mComponents) {
            if (c->NavDown() == from) return c;
        }
        return nullptr;
    case 15:
        for (UIComponent *c : mComponents) {
            if (c->NavRight() == from) return c;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// Returns true only if the focus moved, which lets Handle offer an unused button to the focused
// component.
bool PanelDir::PanelNav(int button) {
    if (!mFocusComponent) return false;
    // Links may loop without coming back to the focus: a walk longer than the list has met a
    // component twice, and ends.
    UIComponent *cur = mFocusComponent;
    for (size_t steps = 0; steps <= mComponents.size(); steps++) {
        cur = ComponentNav(cur, button);
        if (!cur || cur == mFocusComponent) return false;
        // Disabled components are walked through: if A links down to disabled B and B to C, button
        // 14 on A focuses C.
        if (cur->GetState() == UIComponent::kDisabled) continue;
        SetFocusComponent(cur);
        return true;
    }
    return false;
}

bool PanelDir::Entering() {
    for (UIComponent *c : mComponents) {
        if (c->Entering()) return true;
    }
    return false;
}

bool PanelDir::Exiting() {
    for (UIComponent *c : mComponents) {
        if (c->Exiting()) return true;
    }
    return false;
}

void PanelDir::SendTriggers(Symbol both, Symbol forward, Symbol back) {
    Message first(both);
    // Called on the base class by name, so the triggers skip this class's Handle and do not fall
    // through to the focused component.
    RndDir::Handle(first, false);
    // The forward trigger goes with the went-back flag set.
    Message second(TheUI.WentBack() ? forward : back);
    RndDir::Handle(second, false);
}

void PanelDir::Enter() {
    static Symbol ui_enter("ui_enter"), ui_enter_forward("ui_enter_forward"), ui_enter_back("ui_enter_back");
    RndDir::Enter();
    SendTriggers(ui_enter, ui_enter_forward, ui_enter_back);
}

void PanelDir::Exit() {
    static Symbol ui_exit("ui_exit"), ui_exit_forward("ui_exit_forward"), ui_exit_back("ui_exit_back");
    RndDir::Exit();
    SendTriggers(ui_exit, ui_exit_forward, ui_exit_back);
}

void PanelDir::DrawShowing(DrawType type) {
    RndCam *ui = TheUI.GetCam();
    if (!mCam) {
        // Without a camera of its own, the panel selects the UI camera only if another is current.
        if (ui && RndCam::sCurrent != ui) ui->Select();
    } else if (!TheLoadMgr.EditMode()) {
        mCam->Select();
    }
    RndEnviron *env = TheUI.GetEnv();
    if (!Env() && env && RndEnviron::sCurrent != env) env->Select();
    RndDir::DrawShowing(type);
}

DataNode PanelDir::Handle(DataArray *msg, bool warn) {
    static Symbol enable("enable"), disable("disable"), set_focus("set_focus"), focus_name("focus_name");
    Symbol m = msg->Sym(1);
    if (m == enable) {
        EnableComponent(dynamic_cast<UIComponent *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == disable) {
        // Entry 2 is the component, so three entries mean no direction was given, and the focus
        // leaves as if by button 14.
        if (msg->Size() == 3) {
            DisableComponent(dynamic_cast<UIComponent *>(msg->GetObj(2)), 14);
        } else if (msg->Size() == 4) {
            DisableComponent(dynamic_cast<UIComponent *>(msg->GetObj(2)), msg->Int(3));
        } else {
            ORV_NOTIFY("wrong number of args to PanelDir disable");
        }
        return DataNode(0);
    }
    if (m == set_focus) {
        // An object that is not a component casts to null, which clears the focus.
        SetFocusComponent(dynamic_cast<UIComponent *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == focus_name) return DataNode(mFocusComponent && mFocusComponent->Name() ? mFocusComponent->Name() : "");
    // Asked without a warning, because navigation and the focused component still have their turn;
    // only the final UnhandledMsg gets the caller's warn flag.
    DataNode r = RndDir::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (m == ButtonDownMsg::Type() && msg->Size() > 2) {
        if (PanelNav(msg->Int(2))) return DataNode(1);
    }
    if (mFocusComponent) {
        r = mFocusComponent->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    return UnhandledMsg(msg, warn);
}

bool PanelDir::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol cam("cam"), test_event("test_event");
    Symbol name = path->Sym(0);
    if (name == cam) return PropSync(mCam, val, path, 1, op);
    if (name == test_event) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        return PropSync(mTestEvent, val, path, 1, op);
    }
    return RndDir::SyncProperty(path, val, op);
}
