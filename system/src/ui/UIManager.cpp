/*
 * Runs the screens of the user interface: which one is current, which lie pushed beneath it, and
 * the change from one to the next. A change is requested by goto, push or pop, which record a
 * transition state and a target; Poll then carries it on frame by frame as panels load, exit and
 * enter, and announces its end. Messages pass through one handler, which drops input during a
 * change and otherwise offers them to a first handler, the manager and the current screen. It also
 * owns the UI camera, environment and clock, and the shared resources that components look up by
 * class and type. Init must run before components can take resources, and Terminate undoes it.
 */
#include "ui/UIManager.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/JoypadClient.h"
#include "os/JoypadMsgs.h"
#include "os/Keyboard.h"
#include "os/KeyboardMsgs.h"
#include "platform/ee/Clock.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "ui/PanelDir.h"
#include "ui/UIButton.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UIResource.h"
#include "ui/UIList.h"
#include "ui/UIPicture.h"
#include "ui/UIProxy.h"
#include "ui/Screenshot.h"
#include "ui/UISlider.h"
#include "ui/UITrigger.h"
#include "ui/UIMessages.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include <algorithm>
#include <cmath>

// Built by this file's static initialiser, before the symbol table: nothing here may make a
// symbol or allocate from the engine's heaps until Init.
UIManager TheUI;

// mFirstHandler is given this as its owner, and the clock is not started until Init runs its first
// poll.
UIManager::UIManager()
    : mTransitionState(kTransitionNone), mWentBack(false), mJoyClient(nullptr), mCurrentScreen(nullptr),
      mTransitionScreen(nullptr), mFirstHandler(this), mCam(nullptr), mEnv(nullptr),
      mTrace(nullptr), mInitialized(false), mResourceGeneration(0) {}

UIManager::~UIManager() {}

void UIManager::Init(bool runInit) {
    static Symbol ui("ui"), use_joypad("use_joypad"), cam("cam"), env("env"), ambient("ambient"),
        nearSym("near"), farSym("far"), fov("fov"), y("y"), z_range("z-range"), init("init"),
        ambient_color("ambient_color");
    // The name in the main directory is what lets scripts reach the manager as ui.
    SetName("ui", ObjectDir::sMainDir);
    DataArray *config = SystemConfig(ui);
    SetTypeDef(config);
    int joypad = 0;
    config->FindData(use_joypad, joypad, false);
    UseJoypad(joypad != 0);
    KeyboardSubscribe(this);
    // The object is static and may be started again after Terminate, so the screen state is set
    // here and not just in the constructor.
    mCurrentScreen = nullptr;
    mTransitionState = kTransitionNone;
    mTransitionScreen = nullptr;
    mWentBack = false;

    mCam = Orv::Object::New<RndCam>();
    ORV_ASSERT(mCam);
    mCam->SetName("[ui.cam]", ObjectDir::sMainDir);
    DataArray *camCfg = config->FindArray(cam, true);
    float n = 1, f = 1000, fovDeg = 45, camY = 0;
    camCfg->FindData(nearSym, n, true);
    camCfg->FindData(farSym, f, true);
    camCfg->FindData(fov, fovDeg, true);
    // The config gives the angle in degrees and the camera takes radians: 45 becomes about 0.785.
    mCam->SetFrustum(n, f, fovDeg * 3.14159265f / 180.0f);
    camCfg->FindData(y, camY, true);
    Transform xfm = mCam->LocalXfm();
    // The camera moves along y alone; x and z are put at zero whatever the transform held.
    xfm.v.Set(0, camY, 0);
    mCam->SetLocalXfm(xfm);
    mCam->SetDirty();
    DataArray *zr = camCfg->FindArray(z_range, true);
    mCam->SetZRange(Vector2(zr->Float(1), zr->Float(2)));

    mEnv = Orv::Object::New<RndEnviron>();
    ORV_ASSERT(mEnv);
    Orv::Color amb(0, 0, 0);
    config->FindArray(env, true)->FindData(ambient, amb, true);
    // Clamps to 0..1 before scaling, so that a channel cannot spill into its neighbour when
    // packed. 0.5 becomes 127.5 and rounds to 128.
    auto byte = [](float c) { return (int)std::lround(std::fmax(0.f, std::fmin(1.f, c)) * 255.f); };
    // Red takes the low byte, then green, then blue: (1, 0.5, 0) packs to 255 + 128 * 256 = 33023.
    mEnv->SetProperty(ambient_color, DataNode(byte(amb.r) | byte(amb.g) << 8 | byte(amb.b) << 16));

    // Components made from here on take their resources.
    mInitialized = true;
    UIRegisterClasses();

    TheDebug.AddExitCallback(TerminateCallback);
    // Without runInit the init message, the clock start and the first poll are left out, and the
    // caller has to see to them.
    if (!runInit) return;
    static Message initMsg(init);
    // Goes straight to the object's own handler, past the first handler and the screens that this
    // class's Handle would try.
    Orv::Object::Handle(initMsg, false);
    ResetClock();
    Poll();
}

