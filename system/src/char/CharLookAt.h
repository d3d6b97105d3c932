#pragma once
#include "char/CharPollable.h"
#include "char/CharWeightable.h"
#include "math/Geo.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"
#include "render/Trans.h"

class RndGraph;

// Turns a pivot bone (neck, head, eye) so that a source on it faces a destination, within yaw
// and pitch limits, optionally smoothed and faded out by how far aside the destination lies.
// The limits make a box in the pivot parent's frame, y forward, x pitch and z yaw.
class CharLookAt : public RndHighlightable, public CharWeightable, public CharPollable {
    ORV_DECLARE_OBJECT(CharLookAt)
public:
    static const int LOOKAT_REV = 2;

    CharLookAt();
    ~CharLookAt() override {}

    // CharPollable
    void Poll() override;
    void Enter() override;
    void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) override;

    // Draws the look line and the limits in the debug configuration; nothing elsewhere.
    void Highlight() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    void SetMinYaw(float f);
    void SetMaxYaw(float f);
    void SetMinPitch(float f);
    void SetMaxPitch(float f);
    void SyncLimits();

    RndTransformable *Source() const { return mSource; }
    RndTransformable *Pivot() const { return mPivot; }
    RndTransformable *Dest() const { return mDest; }
    void SetSource(RndTransformable *t) { mSource = t; }
    void SetPivot(RndTransformable *t) { mPivot = t; }
    void SetDest(RndTransformable *t) { mDest = t; }
    void SetHalfTime(float f) { mHalfTime = f; }
    void SetWeightYaw(float minYaw, float maxYaw, float speed) {
        mMinWeightYaw = minYaw;
        mMaxWeightYaw = maxYaw;
        mWeightYawSpeed = speed;
    }
    void SetShowRange(bool b) { mShowRange = b; }
    const Box &Bounds() const { return mBounds; }
    // The forward face of the box: cos of the widest limit, at most 80 degrees.
    float BoundsK() const { return mBounds.min.y; }
    float YawWeight() const { return mYawWeight; }
    const Vector3 &Smoothed() const { return mSmoothed; }

private:
    ObjPtr<RndTransformable> mSource;
    ObjPtr<RndTransformable> mPivot;
    ObjPtr<RndTransformable> mDest;
    float mHalfTime;
    float mMinYaw, mMaxYaw, mMinPitch, mMaxPitch;
    float mMinWeightYaw, mMaxWeightYaw, mWeightYawSpeed;
    Vector3 mSmoothed;
    float mYawWeight;
    Box mBounds;
    bool mShowRange;
};

#ifdef ORV_DEBUG
// A green line 10 long from origin along dir turned into world space by frame.
void DrawBounds(Vector3 dir, const Orv::Matrix3 &frame, const Vector3 &origin, RndGraph *graph);
#endif
