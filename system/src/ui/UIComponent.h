#pragma once
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Poll.h"
#include "render/Trans.h"

class UIResource;

// The base of every widget in a panel directory: one of four states, two focus links (up and
// left are found by searching the links backwards), a timed selection, and the shared UI
// resource its class and type give it.
class UIComponent : public RndDrawable, public RndTransformable, public RndPollable {
    ORV_DECLARE_OBJECT(UIComponent)
public:
    enum State { kNormal = 0, kFocused = 1, kDisabled = 2, kSelecting = 3, kNumStates = 4 };
    static const int REV = 1;

    UIComponent();
    virtual ~UIComponent();
    static void Init();
    // Frames a selection plays before component_select.
    static int SelectFrames() { return sSelectFrames; }
    static void SetSelectFrames(int frames);

    virtual void SetState(State s) { mState = s; }
    virtual Symbol StateSym() const;
    virtual bool Entering() { return false; }
    virtual bool Exiting() { return false; }
    virtual void Update() {}

    void Poll() override;
    void Highlight() override { RndDrawable::Draw(kDrawHighlight); }
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Replace(Orv::Object *from, Orv::Object *to) override { RndTransformable::Replace(from, to); }

    bool SendSelect(int button, int pad);
    void UpdateResource();
    void ReleaseResource();

    State GetState() const { return mState; }
    UIComponent *NavRight() const { return mNavRight.Ptr(); }
    UIComponent *NavDown() const { return mNavDown.Ptr(); }
    void SetNavRight(UIComponent *c) { mNavRight = c; }
    void SetNavDown(UIComponent *c) { mNavDown = c; }
    int SelectCountdown() const { return mSelectCountdown; }
    UIResource *Resource() const;

protected:
    // The component's own record was refused: derived records stop there too.
    bool mRefused;
    State mState;
    ObjPtr<UIComponent> mNavRight;
    ObjPtr<UIComponent> mNavDown;
    int mSelectCountdown;
    UIResource *mResource;
    // The UI's resource generation mResource came from.
    int mResourceGen;
    // Whether mResource counts this component among its users (a deferred load counts it only
    // at its post-load).
    bool mResourceHeld;
    int mLoading;

    static int sSelectFrames;
};
