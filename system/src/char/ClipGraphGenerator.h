#pragma once
// Makes the transition points one clip carries towards another, from the criteria of its clip
// set's type: which pairs get any, and how the distance map searches. Debug configuration only.
#ifdef ORV_DEBUG
#include "char/ClipDistMap.h"
#include <vector>

class CharClip;
class CharClipSet;
class DataArray;
class DataNode;

class ClipGraphGenerator {
public:
    explicit ClipGraphGenerator(CharClipSet *set);
    ~ClipGraphGenerator() = default;
    ClipGraphGenerator(const ClipGraphGenerator &) = delete;
    ClipGraphGenerator &operator=(const ClipGraphGenerator &) = delete;

    // Replaces a's transitions towards b; the map (null for an excluded or cancelled pair) is
    // the caller's.
    ClipDistMap *GeneratePair(CharClip *a, CharClip *b, ClipDistMap::Node *best, ClipDistMap::Node *worst);
    // True when the pair is cancelled.
    bool SetCriteria(CharClip *a, CharClip *b);
    void ResetData();
    void SetData(DataArray *entry);
    bool Excluded(CharClip *a, CharClip *b);

    int Tries() const { return mTries; }
    float MaxError() const { return mMaxError; }
    float Border() const { return mBorder; }
    float BeatAlign() const { return mBeatAlign; }
    float MaxFacing() const { return mMaxFacing; }
    float MaxDist() const { return mMaxDist; }
    float EndDist() const { return mEndDist; }
    const std::vector<DataNode *> &Restricts() const { return mRestrict; }
    // The period the map of a pair uses: the setting or the clips' own, whichever is larger.
    float PairBeatAlign(CharClip *a, CharClip *b) const;

private:
    CharClipSet *mClipSet;
    DataArray *mTypeDef;
    DataArray *mBoneWeights;
    float mBorder;
    float mBeatAlign;
    float mMaxFacing;
    std::vector<DataNode *> mRestrict;
    int mTries;
    float mMaxError;
    float mMaxDist;
    float mEndDist;
};

bool MatchPair(CharClip *a, CharClip *b, DataArray *match);
#endif
