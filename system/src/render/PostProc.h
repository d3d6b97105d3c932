#pragma once
#include "math/Mtx.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"

class RndTex;

// The settings of a full-screen post-processing pass: bloom, a luminance map, a colour
// transform built from hue, saturation, lightness, contrast and brightness (or set row by
// row), film noise and timing values. One of them is current at a time; nothing in the
// renderer core applies them.
class RndPostProc : public virtual Orv::Object {
    ORV_CLASSNAME(PostProc)
    ORV_SETTYPE(PostProc)
    ORV_NEWOBJECT(RndPostProc)
public:
    static const int POSTPROC_REV = 8;

    RndPostProc();
    virtual ~RndPostProc();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    void Select() { sCurrent = this; }
    static void Deselect() { sCurrent = nullptr; }
    // The fields a record of that revision carries, without a revision or object part: the
    // renderer directory's older records embed them.
    void LoadRev(BinStream &s, int rev);
    // Rebuilds the colour transform from the five adjustment values.
    void AdjustColorXfm();
    void AdjustHue();
    void AdjustSaturation();
    void AdjustLightness();
    void AdjustContrast();
    void AdjustBrightness();

    const Transform &ColorXfm() const { return mColorXfm; }
    RndTex *LuminanceMap() const { return mLuminanceMap; }

    static RndPostProc *sCurrent;

private:
    float mBloomThresholdRed;
    float mBloomThresholdGreen;
    float mBloomThresholdBlue;
    float mBloomThresholdWhite;
    float mBloomKernelMultiplier;
    float mBloomScale;
    float mBloomIntensity;
    ObjPtr<RndTex> mLuminanceMap;
    float mHue;
    float mSaturation;
    float mLightness;
    float mContrast;
    float mBrightness;
    Transform mColorXfm;
    float mDarkest;
    float mReserved;
    Vector2 mSecsRange;
    Vector2 mNoiseBaseScale;
    float mNoiseTopScale;
    float mNoiseIntensity;
    float mThreshold;
    float mDuration;
    float mEmulateFps;
};