// The component classes go through their own Init, which also has TheUI build their resources; the
// rest have just a factory to register.
void UIRegisterClasses() {
    Orv::Object::RegisterFactory(UIScreen::StaticClassName(), UIScreen::NewObject);
    Orv::Object::RegisterFactory(UIPanel::StaticClassName(), UIPanel::NewObject);
    Orv::Object::RegisterFactory(PanelDir::StaticClassName(), PanelDir::NewObject);
    UIComponent::Init();
    UIButton::Init();
    UILabel::Init();
    UISlider::Init();
    UIList::Init();
    UIPicture::Init();
    UIProxy::Init();
    Orv::Object::RegisterFactory(Screenshot::StaticClassName(), Screenshot::NewObject);
    Orv::Object::RegisterFactory(UITrigger::StaticClassName(), UITrigger::NewObject);
}

// Builds one resource for the class and one for each array in its types section, the latter tied
// to the class's resource as their base.
void UIManager::InitResources(Symbol className) {
    static Symbol objects("objects"), types("types");
    DataArray *objs = SystemConfig()->FindArray(objects, false);
    DataArray *data = objs ? objs->FindArray(className, false) : nullptr;
    // A class without a section has no look of its own: its components draw with none.
    if (!data) return;
    // Once per class, also when the UI starts again.
    for (UIResource *r : mResources) {
        if (r->ID() == className) return;
    }
    UIResource *base = new UIResource(data);
    mResources.push_back(base);
    if (DataArray *list = data->FindArray(types, false)) {
        // Element 0 is the name of the section, so the types start at 1.
        for (int i = 1; i < list->Size(); i++) {
            if (list->Type(i) == kDataArray) mResources.push_back(new UIResource(list->Array(i), base));
        }
    }
    // FindResource searches by halves, so the list must be back in Before order whenever resources
    // have been added.
    std::stable_sort(mResources.begin(), mResources.end(),
                     [](const UIResource *a, const UIResource *b) { return UIResource::Before(a->ID(), b->ID()); });
}

// With withType false, or for a component whose type definition does not begin with a symbol, the
// type stays null and the ID is that of the class alone.
UIResource *UIManager::FindResource(const UIComponent *c, bool withType) const {
    Symbol type;
    if (withType && c->TypeDef() && c->TypeDef()->Size() > 0 && c->TypeDef()->Type(0) == kDataSymbol)
        type = c->TypeDef()->Sym(0);
    Symbol id = UIResource::MakeID(c->ClassName(), type);
    auto it = std::lower_bound(mResources.begin(), mResources.end(), id,
                               [](const UIResource *r, Symbol k) { return UIResource::Before(r->ID(), k); });
    // The search gives the first entry not before the ID, which may be a different one, so the
    // match has to be checked.
    return it != mResources.end() && (*it)->ID() == id ? *it : nullptr;
}

// A type without a valid resource of its own falls back to that of its class; the result is null
// when neither is valid.
UIResource *UIManager::Resource(const UIComponent *c) const {
    UIResource *r = FindResource(c, true);
    if (r && r->IsValid()) return r;
    r = FindResource(c, false);
    if (r && r->IsValid()) return r;
    return nullptr;
}

