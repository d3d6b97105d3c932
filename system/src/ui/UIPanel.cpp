/*
 * Takes a panel through its life: counted requests start and end the load of its directory,
 * polling CheckIsLoaded takes the result over and leaves the panel down, and Enter and Exit move
 * it between down and up. Each stage also sends a callback to the type's script. Drawing, polling,
 * focus and messages the panel doesn't answer itself go on to the directory, if there is one.
 * Callers must keep the order: Load asserts an unloaded panel, Enter a down one and Exit an up
 * one.
 */
#include "ui/UIPanel.h"
#include "obj/DirLoader.h"
#include "obj/ObjDirItr.h"
#include "ui/UIScreen.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "utl/File.h"

UIPanel::UIPanel()
    : mDir(nullptr), mState(kUnloaded), mPaused(0), mShowing(1), mPlayerNum(-1), mForceExit(false), mLoadRefs(0),
      mLoader(nullptr) {}

UIPanel::~UIPanel() {
    // In a destructor this runs UIPanel's own Unload, not an override, and it ignores the count of
    // load references.
    Unload();
    // Screens list panels of their own directory; none may keep one that is gone.
    if (ObjectDir::sMainDir) {
        for (ObjDirItr<UIScreen> it(ObjectDir::sMainDir, true); it; ++it) it->RemovePanel(this);
    }
}

void UIPanel::SetTypeDef(DataArray *def) {
    static Symbol focus("focus"), force_exit("force_exit"), player_num("player_num"), reset_focus("reset_focus");
    Orv::Object::SetTypeDef(def);
    if (!def) return;
    def->FindData(focus, mFocusName, false);
    def->FindData(force_exit, mForceExit, false);
    def->FindData(player_num, mPlayerNum, false);
#ifdef ORV_DEBUG
    bool reset = false;
    def->FindData(reset_focus, reset, false);
    if (reset && !def->FindArray(focus, false)) ORV_FAIL("UIPanel %s can't have reset_focus without focus", Name());
#endif
}

ObjectDir *UIPanel::DataDir() {
    if (mDir) return mDir;
    return Orv::Object::DataDir();
}

// Calls the base Handle by name to bypass UIPanel::Handle. That one answers `enter`, `exit`,
// `load` and `unload` by calling the methods that send these callbacks, so going through it would
// recurse.
void UIPanel::SendScript(Symbol callback) {
    Message msg(callback);
    Orv::Object::Handle(msg, false);
}

void UIPanel::CheckLoad() {
    if (mLoadRefs++ == 0) Load();
}

// With two references, the first release leaves the panel loaded and the second unloads it. A
// panel that is down gets exit_complete at both. A release without a reference is ignored, so the
// count can't go below zero.
void UIPanel::CheckUnload() {
    static Symbol exit_complete("exit_complete");
    if (mLoadRefs == 0) return;
    if (mState == kDown) SendScript(exit_complete);
    if (--mLoadRefs == 0) Unload();
}

void UIPanel::Load() {
    static Symbol load("load"), file("file");
    ORV_ASSERT(mState == kUnloaded);
    SendScript(load);
    DataArray *def = TypeDef();
    const char *name = nullptr;
    // The file name is relative to the folder of the script that defines the type. Without a name
    // no loader is made, and IsLoaded answers true at once.
    if (def && def->FindData(file, name, false) && *name) {
        FilePath path(FileGetPath(def->File().Str()), name);
        mLoader = new DirLoader(path, false, nullptr, nullptr, nullptr);
        ORV_ASSERT(mLoader);
    }
}

// More than a query: the first call after the loader is done moves the directory into mDir and
// deletes the loader. Later calls find no loader and just return true.
bool UIPanel::IsLoaded() {
    if (!mLoader) return true;
    if (!mLoader->IsLoaded()) return false;
    ObjectDir *dir = mLoader->Dir();
    PanelDir *panelDir = dynamic_cast<PanelDir *>(dir);
    // Copied because the loader is deleted before the message below needs the name.
    String file = mLoader->LoaderFile().c_str();
    delete mLoader;
    mLoader = nullptr;
    if (!panelDir) {
        // Never used as one: the panel goes on without a directory.
        delete dir;
#ifdef ORV_DEBUG
        ORV_FAIL("%s not PanelDir", file.c_str());
#else
        ORV_NOTIFY("%s not PanelDir", file.c_str());
#endif
    }
    mDir = panelDir;
    return true;
}

// FinishLoad sets the state to down, so however often this is polled, finish_load is sent once per
// load.
bool UIPanel::CheckIsLoaded() {
    if (mState != kUnloaded) return true;
    if (!IsLoaded()) return false;
    FinishLoad();
    return true;
}

