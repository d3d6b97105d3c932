#pragma once
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "utl/Timer.h"
#include <list>
#include <vector>

class JoypadClient;
class RndCam;
class RndEnviron;
class UIComponent;
class UIPanel;
class UIResource;
class UIScreen;

// The hub of the UI: the current screen and the pushed ones beneath it, the transition between
// screens, the UI clock, the UI camera and environment, and the entry of all pad and keyboard
// input. One exists, TheUI, named "ui" by Init. Its constructor runs before the symbol table
// exists, so it makes no symbol and takes nothing from the engine's heaps.
class UIManager : public Orv::Object {
public:
    enum TransitionState {
        kTransitionNone = 0,
        // Waiting for the new screen's panels to load and the old screen to finish exiting.
        kTransitionTo = 1,
        // Waiting for the new screen to finish entering.
        kTransitionFrom = 2,
        // Waiting for the top screen to finish exiting before it is popped.
        kTransitionPop = 3,
    };
    // Told of every UI message (by symbol, see UITraceText) as it reaches Handle.
    typedef void TraceFunc(DataArray *msg);

    UIManager();
    virtual ~UIManager();
    DataNode Handle(DataArray *msg, bool warn) override;

    // Tools that build scenes start it without the `init` script (which goes to the first
    // screen) and without the first poll.
    void Init(bool runInit = true);
    void Terminate();
    void Poll();
    void Draw();

    void GotoScreen(UIScreen *screen, bool force, bool back);
    void PushScreen(UIScreen *screen);
    void PopScreen(UIScreen *target);
    void CancelTransition();

    UIPanel *FocusPanel();
    UIComponent *FocusComponent();
    bool InComponentSelect();
    void UseJoypad(bool on);

    UIScreen *CurrentScreen() const { return mCurrentScreen; }
    UIScreen *TransitionScreen() const { return mTransitionScreen; }
    TransitionState GetTransitionState() const { return mTransitionState; }
    bool InTransition() const { return mTransitionState != kTransitionNone; }
    bool WentBack() const { return mWentBack; }
    const std::list<UIScreen *> &PushedScreens() const { return mPushedScreens; }
    JoypadClient *GetJoypadClient() const { return mJoyClient; }
    RndCam *GetCam() const { return mCam; }
    RndEnviron *GetEnv() const { return mEnv; }
    Orv::Object *FirstHandler() const { return mFirstHandler.Ptr(); }
    void SetFirstHandler(Orv::Object *obj) { mFirstHandler = obj; }
    void SetTrace(TraceFunc *func) { mTrace = func; }
    // A screen that goes is forgotten wherever the manager holds it: a change to it or from it
    // ends where it stands.
    void ForgetScreen(UIScreen *screen);
    bool Initialized() const { return mInitialized; }

    // The shared looks of the widget classes, sorted by identifier text.
    void InitResources(Symbol className);
    UIResource *FindResource(const UIComponent *c, bool withType) const;
    UIResource *Resource(const UIComponent *c) const;
    const std::vector<UIResource *> &Resources() const { return mResources; }
    // Moves on at every Terminate, which deletes the resources.
    int ResourceGeneration() const { return mResourceGeneration; }

private:
    DataNode OnMsg(DataArray *msg, bool &handled);
    void ResetClock();
    static void TerminateCallback();

    TransitionState mTransitionState;
    bool mWentBack;
    std::list<UIScreen *> mPushedScreens;
    JoypadClient *mJoyClient;
    UIScreen *mCurrentScreen;
    UIScreen *mTransitionScreen;
    ObjPtr<Orv::Object> mFirstHandler;
    RndCam *mCam;
    RndEnviron *mEnv;
    Timer mTimer;
    TraceFunc *mTrace;
    bool mInitialized;
    std::vector<UIResource *> mResources;
    int mResourceGeneration;
};

extern UIManager TheUI;

// The library's classes created by name (Init registers them; tools that build UI scenes too).
void UIRegisterClasses();

// A UI message as a trace line's text: "ui SYMBOL" and each argument, an object by its name
// ("-" for none), a number as itself (a MakeString text).
const char *UITraceText(DataArray *msg);