void UIManager::TerminateCallback() { TheUI.Terminate(); }

// May be called directly and again as the exit callback: the second call finds mInitialized
// cleared and does nothing. Screens are forgotten, not deleted, since the manager does not own
// them.
void UIManager::Terminate() {
    if (!mInitialized) return;
    SetName(nullptr, nullptr);
    KeyboardUnsubscribe(this);
    delete mCam;
    mCam = nullptr;
    delete mEnv;
    mEnv = nullptr;
    delete mJoyClient;
    mJoyClient = nullptr;
    mFirstHandler = nullptr;
    SetTypeDef(nullptr);
    for (UIResource *r : mResources) delete r;
    // Emptied so that a later Init builds the resources anew; InitResources skips a class it still
    // finds in the list.
    mResources.clear();
    // Components that outlive these resources must not release them.
    mResourceGeneration++;
    mPushedScreens.clear();
    mCurrentScreen = nullptr;
    mTransitionScreen = nullptr;
    mTransitionState = kTransitionNone;
    mInitialized = false;
    TheDebug.RemoveExitCallback(TerminateCallback);
}

// The timer and the task manager's UI time are reset together, so that no one reads the old time
// before the next Poll.
void UIManager::ResetClock() {
    mTimer.Reset();
    mTimer.Start();
    TheTaskMgr.SetUISeconds(0);
}

// The transition blocks are separate ifs, so a change can go through more than one step in a
// frame: a target that is loaded and has nothing to enter completes at once.
void UIManager::Poll() {
    TheTaskMgr.SetUISeconds(mTimer.SplitMs() / 1000.0f);
    // Pushed screens keep running under the current one, and Draw shows them too.
    for (UIScreen *s : mPushedScreens) s->Poll();
    if (mCurrentScreen) mCurrentScreen->Poll();

    if (mTransitionState == kTransitionTo) {
        // The change waits for both sides: the target's panels must be loaded and the current
        // screen must have finished exiting. A null target needs no loading.
        bool waiting = (mTransitionScreen && !mTransitionScreen->ArePanelsLoaded()) ||
                       (mCurrentScreen && mCurrentScreen->Exiting());
        if (!waiting) {
            mTransitionState = kTransitionFrom;
            UIScreen *previous = mCurrentScreen;
            mCurrentScreen = mTransitionScreen;
            // From here to the end of the entering step this field holds the screen that was left,
            // which the completion message reports.
            mTransitionScreen = previous;
            if (mCurrentScreen) {
                // The clock starts from zero when nothing stays on show: no pushed screens, and
                // none of the new screen's panels already up.
                if (mCurrentScreen->AllPanelsDown() && mPushedScreens.empty()) ResetClock();
                mCurrentScreen->Enter(previous);
            }
        }
    }
    if (mTransitionState == kTransitionPop) {
        if (!mCurrentScreen || !mCurrentScreen->Exiting()) {
            UIScreen *popped = mCurrentScreen;
            if (mCurrentScreen) mCurrentScreen->UnloadPanels();
            ORV_ASSERT(!mPushedScreens.empty());
            // Without a screen to return to, the pop ends here with the state cleared, so it is
            // not tried again next frame.
            if (mPushedScreens.empty()) {
                mTransitionState = kTransitionNone;
                return;
            }
            mCurrentScreen = mPushedScreens.back();
            mPushedScreens.pop_back();
            // Cleared before any message or new request: in the pop state GotoScreen would return
            // at once for a screen equal to mTransitionScreen.
            mTransitionState = kTransitionNone;
            // The screen beneath was never exited, so it needs no Enter and the change is
            // complete. With any other target it becomes current first and is then left by an
            // ordinary change.
            if (mTransitionScreen == mCurrentScreen) {
                mTransitionScreen = nullptr;
                UITransitionCompleteMsg msg(mCurrentScreen, popped);
                Handle(msg, false);
            } else {
                UIScreen *target = mTransitionScreen;
                mTransitionScreen = nullptr;
                GotoScreen(target, false, false);
            }
        }
    }
    if (mTransitionState == kTransitionFrom) {
        if (!mCurrentScreen || !mCurrentScreen->Entering()) {
            // The message takes both screens before the fields are cleared, and the fields are
            // cleared before it is sent, so a handler may start the next change from it.
            UITransitionCompleteMsg msg(mCurrentScreen, mTransitionScreen);
            mTransitionState = kTransitionNone;
            mTransitionScreen = nullptr;
            Handle(msg, false);
        }
    }
}

