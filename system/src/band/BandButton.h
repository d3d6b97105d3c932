#pragma once
#include "band/BandTextComp.h"
#include "band/BandTypes.h"
#include "ui/UIButton.h"

class ObjectDir;
class RndTransAnim;

// The front end's button: the UI button with its text dressed by BandTextComp, a pose per state
// from the shared animation "button.tnm" (the focused pose reached over a short animation), the
// text coloured per state from its directory's properties, and, while it stays focused, its
// text re-jittered at the directory's "focus_jitter_interval".
class BandButton : public UIButton, public BandTextComp {
    BAND_DECLARE_OBJECT(BandButton, "BandButton")
public:
    static const int BUTTON_REV = 10;
    static constexpr float kDisabledFrame = 0;
    static constexpr float kNormalFrame = 1;
    static constexpr float kFocusedFrame = 2;
    static constexpr float kSelectedStart = 3;
    static constexpr float kSelectedEnd = 4;

    BandButton();
    virtual ~BandButton();
    static void Init();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    void SetState(State s) override;
    void Update() override;
    void SetText() override;

    // The directory's colour for the state; `c` is left as passed when it has none.
    void GetStateColor(State s, Orv::Color &c) const { DirStateColor(this, s, c); }
    // The colour of obj's directory for the state, 0x00BBGGRR; `c` kept when it has none.
    static void DirStateColor(const Orv::Object *obj, int state, Orv::Color &c);
    // The animation frame the state shows now (the focus animation moves it on).
    float StateFrame();

    float FocusStart() const { return mFocusStart; }
    float LastJitter() const { return mLastJitter; }
    RndTransAnim *FocusAnim() const { return mFocusAnim; }
    static ObjectDir *ButtonDir() { return sButtonDir; }
    static void SetButtonDir(ObjectDir *dir) { sButtonDir = dir; }
    static float AnimDuration() { return sAnimDuration; }
    static void SetAnimDuration(float d) { sAnimDuration = d; }

private:
    float mFocusStart;
    RndTransAnim *mFocusAnim;
    float mLastJitter;

    static ObjectDir *sButtonDir;
    static float sAnimDuration;
};
