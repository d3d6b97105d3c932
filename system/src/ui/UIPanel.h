#pragma once
#include "obj/Object.h"
#include "utl/Str.h"

class DirLoader;
class PanelDir;
class UIComponent;

// One loadable piece of a screen: the panel directory loaded from its type's file, the type's
// callbacks, the focus it comes back with, pause and visibility. Loaded while any screen that
// lists it holds a load reference, so screens sharing it hand it over without a reload.
class UIPanel : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(UIPanel)
public:
    enum State { kUnloaded = 0, kUp = 1, kDown = 2 };

    UIPanel();
    virtual ~UIPanel();
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;
    ObjectDir *DataDir() override;

    virtual void Draw();
    virtual void Enter();
    virtual bool Entering();
    virtual void Exit();
    virtual bool Exiting();
    virtual void Poll();
    virtual void SetPaused(bool paused) { mPaused = paused; }
    virtual void FocusIn() {}
    virtual void FocusOut() {}
    using Orv::Object::Load;
    virtual void Load();
    virtual void Unload();
    virtual bool IsLoaded();
    virtual void FinishLoad();

    void CheckLoad();
    void CheckUnload();
    bool CheckIsLoaded();
    UIComponent *FocusComponent();
    void SetFocusComponent(UIComponent *c);

    PanelDir *LoadedDir() const { return mDir; }
    State GetState() const { return mState; }
    bool Paused() const { return mPaused; }
    bool Showing() const { return mShowing; }
    void SetShowing(bool b) { mShowing = b; }
    const char *FocusName() const { return mFocusName.c_str(); }
    int PlayerNum() const { return mPlayerNum; }
    bool ForceExit() const { return mForceExit; }
    int LoadRefs() const { return mLoadRefs; }
    DirLoader *Loader() const { return mLoader; }

protected:
    // The type's callbacks, the symbol alone, warnings off.
    void SendScript(Symbol callback);

    PanelDir *mDir;
    State mState;
    int mPaused;
    int mShowing;
    String mFocusName;
    int mPlayerNum;
    bool mForceExit;
    int mLoadRefs;
    DirLoader *mLoader;
};