void UIManager::Draw() {
    // Drawn in the order they were pushed, with the current screen last and so on top.
    for (UIScreen *s : mPushedScreens) s->Draw();
    if (mCurrentScreen) mCurrentScreen->Draw();
}

void UIManager::GotoScreen(UIScreen *screen, bool force, bool back) {
    // Going to the screen already shown does nothing unless forced; force makes it exit and enter
    // again.
    if (!force && mTransitionState == kTransitionNone && screen == mCurrentScreen) return;
    // A change already heading for this screen is left to run, even with force, rather than
    // started over.
    if ((mTransitionState == kTransitionTo || mTransitionState == kTransitionPop) && screen == mTransitionScreen)
        return;
    CancelTransition();
#ifdef ORV_DEBUG
    if (screen) {
        // Pushed screens stay up underneath, so a panel shared with one would be loaded, entered
        // and exited by two screens at once.
        for (UIScreen *pushed : mPushedScreens) {
            if (screen->SharesPanels(pushed)) ORV_FAIL("%s shares panels with %s", screen->Name(), pushed->Name());
        }
    }
#endif
    mWentBack = back;
    UIScreenChangeMsg msg(screen, mCurrentScreen, back);
    // Sent while the old screen is still current and before it is told to exit.
    Handle(msg, false);
    mTransitionState = kTransitionTo;
    mTransitionScreen = screen;
    if (mCurrentScreen) {
        // Exit is told which screen comes next. With nothing to exit, the target's panels are
        // loaded from here. A null target is allowed and leads to no screen.
        mCurrentScreen->Exit(screen);
    } else if (screen) {
        screen->LoadPanels();
    }
}

// Undoes what the request had begun. A current screen that was told to exit is entered again, and
// a target loaded with nothing current is unloaded. In the entering step the new screen is already
// current, so clearing the fields is enough.
void UIManager::CancelTransition() {
    TransitionState state = mTransitionState;
    UIScreen *target = mTransitionScreen;
    mTransitionState = kTransitionNone;
    mTransitionScreen = nullptr;
    if (state == kTransitionTo) {
        if (mCurrentScreen) {
            mCurrentScreen->Enter(target);
        } else if (target) {
            target->UnloadPanels();
        }
    } else if (state == kTransitionPop && mCurrentScreen) {
        mCurrentScreen->Enter(nullptr);
    }
}

void UIManager::PushScreen(UIScreen *screen) {
    // A change still under way is dropped first, so the screen pushed is the current one and not
    // the target it was heading for.
    CancelTransition();
    // With nothing current there is nothing to keep underneath: a plain change.
    if (!mCurrentScreen) {
        ORV_NOTIFY("PushScreen %s with no current screen", screen ? screen->Name() : "(null)");
    } else {
        mPushedScreens.push_back(mCurrentScreen);
        // With nothing current, GotoScreen loads the new screen without making the old one exit,
        // which is what keeps it up underneath.
        mCurrentScreen = nullptr;
    }
    GotoScreen(screen, false, false);
}

void UIManager::PopScreen(UIScreen *target) {
    if (mPushedScreens.empty()) {
        TheDebug.Notify("No screen to pop\n");
        return;
    }
    // Starts the current screen's exit as a change to no screen. The two lines below then turn it
    // into a pop, which Poll finishes once the exit is done, returning to the target or else to
    // the screen beneath.
    GotoScreen(nullptr, false, false);
    mTransitionState = kTransitionPop;
    mTransitionScreen = target ? target : mPushedScreens.back();
}

