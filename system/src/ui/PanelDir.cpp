#include "ui/PanelDir.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "ui/UIManager.h"
#include "utl/BinStream.h"

PanelDir::PanelDir() : mFocusComponent(nullptr), mCam(this), mTestEvent("ui_enter") {}

PanelDir::~PanelDir() {
    mComponents.clear();
    mCam = nullptr;
}

void PanelDir::Save(BinStream &s) {
    s << REV;
    ObjectDir::Save(s);
    if (OwnDir()) {
        s << mCam;
        s << mTestEvent;
    }
}

void PanelDir::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    ObjectDir::PreLoad(s);
    sRevs.push_back(rev);
}

void PanelDir::PostLoad(BinStream &s) {
    int rev = 0;
    if (!sRevs.empty()) {
        rev = sRevs.back();
        sRevs.pop_back();
    }
    ObjectDir::PostLoad(s);
    if (!OwnDir()) return;
    if (rev >= 1) s >> mCam;
    if (rev >= 2) s >> mTestEvent;
}

void PanelDir::Copy(const Orv::Object *from, Orv::CopyType type) {
    ObjectDir::Copy(from, type);
    if (const PanelDir *p = dynamic_cast<const PanelDir *>(from)) {
        mCam = p->mCam.Ptr();
        mTestEvent = p->mTestEvent;
    }
}

void PanelDir::SyncObjects() {
    ObjectDir::SyncObjects();
    // The component list is rebuilt here once the components exist.
    mComponents.clear();
}

void PanelDir::SetFocusComponent(UIComponent *c) { mFocusComponent = c; }

bool PanelDir::Entering() { return false; }

bool PanelDir::Exiting() { return false; }

void PanelDir::SendTriggers(Symbol both, Symbol forward, Symbol back) {
    Message first(both);
    Handle(first, false);
    // The forward trigger goes with the went-back flag set.
    Message second(TheUI.WentBack() ? forward : back);
    Handle(second, false);
}

void PanelDir::Enter() {
    static Symbol ui_enter("ui_enter"), ui_enter_forward("ui_enter_forward"), ui_enter_back("ui_enter_back");
    SendTriggers(ui_enter, ui_enter_forward, ui_enter_back);
}

void PanelDir::Exit() {
    static Symbol ui_exit("ui_exit"), ui_exit_forward("ui_exit_forward"), ui_exit_back("ui_exit_back");
    SendTriggers(ui_exit, ui_exit_forward, ui_exit_back);
}

void PanelDir::Poll() {}

void PanelDir::DrawShowing(DrawType type) {
    RndCam *ui = TheUI.GetCam();
    if (!mCam) {
        if (ui && RndCam::sCurrent != ui) ui->Select();
    } else if (!(TheLoadMgr.EditMode())) {
        mCam->Select();
    }
    RndEnviron *env = TheUI.GetEnv();
    if (env && RndEnviron::sCurrent != env) env->Select();
    for (ObjDirItr<RndDrawable> it(this, true); it; ++it) {
        if (static_cast<RndDrawable *>(it) != this) it->Draw(type);
    }
}

DataNode PanelDir::Handle(DataArray *msg, bool warn) {
    static Symbol enable("enable"), disable("disable"), set_focus("set_focus"), focus_name("focus_name");
    Symbol m = msg->Sym(1);
    if (m == enable || m == set_focus) return DataNode(0);
    if (m == disable) {
        if (msg->Size() != 3 && msg->Size() != 4) ORV_NOTIFY("wrong number of args to PanelDir disable");
        return DataNode(0);
    }
    // No object is a component until the components exist: never a name.
    if (m == focus_name) return DataNode("");
    DataNode r = ObjectDir::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = RndDrawable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
#ifdef ORV_DEBUG
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
#endif
    return DataNode(kDataUnhandled, 0);
}

bool PanelDir::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol cam("cam"), test_event("test_event");
    Symbol name = path->Sym(0);
    if (name == cam) {
        RndCam *c = mCam.Ptr();
        bool r = PropSync(c, val, path, 1, op);
        if (op != kPropGet) mCam = c;
        return r;
    }
    if (name == test_event) return PropSync(mTestEvent, val, path, 1, op);
    if (ObjectDir::SyncProperty(path, val, op)) return true;
    return RndDrawable::SyncProperty(path, val, op);
}
