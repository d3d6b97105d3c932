#pragma once
#include "math/Mtx.h"
#include "math/Vec.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/Object.h"

class BinStream;
class CamShot;
class RndCam;
class RndTransformable;

// An object a camera keyframe aims at or moves with: an entity, or a named object inside it
// when the entity is a directory.
class ShotTarget {
public:
    explicit ShotTarget(Orv::Object *owner);

    RndTransformable *Resolve() const;
    RndTransformable *GetPart() const;
    void SetPart(RndTransformable *part);
    void Save(BinStream &s) const;
    void Load(BinStream &s);

    ObjPtr<RndTransformable> mEntity;
    Symbol mSubpart;
};

bool PropSync(ShotTarget &t, DataNode &val, DataArray *prop, int i, PropOp op);

// One keyframe of a camera shot: a stored camera pose, what it aims at and moves with, where
// the targets sit on screen, its lens and shake, and its hold and blend on the shot's timeline.
class CamShotFrame {
public:
    explicit CamShotFrame(Orv::Object *owner);
    CamShotFrame(const CamShotFrame &f);
    CamShotFrame &operator=(const CamShotFrame &f);

    bool HasTargets() const;
    void GetCurrentTargetPosition(Vector3 &out) const;
    bool SameTargets(const CamShotFrame &other) const;
    // Snaps the filtered caches to the live target and parent.
    void UpdateTarget() const;
    void BuildTransform(CamShot *shot, RndCam *cam, Transform &out, bool aim) const;
    // Blends this keyframe into `to` by r, then the result into the camera by blend.
    void Interp(CamShot *shot, const CamShotFrame &to, float r, float blend, RndCam *cam) const;
    void Save(BinStream &s) const;
    void Load(BinStream &s);

    float mDuration;
    float mBlend;
    float mBlendEase;
    float mFrame;
    float mFieldOfView;
    Transform mOffsetXfm;
    Vector2 mScreenOffset;
    float mShakeNoiseFreq;
    float mShakeNoiseAmp;
    Vector2 mShakeMaxAngle;
    float mNearBlurMultiplier;
    float mFarBlurMultiplier;
    float mMaxFocalBlur;
    ObjVector<ShotTarget> mTargets;
    mutable Vector3 mTargetPos;
    ShotTarget mParent;
    mutable Transform mParentXfm;
    bool mUseParentRotation;

private:
    void CopyFields(const CamShotFrame &f);
};

bool PropSync(CamShotFrame &f, DataNode &val, DataArray *prop, int i, PropOp op);

// Look-at on a transform toward a point, the old z as the reference up; a point at the
// transform's position, or one straight along its up, leaves the axes as they are.
void LookAt(Transform &xfm, const Vector3 &at);

// The revision of the shot record being read, for the keyframes inside it.
extern int gCamShotRev;