// Drops the manager's plain pointers to a screen, so that Poll and Draw do not touch it once it is
// gone. No Exit is sent and no panels are unloaded.
void UIManager::ForgetScreen(UIScreen *screen) {
    if (!screen) return;
    mPushedScreens.remove(screen);
    if (mCurrentScreen == screen) mCurrentScreen = nullptr;
    if (mTransitionScreen == screen) {
        mTransitionScreen = nullptr;
        // Popping back to a screen that is gone: back to the one beneath instead.
        if (mTransitionState == kTransitionPop && !mPushedScreens.empty()) mTransitionScreen = mPushedScreens.back();
    }
    // A pop needs a pushed screen to return to; with none left it is called off.
    if (mTransitionState == kTransitionPop && mPushedScreens.empty()) mTransitionState = kTransitionNone;
}

UIPanel *UIManager::FocusPanel() { return mCurrentScreen ? mCurrentScreen->FocusPanel() : nullptr; }

UIComponent *UIManager::FocusComponent() {
    UIPanel *p = FocusPanel();
    return p ? p->FocusComponent() : nullptr;
}

// True while the focused component plays its timed selection; Handle drops input for that time.
bool UIManager::InComponentSelect() {
    UIComponent *c = FocusComponent();
    return c && c->GetState() == UIComponent::kSelecting;
}

// Asking for what is already so changes nothing: an existing client is kept, and deleting a null
// one is harmless.
void UIManager::UseJoypad(bool on) {
    if (on) {
        if (!mJoyClient) {
            mJoyClient = new JoypadClient(this);
            mJoyClient->SetVirtualDpad(true);
            mJoyClient->SetRepeatMask(0xf000);
        }
    } else {
        delete mJoyClient;
        mJoyClient = nullptr;
    }
}

// Answers the script messages. The handled flag tells Handle whether the result counts or the
// message should go on to the next receiver.
DataNode UIManager::OnMsg(DataArray *msg, bool &handled) {
    static Symbol use_joypad("use_joypad"), push_screen("push_screen"), pop_screen("pop_screen"),
        goto_screen("goto_screen"), focus_panel("focus_panel"), current_screen("current_screen"),
        in_transition("in_transition");
    handled = true;
    Symbol m = msg->Sym(1);
    if (m == use_joypad) {
        UseJoypad(msg->Int(2) != 0);
        return DataNode(0);
    }
    if (m == push_screen) {
        PushScreen(dynamic_cast<UIScreen *>(msg->GetObj(2)));
        return DataNode(0);
    }
    if (m == pop_screen) {
        // The target is optional; null makes PopScreen return to the screen beneath.
        PopScreen(msg->Size() > 2 ? dynamic_cast<UIScreen *>(msg->GetObj(2)) : nullptr);
        return DataNode(0);
    }
    if (m == goto_screen) {
        Orv::Object *obj = msg->GetObj(2);
        UIScreen *screen = dynamic_cast<UIScreen *>(obj);
#ifdef ORV_DEBUG
        if (!screen) ORV_FAIL("%s is not a screen", obj ? PathName(obj) : "(null)");
#endif
        // The screen is node 2, force node 3 and back node 4. So goto_screen with a screen and 1
        // has size 4 and forces the change, with back false.
        if (msg->Size() == 4) {
            GotoScreen(screen, msg->Int(3) != 0, false);
        } else if (msg->Size() == 5) {
            GotoScreen(screen, msg->Int(3) != 0, msg->Int(4) != 0);
        } else {
            GotoScreen(screen, false, false);
        }
        return DataNode(0);
    }
    if (m == focus_panel) return DataNode((Orv::Object *)FocusPanel());
    if (m == current_screen) return DataNode((Orv::Object *)mCurrentScreen);
    if (m == in_transition) return DataNode(mTransitionState != kTransitionNone ? 1 : 0);
    handled = false;
    return DataNode(kDataUnhandled, 0);
}

