#pragma once
#include "ui/ListDisplay.h"
#include "ui/ListProvider.h"
#include "ui/ListState.h"
#include "ui/UIComponent.h"

class ButtonDownMsg;

// The scrolling list: a state over a provider, the display of its rows, the direction buttons
// to move and Cross to select. Until given a provider it is its own, showing 100 dummy rows of
// its type's `provider` strings.
class UIList : public UIComponent, public ListProvider {
    ORV_DECLARE_OBJECT(UIList)
public:
    static const int REV = 2;

    UIList();
    virtual ~UIList();
    static void Init();

    float Spacing() const { return mDisplay.Spacing(); }
    float ArrowOffset() const { return mDisplay.ArrowOffset(); }
    int FadeOffset() const { return mDisplay.FadeOffset(); }
    int NumDisplay() const { return mState.NumDisplay(); }
    bool IsCircular() const { return mState.IsCircular(); }
    float Speed() const { return mState.Speed(); }
    void SetSpacing(float s);
    void SetArrowOffset(float o);
    void SetFadeOffset(int o);
    void SetNumDisplay(int n);
    void SetCircular(bool c);
    void SetSpeed(float s);

    int Selected() const { return mState.Selected(); }
    int SelectedDisplay() const { return mState.SelectedDisplay(); }
    bool IsScrolling() const { return mState.IsScrolling(); }
    Symbol SelectedSym() const;
    void SetSelected(int i);
    void SetSelected(Symbol s);
    // Null gives the list its own dummy rows again.
    void SetProvider(ListProvider *p);
    void SetData(DataArray *data);
    void Scroll(int dir);

    void Update() override;
    void Poll() override;
    void Enter() override {}
    void Exit() override {}
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    // The dummy rows.
    const char *Text(int showing, int data, int slot) const override;
    RndMat *Mat(int showing, int data, int slot) const override;
    int NumData() const override { return 100; }

    DataNode OnMsg(const ButtonDownMsg &msg);
    const ListState &State() const { return mState; }
    ListState &State() { return mState; }
    const ListDisplay &Display() const { return mDisplay; }
    ListDisplay &Display() { return mDisplay; }
    DataProvider *GetDataProvider() const { return mDataProvider; }

private:
    RndDir *ResourceDir() const;
    // The dummy string of a slot; "" past the strings given.
    const char *DummyString(int slot) const;

    ListState mState;
    ListDisplay mDisplay;
    DataProvider *mDataProvider;
    int mRev;
};
