#pragma once

class ObjectDir;
class RndTransformable;

// The bone a bone or channel name stands for: the name up to its first "." with ".trans",
// else with ".mesh" (older rigs), in the directory (not its enclosing ones). Null when
// neither is a transformable there, or when the name does not fit a bone name.
RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir);

#include "math/Mtx.h"
#include <vector>

class CharClip;

// Where a clip's root motion ("bone_facing.pos" and ".rotz") takes a character from a chosen
// place and facing, evaluating only those two channels. A clip without a facing angle predicts
// no motion (Valid() is false); callers skip it.
class ClipPredict {
public:
    ClipPredict(CharClip *clip, const Vector3 &pos, float angle);
    void SetClip(CharClip *clip);
    CharClip *Clip() const { return mClip; }
    bool Valid() const { return mAngChannel != nullptr; }
    // Moves the place and facing by the root motion between the frames (backwards too).
    void Predict(float from, float to);
    void PredictNext(float frame);
    // The raw displacement between the frames, in the clip's own axes.
    void PredictDeltaPos(float from, float to);
    void PredictDeltaPosNext(float frame);

    Vector3 mPos;
    float mAng;

private:
    Vector3 EvalPos(float frame);
    float EvalAng(float frame);

    CharClip *mClip;
    void *mAngChannel;
    void *mPosChannel;
    Vector3 mLastPos;
    float mLastAng;
};

// Turns the transform about the world z axis by *angle (when given), then moves it.
void MoveToFacing(Transform &xfm, const float *angle, const Vector3 *pos);

// Saves the local transforms of a directory's bones and puts back, when destroyed, those it
// saved.
class CharUtlBoneSaver {
public:
    explicit CharUtlBoneSaver(ObjectDir *dir);
    ~CharUtlBoneSaver();
    CharUtlBoneSaver(const CharUtlBoneSaver &) = delete;
    CharUtlBoneSaver &operator=(const CharUtlBoneSaver &) = delete;

private:
    ObjectDir *mDir;
    std::vector<RndTransformable *> mBones;
    std::vector<Transform> mXfms;
};

// Root transformables of the directory back to identity.
void CharUtlResetTransform(ObjectDir *dir);

class CharBonesMeshes;
class CharClipSet;
class Box;

// Named bones' world transforms at a clip frame, from a private copy of the set's skeleton
// posed by the clip, so that predicting never disturbs a character being drawn. A bone not
// found is a null entry.
class ClipBonePredict {
public:
    ClipBonePredict(const char **bones, CharClipSet *set);
    ~ClipBonePredict();
    ClipBonePredict(const ClipBonePredict &) = delete;
    ClipBonePredict &operator=(const ClipBonePredict &) = delete;

    void Predict(CharClip *clip, float frame);
    // False for a bone that was not found.
    bool WorldXfm(int bone, Transform &out);
    RndTransformable *Bone(int i) const { return mBones[i]; }

    Transform mBaseXfm;
    Transform mFacingXfm;

private:
    CharBonesMeshes *mPose;
    std::vector<RndTransformable *> mBones;
    const Vector3 *mFacingPos;
    const float *mFacingAng;
};

// Grows box, and raises maxDistance, over the ground the clip's feet touch.
void CharUtlFootExtent(CharClip *clip, Box &box, float &maxDistance, float step, bool relative);
// The predictor's bones 0 and 1 alternating by whole frames; the index of the first used.
int CharUtlFootsteps(ClipBonePredict &predictor, CharClip *clip, std::vector<Transform> &steps);