void UIPanel::FinishLoad() {
    static Symbol finish_load("finish_load");
    SendScript(finish_load);
    mState = kDown;
}

void UIPanel::Unload() {
    static Symbol unload("unload");
    SendScript(unload);
    // If the load is done, this call first takes the directory over, so it is deleted through
    // mDir; otherwise deleting the loader drops the pending load.
    if (UIPanel::IsLoaded()) {
        delete mDir;
        mDir = nullptr;
    } else {
        delete mLoader;
        mLoader = nullptr;
    }
    mState = kUnloaded;
}

void UIPanel::Enter() {
    static Symbol enter("enter");
    ORV_ASSERT(mState == kDown);
    // The name comes from the type or from the last Exit. The focus is set before the directory
    // enters, so the directory starts with it in place.
    if (!mFocusName.empty()) {
        UIComponent *c = mDir ? mDir->Find<UIComponent>(mFocusName.c_str()) : nullptr;
        if (!c) ORV_FAIL("Could not find %s", mFocusName.c_str());
        SetFocusComponent(c);
    }
    mState = kUp;
    if (mDir) mDir->Enter();
    SendScript(enter);
}

void UIPanel::Exit() {
    static Symbol exit("exit");
    static Symbol reset_focus("reset_focus");
    ORV_ASSERT(mState == kUp);
    bool reset = false;
    if (TypeDef()) TypeDef()->FindData(reset_focus, reset, false);
    UIComponent *focus = FocusComponent();
    // Remembers where the player was. If the type names "ok" and the panel is left on "cancel",
    // the next Enter focuses "cancel"; with reset_focus the name stays "ok".
    if (!reset && focus && focus->Name()) mFocusName = focus->Name();
    mState = kDown;
    SendScript(exit);
    if (mDir) mDir->Exit();
}

bool UIPanel::Entering() { return mDir && mDir->Entering(); }

bool UIPanel::Exiting() { return mDir && mDir->Exiting(); }

void UIPanel::Poll() {
    static Symbol poll("poll");
    SendScript(poll);
    if (mDir) mDir->Poll();
}

void UIPanel::Draw() {
    if (mDir) mDir->DrawShowing(RndDrawable::kDrawNormal);
}

UIComponent *UIPanel::FocusComponent() { return mDir ? mDir->FocusComponent() : nullptr; }

void UIPanel::SetFocusComponent(UIComponent *c) {
    // Setting the focus it already has does nothing, and without a directory the request is
    // dropped.
    if (mDir && mDir->FocusComponent() != c) mDir->SetFocusComponent(c);
}

DataNode UIPanel::Handle(DataArray *msg, bool warn) {
    static Symbol is_up("is_up"), set_paused("set_paused"), paused("paused"), load("load"), unload("unload"),
        set_focus("set_focus"), enter("enter"), exit("exit"), loaded_dir("loaded_dir"), set_showing("set_showing"),
        showing("showing"), player_num("player_num");
    Symbol m = msg->Sym(1);
    if (m == is_up) return DataNode(mState == kUp ? 1 : 0);
    if (m == set_paused) {
        SetPaused(msg->Int(2) != 0);
        return DataNode(0);
    }
    if (m == paused) return DataNode(mPaused);
    if (m == load) {
        CheckLoad();
        return DataNode(0);
    }
    if (m == unload) {
        CheckUnload();
        return DataNode(0);
    }
    if (m == set_focus) {
        SetFocusComponent(dynamic_cast<UIComponent *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == enter) {
        Enter();
        return DataNode(0);
    }
    if (m == exit) {
        Exit();
        return DataNode(0);
    }
    if (m == loaded_dir) return DataNode((Orv::Object *)static_cast<ObjectDir *>(mDir));
    if (m == set_showing) {
        mShowing = msg->Int(2) != 0;
        return DataNode(0);
    }
    if (m == showing) return DataNode(mShowing);
    if (m == player_num) return DataNode(mPlayerNum);

    // The type's script comes before the player check below, so it also sees presses from other
    // players.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    // A panel with player_num 1 answers 0 to a press by player 0. That counts as handled, so the
    // directory never sees it; -1 lets all players through.
    if (m == ButtonDownMsg::Type() && mPlayerNum != -1 && ButtonDownMsg(msg).GetPlayer() != mPlayerNum)
        return DataNode(0);
    if (mDir) {
        r = mDir->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
#ifdef ORV_DEBUG
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
#endif
    return DataNode(kDataUnhandled, 0);
}