DataNode UIManager::Handle(DataArray *msg, bool warn) {
    Symbol m = msg->Sym(1);
    if (m == ButtonDownMsg::Type() || m == ButtonUpMsg::Type() || m == KeyboardKeyMsg::Type()) {
        // Returns 0 and not unhandled, so input during a change or a selection is used up here and
        // reaches no one.
        if (mTransitionState != kTransitionNone || InComponentSelect()) return DataNode(0);
    } else if (mTrace) {
        // The band widgets' own messages too.
        static Symbol slider_start_msg("slider_start_msg"), slider_select_cancel("slider_select_cancel"),
            component_bad_selection("component_bad_selection"), screen_back("screen_back");
        if (m == UIScreenChangeMsg::Type() || m == UITransitionCompleteMsg::Type() ||
            m == UIComponentSelectStartMsg::Type() || m == UIComponentSelectMsg::Type() ||
            m == UIComponentFocusChangeMsg::Type() || m == UIComponentScrollMsg::Type() ||
            m == UITextEntryCompleteMsg::Type() || m == slider_start_msg || m == slider_select_cancel ||
            m == component_bad_selection || m == screen_back)
            mTrace(msg);
    }
    // From here each receiver is asked in turn until one handles the message: the first handler,
    // the script messages, the object's own handlers, then the current screen.
    if (Orv::Object *first = mFirstHandler.Ptr()) {
        DataNode r = first->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    bool handled = false;
    DataNode r = OnMsg(msg, handled);
    if (handled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (mCurrentScreen) {
        r = mCurrentScreen->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
#ifdef ORV_DEBUG
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
#endif
    return DataNode(kDataUnhandled, 0);
}

// Makes one line of text from a message: the word ui, the message name, then its arguments, with
// special forms for text entry, slider steps and list scrolls.
const char *UITraceText(DataArray *msg) {
    static Symbol slider_start_msg("slider_start_msg");
    // An entered text is told by itself; a slider's step by the step it went to.
    if (msg->Sym(1) == UITextEntryCompleteMsg::Type() && msg->Size() > 3)
        return MakeString("ui text_entry %s", msg->Node(3).Type() == kDataString ? msg->Str(3) : "?");
    if (msg->Sym(1) == slider_start_msg && msg->Size() > 2 && msg->Node(2).Type() == kDataObject) {
        UISlider *s = dynamic_cast<UISlider *>(msg->Node(2).GetObj(msg));
        if (s) return MakeString("ui slider_start_msg %s %d", s->Name() && *s->Name() ? s->Name() : "-", s->Current());
    }
    String text("ui ");
    text += msg->Sym(1).Str();
    // Arguments start at node 2. An unnamed or null object is written as "-" and a type not listed
    // here as "?", so an unnamed object, 3 and 0.5 give " - 3 0.5".
    for (int i = 2; i < msg->Size(); i++) {
        text += ' ';
        const DataNode &n = msg->Node(i);
        if (n.Type() == kDataObject) {
            Orv::Object *o = n.GetObj(msg);
            text += o && o->Name() && *o->Name() ? o->Name() : "-";
        } else if (n.Type() == kDataInt) {
            text += MakeString("%d", n.Int(msg));
        } else if (n.Type() == kDataFloat) {
            text += MakeString("%g", n.Float(msg));
        } else if (n.Type() == kDataString || n.Type() == kDataSymbol) {
            text += n.Str(msg);
        } else {
            text += "?";
        }
    }
    // A list's scroll tells where its selection went.
    if (msg->Sym(1) == UIComponentScrollMsg::Type() && msg->Size() > 2 && msg->Node(2).Type() == kDataObject) {
        // The list completes its step before it sends this message, so Selected is already the new
        // row.
        if (UIList *l = dynamic_cast<UIList *>(msg->Node(2).GetObj(msg))) text += MakeString(" selected %d", l->Selected());
    }
    // text dies on return, so the caller gets MakeString's copy. Passing it through "%s" keeps a
    // percent sign in a name from being read as a format.
    return MakeString("%s", text.c_str());
}
