#pragma once
#include "char/CharBonesSamples.h"
#include "char/CharClip.h"

// The sampled clip: the clip's keyframes as three sample sets in one block (animated channels,
// constant ones and delta ones) and a facing set that turns the clip's root motion
// ("bone_facing.pos" and "bone_facing.rotz") into per-frame deltas.
class CharClipSamples : public CharClip {
    ORV_DECLARE_OBJECT(CharClipSamples)
public:
    static const int CLIP_SAMPLES_REV = 10;

    // "bone_facing_delta.pos" and ".rotz": the root motion between two fractions, in the facing
    // frame at the first one.
    class FacingSet : public CharBones {
    public:
        explicit FacingSet(CharBonesSamples &samples) : mSamples(samples), mRotOffset(-1), mPosOffset(-1) {}
        void ReallocateInternal() override { SetPointers(mBuffer); }
        void Set();
        void EvaluateFacing(CharBones &target, float weight, float from, float to);

    private:
        CharBonesSamples &mSamples;
        int mRotOffset;
        int mPosOffset;
        alignas(16) char mBuffer[32];
    };

    CharClipSamples();
    ~CharClipSamples() override;

    // CharClip
    void SetRelative(bool b) override;
    float SamplesPerSec() override;
    void StuffBones(std::list<Symbol> &bones) override;
    void StuffBones(CharBones &bones) override;
    void ScaleAdd(CharBones &bones, float weight, float frame, float dframe) override;
    void ScaleDown(CharBones &bones, float scale) override;
    void Rotate(CharBones &bones, float frame) override;
    int AllocSize() override;
    void *GetChannel(Symbol name) override;
    void EvaluateChannel(void *out, const void *channel, float frame) override;

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetInterp(bool b);
    bool GetInterp() const { return mFull.Interp(); }
    // One block for the three sets, sized from their headers.
    void Allocate();
    void Relativize();

    CharBonesSamples &Full() { return mFull; }
    CharBonesSamples &One() { return mOne; }
    CharBonesSamples &Delta() { return mDelta; }
    FacingSet &Facing() { return mFacing; }
    // Rebuilds the facing set after the sets changed.
    void SyncFacing() { mFacing.Set(); }

private:
    void FreeSamples();
    // The frame's place in the clip; a clip of no length spans 1.
    float Fraction(float frame) const;

    CharBonesSamples mFull;
    CharBonesSamples mOne;
    CharBonesSamples mDelta;
    FacingSet mFacing;
    int mSamplesSize;
    char *mSamplesData;
};
