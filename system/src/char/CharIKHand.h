#pragma once
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "math/Mtx.h"
#include "obj/ObjRef_p.h"
#include "render/Trans.h"

// Bends a two-bone chain (shoulder, elbow, hand; hip, knee, ankle) so that its end bone reaches
// a destination, after the clip driver has posed the skeleton. The elbow turns about its local
// z axis; the shoulder then swings the hand onto the line to the target.
class CharIKHand : public CharWeightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharIKHand)
public:
    static const int IKHAND_REV = 2;

    CharIKHand();
    ~CharIKHand() override {}

    // CharPollable
    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // Orv::Object
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // Re-points the hand; the chain is measured again on the next poll.
    void SetHand(RndTransformable *hand);
    // Validates the chain and measures its bones when the hand changed or it is scalable.
    void UpdateHand();

    RndTransformable *Hand() const { return mHand; }
    RndTransformable *Dest() const { return mDest; }
    void SetDest(RndTransformable *t) { mDest = t; }
    bool Orientation() const { return mOrientation; }
    bool Stretch() const { return mStretch; }
    bool Scalable() const { return mScalable; }
    void SetOrientation(bool b) { mOrientation = b; }
    void SetStretch(bool b) { mStretch = b; }
    void SetScalable(bool b) { mScalable = b; }
    const Vector3 &Target() const { return mTarget; }

protected:
    // The chain's part of the poll: the weight, the bend and the hand's own transform.
    void PollHand();

    ObjPtr<RndTransformable> mHand;
    ObjPtr<RndTransformable> mDest;
    bool mOrientation;
    bool mStretch;
    bool mScalable;
    bool mHandChanged;
    Vector3 mTarget;
    float mInv2ab;
    float mAAPlusBB;
};

// A leg's IK: plants the foot on a spot of its own while the animated foot is near the ground,
// and takes a half-beat step to the animated position, one foot at a time and starting on a
// beat, once the animated foot has moved too far from the spot.
class CharIKFoot : public CharIKHand {
    ORV_DECLARE_OBJECT(CharIKFoot)
public:
    static const int IKFOOT_REV = 2;

    CharIKFoot();
    ~CharIKFoot() override;

    void Poll() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    float Step() const { return mStep; }
    CharIKFoot *Other() const { return mOther; }
    void SetOther(CharIKFoot *f) { mOther = f; }
    RndTransformable *Toe() const { return mToe; }
    void SetToe(RndTransformable *t) { mToe = t; }
    RndTransformable *Spot() const { return mSpot; }

private:
    ObjPtr<CharIKFoot> mOther;
    ObjPtr<RndTransformable> mToe;
    float mStep;
    Vector3 mSpotPos;
    RndTransformable *mSpot;
};
