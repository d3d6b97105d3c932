#pragma once
#include "ui/UIComponent.h"

class ButtonDownMsg;
class RndDir;

// A stepped slider: its step out of a number of steps, moved by the direction buttons and shown
// by posing its UI resource's directory at the step's fraction (frame 0 the first step, 1 the
// last). Every slider of a type shares that directory, so each poses and places it just before
// it draws or collides with it.
class UISlider : public UIComponent {
    ORV_DECLARE_OBJECT(UISlider)
public:
    static const int REV = 0;

    UISlider();
    static void Init();

    virtual void SetCurrent(int step);
    void Update() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    int Current() const { return mCurrent; }
    int NumSteps() const { return mNumSteps; }
    bool Vertical() const { return mVertical; }
    float Frame() const;
    void SetNumSteps(int steps);
    DataNode OnMsg(const ButtonDownMsg &msg);

protected:
    // The resource's directory posed and placed for this slider; null (after one notice) when
    // the type gives the slider no resource.
    RndDir *SyncSlider();

    int mCurrent;
    int mNumSteps;
    bool mVertical;
    bool mWarned;
};
