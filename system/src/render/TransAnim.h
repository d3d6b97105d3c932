#pragma once
#include "math/Geo.h"
#include "math/Key.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Anim.h"

class RndTransformable;

// Animates one transformable's local transform from position, rotation and scale keys. It can
// play another one's keys (its keys owner), so many objects follow one path, and it samples
// its path for others without touching any object (MakeTransform). Key counts, edits and flag
// changes work on the keys owner's lists.
class RndTransAnim : public RndAnimatable {
    ORV_CLASSNAME(TransAnim)
    ORV_SETTYPE(TransAnim)
    ORV_NEWOBJECT(RndTransAnim)
public:
    static const int TRANSANIM_REV = 6;

    RndTransAnim();
    virtual ~RndTransAnim() {}

    void SetFrame(float frame, float blend) override;
    float StartFrame() override;
    float EndFrame() override;
    Orv::Object *AnimTarget() override;
    // The driven transformable's local pose as keys at the frame, replacing any there.
    void SetKey(float frame) override;

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;

    // The pose at the frame, through the keys owner, blended into xfm by blend; with reset a
    // missing position track gives 0 and a missing rotation track the identity.
    void MakeTransform(float frame, Transform &xfm, bool reset, float blend);
    void SetTrans(RndTransformable *t) { mTrans = t; }
    RndTransformable *Trans() const { return mTrans; }
    // None makes the animation its own keys owner; an owner whose chain leads back here is
    // refused with a notice (false).
    bool SetKeysOwner(RndTransAnim *owner);
    RndTransAnim *KeysOwner() const { return mKeysOwner; }

    Keys<Orv::Quat, Orv::Quat> &RotKeys() { return mRotKeys; }
    Keys<Vector3, Vector3> &TransKeys() { return mTransKeys; }
    Keys<Vector3, Vector3> &ScaleKeys() { return mScaleKeys; }
    bool TransSpline() const { return mTransSpline; }
    bool ScaleSpline() const { return mScaleSpline; }
    bool RotSlerp() const { return mRotSlerp; }
    bool RepeatTrans() const { return mRepeatTrans; }
    bool FollowPath() const { return mFollowPath; }
    void SetTransSpline(bool b) { mTransSpline = b; }
    void SetScaleSpline(bool b) { mScaleSpline = b; }
    void SetRotSlerp(bool b) { mRotSlerp = b; }
    void SetRepeatTrans(bool b) { mRepeatTrans = b; }
    void SetFollowPath(bool b) { mFollowPath = b; }

private:
    RndTransAnim *Owner() { return mKeysOwner ? mKeysOwner.Ptr() : this; }
    // With onlyFilled a block replaces its list only when it holds keys.
    void LoadOldKeys(BinStream &s, bool onlyFilled);
    void LoadOldScale(BinStream &s, bool onlyFilled);

    ObjPtr<RndTransformable> mTrans;
    bool mTransSpline;
    bool mScaleSpline;
    bool mRotSlerp;
    Keys<Orv::Quat, Orv::Quat> mRotKeys;
    Keys<Vector3, Vector3> mTransKeys;
    Keys<Vector3, Vector3> mScaleKeys;
    ObjOwnerPtr<RndTransAnim> mKeysOwner;
    bool mRepeatTrans;
    bool mFollowPath;
};

// The world-space sphere around the animation's position keys (through its target's parent
// when it has one); empty without keys.
void CalcSphere(RndTransAnim *anim, Sphere &s);
