#pragma once
#include "char/CharBones.h"
#include "obj/Object.h"

class BinStream;

// The keyframes of one clip's channels: a channel block over a run of samples stored back to
// back, one per keyframe. Fractions run from 0 (the first sample) to 1 (the last). The memory
// belongs to the clip that attaches it.
class CharBonesSamples : public CharBones {
public:
    struct Preview {
        Preview() : sample(0) {}
        int sample;
        Symbol pos;
        Symbol quat;
        Symbol rot;
        Symbol scale;
    };

    CharBonesSamples() : mNumSamples(0), mRawData(nullptr), mInterp(1), mCapacity(0) {}

    void Set(const std::vector<Symbol> &bones, int samples, bool compressed);
    void Set(const CharBonesSamples &other);
    int AllocateSize() const { return mTotalSize * mNumSamples; }
    // Attaches mem and answers the first byte after this set's samples.
    char *Allocate(char *mem);
    // The sample at or before a fraction; the fraction becomes the remainder towards the next.
    int FracToSample(float *frac) const;
    // The decoded value of the channel at a byte offset (of FindOffset), interpolated.
    void EvaluateChannel(void *out, int offset, float frac) const;
    void ScaleAddSample(CharBones &target, float weight, int sample);
    void ScaleAddFrac(CharBones &target, float weight, float frac);
    void RotateFrac(CharBones &target, float frac);
    // Adds weight × (value at to − value at from), the interval moved inside the clip.
    void EvaluateDelta(CharBones &target, float weight, float from, float to);
    // Every sample relative to sample 0.
    void Relativize();

    // The revision of the clip record being read.
    static void SetVer(int ver);
    // `owner` names the clip in a refusal.
    void LoadHeader(BinStream &s, const char *owner);
    void LoadData(BinStream &s);
    void SaveHeader(BinStream &s) const;
    void SaveData(BinStream &s) const;
    bool PropSync(DataNode &val, DataArray *path, int i, PropOp op);

    int NumSamples() const { return mNumSamples; }
    char *RawData() const { return mRawData; }
    bool Interp() const { return mInterp != 0; }
    void SetInterp(bool b) { mInterp = b; }
    Preview &GetPreview() { return mPreview; }

private:
    // Empties the set after a header it cannot take.
    void Refuse();
    char *Sample(int i) const { return mRawData + (size_t)i * (size_t)mTotalSize; }

    int mNumSamples;
    char *mRawData;
    int mInterp;
    Preview mPreview;
    // The samples the attached memory holds: what "num_samples" may be set to at most.
    int mCapacity;
};
